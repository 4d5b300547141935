/*
 * Checks the small helpers around the encoder without a document or any audio. They turn a project
 * path into output paths, pass progress on to a report, convert file times to seconds, and turn
 * coder exceptions into result codes and codes into user text. Expected strings and numbers are
 * written out in full, so a changed extension, wording or code value fails here. The progress test
 * also depends on object lifetime, since its last gauge value arrives when the progress object is
 * destroyed.
 */
#include "Codec/CWaveEncode.h"
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeProgress.h"
#include "Encode/EncodeVO.h"
#include "EncodeFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

TEST(EncodeFileNames, NamedProjectWritesBesideItsFile)
{
    // With true the second argument is a project file path. Its extension is dropped and the
    // working folder "/work" plays no part. The instrument file goes beside the project, while the
    // samples, map and lists go into the sibling folder "Grand encoded".
    const CEncodeFileNames names("/work", "/music/piano/Grand.voiproj", true);
    EXPECT_EQ(names.GetInstrumentFileName(), "/music/piano/Grand.vsmp");
    EXPECT_EQ(names.GetOutputFolder(), "/music/piano/Grand encoded");
    EXPECT_EQ(names.GetBasePath(), "/music/piano/Grand encoded/Grand");
    EXPECT_EQ(names.GetSampleFileName(12), "/music/piano/Grand encoded/Grand#12.vos");
    EXPECT_EQ(names.GetMapFileName(), "/music/piano/Grand encoded/Grand.vom");
    EXPECT_EQ(names.GetParFileName(), "/music/piano/Grand encoded/Grand.vop");
    EXPECT_EQ(names.GetBundleListName(), "/music/piano/Grand encoded/Grand.vosb");
}

TEST(EncodeFileNames, NewProjectLivesInTheWorkingFolder)
{
    // With false the second argument is a bare name, which is joined to the working folder.
    const CEncodeFileNames names("/home/me/Documents", "Untitled", false);
    EXPECT_EQ(names.GetInstrumentFileName(), "/home/me/Documents/Untitled.vsmp");
    EXPECT_EQ(names.GetOutputFolder(), "/home/me/Documents/Untitled encoded");
    EXPECT_EQ(names.GetSampleFileName(0), "/home/me/Documents/Untitled encoded/Untitled#0.vos");
}

TEST(EncodeFileNames, PathWithoutFolderStaysRelative)
{
    // A named project with no folder part is not resolved against "/work", so its outputs are
    // relative to the current directory.
    const CEncodeFileNames names("/work", "song.voiproj", true);
    EXPECT_EQ(names.GetInstrumentFileName(), "song.vsmp");
    EXPECT_EQ(names.GetSampleFileName(3), "song encoded/song#3.vos");
}

