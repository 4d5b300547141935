#include "App/Quorvex.h"

#include "App/MainFrame.h"
#include "App/Settings/AppSettings.h"
#include "GUI/EmbeddedLayouts.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "Views/GlobalProgress.h"
#include "Views/PnlCustomBase.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/snglinst.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
volatile std::sig_atomic_t g_terminateRequested = 0;

extern "C" void OnTerminateSignal(int)
{
    g_terminateRequested = 1;
}

constexpr int SignalPollMs = 200;
constexpr int MainFrameId = 10000;
const wxSize MinFrameSize(994, 600);

// The registration order of the layouts; a layout that is not compiled in is skipped.
const char* const LayoutOrder[] = {
    "ID_PNLGRAPHXAXISMANAGER",
    "ID_PNLGRAPHYAXISMANAGER",
    "ID_ENCODE_DIALOG",
    "ID_DIALOG_PROGRESS",
    "ID_DIALOG",
    "ID_BASE_MAP_VIEW",
    "ID_AUDIOGRAPH",
    "ID_WAVEGRAPH",
    "ID_VIEW",
    "ID_WAVEVIEW_STROKE",
    "ID_WAVEVIEW_START",
    "ID_WAVEVIEW_START_SKIP_ATTACK",
    "ID_WAVEVIEW_LOOP",
    "ID_PANEL_AUDIO_DIALOG",
    "ID_PNL_SYNTH",
    "ID_TOP_PANEL",
    "ID_BASE_SAMPLIB_STYLE_VIEW",
    "ID_PANEL_USB_DEVICE_LIST",
    "ID_FRAME",
};

