#include "RIFF/WaveChunks.h"

#include <vector>

namespace Ostrel::RIFF
{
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
}

void CWaveFmt::ReadPayload()
{
    Preset();
    m_complete = false;
    if (GetDataLength() < static_cast<int64_t>(PayloadBytes))
        return;
    uint8_t payload[PayloadBytes];
    Seek(m_base + ChunkHeaderBytes);
    if (ReadData(payload, sizeof payload, 0) != sizeof payload)
        return;
    m_formatTag = ReadU16LE(payload);
    m_channels = ReadU16LE(payload + 2);
    m_sampleRate = ReadU32LE(payload + 4);
    m_bytesPerSecond = ReadU32LE(payload + 8);
    m_blockAlign = ReadU16LE(payload + 12);
    m_bitsPerSample = ReadU16LE(payload + 14);
    m_complete = true;
}

void CWaveFmt::LoadFrom(CMedia* parent)
{
    CChunk::LoadFrom(parent);
    ReadPayload();
}

void CWaveFmt::SetFormat(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample)
{
    m_formatTag = formatTag;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_bitsPerSample = bitsPerSample;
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
    m_data.reset();
    m_format.reset();
}

void CWave::LoadFrom(CMedia* parent)
{
    CForm::LoadFrom(parent);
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
        if (id == TagFmt && !m_format)
            m_format = std::make_unique<CWaveFmt>(&*it);
        else if (id == TagData && !m_data)
            m_data = std::make_unique<CWaveData>(&*it);
        if (m_format && m_data)
            break;
    }
}
} // namespace Ostrel::RIFF