TEST(EncodeProgress, SizeTextSwitchesToMegabytesAt1000Kilobytes)
{
    // Kilobytes are cut, not rounded, so 1023 bytes is 0 KB. The switch comes at 1000 * 1024 =
    // 1024000 bytes, but megabytes divide by 1048576: 1024000 gives 0.977, shown as 1.0 MB.
    struct SCase
    {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 KB"},         {1023, "0 KB"},      {1024, "1 KB"},
                 {1023999, "999 KB"}, {1024000, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"}};
    for (const SCase& c : cases)
        EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(EncodeProgress, ShowsOutputSizeAndForwardsLogAndPanelCancel)
{
    CFakeReport report;
    {
        // The inner scope ends the progress object before the recorded lists are checked, because
        // its end reports gauge 100, even after a cancel.
        CEncodeProgress progress(report);
        EXPECT_EQ(report.m_gauges, std::vector<int>{0});
        progress.SetPosition(2048);
        // The coder's percentage leaves no entry in the gauge list checked below.
        progress.SetPercent(37.5);
        progress.Print("Build Map Header\n");
        EXPECT_FALSE(progress.SetGauge(10));
        report.m_cancelAtGauge = 0;
        EXPECT_TRUE(progress.SetGauge(20));
        EXPECT_TRUE(progress.IsCancelled());
    }
    EXPECT_EQ(report.m_sizes, std::vector<std::string>{"2 KB"});
    EXPECT_EQ(report.m_log, "Build Map Header\n");
    EXPECT_EQ(report.m_gauges, (std::vector<int>{0, 10, 20, 100}));
}

TEST(EncodeVO, TimeToSecondsKeepsTheInstrumentsRange)
{
    // Negative input stays -1 and milliseconds are cut. 2147483647000 ms would be 2147483647 s,
    // which already counts as out of range, so 2147483646 is the largest result.
    EXPECT_EQ(TimeToSeconds(-1), -1);
    EXPECT_EQ(TimeToSeconds(0), 0);
    EXPECT_EQ(TimeToSeconds(1999), 1);
    EXPECT_EQ(TimeToSeconds(2147483646999LL), 2147483646);
    EXPECT_EQ(TimeToSeconds(2147483647000LL), -1);
}

TEST(EncodeVO, EveryResultHasItsText)
{
    struct SCase
    {
        int code;
        const char* text;
    } cases[] = {
        {0, "Encoding succeeded"},
        {-1, "Encoding failed"},
        {-2, "Encoding failed to expand"},
        {-3, "Unknown encoding failure"},
        {-4, "Encoding failed: Bandwidth too low"},
        {-5, "Encoding failed: Multiple samples in zone"},
        {-6, "Encoding cancelled by user"},
        {-7, "Encoding failed: Unable to open file"},
        {-8, "Encoding failed: File is up to date"},
        {-9, "Encoding failed: Invalid loop settings"},
        {-10, "Encoding failed: Unable to read audio"},
        {-11, "Encoding failed: Unable to write file"},
        {-12, "Unknown encoding failure"},
        {1, "Unknown encoding failure"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CEncodeVO::GetResultText(c.code), c.text) << c.code;
    // Every defined result has a name of its own; anything else is unknown.
    std::set<std::string> names;
    // The insert reports false for a name already in the set, so two codes sharing a name fail.
    for (int code : {0, -1, -2, -4, -5, -6, -7, -8, -9, -10, -11})
        EXPECT_TRUE(names.insert(CEncodeVO::GetResultName(code)).second) << code;
    EXPECT_EQ(names.count("EncodeUnknown"), 0u);
    EXPECT_STREQ(CEncodeVO::GetResultName(-3), "EncodeUnknown");
}

// An output file that could not be written is named with the reason in the user's words.
TEST(EncodeVO, WriteFailuresSayWhichFileAndWhy)
{
    // The number is an errno value. A full disk and an exhausted quota share one text, and 0,
    // where no reason is known, gets a general one.
    const struct
    {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "Unable to write /a/Song.vsmp: the disk is full."},
        {EDQUOT, "Unable to write /a/Song.vsmp: the disk is full."},
        {EACCES, "Unable to write /a/Song.vsmp: Permission denied."},
        {0, "Unable to write /a/Song.vsmp: the file could not be written."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEncodeVO::DescribeWriteFailure("/a/Song.vsmp", c.error), c.text) << c.error;
}

TEST(EncodeVO, CoderExceptionsMapToResults)
{
    using Ostrel::Codec::CWaveEncode;
    EXPECT_EQ(CEncodeVO::ExceptionToResult(CWaveEncode::FailedToExpand), -2);
    EXPECT_EQ(CEncodeVO::ExceptionToResult(CWaveEncode::BandwidthTooLow), -4);
    EXPECT_EQ(CEncodeVO::ExceptionToResult(CWaveEncode::Cancelled), -6);
    EXPECT_EQ(CEncodeVO::ExceptionToResult(CWaveEncode::InvalidLoopSettingsLegacy), -9);
    EXPECT_EQ(CEncodeVO::ExceptionToResult(CWaveEncode::InvalidLoopSettings), -9);
    // Neither 5 nor -1 is one of the coder's exceptions above, so both become the general failure
    // -1.
    EXPECT_EQ(CEncodeVO::ExceptionToResult(5), -1);
    EXPECT_EQ(CEncodeVO::ExceptionToResult(-1), -1);
}
