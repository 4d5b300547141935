// A user's whole road in the running program: a recording made with sox becomes a project with eight
// strokes on the white keys from C3 to C4, is saved, reopened, encoded and sent to an instrument (the
// virtual instrument program with a flash folder), found in the "Manager" page, uploaded back,
// deleted, and the instrument is unplugged. The same road then meets faults: the instrument pulled
// out or its program killed while a file goes to it, a disk that fills up while saving, and a
// damaged project file.
//
// The test reports how long the road takes and how long the program needs to show a usable window.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "Model/AppConstants.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "USBManager/Manager.h"
#include "Views/EncodeView.h"
#include "Views/ImportView.h"
#include "Views/SynthTab.h"
#include "Views/View.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"

#include "common/ChildProgram.h"
#include "common/TempDir.h"
#include "common/WxAssertFailure.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int SampLib = 3; // the sample partition of the instrument model the road uses
const std::vector<int> WhiteKeys{48, 50, 52, 53, 55, 57, 59, 60};

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<fs::path> Listing(const fs::path& folder)
{
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Runs a shell-free command line; true when it exits with 0.
bool Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Eight plucked notes, C3 to C4 on the white keys, each after 0.4 s of silence, recorded by sox as a
// 24-bit stereo WAVE file (sox writes such files in the extensible form).
void MakeRecording(const fs::path& folder, const fs::path& out)
{
    const char* notes[] = {"130.81", "146.83", "164.81", "174.61", "196.00", "220.00", "246.94", "261.63"};
    const std::vector<std::string> format{"-r", "44100", "-c", "2", "-b", "24"};
    auto make = [&](const fs::path& path, std::vector<std::string> effect)
    {
        std::vector<std::string> command{"sox", "-n"};
        command.insert(command.end(), format.begin(), format.end());
        command.push_back(path.string());
        command.insert(command.end(), effect.begin(), effect.end());
        ASSERT_TRUE(Run(command)) << path;
    };
    make(folder / "gap.wav", {"trim", "0", "0.4"});
    std::vector<std::string> join{"sox"};
    for (int i = 0; i < 8; ++i)
    {
        const fs::path note = folder / ("note" + std::to_string(i) + ".wav");
        make(note, {"synth", "0.9", "pluck", notes[i], "vol", "0.7"});
        join.push_back((folder / "gap.wav").string());
        join.push_back(note.string());
    }
    join.push_back((folder / "gap.wav").string());
    join.push_back(out.string());
    ASSERT_TRUE(Run(join));
}

// The virtual instrument program: its socket in `folder`, its partitions and files in `flash`.
class CInstrumentProgram
{
  public:
    CInstrumentProgram(const fs::path& folder, const fs::path& flash) : m_folder(folder), m_flash(flash) { Start(); }

    void Start()
    {
        m_process = std::make_unique<VelloriaTest::CChildProgram>(
            VELLORIA_VI_PROGRAM,
            std::vector<std::string>{"--dir", m_folder.string(), "--name", "keys", "--model", "7", "--firmware", "312",
                                     "--variant", "0", "--max-message", "16384", "--product", "Vokra Test", "--flash",
                                     m_flash.string()});
        const std::string ready = m_process->ReadLine();
        ASSERT_EQ(0u, ready.rfind("ready ", 0)) << ready;
    }
    // One command on its standard input, answered by "ok <command>".
    std::string Command(const std::string& line) { return Send(line) ? Answer() : std::string(); }
    // The command alone; its answer is read by the next Command or Answer. Any thread may send.
    bool Send(const std::string& line) { return m_process->Command(line); }
    std::string Answer() { return m_process->ReadLine(); }
    // The files of the sample partition as the flash folder holds them.
    std::vector<Bytes> SampleFiles() const
    {
        std::vector<Bytes> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_flash / ("p" + std::to_string(SampLib)), ec))
            if (entry.path().extension() == ".dat")
                files.push_back(ReadBytes(entry.path()));
        return files;
    }
    fs::path PartialFile() const { return m_flash / ("p" + std::to_string(SampLib)) / "incoming.part"; }
    // Killed with no goodbye: its connections end, its socket file stays behind. Any thread may kill;
    // the thread that started it reaps it.
    void Kill() { m_process->Signal(SIGKILL); }
    void Reap() { m_process->Wait(); }

  private:
    fs::path m_folder;
    fs::path m_flash;
    std::unique_ptr<VelloriaTest::CChildProgram> m_process;
};

