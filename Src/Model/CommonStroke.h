#pragma once

#include "Model/ProjectRecord.h"

#include <cassert>
#include <memory>

// One sample region of an audio file. Positions and lengths are in sample frames of that file
// unless a field says otherwise. Held by std::shared_ptr: its common zone (or, for the whole-file
// stroke, its audio file) holds it, and so does every stroke proxy made of it, because a page may go on
// playing or showing a stroke that was removed from the document meanwhile. Whoever is handed a plain
// pointer borrows; a proxy takes its own share with shared_from_this, so every stroke is made by
// std::make_shared. Fields are public so that the project file readers can fill them; every other
// writer uses the stamping setters.
class CCommonStroke : public CProjectRecord, public std::enable_shared_from_this<CCommonStroke>
{
  public:
    CCommonStroke() = default;
    // A copy takes every field, head included; it is a new stroke that nobody shares yet.
    CCommonStroke(const CCommonStroke& other) = default;
    CCommonStroke& operator=(const CCommonStroke&) = delete;

    double GetLoopLengthAdjustShort() const { return m_loopLengthAdjustShort; }
    int GetLoopCycle() const { return m_loopCycle; }
    bool GetLoopEnabled() const { return m_loopEnabled; }
    bool GetShortLoopEnabled() const { return m_shortLoopEnabled; }
    float GetRegionPeak() const { return m_regionPeak; }
    double GetStart() const { return m_start; }
    double GetStartSecondary() const { return m_startSecondary; }
    double GetStop() const { return m_stop; }
    double GetBegin() const { return m_begin; }
    double GetEnd() const { return m_end; }
    int GetFileID() const { return m_fileID; }
    int GetLayer() const { return m_layer; }
    int GetStrength() const { return m_strength; }
    int GetStrokeType() const { return m_strokeType; }
    int GetLoopDetune() const { return m_loopDetune; }
    double GetLoopStart() const { return m_loopStart; }
    double GetLoopLengthLong() const { return m_loopLengthLong; }
    double GetLoopLengthShort() const { return m_loopLengthShort; }
    int GetLoopCyclesShort() const { return m_loopCyclesShort; }
    float GetLoopDecay() const { return m_loopDecay; }
    float GetRelease() const { return m_release; }
    float GetFadeInLength() const { return m_fadeInLength; }
    float GetFadeOutLength() const { return m_fadeOutLength; }
    bool GetLoopDecayEnabled() const { return m_loopDecayEnabled; }
    int GetGlobalID() const { return m_globalID; }
    int GetFileSampleRate() const { return m_fileSampleRate; }
    double GetLoopXFadeLengthLong() const { return m_loopXFadeLengthLong; }
    int GetLoopXFadeShort() const { return m_loopXFadeShort; }
    int GetLoopXFModeLong() const { return m_loopXFModeLong; }
    double GetPitch() const { return m_pitch; }
    bool GetShortLoopUsesPitch() const { return m_shortLoopUsesPitch; }
    float GetPeakLevel() const { return m_peakLevel; }
    // channel: 0 or 1, the caller's part (asserted in debug builds).
    float GetLoopOffset(int channel) const
    {
        assert(channel >= 0 && channel < 2);
        return m_loopOffset[channel];
    }
    double GetSkipAttackStart() const { return m_skipAttackStart; }

    // Setters that store and stamp.
    void SetGlobalID(int id);
    void SetFileID(int id);
    void SetStrokeType(int type);
    void SetStrength(int strength);
    void SetPitch(double pitch);
    void SetShortLoopUsesPitch(bool uses);
    void SetBegin(double begin);
    void SetEnd(double end);
    void SetStart(double start);
    void SetStartSecondary(double start);
    void SetStop(double stop);
    void SetLoopEnabled(bool enabled);
    void SetShortLoopEnabled(bool enabled);
    void SetLoopLengthShort(double length);
    void SetLoopXFadeShort(int percent);
    void SetLoopLengthAdjustShort(double cents);
    void SetLoopCyclesShort(int cycles);
    void SetLoopStart(double start);
    void SetLoopLengthLong(double length);
    void SetLoopDecay(float seconds);
    void SetLoopXFadeLengthLong(double length);
    void SetLoopCycle(int cycle);
    void SetRelease(float release);
    // Both lengths are given as whole numbers and kept as float.
    void SetFadeInLength(int seconds);
    void SetFadeOutLength(int frames);
    void SetRegionPeak(float peak);
    void SetLoopXFModeLong(int mode);

    // Run-time values kept for the stroke access; not stamped, not stored in the project file.
    void SetFileSampleRate(int rate) { m_fileSampleRate = rate; }
    void SetPeakLevel(float level) { m_peakLevel = level; }
    void SetLoopOffset(int channel, float offset)
    {
        assert(channel >= 0 && channel < 2);
        m_loopOffset[channel] = offset;
    }
    void SetSkipAttackStart(double position) { m_skipAttackStart = position; }
    void SetLayer(int layer) { m_layer = layer; }

    double m_loopLengthAdjustShort = 0; // cents
    int m_loopCycle = 0;
    bool m_loopEnabled = false;
    bool m_shortLoopEnabled = false;
    float m_regionPeak = 0; // not stored
    double m_start = 0;
    double m_startSecondary = 0; // skip-attack start
    double m_stop = 0;
    double m_begin = 0;
    double m_end = 0;
    int m_fileID = -1;
    int m_layer = 0;      // position in its zone, 0 = strongest; not stored
    int m_strength = -1;  // thousandths of a decibel of the region peak; -1 = unknown
    int m_strokeType = 0; // 0, 1 or 2; 2 fades in
    int m_loopDetune = 0;
    double m_loopStart = -1;
    double m_loopLengthLong = -1;
    double m_loopLengthShort = 0;
    int m_loopCyclesShort = 1;
    float m_loopDecay = -1; // seconds to fall to 0.01 of the level
    float m_release = -1;
    float m_fadeInLength = 1000;  // seconds
    float m_fadeOutLength = 1000; // frames
    bool m_loopDecayEnabled = false;
    int m_globalID = -1;
    int m_fileSampleRate = -1; // not stored
    double m_loopXFadeLengthLong = 4410;
    int m_loopXFadeShort = 10; // percent of the short loop
    int m_loopXFModeLong = 0;  // 0 linear, 1 and 2 logarithmic
    double m_pitch = -1;       // Hz; -1 = not estimated
    bool m_shortLoopUsesPitch = true;
    float m_peakLevel = -1;         // not stored
    float m_loopOffset[2] = {0, 0}; // not stored
    double m_skipAttackStart = -1;  // not stored
};
