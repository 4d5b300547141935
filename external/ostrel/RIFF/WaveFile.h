#pragma once

#include "RIFF/File.h"
#include "RIFF/WaveChunks.h"
#include "RIFF/WaveError.h"

#include <memory>
#include <vector>

namespace Ostrel::RIFF
{
// Reads a RIFF WAVE file: integer PCM of 8, 16, 24 and 32 bits and IEEE float of 32 and 64 bits,
// delivered as int32 or float samples (frames of interleaved channels) or as per-channel minima and
// maxima. Reads continue from the data chunk's position and advance it by the frames read.
//
// Robust against crafted files: a file that cannot be read never crashes or hangs; it reports its
// EWaveError and IsOpen false. A data chunk that states more bytes than the file holds is cut to
// what the file holds (IsDataTruncated); its frames read normally.
//
// Not thread-safe; one thread uses an object.
class CWaveFile : public CFile
{
  public:
    // Opens the file (the program passes "rb"), scans its root form and positions the data chunk
    // at its first frame.
    explicit CWaveFile(const wxString& path, const wxString& mode = "rb");
    ~CWaveFile() override;

    // True when the file opened and the scan found a usable "fmt " and a "data" chunk.
    bool IsOpen() const { return m_error == EWaveError::None; }
    EWaveError GetError() const { return m_error; }
    // True when the data chunk stated more bytes than the file holds.
    bool IsDataTruncated() const { return m_dataTruncated; }

    // Valid only when IsOpen.
    int GetChannels() const;
    int GetSampleRate() const;
    int GetBitsPerSample() const;
    // The effective tag: 1 or 3 also for the extensible format with a PCM or float sub-format.
    int GetFormatTag() const;
    int GetBlockAlign() const;
    // Whole frames of the data payload (payload length / block align).
    int64_t GetFrameCount() const;
    // Positions the data chunk at frame n (0 .. frame count; beyond reads nothing).
    bool SeekFrame(int64_t n);
    // Frames from the data chunk's position to its end.
    int64_t GetFramesLeft() const;
    // True when the Read* operations convert this format (tag 1 with 8/16/24/32 bits or tag 3 with
    // 32/64 bits, plain or as the sub-format of the extensible format, and a block align of channels
    // x bytes per sample); other formats read 0 frames.
    bool IsReadable() const;
    // Why an open file is not readable, for the user: "unsupported WAVE encoding (...)" with what
    // the header states (the format tag, the sub-format, the depth or the block align). Empty when
    // the file is readable or did not open (GetError says why).
    wxString GetEncodingProblem() const;

    // Each reads up to `frames` frames (fewer at the end of the data, 0 for an unreadable format)
    // and returns the frames read. buffer holds frames x channels values.
    int64_t ReadIntFrames(int32_t* buffer, int64_t frames);
    int64_t ReadFloatFrames(float* buffer, int64_t frames);
    // out: 2 x channels floats, the minima of every channel then the maxima, both starting at 0.
    int64_t ReadMinMax(float* out, int64_t frames);

    CWave* GetWave() const { return m_wave.get(); }

  private:
    template <class T, class Convert> int64_t ReadFrames(T* buffer, int64_t frames, Convert convert);

    std::unique_ptr<CWave> m_wave;
    EWaveError m_error = EWaveError::OpenFailed;
    bool m_dataTruncated = false;
    int64_t m_dataLength = 0; // usable payload bytes of the data chunk
    std::vector<uint8_t> m_staging;
    std::vector<float> m_minMaxScratch;
};
} // namespace Ostrel::RIFF
