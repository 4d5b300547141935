/*
 * Holds the values, limits and text conversion of the spin controls without touching a window. The
 * models treat input beyond the limits differently: whole numbers and notes are refused, gains are
 * clamped. Each Enter parses first and then passes the number through SetValue, so typed input
 * obeys the same limits as a value set by code. TimeSpin keeps no state and converts between
 * frames and seconds from the rate it is given.
 */
#include "Views/Widgets/SpinModels.h"

#include "Model/AppConstants.h"
#include "Model/KeyRange.h"
#include "Views/Widgets/NumberText.h"

#include <cmath>
#include <cstdint>
#include <limits>

bool CIntSpinModel::SetValue(int v)
{
    if (v < m_min || v > m_max)
        return false;
    m_value = v;
    return true;
}

void CIntSpinModel::SetUnits(const wxString& units, bool spaced)
{
    m_units = units;
    m_isSpaced = spaced;
}

wxString CIntSpinModel::Format() const
{
    return wxString::Format(m_isSpaced ? "%d %s" : "%d%s", m_value, m_units);
}

bool CIntSpinModel::Parse(const wxString& text, int& value) const
{
    // The units are optional: "25 %", as Format writes it, and a bare "25" both give 25.
    return NumberText::ParseWholeNumber(NumberText::RemoveAll(NumberText::RemoveBlanks(text), m_units), value);
}

bool CIntSpinModel::Enter(const wxString& text)
{
    int value = 0;
    return Parse(text, value) && SetValue(value);
}

bool CIntSpinModel::Step(int direction)
{
    // In 64 bits, so that a step from near the end of the int range is refused rather than wrapping.
    const int64_t next = static_cast<int64_t>(m_value) + static_cast<int64_t>(direction) * m_step;
    // A step past a limit is refused, not shortened: from 98 with step 5 and maximum 100, the
    // value stays 98.
    if (next < m_min || next > m_max)
        return false;
    m_value = static_cast<int>(next);
    return true;
}

bool CGainSpinModel::SetValue(double dB)
{
    // NaN compares false with both limits and would slip through the clamping below; an infinite
    // value is clamped like any other.
    if (std::isnan(dB))
        return false;
    if (dB > m_max)
        dB = m_max;
    if (dB < m_min)
        dB = m_min;
    m_value = dB;
    return true;
}

double CGainSpinModel::GetGain() const
{
    return std::pow(10.0, m_value / 20.0);
}

bool CGainSpinModel::ShowGain(double factor)
{
    // The logarithm has no finite result for zero or a negative factor. A factor of 0.5 is stored
    // as about -6.02 dB, and only Format rounds it to "-6.0 dB".
    if (!std::isfinite(factor) || factor <= 0)
        return false;
    m_value = 20.0 * std::log10(factor);
    return true;
}

void CGainSpinModel::SetLimits(double min, double max)
{
    m_min = min;
    m_max = max;
}

wxString CGainSpinModel::Format() const
{
    return NumberText::FormatFixed(m_value, 1) + " dB";
}

bool CGainSpinModel::Parse(const wxString& text, double& dB)
{
    return NumberText::ParseDecimal(NumberText::RemoveAll(NumberText::RemoveBlanks(text), "dB"), dB);
}

bool CGainSpinModel::Enter(const wxString& text)
{
    double dB = 0;
    return Parse(text, dB) && SetValue(dB);
}

// The marked range starts as the full key range, so no note is marked at first. Members are
// initialised in declaration order, so the two limits must be declared before the marks that copy
// them.
CNoteSpinModel::CNoteSpinModel()
    : m_lowest(LowestKey()), m_highest(HighestKey()), m_markLow(m_lowest), m_markHigh(m_highest)
{
}

CNoteSpinModel::EChange CNoteSpinModel::SetNote(int note)
{
    // Tested before equality, so a held note that SetLimits has left outside is Refused, not
    // Unchanged.
    if (note < m_lowest || note > m_highest)
        return Refused;
    if (note == m_note)
        return Unchanged;
    const EChange change = note < m_note ? Down : Up;
    m_note = note;
    return change;
}

void CNoteSpinModel::SetLimits(int lowest, int highest)
{
    m_lowest = lowest;
    m_highest = highest;
}

void CNoteSpinModel::SetMarkedRange(int low, int high)
{
    m_markLow = low;
    m_markHigh = high;
}

wxString CNoteSpinModel::Format() const
{
    return NoteNumberToName(m_note);
}

bool CNoteSpinModel::IsCompleteName(const wxString& text)
{
    // Only counts characters: "F#" still waits for its octave, while "X9" passes as complete and
    // is left for NoteNameToNumber to reject.
    const bool hasAccidental = text.Find('#') != wxNOT_FOUND || text.Find('b') != wxNOT_FOUND;
    return text.length() == (hasAccidental ? 3u : 2u);
}

namespace TimeSpin
{
wxString Format(int frames, double rate)
{
    // Written as a negation so that a NaN rate is caught along with zero and negative ones. At a
    // rate of 44100, 22050 frames give "0.50s".
    if (!(rate > 0))
        return "n/a";
    return NumberText::FormatFixed(frames / rate, 2) + "s";
}

bool Parse(const wxString& text, double rate, int& frames)
{
    double seconds = 0;
    if (!(rate > 0) || !NumberText::ParseDecimal(NumberText::RemoveAll(NumberText::RemoveBlanks(text), "s"), seconds))
        return false;
    const double value = std::trunc(rate * seconds);
    // Checked while still a double, because converting a number beyond the int range is undefined.
    // Fractions of a frame are cut off: 0.5 s at 11025 is 5512.5 and gives 5512.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    frames = static_cast<int>(value);
    return true;
}

int Step(int frames, double rate, int direction)
{
    if (!(rate > 0))
        return frames;
    const double value = std::trunc(frames + direction * StepSeconds * rate);
    // A step that leaves the int range keeps the old frame count.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return frames;
    return static_cast<int>(value);
}
} // namespace TimeSpin
