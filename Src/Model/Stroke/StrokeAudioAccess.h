#pragma once

#include "Model/AudioAccess.h"

// The process's audio access over the WAVE reader, the stroke cache and the FFT pitch estimate.
// Uses the cache when CStrokeCache::Create has run, else loads each proxy anew. GUI thread.
class CStrokeAudioAccess : public IAudioAccess
{
  public:
    [[nodiscard]] bool ReadWaveHeader(const wxString& path, int& sampleRate, int& frameCount) override;
    void PreloadStroke(CCommonStroke& stroke) override;
    void PreloadStrokeFromPath(CCommonStroke& stroke, const wxString& path) override;
    void ClearStrokeCache() override;
    double EstimatePitch(CCommonStroke& stroke) override;
    CStrokeProxy* GetStrokeProxy(CCommonStroke& stroke) override;
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy& proxy) override;
    void DeleteStrokeProxy(CStrokeProxy* proxy) override;
};

// The single instance; hand it to SetAudioAccess at start-up.
CStrokeAudioAccess& GetStrokeAudioAccess();
