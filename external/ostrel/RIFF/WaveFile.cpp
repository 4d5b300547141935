/*
 * Opens a WAVE file, checks its header once, and then delivers frames from the data chunk's
 * current position. The constructor settles m_error and the usable payload length, and the other
 * methods rely on both. Integer and float reads share one block loop that fills a staging buffer
 * and hands whole frames to a converter; the minimum and maximum scan runs on top of the float
 * read. All of these advance the same position, so calls of different kinds continue one another
 * until SeekFrame moves it.
 */
#include "RIFF/WaveFile.h"

#include "RIFF/detail/SampleConvert.h"

#include <algorithm>
#include <cassert>

namespace Ostrel::RIFF
{
namespace
{
// Raw bytes read per block: large enough that the stdio layer reads straight into it, small enough
// to stay in the second-level cache while it is converted.
constexpr size_t StagingBytes = 256 * 1024;
// Frames per block of ReadMinMax.
constexpr int64_t MinMaxBlockFrames = 16384;
} // namespace

CWaveFile::CWaveFile(const wxString& path, const wxString& mode) : CFile(path, mode)
{
    // Qualified on purpose: this class's own IsOpen tests m_error, which still holds its initial
    // OpenFailed here.
    if (!CFile::IsOpen())
    {
        m_error = EWaveError::OpenFailed;
        return;
    }
    m_wave = std::make_unique<CWave>(this);
    // The first failing test below decides the error, so a file with a bad format and no data
    // reports BadFormat. A block align of 0 must be refused here, because GetFrameCount and
    // GetFramesLeft divide by it.
    CWaveFmt* format = m_wave->GetFormat();
    CWaveData* data = m_wave->GetData();
    if (!format)
        m_error = EWaveError::NoFormat;
    else if (!format->IsComplete())
        m_error = EWaveError::ShortFormat;
    else if (format->GetChannels() == 0 || format->GetBlockAlign() == 0)
        m_error = EWaveError::BadFormat;
    else if (!data)
        m_error = EWaveError::NoData;
    else
        m_error = EWaveError::None;
    if (m_error != EWaveError::None)
        return;
    const int64_t payloadStart = data->GetBase() + ChunkHeaderBytes;
    // Counts the bytes from the payload's start to the end of the file. With the data header at 36
    // and a file of 1044 bytes, 1000 are available; a stated length of 2000 is cut to 1000 and
    // flagged as truncated.
    const int64_t available = std::max<int64_t>(0, GetFileLength() - payloadStart);
    m_dataLength = std::min(data->GetDataLength(), available);
    m_dataTruncated = data->GetDataLength() > available;
    // The scan leaves the file position wherever its last read ended, so the first frame has to be
    // sought.
    data->SeekData(0);
}

CWaveFile::~CWaveFile()
{
    // The chunk tree points to this file as its parent, so it is released before the CFile part is
    // destroyed.
    m_wave.reset();
}

int CWaveFile::GetChannels() const
{
    return IsOpen() ? m_wave->GetFormat()->GetChannels() : 0;
}

int CWaveFile::GetSampleRate() const
{
    // The stored rate is unsigned 32-bit; larger values are held at the greatest int so that the
    // result is not negative.
    return IsOpen() ? static_cast<int>(std::min<uint32_t>(m_wave->GetFormat()->GetSampleRate(), 0x7FFFFFFF)) : 0;
}

int CWaveFile::GetBitsPerSample() const
{
    return IsOpen() ? m_wave->GetFormat()->GetBitsPerSample() : 0;
}

int CWaveFile::GetFormatTag() const
{
    return IsOpen() ? m_wave->GetFormat()->GetFormatTag() : 0;
}

int CWaveFile::GetBlockAlign() const
{
    return IsOpen() ? m_wave->GetFormat()->GetBlockAlign() : 0;
}

int64_t CWaveFile::GetFrameCount() const
{
    // An incomplete last frame is dropped: 1003 bytes at a block align of 4 give 250 frames.
    return IsOpen() ? m_dataLength / GetBlockAlign() : 0;
}

bool CWaveFile::SeekFrame(int64_t n)
{
    // Only negative frames are refused here; n is not compared with the frame count, and
    // GetFramesLeft answers 0 for a position past the end.
    if (!IsOpen() || n < 0)
        return false;
    return m_wave->GetData()->SeekData(n * GetBlockAlign());
}

int64_t CWaveFile::GetFramesLeft() const
{
    if (!IsOpen())
        return 0;
    const int64_t align = GetBlockAlign();
    const int64_t position = m_wave->GetData()->GetDataPosition();
    if (position < 0)
        return 0;
    // Length and position are each rounded down to whole frames: with 1003 bytes, align 4 and
    // position 400 this is 250 - 100 = 150.
    return std::max<int64_t>(0, m_dataLength / align - position / align);
}

bool CWaveFile::IsReadable() const
{
    if (!IsOpen())
        return false;
    const CWaveFmt* format = m_wave->GetFormat();
    const auto sampleFormat = detail::SampleFormatOf(format->GetFormatTag(), format->GetBitsPerSample());
    const size_t bytes = detail::BytesPerSample(sampleFormat);
    // The frame must be packed without gaps: 2 channels of 24 bits need a block align of 6, and a
    // header that states 8 is not readable.
    return bytes != 0 && format->GetBlockAlign() == format->GetChannels() * bytes;
}

wxString CWaveFile::GetEncodingProblem() const
{
    if (!IsOpen() || IsReadable())
        return wxString();
    const CWaveFmt* format = m_wave->GetFormat();
    wxString what;
    // The extension is looked at first, since in its two failing cases the tag would only say
    // 0xFFFE.
    switch (format->GetExtension())
    {
    case CWaveFmt::EExtension::Short:
        what = "extensible format without its sub-format";
        break;
    case CWaveFmt::EExtension::UnknownSubFormat:
        what = "extensible format, sub-format " + format->GetSubFormatText();
        break;
    case CWaveFmt::EExtension::None:
    case CWaveFmt::EExtension::Known:
    {
        const uint16_t tag = format->GetFormatTag();
        const auto sampleFormat = detail::SampleFormatOf(tag, format->GetBitsPerSample());
        // These tests narrow the cause step by step. Once tag and depth are both supported, the
        // block align is all that can have made IsReadable fail.
        if (tag != CWaveFmt::FormatTagPcm && tag != CWaveFmt::FormatTagFloat)
            what = wxString::Format("format tag 0x%04X", tag);
        else if (sampleFormat == detail::ESampleFormat::Unsupported)
            what = wxString::Format("%d-bit %s", format->GetBitsPerSample(),
                                    tag == CWaveFmt::FormatTagPcm ? "integer" : "float");
        else
            what = wxString::Format("block align %d for %d channels of %d bits", format->GetBlockAlign(),
                                    format->GetChannels(), format->GetBitsPerSample());
        break;
    }
    }
    return wxString::Format("unsupported WAVE encoding (%s)", what);
}

// Shared loop of the integer and float reads. convert receives the sample format, raw bytes,
// output pointer and a count of samples, not frames. The output must have room for frames *
// channels values.
template <class T, class Convert> int64_t CWaveFile::ReadFrames(T* buffer, int64_t frames, Convert convert)
{
    assert(buffer || frames <= 0);
    if (!IsReadable() || frames <= 0)
        return 0;
    // May become 0 at the end of the data; the loop is then skipped and 0 returned.
    frames = std::min(frames, GetFramesLeft());
    CWaveData* data = m_wave->GetData();
    const CWaveFmt* format = m_wave->GetFormat();
    const auto sampleFormat = detail::SampleFormatOf(format->GetFormatTag(), format->GetBitsPerSample());
    const int64_t align = format->GetBlockAlign();
    const int64_t channels = format->GetChannels();
    // Whole frames per block, so no frame is split between two reads: 262144 / 6 gives 43690
    // frames, or 262140 bytes.
    const int64_t blockFrames = std::max<int64_t>(1, static_cast<int64_t>(StagingBytes) / align);
    m_staging.resize(static_cast<size_t>(std::min(frames, blockFrames) * align));
    const int64_t start = data->GetDataPosition();
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t want = std::min(frames - done, blockFrames);
        const size_t got = data->ReadData(m_staging.data(), static_cast<size_t>(want * align), 0);
        // Only whole frames are converted. If 10 bytes arrive at align 4, 2 frames count and the
        // position is set back to 8 bytes past this block's start.
        const int64_t whole = static_cast<int64_t>(got) / align;
        convert(sampleFormat, m_staging.data(), buffer + done * channels, static_cast<size_t>(whole * channels));
        done += whole;
        if (whole < want)
        {
            // A short read (an I/O error): keep the data position on a frame boundary.
            data->SeekData(start + done * align);
            break;
        }
    }
    return done;
}

