// The restore's confirmation dialog in a real window under Xvfb: its question, its tree, the
// details and expand buttons clicked as a user clicks them, and the answers of Restore, Cancel and
// closing the window.
#include "Feature/GUI/CBackupWindows.h"
#include "Feature/GUI/CDlgBackupContents.h"

#include "DialogClicks.h"

#include "common/TempDir.h"
#include "ostrel/USBManager/ManagerFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using Ostrel::Feature::CDlgBackupContents;

namespace
{
// Walks one level, in the order the tree control holds the items, so comparing the result with a
// vector also checks the sorting. Deeper levels need another call on the child. A parent without
// children gives an empty vector.
std::vector<std::string> Children(const wxTreeCtrl& tree, const wxTreeItemId& parent)
{
    std::vector<std::string> labels;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie))
        labels.push_back(tree.GetItemText(child).utf8_string());
    return labels;
}

// Looks only among the direct children and returns the first match, so a nested item is reached by
// nesting the calls, partition first and then bank.
wxTreeItemId Find(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& label)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie))
        if (tree.GetItemText(child).utf8_string() == label)
            return child;
    // The default wxTreeItemId is invalid (IsOk() is false), which tells a label not found from
    // any real item.
    return {};
}

// Copies the window's rectangle from the screen itself, so the picture holds what was really
// painted. The window has to be shown and painted by then, which is why the test pumps events just
// before the call.
void SaveShot(wxWindow* window, const char* name)
{
    const wxRect rect = window->GetScreenRect();
    wxScreenDC source;
    wxBitmap shot(rect.GetSize());
    wxMemoryDC target(shot);
    target.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    // Takes the bitmap out of the memory DC before it is saved; wxWidgets wants a bitmap
    // deselected before it is used elsewhere.
    target.SelectObject(wxNullBitmap);
    EXPECT_TRUE(shot.SaveFile(wxString(VELLORIA_TEST_OUTPUT_DIR "/") + name, wxBITMAP_TYPE_PNG));
}

struct BackupContentsDialogTest : ::testing::Test
{
    BackupContentsDialogTest()
    {
        // Loose Strings is created before Bank 1 and Choir before .Secret, while the test expects
        // them the other way round, so the order of creation alone cannot satisfy it.
        for (const char* file : {"Piano/0/Grand.vpno", "Piano/1/Upright.vpno", "Program/Program/Evening.vlpg",
                                 "Program/Program/Morning.vlpg", "Samp Lib/Loose Strings.vsmp",
                                 "Samp Lib/Bank 1/Choir.vsmp", "Samp Lib/Bank 1/.Secret.vsmp"})
        {
            std::filesystem::create_directories((work.Path() / file).parent_path());
            std::ofstream(work / file) << "x";
        }
    }
    wxString WorkFolder() const { return wxString::FromUTF8(work.Path().string()); }

    CTempDir work;
    Log log;
    // Constructed with `log`, which must therefore stay declared above it.
    CFakeFileManager command{log};
};
} // namespace

