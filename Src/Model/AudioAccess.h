#pragma once

#include <wx/string.h>

class CCommonStroke;
class CStrokeProxy;

// What the project model needs of the audio: the WAVE header, the stroke cache, the pitch estimate
// and stroke proxies. The process uses the implementation over the stroke cache and the WAVE reader;
// tests put in their own.
class IAudioAccess
{
  public:
    virtual ~IAudioAccess() = default;
    // Sample rate and frame count from the file's WAVE header; false when it does not open as WAVE.
    [[nodiscard]] virtual bool ReadWaveHeader(const wxString& path, int& sampleRate, int& frameCount) = 0;
    // Makes sure that the stroke cache holds a loaded proxy of the stroke.
    virtual void PreloadStroke(CCommonStroke& stroke) = 0;
    // The same when the caller knows the full path of the stroke's audio file already: loading many
    // strokes of a file then looks the file up once, not once a stroke.
    virtual void PreloadStrokeFromPath(CCommonStroke& stroke, const wxString&) { PreloadStroke(stroke); }
    virtual void ClearStrokeCache() = 0;
    // Fundamental frequency in Hz estimated from the stroke's audio; 0 when none was found.
    virtual double EstimatePitch(CCommonStroke& stroke) = 0;
    // A new proxy of the stroke, owned by the caller; null when none can be made.
    virtual CStrokeProxy* GetStrokeProxy(CCommonStroke& stroke) = 0;
    // A new copy of a proxy, sharing its audio; owned by the caller.
    virtual CStrokeProxy* CopyStrokeProxy(const CStrokeProxy& proxy) = 0;
    virtual void DeleteStrokeProxy(CStrokeProxy* proxy) = 0;
};

IAudioAccess& GetAudioAccess();
// Replaces the process's audio access (not owned; must outlive its use); null restores the default.
void SetAudioAccess(IAudioAccess* access);