int64_t CWaveFile::ReadIntFrames(int32_t* buffer, int64_t frames)
{
    return ReadFrames(buffer, frames,
                      [](auto format, const uint8_t* raw, int32_t* out, size_t samples)
                      { detail::ConvertToInt(format, raw, out, samples); });
}

int64_t CWaveFile::ReadFloatFrames(float* buffer, int64_t frames)
{
    return ReadFrames(buffer, frames,
                      [](auto format, const uint8_t* raw, float* out, size_t samples)
                      { detail::ConvertToFloat(format, raw, out, samples); });
}

// Reads in blocks through ReadFloatFrames, so it advances the data position like the other reads.
// For 2 channels, out holds minimum 0, minimum 1, maximum 0, maximum 1. As both start at 0,
// samples between 0.2 and 0.5 report a minimum of 0 and a maximum of 0.5.
int64_t CWaveFile::ReadMinMax(float* out, int64_t frames)
{
    assert(out); // both extremes of every channel are written, also for no frames
    const int channels = GetChannels();
    std::fill(out, out + 2 * channels, 0.0f);
    if (!IsReadable() || frames <= 0)
        return 0;
    float* minima = out;
    float* maxima = out + channels;
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t want = std::min(frames - done, MinMaxBlockFrames);
        m_minMaxScratch.resize(static_cast<size_t>(want * channels));
        const int64_t got = ReadFloatFrames(m_minMaxScratch.data(), want);
        // A value below the minimum is never above the maximum (both start at 0), so the two can be
        // kept apart, without branches.
        for (int c = 0; c < channels; ++c)
        {
            float lo = minima[c];
            float hi = maxima[c];
            const float* v = m_minMaxScratch.data() + c;
            for (int64_t f = 0; f < got; ++f)
            {
                // The argument order matters: a NaN sample compares false in both calls, so the
                // running value is kept.
                lo = std::min(lo, v[f * channels]);
                hi = std::max(hi, v[f * channels]);
            }
            minima[c] = lo;
            maxima[c] = hi;
        }
        done += got;
        // A short block means the data ended or a read failed; asking again would bring nothing
        // more at the end of the data.
        if (got < want)
            break;
    }
    return done;
}
} // namespace Ostrel::RIFF