class RoadTest : public testing::Test, private SShortTempFolder
{
  protected:
    void SetUp() override
    {
        // A failed check of the toolkit would wait for an answer in a box; here it fails the test.
        FailTestOnWxAssert();
        fs::permissions(m_sockets.Path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("VELLORIA_VIRTUAL_INSTRUMENTS", m_sockets.Path().c_str(), 1);
        m_media = m_home.Path() / "media";
        fs::create_directories(m_media);
        m_recording = m_media / "scale.wav";
        ASSERT_NO_FATAL_FAILURE(MakeRecording(m_home.Path(), m_recording));
        RemoveConfigFile();
        WriteConfigFile("MediaFilesDir=" + m_media.string() + "\n");
    }
    void TearDown() override
    {
        if (Frame() && Frame()->GetManager())
            PumpUntil([] { return Frame()->GetManager()->GetState() == 0; }, 5000);
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        Quit();
        unsetenv("VELLORIA_VIRTUAL_INSTRUMENTS");
    }

    // Starts the program and waits until its window takes input; returns the seconds that took.
    double Start(const std::vector<wxString>& args = {})
    {
        const auto from = Clock::now();
        EXPECT_TRUE(StartApp(args));
        EXPECT_TRUE(PumpUntil([] { return Frame() && Frame()->IsShownOnScreen() && wxGetApp().IsUIEnabled(); }));
        return Seconds(from);
    }
    static void Quit()
    {
        if (Frame())
            Frame()->Close(true);
        EXPECT_TRUE(PumpUntil([] { return Frame() == nullptr; })) << "the main window was not destroyed";
        wxGetApp().OnExit();
    }
    static bool Connected()
    {
        // The status line may have moved on to the project's own news by then.
        return PumpUntil(
            []
            {
                return Frame()->GetManager() && Frame()->GetManager()->IsReady() &&
                       Frame()->GetMenuBar()->FindItem(XRCID("ID_MENUITEM_DO_DOWNLOAD"))->IsEnabled();
            });
    }

    // A click of the mouse in the middle of a window, as the user makes it.
    static void Click(wxWindow* window)
    {
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(window->IsShownOnScreen()) << window->GetName();
        wxUIActionSimulator sim;
        const wxRect rect = window->GetScreenRect();
        sim.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        Pump(30);
        sim.MouseClick();
        Pump(50);
    }
    // A note name typed into a note field as the user types it: a click into its text, the old
    // text selected with the keyboard, the name, Enter.
    static void TypeNote(CSpinCtrlNote* field, int note)
    {
        ASSERT_NE(nullptr, field);
        auto* text = dynamic_cast<wxTextCtrl*>(field->FindWindow(CSpinCtrlNote::TextId));
        ASSERT_NE(nullptr, text);
        Click(text);
        ASSERT_EQ(text, wxWindow::FindFocus()) << "the click focuses the note's text";
        PressKey('A', wxMOD_CONTROL);
        TypeText(NoteNumberToName(note));
        PressKey(WXK_RETURN);
        Pump(50);
    }
    static void ShowPage(const wxString& title)
    {
        wxNotebook* notebook = Frame()->GetView()->GetNotebook();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            if (notebook->GetPageText(i) == title)
                notebook->SetSelection(i);
        Pump(150);
    }
    static CImportView* ImportPage()
    {
        return dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
    }
    template <class T> static T* ImportControl(const char* name)
    {
        return dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), ImportPage()));
    }
    static CEncodeView* EncodePage()
    {
        return dynamic_cast<CEncodeView*>(Frame()->GetView()->GetPageObject(CView::PageEncode));
    }
    static CSynthTab* ManagerPage()
    {
        return dynamic_cast<CSynthTab*>(Frame()->GetView()->GetPageObject(CView::PageManager));
    }
    static Ostrel::LibrarianCtrl::CFileListCtrl& List()
    {
        return *ManagerPage()->GetFirstControl()->GetList(0)->GetList();
    }
    void Screenshot(const std::string& name) const
    {
        Frame()->Raise();
        Pump(200);
        EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name)) << name;
    }

    // The project as the model holds it: every zone's key with its strokes' file, start and end.
    static std::string Model()
    {
        std::ostringstream text;
        CProjectDoc* doc = CProjectDoc::Get();
        text << "files " << doc->GetAudioFileCount();
        for (int i = 0; i < doc->GetZoneCount(); ++i)
        {
            const CCommonZone* zone = doc->GetZone(i);
            text << " | key " << zone->GetNo();
            for (int s = 0; s < zone->GetStrokeCount(); ++s)
            {
                const CCommonStroke* stroke = zone->GetStroke(s);
                text << " stroke " << stroke->GetFileID() << " " << stroke->GetStart() << ".." << stroke->GetEnd()
                     << " loop " << stroke->GetLoopEnabled() << " " << stroke->GetLoopStart();
            }
        }
        return text.str();
    }
    static std::vector<int> ZoneKeys()
    {
        std::vector<int> keys;
        for (int i = 0; i < CProjectDoc::Get()->GetZoneCount(); ++i)
            keys.push_back(CProjectDoc::Get()->GetZone(i)->GetNo());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    static int StrokeCount()
    {
        int count = 0;
        for (int i = 0; i < CProjectDoc::Get()->GetZoneCount(); ++i)
            count += CProjectDoc::Get()->GetZone(i)->GetStrokeCount();
        return count;
    }

    // New project, the recording added through the file dialog, cut into eight strokes from C3 one
    // key apart, then each stroke moved to its white key as the user types it into the stroke's key.
    void ImportAndSplit()
    {
        SendMenu("ID_NEW_PROJECT");
        Pump(50);
        ASSERT_EQ(0, CProjectDoc::Get()->GetAudioFileCount());
        ShowPage("Audio File/Assign");
        {
            CDialogScript files;
            files.File(wxString(m_recording.string()));
            Click(ImportControl<wxButton>("ID_BUTTON_ADD_AUDIO_FILE"));
            ASSERT_TRUE(PumpUntil([&] { return files.IsDone() && CProjectDoc::Get()->GetAudioFileCount() == 1; }));
        }
        EXPECT_EQ("Add completed successfully. Now assign the file(s) to the keyboard.", StatusText());
        ASSERT_NE(nullptr, ImportPage()->GetFileProxy());
        TypeNote(ImportControl<CSpinCtrlNote>("ID_PANEL_SPINNOTE_AUTO_STROKE_START"), 48);
        ImportControl<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL")->SetValue(1);
        Pump(50);
        Click(ImportControl<wxButton>("ID_BUTTON_MULTI_ASSIGN"));
        ASSERT_TRUE(PumpUntil([] { return StatusText() == "Assign completed successfully."; })) << StatusText();
        ASSERT_EQ((std::vector<int>{48, 49, 50, 51, 52, 53, 54, 55}), ZoneKeys());
        // From the top down, so that each key asked for is free.
        CSpinCtrlNote* key = ImportControl<CSpinCtrlNote>("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE");
        for (int i = 7; i >= 1; --i)
        {
            const int from = 48 + i;
            CCommonZone* zone = nullptr;
            for (int z = 0; z < CProjectDoc::Get()->GetZoneCount(); ++z)
                if (CProjectDoc::Get()->GetZone(z)->GetNo() == from)
                    zone = CProjectDoc::Get()->GetZone(z);
            ASSERT_NE(nullptr, zone);
            const int stroke = zone->GetStroke(0)->GetGlobalID();
            CFocus::Get()->SelectStroke(stroke);
            Pump(30);
            ASSERT_EQ(from, key->GetNote());
            const int to = WhiteKeys[static_cast<size_t>(i)];
            TypeNote(key, to);
            ASSERT_TRUE(PumpUntil([&] { return CProjectDoc::Get()->FindZoneOfStroke(stroke)->GetNo() == to; }, 3000))
                << "key " << from;
        }
        EXPECT_EQ(WhiteKeys, ZoneKeys());
        EXPECT_EQ(8, StrokeCount());
        // The strokes follow one another through the recording, one a key.
        double previousStart = -1;
        for (int wanted : WhiteKeys)
            for (int z = 0; z < CProjectDoc::Get()->GetZoneCount(); ++z)
                if (const CCommonZone* zone = CProjectDoc::Get()->GetZone(z); zone->GetNo() == wanted)
                {
                    ASSERT_EQ(1, zone->GetStrokeCount());
                    EXPECT_GT(zone->GetStroke(0)->GetStart(), previousStart) << wanted;
                    EXPECT_GT(zone->GetStroke(0)->GetEnd(), zone->GetStroke(0)->GetStart());
                    previousStart = zone->GetStroke(0)->GetStart();
                }
    }

    void SaveAs(const fs::path& path)
    {
        CDialogScript save;
        save.File(wxString(path.string()));
        SendMenu("ID_SAVEAS_PROJECT");
        ASSERT_TRUE(PumpUntil([&] { return save.IsDone(); }));
        Pump(50);
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_FALSE(CProjectDoc::Get()->IsModified());
    }

    // Generate And Download; returns the encoded file that was sent.
    fs::path GenerateAndDownload()
    {
        SendMenu("ID_ENCODE_ALL_AND_DUMP");
        m_statuses.clear();
        const auto noteStatus = [this]
        {
            if (m_statuses.empty() || m_statuses.back() != StatusText())
                m_statuses.push_back(StatusText());
        };
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                noteStatus();
                return EncodePage()->GetState() != CEncodeView::StateIdle;
            },
            5000));
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                noteStatus();
                return EncodePage()->GetState() == CEncodeView::StateIdle;
            },
            60000));
        PumpUntil(
            [&]
            {
                noteStatus();
                return false;
            },
            300);
        fs::path encoded;
        for (const auto& entry : fs::directory_iterator(m_media))
            if (entry.path().extension() == ".vsmp")
                encoded = entry.path();
        return encoded;
    }
    // The part of an encoded file that the instrument keeps: without its 24-byte head and 2-byte tail.
    static Bytes Payload(const Bytes& file)
    {
        return file.size() > 26 ? Bytes(file.begin() + 24, file.end() - 2) : Bytes();
    }

    CTempDir m_sockets;
    CTempDir m_home;
    CTempDir m_flashRoot;
    fs::path m_media;
    fs::path m_recording;
    std::vector<wxString> m_statuses; // the status line's texts during the last Generate And Download
};
} // namespace

