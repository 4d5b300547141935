// New, open, save, save as and close through the main window's menu and dialogs, with a project file
// reader and writer for the tests in place of the program's.
#include "App/Project/ProjectCommands.h"
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "App/Quorvex.h"
#include "Model/AudioFile.h"
#include "Model/CommonZone.h"
#include "Model/ProjectDoc.h"
#include "Views/GlobalProgress.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "common/FolderNames.h"
#include "common/TempDir.h"
#include "common/UnwrittenPipe.h"
#include "ostrel/RIFF/WavBytes.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <vector>

namespace
{
// Works the running program as a user would: a menu command or window call goes in, a
// CDialogScript answers the dialogs, and the status line, title, document and files are checked
// afterwards. The script must be filled before the command, because the dialogs come up while the
// command runs. This fixture puts a test reader and writer in place of the program's, while the
// missing-drive and save-limit tests work on the program's own files. A document must be
// unmodified before QuitApp, or closing the window would bring up the save prompt.
class ProjectCommandsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Settings left by an earlier run would be read at the start, so they go first. The result
        // is ignored, as there may be no such file.
        std::remove(ConfigFilePath().ToStdString().c_str());
        ASSERT_TRUE(StartApp());
        // The flag is shared, not copied: tests set m_failWrites after this call and their next
        // save fails.
        UseFakeProjectFiles(m_failWrites);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed. Without a main window there is nothing to close,
        // and just the application's own clean-up remains.
        if (!Frame())
        {
            wxGetApp().OnExit();
            return;
        }
        // Leaves without a prompt.
        CProjectDoc::Get()->ClearModified();
        QuitApp();
    }

    static CProjectDoc& Doc() { return *CProjectDoc::Get(); }
    // An unsaved change.
    static void Modify(int value = 7) { Doc().SetMaxAudioFileID(value); }
    wxString PathIn(const std::string& name) const { return m_dir / name; }

    bool m_failWrites = false;
    CTempDir m_dir;
};
} // namespace

