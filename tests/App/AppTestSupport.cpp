/*
 * Runs the program inside a test process: it builds a command line, calls the application's own
 * start and exit handling, and turns the event loop by hand, because RUN_ALL_TESTS takes the place
 * of the main loop. Helpers that use the main window need a successful StartApp first, and QuitApp
 * ends what it began. Real input is followed by a spell of pumping, so its effects have had time
 * to arrive when the test looks. The dialog script answers modal dialogs from a queue, while the
 * fake project reader and writer handle a short head of the project format.
 */
#include "App/AppTestSupport.h"

#include "App/MainFrame.h"
#include "App/Project/ProjectCommands.h"
#include "App/Quorvex.h"
#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/ProjectFileStream.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"
#include "common/WaitDeadline.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace
{
std::vector<std::string> g_argStorage;
std::vector<char*> g_argPointers;
// The list and the flag below belong to the whole process, so two CToolkitWarnings objects alive
// at once would clear and stop each other's recording.
std::vector<std::string> g_toolkitWarnings;
bool g_isRecordingToolkitWarnings = false;

// GLib passes a log entry as key and value fields. A negative length marks a null-terminated
// string, so only then is MESSAGE copied as text. The entry still goes on to the default writer,
// recorded or not.
GLogWriterOutput RecordToolkitWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (g_isRecordingToolkitWarnings && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)))
        for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
                g_toolkitWarnings.emplace_back(static_cast<const char*>(fields[i].value));
    return g_log_writer_default(level, fields, count, nullptr);
}
} // namespace

bool StartApp(const std::vector<wxString>& args)
{
    g_argStorage = {"velloria"};
    for (const wxString& arg : args)
        g_argStorage.push_back(arg.ToStdString());
    // The pointers are taken only after the storage has stopped growing, since growth could move
    // the strings. One argument gives argc 2 and three pointers, the last one null.
    g_argPointers.clear();
    for (std::string& arg : g_argStorage)
        g_argPointers.push_back(arg.data());
    g_argPointers.push_back(nullptr);
    Quorvex& app = wxGetApp();
    app.argc = static_cast<int>(g_argStorage.size());
    app.argv.Init(app.argc, g_argPointers.data());
    const bool isStarted = app.OnInit();
    // The window manager maps, places and activates the new window.
    for (int i = 0; isStarted && Frame() && !Frame()->IsActive() && i < 150; ++i)
        Pump(20);
    // This runs after a refused start too. The loop above gives up after 150 turns of 20 ms, about
    // three seconds, without a failure, so the window may still be inactive here; ActivateFrame is
    // where that is checked.
    Pump(300);
    return isStarted;
}

void QuitApp()
{
    if (CMainFrame* frame = Frame())
    {
        frame->Close(true);
        Pump(50);
    }
    // A closed top-level window waits on a pending list and is deleted in idle processing, so this
    // turn must come before the check. The check does not stop the function: OnExit runs even when
    // it fails.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(nullptr, Frame()) << "the main window was not destroyed";
    wxGetApp().OnExit();
}

CMainFrame* Frame()
{
    return wxGetApp().GetMainFrame();
}

CView* StartWithView(const wxSize& size, std::unique_ptr<Ostrel::Audio::CStreamDuplex>* stream)
{
    // The old settings must go before StartApp, because OnInit reads them.
    RemoveConfigFile();
    if (!StartApp())
        return nullptr;
    Frame()->SetSize(size);
    CView* view = Frame()->GetView();
    if (view)
        view->SetStreamRef(stream);
    return view;
}

void StopAndQuit(CView* view)
{
    if (view)
        view->Stop();
    if (CProjectDoc::Get())
        CProjectDoc::Get()->ClearModified();
    QuitApp();
}

// At least one round runs, even for 0 ms, and each round sleeps 10 ms.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
        // With true, a call made while another Yield is running returns at once. That can happen
        // when a dialog script pumps from inside an event handler.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

// A condition that already holds returns without pumping. It is tested again after each pump and
// before the deadline, so one that comes true in the last round still counts.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const CWaitDeadline deadline(ms);
    while (!done())
    {
        if (deadline.IsPast())
            return false;
        Pump(20);
    }
    return true;
}

// The writer stays installed for good; the objects only switch recording on and off.
CToolkitWarnings::CToolkitWarnings()
{
    // GLib takes a log writer once per process.
    static const bool isInstalled = (g_log_set_writer_func(RecordToolkitWarnings, nullptr, nullptr), true);
    (void)isInstalled;
    g_toolkitWarnings.clear();
    g_isRecordingToolkitWarnings = true;
}

