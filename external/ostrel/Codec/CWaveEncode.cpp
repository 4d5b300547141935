/*
 * Writes the head blocks of a sample file and packs coded values into 24-bit words. The block
 * writers put the payload length first and must then write exactly that many bytes, since nothing
 * here goes back to patch it. WriteHeader puts the file tag itself, so a separate WriteFileTag
 * before it would double the tag. Each block writer ends by storing the output position in the
 * progress object; PackValues does not.
 */
#include "Codec/CWaveEncode.h"

#include "Codec/BlockFormat.h"
#include "Codec/CBinOutput.h"
#include "Codec/CProgress.h"
#include "Codec/CSmpInput.h"
#include "Codec/CSmpInputMemory.h"

#include <algorithm>
#include <cassert>

namespace Ostrel::Codec
{
using namespace BlockFormat;

CWaveEncode::CWaveEncode(const SEncodeSettings& settings, CProgress* progress)
    : m_resolution(settings.m_resolution), m_order0Only(settings.m_order0Only), m_force16Bit(settings.m_force16Bit),
      m_normalizationMode(settings.m_normalizationMode), m_progress(progress)
{
    // Coded values fit the widest segment; the modes are the three each one knows.
    assert(settings.m_resolution >= 1 && settings.m_resolution <= MaxWidth);
    assert(settings.m_normalizationMode >= 0 && settings.m_normalizationMode <= 2);
    assert(settings.m_scalingMode >= 0 && settings.m_scalingMode <= 2);
    if (!m_progress)
    {
        // With a silent sink of its own, the coder can use m_progress without null checks.
        m_ownProgress = std::make_unique<CProgress>();
        m_progress = m_ownProgress.get();
    }
    // An input copies the resolution when it is constructed, so one built before this coder keeps
    // the earlier value.
    SetProcessCodecSettings(settings.m_resolution, settings.m_scalingMode);
}

CWaveEncode::~CWaveEncode() = default;

void CWaveEncode::AddInput(const CSmpInputMemory& input)
{
    // Peaks are compared at the 14-bit scale so that source depths can mix: 16384 at 16 bits
    // counts as 4096.
    m_instrumentPeak = std::max(m_instrumentPeak, input.GetPeak14());
}

void CWaveEncode::Cancel()
{
    m_progress->Cancel();
}

void CWaveEncode::StorePosition(const CBinOutput& out)
{
    m_progress->SetPosition(static_cast<int>(out.Tell()));
}

void CWaveEncode::WriteFileTag(CBinOutput& out)
{
    WriteHead(out, FileTag, FileTagVersion, 0);
    StorePosition(out);
}

void CWaveEncode::WriteHeader(const SHeaderInfo& header, CBinOutput& out)
{
    WriteFileTag(out);
    m_progress->Print("Build VOI Header\n");
    WriteHead(out, HeaderTag, HeaderVersion, HeaderLength);
    // The payload is 3 + 3 + 3 + 1 + 8 = 18 bytes, which is HeaderLength.
    out.Put24(static_cast<uint32_t>(header.m_editorVersion) & 0xFFFFFF);
    out.Put24(static_cast<uint32_t>(header.m_buildNumber) & 0xFFFFFF);
    out.Put24(0);
    out.Put8(header.m_allocMode == 1 || header.m_allocMode == 2 ? header.m_allocMode : 0);
    out.PutZeros(8);
    StorePosition(out);
}

void CWaveEncode::WriteMap(const SKeyMap& map, CBinOutput& out)
{
    m_progress->Print("Build Map Header\n");
    const uint32_t n = static_cast<uint32_t>(map.m_zones.size());
    // The fixed part is 15 bytes of gain, detune and zeros, 128 x 6 for the keys and 3 for the
    // count, 786 in all.
    WriteHead(out, MapTag, MapVersion, MapFixedLength + MapEntryBytes * n);
    out.Put24(GainCode(map.m_gain));
    out.Put24(DetuneCode(map.m_detune));
    out.PutZeros(9);
    for (int key = 0; key < MapKeys; ++key)
    {
        out.Put24(GainCode(map.m_keyGains[key]));
        out.Put24(DetuneCode(map.m_keyDetunes[key]));
    }
    out.Put24(n & 0xFFFFFF);
    for (const SZoneInfo& zone : map.m_zones)
    {
        out.Put24(static_cast<uint32_t>(zone.m_globalID) & 0xFFFFFF);
        out.Put24(GainCode(zone.m_gain));
        out.Put24(DetuneCode(zone.m_detune));
        out.Put8(zone.m_topNote);
        out.Put8(zone.m_relStrength >> 8);
        out.Put8(zone.m_relStrength);
    }
    StorePosition(out);
}

void CWaveEncode::WriteParameters(const SParamInfo& parameters, CBinOutput& out)
{
    const uint32_t n = static_cast<uint32_t>(parameters.m_data.size());
    // Zero to two bytes of padding, counted in the block length but not in the stored n: 4 data
    // bytes get 2, 3 get none.
    const uint32_t q = (3 - n % 3) % 3;
    WriteHead(out, ParamTag, ParamVersion, ParamFixedLength + n + q);
    for (int i = 0; i < ParamNameBytes; ++i)
        out.Put8(static_cast<uint8_t>(parameters.m_name[i]));
    for (int32_t value : parameters.m_values)
        out.Put24(static_cast<uint32_t>(value) & 0xFFFFFF);
    out.Put24(n & 0xFFFFFF);
    for (uint8_t byte : parameters.m_data)
        out.Put8(byte);
    out.PutZeros(static_cast<int>(q));
    StorePosition(out);
}

void CWaveEncode::WriteStyle(const SStyleInfo& style, CBinOutput& out)
{
    WriteHead(out, StyleTag, StyleVersion, StyleLength);
    for (int value : style.m_values)
        out.Put8(static_cast<uint32_t>(value) & 0xFF);
    StorePosition(out);
}

// Packs the low `width` bits of each value, highest bit first, and returns the number of words.
// Values 1, 2, 3 at width 10 give 0x004020 and, with the last 6 bits moved to the top, 0x0C0000.
int CWaveEncode::PackValues(CBinOutput& out, int width, const int32_t* values, int count)
{
    assert(width >= 1 && width <= MaxWidth);
    assert(values || count <= 0);
    if (count <= 0)
        return 0;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    uint64_t accumulator = 0;
    int bits = 0;
    int words = 0;
    // The words go out through a small block of bytes, each as Put24 puts it.
    uint8_t block[3 * 1024];
    int filled = 0;
    auto put = [&](uint32_t word)
    {
        block[filled] = static_cast<uint8_t>(word >> 16);
        block[filled + 1] = static_cast<uint8_t>(word >> 8);
        block[filled + 2] = static_cast<uint8_t>(word);
        filled += 3;
        ++words;
        // The block holds a whole number of 3-byte words, so it fills exactly and no word is
        // split.
        if (filled == static_cast<int>(sizeof block))
        {
            out.PutBytes(block, filled);
            filled = 0;
        }
    };
    for (int i = 0; i < count; ++i)
    {
        // The mask cuts off the sign extension of negative values. At most 23 bits wait here, so
        // adding 16 makes 39: the accumulator has room and one word per value is enough.
        accumulator = (accumulator << width) | (static_cast<uint64_t>(static_cast<int64_t>(values[i])) & mask);
        bits += width;
        if (bits >= 24)
        {
            bits -= 24;
            put(static_cast<uint32_t>(accumulator >> bits) & 0xFFFFFF);
        }
    }
    if (bits > 0)
        put(static_cast<uint32_t>(accumulator << (24 - bits)) & 0xFFFFFF);
    out.PutBytes(block, filled);
    return words;
}
} // namespace Ostrel::Codec
