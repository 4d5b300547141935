#pragma once

#include <wx/string.h>

#include <cstdint>

// Options of one import run, filled by the import view and copied into the adder and importers.
struct SImportOptions
{
    uint8_t m_useFileName = 0;  // take the note from the file name
    int32_t m_nameMode = 0;     // 1: the name ends in a MIDI note number; otherwise in a note name
    int32_t m_importerType = 0; // 0, 1: WAV; 2: SECT; 3: WAV after the file check
    int32_t m_assignMode = 0;   // 0: add the file only; 1: one stroke per file; else one per sound found
    int32_t m_continuous = 0;   // 1: each stroke runs on up to the next one
    uint8_t m_multiVelocity = 0;
    int32_t m_startNote = 60; // key of the first stroke when the name gives none
    int32_t m_interval = 1;   // key step from one stroke of a file to the next
    int32_t m_thresholdDb = -45;
    int32_t m_loopPercent = 50; // loop length in percent of the stroke length
    int32_t m_audioFileId = -1; // -1: find or add the file by its path
    int32_t m_strokeType = 0;
    wxString m_notePattern; // empty: the built-in pattern
};

// Progress of an import run; implemented by the import view.
class IImportProgress
{
  public:
    virtual ~IImportProgress() = default;
    // False when the user cancelled.
    virtual bool SetPercent(int percent) = 0;
    virtual void SetText(const wxString& text) = 0;
};

// The message boxes of an import run; implemented by the import view, faked by tests. The boxes
// are modal over the application's top window with an OK button.
class IImportNotifier
{
  public:
    virtual ~IImportNotifier() = default;
    virtual void ShowError(const wxString& text, const wxString& caption) = 0;
    virtual void ShowInformation(const wxString& text, const wxString& caption) = 0;
};
