// The main window as the program starts it: layout, menus, shortcuts, status texts, the close
// sequence and the stored window placement.
#include "App/MainFrame.h"
#include "App/AppTestSupport.h"
#include "App/Quorvex.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "Model/ProjectDoc.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

namespace
{
class MainFrameTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::remove(ConfigFilePath().ToStdString().c_str());
        ASSERT_TRUE(StartApp());
        ASSERT_NE(nullptr, Frame());
        UseFakeProjectFiles(m_failWrites);
    }
    void TearDown() override
    {
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
    }

    // A key as a child window of the frame receives it.
    void PressKey(int key, bool ctrl, bool shift)
    {
        wxWindow* target = wxWindow::FindWindowById(XRCID("ID_DUMMY_FOCUS_PANEL"), Frame());
        ASSERT_NE(nullptr, target);
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }

    bool m_failWrites = false;
};
} // namespace

TEST_F(MainFrameTest, StartsWithItsLayoutStatusAndDefaultPlacement)
{
    CMainFrame* frame = Frame();
    EXPECT_EQ(10000, frame->GetId());
    EXPECT_EQ("Untitled - Velloria", frame->GetTitle());
    EXPECT_EQ("Velloria, at your service.", StatusText());
    EXPECT_EQ(wxSize(994, 600), frame->GetMinSize());
    EXPECT_EQ(wxPoint(0, 0), frame->GetPosition());
    EXPECT_EQ(wxSize(1000, 600), frame->GetSize());
    ASSERT_NE(nullptr, frame->GetView());
    ASSERT_NE(nullptr, frame->GetProgress());
    EXPECT_EQ(XRCID("ID_VIEW_BASE"), frame->GetView()->GetId());
    EXPECT_EQ(XRCID("ID_PROGRESS_BASE"), frame->GetProgress()->GetId());

    auto* notebook = XRCCTRL(*frame, "ID_NOTEBOOK", wxNotebook);
    ASSERT_NE(nullptr, notebook);
    const char* const tabs[] = {"Audio File/Assign", "Sample Loop/Stop", "Sample Start", "Sample Alt Start",
                                "Instrument",        "Samp Preset",      "Manager"};
    ASSERT_EQ(std::size(tabs), notebook->GetPageCount());
    for (size_t i = 0; i < std::size(tabs); ++i)
        EXPECT_EQ(tabs[i], notebook->GetPageText(i));

    CGlobalProgress* progress = frame->GetProgress();
    auto* connected = XRCCTRL(*progress, "wxID_STATIC_CONNECTED", wxStaticText);
    ASSERT_NE(nullptr, connected);
    EXPECT_EQ("Connected: ----", connected->GetLabel());
    EXPECT_EQ(130 + 40, connected->GetMinSize().x);
    EXPECT_FALSE(XRCCTRL(*progress, "ID_BUTTON_GLOBALPROGRESS_CANCEL", wxButton)->IsEnabled());
    for (const char* hidden :
         {"ID_BUTTON_PLAY_AUDIO", "ID_BUTTON_PLAY_AUDIO_NO_LOOP", "ID_BUTTON_STOP_AUDIO",
          "ID_BUTTON_GLOBALPROGRESS_ENCODE", "ID_BUTTON_GLOBALPROGRESS_ENCODE_ONLY", "ID_BUTTON12"})
    {
        SCOPED_TRACE(hidden);
        wxWindow* button = wxWindow::FindWindowById(XRCID(hidden), progress);
        ASSERT_NE(nullptr, button);
        EXPECT_FALSE(button->IsShown());
    }

    // A picture of the window for a reviewer, taken from the window itself.
    Pump(500);
    // From the screen, so that the menu bar is in the picture too.
    wxScreenDC source;
    const wxRect rect = frame->GetScreenRect();
    wxBitmap shot(rect.GetSize());
    wxMemoryDC target(shot);
    target.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    target.SelectObject(wxNullBitmap);
    EXPECT_TRUE(shot.SaveFile(VELLORIA_TEST_OUTPUT_DIR "/main_window.png", wxBITMAP_TYPE_PNG));
}

