#pragma once

#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// The process's project over the real stroke access (WAVE reader, stroke cache, pitch estimate),
// made and destroyed with the object, and strokes recorded into it: each a tone of its own 24-bit
// stereo 44,100 Hz WAVE file, the whole file one stroke. No window is needed.
class CToneProject
{
  public:
    static constexpr int Rate = 44100;

    CToneProject()
    {
        CAppConstants::Create();
        SetAudioAccess(nullptr);
        CStrokeCache::Create();
        CProjectDoc::Create();
    }
    ~CToneProject()
    {
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
        CAppConstants::Destroy();
    }
    CToneProject(const CToneProject&) = delete;
    CToneProject& operator=(const CToneProject&) = delete;

    static CProjectDoc& Doc() { return *CProjectDoc::Get(); }

    // A tone of `seconds` (frequency 0: silence) as a new stroke on `key`, beside the strokes the
    // key already has; null when the document refused it.
    CCommonStroke* AddTone(double frequency, double seconds, int key)
    {
        const std::string path = m_dir / ("tone" + std::to_string(m_fileCount++) + ".wav");
        const int frames = static_cast<int>(seconds * Rate);
        WavBytes::WriteFile(path,
                            WavBytes::Wave({1, 2, Rate, 24}, WavBytes::PcmFromFloat(Samples(frequency, frames), 24)));
        CProjectDoc& doc = Doc();
        const int file = doc.AddAudioFile(CAudioFile(wxString(path)), true);
        if (doc.AddStroke(file, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false) != CProjectDoc::AddStrokeOk)
            return nullptr;
        doc.UpdateStructure();
        return doc.FindStroke(doc.GetLastGlobalStrokeID());
    }

    // Every stroke in the document's order (zones, then layers), as the batch commands walk them.
    static std::vector<CCommonStroke*> Strokes()
    {
        std::vector<CCommonStroke*> strokes;
        const CProjectDoc& doc = Doc();
        for (int z = 0; z < doc.GetZoneCount(); ++z)
            for (int i = 0; i < doc.GetZone(z)->GetStrokeCount(); ++i)
                strokes.push_back(doc.GetZone(z)->GetStroke(i));
        return strokes;
    }

    struct SDeleteProxy
    {
        void operator()(CStrokeProxy* proxy) const { GetAudioAccess().DeleteStrokeProxy(proxy); }
    };
    using ProxyPtr = std::unique_ptr<CStrokeProxy, SDeleteProxy>;
    // A proxy of the stroke as the loop page holds it: positions from the stroke's start.
    static ProxyPtr Proxy(CCommonStroke& stroke)
    {
        ProxyPtr proxy(GetAudioAccess().GetStrokeProxy(stroke));
        if (proxy)
            proxy->SetRawPositions(0);
        return proxy;
    }

  private:
    // Interleaved stereo: a tone with falling harmonics that decays slowly, the right channel a
    // little later in phase, as an instrument's recording would be.
    static std::vector<float> Samples(double frequency, int frames)
    {
        std::vector<float> samples(2 * static_cast<size_t>(frames), 0.0f);
        if (frequency <= 0)
            return samples;
        for (int i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / Rate;
            double left = 0;
            double right = 0;
            for (int k = 1; k <= 6; ++k)
            {
                const double phase = 2 * std::numbers::pi * k * frequency * t;
                left += std::sin(phase) / k;
                right += std::sin(phase - 0.2 * k) / k;
            }
            const double level = 0.35 * std::exp(-0.4 * t);
            samples[2 * static_cast<size_t>(i)] = static_cast<float>(level * left);
            samples[2 * static_cast<size_t>(i) + 1] = static_cast<float>(level * right);
        }
        return samples;
    }

    CTempDir m_dir;
    int m_fileCount = 0;
};
