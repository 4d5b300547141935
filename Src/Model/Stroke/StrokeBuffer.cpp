/*
 * Maps a stroke's region onto shared pages of its audio file and keeps the settings that go with
 * it. Loading turns the region into a list of pages and a valid range, and the reading methods
 * find a sample by adding the region's first file frame and splitting the sum into page and
 * offset. Settings take a separate path: the rates are computed first, then the stroke's fields
 * join them in one snapshot that is stored for other threads.
 */
#include "Model/Stroke/StrokeBuffer.h"

#include "Model/CommonStroke.h"
#include "Model/Stroke/SampleScan.h"
#include "Model/Stroke/detail/PlainArithmetic.h"

#include <algorithm>
#include <cmath>

// Leaves the output rate, rate factor and decay factor alone, so Publish can copy over m_settings
// without losing what UpdateRate computed.
void CopyStrokeFields(const CCommonStroke& stroke, SStrokeSettings& s)
{
    s.begin = stroke.m_begin;
    s.end = stroke.m_end;
    s.start = stroke.m_start;
    s.startSecondary = stroke.m_startSecondary;
    s.stop = stroke.m_stop;
    s.loopStart = stroke.m_loopStart;
    s.loopLengthLong = stroke.m_loopLengthLong;
    s.loopLengthShort = stroke.m_loopLengthShort;
    s.loopXFadeLengthLong = stroke.m_loopXFadeLengthLong;
    s.loopLengthAdjustShort = stroke.m_loopLengthAdjustShort;
    s.fadeOutLength = stroke.m_fadeOutLength;
    s.fadeInLength = stroke.m_fadeInLength;
    s.loopDecay = stroke.m_loopDecay;
    s.loopOffset[0] = stroke.m_loopOffset[0];
    s.loopOffset[1] = stroke.m_loopOffset[1];
    s.loopXFadeShort = stroke.m_loopXFadeShort;
    s.loopXFModeLong = stroke.m_loopXFModeLong;
    s.strokeType = stroke.m_strokeType;
    s.loopEnabled = stroke.m_loopEnabled;
    s.shortLoopEnabled = stroke.m_shortLoopEnabled;
}

CStrokeBuffer::CStrokeBuffer(const CCommonStroke& stroke, const wxString& path)
{
    // Load must come first: UpdateRate falls back on the file rate it sets.
    Load(stroke, path);
    UpdateRate(stroke);
}

int64_t CStrokeBuffer::GetMemorySize() const
{
    // Pages shared with other buffers count in full here, so a sum over buffers can exceed
    // CAudioPages::GetBytesHeld.
    return m_loaded ? static_cast<int64_t>(m_channels) * m_storedFrames * 4 : 0;
}

PLAIN_ARITHMETIC void CStrokeBuffer::CopyChannel(int64_t first, int64_t count, int channel, float* out) const
{
    for (int64_t done = 0; done < count;)
    {
        // With m_first 65000, copying 1000 frames from 0 takes 536 from page 0 (offset 65000),
        // then 464 from the start of page 1.
        const int64_t fileFrame = m_first + first + done;
        const int64_t offset = fileFrame & (CAudioPages::PageFrames - 1);
        const float* page = m_pageData[static_cast<size_t>((fileFrame >> CAudioPages::PageShift) - m_firstPage)] +
                            offset * m_channels + channel;
        const int64_t inPage = std::min(count - done, CAudioPages::PageFrames - offset);
        for (int64_t k = 0; k < inPage; ++k)
            out[done + k] = page[k * m_channels];
        done += inPage;
    }
}

float CStrokeBuffer::Peak(int64_t first, int64_t last) const
{
    float peak = 0.0f;
    for (int64_t frame = first; frame < last;)
    {
        const int64_t fileFrame = m_first + frame;
        const int64_t offset = fileFrame & (CAudioPages::PageFrames - 1);
        const CAudioPages::SPage& page =
            *m_pages[static_cast<size_t>((fileFrame >> CAudioPages::PageShift) - m_firstPage)];
        // Measured against the frames the page holds, so a short last page read in full also uses
        // its stored peak. The range must be valid, or inPage could fall to 0 and the loop would
        // not advance.
        const int64_t inPage = std::min(last - frame, page.frames - offset);
        // A whole page has its peak already.
        if (offset == 0 && inPage == page.frames)
            peak = std::max(peak, page.peak);
        else
            peak = SampleScan::MaxMagnitude(page.samples.get() + offset * m_channels, inPage * m_channels, peak);
        frame += inPage;
    }
    return peak;
}