TEST_F(MainFrameTest, MenuBarHasTheMenusAndTheManagerMenuIsDisabled)
{
    wxMenuBar* bar = Frame()->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    const char* const titles[] = {"File", "Edit", "Instrument", "Settings", "Manager", "Help"};
    ASSERT_EQ(std::size(titles), bar->GetMenuCount());
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(titles[i], bar->GetMenuLabelText(i));

    struct SItem
    {
        const char* name;
        const char* label;
        const char* accelerator;
    };
    const SItem fileItems[] = {
        {"ID_NEW_PROJECT", "New Project", "Ctrl+N"},
        {"ID_OPEN_PROJECT", "Open Project...", "Ctrl+O"},
        {"ID_SAVE_PROJECT", "Save Project", "Ctrl+S"},
        {"ID_SAVEAS_PROJECT", "Save Project As...", ""},
        {"ID_CLOSE_PROJECT", "Close Project", "Ctrl+W"},
        {"ID_IMPORT_FILES", "Add Files...", "Ctrl+F"},
        {"ID_OPEN_DIR", "Add Folder...", "Ctrl+D"},
        {"ID_EXIT", "Exit", "Ctrl+Q"},
        {"ID_SELECT_ALL", "Select All", "Ctrl+A"},
        {"ID_ENCODE_ALL_AND_DUMP", "Generate And Download", "Ctrl+G"},
        {"ID_MENUITEM_ENCODE_ONLY", "Generate Only", "Ctrl+Y"},
        {"ID_MENU_AUDIO_SETTINGS", "Audio...", ""},
        {"ID_MENUITEM_DO_REFRESH", "Refresh", "F5"},
    };
    for (const SItem& expected : fileItems)
    {
        SCOPED_TRACE(expected.name);
        wxMenuItem* item = bar->FindItem(XRCID(expected.name));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(expected.label, item->GetItemLabelText());
        wxAcceleratorEntry* accel = item->GetAccel();
        EXPECT_EQ(expected.accelerator, accel ? accel->ToString() : wxString());
        delete accel;
    }
    EXPECT_FALSE(bar->FindItem(XRCID("ID_SELECT_ALL"))->IsEnabled());
    for (wxMenuItem* item : bar->GetMenu(bar->FindMenu("Manager"))->GetMenuItems())
        EXPECT_TRUE(item->IsSeparator() || !item->IsEnabled()) << item->GetItemLabelText();
    EXPECT_TRUE(bar->FindItem(XRCID("ID_MENUITEM_DO_SHOWFREE"))->IsCheckable());

    // Items are found by menu title and plain label.
    EXPECT_TRUE(Frame()->EnableMenuItem("Edit", "Select All", true));
    EXPECT_TRUE(bar->FindItem(XRCID("ID_SELECT_ALL"))->IsEnabled());
    EXPECT_TRUE(Frame()->CheckMenuItem("Manager", "Organize", true));
    EXPECT_TRUE(bar->FindItem(XRCID("ID_MENUITEM_DO_SHOWFREE"))->IsChecked());
    EXPECT_FALSE(Frame()->EnableMenuItem("Edit", "Select &All", true));
    EXPECT_FALSE(Frame()->EnableMenu("Nothing", true));
}

TEST_F(MainFrameTest, MenuCommandsReportTheirOutcomeInTheStatusLine)
{
    struct SCase
    {
        const char* menu;
        bool isFileDialogShown;
        const char* status;
    };
    const SCase cases[] = {
        {"ID_NEW_PROJECT", false, "New project created successfully."},
        {"ID_CLOSE_PROJECT", false, "Project closed."},
        {"ID_SAVE_PROJECT", true, "Project save cancelled."},
        {"ID_SAVEAS_PROJECT", true, "Project save cancelled."},
        {"ID_OPEN_PROJECT", true, "Project open cancelled."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.menu);
        CDialogScript script;
        if (c.isFileDialogShown)
            script.File(wxEmptyString);
        SendMenu(c.menu);
        EXPECT_TRUE(script.IsDone());
        EXPECT_EQ(c.status, StatusText());
    }
}

TEST_F(MainFrameTest, AboutBoxNamesVersionAndBuild)
{
    CDialogScript script;
    script.Message(wxID_OK);
    SendMenu("wxID_ABOUT");
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_EQ("About Velloria", script.Shown()[0].caption);
    EXPECT_TRUE(script.Shown()[0].message.StartsWith("Velloria v2.28 build 136_141_192 ["));
    EXPECT_NE(wxNOT_FOUND, script.Shown()[0].message.Find("2008-2016"));
}

