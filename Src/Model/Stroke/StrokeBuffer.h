#pragma once

#include "Model/Stroke/AudioPages.h"
#include "Model/Stroke/StrokeSettings.h"
#include "Model/Stroke/detail/SeqLockValue.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CCommonStroke;
class CWaveSummary;

// The audio of one stroke's region, decoded once to floats and shared by every proxy of the stroke
// (through shared_ptr). The samples lie in the pages of the file (CAudioPages) that the region spans,
// which the strokes cut from the same file and its whole-file stroke share.
//
// Frames that could not be read (a region reaching before the file's start or past its end, a file
// shorter than its header says, a region larger than MaxSamples) are silence and lie outside
// [GetValidBegin, GetValidEnd); they are not stored, and reads there report the read error -1.
//
// Threads: loading, UpdateRate and Publish run on the GUI thread. The pages are not changed after
// loading, so the audio thread reads them freely; it takes the settings only through
// LoadPublished, never from the stroke record.
class CStrokeBuffer
{
  public:
    // The most samples a region keeps: 256 pages of 0x800000 samples.
    static constexpr int64_t MaxSamples = int64_t(256) << 23;
    static constexpr int BaseRate = 35002;

    // Loads the region m_begin .. m_end of the stroke from the WAVE file at path. A file that does
    // not open, whose encoding the reader cannot convert or whose samples do not fit in memory
    // leaves the buffer not loaded: its sound is unknown, which is not the same as silence.
    CStrokeBuffer(const CCommonStroke& stroke, const wxString& path);
    CStrokeBuffer(const CStrokeBuffer&) = delete;
    CStrokeBuffer& operator=(const CStrokeBuffer&) = delete;

    bool IsLoaded() const { return m_loaded; }
    // Why the buffer is not loaded, for the user ("no audio file", the reader's error or encoding
    // problem, the memory it would need); empty when loaded.
    const wxString& GetLoadProblem() const { return m_loadProblem; }
    int GetChannelCount() const { return m_channels; }
    int GetBitsPerSample() const { return m_bits; }
    int GetFileSampleRate() const { return m_fileRate; }
    // (int)m_end - (int)m_begin at loading time, at least 0.
    int GetFrameCount() const { return m_frameCount; }
    // Frames that were read from the file: [valid begin, valid end).
    int GetValidBegin() const { return m_validBegin; }
    int GetValidEnd() const { return m_validEnd; }
    // True when every frame of the region was read.
    bool IsComplete() const { return m_loaded && m_validBegin == 0 && m_validEnd == m_frameCount; }
    // Channels x frames of the region (up to MaxSamples) x 4 bytes; 0 when not loaded.
    int64_t GetMemorySize() const;

    // The sample of a frame and channel; the frame within [valid begin, valid end).
    float Sample(int64_t frame, int channel) const
    {
        const int64_t fileFrame = m_first + frame;
        return m_pageData[static_cast<size_t>((fileFrame >> CAudioPages::PageShift) - m_firstPage)]
                         [(fileFrame & (CAudioPages::PageFrames - 1)) * m_channels + channel];
    }
    // Copies `count` samples of a channel from frame `first` on (all of them valid) into out.
    void CopyChannel(int64_t first, int64_t count, int channel, float* out) const;
    bool IsValid(int64_t frame) const { return frame >= m_validBegin && frame < m_validEnd; }
    // The largest magnitude of the samples of every channel in frames [first, last) (all valid), not
    // a number left out; 0 for none.
    float Peak(int64_t first, int64_t last) const;
    // Calls f(samples, count) for the interleaved samples of frames [first, last) (all valid), one
    // call per page they lie in, in order.
    template <class F> void ForEachSpan(int64_t first, int64_t last, F f) const
    {
        for (int64_t frame = first; frame < last;)
        {
            const int64_t fileFrame = m_first + frame;
            const int64_t offset = fileFrame & (CAudioPages::PageFrames - 1);
            const int64_t inPage = std::min(last - frame, CAudioPages::PageFrames - offset);
            f(m_pageData[static_cast<size_t>((fileFrame >> CAudioPages::PageShift) - m_firstPage)] +
                  offset * m_channels,
              inPage * m_channels);
            frame += inPage;
        }
    }

    // GUI thread: the summary kept under a key (what a proxy of the stroke reads), or null. The few
    // last kept are held, for every graph that shows the stroke.
    std::shared_ptr<const CWaveSummary> FindSummary(const std::string& key);
    void KeepSummary(const std::string& key, std::shared_ptr<const CWaveSummary> summary);

    // GUI thread: output rate, rate factor and decay factor from the stroke, then Publish.
    void UpdateRate(const CCommonStroke& stroke);
    int GetOutputRate() const { return m_settings.outputRate; }
    double GetRateFactor() const { return m_settings.rateFactor; }
    double GetDecayFactor() const { return m_settings.decayFactor; }
    // GUI thread: copies the stroke's current settings with the rates into the published snapshot.
    void Publish(const CCommonStroke& stroke);
    // The settings as the GUI thread last saw them (rates included).
    const SStrokeSettings& GetSettings() const { return m_settings; }
    // Any thread: the published snapshot; false when it could not be read without waiting.
    bool LoadPublished(SStrokeSettings& out) const { return m_published.TryLoad(out); }

    // GUI thread: the read options under which the stroke's skip-attack start is to be searched for
    // again. The search reads ten periods of the stroke through the interpolation (a whole-file stroke,
    // in no zone, has a period of a second), so it runs when the start is first asked for, not each
    // time it may have moved.
    struct SSkipAttackSearch
    {
        int ignoreLoop, readMode, ignoreDecay, ignoreOffsetRamp, ignoreRelease;
    };
    void SetPendingSkipAttackSearch(const SSkipAttackSearch& search) { m_pendingSkipAttackSearch = search; }
    // The pending search, which is then no longer pending; none when the start is up to date.
    std::optional<SSkipAttackSearch> TakePendingSkipAttackSearch()
    {
        return std::exchange(m_pendingSkipAttackSearch, std::nullopt);
    }

  private:
    void Load(const CCommonStroke& stroke, const wxString& path);

    bool m_loaded = false;
    wxString m_loadProblem;
    int m_channels = 0;
    int m_bits = 0;
    int m_fileRate = 0;
    int m_frameCount = 0;
    int64_t m_storedFrames = 0;
    int m_validBegin = 0;
    int m_validEnd = 0;
    int64_t m_first = 0;     // file frame of the region's frame 0
    int64_t m_firstPage = 0; // file page of m_pages[0]
    std::vector<CAudioPages::PagePtr> m_pages;
    std::vector<const float*> m_pageData;                                                 // the samples of each page
    std::vector<std::pair<std::string, std::shared_ptr<const CWaveSummary>>> m_summaries; // last used first
    SStrokeSettings m_settings;
    CSeqLockValue<SStrokeSettings> m_published;
    std::optional<SSkipAttackSearch> m_pendingSkipAttackSearch;
};
