/*
 * Turns a stroke's buffered audio into output values at positions counted from the stroke's start,
 * one position being Factor() file frames. Copies share one buffer and one stroke but have their
 * own position, options and read state. Settings go from the stroke through the buffer's published
 * settings into a read state, from which PlanValue decides how a position is read and Combine
 * makes the value. Seek selects direct reading from m_own; StartPlayback selects playback, which
 * picks up newly published settings as it runs. A caller positions the proxy first, then reads
 * blocks, which move the position on.
 */
#include "Model/Stroke/StrokeProxy.h"

#include "Model/Analysis/QuietStart.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/PlayCursor.h"
#include "Model/Stroke/SampleScan.h"
#include "Model/Stroke/StrokeBuffer.h"
#include "Model/Stroke/detail/BlockInterpolation.h"
#include "Model/Stroke/detail/InterpolationKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Positions a block read works on at a time (on the stack), and the samples of one channel it copies
// for them: enough for a rate factor of up to 3 with the kernel's 29 frames around.
constexpr int RunLength = 256;
constexpr int WindowLength = 3 * RunLength + 64;

// To the nearest integer, halves away from zero, held within the int range (NaN gives 0).
int Round(double x)
{
    if (!(x == x))
        return 0;
    x = std::clamp(x, -2147483648.0, 2147483647.0);
    return static_cast<int>(std::lround(x));
}

// The file position is held within begin..end before it is measured from start. With begin 100,
// end 1000, start 200 and factor 2, file position 1200 becomes (1000 - 200) / 2 = 400, and 0
// becomes (100 - 200) / 2 = -50. Positions before the start are therefore negative. Should begin
// exceed end, begin wins.
int ToPos(double x, double begin, double end, double start, double factor)
{
    const double clamped = std::max(begin, std::min(end, x));
    return Round((clamped - start) / factor);
}

// Unlike a position, a length is not limited by the stroke's begin and end; only negative results
// are raised to 0.
int LengthAtLeastZero(double length, double factor)
{
    return std::max(0, Round(length / factor));
}

// Empty when there is no document or when it has no file with the stroke's file id.
wxString PathOfStroke(const CCommonStroke& stroke)
{
    const CProjectDoc* doc = CProjectDoc::Get();
    const CAudioFile* file = doc ? doc->FindAudioFile(stroke.m_fileID) : nullptr;
    return file ? file->GetFullPath() : wxString();
}
} // namespace

// The stroke must already be owned by a shared_ptr, as shared_from_this requires; the proxy then
// shares that ownership and keeps the stroke alive.
CStrokeProxy::CStrokeProxy(CCommonStroke* stroke) : m_stroke(stroke->shared_from_this())
{
    Init(PathOfStroke(*stroke));
}

// For callers that know the path already: the document is not asked for it. The rule about shared
// ownership of the stroke is the same.
CStrokeProxy::CStrokeProxy(CCommonStroke* stroke, const wxString& path) : m_stroke(stroke->shared_from_this())
{
    Init(path);
}

// The order matters: the state is filled first because ComputeLoopOffset reads through m_own, then
// the new offsets are copied from the stroke into m_own, and the settings are published last so
// that they contain the offsets too.
void CStrokeProxy::Init(const wxString& path)
{
    m_buffer = std::make_shared<CStrokeBuffer>(*m_stroke, path);
    m_outputChannels = std::min(m_buffer->GetChannelCount(), 2);
    // A peak level of -1 marks a stroke whose level has not been computed; another value is kept,
    // which spares a scan of the whole buffer.
    if (m_buffer->IsLoaded() && m_stroke->m_peakLevel == -1)
        m_stroke->SetPeakLevel(ComputePeakLevel());
    FillState(m_own, m_buffer->GetSettings(), false);
    m_current = &m_own;
    for (int c = 0; c < m_outputChannels; ++c)
        ComputeLoopOffset(c);
    UpdateSkipAttackStart();
    for (int c = 0; c < 2; ++c)
        m_own.loopOffset[c] = m_stroke->m_loopOffset[c];
    m_buffer->Publish(*m_stroke);
    m_position = 0;
    // Channel -1 stands for all output channels, interleaved.
    m_channel = -1;
}

// Buffer and stroke are shared, not duplicated, so a copy costs no audio memory. Position,
// channel, options and the fraction left by ReadMinMax are taken over; playback mode, cursor and
// blend are not. The number of output channels comes from the file again, so an earlier
// SetOutputChannels on the source has no effect on the copy.
CStrokeProxy::CStrokeProxy(const CStrokeProxy& other)
    : CDataContainer(), m_carry(other.m_carry), m_buffer(other.m_buffer), m_stroke(other.m_stroke)
{
    m_channel = other.GetChannel();
    m_position = other.GetPosition();
    m_ignoreLoop = other.m_ignoreLoop.load();
    m_readMode = other.m_readMode.load();
    m_ignoreDecay = other.m_ignoreDecay.load();
    m_ignoreOffsetRamp = other.m_ignoreOffsetRamp.load();
    m_rawPositions = other.m_rawPositions.load();
    m_ignoreRelease = other.m_ignoreRelease.load();
    m_outputChannels = std::min(m_buffer->GetChannelCount(), 2);
    m_buffer->UpdateRate(*m_stroke);
    // Filled now (not only at the first Seek with prepare) so that no read ever meets an empty state.
    FillState(m_own, m_buffer->GetSettings(), GetRawPositions() != 0);
    m_current = &m_own;
}

CStrokeProxy::~CStrokeProxy() = default;

CStrokeProxy* CStrokeProxy::Clone() const
{
    return new CStrokeProxy(*this);
}

// Taken once at the start of a read so that the whole block works with the same values even if an
// option is set meanwhile. The loads are atomic one by one, not as a group.
CStrokeProxy::SOptions CStrokeProxy::Options() const
{
    return {m_ignoreLoop.load(std::memory_order_relaxed),   m_readMode.load(std::memory_order_relaxed),
            m_ignoreDecay.load(std::memory_order_relaxed),  m_ignoreOffsetRamp.load(std::memory_order_relaxed),
            m_rawPositions.load(std::memory_order_relaxed), m_ignoreRelease.load(std::memory_order_relaxed)};
}

// File frames per position. With raw positions, a position is one file frame.
double CStrokeProxy::Factor() const
{
    return GetRawPositions() ? 1.0 : m_buffer->GetRateFactor();
}

// Works from the stroke's present fields, whereas the read states hold the values they were last
// filled with.
int CStrokeProxy::PositionOf(double filePosition, double factor) const
{
    return ToPos(filePosition, m_stroke->m_begin, m_stroke->m_end, m_stroke->m_start, factor);
}

int CStrokeProxy::LengthOf(double fileLength, double factor) const
{
    return LengthAtLeastZero(fileLength, factor);
}

// An output channel that the file lacks reads channel 0, so a mono file set to two output channels
// gives the same samples on both.
int CStrokeProxy::FileChannel(int outputChannel) const
{
    return outputChannel < m_buffer->GetChannelCount() ? outputChannel : 0;
}

// Converts the settings from file frames into positions once, so that reading a value needs no
// conversion of them. With raw set the factor is 1 and positions are file frames counted from the
// start.
void CStrokeProxy::FillState(SReadState& st, const SStrokeSettings& s, bool raw) const
{
    const double f = raw ? 1.0 : s.rateFactor;
    auto pos = [&](double x) { return ToPos(x, s.begin, s.end, s.start, f); };
    auto len = [&](double x) { return LengthAtLeastZero(x, f); };
    st.factor = f;
    st.start = s.start;
    st.startFromBegin = s.start - s.begin;
    st.begin = pos(s.begin);
    st.end = pos(s.end);
    st.stop = pos(s.stop);
    st.loopEnabled = s.loopEnabled;
    st.shortLoop = s.loopEnabled && s.shortLoopEnabled;
    const double length = st.shortLoop ? s.loopLengthShort : s.loopLengthLong;
    st.loopStart = pos(s.loopStart);
    st.loopLength = len(length);
    // The loop is kept in whole file frames as well, since ReportCursor folds the play cursor in
    // file frames and not in positions.
    st.loopStartFile = Round(s.loopStart);
    st.loopLengthFile = Round(length);
    // The loop end is held at the stroke's end but loopLength is not, so the two can disagree for
    // a loop that runs past the end; PlanValue returns zero there.
    st.loopEnd = pos(s.loopStart + length);
    if (!st.loopEnabled)
        st.xfadeLength = 0;
    else if (st.shortLoop)
        st.xfadeLength = len(s.loopXFadeShort * s.loopLengthShort / 100.0);
    else
        st.xfadeLength = len(s.loopXFadeLengthLong);
    // Short loops use shape 0 whatever shape the stroke has for its long loop.
    st.xfadeShape = st.shortLoop ? 0 : s.loopXFModeLong;
    st.loopEndMinusXFade = st.loopEnd - st.xfadeLength;
    st.releaseStart = st.stop - len(s.fadeOutLength);
    st.strokeType = s.strokeType;
    st.fadeInLength = s.fadeInLength;
    st.outputRate = s.outputRate;
    st.decayFactor = s.decayFactor;
    for (int c = 0; c < 2; ++c)
    {
        st.loopOffset[c] = s.loopOffset[c];
        // The value at position 0, which the offset ramp takes away. InterpolateIn uses factor and
        // startFromBegin of this same state, so both must be set before this line.
        st.startOffset[c] = c < GetChannelCount() ? InterpolateIn(st, c, 0) : 0.0f;
    }
}

