// The import page in the running program: adding recordings through the file and folder dialogs,
// the file list, the three ways of assigning strokes, the status texts of the results, and a
// cancelled import.
#include "Views/ImportView.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Project/ProjectCommands.h"
#include "App/Quorvex.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeProxy.h"
#include "Views/AudioFileList.h"
#include "Views/GlobalProgress.h"
#include "Views/WaveGraph/PnlWaveGraph.h"
#include "Views/WaveGraph/PnlWavePlot.h"
#include "Views/Widgets/SpinCtrl.h"
#include "Views/Widgets/SpinCtrlNote.h"
#include "common/TempDir.h"
#include "common/WxAssertFailure.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Starts the program afresh for each test, feeds the import page small synthetic recordings and
// compares the project, the file list and the status text with fixed expectations. Sample data
// goes from Bursts through Wave or Tone into a temporary folder, then by AddFolder or a dialog
// into the project, and ZoneKeys and RowText read the outcome back. Files have to be written
// before the import runs, and a dialog hook has to exist before the action that opens a dialog.
// Positions are counted in samples at this rate, so literal expectations such as 66150 (1.5 s)
// hold for 44100 only.
constexpr int Rate = 44100;

// One second of silence with a loud 440 Hz tone in each of the given second ranges.
std::vector<int> Bursts(double seconds, const std::vector<std::pair<double, double>>& bursts)
{
    // The buffer starts as zeros, so whatever no burst covers stays digital silence, which is what
    // separates one sound from the next when a recording is cut.
    std::vector<int> samples(static_cast<size_t>(seconds * Rate), 0);
    // Ranges are half open: {0.1, 0.6} fills samples 4410 up to but not including 26460. A range
    // that runs past the end is clipped by the size check. The peak of 16000 is about half of the
    // 16-bit full scale, far above the default threshold of -45 dB.
    for (const auto& [from, to] : bursts)
        for (size_t i = static_cast<size_t>(from * Rate); i < static_cast<size_t>(to * Rate) && i < samples.size(); ++i)
            samples[i] = static_cast<int>(16000 * std::sin(2 * M_PI * 440.0 * i / Rate));
    return samples;
}

// The format is a default-constructed one and Rate is not passed along, so a change of Rate has to
// be matched by that default.
void WriteWave(const std::string& path, const std::vector<int>& samples)
{
    WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::Pcm16(samples)));
}

// Answers the page's modal dialogs in order: message boxes with OK, file dialogs with one path,
// folder dialogs with a folder; an empty path cancels. Records what each dialog said and whether the
// interface was locked while it showed.
class CDialogs : public wxModalDialogHook
{
  public:
    // One entry per intercepted dialog, in the order of opening; folder is where a file or folder
    // dialog would have started and stays empty for message boxes.
    struct SShown
    {
        std::string kind;
        wxString message;
        wxString caption;
        wxString folder;
    };
    // The hook is active from construction to destruction, so an object declared in a test body
    // catches the dialogs opened after that line until the body ends.
    CDialogs() { Register(); }
    ~CDialogs() override { Unregister(); }
    // Returns the object itself so that answers can be chained; they are used up first in, first
    // out.
    CDialogs& Answer(const wxString& path)
    {
        m_answers.push_back(path);
        return *this;
    }
    std::vector<SShown> shown;

  protected:
    // wxWidgets calls this before a modal dialog appears. Any result other than wxID_NONE is
    // handed back as the dialog's result and the dialog is not shown modally, so no test blocks
    // waiting for a user.
    int Enter(wxDialog* dialog) override
    {
        SShown entry;
        // Message boxes are recorded and confirmed before the queue is touched, so they use up no
        // answer. A test that expects only a box needs no call to Answer.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            entry = {"message", box->GetMessage(), box->GetTitle(), {}};
            shown.push_back(entry);
            return wxID_OK;
        }
        // An exhausted queue counts as an empty answer and therefore cancels, which keeps an
        // unplanned file or folder dialog from importing anything.
        const wxString answer = m_answers.empty() ? wxString() : m_answers.front();
        if (!m_answers.empty())
            m_answers.pop_front();
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog))
        {
            shown.push_back({"file", files->GetMessage(), files->GetTitle(), files->GetDirectory()});
            if (answer.empty())
                return wxID_CANCEL;
            files->SetPath(answer);
            // The native chooser selects the file once it has read the folder.
            wxArrayString paths;
            // Setting the path takes effect only once events have run, so this polls for at most
            // 100 rounds and stops at the first selected path. Returning at once could hand the
            // caller an empty selection.
            for (int i = 0; i < 100 && paths.empty(); ++i)
            {
                Pump(20);
                files->GetPaths(paths);
            }
            EXPECT_EQ(1u, paths.size());
            return wxID_OK;
        }
        if (auto* folder = dynamic_cast<wxDirDialog*>(dialog))
        {
            shown.push_back({"folder", folder->GetMessage(), folder->GetTitle(), folder->GetPath()});
            if (answer.empty())
                return wxID_CANCEL;
            folder->SetPath(answer);
            return wxID_OK;
        }
        // Any other kind of dialog fails the test but is still cancelled, so the run goes on
        // instead of hanging in a modal loop.
        ADD_FAILURE() << "unexpected dialog";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

  private:
    std::deque<wxString> m_answers;
};

