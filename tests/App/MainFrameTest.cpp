// The main window as the program starts it: layout, menus, shortcuts, status texts, the close
// sequence and the stored window placement.
#include "App/MainFrame.h"
#include "App/AppTestSupport.h"
#include "App/Quorvex.h"
#include "LibrarianCtrl/LibrarianArt.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Views/GlobalProgress.h"
#include "Views/View.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

namespace
{
// Runs the program's real main window for each test: SetUp starts it without a stored config file,
// the test drives it through menu commands, key presses, clicks or dialog scripts, and TearDown
// quits it. Results are read back from the widgets, the status line and the settings file. The
// tests declared with plain TEST do without this fixture because they write the config file before
// the start, so they call StartApp and QuitApp themselves.
class MainFrameTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Must come before StartApp: placement settings left by an earlier run would replace the
        // defaults that the tests expect. The result is ignored, since the file may not exist.
        std::remove(ConfigFilePath().ToStdString().c_str());
        ASSERT_TRUE(StartApp());
        // A fatal failure here skips the test body, but googletest still calls TearDown, which
        // therefore has to cope with a missing window.
        ASSERT_NE(nullptr, Frame());
        UseFakeProjectFiles(m_failWrites);
    }
    void TearDown() override
    {
        // With a window the whole close sequence runs; without one there is nothing to close, so
        // OnExit is called directly.
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
    }

    // Collects the ids of the keyboard commands that reach the main window.
    static void RecordShortcuts(std::vector<int>& commands)
    {
        // The id range includes both ends. The handler is bound at run time on the frame, so it
        // sees the commands before handlers from a static event table.
        Frame()->Bind(
            wxEVT_MENU,
            [&commands](wxCommandEvent& event)
            {
                commands.push_back(event.GetId());
                // Lets the event go on to the program's own handler, so that recording a command
                // does not replace it.
                event.Skip();
            },
            CMainFrame::CommandUp, CMainFrame::CommandShiftRight);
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
    // The default width of 1000 lies just above this minimum, while the default height of 600
    // equals it.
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
    // Fatal, because the loop below asks the notebook for the text of each page by index.
    // Comparing by index also pins the order of the tabs.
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
        // The search is limited to the progress panel. The parent matters, since the arrow key
        // test looks up one of these ids under the view instead. Asserting that the button exists
        // keeps a missing button apart from a visible one.
        wxWindow* button = wxWindow::FindWindowById(XRCID(hidden), progress);
        ASSERT_NE(nullptr, button);
        // IsShown reads the button's own flag, so this holds even if a parent window were hidden.
        EXPECT_FALSE(button->IsShown());
    }

    // A picture of the window kept with the test output, so that its layout can be looked at.
    Pump(500);
    // From the screen, so that the menu bar is in the picture too.
    wxScreenDC source;
    // The same rectangle gives the bitmap's size and the offset into the screen, so the copy
    // covers exactly the outer window.
    const wxRect rect = frame->GetScreenRect();
    wxBitmap shot(rect.GetSize());
    wxMemoryDC target(shot);
    target.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    // The bitmap must be released from the device context before it is used elsewhere, here for
    // saving.
    target.SelectObject(wxNullBitmap);
    EXPECT_TRUE(shot.SaveFile(VELLORIA_TEST_OUTPUT_DIR "/main_window.png", wxBITMAP_TYPE_PNG));
}