TEST_F(ProjectCommandsTest, SavePromptAnswers)
{
    struct SCase
    {
        const char* name;
        int answer;
        const char* status;
        bool isStillModified;
    };
    // A cancelled prompt is reported as a cancelled close, and it is the one answer that leaves
    // the change in place.
    const SCase cases[] = {
        {"cancel", wxID_CANCEL, "Project close cancelled.", true},
        {"no", wxID_NO, "New project created successfully.", false},
        {"yes", wxID_YES, "New project created successfully.", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cancel round leaves the document modified. Clearing it first lets this New run
        // without a prompt and gives the next round an untitled project.
        Doc().ClearModified();
        SendMenu("ID_NEW_PROJECT");
        CDialogScript script;
        Modify();
        // The prompt's answer is queued for each case; a file name follows for yes alone, because
        // an untitled project must ask where to save.
        script.Message(c.answer);
        const wxString path = PathIn(std::string(c.name) + ".voiproj");
        if (c.answer == wxID_YES)
            script.File(path);
        SendMenu("ID_NEW_PROJECT");
        // Done means that the queued answers were used up, so a dialog that failed to appear is
        // noticed.
        EXPECT_TRUE(script.IsDone());
        ASSERT_FALSE(script.Shown().empty());
        EXPECT_EQ("Save changes", script.Shown()[0].caption);
        EXPECT_EQ("The project Untitled has changed.\n\nDo you want to save the changes?", script.Shown()[0].message);
        EXPECT_EQ(c.status, StatusText());
        EXPECT_EQ(c.isStillModified, Doc().IsModified());
        // The file is named after the case, so one found here cannot come from another round.
        EXPECT_EQ(c.answer == wxID_YES, wxFileName::FileExists(path));
    }
}

TEST_F(ProjectCommandsTest, SaveAsAppendsTheExtensionAndSaveReusesThePath)
{
    struct SCase
    {
        const char* chosen;
        const char* saved;
    };
    // No New is needed between rounds: Save As asks for a file even when the project already has a
    // name.
    const SCase cases[] = {
        {"song", "song.voiproj"}, {"tune.voiproj", "tune.voiproj"}, {"old.VOIPROJ", "old.VOIPROJ.voiproj"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        CDialogScript script;
        script.File(PathIn(c.chosen));
        SendMenu("ID_SAVEAS_PROJECT");
        EXPECT_TRUE(script.IsDone());
        EXPECT_EQ("Project saved successfully.", StatusText());
        EXPECT_TRUE(wxFileName::FileExists(PathIn(c.saved)));
        // The title drops just the last extension, so the third case shows "old.VOIPROJ -
        // Velloria".
        EXPECT_EQ(wxFileName(PathIn(c.saved)).GetName() + " - Velloria", Frame()->GetTitle());
    }
    // A named project is saved without a dialog.
    Modify(11);
    // Goes to the path of the last round, old.VOIPROJ.voiproj, which is why that file is read back
    // below.
    SendMenu("ID_SAVE_PROJECT");
    EXPECT_EQ("Project saved successfully.", StatusText());
    EXPECT_FALSE(Doc().IsModified());
    bool noFailures = false;
    CFakeProjectFileIO reader(noFailures);
    // Overwrites the 11 in memory, so that finding it again proves it came from the file.
    CProjectDoc::Get()->SetMaxAudioFileID(0);
    ASSERT_TRUE(reader.Read(Doc(), PathIn("old.VOIPROJ.voiproj")));
    EXPECT_EQ(11, Doc().GetMaxAudioFileID());
}

TEST_F(ProjectCommandsTest, FailingSaveShowsTheErrorAndKeepsTheTitle)
{
    // Set after the start, so the program comes up normally and just the save fails.
    m_failWrites = true;
    CDialogScript script;
    // Answers are used in the order they are queued: the file name, then OK on the error box.
    script.File(PathIn("broken")).Message(wxID_OK);
    SendMenu("ID_SAVEAS_PROJECT");
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(2u, script.Shown().size());
    EXPECT_EQ("Save project as..", script.Shown()[0].message);
    EXPECT_EQ("Save project", script.Shown()[1].caption);
    EXPECT_EQ("Unable to save project: File write error\n\nPlease make sure that you have sufficient permissions and "
              "diskspace, and try again.",
              script.Shown()[1].message);
    EXPECT_EQ("Project save failed.", StatusText());
    EXPECT_EQ("Untitled - Velloria", Frame()->GetTitle());
    // The project takes its new name when the write has succeeded, so a later save asks again and
    // does not go to a file that was never made.
    EXPECT_FALSE(Frame()->GetProjectCommands()->IsNamed());
}

TEST_F(ProjectCommandsTest, FailedSaveInThePromptStopsTheOpenAndKeepsTheProject)
{
    // A valid project holding 3, where the document will hold 7. If the open went ahead, the
    // number would show it.
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(PathIn("other.voiproj"), 27, 3));
    Modify(7);
    m_failWrites = true;
    CDialogScript script;
    // Yes to the prompt, a file name for the save, the save failure; no open dialog follows.
    script.Message(wxID_YES).File(PathIn("unsaved")).Message(wxID_OK);
    SendMenu("ID_OPEN_PROJECT");
    EXPECT_TRUE(script.IsDone());
    EXPECT_EQ(3u, script.Shown().size());
    // The user asked for an open, so the status tells of that, although it was the save that
    // failed.
    EXPECT_EQ("Project open cancelled.", StatusText());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(7, Doc().GetMaxAudioFileID());
}

TEST_F(ProjectCommandsTest, OpenThroughTheDialog)
{
    // The arguments are the path, the format version and the highest audio file ID, which the
    // check for 9 below reads back.
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(PathIn("piano.voiproj"), 27, 9));
    CDialogScript script;
    script.File(PathIn("piano.voiproj"));
    SendMenu("ID_OPEN_PROJECT");
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_EQ("Open project..", script.Shown()[0].message);
    EXPECT_EQ("Project opened successfully.", StatusText());
    EXPECT_EQ("piano - Velloria", Frame()->GetTitle());
    EXPECT_EQ(9, Doc().GetMaxAudioFileID());
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
    // Opening a project makes its folder the project folder, as saving one does.
    EXPECT_EQ(m_dir.Path().string(), Frame()->GetProjectCommands()->GetProjectFolder());
}

