/*
 * Loads the progress strip from its layout and turns a running operation's reports into gauge,
 * status text and a cancel answer. SetPercent and Update set the gauge, let pending events run
 * when yield is on, and then return m_isCancelled, so a Cancel press handled during that yield is
 * seen by the very same call. EnableCancel begins a cycle by clearing the flag. SetBusy holds the
 * mouse capture, which sends clicks to the panel instead of the button; OnLeftDown therefore tests
 * the button's rectangle itself.
 */
#include "Views/GlobalProgress.h"

#include "Views/AppServices.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(CGlobalProgress, CPnlCustomBase);

// clang-format off
wxBEGIN_EVENT_TABLE(CGlobalProgress, CPnlCustomBase)
    EVT_BUTTON(XRCID("ID_BUTTON_GLOBALPROGRESS_CANCEL"), CGlobalProgress::OnCancel)
    EVT_BUTTON(XRCID("ID_BUTTON_GLOBALPROGRESS_ENCODE"), CGlobalProgress::OnEncode)
    EVT_LEFT_DOWN(CGlobalProgress::OnLeftDown)
    EVT_MOTION(CGlobalProgress::OnMouseMove)
    EVT_MOUSE_CAPTURE_LOST(CGlobalProgress::OnCaptureLost)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
// The connection label is widened by this much beyond its layout size.
constexpr int ConnectionLabelExtraWidth = 40;
} // namespace

CGlobalProgress::~CGlobalProgress()
{
    // wxWidgets requires a window to give up the capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
}

bool CGlobalProgress::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    m_statusText = nullptr;
    m_gauge = nullptr;
    m_isBusy = m_isCancelled = m_isYieldOn = false;
    CreateControls(parent);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

void CGlobalProgress::CreateControls(wxWindow* parent)
{
    // LoadPanel fills this existing object instead of creating a new one. A failure is only
    // logged, so the control pointers can stay null, and each use tests its pointer.
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_DIALOG_PROGRESS"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    m_statusText = XRCCTRL(*this, "wxID_TEXT_GLOBAL", wxStaticText);
    if (!m_statusText)
        m_statusText = dynamic_cast<wxStaticText*>(AttachUnknownControl(this, "wxStaticText", "wxID_TEXT_GLOBAL"));
    m_gauge = XRCCTRL(*this, "ID_GAUGE_GLOBAL", wxGauge);
    if (!m_gauge)
        m_gauge = dynamic_cast<wxGauge*>(AttachUnknownControl(this, "wxGauge", "ID_GAUGE_GLOBAL"));
    m_cancelButton = XRCCTRL(*this, "ID_BUTTON_GLOBALPROGRESS_CANCEL", wxButton);
    if (!m_cancelButton)
        m_cancelButton =
            dynamic_cast<wxButton*>(AttachUnknownControl(this, "wxButton", "ID_BUTTON_GLOBALPROGRESS_CANCEL"));
    m_connectionLabel = XRCCTRL(*this, "wxID_STATIC_CONNECTED", wxStaticText);
    if (!m_connectionLabel)
        m_connectionLabel =
            dynamic_cast<wxStaticText*>(AttachUnknownControl(this, "wxStaticText", "wxID_STATIC_CONNECTED"));
    if (m_connectionLabel)
    {
        const wxSize size = m_connectionLabel->GetSize();
        const wxSize wider(size.x + ConnectionLabelExtraWidth, size.y);
        // The minimum size is raised along with the size, because Layout() below would otherwise
        // be free to shrink the label again. A label 100 wide becomes 140.
        m_connectionLabel->SetMinSize(wider);
        m_connectionLabel->SetSize(wider);
    }
    SetConnectionText("Connected: ----");
    Layout();
}

void CGlobalProgress::SetLabel(const wxString& text)
{
    if (m_statusText)
        m_statusText->SetLabel(text);
}

wxString CGlobalProgress::GetLabel() const
{
    return m_statusText ? m_statusText->GetLabel() : wxString();
}

