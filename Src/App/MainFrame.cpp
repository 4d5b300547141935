/*
 * Builds the main window from its layout and connects the menus, the keyboard, the project
 * commands, the views and the instrument manager. Commands arrive as events and go to the view or
 * the project commands, whose results are turned into status texts and gauge positions; the
 * manager reports back through the callbacks at the end of the file. The flag set by EnableUI
 * makes many handlers ignore commands during a long operation, and the connection flag decides
 * whether the "Manager" menu can be on. View and progress panel may be missing if the layout lacks
 * them, so uses of them are guarded. StartUSB creates the manager separately from construction,
 * and closing ends either at once or in OnShutdownComplete.
 */
#include "App/MainFrame.h"
#include "App/Settings/AppSettings.h"

#include "App/FeatureStarts.h"
#include "App/Project/ProjectCommands.h"
#include "App/Project/ProjectFileIO.h"
#include "App/Quorvex.h"
#include "Audio/AudioStream.h"
#include "GUI/appicon.xpm"
#include "Model/AppConstants.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "USB/CDeviceFilter.h"
#include "USBManager/Manager.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"
#include "Views/ViewPages.h"

#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/textentry.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <exception>

namespace
{
// Build and release of this program version, shown in the about box.
constexpr int BuildIdParts[3] = {136, 141, 192};
constexpr const char* BuildDate = "Jan 28 2016";
// An integer in hundredths: 228 is shown as 2.28.
constexpr int VersionHundredths = 228;
constexpr int FirstCopyrightYear = 2008;

const char* const ProductName = "Velloria";

// The instrument's main processor: the only one the librarian talks to.
constexpr int32_t CpuKindMain = 0;

// A focused window that takes the space bar as typed input: a text box (also the one of a spin
// control) or a spin control.
bool TakesSpace(const wxWindow* window)
{
    // wxTextEntry is not a window class but a base that text controls have beside it, so this is a
    // cast across the class tree and needs the dynamic form. A null window gives false.
    return dynamic_cast<const wxTextEntry*>(window) || dynamic_cast<const wxSpinCtrl*>(window) ||
           dynamic_cast<const wxSpinCtrlDouble*>(window) || dynamic_cast<const wxSpinButton*>(window);
}

// Null gives false here too, which lets TakesArrows pass a parent that may be missing.
bool IsList(const wxWindow* window)
{
    return dynamic_cast<const wxListCtrl*>(window) || dynamic_cast<const wxListBox*>(window) ||
           dynamic_cast<const wxDataViewCtrl*>(window) || dynamic_cast<const wxTreeCtrl*>(window);
}

// A focused window that moves its caret, value or selection with the arrow keys: text boxes, spin
// controls, lists (whose keys may arrive in an inner window of the list) and sliders.
bool TakesArrows(const wxWindow* window)
{
    // Only the direct parent is looked at, which is enough for a list whose inner window has the
    // focus. The null test guards the call to GetParent.
    return TakesSpace(window) || IsList(window) || dynamic_cast<const wxSlider*>(window) ||
           (window && IsList(window->GetParent()));
}

// The offsets have to follow the order of the command ids, as OnCharHook adds them to the first id
// of a block and OnShortcut takes them apart again. Keys other than arrows give -1.
int ArrowOffset(int key)
{
    switch (key)
    {
    case WXK_UP:
        return 0;
    case WXK_DOWN:
        return 1;
    case WXK_LEFT:
        return 2;
    case WXK_RIGHT:
        return 3;
    default:
        return -1;
    }
}
} // namespace

// The progress panel as the instrument manager's progress listener, handed to the pages.
class CMainFrame::CPanelProgress : public Ostrel::USBManager::IProgress
{
  public:
    // The panel belongs to the window tree, not to this object, and may be null; then texts are
    // dropped and Update returns false.
    explicit CPanelProgress(CGlobalProgress* panel) : m_panel(panel) {}
    void SetText(const wxString& text) override
    {
        if (m_panel)
            m_panel->SetText(text);
    }
    void ShowError(const wxString& message, const wxString& caption) override
    {
        if (m_panel)
            m_panel->ShowError(message, caption);
    }
    void EnableCancel(bool isEnabled) override
    {
        if (m_panel)
            m_panel->EnableCancel(isEnabled);
    }
    void OnFilesChanged(const Ostrel::FileManager::CFileLocations&) override {}
    bool Update(Ostrel::USBManager::SProgress& progress) override
    {
        return m_panel && m_panel->Update(progress.m_percent);
    }

  private:
    CGlobalProgress* m_panel;
};