TEST_F(BackupContentsDialogTest, ShowsTheArchiveAndItsContentsOnRequest)
{
    // Lives on the heap and ends with Destroy() below: wxWidgets deletes such a window later, from
    // its event loop, hence the Pump() after it.
    auto* dialog = new CDlgBackupContents("/home/user/My Backup.vlb", WorkFolder(), command, nullptr);
    // Shown without a modal loop, so control comes back here and the test can click and look in
    // turn.
    dialog->Show();
    Pump(300);
    EXPECT_EQ(dialog->GetTitle(), "Restore");
    bool isQuestionFound = false;
    // The question is searched by type: the cast gives null for children that are no static text,
    // and |= keeps an earlier hit. From "/home/user/My Backup.vlb" just "My Backup" may remain.
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            isQuestionFound |= text->GetLabel().Contains("backup archive \"My Backup\".");
    EXPECT_TRUE(isQuestionFound) << "the question names the archive without its extension";

    Ostrel::Feature::CTreeCtrlBackup* tree = dialog->GetTree();
    const wxTreeItemId root = tree->GetRootItem();
    EXPECT_EQ(Children(*tree, root), (std::vector<std::string>{"Piano", "Program", "Samp Lib"}));
    EXPECT_EQ(Children(*tree, Find(*tree, root, "Piano")), (std::vector<std::string>{"0", "1"}));
    // "Program/Program/Evening.vlpg" appears as Evening right below Program: a bank folder named
    // like its partition gets no level of its own, and the extension is dropped.
    EXPECT_EQ(Children(*tree, Find(*tree, root, "Program")), (std::vector<std::string>{"Evening", "Morning"}));
    EXPECT_EQ(Children(*tree, Find(*tree, root, "Samp Lib")), (std::vector<std::string>{"Bank 1", "Loose Strings"}))
        << "a file directly in a partition folder is shown: the restore writes it";
    EXPECT_EQ(Children(*tree, Find(*tree, Find(*tree, root, "Samp Lib"), "Bank 1")),
              (std::vector<std::string>{".Secret", "Choir"}))
        << "a hidden file is shown: the restore writes it";
    // The tree is filled before it is visible; the checks above already read it while hidden.
    EXPECT_FALSE(tree->IsShown());

    auto* details = wxDynamicCast(dialog->FindWindow(CDlgBackupContents::IdDetails), wxButton);
    auto* expand = wxDynamicCast(dialog->FindWindow(CDlgBackupContents::IdExpand), wxButton);
    // Click() gets these pointers next, so a button that is not found has to end the test here.
    ASSERT_NE(details, nullptr);
    ASSERT_NE(expand, nullptr);
    // Measured with the details hidden; the growth and the return to the old size are both judged
    // against it.
    const wxSize first = dialog->GetSize();
    Click(details);
    EXPECT_TRUE(tree->IsShown());
    EXPECT_TRUE(expand->IsShown());
    EXPECT_EQ(details->GetLabel(), "Hide Details <<");
    EXPECT_GT(dialog->GetSize().y, first.y);

    Click(expand);
    EXPECT_EQ(expand->GetLabel(), "Collapse");
    EXPECT_TRUE(tree->IsExpanded(Find(*tree, root, "Piano")));
    // Bank 1 lies two levels below the root, so this tells expanding the whole tree from opening
    // just its partitions.
    EXPECT_TRUE(tree->IsExpanded(Find(*tree, Find(*tree, root, "Samp Lib"), "Bank 1")));
    Pump(300);
    SaveShot(dialog, "backup_contents.png");

    Click(expand);
    EXPECT_EQ(expand->GetLabel(), "Expand");
    EXPECT_FALSE(tree->IsExpanded(Find(*tree, root, "Piano")));
    Click(details);
    EXPECT_FALSE(tree->IsShown());
    EXPECT_EQ(details->GetLabel(), "Show Details >>");
    EXPECT_EQ(dialog->GetSize(), first) << "twice pressed, the dialog has its first size again";
    dialog->Destroy();
    Pump();
}

// Runs the dialog modally through ConfirmContents and checks its bool: true for Restore, also with
// nothing to restore, false for Cancel and for closing the window.
TEST_F(BackupContentsDialogTest, RestoreCancelAndCloseAnswerTheModalDialog)
{
    const struct
    {
        const char* label;
        int button; // 0: close the window
        bool isRestore;
        bool isEmptyFolder;
    } cases[] = {
        {"Restore", CDlgBackupContents::IdRestore, true, false},
        {"Cancel", CDlgBackupContents::IdCancel, false, false},
        {"closing the window", 0, false, false},
        {"Restore with an empty archive", CDlgBackupContents::IdRestore, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CTempDir empty;
        const wxString folder = c.isEmptyFolder ? wxString::FromUTF8(empty.Path().string()) : WorkFolder();
        Ostrel::Feature::CBackupWindows windows;
        bool isAnswered = false;
        // Queued beforehand, because ConfirmContents does not return until the dialog is answered;
        // the lambda then runs from the dialog's own event loop. It captures locals by reference,
        // which the blocking call below keeps alive.
        wxTheApp->CallAfter(
            [&]
            {
                Pump(300);
                // The dialog is created inside ConfirmContents, so no pointer to it exists here.
                // "dialog" is the name wxWidgets gives dialogs by default.
                auto* dialog = wxDynamicCast(wxWindow::FindWindowByName("dialog"), CDlgBackupContents);
                ASSERT_NE(dialog, nullptr);
                EXPECT_TRUE(dialog->IsModal());
                if (c.isEmptyFolder)
                {
                    EXPECT_TRUE(Children(*dialog->GetTree(), dialog->GetTree()->GetRootItem()).empty());
                }
                isAnswered = true;
                if (c.button)
                    Click(dialog->FindWindow(c.button));
                else
                    dialog->Close();
            });
        EXPECT_EQ(windows.ConfirmContents("/tmp/Backup.vlb", folder, command), c.isRestore);
        // Without this check, a ConfirmContents that returned false without opening a dialog would
        // pass the Cancel and closing rows.
        EXPECT_TRUE(isAnswered);
        // Handles events left over from this case before the next one searches for a window named
        // "dialog".
        Pump();
    }
}
