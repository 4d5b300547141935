#pragma once

#include "Model/Stroke/DataContainer.h"
#include "Model/Stroke/StrokeSettings.h"

#include <wx/string.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCommonStroke;
class CStrokeBuffer;
class CWaveSummary;
class IPlayCursor;

// A stroke's sound as the instrument plays it: its region of the WAV file (decoded once into a
// CStrokeBuffer shared by every copy), resampled to the output rate, with the start offset ramped
// away, the loop repeated with its crossfade and decay, the short loop's DC offset removed, a fade-in
// for strokes of type 2 and the release fade after the stop.
//
// Positions are ints counted in output samples from m_start (0 at m_start, negative before it); with
// raw positions they count file frames from m_start. Conversions round to the nearest integer,
// halves away from zero.
//
// Read codes: 0 ok; -1 nothing to read (buffer not loaded, a frame that could not be read from the
// file, or outside the range of read mode 2 or 3); -3 beyond the end; -5 the whole request lies
// before the begin; -6 channel index not below the output channel count; -7 playback finished.
//
// Threads: everything runs on the GUI thread except Read (and what it calls) while the proxy is in
// playback mode, which runs on the audio thread. The audio thread then reads only the shared pages,
// this proxy's own playback states and the stroke settings that the GUI thread published (each
// setter, UpdateRate, Seek with prepare and StartPlayback publish them; so does PublishSettings).
// The read options, position and play cursor frame are atomics. The play cursor goes out through
// IPlayCursor, never to a window. Only the GUI thread copies, edits or deletes a proxy.
class CStrokeProxy : public CDataContainer
{
  public:
    enum EReadCode
    {
        ReadOk = 0,
        ReadNothing = -1,
        ReadBeyondEnd = -3,
        ReadBeforeBegin = -5,
        ReadBadChannel = -6,
        ReadPlaybackFinished = -7,
    };
    // Read modes (SetReadMode).
    enum EReadMode
    {
        ReadModePlain = 0,
        ReadModeCrossfade = 1,   // renders the loop crossfade
        ReadModeFromLoop = 2,    // without the loop: nothing before loop start - crossfade
        ReadModeUntilLoopEnd = 3 // without the loop: nothing after the loop end
    };
    static constexpr int RefreshInterval = 4096; // playback re-reads the settings this often
    static constexpr int BlendLength = 3000;     // and blends old into new over this many samples
    static constexpr int OffsetRampLength = 11000;

    // Takes a share of the stroke (which must be held by a std::shared_ptr), so that the stroke lives as
    // long as the proxy even when it leaves the document meanwhile, and loads its region from its audio file, found
    // through the document (CProjectDoc::Get, m_fileID). Computes m_peakLevel when it is -1, the loop offsets and the
    // skip-attack start.
    explicit CStrokeProxy(CCommonStroke* stroke);
    // The same, loading from the given WAVE file instead of looking the file up in the document.
    CStrokeProxy(CCommonStroke* stroke, const wxString& path);
    // Shares the buffer and the stroke, copies the read options, position, carry and channel.
    CStrokeProxy(const CStrokeProxy& other);
    CStrokeProxy& operator=(const CStrokeProxy&) = delete;
    ~CStrokeProxy() override;

    // CDataContainer.
    CStrokeProxy* Clone() const override;
    [[nodiscard]] int ReadSample(int channel, float& out, int position) override;
    void Seek(int channel, int position, bool prepare, bool reset) override;
    [[nodiscard]] int Read(float* out, int count) override;
    // What Read gives outside playback, worked out one position at a time as the rendering is
    // defined: the reference that Read's block reading is held to.
    [[nodiscard]] int ReadPerPosition(float* out, int count);
    int ReadMinMax(float* out, double step) override;
    int GetChannelCount() const override { return m_outputChannels.load(std::memory_order_relaxed); }
    int GetLength() const override;
    int GetSampleRate() const override;
    int GetPeriodLength() const override;
    int GetBeginPosition() const override;
    float GetPeakLevel() const override;
    float GetPeak(int from, int to) override;
    int ToPosition(double filePosition) const override;

    void SetOutputChannels(int n);
    void SetIgnoreLoop(int ignore) { m_ignoreLoop.store(ignore, std::memory_order_relaxed); }
    void SetReadMode(int mode) { m_readMode.store(mode, std::memory_order_relaxed); }
    void SetIgnoreLoopDecay(int ignore) { m_ignoreDecay.store(ignore, std::memory_order_relaxed); }
    void SetIgnoreOffsetRamp(int ignore) { m_ignoreOffsetRamp.store(ignore, std::memory_order_relaxed); }
    void SetRawPositions(int raw) { m_rawPositions.store(raw, std::memory_order_relaxed); }
    void SetIgnoreRelease(int ignore) { m_ignoreRelease.store(ignore, std::memory_order_relaxed); }
    int GetIgnoreLoop() const { return m_ignoreLoop.load(std::memory_order_relaxed); }
    int GetReadMode() const { return m_readMode.load(std::memory_order_relaxed); }
    int GetRawPositions() const { return m_rawPositions.load(std::memory_order_relaxed); }

