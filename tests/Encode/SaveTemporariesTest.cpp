// Every writer of a file the program writes over (the project file, the instrument file containers,
// the bundle list) goes through a temporary file beside the target: a finished write leaves only
// the target, and removes what earlier, killed writes of the same target left.
#include "Encode/BundleList.h"
#include "FileStream/BINFileStream.h"
#include "Model/ProjectFile/ProjectFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include "common/FolderNames.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace
{
struct SWriter
{
    const char* name;
    const char* target;
    std::function<bool(const wxString& path)> write;
};

const SWriter Writers[] = {
    {"project file", "song.voiproj",
     [](const wxString& path)
     {
         CProjectFileStream stream(path);
         return stream.OpenForWrite(true) == 0 && stream.WriteLine("QuorvexProject {") == 0 && stream.Close() == 0;
     }},
    {"instrument container", "song.vsmp",
     [](const wxString& path)
     {
         Ostrel::Protocol::FileTransfer::CFile item;
         Ostrel::FileStream::CBINFileOutputStream stream(path, &item);
         stream.Write("abcd", 4);
         return stream.Close();
     }},
    {"bundle list", "song.vosb",
     [](const wxString& path)
     {
         wxArrayString files;
         files.Add("/x/song#1.vos");
         return BundleList::Write(path, files);
     }},
};

} // namespace

TEST(SaveTemporaries, FinishedWriteLeavesOnlyItsTargetAndRemovesLeftoversOfKilledWrites)
{
    for (const SWriter& w : Writers)
    {
        SCOPED_TRACE(w.name);
        CTempDir dir;
        const std::string stale = std::string(".") + w.target + ".saving-0badf00d.tmp";
        const std::string other = ".other.wav.saving-0badf00d.tmp";
        std::ofstream(dir.Path() / stale) << "left by a killed save";
        std::ofstream(dir.Path() / other) << "another target's";
        ASSERT_TRUE(w.write(dir / w.target));
        EXPECT_EQ((std::set<std::string>{w.target, other}), FolderNames(dir.Path()));
        EXPECT_GT(fs::file_size(dir.Path() / w.target), 0u);
    }
}

TEST(SaveTemporaries, FailedWriteLeavesNoTemporaryFile)
{
    for (const SWriter& w : Writers)
    {
        SCOPED_TRACE(w.name);
        CTempDir dir;
        // The target is a folder: the rename over it fails after everything was written.
        fs::create_directory(dir.Path() / w.target);
        EXPECT_FALSE(w.write(dir / w.target));
        EXPECT_EQ((std::set<std::string>{w.target}), FolderNames(dir.Path()));
    }
}