TEST_F(RoadTest, FromARecordingToTheInstrumentAndBack)
{
    const auto roadStart = Clock::now();
    // The recording is as sox writes it: 24-bit stereo in the extensible WAVE form.
    const Bytes wave = ReadBytes(m_recording);
    ASSERT_GT(wave.size(), 44u);
    EXPECT_EQ(0xFFFE, wave[20] | wave[21] << 8) << "extensible format tag";
    EXPECT_EQ(2, wave[22]);
    EXPECT_EQ(24, wave[34]);

    const fs::path flash = m_flashRoot.Path() / "keys";
    CInstrumentProgram instrument(m_sockets.Path(), flash);
    const double startup = Start();
    ASSERT_TRUE(Connected()) << StatusText();

    ASSERT_NO_FATAL_FAILURE(ImportAndSplit());
    ShowPage("Audio File/Assign");
    Screenshot("road_import.png");

    // The loop page: a click on the short loop type lets the program find a loop in C3's stroke.
    CCommonStroke* low = nullptr;
    for (int z = 0; z < CProjectDoc::Get()->GetZoneCount(); ++z)
        if (CProjectDoc::Get()->GetZone(z)->GetNo() == 48)
            low = CProjectDoc::Get()->GetZone(z)->GetStroke(0);
    ASSERT_NE(nullptr, low);
    CFocus::Get()->SelectStroke(low->GetGlobalID());
    ShowPage("Sample Loop/Stop");
    wxWindow* loopPage = Frame()->GetView()->GetPageObject(CView::PageLoop);
    ASSERT_NE(nullptr, loopPage);
    Click(wxWindow::FindWindowById(XRCID("ID_RADIOBUTTON_LOOPTYPE_SHORT"), loopPage));
    ASSERT_TRUE(PumpUntil([&] { return low->GetLoopEnabled() && low->GetShortLoopEnabled(); }, 5000));
    // Whole periods of the note, found from the estimated pitch.
    const double periods = low->GetLoopLengthShort() * 130.81 / 44100.0;
    EXPECT_GE(periods, 0.9);
    EXPECT_NEAR(std::round(periods), periods, 0.1);
    EXPECT_TRUE(CProjectDoc::Get()->IsModified());
    std::printf("[ road ] C3's short loop: start %.1f, length %.1f\n", low->GetLoopStart(), low->GetLoopLengthShort());
    Screenshot("road_loop.png");

    // Saved, closed, and opened again as the program starts with it: the same project, and saving it
    // again writes the same bytes.
    const fs::path project = m_media / "scale.voiproj";
    ASSERT_NO_FATAL_FAILURE(SaveAs(project));
    const Bytes saved = ReadBytes(project);
    const std::string model = Model();
    Quit();
    Start({wxString(project.string())});
    ASSERT_TRUE(Connected()) << StatusText();
    EXPECT_EQ(model, Model());
    EXPECT_EQ(WhiteKeys, ZoneKeys());
    EXPECT_TRUE(saved == ReadBytes(project)) << "opening changes nothing on disk";
    ASSERT_NO_FATAL_FAILURE(SaveAs(m_media / "Scale in C.voiproj"));
    // Opening the recording on the import page numbers one more stroke (its whole-file view); apart
    // from that counter the reopened project saves the same bytes.
    const auto withoutCounter = [](const Bytes& bytes)
    {
        std::istringstream in(Text(bytes));
        std::string line, rest;
        while (std::getline(in, line))
            if (line.find("m_maxGlobalStrokeID") == std::string::npos)
                rest += line + "\n";
        return rest;
    };
    const std::string again = withoutCounter(ReadBytes(m_media / "Scale in C.voiproj"));
    EXPECT_TRUE(withoutCounter(saved) == again) << "the reopened project saves the same bytes";

    // The map page shows the eight keys.
    ShowPage("Instrument");
    wxWindow* map = Frame()->GetView()->GetPageObject(CView::PageMap);
    ASSERT_NE(nullptr, map);
    EXPECT_TRUE(map->IsShownOnScreen());
    Screenshot("road_map.png");

    // Encoded and sent: the instrument's flash holds the encoded file's sound byte for byte.
    const fs::path encoded = GenerateAndDownload();
    ASSERT_FALSE(encoded.empty());
    EXPECT_EQ("Download completed successfully.", StatusText());
    const Bytes file = ReadBytes(encoded);
    ASSERT_GT(file.size(), 26u);
    const std::vector<Bytes> onInstrument = instrument.SampleFiles();
    ASSERT_EQ(1u, onInstrument.size());
    EXPECT_TRUE(onInstrument[0] == Payload(file));

    // The "Manager" page lists it; a click selects it, and it comes back to the computer unchanged.
    ShowPage("Manager");
    ASSERT_NE(nullptr, ManagerPage());
    const wxString name = wxFileName(encoded.string()).GetName();
    long row = -1;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            row = -1;
            if (ManagerPage()->GetControlCount() == 1 && Frame()->GetManager()->GetState() == 0)
                for (long r = 0; r < static_cast<long>(List().GetRowCount()); ++r)
                    if (List().GetItemText(r, 2) == name)
                        row = r;
            return row >= 0;
        }))
        << "no row named " << name;
    List().EnsureVisible(row);
    Pump(50);
    wxRect rect;
    ASSERT_TRUE(List().GetItemRect(row, rect));
    wxUIActionSimulator sim;
    sim.MouseMove(List().ClientToScreen(rect.GetPosition() + wxPoint(60, rect.height / 2)));
    Pump(30);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([] { return List().GetSelectedItemCount() == 1; }, 5000));
    Screenshot("road_manager.png");
    Ostrel::FileManager::CFileLocations selection;
    List().GetSelection(selection);
    ASSERT_EQ(1u, selection.size());
    // The folder chooser is the toolkit's own window, which a test cannot answer; the upload goes
    // where the user would choose.
    const fs::path back = m_home.Path() / "back";
    fs::create_directories(back);
    ASSERT_EQ(0, Frame()->GetManager()->Upload(selection, true, wxString(back.string())))
        << Frame()->GetManager()->GetLastError();
    ASSERT_TRUE(
        PumpUntil([&] { return Frame()->GetManager()->GetState() == 0 && fs::exists(back / encoded.filename()); }));
    Pump(100);
    // The head of the uploaded file names the slot it came from (the encoded one names none), and its
    // check bytes follow the head; the kind of file and the sound are the encoded file's, byte for byte.
    const Bytes uploaded = ReadBytes(back / encoded.filename());
    ASSERT_EQ(file.size(), uploaded.size());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 12, uploaded.begin()));
    EXPECT_TRUE(Payload(uploaded) == Payload(file)) << "the sound comes back unchanged";

    // Deleted from the toolbar, after the question.
    {
        CDialogScript ask;
        ask.Message(wxID_YES);
        wxCommandEvent remove(wxEVT_TOOL, XRCID("ID_BUTTON_DELETE"));
        ManagerPage()->GetToolBar()->ProcessWindowEvent(remove);
        ASSERT_TRUE(ask.IsDone());
        EXPECT_TRUE(ask.Shown()[0].message.Contains(name)) << ask.Shown()[0].message;
    }
    EXPECT_TRUE(PumpUntil([&] { return instrument.SampleFiles().empty(); }));

    // Unplugged: the program says so and the manager's menu goes grey.
    EXPECT_EQ("ok unplug", instrument.Command("unplug"));
    EXPECT_TRUE(PumpUntil([] { return StatusText() == "Disconnected."; })) << StatusText();
    EXPECT_TRUE(
        PumpUntil([] { return !Frame()->GetMenuBar()->FindItem(XRCID("ID_MENUITEM_DO_DOWNLOAD"))->IsEnabled(); }));

    const double road = Seconds(roadStart);
    RecordProperty("startup_seconds", std::to_string(startup));
    RecordProperty("road_seconds", std::to_string(road));
    std::printf("[ road ] start-up to a usable window %.2f s; the whole road %.2f s\n", startup, road);
}