// The order matters: the constants exist before the layout creates its controls, and the controls,
// document and focus exist before events are bound and the first key is set. Without a layout a
// bare frame is created, so the remaining steps still have a window to work on.
CMainFrame::CMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                       long style)
{
    CAppConstants::Create();
    if (!wxXmlResource::Get()->LoadFrame(this, parent, "ID_FRAME"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        wxFrame::Create(parent, id, title, pos, size, style);
    }
    // The layout gives the frame an id of its own; the caller's id is put back.
    SetId(id);
    CreateControls();
    BindEvents();
    // The view already holds the address of m_stream from CreateControls, so it sees the stream as
    // soon as it is assigned here.
    m_stream = Ostrel::Audio::CreateDefaultDuplexStream();
    if (m_view)
        m_view->UpdateTopPanels();

    SetIcon(wxIcon(appicon_xpm));

    // Uses the focus object that CreateControls has made.
    CFocus::Get()->SetKey(NoteNameToNumber("C2"), true);
}

// Takes things down from user to used: the pages let go of the manager, the manager goes, then the
// project commands, the view, the stream and last the shared objects. m_featureStarts, whose
// factory the manager was given, is a member and so outlives the manager, which is reset in this
// body.
CMainFrame::~CMainFrame()
{
    // First of all, so that the application no longer hands out a window that is being taken
    // apart.
    wxGetApp().ForgetMainFrame(this);
    // The pages hold the manager; they must not reach it while or after it goes.
    if (m_view)
        m_view->SetManager(nullptr, nullptr);
    m_manager.reset();
    m_projectCommands.reset();
    if (m_view)
    {
        // Destroyed by hand instead of with the other children, because it holds the address of
        // m_stream and would otherwise outlive the stream.
        m_view->Destroy();
        m_view = nullptr;
    }
    m_stream.reset();
    // The focus was created with the document and the view, and pages use these objects, so they
    // are released only after the view has gone.
    CAppConstants::Destroy();
    CProjectDoc::Destroy();
    CFocus::Destroy();
    CStrokeCache::Destroy();
}

// Connects everything at run time, since the layout's ids are known only by name. The table holds
// the commands that go straight to one handler; id ranges and window events follow separately.
void CMainFrame::BindEvents()
{
    // The menu items and buttons by their layout names.
    const struct
    {
        wxEventType type;
        const char* name;
        void (CMainFrame::*handler)(wxCommandEvent&);
    } commands[] = {
        {wxEVT_MENU, "ID_NEW_PROJECT", &CMainFrame::OnNewProject},
        {wxEVT_MENU, "ID_OPEN_PROJECT", &CMainFrame::OnOpenProject},
        {wxEVT_MENU, "ID_SAVE_PROJECT", &CMainFrame::OnSaveProject},
        {wxEVT_MENU, "ID_SAVEAS_PROJECT", &CMainFrame::OnSaveProjectAs},
        {wxEVT_MENU, "ID_CLOSE_PROJECT", &CMainFrame::OnCloseProject},
        {wxEVT_MENU, "ID_IMPORT_FILES", &CMainFrame::OnImportFiles},
        {wxEVT_MENU, "ID_OPEN_DIR", &CMainFrame::OnOpenDir},
        {wxEVT_MENU, "ID_EXIT", &CMainFrame::OnExit},
        {wxEVT_MENU, "ID_ENCODE_ALL_AND_DUMP", &CMainFrame::OnEncodeAndDownload},
        {wxEVT_MENU, "ID_MENUITEM_ENCODE_ONLY", &CMainFrame::OnEncodeOnly},
        {wxEVT_MENU, "ID_MENU_AUDIO_SETTINGS", &CMainFrame::OnAudioSettings},
        {wxEVT_MENU, "ID_SELECT_ALL", &CMainFrame::OnSelectAll},
        {wxEVT_MENU, "ID_MENUITEM_DO_UPLOAD", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_DOWNLOAD", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_DELETE", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_FORMAT", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_CLEAN", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_REFRESH", &CMainFrame::OnManagerCommand},
        {wxEVT_MENU, "ID_MENUITEM_DO_SHOWFREE", &CMainFrame::OnManagerCommand},
        {wxEVT_BUTTON, "ID_BUTTON_PLAY_AUDIO", &CMainFrame::OnPlay},
        {wxEVT_BUTTON, "ID_BUTTON_PLAY_AUDIO_NO_LOOP", &CMainFrame::OnPlayNoLoop},
        {wxEVT_BUTTON, "ID_BUTTON_STOP_AUDIO", &CMainFrame::OnStop},
        {wxEVT_BUTTON, "ID_BUTTON_GLOBALPROGRESS_ENCODE", &CMainFrame::OnEncodeAndDownload},
    };
    // XRCID turns a name into its numeric id and makes up a new one for an unknown name. A row
    // whose item is not in the layout is therefore harmless: its event never comes.
    for (const auto& command : commands)
        Bind(wxEventTypeTag<wxCommandEvent>(command.type), command.handler, this, XRCID(command.name));
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
    // The arrow commands and CommandTogglePlay sent by OnCharHook must all lie within this range
    // of ids to arrive in OnShortcut.
    Bind(wxEVT_MENU, &CMainFrame::OnShortcut, this, CommandUp, CommandShiftRight);
    Bind(wxEVT_PARTITION_CONTROL_CHANGED, &CMainFrame::OnPartitionChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // The keyboard commands are decided before any window sees the key: an accelerator table
    // would take the arrows from text boxes and lists, since GTK matches it first.
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_MOVE, &CMainFrame::OnMove, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
}

// Places the window before it is shown and remembers what was wanted, because the window manager
// may change both when it shows the window. CorrectPlacement and CorrectFrameSize each repair
// their part later and then switch themselves off.
void CMainFrame::PlaceWhenShown(const wxPoint& pos, const wxSize& size)
{
    Move(pos);
    // Here -1 leaves the position as Move has set it.
    SetSize(-1, -1, size.x, size.y);
    m_wantedPosition = pos;
    // Read back instead of taken from the argument, as the minimum size can make the real size
    // larger than the one asked for. Comparing with an unreachable size would find a difference
    // every time.
    m_wantedSize = GetSize();
    m_wantedMinSize = GetMinSize();
    m_isPlacementPending = true;
    m_isFrameSizePending = true;
}

// Works once, at the first call after the window is shown. Later moves belong to the user and must
// not be undone.
void CMainFrame::CorrectPlacement()
{
    if (!m_isPlacementPending || !IsShown())
        return;
    // Cleared before moving, because Move and SetSize can lead back here through OnMove and
    // OnSize.
    m_isPlacementPending = false;
    if (GetPosition() != m_wantedPosition)
        Move(m_wantedPosition);
    if (GetSize() != m_wantedSize)
        SetSize(m_wantedSize);
}

// Example: 1000 x 700 is wanted and the first call notes a client area of 1000 x 670. When a frame
// of 10 x 30 becomes known the window measures 1010 x 730 around the same client area, so it is
// set back to 1000 x 700. Had the client area changed instead, the correction would be given up.
void CMainFrame::CorrectFrameSize()
{
    if (!m_isFrameSizePending || !IsShown())
        return;
    // The window is shown at once, before the window manager's frame is known; when it becomes
    // known the window grows around its unchanged client area. The size wanted includes the frame.
    // A changed client area is a resize by the user or the window manager, which stands.
    const wxSize client = GetClientSize();
    // wxDefaultSize means that the client area has not been measured yet. The first call after
    // showing only measures and corrects nothing.
    if (m_shownClientSize == wxDefaultSize)
        m_shownClientSize = client;
    else if (client != m_shownClientSize)
        m_isFrameSizePending = false;
    else if (GetSize() != m_wantedSize)
    {
        // Cleared first, since the SetSize below raises another size event that comes back to this
        // method.
        m_isFrameSizePending = false;
        // The toolkit grew the minimum by the frame as well.
        SetSizeHints(m_wantedMinSize, GetMaxSize());
        SetSize(m_wantedSize);
    }
}

// Skipping lets the frame's own size handling go on, which lays out its children.
void CMainFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();
    CorrectFrameSize();
}

void CMainFrame::OnMove(wxMoveEvent& event)
{
    event.Skip();
    // The window manager's first placement of the shown window.
    CorrectPlacement();
    CorrectFrameSize();
}

// A further chance to correct the placement, for the case that showing the window brings no move
// event. Losing the activation is of no interest.
void CMainFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive())
        return;
    CorrectPlacement();
    CorrectFrameSize();
}

