#include "App/MainFrame.h"

#include "App/Project/ProjectCommands.h"
#include "App/Project/ProjectFileIO.h"
#include "App/Quorvex.h"
#include "Audio/AudioStream.h"
#include "GUI/appicon.xpm"
#include "Model/AppConstants.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/xrc/xmlres.h>

namespace
{
// Build and release of this program version, shown in the about box.
constexpr int BuildIdParts[3] = {136, 141, 192};
constexpr const char* BuildDate = "Jan 28 2016";
constexpr int VersionHundredths = 228;
constexpr int FirstCopyrightYear = 2008;

const char* const ProductName = "Velloria";

bool IsTextEntry(wxObject* object)
{
    return dynamic_cast<wxTextCtrl*>(object) || dynamic_cast<wxSpinCtrl*>(object) ||
           dynamic_cast<wxSpinCtrlDouble*>(object);
}

bool ConsumesArrows(wxWindow* window)
{
    return dynamic_cast<wxButton*>(window) || dynamic_cast<wxToggleButton*>(window) ||
           dynamic_cast<wxCheckBox*>(window) || dynamic_cast<wxRadioButton*>(window);
}
} // namespace

wxBEGIN_EVENT_TABLE(CMainFrame, wxFrame) EVT_MENU(XRCID("ID_NEW_PROJECT"), CMainFrame::OnNewProject) EVT_MENU(
    XRCID("ID_OPEN_PROJECT"), CMainFrame::OnOpenProject) EVT_MENU(XRCID("ID_SAVE_PROJECT"), CMainFrame::OnSaveProject)
    EVT_MENU(XRCID("ID_SAVEAS_PROJECT"),
             CMainFrame::OnSaveProjectAs) EVT_MENU(XRCID("ID_CLOSE_PROJECT"),
                                                   CMainFrame::OnCloseProject) EVT_MENU(XRCID("ID_IMPORT_FILES"),
                                                                                        CMainFrame::OnImportFiles)
        EVT_MENU(XRCID("ID_OPEN_DIR"), CMainFrame::OnOpenDir) EVT_MENU(XRCID("ID_EXIT"), CMainFrame::OnExit) EVT_MENU(
            XRCID("ID_ENCODE_ALL_AND_DUMP"), CMainFrame::OnEncodeAndDownload) EVT_MENU(XRCID("ID_MENUITEM_ENCODE_ONLY"),
                                                                                       CMainFrame::OnEncodeOnly)
            EVT_MENU(XRCID("ID_MENU_AUDIO_SETTINGS"), CMainFrame::OnAudioSettings) EVT_MENU(wxID_ABOUT,
                                                                                            CMainFrame::OnAbout)
                EVT_MENU(XRCID("ID_SELECT_ALL"), CMainFrame::OnSelectAll) EVT_BUTTON(XRCID("ID_BUTTON_PLAY_AUDIO"),
                                                                                     CMainFrame::OnPlay)
                    EVT_BUTTON(XRCID("ID_BUTTON_PLAY_AUDIO_NO_LOOP"),
                               CMainFrame::OnPlayNoLoop) EVT_BUTTON(XRCID("ID_BUTTON_STOP_AUDIO"), CMainFrame::OnStop)
                        EVT_BUTTON(XRCID("ID_BUTTON_GLOBALPROGRESS_ENCODE"), CMainFrame::OnEncodeAndDownload)
                            EVT_MENU(XRCID("ID_MENUITEM_DO_UPLOAD"), CMainFrame::OnManagerCommand)
                                EVT_MENU(XRCID("ID_MENUITEM_DO_DOWNLOAD"), CMainFrame::OnManagerCommand)
                                    EVT_MENU(XRCID("ID_MENUITEM_DO_DELETE"), CMainFrame::OnManagerCommand)
                                        EVT_MENU(XRCID("ID_MENUITEM_DO_FORMAT"),
                                                 CMainFrame::OnManagerCommand) EVT_MENU(XRCID("ID_MENUITEM_DO_CLEAN"),
                                                                                        CMainFrame::OnManagerCommand)
                                            EVT_MENU(XRCID("ID_MENUITEM_DO_REFRESH"), CMainFrame::OnManagerCommand)
                                                EVT_MENU(XRCID("ID_MENUITEM_DO_SHOWFREE"), CMainFrame::OnManagerCommand)
                                                    EVT_MENU_RANGE(CMainFrame::CommandUp, CMainFrame::CommandShiftRight,
                                                                   CMainFrame::OnShortcut)
                                                        EVT_CLOSE(CMainFrame::OnClose) wxEND_EVENT_TABLE()

                                                            CMainFrame::CMainFrame(wxWindow* parent, wxWindowID id,
                                                                                   const wxString& title,
                                                                                   const wxPoint& pos,
                                                                                   const wxSize& size, long style)
{
    CAppConstants::Create();
    if (!wxXmlResource::Get()->LoadFrame(this, parent, "ID_FRAME"))
    {
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
        wxFrame::Create(parent, id, title, pos, size, style);
    }
    SetId(id);
    CreateControls();
    m_stream = Ostrel::Audio::CreateDefaultDuplexStream();
    if (m_view)
        m_view->UpdateTopPanels();

    SetIcon(wxIcon(appicon_xpm));

    wxAcceleratorEntry entries[] = {
        {wxACCEL_NORMAL, WXK_UP, CommandUp},         {wxACCEL_NORMAL, WXK_DOWN, CommandDown},
        {wxACCEL_NORMAL, WXK_LEFT, CommandLeft},     {wxACCEL_NORMAL, WXK_RIGHT, CommandRight},
        {wxACCEL_CTRL, WXK_UP, CommandCtrlUp},       {wxACCEL_CTRL, WXK_DOWN, CommandCtrlDown},
        {wxACCEL_CTRL, WXK_LEFT, CommandCtrlLeft},   {wxACCEL_CTRL, WXK_RIGHT, CommandCtrlRight},
        {wxACCEL_SHIFT, WXK_UP, CommandShiftUp},     {wxACCEL_SHIFT, WXK_DOWN, CommandShiftDown},
        {wxACCEL_SHIFT, WXK_LEFT, CommandShiftLeft}, {wxACCEL_SHIFT, WXK_RIGHT, CommandShiftRight},
    };
    const wxAcceleratorTable table(static_cast<int>(std::size(entries)), entries);
    SetAcceleratorTable(table);
    ConnectKeys(this, table);
    CFocus::Get()->SetKey(NoteNameToNumber("C2"), true);
}