    // Playback (GUI thread): current state = A (with prepare A and B are filled from the stroke),
    // position set, play end = position + length (no end for length -1), playback mode on. cursor:
    // not owned, must outlive the playback; may be null.
    void StartPlayback(int channel, int position, int length, bool prepare, IPlayCursor* cursor);
    bool IsPlaybackMode() const { return m_playbackMode.load(std::memory_order_relaxed); }
    void SetPosition(int position);
    int GetPosition() const { return m_position.load(std::memory_order_relaxed); }
    // The channel that reads read: 0 or 1, or -1 for all channels interleaved.
    int GetChannel() const { return m_channel.load(std::memory_order_relaxed); }
    // Show or hide the cursor's play cursor (GUI thread).
    void NotifyPlayStart();
    void NotifyPlayStop();
    // The file frame last reported to the play cursor; -1 before playback or once it finished.
    int GetPlayCursorFrame() const { return m_playFrame.load(std::memory_order_relaxed); }
    // GUI thread: hands the stroke's current settings to a running playback (reached within 4,096
    // samples). The setters of this class and UpdateRate do it themselves; call it after editing the
    // stroke record directly.
    void PublishSettings();

    // GUI thread: the summary of what this proxy reads now (the read state its last Seek with prepare
    // made, its options and output channels) over positions [begin, end), if any proxy of the stroke
    // kept one; null otherwise. A summary kept is shared by every proxy of the stroke that reads the
    // same, so that graphs showing the stroke build it once.
    std::shared_ptr<const CWaveSummary> FindSummary(int begin, int end) const;
    void KeepSummary(int begin, int end, std::shared_ptr<const CWaveSummary> summary);

    // Largest magnitude of the buffer samples of every channel between two positions (unresampled);
    // 0 for an empty range.
    float GetMinMax(int from, int to) const;

    // Position and length conversions.
    double ToFilePosition(int position) const;
    int GetStopPosition() const;
    int GetEndPosition() const;
    // Searches for the skip-attack start first when a search is pending.
    int GetSkipAttackStart() const;
    int GetLoopStart() const;
    int GetLoopLength() const;
    int GetLoopXFadeLength() const;
    int GetShortLoopXFadeLength() const;
    int GetShortLoopXFade() const;
    int GetLoopCyclesShort() const;
    int GetFadeOutLength() const;
    int GetPlayLength() const;
    double GetKeyFrequency() const;
    int GetFileBitDepth() const;
    int GetGlobalID() const;
    CCommonStroke* GetStroke() const { return m_stroke.get(); }
    int64_t GetMemorySize() const;
    // False when the file could not be opened or its encoding cannot be read; reads then give zeros
    // and -1.
    bool IsLoaded() const;
    // Why the audio is not loaded (for the user); empty when it is.
    wxString GetLoadProblem() const;
    // 0 when the whole region was read from the file, else -1 (the missing frames are silence).
    int GetLoadStatus() const;

    // Editing the stroke through positions (each calls the stroke's stamping setter).
    void SetStart(int position);
    void SetStartSecondary(int position);
    void SetStop(int position);
    void SetLoopStart(int position);
    void SetLoopEnd(int position);
    void SetLoopLength(int length);
    void SetLoopXFadeLength(int length);
    void SetShortLoopXFade(int percent);
    void SetFadeOutLength(int length);
    void SetTuneCorrection(double cents);
    double GetTuneCorrection() const;
    bool IsLoopEnabled() const;
    bool IsShortLoopEnabled() const;
    // GUI thread: recomputes the output rate, rate factor and decay factor from the stroke.
    void UpdateRate();

    // The interpolated value of output channel c at a position, from the current read state.
    float Interpolate(int channel, double position) const;

  private:
    // The stroke's settings turned into positions for one reading pass (all positions ints).
    struct SReadState
    {
        int begin = 0, end = 0, stop = 0;
        int loopStart = 0, loopLength = 0;
        int loopStartFile = 0, loopLengthFile = 0;
        int xfadeLength = 0, xfadeShape = 0;
        int loopEnd = 0, loopEndMinusXFade = 0;
        int releaseStart = 0;
        float startOffset[2] = {0, 0};
        float loopOffset[2] = {0, 0};
        // Taken from the settings so that reading never touches the stroke record.
        bool loopEnabled = false, shortLoop = false;
        int strokeType = 0;
        float fadeInLength = 0;
        int outputRate = 1;
        double start = 0;          // m_start, file frames
        double startFromBegin = 0; // m_start - m_begin, file frames
        double factor = 1;         // file frames per position (1 with raw positions)
        double decayFactor = 1;
    };
    // Read options, loaded once per block.
    struct SOptions
    {
        int ignoreLoop, readMode, ignoreDecay, ignoreOffsetRamp, raw, ignoreRelease;
    };