// Finds the two custom controls, creates the shared objects and links them. The menu starts
// switched off and comes on in OnConnected.
void CMainFrame::CreateControls()
{
    // The layout may hold the control itself or only a placeholder for it; in the second case it
    // is created and attached. If both ways fail the pointer is null, which the rest of the class
    // allows for.
    m_view = dynamic_cast<CView*>(FindWindow(XRCID("ID_VIEW_BASE")));
    if (!m_view)
        m_view = dynamic_cast<CView*>(AttachUnknownControl(this, "CView", "ID_VIEW_BASE"));
    m_progress = dynamic_cast<CGlobalProgress*>(FindWindow(XRCID("ID_PROGRESS_BASE")));
    if (!m_progress)
        m_progress = dynamic_cast<CGlobalProgress*>(AttachUnknownControl(this, "CGlobalProgress", "ID_PROGRESS_BASE"));

    // The focus is created last of the three, as it takes the document and the view. Only then can
    // an instrument be selected.
    CStrokeCache::Create();
    CProjectDoc::Create();
    CFocus::Create(CProjectDoc::Get(), m_view);
    CFocus::Get()->SelectInstrument(0, true);
    m_projectCommands = std::make_unique<CProjectCommands>(*this);

    m_panelProgress = std::make_unique<CPanelProgress>(m_progress);
    if (m_view)
    {
        // The address is passed, not the stream, because the stream is created only after this
        // method has returned.
        m_view->SetStreamRef(&m_stream);
        m_view->SetProjectCommands(m_projectCommands.get());
        m_view->SetProgress(m_progress);
    }
    EnableMenu("Manager", false);
}

// Decides between typed input and keyboard command. Skipping the event passes the key on to the
// focused window; returning without a skip swallows it. Example: Left in a text box is skipped and
// moves the caret, while Left on another kind of control becomes a command.
void CMainFrame::OnCharHook(wxKeyEvent& event)
{
    auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
    // Keys of other top-level windows (dialogs, the features' windows) are theirs.
    if (target && wxGetTopLevelParent(target) != this)
    {
        event.Skip();
        return;
    }
    // The key is swallowed, not skipped, so that no control of this window reacts to it during a
    // long operation.
    if (!m_isUIEnabled)
        return;
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
    {
        wxGetApp().FocusView();
        return;
    }
    const int arrow = ArrowOffset(key);
    // Arrows and space are judged differently: a list keeps its arrows but gives up the space bar,
    // which then toggles playback.
    const bool isTyped = arrow != -1 ? TakesArrows(target) : key == WXK_SPACE && TakesSpace(target);
    if ((arrow == -1 && key != WXK_SPACE) || isTyped)
    {
        event.Skip();
        return;
    }
    int command = CommandTogglePlay;
    // Adds the arrow's offset to the first id of the block for the modifier: Shift with Left gives
    // CommandShiftUp + 2. With both modifiers down Ctrl wins.
    if (arrow != -1)
        command = (event.ControlDown() ? CommandCtrlUp : event.ShiftDown() ? CommandShiftUp : CommandUp) + arrow;
    wxCommandEvent shortcut(wxEVT_MENU, command);
    shortcut.SetEventObject(this);
    ProcessWindowEvent(shortcut);
}

