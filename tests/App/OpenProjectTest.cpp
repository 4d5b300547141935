// A saved project opened in the running program, as the program starts with it on the command line
// and as the File menu's open ends: what the user sees afterwards on the import page, on the keyboard
// above it and on the map page.

#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/ProjectDoc.h"
#include "Views/AudioFileList.h"
#include "Views/ImportView.h"
#include "Views/Map/PnlMapView.h"
#include "Views/MapView.h"
#include "Views/View.h"
#include "Views/Widgets/Keyboard.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int Rate = 44100;
constexpr int Frames = Rate; // one second a stroke
// Note numbers in ascending order. MarkedKeys collects from 0 upwards and is compared with this
// list element by element, so the order matters.
const std::vector<int> Keys = {48, 52, 55, 60};

// Checks that a saved project appears in the model, on the import page, on the keyboard and on the
// map page, whichever way it is opened. SetUp runs the program once to build and save a project of
// one sine wave per key, then leaves it, so that each test starts afresh and gets its data from
// the file. The tests differ in how they open the project and share ExpectShown for the checks.
class OpenProjectTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Turns a failed toolkit assertion into a test failure at the place it names, instead of
        // the toolkit's own handling.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                              const wxString& msg) { ADD_FAILURE_AT(file.c_str(), line) << cond << " " << msg; });
        RemoveConfigFile();
        ASSERT_NO_FATAL_FAILURE(WriteProject());
    }
    void TearDown() override
    {
        if (Frame())
            Quit();
    }

    void Start(const std::vector<wxString>& args = {})
    {
        ASSERT_TRUE(StartApp(args));
        // The UI is disabled during long operations, so waiting until it is enabled also covers a
        // project opened from the command line.
        ASSERT_TRUE(PumpUntil([] { return Frame() && Frame()->IsShownOnScreen() && wxGetApp().IsUIEnabled(); }));
    }
    static void Quit()
    {
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        // A forced close cannot be vetoed. The toolkit destroys a top-level window later, from the
        // event loop, so events are pumped until the frame is gone and OnExit is called after
        // that.
        Frame()->Close(true);
        EXPECT_TRUE(PumpUntil([] { return Frame() == nullptr; })) << "the main window was not destroyed";
        wxGetApp().OnExit();
    }

    // The project as the program's model writes it: one WAVE file per stroke, the whole file the
    // stroke, the pitch found. Written by the running program, which is then left.
    void WriteProject()
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        CProjectDoc& doc = *CProjectDoc::Get();
        for (int key : Keys)
        {
            const fs::path path = m_dir.Path() / ("key" + std::to_string(key) + ".wav");
            // Equal temperament with key 69 at 440 Hz: key 60 is nine semitones lower, 440 *
            // 2^(-9/12), about 261.6 Hz.
            const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            // Two interleaved channels, hence twice the frame count. The integer division i / 2
            // below gives both samples of a frame the same time, and so the same value.
            std::vector<float> samples(2 * static_cast<size_t>(Frames));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * frequency * (i / 2) / Rate));
            WavBytes::WriteFile(path.string(), WavBytes::Wave({1, 2, Rate, 24}, WavBytes::PcmFromFloat(samples, 24)));
            m_files.insert(path.string());
            const int file = doc.AddAudioFile(CAudioFile(wxString(path.string())), true);
            ASSERT_EQ(CProjectDoc::AddStrokeOk,
                      doc.AddStroke(file, 0.5f, key, 0, 0, Frames, -1, -1, -1, -1, true, 0, false));
            doc.UpdateStructure();
            // The pitch is estimated from the stroke itself, so the stroke has to be in the
            // project and found by its id first.
            CCommonStroke* stroke = doc.FindStroke(doc.GetLastGlobalStrokeID());
            stroke->SetPitch(GetAudioAccess().EstimatePitch(*stroke));
        }
        m_project = (m_dir.Path() / "strokes.voiproj").string();
        ASSERT_TRUE(doc.Save(wxString(m_project), true));
        Quit();
    }

    static CImportView* ImportPage()
    {
        return dynamic_cast<CImportView*>(Frame()->GetView()->GetPageObject(CView::PageImport));
    }
    static CAudioFileList* FileList()
    {
        return dynamic_cast<CAudioFileList*>(wxWindow::FindWindowById(XRCID("ID_LISTCTRL_FILE_LIST"), ImportPage()));
    }
    static std::set<std::string> ListedFiles()
    {
        std::set<std::string> files;
        CAudioFileList* list = FileList();
        // A missing list gives an empty set, which makes the caller's comparison fail instead of
        // crashing. Column 0 is compared with the full paths in m_files.
        for (long row = 0; list && row < list->GetItemCount(); ++row)
            files.insert(list->GetItemText(row, 0).ToStdString());
        return files;
    }
    static std::vector<int> MarkedKeys()
    {
        std::vector<int> keys;
        const auto* keyboard = dynamic_cast<const CKeyboard*>(Frame()->GetView()->GetKeyboard());
        for (int key = 0; keyboard && key < 128; ++key)
            if (keyboard->GetKeyState(key).isZoneRoot)
                keys.push_back(key);
        return keys;
    }
    void Screenshot(const std::string& name) const
    {
        Frame()->Raise();
        Pump(200);
        EXPECT_TRUE(SaveScreenshot(wxString(VELLORIA_TEST_OUTPUT_DIR) + "/" + name)) << name;
    }

    // What the user sees of the opened project: its files in the import page's list, its zones on
    // the keyboard, and, after a click on the "Instrument" tab, one strip per zone on the map page.
    void ExpectShown(const std::string& name)
    {
        // The model is checked before the pages, so that a project that was not read is told apart
        // from one that is not displayed.
        ASSERT_EQ(static_cast<int>(Keys.size()), CProjectDoc::Get()->GetZoneCount()) << "the project is read";
        ASSERT_EQ(CView::PageImport, Frame()->GetView()->GetCurrentPage());
        ASSERT_NE(nullptr, FileList());
        EXPECT_TRUE(PumpUntil([&] { return ListedFiles() == m_files; }, 2000))
            << "the import page lists " << FileList()->GetItemCount() << " of " << m_files.size() << " files";
        EXPECT_TRUE(FileList()->IsShownOnScreen());
        EXPECT_TRUE(PumpUntil([&] { return MarkedKeys() == Keys; }, 2000))
            << "the keyboard marks " << MarkedKeys().size() << " of " << Keys.size() << " zones";
        Screenshot(name + "_import.png");

        wxNotebook* notebook = Frame()->GetView()->GetNotebook();
        ActivateFrame();
        wxPoint tab(-1, -1);
        // The tab's place depends on the layout, so the top strip of the notebook is probed every
        // 4 pixels until HitTest names the map page. Adding 8 to x moves the click inwards from
        // the tab's edge.
        for (int y = 4; y < 40 && tab.x < 0; y += 4)
            for (int x = 0; x < notebook->GetSize().x && tab.x < 0; x += 4)
                if (notebook->HitTest(wxPoint(x, y)) == CView::PageMap)
                    tab = wxPoint(x + 8, y);
        ASSERT_GE(tab.x, 0) << "the map page's tab is on the screen";
        ClickAt(notebook, tab);
        ASSERT_TRUE(PumpUntil([] { return Frame()->GetView()->GetCurrentPage() == CView::PageMap; }, 5000));
        auto* map = dynamic_cast<CMapView*>(Frame()->GetView()->GetPageObject(CView::PageMap));
        ASSERT_NE(nullptr, map);
        ASSERT_NE(nullptr, map->GetGrid());
        EXPECT_TRUE(PumpUntil([&] { return map->GetGrid()->GetStrips().size() == Keys.size(); }, 2000))
            << "the map page shows " << map->GetGrid()->GetStrips().size() << " of " << Keys.size() << " zones";
        EXPECT_TRUE(map->GetGrid()->IsShownOnScreen());
        EXPECT_EQ(Keys, MarkedKeys()) << "the map page's keyboard";
        Screenshot(name + "_map.png");
    }

    // Belongs to the fixture and so outlives TearDown: the program has quit before the directory
    // object is destroyed.
    CTempDir m_dir;
    std::string m_project;
    std::set<std::string> m_files;
};