// The folder of the single-instance lock: the user's runtime folder when the session has a usable
// one (an absolute folder of the user's own that no one else may enter), else the home folder.
wxString LockFolder()
{
    wxString folder;
    struct stat info = {};
    if (wxGetEnv("XDG_RUNTIME_DIR", &folder) && wxFileName(folder).IsAbsolute() &&
        ::stat(folder.fn_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return folder;
    return wxGetHomeDir();
}

wxString LoginName()
{
    wxString name = wxGetUserId();
    if (name.empty())
        wxGetEnv("USER", &name);
    return name;
}

// Either side -1 when the metric is not available.
AppSettings::SScreen Screen()
{
    return {wxSystemSettings::GetMetric(wxSYS_SCREEN_X), wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)};
}

wxPoint ClampPosition(wxPoint pos)
{
    AppSettings::KeepPositionOnScreen(Screen(), pos.x, pos.y);
    return pos;
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(Quorvex, wxApp)
    EVT_LEFT_DOWN(Quorvex::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

Quorvex::Quorvex() = default;

Quorvex::~Quorvex() = default;

bool Quorvex::OnInit()
{
    SetVendorName("Tessary");
    SetAppName("Velloria");
    // First of all, so that a terminate request during start-up closes the program cleanly too.
    WatchTerminateSignal();
    // Under a file-size limit a write past it must fail with an error that the save reports (its
    // temporary file removed), not end the program and the user's edits with it.
    std::signal(SIGXFSZ, SIG_IGN);
    m_readyMark.StartFromEnvironment();

    m_instanceChecker = std::make_unique<wxSingleInstanceChecker>();
    m_instanceChecker->Create(wxString::Format("%s-%s", "Velloria", LoginName()), LockFolder());
    if (m_instanceChecker->IsAnotherRunning())
    {
        wxMessageBox("Velloria is already running.", "Velloria", wxOK | wxICON_INFORMATION);
        OnExit();
        return false;
    }

    // The user's settings in the XDG configuration folder; values not found there are read from
    // the machine-wide file, and writes go to the user's file.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxString configHome;
    if (!wxGetEnv("XDG_CONFIG_HOME", &configHome) || !wxFileName(configHome).IsAbsolute())
        configHome = wxGetHomeDir() + "/.config";
    const wxString userFile = configHome + "/Velloria/Velloria.conf";
    const wxString machineFile = "/etc/xdg/Velloria/Velloria.conf";
    // The file config writes into its folder but does not create it.
    wxFileName::Mkdir(wxFileName(userFile).GetPath(), 0700, wxPATH_MKDIR_FULL);
    m_config = std::make_unique<wxFileConfig>(GetAppName(), GetVendorName(), userFile, machineFile,
                                              wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    wxConfigBase::Set(m_config.get());

    RegisterHandlersAndLayouts();

    const wxPoint pos = GetWindowPos();
    const wxSize size = GetWindowSize();
    m_mainFrame = new CMainFrame(nullptr, MainFrameId, GetAppName(), pos, size,
                                 wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS);
    wxSize minSize = MinFrameSize;
    ClampFrameSize(minSize);
    m_mainFrame->SetMinSize(minSize);
    m_mainFrame->PlaceWhenShown(pos, size);
    m_mainFrame->LayoutForShow();
    m_mainFrame->Show();
    SetTopWindow(m_mainFrame);
    m_mainFrame->Update();

    if (argc == 2)
        m_mainFrame->OpenProjectFile(argv[1]);
    m_mainFrame->StartUSB();
    return true;
}

int Quorvex::OnExit()
{
    m_signalTimer.Stop();
    m_readyMark.Stop();
    // The librarian's pictures are the toolkit's objects: freed while it still runs.
    Ostrel::LibrarianCtrl::FreeArtResources();
    ReleaseInstanceAndConfig();
    return wxApp::OnExit();
}

void Quorvex::ReleaseInstanceAndConfig()
{
    m_instanceChecker.reset();
    if (wxConfigBase::Get(false) == m_config.get())
        wxConfigBase::Set(nullptr);
    m_config.reset();
}

void Quorvex::ForgetMainFrame(const CMainFrame* frame)
{
    if (m_mainFrame == frame)
        m_mainFrame = nullptr;
}

void Quorvex::RegisterHandlersAndLayouts()
{
    // The handlers and the loaded layouts live until the process ends.
    static bool isRegistered = false;
    if (isRegistered)
        return;
    isRegistered = true;
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxXmlResource::Get()->InitAllHandlers();
    wxXmlResource::Get()->AddHandler(new CPnlCustomBaseXmlHandler);
    const auto layouts = GetEmbeddedLayouts();
    for (const char* root : LayoutOrder)
        for (const SEmbeddedLayout& layout : layouts)
            if (wxStrcmp(layout.rootName, root) == 0)
                layout.registerLayout();
}

void Quorvex::WatchTerminateSignal()
{
    struct sigaction action = {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    m_signalTimer.Bind(wxEVT_TIMER,
                       [this](wxTimerEvent&)
                       {
                           if (!g_terminateRequested)
                               return;
                           g_terminateRequested = 0;
                           if (wxWindow* top = GetTopWindow())
                               top->Close();
                           else
                               ExitMainLoop();
                       });
    m_signalTimer.Start(SignalPollMs);
}

void Quorvex::OnLeftDown(wxMouseEvent& event)
{
    // A control keeps the click and the focus it gives, also when the click landed in an inner
    // window of the control (a list's rows); backgrounds and labels give the focus to the view.
    const auto isControl = [](const wxWindow* window)
    {
        return dynamic_cast<const wxControl*>(window) && !dynamic_cast<const wxStaticText*>(window) &&
               !dynamic_cast<const wxStaticBox*>(window);
    };
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (window && (isControl(window) || isControl(window->GetParent())))
        event.Skip();
    else
        FocusView();
}

void Quorvex::ShowStatus(const wxString& text)
{
    if (m_mainFrame && m_mainFrame->GetProgress())
        m_mainFrame->GetProgress()->SetLabel(text);
}

void Quorvex::EnableUI(bool enable)
{
    if (m_mainFrame)
        m_mainFrame->EnableUI(enable);
}

bool Quorvex::IsUIEnabled() const
{
    return m_mainFrame ? m_mainFrame->IsUIEnabled() : false;
}

void Quorvex::SetInstrumentSize(const wxString& text)
{
    if (m_mainFrame)
        m_mainFrame->SetInstrumentSize(text);
}

void Quorvex::EnableMenuItem(const wxString& menu, const wxString& label, bool enable)
{
    if (m_mainFrame)
        m_mainFrame->EnableMenuItem(menu, label, enable);
}

void Quorvex::CheckMenuItem(const wxString& menu, const wxString& label, bool check)
{
    if (m_mainFrame)
        m_mainFrame->CheckMenuItem(menu, label, check);
}

void Quorvex::SetCursor(const wxCursor& cursor)
{
    wxSetCursor(cursor);
}

void Quorvex::FocusView()
{
    if (m_mainFrame)
        m_mainFrame->FocusView();
}

void Quorvex::SetMediaFilesDir(const wxString& folder)
{
    if (!m_config)
        return;
    m_config->Write("MediaFilesDir", folder);
    m_config->Flush();
}

bool Quorvex::GetMediaFilesDir(wxString& folder) const
{
    return m_config && m_config->Read("MediaFilesDir", &folder);
}

void Quorvex::SetProjectFileDir(const wxString& folder)
{
    if (!m_config)
        return;
    m_config->Write("ProjectFileDir", folder);
    m_config->Flush();
}

bool Quorvex::GetProjectFileDir(wxString& folder) const
{
    return m_config && m_config->Read("ProjectFileDir", &folder);
}

bool Quorvex::GetAudioLevel(float& level) const
{
    return AppSettings::ReadAudioLevel(m_config.get(), level);
}

void Quorvex::SetAudioLevel(float level)
{
    if (!m_config)
        return;
    m_config->Write("AudioLevel", AppSettings::FormatAudioLevel(level));
    m_config->Flush();
}

void Quorvex::GetWorkingDir(wxString& folder) const
{
    folder.clear();
    if (m_config)
        m_config->Read("WorkingDir", &folder);
}

wxPoint Quorvex::GetWindowPos() const
{
    wxPoint pos;
    AppSettings::ReadWindowPosition(m_config.get(), Screen(), pos.x, pos.y);
    return pos;
}

void Quorvex::SetWindowPos(const wxPoint& pos)
{
    if (!m_config)
        return;
    const wxPoint clamped = ClampPosition(pos);
    m_config->Write("WindowPosX", static_cast<long>(clamped.x));
    m_config->Write("WindowPosY", static_cast<long>(clamped.y));
    m_config->Flush();
}

wxSize Quorvex::GetWindowSize() const
{
    wxSize size;
    AppSettings::ReadWindowSize(m_config.get(), Screen(), size.x, size.y);
    return size;
}

void Quorvex::SetWindowSize(const wxSize& size)
{
    if (!m_config)
        return;
    m_config->Write("WindowSizeX", static_cast<long>(size.x));
    m_config->Write("WindowSizeY", static_cast<long>(size.y));
    m_config->Flush();
}

void Quorvex::ClampFrameSize(wxSize& size) const
{
    AppSettings::KeepSizeOnScreen(Screen(), size.x, size.y);
}

int Quorvex::RemoveFile(const wxString& path) const
{
    return wxRemoveFile(path) ? 0 : 1;
}

bool Quorvex::FileExists(const wxString& path) const
{
    return wxFileName::FileExists(path);
}

wxDateTime Quorvex::GetFileTime(const wxString& path) const
{
    // A missing file is an answer here, not an error for the user.
    wxLogNull noLog;
    wxDateTime modified;
    if (!wxFileName(path).GetTimes(nullptr, &modified, nullptr))
        return wxInvalidDateTime;
    return modified;
}

bool Quorvex::DirExists(const wxString& path) const
{
    if (path.empty())
        return false;
    wxString folder = path;
    if (folder.Last() != wxFileName::GetPathSeparator())
        folder += wxFileName::GetPathSeparator();
    return wxFileName::DirExists(folder);
}

bool Quorvex::MakeDirTree(const wxString& path) const
{
    if (DirExists(path))
        return true;
    wxString folder = path;
    if (folder.empty() || folder.Last() != wxFileName::GetPathSeparator())
        folder += wxFileName::GetPathSeparator();
    wxFileName name = wxFileName::DirName(folder);
    wxFileName parent = name;
    parent.RemoveLastDir();
    if (parent.GetDirCount() > 0 && !DirExists(parent.GetPath()))
        MakeDirTree(parent.GetPath());
    return wxFileName::Mkdir(folder, 0777);
}

const wxColour& GetWhiteColour()
{
    static const wxColour white = *wxWHITE;
    return white;
}

Quorvex& wxGetApp()
{
    return *static_cast<Quorvex*>(wxApp::GetInstance());
}
