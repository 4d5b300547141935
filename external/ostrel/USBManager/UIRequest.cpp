/*
 * Maps each display request to a table row holding the call to make, the failure text and whether
 * the runner may go on at once. Execute and IsComplete index the same row by the request's value,
 * so table and enum must change together.
 */
#include "USBManager/UIRequest.h"

#include "UIManager/UIManager.h"

namespace Ostrel::USBManager
{
namespace
{
using Ostrel::UIManager::ICommand;

struct SUIRequestRow
{
    int (*m_send)(ICommand& ui, const wxString& text);
    const char* m_failure;
    bool m_isComplete;
};

// In the order of CUIRequest::ERequest.
const SUIRequestRow UIRequestRows[] = {
    {[](ICommand& ui, const wxString&) { return ui.Info(); }, "Unable to execute UIInfo", false},
    {[](ICommand& ui, const wxString&) { return ui.Begin(); }, "Unable to execute UIBegin", false},
    {[](ICommand& ui, const wxString&) { return ui.End(); }, "Unable to execute UIEnd", false},
    {[](ICommand& ui, const wxString& text) { return ui.Text(text); }, "Unable to execute UIReqText", true},
    {[](ICommand& ui, const wxString&) { return ui.Shutdown(); }, "Unable to execute UIShutdown", true},
};
} // namespace

int CUIRequest::Execute()
{
    if (!m_ui)
    {
        SetFailure("UIManager is null");
        return 1;
    }
    // Text has the value 3 and picks the fourth row, the only one that passes m_text on.
    const SUIRequestRow& row = UIRequestRows[m_request];
    const int result = row.m_send(*m_ui, m_text);
    if (result != 0)
        SetFailure(row.m_failure);
    return result;
}

bool CUIRequest::IsComplete() const
{
    return UIRequestRows[m_request].m_isComplete;
}
} // namespace Ostrel::USBManager