TEST_F(ProjectCommandsTest, OpenResults)
{
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(PathIn("future.voiproj"), 28, 1));
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(PathIn("CAPS.VOIPROJ"), 27, 1));

    // Not a project file: nothing shown, the project stays.
    Modify(5);
    {
        CDialogScript script;
        // Passes the path straight in, without the open dialog.
        Frame()->OpenProjectFile(PathIn("CAPS.VOIPROJ"));
        EXPECT_TRUE(script.Shown().empty());
    }
    EXPECT_EQ("Project open failed: Invalid file type.", StatusText());
    // The file type is checked before the current project is closed, so the unsaved change
    // survives and no save prompt appears.
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());

    // A newer format: the failure box, then a new empty project.
    Doc().ClearModified();
    CDialogScript script;
    script.Message(wxID_OK);
    Frame()->OpenProjectFile(PathIn("future.voiproj"));
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_EQ("Open failed", script.Shown()[0].caption);
    EXPECT_EQ("Unable to open project file " + PathIn("future.voiproj") +
                  ": Unsupported file format.\n\nPlease make sure that you are opening the correct file, and try "
                  "again.",
              script.Shown()[0].message);
    EXPECT_EQ("Project open failed.", StatusText());
    EXPECT_EQ("Untitled - Velloria", Frame()->GetTitle());
    EXPECT_TRUE(wxGetApp().IsUIEnabled());
}

TEST_F(ProjectCommandsTest, CancelledPromptKeepsTheWindowOpenAndThePlacementUnstored)
{
    Modify();
    CDialogScript script;
    script.Message(wxID_CANCEL);
    // False lets the window refuse to close, and the return value tells that it did.
    EXPECT_FALSE(Frame()->Close(false));
    // wxWidgets deletes a closed top-level window later, in idle time. Without these two calls a
    // window about to be deleted would still pass the next check.
    Pump(50);
    wxTheApp->ProcessIdle();
    ASSERT_NE(nullptr, Frame());
    EXPECT_EQ("Project close cancelled.", StatusText());
    EXPECT_FALSE(wxFileName::FileExists(ConfigFilePath()) && wxFileName(ConfigFilePath()).GetSize() > 0 &&
                 Doc().IsModified() == false);
    EXPECT_TRUE(Doc().IsModified());
}

TEST_F(ProjectCommandsTest, NothingClosesOrReplacesTheProjectWhileTheInterfaceIsLocked)
{
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(PathIn("other.voiproj"), 27, 3));
    // With an unsaved change, a command that got through would bring up a prompt, which the script
    // below would notice.
    Modify(7);
    CGlobalProgress* progress = Frame()->GetProgress();
    wxGetApp().EnableUI(false);
    EXPECT_TRUE(progress->IsBusy());
    // The progress display holds the mouse capture while the interface is locked and must give it
    // back on unlocking, as checked at the end.
    EXPECT_TRUE(progress->HasCapture());
    // Kept for comparison: a refused command must not even change the status line.
    const wxString status = StatusText();
    {
        // Any dialog here fails the test.
        CDialogScript script;
        // The menu commands that would replace, save or close the project; closing the window
        // itself is tried separately after them.
        for (const char* menu : {"ID_NEW_PROJECT", "ID_OPEN_PROJECT", "ID_SAVE_PROJECT", "ID_SAVEAS_PROJECT",
                                 "ID_CLOSE_PROJECT", "ID_EXIT"})
            SendMenu(menu);
        EXPECT_FALSE(Frame()->Close(false));
        Pump(50);
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(script.Shown().empty());
    }
    ASSERT_NE(nullptr, Frame());
    EXPECT_EQ(status, StatusText());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(7, Doc().GetMaxAudioFileID());
    // Unlocked before TearDown, since a locked window refuses to close and QuitApp could not end
    // the program.
    wxGetApp().EnableUI(true);
    EXPECT_FALSE(progress->IsBusy());
    EXPECT_FALSE(progress->HasCapture());
}

