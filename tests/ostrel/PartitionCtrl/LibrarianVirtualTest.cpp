// The partition panel and its librarian list driven as a user would, against the virtual instrument;
// every change is checked in the instrument's flash afterwards.
#include "LibrarianVirtualFixture.h"

#include "LibrarianCtrl/DragDrop.h"
#include "PartitionCtrl/UsageGauge.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

using namespace LibrarianTest;
using Ostrel::LibrarianCtrl::IDListDataObject;

TEST_F(LibrarianVirtualTest, ConnectingShowsThePartitionWithItsGaugeAndItsSounds)
{
    Connect();
    EXPECT_EQ(Panel().GetPartitionName(), "Samp Lib");
    const wxString info = control->GetInfoText()->GetLabel();
    // Only the shape of the text is matched; the figures depend on the seeded sizes.
    EXPECT_TRUE(info.Matches("*.* MB used, *.* MB free")) << info;
    EXPECT_GT(control->GetGauge()->GetUsed(), 0.0);
    EXPECT_NEAR(control->GetGauge()->GetUsed() + control->GetGauge()->GetFree() + control->GetGauge()->GetDeleted(),
                100.0, 0.01);
    // Every bank with its empty slots in organize mode: 4 banks of 128.
    EXPECT_EQ(List().GetRowCount(), 512u);
    EXPECT_EQ(Panel().GetMatchCount(), static_cast<size_t>(SeededSounds));
    wxChoice* banks = Panel().GetBankChoice();
    // Four banks plus the "All" entry, which sits at position 4 behind the last bank.
    ASSERT_EQ(banks->GetCount(), 5u);
    EXPECT_TRUE(banks->GetString(0).StartsWith("Bank 1")) << banks->GetString(0);
    EXPECT_TRUE(banks->GetString(0).EndsWith("30 sounds"));
    EXPECT_TRUE(banks->GetString(4).StartsWith("All"));
    EXPECT_TRUE(banks->GetString(4).EndsWith("36 sounds"));
    // Slot 2 holds the seed with index 2: name "Brass3", version 100 + 2 and category 14 + 2 = 16,
    // which the view options call "Brass".
    EXPECT_EQ(List().GetItemText(RowOf(0, 2), Ostrel::LibrarianCtrl::ColumnName), "Brass3");
    EXPECT_EQ(List().GetItemText(RowOf(0, 2), Ostrel::LibrarianCtrl::ColumnCategory), "Brass");
    EXPECT_EQ(List().GetItemText(RowOf(0, 2), Ostrel::LibrarianCtrl::ColumnVersion), "1.02");

    // Bank 2 alone, then a search within all banks, typed as a user types.
    Panel().ChooseBankPosition(1);
    EXPECT_EQ(List().GetRowCount(), 128u);
    Panel().ChooseBankPosition(4);
    // Simulated keys go to the focused window, so the field needs the focus before any typing.
    Panel().GetSearchField()->SetFocus();
    wxUIActionSimulator sim;
    sim.Text("flute");
    ASSERT_TRUE(WaitUntil([&] { return Panel().GetSearchField()->GetValue() == "flute"; }));
    // Every sixth seed is a flute: indices 3, 9, 15, 21, 27 and 33. The last one lies in bank 1,
    // so six matches also prove that the search covers all banks.
    EXPECT_EQ(List().GetRowCount(), 6u) << "no empty slots while searching";
    EXPECT_NE(std::find(log.begin(), log.end(), "progress: text Found 6 matches"), log.end());
    EXPECT_TRUE(Panel().GetClearButton()->IsEnabled());
    // Escape in the field clears the search, and the empty slots come back with it.
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return Panel().GetSearchField()->IsEmpty(); }));
    EXPECT_EQ(List().GetRowCount(), 512u);

    Panel().ChooseBankPosition(0);
    List().SetFocus();
    Screenshot(frame, "librarian_partition.png");
}

// A partition counted in slots (its tenth flag) lists its programs without sizes: what counts there
// is the number of files, not their bytes.
TEST_F(LibrarianVirtualTest, ASlotCountedPartitionListsNoSizes)
{
    // The program is stored before Connect, so the first listing already contains it and no
    // refresh is needed.
    vi->Engine().WithProtocol(12,
                              [](VirtualInstrument::IProtocolHandler* h)
                              {
                                  VirtualInstrument::SStoredFile file;
                                  file.name = "Evening";
                                  file.size = 3000;
                                  file.type = Ostrel::Protocol::FileTransfer::FourCCFromString("vprg");
                                  static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Put(
                                      Program, 0, 2, file, Bytes(3000, 1));
                              });
    shownPartition = Program;
    Connect();
    ASSERT_EQ(Panel().GetPartitionName(), "Program");
    const long row = RowOf(0, 2);
    ASSERT_GE(row, 0);
    EXPECT_EQ(List().GetItemText(row, Ostrel::LibrarianCtrl::ColumnName), "Evening");
    // The column is hidden by giving it width 0, and its cell stays blank although the stored file
    // has 3000 bytes.
    EXPECT_EQ(List().GetColumnWidth(Ostrel::LibrarianCtrl::ColumnSize), 0);
    EXPECT_EQ(List().GetItemText(row, Ostrel::LibrarianCtrl::ColumnSize), "");
    EXPECT_EQ(control->GetInfoText()->GetLabel(), "1 / 64 used") << "counted in slots";
    Screenshot(frame, "librarian_slot_counted.png");
}