// The reverse of the sum in OnCharHook: finds the block an id lies in, and from it the modifier
// and the arrow. It relies on the blocks for plain, Ctrl and Shift following one another in that
// order. CommandShiftUp + 2 becomes offset 2 with shift set, so OnArrowLeft(false, true) is
// called.
void CMainFrame::OnShortcut(wxCommandEvent& event)
{
    if (!m_isUIEnabled || !m_view)
        return;
    const int command = event.GetId();
    // Tested before the arithmetic, as this id stands for no arrow and would otherwise be taken
    // for one.
    if (command == CommandTogglePlay)
    {
        m_view->TogglePlay();
        return;
    }
    bool ctrl = false;
    bool shift = false;
    int offset = command - CommandUp;
    // The highest block is tested first; the other way round, Shift commands would pass the Ctrl
    // test as well.
    if (command >= CommandShiftUp)
    {
        shift = true;
        offset = command - CommandShiftUp;
    }
    else if (command >= CommandCtrlUp)
    {
        ctrl = true;
        offset = command - CommandCtrlUp;
    }
    switch (offset)
    {
    case 0:
        m_view->OnArrowUp(ctrl, shift);
        break;
    case 1:
        m_view->OnArrowDown(ctrl, shift);
        break;
    case 2:
        m_view->OnArrowLeft(ctrl, shift);
        break;
    default:
        m_view->OnArrowRight(ctrl, shift);
        break;
    }
}

// Does not disable any control or menu: it sets a flag that the handlers test, and shows the busy
// state by cursor and progress panel. A new command that must not run during a long operation
// needs its own test of the flag.
void CMainFrame::EnableUI(bool enable)
{
    m_isUIEnabled = enable;
    // The null cursor gives every window its own cursor back.
    wxGetApp().SetCursor(enable ? wxNullCursor : *wxHOURGLASS_CURSOR);
    if (m_progress)
        m_progress->SetBusy(!enable);
}

void CMainFrame::SetInstrumentSize(const wxString& text)
{
    if (m_view)
        m_view->SetInstrumentSize(text);
}

void CMainFrame::FocusView()
{
    if (m_view)
        m_view->TakeFocus();
}

// Switches the items one by one and leaves the menu's title usable. The result is false when there
// is no menu bar or no menu of that title.
bool CMainFrame::EnableMenu(const wxString& menu, bool enable)
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar)
        return false;
    const int index = bar->FindMenu(menu);
    if (index == wxNOT_FOUND)
        return false;
    for (wxMenuItem* item : bar->GetMenu(index)->GetMenuItems())
        if (!item->IsSeparator())
            item->Enable(enable);
    return true;
}

namespace
{
// Compares the label without its mnemonic mark and shortcut, so "&Delete\tDel" is found as
// "Delete". The first match wins and null means not found.
wxMenuItem* FindMenuItem(wxMenuBar* bar, const wxString& menu, const wxString& label)
{
    if (!bar)
        return nullptr;
    const int index = bar->FindMenu(menu);
    if (index == wxNOT_FOUND)
        return nullptr;
    for (wxMenuItem* item : bar->GetMenu(index)->GetMenuItems())
        if (!item->IsSeparator() && wxMenuItem::GetLabelText(item->GetItemLabel()) == label)
            return item;
    return nullptr;
}
} // namespace

// The result tells whether the item exists, not what state it had.
bool CMainFrame::EnableMenuItem(const wxString& menu, const wxString& label, bool enable)
{
    wxMenuItem* item = FindMenuItem(GetMenuBar(), menu, label);
    if (item)
        item->Enable(enable);
    return item != nullptr;
}

// An item that cannot be checked is left alone but still counts as found, so true does not prove
// that a check mark was set.
bool CMainFrame::CheckMenuItem(const wxString& menu, const wxString& label, bool check)
{
    wxMenuItem* item = FindMenuItem(GetMenuBar(), menu, label);
    if (item && item->IsCheckable())
        item->Check(check);
    return item != nullptr;
}

void CMainFrame::SetStatus(const wxString& text)
{
    if (m_progress)
        m_progress->SetLabel(text);
}

void CMainFrame::SetGauge(int percent)
{
    if (m_progress)
        m_progress->SetPercent(percent);
}

wxString CMainFrame::GetMediaFolder() const
{
    return m_view ? m_view->GetMediaFolder() : wxString();
}

// The single way to empty the document, used for a new project, for closing, after a failed open
// and when the window closes. It returns false with a status text when the project stays, and
// callers must then stop or deal with it. On success it sets no text, which is left to the caller.
bool CMainFrame::CloseProject(bool force)
{
    const int result = m_projectCommands->Close(force, GetMediaFolder());
    if (result == CProjectCommands::Cancelled)
    {
        SetStatus("Project close cancelled.");
        return false;
    }
    if (result != CProjectCommands::Done)
    {
        SetStatus("Project close failed.");
        return false;
    }
    if (m_progress)
        m_progress->SetInstrumentSize("-- KB");
    // Pages are rebuilt and the focus reset after the project is gone, and the view is
    // synchronized last, so that it reads the emptied document with a valid focus.
    if (m_view)
        m_view->ReloadPages();
    if (CFocus* focus = CFocus::Get())
        focus->Reset();
    if (m_view)
    {
        m_view->Synchronize(CProjectDoc::CSynchronizationHandler::StructureChanged);
        m_view->Refresh();
    }
    return true;
}