    void Init(const wxString& path);
    SOptions Options() const;
    const SStrokeSettings& Settings() const;
    double Factor() const;
    int PositionOf(double filePosition, double factor) const;
    int LengthOf(double fileLength, double factor) const;
    void FillState(SReadState& state, const SStrokeSettings& settings, bool raw) const;
    float InterpolateIn(const SReadState& state, int channel, double position) const;
    float SampleAt(const SReadState& state, int channel, int position, bool& unread) const;
    float NearestSample(const SReadState& state, int channel, int position, bool& unread) const;
    bool IsLooping(const SReadState& state, const SOptions& options) const;
    // What one value at a position is made of: its code, the correction and gains, and the positions
    // (folded into the loop) whose samples it takes.
    struct SValuePlan
    {
        enum EKind
        {
            Zero,    // no sample: 0 with the code
            Plain,   // (S(p) + correction) x gain
            FadeOne, // crossfade without an earlier sample: w x (S(p) + correction) x gain
            FadeTwo  // crossfade: (w x (S(p) + correction) + a x (S(q) + correction)) x gain
        };
        // No initialisers: a block read keeps hundreds on the stack, and PlanValue sets them all.
        EKind kind;
        int code;
        int p;
        int q;
        double correction;
        double gain;
        double w;
        double a;
    };
    template <bool Fast>
    void PlanValue(const SReadState& state, const SOptions& options, int channel, int position, SValuePlan& plan) const;
    static float Combine(const SValuePlan& plan, float sample, float earlier);
    template <bool Fast>
    float ReadValue(const SReadState& state, const SOptions& options, int channel, int position, int& code,
                    bool& unread) const;
    // The positions [from, to) at which a value is the interpolated sample itself: no correction, a
    // gain of 1, nothing folded or cut off.
    void PlainRange(const SReadState& state, const SOptions& options, int channel, int64_t& from, int64_t& to) const;
    // InterpolateIn at count consecutive positions, with `unread` set as SampleAt sets it; the
    // block form of SampleAt.
    void InterpolateRun(const SReadState& state, int channel, int position, int count, float* out, bool& unread) const;
    // ReadValue at count consecutive positions of a channel into out[0], out[stride], ...; returns
    // the code of the last one.
    int ReadRun(const SReadState& state, const SOptions& options, int channel, int position, int count, float* out,
                int stride, bool& unread) const;
    // Where a block read starts: its first position, the channel asked for (-1 all) and the values
    // written per position.
    struct SBlockStart
    {
        int position, channel, perPosition;
    };
    // The start both block reads share: the read position moves on by `count` and, with isSilenced
    // (or when the code is answered at once), the block starts silent. The code to answer at once,
    // or nothing when there are values to read.
    std::optional<int> StartBlock(float* out, int count, bool allChannels, SBlockStart& block, bool isSilenced = true);
    enum class EDirect
    {
        Nearest,     // the fast reading: nearest samples, one channel
        Block,       // runs of positions through the block interpolation
        PerPosition, // the reference: one position at a time
    };
    [[nodiscard]] int ReadDirect(float* out, int count, EDirect how);
    int ReadPlayback(float* out, int count);
    void ReportCursor(const SReadState& state, const SOptions& options, int position, bool finished);
    void Refresh(int position, bool raw);
    void ComputeLoopOffset(int channel);
    float ComputePeakLevel() const;
    // Marks the stroke's skip-attack start to be searched for again (the quiet-start search from
    // m_startSecondary under this proxy's read options); FindSkipAttackStart runs a pending search,
    // before the start is read.
    void UpdateSkipAttackStart();
    void FindSkipAttackStart() const;
    int FileChannel(int outputChannel) const;
    // What decides the values Read gives: the own read state, the options and the output channels,
    // and the positions [begin, end).
    std::string ReadingKey(int begin, int end) const;

    // GUI thread only.
    std::vector<float> m_scratch;
    double m_carry = 0;
    // Set by the GUI thread (Seek, StartPlayback) and read by the audio thread during playback.
    std::atomic<int> m_position{0};
    std::atomic<int> m_channel{-1};
    std::atomic<int> m_playEnd{0};
    std::atomic<bool> m_hasEnd{false};
    std::atomic<bool> m_playbackMode{false};
    std::atomic<IPlayCursor*> m_cursor{nullptr};
    std::atomic<int> m_playFrame{-1};
    // The read states. During playback the audio thread alone uses the current and previous state,
    // states A and B and the blend (StartPlayback sets them up before the stream starts); otherwise
    // the GUI thread reads the own state.
    const SReadState* m_current = nullptr;
    const SReadState* m_previous = nullptr;
    double m_blend = 1.0;
    SReadState m_own, m_stateA, m_stateB;
    std::atomic<int> m_ignoreLoop{1};
    std::atomic<int> m_readMode{0};
    std::atomic<int> m_ignoreDecay{1};
    std::atomic<int> m_ignoreOffsetRamp{1};
    std::atomic<int> m_rawPositions{0};
    std::atomic<int> m_ignoreRelease{0};
    std::atomic<int> m_outputChannels{0};
    std::shared_ptr<CStrokeBuffer> m_buffer;
    std::shared_ptr<CCommonStroke> m_stroke;
};
