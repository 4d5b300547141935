#include "Model/ProjectFile/ProjectFileStream.h"

#include "FileSystem/SaveTemporary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace
{
constexpr int MaxIndentation = 255;

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The value of a decimal with at most 15 digits and no exponent, as the project writer writes them
// ("%f", "%d"), read the fast way: digits and divisor are exact doubles, so their quotient is the
// correctly rounded value, the same that the full conversion gives. False for anything else.
bool ParsePlainDecimal(const char* first, const char* last, double& value)
{
    constexpr int MostDigits = 15;
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    uint64_t digits = 0;
    const char* p = first;
    for (; p != last && isDigit(*p); ++p)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    const long whole = p - first;
    long decimals = 0;
    if (p != last && *p == '.')
    {
        const char* fraction = ++p;
        for (; p != last && isDigit(*p); ++p)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        decimals = p - fraction;
    }
    if (whole + decimals == 0 || whole + decimals > MostDigits || (p != last && (*p == 'e' || *p == 'E')))
        return false;
    value = static_cast<double>(digits) / Powers[decimals];
    return true;
}

// Optional sign, then the longest prefix that is a number, as the C library's conversions read it,
// but never with the user's locale and never "nan" or "inf".
template <typename T> T ParsePrefix(std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        return T{};
    T value{};
    if constexpr (std::is_floating_point_v<T>)
        if (ParsePlainDecimal(first, last, value))
            return negative ? static_cast<T>(-value) : value;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return T{};
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return T{};
    return negative ? static_cast<T>(-value) : value;
}

// Space, tab, line feed, vertical tab, form feed and carriage return, in two steps: every line
// starts with its indentation.
bool IsSpace(char c)
{
    constexpr uint64_t Spaces =
        (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\n') | (1ULL << '\v') | (1ULL << '\f') | (1ULL << '\r');
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((Spaces >> u) & 1) != 0;
}

// True when the bytes at `at` are the text; keys are short, so they are compared eight bytes at a
// time in place. `at` holds at least as many bytes as the text.
bool IsSameText(const char* at, std::string_view text)
{
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
    {
        uint64_t a, b;
        std::memcpy(&a, at + i, 8);
        std::memcpy(&b, text.data() + i, 8);
        if (a != b)
            return false;
    }
    for (; i < text.size(); ++i)
        if (at[i] != text[i])
            return false;
    return true;
}

// The offset of the first byte after the line's leading spaces, eight at a time: blocks nest a few
// levels deep, two spaces a level.
size_t SkipIndentation(std::string_view line)
{
    constexpr uint64_t EightSpaces = 0x2020202020202020ULL;
    size_t at = 0;
    for (uint64_t word; at + 8 <= line.size(); at += 8)
    {
        std::memcpy(&word, line.data() + at, 8);
        if (word != EightSpaces)
            break;
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    return at;
}

std::string_view WithoutReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view Strip(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when the eight bytes hold none with its top bit set.
bool IsAsciiBlock(const unsigned char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Only a regular file is a project; a folder, pipe or device under the name cannot be opened as
// one. Its kind is checked before it is opened (opening a device may act on it), and the open never
// waits: a named pipe put there in between would block it for good without a writer (not blocking
// changes nothing for a regular file). -1 when it cannot be opened.
int OpenRegularFile(const std::string& path)
{
    struct stat kind;
    if (::stat(path.c_str(), &kind) != 0 || !S_ISREG(kind.st_mode))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// read() that goes on after a signal; the bytes read, 0 at the end, -1 on an error.
ssize_t ReadSome(int fd, char* into, size_t size)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out.push_back(static_cast<char>(code));
    else if (code < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Decodes byte by byte so that no byte can make the whole file unreadable: 0xA0 to 0xFF are the
// Latin-1 code points, 0x80 to 0x9F the code page's own characters, and the five bytes it leaves
// without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep the code point of the same value.
std::string Windows1252ToUtf8(std::string_view bytes)
{
    static constexpr uint16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes)
    {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? High[b - 0x80] : b);
    }
    return out;
}
} // namespace

CProjectFileStream::CProjectFileStream(const wxString& path) : m_path(path) {}

CProjectFileStream::~CProjectFileStream()
{
    RemoveTemporary();
    CloseInput();
}

void CProjectFileStream::RemoveTemporary()
{
    if (m_output)
    {
        std::fclose(m_output);
        m_output = nullptr;
    }
    if (!m_temporaryPath.empty())
    {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
    m_openForWrite = false;
}

int CProjectFileStream::OpenForWrite(bool overwrite)
{
    const std::string target = Native(m_path);
    if (!overwrite && FileExists(target))
        return ErrFileExists;
    RemoveTemporary();
    wxString temporary;
    const int fd = Ostrel::FileSystem::CreateSaveTemporary(m_path, temporary);
    if (fd < 0)
        return ErrOpen;
    m_output = ::fdopen(fd, "wb");
    if (!m_output)
    {
        ::close(fd);
        ::unlink(Native(temporary).c_str());
        return ErrOpen;
    }
    m_temporaryPath = Native(temporary);
    m_openForWrite = true;
    m_writeFailed = false;
    return ErrSuccess;
}

int CProjectFileStream::Close()
{
    if (!m_openForWrite)
        return ErrSuccess;
    bool ok = !m_writeFailed;
    ok = (std::fflush(m_output) == 0) && ok;
    ok = (::fsync(::fileno(m_output)) == 0) && ok;
    ok = (std::fclose(m_output) == 0) && ok;
    m_output = nullptr;
    if (ok)
    {
        // Renamed, or removed when the rename fails: either way the temporary file is gone.
        ok = Ostrel::FileSystem::CommitSaveTemporary(wxString(m_temporaryPath.c_str(), *wxConvFileName), m_path);
        m_temporaryPath.clear();
    }
    RemoveTemporary();
    return ok ? ErrSuccess : ErrWrite;
}

void CUtf8Check::Feed(const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + size;
    static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    while (p < end && !m_failed)
    {
        if (m_need == 0)
        {
            // Project files are ASCII but for a few names: runs of it are passed 32 bytes at a time.
            while (end - p >= 32 && IsAsciiBlock(p) && IsAsciiBlock(p + 8) && IsAsciiBlock(p + 16) &&
                   IsAsciiBlock(p + 24))
                p += 32;
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (c < 0x80)
                continue;
            if ((c & 0xE0) == 0xC0)
                m_need = m_length = 1, m_code = c & 0x1F;
            else if ((c & 0xF0) == 0xE0)
                m_need = m_length = 2, m_code = c & 0x0F;
            else if ((c & 0xF8) == 0xF0)
                m_need = m_length = 3, m_code = c & 0x07;
            else
                m_failed = true;
            continue;
        }
        const unsigned char c = *p++;
        if ((c & 0xC0) != 0x80)
        {
            m_failed = true;
            break;
        }
        m_code = (m_code << 6) | (c & 0x3F);
        if (--m_need == 0 &&
            (m_code < smallest[m_length] || m_code > 0x10FFFF || (m_code >= 0xD800 && m_code <= 0xDFFF)))
            m_failed = true;
    }
}

bool CUtf8Check::Finish()
{
    m_failed = m_failed || m_need != 0;
    m_need = 0;
    return !m_failed;
}

int CProjectFileStream::OpenForRead()
{
    const std::string path = Native(m_path);
    if (!FileExists(path))
        return ErrFileMissing;
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return ErrOpen;
    CloseInput();
    m_input = fd;
    m_buffer.reset(new char[ChunkBytes]);
    m_capacity = ChunkBytes;
    m_begin = m_end = 0;
    m_isAtEnd = m_hasReadFailed = false;
    m_check = CUtf8Check();
    m_encoding = EEncoding::Undecided;
    m_openForRead = true;
    return ErrSuccess;
}

void CProjectFileStream::CloseInput()
{
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
    m_openForRead = false;
}

bool CProjectFileStream::Fill()
{
    if (m_isAtEnd)
        return false;
    const size_t kept = m_end - m_begin;
    if (kept == m_capacity)
    {
        // A line longer than the buffer.
        std::unique_ptr<char[]> larger(new char[m_capacity * 2]);
        std::memcpy(larger.get(), m_buffer.get() + m_begin, kept);
        m_buffer = std::move(larger);
        m_capacity *= 2;
    }
    else
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, kept);
    m_begin = 0;
    m_end = kept;
    const ssize_t n = ReadSome(m_input, m_buffer.get() + m_end, m_capacity - m_end);
    if (n <= 0)
    {
        m_hasReadFailed = n < 0;
        m_isAtEnd = true;
        m_check.Finish();
        return false;
    }
    m_check.Feed(m_buffer.get() + m_end, static_cast<size_t>(n));
    m_end += static_cast<size_t>(n);
    return true;
}

bool CProjectFileStream::IsWholeFileUtf8()
{
    if (m_isAtEnd)
        return !m_check.HasFailed();
    // What is still to come is checked apart, leaving the reading where it is.
    CUtf8Check rest = m_check;
    const off_t position = ::lseek(m_input, 0, SEEK_CUR);
    std::unique_ptr<char[]> chunk(new char[ChunkBytes]);
    for (off_t at = position; at >= 0 && !rest.HasFailed();)
    {
        const ssize_t n = ::pread(m_input, chunk.get(), ChunkBytes, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        rest.Feed(chunk.get(), static_cast<size_t>(n));
        at += n;
    }
    return rest.Finish();
}

wxString CProjectFileStream::Decode(std::string_view text)
{
    // Files written by the program's earlier versions on Windows are Windows-1252; a file is either
    // as a whole. Only a text that is not ASCII reads differently in the two.
    if (!IsAscii(text) && m_encoding == EEncoding::Undecided)
        m_encoding = IsWholeFileUtf8() ? EEncoding::Utf8 : EEncoding::Windows1252;
    if (m_encoding == EEncoding::Windows1252)
    {
        const std::string utf8 = Windows1252ToUtf8(text);
        return wxString::FromUTF8(utf8.data(), utf8.size());
    }
    return wxString::FromUTF8(text.data(), text.size());
}

void CProjectFileStream::Indent()
{
    m_level += 2;
    m_indentation.assign(static_cast<size_t>(std::clamp(m_level, 0, MaxIndentation)), ' ');
}

void CProjectFileStream::Unindent()
{
    m_level -= 2;
    m_indentation.assign(static_cast<size_t>(std::clamp(m_level, 0, MaxIndentation)), ' ');
}

int CProjectFileStream::WriteRaw(std::string_view key, std::string_view value)
{
    if (!m_output)
        return ErrWrite;
    m_line.assign(m_indentation);
    m_line.append(key);
    m_line.append(value);
    m_line.push_back('\n');
    if (std::fwrite(m_line.data(), 1, m_line.size(), m_output) != m_line.size())
    {
        m_writeFailed = true;
        return ErrWrite;
    }
    return ErrSuccess;
}

int CProjectFileStream::WriteLine(std::string_view text)
{
    return WriteRaw(text, {});
}

int CProjectFileStream::WriteInt(std::string_view key, int value)
{
    char buffer[16] = " = ";
    const auto result = std::to_chars(buffer + 3, buffer + sizeof(buffer), value);
    return WriteRaw(key, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

int CProjectFileStream::WriteBool(std::string_view key, bool value)
{
    return WriteRaw(key, value ? " = 1" : " = 0");
}

int CProjectFileStream::WriteDouble(std::string_view key, double value)
{
    char buffer[400] = " = ";
    const auto result = std::to_chars(buffer + 3, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return WriteRaw(key, " = 0.000000");
    return WriteRaw(key, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

int CProjectFileStream::WriteFloat(std::string_view key, float value)
{
    return WriteDouble(key, static_cast<double>(value));
}

int CProjectFileStream::WriteDate(std::string_view key, int64_t value)
{
    return WriteInt(key, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu)));
}

int CProjectFileStream::WriteString(std::string_view key, const wxString& value)
{
    const wxScopedCharBuffer utf8 = value.utf8_str();
    std::string text = " = ";
    text.append(utf8.data(), utf8.length());
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return WriteRaw(key, text);
}

std::string_view CProjectFileStream::NextLine()
{
    if (!m_openForRead)
        return {};
    for (;;)
    {
        const char* start = m_buffer.get() + m_begin;
        const size_t rest = m_end - m_begin;
        if (const auto* feed = static_cast<const char*>(std::memchr(start, '\n', rest)))
        {
            m_begin += static_cast<size_t>(feed - start) + 1;
            return WithoutReturn(std::string_view(start, static_cast<size_t>(feed - start)));
        }
        if (!Fill())
        {
            // The last line may end without a line feed; past it, lines are empty.
            std::string_view last(m_buffer.get() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return WithoutReturn(last);
        }
    }
}

int CProjectFileStream::ExpectLine(std::string_view text)
{
    const std::string_view line = NextLine();
    if (m_hasReadFailed)
        return ErrOpen;
    return Strip(line.substr(SkipIndentation(line))) == text ? ErrSuccess : ErrParse;
}

int CProjectFileStream::ReadValue(std::string_view key, std::string_view& value)
{
    const std::string_view line = NextLine();
    if (m_hasReadFailed)
        return ErrOpen;
    // The text before the first "=", stripped, must be the key (which holds no "=" and no white
    // space): the line is white space, the key, white space and "=".
    size_t at = SkipIndentation(line);
    while (at < line.size() && IsSpace(line[at]))
        ++at;
    if (line.size() - at < key.size() || !IsSameText(line.data() + at, key))
        return ErrParse;
    at += key.size();
    while (at < line.size() && IsSpace(line[at]))
        ++at;
    // No "=", or a line that ends right at it, has no value token at all.
    if (at >= line.size() || line[at] != '=' || at + 1 == line.size())
        return ErrParse;
    value = Strip(line.substr(at + 1));
    return ErrSuccess;
}

template <typename Convert> int CProjectFileStream::ReadConverted(std::string_view key, Convert convert)
{
    std::string_view text;
    const int result = ReadValue(key, text);
    if (result == ErrSuccess)
        convert(text);
    return result;
}

int CProjectFileStream::ReadString(std::string_view key, wxString& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = Decode(text); });
}

int CProjectFileStream::ReadDouble(std::string_view key, double& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = ParsePrefix<double>(text); });
}

int CProjectFileStream::ReadFloat(std::string_view key, float& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = static_cast<float>(ParsePrefix<double>(text)); });
}

int CProjectFileStream::ReadLong(std::string_view key, long& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = ParsePrefix<long>(text); });
}

int CProjectFileStream::ReadInt(std::string_view key, int& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = static_cast<int>(ParsePrefix<long>(text)); });
}

