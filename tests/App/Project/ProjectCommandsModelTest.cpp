// The project commands on the document with the program's project file, their windows faked:
// open results, save-as names, the save prompt, and the repair of moved audio files after an open.
#include "App/Project/ProjectCommands.h"
#include "App/Project/ProjectCommandsUI.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/sstream.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>

#include "Model/Stroke/AudioPages.h"
#include "common/TempDir.h"

namespace
{
// Drives CProjectCommands against the live CProjectDoc and real files in a temporary folder, with
// this scripted fake answering in place of the user. A test queues answers and paths in the
// deques, runs a command, then reads m_calls, where boxes, questions and file dialogs are recorded
// in the order shown. An empty queue gives the cautious answer: cancel, keep, or no file chosen.
// The fixture creates the stroke cache and the document before the commands and destroys them in
// reverse. Tests that save and reopen call New in between, so that what they check came from the
// file.
class CFakeUI : public IProjectCommandsUI
{
  public:
    // One window as it was shown. Boxes and questions fill caption and leave folder and name
    // empty; file dialogs leave caption empty, and the open dialog leaves name empty as well.
    struct SCall
    {
        std::string kind;
        wxString message;
        wxString caption;
        wxString folder;
        wxString name;
    };

    // Keeps just the last state, so a test can tell that the interface was handed back after a
    // command, but not that it was locked during it.
    void EnableUI(bool enable) override { m_isEnabled = enable; }
    void SetPercent(int percent) override { m_percents.push_back(percent); }
    void SetTitle(const wxString& title) override { m_title = title; }
    void ShowError(const wxString& message, const wxString& caption) override
    {
        m_calls.push_back({"error", message, caption, {}, {}});
    }
    void ShowInformation(const wxString& message, const wxString& caption) override
    {
        m_calls.push_back({"information", message, caption, {}, {}});
    }
    EAnswer AskYesNoCancel(const wxString& message, const wxString& caption) override
    {
        m_calls.push_back({"question", message, caption, {}, {}});
        // A prompt the test did not script is cancelled, which leaves the document alone, and it
        // still shows up in m_calls.
        return m_answers.empty() ? AnswerCancel : Pop(m_answers);
    }
    bool AskKeepOrRemove(const wxString& message, const wxString& caption) override
    {
        m_calls.push_back({"keep or remove", message, caption, {}, {}});
        return m_removeAnswers.empty() ? false : Pop(m_removeAnswers);
    }
    bool ChooseFileToOpen(const wxString& message, const wxString& folder, const wxString&, wxString& path) override
    {
        return Choose("open", message, folder, {}, path);
    }
    bool ChooseFileToSave(const wxString& message, const wxString& folder, const wxString& name, const wxString&,
                          wxString& path) override
    {
        return Choose("save", message, folder, name, path);
    }
    bool ChooseExistingFile(const wxString& message, const wxString& folder, const wxString& name, const wxString&,
                            wxString& path) override
    {
        return Choose("existing", message, folder, name, path);
    }

    std::deque<EAnswer> m_answers;
    // Answers to the keep-or-remove question (true: remove); keep when empty.
    std::deque<bool> m_removeAnswers;
    // Paths the file dialogs answer with; an empty one cancels.
    std::deque<wxString> m_paths;
    std::vector<SCall> m_calls;
    std::vector<int> m_percents;
    wxString m_title;
    bool m_isEnabled = true;