CMainFrame::~CMainFrame()
{
    wxGetApp().ForgetMainFrame(this);
    m_projectCommands.reset();
    if (m_view)
    {
        m_view->Destroy();
        m_view = nullptr;
    }
    m_stream.reset();
    CAppConstants::Destroy();
    CProjectDoc::Destroy();
    CFocus::Destroy();
    CStrokeCache::Destroy();
}

void CMainFrame::CreateControls()
{
    m_view = dynamic_cast<CView*>(FindWindow(XRCID("ID_VIEW_BASE")));
    if (!m_view)
        m_view = dynamic_cast<CView*>(AttachUnknownControl(this, "CView", "ID_VIEW_BASE"));
    m_progress = dynamic_cast<CGlobalProgress*>(FindWindow(XRCID("ID_PROGRESS_BASE")));
    if (!m_progress)
        m_progress = dynamic_cast<CGlobalProgress*>(AttachUnknownControl(this, "CGlobalProgress", "ID_PROGRESS_BASE"));

    CStrokeCache::Create();
    CProjectDoc::Create();
    CFocus::Create(CProjectDoc::Get(), m_view);
    CFocus::Get()->SelectInstrument(0, true);
    m_projectCommands = std::make_unique<CProjectCommands>(*this);

    if (m_view)
    {
        m_view->SetStreamRef(&m_stream);
        m_view->SetProjectCommands(m_projectCommands.get());
        m_view->SetProgress(m_progress);
    }
    EnableMenu("Manager", false);
}

void CMainFrame::ConnectKeys(wxWindow* window, const wxAcceleratorTable& table)
{
    // Buttons and check boxes consume the arrow keys themselves; the table gives them the commands.
    if (ConsumesArrows(window))
        window->SetAcceleratorTable(table);
    window->Bind(wxEVT_KEY_DOWN, &CMainFrame::OnKeyDown, this);
    for (wxWindow* child : window->GetChildren())
        ConnectKeys(child, table);
}

