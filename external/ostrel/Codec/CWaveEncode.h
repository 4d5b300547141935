#pragma once

#include "Codec/CodecRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrel::Codec
{
class CBinOutput;
class CProgress;
class CSmpInputMemory;

// Writes one instrument as tagged blocks: the file tag and "hdr", the key map "map", one "stk" per
// sample, "par" and "sty". A sample is cut into three parts (attack, from the skip-attack start,
// loop); each part is coded as segments of difference-coded values of the smallest width that
// still packs at least 1.6 values per 24-bit word, and the loop part is made to fill whole
// 127-word pages. When no coding passes, the resolution drops from 14 bits down to 12.
// Only EncodeSample throws, an EException by value. GUI thread only.
class CWaveEncode
{
  public:
    enum EException : int
    {
        FailedToExpand = 0,
        BandwidthTooLow = 1,
        Cancelled = 2,
        // Never thrown; callers treat it like InvalidLoopSettings.
        InvalidLoopSettingsLegacy = 3,
        InvalidLoopSettings = 4,
    };

    // `progress` is not owned and may be null. Makes the settings' resolution and scaling mode
    // the process-wide settings of every input made afterwards.
    CWaveEncode(const SEncodeSettings& settings, CProgress* progress);
    ~CWaveEncode();
    CWaveEncode(const CWaveEncode&) = delete;
    CWaveEncode& operator=(const CWaveEncode&) = delete;

    // Raises the instrument peak (14-bit scale) to the input's peak.
    void AddInput(const CSmpInputMemory& input);
    int GetInstrumentPeak() const { return m_instrumentPeak; }

    void WriteFileTag(CBinOutput& out);
    // The file tag, then "hdr".
    void WriteHeader(const SHeaderInfo& header, CBinOutput& out);
    void WriteMap(const SKeyMap& map, CBinOutput& out);
    void WriteParameters(const SParamInfo& parameters, CBinOutput& out);
    void WriteStyle(const SStyleInfo& style, CBinOutput& out);
    // Codes one sample as a "stk" block. A cancel while the block is written returns with the
    // block incomplete; the caller must check the progress sink's cancel flag afterwards.
    void EncodeSample(const SSampleInfo& info, CSmpInputMemory& input, CBinOutput& out);

    void Cancel();
    CProgress& GetProgress() { return *m_progress; }

    // Appends each value's low `width` bits, most significant bit first, into 24-bit words; a
    // partly filled last word gets zero low bits. Returns the number of words written.
    static int PackValues(CBinOutput& out, int width, const int32_t* values, int count);

    // One run of blocks coded alike: what the control word says, and where its blocks start.
    struct SSegment
    {
        int64_t m_firstBlock = 0;
        bool m_restart = false;
        int m_order = 0;
        int m_width = 2;
        int m_count = 0;
    };
    // Difference history per channel: the previous values of orders 0 to 3 (0 before the start).
    struct SHistory
    {
        static constexpr int MaxChannels = 8;
        int64_t m_previous[MaxChannels][4] = {};
    };

  private:
    struct SPart
    {
        size_t m_firstSegment = 0;
        int64_t m_values = 0;
        int64_t m_words = 0;
        int m_pad = 0;
    };
    struct SPlan
    {
        int64_t m_b1 = 0, m_b2 = 0, m_b3 = 0;
        int m_repeat = 0;
        SPart m_parts[3];
        std::vector<SSegment> m_segments;
    };

    void PrepareSample(const SSampleInfo& info, const CSmpInputMemory& input);
    bool PlanSegments(CSmpInputMemory& input, int64_t startPosition);
    bool PlanPart(CSmpInputMemory& input, int part, int64_t length, SHistory& history, int64_t& planned, int64_t total,
                  int& lastPercent);
    int EvaluateSegment(int part);
    int AbsorbPadding(int channels);
    size_t PartEnd(int part) const;
    void WriteSampleBlock(const SSampleInfo& info, CSmpInputMemory& input, CBinOutput& out, int64_t startPosition);
    void StorePosition(const CBinOutput& out);

    int m_instrumentPeak = 0;
    int m_resolution;
    int m_order0Only;
    int m_force16Bit;
    int m_normalizationMode;
    CProgress* m_progress;
    std::unique_ptr<CProgress> m_ownProgress;

    SPlan m_plan;
    // Parts 0 and 1 do not change while only the loop's repeat count grows: their plan, the
    // history after them and their values are kept and only the loop part is planned again.
    bool m_prefixValid = false;
    size_t m_prefixSegments = 0;
    SHistory m_prefixHistory;
};
} // namespace Ostrel::Codec