// Sums the frames around a position, weighted by a kernel table indexed by distance in steps of
// 1/Phases frame. For x = 10.25, frame 10 is 0.25 away and uses entry Phases/4, frame 9 uses the
// entry Phases further on, and frame 11, 0.75 away, uses entry Phases - Phases/4. No gain, ramp or
// loop is applied here.
float CStrokeProxy::InterpolateIn(const SReadState& state, int channel, double position) const
{
    if (!m_buffer->IsLoaded())
        return 0.0f;
    const int fc = FileChannel(channel);
    // Buffer frames are counted from the stroke's begin, positions from its start; startFromBegin
    // bridges the two.
    const double x = state.startFromBegin + position * state.factor;
    const double whole = std::floor(x);
    // Keeps the conversion to int64_t defined. Written with a negation so that NaN, for which both
    // comparisons are false, also gives 0.
    if (!(whole > -1e15 && whole < 1e15))
        return 0.0f;
    const int64_t n = static_cast<int64_t>(whole);
    // The fraction is cut down to a table step, not rounded; the min keeps d a legal phase should
    // the product round up to Phases.
    const int d = std::min(StrokeKernel::Phases - 1, static_cast<int>((x - whole) * StrokeKernel::Phases));
    const float* table = StrokeKernel::Table();
    // Only frames read so far count: they form the range from lowest up to, but without, frames.
    const int64_t frames = std::min<int64_t>(m_buffer->GetFrameCount(), m_buffer->GetValidEnd());
    const int64_t lowest = std::max<int64_t>(0, m_buffer->GetValidBegin());
    float sum = 0.0f;
    // With the whole window inside the read frames, the tests per tap can be left out. Otherwise
    // the loops below skip the missing frames, which has the effect of taking them as zero.
    if (n - (StrokeKernel::TapsPerSide - 1) >= lowest && n + StrokeKernel::TapsPerSide < frames)
    {
        for (int k = 0, i = d; k < StrokeKernel::TapsPerSide && i < StrokeKernel::Entries;
             ++k, i += StrokeKernel::Phases)
            sum += m_buffer->Sample(n - k, fc) * table[i];
        for (int k = 0, i = StrokeKernel::Phases - d; k < StrokeKernel::TapsPerSide && i < StrokeKernel::Entries;
             ++k, i += StrokeKernel::Phases)
            sum += m_buffer->Sample(n + 1 + k, fc) * table[i];
        return sum;
    }
    for (int k = 0, i = d; k < StrokeKernel::TapsPerSide && i < StrokeKernel::Entries; ++k, i += StrokeKernel::Phases)
        if (n - k >= lowest && n - k < frames)
            sum += m_buffer->Sample(n - k, fc) * table[i];
    for (int k = 0, i = StrokeKernel::Phases - d; k < StrokeKernel::TapsPerSide && i < StrokeKernel::Entries;
         ++k, i += StrokeKernel::Phases)
        if (n + 1 + k >= lowest && n + 1 + k < frames)
            sum += m_buffer->Sample(n + 1 + k, fc) * table[i];
    return sum;
}

// Reports through unread that the position's own frame lies in the file but has not been read.
// Missing neighbours do not set the flag, nor do positions outside the file, which are silence by
// right. The flag is only ever set here, so one variable can gather the result of a whole block.
float CStrokeProxy::SampleAt(const SReadState& state, int channel, int position, bool& unread) const
{
    const double x = state.startFromBegin + position * state.factor;
    const double frame = std::floor(x);
    if (frame >= 0 && frame < m_buffer->GetFrameCount() && !m_buffer->IsValid(static_cast<int64_t>(frame)))
        unread = true;
    return InterpolateIn(state, channel, position);
}

// The cheap counterpart of SampleAt: one frame, no kernel. With startFromBegin 0 and factor 1.5,
// position 3 lies at 4.5 and reads frame 5. Outside the file it gives 0 without setting unread.
float CStrokeProxy::NearestSample(const SReadState& state, int channel, int position, bool& unread) const
{
    const double x = std::round(state.startFromBegin + position * state.factor);
    if (!(x >= 0 && x < m_buffer->GetFrameCount()))
        return 0.0f;
    const auto frame = static_cast<int64_t>(x);
    if (!m_buffer->IsValid(frame))
    {
        unread = true;
        return 0.0f;
    }
    return m_buffer->Sample(frame, FileChannel(channel));
}

float CStrokeProxy::Interpolate(int channel, double position) const
{
    return InterpolateIn(*m_current, channel, position);
}

// The minimum length of 1 also protects PlanValue, which takes a remainder by loopLength.
bool CStrokeProxy::IsLooping(const SReadState& state, const SOptions& options) const
{
    return state.loopEnabled && !options.ignoreLoop && state.loopLength >= 1;
}