TEST_F(MainFrameTest, MenuBarHasTheMenusAndTheManagerMenuIsDisabled)
{
    wxMenuBar* bar = Frame()->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    const char* const titles[] = {"File", "Edit", "Instrument", "Settings", "Manager", "Help"};
    ASSERT_EQ(std::size(titles), bar->GetMenuCount());
    // GetMenuLabelText returns the title without its mnemonic marks, so the expected titles are
    // plain text.
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(titles[i], bar->GetMenuLabelText(i));

    struct SItem
    {
        const char* name;
        const char* label;
        const char* accelerator;
    };
    // Despite the name, the entries belong to several menus. FindItem on the menu bar searches all
    // of them by id, so the table need not say which menu holds an item.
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
        // GetAccel returns a new object that the caller owns, or null for an item without a
        // shortcut. Null is compared as an empty string, which is what "Save Project As..."
        // expects.
        wxAcceleratorEntry* accel = item->GetAccel();
        EXPECT_EQ(expected.accelerator, accel ? accel->ToString() : wxString());
        delete accel;
    }
    EXPECT_FALSE(bar->FindItem(XRCID("ID_SELECT_ALL"))->IsEnabled());
    // Separators are let through because their enabled state says nothing; each real entry has to
    // be disabled.
    for (wxMenuItem* item : bar->GetMenu(bar->FindMenu("Manager"))->GetMenuItems())
        EXPECT_TRUE(item->IsSeparator() || !item->IsEnabled()) << item->GetItemLabelText();
    EXPECT_TRUE(bar->FindItem(XRCID("ID_MENUITEM_DO_SHOWFREE"))->IsCheckable());

    // Items are found by menu title and plain label.
    EXPECT_TRUE(Frame()->EnableMenuItem("Edit", "Select All", true));
    EXPECT_TRUE(bar->FindItem(XRCID("ID_SELECT_ALL"))->IsEnabled());
    // "Organize" is the label of ID_MENUITEM_DO_SHOWFREE, as the lookup by id on the next line
    // confirms. The item was found disabled above, and its check mark can be set all the same.
    EXPECT_TRUE(Frame()->CheckMenuItem("Manager", "Organize", true));
    EXPECT_TRUE(bar->FindItem(XRCID("ID_MENUITEM_DO_SHOWFREE"))->IsChecked());
    // The same item was found by "Select All" a moment ago, so the false result comes from the "&"
    // in the label. An unknown menu title is likewise answered with false rather than an error.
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
    // The cases run one after another in the same program. The project has no file of its own at
    // this point, so plain Save asks for a name just as Save As does.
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
        // A new script for each case keeps an answer left over from one case from serving the
        // next. The empty path queued below stands for a cancelled file dialog.
        CDialogScript script;
        if (c.isFileDialogShown)
            script.File(wxEmptyString);
        SendMenu(c.menu);
        // Checked besides the status text, so that a case fails when its scripted dialog did not
        // come up.
        EXPECT_TRUE(script.IsDone());
        EXPECT_EQ(c.status, StatusText());
    }
}

TEST_F(MainFrameTest, AboutBoxNamesVersionAndBuild)
{
    CDialogScript script;
    script.Message(wxID_OK);
    SendMenu("wxID_ABOUT");
    // Fatal, because the lines below read element 0.
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_EQ("About Velloria", script.Shown()[0].caption);
    // The prefix stops at the opening bracket, which leaves the text inside the brackets
    // unchecked.
    EXPECT_TRUE(script.Shown()[0].message.StartsWith("Velloria v2.28 build 136_141_192 ["));
    EXPECT_NE(wxNOT_FOUND, script.Shown()[0].message.Find("2008-2016"));
}

