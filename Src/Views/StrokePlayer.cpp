/*
 * Plays a source through an audio stream as 16-bit samples, resampled to the stream's rate and a
 * transposition. For each block the stream calls OnBuffer, which writes silence, waits out the
 * pre-roll, has Render interpolate stereo frames from the source and scales them with NextScale.
 * Pitch, scale and fade reach the callback through atomics; the read position, window and history
 * belong to the callback. Stop starts a fade and waits for the callbacks to finish it.
 */
#include "Views/StrokePlayer.h"

#include "Model/Stroke/StrokeProxy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace
{
constexpr int OutputDirection = 1;
// Two rendered channels per frame.
constexpr int RenderChannels = 2;
// Room reserved at construction, so that the audio thread grows its blocks only for unusually
// large buffers or steps.
constexpr unsigned long ReservedFrames = 4096;
constexpr double ReservedStep = 4.0;

// Modified Bessel function of the first kind, order 0 (power series; converges fast for the
// arguments of the window).
double BesselI0(double x)
{
    // Each term is the previous one times (x*x/4)/(k*k); for x = 2 the terms are 1, 1, 0.25, 0.028
    // and the sum nears 2.28. The loop ends once a term is too small to change the sum, or after
    // 63 terms.
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k)
    {
        term *= quarter / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

struct STable
{
    STable()
    {
        for (int j = 0; j < CStrokePlayer::TableSize; ++j)
            values[j] = static_cast<float>(CStrokePlayer::Kernel(static_cast<double>(j) / CStrokePlayer::TablePhases));
    }
    float values[CStrokePlayer::TableSize];
};

// The negated test also catches NaN, which fails both comparisons and comes out as 0; converting
// it or an out-of-range float to int16_t would be undefined.
int16_t ToSample(float value)
{
    // Gain x level above 2 can push loud material past the 16-bit range: clamp instead of wrapping.
    if (!(value >= -32768.0f && value <= 32767.0f))
        value = value > 0.0f ? 32767.0f : (value < 0.0f ? -32768.0f : 0.0f);
    return static_cast<int16_t>(value);
}
} // namespace

// A windowed sinc: KernelCutoff sets its bandwidth as a fraction of the source's, and a Kaiser
// window limits it to TableTaps frames on each side. The leading factor KernelCutoff offsets the
// wider sinc, so the taps add up to about 1 and the level is kept.
double CStrokePlayer::Kernel(double distance)
{
    const double t = std::fabs(distance);
    if (t >= TableTaps)
        return 0.0;
    const double x = std::numbers::pi * KernelCutoff * t;
    const double sinc = t == 0.0 ? 1.0 : std::sin(x) / x;
    const double r = t / TableTaps;
    const double window = BesselI0(KernelWindowBeta * std::sqrt(1.0 - r * r)) / BesselI0(KernelWindowBeta);
    return KernelCutoff * sinc * window;
}

const float* CStrokePlayer::GetInterpolationTable()
{
    static const STable table;
    return table.values;
}

CStrokePlayer::CStrokePlayer(Ostrel::Audio::CStreamBase* stream, CStrokeProxy* proxy, double cents, double gain,
                             float level)
    : CStrokePlayer(stream, static_cast<CDataContainer*>(proxy), cents, gain, level)
{
    if (proxy)
        proxy->SetOutputChannels(RenderChannels);
}

CStrokePlayer::CStrokePlayer(Ostrel::Audio::CStreamBase* stream, CDataContainer* source, double cents, double gain,
                             float level)
    : m_stream(stream), m_source(source), m_streamRate(stream->GetSampleRate()),
      m_outputChannels(stream->GetChannelCount(OutputDirection)), m_sampleBytes(stream->GetSampleSize(OutputDirection)),
      m_canWrite(m_sampleBytes == OutputSampleBytes), m_level(level), m_gain(gain)
{
    // Builds the shared table now; otherwise the first callback to render would compute it on the
    // audio thread.
    GetInterpolationTable();
    const int sourceRate = source ? source->GetSampleRate() : 0;
    m_sourceRate = sourceRate;
    m_preRoll = static_cast<int>(sourceRate * PreRollSeconds);
    SetTranspose(cents);
    UpdateScale();
    m_window.reserve(static_cast<size_t>(ReservedFrames * ReservedStep + 2 * HistoryFrames) * RenderChannels);
    m_rendered.reserve(ReservedFrames * RenderChannels);
    m_stream->SetCallback(this);
}

CStrokePlayer::~CStrokePlayer()
{
    m_stream->SetCallback(nullptr);
}

void CStrokePlayer::SetTranspose(double cents)
{
    if (m_source)
        m_sourceRate.store(m_source->GetSampleRate(), std::memory_order_relaxed);
    // 1200 cents are an octave: 1200 gives a ratio of 2, -1200 gives 0.5, and 0 leaves the pitch.
    m_ratio.store(std::pow(2.0, cents / 1200.0), std::memory_order_relaxed);
}

void CStrokePlayer::SetGain(double gain)
{
    m_gain = gain;
    UpdateScale();
}

void CStrokePlayer::SetLevel(float level)
{
    m_level = level;
    UpdateScale();
}

void CStrokePlayer::UpdateScale()
{
    // For 16-bit samples the base is 2^14 = 16384, so level times gain reaches full scale at 2.
    const int bits = 8 * m_sampleBytes;
    m_scale.store(static_cast<float>(std::ldexp(1.0, bits - 2) * m_level * m_gain), std::memory_order_relaxed);
}

double CStrokePlayer::GetStep() const
{
    if (m_streamRate <= 0.0)
        return 0.0;
    // Source frames to advance per output frame: 44100 Hz into 48000 Hz gives 0.91875, an octave
    // up 1.8375.
    return m_sourceRate.load(std::memory_order_relaxed) * m_ratio.load(std::memory_order_relaxed) / m_streamRate;
}

void CStrokePlayer::Stop()
{
    if (IsFinished() || m_isFadeDone.load() || m_fadeCounter.load() > 0)
        return;
    const int length = std::max(1, static_cast<int>(m_streamRate * FadeSeconds));
    m_fadeLength.store(length);
    m_fadeStartScale.store(GetScale());
    // Stored last with release: a callback that acquires the new counter also sees the length and
    // start scale it needs.
    m_fadeCounter.store(length, std::memory_order_release);

    // A stream that never called back, or a player that writes only silence, has nothing to fade.
    uint64_t seen = m_callbacks.load();
    if (seen == 0 || !m_canWrite || !m_source)
        return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastProgress = start;
    // Blocks the caller until NextScale has finished the fade and counted off the silence after
    // it. It gives up when no callback arrives for StopStallLimitMs, or after StopWaitLimitMs in
    // all, so a dead stream cannot hang the caller.
    while (m_fadeCounter.load(std::memory_order_acquire) > 0 || !m_isFadeDone.load())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(StopPollMs));
        const auto now = Clock::now();
        const uint64_t calls = m_callbacks.load();
        if (calls != seen)
        {
            seen = calls;
            lastProgress = now;
        }
        if (now - lastProgress > std::chrono::milliseconds(StopStallLimitMs) ||
            now - start > std::chrono::milliseconds(StopWaitLimitMs))
            return;
    }
}