// A new project is simply what is left after the current one has been closed; a cancel there keeps
// the old project and its status text.
void CMainFrame::OnNewProject(wxCommandEvent&)
{
    if (!m_isUIEnabled)
        return;
    if (!CloseProject(false))
        return;
    if (m_view)
        m_view->ShowFirstPage();
    SetStatus("New project created successfully.");
}

void CMainFrame::ShowOpening()
{
    SetStatus("Opening project...");
    SetGauge(0);
}

void CMainFrame::OnOpenProject(wxCommandEvent&)
{
    if (!m_isUIEnabled)
        return;
    ShowOpening();
    ReportOpenResult(m_projectCommands->OpenDialog(GetMediaFolder()));
}

// Opens a project whose path is already known, without a dialog. Painting the window first keeps
// it from staying blank while the file is read.
void CMainFrame::OpenProjectFile(const wxString& path)
{
    Refresh();
    Update();
    if (!m_projectCommands)
        return;
    ShowOpening();
    ReportOpenResult(m_projectCommands->Open(path));
}

// Brings document, focus and status into line after either way of opening. The status is set after
// CloseProject, which may write one of its own.
void CMainFrame::ReportOpenResult(int result)
{
    // A failed open can leave a partly read project behind, so the document is emptied by force.
    // After a cancel or a wrong file type no such close is made.
    if (result == CProjectCommands::Failed)
        CloseProject(true);
    if (CFocus* focus = CFocus::Get())
    {
        // A cancelled open has brought no other project, so the focused stroke is not cleared.
        if (result != CProjectCommands::Cancelled)
            focus->ClearStroke(false);
        focus->SelectInstrument(0, false);
        focus->SelectZone(0, false);
    }
    switch (result)
    {
    case CProjectCommands::Done:
        // The pages are reset before they are told of the new structure, so nothing of the old
        // project is mixed with what they read next.
        ResetInstrumentSize();
        // The pages have just let go of the old project; nothing else tells them that a new one
        // stands in the document (the focus above moved without a word), so they read it now: the
        // file list, the keyboard's zones, the focused sample's file. The status comes last, as
        // the import page reports the file it opens on the way.
        if (CFocus* focus = CFocus::Get())
            focus->NotifyStructureChanged();
        SetStatus("Project opened successfully.");
        break;
    case CProjectCommands::Cancelled:
        SetStatus("Project open cancelled.");
        break;
    case CProjectCommands::Failed:
        SetStatus("Project open failed.");
        break;
    case CProjectCommands::NotProjectFile:
        SetStatus("Project open failed: Invalid file type.");
        break;
    default:
        SetStatus("Undefined returncode.");
        break;
    }
    SetGauge(0);
}

// Shows that no size is known until one is computed, and has the pages drop what they keep.
void CMainFrame::ResetInstrumentSize()
{
    SetInstrumentSize("-- KB");
    if (m_view)
        m_view->ResetPages();
}

// The gauge shows only a start and an end position, as saving reports no progress in between.
// Results other than done and cancelled are shown as failed.
void CMainFrame::OnSaveProject(wxCommandEvent&)
{
    if (!m_isUIEnabled)
        return;
    SetStatus("Saving project...");
    SetGauge(50);
    const int result = m_projectCommands->Save(GetMediaFolder());
    SetGauge(100);
    SetStatus(result == CProjectCommands::Done        ? "Project saved successfully."
              : result == CProjectCommands::Cancelled ? "Project save cancelled."
                                                      : "Project save failed.");
}

void CMainFrame::OnSaveProjectAs(wxCommandEvent&)
{
    if (!m_isUIEnabled)
        return;
    SetStatus("Saving project as...");
    SetGauge(0);
    const int result = m_projectCommands->SaveAs(GetMediaFolder());
    SetGauge(100);
    SetStatus(result == CProjectCommands::Done        ? "Project saved successfully."
              : result == CProjectCommands::Cancelled ? "Project save cancelled."
                                                      : "Project save failed.");
}

void CMainFrame::OnCloseProject(wxCommandEvent&)
{
    if (!m_isUIEnabled)
        return;
    SetStatus("Closing project...");
    // When the close was cancelled or failed, CloseProject has already set the fitting text, which
    // must not be overwritten.
    if (CloseProject(false))
        SetStatus("Project closed.");
}

void CMainFrame::OnImportFiles(wxCommandEvent&)
{
    if (m_view)
        m_view->ImportFiles();
}

void CMainFrame::OnOpenDir(wxCommandEvent&)
{
    if (m_view)
        m_view->ImportFolder();
}

// Asks for a close that can be refused, so OnClose still has the chance to keep the window.
void CMainFrame::OnExit(wxCommandEvent&)
{
    Close(false);
}

void CMainFrame::OnEncodeAndDownload(wxCommandEvent&)
{
    if (m_view)
        m_view->GenerateAndDownload(true);
}

void CMainFrame::OnEncodeOnly(wxCommandEvent&)
{
    if (m_view)
        m_view->GenerateOnly(true);
}

void CMainFrame::OnAudioSettings(wxCommandEvent&)
{
    if (m_isUIEnabled && m_view)
        m_view->OnAudioSettings();
}

void CMainFrame::OnSelectAll(wxCommandEvent&)
{
    if (m_isUIEnabled && m_view)
        m_view->SelectAll();
}

void CMainFrame::OnPlay(wxCommandEvent&)
{
    // The argument is the no-loop choice: false here and true in OnPlayNoLoop.
    if (m_view)
        m_view->Play(false);
}