// Works out how the value at p is made without touching the sample itself: which position or
// positions to read, what to add, and which gain and weights to apply. Block reading can thus plan
// many positions and then fetch their samples in runs. Fast is the reduced form for nearest
// samples, without loop offset, decay or the type 2 fade. PlainRange and ReadingKey mirror the
// conditions here and must change with them.
template <bool Fast>
void CStrokeProxy::PlanValue(const SReadState& st, const SOptions& opt, int channel, int p, SValuePlan& plan) const
{
    plan = {SValuePlan::Plain, ReadOk, 0, 0, 0.0, 1.0, 1.0, 0.0};
    double& corr = plan.correction;
    double& gain = plan.gain;
    if (Fast)
    {
        if (!opt.ignoreOffsetRamp && p <= OffsetRampLength + 49)
        {
            bool ignored = false;
            // A missing frame at position 0 must not mark the value at p as unread, hence the
            // separate flag.
            const double o = NearestSample(st, channel, 0, ignored);
            corr -= o - o / OffsetRampLength * p;
        }
    }
    else if (!opt.ignoreOffsetRamp && st.strokeType != 2)
    {
        // Removes the offset of the first sample and lets it return linearly. With an offset of
        // 0.2 the correction is -0.2 at position 0, -0.1 at 5,500 and 0 at 11,000. It uses p
        // before the loop folds it, so later cycles do not repeat the ramp.
        const double o = st.startOffset[channel & 1];
        double r = -(o - o / OffsetRampLength * p);
        // Past the ramp's end the line would cross zero and start adding to the offset; a
        // correction with the offset's own sign is therefore dropped.
        if (r * o > 0)
            r = 0;
        corr += r;
    }
    const bool looping = IsLooping(st, opt);
    if (looping)
    {
        // The short loop's mean is taken out from the start of the crossfade's lead-in onwards, so
        // that both samples of a crossfade get the same correction.
        if (!Fast && st.shortLoop && p > st.loopStart - st.xfadeLength)
            corr -= st.loopOffset[channel & 1];
        if (p > st.loopStart)
        {
            // The decay depends on the distance travelled since the loop start, so it has to be
            // computed before p is folded.
            if (!Fast && !opt.ignoreDecay)
                gain *= std::pow(st.decayFactor, static_cast<double>(p - st.loopStart));
            // With loop start 1000 and length 300, position 1650 becomes 1000 + 650 % 300 = 1050,
            // and 1300 becomes 1000 again.
            p = st.loopStart + (p - st.loopStart) % st.loopLength;
        }
    }
    plan.p = p;
    // Tested after folding, so it also catches a loop that reaches beyond the stroke's end.
    if (p > st.end)
    {
        plan.kind = SValuePlan::Zero;
        plan.code = ReadBeyondEnd;
        return;
    }
    if (!Fast && st.strokeType == 2)
    {
        // Strokes of type 2 fade in over the positions before 0. With rate 44,100 and length 0.5
        // the fade begins at -22,050, and at -11,025 the gain is 0.5. The lower bound keeps the
        // conversion to int defined. For a length of 0, negative positions take the first branch,
        // so there is no division by zero.
        const double m = std::max(-2147483647.0, -static_cast<double>(st.outputRate) * st.fadeInLength);
        const int mi = static_cast<int>(m);
        if (p < mi)
            gain = 0.0;
        else if (p < 0)
            gain *= static_cast<double>(mi - p) / mi;
    }
    if (!looping)
    {
        if ((opt.readMode == ReadModeUntilLoopEnd && p > st.loopEnd) ||
            (opt.readMode == ReadModeFromLoop && p < st.loopStart - st.xfadeLength))
        {
            plan.kind = SValuePlan::Zero;
            plan.code = ReadNothing;
            return;
        }
        // An enabled loop suppresses the release fade even when the options ignore the loop.
        if ((opt.readMode == ReadModePlain || opt.readMode == ReadModeCrossfade) && !opt.ignoreRelease &&
            !st.loopEnabled)
        {
            // With release start 800 and stop 1000, position 900 gets gain 100 / 200 = 0.5. The
            // division is reached only for p above releaseStart and not above stop, so the divisor
            // is positive.
            if (p > st.stop)
                gain = 0.0;
            else if (p > st.releaseStart)
                gain *= static_cast<double>(st.stop - p) / (st.stop - st.releaseStart);
        }
        return;
    }
    // At or before the crossfade's first position the plan stays Plain.
    if (opt.readMode != ReadModeCrossfade || st.xfadeLength < 1 || p <= st.loopEndMinusXFade)
        return;
    // c grows from 0 at the crossfade's start to 1 at the loop end. With loop end 1300 and
    // crossfade length 100, position 1250 gives c = 0.5.
    const double c = static_cast<double>(p + st.xfadeLength - st.loopEnd) / st.xfadeLength;
    const double d = 1.0 - c;
    // Each listed shape has weights a = 0 and w = 1 at c = 0, and the reverse at c = 1. They
    // differ between: at c = 0.5 both weights are 0.5 for shape 0, about 0.57 for shape 1 and
    // about 0.67 for shape 2.
    switch (st.xfadeShape)
    {
    case 0:
        plan.a = c;
        plan.w = d;
        break;
    case 1:
        plan.a = (1 + 2.57 * c - d * d) / 3.57;
        plan.w = (1 + 2.57 * d - c * c) / 3.57;
        break;
    case 2:
        plan.a = (1 + 0.51 * c - d * d) / 1.51;
        plan.w = (1 + 0.51 * d - c * c) / 1.51;
        break;
    default:
        break;
    }
    // One loop length earlier: for a loop from 1000 to 1300, position 1250 is mixed with 950. Near
    // the loop end q approaches the loop start, so the jump back continues the audio that has just
    // been faded in.
    plan.q = p - st.loopLength;
    // Without an earlier sample, before position 0 or past the end, the current one still fades
    // out alone.
    plan.kind = (plan.q < 0 || plan.q > st.end) ? SValuePlan::FadeOne : SValuePlan::FadeTwo;
}

// The correction is added to the samples before weights and gain, so ramp and loop offset fade
// with the audio. The argument earlier is used only for FadeTwo.
float CStrokeProxy::Combine(const SValuePlan& plan, float sample, float earlier)
{
    switch (plan.kind)
    {
    case SValuePlan::Zero:
        return 0.0f;
    case SValuePlan::Plain:
        return static_cast<float>((sample + plan.correction) * plan.gain);
    case SValuePlan::FadeOne:
    {
        const double current = sample + plan.correction;
        return static_cast<float>(plan.w * current * plan.gain);
    }
    case SValuePlan::FadeTwo:
    {
        const double current = sample + plan.correction;
        return static_cast<float>((plan.w * current + plan.a * (earlier + plan.correction)) * plan.gain);
    }
    }
    return 0.0f;
}

// The one-position path: plan, fetch, combine. code is overwritten by each call, so after a loop
// over a block it describes the last value read, while unread accumulates.
template <bool Fast>
float CStrokeProxy::ReadValue(const SReadState& st, const SOptions& opt, int channel, int p, int& code,
                              bool& unread) const
{
    SValuePlan plan;
    PlanValue<Fast>(st, opt, channel, p, plan);
    code = plan.code;
    if (plan.kind == SValuePlan::Zero)
        return 0.0f;
    auto sample = [&](int at)
    { return Fast ? NearestSample(st, channel, at, unread) : SampleAt(st, channel, at, unread); };
    const float current = sample(plan.p);
    return Combine(plan, current, plan.kind == SValuePlan::FadeTwo ? sample(plan.q) : 0.0f);
}

// Finds the positions from..to - 1 for which PlanValue gives the bare sample: correction 0, gain
// 1, no folding, no crossfade. For a stroke without a loop in plain mode, with end 50,000 and
// release start 40,000, that is 11,001 to 40,000. A bound set too wide here would silently drop an
// effect from block reads. to may come out below from; ReadRun clamps that to an empty range.
void CStrokeProxy::PlainRange(const SReadState& st, const SOptions& opt, int channel, int64_t& from, int64_t& to) const
{
    from = st.begin;
    to = static_cast<int64_t>(st.end) + 1;
    if (!opt.ignoreOffsetRamp && st.strokeType != 2)
    {
        // From 11,001 on the ramp's correction has the sign of the offset and is dropped; an offset
        // that is no number spoils every value.
        if (!std::isfinite(st.startOffset[channel & 1]))
        {
            to = from;
            return;
        }
        from = std::max<int64_t>(from, OffsetRampLength + 1);
    }
    // The type 2 fade touches only negative positions.
    if (st.strokeType == 2)
        from = std::max<int64_t>(from, 0);
    if (IsLooping(st, opt))
    {
        // Up to the loop's first repetition a position folds onto itself; beyond the loop start the
        // decay lowers the gain.
        to = std::min<int64_t>(to, static_cast<int64_t>(st.loopStart) + st.loopLength);
        if (!opt.ignoreDecay)
            to = std::min<int64_t>(to, static_cast<int64_t>(st.loopStart) + 1);
        if (st.shortLoop)
            to = std::min<int64_t>(to, static_cast<int64_t>(st.loopStart) - st.xfadeLength + 1);
        if (opt.readMode == ReadModeCrossfade && st.xfadeLength >= 1)
            to = std::min<int64_t>(to, static_cast<int64_t>(st.loopEndMinusXFade) + 1);
        return;
    }
    if (opt.readMode == ReadModeUntilLoopEnd)
        to = std::min<int64_t>(to, static_cast<int64_t>(st.loopEnd) + 1);
    if (opt.readMode == ReadModeFromLoop)
        from = std::max<int64_t>(from, static_cast<int64_t>(st.loopStart) - st.xfadeLength);
    if ((opt.readMode == ReadModePlain || opt.readMode == ReadModeCrossfade) && !opt.ignoreRelease && !st.loopEnabled)
        to = std::min<int64_t>(to, static_cast<int64_t>(st.releaseStart) + 1);
}