  private:
    // Takes the oldest entry. Callers check for an empty queue first, because front() on an empty
    // deque is undefined.
    template <typename T> static T Pop(std::deque<T>& queue)
    {
        T value = queue.front();
        queue.pop_front();
        return value;
    }
    // Shared by the three file dialogs. The call is recorded before the answer is known, so a
    // cancelled dialog counts too. A queue that has run out and a queued empty string both cancel,
    // and then path keeps the caller's value.
    bool Choose(const char* kind, const wxString& message, const wxString& folder, const wxString& name, wxString& path)
    {
        m_calls.push_back({kind, message, {}, folder, name});
        const wxString answer = m_paths.empty() ? wxString() : Pop(m_paths);
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }
};

// A mono 16-bit recording at 44,100 Hz.
void WriteWave(const std::filesystem::path& path, int frames)
{
    // Integers are written as they lie in memory, which is the little-endian order RIFF requires
    // when the machine is little-endian too.
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes and 2 for each frame. With
    // 2000 frames it is 4036, in a file of 4044 bytes.
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    // The format chunk is 16 bytes long: PCM, one channel, the rate, 88,200 bytes a second, 2
    // bytes a frame, 16 bits a sample. The byte rate and frame size must agree with the channel
    // count and sample width.
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(44100 * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    // The sine goes through int16_t first, so a negative sample keeps its two's complement bits;
    // converting a negative floating-point value straight to an unsigned type is undefined.
    for (int i = 0; i < frames; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
}

// Gives each test its own document, fake and folder. m_ui is declared before m_commands, which
// works through it, so the fake outlives the commands even without the reset in TearDown.
class ProjectCommandsModelTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The cache comes first and goes last, so it exists for the whole life of the document.
        CStrokeCache::Create();
        CProjectDoc::Create();
        m_commands = std::make_unique<CProjectCommands>(m_ui);
    }
    void TearDown() override
    {
        // The commands go while the document still exists. A test may have let them go already;
        // resetting an empty pointer does nothing.
        m_commands.reset();
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
    }
    static CProjectDoc& Doc() { return *CProjectDoc::Get(); }
    wxString Path(const std::string& name) const { return m_dir / name; }

    // A saved project with two recordings in folder "old", which is then renamed to "new".
    wxString SaveProjectWithMovedRecordings()
    {
        std::filesystem::create_directories(m_dir.Path() / "old");
        WriteWave(m_dir.Path() / "old" / "a.wav", 2000);
        WriteWave(m_dir.Path() / "old" / "b.wav", 3000);
        // The project file will hold the paths under "old", which stop being valid with the rename
        // below.
        Doc().AddAudioFile(CAudioFile(Path("old/a.wav")), true);
        Doc().AddAudioFile(CAudioFile(Path("old/b.wav")), true);
        const wxString project = Path("song.voiproj");
        EXPECT_EQ(CProjectCommands::Done, m_commands->SaveTo(project));
        // Renaming the folder keeps both recordings side by side, so the new place of one also
        // tells where the other is.
        std::filesystem::rename(m_dir.Path() / "old", m_dir.Path() / "new");
        m_commands->New();
        // Forgets what the save showed, so that a test counts just the windows of its own open.
        m_ui.m_calls.clear();
        return project;
    }

    CTempDir m_dir;
    CFakeUI m_ui;
    std::unique_ptr<CProjectCommands> m_commands;
};
} // namespace

TEST_F(ProjectCommandsModelTest, SavedProjectOpensAgain)
{
    // This recording has no file behind it: its name and sample rate are given directly, so the
    // later open must find it missing.
    Doc().AddAudioFile(CAudioFile("gone.wav", 44100), true);
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(Path("first.voiproj")));
    EXPECT_EQ("first - Velloria", m_ui.m_title);
    EXPECT_FALSE(Doc().IsModified());
    m_commands->New();
    EXPECT_EQ("Untitled - Velloria", m_ui.m_title);
    // New drops the path as well as the content, so a following save has to ask for a name.
    EXPECT_FALSE(m_commands->IsNamed());

    m_ui.m_paths = {wxString()}; // the missing recording is not looked for
    // The open still counts as done when the search is cancelled. No answer is queued for the
    // keep-or-remove question, so the recording is kept.
    EXPECT_EQ(CProjectCommands::Done, m_commands->Open(Path("first.voiproj")));
    // This is the version the save wrote. OpenResults shows that a file claiming 28 is refused.
    EXPECT_EQ(27, m_commands->ProbeFileVersion(Path("first.voiproj")));
    EXPECT_TRUE(m_commands->IsNamed());
    EXPECT_EQ("first - Velloria", m_ui.m_title);
    EXPECT_EQ(m_dir.Path().string(), m_commands->GetProjectFolder());
    // The encode folder is derived from the project's path: first.voiproj gives "first encoded"
    // beside it, with a closing slash.
    EXPECT_EQ(m_dir.Path().string() + "/first encoded/", m_commands->GetEncodeFolder());
    EXPECT_TRUE(m_ui.m_isEnabled);
}

