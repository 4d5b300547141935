/*
 * Seeds a flash store on disk, runs a virtual instrument on it and gives tests the means to drive
 * the panel and read the stored result back. Connect has to come before any use of the panel,
 * because the panel is built inside the callback that reports the partition list. After that, Run
 * wraps a command and waits for its end by watching the log that the fake window writes to. All
 * these waits go through WaitUntil, which keeps the GUI event loop turning meanwhile. Modal
 * dialogs are answered by a CDialogAnswers object, which must exist and hold its answers before
 * the command that opens them.
 */
#pragma once

// A partition panel in a real window on the instrument manager, which talks to a virtual instrument
// over the virtual USB backend: the program's own parts throughout, the flash store in a folder the
// test reads afterwards. The sample-library partition starts with a few dozen sounds.

#include "FileStream/BINFileStream.h"
#include "LibrarianCtrl/DlgMsg.h"
#include "LibrarianCtrl/DlgRename.h"
#include "LibrarianCtrl/LibrarianCtrl.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "USBManager/Manager.h"

#include "common/TempDir.h"
#include "common/WaitDeadline.h"
#include "common/WindowShot.h"
#include "ostrel/Port/VirtualInstrumentFixture.h"
#include "ostrel/USBManager/ManagerFakes.h"

#include "engine/flash/FlashStore.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "engine/protocols/MIDIX.h"
#include "engine/protocols/UI.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <thread>

