#pragma once

#include "RIFF/Form.h"

#include <wx/string.h>

#include <memory>

namespace Ostrel::RIFF
{
// The "fmt " chunk: the first 16 bytes of its payload (little-endian) and, for the extensible
// format (tag 0xFFFE), its extension: cbSize at 16, valid bits at 18, channel mask at 20 and the
// 16-byte sub-format GUID at 24. Other extension bytes are ignored.
class CWaveFmt : public CChunk
{
  public:
    static constexpr size_t PayloadBytes = 16;
    // The 16 bytes, cbSize and the 22 bytes that cbSize announces for the extensible format.
    static constexpr size_t ExtensiblePayloadBytes = 40;
    static constexpr uint16_t ExtensibleExtensionBytes = 22;
    static constexpr uint16_t FormatTagPcm = 1;
    static constexpr uint16_t FormatTagFloat = 3;
    static constexpr uint16_t FormatTagExtensible = 0xFFFE;

    // What the extension of an extensible format chunk says.
    enum class EExtension
    {
        None,             // the stored tag is not 0xFFFE
        Known,            // a PCM or IEEE float sub-format: read as tag 1 or 3
        Short,            // cbSize below 22, or the chunk ends before the sub-format
        UnknownSubFormat, // a sub-format GUID other than PCM and IEEE float
    };

    // Reads the header at the parent's position, presets the fields (PCM, 1 channel, 44100 Hz,
    // 88200 bytes/s, block align 2, 16 bits) and reads the 16 payload bytes over them when the
    // chunk states and holds all 16 (IsComplete); otherwise the preset stays.
    explicit CWaveFmt(CMedia* parent);

    void LoadFrom(CMedia* parent) override;
    void SaveTo(CMedia* parent) override;

    // False when the stated payload is shorter than 16 bytes or the file ends inside it.
    bool IsComplete() const { return m_complete; }
    // The effective tag: an extensible chunk with a PCM or IEEE float sub-format answers 1 or 3, so
    // that it reads exactly as the plain format with the container depth (valid bits smaller than
    // the container, e.g. 20 in 24, are read as the container; the channel mask is not needed).
    uint16_t GetFormatTag() const { return m_extension == EExtension::Known ? m_subFormatTag : m_formatTag; }
    // The tag as the file stores it (0xFFFE for every extensible chunk).
    uint16_t GetStoredFormatTag() const { return m_formatTag; }
    EExtension GetExtension() const { return m_extension; }
    // The sub-format GUID as text ("00000001-0000-0010-8000-00aa00389b71"); empty unless the
    // extension holds one.
    wxString GetSubFormatText() const;
    uint16_t GetChannels() const { return m_channels; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetBytesPerSecond() const { return m_bytesPerSecond; }
    uint16_t GetBlockAlign() const { return m_blockAlign; }
    uint16_t GetBitsPerSample() const { return m_bitsPerSample; }

    void SetFormat(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

  private:
    void Preset();
    void ReadPayload();
    void ReadExtension(const uint8_t* payload, size_t size);

    uint16_t m_formatTag = 1;
    uint16_t m_channels = 1;
    uint32_t m_sampleRate = 44100;
    uint32_t m_bytesPerSecond = 88200;
    uint16_t m_blockAlign = 2;
    uint16_t m_bitsPerSample = 16;
    bool m_complete = false;
    EExtension m_extension = EExtension::None;
    uint16_t m_subFormatTag = 0;
    uint8_t m_subFormat[16] = {};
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