TEST_F(MainFrameTest, ArrowKeysAndSpaceRunTheShortcutCommands)
{
    std::vector<int> commands;
    RecordShortcuts(commands);
    struct SCase
    {
        int key;
        int modifiers;
        int command;
    };
    // The last case shows which modifier wins: Ctrl+Shift+Left gives 54307, the command of
    // Ctrl+Left, and not 54311, the one of Shift+Left.
    const SCase cases[] = {
        {WXK_UP, wxMOD_NONE, 54300},       {WXK_DOWN, wxMOD_NONE, 54301},
        {WXK_LEFT, wxMOD_NONE, 54302},     {WXK_RIGHT, wxMOD_NONE, 54303},
        {WXK_SPACE, wxMOD_NONE, 54304},    {WXK_UP, wxMOD_CONTROL, 54305},
        {WXK_DOWN, wxMOD_CONTROL, 54306},  {WXK_LEFT, wxMOD_CONTROL, 54307},
        {WXK_RIGHT, wxMOD_CONTROL, 54308}, {WXK_UP, wxMOD_SHIFT, 54309},
        {WXK_DOWN, wxMOD_SHIFT, 54310},    {WXK_LEFT, wxMOD_SHIFT, 54311},
        {WXK_RIGHT, wxMOD_SHIFT, 54312},   {WXK_LEFT, wxMOD_CONTROL | wxMOD_SHIFT, 54307},
    };
    // Key presses go to the focused window, so the frame has to be active before the first one.
    ActivateFrame();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.command);
        commands.clear();
        PressKey(c.key, c.modifiers);
        // The whole vector is compared, so a key press that runs its command twice fails as well
        // as one that runs none.
        EXPECT_EQ(std::vector<int>{c.command}, commands);
    }

    // A focused button takes no arrow: the command runs.
    auto* generate =
        dynamic_cast<wxButton*>(wxWindow::FindWindowById(XRCID("ID_BUTTON_GLOBALPROGRESS_ENCODE"), Frame()->GetView()));
    // The step is left out when the view has no such button or it is not visible on screen,
    // because a hidden button cannot be tested for taking keys.
    if (generate && generate->IsShownOnScreen())
    {
        generate->SetFocus();
        Pump(50);
        commands.clear();
        PressKey(WXK_LEFT);
        EXPECT_EQ(std::vector<int>{54302}, commands);
    }

    // While a long operation runs, keys are swallowed.
    commands.clear();
    // Moves the focus off the button of the previous step while the UI is still enabled, so that
    // the swallowed keys are tested from the view.
    wxGetApp().FocusView();
    wxGetApp().EnableUI(false);
    PressKey(WXK_UP);
    PressKey(WXK_SPACE);
    // Enabled again before the test ends, so that TearDown quits a program in its normal state.
    wxGetApp().EnableUI(true);
    EXPECT_TRUE(commands.empty());
}

TEST_F(MainFrameTest, ArrowsAndSpaceReachAFocusedTextBoxListOrSpinControl)
{
    std::vector<int> commands;
    RecordShortcuts(commands);
    ActivateFrame();
    // The interval spin control of the import page: typing "25", Left, "9" puts the 9 before the 5.
    wxWindow* interval = wxWindow::FindWindowById(XRCID("ID_SPINCTRL_NOTE_ASSIGN_INTERVAL"), Frame());
    ASSERT_NE(nullptr, interval);
    // The spin control is made of several windows; the text box is its child with the id 30500,
    // and that child is what takes the focus and the keys.
    auto* text = dynamic_cast<wxTextCtrl*>(interval->FindWindow(30500));
    ASSERT_NE(nullptr, text);
    ClickOn(text);
    ASSERT_EQ(text, wxWindow::FindFocus()) << "the click focuses the text box";
    // Typing replaces the selected old value. After "25" the caret stands at the end, Left moves
    // it between 2 and 5, and "9" gives "295". The caret is then behind the 9, so the space gives
    // "29 5".
    text->SelectAll();
    TypeText("25");
    PressKey(WXK_LEFT);
    TypeText("9");
    EXPECT_EQ("295", text->GetValue());
    PressKey(WXK_SPACE);
    EXPECT_EQ("29 5", text->GetValue());
    // Shift+Right would be command 54312 in the view; here it has to stay with the text box.
    PressKey(WXK_RIGHT, wxMOD_SHIFT);
    EXPECT_TRUE(commands.empty()) << "no view command while a text box has the keys";

    // The audio file list moves its selection with Down.
    CTempDir dir;
    for (int i = 0; i < 3; ++i)
    {
        const std::string path = dir / ("row" + std::to_string(i) + ".wav");
        WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::Pcm16(std::vector<int>(4410, 0))));
        CProjectDoc::Get()->AddAudioFile(CAudioFile(path), true);
    }
    // The item count is read right below without running the event loop, so this call itself has
    // to bring the three added files into the list.
    CFocus::Get()->NotifyStructureChanged();
    auto* list = dynamic_cast<wxListCtrl*>(wxWindow::FindWindowById(XRCID("ID_LISTCTRL_FILE_LIST"), Frame()));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->GetItemCount());
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    // Ten pixels in and half way down lies inside row 0. The click gives the list the focus and a
    // selected row to start from, so Down has to land on row 1.
    ClickAt(list, row.GetPosition() + wxPoint(10, row.height / 2));
    ASSERT_EQ(wxLIST_STATE_SELECTED, list->GetItemState(0, wxLIST_STATE_SELECTED)) << "the click selects the row";
    commands.clear();
    PressKey(WXK_DOWN);
    EXPECT_EQ(wxLIST_STATE_SELECTED, list->GetItemState(1, wxLIST_STATE_SELECTED));
    EXPECT_TRUE(commands.empty());
    // Space in a list still plays.
    PressKey(WXK_SPACE);
    EXPECT_EQ(std::vector<int>{54304}, commands);
    // Adding the files changed the project; the modified mark is removed before TearDown closes
    // the window.
    CProjectDoc::Get()->ClearModified();
}

