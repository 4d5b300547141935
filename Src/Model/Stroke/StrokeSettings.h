#pragma once

class CCommonStroke;

// The settings of a stroke that its rendering reads, with the rates derived from them: a plain copy
// taken on the GUI thread, so that the audio thread never reads the stroke record itself.
struct SStrokeSettings
{
    // Positions and lengths in file frames, as in CCommonStroke.
    double begin = 0;
    double end = 0;
    double start = 0;
    double startSecondary = 0;
    double stop = 0;
    double loopStart = -1;
    double loopLengthLong = -1;
    double loopLengthShort = 0;
    double loopXFadeLengthLong = 0;
    double loopLengthAdjustShort = 0; // cents
    float fadeOutLength = 0;          // file frames
    float fadeInLength = 0;           // seconds
    float loopDecay = -1;             // seconds to fall to 0.01
    float loopOffset[2] = {0, 0};
    int loopXFadeShort = 0; // percent of the short loop
    int loopXFModeLong = 0;
    int strokeType = 0;
    bool loopEnabled = false;
    bool shortLoopEnabled = false;
    // Derived rates (CStrokeBuffer::UpdateRate).
    int outputRate = 35002;   // output samples per second
    double rateFactor = 1.0;  // file frames per output sample
    double decayFactor = 1.0; // level factor per output sample inside the loop
};

// Copies the stroke's fields; the rates are left as they are.
void CopyStrokeFields(const CCommonStroke& stroke, SStrokeSettings& settings);