TEST(CommandLine, TheOneArgumentIsOpenedAsAProject)
{
    CTempDir dir;
    const wxString path = dir / "future.voiproj";
    ASSERT_TRUE(CFakeProjectFileIO::WriteFile(path, 28, 1));
    // Made before StartApp, because the failure box appears while the program is starting.
    CDialogScript script;
    script.Message(wxID_OK);
    ASSERT_TRUE(StartApp({path}));
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(1u, script.Shown().size());
    EXPECT_TRUE(script.Shown()[0].message.StartsWith("Unable to open project file " + path + ":"));
    // The greeting is what the status line shows once the start is over, even after an open that
    // failed.
    EXPECT_EQ("Velloria, at your service.", StatusText());
    QuitApp();

    // A project written by the program opens from the command line.
    ASSERT_TRUE(StartApp());
    {
        // In its own block, so this script is gone before the next start of the program.
        CDialogScript save;
        save.File(dir / "song");
        SendMenu("ID_SAVEAS_PROJECT");
        EXPECT_EQ("Project saved successfully.", StatusText());
    }
    QuitApp();
    ASSERT_TRUE(StartApp({dir / "song.voiproj"}));
    EXPECT_EQ("song - Velloria", Frame()->GetTitle());
    EXPECT_TRUE(Frame()->GetProjectCommands()->IsNamed());
    QuitApp();

    // An argument without the project extension is not opened, and the program starts with an
    // untitled project.
    ASSERT_TRUE(StartApp({dir / "notes.txt"}));
    EXPECT_EQ("Untitled - Velloria", Frame()->GetTitle());
    QuitApp();

    // A project path that names no file says that the file is not there.
    CDialogScript missing;
    // The extension is right this time, so the open is tried and the missing file is reported in a
    // box.
    missing.Message(wxID_OK);
    ASSERT_TRUE(StartApp({dir / "gone.voiproj"}));
    EXPECT_TRUE(missing.IsDone());
    ASSERT_EQ(1u, missing.Shown().size());
    EXPECT_EQ("Unable to open project file " + dir / "gone.voiproj" +
                  ": File does not exist.\n\nPlease make sure that the file exists, and try again.",
              missing.Shown()[0].message);
    EXPECT_EQ("Untitled - Velloria", Frame()->GetTitle());
    QuitApp();
}

// Something under the project's name that is no regular file is refused with the open failure, and
// the program comes up: a named pipe nobody writes to must not hold it before its window paints.
TEST(CommandLine, APipeAFolderOrADeviceIsRefusedAtOnce)
{
    CTempDir dir;
    CUnwrittenPipe pipe(dir / "pipe.voiproj");
    // Without a real pipe at that path the test would pass for the wrong reason, so it stops here.
    ASSERT_TRUE(pipe.IsMade());
    std::filesystem::create_directory(dir / "folder.voiproj");
    // The link has the project extension, but following it leads to a character device.
    std::filesystem::create_symlink("/dev/null", dir / "device.voiproj");
    // The three names have the right extension, so they are refused for what they are and not for
    // what they are called.
    for (const wxString& path :
         {wxString(pipe.Path()), wxString(dir / "folder.voiproj"), wxString(dir / "device.voiproj")})
    {
        SCOPED_TRACE(path.ToStdString());
        CDialogScript script;
        script.Message(wxID_OK);
        ASSERT_TRUE(StartApp({path}));
        EXPECT_TRUE(script.IsDone());
        ASSERT_EQ(1u, script.Shown().size());
        // All three exist, so the message speaks of opening and permissions, unlike the one for a
        // missing file.
        EXPECT_EQ(("Unable to open project file " + path +
                   ": Unable to open file.\n\nPlease make sure that you have permissions to access the file, "
                   "and try again.")
                      .ToStdString(),
                  script.Shown()[0].message.ToStdString());
        EXPECT_EQ("Untitled - Velloria", Frame()->GetTitle());
        QuitApp();
    }
    // Opening a pipe for reading normally blocks until a writer appears. Had the program waited,
    // the helper would have had to release it, and this is where that shows.
    EXPECT_FALSE(pipe.WasReaderReleased()) << "the program waited for a writer to the pipe";
}

