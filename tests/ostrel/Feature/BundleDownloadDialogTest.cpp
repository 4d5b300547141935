// The bundle download dialog in a real window under Xvfb: a bank that cannot take the programs
// disables "Download" until the user chooses to replace the bank's contents, the details show the
// programs with their sounds, and the modal answers reach the bundle feature's windows.
#include "Feature/GUI/CDlgBundleDownload.h"
#include "Feature/GUI/CFeatureWindows.h"

#include "BundleCapacityFixture.h"
#include "DialogClicks.h"

#include "common/WindowShot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using Ostrel::Feature::CDlgBundleDownload;

namespace
{
// Searches depth first: each child is tested before its own descendants, and the first match wins.
// The label must match in full; nullptr means that no radio button below the window bears it.
wxRadioButton* Radio(wxWindow* dialog, const char* label)
{
    for (wxWindow* child : dialog->GetChildren())
    {
        if (auto* radio = dynamic_cast<wxRadioButton*>(child); radio && radio->GetLabel() == label)
            return radio;
        if (wxWindow* found = Radio(child, label))
            return static_cast<wxRadioButton*>(found);
    }
    return nullptr;
}
} // namespace

TEST(BundleDownloadDialogTest, AFullBankDisablesDownloadUntilItsContentsAreReplaced)
{
    // Bank 1 has 64 - 60 = 4 slots left, two short of the 6 programs. The sound partition has 1000
    // free blocks, ample for the one new sound, so the bank alone keeps the button disabled.
    SBundleCapacityFixture f(6);
    auto* dialog =
        new CDlgBundleDownload(nullptr, "/home/user/Evening Set.vm2pb", f.files, f.command, 0, false, nullptr);
    dialog->Show();
    Pump(300);
    EXPECT_EQ(dialog->GetTitle(), "Program Bundle Download");
    auto* download = wxDynamicCast(dialog->FindWindow(CDlgBundleDownload::IdDownload), wxButton);
    auto* bank = wxDynamicCast(dialog->FindWindow(CDlgBundleDownload::IdBank), wxComboBox);
    wxRadioButton* replace = Radio(dialog, "Replace the content in bank");
    ASSERT_TRUE(download && bank && replace);
    EXPECT_EQ(bank->GetCount(), 2u);
    EXPECT_EQ(bank->GetString(0), "Bank 1 (60 programs)");
    EXPECT_EQ(bank->GetSelection(), 0);
    EXPECT_FALSE(dialog->IsReplaceSelected());
    EXPECT_FALSE(download->IsEnabled()) << "6 programs do not fit the 4 free slots";

    auto* details = wxDynamicCast(dialog->FindWindow(CDlgBundleDownload::IdDetails), wxButton);
    ASSERT_NE(details, nullptr);
    Click(details);
    EXPECT_EQ(details->GetLabel(), "Hide Details <<");
    wxTreeCtrl* tree = dialog->GetTree();
    EXPECT_TRUE(tree->IsShown());
    // The false keeps the count to direct children. A recursive count would take in the sounds as
    // well, 6 + 6 * 2 = 18 with two under each program.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 6u);
    wxTreeItemIdValue cookie;
    const wxTreeItemId program = tree->GetFirstChild(tree->GetRootItem(), cookie);
    EXPECT_EQ(tree->GetItemText(program), "P00");
    // Each level walked needs a cookie of its own; GetNextChild below goes on from the place
    // GetFirstChild stored in this one.
    wxTreeItemIdValue soundCookie;
    const wxTreeItemId strings = tree->GetFirstChild(program, soundCookie);
    EXPECT_EQ(tree->GetItemText(strings), "Strings [0.0 MB] (already downloaded)");
    EXPECT_EQ(tree->GetItemTextColour(strings), wxColour(128, 128, 128));
    EXPECT_EQ(tree->GetItemText(tree->GetNextChild(program, soundCookie)), "New [0.2 MB]");

    // Aims 8 pixels from the left edge at half height, where a radio button draws its mark.
    Click(replace, wxPoint(8, replace->GetSize().y / 2));
    EXPECT_TRUE(dialog->IsReplaceSelected());
    EXPECT_TRUE(download->IsEnabled());
    EXPECT_TRUE(SaveWindowShot(dialog, "bundle_download.png"));

    // Switching back must run the check again: the result for replacing may not stay behind once
    // the programs are to be added.
    wxRadioButton* add = Radio(dialog, "Add to bank");
    Click(add, wxPoint(8, add->GetSize().y / 2));
    EXPECT_TRUE(SaveWindowShot(dialog, "bundle_download_full_bank.png"));
    EXPECT_FALSE(download->IsEnabled());
    // Destroy only queues a top-level window for deletion, so the event loop gets a turn while f,
    // which the dialog was given, still exists.
    dialog->Destroy();
    Pump();
}