namespace LibrarianTest
{
// Turns the GUI event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const CWaitDeadline deadline(timeoutMs);
    // The condition is tested before the deadline, so something already true succeeds even with no
    // time left.
    while (!done())
    {
        if (deadline.IsPast())
            return false;
        // Passing true makes a nested Yield return quietly instead of raising an assertion.
        // Pending events are processed separately so that queued ones are delivered too, and the
        // short sleep leaves processor time to other threads.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void Pump(int ms)
{
    // The condition never holds, so the loop runs for the full time; the false result is expected
    // and ignored.
    WaitUntil([] { return false; }, ms);
}

// Answers the modal dialogs in order: message boxes with an id, rename dialogs with a name and a
// category position.
class CDialogAnswers : public wxModalDialogHook
{
  public:
    struct SAnswer
    {
        int id = wxID_OK;
        wxString name;
        int category = -1;
    };
    // The hook is active exactly as long as the object lives, so its scope decides which dialogs
    // it answers.
    CDialogAnswers() { Register(); }
    ~CDialogAnswers() override { Unregister(); }
    void Add(int id, const wxString& name = wxString(), int category = -1)
    {
        m_answers.push_back({id, name, category});
    }
    std::vector<wxString> m_messages;
    std::vector<wxString> m_captions;

  protected:
    int Enter(wxDialog* dialog) override
    {
        // Title and message are recorded before the queue is checked, so an unexpected dialog
        // leaves its trace as well.
        m_captions.push_back(dialog->GetTitle());
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            m_messages.push_back(box->GetMessage());
        // Without an answer the test fails and the dialog is cancelled. Letting it open would
        // leave the test waiting for a user.
        if (m_answers.empty())
        {
            ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle();
            return wxID_CANCEL;
        }
        const SAnswer answer = m_answers.front();
        m_answers.pop_front();
        // The fields are filled before returning, so the caller reads them as if they had been
        // typed. ChangeValue sets the text without sending a text event. A category of -1 leaves
        // the box as the dialog set it up.
        if (auto* rename = dynamic_cast<Ostrel::LibrarianCtrl::CDlgRename_V4*>(dialog))
        {
            rename->GetNameField()->ChangeValue(answer.name);
            if (answer.category >= 0)
                rename->GetCategoryBox()->SetSelection(answer.category);
        }
        else if (auto* plain = dynamic_cast<Ostrel::LibrarianCtrl::CDlgRename*>(dialog))
            plain->GetNameField()->ChangeValue(answer.name);
        // Any result other than wxID_NONE keeps the dialog from being shown and becomes the return
        // value of ShowModal.
        return answer.id;
    }
    void Exit(wxDialog*) override {}

  private:
    std::deque<SAnswer> m_answers;
};

struct LibrarianVirtualTest : ::testing::Test
{
    static constexpr int SampLib = 3; // of the profile of product 7
    static constexpr int Program = 4;
    static constexpr int SeededSounds = 36;

    LibrarianVirtualTest()
    {
        {
            // The store lives in its own block so that it is gone before the instrument opens the
            // same folder below.
            VirtualInstrument::CFlashStore store(flash.Path() / "flash", VirtualInstrument::ProfileForProduct(7));
            for (int i = 0; i < SeededSounds; ++i)
            {
                // Sounds 0 to 29 fill bank 0 from location 0; sounds 30 to 35 take locations 0 to
                // 5 of bank 1. Location 30 and up in bank 0 are therefore free as targets.
                const int bank = i < 30 ? 0 : 1;
                const int location = i < 30 ? i : i - 30;
                VirtualInstrument::SStoredFile file;
                // The number in the name is the index plus one: index 2 becomes "Brass3" with
                // version 102 and category 16. Sizes grow by 997, and each sound is filled with
                // its own index, so the bytes alone tell which sound lies in a slot.
                file.name = Names()[i % Names().size()] + std::to_string(i + 1);
                file.size = static_cast<uint32_t>(10000 + 997 * i);
                file.type = Ostrel::Protocol::FileTransfer::FourCCFromString("vsmp");
                file.time = 1700000000u + static_cast<uint32_t>(i) * 3600u;
                file.version = 100 + i % 3;
                file.category = 14 + i % 4;
                store.Put(SampLib, bank, location, file, Bytes(file.size, static_cast<uint8_t>(i)));
            }
        }
        vi = &instruments.AddWithFlash("a", flash.Path() / "flash");
        frame = new wxFrame(nullptr, wxID_ANY, "Librarian", wxPoint(0, 0), wxSize(900, 640));
    }
    ~LibrarianVirtualTest() override
    {
        // The panel is a listener of the manager: the manager goes first.
        manager.reset();
        // Destroy only schedules the deletion of a top-level window; turning the event loop
        // afterwards lets it happen before the next test.
        if (frame)
            frame->Destroy();
        Pump(20);
    }

    using Bytes = std::vector<uint8_t>;
    // The partition the panel shows; set before Connect.
    int shownPartition = SampLib;
    static const std::vector<std::string>& Names()
    {
        static const std::vector<std::string> names = {"Strings", "Choir", "Brass", "Flute", "Organ", "Bell"};
        return names;
    }

    // Plugs the instrument in, starts the manager and builds the panel once the partitions are known.
    void Connect(const std::function<void(Ostrel::LibrarianCtrl::SViewOptions&)>& options = nullptr)
    {
        CVirtualInstruments::Plug(*vi);
        const float versions[2] = {-1.0f, -1.0f};
        const int protocols = 14;
        const int mask = 0;
        manager = std::make_unique<Ostrel::USBManager::CManager>(
            Ostrel::USB::CDeviceFilter(0, {5, 7, 11, 35, 39, 33, 34, 40}), versions, &protocols, &mask, &window,
            &window, 0);
        manager->SetDialogs(&window);
        // This has to be set before the waits below. It captures options by copy, so it does not
        // depend on the caller's argument. The panel is a child of the frame, which deletes it;
        // control is only a borrowed pointer.
        window.m_onPartitionListReady = [this, options]
        {
            control = new Ostrel::PartitionCtrl::CPartitionCtrl(true, frame, wxID_ANY);
            control->SetPartition(manager.get(), shownPartition);
            control->SetCommandInterface(manager.get());
            control->SetStatusTarget(&window);
            Ostrel::LibrarianCtrl::SViewOptions view;
            view.m_formatter =
                Ostrel::Product::CProductFactory::GetProduct()->GetPartition(manager->GetPartitionName(shownPartition));
            view.m_flags[Ostrel::LibrarianCtrl::SViewOptions::FlagShowCategory] = true;
            view.m_categories = {{14, "Strings"}, {15, "Choirs"}, {16, "Brass"}, {17, "Winds"}};
            // The test's changes run after the defaults, so they can override any of them before
            // the panel sees the options.
            if (options)
                options(view);
            control->SetViewOptions(view);
            control->SetOrganizeMode(true);
            frame->Layout();
            frame->Show();
        };
        ASSERT_TRUE(WaitFor("win: connected 0")) << ::testing::PrintToString(log);
        ASSERT_NE(control, nullptr) << ::testing::PrintToString(log);
        // The connection line alone is not enough: rows must have arrived, and both the panel and
        // its list must accept input before a test may select or drop.
        ASSERT_TRUE(WaitUntil([&] { return List().GetRowCount() > 0 && control->IsEnabled(); }));
        ASSERT_TRUE(WaitUntil([&] { return control->GetList(0)->GetList()->IsEnabled(); }));
    }
    bool WaitFor(const std::string& line, int timeoutMs = 15000)
    {
        // The whole line has to match, and the search starts at the beginning of the log, so a
        // line from an earlier step satisfies it too. Clear the log first when a new occurrence is
        // meant.
        return WaitUntil([&] { return std::find(log.begin(), log.end(), line) != log.end(); }, timeoutMs);
    }
    // Runs a command of the panel and waits for the manager to finish it and the panel to take
    // commands again.
    void Run(const std::function<void()>& command)
    {
        // An old "win: finished" line would end the wait at once. As a result, the log holds only
        // lines from this command onwards when Run returns.
        log.clear();
        command();
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Only the beginning of the line is compared, so whatever follows "win: finished"
                // does not matter.
                return std::any_of(log.begin(), log.end(),
                                   [](const std::string& l) { return l.rfind("win: finished", 0) == 0; });
            }))
            << ::testing::PrintToString(log);
        ASSERT_TRUE(WaitUntil([&] { return List().IsEnabled() && manager->GetState() == 0; }));
        Pump(30);
    }
    // Valid only after Connect, since control is null until the panel is built.
    Ostrel::LibrarianCtrl::CFileListCtrl& List() { return *control->GetList(0)->GetList(); }
    Ostrel::LibrarianCtrl::CLibrarianCtrl& Panel() { return *control->GetList(0); }
    // The row of a slot in the list; -1 when it is not listed.
    long RowOf(int bank, int location)
    {
        // Rows shift with sorting, filtering and refreshing, so look the row up again after each
        // change instead of keeping the number.
        for (long row = 0; row < static_cast<long>(List().GetRowCount()); ++row)
            if (List().GetRow(row)->GetBank() == bank && List().GetRow(row)->GetLocation() == location)
                return row;
        return -1;
    }
    void Select(std::initializer_list<std::pair<int, int>> slots)
    {
        // The previous selection is dropped first, so exactly the given slots end up selected.
        // Each must be listed at the moment; an empty slot is listed in organize mode without a
        // search.
        List().DeselectAll();
        for (const auto& [bank, location] : slots)
        {
            const long row = RowOf(bank, location);
            ASSERT_GE(row, 0);
            List().Select(row, true);
        }
        Pump(10);
    }
    // A y coordinate over the row, as the drop target's slots receive it.
    int YOfRow(long row)
    {
        // Hit testing sees only the visible part, so the row is scrolled into view and the events
        // are handled before the client area is scanned from the top. The first y that hits the
        // row is returned.
        List().EnsureVisible(row);
        Pump(20);
        for (int y = 0; y < List().GetClientSize().y; ++y)
        {
            int flags = 0;
            if (List().HitTest(wxPoint(1, y), flags) == row)
                return y;
        }
        ADD_FAILURE() << "row " << row << " not on screen";
        return 0;
    }
    VirtualInstrument::SStoredFile Stored(int bank, int location, bool* found = nullptr)
    {
        VirtualInstrument::SStoredFile file;
        bool present = false;
        // Protocol 12 is the file transfer, which is what makes the cast valid. The record is
        // copied inside the callback, so no pointer into the store gets out. For an empty slot the
        // result is a default record, and only found tells the difference. The lookup covers the
        // sample library, whatever partition the panel shows.
        vi->Engine().WithProtocol(
            12,
            [&](VirtualInstrument::IProtocolHandler* h)
            {
                if (const auto* f =
                        static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().Find(SampLib, bank, location))
                {
                    file = *f;
                    present = true;
                }
            });
        if (found)
            *found = present;
        return file;
    }
    bool HasFile(int bank, int location)
    {
        bool found = false;
        Stored(bank, location, &found);
        return found;
    }
    Bytes FlashData(int bank, int location)
    {
        Bytes data;
        vi->Engine().WithProtocol(12,
                                  [&](VirtualInstrument::IProtocolHandler* h) {
                                      data = static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().ReadData(
                                          SampLib, bank, location);
                                  });
        return data;
    }
    VirtualInstrument::SUsage Usage()
    {
        VirtualInstrument::SUsage usage;
        vi->Engine().WithProtocol(
            12, [&](VirtualInstrument::IProtocolHandler* h)
            { usage = static_cast<VirtualInstrument::CFileTransferHandler*>(h)->Store().GetUsage(SampLib); });
        return usage;
    }
    // A sample-library sound file as the encoder writes it (a BIN container); payload receives the
    // bytes that the instrument stores.
    std::string WriteSound(const std::string& name, size_t size, uint8_t seed, Bytes& payload)
    {
        payload.resize(size);
        // Seven is odd, so any 256 consecutive bytes contain every value once; with seed 9 the
        // data starts 9, 16, 23. Lost, shifted or repeated bytes therefore show up in a
        // comparison, and different seeds give different files.
        for (size_t i = 0; i < size; ++i)
            payload[i] = static_cast<uint8_t>(seed + i * 7);
        const std::string path = local / (name + ".vsmp");
        // Partition, bank and location are -1 because the file has no slot yet; the drop or the
        // selection decides that later.
        Ostrel::Protocol::FileTransfer::CFile item(-1, -1, -1, name, static_cast<int32_t>(size),
                                                   Ostrel::Protocol::FileTransfer::FourCCFromString("vsmp"),
                                                   1700000000000LL, 100, 14, 0, 0);
        // The stream receives a pointer to item, so item is declared first and outlives it.
        Ostrel::FileStream::CBINFileOutputStream stream(path, &item);
        stream.Write(payload.data(), payload.size());
        EXPECT_TRUE(stream.Close());
        return path;
    }
    static Bytes ReadLocal(const std::string& path)
    {
        // Binary mode keeps the bytes untranslated. A file that cannot be opened yields an empty
        // vector, which then fails the caller's size check.
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void Screenshot(wxWindow* window, const std::string& name)
    {
        window->Raise();
        EXPECT_TRUE(SaveWindowShot(window, name));
    }

    CTempDir flash;
    CTempDir local;
    CVirtualInstruments instruments;
    VirtualInstrument::CServer* vi = nullptr;
    Log log;
    // The window writes into log, so log has to be declared before it.
    CFakeWindow window{log};
    std::unique_ptr<Ostrel::USBManager::CManager> manager;
    wxFrame* frame = nullptr;
    Ostrel::PartitionCtrl::CPartitionCtrl* control = nullptr;
};
} // namespace LibrarianTest
