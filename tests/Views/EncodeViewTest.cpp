// The encode page in the running program: a small project of generated WAV files encoded into a
// temporary folder in both modes, the status texts and the log, cancel, the up-to-date second run,
// failures, and the download and selection through a scripted instrument link.
#include "Views/EncodeView.h"

#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "FileSystem/FileSystem.h"
#include "Model/AudioFile.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Views/GlobalProgress.h"
#include "Views/TopPanelState.h"
#include "Views/View.h"
#include "Views/Widgets/WidgetTestSupport.h"
#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The instrument manager's side, scripted: answers and a record of the requests.
class CFakeLink : public IEncodeInstrumentLink
{
  public:
    bool IsReady() const override { return ready; }
    int GetPartitionCount() const override { return static_cast<int>(partitions.size()); }
    // An index outside the list throws from `at` instead of reading past the vector, so a page
    // that asks for a partition beyond the count fails the test at once.
    wxString GetPartitionName(int index) const override { return partitions.at(static_cast<size_t>(index)); }
    int GetFileTransferVersion() const override { return version; }
    int Download(const SLocation& destination, const wxArrayString& files, int flags) override
    {
        // The order is partition, bank, location, flags, so a request for partition 1 with bank
        // and location -1 and flags 1 is recorded as "Download(1,-1,-1,1)".
        calls.push_back(wxString::Format("Download(%d,%d,%d,%d)", destination.partition, destination.bank,
                                         destination.location, flags));
        // Each transfer request replaces the previous list, while `calls` keeps growing until a
        // test clears it.
        sent = files;
        return downloadResult;
    }
    int DownloadIfChanged(int partition, const wxArrayString& files) override
    {
        // Shares `downloadResult` with Download. The different text in `calls` is what tells a
        // test which of the two requests the page chose.
        calls.push_back(wxString::Format("DownloadIfChanged(%d)", partition));
        sent = files;
        return downloadResult;
    }
    wxString GetResultText(int code) const override { return wxString::Format("result %d", code); }
    wxString GetFailureText() const override { return failureText; }
    bool FindFile(int partition, const wxString& fileName, SLocation& found) const override
    {
        // Recorded before the name is compared, so a lookup that finds nothing leaves a trace too,
        // and an empty `lookups` means the page never asked.
        lookups.push_back(wxString::Format("%d:%s", partition, fileName));
        // With `cachedName` left empty, no real file name matches, and `found` stays untouched.
        if (fileName != cachedName)
            return false;
        // Bank 3 and location 17 are fixed marks: a later "SetFocus(1,3,17)" shows that the page
        // passed on the place it was given here.
        found = {partition, 3, 17};
        return true;
    }
    int SetFocus(const SLocation& location) override
    {
        calls.push_back(wxString::Format("SetFocus(%d,%d,%d)", location.partition, location.bank, location.location));
        return focusResult;
    }

    bool ready = true;
    std::vector<wxString> partitions{"Piano", "Samp Lib", "Other"};
    int version = 4;
    // Started means the request was accepted and is still running, so the page waits until the
    // test reports the end through OnOperationFinished or OnDisconnected.
    int downloadResult = Started;
    int focusResult = Started;
    wxString cachedName;
    wxString failureText;
    std::vector<wxString> calls;
    // Mutable because FindFile is const in the interface but still has to record the request.
    mutable std::vector<wxString> lookups;
    wxArrayString sent;
};

// Reads two digits at every third position, so bytes must be written as two digits and one
// separator. A trailing space is allowed: "43 42 " gives 43 at position 0 and 42 at 3, and the
// loop ends at 6. Text that is not hexadecimal throws from `stoul`.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

class EncodeViewTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The configuration must be complete before StartApp, so that the program comes up with
        // this test's own temporary folder as its media folder and with no settings left by
        // another test.
        RemoveConfigFile();
        // Every page reads the media folder at start.
        WriteConfigFile("MediaFilesDir=" + m_dir.Path().string() + "\n");
        ASSERT_TRUE(StartApp());
        CView* view = Frame()->GetView();
        ASSERT_NE(nullptr, view);
        m_page = dynamic_cast<CEncodeView*>(view->GetPageObject(CView::PageEncode));
        ASSERT_NE(nullptr, m_page) << "the main view's layout holds the encode page";
        // The single-stroke mode puts its map, samples and bundle list into this subfolder. The
        // instrument file lies one level higher, directly in the media folder.
        m_output = m_dir / "Untitled encoded";
    }
    void TearDown() override
    {
        // The links are locals of the test bodies and are already destroyed when TearDown runs, so
        // the page has to let go of its pointer before the program quits.
        if (m_page)
            m_page->SetManager(nullptr);
        // AddSample leaves the project modified. Clearing the mark first means that quitting meets
        // no unsaved changes.
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        // If the start failed there is no main window to close, and the application's own exit
        // step is called directly.
        if (Frame())
            QuitApp();
        else
            wxGetApp().OnExit();
    }

    wxString Media() const { return wxString::FromUTF8(m_dir.Path().string()); }
    // A project that was never saved goes by the name "Untitled", and its instrument file takes
    // that name in the media folder.
    std::string InstrumentFile() const { return m_dir / "Untitled.vsmp"; }

    // The global id of the key's stroke; structure updates renumber them.
    static int StrokeID(int key) { return CFocus::Get()->GetMap()->FindZone(key)->GetStroke(0)->GetGlobalID(); }

    // The strokes' global ids in the focused map's zone order.
    static std::vector<int> MapOrder()
    {
        // The single-stroke run writes its samples in this order, which need not be the order of
        // the keys, so tests build the expected file names from these ids.
        std::vector<int> ids;
        const CMapInfo* map = CFocus::Get()->GetMap();
        for (int z = 0; z < map->GetZoneCount(); ++z)
            ids.push_back(map->GetZone(z)->GetStroke(0)->GetGlobalID());
        return ids;
    }

    // A mono 16-bit recording of a decaying sine on the key, cut into one stroke.
    void AddSample(int key, double seconds = 0.2)
    {
        // The default 0.2 seconds give 44100 * 0.2 = 8820 frames.
        const int frames = static_cast<int>(44100 * seconds);
        std::vector<float> values(static_cast<size_t>(frames));
        // The level falls from 0.6 to 0.6 * e^-3, about 0.03, over the length of the recording.
        // Staying below 1.0 keeps the 16-bit conversion from clipping.
        for (int i = 0; i < frames; ++i)
            values[static_cast<size_t>(i)] =
                static_cast<float>(0.6 * std::exp(-3.0 * i / frames) * std::sin(2 * M_PI * 220.0 * i / 44100));
        // The key is part of the file name, so a second call with the same key would write over
        // the first recording.
        const std::string path = m_dir / ("take" + std::to_string(key) + ".wav");
        WavBytes::WriteFile(path, WavBytes::Wave(WavBytes::SFormat(), WavBytes::PcmFromFloat(values, 16)));
        CProjectDoc* doc = CProjectDoc::Get();
        const int fileID = doc->AddAudioFile(CAudioFile(wxString::FromUTF8(path)), true);
        // AddStroke reports success as 0. The stroke runs from frame 0 to `frames`, the whole
        // recording.
        EXPECT_EQ(0, doc->AddStroke(fileID, 0.5f, key, 0, 0, frames, -1, -1, -1, -1, true, 0, false));
        // This renumbers the strokes, so an id read before another AddSample may be stale. Tests
        // add all their samples first and ask StrokeID afterwards.
        doc->UpdateStructure();
        // StrokeID and MapOrder read the map through the focus, so the instrument must be selected
        // before either is called.
        CFocus::Get()->SelectInstrument(0, false);
    }

    // Hands the event straight to the page's handler and returns once it is handled, so a whole
    // encoding run happens inside this call. No real button is pressed, hence a disabled button
    // does not hold it back; tests check that state through IsEnabled.
    void Click(const char* name)
    {
        wxCommandEvent event(wxEVT_BUTTON, wxXmlResource::GetXRCID(name));
        event.SetEventObject(m_page);
        m_page->GetEventHandler()->ProcessEvent(event);
    }
    // SetValue on a radio button sends no event, so the choice counts only because the page reads
    // the buttons when a run starts. A failed ASSERT leaves this helper but not the calling test.
    void SelectMode(const char* name)
    {
        auto* button = dynamic_cast<wxRadioButton*>(m_page->FindWindow(wxXmlResource::GetXRCID(name)));
        ASSERT_NE(nullptr, button);
        button->SetValue(true);
    }
    bool IsEnabled(const char* name) const { return m_page->FindWindow(wxXmlResource::GetXRCID(name))->IsEnabled(); }
    wxString Log() const
    {
        return dynamic_cast<wxTextCtrl*>(m_page->FindWindow(wxXmlResource::GetXRCID("ID_ENCODE_LOG")))->GetValue();
    }
    // Runs `action` at the first point where the running encode lets events through.
    void DuringRun(std::function<void()> action) { wxGetApp().CallAfter(std::move(action)); }
    // Runs the encode button with an instrument link: the run fails with one "Generate Failure" box
    // that says `message`, the status line says `status`, nothing is sent and the page is usable.
    void ExpectGenerateFailure(const wxString& message, const wxString& status)
    {
        // The link is ready and would accept a transfer, so an empty call list at the end shows
        // that the failure stopped the sending, not a missing instrument.
        CFakeLink link;
        m_page->SetManager(&link);
        CDialogScript dialogs;
        // The answer must be queued before the click, because the box opens and waits for it while
        // Click is still running.
        dialogs.Message(wxID_OK);
        Click("ID_ENCODE_ALL_BUTTON");
        // An ASSERT, because the lines below read the first entry, which would not exist if no box
        // had appeared.
        ASSERT_EQ(1u, dialogs.Shown().size());
        EXPECT_EQ("Generate Failure", dialogs.Shown()[0].caption);
        EXPECT_EQ(message, dialogs.Shown()[0].message);
        EXPECT_EQ(status, StatusText());
        EXPECT_TRUE(link.calls.empty()) << "nothing is sent";
        ExpectIdleAndUnlocked();
    }
    // Checks the three places a run marks as busy: the page's state with its buttons, the
    // interface lock of the whole program, and the progress panel. A run that ends early must
    // release them all, or the next one could not start normally.
    void ExpectIdleAndUnlocked()
    {
        EXPECT_EQ(CEncodeView::StateIdle, m_page->GetState());
        EXPECT_TRUE(wxGetApp().IsUIEnabled());
        EXPECT_TRUE(IsEnabled("ID_ENCODE_BUTTON"));
        EXPECT_TRUE(IsEnabled("ID_ENCODE_ALL_BUTTON"));
        EXPECT_FALSE(IsEnabled("ID_BUTTON_ENCODE_CANCEL"));
        EXPECT_FALSE(Frame()->GetProgress()->IsBusy());
    }
    // Moves the file's time an hour back, before every change of the project.
    static void MakeOlder(const std::string& path)
    {
        const wxDateTime old = wxDateTime::Now() - wxTimeSpan::Hours(1);
        ASSERT_TRUE(Ostrel::FileSystem::SetTimes(wxString::FromUTF8(path), &old, &old, nullptr));
    }

    // As a member it outlives TearDown, so the folder is still in place while the program quits.
    CTempDir m_dir;
    std::string m_output;
    CEncodeView* m_page = nullptr;
};
} // namespace