CToolkitWarnings::~CToolkitWarnings()
{
    g_isRecordingToolkitWarnings = false;
}

const std::vector<std::string>& CToolkitWarnings::Lines() const
{
    return g_toolkitWarnings;
}

SShortTempFolder::SShortTempFolder()
{
    setenv("TMPDIR", "/tmp", 1);
}

bool SaveScreenshot(const wxString& path)
{
    Frame()->Update();
    // The window's drawing covers its client area; its size also counts the window manager's frame.
    const wxSize size = Frame()->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxWindowDC source(Frame());
    memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    // The bitmap must be released from the memory DC before it is saved.
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

wxString StatusText()
{
    // Empty while there is no window or no strip, so a wait can poll this during a start or after
    // a quit.
    return Frame() && Frame()->GetProgress() ? Frame()->GetProgress()->GetLabel() : wxString();
}

void SendMenu(const char* name)
{
    wxCommandEvent event(wxEVT_MENU, wxXmlResource::GetXRCID(name));
    event.SetEventObject(Frame());
    // The handler has finished when this returns, but work it left to later events still needs a
    // Pump.
    Frame()->GetEventHandler()->ProcessEvent(event);
}

void ActivateFrame()
{
    Frame()->Raise();
    for (int i = 0; i < 50 && !Frame()->IsActive(); ++i)
        Pump(20);
    EXPECT_TRUE(Frame()->IsActive()) << "the window manager did not activate the main window";
    wxGetApp().FocusView();
    Pump(50);
}

void PressKey(int key, int modifiers)
{
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    Pump(80);
}

void TypeText(const wxString& text)
{
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
    Pump(80);
}

void ClickAt(wxWindow* window, const wxPoint& point, int button)
{
    EXPECT_TRUE(window->IsShownOnScreen());
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(point));
    // The pause lets the window notice the pointer before the button goes down.
    Pump(30);
    sim.MouseClick(button);
    Pump(80);
}

void ClickOn(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    ClickAt(window, wxPoint(size.x / 2, size.y / 2));
}

wxString ConfigFilePath()
{
    wxString home;
    if (!wxGetEnv("XDG_CONFIG_HOME", &home))
        home = wxGetHomeDir() + "/.config";
    return home + "/Velloria/Velloria.conf";
}

