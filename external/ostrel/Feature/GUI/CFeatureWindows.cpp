/*
 * Puts the features' questions on screen and turns the wxWidgets answers into plain values. Both
 * dialogs live on the stack for one modal call, over the program's top window, or over none when
 * there is no wxTheApp. The image list goes on to the bundle dialog as it is, null included.
 */
#include "Feature/GUI/CFeatureWindows.h"

#include "Feature/GUI/CDlgBundleDownload.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace Ostrel::Feature
{
int CFeatureWindows::Ask(const wxString& message, const wxString& title, bool withCancel, bool defaultNo, int icon)
{
    long style = (withCancel ? wxYES_NO | wxCANCEL : wxYES_NO) | (defaultNo ? wxNO_DEFAULT : wxYES_DEFAULT) |
                 (icon == IconWarning ? wxICON_WARNING : wxICON_QUESTION);
    wxMessageDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, message, title, style);
    switch (dialog.ShowModal())
    {
    case wxID_YES:
        return AnswerYes;
    case wxID_NO:
        return AnswerNo;
    default:
        return AnswerCancel;
    }
}

void CFeatureWindows::SetBusy(bool isBusy)
{
    // wxWidgets counts nested busy cursors, so each true needs its own false. The wxIsBusy check
    // ignores a false that comes when the count is already zero.
    if (isBusy)
        wxBeginBusyCursor();
    else if (wxIsBusy())
        wxEndBusyCursor();
}

bool CFeatureWindows::ChooseBundleDestination(const wxString& bundlePath, const CBundleFileList& files,
                                              Ostrel::FileManager::ICommandEx& command, int proposedBank,
                                              bool isReplacePreselected, int& bank, bool& isReplace)
{
    CDlgBundleDownload dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, bundlePath, files, command, proposedBank,
                              isReplacePreselected, m_images);
    // Any answer but "Download" leaves bank and isReplace as the caller set them.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    bank = dialog.GetSelectedBank();
    isReplace = dialog.IsReplaceSelected();
    return true;
}
} // namespace Ostrel::Feature
