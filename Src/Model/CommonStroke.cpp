#include "Model/CommonStroke.h"

CCommonStroke::CCommonStroke(const CCommonStroke& other) : CCommonStroke()
{
    // Copy every value, then restart the count: the copy is a new object with one holder.
    CProjectRecord::operator=(other);
    m_loopLengthAdjustShort = other.m_loopLengthAdjustShort;
    m_loopCycle = other.m_loopCycle;
    m_loopEnabled = other.m_loopEnabled;
    m_shortLoopEnabled = other.m_shortLoopEnabled;
    m_regionPeak = other.m_regionPeak;
    m_start = other.m_start;
    m_startSecondary = other.m_startSecondary;
    m_stop = other.m_stop;
    m_begin = other.m_begin;
    m_end = other.m_end;
    m_fileID = other.m_fileID;
    m_layer = other.m_layer;
    m_strength = other.m_strength;
    m_strokeType = other.m_strokeType;
    m_loopDetune = other.m_loopDetune;
    m_loopStart = other.m_loopStart;
    m_loopLengthLong = other.m_loopLengthLong;
    m_loopLengthShort = other.m_loopLengthShort;
    m_loopCyclesShort = other.m_loopCyclesShort;
    m_loopDecay = other.m_loopDecay;
    m_release = other.m_release;
    m_fadeInLength = other.m_fadeInLength;
    m_fadeOutLength = other.m_fadeOutLength;
    m_loopDecayEnabled = other.m_loopDecayEnabled;
    m_globalID = other.m_globalID;
    m_fileSampleRate = other.m_fileSampleRate;
    m_loopXFadeLengthLong = other.m_loopXFadeLengthLong;
    m_loopXFadeShort = other.m_loopXFadeShort;
    m_loopXFModeLong = other.m_loopXFModeLong;
    m_pitch = other.m_pitch;
    m_shortLoopUsesPitch = other.m_shortLoopUsesPitch;
    m_peakLevel = other.m_peakLevel;
    m_skipAttackStart = other.m_skipAttackStart;
    m_loopOffset[0] = other.m_loopOffset[0];
    m_loopOffset[1] = other.m_loopOffset[1];
    m_refCount = 1;
}

void CCommonStroke::Release()
{
    if (--m_refCount <= 0)
        delete this;
}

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
    m_fadeOutLength = static_cast<float>(frames);
    MarkModified();
}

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