// Gives what InterpolateIn gives for count consecutive positions, but copies the frames of one
// channel into a stack window and sums many positions at once. Positions whose kernel window
// reaches outside the read frames still go through InterpolateIn. An unloaded buffer yields zeros
// without setting unread.
void CStrokeProxy::InterpolateRun(const SReadState& st, int channel, int position, int count, float* out,
                                  bool& unread) const
{
    if (!m_buffer->IsLoaded())
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const int fc = FileChannel(channel);
    const int64_t frameCount = m_buffer->GetFrameCount();
    const int64_t frames = std::min<int64_t>(frameCount, m_buffer->GetValidEnd());
    const int64_t lowest = std::max<int64_t>(0, m_buffer->GetValidBegin());
    float window[WindowLength];
    // Rate 1 from a whole frame: every position is a whole frame (the sum of two whole numbers below
    // 2^53 is exact), all at phase 0, so the sums run over the frames straight away.
    if (st.factor == 1.0 && st.startFromBegin == std::floor(st.startFromBegin) && std::fabs(st.startFromBegin) < 1e15)
    {
        const int64_t first = static_cast<int64_t>(st.startFromBegin) + position;
        const int64_t inFileFrom = std::max<int64_t>(first, 0);
        const int64_t inFileTo = std::min<int64_t>(first + count, frameCount);
        // Only the part of the run inside the file can be unread; what lies before frame 0 or
        // after the last frame is plain silence.
        if (inFileFrom < inFileTo && (inFileFrom < m_buffer->GetValidBegin() || inFileTo > m_buffer->GetValidEnd()))
            unread = true;
        // Splits the run at wholeFrom and wholeTo: between them the kernel window lies entirely in
        // read frames. Using wholeFrom as the lower limit of the second clamp keeps the split
        // ordered when no such position exists.
        const int64_t wholeFrom = std::clamp<int64_t>(lowest + StrokeKernel::WindowBefore - first, 0, count);
        const int64_t wholeTo = std::clamp<int64_t>(frames - StrokeKernel::WindowAfter - first, wholeFrom, count);
        for (int64_t j = 0; j < wholeFrom; ++j)
            out[j] = InterpolateIn(st, channel, static_cast<double>(position + j));
        constexpr int64_t PerWindow = WindowLength - StrokeKernel::PaddedLength(0) - 8;
        static_assert(StrokeKernel::PaddedLength(PerWindow) <= WindowLength);
        for (int64_t j = wholeFrom; j < wholeTo; j += PerWindow)
        {
            const int m = static_cast<int>(std::min(PerWindow, wholeTo - j));
            const int copied = m + StrokeKernel::WindowBefore + StrokeKernel::WindowAfter;
            m_buffer->CopyChannel(first + j - StrokeKernel::WindowBefore, copied, fc, window);
            // The window is uninitialised stack memory, so the padding after the copied frames is
            // zeroed before the sum.
            std::fill(window + copied, window + StrokeKernel::PaddedLength(m), 0.0f);
            StrokeKernel::SumConstantPhase(window, m, 0, out + j);
        }
        for (int64_t j = wholeTo; j < count; ++j)
            out[j] = InterpolateIn(st, channel, static_cast<double>(position + j));
        return;
    }
    int64_t centre[RunLength];
    int phase[RunLength];
    bool isWhole[RunLength];
    int offsets[RunLength];
    auto frameAt = [&](int p) { return st.startFromBegin + static_cast<double>(p) * st.factor; };
    for (int done = 0; done < count;)
    {
        const int m = std::min(RunLength, count - done);
        // Frames grow with the position (the rounding of a product and a sum keeps their order), so
        // when the first and the last position's windows lie in read frames, all do.
        const double firstX = frameAt(position + done);
        const double lastX = frameAt(position + done + m - 1);
        // Tests the whole piece by its two ends, and that its frames fit in the window. At a rate
        // factor of 3 the ends of 256 positions are 255 x 3 = 765 frames apart, which leaves 67 of
        // the 832 entries for the kernel. If the test fails, the piece is sorted position by
        // position below.
        if (firstX > -1e15 && lastX < 1e15 && std::floor(firstX) - StrokeKernel::WindowBefore >= lowest &&
            std::floor(lastX) + StrokeKernel::WindowAfter < frames &&
            std::floor(lastX) - std::floor(firstX) + StrokeKernel::WindowBefore + StrokeKernel::WindowAfter <
                WindowLength)
        {
            const int64_t first = static_cast<int64_t>(std::floor(firstX)) - StrokeKernel::WindowBefore;
            for (int j = 0; j < m; ++j)
            {
                const double x = frameAt(position + done + j);
                // floor, exactly, for a frame of either sign below 1e15.
                double whole = static_cast<double>(static_cast<int64_t>(x));
                if (whole > x)
                    whole -= 1.0;
                // Relative to the first copied frame, so the window can be indexed with small
                // ints.
                offsets[j] = static_cast<int>(static_cast<int64_t>(whole) - first);
                phase[j] = std::min(StrokeKernel::Phases - 1, static_cast<int>((x - whole) * StrokeKernel::Phases));
            }
            m_buffer->CopyChannel(first, offsets[m - 1] + StrokeKernel::WindowAfter + 1, fc, window);
            StrokeKernel::SumPhases(window, offsets, phase, m, out + done);
            done += m;
            continue;
        }
        // Reached near the edges of the read frames or at high rate factors. This loop records for
        // each position its frame, its phase and whether its window is complete; the next one
        // joins neighbours with complete windows into groups.
        for (int j = 0; j < m; ++j)
        {
            // As InterpolateIn and SampleAt compute them.
            const double x = st.startFromBegin + static_cast<double>(position + done + j) * st.factor;
            const double whole = std::floor(x);
            if (whole >= 0 && whole < frameCount && !m_buffer->IsValid(static_cast<int64_t>(whole)))
                unread = true;
            isWhole[j] = false;
            if (!(whole > -1e15 && whole < 1e15))
                continue;
            centre[j] = static_cast<int64_t>(whole);
            phase[j] = std::min(StrokeKernel::Phases - 1, static_cast<int>((x - whole) * StrokeKernel::Phases));
            // The whole window lies in read frames: every tap counts.
            isWhole[j] =
                centre[j] - StrokeKernel::WindowBefore >= lowest && centre[j] + StrokeKernel::WindowAfter < frames;
        }
        float* o = out + done;
        for (int j = 0; j < m;)
        {
            int k = j + 1;
            // The limit on the distance between the frames leaves room in the window for the
            // kernel's frames on both sides.
            if (isWhole[j])
                while (k < m && isWhole[k] && centre[k] - centre[j] < WindowLength - 32)
                    ++k;
            const int64_t first = centre[j] - StrokeKernel::WindowBefore;
            // For fewer than four positions, or one with an incomplete window, InterpolateIn is
            // called directly instead of copying a window.
            if (!isWhole[j] || k - j < 4)
            {
                for (int i = j; i < k; ++i)
                    o[i] = InterpolateIn(st, channel, position + done + i);
                j = k;
                continue;
            }
            const int64_t span = centre[k - 1] + StrokeKernel::WindowAfter + 1 - first;
            m_buffer->CopyChannel(first, span, fc, window);
            bool isConstant = true;
            // Consecutive frames with equal phase, as happens at rate 1 from a fractional start,
            // allow the sum for one constant phase.
            for (int i = j + 1; i < k && isConstant; ++i)
                isConstant = phase[i] == phase[j] && centre[i] == centre[j] + (i - j);
            if (isConstant && StrokeKernel::PaddedLength(k - j) <= WindowLength)
            {
                std::fill(window + span, window + StrokeKernel::PaddedLength(k - j), 0.0f);
                StrokeKernel::SumConstantPhase(window, k - j, phase[j], o + j);
            }
            else
            {
                for (int i = j; i < k; ++i)
                    offsets[i] = static_cast<int>(centre[i] - first);
                StrokeKernel::SumPhases(window, offsets + j, phase + j, k - j, o + j);
            }
            j = k;
        }
        done += m;
    }
}