TEST(BundleDownloadDialogTest, DownloadCancelAndCloseAnswerTheFeature)
{
    const struct
    {
        const char* label;
        int button; // 0: close the window
        bool isConfirmed;
    } cases[] = {
        {"Download", CDlgBundleDownload::IdDownload, true},
        {"Cancel", CDlgBundleDownload::IdCancel, false},
        {"closing the window", 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Two programs fit the empty second bank, so Download is enabled. A disabled button would
        // ignore the click and leave the modal loop running.
        SBundleCapacityFixture f(2);
        Ostrel::Feature::CFeatureWindows windows;
        bool isAnswered = false;
        // ChooseBundleDestination blocks until the dialog is answered, so the answer has to be
        // queued first; it then runs inside the modal loop.
        wxTheApp->CallAfter(
            [&]
            {
                Pump(300);
                // The dialog is created inside the call, so it is looked up by the name wxDialog
                // has by default.
                auto* dialog = wxDynamicCast(wxWindow::FindWindowByName("dialog"), CDlgBundleDownload);
                ASSERT_NE(dialog, nullptr);
                EXPECT_TRUE(dialog->IsModal());
                isAnswered = true;
                if (c.button)
                    Click(dialog->FindWindow(c.button));
                else
                    dialog->Close();
            });
        // Both start with values other than the expected 1 and true, so a confirmed call that
        // wrote nothing would show.
        int bank = -1;
        bool isReplace = false;
        EXPECT_EQ(windows.ChooseBundleDestination("/tmp/Set.vm2pb", f.files, f.command, 1, true, bank, isReplace),
                  c.isConfirmed);
        EXPECT_TRUE(isAnswered);
        if (c.isConfirmed)
        {
            EXPECT_EQ(bank, 1);
            EXPECT_TRUE(isReplace);
        }
        Pump();
    }
}

TEST(BundleDownloadDialogTest, ABundleThatFitsOpensWithEveryControlAtItsFullSize)
{
    // Everything fits: no warning asks the dialog to fit itself, its first size must do.
    SBundleCapacityFixture f(2);
    auto* dialog =
        new CDlgBundleDownload(nullptr, "/home/user/Evening Set.vm2pb", f.files, f.command, 1, true, nullptr);
    dialog->Show();
    Pump(300);
    // A std::function, because the lambda calls itself to go down through the children.
    const std::function<void(wxWindow*)> expectUncut = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            if (!child->IsShown())
                continue;
            const wxSize size = child->GetSize();
            const wxSize best = child->GetBestSize();
            EXPECT_TRUE(size.x >= best.x && size.y >= best.y)
                << child->GetClassInfo()->GetClassName() << " \"" << child->GetLabel() << "\" is " << size.x << "x"
                << size.y << ", needs " << best.x << "x" << best.y;
            // Positions are relative to the parent's client area. A child at y 180 with height 30
            // in an area 200 high ends at 210 and is reported.
            const wxRect inside(wxPoint(0, 0), parent->GetClientSize());
            EXPECT_TRUE(inside.Contains(wxRect(child->GetPosition(), size)))
                << child->GetClassInfo()->GetClassName() << " \"" << child->GetLabel() << "\" lies outside";
            expectUncut(child);
        }
    };
    expectUncut(dialog);
    EXPECT_TRUE(SaveWindowShot(dialog, "bundle_download_fits.png"));
    dialog->Destroy();
    Pump();
}
