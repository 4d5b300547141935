#pragma once

#include <wx/string.h>

// What the project commands need from the windows: the UI lock, progress, the window title, message
// boxes and file dialogs. The main window implements it; tests fake it. GUI thread only.
class IProjectCommandsUI
{
  public:
    enum EAnswer
    {
        AnswerYes,
        AnswerNo,
        AnswerCancel,
    };

    virtual ~IProjectCommandsUI() = default;

    // Busy cursor and UI lock around a long operation.
    virtual void EnableUI(bool enable) = 0;
    // Gauge in percent; may let pending events run.
    virtual void SetPercent(int percent) = 0;
    virtual void SetTitle(const wxString& title) = 0;
    // Modal boxes with an OK button and the error or information icon.
    virtual void ShowError(const wxString& message, const wxString& caption) = 0;
    virtual void ShowInformation(const wxString& message, const wxString& caption) = 0;
    // Modal box with Yes, No and Cancel and the question icon; closing it is Cancel.
    virtual EAnswer AskYesNoCancel(const wxString& message, const wxString& caption) = 0;
    // Modal box with the warning icon and the buttons "Keep" (the default: Enter, Escape and closing
    // the box keep) and "Remove"; true only when the user chose "Remove".
    virtual bool AskKeepOrRemove(const wxString& message, const wxString& caption) = 0;
    // File dialogs; false when cancelled. `filter` is "description|pattern".
    virtual bool ChooseFileToOpen(const wxString& message, const wxString& folder, const wxString& filter,
                                  wxString& path) = 0;
    virtual bool ChooseFileToSave(const wxString& message, const wxString& folder, const wxString& name,
                                  const wxString& filter, wxString& path) = 0;
    // A file that must exist, proposed by folder and name.
    virtual bool ChooseExistingFile(const wxString& message, const wxString& folder, const wxString& name,
                                    const wxString& filter, wxString& path) = 0;
};
