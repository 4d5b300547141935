#pragma once

// Strokes over WAV files written by the test itself, with or without a project document.
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeAudioAccess.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace StrokeTest
{
// Interleaved float frames of a signal: value(frame, channel).
inline std::vector<float> Signal(int frames, int channels, const std::function<double(int, int)>& value)
{
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f) * channels + c] = static_cast<float>(value(f, c));
    return samples;
}

inline std::vector<float> Sine(int frames, double frequency, int rate, double amplitude = 0.5, int channels = 1)
{
    return Signal(frames, channels, [&](int f, int) { return amplitude * std::sin(2 * M_PI * frequency * f / rate); });
}

// A 32-bit float WAV file: the samples reach the proxy exactly.
inline void WriteFloatWav(const std::string& path, const std::vector<float>& samples, int channels, int rate)
{
    WavBytes::WriteFile(path, WavBytes::Wave({3, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 32},
                                             WavBytes::Float32(samples)));
}

// A stroke held as the document holds it, so that proxies can share it.
using StrokePtr = std::shared_ptr<CCommonStroke>;

// A stroke over frames 0 .. frames of a file: start 0, stop at the end, no loop.
inline StrokePtr MakeStroke(int frames, int rate)
{
    StrokePtr stroke = std::make_shared<CCommonStroke>();
    stroke->m_begin = 0;
    stroke->m_end = frames;
    stroke->m_start = 0;
    stroke->m_startSecondary = 0;
    stroke->m_stop = frames;
    stroke->m_fileSampleRate = rate;
    stroke->m_globalID = 0;
    return stroke;
}

// Proxies over mono float WAV files the test writes, one file per proxy in the test's own folder. The
// fixture keeps the newest stroke, which its proxy reads, for the test to change or inspect.
class CMonoStrokeTest : public ::testing::Test
{
  protected:
    // A stroke over the whole file of the samples; `adjust` sets the stroke up before the proxy is made.
    std::unique_ptr<CStrokeProxy> MakeMonoProxy(const std::vector<float>& samples, int rate,
                                                const std::function<void(CCommonStroke&)>& adjust = {})
    {
        const std::string path = m_dir / ("m" + std::to_string(m_files++) + ".wav");
        WriteFloatWav(path, samples, 1, rate);
        m_stroke = MakeStroke(static_cast<int>(samples.size()), rate);
        if (adjust)
            adjust(*m_stroke);
        return std::make_unique<CStrokeProxy>(m_stroke.get(), path);
    }

    CTempDir m_dir;
    int m_files = 0;
    StrokePtr m_stroke;
};

// A process document over the real audio access and stroke cache, made and destroyed per test.
class CAudioDocumentTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CAppConstants::Create();
        SetAudioAccess(&GetStrokeAudioAccess());
        CStrokeCache::Create();
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
    }
    void TearDown() override
    {
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
        SetAudioAccess(nullptr);
        CAppConstants::Destroy();
    }
    // Writes a float WAV file and adds it to the document; returns its id.
    int AddFile(const std::string& name, const std::vector<float>& samples, int channels, int rate)
    {
        const std::string path = m_dir / name;
        WriteFloatWav(path, samples, channels, rate);
        return m_doc->AddAudioFile(CAudioFile(path), true);
    }
    // Adds a stroke of the whole file on a key (exact key); returns the stroke.
    CCommonStroke* AddStroke(int fileID, int key, double begin, double end, int type = 0)
    {
        const int before = m_doc->GetMaxGlobalStrokeID();
        EXPECT_EQ(0, m_doc->AddStroke(fileID, 0.5f, key, type, begin, end, -1, -1, -1, -1, true, 0, false));
        return m_doc->FindStroke(before);
    }

    CTempDir m_dir;
    CProjectDoc* m_doc = nullptr;
};
} // namespace StrokeTest