TEST_F(MainFrameTest, ClosingStoresThePlacement)
{
    Frame()->Move(-300, 20);
    Frame()->SetSize(wxSize(1100, 700));
    // Gives the window manager time to carry out the move and the resize before the size is read
    // back.
    Pump(200);
    // Taken before quitting, because the window is gone afterwards. The stored size is compared
    // with the real one, not with the one asked for.
    const wxSize size = Frame()->GetSize();
    QuitApp();
    // The X of -300 that was asked for ends up in the file as 0, the left edge, while the Y of 20
    // is kept.
    EXPECT_EQ("0", ReadSetting("WindowPosX"));
    EXPECT_EQ("20", ReadSetting("WindowPosY"));
    EXPECT_EQ(wxString::Format("%d", size.x), ReadSetting("WindowSizeX"));
    EXPECT_EQ(wxString::Format("%d", size.y), ReadSetting("WindowSizeY"));
    // The test does not set a level, so this is the value the program stores of its own accord on
    // closing.
    EXPECT_EQ("0.8", ReadSetting("AudioLevel"));
}

TEST(WindowPlacement, AWindowDraggedByItsTitleIsStoredWhereItWasLeftAndReopensThere)
{
    // Written before StartApp, because the stored place is applied as the program starts.
    WriteConfigFile("WindowPosX=200\nWindowPosY=150\n");
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(wxPoint(200, 150), Frame()->GetPosition()) << "the stored place is applied";
    // The window manager's title bar: the top of the window's outer rectangle.
    wxUIActionSimulator sim;
    const wxPoint title = Frame()->GetPosition() + wxPoint(300, 10);
    sim.MouseMove(title);
    Pump(50);
    sim.MouseDown();
    Pump(50);
    // Ten small moves with pauses imitate a hand dragging the title. The last offset is 15 * 10 =
    // 150 across and 10 * 10 = 100 down, so the window goes from (200, 150) to (350, 250).
    for (int step = 1; step <= 10; ++step)
    {
        sim.MouseMove(title + wxPoint(15 * step, 10 * step));
        Pump(20);
    }
    sim.MouseUp();
    Pump(200);
    EXPECT_EQ(wxPoint(350, 250), Frame()->GetPosition());
    QuitApp();
    EXPECT_EQ("350", ReadSetting("WindowPosX"));
    EXPECT_EQ("250", ReadSetting("WindowPosY"));
    // The config file is not rewritten in between, so this start reads what the first run stored
    // on quitting.
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(wxPoint(350, 250), Frame()->GetPosition());
    QuitApp();
}