// A save killed while it wrote leaves its temporary file beside the project; the next open of that
// project removes it (and only it: another project's and other files stay).
TEST_F(ProjectCommandsModelTest, OpeningRemovesWhatAKilledSaveLeft)
{
    // A real save, so that the open below has a complete project to succeed on.
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(Path("song.voiproj")));
    // A leftover is named with a dot, the project's file name, ".saving-", eight hexadecimal
    // digits and ".tmp".
    const std::vector<std::string> leftovers = {".song.voiproj.saving-0a1b2c3d.tmp",
                                                ".song.voiproj.saving-ffffffff.tmp"};
    // Near misses that must survive: the first belongs to another project, the second lacks the
    // pattern, and the third has "xyz" where a leftover has its eight digits.
    const std::vector<std::string> others = {".other.voiproj.saving-0a1b2c3d.tmp", "song.voiproj.bak",
                                             ".song.voiproj.saving-xyz.tmp"};
    // The text stops before the closing brace, like a save cut short. Each stream is a temporary,
    // so its file is written and closed before the open runs.
    for (const std::string& name : leftovers)
        std::ofstream(m_dir / name) << "QuorvexProject {\n  m_fileFormatVersion = 27\n";
    for (const std::string& name : others)
        std::ofstream(m_dir / name) << "keep";
    m_commands->New();

    ASSERT_EQ(CProjectCommands::Done, m_commands->Open(Path("song.voiproj")));
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(m_dir / name)) << name;
    for (const std::string& name : others)
        EXPECT_TRUE(std::filesystem::exists(m_dir / name)) << name;
}

TEST_F(ProjectCommandsModelTest, OpenResults)
{
    // The first two files differ from each other in the version and in the case of the extension,
    // so each refusal below has a single cause.
    std::ofstream(Path("future.voiproj").ToStdString()) << "QuorvexProject {\n  m_fileFormatVersion = 28\n}\n";
    std::ofstream(Path("CAPS.VOIPROJ").ToStdString()) << "QuorvexProject {\n  m_fileFormatVersion = 27\n}\n";
    std::ofstream(Path("text.voiproj").ToStdString()) << "hello\n";

    // The extension is compared with its case. The content names the supported version 27, yet the
    // file is turned down by its name, without a message.
    EXPECT_EQ(CProjectCommands::NotProjectFile, m_commands->Open(Path("CAPS.VOIPROJ")));
    EXPECT_TRUE(m_ui.m_calls.empty());
    EXPECT_TRUE(m_ui.m_isEnabled);

    EXPECT_EQ(CProjectCommands::Failed, m_commands->Open(Path("future.voiproj")));
    ASSERT_EQ(1u, m_ui.m_calls.size());
    EXPECT_EQ("Open failed", m_ui.m_calls[0].caption);
    EXPECT_EQ("Unable to open project file " + Path("future.voiproj") +
                  ": Unsupported file format.\n\nPlease make sure that you are opening the correct file, and try "
                  "again.",
              m_ui.m_calls[0].message);
    // A failed open must unlock the interface too, or the user could do nothing after closing the
    // box.
    EXPECT_TRUE(m_ui.m_isEnabled);

    EXPECT_EQ(CProjectCommands::Failed, m_commands->Open(Path("text.voiproj")));
    // A path that names no file says so, not that its format is unsupported.
    EXPECT_EQ(CProjectCommands::Failed, m_commands->Open(Path("missing.voiproj")));
    EXPECT_EQ("Unable to open project file " + Path("missing.voiproj") +
                  ": File does not exist.\n\nPlease make sure that the file exists, and try again.",
              m_ui.m_calls.back().message);
    // The probe reports a file it cannot read as -1 in place of a version.
    EXPECT_EQ(-1, m_commands->ProbeFileVersion(Path("missing.voiproj")));
}

