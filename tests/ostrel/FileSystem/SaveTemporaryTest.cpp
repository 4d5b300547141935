/*
 * Tests saving through a temporary file next to the target. CreateSaveTemporary makes the file and
 * returns an open descriptor, the caller writes and closes it, and CommitSaveTemporary renames it
 * over the target. A successful commit also clears leftovers of earlier saves of the same target,
 * which IsSaveTemporaryOf recognises by name; a failed one removes just its own temporary.
 */
#include "FileSystem/SaveTemporary.h"

#include "common/FolderNames.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace Ostrel::FileSystem;
namespace fs = std::filesystem;

TEST(SaveTemporary, NameIsHiddenAndNamesItsTarget)
{
    // The number becomes eight lowercase hex digits.
    EXPECT_EQ(".song.voiproj.saving-1f2e3d4c.tmp", SaveTemporaryName("song.voiproj", 0x1f2e3d4c));
    // The match is strict: leading dot, exact target name, exactly eight lowercase hex digits and
    // the ".tmp" ending. Anything looser could delete a user's file during a commit.
    const struct
    {
        const char* name;
        bool isTemporary;
    } cases[] = {
        {".song.voiproj.saving-1f2e3d4c.tmp", true},   {".song.voiproj.saving-00000000.tmp", true},
        {".song.voiproj.saving-1F2E3D4C.tmp", false}, // not a name the program makes
        {".song.voiproj.saving-1f2e3d.tmp", false},    {".song.voiproj.saving-1f2e3d4c5.tmp", false},
        {".song.voiproj.saving-1f2e3d4g.tmp", false},  {".song.voiproj.saving-1f2e3d4c", false},
        {".other.voiproj.saving-1f2e3d4c.tmp", false}, {".x.song.voiproj.saving-1f2e3d4c.tmp", false},
        {"song.voiproj.saving-1f2e3d4c.tmp", false},   {"song.voiproj", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.isTemporary, IsSaveTemporaryOf(c.name, "song.voiproj")) << c.name;
}

TEST(SaveTemporary, CommitReplacesTheTargetAndRemovesOnlyItsLeftovers)
{
    CTempDir dir;
    const fs::path folder = dir.Path();
    const wxString target = dir / "song.voiproj";
    std::ofstream(folder / "song.voiproj") << "old";
    // Leftovers of two killed saves of this target; a leftover of another target; a file of the
    // user that only looks alike; a link with a leftover's name, whose target must stay.
    for (const char* name : {".song.voiproj.saving-0badf00d.tmp", ".song.voiproj.saving-12345678.tmp",
                             ".take.voiproj.saving-0badf00d.tmp", ".song.voiproj.saving-notes.tmp"})
        std::ofstream(folder / name) << "left";
    std::ofstream(folder / "kept.txt") << "mine";
    fs::create_symlink(folder / "kept.txt", folder / ".song.voiproj.saving-aaaaaaaa.tmp");

    wxString temporary;
    // The descriptor belongs to the caller, who closes it before the commit.
    const int fd = CreateSaveTemporary(target, temporary);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsSaveTemporaryOf(fs::path(temporary.ToStdString()).filename().string(), "song.voiproj"));
    // It has to be in the target's folder, because a rename cannot cross file systems.
    EXPECT_EQ(dir.Path(), fs::path(temporary.ToStdString()).parent_path());
    ASSERT_EQ(3, ::write(fd, "new", 3));
    ::close(fd);
    ASSERT_TRUE(CommitSaveTemporary(temporary, target));

    std::ifstream in(folder / "song.voiproj");
    std::string content;
    in >> content;
    EXPECT_EQ("new", content);
    // Both real leftovers are gone. The link stays although its name matches, and so does the file
    // it points to.
    EXPECT_EQ(
        (std::set<std::string>{"song.voiproj", ".take.voiproj.saving-0badf00d.tmp", ".song.voiproj.saving-notes.tmp",
                               "kept.txt", ".song.voiproj.saving-aaaaaaaa.tmp"}),
        FolderNames(folder));
}

TEST(SaveTemporary, FailedCommitRemovesTheTemporaryAndKeepsTheLeftovers)
{
    CTempDir dir;
    std::ofstream(dir.Path() / ".song.voiproj.saving-0badf00d.tmp") << "left";
    wxString temporary;
    const int fd = CreateSaveTemporary(dir / "song.voiproj", temporary);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A target in a folder that does not exist cannot be renamed into.
    EXPECT_FALSE(CommitSaveTemporary(temporary, dir / "missing/song.voiproj"));
    EXPECT_EQ((std::set<std::string>{".song.voiproj.saving-0badf00d.tmp"}), FolderNames(dir.Path()));
    // Creation in a missing folder gives -1 instead of a descriptor.
    EXPECT_EQ(-1, CreateSaveTemporary(dir / "missing/song.voiproj", temporary));
}