// Reads one channel in three parts: planned positions before the plain range, the plain range
// itself, and planned positions after it. Values go to every stride-th element of out, which lets
// the caller interleave channels. The parts run in ascending order, so the returned code is that
// of the last position.
int CStrokeProxy::ReadRun(const SReadState& st, const SOptions& opt, int channel, int position, int count, float* out,
                          int stride, bool& unread) const
{
    // Computed in 64 bits because position + count may exceed the int range.
    const int64_t end = static_cast<int64_t>(position) + count;
    int64_t plainFrom = 0;
    int64_t plainTo = 0;
    PlainRange(st, opt, channel, plainFrom, plainTo);
    // After both clamps position <= plainFrom <= plainTo <= end, so the three parts cover the
    // block exactly once, whatever PlainRange returned.
    plainFrom = std::clamp<int64_t>(plainFrom, position, end);
    plainTo = std::clamp<int64_t>(plainTo, plainFrom, end);
    int code = ReadOk;
    float values[RunLength];
    float earlier[RunLength];
    SValuePlan plans[RunLength];
    // Samples of the plans that take them, read in runs of consecutive positions.
    auto sampleRuns = [&](int m, bool second, float* into)
    {
        auto at = [&](int j) { return static_cast<int64_t>(second ? plans[j].q : plans[j].p); };
        auto takes = [&](int j)
        { return second ? plans[j].kind == SValuePlan::FadeTwo : plans[j].kind != SValuePlan::Zero; };
        for (int j = 0; j < m;)
        {
            if (!takes(j))
            {
                into[j++] = 0.0f;
                continue;
            }
            int k = j + 1;
            // Folding can break the sequence: planned positions 1298, 1299, 1000, 1001 are fetched
            // as two runs of two. For the second sample of a crossfade the same is done with q.
            while (k < m && takes(k) && at(k) == at(k - 1) + 1)
                ++k;
            InterpolateRun(st, channel, static_cast<int>(at(j)), k - j, into + j, unread);
            j = k;
        }
    };
    auto planned = [&](int64_t from, int64_t to)
    {
        for (int64_t p = from; p < to;)
        {
            const int m = static_cast<int>(std::min<int64_t>(RunLength, to - p));
            for (int j = 0; j < m; ++j)
                PlanValue<false>(st, opt, channel, static_cast<int>(p + j), plans[j]);
            sampleRuns(m, false, values);
            sampleRuns(m, true, earlier);
            for (int j = 0; j < m; ++j)
                out[(p - position + j) * stride] = Combine(plans[j], values[j], earlier[j]);
            code = plans[m - 1].code;
            p += m;
        }
    };
    planned(position, plainFrom);
    for (int64_t p = plainFrom; p < plainTo;)
    {
        const int m = static_cast<int>(std::min<int64_t>(RunLength, plainTo - p));
        InterpolateRun(st, channel, static_cast<int>(p), m, values, unread);
        // (S + 0.0) x 1.0 is S: a kernel sum starts from +0 and so is never -0.
        for (int j = 0; j < m; ++j)
            out[(p - position + j) * stride] = values[j];
        code = ReadOk;
        p += m;
    }
    planned(plainTo, end);
    return code;
}

// Shared beginning of the block reads: notes where the block starts, moves the position on and
// answers the cases that need no audio. nullopt means that the caller must go on reading. With
// isSilenced false the caller has to zero whatever it does not write itself.
std::optional<int> CStrokeProxy::StartBlock(float* out, int count, bool allChannels, SBlockStart& block,
                                            bool isSilenced)
{
    const int channels = GetChannelCount();
    block.channel = GetChannel();
    // Interleaved output needs channels values per position, so out must hold count times that
    // many.
    block.perPosition = (block.channel == -1 && allChannels) ? channels : 1;
    block.position = GetPosition();
    // The position advances by the full count even when the read then fails or finds nothing, so
    // successive blocks stay in step with time.
    m_position.store(block.position + count, std::memory_order_relaxed);
    if (count <= 0)
        return ReadOk;
    const bool isAnswered = !m_buffer->IsLoaded() || block.channel >= channels;
    // The max keeps at least count values zeroed when there are no channels and perPosition is 0.
    if (isSilenced || isAnswered)
        std::fill(out, out + static_cast<size_t>(count) * std::max(block.perPosition, 1), 0.0f);
    if (!m_buffer->IsLoaded())
        return ReadNothing;
    if (block.channel >= channels)
        return ReadBadChannel;
    return std::nullopt;
}

// Reads with m_current and the options as they are at the call, with no refresh in between. Block
// uses ReadRun for each channel; the other two ways go through ReadValue position by position.
int CStrokeProxy::ReadDirect(float* out, int count, EDirect how)
{
    // The fast read gives one channel per position even when all are asked for.
    SBlockStart block;
    // The block reading silences only what it does not write.
    if (const std::optional<int> answer = StartBlock(out, count, how != EDirect::Nearest, block, how != EDirect::Block))
        return *answer;
    const auto [position, channel, perPosition] = block;
    const SReadState& st = *m_current;
    const SOptions opt = Options();
    const int first = channel == -1 ? 0 : channel;
    const bool looping = IsLooping(st, opt);
    // from and to mark the part of the block inside the stroke. With end 1000, position 990 and
    // count 20, to is 1000 - 990 + 1 = 11, so 990 to 1000 are read. A looping stroke has no such
    // upper limit.
    const int64_t from = std::clamp<int64_t>(static_cast<int64_t>(st.begin) - position, 0, count);
    const int64_t to =
        std::max(from, looping ? count : std::min<int64_t>(count, static_cast<int64_t>(st.end) - position + 1));
    if (how == EDirect::Block)
    {
        std::fill(out, out + from * perPosition, 0.0f);
        std::fill(out + to * perPosition, out + static_cast<int64_t>(count) * perPosition, 0.0f);
    }
    if (position + static_cast<int64_t>(count) - 1 < st.begin)
        return ReadBeforeBegin;
    int code = ReadOk;
    bool unread = false;
    if (how == EDirect::Block)
    {
        // Channels are read one after another, each shifted by k in the interleaved output.
        if (from < to)
            for (int k = 0; k < perPosition; ++k)
                code = ReadRun(st, opt, first + k, static_cast<int>(position + from), static_cast<int>(to - from),
                               out + from * perPosition + k, perPosition, unread);
    }
    else
        for (int i = std::max(0, st.begin - position); i < count; ++i)
        {
            const int p = position + i;
            if (!looping && p > st.end)
                break;
            for (int k = 0; k < perPosition; ++k)
            {
                const float v = how == EDirect::Nearest ? ReadValue<true>(st, opt, first + k, p, code, unread)
                                                        : ReadValue<false>(st, opt, first + k, p, code, unread);
                out[static_cast<size_t>(i) * perPosition + k] = v;
            }
        }
    // An unread frame anywhere in the block outranks the other codes, so that the caller can tell
    // missing audio from silence.
    if (unread)
        return ReadNothing;
    // A block that runs over the end of the stroke is still a good read; only without a loop and
    // wholly up to the end does the code of the last value count.
    if (looping || position + static_cast<int64_t>(count) - 1 > st.end)
        return ReadOk;
    return code;
}

// Called once per position during playback. At multiples of RefreshInterval it fills the state not
// in use from the published settings, makes it current and restarts the blend from the old one;
// between them the blend grows by 1/BlendLength. There are just two states, so a refresh
// overwrites the one that the preceding blend came from.
void CStrokeProxy::Refresh(int position, bool raw)
{
    if (position % RefreshInterval == 0)
    {
        SReadState* next = m_current == &m_stateA ? &m_stateB : &m_stateA;
        SStrokeSettings settings;
        if (m_buffer->LoadPublished(settings))
            FillState(*next, settings, raw);
        else
            *next = *m_current;
        m_previous = m_current;
        m_current = next;
        m_blend = 0.0;
    }
    else if (m_blend < 1.0)
        m_blend += 1.0 / BlendLength;
}

// Gives the cursor a frame of the file, not a position. With a loop start at frame 5000 and length
// 600, frame 6300 is shown as 5000 + 1300 % 600 = 5100. A value of -1 in m_playFrame means that
// nothing is playing.
void CStrokeProxy::ReportCursor(const SReadState& st, const SOptions& opt, int position, bool finished)
{
    if (finished)
    {
        m_playFrame.store(-1, std::memory_order_relaxed);
        if (IPlayCursor* cursor = m_cursor.load(std::memory_order_relaxed))
            cursor->SetPlayPosition(0, false);
        return;
    }
    int64_t frame = Round(st.start + position * st.factor);
    if (IsLooping(st, opt) && st.loopLengthFile > 0 && frame > st.loopStartFile)
        frame = st.loopStartFile + (frame - st.loopStartFile) % st.loopLengthFile;
    m_playFrame.store(static_cast<int>(frame), std::memory_order_relaxed);
    if (IPlayCursor* cursor = m_cursor.load(std::memory_order_relaxed))
        cursor->SetPlayPosition(static_cast<double>(frame), true);
}