TEST_F(ProjectCommandsModelTest, SaveAsProposesTheNameAndAppendsTheExtension)
{
    // Just the lower-case extension counts as present, so "old.VOIPROJ" gets a second one while
    // "tune.voiproj" stays as it is.
    const struct
    {
        const char* chosen;
        const char* saved;
    } cases[] = {{"song", "song.voiproj"}, {"tune.voiproj", "tune.voiproj"}, {"old.VOIPROJ", "old.VOIPROJ.voiproj"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        // Without this the second round would propose the first round's name, not "Untitled".
        m_commands->New();
        m_ui.m_calls.clear();
        m_ui.m_paths = {Path(c.chosen)};
        EXPECT_EQ(CProjectCommands::Done, m_commands->SaveAs(m_dir.Path().string()));
        ASSERT_EQ(1u, m_ui.m_calls.size());
        EXPECT_EQ("Save project as..", m_ui.m_calls[0].message);
        EXPECT_EQ("Untitled", m_ui.m_calls[0].name);
        EXPECT_TRUE(wxFileName::FileExists(Path(c.saved)));
    }
    // A named project proposes its own path; cancelling gives 2.
    m_ui.m_calls.clear();
    // The loop used up m_paths, so the fake cancels here. The folder passed in is ignored, because
    // the last round left the project named.
    EXPECT_EQ(CProjectCommands::Cancelled, m_commands->SaveAs("/elsewhere"));
    EXPECT_EQ(m_dir.Path().string(), m_ui.m_calls[0].folder);
    EXPECT_EQ("old.VOIPROJ.voiproj", m_ui.m_calls[0].name);
}

TEST_F(ProjectCommandsModelTest, SavePromptAndClose)
{
    // Setting this number is a small edit that marks the document modified, and its value shows
    // later whether the content survived.
    Doc().SetMaxAudioFileID(4);
    ASSERT_TRUE(Doc().IsModified());
    m_ui.m_answers = {IProjectCommandsUI::AnswerCancel};
    // With false as the first argument a modified project brings up the save question.
    EXPECT_EQ(CProjectCommands::Cancelled, m_commands->Close(false, "/tmp"));
    EXPECT_EQ(4, Doc().GetMaxAudioFileID());
    EXPECT_EQ("The project Untitled has changed.\n\nDo you want to save the changes?", m_ui.m_calls[0].message);

    // Yes with a failing save keeps the project.
    m_ui.m_answers = {IProjectCommandsUI::AnswerYes};
    // The folder does not exist, so a file name is chosen but the write fails.
    m_ui.m_paths = {Path("no-such-folder/x.voiproj")};
    EXPECT_EQ(CProjectCommands::Failed, m_commands->Close(false, "/tmp"));
    EXPECT_EQ(4, Doc().GetMaxAudioFileID());
    EXPECT_EQ("Save project", m_ui.m_calls.back().caption);

    // The same in front of an open: the open dialog is not shown and nothing is emptied.
    m_ui.m_calls.clear();
    m_ui.m_answers = {IProjectCommandsUI::AnswerYes};
    // The save takes the first path. The second would answer the open dialog if that were shown,
    // and would then change the results below.
    m_ui.m_paths = {Path("no-such-folder/x.voiproj"), Path("never.voiproj")};
    // OpenDialog reports a save that failed in the prompt as cancelled, while Close reports it as
    // failed.
    EXPECT_EQ(CProjectCommands::Cancelled, m_commands->OpenDialog("/tmp"));
    // The question, the save dialog and the save error; an open dialog would be a fourth.
    EXPECT_EQ(3u, m_ui.m_calls.size());
    EXPECT_EQ(4, Doc().GetMaxAudioFileID());
    EXPECT_TRUE(Doc().IsModified());

    m_ui.m_answers = {IProjectCommandsUI::AnswerNo};
    EXPECT_EQ(CProjectCommands::Done, m_commands->Close(false, "/tmp"));
    EXPECT_EQ(0, Doc().GetMaxAudioFileID());
    EXPECT_FALSE(Doc().IsModified());

    Doc().SetMaxAudioFileID(4);
    // With true the changes are dropped unasked. No answer is queued, so a question would be
    // cancelled and the result would not be Done.
    EXPECT_EQ(CProjectCommands::Done, m_commands->Close(true, "/tmp"));
    EXPECT_FALSE(Doc().IsModified());
}

TEST_F(ProjectCommandsModelTest, SecondMovedRecordingIsFoundWithoutADialog)
{
    const wxString project = SaveProjectWithMovedRecordings();
    // One path for two missing recordings: a second dialog would be cancelled by the fake and
    // would raise the number of calls.
    m_ui.m_paths = {Path("new/a.wav")};
    ASSERT_EQ(CProjectCommands::Done, m_commands->Open(project));
    ASSERT_EQ(1u, m_ui.m_calls.size());
    EXPECT_EQ("existing", m_ui.m_calls[0].kind);
    EXPECT_EQ("Cannot find file a.wav, please select it..", m_ui.m_calls[0].message);
    // The dialog starts in the folder the project remembers, although that folder is gone.
    EXPECT_EQ(Path("old"), m_ui.m_calls[0].folder);
    ASSERT_EQ(2, Doc().GetAudioFileCount());
    // The repair changes the paths and keeps the order of the recordings.
    EXPECT_EQ(Path("new/a.wav"), Doc().GetAudioFile(0)->GetFullPath());
    EXPECT_EQ(Path("new/b.wav"), Doc().GetAudioFile(1)->GetFullPath());
}

TEST_F(ProjectCommandsModelTest, CancelledSearchRemovesEveryMissingRecordingWhenTheUserSaysRemove)
{
    const wxString project = SaveProjectWithMovedRecordings();
    // One cancel ends the search for both recordings; the three calls below hold no second dialog.
    m_ui.m_paths = {wxString()};
    m_ui.m_removeAnswers = {true};
    ASSERT_EQ(CProjectCommands::Done, m_commands->Open(project));
    ASSERT_EQ(3u, m_ui.m_calls.size());
    EXPECT_EQ("keep or remove", m_ui.m_calls[1].kind);
    EXPECT_EQ("information", m_ui.m_calls[2].kind);
    EXPECT_EQ("Missing files removed", m_ui.m_calls[2].caption);
    EXPECT_EQ("The 2 missing files was removed from project.", m_ui.m_calls[2].message);
    EXPECT_EQ(0, Doc().GetAudioFileCount());
}

TEST_F(ProjectCommandsModelTest, MissingRecordingsAreKeptUnlessTheUserSaysRemove)
{
    // Two recordings with strokes on three keys; a.wav holds two of them, b.wav one that shares
    // key 62 with a stroke of a.wav.
    std::filesystem::create_directories(m_dir.Path() / "drive");
    // At 20,000 frames the recordings are long enough for the last stroke, which ends at frame
    // 19,000.
    WriteWave(m_dir.Path() / "drive" / "a.wav", 20000);
    WriteWave(m_dir.Path() / "drive" / "b.wav", 20000);
    const int a = Doc().AddAudioFile(CAudioFile(Path("drive/a.wav")), true);
    const int b = Doc().AddAudioFile(CAudioFile(Path("drive/b.wav")), true);
    // Strokes from a.wav cover frames 0 to 9000 on key 60 and 10,000 to 19,000 on key 62.
    // AddStroke returns 0 for success.
    ASSERT_EQ(0, Doc().AddStroke(a, 0.5f, 60, 0, 0, 9000, -1, -1, -1, -1, true, 0, false));
    ASSERT_EQ(0, Doc().AddStroke(a, 0.5f, 62, 0, 10000, 19000, -1, -1, -1, -1, true, 0, false));
    ASSERT_EQ(0, Doc().AddStroke(b, 0.4f, 62, 0, 0, 9000, -1, -1, -1, -1, true, 0, false));
    Doc().UpdateStructure();
    const wxString project = Path("song.voiproj");
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(project));
    const auto savedSize = std::filesystem::file_size(project.ToStdString());
    // Only a.wav's drive is gone.
    std::filesystem::rename(m_dir.Path() / "drive" / "a.wav", m_dir.Path() / "a.wav.away");
    m_commands->New();
    m_ui.m_calls.clear();

    // Cancels the search. m_removeAnswers is empty, so the question after it is answered with
    // keep.
    m_ui.m_paths = {wxString()};
    ASSERT_EQ(CProjectCommands::Done, m_commands->Open(project));
    // The search, the question, and the warning about the two strokes on key 62.
    ASSERT_EQ(3u, m_ui.m_calls.size());
    EXPECT_EQ("Document structure warning", m_ui.m_calls[2].caption);
    EXPECT_EQ("keep or remove", m_ui.m_calls[1].kind);
    EXPECT_EQ("Missing audio files", m_ui.m_calls[1].caption);
    // Both strokes of a.wav would go, but one zone: key 60 has no other stroke, while key 62 still
    // has the one from b.wav.
    EXPECT_EQ("1 audio files of the project cannot be found.\n\nRemoving them also removes 2 strokes and 1 zones "
              "from the project. Kept, they stay in the project with their strokes, which play as silence until "
              "the files are found again.\n\nRemove the missing files from the project?",
              m_ui.m_calls[1].message);
    EXPECT_EQ(2, Doc().GetAudioFileCount());
    EXPECT_EQ(2, Doc().GetZoneCount());
    EXPECT_FALSE(Doc().IsModified()) << "keeping changes nothing";
    // Saving the kept project writes it as it was.
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(project));
    // The size stands in for a full comparison: a lost stroke or recording would make the file
    // shorter.
    EXPECT_EQ(savedSize, std::filesystem::file_size(project.ToStdString()));
}