TEST_F(OpenProjectTest, AProjectOnTheCommandLineIsShownOnItsPages)
{
    // The instrument link starts right after the open and has the status line's last word.
    ASSERT_NO_FATAL_FAILURE(Start({wxString(m_project)}));
    ExpectShown("open_command_line");
}

TEST_F(OpenProjectTest, AProjectOpenedInTheRunningProgramIsShownOnItsPages)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Starts from an empty project, so the zones counted later can come from the opened file
    // alone.
    ASSERT_EQ(0, CProjectDoc::Get()->GetZoneCount());
    Frame()->OpenProjectFile(wxString(m_project));
    // Read without pumping events first, so the open has to be complete when OpenProjectFile
    // returns.
    EXPECT_EQ(wxString("Project opened successfully."), StatusText());
    ExpectShown("open_running");
}

TEST_F(OpenProjectTest, AProjectChosenInTheOpenDialogIsShownOnItsPages)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    CDialogScript dialogs;
    // The answer is queued before the menu command, because the dialog appears while the command
    // is being handled.
    dialogs.File(wxString(m_project));
    SendMenu("ID_OPEN_PROJECT");
    ASSERT_TRUE(PumpUntil([&] { return dialogs.IsDone() && wxGetApp().IsUIEnabled(); }, 5000));
    EXPECT_EQ(wxString("Project opened successfully."), StatusText());
    ExpectShown("open_dialog");
}
} // namespace
