#pragma once

#include <wx/dialog.h>

class wxButton;

namespace Ostrel
{
// A message box built in code whose button labels the caller may change ("Replace" and "Download"
// instead of "Yes" and "No"). It answers with the toolkit's message-box identifiers.
class CDlgMsg : public wxDialog
{
  public:
    enum EButton : int
    {
        ButtonOK = 0,
        ButtonYes = 1,
        ButtonNo = 2,
        ButtonCancel = 3,
    };
    enum EButtonId : int
    {
        IdOK = 22222,
        IdYes = 22223,
        IdNo = 22224,
        IdCancel = 22225,
    };

    CDlgMsg(wxWindow* parent, const wxString& message, const wxString& caption, long style);

    // Nothing when the style did not ask for that button.
    void SetButtonLabel(int index, const wxString& label);
    wxButton* GetButton(int index) const;

  private:
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    int CloseResult() const;

    wxButton* m_buttons[4] = {};
    long m_style = 0;
};
} // namespace Ostrel