void CStrokePlayer::WriteSilence(void* output, unsigned long frames) const
{
    // Zero is silence in every signed and float format PortAudio offers.
    std::memset(output, 0,
                static_cast<size_t>(frames) * static_cast<size_t>(std::max(m_outputChannels, 0)) *
                    static_cast<size_t>(std::max(m_sampleBytes, 0)));
}

int64_t CStrokePlayer::GetHeardFrame() const
{
    const int64_t first = m_firstBlockNs.load(std::memory_order_acquire);
    const int64_t written = m_framesWritten.load(std::memory_order_acquire);
    if (first == 0)
        return 0;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // A clock estimate: half a second after the first block at 48000 Hz gives 24000 frames. It is
    // capped at the frames handed over, since nothing later can have sounded.
    const auto elapsed = static_cast<int64_t>(static_cast<double>(now - first) * 1e-9 * m_streamRate);
    return std::min(written, std::max<int64_t>(elapsed, 0));
}

bool CStrokePlayer::IsPlayedOut() const
{
    const int64_t finish = m_finishFrame.load(std::memory_order_acquire);
    return finish >= 0 && GetHeardFrame() >= finish;
}

void CStrokePlayer::OnBuffer(Ostrel::Audio::CStreamBase*, const void*, void* output, unsigned long frames)
{
    // Counted before any early return, because Stop takes a moving count as proof that the stream
    // lives.
    m_callbacks.fetch_add(1);
    if (!output || frames == 0)
        return;
    if (m_firstBlockNs.load(std::memory_order_relaxed) == 0)
        m_firstBlockNs.store(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      std::chrono::steady_clock::now().time_since_epoch())
                                                      .count()),
                             std::memory_order_release);
    const int64_t blockFrame = m_framesWritten.load(std::memory_order_relaxed);
    m_framesWritten.store(blockFrame + static_cast<int64_t>(frames), std::memory_order_release);
    // Covers the early returns below and leaves channels beyond the second silent.
    WriteSilence(output, frames);
    if (!m_canWrite || m_outputChannels < 1)
    {
        // Nothing was rendered, so there is nothing to fade.
        if (m_fadeCounter.exchange(0) > 0)
            m_isFadeDone = true;
        return;
    }
    if (m_preRoll >= 1 || !m_source)
    {
        // The pre-roll runs out in whole blocks: with 600 frames left and blocks of 512 it goes to
        // 88, then 0, and the sound starts with the third block.
        m_preRoll -= static_cast<int>(std::min<unsigned long>(frames, 0x7FFFFFFF));
        if (m_preRoll < 1)
            m_preRoll = 0;
        // Silence needs no fade.
        if (m_fadeCounter.exchange(0) > 0)
            m_isFadeDone = true;
        return;
    }

    // Must precede Render, so that a position reported while the source is read is stamped with
    // this block's frame.
    if (m_clock)
        m_clock->OnBlock(blockFrame);
    const bool wasFinished = IsFinished();
    Render(frames, GetStep());
    if (!wasFinished && IsFinished())
        m_finishFrame.store(blockFrame + static_cast<int64_t>(frames), std::memory_order_release);

    auto* out = static_cast<int16_t*>(output);
    const int channels = m_outputChannels;
    int counterAtStart = m_fadeCounter.load(std::memory_order_acquire);
    int counter = counterAtStart;
    const float scale = GetScale();
    for (unsigned long f = 0; f < frames; ++f)
    {
        const float frameScale = NextScale(scale, counter, frames);
        const float left = frameScale * m_rendered[2 * f];
        const float right = frameScale * m_rendered[2 * f + 1];
        int16_t* frame = out + static_cast<size_t>(f) * channels;
        if (channels == 1)
            frame[0] = ToSample(0.5f * (left + right));
        else
        {
            frame[0] = ToSample(left);
            frame[1] = ToSample(right);
        }
    }
    // The GUI thread may have started a fade while this block was written: its value wins.
    if (counter != counterAtStart)
        m_fadeCounter.compare_exchange_strong(counterAtStart, counter, std::memory_order_acq_rel);
    m_framesRendered += static_cast<int64_t>(frames);
}