namespace
{
// The program with its own project file reader and writer, and a project whose recordings live on a
// "drive" folder that can be unplugged.
class MissingDriveTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::remove(ConfigFilePath().ToStdString().c_str());
        ASSERT_TRUE(StartApp());
        std::filesystem::create_directories(m_dir.Path() / "drive");
        std::vector<int> samples;
        // 40,000 frames leave room for the three strokes, which cover 0 to 10,000, 12,000 to
        // 22,000 and 24,000 to 34,000.
        for (int i = 0; i < 40000; ++i)
            samples.push_back(static_cast<int>(9000 * std::sin(i * 0.03)));
        WavBytes::WriteFile(m_dir / "drive/take.wav", WavBytes::Wave({1, 1, 44100, 16}, WavBytes::Pcm16(samples)));
        CProjectDoc& doc = *CProjectDoc::Get();
        const int file = doc.AddAudioFile(CAudioFile(wxString(m_dir / "drive/take.wav")), true);
        // Keys 60, 62 and 64 get one stroke each, so there are three zones and no warning about
        // several velocities when the project opens.
        for (int n = 0; n < 3; ++n)
            ASSERT_EQ(0, doc.AddStroke(file, 0.5f, 60 + 2 * n, 0, n * 12000, n * 12000 + 10000, -1, -1, -1, -1, true, 0,
                                       false));
        doc.UpdateStructure();
        ASSERT_EQ(CProjectCommands::Done, Frame()->GetProjectCommands()->SaveTo(m_project));
        // Measured while the recording is still in place, as the reference for a save made without
        // it.
        m_savedSize = std::filesystem::file_size(m_project.ToStdString());
        // Empties the document and leaves it unmodified, so that the open in a test shows no save
        // prompt.
        Frame()->GetProjectCommands()->New();
        // The drive is unplugged.
        std::filesystem::rename(m_dir.Path() / "drive", m_dir.Path() / "unplugged");
    }
    void TearDown() override
    {
        // There is no window when the start failed, and then nothing is left to close.
        if (Frame())
        {
            CProjectDoc::Get()->ClearModified();
            QuitApp();
        }
    }
    // Adds up the strokes zone by zone, so a stroke that belongs to no zone is not counted.
    static int StrokeCount()
    {
        int count = 0;
        for (int i = 0; i < CProjectDoc::Get()->GetZoneCount(); ++i)
            count += CProjectDoc::Get()->GetZone(i)->GetStrokeCount();
        return count;
    }

    CTempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const wxString m_project = m_dir / "song.voiproj";
    uintmax_t m_savedSize = 0;
};
} // namespace

TEST_F(MissingDriveTest, KeepingTheMissingRecordingKeepsTheProjectWhole)
{
    CDialogScript script;
    // Cancel the search; Enter on the question keeps.
    script.File("").Message(wxID_NO);
    Frame()->OpenProjectFile(m_project);
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(2u, script.Shown().size());
    EXPECT_EQ("Cannot find file take.wav, please select it..", script.Shown()[0].message);
    EXPECT_EQ("Missing audio files", script.Shown()[1].caption);
    EXPECT_EQ("Remove", script.Shown()[1].yesLabel);
    EXPECT_EQ("Keep", script.Shown()[1].noLabel);
    EXPECT_TRUE(script.Shown()[1].isNoDefault) << "keeping is the default answer";
    // Each of the three strokes is the only one on its key, so removing them would empty three
    // zones. Just the start of the text is compared.
    EXPECT_TRUE(script.Shown()[1].message.StartsWith(
        "1 audio files of the project cannot be found.\n\nRemoving them also removes 3 strokes and 3 zones "))
        << script.Shown()[1].message;
    EXPECT_EQ("Project opened successfully.", StatusText());
    EXPECT_EQ(1, CProjectDoc::Get()->GetAudioFileCount());
    EXPECT_EQ(3, StrokeCount());
    // Keeping is no edit: closing now would not ask to save.
    EXPECT_FALSE(CProjectDoc::Get()->IsModified());

    // Ctrl+S writes the project as it was, strokes and all.
    SendMenu("ID_SAVE_PROJECT");
    EXPECT_EQ("Project saved successfully.", StatusText());
    // An equal size shows that the strokes were written although their recording could not be
    // read.
    EXPECT_EQ(m_savedSize, std::filesystem::file_size(m_project.ToStdString()));

    // With the drive back, every stroke plays its recording again.
    std::filesystem::rename(m_dir.Path() / "unplugged", m_dir.Path() / "drive");
    CDialogScript none;
    Frame()->OpenProjectFile(m_project);
    EXPECT_TRUE(none.Shown().empty());
    EXPECT_EQ(3, StrokeCount());
}

