/*
 * Passes audio requests on to the stroke cache when one exists; without it, preloading and
 * clearing do nothing and each requested proxy is built anew. A proxy handed out belongs to the
 * caller, who returns it through DeleteStrokeProxy or deletes it as EstimatePitch does.
 */
#include "Model/Stroke/StrokeAudioAccess.h"

#include "Model/Analysis/PitchEstimate.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"
#include "RIFF/WaveFile.h"

#include <algorithm>
#include <memory>

bool CStrokeAudioAccess::ReadWaveHeader(const wxString& path, int& sampleRate, int& frameCount)
{
    const Ostrel::RIFF::CWaveFile file(path);
    // Only opening is checked, not whether the encoding can be read; on false both outputs keep
    // their values.
    if (!file.IsOpen())
        return false;
    sampleRate = file.GetSampleRate();
    // The 64-bit count is held at the int limit: 3000000000 frames are reported as 2147483647.
    frameCount = static_cast<int>(std::min<int64_t>(file.GetFrameCount(), 2147483647));
    return true;
}

void CStrokeAudioAccess::PreloadStroke(CCommonStroke& stroke)
{
    if (CStrokeCache* cache = CStrokeCache::Get())
        cache->Preload(&stroke);
}

void CStrokeAudioAccess::PreloadStrokeFromPath(CCommonStroke& stroke, const wxString& path)
{
    if (CStrokeCache* cache = CStrokeCache::Get())
        cache->Preload(&stroke, path);
}

void CStrokeAudioAccess::ClearStrokeCache()
{
    if (CStrokeCache* cache = CStrokeCache::Get())
        cache->Clear();
}

double CStrokeAudioAccess::EstimatePitch(CCommonStroke& stroke)
{
    std::unique_ptr<CStrokeProxy> proxy(GetStrokeProxy(stroke));
    // A stroke without loaded audio gives 0.0 before the estimator is built.
    if (!proxy || !proxy->IsLoaded())
        return 0.0;
    return CPitchEstimate(*proxy).GetFrequency();
}

CStrokeProxy* CStrokeAudioAccess::GetStrokeProxy(CCommonStroke& stroke)
{
    if (CStrokeCache* cache = CStrokeCache::Get())
        return cache->GetProxy(&stroke);
    return new CStrokeProxy(&stroke);
}

CStrokeProxy* CStrokeAudioAccess::CopyStrokeProxy(const CStrokeProxy& proxy)
{
    return new CStrokeProxy(proxy);
}

void CStrokeAudioAccess::DeleteStrokeProxy(CStrokeProxy* proxy)
{
    delete proxy;
}

CStrokeAudioAccess& GetStrokeAudioAccess()
{
    static CStrokeAudioAccess access;
    return access;
}