void WriteConfigFile(const std::string& lines)
{
    wxFileName::Mkdir(wxFileName(ConfigFilePath()).GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream out(ConfigFilePath().ToStdString(), std::ios::trunc);
    out << lines;
}

void RemoveConfigFile()
{
    // wxRemoveFile logs an error for a missing file, and a logged error fails the test.
    if (wxFileExists(ConfigFilePath()))
        wxRemoveFile(ConfigFilePath());
}

wxString ReadSetting(const wxString& key)
{
    // A new object parses the file on each call, so this sees what has been written to disk and
    // not what the program still holds in memory.
    wxFileConfig config("Velloria", "Tessary", ConfigFilePath(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    config.Read(key, &value);
    return value;
}

CDialogScript::CDialogScript()
{
    Register();
}

CDialogScript::~CDialogScript()
{
    Unregister();
}

CDialogScript& CDialogScript::Message(int answer)
{
    m_answers.push_back({false, answer, {}, {}});
    return *this;
}

CDialogScript& CDialogScript::File(const wxString& path)
{
    m_answers.push_back({true, path.empty() ? wxID_CANCEL : wxID_OK, path, {}});
    return *this;
}

CDialogScript& CDialogScript::Dialog(int answer, std::function<void(wxDialog&)> prepare)
{
    m_answers.push_back({false, answer, {}, std::move(prepare)});
    return *this;
}

// wxWidgets calls this before it shows a modal dialog. An id other than wxID_NONE makes ShowModal
// return it at once, so the dialog never opens by itself.
int CDialogScript::Enter(wxDialog* dialog)
{
    SShown shown;
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
    {
        shown.kind = "message";
        shown.message = box->GetMessage();
        shown.caption = box->GetTitle();
        shown.yesLabel = box->GetYesLabel();
        shown.noLabel = box->GetNoLabel();
        shown.isNoDefault = (box->GetMessageDialogStyle() & wxNO_DEFAULT) != 0;
    }
    auto* files = dynamic_cast<wxFileDialog*>(dialog);
    if (files)
    {
        shown.kind = "file";
        shown.message = files->GetMessage();
        shown.folder = files->GetDirectory();
        shown.wildcard = files->GetWildcard();
        // A chooser of several files answers only by the list of them.
        if (!files->HasFlag(wxFD_MULTIPLE))
            shown.name = files->GetFilename();
    }
    else if (shown.kind.empty())
    {
        // Another dialog (the librarian's questions): by its title.
        shown.kind = "dialog";
        shown.caption = dialog->GetTitle();
    }
    m_shown.push_back(shown);
    // Only file against non-file is compared, so a Message answer also fits another kind of
    // dialog. On a mismatch the answer stays queued and IsDone stays false.
    if (m_answers.empty() || m_answers.front().isFile != (files != nullptr))
    {
        ADD_FAILURE() << "unexpected dialog: " << shown.kind << " \"" << shown.message << "\"";
        return wxID_CANCEL;
    }
    // Copied and removed before prepare runs, so a dialog opened from prepare meets the next
    // answer.
    const SAnswer answer = m_answers.front();
    m_answers.pop_front();
    if (answer.prepare)
        answer.prepare(*dialog);
    if (files && answer.id == wxID_OK)
    {
        files->SetPath(answer.path);
        // The native chooser takes the path once it has read the folder.
        const auto chosen = [files]
        {
            if (!files->HasFlag(wxFD_MULTIPLE))
                return files->GetPath();
            wxArrayString paths;
            files->GetPaths(paths);
            return paths.size() == 1 ? paths[0] : wxString();
        };
        // Waits up to 100 turns of 20 ms, about two seconds; the check below reports a chooser
        // that never took the path.
        for (int i = 0; i < 100 && chosen() != answer.path; ++i)
            Pump(20);
        EXPECT_EQ(answer.path, chosen());
    }
    return answer.id;
}

int CFakeProjectFileIO::ProbeVersion(const wxString& path)
{
    return CreateProjectFileIO()->ProbeVersion(path);
}

// The first error skips the later reads and leaves the counter in the document as it was. Reading
// stops after the counter, so the rest of the file is not looked at.
bool CFakeProjectFileIO::Read(CProjectDoc& doc, const wxString& path)
{
    CProjectFileStream stream(path);
    int version = 0;
    int maxAudioFileID = 0;
    int error = stream.OpenForRead();
    if (!error)
        error = stream.ExpectLine("QuorvexProject {");
    stream.Indent();
    if (!error)
        error = stream.ReadInt("m_fileFormatVersion", version);
    if (!error)
        error = stream.ReadInt("m_maxAudioFileID", maxAudioFileID);
    doc.SetLastError(error);
    if (error)
        return false;
    doc.SetMaxAudioFileID(maxAudioFileID);
    return true;
}

bool CFakeProjectFileIO::ReadLegacy(CProjectDoc& doc, const wxString& path)
{
    return Read(doc, path);
}

bool CFakeProjectFileIO::Write(CProjectDoc& doc, const wxString& path)
{
    if (m_failWrites)
    {
        // Fails with the stream's own write error before the file is touched.
        doc.SetLastError(CProjectFileStream::ErrWrite);
        return false;
    }
    const bool isWritten = WriteFile(path, 27, doc.GetMaxAudioFileID());
    doc.SetLastError(isWritten ? 0 : CProjectFileStream::ErrWrite);
    return isWritten;
}

bool CFakeProjectFileIO::WriteFile(const wxString& path, int version, int maxAudioFileID)
{
    CProjectFileStream stream(path);
    int error = stream.OpenForWrite(true);
    if (!error)
        error = stream.WriteLine("QuorvexProject {");
    stream.Indent();
    if (!error)
        error = stream.WriteInt("m_fileFormatVersion", version);
    if (!error)
        error = stream.WriteInt("m_maxAudioFileID", maxAudioFileID);
    stream.Unindent();
    if (!error)
        error = stream.WriteLine("}");
    // Close runs only after every write succeeded, and its error counts as a failed write.
    if (!error)
        error = stream.Close();
    return error == 0;
}

void UseFakeProjectFiles(bool& failWrites)
{
    // The object keeps a reference to the flag, so a test can switch failing on and off after this
    // call.
    Frame()->GetProjectCommands()->SetFileIO(std::make_unique<CFakeProjectFileIO>(failWrites));
}