// Unlike ReadDirect, it lets the settings change inside a block and mixes the old and the new
// state during a blend, so that an edit while playing does not cause a jump.
int CStrokeProxy::ReadPlayback(float* out, int count)
{
    SBlockStart block;
    if (const std::optional<int> answer = StartBlock(out, count, true, block))
        return *answer;
    const auto [position, channel, perPosition] = block;
    const SOptions opt = Options();
    {
        const SReadState& st = *m_current;
        const bool looping = IsLooping(st, opt);
        // Tested only for the block's first position, so a block that begins before the end is
        // read in full. From position 0 with length 1000 and blocks of 512, those at 0 and 512
        // play and the one at 1024 reports the end. Without a loop the stop ends playback, or the
        // stroke's end if the release is ignored.
        const bool finished =
            (m_hasEnd.load(std::memory_order_relaxed) && position > m_playEnd.load(std::memory_order_relaxed)) ||
            (!looping && position > (opt.ignoreRelease ? st.end : st.stop));
        ReportCursor(st, opt, position, finished);
        if (finished)
            return ReadPlaybackFinished;
        if (position + static_cast<int64_t>(count) - 1 < st.begin)
            return ReadBeforeBegin;
    }
    const int first = channel == -1 ? 0 : channel;
    // When channels are read in separate calls, only the read of channel 0 drives Refresh;
    // otherwise the blend would advance once per channel.
    const bool readsChannel0 = first == 0;
    int code = ReadOk;
    bool unread = false;
    bool pastEnd = false;
    for (int i = 0; i < count; ++i)
    {
        const int p = position + i;
        if (readsChannel0)
            Refresh(p, opt.raw != 0);
        // Fetched again for each position, because Refresh may have switched m_current.
        const SReadState& st = *m_current;
        const bool looping = IsLooping(st, opt);
        // Skipped positions keep what StartBlock left in the output.
        if (p < st.begin)
            continue;
        if (!looping && p > st.end)
        {
            pastEnd = true;
            continue;
        }
        for (int k = 0; k < perPosition; ++k)
        {
            float v = ReadValue<false>(st, opt, first + k, p, code, unread);
            if (m_blend < 1.0 && m_previous)
            {
                // The old state's code is dropped: the result describes the current settings. Its
                // unread frames do count, since they affect the mixed value. With blend 0.25, old
                // 0.4 and new 0.8 the output is 0.3 + 0.2 = 0.5.
                int oldCode = ReadOk;
                const float old = ReadValue<false>(*m_previous, opt, first + k, p, oldCode, unread);
                v = static_cast<float>((1.0 - m_blend) * old + m_blend * v);
            }
            out[static_cast<size_t>(i) * perPosition + k] = v;
        }
    }
    if (unread)
        return ReadNothing;
    return pastEnd ? ReadOk : code;
}

int CStrokeProxy::Read(float* out, int count)
{
    return IsPlaybackMode() ? ReadPlayback(out, count) : ReadDirect(out, count, EDirect::Block);
}

// Differs from Read only outside playback, where it computes values one position at a time instead
// of in runs.
int CStrokeProxy::ReadPerPosition(float* out, int count)
{
    return IsPlaybackMode() ? ReadPlayback(out, count) : ReadDirect(out, count, EDirect::PerPosition);
}

// A full Seek with prepare and reset for a single value, so it is costly in a loop, and it ends
// playback mode. out has room for one value: channel must name one channel, as -1 writes a value
// for every output channel.
int CStrokeProxy::ReadSample(int channel, float& out, int position)
{
    Seek(channel, position, true, true);
    return Read(&out, 1);
}

// Leaves playback mode and returns to m_own without a blend. prepare takes over the stroke's
// present settings; reset recomputes what is derived from the audio. Without prepare, changes made
// to the stroke since the last fill stay unseen by direct reads.
void CStrokeProxy::Seek(int channel, int position, bool prepare, bool reset)
{
    m_current = &m_own;
    m_previous = nullptr;
    m_blend = 1.0;
    if (prepare)
    {
        m_buffer->Publish(*m_stroke);
        FillState(m_own, m_buffer->GetSettings(), GetRawPositions() != 0);
    }
    // Has to follow prepare, because ComputeLoopOffset reads through m_own. The second Publish
    // passes on the offsets just written to the stroke.
    if (reset)
    {
        for (int c = 0; c < GetChannelCount(); ++c)
            ComputeLoopOffset(c);
        if (!GetRawPositions())
            UpdateSkipAttackStart();
        for (int c = 0; c < 2; ++c)
            m_own.loopOffset[c] = m_stroke->m_loopOffset[c];
        m_buffer->Publish(*m_stroke);
    }
    m_carry = 0.0;
    m_channel = channel;
    m_position.store(position, std::memory_order_relaxed);
    m_playbackMode = false;
    m_hasEnd = false;
}

// Playback uses m_stateA and m_stateB and leaves m_own alone. With prepare false it starts from
// what m_stateA already holds. A length of -1 means no set end. The cursor is not owned and must
// outlive its use here.
void CStrokeProxy::StartPlayback(int channel, int position, int length, bool prepare, IPlayCursor* cursor)
{
    if (prepare)
    {
        m_buffer->Publish(*m_stroke);
        FillState(m_stateA, m_buffer->GetSettings(), GetRawPositions() != 0);
        m_stateB = m_stateA;
    }
    m_current = &m_stateA;
    m_previous = nullptr;
    m_blend = 1.0;
    m_carry = 0.0;
    m_channel = channel;
    m_position.store(position, std::memory_order_relaxed);
    m_hasEnd = length != -1;
    m_playEnd = position + length;
    m_playbackMode = true;
    m_cursor = cursor;
    m_playFrame.store(-1, std::memory_order_relaxed);
}

// The fraction left over by ReadMinMax belongs to the old place and is dropped.
void CStrokeProxy::SetPosition(int position)
{
    m_position.store(position, std::memory_order_relaxed);
    m_carry = 0.0;
}

void CStrokeProxy::NotifyPlayStart()
{
    if (IPlayCursor* cursor = m_cursor.load())
        cursor->ShowPlayCursor(true);
}

void CStrokeProxy::NotifyPlayStop()
{
    if (IPlayCursor* cursor = m_cursor.load())
        cursor->ShowPlayCursor(false);
}

void CStrokeProxy::PublishSettings()
{
    m_buffer->Publish(*m_stroke);
}

// Gives the lowest and highest value of the next step positions. Fractions carry over: with step
// 2.5 the calls read 2, 3, 2, 3 positions, so a graph does not drift. If no whole position is due,
// out is 2 and -2, with the minimum above the maximum.
int CStrokeProxy::ReadMinMax(float* out, double step)
{
    const double total = step + m_carry;
    const int n = std::max(0, static_cast<int>(total));
    m_carry = total - n;
    const int channel = GetChannel();
    if (channel >= GetChannelCount())
    {
        out[0] = out[1] = 0.0f;
        return ReadBadChannel;
    }
    // From five positions per step on, nearest samples are used, and for channel -1 only channel 0
    // is read. This way calls ReadDirect even in playback mode.
    const bool fast = step >= 5.0;
    const int perPosition = (channel == -1 && !fast) ? GetChannelCount() : 1;
    const size_t values = static_cast<size_t>(n) * std::max(perPosition, 1);
    // The scratch buffer only grows, so repeated calls of the same size do not allocate.
    if (m_scratch.size() < values)
        m_scratch.resize(values);
    const int code = fast ? ReadDirect(m_scratch.data(), n, EDirect::Nearest) : Read(m_scratch.data(), n);
    float lo = 2.0f;
    float hi = -2.0f;
    for (size_t i = 0; i < values; ++i)
    {
        lo = std::min(lo, m_scratch[i]);
        hi = std::max(hi, m_scratch[i]);
    }
    out[0] = lo;
    out[1] = hi;
    return code;
}

// Largest magnitude of the output values from position from up to, but without, to, over the
// output channels. It seeks, so afterwards the proxy stands at to on the last channel and is out
// of playback mode. No channels gives -2, an empty range 0.
float CStrokeProxy::GetPeak(int from, int to)
{
    const int channels = GetChannelCount();
    if (channels == 0)
        return -2.0f;
    float peak = 0.0f;
    if (to <= from)
        return peak;
    for (int c = 0; c < channels; ++c)
    {
        float minMax[2];
        Seek(c, from, true, true);
        ReadMinMax(minMax, to - from);
        peak = std::max({peak, std::fabs(minMax[0]), std::fabs(minMax[1])});
    }
    return peak;
}

