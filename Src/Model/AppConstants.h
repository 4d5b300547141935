#pragma once

#include <wx/string.h>

// Key ranges and editing limits shared by the project model, the analysis operations and the views,
// and the product name and version text that a new project records as its creator.
class CAppConstants
{
  public:
    // Creates the single object; the main frame does so before any view exists.
    static void Create();
    static void Destroy();
    // The single object; null before Create and after Destroy.
    static CAppConstants* Get();

    int GetLowestNote() const { return m_lowestNote; }
    int GetHighestNote() const { return m_highestNote; }
    int GetInstrumentLowestKey() const { return m_instrumentLowestKey; }
    int GetInstrumentHighestKey() const { return m_instrumentHighestKey; }
    int GetZoneTopNoteOffset() const { return m_zoneTopNoteOffset; }
    // Replaced by the connected product's keyboard range; nothing restores the defaults.
    void SetInstrumentLowestKey(int key) { m_instrumentLowestKey = key; }
    void SetInstrumentHighestKey(int key) { m_instrumentHighestKey = key; }

    static int GetMaxZoneSpan() { return 24; }
    // Gain limits in dB and as linear factors (10^(+-9/20)).
    static double GetMaxGain() { return 9.0; }
    static double GetMinGain() { return -9.0; }
    static double GetMaxGainFactor();
    static double GetMinGainFactor();
    // Detune limits in cents.
    static int GetMaxDetune() { return 50; }
    static int GetMinDetune() { return -50; }
    static wxString GetProductName();
    static wxString GetVersionText();
    // The user's Documents folder as the standard paths report it.
    static wxString GetDocumentsDir();

  private:
    CAppConstants();

    int m_lowestNote;
    int m_highestNote;
    int m_instrumentLowestKey = 36;
    int m_instrumentHighestKey = 96;
    int m_zoneTopNoteOffset = 2;
};

// MIDI note number of a name such as "D#4" or "Bb3" (C4 = 60), or -1 when it holds no note letter.
// Only the last character is read as the octave.
int NoteNameToNumber(const wxString& name);
// Name of a MIDI note with sharps, e.g. 63 gives "D#4" and 0 gives "C-1".
wxString NoteNumberToName(int note);

inline bool KeyLess(int a, int b)
{
    return a < b;
}
inline bool KeyGreater(int a, int b)
{
    return b < a;
}
