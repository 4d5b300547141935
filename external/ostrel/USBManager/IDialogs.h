#pragma once

class wxArrayString;
class wxString;

namespace Ostrel::USBManager
{
// The few questions the instrument manager asks the user, answered by the windows (the manager
// opens no window itself). GUI thread; each call is modal.
class IDialogs
{
  public:
    virtual ~IDialogs() = default;
    // A warning box (exclamation icon, OK).
    virtual void ShowWarning(const wxString& message, const wxString& caption) = 0;
    // An information box, with OK and Cancel when canCancel, else OK alone; true for OK.
    virtual bool AskInformation(const wxString& message, const wxString& caption, bool canCancel) = 0;
    // A file dialog for existing files ("%s files (%s)|%s" filter); true for OK with the paths.
    virtual bool ChooseFiles(const wxString& title, const wxString& filter, const wxString& startFolder,
                             bool isMultiple, wxArrayString& paths) = 0;
    // A question answered "Replace" or "Skip" (the default); true for "Replace".
    virtual bool AskReplace(const wxString& message, const wxString& caption) = 0;
    // A folder dialog; true for OK with the folder.
    virtual bool ChooseFolder(const wxString& message, const wxString& startFolder, wxString& folder) = 0;
    // Width of the text in pixels on the screen.
    virtual int GetTextWidth(const wxString& text) = 0;
};
} // namespace Ostrel::USBManager
