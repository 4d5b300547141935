#pragma once

#include "Model/AudioAccess.h"

// Audio access for tests of the project model that touch no audio: it answers every WAVE header
// with the given rate and length (or not at all), loads nothing and estimates no pitch.
class CNoAudioAccess : public IAudioAccess
{
  public:
    explicit CNoAudioAccess(bool answersHeaders = false, int sampleRate = 44100, int frameCount = 1000)
        : m_answersHeaders(answersHeaders), m_sampleRate(sampleRate), m_frameCount(frameCount)
    {
    }
    bool ReadWaveHeader(const wxString&, int& sampleRate, int& frameCount) override
    {
        if (!m_answersHeaders)
            return false;
        sampleRate = m_sampleRate;
        frameCount = m_frameCount;
        return true;
    }
    void PreloadStroke(CCommonStroke&) override {}
    void ClearStrokeCache() override {}
    double EstimatePitch(CCommonStroke&) override { return 0; }
    CStrokeProxy* GetStrokeProxy(CCommonStroke&) override { return nullptr; }
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy&) override { return nullptr; }
    void DeleteStrokeProxy(CStrokeProxy*) override {}

  private:
    bool m_answersHeaders;
    int m_sampleRate;
    int m_frameCount;
};