void CStrokeBuffer::Load(const CCommonStroke& stroke, const wxString& path)
{
    if (path.empty())
    {
        m_loadProblem = "no audio file";
        return;
    }
    // (int)m_end - (int)m_begin, with values beyond the int range held at its limits.
    auto toInt = [](double x) { return static_cast<int64_t>(std::clamp(x, -2147483648.0, 2147483647.0)); };
    m_first = toInt(stroke.m_begin);
    // An end before the begin gives an empty region.
    m_frameCount = static_cast<int>(std::clamp<int64_t>(toInt(stroke.m_end) - m_first, 0, 2147483647));
    // Frames before the file's first frame are silence; reading starts at the first that exists.
    const int64_t lead = std::clamp<int64_t>(-m_first, 0, m_frameCount);
    CAudioPages::SFormat format;
    if (!CAudioPages::ReadFormat(path, format, m_loadProblem))
        return;
    // A larger region keeps only what fits.
    m_storedFrames = std::min<int64_t>(m_frameCount, MaxSamples / std::max(format.channels, 1));
    // With m_first -100 and 1000 frames the lead is 100, so reading starts at file frame 0. The
    // inner minimum keeps the start from passing the end when the lead is longer than what is
    // stored.
    if (CAudioPages::Acquire(path, m_first + std::min(lead, m_storedFrames), m_first + m_storedFrames, format, m_pages,
                             m_loadProblem) != CAudioPages::EAcquired::Held)
    {
        m_pages.clear();
        return;
    }
    m_loaded = true;
    m_channels = format.channels;
    m_bits = format.bits;
    m_fileRate = format.rate;
    // Acquire fills the format again, so the limit is taken anew from its channel count: two
    // channels allow 1073741824 frames.
    m_storedFrames = std::min<int64_t>(m_frameCount, MaxSamples / std::max(m_channels, 1));
    m_firstPage = (m_first + lead) >> CAudioPages::PageShift;
    // The frames read run from the lead to the first frame that no page holds.
    int64_t end = m_first + lead;
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        // The first page usually starts before the region, so only later ones must join on. For
        // m_first 70000, page 1 starts at 65536; if it holds just 10000 frames, end is 75536 and
        // page 2 is left out.
        const int64_t pageStart = (m_firstPage + static_cast<int64_t>(i)) << CAudioPages::PageShift;
        if (pageStart != end && i > 0)
            break;
        end = pageStart + m_pages[i]->frames;
        m_pageData.push_back(m_pages[i]->samples.get());
    }
    // Keeps both lists at one length, since they share an index.
    m_pages.resize(m_pageData.size());
    m_validBegin = static_cast<int>(std::min<int64_t>(lead, m_storedFrames));
    // The last page usually runs past the region, hence the upper bound. A region wholly beyond
    // the file has no pages and an empty valid range, yet counts as loaded.
    m_validEnd = static_cast<int>(std::clamp<int64_t>(end - m_first, m_validBegin, m_storedFrames));
}

std::shared_ptr<const CWaveSummary> CStrokeBuffer::FindSummary(const std::string& key)
{
    for (auto it = m_summaries.begin(); it != m_summaries.end(); ++it)
        if (it->first == key)
        {
            // Moving the hit to the front keeps the order by last use, so KeepSummary drops the
            // one unused longest.
            std::rotate(m_summaries.begin(), it, it + 1);
            return m_summaries.front().second;
        }
    return nullptr;
}

void CStrokeBuffer::KeepSummary(const std::string& key, std::shared_ptr<const CWaveSummary> summary)
{
    // The import page's file-frame reading, the editing pages' output-rate reading and a change or
    // two of settings between them.
    constexpr size_t Kept = 4;
    m_summaries.insert(m_summaries.begin(), {key, std::move(summary)});
    if (m_summaries.size() > Kept)
        m_summaries.resize(Kept);
}

void CStrokeBuffer::UpdateRate(const CCommonStroke& stroke)
{
    SStrokeSettings& s = m_settings;
    s.outputRate = BaseRate;
    // An adjustment of 1200 halves the rate to 17501, and -1200 doubles it to 70004.
    if (stroke.m_loopEnabled && stroke.m_shortLoopEnabled)
        s.outputRate = static_cast<int>(BaseRate / std::pow(2.0, stroke.m_loopLengthAdjustShort / 1200.0));
    if (s.outputRate < 1)
        s.outputRate = 1;
    // The stroke's own rate goes before the file's. The factor is file frames per output frame:
    // 70004 over 35002 gives 2.0.
    const int fileRate = stroke.m_fileSampleRate > 0 ? stroke.m_fileSampleRate : m_fileRate;
    s.rateFactor = fileRate > 0 ? static_cast<double>(fileRate) / s.outputRate : 1.0;
    // Multiplied in once per output frame, this factor reaches 0.01 after m_loopDecay x outputRate
    // frames: 70004 frames for a decay of 2 at 35002.
    s.decayFactor = std::pow(0.01, 1.0 / (static_cast<double>(stroke.m_loopDecay) * s.outputRate));
    Publish(stroke);
}

void CStrokeBuffer::Publish(const CCommonStroke& stroke)
{
    // The rates stay as UpdateRate last left them, so a change to the loop switches, short loop
    // adjustment, decay or file rate needs UpdateRate, not Publish alone.
    CopyStrokeFields(stroke, m_settings);
    m_published.Store(m_settings);
}