// The directions are seen from the instrument's side of the code: Upload writes a sound from the
// flash to a local folder, Download stores a local file in the flash.
TEST_F(LibrarianVirtualTest, UploadAndDownloadGoThroughTheManager)
{
    Connect();
    Select({{0, 4}});
    // The fake window hands this folder to the panel where a user would choose one.
    window.m_chosenFolder = local.Path().string();
    Run([&] { control->Upload(); });
    const std::string uploaded = local / "Organ5.vsmp";
    const Bytes file = ReadLocal(uploaded);
    // The local file has 24 bytes before the stored data and 2 after it. Slot 4 holds 10000 + 4 *
    // 997 = 13988 bytes, so the file has 14014. The size check comes first because the iterators
    // below need at least 26 bytes.
    ASSERT_EQ(file.size(), 24 + FlashData(0, 4).size() + 2) << uploaded;
    EXPECT_TRUE(Bytes(file.begin() + 24, file.end() - 2) == FlashData(0, 4));

    // Download into the empty slot that is selected (organize mode).
    Bytes payload;
    const std::string path = WriteSound("Pad", 50000, 9, payload);
    window.m_chosenFiles.Clear();
    window.m_chosenFiles.Add(path);
    Select({{0, 40}});
    Run([&] { control->Download(); });
    EXPECT_TRUE(FlashData(0, 40) == payload);
    EXPECT_EQ(Stored(0, 40).name, "Pad");
    // The flash is complete when Run returns, but the list may still be catching up, hence the
    // waits.
    ASSERT_TRUE(WaitUntil([&] { return List().GetItemText(RowOf(0, 40), 2) == "Pad"; }));
    ASSERT_TRUE(WaitUntil([&] { return List().IsSelected(RowOf(0, 40)); })) << "the new sound is selected";
}

// FlagHasCategories brings up the rename dialog with the category box; the plain rename below runs
// without it.
TEST_F(LibrarianVirtualTest, RenameWithCategoryChangesTheFlash)
{
    Connect([](auto& view) { view.m_flags[Ostrel::LibrarianCtrl::SViewOptions::FlagHasCategories] = true; });
    CDialogAnswers answers;
    // The 3 is a position in the box, not a category number: the fourth entry of 14, 15, 16, 17 is
    // 17. The sound started with category 15, so the change is visible.
    answers.Add(wxID_OK, "Warm Pad", 3);
    Select({{0, 1}});
    Run([&] { Panel().Rename(); });
    EXPECT_EQ(Stored(0, 1).name, "Warm Pad");
    EXPECT_EQ(Stored(0, 1).category, 17);
    EXPECT_EQ(answers.m_captions, std::vector<wxString>{"Rename"});
}

TEST_F(LibrarianVirtualTest, PlainRenameAndACancelledRenameOfTwo)
{
    Connect();
    {
        // The inner block ends this hook's life before the second one registers, so the two never
        // compete for a dialog.
        CDialogAnswers answers;
        answers.Add(wxID_OK, "Cello");
        Select({{0, 6}});
        Run([&] { Panel().Rename(); });
        EXPECT_EQ(Stored(0, 6).name, "Cello");
    }
    CDialogAnswers answers;
    answers.Add(wxID_OK, "First");
    answers.Add(wxID_CANCEL);
    Select({{0, 7}, {0, 8}});
    // Rename is called directly and not through Run, because a cancelled rename gives the manager
    // nothing to finish and Run would wait in vain.
    log.clear();
    Panel().Rename();
    EXPECT_NE(std::find(log.begin(), log.end(), "progress: text Rename cancelled."), log.end());
    // The names are gathered from all dialogs before anything is sent, so cancelling the second
    // also discards the accepted first. Slot 7 keeps its seeded name, index 7 giving "Choir" and
    // 8.
    EXPECT_EQ(Stored(0, 7).name, "Choir8") << "no name changes, not even the first";
}