TEST_F(MainFrameTest, ArrowKeysAndSpaceRunTheShortcutCommands)
{
    std::vector<int> commands;
    Frame()->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event)
        {
            commands.push_back(event.GetId());
            event.Skip();
        },
        CMainFrame::CommandUp, CMainFrame::CommandShiftRight);
    struct SCase
    {
        int key;
        bool ctrl;
        bool shift;
        int command;
    };
    const SCase cases[] = {
        {WXK_UP, false, false, 54300},    {WXK_DOWN, false, false, 54301},  {WXK_LEFT, false, false, 54302},
        {WXK_RIGHT, false, false, 54303}, {WXK_SPACE, false, false, 54304}, {WXK_UP, true, false, 54305},
        {WXK_DOWN, true, false, 54306},   {WXK_LEFT, true, false, 54307},   {WXK_RIGHT, true, false, 54308},
        {WXK_UP, false, true, 54309},     {WXK_DOWN, false, true, 54310},   {WXK_LEFT, false, true, 54311},
        {WXK_RIGHT, false, true, 54312},  {WXK_LEFT, true, true, 54307},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.command);
        commands.clear();
        PressKey(c.key, c.ctrl, c.shift);
        EXPECT_EQ(std::vector<int>{c.command}, commands);
    }

    // While a long operation runs, keys are swallowed.
    commands.clear();
    wxGetApp().EnableUI(false);
    PressKey(WXK_UP, false, false);
    PressKey(WXK_SPACE, false, false);
    wxGetApp().EnableUI(true);
    EXPECT_TRUE(commands.empty());
}

TEST_F(MainFrameTest, ClosingStoresThePlacement)
{
    Frame()->Move(-300, 20);
    Frame()->SetSize(wxSize(1100, 700));
    Pump(200);
    const wxSize size = Frame()->GetSize();
    QuitApp();
    EXPECT_EQ("0", ReadSetting("WindowPosX"));
    EXPECT_EQ("20", ReadSetting("WindowPosY"));
    EXPECT_EQ(wxString::Format("%d", size.x), ReadSetting("WindowSizeX"));
    EXPECT_EQ(wxString::Format("%d", size.y), ReadSetting("WindowSizeY"));
    EXPECT_EQ("0.8", ReadSetting("AudioLevel"));
}

// The librarian's pictures are freed by the program's exit, while the toolkit still runs: nothing of
// them is left to the static destructors after it has shut down.
TEST_F(MainFrameTest, QuittingFreesTheLibrariansPictures)
{
    const wxBitmap warning = *Ostrel::LibrarianCtrl::GetPanelBitmap(3);
    const wxBitmap folder = *Ostrel::LibrarianCtrl::GetFeatureBitmap(5);
    ASSERT_TRUE(warning.IsOk() && folder.IsOk());
    ASSERT_EQ(warning.GetRefData()->GetRefCount(), 2) << "the program keeps the picture";
    QuitApp();
    // Only the test's copies are left.
    EXPECT_EQ(warning.GetRefData()->GetRefCount(), 1);
    EXPECT_EQ(folder.GetRefData()->GetRefCount(), 1);
}

TEST(WindowPlacement, StoredPlacementIsClampedToTheScreenWhenRead)
{
    // The tests' screen is 1600 x 1200.
    struct SCase
    {
        const char* settings;
        wxPoint pos;
        wxSize size;
    };
    const SCase cases[] = {
        {"", {0, 0}, {1000, 600}},
        {"WindowPosX=5000\nWindowPosY=5000\n", {1550, 1150}, {1000, 600}},
        {"WindowPosX=-300\nWindowPosY=20\n", {0, 20}, {1000, 600}},
        {"WindowSizeX=50\nWindowSizeY=20\n", {0, 0}, {100, 50}},
        {"WindowSizeX=5000\nWindowSizeY=5000\n", {0, 0}, {1600, 1200}},
        {"WindowPosX=abc\nWindowSizeX=1200\nWindowSizeY=700\n", {0, 0}, {1200, 700}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.settings);
        WriteConfigFile(c.settings);
        ASSERT_TRUE(StartApp());
        EXPECT_EQ(c.pos, wxGetApp().GetWindowPos());
        EXPECT_EQ(c.size, wxGetApp().GetWindowSize());
        EXPECT_EQ(c.pos, Frame()->GetPosition());
        // The minimum size is set before the stored size is applied.
        const wxSize expected(std::max(c.size.x, 994), std::max(c.size.y, 600));
        EXPECT_EQ(expected, Frame()->GetSize());
        QuitApp();
    }
}

