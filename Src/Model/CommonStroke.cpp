/*
 * Implements the stamping setters of a stroke: each stores one value and then marks the record
 * modified, even when the value is unchanged. None checks a range or adjusts a related field, so
 * callers keep positions, lengths and flags consistent themselves.
 */
#include "Model/CommonStroke.h"

void CCommonStroke::SetGlobalID(int id)
{
    m_globalID = id;
    MarkModified();
}

void CCommonStroke::SetFileID(int id)
{
    m_fileID = id;
    MarkModified();
}

void CCommonStroke::SetStrokeType(int type)
{
    m_strokeType = type;
    MarkModified();
}

// Independent of the region peak: setting either one leaves the other as it was.
void CCommonStroke::SetStrength(int strength)
{
    m_strength = strength;
    MarkModified();
}

void CCommonStroke::SetPitch(double pitch)
{
    m_pitch = pitch;
    MarkModified();
}

void CCommonStroke::SetShortLoopUsesPitch(bool uses)
{
    m_shortLoopUsesPitch = uses;
    MarkModified();
}

// The order of begin, start, stop and end is not enforced, so a region can be moved one edge at a
// time.
void CCommonStroke::SetBegin(double begin)
{
    m_begin = begin;
    MarkModified();
}

void CCommonStroke::SetEnd(double end)
{
    m_end = end;
    MarkModified();
}

void CCommonStroke::SetStart(double start)
{
    m_start = start;
    MarkModified();
}

void CCommonStroke::SetStartSecondary(double start)
{
    m_startSecondary = start;
    MarkModified();
}

void CCommonStroke::SetStop(double stop)
{
    m_stop = stop;
    MarkModified();
}

// Start and long length keep their values, which are -1 until set, so a caller enabling the loop
// supplies them too.
void CCommonStroke::SetLoopEnabled(bool enabled)
{
    m_loopEnabled = enabled;
    MarkModified();
}

void CCommonStroke::SetShortLoopEnabled(bool enabled)
{
    m_shortLoopEnabled = enabled;
    MarkModified();
}

void CCommonStroke::SetLoopLengthShort(double length)
{
    m_loopLengthShort = length;
    MarkModified();
}

void CCommonStroke::SetLoopXFadeShort(int percent)
{
    m_loopXFadeShort = percent;
    MarkModified();
}

void CCommonStroke::SetLoopLengthAdjustShort(double cents)
{
    m_loopLengthAdjustShort = cents;
    MarkModified();
}

// The short loop length is not recomputed from the new count.
void CCommonStroke::SetLoopCyclesShort(int cycles)
{
    m_loopCyclesShort = cycles;
    MarkModified();
}

void CCommonStroke::SetLoopStart(double start)
{
    m_loopStart = start;
    MarkModified();
}

void CCommonStroke::SetLoopLengthLong(double length)
{
    m_loopLengthLong = length;
    MarkModified();
}

// Leaves the separate decay-enabled flag alone.
void CCommonStroke::SetLoopDecay(float seconds)
{
    m_loopDecay = seconds;
    MarkModified();
}

void CCommonStroke::SetLoopXFadeLengthLong(double length)
{
    m_loopXFadeLengthLong = length;
    MarkModified();
}

void CCommonStroke::SetLoopCycle(int cycle)
{
    m_loopCycle = cycle;
    MarkModified();
}

void CCommonStroke::SetRelease(float release)
{
    m_release = release;
    MarkModified();
}

void CCommonStroke::SetFadeInLength(int seconds)
{
    m_fadeInLength = static_cast<float>(seconds);
    MarkModified();
}

void CCommonStroke::SetFadeOutLength(int frames)
{
    // Float holds every whole number up to 16,777,216; larger frame counts may be rounded.
    m_fadeOutLength = static_cast<float>(frames);
    MarkModified();
}

// Stamps the record although the peak itself is not stored in the project file.
void CCommonStroke::SetRegionPeak(float peak)
{
    m_regionPeak = peak;
    MarkModified();
}

void CCommonStroke::SetLoopXFModeLong(int mode)
{
    m_loopXFModeLong = mode;
    MarkModified();
}
