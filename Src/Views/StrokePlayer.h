#pragma once

#include "Audio/AudioStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CDataContainer;
class CStrokeProxy;

// Told on the audio thread, before each rendered block, at which output frame of the playback the
// block begins (frame 0 is the first the stream asked for): what the source reports while the block
// is read is heard from that frame on.
class IOutputClock
{
  public:
    virtual ~IOutputClock() = default;
    virtual void OnBlock(int64_t outputFrame) = 0;
};

// Plays one stroke through an open output stream: the stream's client. On the audio thread it pulls
// the stroke's rendered sound (two interleaved channels) from a proxy in playback mode, resamples it
// from the proxy's rate to the stream's rate with a transposition, scales it by gain and level and
// writes 16-bit samples.
//
// Threads: OnBuffer runs on the audio thread. Construction, the setters, Stop and destruction run on
// the GUI thread. They share the ratio, scale, rates, fade counter and flags through atomics; the
// fade counter is the hand-over: the GUI thread sets it once (0 -> fade length), the audio thread
// counts it down.
class CStrokePlayer : public Ostrel::Audio::ICallback
{
  public:
    // The interpolation kernel: entry j is its value at j / TablePhases source samples; it reaches 0
    // at TableTaps samples.
    static constexpr int TablePhases = 256;
    static constexpr int TableTaps = 3;
    static constexpr int TableSize = TablePhases * TableTaps + 1; // 769
    static constexpr double KernelCutoff = 0.737136;
    static constexpr double KernelWindowBeta = 5.9;
    // Frames kept from one block to the next: the taps reach 3 frames behind the read position.
    static constexpr int HistoryFrames = 8;
    // Silence before the first rendered frame, in seconds of the source.
    static constexpr double PreRollSeconds = 0.05;
    static constexpr double FadeSeconds = 0.1;
    static constexpr int StopPollMs = 5;
    // Stop gives up waiting when the audio thread has not called back for this long, or in all
    // after StopWaitLimitMs: a stream that stopped calling back must not hang the GUI.
    static constexpr int StopStallLimitMs = 250;
    static constexpr int StopWaitLimitMs = 2000;
    // The only output sample size it writes: 16-bit integers.
    static constexpr int OutputSampleBytes = 2;

    // The caller has put the proxy in playback mode (StartPlayback) and starts the stream afterwards.
    // Sets the proxy's output channels to 2 and installs itself as the stream's client. stream and
    // proxy are not owned and must outlive the player; proxy may be null (plays silence).
    CStrokePlayer(Ostrel::Audio::CStreamBase* stream, CStrokeProxy* proxy, double cents, double gain, float level);
    // The same over any source that delivers two interleaved channels from its current position.
    CStrokePlayer(Ostrel::Audio::CStreamBase* stream, CDataContainer* source, double cents, double gain, float level);
    // Removes itself as the stream's client.
    ~CStrokePlayer() override;
    CStrokePlayer(const CStrokePlayer&) = delete;
    CStrokePlayer& operator=(const CStrokePlayer&) = delete;

    // GUI thread; take effect with the next block. SetTranspose also takes over a changed source
    // rate (after the proxy's UpdateRate).
    void SetTranspose(double cents);
    void SetGain(double gain);
    void SetLevel(float level);

    // GUI thread: fades out over 0.1 s and waits (polling every 5 ms) until the audio thread has
    // written the fade and four blocks of silence. Returns at once when the playback has finished,
    // a fade already ran, or the stream never called back; gives up when it stops calling back.
    void Stop();

    // The source reported the end of the playback (the player then writes silence).
    bool IsFinished() const { return m_isFinished.load(std::memory_order_acquire); }
    // GUI thread, before the stream starts; not owned, null for none.
    void SetOutputClock(IOutputClock* clock) { m_clock = clock; }
    // GUI thread: the output frame that sounds now. A device takes frames ahead of time (one that
    // plays faster than real time takes them all at once): this follows the time since the first
    // block was asked for, at the stream's rate, never past the frames written.
    int64_t GetHeardFrame() const;
    // The source's end has been heard, not only rendered.
    bool IsPlayedOut() const;
    // False when the stream's output is not 16-bit: the player then writes only silence.
    bool CanWrite() const { return m_canWrite; }
    // Source samples per output frame.
    double GetStep() const;
    // 2^(bits - 2) x level x gain.
    float GetScale() const { return m_scale.load(std::memory_order_relaxed); }
    int GetPreRoll() const { return m_preRoll; }
    int GetFadeLength() const { return m_fadeLength.load(std::memory_order_relaxed); }

    // Audio thread.
    void OnBuffer(Ostrel::Audio::CStreamBase* stream, const void* input, void* output, unsigned long frames) override;
    void OnFinished(Ostrel::Audio::CStreamBase*) override {}
    // The stream stops once the playback has finished: the zeros that follow would only keep the
    // audio thread busy.
    bool IsComplete() const override { return IsFinished(); }

    // The kernel table (TableSize entries), built once.
    static const float* GetInterpolationTable();
    // The kernel computed directly at a distance in source samples (the table's reference).
    static double Kernel(double distance);

  private:
    void UpdateScale();
    void WriteSilence(void* output, unsigned long frames) const;
    // Fills m_rendered with `frames` stereo frames at the current read position.
    void Render(unsigned long frames, double step);
    // The scale of the next frame, counting the fade down.
    float NextScale(float scale, int& counter, unsigned long frames);

    Ostrel::Audio::CStreamBase* m_stream;
    CDataContainer* m_source;
    // Fixed when the stream was opened.
    double m_streamRate;
    int m_outputChannels;
    int m_sampleBytes;
    bool m_canWrite;

    std::atomic<double> m_ratio{1.0};
    std::atomic<int> m_sourceRate{0};
    float m_level;
    double m_gain;
    std::atomic<float> m_scale{0.0f};

    // Audio thread only after construction.
    int m_preRoll = 0;
    int64_t m_framesRendered = 0;
    double m_readPosition = 0.0;
    // Source frame index of the next frame to read; frames before index 0 are silence.
    int64_t m_nextFrame = 0;
    std::array<float, HistoryFrames * 2> m_history{};
    std::vector<float> m_window;   // the source frames one block needs
    std::vector<float> m_rendered; // one block, stereo

    std::atomic<bool> m_isFinished{false};
    IOutputClock* m_clock = nullptr;
    std::atomic<int64_t> m_framesWritten{0};
    // Output frame after the block in which the source ended; -1 before.
    std::atomic<int64_t> m_finishFrame{-1};
    // steady_clock time of the first block in nanoseconds; 0 before.
    std::atomic<int64_t> m_firstBlockNs{0};
    std::atomic<int> m_fadeCounter{0};
    std::atomic<int> m_fadeLength{0};
    std::atomic<float> m_fadeStartScale{0.0f};
    std::atomic<bool> m_isFadeDone{false};
    std::atomic<uint64_t> m_callbacks{0};
};