TEST_F(ProjectCommandsModelTest, ZonesWithSeveralStrokesAreNamedAfterAnOpen)
{
    WriteWave(m_dir.Path() / "a.wav", 4000);
    const int file = Doc().AddAudioFile(CAudioFile(Path("a.wav")), true);
    // Key 60 gets two strokes, at 0.9 and 0.5, and key 62 gets one. Just the first zone has
    // several velocities, so one warning is expected, naming key 60 as C4.
    ASSERT_EQ(CProjectDoc::AddStrokeOk, Doc().AddStroke(file, 0.9f, 60, 0, 0, 2000, 0, 2000, -1, -1, true, 0, false));
    ASSERT_EQ(CProjectDoc::AddStrokeOk,
              Doc().AddStroke(file, 0.5f, 60, 0, 2000, 4000, 2000, 4000, -1, -1, true, 0, false));
    ASSERT_EQ(CProjectDoc::AddStrokeOk, Doc().AddStroke(file, 0.5f, 62, 0, 0, 4000, 0, 4000, -1, -1, true, 0, false));
    Doc().UpdateStructure();
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(Path("layers.voiproj")));
    m_commands->New();
    m_ui.m_calls.clear();

    ASSERT_EQ(CProjectCommands::Done, m_commands->Open(Path("layers.voiproj")));
    ASSERT_EQ(1u, m_ui.m_calls.size());
    EXPECT_EQ("Document structure warning", m_ui.m_calls[0].caption);
    EXPECT_EQ("Zone C4 contains multiple velocities.\nThis is not allowed for VokraBrisca instruments. Remove any "
              "multiple velocities before encoding (easiest done in Quorvex).",
              m_ui.m_calls[0].message);
    // Every stroke has a pitch after the open.
    for (int i = 0; i < Doc().GetZoneCount(); ++i)
        for (const CCommonStroke* stroke : Doc().GetZone(i)->m_strokes)
            EXPECT_NE(-1, stroke->m_pitch);
}