void CMainFrame::OnPlayNoLoop(wxCommandEvent&)
{
    if (m_view)
        m_view->Play(true);
}

void CMainFrame::OnStop(wxCommandEvent&)
{
    if (m_view)
        m_view->Stop();
}

// The ids are compared in a chain because XRCID gives them at run time, so they cannot be case
// labels.
void CMainFrame::OnManagerCommand(wxCommandEvent& event)
{
    // The "Manager" menu acts on the manager page's partition control; it is enabled only while an
    // instrument is connected.
    if (!m_view)
        return;
    const int id = event.GetId();
    if (id == XRCID("ID_MENUITEM_DO_UPLOAD"))
        m_view->Upload();
    else if (id == XRCID("ID_MENUITEM_DO_DOWNLOAD"))
        m_view->Download();
    else if (id == XRCID("ID_MENUITEM_DO_DELETE"))
        m_view->DeleteSelection();
    else if (id == XRCID("ID_MENUITEM_DO_FORMAT"))
        m_view->Format();
    else if (id == XRCID("ID_MENUITEM_DO_CLEAN"))
        m_view->Clean();
    else if (id == XRCID("ID_MENUITEM_DO_REFRESH"))
        m_view->RefreshPartition();
    else if (id == XRCID("ID_MENUITEM_DO_SHOWFREE"))
        m_view->SetOrganize(event.IsChecked());
}

// Puts the text together from the constants at the top of the file. The list of supported products
// comes from the manager and is left out when there is none.
void CMainFrame::OnAbout(wxCommandEvent&)
{
    const wxString buildId = wxString::Format("%d_%d_%d", BuildIdParts[0], BuildIdParts[1], BuildIdParts[2]);
    const wxString caption = wxString::Format("About %s", ProductName);
    // The last four characters of "Jan 28 2016" give "2016".
    const wxString year = wxString(BuildDate).Right(4);
    // Formatted by hand so that no locale turns the point into a comma.
    const wxString version = wxString::Format("%d.%02d", VersionHundredths / 100, VersionHundredths % 100);
    wxString message;
    message << ProductName << " v" << version << " build " << buildId << " ["
            << "Linux"
            << "].\n"
            << wxString::Format("Copyright (C) %d-%s Tessary. All rights reserved.", FirstCopyrightYear, year)
            << "\n\n";
    if (m_manager)
        message << m_manager->GetSupportedProductsText({});
    wxMessageBox(message, caption, wxOK | wxICON_INFORMATION, this);
}

// Goes through three stages: refuse while an operation runs, close the project, then shut the
// manager down. The window is destroyed here only when nothing is left to wait for; otherwise
// OnShutdownComplete does it.
void CMainFrame::OnClose(wxCloseEvent& event)
{
    // A long operation is running inside the progress panel's event processing; the project and the
    // window must outlive it.
    if (!m_isUIEnabled)
    {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    SetStatus("Closing project...");
    // When the close event can be refused, a cancelled or failed project close keeps the window.
    // When it cannot, closing goes on regardless of the project's answer.
    if (!CloseProject(false) && event.CanVeto())
    {
        event.Veto();
        return;
    }
    SetStatus("Shutting down..");
    // Stored while the window still exists, since position and size cannot be asked for
    // afterwards.
    wxGetApp().SetWindowPos(GetPosition());
    wxGetApp().SetWindowSize(GetSize());
    if (!m_manager)
    {
        Destroy();
        return;
    }
    SetStatus("Shutting down..");
    // Limits how often a refused shutdown can hold the window: two refusals raise the count to 2,
    // and the third attempt destroys the window without asking the manager again.
    if (m_quitCount >= 2)
    {
        Destroy();
        return;
    }
    if (m_manager->Shutdown() == 0)
        return; // OnShutdownComplete destroys the frame.
    if (!event.CanVeto())
    {
        // The session ends: nothing may keep the window, and the manager's destructor stops the
        // running operation.
        Destroy();
        return;
    }
    // Counts the refused shutdowns for the test above. The project has been closed by now,
    // although the window stays.
    ++m_quitCount;
    event.Veto();
    SetText("Quit cancelled.");
}

void CMainFrame::LayoutForShow()
{
    // The pages come from their layouts at a small default size; GTK would first allocate their
    // controls at that size, below their minimum, and warn. The notebook resizes them afterwards.
    // The first show is not deferred until the window manager's frame is known: the toolkit would
    // meanwhile allocate the window at 2 x 1 pixels, below its menu bar's minimum, and the pages
    // sized here would not fit the client area left after the frame. OnSize corrects the size once
    // the frame is known.
    m_deferShow = false;
    // The frame is laid out first, so that the notebook has its real client area when the pages
    // are measured against it.
    Layout();
    wxNotebook* notebook = m_view ? m_view->GetNotebook() : nullptr;
    if (!notebook)
        return;
    const wxSize area = notebook->GetClientSize();
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
    {
        wxWindow* page = notebook->GetPage(i);
        wxSize size = page->GetSize();
        // Only enlarges: a page of 200 x 900 in an area of 800 x 600 becomes 800 x 900, so a page
        // that needs more room keeps it.
        size.IncTo(area);
        page->SetSize(size);
        page->Layout();
    }
}

// Get(false) creates no configuration when none is set, so the function called here may receive
// null.
int CMainFrame::ReadFeatureMask()
{
    // The optional features stay off unless the user's configuration switches them on.
    return AppSettings::ReadFeatureMask(wxConfigBase::Get(false));
}

// Creates the feature starts before the manager, which needs their factory. A failure to create
// the manager is logged and the program goes on without one, so code elsewhere must expect a null
// m_manager.
void CMainFrame::StartUSB()
{
    SetStatus("Initializing USB...");
    const Ostrel::USB::CDeviceFilter filter(CpuKindMain, {5, 7, 11, 35, 39, 33, 34, 40});
    const float versions[2] = {-1.0f, -1.0f};
    const int protocols =
        Ostrel::USBManager::ProtocolFileTransfer | Ostrel::USBManager::ProtocolUI | Ostrel::USBManager::ProtocolMIDIX;
    const int mask = ReadFeatureMask();
    m_featureStarts = std::make_unique<CFeatureStarts>();
    // The menu items are added before the manager exists. The lambda reads m_manager on each call,
    // so it yields null now and the manager later.
    if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindMenu("Manager") != wxNOT_FOUND)
        m_featureStarts->AppendItems(*this, *bar->GetMenu(static_cast<size_t>(bar->FindMenu("Manager"))), mask,
                                     [this] { return m_manager.get(); });
    wxString failure;
    try
    {
        // Construction may throw, and then m_manager stays null. That is what the test after the
        // handlers relies on to tell the two outcomes apart.
        m_manager = std::make_unique<Ostrel::USBManager::CManager>(filter, versions, &protocols, &mask, this, this, 0,
                                                                   m_featureStarts->GetFactory());
        m_manager->SetDialogs(this);
    }
    catch (const std::exception& error)
    {
        failure = error.what();
    }
    catch (...)
    {
        failure = "unknown error";
    }
    if (m_manager)
        m_manager->SetDataFolder(ChooseWorkingFolder());
    else
        wxLogWarning("The instrument link could not start (%s); working without an instrument.", failure);
    SetStatus(wxString::Format("%s, at your service.", ProductName));
}