// Fixture that owns one program run per test. The window pointers are borrowed from the main frame
// and are valid only between StartApp and QuitApp; a test that restarts the program has to look
// them up again before using them.
class ImportViewTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        FailTestOnWxAssert();
        // Settings such as the media folder are kept between runs, so the file has to go before
        // the start, or one test would begin with what another left behind.
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        m_page = dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
        ASSERT_NE(nullptr, m_page);
        m_list = m_page->GetFileList();
        ASSERT_NE(nullptr, m_list);
        m_progress = Frame()->GetProgress();
        ASSERT_NE(nullptr, m_progress);
    }
    // Runs even when SetUp stopped at a failed assertion, hence the check for a missing project.
    // The modified flag is cleared before quitting so that unsaved changes do not stand in the way
    // of the exit.
    void TearDown() override
    {
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        QuitApp();
    }

    // Accepts a name with a subfolder, such as "a/first.wav", but that folder has to exist
    // already. The returned path is the full one, as the list shows it.
    std::string Wave(const std::string& name, const std::vector<int>& samples)
    {
        const std::string path = m_dir / name;
        WriteWave(path, samples);
        return path;
    }
    // One second long with a single half-second sound, for tests where only the file name or the
    // number of files matters.
    std::string Tone(const std::string& name) { return Wave(name, Bursts(1.0, {{0.1, 0.6}})); }

    // Searches only below the import page. A name that matches no window and a control of another
    // type both give null, so callers either assert on the result or rely on the control being
    // there.
    template <class T> T* Control(const char* name)
    {
        return dynamic_cast<T*>(wxWindow::FindWindowById(XRCID(name), m_page));
    }
    // Delivers the event synchronously: when this returns, the handler has finished and its
    // results can be checked. It goes straight to the handler and does not ask whether the button
    // is enabled. A failed assertion here leaves only this helper, not the calling test.
    void Click(const char* name)
    {
        wxButton* button = Control<wxButton>(name);
        ASSERT_NE(nullptr, button) << name;
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    void Choose(const char* radio)
    {
        wxRadioButton* button = Control<wxRadioButton>(radio);
        ASSERT_NE(nullptr, button);
        // SetValue changes the button without sending an event, so the one a user's click would
        // cause has to follow by hand.
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(1);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The native folder chooser cannot be answered from a hook; the import runs as its OK would.
    void AddFolder()
    {
        wxArrayString folders;
        folders.push_back(m_dir.Path().string());
        m_page->RunImport(wxArrayString(), folders, m_page->MakeDefaultOptions());
        Pump(50);
    }
    // Key numbers of the project's zones in ascending order, so that comparisons do not depend on
    // the order in which zones were created. Repeated numbers are kept and would show up as a
    // failure.
    std::vector<int> ZoneKeys() const
    {
        std::vector<int> keys;
        for (int i = 0; i < CProjectDoc::Get()->GetZoneCount(); ++i)
            keys.push_back(CProjectDoc::Get()->GetZone(i)->GetNo());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Asks the list for the text it would draw in its first column, so the row need not be
    // visible.
    wxString RowText(long row) const { return m_list->OnGetItemText(row, 0); }

    // Being a member, the folder is destroyed only after TearDown has ended the program, so the
    // recordings stay available as long as a project may use them.
    CTempDir m_dir;
    CImportView* m_page = nullptr;
    CAudioFileList* m_list = nullptr;
    CGlobalProgress* m_progress = nullptr;
    // Counts remove requests in the typing test, which replaces their handling by this counter.
    int m_removes = 0;
};
} // namespace

TEST_F(ImportViewTest, AddButtonAddsTheChosenFileListsAndOpensIt)
{
    const std::string path = Tone("piano_C4.wav");
    CDialogs dialogs;
    dialogs.Answer(path);
    Click("ID_BUTTON_ADD_AUDIO_FILE");
    Pump(50);

    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("file", dialogs.shown[0].kind);
    EXPECT_EQ("Select files to add...", dialogs.shown[0].message);
    EXPECT_EQ("Add completed successfully. Now assign the file(s) to the keyboard.", StatusText());
    ASSERT_EQ(1, CProjectDoc::Get()->GetAudioFileCount());
    // Adding alone makes no zones; keys appear only after one of the assign buttons.
    EXPECT_TRUE(ZoneKeys().empty());
    ASSERT_EQ(1, m_list->GetItemCount());
    EXPECT_EQ(wxString(path), RowText(0));
    // A single added file is opened at once, so the page already has its id and a proxy whose
    // length is one second, 44100 samples.
    EXPECT_EQ(CProjectDoc::Get()->GetAudioFile(0)->GetID(), m_page->GetAudioFileID());
    ASSERT_NE(nullptr, m_page->GetFileProxy());
    EXPECT_EQ(Rate, m_page->GetFileProxy()->GetLength());
    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_SINGLE_ASSIGN")->IsEnabled());
    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_MULTI_ASSIGN")->IsEnabled());
    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_REMOVE_AUDIO_FILE")->IsEnabled());
    EXPECT_NE(wxString("No file opened"), Control<wxStaticText>("ID_STATIC_IMPORT_VIEW_FILE")->GetLabel());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(m_progress->IsBusy());
    // The media folder follows the added file.
    EXPECT_EQ(wxString(m_dir.Path().string()), m_page->GetMediaFolder());
}

TEST_F(ImportViewTest, MediaFolderSurvivesNewCloseAndQuitAndFollowsAnOpenedProject)
{
    // Both subfolders have to exist before the tones are written into them.
    wxFileName::Mkdir(wxString(m_dir / "a"), 0700);
    wxFileName::Mkdir(wxString(m_dir / "b"), 0700);
    const wxString first = Tone("a/first.wav");
    const wxString second = Tone("b/second.wav");
    // The shortcuts below are key presses to the main frame, so it has to be the active window
    // first.
    ActivateFrame();
    {
        CDialogScript script;
        script.File(first);
        PressKey('F', wxMOD_CONTROL);
        EXPECT_TRUE(script.IsDone());
    }
    const wxString folderA = wxString(m_dir / "a");
    ASSERT_EQ(folderA, m_page->GetMediaFolder());
    // No dialog script is active for the next two commands, so the project is marked as unmodified
    // before it is replaced.
    CProjectDoc::Get()->ClearModified();
    PressKey('N', wxMOD_CONTROL);
    EXPECT_EQ("New project created successfully.", StatusText());
    EXPECT_EQ(folderA, m_page->GetMediaFolder()) << "a new project keeps the folder";
    PressKey('W', wxMOD_CONTROL);
    EXPECT_EQ("Project closed.", StatusText());
    EXPECT_EQ(folderA, m_page->GetMediaFolder()) << "closing keeps the folder";

    // A project whose recording lies in b, saved into the project folder.
    const wxString project = wxString(m_dir / "project.") + CProjectCommands::GetProjectFileExtension();
    {
        CDialogScript script;
        // The answers follow the order of the shortcuts: the first goes to the file dialog of
        // Ctrl+F, the second to the save dialog of Ctrl+S.
        script.File(second).File(project);
        PressKey('F', wxMOD_CONTROL);
        PressKey('S', wxMOD_CONTROL);
        EXPECT_TRUE(script.IsDone());
    }
    ASSERT_TRUE(wxFileExists(project));
    PressKey('N', wxMOD_CONTROL);
    {
        CDialogScript script;
        // Adding the recording from a moves the media folder away from b again. Without this step
        // it would still be b from the saving above, and opening the project would prove nothing.
        script.File(first);
        PressKey('F', wxMOD_CONTROL);
    }
    CProjectDoc::Get()->ClearModified();
    {
        CDialogScript script;
        script.File(project);
        PressKey('O', wxMOD_CONTROL);
        EXPECT_TRUE(script.IsDone());
    }
    EXPECT_EQ("Project opened successfully.", StatusText());
    EXPECT_EQ(wxString(m_dir / "b"), m_page->GetMediaFolder()) << "an opened project moves it to its audio";

    // Quit writes it; the next start's "Add Files" begins there.
    QuitApp();
    EXPECT_EQ(wxString(m_dir / "b"), ReadSetting("MediaFilesDir"));
    ASSERT_TRUE(StartApp());
    // The restart created a new frame, so the page is looked up again. The list and progress
    // pointers still belong to the first run and are not used from here on.
    m_page = dynamic_cast<CImportView*>(wxWindow::FindWindowById(XRCID("ID_PANEL_IMPORTVIEW"), Frame()));
    ASSERT_NE(nullptr, m_page);
    ActivateFrame();
    CDialogScript script;
    // The dialog is opened only to learn the folder it starts in.
    script.File(wxEmptyString);
    PressKey('F', wxMOD_CONTROL);
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_EQ(wxString(m_dir / "b"), script.Shown()[0].folder);
}

TEST_F(ImportViewTest, CancelledDialogsAddNothing)
{
    CDialogs dialogs;
    dialogs.Answer("").Answer("");
    // These are the page's own commands, which open the dialogs; the fixture's AddFolder would
    // bypass them. The two empty answers cancel the file dialog first and the folder dialog
    // second.
    m_page->AddFiles();
    EXPECT_EQ("Add cancelled.", StatusText());
    m_page->AddFolder();
    EXPECT_EQ("Add cancelled.", StatusText());
    ASSERT_EQ(2u, dialogs.shown.size());
    EXPECT_EQ("folder", dialogs.shown[1].kind);
    EXPECT_EQ("Adding folder...", dialogs.shown[1].message);
    EXPECT_EQ("file", dialogs.shown[0].kind);
    EXPECT_EQ(0, CProjectDoc::Get()->GetAudioFileCount());
}

TEST_F(ImportViewTest, FolderAddsEveryWaveFileSortedByPath)
{
    Tone("b_E4.wav");
    // Written after b_E4 and with an upper-case extension: it has to be found regardless of case
    // and still come first in the list.
    Tone("a_C4.WAV");
    Tone("c_D4.wav");
    // Holds the same valid wave data as the others, so only its extension can keep it out of the
    // three expected rows.
    Tone("notes.txt");
    AddFolder();
    EXPECT_EQ("Add completed successfully. Now assign the file(s) to the keyboard.", StatusText());
    ASSERT_EQ(3, m_list->GetItemCount());
    EXPECT_TRUE(RowText(0).EndsWith("a_C4.WAV"));
    EXPECT_TRUE(RowText(1).EndsWith("b_E4.wav"));
    EXPECT_TRUE(RowText(2).EndsWith("c_D4.wav"));
    // The newly added files are the selection.
    std::vector<int> selected;
    EXPECT_EQ(3, m_list->GetSelectedIds(selected));
}

TEST_F(ImportViewTest, EmptyFolderFails)
{
    // Nothing was written, so the folder offers no recordings. That counts as a failure and not as
    // an empty success, and the interface has to be unlocked on this path too.
    AddFolder();
    EXPECT_EQ("Add failed.", StatusText());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
}

TEST_F(ImportViewTest, SingleAssignKeysEachSelectedFileByItsName)
{
    Tone("pno-C#4.wav");
    Tone("pno-Bb3.wav");
    Tone("pno-H2.wav");
    Tone("pno-A3-.wav");
    AddFolder();
    m_list->SelectAll();
    Click("ID_BUTTON_SINGLE_ASSIGN");
    EXPECT_EQ("Assign completed successfully.", StatusText());
    // The names cover a sharp, a flat, the German H and a trailing dash: C#4 is 61, Bb3 is 58, H2
    // is 47 like B2, and A3 is 57.
    EXPECT_EQ((std::vector<int>{47, 57, 58, 61}), ZoneKeys());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
}

TEST_F(ImportViewTest, SingleAssignByNumberUsesTheTrailingDigitsAndByNameTheNoteName)
{
    // One name that gives two different keys: 40 from its trailing digits and 62 from D4. The
    // second assign has to move the file, because the result is 62 alone and not 40 and 62.
    Tone("snare_D4_40.wav");
    AddFolder();
    Choose("ID_RADIOBUTTON_ASSIGN_NUMBER");
    Click("ID_BUTTON_SINGLE_ASSIGN");
    EXPECT_EQ("Assign completed successfully.", StatusText());
    EXPECT_EQ((std::vector<int>{40}), ZoneKeys());

    // Only the chosen button is set by the test, so these checks also show that the two radio
    // buttons switch each other off.
    EXPECT_FALSE(Control<wxRadioButton>("ID_RADIOBUTTON_ASSIGN_NAME")->GetValue());
    Choose("ID_RADIOBUTTON_ASSIGN_NAME");
    EXPECT_FALSE(Control<wxRadioButton>("ID_RADIOBUTTON_ASSIGN_NUMBER")->GetValue());
    Click("ID_BUTTON_SINGLE_ASSIGN");
    EXPECT_EQ((std::vector<int>{62}), ZoneKeys());
}

TEST_F(ImportViewTest, SingleAssignOfAKeyOffTheKeyboardSaysTheTargetZonesWereInvalid)
{
    Tone("a_C4.wav");
    // Read as a number this name asks for key 127, which the program refuses as a target. The
    // whole assign is then reported as incomplete.
    Tone("b_127.wav");
    AddFolder();
    Choose("ID_RADIOBUTTON_ASSIGN_NUMBER");
    m_list->SelectAll();
    Click("ID_BUTTON_SINGLE_ASSIGN");
    EXPECT_EQ("Assign did not complete entirely due to invalid target zones.", StatusText());
}

TEST_F(ImportViewTest, DuplicateKeysAreReportedInABoxAndRemoved)
{
    Tone("a_C4.wav");
    // Both names lead to C4, key 60, so two selected files compete for one zone. The user is told
    // in a box, and the zone exists only once afterwards.
    Tone("b_C4.wav");
    AddFolder();
    m_list->SelectAll();
    CDialogs dialogs;
    Click("ID_BUTTON_SINGLE_ASSIGN");
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Input file duplicates", dialogs.shown[0].caption);
    EXPECT_EQ("Input file duplicates was found for zone: C4 (2 files).\n\nSamples will not be added from the "
              "duplicates.",
              dialogs.shown[0].message);
    EXPECT_EQ("Assign completed successfully. Duplicates were removed.", StatusText());
    EXPECT_EQ((std::vector<int>{60}), ZoneKeys());
    // The box took the pointer lock; the interface is unlocked only at the end.
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(m_progress->IsBusy());
}

TEST_F(ImportViewTest, MultiAssignCutsEverySoundFromTheStartKeyAtTheInterval)
{
    Wave("run.wav", Bursts(3.0, {{0.2, 0.6}, {1.2, 1.6}, {2.2, 2.6}}));
    AddFolder();
    // With start key 48 and interval 2 the three sounds land on 48, 50 and 52, in the order in
    // which they occur in the recording.
    Control<CSpinCtrlNote>("ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(48);
    Control<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL")->SetValue(2);
    Click("ID_BUTTON_MULTI_ASSIGN");
    EXPECT_EQ("Assign completed successfully.", StatusText());
    EXPECT_EQ((std::vector<int>{48, 50, 52}), ZoneKeys());

    // Assigning again replaces the file's strokes instead of adding more.
    Click("ID_BUTTON_MULTI_ASSIGN");
    EXPECT_EQ((std::vector<int>{48, 50, 52}), ZoneKeys());

    Click("ID_BUTTON_DEASSIGN_ALL");
    EXPECT_TRUE(ZoneKeys().empty());
}

TEST_F(ImportViewTest, RemapWithIntervalZeroChangesNothing)
{
    Wave("run.wav", Bursts(2.0, {{0.2, 0.6}, {1.2, 1.6}}));
    AddFolder();
    Click("ID_BUTTON_MULTI_ASSIGN");
    // An interval of 0 makes the remap a no-op with its own status text, so the keys 60 and 61
    // from the default start and interval remain. With start 70 and interval 3 the same two
    // strokes move to 70 and 73.
    Control<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL")->SetValue(0);
    Click("ID_BUTTON_MULTI_REMAP");
    EXPECT_EQ("Nothing to do since remap interval is 0.", StatusText());
    EXPECT_EQ((std::vector<int>{60, 61}), ZoneKeys());

    Control<CSpinCtrlNote>("ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(70);
    Control<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL")->SetValue(3);
    Click("ID_BUTTON_MULTI_REMAP");
    EXPECT_EQ("Remapping completed.", StatusText());
    EXPECT_EQ((std::vector<int>{70, 73}), ZoneKeys());
}

TEST_F(ImportViewTest, CancelDuringAnAssignOfFiveFilesStopsAndUnlocks)
{
    for (const char* name : {"a_C4.wav", "b_D4.wav", "c_E4.wav", "d_F4.wav", "e_G4.wav"})
        Tone(name);
    AddFolder();
    m_list->SelectAll();
    // The click waits in the queue until the import lets the toolkit run, as a user's click would.
    wxButton* cancel = XRCCTRL(*m_progress, "ID_BUTTON_GLOBALPROGRESS_CANCEL", wxButton);
    ASSERT_NE(nullptr, cancel);
    // wxQueueEvent takes ownership of the event, so it has to be created with new and must not be
    // deleted here.
    auto* click = new wxCommandEvent(wxEVT_BUTTON, cancel->GetId());
    click->SetEventObject(cancel);
    wxQueueEvent(cancel, click);
    Click("ID_BUTTON_SINGLE_ASSIGN");
    EXPECT_EQ("Assign cancelled.", StatusText());
    // The cancel is noticed only after the first file has been assigned. That file keeps its zone
    // and the other four get none.
    EXPECT_EQ(1u, ZoneKeys().size());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(m_progress->IsBusy());
    // Cancel is available only while an import runs, so it has to be disabled again at the end.
    EXPECT_FALSE(cancel->IsEnabled());
}

TEST_F(ImportViewTest, ResultCodesGiveTheirTexts)
{
    SImportOptions add = m_page->MakeDefaultOptions();
    SImportOptions single = add;
    single.m_assignMode = 1;
    SImportOptions multi = add;
    multi.m_assignMode = 2;
    const struct
    {
        int result;
        // A reference, so the option objects above have to outlive the table.
        const SImportOptions& options;
        const char* text;
    } cases[] = {
        {0, add, "Add completed successfully. Now assign the file(s) to the keyboard."},
        {0, multi, "Assign completed successfully."},
        {7, add, "Add completed successfully. Duplicates were removed."},
        {11, single, "File is too large to be a single sample. No stroke assigned."},
        {11, multi, "Assign did not complete entirely due to invalid samples sizes."},
        {8, multi, "Assign did not complete entirely due to invalid target zones."},
        {10, add, "Add cancelled."},
        {3, multi, "Assign failed."},
        {4, add, "Add failed."},
        {5, single, "Assign failed."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CImportView::ResultText(c.result, c.options)) << c.result;
}

TEST_F(ImportViewTest, DefaultOptionsTakeTheSpinsAndTheLevelImporter)
{
    Control<CSpinCtrlNote>("ID_PANEL_SPINNOTE_AUTO_STROKE_START")->SetNote(50);
    // An interval of 0 is turned into 1 for an import. With 0, consecutive sounds would all fall
    // on the start key.
    Control<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL")->SetValue(0);
    Control<CSpinCtrl>("ID_SPINCTRL_ANALYZE_THRESHOLD")->SetValue(-30);
    const SImportOptions options = m_page->MakeDefaultOptions();
    EXPECT_EQ(50, options.m_startNote);
    EXPECT_EQ(1, options.m_interval);
    EXPECT_EQ(-30, options.m_thresholdDb);
    EXPECT_EQ(3, options.m_importerType);
    EXPECT_EQ(0, options.m_assignMode);
    EXPECT_EQ(25, options.m_loopPercent);
    EXPECT_EQ(wxString("[A-Ha-h][b#]?[0-8][UDR]?"), options.m_notePattern);
}

TEST_F(ImportViewTest, SpinsStartWithTheirRangesAndValues)
{
    auto* interval = Control<CSpinCtrl>("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL");
    auto* threshold = Control<CSpinCtrl>("ID_SPINCTRL_ANALYZE_THRESHOLD");
    ASSERT_NE(nullptr, interval);
    ASSERT_NE(nullptr, threshold);
    EXPECT_EQ(1, interval->GetValue());
    // The interval may be negative as well as 0; the threshold is limited to -80 up to 0 dB.
    EXPECT_EQ(-48, interval->GetModel().GetMin());
    EXPECT_EQ(48, interval->GetModel().GetMax());
    EXPECT_EQ(-45, threshold->GetValue());
    EXPECT_EQ(-80, threshold->GetModel().GetMin());
    EXPECT_EQ(0, threshold->GetModel().GetMax());
}

TEST_F(ImportViewTest, TypedSecondsSetTheSelectionAndManualAssignMakesAStroke)
{
    Wave("long.wav", Bursts(3.0, {{0.5, 2.5}}));
    AddFolder();
    m_page->SetSelectionEnd(2 * Rate);
    auto* begin = Control<wxTextCtrl>("ID_TEXTCTRL_SELECTION_START");
    ASSERT_NE(nullptr, begin);
    // ChangeValue sends no event, so the typed text has no effect until the Enter event below.
    // Then 1.5 times 44100 gives 66150, the end stays at 88200, and the field is rewritten in its
    // own form as "1.50s".
    begin->ChangeValue("1.5 s");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, begin->GetId());
    enter.SetEventObject(begin);
    begin->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(66150, m_page->GetSelectionStart());
    EXPECT_EQ(88200, m_page->GetSelectionEnd());
    EXPECT_EQ("1.50s", begin->GetValue());

    // Text that is no number changes nothing.
    begin->ChangeValue("soon");
    begin->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(66150, m_page->GetSelectionStart());

    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_MANUAL_ASSIGN")->IsEnabled());
    Click("ID_BUTTON_MANUAL_ASSIGN");
    EXPECT_EQ("Sample assigned.", StatusText());
    ASSERT_EQ(1u, ZoneKeys().size());
    // Assigning the range also clears it; -1 stands for no selection.
    EXPECT_EQ(-1, m_page->GetSelectionStart());
}

TEST_F(ImportViewTest, RemoveTakesTheSelectedFilesOutOfTheProject)
{
    Tone("a_C4.wav");
    Tone("b_D4.wav");
    AddFolder();
    m_list->SelectAll();
    Click("ID_BUTTON_SINGLE_ASSIGN");
    m_list->SelectAll();
    // Removing files takes their strokes along, so the zones disappear as well and the page
    // returns to its state without an open file, with -1 as its file id.
    Click("ID_BUTTON_REMOVE_AUDIO_FILE");
    EXPECT_EQ("Audio file removed from project.", StatusText());
    EXPECT_EQ(0, CProjectDoc::Get()->GetAudioFileCount());
    EXPECT_EQ(0, m_list->GetItemCount());
    EXPECT_TRUE(ZoneKeys().empty());
    EXPECT_EQ(-1, m_page->GetAudioFileID());
    EXPECT_EQ(wxString("No file opened"), Control<wxStaticText>("ID_STATIC_IMPORT_VIEW_FILE")->GetLabel());
    EXPECT_FALSE(Control<wxButton>("ID_BUTTON_SINGLE_ASSIGN")->IsEnabled());
}

TEST_F(ImportViewTest, DisabledFileIsShownInParentheses)
{
    Tone("a_C4.wav");
    AddFolder();
    m_list->SelectAll();
    // The request goes to the page and not to the list; the page then acts on the files selected
    // there.
    wxCommandEvent disable(wxEVT_AUDIOFILELIST_DISABLE);
    m_page->GetEventHandler()->ProcessEvent(disable);
    // Taken while the file is disabled: the parentheses belong to the displayed text only and the
    // stored path stays unchanged.
    const wxString path = CProjectDoc::Get()->GetAudioFile(0)->GetFullPath();
    EXPECT_EQ("(" + path + ")", RowText(0));
    wxCommandEvent enable(wxEVT_AUDIOFILELIST_ENABLE);
    m_page->GetEventHandler()->ProcessEvent(enable);
    EXPECT_EQ(path, RowText(0));
}

TEST_F(ImportViewTest, HeaderClickFlipsTheSortAndItsArrow)
{
    Tone("a.wav");
    Tone("b.wav");
    AddFolder();
    wxListEvent click(wxEVT_LIST_COL_CLICK, m_list->GetId());
    click.SetEventObject(m_list);
    click.m_col = 0;
    m_list->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(m_list->IsSortDescending());
    EXPECT_TRUE(RowText(0).EndsWith("b.wav"));
    wxListItem column;
    // GetColumn fills in only the parts named by the mask, so the arrow image has to be requested
    // explicitly.
    column.SetMask(wxLIST_MASK_IMAGE);
    m_list->GetColumn(0, column);
    EXPECT_EQ(CAudioFileList::ImageArrowDown, column.GetImage());
    // The same event sent a second time restores ascending order, so both directions and both
    // arrows are covered.
    m_list->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(m_list->IsSortDescending());
    EXPECT_TRUE(RowText(0).EndsWith("a.wav"));
    m_list->GetColumn(0, column);
    EXPECT_EQ(CAudioFileList::ImageArrowUp, column.GetImage());
}

TEST_F(ImportViewTest, TypingSelectsTheFirstPathWithThePrefixAndDeleteNeedsASelection)
{
    // Paths share the folder; the search runs over whole paths, so the prefix starts with it.
    Tone("a1.wav");
    Tone("a2.wav");
    Tone("b1.wav");
    AddFolder();
    // Adding leaves the new files selected, but the first Delete below has to find no selection,
    // so the list is filled anew.
    m_list->SetFiles(CProjectDoc::Get());
    Pump(20);
    // The handler bound last is called first, and since it does not skip the event, the request is
    // counted here and the files stay in the project.
    m_page->Bind(wxEVT_AUDIOFILELIST_REMOVE, [this](wxCommandEvent&) { ++m_removes; });
    // Sends the character straight to the list, so keyboard focus plays no part. The characters
    // add up to one search text, which is why the whole folder path is typed before the "b" that
    // tells the files apart.
    auto type = [this](int code)
    {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.m_uniChar = code;
        m_list->GetEventHandler()->ProcessEvent(key);
    };
    type(WXK_DELETE);
    Pump(20);
    EXPECT_EQ(0, m_removes);
    for (char c : m_dir.Path().string() + "/b")
        type(c);
    std::vector<int> selected;
    ASSERT_EQ(1, m_list->GetSelectedIds(selected));
    EXPECT_TRUE(CProjectDoc::Get()->FindAudioFile(selected[0])->GetFullPath().EndsWith("b1.wav"));
    type(WXK_DELETE);
    // Lets a request that was only queued arrive before the counter is read.
    Pump(20);
    EXPECT_EQ(1, m_removes);
}

// Each box of the page takes the user's own clicks: its controls reach the page's parts through the
// display server, not through events the test sends.
TEST_F(ImportViewTest, EveryBoxAnswersRealClicks)
{
    Wave("run.wav", Bursts(3.0, {{0.2, 0.6}, {1.2, 1.6}, {2.2, 2.6}}));
    Tone("b_D4.wav");
    AddFolder();
    ActivateFrame();
    Pump(100);

    // The file list: a click on a row opens its file.
    wxRect row;
    ASSERT_TRUE(m_list->GetItemRect(0, row));
    // The point lies 10 pixels into the row and halfway down, so it hits the row itself and not a
    // border or its neighbour. Sorted by path, row 0 is b_D4.wav and row 1 is run.wav.
    ClickAt(m_list, row.GetPosition() + wxPoint(10, row.height / 2));
    Pump(100);
    EXPECT_EQ(m_list->GetRowId(0), m_page->GetAudioFileID());
    ASSERT_TRUE(m_list->GetItemRect(1, row));
    ClickAt(m_list, row.GetPosition() + wxPoint(10, row.height / 2));
    Pump(100);
    const int runID = m_list->GetRowId(1);
    ASSERT_EQ(runID, m_page->GetAudioFileID());
    ASSERT_TRUE(CProjectDoc::Get()->FindAudioFile(runID)->GetFullPath().EndsWith("run.wav"));

    // The multi box cuts the three sounds onto C4, C#4 and D4.
    ClickOn(Control<wxButton>("ID_BUTTON_MULTI_ASSIGN"));
    ASSERT_EQ("Assign completed successfully.", StatusText());
    ASSERT_EQ((std::vector<int>{60, 61, 62}), ZoneKeys());

    // The graph: a click in the second sound puts the cursor there and focuses its stroke, which
    // the manual box then shows.
    CPnlWaveGraph* graph = m_page->GetGraph();
    ASSERT_NE(nullptr, graph);
    // Lies in the middle of the sound from 1.2 to 1.6 s, which received key 61 as the second of
    // the three.
    const int inside = static_cast<int>(1.4 * Rate);
    ClickAt(graph->GetPlot(), wxPoint(graph->PositionToX(inside), 40));
    Pump(100);
    // One pixel of the plot covers many samples, so the cursor may miss the requested position by
    // up to 882 samples, 20 ms.
    EXPECT_NEAR(inside, m_page->GetSelectionStart(), Rate / 50);
    const CMapZone* zone = CFocus::Get()->GetMapZone();
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ(61, zone->GetNo());
    CCommonStroke* stroke = CFocus::Get()->GetStroke();
    ASSERT_NE(nullptr, stroke);
    EXPECT_EQ(61, Control<CSpinCtrlNote>("ID_PANEL_SPINCTRL_NOTE_FOCUSED_STROKE")->GetNote());

    // The manual box: Enabled switches the focused stroke off in the map, Deassign takes it away.
    const int strokeID = stroke->GetGlobalID();
    ASSERT_TRUE(CFocus::Get()->IsStrokeEnabled(strokeID));
    ClickOn(Control<wxCheckBox>("ID_CHECKBOX_FOCUSED_STROKE_ENABLED"));
    EXPECT_FALSE(CFocus::Get()->IsStrokeEnabled(strokeID));
    ClickOn(Control<wxButton>("ID_BUTTON_MANUAL_DEASSIGN"));
    EXPECT_EQ("Sample deassigned.", StatusText());
    EXPECT_EQ((std::vector<int>{60, 62}), ZoneKeys());

    // Its arrows step the range's begin by 0.05 s.
    m_page->SetSelectionEnd(2 * Rate);
    m_page->SetSelectionStart(Rate);
    Pump(50);
    wxWindow* beginArrows = Control<wxWindow>("ID_SPINBUTTON_SELECTION_START");
    ASSERT_NE(nullptr, beginArrows);
    ASSERT_TRUE(beginArrows->IsEnabled());
    const wxSize arrows = beginArrows->GetClientSize();
    // A quarter of the height from the top hits the upper arrow, which increases the value: 44100
    // plus 2205 samples gives 46305.
    ClickAt(beginArrows, wxPoint(arrows.x / 2, arrows.y / 4));
    EXPECT_EQ(Rate + Rate / 20, m_page->GetSelectionStart());
    ClickOn(Control<wxButton>("ID_BUTTON_MANUAL_ASSIGN"));
    EXPECT_EQ("Sample assigned.", StatusText());
    // Only the number of zones is checked, so the test does not depend on which key the new stroke
    // receives.
    EXPECT_EQ(3u, ZoneKeys().size());
    ClickOn(Control<wxButton>("ID_BUTTON_DEASSIGN_ALL"));
    EXPECT_TRUE(ZoneKeys().empty());

    // The file list's Enabled and Remove act on the selected file.
    ASSERT_TRUE(m_list->GetItemRect(0, row));
    ClickAt(m_list, row.GetPosition() + wxPoint(10, row.height / 2));
    Pump(100);
    // Read before the checkbox is clicked, since the row shows the path in parentheses from then
    // on.
    const wxString path = CProjectDoc::Get()->FindAudioFile(m_list->GetRowId(0))->GetFullPath();
    ClickOn(Control<wxCheckBox>("ID_CHECKBOX_ENABLE_AUDIO_FILE"));
    EXPECT_EQ("(" + path + ")", RowText(0));
    ClickOn(Control<wxButton>("ID_BUTTON_REMOVE_AUDIO_FILE"));
    EXPECT_EQ("Audio file removed from project.", StatusText());
    ASSERT_EQ(1, CProjectDoc::Get()->GetAudioFileCount());
    // The remaining file keeps its id after the other one is removed, so only the selected file
    // was affected.
    EXPECT_EQ(runID, CProjectDoc::Get()->GetAudioFile(0)->GetID());
}

TEST_F(ImportViewTest, Screenshot)
{
    Wave("run_C4.wav", Bursts(3.0, {{0.2, 0.6}, {1.2, 1.6}, {2.2, 2.6}}));
    Tone("tone_D4.wav");
    AddFolder();
    // A fixed size makes pictures from different runs comparable, and the pump lets the layout and
    // drawing settle before the capture. Only the saving is checked, not the content of the
    // picture.
    Frame()->SetSize(1200, 800);
    Pump(200);
    EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/import_view.png"));
}

TEST_F(ImportViewTest, SplitAtCursorLeavesBothHalvesOverlappingByATenthOfASecond)
{
    Wave("long.wav", Bursts(4.0, {{0.5, 3.5}}));
    AddFolder();
    m_page->SetSelectionEnd(3 * Rate);
    m_page->SetSelectionStart(Rate);
    Click("ID_BUTTON_MANUAL_ASSIGN");
    ASSERT_EQ((std::vector<int>{60}), ZoneKeys());
    // Remembered now, because after the split the last id belongs to the newly made half.
    const int first = CProjectDoc::Get()->GetLastGlobalStrokeID();

    m_page->SetSelectionEnd(3 * Rate);
    // The start of the selection serves as the cursor, here at 2 s inside the stroke from 1 s to 3
    // s.
    m_page->SetSelectionStart(2 * Rate);
    m_page->SplitAtCursor();
    EXPECT_EQ("Split at cursor completed.", StatusText());
    EXPECT_EQ((std::vector<int>{60, 61}), ZoneKeys());
    const CCommonStroke* old = CProjectDoc::Get()->FindStroke(first);
    ASSERT_NE(nullptr, old);
    EXPECT_EQ(Rate, old->m_begin);
    // Each half reaches 4410 samples beyond the cursor at 88200: the old stroke ends at 88200 +
    // 4410 - 1 = 92609 and the new one begins at 88200 - 4410 = 83790. The outer ends stay where
    // they were, and the new half takes the next key, 61.
    EXPECT_EQ(92609, old->m_end);
    const CCommonStroke* added = CProjectDoc::Get()->FindStroke(CProjectDoc::Get()->GetLastGlobalStrokeID());
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(83790, added->m_begin);
    EXPECT_EQ(3 * Rate, added->m_end);
    EXPECT_EQ(61, CProjectDoc::Get()->FindZoneOfStroke(added->GetGlobalID())->GetNo());

    // Outside every stroke there is nothing to split.
    m_page->SetSelectionStart(Rate / 2);
    m_page->SplitAtCursor();
    EXPECT_EQ("Split at cursor failed: No sample selected.", StatusText());
}

TEST_F(ImportViewTest, ActivatingAFileThatIsGoneSaysSoInABox)
{
    const std::string kept = Tone("a.wav");
    const std::string gone = Tone("b.wav");
    AddFolder();
    // Deleted only after the import, so the project still lists a file that no longer exists on
    // disk.
    std::remove(gone.c_str());
    int goneID = -1;
    ASSERT_TRUE(CProjectDoc::Get()->FindAudioFileByName(gone, goneID));
    CDialogs dialogs;
    // The activation event carries no file id; the page finds the file through the selection,
    // which therefore has to be set first.
    m_list->SelectId(goneID);
    wxCommandEvent activated(wxEVT_AUDIOFILELIST_ACTIVATED, 1);
    m_page->GetEventHandler()->ProcessEvent(activated);
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Unable to open audio file", dialogs.shown[0].caption);
    EXPECT_EQ("Unable to open " + gone + ": File does not exist.", dialogs.shown[0].message);
    // After the failure the page must not claim the missing file as its open one.
    EXPECT_NE(goneID, m_page->GetAudioFileID());
}
