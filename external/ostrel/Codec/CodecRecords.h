#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Records that the encode drivers fill and the sample coder turns into the tagged blocks of an
// instrument file. Gains are in dB, detunes in cents, times in seconds.
namespace Ostrel::Codec
{
// Five integers in this order; the drivers always pass 14, 0, 0, 1, 2.
struct SEncodeSettings
{
    int m_resolution = 14;       // bits of the coded values
    int m_order0Only = 0;        // 1: every block is coded in difference order 0
    int m_force16Bit = 0;        // 1: every segment gets width 16
    int m_normalizationMode = 1; // 0 to 2: how the "stk" gain compensates the input scaling
    int m_scalingMode = 2;       // 0 to 2: how an input is scaled to the coded resolution
};

// Contents of the "hdr" block.
struct SHeaderInfo
{
    int m_editorVersion = 0;
    int m_buildNumber = 0;
    int m_allocMode = 0; // 1 or 2; any other value is stored as 0
};

// One sample entry of the "map" block: one enabled map stroke.
struct SZoneInfo
{
    int m_globalID = 0;
    double m_gain = 0.0; // dB
    int m_detune = 0;    // cents
    uint8_t m_topNote = 0;
    uint16_t m_relStrength = 0x7FFF;
};

// Contents of the "map" block. Keys without a note keep 0 dB and 0 cents.
struct SKeyMap
{
    double m_gain = 0.0; // dB
    int m_detune = 0;    // cents
    std::array<double, 128> m_keyGains{};
    std::array<int, 128> m_keyDetunes{};
    std::vector<SZoneInfo> m_zones;

    void AddZone(int globalID, double gain, int detune, int topNote, int relStrength);
};

// Contents of the "par" block.
struct SParamInfo
{
    SParamInfo();

    char m_name[33]; // NUL-padded
    std::array<int32_t, 6> m_values{0, 0, -1, -1, 0, 0};
    std::vector<uint8_t> m_data; // the instrument's default parameter bytes

    void SetName(const char* name);
    void SetData(const uint8_t* data, int count);
};

// The nine sample-library attributes of the "sty" block, in the attribute record's order.
struct SStyleInfo
{
    std::array<int, 9> m_values{};
};

// What the drivers know of one sample beyond its audio.
struct SSampleInfo
{
    int m_globalID = -1;
    int m_strokeType = 0;
    int m_zoneNo = 64;
    int m_topNote = 0;
    int m_relStrength = 0x7FFF;
    int m_detune = 0;            // cents
    double m_gain = 0.0;         // dB
    double m_envelopeTime = 0.0; // seconds
    uint8_t m_loopEnabled = 0;
    int m_spare = 0;              // not read by the coder
    double m_loopDecayTime = 0.0; // seconds in which the loop falls to 0.01
};

// Format of a coder input. Positions and lengths count interleaved values (frames x channels).
struct SSampleFormat
{
    int m_sampleRate = 0;
    int m_channels = 1;
    int m_sourceDepth = 16;
    int64_t m_skipAttackStart = 0;
    int64_t m_loopStart = 0;
    int64_t m_total = 0;
};
} // namespace Ostrel::Codec