bool CGlobalProgress::YieldIfAsked()
{
    // A handler run by the yield may itself report progress and come back here; m_isYielding stops
    // that nested call from yielding again.
    if (!m_isYieldOn || m_isYielding)
        return false;
    m_isYielding = true;
    wxTheApp->Yield(true);
    m_isYielding = false;
    return true;
}

bool CGlobalProgress::SetPercent(int percent)
{
    if (m_gauge)
        m_gauge->SetValue(percent);
    // The yield comes before the flag is read, so that a Cancel press waiting in the queue counts
    // at once.
    YieldIfAsked();
    return m_isCancelled;
}

void CGlobalProgress::SetConnectionText(const wxString& text)
{
    if (m_connectionLabel)
        m_connectionLabel->SetLabel(text);
}

void CGlobalProgress::SetInstrumentSize(const wxString& text)
{
    GetAppServices().SetInstrumentSize(text);
}

void CGlobalProgress::SetBusy(bool busy)
{
    m_isBusy = busy;
    if (busy)
    {
        // A window may not capture the mouse twice, so a repeated SetBusy(true) changes nothing
        // and one SetBusy(false) is enough to release it.
        if (!HasCapture())
            CaptureMouse();
    }
    else if (HasCapture())
        ReleaseMouse();
}

void CGlobalProgress::SetText(const wxString& text)
{
    SetLabel(text);
}

void CGlobalProgress::ShowError(const wxString&, const wxString&)
{
    // The manager's errors reach the user through the main window.
}

void CGlobalProgress::EnableCancel(bool enable)
{
    // The flag is cleared when disabling too, so a caller must read IsCancelled before it calls
    // EnableCancel(false).
    m_isCancelled = false;
    if (m_cancelButton)
        m_cancelButton->Enable(enable);
}

void CGlobalProgress::OnFilesChanged(int) {}

bool CGlobalProgress::Update(double& percent)
{
    // 99.9 shows as 99. The caller's value is left unchanged.
    if (m_gauge)
        m_gauge->SetValue(static_cast<int>(percent));
    YieldIfAsked();
    return m_isCancelled;
}

void CGlobalProgress::OnCancel(wxCommandEvent&)
{
    m_isCancelled = true;
    if (m_cancelButton)
        m_cancelButton->Disable();
}

void CGlobalProgress::OnEncode(wxCommandEvent& event)
{
    // Skipping lets the click travel on to the parent windows; the strip does nothing with it.
    event.Skip();
}

bool CGlobalProgress::IsOverCancel(const wxPoint& pos) const
{
    if (!m_cancelButton)
        return false;
    // The button's position is relative to its parent and the mouse position to this panel, so the
    // two match only while the button is a direct child of the panel.
    const wxRect button(m_cancelButton->GetPosition(), m_cancelButton->GetSize());
    return pos.x >= button.GetLeft() && pos.x <= button.GetLeft() + button.GetWidth() && pos.y >= button.GetTop() &&
           pos.y <= button.GetTop() + button.GetHeight();
}

void CGlobalProgress::OnMouseMove(wxMouseEvent& event)
{
    if (m_isBusy && m_cancelButton && m_cancelButton->IsEnabled())
        GetAppServices().SetCursor(IsOverCancel(event.GetPosition()) ? *wxSTANDARD_CURSOR : *wxHOURGLASS_CURSOR);
    event.Skip();
}

void CGlobalProgress::OnLeftDown(wxMouseEvent& event)
{
    if (m_isBusy && m_cancelButton && m_cancelButton->IsEnabled() && IsOverCancel(event.GetPosition()))
    {
        // Has the same effect as OnCancel, for a click that the capture kept from the button.
        m_isCancelled = true;
        m_cancelButton->Disable();
    }
    event.Skip();
}

void CGlobalProgress::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Another window (a dialog) took the pointer; the panel stays busy until SetBusy(false).
}