// A project whose audio does not fit in memory opens; the box names the file and says why its strokes
// are silent, and the program is not killed for want of memory.
TEST_F(ProjectCommandsModelTest, AudioThatDoesNotFitInMemoryIsNamedWhenTheProjectOpens)
{
    // The 200,000 frames exceed the limit of 100,000 set below, whether that is counted in frames
    // or in bytes.
    WriteWave(m_dir.Path() / "long.wav", 200000);
    Doc().AddAudioFile(CAudioFile(Path("long.wav")), true);
    const wxString project = Path("long.voiproj");
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(project));
    m_commands->New();
    m_ui.m_calls.clear();
    // Set after the save, so that the open alone runs short. The limit is static and would carry
    // over into later tests, so it is put back before the first check that could leave this one.
    CAudioPages::SetMemoryLimit(100000);
    const int result = m_commands->Open(project);
    CAudioPages::SetMemoryLimit(-1);
    EXPECT_EQ(CProjectCommands::Done, result);
    ASSERT_EQ(1u, m_ui.m_calls.size());
    EXPECT_EQ("Not enough memory", m_ui.m_calls[0].caption);
    // Looks for a part of the message, which may hold more text around it.
    EXPECT_NE(wxString::npos, m_ui.m_calls[0].message.find(Path("long.wav") + ": There is not enough memory"))
        << m_ui.m_calls[0].message;
    EXPECT_EQ(1, Doc().GetAudioFileCount());
}