// Largest magnitude of the stored samples themselves, without interpolation, ramp, loop or gain,
// and without moving the position. Only frames already read are scanned.
float CStrokeProxy::GetMinMax(int from, int to) const
{
    if (!m_buffer->IsLoaded())
        return 0.0f;
    const double startFromBegin = m_stroke->m_start - m_stroke->m_begin;
    const double f = Factor();
    auto frameOf = [&](int p)
    {
        const double x = std::floor(startFromBegin + p * f);
        return static_cast<int64_t>(std::clamp(x, 0.0, static_cast<double>(m_buffer->GetFrameCount())));
    };
    const int64_t first = std::max<int64_t>(frameOf(from), m_buffer->GetValidBegin());
    const int64_t last = std::min<int64_t>(frameOf(to), m_buffer->GetValidEnd());
    float lo = 2.0f;
    float hi = -2.0f;
    m_buffer->ForEachSpan(first, last,
                          [&](const float* samples, int64_t count)
                          { SampleScan::WidenMinMax(samples, count, 1, &lo, &hi); });
    // Without this check an empty range would answer 2, from the untouched starting values of lo
    // and hi.
    if (first >= last)
        return 0.0f;
    return std::max(std::fabs(lo), std::fabs(hi));
}

float CStrokeProxy::ComputePeakLevel() const
{
    return m_buffer->Peak(m_buffer->GetValidBegin(), m_buffer->GetValidEnd());
}

// Stores the mean of one cycle of the short loop in the stroke; PlanValue subtracts it from the
// loop's values. Only channels 0 and 1 have an offset. The caller must copy the result into m_own
// and publish it.
void CStrokeProxy::ComputeLoopOffset(int channel)
{
    if (channel > 1)
        return;
    // The old offset is cleared in the state too, since ReadRun would otherwise subtract it and
    // the mean would be that of corrected values.
    m_stroke->SetLoopOffset(channel, 0.0f);
    m_own.loopOffset[channel] = 0.0f;
    if (!(m_stroke->m_loopEnabled && m_stroke->m_shortLoopEnabled) || !m_buffer->IsLoaded())
        return;
    const int start = GetLoopStart();
    const int length = GetLoopLength();
    if (length <= 0)
        return;
    const SOptions opt = Options();
    double sum = 0.0;
    bool unread = false;
    float values[RunLength];
    for (int64_t p = start; p < static_cast<int64_t>(start) + length;)
    {
        const int m = static_cast<int>(std::min<int64_t>(RunLength, static_cast<int64_t>(start) + length - p));
        ReadRun(m_own, opt, channel, static_cast<int>(p), m, values, 1, unread);
        for (int j = 0; j < m; ++j)
            sum += values[j];
        p += m;
    }
    m_stroke->SetLoopOffset(channel, static_cast<float>(sum / length));
}

// Only records that a search is wanted, with the options valid now. FindSkipAttackStart does the
// work when GetSkipAttackStart asks for the result.
void CStrokeProxy::UpdateSkipAttackStart()
{
    if (!m_buffer->IsLoaded())
        return;
    const SOptions opt = Options();
    m_buffer->SetPendingSkipAttackSearch(
        {opt.ignoreLoop, opt.readMode, opt.ignoreDecay, opt.ignoreOffsetRamp, opt.ignoreRelease});
}

// Const for the proxy, yet it writes the result into the shared stroke. With no search pending,
// the stroke's value stands.
void CStrokeProxy::FindSkipAttackStart() const
{
    const std::optional<CStrokeBuffer::SSkipAttackSearch> search = m_buffer->TakePendingSkipAttackSearch();
    if (!search)
        return;
    // A copy runs the search so that this proxy's position and state stay as they are; the search
    // seeks without reset, so it cannot come back here.
    CStrokeProxy copy(*this);
    copy.SetIgnoreLoop(search->ignoreLoop);
    copy.SetReadMode(search->readMode);
    copy.SetIgnoreLoopDecay(search->ignoreDecay);
    copy.SetIgnoreOffsetRamp(search->ignoreOffsetRamp);
    copy.SetIgnoreRelease(search->ignoreRelease);
    // Needed before the search: its result is multiplied by the rate factor below, which is right
    // only for positions that are not raw. With start 1000, factor 2 and a result of 200, the
    // stored file position is 1400.
    copy.SetRawPositions(0);
    const CQuietStart quiet(copy, copy.ToPosition(m_stroke->m_startSecondary), true, false);
    m_stroke->SetSkipAttackStart(m_stroke->m_start + quiet.GetFrame() * m_buffer->GetRateFactor());
}

std::string CStrokeProxy::ReadingKey(int begin, int end) const
{
    // The read state with what cannot change a value under the options left out, as PlanValue reads
    // it: a loop page's click that moves an ignored loop keeps the summary of what its graph shows.
    SReadState st = m_own;
    const SOptions opt = Options();
    // These fields only serve the play cursor and never alter a value.
    st.start = 0;
    st.loopStartFile = st.loopLengthFile = 0;
    if (opt.ignoreOffsetRamp || st.strokeType == 2)
        st.startOffset[0] = st.startOffset[1] = 0;
    if (st.strokeType != 2)
    {
        st.fadeInLength = 0;
        st.outputRate = 0;
    }
    if (!IsLooping(st, opt))
    {
        st.loopOffset[0] = st.loopOffset[1] = 0;
        st.decayFactor = 0;
        st.shortLoop = false;
        st.xfadeShape = st.loopLength = st.loopEndMinusXFade = 0;
        // Without an active loop, only the mode that reads from the loop still compares with the
        // loop start and crossfade length.
        if (opt.readMode != ReadModeFromLoop)
            st.loopStart = st.xfadeLength = 0;
        if (opt.readMode != ReadModeUntilLoopEnd)
            st.loopEnd = 0;
        const bool fades = (opt.readMode == ReadModePlain || opt.readMode == ReadModeCrossfade) && !opt.ignoreRelease &&
                           !st.loopEnabled;
        if (!fades)
            st.stop = st.releaseStart = 0;
    }
    else
    {
        // PlanValue applies the release only where no loop is active, so moving the stop of a
        // looping stroke keeps its summary.
        st.stop = st.releaseStart = 0;
        if (opt.ignoreDecay)
            st.decayFactor = 0;
        if (!st.shortLoop)
            st.loopOffset[0] = st.loopOffset[1] = 0;
    }
    std::string key;
    // Fields are added one by one, not the struct as a whole, whose padding bytes could differ
    // between equal states. Order and sizes are fixed, so different values cannot run together
    // into the same key. A new field that affects values must be added, or an outdated summary
    // would be found.
    auto put = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (int value : {st.begin, st.end, st.stop, st.loopStart, st.loopLength, st.xfadeLength, st.xfadeShape, st.loopEnd,
                      st.loopEndMinusXFade, st.releaseStart, st.strokeType, st.outputRate, begin, end,
                      GetChannelCount(), opt.readMode, opt.ignoreDecay, opt.ignoreOffsetRamp, opt.ignoreRelease})
        put(value);
    for (float value : {st.startOffset[0], st.startOffset[1], st.loopOffset[0], st.loopOffset[1], st.fadeInLength})
        put(value);
    for (double value : {st.startFromBegin, st.factor, st.decayFactor})
        put(value);
    for (bool value : {st.loopEnabled, st.shortLoop, IsLooping(st, opt)})
        put(value);
    return key;
}

// Summaries live in the shared buffer, so one kept by any copy is found by the others that have an
// equal key.
std::shared_ptr<const CWaveSummary> CStrokeProxy::FindSummary(int begin, int end) const
{
    return m_buffer->FindSummary(ReadingKey(begin, end));
}

void CStrokeProxy::KeepSummary(int begin, int end, std::shared_ptr<const CWaveSummary> summary)
{
    m_buffer->KeepSummary(ReadingKey(begin, end), std::move(summary));
}

// Values other than 1 and 2 are ignored.
void CStrokeProxy::SetOutputChannels(int n)
{
    if (n == 1 || n == 2)
        m_outputChannels = n;
}

int CStrokeProxy::ToPosition(double filePosition) const
{
    return PositionOf(filePosition, Factor());
}

