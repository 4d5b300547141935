// The floor of the start-up benchmark: a bare window with what the program's main window holds around
// its pages, built in code: the same menu bar, a notebook with the same seven tabs (empty pages) and
// a status bar, at the program's default size. It marks the moment it is usable as the program
// does (VELLORIA_READY_FD).
#include "App/ReadyMark.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace
{
// One menu entry. The defaults let an entry be written as a label alone; flags follow in the order
// enabled, checkable, so {"Organize", true, true} is an enabled check item.
struct SItem
{
    const char* label; // null: a separator
    bool isEnabled = true;
    bool isCheckable = false;
};

// Builds one menu in list order. The caller has to hand the returned pointer to a menu bar, which
// then owns and deletes it.
wxMenu* MakeMenu(std::initializer_list<SItem> items)
{
    auto* menu = new wxMenu;
    for (const SItem& item : items)
    {
        // Tested before the label is used, since a separator has no text; its two flags are
        // ignored.
        if (!item.label)
        {
            menu->AppendSeparator();
            continue;
        }
        // wxID_ANY gives the item a generated id, so nothing can refer to it by a fixed one.
        wxMenuItem* added =
            item.isCheckable ? menu->AppendCheckItem(wxID_ANY, item.label) : menu->Append(wxID_ANY, item.label);
        added->Enable(item.isEnabled);
    }
    return menu;
}

wxMenuBar* MakeMenuBar()
{
    auto* bar = new wxMenuBar;
    // In a label, the text after the tab becomes the keyboard shortcut and the letter after & the
    // mnemonic; {nullptr} makes a separator.
    bar->Append(MakeMenu({{"&New Project\tCTRL+N"},
                          {"&Open Project...\tCTRL+O"},
                          {"&Save Project\tCTRL+S"},
                          {"Save Project As..."},
                          {"&Close Project\tCTRL+W"},
                          {nullptr},
                          {"Add &Files...\tCTRL+F"},
                          {"Add &Folder...\tCTRL+D"},
                          {nullptr},
                          {"Exit\tCTRL+Q"}}),
                "File");
    bar->Append(MakeMenu({{"Select &All\tCTRL+A", false}}), "Edit");
    bar->Append(MakeMenu({{"Generate And Download\tCTRL+G"}, {"Generate Only\tCTRL+Y"}}), "Instrument");
    bar->Append(MakeMenu({{"Audio..."}}), "Settings");
    bar->Append(MakeMenu({{"Sound Upload...", false},
                          {"Sound Download..."},
                          {nullptr},
                          {"Delete", false},
                          {nullptr},
                          {"Organize", true, true},
                          {"Refresh\tF5"},
                          {nullptr},
                          {"Clean Deleted Space"},
                          {"Format"}}),
                "Manager");
    bar->Append(MakeMenu({{"About..."}}), "&Help");
    return bar;
}

// OnInit builds the whole window before the event loop starts; OnExit runs after the loop has
// ended.
class CBareWindowApp : public wxApp
{
  public:
    bool OnInit() override
    {
        m_readyMark.StartFromEnvironment();
        // Held by no smart pointer: wxWidgets deletes a top-level window once it is closed, and
        // its children go with it.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Velloria", wxPoint(0, 0), wxSize(1000, 600));
        frame->SetMenuBar(MakeMenuBar());
        auto* notebook = new wxNotebook(frame, wxID_ANY);
        for (const char* title : {"Audio File/Assign", "Sample Loop/Stop", "Sample Start", "Sample Alt Start",
                                  "Instrument", "Samp Preset", "Manager"})
            notebook->AddPage(new wxPanel(notebook), title);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 1 with wxGROW makes the notebook fill the client area in both directions.
        sizer->Add(notebook, 1, wxGROW);
        frame->SetSizer(sizer);
        // Has to come before SetStatusText, which needs an existing status bar.
        frame->CreateStatusBar();
        frame->SetStatusText("Velloria, at your service.");
        frame->Show();
        SetTopWindow(frame);
        // Returning false here would end the program without entering the event loop.
        return true;
    }
    int OnExit() override
    {
        m_readyMark.Stop();
        return wxApp::OnExit();
    }

  private:
    // A member, not a local of OnInit, because it must outlive that call until OnExit stops it.
    CReadyMark m_readyMark;
};
} // namespace

wxIMPLEMENT_APP(CBareWindowApp);
