// The sample coder of CWaveEncode: preparation of the part boundaries, segment planning, the
// ratio and page evaluation, padding absorption and the "stk" block writer.
#include "Codec/BlockFormat.h"
#include "Codec/CBinOutput.h"
#include "Codec/CProgress.h"
#include "Codec/CSmpInputMemory.h"
#include "Codec/CWaveEncode.h"
#include "Codec/detail/DifferenceOrders.h"

#include <wx/string.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace Ostrel::Codec
{
using namespace BlockFormat;
using detail::MakeOrders;

namespace
{
// Segments never grow past this many values, so that one more block of up to 32 frames still fits
// the 14-bit count field.
constexpr int SegmentLimit = 16369;
// A coding must pack strictly fewer than 1/1.6 words per value (control word included).
constexpr double MinCodedRatio = 1.6;
// Each plan that leaves loop padding over adds two to the pass count, so the 26th such plan at one
// resolution, reached with a count of 51, gives up.
constexpr int MaxPasses = 50;
constexpr int LowestResolution = 12;
// The instrument starts a loop 5 frames after the stored loop start and needs 72 frames per part.
constexpr int LoopDelayFrames = 5;
// Three blocks of 24 frames. A remainder of up to 23 frames is handed out 8 at a time, so three
// blocks can always take it.
constexpr int MinPartFrames = 72;
// 24 values of width w fill exactly w 24-bit words, so segments of whole blocks leave no partly
// filled word.
constexpr int BlockFrames = 24;
constexpr int ExtraFramesPerBlock = 8;

// Two's-complement width of the values whose (v ^ sign) were OR-ed into `mask`: at least 2.
int WidthOfMask(uint64_t mask)
{
    // The extra bit is the sign: 5 gives mask 101 and width 4, and -8 is folded to 7 and also gets
    // 4. A block of zeros has mask 0 and is raised to 2.
    return std::max(2, static_cast<int>(std::bit_width(mask)) + 1);
}

double Ratio(int64_t count, int width)
{
    // Values per word, with the control word as the added 1. 24 values of width 14 give 24 / 15 =
    // 1.6; width 15 stays below 1.6 at every count.
    return static_cast<double>(count) / (static_cast<double>(count * width) / 24.0 + 1.0);
}

int64_t DataWords(int64_t count, int width)
{
    // Rounds up to whole words: 25 values of width 5 are 125 bits and take 6 words.
    return (count * width + 23) / 24;
}
} // namespace

// Sets the part boundaries in interleaved values: attack up to b1, middle up to b2, loop from b2
// to b3. On return each part is either empty or at least 72 frames long, which the block split in
// PlanPart relies on. Runs again after every drop in resolution and discards the kept prefix plan.
void CWaveEncode::PrepareSample(const SSampleInfo& info, const CSmpInputMemory& input)
{
    const SSampleFormat& format = input.GetFormat();
    const int64_t channels = std::max(format.m_channels, 1);
    const int64_t minPart = MinPartFrames * channels;
    const int64_t total = format.m_total;
    const int64_t loopLength = total - format.m_loopStart;

    m_progress->SetPercent(0.0);
    m_prefixValid = false;
    SPlan& plan = m_plan;
    plan.m_b1 = format.m_skipAttackStart;
    if (info.m_loopEnabled)
    {
        // A loop that holds no frame cannot be repeated; the instrument would stall on it.
        if (loopLength <= 0 || format.m_loopStart < 0)
            throw InvalidLoopSettings;
        plan.m_b2 = format.m_loopStart;
    }
    else
        plan.m_b2 = total;
    plan.m_b3 = total;
    if (plan.m_b3 != plan.m_b2)
    {
        // Both ends move together, so the loop keeps its length: a mono loop from 1000 to 5000
        // becomes 1005 to 5005.
        plan.m_b2 += LoopDelayFrames * channels;
        plan.m_b3 += LoopDelayFrames * channels;
    }
    // A skip-attack start past the loop start (or the end) would give a part of negative length:
    // the skip then leads straight to the loop.
    plan.m_b1 = std::clamp<int64_t>(plan.m_b1, 0, plan.m_b2);
    if (plan.m_b1 != 0 && plan.m_b1 != plan.m_b2 && plan.m_b1 < minPart)
        throw InvalidLoopSettings;

    // Reached only with b1 equal to b2, an empty middle part, because other short attacks were
    // refused above. All three boundaries shift alike: a mono b1 and b2 of 40 become 72, and b3
    // grows by 32.
    if (plan.m_b1 > 0 && plan.m_b1 < minPart)
    {
        const int64_t grow = minPart - plan.m_b1;
        plan.m_b1 += grow;
        plan.m_b2 += grow;
        plan.m_b3 += grow;
    }
    // A short middle part is lengthened into the loop; b3 follows b2 so that the loop's period is
    // unchanged.
    if (plan.m_b2 > plan.m_b1 && plan.m_b2 - plan.m_b1 < minPart)
    {
        const int64_t grow = minPart - (plan.m_b2 - plan.m_b1);
        plan.m_b2 += grow;
        plan.m_b3 += grow;
    }
    // Adds whole loop lengths only, so the end still meets the start: a mono loop of 30 frames
    // grows to 60 and then 90. The length is positive here, since an empty loop was refused above.
    if (plan.m_b3 > plan.m_b2)
        while (plan.m_b3 - plan.m_b2 < minPart)
            plan.m_b3 += loopLength;
}

// Parts store only their first segment, so a part ends where the next begins; an empty part has
// both equal. The last part ends with the list, which lets AbsorbPadding insert segments there
// without touching the other parts.
size_t CWaveEncode::PartEnd(int part) const
{
    return part < 2 ? m_plan.m_parts[part + 1].m_firstSegment : m_plan.m_segments.size();
}

// Cuts one part into blocks, picks the narrowest difference order for each, and merges neighbours
// with equal order and width into segments. The history runs on from the part before. Returns
// false only on a cancel, and the plan is then incomplete.
bool CWaveEncode::PlanPart(CSmpInputMemory& input, int part, int64_t length, SHistory& history, int64_t& planned,
                           int64_t total, int& lastPercent)
{
    const int channels = std::max(input.GetChannels(), 1);
    const int blockValues = BlockFrames * channels;
    const int extraValues = ExtraFramesPerBlock * channels;
    std::vector<SSegment>& segments = m_plan.m_segments;
    m_plan.m_parts[part].m_firstSegment = segments.size();
    m_plan.m_parts[part].m_values = length;

    // The frames beyond whole blocks are spread over the first blocks: 100 mono frames become one
    // block of 28 and three of 24.
    int64_t remainder = length % blockValues;
    int64_t remaining = length;
    int64_t blockIndex = 0;
    bool previousRestart = false;
    while (remaining > 0)
    {
        const int extra = static_cast<int>(std::min<int64_t>(extraValues, remainder));
        remainder -= extra;
        const int n = static_cast<int>(std::min<int64_t>(blockValues + extra, remaining));
        const int32_t* x = input.GetValues(n);
        uint64_t masks[5];
        // Besides filling the masks, this moves the history on past the block, so it must run
        // exactly once per block and in order.
        MakeOrders(x, n, channels, history, masks, 0, nullptr);
        int widths[5];
        for (int k = 0; k < 5; ++k)
            widths[k] = WidthOfMask(masks[k]);
        int bestOrder = 0;
        const int lastOrder = m_order0Only ? 0 : MaxOrder;
        // The strict comparison keeps the lowest order when widths tie.
        for (int k = 1; k <= lastOrder; ++k)
            if (widths[k] < widths[bestOrder])
                bestOrder = k;
        const int bestWidth = std::min(widths[bestOrder], 24);

        const bool first = segments.size() == m_plan.m_parts[part].m_firstSegment;
        const bool longBlock = n > blockValues;
        bool restart = false;
        int order = bestOrder;
        int width = bestWidth;
        bool full = false;
        // Order 0 stores the values themselves, so the start of a part decodes without anything
        // before it. Its 24 or more frames also refill the history that the following blocks may
        // need.
        if (first || longBlock)
        {
            restart = true;
            order = 0;
            width = std::min(widths[0], 24);
        }
        else
        {
            const SSegment& current = segments.back();
            full = current.m_count >= SegmentLimit - blockValues;
            // Stays with the running order when it is as narrow as the best one, which saves a
            // control word. With order 2 at width 5 running, a block whose orders 1 and 2 both
            // need 5 bits stays in order 2, though order 1 would win the tie.
            if (!full && widths[current.m_order] == current.m_width && bestWidth == current.m_width)
            {
                order = current.m_order;
                width = current.m_width;
            }
        }
        if (m_force16Bit)
            width = 16;

        // `first` must be tested before the calls to back(), as the list may still be empty.
        // `previousRestart` closes a restart segment after its single block, so no later block
        // joins it.
        const bool newSegment = first || full || restart || previousRestart || order != segments.back().m_order ||
                                width != segments.back().m_width;
        if (newSegment)
            segments.push_back(SSegment{blockIndex, restart, order, width, n});
        else
            segments.back().m_count += n;
        previousRestart = restart;
        remaining -= n;
        ++blockIndex;

        planned += n;
        const double percent = total > 0 ? 50.0 * static_cast<double>(planned) / static_cast<double>(total) : 50.0;
        // Reports only when the whole percent changes; planning covers the range from 0 to 50.
        if (static_cast<int>(percent) != lastPercent)
        {
            lastPercent = static_cast<int>(percent);
            m_progress->SetPercent(percent);
        }
        if (m_progress->IsCancelled())
            return false;
    }
    return true;
}

// Plans all three parts, with the loop laid out m_repeat + 1 times. The caller must have rewound
// the input to `startPosition`. Returns false on a cancel.
bool CWaveEncode::PlanSegments(CSmpInputMemory& input, int64_t startPosition)
{
    SPlan& plan = m_plan;
    const int64_t loopValues = (plan.m_b3 - plan.m_b2) * (plan.m_repeat + 1);
    const int64_t total = plan.m_b2 + loopValues;
    int64_t planned = 0;
    int lastPercent = -1;
    SHistory history;
    if (m_prefixValid)
    {
        // Drops the previous loop segments, including those AbsorbPadding split or widened, and
        // resumes with the history as it stood at the end of part 1.
        plan.m_segments.resize(m_prefixSegments);
        history = m_prefixHistory;
        planned = plan.m_b2;
        input.Rewind(startPosition + plan.m_b2);
    }
    else
    {
        plan.m_segments.clear();
        if (!PlanPart(input, 0, plan.m_b1, history, planned, total, lastPercent) ||
            !PlanPart(input, 1, plan.m_b2 - plan.m_b1, history, planned, total, lastPercent))
            return false;
        // Saved only once both parts are complete, so a cancelled plan is never reused.
        m_prefixSegments = plan.m_segments.size();
        m_prefixHistory = history;
        m_prefixValid = true;
    }
    return PlanPart(input, 2, loopValues, history, planned, total, lastPercent);
}

// Returns 1 if a segment packs too poorly, 2 if the part ends inside a page, and 0 if it fills
// whole pages or is empty. On 1 the part's word count and padding are not updated.
int CWaveEncode::EvaluateSegment(int part)
{
    SPart& info = m_plan.m_parts[part];
    int64_t dataWords = 0;
    int64_t words = 0;
    const size_t end = PartEnd(part);
    for (size_t i = info.m_firstSegment; i < end; ++i)
    {
        const SSegment& segment = m_plan.m_segments[i];
        if (Ratio(segment.m_count, segment.m_width) < MinCodedRatio)
            return 1;
        const int64_t d = DataWords(segment.m_count, segment.m_width);
        dataWords += d;
        words += d + 1;
    }
    const int64_t segmentCount = static_cast<int64_t>(end - info.m_firstSegment);
    const double values = static_cast<double>(info.m_values);
    // Three bytes per word against two bytes per value: the size relative to plain 16-bit audio.
    const double optimal = values > 0 ? (3.0 * dataWords) / (2.0 * values) : 0.0;
    const double withControl = values > 0 ? (3.0 * dataWords + 3.0 * segmentCount) / (2.0 * values) : 0.0;
    m_progress->Print(wxString::Format("Segment %d ==========================================", part));
    m_progress->Print(wxString::Format("CodedRatio (Optimal) %f\n", optimal));
    m_progress->Print(wxString::Format("CodedRatio (True) %f\n", withControl));
    // With 127-word pages, 300 words leave 46 on the last page and need 81 more. The outer
    // remainder turns a full page of padding into 0.
    const int pad = static_cast<int>((PageWords - words % PageWords) % PageWords);
    m_progress->Print(wxString::Format("Expand Analyze -> %d\n", pad));
    info.m_words = words;
    info.m_pad = pad;
    return pad != 0 ? 2 : 0;
}

// Uses up the loop's missing words without adding audio, first by splitting segments and then by
// widening them. Returns 0 when the padding is gone and 3 when some is left.
int CWaveEncode::AbsorbPadding(int channels)
{
    const int64_t blockValues = BlockFrames * std::max(channels, 1);
    std::vector<SSegment>& segments = m_plan.m_segments;
    SPart& loop = m_plan.m_parts[2];
    int remaining = loop.m_pad;

    // Each split adds one control word and no data word: both halves hold whole 24-value blocks.
    for (size_t i = loop.m_firstSegment; i < segments.size() && remaining > 0; ++i)
    {
        // A copy, because the insert below may move the vector's storage.
        const SSegment segment = segments[i];
        if (segment.m_restart || segment.m_count <= blockValues)
            continue;
        const int64_t half = (segment.m_count / 48) * 24;
        if (!(MinCodedRatio < Ratio(half, segment.m_width)))
            continue;
        // A mono segment of 120 values of width 5 takes 26 words; split into 48 and 72 it takes 11
        // + 16 = 27. The loop goes on to the second half, which may be split again.
        const int64_t firstBlocks = (segment.m_count / blockValues) / 2;
        SSegment second = segment;
        segments[i].m_count = static_cast<int>(blockValues * firstBlocks);
        second.m_count = segment.m_count - segments[i].m_count;
        second.m_firstBlock = segment.m_firstBlock + firstBlocks;
        segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
        --remaining;
    }
    // One more bit of width adds count / 24 data words to a segment of whole blocks.
    for (size_t i = loop.m_firstSegment; i < segments.size() && remaining > 0; ++i)
    {
        SSegment& segment = segments[i];
        if (segment.m_restart)
            continue;
        // A mono segment of 240 values costs 10 words per extra bit, so 35 missing words allow up
        // to three steps and leave 5. Wider fields hold the same values.
        while (segment.m_width < MaxWidth && remaining > 0 &&
               MinCodedRatio < Ratio(segment.m_count, segment.m_width + 1) && segment.m_count / 24 <= remaining)
        {
            ++segment.m_width;
            remaining -= segment.m_count / 24;
        }
    }
    loop.m_words += loop.m_pad - remaining;
    loop.m_pad = remaining;
    return remaining == 0 ? 0 : 3;
}

// Plans and evaluates until a plan passes, then writes it. Loop padding that cannot be absorbed
// adds one more loop repeat; poor packing or too many passes lowers the resolution by a bit and
// starts over.
void CWaveEncode::EncodeSample(const SSampleInfo& info, CSmpInputMemory& input, CBinOutput& out)
{
    if (m_resolution < input.GetSourceDepth())
        input.SetResolution(m_resolution);
    const int channels = std::max(input.GetChannels(), 1);
    const int64_t startPosition = input.GetFetchPosition();
    m_plan = SPlan{};
    m_prefixValid = false;
    bool prepared = false;
    int passes = 0;
    while (!m_progress->IsCancelled())
    {
        if (!prepared)
        {
            passes = 0;
            PrepareSample(info, input);
            prepared = true;
        }
        bool failed = false;
        while (!failed)
        {
            input.Rewind(startPosition);
            if (!PlanSegments(input, startPosition))
                break;
            ++passes;
            int result = 0;
            // Stops at the first part that packs too poorly. Padding in parts 0 and 1 is ignored,
            // since WriteSampleBlock puts zeros ahead of the data for them; the result left at the
            // end is that of the loop.
            for (int part = 0; part < 3 && result != 1; ++part)
            {
                result = EvaluateSegment(part);
                if (part < 2 && result == 2)
                    result = 0;
            }
            if (result == 1)
            {
                failed = true;
                break;
            }
            if (result == 2 && AbsorbPadding(channels) != 0)
            {
                ++m_plan.m_repeat;
                if (passes > MaxPasses)
                {
                    failed = true;
                    break;
                }
                ++passes;
                continue;
            }
            input.Rewind(startPosition);
            WriteSampleBlock(info, input, out, startPosition);
            StorePosition(out);
            return;
        }
        // PlanSegments fails only on a cancel, and that break leaves `failed` unset.
        if (!failed)
            break; // cancelled while planning
        // The pass count is that of the last resolution alone, as it restarts at 0 with each one.
        if (input.GetResolution() <= LowestResolution)
            throw passes <= MaxPasses ? BandwidthTooLow : FailedToExpand;
        input.SetResolution(input.GetResolution() - 1);
        prepared = false;
    }
    throw Cancelled;
}

// Reserves the header, writes the segments, then seeks back to fill in the header once the word
// positions are known. A cancel returns before that, with the header still zero.
void CWaveEncode::WriteSampleBlock(const SSampleInfo& info, CSmpInputMemory& input, CBinOutput& out,
                                   int64_t startPosition)
{
    const SSampleFormat& format = input.GetFormat();
    const int channels = std::max(format.m_channels, 1);
    m_progress->SetPercent(50.0);
    const int64_t blockStart = out.Tell();

    // 1200 cents are an octave, so a detune of -1200 stores 44100 as 22050.
    const double rateValue = std::trunc(format.m_sampleRate * std::pow(2.0, info.m_detune / 1200.0));
    const uint32_t rate = static_cast<uint32_t>(static_cast<int64_t>(rateValue)) & 0xFFFF;
    const uint32_t gainCode = GainCode(info.m_gain);
    const uint32_t envelope = EnvelopeCode(info.m_envelopeTime, format.m_sampleRate);
    const uint32_t loopDecay = EnvelopeCode(info.m_loopDecayTime, format.m_sampleRate);

    // Normalisation: undo the input scaling so that the loudest sample of the instrument (mode 1)
    // or this sample (mode 2) reaches full scale. A peak that rounds to 0 at 14 bits counts as 1.
    const double full = std::ldexp(1.0, m_resolution - 1);
    double w = input.GetSecondScale();
    // At 14 bits full scale is 8192, so an instrument peak of 4096 doubles the scale.
    if (m_normalizationMode == 1)
        w = full / std::max(m_instrumentPeak, 1) * input.GetSecondScale();
    else if (m_normalizationMode == 2)
        w = full / std::max(input.GetPeak14(), 1) * input.GetSecondScale();
    int exponent = 0;
    // Splits w into a fraction from 0.5 up to 1 and a power of two: 2.0 becomes 0.5 and exponent
    // 2. The fraction, as a 23-bit fixed-point number, scales the gain code.
    const double mantissa = std::isfinite(w) ? std::frexp(w, &exponent) : 0.0;
    if (mantissa == 0.0)
        exponent = 0;
    const int64_t mantissa23 = static_cast<int64_t>(mantissa * 8388608.0);
    const uint32_t gainField = static_cast<uint32_t>((static_cast<int64_t>(gainCode) * mantissa23) >> 23) & 0xFFFFFF;
    // One bit less of resolution raises the field by one, a factor of two.
    const uint32_t exponentField = static_cast<uint32_t>(exponent - input.GetResolution() + 24) & 0xFF;

    out.PutZeros(SampleHeaderBytes);
    const SPlan& plan = m_plan;
    // Positions count 24-bit words from the start of the output. The zeros make parts 0 and 1 end
    // on a page boundary, so the loop, itself whole pages, starts on one; this needs the planned
    // word counts to match what is written.
    const int64_t prefixWords = out.Tell() / 3 + plan.m_parts[0].m_words + plan.m_parts[1].m_words;
    const int pad = static_cast<int>((PageWords - prefixWords % PageWords) % PageWords);
    out.PutZeros(3 * pad);
    const int64_t dataStart = out.Tell() / 3;

    const int64_t total = plan.m_b2 + (plan.m_b3 - plan.m_b2) * (plan.m_repeat + 1);
    int64_t written = 0;
    int lastPercent = 50;
    int64_t part1Word = 0;
    int64_t loopWord = -1;
    // Starts from zero as planning did, so the differences fit the planned widths.
    SHistory history;
    std::vector<int32_t> values(MaxSegmentValues + 1);
    input.Rewind(startPosition);
    for (size_t i = 0; i < plan.m_segments.size(); ++i)
    {
        const SSegment& segment = plan.m_segments[i];
        const int32_t* x = input.GetValues(segment.m_count);
        MakeOrders(x, segment.m_count, channels, history, nullptr, segment.m_order, values.data());
        // With an empty middle part this segment is also the loop's first, and both positions come
        // out the same.
        if (i == plan.m_parts[1].m_firstSegment)
            part1Word = out.Tell() / 3;
        if (i == plan.m_parts[2].m_firstSegment)
            loopWord = out.Tell() / 3;
        out.Put24((segment.m_restart ? RestartBit : 0) | static_cast<uint32_t>(segment.m_width - 1) << WidthShift |
                  static_cast<uint32_t>(segment.m_order) << OrderShift |
                  (static_cast<uint32_t>(segment.m_count) & 0x3FFF));
        PackValues(out, segment.m_width, values.data(), segment.m_count);
        written += segment.m_count;
        const double percent =
            50.0 + (total > 1 ? 50.0 * static_cast<double>(written) / static_cast<double>(total - 1) : 50.0);
        if (static_cast<int>(percent) != lastPercent)
        {
            lastPercent = static_cast<int>(percent);
            m_progress->SetPercent(percent);
        }
        if (m_progress->IsCancelled())
            return;
    }
    const int64_t endWord = out.Tell() / 3;
    // Without a loop, the loop position is the end position.
    if (loopWord < 0)
        loopWord = endWord;
    out.Put24(EndWordFlag + static_cast<uint32_t>(24 * channels));
    const int64_t blockEnd = out.Tell();

    // The fields below must add up to exactly the reserved header bytes; more would overwrite what
    // follows.
    out.Seek(blockStart);
    WriteHead(out, SampleTag, SampleVersion, static_cast<uint32_t>(blockEnd - blockStart - HeadBytes));
    out.Put32(static_cast<uint32_t>(info.m_globalID));
    out.Put8(static_cast<uint32_t>(info.m_strokeType) & 0xFF);
    out.Put8(static_cast<uint32_t>(info.m_zoneNo) & 0xFF);
    out.Put8(rate >> 8);
    out.Put8(rate);
    out.Put8(static_cast<uint32_t>(channels) & 0xFF);
    out.Put24(gainField);
    out.Put8(exponentField);
    out.Put24(static_cast<uint32_t>(input.GetPeak14()) & 0xFFFFFF);
    out.PutZeros(2);
    out.Put32(static_cast<uint32_t>(dataStart));
    out.Put24(envelope);
    out.PutZeros(2);
    out.Put32(static_cast<uint32_t>(part1Word));
    out.Put24(envelope);
    out.PutZeros(2);
    out.Put32(static_cast<uint32_t>(loopWord));
    out.Put24(loopDecay);
    out.PutZeros(2);
    out.Put32(static_cast<uint32_t>(endWord));
    out.PutZeros(2);
    out.Put8(static_cast<uint32_t>(info.m_topNote) & 0xFF);
    out.Put8(static_cast<uint32_t>(info.m_relStrength) >> 8 & 0xFF);
    out.Put8(static_cast<uint32_t>(info.m_relStrength) & 0xFF);
    out.PutZeros(33);
    // Returns to the end so that the next block is appended.
    out.Seek(blockEnd);

    m_progress->SetPosition(static_cast<int>(out.Tell()));
    // Counts source audio at no more than 16 bits and without the loop's repeats: 48000 values of
    // 24 bits add 96000 bytes.
    m_progress->AddBytes(static_cast<int>(std::min(format.m_sourceDepth, 16) * format.m_total / 8));
    m_progress->SetPercent(100.0);
}
} // namespace Ostrel::Codec