TEST_F(LibrarianVirtualTest, MoveSwapAndCopyThroughTheDropTarget)
{
    Connect();
    // The contents are read before anything moves; from here on a sound is recognised by its bytes
    // and not by its slot.
    const Bytes sound28 = FlashData(0, 28);
    const Bytes sound29 = FlashData(0, 29);
    const Bytes sound5 = FlashData(0, 5);

    // Move 28,29 onto 29,30: overlapping, issued from the far end, nothing lost.
    IDListDataObject move(SampLib);
    move.AddEntry(0, 28);
    move.AddEntry(0, 29);
    // Slot 29 is both source and target. Moving 29 to 30 has to come before 28 to 29, otherwise
    // sound 29 would be overwritten before it was read.
    Run([&] { EXPECT_EQ(List().OnDropItems(1, YOfRow(RowOf(0, 29)), move, wxDragMove), wxDragMove); });
    EXPECT_FALSE(HasFile(0, 28));
    EXPECT_TRUE(FlashData(0, 29) == sound28);
    EXPECT_TRUE(FlashData(0, 30) == sound29);

    // Swap a single sound with an occupied slot.
    IDListDataObject swap(SampLib);
    swap.AddEntry(0, 30);
    // After the first move slot 30 holds sound 29, so the exchange with slot 5 puts sound 29 at 5
    // and sound 5 at 30.
    Run([&] { List().OnDropItems(1, YOfRow(RowOf(0, 5)), swap, wxDragMove); });
    EXPECT_TRUE(FlashData(0, 5) == sound29);
    EXPECT_TRUE(FlashData(0, 30) == sound5);

    // Ctrl-drag to an empty slot copies.
    IDListDataObject copy(SampLib);
    copy.AddEntry(0, 5);
    // The requested result decides between moving and copying: with wxDragCopy the source at 5
    // must still be there afterwards.
    Run([&] { List().OnDropItems(1, YOfRow(RowOf(0, 35)), copy, wxDragCopy); });
    EXPECT_TRUE(FlashData(0, 35) == sound29);
    EXPECT_TRUE(FlashData(0, 5) == sound29);
}

TEST_F(LibrarianVirtualTest, RefusedDropsChangeNothing)
{
    Connect();
    const Bytes sound4 = FlashData(0, 4);
    // Each case is one drop: the partition named in the drag data, the dragged slots, the target
    // in bank 0, the requested action and the status line expected for it.
    struct SCase
    {
        int partition;
        std::vector<std::pair<int, int>> entries;
        int targetLocation;
        wxDragResult requested;
        const char* status; // nullptr: no status text
    } cases[] = {
        // a copy of 3,4 onto 4,5 would overwrite the sound at 4
        {SampLib,
         {{0, 3}, {0, 4}},
         4,
         wxDragCopy,
         "progress: text Destination is not empty. Please delete file first."},
        // drag data naming an empty slot, a bank that does not exist, another partition
        {SampLib, {{0, 60}}, 70, wxDragMove, "progress: text The dropped items are not files of this partition."},
        {SampLib, {{9, 0}}, 70, wxDragMove, "progress: text The dropped items are not files of this partition."},
        {2, {{0, 3}}, 70, wxDragMove, nullptr},
    };
    for (const SCase& c : cases)
    {
        IDListDataObject data(c.partition);
        for (const auto& [bank, location] : c.entries)
            data.AddEntry(bank, location);
        log.clear();
        // wxDragNone tells the drag source that nothing was taken over.
        EXPECT_EQ(List().OnDropItems(1, YOfRow(RowOf(0, c.targetLocation)), data, c.requested), wxDragNone);
        if (c.status)
        {
            EXPECT_NE(std::find(log.begin(), log.end(), c.status), log.end()) << ::testing::PrintToString(log);
        }
        // The count must be zero: the refusal happens in the panel, before the manager starts any
        // command.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l == "win: started"; }), 0);
    }
    // Events still queued get a chance to run, so a late change would show up in the flash checks.
    Pump(50);
    EXPECT_TRUE(FlashData(0, 4) == sound4);
    EXPECT_FALSE(HasFile(0, 70));
}

TEST_F(LibrarianVirtualTest, APcFileDroppedOnARowLandsByteForByte)
{
    Connect();
    Bytes payload;
    // The comparison is with payload, not with the file, because the container around the sound is
    // not stored.
    const std::string path = WriteSound("Dropped", 70001, 3, payload);
    wxArrayString files;
    files.Add(path);
    // The drop's result is checked inside the command, while Run goes on to wait until the
    // transfer has ended.
    Run([&] { EXPECT_EQ(List().OnDropFiles(1, YOfRow(RowOf(0, 33)), files, wxDragCopy), wxDragCopy); });
    EXPECT_TRUE(FlashData(0, 33) == payload);
    EXPECT_EQ(Stored(0, 33).name, "Dropped");
}

