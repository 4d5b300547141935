#pragma once

#include <wx/string.h>

// The arithmetic of the spin controls, apart from their windows: what each control holds, how it
// shows it, what typed text it accepts and how a press of its arrows changes it. The controls are
// thin windows over these; tests use them without a display.
//
// Every model can also show a value that the document holds outside the field's own limits (a
// project may hold such a value): it is shown as it is, and IsOutOfRange says that the field marks
// it, instead of the field showing a value the document does not hold.

// A whole number with a units text ("25 %", "1 semi", "0 cent").
class CIntSpinModel
{
  public:
    // Stores v when it lies within the limits; false (nothing changes) otherwise.
    bool SetValue(int v);
    // Shows a value the document holds, inside the limits or not.
    void ShowValue(int v) { m_value = v; }
    int GetValue() const { return m_value; }
    // A limit; the value already held is not compared with it.
    void SetMin(int min) { m_min = min; }
    void SetMax(int max) { m_max = max; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    void SetStep(int step) { m_step = step; }
    // `spaced` puts a blank between number and units.
    void SetUnits(const wxString& units, bool spaced);
    bool IsOutOfRange() const { return m_value < m_min || m_value > m_max; }

    // "%d %s" when spaced, else "%d%s".
    wxString Format() const;
    // Typed text: blanks and the units removed, then a whole number; false when it is none.
    bool Parse(const wxString& text, int& value) const;
    // Typed text and Enter: true when it parsed and SetValue took it.
    bool Enter(const wxString& text);
    // One press: value +/- step when that lies within the limits (a step that would pass a limit is
    // refused, not clamped); true when the value changed.
    bool StepUp() { return Step(+1); }
    bool StepDown() { return Step(-1); }

  private:
    bool Step(int direction);

    int m_value = 1;
    int m_min = -100;
    int m_max = 100;
    int m_step = 1;
    wxString m_units;
    bool m_isSpaced = false;
};

// A gain in dB, shown "%.1f dB"; the document holds it as a linear factor.
class CGainSpinModel
{
  public:
    // The single-precision 0.1 held as a double, so that 90 presses from 0 dB end at 9.0 after the
    // last one is clamped.
    static constexpr double DefaultStep = static_cast<double>(0.1f);

    // Clamps into the limits and stores; a value that is not a number is refused (false).
    bool SetValue(double dB);
    double GetValue() const { return m_value; }
    // 10^(value / 20).
    double GetGain() const;
    // Shows a factor the document holds, unclamped; a factor that is not a positive finite number is
    // refused (false) and the value stays.
    bool ShowGain(double factor);
    void SetLimits(double min, double max);
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    void SetStep(double step) { m_step = step; }
    bool IsOutOfRange() const { return m_value < m_min || m_value > m_max; }

    wxString Format() const;
    // Typed text: blanks and "dB" removed, then a finite decimal number; false when it is none.
    static bool Parse(const wxString& text, double& dB);
    // Typed text and Enter: true when it parsed (the value is then clamped and stored).
    bool Enter(const wxString& text);
    // One press: value +/- step, clamped. Always reports a change, also at a limit.
    void StepUp() { SetValue(m_value + m_step); }
    void StepDown() { SetValue(m_value - m_step); }

  private:
    double m_value = 0;
    double m_step = DefaultStep;
    double m_min = -9.0;
    double m_max = 9.0;
};

// A key shown by its note name; notes outside the editor's keys are refused. The instrument's keys
// can be given as the marked range: a note outside it is shown, marked.
class CNoteSpinModel
{
  public:
    enum EChange
    {
        Refused,   // outside the editor's keys; the note stays
        Unchanged, // the note it already held
        Up,        // a higher note
        Down,      // a lower note
    };

    CNoteSpinModel();

    EChange SetNote(int note);
    int GetNote() const { return m_note; }
    // The editor's keys (17 and 108 unless told otherwise).
    void SetLimits(int lowest, int highest);
    int GetLowest() const { return m_lowest; }
    int GetHighest() const { return m_highest; }
    // The keys that are not marked (the editor's keys until set).
    void SetMarkedRange(int low, int high);
    int GetMarkLow() const { return m_markLow; }
    int GetMarkHigh() const { return m_markHigh; }
    bool IsOutOfRange() const { return m_note < m_markLow || m_note > m_markHigh; }

    wxString Format() const;
    // A typed text is a complete note name when it has 3 characters with an accidental ("#" or a
    // lower-case "b") or 2 without.
    static bool IsCompleteName(const wxString& text);

  private:
    int m_note = 36;
    int m_lowest;
    int m_highest;
    int m_markLow;
    int m_markHigh;
};

// A position in frames shown as seconds ("%.2fs"), moved by 0.05 s a press. Without a rate (0 or
// below) there is nothing to show or move.
namespace TimeSpin
{
constexpr double StepSeconds = 0.05;
// "%.2fs" of frames / rate; "n/a" without a rate.
wxString Format(int frames, double rate);
// Typed seconds: blanks and every "s" removed, then a finite decimal number; frames =
// trunc(rate x seconds). False when it is no number, there is no rate, or the frames do not fit.
bool Parse(const wxString& text, double rate, int& frames);
// trunc(frames + direction x 0.05 x rate), direction +1 or -1; the frames unchanged without a rate.
int Step(int frames, double rate, int direction);
} // namespace TimeSpin