// The librarian's pictures are freed by the program's exit, while the toolkit still runs: nothing of
// them is left to the static destructors after it has shut down.
TEST_F(MainFrameTest, QuittingFreesTheLibrariansPictures)
{
    // Copies of a wxBitmap share one counted data block. Holding a copy lets the test look at the
    // count after the program has let go of its own reference.
    const wxBitmap warning = *Ostrel::LibrarianCtrl::GetPanelBitmap(3);
    const wxBitmap folder = *Ostrel::LibrarianCtrl::GetFeatureBitmap(5);
    ASSERT_TRUE(warning.IsOk() && folder.IsOk());
    // One reference is the program's and one the test's. Without this starting point, a count of 1
    // after quitting would prove nothing.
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
    // A position is limited to 0 at the low end and to 50 pixels short of the screen's far edge:
    // 1600 - 50 = 1550 and 1200 - 50 = 1150. Sizes lie between 100 x 50 and the full screen. A
    // value that is not a number, such as "abc", falls back to its default without affecting the
    // other settings.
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
        // These are the values as read and limited by the program, before the window manager or
        // the minimum size has a say.
        EXPECT_EQ(c.pos, wxGetApp().GetWindowPos());
        EXPECT_EQ(c.size, wxGetApp().GetWindowSize());
        // The window manager places the window there, unless that would put it mostly off the
        // screen; then it keeps it within the screen.
        const wxRect screen(0, 0, 1600, 1200);
        // The case at (1550, 1150) takes the else branch, since a window of 1000 x 600 does not
        // fit there; just its corner has to be on the screen.
        if (screen.Contains(wxRect(c.pos, Frame()->GetSize())))
            EXPECT_EQ(c.pos, Frame()->GetPosition());
        else
            EXPECT_TRUE(screen.Contains(Frame()->GetPosition())) << Frame()->GetPosition().x;
        // The minimum size is set before the stored size is applied.
        const wxSize expected(std::max(c.size.x, 994), std::max(c.size.y, 600));
        // For the stored size of 100 x 50 the window comes out at 994 x 600, its minimum, although
        // the program still reports 100 x 50.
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
    // With nothing stored the getter returns false and leaves the caller's variable alone, so a
    // caller can fill in its default first. The media folder below follows the same rule.
    EXPECT_FALSE(app.GetAudioLevel(level));
    EXPECT_EQ(0.25f, level);
    app.SetAudioLevel(0.8f);
    // Read while the program still runs: the setter writes the value through at once and does not
    // wait for the exit.
    EXPECT_EQ("0.8", ReadSetting("AudioLevel"));
    EXPECT_TRUE(app.GetAudioLevel(level));
    // The level has been through its text form, so it is compared with a small tolerance.
    EXPECT_FLOAT_EQ(0.8f, level);

    wxString folder = "kept";
    EXPECT_FALSE(app.GetMediaFilesDir(folder));
    EXPECT_EQ("kept", folder);
    app.SetMediaFilesDir("/tmp/media");
    EXPECT_TRUE(app.GetMediaFilesDir(folder));
    EXPECT_EQ("/tmp/media", folder);

    EXPECT_FALSE(app.DirExists(""));
    const wxString base = wxFileName::CreateTempFileName("dirtree");
    // CreateTempFileName also creates an empty file. It is removed so that its unique name can be
    // used for a directory.
    wxRemoveFile(base);
    ASSERT_TRUE(wxFileName::Mkdir(base));
    const wxString deep = base + "/one/two";
    EXPECT_TRUE(app.MakeDirTree(deep));
    EXPECT_TRUE(app.DirExists(base + "/one"));
    EXPECT_TRUE(app.DirExists(deep));
    // A tree that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(app.MakeDirTree(deep));
    // The path exists but is a directory, which FileExists does not accept, whereas GetFileTime
    // below does.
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
        // Empties the status line, so that a text left by the previous case cannot pass for this
        // one and the loop below can tell when a new text arrives.
        Frame()->GetProgress()->SetLabel(wxEmptyString);
        keyboard.Char(c.key, wxMOD_CONTROL);
        // The key press arrives by way of the display server, at no fixed moment. The loop waits
        // up to 50 * 20 = 1000 ms and stops as soon as there is a text.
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
    ActivateFrame();
    // Each check starts with the focus on the notebook, runs the action and returns the window
    // that has the focus afterwards. The pauses let focus events be handled.
    auto focusAfter = [&](auto action)
    {
        notebook->SetFocus();
        Pump(100);
        action();
        Pump(100);
        return wxWindow::FindFocus();
    };
    // A run with no action shows that the notebook takes the focus and keeps it; otherwise the
    // later checks could pass without the action doing anything.
    ASSERT_EQ(notebook, focusAfter([] {}));
    EXPECT_EQ(focusPanel, focusAfter([&] { PressKey(WXK_ESCAPE); }));

    // A click on a label moves the focus to the view.
    auto* label = XRCCTRL(*Frame()->GetProgress(), "wxID_TEXT_GLOBAL", wxStaticText);
    EXPECT_EQ(focusPanel, focusAfter([&] { ClickOn(label); }));

    // While a long operation runs, Escape does nothing.
    wxGetApp().EnableUI(false);
    EXPECT_EQ(notebook, focusAfter([&] { PressKey(WXK_ESCAPE); }));
    wxGetApp().EnableUI(true);
}