TEST(Settings, AudioLevelAndFolderHelpers)
{
    WriteConfigFile("");
    ASSERT_TRUE(StartApp());
    Quorvex& app = wxGetApp();
    float level = 0.25f;
    EXPECT_FALSE(app.GetAudioLevel(level));
    EXPECT_EQ(0.25f, level);
    app.SetAudioLevel(0.8f);
    EXPECT_EQ("0.8", ReadSetting("AudioLevel"));
    EXPECT_TRUE(app.GetAudioLevel(level));
    EXPECT_FLOAT_EQ(0.8f, level);

    wxString folder = "kept";
    EXPECT_FALSE(app.GetMediaFilesDir(folder));
    EXPECT_EQ("kept", folder);
    app.SetMediaFilesDir("/tmp/media");
    EXPECT_TRUE(app.GetMediaFilesDir(folder));
    EXPECT_EQ("/tmp/media", folder);

    EXPECT_FALSE(app.DirExists(""));
    const wxString base = wxFileName::CreateTempFileName("dirtree");
    wxRemoveFile(base);
    ASSERT_TRUE(wxFileName::Mkdir(base));
    const wxString deep = base + "/one/two";
    EXPECT_TRUE(app.MakeDirTree(deep));
    EXPECT_TRUE(app.DirExists(base + "/one"));
    EXPECT_TRUE(app.DirExists(deep));
    EXPECT_TRUE(app.MakeDirTree(deep));
    EXPECT_FALSE(app.FileExists(deep));
    EXPECT_FALSE(app.GetFileTime(base + "/missing").IsValid());
    EXPECT_TRUE(app.GetFileTime(deep).IsValid());
    wxFileName::Rmdir(base, wxPATH_RMDIR_RECURSIVE);
    QuitApp();
}

TEST_F(MainFrameTest, MenuAcceleratorsFromTheKeyboard)
{
    // Real key presses through the display server, as a user types them.
    Frame()->Raise();
    Frame()->GetView()->TakeFocus();
    wxUIActionSimulator keyboard;
    keyboard.MouseMove(Frame()->GetScreenPosition() + wxPoint(300, 300));
    Pump(200);
    struct SCase
    {
        int key;
        bool isFileDialogShown;
        const char* status;
    };
    const SCase cases[] = {
        {'W', false, "Project closed."},
        {'N', false, "New project created successfully."},
        {'O', true, "Project open cancelled."},
        {'S', true, "Project save cancelled."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(static_cast<char>(c.key));
        CDialogScript script;
        if (c.isFileDialogShown)
            script.File(wxEmptyString);
        Frame()->GetProgress()->SetLabel(wxEmptyString);
        keyboard.Char(c.key, wxMOD_CONTROL);
        for (int i = 0; i < 50 && StatusText().empty(); ++i)
            Pump(20);
        EXPECT_EQ(c.status, StatusText());
        EXPECT_TRUE(script.IsDone());
    }
}

TEST_F(MainFrameTest, EscapeAndClicksOnBackgroundsGiveTheFocusBackToTheView)
{
    wxWindow* focusPanel = wxWindow::FindWindowById(XRCID("ID_DUMMY_FOCUS_PANEL"), Frame());
    wxWindow* notebook = wxWindow::FindWindowById(XRCID("ID_NOTEBOOK"), Frame());
    ASSERT_NE(nullptr, focusPanel);
    ASSERT_NE(nullptr, notebook);
    Frame()->Raise();
    auto focusAfter = [&](auto action)
    {
        notebook->SetFocus();
        Pump(100);
        action();
        Pump(100);
        return wxWindow::FindFocus();
    };
    ASSERT_EQ(notebook, focusAfter([] {}));
    EXPECT_EQ(focusPanel, focusAfter([&] { PressKey(WXK_ESCAPE, false, false); }));

    // A left click that no window handled reaches the application: on a label it moves the focus.
    auto* label = XRCCTRL(*Frame()->GetProgress(), "wxID_TEXT_GLOBAL", wxStaticText);
    EXPECT_EQ(focusPanel, focusAfter(
                              [&]
                              {
                                  wxMouseEvent click(wxEVT_LEFT_DOWN);
                                  click.SetEventObject(label);
                                  wxTheApp->ProcessEvent(click);
                              }));

    // While a long operation runs, Escape does nothing.
    wxGetApp().EnableUI(false);
    EXPECT_EQ(notebook, focusAfter([&] { PressKey(WXK_ESCAPE, false, false); }));
    wxGetApp().EnableUI(true);
}