// Takes the first folder that exists: the view's working folder, then the user's documents, and at
// last the current directory. A remembered folder that has been deleted is thus passed over.
wxString CMainFrame::ChooseWorkingFolder() const
{
    wxString folder = m_view ? m_view->GetWorkingFolder() : wxString();
    if (!folder.empty() && wxDirExists(folder))
        return folder;
    folder = wxStandardPaths::Get().GetDocumentsDir();
    if (wxDirExists(folder))
        return folder;
    return wxGetCwd();
}

// First switches the whole menu, then turns single items off again according to the partition
// control. The order matters, because EnableMenu sets every item except separators. The item
// labels must match the texts in the layout, otherwise the lookups find nothing and the states
// stay as they are.
void CMainFrame::UpdateManagerMenu(bool enable)
{
    // Pages and a cut-off operation still report after the instrument went away; without one the
    // menu stays off.
    enable = enable && m_isInstrumentConnected;
    EnableMenu("Manager", enable);
    IPartitionControl* control = m_view ? m_view->GetPartitionCtrl() : nullptr;
    if (!enable || !control)
        return;
    const bool hasSelection = control->HasSelection();
    EnableMenuItem("Manager", "Sound Upload...", hasSelection);
    EnableMenuItem("Manager", "Delete", hasSelection);
    EnableMenuItem("Manager", "Clean Deleted Space", control->GetCleanFlag());
    CheckMenuItem("Manager", "Organize", control->IsOrganizeMode());
}

// Asks for the menu to be on, but UpdateManagerMenu grants it only while connected. The event is
// skipped so that other handlers get it too.
void CMainFrame::OnPartitionChanged(wxCommandEvent& event)
{
    UpdateManagerMenu(true);
    event.Skip();
}

// From here on the pages hold plain pointers to the manager and the progress adapter; the
// destructor takes them back before the manager goes.
void CMainFrame::OnPartitionListReady()
{
    if (m_view)
        m_view->SetManager(m_manager.get(), m_panelProgress.get());
}

void CMainFrame::OnConnected(int result)
{
    // Set before the menu is updated, which would otherwise still be switched off by this flag.
    m_isInstrumentConnected = true;
    UpdateManagerMenu(true);
    // The pages catch up with the connection first (the import page may open the focused stroke's
    // recording and say so): the connection's own text is the last word, and stays readable.
    if (m_view)
        m_view->OnConnected(result);
    // With any other result the status keeps what was written before. The product can be null even
    // then, and is shown as "Unknown".
    if (result == 0)
    {
        const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
        SetStatus(wxString::Format("%s connected.", product ? product->GetName() : wxString("Unknown")));
        SetGauge(100);
    }
}

// The flag goes first, so that reports from the pages while they react cannot switch the menu on
// again; the last call turns it off for certain.
void CMainFrame::OnDisconnected()
{
    m_isInstrumentConnected = false;
    SetStatus("Disconnected.");
    if (m_view)
        m_view->OnDisconnected();
    EnableMenu("Manager", false);
}

void CMainFrame::OnProtocolError(const wxString& text)
{
    wxMessageBox(text, "Protocol Not Supported", wxOK | wxICON_WARNING, this);
}

// The view is told first, so the menu is set from the selection and flags that the pages have
// after the operation.
void CMainFrame::OnOperationFinished(int result)
{
    if (m_view)
        m_view->OnOperationFinished(result);
    UpdateManagerMenu(true);
}

// The menu stays off until OnOperationFinished, which keeps a second manager command from being
// chosen there meanwhile.
void CMainFrame::OnOperationStarted()
{
    if (m_view)
        m_view->OnOperationStarted();
    EnableMenu("Manager", false);
}