// Not an exact inverse of ToPosition, which rounds and holds the result within the stroke; nothing
// is limited here.
double CStrokeProxy::ToFilePosition(int position) const
{
    return m_stroke->m_start + position * Factor();
}

int CStrokeProxy::GetLength() const
{
    return LengthOf(m_stroke->m_end - m_stroke->m_start, Factor());
}

// For raw positions the rate noted in the stroke goes first; the buffer's is used when the stroke
// has none.
int CStrokeProxy::GetSampleRate() const
{
    if (GetRawPositions())
        return m_stroke->m_fileSampleRate > 0 ? m_stroke->m_fileSampleRate : m_buffer->GetFileSampleRate();
    return m_buffer->GetOutputRate();
}

// Equal temperament with number 69 at 440 Hz, so 57 gives 220 Hz. Without a zone the answer is 1,
// which keeps GetPeriodLength from dividing by zero.
double CStrokeProxy::GetKeyFrequency() const
{
    const CProjectDoc* doc = CProjectDoc::Get();
    const CCommonZone* zone = doc ? doc->FindZoneOfStroke(m_stroke->m_globalID) : nullptr;
    if (!zone)
        return 1.0;
    return 440.0 * std::pow(2.0, (zone->m_no - 69) / 12.0);
}

int CStrokeProxy::GetPeriodLength() const
{
    return Round(GetSampleRate() / GetKeyFrequency());
}

// Usually zero or negative, as the begin lies at or before the start; the getters for later points
// raise negative results to 0.
int CStrokeProxy::GetBeginPosition() const
{
    return ToPosition(m_stroke->m_begin);
}

float CStrokeProxy::GetPeakLevel() const
{
    return m_stroke->m_peakLevel;
}

int CStrokeProxy::GetStopPosition() const
{
    return std::max(0, ToPosition(m_stroke->m_stop));
}

int CStrokeProxy::GetEndPosition() const
{
    return std::max(0, ToPosition(m_stroke->m_end));
}

// A pending search has to run first, because it may replace the stroke's value.
int CStrokeProxy::GetSkipAttackStart() const
{
    FindSkipAttackStart();
    return std::max(0, ToPosition(m_stroke->m_skipAttackStart));
}

// Without a loop, the stop position and the length of 127 from GetLoopLength together describe the
// same end as GetPlayLength.
int CStrokeProxy::GetLoopStart() const
{
    if (!m_stroke->m_loopEnabled)
        return GetStopPosition();
    return std::max(0, ToPosition(m_stroke->m_loopStart));
}

// Limited to the distance from start to end, which the stored length may exceed.
int CStrokeProxy::GetLoopLength() const
{
    if (!m_stroke->m_loopEnabled)
        return 127;
    const double length = m_stroke->m_shortLoopEnabled ? m_stroke->m_loopLengthShort : m_stroke->m_loopLengthLong;
    return LengthOf(std::min(length, m_stroke->m_end - m_stroke->m_start), Factor());
}

int CStrokeProxy::GetLoopXFadeLength() const
{
    return m_stroke->m_loopEnabled ? LengthOf(m_stroke->m_loopXFadeLengthLong, Factor()) : 0;
}

int CStrokeProxy::GetShortLoopXFadeLength() const
{
    if (!m_stroke->m_loopEnabled)
        return 0;
    return LengthOf(m_stroke->m_loopXFadeShort * m_stroke->m_loopLengthShort / 100.0, Factor());
}

int CStrokeProxy::GetShortLoopXFade() const
{
    return m_stroke->m_loopEnabled ? m_stroke->m_loopXFadeShort : 0;
}

int CStrokeProxy::GetLoopCyclesShort() const
{
    return m_stroke->m_loopCyclesShort;
}

// A fraction of a file frame is cut off before the conversion to positions.
int CStrokeProxy::GetFadeOutLength() const
{
    return LengthOf(static_cast<int>(m_stroke->m_fadeOutLength), Factor());
}

int CStrokeProxy::GetPlayLength() const
{
    if (m_stroke->m_loopEnabled)
    {
        const double length = m_stroke->m_shortLoopEnabled ? m_stroke->m_loopLengthShort : m_stroke->m_loopLengthLong;
        return std::max(0, ToPosition(m_stroke->m_loopStart + length));
    }
    return GetStopPosition() + 127;
}

int CStrokeProxy::GetFileBitDepth() const
{
    return m_buffer->GetBitsPerSample();
}

int CStrokeProxy::GetGlobalID() const
{
    return m_stroke->m_globalID;
}

int64_t CStrokeProxy::GetMemorySize() const
{
    return m_buffer->GetMemorySize();
}

bool CStrokeProxy::IsLoaded() const
{
    return m_buffer->IsLoaded();
}

wxString CStrokeProxy::GetLoadProblem() const
{
    return m_buffer->GetLoadProblem();
}

int CStrokeProxy::GetLoadStatus() const
{
    return m_buffer->IsComplete() ? ReadOk : ReadNothing;
}

// Positions count from the start, so this call changes what every position means. With start 1000
// and factor 1, SetStart(50) gives 1050, and the same call again gives 1100. Like the other
// setters it only publishes: playback picks the change up at its next refresh, direct reads after
// a Seek with prepare.
void CStrokeProxy::SetStart(int position)
{
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    m_stroke->SetStart(
        std::clamp(ToFilePosition(position), m_stroke->m_begin, std::max(m_stroke->m_begin, m_stroke->m_end)));
    PublishSettings();
}

// The search for the quiet start begins at this point, so a new one is requested.
void CStrokeProxy::SetStartSecondary(int position)
{
    m_stroke->SetStartSecondary(
        std::clamp(ToFilePosition(position), m_stroke->m_begin, std::max(m_stroke->m_begin, m_stroke->m_end)));
    UpdateSkipAttackStart();
    PublishSettings();
}

void CStrokeProxy::SetStop(int position)
{
    m_stroke->SetStop(
        std::clamp(ToFilePosition(position), m_stroke->m_begin, std::max(m_stroke->m_begin, m_stroke->m_end)));
    PublishSettings();
}

// The length is stored separately, so the loop end moves along with the start.
void CStrokeProxy::SetLoopStart(int position)
{
    m_stroke->SetLoopStart(ToFilePosition(position));
    PublishSettings();
}

// Stored as a length from the loop start, in the short or the long field according to the mode in
// use. An end before the loop start gives length 0, and such a loop is not played.
void CStrokeProxy::SetLoopEnd(int position)
{
    const double end =
        std::clamp(ToFilePosition(position), m_stroke->m_begin, std::max(m_stroke->m_begin, m_stroke->m_end));
    const double length = std::max(0.0, end - m_stroke->m_loopStart);
    if (m_stroke->m_shortLoopEnabled)
        m_stroke->SetLoopLengthShort(length);
    else
        m_stroke->SetLoopLengthLong(length);
    PublishSettings();
}

// Not limited to the stroke; GetLoopLength limits what it reports.
void CStrokeProxy::SetLoopLength(int length)
{
    const double fileLength = length * Factor();
    if (m_stroke->m_shortLoopEnabled)
        m_stroke->SetLoopLengthShort(fileLength);
    else
        m_stroke->SetLoopLengthLong(fileLength);
    PublishSettings();
}

void CStrokeProxy::SetLoopXFadeLength(int length)
{
    m_stroke->SetLoopXFadeLengthLong(length * Factor());
    PublishSettings();
}

void CStrokeProxy::SetShortLoopXFade(int percent)
{
    m_stroke->SetLoopXFadeShort(percent);
    PublishSettings();
}

void CStrokeProxy::SetFadeOutLength(int length)
{
    m_stroke->SetFadeOutLength(Round(length * Factor()));
    PublishSettings();
}

// Goes to the buffer through UpdateRate instead of Publish.
void CStrokeProxy::SetTuneCorrection(double cents)
{
    m_stroke->SetLoopLengthAdjustShort(cents);
    UpdateRate();
}

double CStrokeProxy::GetTuneCorrection() const
{
    return m_stroke->m_loopLengthAdjustShort;
}

bool CStrokeProxy::IsLoopEnabled() const
{
    return m_stroke->m_loopEnabled;
}

bool CStrokeProxy::IsShortLoopEnabled() const
{
    return m_stroke->m_shortLoopEnabled;
}

void CStrokeProxy::UpdateRate()
{
    m_buffer->UpdateRate(*m_stroke);
}