// Tests that never call SelectMode depend on this default: they expect a single .vsmp file.
TEST_F(EncodeViewTest, PageStartsIdleInInstrumentFileMode)
{
    EXPECT_EQ(CEncodeView::StateIdle, m_page->GetState());
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(m_page->FindWindow(XRCID("ID_ENCODE_MODE_BUNDLE")))->GetValue());
    EXPECT_FALSE(dynamic_cast<wxRadioButton*>(m_page->FindWindow(XRCID("ID_ENCODE_MODE_SINGLE")))->GetValue());
    EXPECT_FALSE(IsEnabled("ID_BUTTON_ENCODE_CANCEL"));
    EXPECT_EQ("Encode All", dynamic_cast<wxButton*>(m_page->FindWindow(XRCID("ID_ENCODE_ALL_BUTTON")))->GetLabel());
}

TEST_F(EncodeViewTest, EmptyProjectHasNothingToGenerate)
{
    // With no stroke in the project the run stops before writing, and it still has to release the
    // page and the interface.
    Click("ID_ENCODE_BUTTON");
    EXPECT_EQ("Nothing to generate.", StatusText());
    EXPECT_FALSE(wxFileExists(InstrumentFile()));
    ExpectIdleAndUnlocked();
}

// Three runs over one project: the first writes the file, the second finds it up to date and keeps
// it, the third is forced to write it again.
TEST_F(EncodeViewTest, InstrumentFileRunThenUpToDateRun)
{
    AddSample(60);
    AddSample(64);
    Click("ID_ENCODE_BUTTON");
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
    ASSERT_TRUE(wxFileExists(InstrumentFile()));
    const std::vector<uint8_t> first = WavBytes::ReadFile(InstrumentFile());
    // Also guards the slice below, which needs at least four bytes in the vector.
    ASSERT_GT(first.size(), 24u);
    EXPECT_EQ(Hex("43 42 49 4E "), std::vector<uint8_t>(first.begin(), first.begin() + 4));
    ASSERT_EQ(1u, m_page->GetWrittenFiles().size());
    EXPECT_EQ(wxString::FromUTF8(InstrumentFile()), m_page->GetWrittenFiles()[0]);
    EXPECT_TRUE(Frame()->GetView()->GetTopPanelState()->sizeText.EndsWith(" KB"));
    EXPECT_EQ(wxNOT_FOUND, Log().Find("up to date"));
    ExpectIdleAndUnlocked();

    // Nothing changed since the file was written (its time is moved on so that the second in which
    // the project changed cannot matter): the file is kept, and the run still counts it as written.
    const wxDateTime now = wxDateTime::Now() + wxTimeSpan::Seconds(2);
    ASSERT_TRUE(Ostrel::FileSystem::SetTimes(wxString::FromUTF8(InstrumentFile()), &now, &now, nullptr));
    Click("ID_ENCODE_BUTTON");
    EXPECT_NE(wxNOT_FOUND, Log().Find("Instrument file is up to date.\n"));
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
    EXPECT_EQ(first, WavBytes::ReadFile(InstrumentFile()));
    // Compared in whole seconds, so it does not matter whether the file system keeps the fraction
    // of the time that was set.
    EXPECT_EQ(now.GetTicks(), Ostrel::FileSystem::GetModificationTime(wxString::FromUTF8(InstrumentFile())).GetTicks());
    ASSERT_EQ(1u, m_page->GetWrittenFiles().size());
    ExpectIdleAndUnlocked();

    // "Encode All" ignores the up-to-date test and writes the same file again.
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_EQ(first, WavBytes::ReadFile(InstrumentFile()));
    // The bytes are the same as before, so the time is the proof of a rewrite: `now` lies two
    // seconds ahead of the clock it was read from, and a freshly written file carries the present
    // time, which is earlier.
    EXPECT_LT(Ostrel::FileSystem::GetModificationTime(wxString::FromUTF8(InstrumentFile())).GetTicks(), now.GetTicks());
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, ChangedProjectIsEncodedAgain)
{
    AddSample(60);
    Click("ID_ENCODE_BUTTON");
    ASSERT_TRUE(wxFileExists(InstrumentFile()));
    // Makes the file look older than the project's last change, which is the condition for
    // encoding again with the plain button.
    MakeOlder(InstrumentFile());
    Click("ID_ENCODE_BUTTON");
    EXPECT_EQ(wxNOT_FOUND, Log().Find("up to date"));
    // The file was set an hour back, so a time within the last minute can only come from a new
    // write.
    EXPECT_GT(Ostrel::FileSystem::GetModificationTime(wxString::FromUTF8(InstrumentFile())),
              wxDateTime::Now() - wxTimeSpan::Minutes(1));
}