// Completes the close that OnClose left open when Shutdown returned 0.
void CMainFrame::OnShutdownComplete()
{
    Destroy();
}

// Only ConnectionLabel has a place of its own on the panel; the other kinds share the status line.
void CMainFrame::SetStatusText(const wxString& text, int kind)
{
    if (!m_progress)
        return;
    if (kind == ConnectionLabel)
        m_progress->SetConnectionText(text);
    else
        m_progress->SetLabel(text);
}

// Passes the event to the view's handler directly, and it is handled before this call returns.
// Without a view it is dropped.
void CMainFrame::OnInstrumentEvent(wxEvent& event)
{
    if (m_view)
        m_view->GetEventHandler()->ProcessEvent(event);
}

// Warnings of this kind are not shown by the frame.
void CMainFrame::OnCheckWarning(int, int, const wxString&) {}

void CMainFrame::SetText(const wxString& text)
{
    SetStatusText(text, StatusLine);
}

void CMainFrame::EnableCancel(bool isEnabled)
{
    if (m_progress)
        m_progress->EnableCancel(isEnabled);
}

// The frame keeps no list of files, so there is nothing to bring up to date.
void CMainFrame::OnFilesChanged(const Ostrel::FileManager::CFileLocations&) {}

// Without a progress panel the result is false, the same as in CPanelProgress.
bool CMainFrame::Update(Ostrel::USBManager::SProgress& progress)
{
    return m_progress && m_progress->Update(progress.m_percent);
}

void CMainFrame::ShowWarning(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_WARNING, this);
}

// Without canCancel the box has a single button, and the answer is then a mere acknowledgement.
bool CMainFrame::AskInformation(const wxString& message, const wxString& caption, bool canCancel)
{
    const int answer = wxMessageBox(message, caption, (canCancel ? wxOK | wxCANCEL : wxOK) | wxICON_INFORMATION, this);
    return answer == wxOK;
}

bool CMainFrame::AskReplace(const wxString& message, const wxString& caption)
{
    // Skipping is the default: nothing the user has is lost by a hasty Enter.
    wxMessageDialog dialog(this, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    dialog.SetYesNoLabels("Replace", "Skip");
    return dialog.ShowModal() == wxID_YES;
}

// The paths are written only after OK, so a cancel leaves the caller's array as it was. A single
// choice also arrives as an array, with one entry.
bool CMainFrame::ChooseFiles(const wxString& title, const wxString& filter, const wxString& startFolder,
                             bool isMultiple, wxArrayString& paths)
{
    wxFileDialog dialog(this, title, startFolder, wxEmptyString, filter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | (isMultiple ? wxFD_MULTIPLE : 0));
    if (dialog.ShowModal() != wxID_OK)
        return false;
    dialog.GetPaths(paths);
    return true;
}

bool CMainFrame::ChooseFolder(const wxString& message, const wxString& startFolder, wxString& folder)
{
    wxDirDialog dialog(this, message, startFolder);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = dialog.GetPath();
    return true;
}

// Measured in pixels with the frame's current font; a control with another font would need its own
// measurement.
int CMainFrame::GetTextWidth(const wxString& text)
{
    return GetTextExtent(text).GetWidth();
}

void CMainFrame::SetPercent(int percent)
{
    SetGauge(percent);
}

// The qualified call is essential: an unqualified one would call this method again without end.
void CMainFrame::SetTitle(const wxString& title)
{
    wxFrame::SetTitle(title);
}

// An empty message or caption means there is nothing to show, so no blank box appears.
void CMainFrame::ShowError(const wxString& message, const wxString& caption)
{
    if (message.empty() || caption.empty())
        return;
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

void CMainFrame::ShowInformation(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_INFORMATION, this);
}

// Answers other than Yes and No count as cancel, so closing the box does not decide anything for
// the user.
IProjectCommandsUI::EAnswer CMainFrame::AskYesNoCancel(const wxString& message, const wxString& caption)
{
    const int answer = wxMessageBox(message, caption, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    return answer == wxYES ? AnswerYes : answer == wxNO ? AnswerNo : AnswerCancel;
}

// Keeping is the default button, and only an explicit "Remove" returns true, so a hasty Enter
// removes nothing.
bool CMainFrame::AskKeepOrRemove(const wxString& message, const wxString& caption)
{
    wxMessageDialog box(this, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels("Remove", "Keep");
    return box.ShowModal() == wxID_YES;
}

// The dialog does not insist on an existing file, unlike ChooseExistingFile, so the caller must
// cope with a path that leads nowhere. The path is changed only after OK.
bool CMainFrame::ChooseFileToOpen(const wxString& message, const wxString& folder, const wxString& filter,
                                  wxString& path)
{
    wxFileDialog dialog(this, message, folder, wxEmptyString, filter, wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

// The dialog itself asks before an existing file is chosen, so a true result includes the user's
// consent to overwrite it.
bool CMainFrame::ChooseFileToSave(const wxString& message, const wxString& folder, const wxString& name,
                                  const wxString& filter, wxString& path)
{
    wxFileDialog dialog(this, message, folder, name, filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

// Differs from ChooseFileToOpen in proposing a name and in accepting only files that exist at the
// moment of the choice.
bool CMainFrame::ChooseExistingFile(const wxString& message, const wxString& folder, const wxString& name,
                                    const wxString& filter, wxString& path)
{
    wxFileDialog dialog(this, message, folder, name, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}
