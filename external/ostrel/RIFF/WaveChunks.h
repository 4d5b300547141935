#pragma once

#include "RIFF/Form.h"

#include <memory>

namespace Ostrel::RIFF
{
// The "fmt " chunk: the first 16 bytes of its payload (little-endian), further bytes ignored.
class CWaveFmt : public CChunk
{
  public:
    static constexpr size_t PayloadBytes = 16;

    // Reads the header at the parent's position, presets the fields (PCM, 1 channel, 44100 Hz,
    // 88200 bytes/s, block align 2, 16 bits) and reads the 16 payload bytes over them when the
    // chunk states and holds all 16 (IsComplete); otherwise the preset stays.
    explicit CWaveFmt(CMedia* parent);

    void LoadFrom(CMedia* parent) override;
    void SaveTo(CMedia* parent) override;

    // False when the stated payload is shorter than 16 bytes or the file ends inside it.
    bool IsComplete() const { return m_complete; }
    uint16_t GetFormatTag() const { return m_formatTag; }
    uint16_t GetChannels() const { return m_channels; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetBytesPerSecond() const { return m_bytesPerSecond; }
    uint16_t GetBlockAlign() const { return m_blockAlign; }
    uint16_t GetBitsPerSample() const { return m_bitsPerSample; }

    void SetFormat(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

  private:
    void Preset();
    void ReadPayload();

    uint16_t m_formatTag = 1;
    uint16_t m_channels = 1;
    uint32_t m_sampleRate = 44100;
    uint32_t m_bytesPerSecond = 88200;
    uint16_t m_blockAlign = 2;
    uint16_t m_bitsPerSample = 16;
    bool m_complete = false;
};

// The "data" chunk: its payload is the interleaved sample frames.
class CWaveData : public CChunk
{
  public:
    explicit CWaveData(CMedia* parent) : CChunk(parent) {}
    // The header, then past the payload.
    void LoadFrom(CMedia* parent) override;
    // The header, then GetDataLength zero bytes and the pad byte, reserving the payload.
    void SaveTo(CMedia* parent) override;
};

// The WAVE form: finds the first "fmt " and the first "data" child; later ones and all other
// children are passed over. Neither the root id nor the form type is examined.
class CWave : public CForm
{
  public:
    // Reads the form header and scans the children.
    explicit CWave(CMedia* parent);
    ~CWave() override;

    void LoadFrom(CMedia* parent) override;

    // Null when the scan did not find the chunk.
    CWaveFmt* GetFormat() const { return m_format.get(); }
    CWaveData* GetData() const { return m_data.get(); }

  private:
    void Scan();

    std::unique_ptr<CWaveFmt> m_format;
    std::unique_ptr<CWaveData> m_data;
};
} // namespace Ostrel::RIFF
