/*
 * Decodes the format chunk, reserves and skips sample data, and finds both chunks inside a WAVE
 * form. The scan looks at each child's id through the form's iterator, then builds the typed chunk
 * at the same offset with the form as parent. A format chunk starts from preset values that are
 * replaced only once its sixteen base bytes have been read; the extension is decoded after that,
 * and just for the extensible tag.
 */
#include "RIFF/WaveChunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ostrel::RIFF
{
namespace
{
// The sub-format GUIDs of the extensible format share these last 12 bytes (as stored, after the
// little-endian first field that holds the plain format tag).
constexpr uint8_t SubFormatBaseTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr size_t ExtensionSizeOffset = 16;
// The sub-format's 16 bytes end at 24 + 16 = 40, which is ExtensiblePayloadBytes.
constexpr size_t SubFormatOffset = 24;
} // namespace

CWaveFmt::CWaveFmt(CMedia* parent) : CChunk(parent)
{
    ReadPayload();
}

void CWaveFmt::Preset()
{
    m_formatTag = 1;
    m_channels = 1;
    m_sampleRate = 44100;
    m_bytesPerSecond = 88200;
    m_blockAlign = 2;
    m_bitsPerSample = 16;
    m_extension = EExtension::None;
    m_subFormatTag = 0;
    std::fill(std::begin(m_subFormat), std::end(m_subFormat), uint8_t{0});
}

void CWaveFmt::ReadPayload()
{
    // Clears what an earlier load left behind, so the early returns below leave the preset and not
    // a mix of two chunks.
    Preset();
    m_complete = false;
    if (GetDataLength() < static_cast<int64_t>(PayloadBytes))
        return;
    uint8_t payload[ExtensiblePayloadBytes] = {};
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(GetDataLength(), static_cast<int64_t>(ExtensiblePayloadBytes)));
    Seek(m_base + ChunkHeaderBytes);
    const size_t got = ReadData(payload, wanted, 0);
    // The stated length passed the test above, but the file may end sooner, so the count really
    // read is tested too. With 16 to 39 bytes the base fields still count as complete, and only
    // the extension is reported as Short.
    if (got < PayloadBytes)
        return;
    m_formatTag = ReadU16LE(payload);
    m_channels = ReadU16LE(payload + 2);
    m_sampleRate = ReadU32LE(payload + 4);
    m_bytesPerSecond = ReadU32LE(payload + 8);
    m_blockAlign = ReadU16LE(payload + 12);
    m_bitsPerSample = ReadU16LE(payload + 14);
    m_complete = true;
    if (m_formatTag == FormatTagExtensible)
        ReadExtension(payload, got);
}

void CWaveFmt::ReadExtension(const uint8_t* payload, size_t size)
{
    // Holds unless both the bytes read and the stated extension size reach as far as the
    // sub-format.
    m_extension = EExtension::Short;
    if (size < ExtensiblePayloadBytes || ReadU16LE(payload + ExtensionSizeOffset) < ExtensibleExtensionBytes)
        return;
    // Copied before it is judged, because GetSubFormatText also shows a sub-format that is not
    // known.
    std::memcpy(m_subFormat, payload + SubFormatOffset, sizeof m_subFormat);
    const uint32_t tag = ReadU32LE(m_subFormat);
    const bool baseGuid = std::memcmp(m_subFormat + 4, SubFormatBaseTail, sizeof SubFormatBaseTail) == 0;
    // The tag is compared as 32 bits, so a value such as 0x00010001 is not taken for 1 by the
    // narrowing below.
    if (baseGuid && (tag == FormatTagPcm || tag == FormatTagFloat))
    {
        m_subFormatTag = static_cast<uint16_t>(tag);
        m_extension = EExtension::Known;
    }
    else
        m_extension = EExtension::UnknownSubFormat;
}

wxString CWaveFmt::GetSubFormatText() const
{
    if (m_extension != EExtension::Known && m_extension != EExtension::UnknownSubFormat)
        return wxString();
    const uint8_t* g = m_subFormat;
    // The first three GUID fields are stored little-endian and print as numbers, the last eight
    // bytes in stored order: 01 00 00 00 becomes 00000001.
    return wxString::Format("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", ReadU32LE(g), ReadU16LE(g + 4),
                            ReadU16LE(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

void CWaveFmt::LoadFrom(CMedia* parent)
{
    CChunk::LoadFrom(parent);
    ReadPayload();
}

void CWaveFmt::SetFormat(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample)
{
    m_formatTag = formatTag;
    m_extension = EExtension::None;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_bitsPerSample = bitsPerSample;
    // Depths are rounded up to whole bytes: 2 channels of 20 bits take 2 * 3 = 6 bytes per frame,
    // at 48000 Hz 288000 bytes per second.
    m_blockAlign = static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
    m_bytesPerSecond = sampleRate * m_blockAlign;
}

void CWaveFmt::SaveTo(CMedia* parent)
{
    CChunk::SaveTo(parent);
    uint8_t payload[PayloadBytes];
    WriteU16LE(payload, m_formatTag);
    WriteU16LE(payload + 2, m_channels);
    WriteU32LE(payload + 4, m_sampleRate);
    WriteU32LE(payload + 8, m_bytesPerSecond);
    WriteU16LE(payload + 12, m_blockAlign);
    WriteU16LE(payload + 14, m_bitsPerSample);
    WriteData(payload, sizeof payload, 0);
}

void CWaveData::LoadFrom(CMedia* parent)
{
    CChunk::LoadFrom(parent);
    // m_size counts the header, so this is the first byte after the payload, before a pad byte.
    Seek(m_base + m_size);
}

void CWaveData::SaveTo(CMedia* parent)
{
    CChunk::SaveTo(parent);
    const std::vector<uint8_t> zeros(static_cast<size_t>(GetDataLength()), 0);
    WriteData(zeros.data(), zeros.size(), 1);
}

CWave::CWave(CMedia* parent) : CForm(parent)
{
    Scan();
}

CWave::~CWave()
{
    // Both chunks keep a pointer to this form as their parent, so they go first.
    m_data.reset();
    m_format.reset();
}

void CWave::LoadFrom(CMedia* parent)
{
    CForm::LoadFrom(parent);
    // Scan fills only empty slots; without these resets the chunks of the previous load would
    // stay.
    m_data.reset();
    m_format.reset();
    Scan();
}

void CWave::Scan()
{
    const auto end = End();
    for (auto it = Begin(); it != end; ++it)
    {
        const FourCC id = it.Current()->GetId();
        // Dereferencing seeks the form to the child's header, where the typed chunk then reads it
        // again. The iterator's own chunk is a separate object and is deleted on the next step.
        if (id == TagFmt && !m_format)
            m_format = std::make_unique<CWaveFmt>(&*it);
        else if (id == TagData && !m_data)
            m_data = std::make_unique<CWaveData>(&*it);
        if (m_format && m_data)
            break;
    }
}
} // namespace Ostrel::RIFF