TEST_F(EncodeViewTest, InstrumentSizeShownOnlyForAnUpToDateFile)
{
    AddSample(60);
    // No instrument file exists yet, so the page reset has no size to show and puts dashes in its
    // place.
    Frame()->GetView()->ResetPages();
    EXPECT_EQ("-- KB", Frame()->GetView()->GetTopPanelState()->sizeText);
    Click("ID_ENCODE_BUTTON");
    // Wipes the text left by the run itself, so that the size read next must have been worked out
    // by ResetPages from the file on disk.
    Frame()->GetView()->SetInstrumentSize("");
    Frame()->GetView()->ResetPages();
    const size_t size = std::filesystem::file_size(InstrumentFile());
    // Integer division rounds down, so a file of 5000 bytes is shown as 4 KB.
    EXPECT_EQ(wxString::Format("%d KB", static_cast<int>(size / 1024)),
              Frame()->GetView()->GetTopPanelState()->sizeText);
    // The file keeps its size but now counts as outdated, so the same reset goes back to the
    // dashes.
    MakeOlder(InstrumentFile());
    Frame()->GetView()->ResetPages();
    EXPECT_EQ("-- KB", Frame()->GetView()->GetTopPanelState()->sizeText);
}

TEST_F(EncodeViewTest, GenerateOnlyMenuWritesWithoutDownload)
{
    AddSample(62);
    // The link is ready on purpose: the transfer has to be left out because of the menu command
    // and not for want of an instrument. The status therefore lacks the remark about a synth that
    // is not connected.
    CFakeLink link;
    m_page->SetManager(&link);
    Frame()->GetView()->GenerateOnly(true);
    EXPECT_EQ("Generate complete.", StatusText());
    EXPECT_TRUE(wxFileExists(InstrumentFile()));
    EXPECT_TRUE(link.calls.empty());
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, SingleStrokeRunWritesMapAndSampleFiles)
{
    AddSample(60);
    AddSample(67);
    // Read after both samples are in, since the second AddSample renumbers the first stroke.
    const int low = StrokeID(60);
    const int high = StrokeID(67);
    SelectMode("ID_ENCODE_MODE_SINGLE");
    Click("ID_ENCODE_BUTTON");
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
    const wxArrayString& written = m_page->GetWrittenFiles();
    // The map file first, then the samples in the map's zone order.
    ASSERT_EQ(3u, written.size());
    EXPECT_EQ(wxString::FromUTF8(m_output + "/Untitled.vom"), written[0]);
    const std::vector<int> ids = MapOrder();
    // Sorted, the two ids must be those of keys 60 and 67, with key 60 holding the lower one.
    // Their order in the map is left open here and taken from `ids` for the paths below.
    ASSERT_EQ((std::vector<int>{low, high}), (std::vector<int>{std::min(ids[0], ids[1]), std::max(ids[0], ids[1])}));
    EXPECT_EQ(wxString::FromUTF8(m_output + "/Untitled#" + std::to_string(ids[0]) + ".vos"), written[1]);
    EXPECT_EQ(wxString::FromUTF8(m_output + "/Untitled#" + std::to_string(ids[1]) + ".vos"), written[2]);
    for (const wxString& path : written)
        EXPECT_TRUE(wxFileExists(path)) << path;
    // Without an instrument no bundle list is made, and the instrument file is not written.
    EXPECT_FALSE(wxFileExists(m_output + "/Untitled.vosb"));
    // The two modes do not mix: a single-stroke run must leave no .vsmp file behind.
    EXPECT_FALSE(wxFileExists(InstrumentFile()));
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, SingleStrokeDownloadSendsFilesAndBundleList)
{
    AddSample(60);
    AddSample(64);
    const int low = StrokeID(60);
    const int high = StrokeID(64);
    CFakeLink link;
    m_page->SetManager(&link);
    // The default partitions are "Piano", "Samp Lib" and "Other", and the matching name stands at
    // index 1, which is then the first number in the request below.
    EXPECT_EQ(1, m_page->GetSampLibPartition());
    SelectMode("ID_ENCODE_MODE_SINGLE");
    Click("ID_ENCODE_ALL_BUTTON");

    EXPECT_EQ("Initiating file transfer...", StatusText());
    ASSERT_EQ(1u, link.calls.size());
    // The single-stroke mode sends through Download, whereas the instrument-file mode uses
    // DownloadIfChanged.
    EXPECT_EQ("Download(1,-1,-1,1)", link.calls[0]);
    // One map, two samples and the bundle list, which comes last.
    ASSERT_EQ(4u, link.sent.size());
    EXPECT_EQ(wxString::FromUTF8(m_output + "/Untitled.vosb"), link.sent[3]);
    // Magic, 0, count 3, "Untitled", "Untitled#<low>", "Untitled#<high>", each ended by NUL, padded to 3.
    std::string expected = "76 6F 73 62 00 00 03 00 ";
    auto name = [&](const std::string& text)
    {
        // Unsigned, so that a character above 127 still gives two hexadecimal digits. A negative
        // value would print as more and break the three-character steps that Hex relies on.
        for (unsigned char c : text)
            expected += wxString::Format("%02X ", c).ToStdString();
        expected += "00 ";
    };
    name("Untitled");
    const std::vector<int> ids = MapOrder();
    ASSERT_EQ(2u, ids.size());
    // The sum compares the two ids without regard to their order in the map.
    EXPECT_EQ(low + high, ids[0] + ids[1]);
    name("Untitled#" + std::to_string(ids[0]));
    name("Untitled#" + std::to_string(ids[1]));
    std::vector<uint8_t> bytes = Hex(expected);
    // Rounds up to a multiple of three and fills with zeros. The header takes 8 bytes and
    // "Untitled" with its NUL 9; two names with one-digit ids add 11 each, which makes 39 and
    // needs no padding. If one id had two digits, the 40 bytes would grow to 42.
    bytes.resize((bytes.size() + 2) / 3 * 3, 0);
    EXPECT_EQ(bytes, WavBytes::ReadFile(m_output + "/Untitled.vosb"));

    // The transfer runs with the interface free but the page busy until the manager reports its end.
    EXPECT_EQ(CEncodeView::StateDownloading, m_page->GetState());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    EXPECT_FALSE(IsEnabled("ID_ENCODE_BUTTON"));
    Frame()->GetView()->OnOperationFinished(0);
    // Four files went: no single sound to select.
    EXPECT_TRUE(link.lookups.empty());
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, UpToDateInstrumentFileIsStillSentAndSelected)
{
    AddSample(60);
    Click("ID_ENCODE_BUTTON");
    ASSERT_TRUE(wxFileExists(InstrumentFile()));
    // Two seconds ahead makes the file newer than the project's last change, so the next run skips
    // the encoding.
    const wxDateTime later = wxDateTime::Now() + wxTimeSpan::Seconds(2);
    ASSERT_TRUE(Ostrel::FileSystem::SetTimes(wxString::FromUTF8(InstrumentFile()), &later, &later, nullptr));

    CFakeLink link;
    // The lookup goes by the bare file name, without the folder.
    link.cachedName = "Untitled.vsmp";
    m_page->SetManager(&link);
    Click("ID_ENCODE_BUTTON");
    EXPECT_NE(wxNOT_FOUND, Log().Find("Instrument file is up to date.\n"));
    ASSERT_EQ(1u, link.calls.size());
    // Nothing was encoded in this run, yet the kept file is offered, since the instrument may not
    // hold it.
    EXPECT_EQ("DownloadIfChanged(1)", link.calls[0]);
    ASSERT_EQ(1u, link.sent.size());
    EXPECT_EQ(wxString::FromUTF8(InstrumentFile()), link.sent[0]);
    EXPECT_EQ(CEncodeView::StateDownloading, m_page->GetState());

    // The end of the transfer makes the page look the file up and ask for its selection at the
    // place found. The selection is an operation of its own, so the page is idle only after a
    // second report.
    Frame()->GetView()->OnOperationFinished(0);
    ASSERT_EQ(2u, link.calls.size());
    EXPECT_EQ("SetFocus(1,3,17)", link.calls[1]);
    EXPECT_EQ(CEncodeView::StateSelecting, m_page->GetState());
    Frame()->GetView()->OnOperationFinished(0);
    EXPECT_EQ("Download completed successfully.", StatusText());
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, DownloadOutcomes)
{
    AddSample(60);
    struct SCase
    {
        const char* name;
        // Started and NothingToSend are the two answers that are not errors in these cases.
        // Another code, such as 5, is shown through GetResultText as "result 5".
        int downloadResult;
        // Version 4 leads to a selection after the transfer step; with version 3 the page stops
        // there and sends no SetFocus.
        int version;
        // With 0 the selection is under way and the page waits for its end. With 9 it is refused
        // and the page is idle at once.
        int focusResult;
        const char* cached;
        // Not compared when a selection starts, because the text that counts then is the one shown
        // after the selection has finished.
        const char* status;
        std::vector<wxString> calls;
    };
    const SCase cases[] = {
        {"nothing to send, select",
         IEncodeInstrumentLink::NothingToSend,
         4,
         0,
         "Untitled.vsmp",
         "Synth is up to date.",
         {"DownloadIfChanged(1)", "SetFocus(1,3,17)"}},
        {"nothing to send, old protocol",
         IEncodeInstrumentLink::NothingToSend,
         3,
         0,
         "Untitled.vsmp",
         "Synth is up to date.",
         {"DownloadIfChanged(1)"}},
        {"nothing to send, not in the list",
         IEncodeInstrumentLink::NothingToSend,
         4,
         0,
         "Other.vsmp",
         "Synth is up to date.",
         {"DownloadIfChanged(1)"}},
        {"select refused",
         IEncodeInstrumentLink::NothingToSend,
         4,
         9,
         "Untitled.vsmp",
         "Select failed: result 9",
         {"DownloadIfChanged(1)", "SetFocus(1,3,17)"}},
        {"download refused", 5, 4, 0, "Untitled.vsmp", "Download failed: result 5", {"DownloadIfChanged(1)"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeLink link;
        link.downloadResult = c.downloadResult;
        link.version = c.version;
        link.focusResult = c.focusResult;
        link.cachedName = c.cached;
        m_page->SetManager(&link);
        Click("ID_ENCODE_BUTTON");
        EXPECT_EQ(c.calls, link.calls);
        // True for the first case alone: "select refused" has two calls as well but a focus result
        // of 9, and the others stop after one call.
        if (c.focusResult == 0 && c.calls.size() == 2)
        {
            EXPECT_EQ(CEncodeView::StateSelecting, m_page->GetState());
            Frame()->GetView()->OnOperationFinished(0);
            EXPECT_EQ("Download completed successfully.", StatusText());
        }
        else
            EXPECT_EQ(c.status, StatusText());
        ExpectIdleAndUnlocked();
        // The link dies at the end of this pass, so the page must drop it before the next one is
        // made.
        m_page->SetManager(nullptr);
    }
}

// How a started transfer ends is what the page says last: the failed job's own words, a cancel, or
// the instrument leaving.
TEST_F(EncodeViewTest, AStartedTransferEndsWithWhatBecameOfIt)
{
    AddSample(60);
    struct SCase
    {
        const char* name;
        // The end is reported to the main view, which passes it on to the page, either as an
        // outcome code or as a disconnection.
        std::function<void(CView&)> end;
        const char* failureText;
        const char* status;
    };
    const SCase cases[] = {
        {"failed", [](CView& view) { view.OnOperationFinished(IEncodeInstrumentLink::OutcomeFailed); },
         "Download failed: CReqFileCreate failed: FFSNotEnoughSpace (25)",
         "Download failed: CReqFileCreate failed: FFSNotEnoughSpace (25)"},
        {"failed without words", [](CView& view) { view.OnOperationFinished(IEncodeInstrumentLink::OutcomeFailed); },
         "", "Download failed."},
        {"cancelled", [](CView& view) { view.OnOperationFinished(IEncodeInstrumentLink::OutcomeCancelled); }, "",
         "Download cancelled."},
        {"instrument gone", [](CView& view) { view.OnDisconnected(); }, "",
         "Download failed: the instrument was disconnected."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakeLink link;
        // The words must be in the link before the end is reported, because the page fetches them
        // at that moment.
        link.failureText = c.failureText;
        m_page->SetManager(&link);
        Click("ID_ENCODE_ALL_BUTTON");
        // Without a running transfer the reported end would have nothing to finish and the status
        // checks would mean little, so the test stops here.
        ASSERT_EQ(CEncodeView::StateDownloading, m_page->GetState());
        c.end(*Frame()->GetView());
        EXPECT_EQ(c.status, StatusText());
        ExpectIdleAndUnlocked();
        m_page->SetManager(nullptr);
    }
}

TEST_F(EncodeViewTest, LinkThatIsNotReadyOrGoneSendsNothing)
{
    AddSample(60);
    CFakeLink link;
    // A link that is set but not ready is treated just like no link: the files are generated and
    // the status says the synth is not connected.
    link.ready = false;
    m_page->SetManager(&link);
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
    EXPECT_TRUE(link.calls.empty());

    // A disconnection during the transfer ends it and forgets the instrument.
    link.ready = true;
    // The same link is used without another SetManager, so the page has to ask IsReady anew at
    // each run.
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_EQ(CEncodeView::StateDownloading, m_page->GetState());
    Frame()->GetView()->OnDisconnected();
    ExpectIdleAndUnlocked();
    // The link still says it is ready. If the next run adds no call, the page has really forgotten
    // it and did not merely find it unready.
    link.calls.clear();
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_TRUE(link.calls.empty());
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
}

TEST_F(EncodeViewTest, NoSambLibPartitionMeansPartitionZero)
{
    CFakeLink link;
    // Near misses on purpose: a trailing "s" and a different case. The name has to match exactly,
    // and without a match the answer is 0, which is "Piano" here.
    link.partitions = {"Piano", "Samp Libs", "samp lib"};
    m_page->SetManager(&link);
    EXPECT_EQ(0, m_page->GetSampLibPartition());
}

TEST_F(EncodeViewTest, InterfaceIsLockedWhileTheDriverRuns)
{
    AddSample(60);
    AddSample(61);
    CFakeLink link;
    m_page->SetManager(&link);
    // The checks inside the action count only if it runs. Without this flag a run that never let
    // events through would pass unnoticed.
    bool sawRun = false;
    // Queued before the click and run from inside it. The captured references stay valid because
    // Click does not return until the run is over.
    DuringRun(
        [&]
        {
            sawRun = true;
            EXPECT_EQ(CEncodeView::StateGenerating, m_page->GetState());
            EXPECT_FALSE(wxGetApp().IsUIEnabled());
            EXPECT_TRUE(Frame()->GetProgress()->IsBusy());
            EXPECT_FALSE(IsEnabled("ID_ENCODE_BUTTON"));
            EXPECT_FALSE(IsEnabled("ID_ENCODE_ALL_BUTTON"));
            EXPECT_TRUE(IsEnabled("ID_BUTTON_ENCODE_CANCEL"));
            // A second run is refused, and the manager's other operations leave this run alone.
            Frame()->GetView()->GenerateOnly(true);
            // This report belongs to no transfer of the page's own, so it must neither end the run
            // nor unlock the interface.
            Frame()->GetView()->OnOperationFinished(0);
            Frame()->GetView()->OnDisconnected();
            EXPECT_EQ(CEncodeView::StateGenerating, m_page->GetState());
            EXPECT_FALSE(wxGetApp().IsUIEnabled());
        });
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_TRUE(sawRun);
    // The disconnection during the run left no instrument to send to.
    EXPECT_EQ("Generate complete. Not downloading since synth is not connected.", StatusText());
    // The link itself never stopped being ready, so it is the disconnection reported in mid-run
    // that kept the file from being sent.
    EXPECT_TRUE(link.calls.empty());
    EXPECT_TRUE(wxFileExists(InstrumentFile()));
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, CancelEndsTheRunWithoutAFile)
{
    AddSample(60);
    AddSample(62);
    // An instrument file of an earlier run goes too.
    Click("ID_ENCODE_ALL_BUTTON");
    ASSERT_TRUE(wxFileExists(InstrumentFile()));
    // Two ways to cancel the same run, the page's own button and the one on the progress panel,
    // must leave the same state behind.
    struct SCase
    {
        const char* name;
        const char* button; // on the page, or the progress panel's
        bool onPage;
    };
    for (const SCase& c : {SCase{"page", "ID_BUTTON_ENCODE_CANCEL", true},
                           SCase{"progress panel", "ID_BUTTON_GLOBALPROGRESS_CANCEL", false}})
    {
        SCOPED_TRACE(c.name);
        DuringRun(
            [&]
            {
                // Each button's event goes to the window that handles it. The cast gives both
                // branches of the conditional one common pointer type.
                wxWindow* owner = c.onPage ? static_cast<wxWindow*>(m_page) : Frame()->GetProgress();
                wxCommandEvent event(wxEVT_BUTTON, wxXmlResource::GetXRCID(c.button));
                event.SetEventObject(owner);
                owner->GetEventHandler()->ProcessEvent(event);
            });
        // Encode All, because the plain button could find the earlier file up to date in the first
        // pass and finish with no run to cancel.
        Click("ID_ENCODE_ALL_BUTTON");
        EXPECT_EQ("Generate cancelled.", StatusText());
        // In the first pass this also shows that the earlier run's file was removed. The second
        // pass starts without one and shows that a cancelled run leaves no partial file.
        EXPECT_FALSE(wxFileExists(InstrumentFile()));
        EXPECT_TRUE(m_page->GetWrittenFiles().empty());
        ExpectIdleAndUnlocked();
    }
    // The page is usable again.
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_TRUE(wxFileExists(InstrumentFile()));
}

TEST_F(EncodeViewTest, KeepInputStructureIsNoMode)
{
    AddSample(60);
    // The page has a button for this choice, but no encoding belongs to it, so a run must end with
    // an error and write nothing.
    SelectMode("ID_ENCODE_MODE_KEEP_STRUCT");
    Click("ID_ENCODE_BUTTON");
    EXPECT_EQ("ERROR: Unknown encode mode selected!", StatusText());
    EXPECT_FALSE(wxFileExists(InstrumentFile()));
    ExpectIdleAndUnlocked();
    // Going back to a valid mode on the same page shows that the refused run left nothing blocked.
    SelectMode("ID_ENCODE_MODE_BUNDLE");
    Click("ID_ENCODE_BUTTON");
    EXPECT_TRUE(wxFileExists(InstrumentFile()));
}

TEST_F(EncodeViewTest, CoderFailureIsShownAndNothingIsSent)
{
    AddSample(60);
    // A second stroke in the same zone: the instrument plays one sample per key.
    CProjectDoc* doc = CProjectDoc::Get();
    // Uses the first sample's recording again, its first 4000 of 8820 frames, on the same key but
    // with 0.4 in place of 0.5, so that it becomes a second stroke.
    ASSERT_EQ(0, doc->AddStroke(doc->GetAudioFile(0)->GetID(), 0.4f, 60, 0, 0, 4000, -1, -1, -1, -1, true, 0, false));
    doc->UpdateStructure();
    // Makes sure both strokes share one zone. In two zones they would be valid input and the
    // expected failure would not come.
    ASSERT_EQ(2, CFocus::Get()->GetMap()->FindZone(60)->GetStrokeCount());

    ExpectGenerateFailure("Encoding failed: Multiple samples in zone",
                          "Generate failed: Encoding failed: Multiple samples in zone");
    EXPECT_FALSE(wxFileExists(InstrumentFile()));
}

TEST_F(EncodeViewTest, StrokeWhoseRecordingCannotBeReadIsNamedAndNothingIsSent)
{
    // A recording whose extensible header names a sub-format the reader does not know: encoding it
    // as silence would be a success that is none.
    using WavBytes::operator+;
    WavBytes::Bytes guid = WavBytes::SubFormatGuid(1);
    // Changes the last byte of the PCM sub-format's GUID, which is why the identifier in the
    // expected message ends in 00.
    guid[15] = 0x00;
    const std::string path = m_dir / "take60.wav";
    // 8820 bytes at two bytes a frame are 4410 frames, the exact length of the stroke added below,
    // so the header alone is what makes the recording unreadable.
    WavBytes::WriteFile(path, WavBytes::Form("RIFF", "WAVE",
                                             WavBytes::Chunk("fmt ", WavBytes::ExtensibleFmtPayload(1, 16, 16, guid)) +
                                                 WavBytes::Chunk("data", WavBytes::Bytes(8820, 0))));
    CProjectDoc* doc = CProjectDoc::Get();
    // Adding the file and the stroke succeeds; the trouble appears when the encoder reads the
    // audio.
    const int fileID = doc->AddAudioFile(CAudioFile(wxString::FromUTF8(path)), true);
    ASSERT_EQ(0, doc->AddStroke(fileID, 0.5f, 60, 0, 0, 4410, -1, -1, -1, -1, true, 0, false));
    doc->UpdateStructure();
    CFocus::Get()->SelectInstrument(0, false);

    // The box gives the zone, the sample ID, the file and the reader's reason, while the status
    // line keeps to the short form.
    ExpectGenerateFailure(wxString::Format("Encoding failed: Unable to read audio, zone C4 (sample ID %d)\n\nFile "
                                           "%s: unsupported WAVE encoding (extensible format, sub-format "
                                           "00000001-0000-0010-8000-00aa00389b00)",
                                           StrokeID(60), path),
                          "Generate failed: Encoding failed: Unable to read audio");
    // The log names the sample as well, so it can still be found after the box has been closed.
    EXPECT_NE(wxString::npos, Log().find(wxString::Format("Unable to read the audio of sample ID %d.", StrokeID(60))));
    EXPECT_FALSE(wxFileExists(InstrumentFile()));
}

TEST_F(EncodeViewTest, UnwritableInstrumentFileIsReported)
{
    AddSample(60);
    // The instrument file goes beside the project, here into a folder that does not exist.
    const std::string folder = m_dir / "gone";
    // Nothing creates this folder, so opening the instrument file for writing has to fail.
    wxGetApp().SetMediaFilesDir(wxString::FromUTF8(folder));
    CDialogScript dialogs;
    dialogs.Message(wxID_OK);
    Click("ID_ENCODE_ALL_BUTTON");
    ASSERT_EQ(1u, dialogs.Shown().size());
    // This caption reads "Generate Failed" where ExpectGenerateFailure looks for "Generate
    // Failure", so that helper does not fit here and the checks are written out.
    EXPECT_EQ("Generate Failed", dialogs.Shown()[0].caption);
    const wxString path = wxString::FromUTF8(folder + "/Untitled.vsmp");
    EXPECT_EQ("Unable to open " + path +
                  ".\n\nPlease verify that the output folder is not read-only (such as a CD/DVD), and that "
                  "Untitled.vsmp is not marked as read-only.\n\nIf this does not solve the problem, please save your "
                  "project in another folder and re-generate the instrument.",
              dialogs.Shown()[0].message);
    EXPECT_EQ("Generate failed: Unable to open " + path, StatusText());
    ExpectIdleAndUnlocked();
}

// The instrument file was written but could not be put under its name: the status line names the
// file and says why, not only that the encoding failed.
TEST_F(EncodeViewTest, AnInstrumentFileThatCannotBeWrittenIsNamedWithTheReason)
{
    AddSample(60);
    // A folder under the instrument file's name stops the finished file from taking that place,
    // even for a user who may write everywhere. The reason at the end of the message is the
    // system's own text for this case.
    ASSERT_TRUE(wxFileName::Mkdir(InstrumentFile(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const wxString told = "Unable to write " + wxString::FromUTF8(InstrumentFile()) + ": Is a directory.";
    // The box puts the encoder's general message above the line with path and reason; the status
    // line has room for that line alone.
    ExpectGenerateFailure("Encoding failed: Unable to write file\n" + told, "Generate failed: " + told);
}

TEST_F(EncodeViewTest, UnwritableBundleListStopsTheDownload)
{
    AddSample(60);
    CFakeLink link;
    m_page->SetManager(&link);
    // The full-path flag also creates the output folder, which no run has made yet. The folder
    // stands in the way of the bundle list only, so the map and the samples can still be written.
    ASSERT_TRUE(wxFileName::Mkdir(m_output + "/Untitled.vosb", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    SelectMode("ID_ENCODE_MODE_SINGLE");
    Click("ID_ENCODE_ALL_BUTTON");
    EXPECT_EQ("Unable to create file " + wxString::FromUTF8(m_output + "/Untitled.vosb"), StatusText());
    EXPECT_NE(wxNOT_FOUND, Log().Find("Unable to create VOSB-file. Synth not updated.\n"));
    // The list is part of what is sent, so without it the page makes no request at all, although
    // the other files are ready.
    EXPECT_TRUE(link.calls.empty());
    ExpectIdleAndUnlocked();
}

TEST_F(EncodeViewTest, Screenshot)
{
    // Uses a window and a page of its own, so that the picture has a fixed size and shows nothing
    // of the main window.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Encode");
    auto* page = new CEncodeView;
    ASSERT_TRUE(page->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxGROW);
    frame->SetSizer(sizer);
    frame->SetSize(760, 420);
    frame->Show();
    dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID("ID_ENCODE_LOG")))->SetValue("Generate complete.\n");
    // Gives the window time to be laid out and painted before it is captured.
    Pump(300);
    EXPECT_TRUE(SaveScreenshot(frame, "encode_view.png"));
    // A frame is deleted later, from the event loop, together with the page inside it. The pumping
    // that follows lets this happen before TearDown closes the program.
    frame->Destroy();
    Pump(50);
}