void CMainFrame::OnKeyDown(wxKeyEvent& event)
{
    if (!m_isUIEnabled)
        return;
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
    {
        wxGetApp().FocusView();
        return;
    }
    const bool isArrow = key == WXK_UP || key == WXK_DOWN || key == WXK_LEFT || key == WXK_RIGHT;
    if (key != WXK_SPACE && !isArrow)
    {
        event.Skip();
        return;
    }
    if (IsTextEntry(event.GetEventObject()))
    {
        event.Skip();
        return;
    }
    int command = CommandTogglePlay;
    if (isArrow)
    {
        const int offset = key == WXK_UP ? 0 : key == WXK_DOWN ? 1 : key == WXK_LEFT ? 2 : 3;
        if (event.ControlDown())
            command = CommandCtrlUp + offset;
        else if (event.ShiftDown())
            command = CommandShiftUp + offset;
        else
            command = CommandUp + offset;
    }
    wxCommandEvent shortcut(wxEVT_MENU, command);
    shortcut.SetEventObject(this);
    ProcessWindowEvent(shortcut);
}

void CMainFrame::OnShortcut(wxCommandEvent& event)
{
    if (!m_isUIEnabled || !m_view)
        return;
    const int command = event.GetId();
    if (command == CommandTogglePlay)
    {
        m_view->TogglePlay();
        return;
    }
    bool ctrl = false;
    bool shift = false;
    int offset = command - CommandUp;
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

bool CMainFrame::EnableMenuItem(const wxString& menu, const wxString& label, bool enable)
{
    wxMenuItem* item = FindMenuItem(GetMenuBar(), menu, label);
    if (item)
        item->Enable(enable);
    return item != nullptr;
}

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

void CMainFrame::OpenProjectFile(const wxString& path)
{
    Refresh();
    Update();
    if (!m_projectCommands)
        return;
    ShowOpening();
    ReportOpenResult(m_projectCommands->Open(path));
}

void CMainFrame::ReportOpenResult(int result)
{
    if (result == CProjectCommands::Failed)
        CloseProject(true);
    if (CFocus* focus = CFocus::Get())
    {
        if (result != CProjectCommands::Cancelled)
            focus->ClearStroke(false);
        focus->SelectInstrument(0, false);
        focus->SelectZone(0, false);
    }
    switch (result)
    {
    case CProjectCommands::Done:
        SetStatus("Project opened successfully.");
        ResetInstrumentSize();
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

void CMainFrame::ResetInstrumentSize()
{
    SetInstrumentSize("-- KB");
    if (m_view)
        m_view->ResetPages();
}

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

void CMainFrame::OnAbout(wxCommandEvent&)
{
    const wxString buildId = wxString::Format("%d_%d_%d", BuildIdParts[0], BuildIdParts[1], BuildIdParts[2]);
    const wxString caption = wxString::Format("About %s", ProductName);
    const wxString year = wxString(BuildDate).Right(4);
    // Formatted by hand so that no locale turns the point into a comma.
    const wxString version = wxString::Format("%d.%02d", VersionHundredths / 100, VersionHundredths % 100);
    wxString message;
    message << ProductName << " v" << version << " build " << buildId << " ["
            << "Linux"
            << "].\n"
            << wxString::Format("Copyright (C) %d-%s Tessary. All rights reserved.", FirstCopyrightYear, year)
            << "\n\n";
    // The supported-products text comes from the instrument manager, which this program runs without.
    wxMessageBox(message, caption, wxOK | wxICON_INFORMATION, this);
}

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
    if (!CloseProject(false) && event.CanVeto())
    {
        event.Veto();
        return;
    }
    SetStatus("Shutting down..");
    wxGetApp().SetWindowPos(GetPosition());
    wxGetApp().SetWindowSize(GetSize());
    // Without an instrument manager there is nothing to shut down first.
    Destroy();
}

void CMainFrame::StartUSB()
{
    SetStatus("Initializing USB...");
    // TODO: construct the instrument manager (device filter, protocol flags 14, empty feature mask)
    // and hand it the working folder, once it exists; until then the program runs as a pure editor.
    SetStatus(wxString::Format("%s, at your service.", ProductName));
}

void CMainFrame::SetPercent(int percent)
{
    SetGauge(percent);
}

void CMainFrame::SetTitle(const wxString& title)
{
    wxFrame::SetTitle(title);
}

void CMainFrame::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

void CMainFrame::ShowInformation(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_INFORMATION, this);
}

IProjectCommandsUI::EAnswer CMainFrame::AskYesNoCancel(const wxString& message, const wxString& caption)
{
    const int answer = wxMessageBox(message, caption, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
    return answer == wxYES ? AnswerYes : answer == wxNO ? AnswerNo : AnswerCancel;
}

bool CMainFrame::AskKeepOrRemove(const wxString& message, const wxString& caption)
{
    wxMessageDialog box(this, message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    box.SetYesNoLabels("Remove", "Keep");
    return box.ShowModal() == wxID_YES;
}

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