int CProjectFileStream::ReadShort(std::string_view key, short& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = static_cast<short>(ParsePrefix<long>(text)); });
}

int CProjectFileStream::ReadDate(std::string_view key, int64_t& value)
{
    // Dates are 32-bit values in the file, sign-extended here.
    return ReadConverted(key, [&](std::string_view text)
                         { value = static_cast<int64_t>(static_cast<int32_t>(ParsePrefix<long>(text))); });
}

int CProjectFileStream::ReadBool(std::string_view key, bool& value)
{
    return ReadConverted(key, [&](std::string_view text) { value = ParsePrefix<long>(text) == 1; });
}

wxString CProjectFileStream::GetErrorText(int code)
{
    switch (code)
    {
    case ErrSuccess:
        return "Success";
    case ErrFileExists:
        return "File does exist";
    case ErrFileMissing:
        return "File does not exist";
    case ErrOpen:
        return "Unable to open file";
    case ErrParse:
        return "File parse error";
    case ErrWrite:
        return "File write error";
    case ErrFormat:
        return "Unsupported file format";
    case ErrVersion:
        return "Unsupported file version";
    default:
        return wxString::Format("Undefined error: %d", code);
    }
}

wxString CProjectFileStream::GetErrorAdvice(int code)
{
    switch (code)
    {
    case ErrSuccess:
        return "Be happy";
    case ErrFileExists:
        return "Please choose another file name or delete the old file, and try again";
    case ErrFileMissing:
        return "Please make sure that the file exists, and try again";
    case ErrOpen:
        return "Please make sure that you have permissions to access the file, and try again";
    case ErrParse:
        return "Please make sure that this is a valid project file, and try again";
    case ErrWrite:
        return "Please make sure that you have sufficient permissions and diskspace, and try again";
    case ErrFormat:
        return "Please make sure that you are opening the correct file, and try again";
    case ErrVersion:
        return "Please make sure that you are using the correct version, and try again";
    default:
        return wxString::Format("Undefined error: %d", code);
    }
}