namespace
{
// A global, because the plain function below has no object to keep its count in. The test sets it
// to zero before use.
int g_memoryFigureReads = 0;
int64_t CountedMemoryFigure()
{
    ++g_memoryFigureReads;
    // 4 GiB, or 4,294,967,296, does not fit in 32 bits, so the value is widened before the shift.
    // The test's 600,000 bytes of samples are far below it.
    return int64_t(4) << 30;
}
} // namespace

// What the system has available is read once for all the strokes that an open loads, not once a
// stroke; the strokes are cached as before.
TEST_F(ProjectCommandsModelTest, OpeningAProjectReadsTheMemoryFigureOnce)
{
    WriteWave(m_dir.Path() / "a.wav", 300000);
    const int file = Doc().AddAudioFile(CAudioFile(Path("a.wav")), true);
    // Four strokes of 2000 frames start at 0, 70,000, 140,000 and 210,000, on keys 60, 62, 64 and
    // 66. Each has a key to itself, so no warning about velocities appears.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(CProjectDoc::AddStrokeOk, Doc().AddStroke(file, 0.5f, 60 + 2 * i, 0, i * 70000, i * 70000 + 2000,
                                                            i * 70000, i * 70000 + 2000, -1, -1, true, 0, false));
    Doc().UpdateStructure();
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveTo(Path("four.voiproj")));
    m_commands->New();
    m_ui.m_calls.clear();

    g_memoryFigureReads = 0;
    // Installed after the save, so just the reads of the open are counted. The source is static,
    // so it is taken out again before any check.
    CAudioPages::SetAvailableMemorySource(CountedMemoryFigure);
    const int result = m_commands->Open(Path("four.voiproj"));
    CAudioPages::SetAvailableMemorySource(nullptr);
    EXPECT_EQ(CProjectCommands::Done, result);
    EXPECT_TRUE(m_ui.m_calls.empty());
    EXPECT_EQ(1, g_memoryFigureReads);
    // The whole-file stroke and the four.
    EXPECT_EQ(5, CStrokeCache::Get()->GetCount());
}

TEST_F(ProjectCommandsModelTest, ProjectFolderIsRememberedInTheSettings)
{
    // Settings held in memory: no application object is needed to find their files.
    wxStringInputStream noSettings(wxEmptyString);
    auto* config = new wxFileConfig(noSettings);
    // The global settings object now belongs to this test, which takes it back and deletes it at
    // the end.
    wxConfigBase::Set(config);
    std::filesystem::create_directories(m_dir.Path() / "projects");
    m_ui.m_paths = {Path("projects/one")};
    ASSERT_EQ(CProjectCommands::Done, m_commands->SaveAs("/tmp"));
    // The commands are gone before the settings are read, so a folder stored as late as their
    // destructor is seen as well.
    m_commands.reset();
    wxString stored;
    EXPECT_TRUE(config->Read("ProjectFileDir", &stored));
    EXPECT_EQ(Path("projects"), stored);

    // A new session proposes that folder for a new project.
    m_commands = std::make_unique<CProjectCommands>(m_ui);
    EXPECT_EQ(Path("projects"), m_commands->GetProjectFolder());
    m_ui.m_calls.clear();
    m_ui.m_paths = {wxString()};
    // The project has no name here, so the remembered folder is proposed ahead of the folder
    // passed in.
    m_commands->SaveAs("/tmp");
    EXPECT_EQ(Path("projects"), m_ui.m_calls[0].folder);

    // A remembered folder that no longer exists is not used.
    m_commands.reset();
    std::filesystem::remove_all(m_dir.Path() / "projects");
    // The commands must be made anew for the missing folder to be noticed, as a new session would
    // do.
    m_commands = std::make_unique<CProjectCommands>(m_ui);
    EXPECT_TRUE(m_commands->GetProjectFolder().empty());
    // The commands go before the settings they use. Set returns the object it replaces, and
    // deleting that frees it without leaving the global pointer behind.
    m_commands.reset();
    delete wxConfigBase::Set(nullptr);
}