TEST_F(LibrarianVirtualTest, DeleteCleanFormatAndRefresh)
{
    Connect();
    CDialogAnswers answers;
    // One answer is enough for two sounds, because the question covers the whole selection. A
    // second dialog would find the queue empty and fail the test.
    answers.Add(wxID_YES);
    Select({{0, 0}, {0, 1}});
    Run([&] { control->Delete(); });
    ASSERT_EQ(answers.m_messages.size(), 1u);
    EXPECT_EQ(answers.m_messages[0], "Are you sure you want to delete these 2 sounds?");
    EXPECT_FALSE(HasFile(0, 0));
    EXPECT_FALSE(HasFile(0, 1));
    // Deleting only marks blocks as deleted; the space counts as free again after Clean. The panel
    // has to follow both steps, which the checks on HasDeletedSpace cover.
    ASSERT_GT(Usage().deletedBlocks, 0u);
    EXPECT_TRUE(control->HasDeletedSpace());
    EXPECT_TRUE(control->GetGauge()->GetToolTipText().Contains("deleted)"));

    Run([&] { EXPECT_TRUE(control->Clean()); });
    EXPECT_EQ(Usage().deletedBlocks, 0u);
    EXPECT_FALSE(control->HasDeletedSpace());

    // A sound appears behind the program's back; F5 in the list reads the partition again.
    vi->Engine().WithProtocol(12,
                              [&](VirtualInstrument::IProtocolHandler* h)
                              {
                                  VirtualInstrument::SStoredFile file;
                                  file.name = "Late";
                                  file.size = 100;
                                  file.type = Ostrel::Protocol::FileTransfer::FourCCFromString("vsmp");
                                  static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Put(
                                      SampLib, 2, 0, file, Bytes(100, 1));
                              });
    // The key press reaches the list only if the list has the focus.
    List().SetFocus();
    Run(
        [&]
        {
            wxUIActionSimulator sim;
            sim.Char(WXK_F5);
        });
    ASSERT_TRUE(WaitUntil([&] { return RowOf(2, 0) >= 0 && List().GetItemText(RowOf(2, 0), 2) == "Late"; }));

    answers.Add(wxID_NO);
    log.clear();
    // A refused format issues no command, so it is called without Run and checked through its
    // return value and the status line.
    EXPECT_FALSE(control->Format());
    EXPECT_NE(std::find(log.begin(), log.end(), "progress: text Format cancelled."), log.end());
    answers.Add(wxID_YES);
    Run([&] { EXPECT_TRUE(control->Format()); });
    // The same hook has collected the questions since the delete, so the latest one is at the
    // back.
    EXPECT_EQ(answers.m_messages.back(),
              "Are you sure you want to format the Samp Lib partition? All files will be lost.");
    EXPECT_EQ(Usage().fileCount, 0u);
    ASSERT_TRUE(WaitUntil([&] { return Panel().GetMatchCount() == 0; }));
}

TEST_F(LibrarianVirtualTest, UnpluggingDuringADownloadResetsThePanel)
{
    Connect();
    Bytes payload;
    // Three megabytes keep the transfer going long enough to pull the plug in the middle of it.
    const std::string path = WriteSound("Big", 3 * 1024 * 1024, 5, payload);
    window.m_chosenFiles.Clear();
    window.m_chosenFiles.Add(path);
    log.clear();
    Select({{0, 50}});
    // Called without Run, since the test has to act while the download is still under way.
    control->Download();
    // The progress text proves that the transfer has begun; unplugging earlier would test a
    // different situation.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return std::any_of(log.begin(), log.end(),
                               [](const std::string& l) { return l.rfind("progress: text Downloading", 0) == 0; });
        }))
        << ::testing::PrintToString(log);
    vi->Unplug();
    ASSERT_TRUE(WaitFor("win: disconnected")) << ::testing::PrintToString(log);
    // The panel empties its list and returns to the display without an instrument: no matches,
    // placeholder figures and a disabled list.
    ASSERT_TRUE(WaitUntil([&] { return Panel().GetMatchCount() == 0; }));
    EXPECT_EQ(control->GetGauge()->GetToolTipText(), "No synth connected");
    EXPECT_EQ(control->GetInfoText()->GetLabel(), "-- MB used, -- MB free");
    EXPECT_FALSE(List().IsEnabled());
    // Either outcome is accepted, no file at all or one whose data differs from the payload. What
    // must not be there is the complete sound.
    EXPECT_FALSE(HasFile(0, 50) && FlashData(0, 50) == payload) << "the download did not finish";
}
