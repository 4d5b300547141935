#pragma once

#include <wx/string.h>

#include <random>
#include <vector>

class CCommonStroke;
class CProjectDoc;
class CStrokeProxy;

// What "Apply Loop" does to each stroke, without a window: the reference stroke's loop or stop
// settings, read once, copied to one target stroke at a time. A long loop's length is varied at
// random, a loop or stop that does not fit a shorter stroke is moved, a short loop is fitted to each
// stroke by the automatic search; the notes of moved strokes and of strokes without a cycle time
// are kept for the report. The caller walks the strokes, shows progress and may stop between two
// strokes (every stroke is then either done or untouched). GUI thread only: the strokes are the
// document's.
class CLoopBatch
{
  public:
    // referenceProxy: the page's proxy of the reference stroke (positions in its samples);
    // variationPercent: the long loop's length variation (0 .. 99); seed 0 seeds from the device.
    CLoopBatch(const CStrokeProxy& referenceProxy, const CCommonStroke& reference, int variationPercent, unsigned seed);

    // Copies the settings to one stroke of the document; the reference itself is left alone. False
    // when no proxy could be made for the stroke (it is then untouched).
    bool Apply(CCommonStroke& target, const CProjectDoc& doc);

    const std::vector<wxString>& GetMoved() const { return m_moved; }
    const std::vector<wxString>& GetNoCycle() const { return m_noCycle; }
    // The report text; empty when no stroke was moved and every short loop found its cycle time.
    wxString GetReport() const;

  private:
    std::mt19937 m_random;
    std::uniform_int_distribution<int> m_variation{-50, 49};
    double m_v = 0;
    int m_referenceID = -1;
    bool m_isLoopOn = false;
    bool m_isShort = false;
    bool m_usesPitch = false;
    int m_cycles = 0;
    int m_shortCrossfade = 0;
    int m_curve = 0;
    int m_loopStart = 0;
    int m_loopLength = 0;
    int m_rate = 0;
    double m_keyFrequency = 0;
    int m_stop = 0;
    int m_fadeOut = 0;
    int m_crossfade = 0;
    std::vector<wxString> m_moved;
    std::vector<wxString> m_noCycle;
};
