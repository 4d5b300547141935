/*
 * Holds the process-wide key ranges and limits behind a create/destroy pair, and converts between
 * note names and MIDI numbers. The constructor derives its note limits by parsing names, so "F0"
 * becomes 17 and "C8" becomes 108. Pointers obtained from Get dangle after Destroy.
 */
#include "Model/AppConstants.h"

#include <wx/stdpaths.h>

#include <cmath>

namespace
{
CAppConstants* g_appConstants = nullptr;

// One entry per semitone from C; the sharpened notes repeat the letter below them.
constexpr char NoteLetters[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};

constexpr double ProgramVersion = 2.28;
constexpr int ProgramBuild = 136;
} // namespace

CAppConstants::CAppConstants() : m_lowestNote(NoteNameToNumber("F0")), m_highestNote(NoteNameToNumber("C8")) {}

void CAppConstants::Create()
{
    // A second call keeps the existing object, along with any instrument keys already set on it.
    if (!g_appConstants)
        g_appConstants = new CAppConstants();
}

void CAppConstants::Destroy()
{
    delete g_appConstants;
    g_appConstants = nullptr;
}

CAppConstants* CAppConstants::Get()
{
    return g_appConstants;
}

double CAppConstants::GetMaxGainFactor()
{
    return std::pow(10.0, 0.45);
}

double CAppConstants::GetMinGainFactor()
{
    return std::pow(10.0, -0.45);
}

wxString CAppConstants::GetProductName()
{
    return "Velloria";
}

wxString CAppConstants::GetVersionText()
{
    // Formatted by hand so that no locale turns the point into a comma.
    const int hundredths = static_cast<int>(std::lround(ProgramVersion * 100));
    // Rounding matters because 2.28 has no exact binary form; 228 then splits into 2 and 28,
    // giving "v2.28_b136".
    return wxString::Format("v%d.%02d_b%d", hundredths / 100, hundredths % 100, ProgramBuild);
}

wxString CAppConstants::GetDocumentsDir()
{
    return wxStandardPaths::Get().GetDocumentsDir();
}

int NoteNameToNumber(const wxString& name)
{
    const wxString upper = name.Upper();
    int pitchClass = -1;
    for (int i = 0; i < 12; ++i)
        if (upper.Find(NoteLetters[i]) != wxNOT_FOUND)
        {
            pitchClass = i;
            break;
        }
    // Leaving here also keeps Last from being called on an empty name.
    if (pitchClass < 0)
        return -1;
    const wxUniChar last = name.Last();
    const int octave = (last >= '0' && last <= '9') ? static_cast<int>(last.GetValue() - '0') : 0;
    // The added 12 puts C-1 at 0, so C4 is 0 + 48 + 12 = 60.
    int note = pitchClass + 12 * octave + 12;
    if (name.Find('#') != wxNOT_FOUND)
        ++note;
    // Searched in the original spelling, since upper case would hide the flat sign: "Bb3" gives 11
    // + 36 + 12 - 1 = 58.
    if (name.Find('b') != wxNOT_FOUND)
        --note;
    return note;
}

wxString NoteNumberToName(int note)
{
    // Floor division so that negative notes still name a letter and an octave.
    const int pitchClass = ((note % 12) + 12) % 12;
    // Taking off the pitch class first makes the division exact: -1 gives (-1 - 11) / 12 - 1 = -2,
    // hence "B-2".
    const int octave = (note - pitchClass) / 12 - 1;
    wxString name(NoteLetters[pitchClass]);
    if (pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10)
        name += '#';
    name << octave;
    return name;
}
