/*
 * Runs the plain-file streams against real files in a temporary folder, and in one case against a
 * Linux process file. Output is checked by what the target path holds before Close, after it and
 * when the stream is dropped. Input is checked by how reads, seeks and the end of the file change
 * the reported error.
 */
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"
#include "ostrel/FileStream/StreamFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Ostrel::FileStream;
using Ostrel::Protocol::FileTransfer::CFile;
using namespace StreamFixtures;

TEST(PlainStreams, OutputCommitsOnlyOnClose)
{
    CTempDir dir;
    const std::string path = dir / "Backup.txt";
    WriteFile(path, Text("old"));
    CFile item;
    {
        CVokraFileOutputStream out(path, &item);
        ASSERT_TRUE(out.IsOk());
        EXPECT_EQ(ContainerPlain, out.GetContainerType());
        out.Write("new contents", 12);
        EXPECT_EQ(12u, out.LastWrite());
        // Twelve bytes are accepted, yet the target still reads old: pending output must stay out
        // of it until Close.
        EXPECT_EQ(Text("old"), ReadFile(path));
        ASSERT_TRUE(out.Close());
        EXPECT_TRUE(out.Close());
        EXPECT_FALSE(out.IsOk());
    }
    EXPECT_EQ(Text("new contents"), ReadFile(path));
    {
        // Destroying the stream without Close must discard the four bytes and leave nothing beside
        // the target; the count of 1 below is the target alone.
        CVokraFileOutputStream dropped(path, &item);
        dropped.Write("lost", 4);
    }
    EXPECT_EQ(Text("new contents"), ReadFile(path));
    EXPECT_EQ(1u, FolderEntryCount(dir.Path()));
}

TEST(PlainStreams, CloseFailsWhenTheTargetCannotBeReplaced)
{
    CTempDir dir;
    const std::string path = dir / "Folder";
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(dir / "Folder/inner");
    CFile item;
    CVokraFileOutputStream out(path, &item);
    out.Write("abc", 3);
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(ErrorFile, out.GetError());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(PlainStreams, InputReadsAndReportsEndOfFile)
{
    CTempDir dir;
    const std::string path = dir / "Data.raw";
    WriteFile(path, Text("abcdef"));
    CFile item;
    CVokraFileInputStream in(path, &item);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(ErrorNone, in.GetError());
    EXPECT_EQ(6, in.GetLength());
    EXPECT_EQ(4, in.SeekI(4));
    char buffer[8];
    // From offset 4 of 6 just two bytes remain, so an 8-byte request comes back short. The next
    // read returns none and sets the end-of-file error, which SeekI clears.
    in.Read(buffer, sizeof buffer);
    EXPECT_EQ(2u, in.LastRead());
    in.Read(buffer, sizeof buffer);
    EXPECT_EQ(0u, in.LastRead());
    EXPECT_TRUE(in.Eof());
    EXPECT_EQ(ErrorStreamEof, in.GetError());
    EXPECT_EQ(0, in.SeekI(0));
    EXPECT_EQ(ErrorNone, in.GetError());
}

TEST(PlainStreams, ReadFailureIsStreamReadError)
{
    // The process's own memory file is a regular file whose first page is never mapped: reading it
    // fails with an I/O error.
    CFile item;
    CVokraFileInputStream in("/proc/self/mem", &item);
    ASSERT_TRUE(in.IsOk());
    char buffer[16];
    in.Read(buffer, sizeof buffer);
    EXPECT_EQ(0u, in.LastRead());
    // LastRead is 0 at the end of a file too, so the error code is what tells a failed read apart.
    EXPECT_EQ(ErrorStreamRead, in.GetError());
}

TEST(PlainStreams, MissingFileOrNoItem)
{
    CTempDir dir;
    CFile item;
    CVokraFileInputStream missing(dir / "missing", &item);
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(ErrorFile, missing.ReadHeader());
    WriteFile(dir / "x.raw", Text("x"));
    CVokraFileInputStream noItem(dir / "x.raw", nullptr);
    EXPECT_EQ(ErrorArgument, noItem.ReadHeader());
}
