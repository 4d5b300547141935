#include "Model/AudioAccess.h"

namespace
{
// Until the stroke audio classes are wired in, no WAVE header can be read and no proxy made.
class CDefaultAudioAccess : public IAudioAccess
{
public:
    bool ReadWaveHeader(const wxString&, int&, int&) override { return false; }
    void PreloadStroke(CCommonStroke&) override {}
    void ClearStrokeCache() override {}
    double EstimatePitch(CCommonStroke&) override { return 0.0; }
    CStrokeProxy* GetStrokeProxy(CCommonStroke&) override { return nullptr; }
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy&) override { return nullptr; }
    void DeleteStrokeProxy(CStrokeProxy*) override {}
};

CDefaultAudioAccess g_defaultAccess;
IAudioAccess* g_access = &g_defaultAccess;
} // namespace

IAudioAccess& GetAudioAccess()
{
    return *g_access;
}

void SetAudioAccess(IAudioAccess* access)
{
    g_access = access ? access : &g_defaultAccess;
}