float CStrokePlayer::NextScale(float scale, int& counter, unsigned long frames)
{
    // A zero counter means either no fade yet or a completed one; the flag tells them apart.
    if (counter <= 0)
        return m_isFadeDone.load(std::memory_order_relaxed) ? 0.0f : scale;
    const int before = counter--;
    if (m_isFadeDone.load(std::memory_order_relaxed))
        return 0.0f;
    const int length = m_fadeLength.load(std::memory_order_relaxed);
    // The gain falls as a cube from the scale at Stop: with a length of 4 the factors are 0.42,
    // 0.125, 0.016 and 0, so the last frame is exactly silent.
    const double p = static_cast<double>(length - before + 1) / length;
    const double q = 1.0 - p;
    const float faded = static_cast<float>(q * q * q) * m_fadeStartScale.load(std::memory_order_relaxed);
    if (before == 1)
    {
        m_isFadeDone.store(true, std::memory_order_relaxed);
        // Four blocks of silence tell Stop that the output has gone quiet.
        counter = static_cast<int>(std::min<unsigned long>(4 * frames, 0x7FFFFFFF));
    }
    return faded;
}

void CStrokePlayer::Render(unsigned long frames, double step)
{
    const float* table = GetInterpolationTable();
    const double start = m_readPosition;
    // The window spans the source frames the block touches plus TableTaps on each side: from
    // 100.25, 512 frames at step 1 need 100 - TableTaps to 613 + TableTaps.
    const int64_t first = static_cast<int64_t>(std::floor(start)) - TableTaps;
    const int64_t last = static_cast<int64_t>(std::ceil(start + static_cast<double>(frames) * step)) + TableTaps;
    const size_t count = static_cast<size_t>(last - first + 1);
    m_window.assign(count * RenderChannels, 0.0f);

    // Frames read by the previous block come from the history; older ones are silence.
    const int64_t historyFirst = m_nextFrame - HistoryFrames;
    // Read takes no position, so frames before m_nextFrame, to which the kernel still reaches
    // back, have to be kept here.
    for (int64_t f = std::max(first, historyFirst); f < m_nextFrame && f <= last; ++f)
        for (int c = 0; c < RenderChannels; ++c)
            m_window[static_cast<size_t>(f - first) * RenderChannels + c] =
                m_history[static_cast<size_t>(f - historyFirst) * RenderChannels + c];

    // With a small step the window may end inside frames already read; then nothing is fetched and
    // the history stays.
    if (last >= m_nextFrame)
    {
        const int64_t from = std::max(m_nextFrame, first);
        const int n = static_cast<int>(last - from + 1);
        if (m_source->Read(&m_window[static_cast<size_t>(from - first) * RenderChannels], n) ==
            CStrokeProxy::ReadPlaybackFinished)
            m_isFinished.store(true, std::memory_order_release);
        m_nextFrame = last + 1;
        // The last frames read become the history (count is at least HistoryFrames).
        const size_t keep = static_cast<size_t>(HistoryFrames) * RenderChannels;
        std::copy(m_window.end() - static_cast<std::ptrdiff_t>(keep), m_window.end(), m_history.begin());
    }

    m_rendered.resize(static_cast<size_t>(frames) * RenderChannels);
    double position = start;
    for (unsigned long i = 0; i < frames; ++i)
    {
        const int64_t base = static_cast<int64_t>(position);
        const int phase = static_cast<int>((position - static_cast<double>(base)) * TablePhases);
        // At position 10.25, frames 10 and 9 lie 0.25 and 1.25 behind, frames 11 and 12 lie 0.75
        // and 1.75 ahead; each distance times TablePhases is the table index.
        const float* at = &m_window[static_cast<size_t>(base - first) * RenderChannels];
        float left = 0.0f;
        float right = 0.0f;
        for (int k = 0; k < TableTaps; ++k)
        {
            const int ahead = TablePhases - phase + TablePhases * k;
            if (ahead < TableSize)
            {
                left += at[(1 + k) * RenderChannels] * table[ahead];
                right += at[(1 + k) * RenderChannels + 1] * table[ahead];
            }
            const int behind = phase + TablePhases * k;
            if (behind < TableSize)
            {
                left += at[-k * RenderChannels] * table[behind];
                right += at[-k * RenderChannels + 1] * table[behind];
            }
        }
        m_rendered[2 * i] = left;
        m_rendered[2 * i + 1] = right;
        position += step;
    }
    // Keeps the fraction, so the next block goes on without a jump even if the step has changed.
    m_readPosition = position;
}
