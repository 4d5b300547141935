#include "Model/Stroke/StrokeBuffer.h"

#include "Model/CommonStroke.h"
#include "RIFF/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    Load(stroke, path);
    UpdateRate(stroke);
}

int64_t CStrokeBuffer::GetMemorySize() const
{
    return m_loaded ? static_cast<int64_t>(m_channels) * m_storedFrames * 4 : 0;
}

void CStrokeBuffer::CopyChannel(int64_t first, int64_t count, int channel, float* out) const
{
    int64_t index = first * m_channels + channel;
    for (int64_t done = 0; done < count;)
    {
        const int64_t offset = index & (PageSamples - 1);
        const float* page = m_pages[static_cast<size_t>(index >> PageShift)].get() + offset;
        // Samples of the channel left in this page: those whose index stays below the page's end.
        const int64_t inPage = std::min(count - done, (PageSamples - offset + m_channels - 1) / m_channels);
        for (int64_t k = 0; k < inPage; ++k)
            out[done + k] = page[k * m_channels];
        done += inPage;
        index += inPage * m_channels;
    }
}

void CStrokeBuffer::FillSilence(int64_t firstFrame, int64_t endFrame)
{
    for (int64_t i = firstFrame * m_channels; i < endFrame * m_channels;)
    {
        const int64_t inPage = std::min(endFrame * m_channels - i, PageSamples - (i & (PageSamples - 1)));
        std::fill_n(At(i), inPage, 0.0f);
        i += inPage;
    }
}

void CStrokeBuffer::Load(const CCommonStroke& stroke, const wxString& path)
{
    if (path.empty())
    {
        m_loadProblem = "no audio file";
        return;
    }
    Ostrel::RIFF::CWaveFile file(path);
    if (!file.IsOpen())
    {
        m_loadProblem = Ostrel::RIFF::WaveErrorText(file.GetError());
        return;
    }
    if (!file.IsReadable())
    {
        m_loadProblem = file.GetEncodingProblem();
        return;
    }
    m_loaded = true;
    m_channels = file.GetChannels();
    m_bits = file.GetBitsPerSample();
    m_fileRate = file.GetSampleRate();
    // (int)m_end - (int)m_begin, with values beyond the int range held at its limits.
    auto toInt = [](double x) { return static_cast<int64_t>(std::clamp(x, -2147483648.0, 2147483647.0)); };
    const int64_t first = toInt(stroke.m_begin);
    m_frameCount = static_cast<int>(std::clamp<int64_t>(toInt(stroke.m_end) - first, 0, 2147483647));
    // The page table bounds the samples; a larger region keeps only what fits.
    m_storedFrames = std::min<int64_t>(m_frameCount, MaxPages * PageSamples / m_channels);
    const int64_t samples = m_storedFrames * m_channels;
    for (int64_t p = 0; p * PageSamples < samples; ++p)
        m_pages[static_cast<size_t>(p)].reset(
            new float[static_cast<size_t>(std::min(PageSamples, samples - p * PageSamples))]);

    // Frames before the file's first frame are silence; reading starts at the first that exists.
    const int64_t lead = std::clamp<int64_t>(-first, 0, m_storedFrames);
    int64_t frame = lead;
    if (file.SeekFrame(first + lead))
    {
        std::vector<float> straddle(static_cast<size_t>(m_channels));
        while (frame < m_storedFrames)
        {
            // Whole frames that fit in the rest of the current page are read straight into it; a
            // frame that straddles two pages (any channel count that does not divide the page) goes
            // through a small buffer.
            const int64_t index = frame * m_channels;
            const int64_t room = PageSamples - (index & (PageSamples - 1));
            const int64_t fit = std::min(room / m_channels, m_storedFrames - frame);
            int64_t got = 0;
            if (fit > 0)
                got = file.ReadFloatFrames(At(index), fit);
            else if (file.ReadFloatFrames(straddle.data(), 1) == 1)
            {
                for (int c = 0; c < m_channels; ++c)
                    *At(index + c) = straddle[static_cast<size_t>(c)];
                got = 1;
            }
            frame += got;
            if (got < std::max<int64_t>(fit, 1))
                break;
        }
    }
    m_validBegin = static_cast<int>(lead);
    m_validEnd = static_cast<int>(frame);
    FillSilence(0, lead);
    FillSilence(frame, m_storedFrames);
}

void CStrokeBuffer::UpdateRate(const CCommonStroke& stroke)
{
    SStrokeSettings& s = m_settings;
    s.outputRate = BaseRate;
    if (stroke.m_loopEnabled && stroke.m_shortLoopEnabled)
        s.outputRate = static_cast<int>(BaseRate / std::pow(2.0, stroke.m_loopLengthAdjustShort / 1200.0));
    if (s.outputRate < 1)
        s.outputRate = 1;
    const int fileRate = stroke.m_fileSampleRate > 0 ? stroke.m_fileSampleRate : m_fileRate;
    s.rateFactor = fileRate > 0 ? static_cast<double>(fileRate) / s.outputRate : 1.0;
    s.decayFactor = std::pow(0.01, 1.0 / (static_cast<double>(stroke.m_loopDecay) * s.outputRate));
    Publish(stroke);
}

void CStrokeBuffer::Publish(const CCommonStroke& stroke)
{
    CopyStrokeFields(stroke, m_settings);
    m_published.Store(m_settings);
}
