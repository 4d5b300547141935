#pragma once

#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

// Base of every panel of the program's own classes that appears in a layout. Such a panel is built
// without a native window; its Create loads the class's own layout into it. Layouts name these panels
// as objects of class "CPnlCustomBase" with a "subclass" attribute that names the real class.
class CPnlCustomBase : public wxPanel
{
  public:
    CPnlCustomBase() = default;

    // Called by the layout handler with the node's id, position, size and style. Subclasses
    // initialise their members, load their layout into themselves and look up their controls.
    [[nodiscard]] virtual bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                      long style);

  private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CPnlCustomBase);
};

// Turns a layout node of class "CPnlCustomBase" into an instance of its subclass (or a plain
// CPnlCustomBase when the subclass is not a registered class) that then builds itself.
class CPnlCustomBaseXmlHandler : public wxXmlResourceHandler
{
  public:
    CPnlCustomBaseXmlHandler();

    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

  private:
    wxDECLARE_DYNAMIC_CLASS(CPnlCustomBaseXmlHandler);
};

// The safety net of every layout-loading operation when an expected control is missing: creates an
// object of the class named through the run-time class registry, hides it and makes it a child of
// parent. Returns null only when the class is not a registered window class. The control name is
// not used.
wxWindow* AttachUnknownControl(wxWindow* parent, const wxString& className, const wxString& controlName);

// The control of a loaded layout by its layout name, or the safety net's stand-in of the class named;
// null when the window found is not a T.
template <class T> T* FindLayoutControl(wxWindow* parent, const char* name, const char* className)
{
    wxWindow* window = wxWindow::FindWindowById(wxXmlResource::GetXRCID(name), parent);
    if (!window)
        window = AttachUnknownControl(parent, className, name);
    return dynamic_cast<T*>(window);
}

// Short display form of a file path: relative to the parent of the current working folder, with one
// leading parent marker ("../") removed.
wxString AbbreviatePath(const wxString& path);