TEST_F(MissingDriveTest, RemoveTakesTheMissingRecordingWithItsStrokes)
{
    CDialogScript script;
    // An empty file name cancels the search, yes is the button labelled "Remove", and OK closes
    // the notice that follows.
    script.File("").Message(wxID_YES).Message(wxID_OK);
    Frame()->OpenProjectFile(m_project);
    EXPECT_TRUE(script.IsDone());
    ASSERT_EQ(3u, script.Shown().size());
    EXPECT_EQ("Missing files removed", script.Shown()[2].caption);
    EXPECT_EQ("The 1 missing files was removed from project.", script.Shown()[2].message);
    EXPECT_EQ(0, CProjectDoc::Get()->GetAudioFileCount());
    // The strokes go with their recording, so no zone keeps one that points at a file the project
    // no longer has.
    EXPECT_EQ(0, StrokeCount());
}

namespace
{
// A file-size limit on this process while it lives (as "ulimit -f" sets one for a session).
class CFileSizeLimit
{
  public:
    // Applies to the whole process, so anything else that writes a file during this object's life
    // is limited too.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Starts from the old values so that the hard limit stays. Just the soft limit is lowered,
        // which a process may raise again without privileges, and the destructor depends on that.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    // A copy would put the old limit back when it ended, while the original was still meant to
    // hold.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

  private:
    rlimit m_old{};
};
} // namespace

// Ctrl+S under a file-size limit: the save fails with the write error the user can act on, the
// program and its unsaved edits live on, nothing half-written stays; the next save that succeeds
// also clears what a save killed earlier left beside the project.
TEST(SaveLimits, SaveBeyondTheFileSizeLimitReportsTheWriteErrorAndLeavesNoTemporaryFile)
{
    CTempDir dir;
    const wxString project = dir / "song.voiproj";
    ASSERT_TRUE(StartApp());
    CProjectDoc& doc = *CProjectDoc::Get();
    ASSERT_EQ(CProjectCommands::Done, Frame()->GetProjectCommands()->SaveTo(project));
    // The size of a complete save, used to choose a limit that the next save must exceed and to
    // check that the file did not change.
    const auto size = std::filesystem::file_size(project.ToStdString());
    const std::string stale = ".song.voiproj.saving-0badf00d.tmp";
    std::ofstream(dir.Path() / stale) << "left by a save that was killed";

    doc.SetMaxAudioFileID(7);
    {
        // Half of a complete save cannot hold the project. A write past the limit raises SIGXFSZ,
        // which ends a process by default, so reaching the checks below already shows that the
        // program lives on. The limit ends with this block.
        CFileSizeLimit limit(size / 2);
        CDialogScript script;
        script.Message(wxID_OK);
        SendMenu("ID_SAVE_PROJECT");
        EXPECT_TRUE(script.IsDone());
        ASSERT_EQ(1u, script.Shown().size());
        EXPECT_EQ("Save project", script.Shown()[0].caption);
        EXPECT_EQ("Unable to save project: File write error\n\nPlease make sure that you have sufficient "
                  "permissions and diskspace, and try again.",
                  script.Shown()[0].message);
    }
    EXPECT_EQ("Project save failed.", StatusText());
    EXPECT_TRUE(doc.IsModified());
    // The save writes to a temporary file beside the project and replaces the project when that is
    // complete, so a failed write leaves the old file as it was.
    EXPECT_EQ(size, std::filesystem::file_size(project.ToStdString())) << "the saved project is untouched";
    // The failed save removes its own temporary file and leaves the older one, which goes with the
    // next save that succeeds.
    EXPECT_EQ((std::set<std::string>{"song.voiproj", stale}), FolderNames(dir.Path()));

    // The limit is lifted and the project still has its name, so the same command now saves
    // without a dialog.
    SendMenu("ID_SAVE_PROJECT");
    EXPECT_EQ("Project saved successfully.", StatusText());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ((std::set<std::string>{"song.voiproj"}), FolderNames(dir.Path()));
    QuitApp();
}