// How an instrument is cut off while a file goes to it, and how it comes back.
struct SCut
{
    const char* name;
    // Sent from another thread the moment the first bytes reach the flash; false when it could not be.
    std::function<bool(CInstrumentProgram&)> cut;
    // Back on the GUI thread once the download ended.
    std::function<void(CInstrumentProgram&)> settle;
    std::function<void(CInstrumentProgram&)> bringBack;
};

void PrintTo(const SCut& cut, std::ostream* out)
{
    *out << cut.name;
}

class RoadCutTest : public RoadTest, public testing::WithParamInterface<SCut>
{
};

TEST_P(RoadCutTest, AnInstrumentCutOffWhileReceivingKeepsNoHalfFile)
{
    const fs::path flash = m_flashRoot.Path() / "keys";
    CInstrumentProgram instrument(m_sockets.Path(), flash);
    Start();
    ASSERT_TRUE(Connected()) << StatusText();
    ASSERT_NO_FATAL_FAILURE(ImportAndSplit());

    // Cut off the moment the first bytes of the file reach the instrument's flash.
    const fs::path partial = instrument.PartialFile();
    std::atomic<bool> isCut{false};
    std::atomic<bool> isWatching{true};
    std::thread watcher(
        [&]
        {
            while (isWatching && !isCut)
            {
                std::error_code ec;
                if (fs::exists(partial, ec))
                    isCut = GetParam().cut(instrument);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    CDialogScript script;
    script.Message(wxID_OK);
    const fs::path encoded = GenerateAndDownload();
    isWatching = false;
    watcher.join();
    ASSERT_TRUE(isCut) << "the transfer never began";
    GetParam().settle(instrument);
    for (const wxString& status : m_statuses)
        std::printf("[ road ] %s, status: \"%s\"\n", GetParam().name, status.utf8_str().data());
    for (const CDialogScript::SShown& shown : script.Shown())
        std::printf("[ road ] %s, box: \"%s\"\n", GetParam().name, shown.message.utf8_str().data());
    // Told in words, in a box or on the status line; never as a success.
    EXPECT_TRUE(!script.Shown().empty() || StatusText().StartsWith("Download failed")) << StatusText();
    EXPECT_FALSE(StatusText().Contains("successfully"));
    EXPECT_TRUE(instrument.SampleFiles().empty()) << "no half file counts as a sound";
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    // No instrument any more, as after an unplug: nothing can be sent.
    EXPECT_TRUE(PumpUntil([] { return !Frame()->GetManager()->IsReady(); }, 5000));
    EXPECT_TRUE(PumpUntil(
        [] { return !Frame()->GetMenuBar()->FindItem(XRCID("ID_MENUITEM_DO_DOWNLOAD"))->IsEnabled(); }, 5000));
    EXPECT_TRUE(CProjectDoc::Get()->GetZoneCount() == 8) << "the project is untouched";
    const Bytes file = ReadBytes(encoded);
    ASSERT_GT(file.size(), 26u) << "the encoded file stays on the computer";

    // Back again: nothing cut off is listed, and the same command now completes.
    GetParam().bringBack(instrument);
    ASSERT_TRUE(Connected()) << StatusText();
    EXPECT_TRUE(instrument.SampleFiles().empty());
    GenerateAndDownload();
    EXPECT_EQ("Download completed successfully.", StatusText());
    const std::vector<Bytes> onInstrument = instrument.SampleFiles();
    ASSERT_EQ(1u, onInstrument.size());
    EXPECT_TRUE(onInstrument[0] == Payload(ReadBytes(encoded)));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, RoadCutTest,
    testing::Values(SCut{"PulledOut", [](CInstrumentProgram& i) { return i.Send("unplug"); },
                         [](CInstrumentProgram& i) { EXPECT_EQ("ok unplug", i.Answer()); },
                         [](CInstrumentProgram& i) { EXPECT_EQ("ok plug", i.Command("plug")); }},
                    // Its socket file stays behind: nothing in the folder changes until it starts again.
                    SCut{"Killed",
                         [](CInstrumentProgram& i)
                         {
                             i.Kill();
                             return true;
                         },
                         [](CInstrumentProgram& i) { i.Reap(); }, [](CInstrumentProgram& i) { i.Start(); }}),
    [](const testing::TestParamInfo<SCut>& info) { return std::string(info.param.name); });

TEST_F(RoadTest, AFullDiskAndADamagedProjectLoseNothing)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(ImportAndSplit());
    const fs::path project = m_media / "scale.voiproj";
    ASSERT_NO_FATAL_FAILURE(SaveAs(project));
    const Bytes saved = ReadBytes(project);
    const std::string model = Model();

    // A damaged project file: the open is refused in words, the project in hand stays.
    Bytes damaged(saved.begin(), saved.begin() + static_cast<long>(saved.size() / 3));
    damaged.insert(damaged.end(), {0xFF, 0x00, 0x13, 0x37, '{', '{', '\n'});
    const fs::path broken = m_media / "broken.voiproj";
    WriteBytes(broken, damaged);
    CDialogScript open;
    open.Message(wxID_OK);
    Frame()->OpenProjectFile(wxString(broken.string()));
    PumpUntil([&] { return open.IsDone(); }, 3000);
    ASSERT_FALSE(open.Shown().empty());
    for (const CDialogScript::SShown& shown : open.Shown())
        std::printf("[ road ] damaged project: \"%s\"\n", shown.message.utf8_str().data());
    EXPECT_TRUE(damaged == ReadBytes(broken)) << "the damaged file is left as it was";
    EXPECT_TRUE(saved == ReadBytes(project));
    // The saved project opens as it was.
    Frame()->OpenProjectFile(wxString(project.string()));
    Pump(100);
    EXPECT_EQ(model, Model());
    ShowPage("Audio File/Assign");

    // A change, then a save onto a disk with room for only a few bytes more.
    CFocus::Get()->SelectStroke(CProjectDoc::Get()->GetZone(0)->GetStroke(0)->GetGlobalID());
    Pump(30);
    TypeNote(ImportControl<CSpinCtrlNote>("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE"), 47);
    ASSERT_TRUE(PumpUntil([] { return CProjectDoc::Get()->IsModified(); }, 3000));
    const std::string changed = Model();
    ASSERT_NE(model, changed);
    const std::vector<fs::path> before = Listing(m_media);
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    rlimit small = old;
    small.rlim_cur = saved.size() / 2;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    CDialogScript full;
    full.Message(wxID_OK);
    SendMenu("ID_SAVE_PROJECT");
    PumpUntil([&] { return full.IsDone(); }, 5000);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &old));
    ASSERT_EQ(1u, full.Shown().size()) << "the failed save is told";
    std::printf("[ road ] disk full: \"%s\"\n", full.Shown()[0].message.utf8_str().data());
    EXPECT_FALSE(full.Shown()[0].message.empty());
    EXPECT_TRUE(saved == ReadBytes(project)) << "the old project file is intact";
    EXPECT_TRUE(CProjectDoc::Get()->IsModified()) << "the change is still unsaved";
    EXPECT_EQ(changed, Model());
    EXPECT_EQ(before, Listing(m_media)) << "no partial file is left behind";
}
