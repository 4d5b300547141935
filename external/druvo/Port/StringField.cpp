/*
 * Converts text between wxString and Windows-1252 bytes and moves length-led string fields through
 * a CBitStream. The wxString functions are thin layers over the char ones: writing encodes first
 * and then takes the char path, reading takes the char path first and then decodes. Both
 * conversions use HighControls, so a change to that table alters both directions at once.
 */
#include "druvo/Port/StringField.h"

#include "druvo/Port/BitStream.h"

#include <wx/string.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace Druvo::Port
{
namespace
{
// Code points of the bytes 0x80..0x9F; the other bytes are their own code points.
constexpr wchar_t HighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Codes that equal their byte pass unchanged; the rest are searched for in HighControls, so U+20AC
// at index 0 becomes 0x80. U+0080 itself is in neither group and becomes '?'.
char EncodeChar(wxUniChar ch)
{
    const uint32_t cp = ch.GetValue();
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (uint32_t i = 0; i < 32; ++i)
        if (static_cast<uint32_t>(HighControls[i]) == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

std::string ToWindows1252(const wxString& text)
{
    std::string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        out.push_back(EncodeChar(*it));
    return out;
}

wxString FromWindows1252(const char* bytes, std::size_t length)
{
    wxString out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The unsigned cast comes first because plain char may be signed: byte 0x80 would then be
        // negative and miss the range test.
        const auto b = static_cast<uint8_t>(bytes[i]);
        out.append(1, wxUniChar(static_cast<wchar_t>((b >= 0x80 && b < 0xA0) ? HighControls[b - 0x80] : b)));
    }
    return out;
}

void WriteString(uint32_t maxLength, const char* text, CBitStream& stream)
{
    const uint32_t length = text ? static_cast<uint32_t>(std::min<std::size_t>(std::strlen(text), maxLength)) : 0;
    stream.WriteU32(length);
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(text), length);
}

void WriteString(uint32_t maxLength, const wxString& text, CBitStream& stream)
{
    // Embedded NULs cannot travel in a field read up to the first NUL by the instrument; cut there.
    const std::string bytes = ToWindows1252(text);
    WriteString(maxLength, bytes.c_str(), stream);
}

uint32_t ReadString(CBitStream& stream, char* buffer, uint32_t bufferSize)
{
    assert(buffer || bufferSize == 0);
    // Without a buffer not even the length is read, so the stream stays where it was.
    if (bufferSize == 0)
        return 0;
    buffer[0] = '\0';
    const uint32_t length = stream.ReadU32();
    const uint8_t* text = stream.ReadBytesInPlace(length);
    if (!text)
        return 0;
    // One byte is kept back for the NUL: a field of 10 bytes with a bufferSize of 8 keeps 7,
    // though the stream has already passed all 10.
    const uint32_t kept = std::min(length, bufferSize - 1);
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    return kept;
}

wxString ReadStringText(CBitStream& stream, uint32_t bufferSize)
{
    // At least one byte, so that a bufferSize of 0 still makes ReadString move past the field.
    std::vector<char> buffer(std::max<uint32_t>(bufferSize, 1));
    const uint32_t kept = ReadString(stream, buffer.data(), static_cast<uint32_t>(buffer.size()));
    // The text ends at the first NUL, as it does for the instrument.
    return FromWindows1252(buffer.data(), strnlen(buffer.data(), kept));
}
} // namespace Druvo::Port
