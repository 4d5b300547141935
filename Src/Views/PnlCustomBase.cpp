#include "Views/PnlCustomBase.h"

#include <wx/filename.h>

wxIMPLEMENT_DYNAMIC_CLASS(CPnlCustomBase, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CPnlCustomBaseXmlHandler, wxXmlResourceHandler);

bool CPnlCustomBase::Create(wxWindow*, wxWindowID, const wxPoint&, const wxSize&, long)
{
    return true;
}

CPnlCustomBaseXmlHandler::CPnlCustomBaseXmlHandler()
{
    AddWindowStyles();
}

wxObject* CPnlCustomBaseXmlHandler::DoCreateResource()
{
    // The toolkit has already made the subclass's instance when the layout names a registered class.
    CPnlCustomBase* panel = dynamic_cast<CPnlCustomBase*>(m_instance);
    if (!panel)
        panel = new CPnlCustomBase;
    panel->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(wxT("style"), 0));
    // A subclass without a layout of its own has no native window yet; it still needs one to hold
    // the node's children and to be found by its parent.
    if (!panel->GetHandle())
        panel->wxPanel::Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(wxT("style"), 0));
    SetupWindow(panel);
    // The toolkit's own window setup leaves a panel of ours shown whatever the node says; a control
    // the layout hides (a spare spin button, say) must not appear beside the ones in use.
    if (GetBool(wxT("hidden"), 0))
        panel->Hide();
    CreateChildren(panel);
    // Subclasses load their own layout under another root name; the parent finds the panel by the
    // name of this node.
    panel->SetId(GetID());
    return panel;
}

bool CPnlCustomBaseXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, wxT("CPnlCustomBase"));
}

wxWindow* AttachUnknownControl(wxWindow* parent, const wxString& className, const wxString&)
{
    wxObject* object = wxCreateDynamicObject(className);
    wxWindow* window = dynamic_cast<wxWindow*>(object);
    if (!window)
    {
        delete object;
        return nullptr;
    }
    // A window made by the class registry has no native window yet; it gets one as a hidden child,
    // so that the caller's later calls on it reach a real (if plain) window.
    if (auto* panel = dynamic_cast<CPnlCustomBase*>(window))
        panel->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    if (!window->GetHandle())
        window->wxWindow::Create(parent, wxID_ANY);
    window->Hide();
    return window;
}

wxString AbbreviatePath(const wxString& path)
{
    wxFileName base = wxFileName::DirName(wxFileName::GetCwd());
    base.RemoveLastDir();
    wxFileName name(path);
    name.MakeRelativeTo(base.GetPath());
    wxString result = name.GetFullPath();
    result.Replace(wxString::Format("..%c", wxFileName::GetPathSeparator()), wxEmptyString, false);
    return result;
}
