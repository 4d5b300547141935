/*
 * Runs the instrument driver and the single-stroke driver from start to end over a fake audio
 * source, writing real files into a temporary folder. A test adds strokes to the document, updates
 * its structure and then runs a driver; the written files are read back block by block and their
 * samples decoded against the source waves. The run helpers leave the written names, key map,
 * failed stroke and failure detail in the fixture, where the next run replaces them. The failure
 * tests check the result code as well as what remains on disk, since a partial file could later
 * pass for an up-to-date one.
 */
#include "Codec/CodecRecords.h"
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeProgress.h"
#include "Encode/EncodeVOInstrument.h"
#include "Encode/EncodeVOSingleStroke.h"
#include "EncodeFixture.h"
#include "FileSystem/FileSystem.h"
#include "Model/CommonZone.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;
using namespace Ostrel::Codec;

namespace
{
// The coder's progress sink with a hook on every percent the coder reports.
class CHookedProgress : public CEncodeProgress
{
  public:
    using CEncodeProgress::CEncodeProgress;
    // The hook runs inside the coder's own call, after the base class has handled the value, so a
    // test can cancel a run at a chosen point in the middle of coding.
    void SetPercent(double percent) override
    {
        CEncodeProgress::SetPercent(percent);
        if (m_onPercent)
            m_onPercent(percent);
    }
    std::function<void(double)> m_onPercent;
};

// Makes a stroke whose sound is computed on demand. The channel number is added to the phase, so
// the two channels of a stereo stroke differ and a swap would show.
SFakeStroke Sine(int channels, int depth, double step, float amplitude, int length = 2000)
{
    SFakeStroke s;
    s.channels = channels;
    s.depth = depth;
    s.playLength = length;
    // A stroke of 2000 frames gets 1873 here; Looped replaces it.
    s.loopStart = length - 127;
    // The parameters are captured by value because the wave is called long after this function has
    // returned.
    s.wave = [=](int f, int c) { return amplitude * static_cast<float>(std::sin(f * step + c)); };
    return s;
}

// Works on its own copy, so the stroke passed in keeps its settings.
SFakeStroke Looped(SFakeStroke s, int loopStart, int skipAttack = 0)
{
    s.loopStart = loopStart;
    s.skipAttack = skipAttack;
    return s;
}

// Counts regular files at any depth and leaves folders out, so a test that puts a folder in the
// way of an output can still expect 0.
size_t CountFiles(const fs::path& folder)
{
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}
} // namespace

class CEncodeVOTest : public CEncodeTest
{
  protected:
    void SetUp() override
    {
        CEncodeTest::SetUp();
        // The project path lies in the temporary folder, so the outputs land there too. No project
        // file needs to exist, as only its name is used.
        m_names = std::make_unique<CEncodeFileNames>(m_dir.Path().string(), m_dir / "song.voiproj", true);
    }

    std::string InstrumentFile() const { return m_names->GetInstrumentFileName().ToStdString(); }

    // Runs a driver the caller owns, so its failure details can still be read afterwards. Without
    // a progress object of the caller's, one is made over m_report for this run alone.
    int Run(CEncodeVO& driver, CEncodeProgress* progress = nullptr)
    {
        // The 2 is found again in the header block as the allocation mode.
        SHeaderInfo header{228, 136, 2};
        SParamInfo parameters;
        SStyleInfo style;
        // Nine different values, so a lost or reordered style byte shows at the end of the
        // instrument file.
        style.m_values = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Starts from an empty map, so zones of an earlier run cannot be counted in this one.
        m_keyMap = SKeyMap{};
        driver.SetAudioSource(&m_source);
        if (progress)
            return driver.Generate(header, m_keyMap, parameters, style, m_written, *progress);
        CEncodeProgress own(m_report);
        return driver.Generate(header, m_keyMap, parameters, style, m_written, own);
    }
    int RunInstrument(bool force = false)
    {
        // A new driver for each run: a cancel or failure of an earlier run cannot carry over. Its
        // failure details are copied out before it goes away.
        CEncodeVOInstrument driver(*m_names, *m_doc, 0, 0);
        driver.SetForce(force);
        const int result = Run(driver);
        m_failedStroke = driver.GetFailedStrokeID();
        m_lastDetail = driver.GetFailureDetail().ToStdString();
        return result;
    }
    int RunSingle()
    {
        CEncodeVOSingleStroke driver(*m_names, *m_doc, 0, 0);
        const int result = Run(driver);
        m_failedStroke = driver.GetFailedStrokeID();
        m_lastDetail = driver.GetFailureDetail().ToStdString();
        return result;
    }
    void Structure() { m_doc->UpdateStructure(); }

    // Held by pointer so that a test can point the outputs at another folder.
    std::unique_ptr<CEncodeFileNames> m_names;
    wxArrayString m_written;
    SKeyMap m_keyMap;
    // Stays -1 when no single stroke is to blame.
    int m_failedStroke = -1;
    std::string m_lastDetail; // the last run's failure detail
};

TEST_F(CEncodeVOTest, InstrumentFileHoldsEveryBlockInMapOrder)
{
    // The three strokes differ in channels, depth, length, loop and skipped attack, so a sample
    // stored under the wrong ID would not decode to the expected sound.
    const SFakeStroke low = Sine(1, 16, 0.03, 0.7f);
    const SFakeStroke mid = Looped(Sine(2, 16, 0.05, 0.4f, 3000), 2500);
    const SFakeStroke high = Looped(Sine(1, 24, 0.11, 0.2f, 2400), 1900, 300);
    const int lowID = AddStroke(48, low);
    const int midID = AddStroke(60, mid, true);
    const int highID = AddStroke(72, high, true);
    Structure();

    ASSERT_EQ(RunInstrument(), EncodeOk);
    EXPECT_EQ(m_failedStroke, -1);
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_written[0], m_names->GetInstrumentFileName());

    const std::vector<uint8_t> payload = ExpectEncoderContainer(InstrumentFile(), "vsmp");
    std::vector<std::string> errors;
    const auto blocks = SampleBlockReader::SplitBlocks(payload, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Tags(blocks), (std::vector<std::string>{"VOS", "hdr", "map", "stk", "stk", "stk", "sty"}));
    ASSERT_EQ(blocks.size(), 7u);
    // The first 9 skips the block's own header, as for the map below; the second is the byte's
    // place in the header data.
    EXPECT_EQ(payload[blocks[1].m_offset + 9 + 9], 2) << "allocation mode";

    // The map's sample entries and the sample blocks follow the map's zones, highest key first.
    const uint8_t* map = &payload[blocks[2].m_offset + 9];
    // A three-byte count at 783 is followed by entries of 12 bytes, so the three sample IDs start
    // at 786, 798 and 810.
    ASSERT_EQ(SampleBlockReader::Be(map + 783, 3), 3u);
    const int expectedIDs[] = {highID, midID, lowID};
    const SFakeStroke* sounds[] = {&high, &mid, &low};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(SampleBlockReader::Be(map + 786 + 12 * i, 3), static_cast<uint32_t>(expectedIDs[i]));
        // Blocks 0 to 2 are VOS, hdr and map, so sample i is block 3 + i.
        const auto sample = SampleBlockReader::DecodeSample(payload, blocks[3 + i].m_offset);
        EXPECT_EQ(sample.m_globalID, static_cast<uint32_t>(expectedIDs[i]));
        ExpectSampleDecodes(payload, blocks[3 + i].m_offset, *sounds[i]);
    }
    EXPECT_EQ(SampleBlockReader::DecodeSample(payload, blocks[3].m_offset).m_zone, 72);
    // The style block comes last, so its nine values are the end of the payload.
    const std::vector<uint8_t> style(payload.end() - 9, payload.end());
    EXPECT_EQ(style, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    EXPECT_EQ(m_keyMap.m_zones.size(), 3u);
    EXPECT_EQ(m_report.m_labels.front(), "Buffering audio...");
    // Key 48 is C3, the lowest key and therefore the last one written.
    EXPECT_EQ(m_report.m_labels.back(), "Generating C3...");
    EXPECT_EQ(m_report.m_gauges.back(), 100);
    EXPECT_EQ(m_report.m_sizes.back(), FormatSizeText(static_cast<int64_t>(payload.size())));
    EXPECT_NE(m_report.m_log.find("Build VOI Header\n"), std::string::npos);
}

TEST_F(CEncodeVOTest, SingleStrokeWritesMapFileThenOneFilePerSample)
{
    const SFakeStroke a = Sine(1, 16, 0.03, 0.7f);
    const SFakeStroke b = Looped(Sine(2, 24, 0.05, 0.4f, 3000), 2500);
    // Key 50 is above key 40, so stroke a comes first in the written list, right after the map
    // file.
    const int aID = AddStroke(50, a);
    const int bID = AddStroke(40, b, true);
    Structure();

    ASSERT_EQ(RunSingle(), EncodeOk);
    ASSERT_EQ(m_written.size(), 3u);
    EXPECT_EQ(m_written[0], m_names->GetMapFileName());
    EXPECT_EQ(m_written[1], m_names->GetSampleFileName(aID));
    EXPECT_EQ(m_written[2], m_names->GetSampleFileName(bID));
    EXPECT_FALSE(fs::exists(InstrumentFile()));
    EXPECT_FALSE(fs::exists(m_names->GetParFileName().ToStdString()));

    std::vector<std::string> errors;
    const auto mapPayload = ExpectEncoderContainer(m_written[0].ToStdString(), "vom");
    EXPECT_EQ(Tags(SampleBlockReader::SplitBlocks(mapPayload, errors)), std::vector<std::string>{"map"});
    const auto aPayload = ExpectEncoderContainer(m_written[1].ToStdString(), "vos");
    EXPECT_EQ(Tags(SampleBlockReader::SplitBlocks(aPayload, errors)), std::vector<std::string>{"stk"});
    // A sample file holds nothing but its stk block, so the sample starts at offset 0.
    ExpectSampleDecodes(aPayload, 0, a);
    const auto bPayload = ExpectEncoderContainer(m_written[2].ToStdString(), "vos");
    ExpectSampleDecodes(bPayload, 0, b);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CEncodeVOTest, UnchangedProjectIsUpToDateUntilForcedOrChanged)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    Structure();
    ASSERT_EQ(RunInstrument(), EncodeOk);
    const auto before = ReadBytes(InstrumentFile());

    // Without force the driver compares the file's time with the project's change time and stops
    // before writing.
    EXPECT_EQ(RunInstrument(), EncodeUpToDate);
    EXPECT_EQ(CEncodeVO::GetResultText(EncodeUpToDate), "Encoding failed: File is up to date");
    EXPECT_EQ(ReadBytes(InstrumentFile()), before) << "the up-to-date file is kept";
    // Generate also empties the list: the name from the first run is gone.
    EXPECT_TRUE(m_written.IsEmpty());

    EXPECT_EQ(RunInstrument(true), EncodeOk);
    // Encoding the same project twice gives identical bytes.
    EXPECT_EQ(ReadBytes(InstrumentFile()), before);

    // A project changed after the file was written is encoded again.
    const int64_t fileSeconds = Ostrel::FileSystem::GetModificationTime(InstrumentFile()).GetValue().GetValue() / 1000;
    Map()->m_modifyDate = fileSeconds + 10;
    EXPECT_EQ(RunInstrument(), EncodeOk);

    // A file time the instrument cannot hold counts as -1 and is never up to date.
    Map()->m_modifyDate = 0;
    // 2147483647 * 1000 ms is the first time that TimeToSeconds turns into -1. The product needs
    // 64 bits.
    const wxDateTime far(wxLongLong(int64_t{2147483647} * 1000));
    ASSERT_TRUE(Ostrel::FileSystem::SetTimes(InstrumentFile(), &far, &far, nullptr));
    EXPECT_EQ(RunInstrument(), EncodeOk);
}

TEST_F(CEncodeVOTest, ZoneWithASecondStrokeFailsAfterTheMapAndLeavesNoFile)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    const int second = AddStroke(60, Sine(1, 16, 0.05, 0.3f));
    Structure();
    // Switching the second stroke off does not take it out of the zone: the count stays 2, and the
    // run fails on that count.
    m_doc->SetMapStrokeEnabled(0, 0, second, false);
    ASSERT_EQ(m_doc->FindZone(60)->GetStrokeCount(), 2);

    EXPECT_EQ(RunInstrument(), EncodeMultipleSamples);
    EXPECT_FALSE(fs::exists(InstrumentFile()));

    // Single files: the map file was complete when the check failed and stays.
    EXPECT_EQ(RunSingle(), EncodeMultipleSamples);
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_TRUE(fs::exists(m_names->GetMapFileName().ToStdString()));
}

// The stroke counts of the zones need no sound: the run fails on them before reading any stroke,
// so a zone with several strokes reads as such even when no stroke's sound can be had.
TEST_F(CEncodeVOTest, ZoneWithASecondStrokeFailsBeforeAnyStrokeIsRead)
{
    AddStroke(48, Sine(1, 16, 0.02, 0.5f));
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    AddStroke(60, Sine(1, 16, 0.05, 0.3f));
    Structure();
    // Opens before this point do not matter; from here the counter shows what the runs themselves
    // read.
    m_source.m_opens = 0;
    EXPECT_EQ(RunInstrument(), EncodeMultipleSamples);
    EXPECT_EQ(CEncodeVO::GetResultText(EncodeMultipleSamples), "Encoding failed: Multiple samples in zone");
    EXPECT_EQ(m_source.m_opens, 0);
    EXPECT_FALSE(fs::exists(InstrumentFile()));

    // With no sound left, reading a stroke first would give EncodeAudioUnreadable instead.
    m_source.m_strokes.clear();
    EXPECT_EQ(RunInstrument(), EncodeMultipleSamples);
    EXPECT_EQ(RunSingle(), EncodeMultipleSamples);
    EXPECT_EQ(m_source.m_opens, 0);
}

TEST_F(CEncodeVOTest, SampleTooWideToCodeIsBandwidthOrPlainFailure)
{
    SFakeStroke broken = Sine(1, 16, 0.03, 0.7f);
    // Frames 0, 1, 2, 3 are -1, infinity, infinity, -1. The instrument driver reports such a
    // sample as too little bandwidth and the single-stroke driver as a plain failure, but both
    // name the stroke.
    broken.wave = [](int f, int) { return f % 3 ? std::numeric_limits<float>::infinity() : -1.0f; };
    const int id = AddStroke(60, broken);
    Structure();
    EXPECT_EQ(RunInstrument(), EncodeBandwidthTooLow);
    EXPECT_EQ(m_failedStroke, id);
    EXPECT_FALSE(fs::exists(InstrumentFile()));

    EXPECT_EQ(RunSingle(), EncodeFailed);
    EXPECT_EQ(m_failedStroke, id);
    EXPECT_FALSE(fs::exists(m_names->GetSampleFileName(id).ToStdString()));
}

TEST_F(CEncodeVOTest, SkipAttackCloseToTheStartIsAnInvalidLoop)
{
    // A skipped attack of 50 frames is refused, while the 300 used in the instrument test above is
    // accepted.
    const int id = AddStroke(60, Looped(Sine(1, 16, 0.03, 0.7f, 3000), 2000, 50), true);
    Structure();
    EXPECT_EQ(RunInstrument(), EncodeInvalidLoop);
    EXPECT_EQ(m_failedStroke, id);
    EXPECT_FALSE(fs::exists(InstrumentFile()));
}

TEST_F(CEncodeVOTest, StrokeWithoutSoundFails)
{
    const int id = AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    Structure();
    // Removed after the structure update, so the document still lists the stroke but the source
    // has no sound for it.
    m_source.m_strokes.erase(id);
    EXPECT_EQ(RunInstrument(), EncodeAudioUnreadable);
    EXPECT_EQ(m_failedStroke, id);
    EXPECT_FALSE(fs::exists(InstrumentFile()));
}

TEST_F(CEncodeVOTest, FolderThatCannotHoldTheFileIsUnableToOpen)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    Structure();
    // The driver does not create the project's folder, so opening the output fails.
    m_names = std::make_unique<CEncodeFileNames>(m_dir.Path().string(), m_dir / "missing/song.voiproj", true);
    EXPECT_EQ(RunInstrument(), EncodeOpenFailed);
    EXPECT_EQ(CountFiles(m_dir.Path()), 0u);
}

TEST_F(CEncodeVOTest, CancelFromThePanelOrTheViewReportsCancelled)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    AddStroke(62, Sine(1, 16, 0.04, 0.7f));
    Structure();
    // The panel's Cancel, seen at the first gauge update, stops the buffering.
    m_report.m_cancelAtGauge = 1;
    EXPECT_EQ(RunInstrument(), EncodeCancelled);
    EXPECT_FALSE(fs::exists(InstrumentFile()));

    // The view's Cancel before the run starts.
    m_report.m_cancelAtGauge = -1;
    // Built by hand because RunInstrument makes its own driver, leaving no chance to cancel first.
    // Generate must keep a cancel that was set before it began.
    CEncodeVOInstrument driver(*m_names, *m_doc, 0, 0);
    driver.Cancel();
    EXPECT_EQ(Run(driver), EncodeCancelled);
    EXPECT_FALSE(fs::exists(InstrumentFile()));
}

TEST_F(CEncodeVOTest, CancelWhileTheLastSampleIsWrittenNeverSucceeds)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f, 20000));
    // The lower key is written last, so this ID names the sample being written when the cancel
    // comes.
    const int last = AddStroke(48, Sine(1, 16, 0.04, 0.7f, 20000));
    Structure();
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE(mode ? "single stroke" : "instrument");
        // A fresh report, or the labels of the first mode would be counted in the second and the
        // cancel would come too early.
        m_report = CFakeReport{};
        std::unique_ptr<CEncodeVO> driver;
        if (mode)
            driver = std::make_unique<CEncodeVOSingleStroke>(*m_names, *m_doc, 0, 0);
        else
            driver = std::make_unique<CEncodeVOInstrument>(*m_names, *m_doc, 0, 0);
        driver->SetForce(true);
        CHookedProgress progress(m_report);
        int generating = 0;
        progress.m_onPercent = [&](double percent)
        {
            // Counted anew on each call, because the whole label list is searched each time.
            generating = 0;
            for (const std::string& label : m_report.m_labels)
                generating += label.rfind("Generating", 0) == 0 ? 1 : 0;
            // Writing runs from 50 to 100 percent; the last sample is the second one.
            if (generating == 2 && percent > 75.0)
                driver->Cancel();
        };
        EXPECT_EQ(Run(*driver, &progress), EncodeCancelled);
        // Shows that the cancel really came during the last sample and not before it.
        EXPECT_EQ(generating, 2);
        EXPECT_FALSE(fs::exists(InstrumentFile()));
        EXPECT_FALSE(fs::exists(m_names->GetSampleFileName(last).ToStdString()));
    }
}

TEST_F(CEncodeVOTest, WriteErrorRemovesTheOutputSoTheNextRunEncodesAgain)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f, 40000));
    Structure();
    ASSERT_EQ(RunInstrument(), EncodeOk);
    // Makes sure the output is well past the 8192-byte limit set below; a smaller file would never
    // meet it.
    ASSERT_GT(fs::file_size(InstrumentFile()), 16384u);

    // The file-size limit makes writes past 8 KiB fail, as a full disk would.
    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. When it is ignored, the write returns an error that
    // the driver can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    limited.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is checked after the limit is lifted, so that the test's own output is not cut
    // off by it.
    const int failed = RunInstrument(true);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The limit fails a write as EFBIG where a full disk gives ENOSPC; either is named with its file.
    EXPECT_EQ(failed, EncodeWriteFailed);
    EXPECT_EQ(m_lastDetail, "Unable to write " + InstrumentFile() + ": File too large.");
    // The complete file of the first run is gone too, so the unforced run below cannot find it up
    // to date.
    EXPECT_FALSE(fs::exists(InstrumentFile()));
    EXPECT_EQ(CountFiles(m_dir.Path()), 0u) << "no temporary file is left";
    EXPECT_EQ(RunInstrument(), EncodeOk) << "a failed run never leaves a file that looks up to date";
}

TEST_F(CEncodeVOTest, FailedContainerCloseIsAFailure)
{
    AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    Structure();
    // A folder in the way: the container is written but cannot be put under its name.
    fs::create_directory(InstrumentFile());
    EXPECT_EQ(RunInstrument(), EncodeWriteFailed);
    EXPECT_EQ(m_lastDetail, "Unable to write " + InstrumentFile() + ": Is a directory.");
    EXPECT_TRUE(m_written.IsEmpty());
    // The folder in the way is left as it was.
    EXPECT_TRUE(fs::is_directory(InstrumentFile()));
    EXPECT_EQ(CountFiles(m_dir.Path()), 0u);
}

TEST_F(CEncodeVOTest, ASampleFileThatCannotBeWrittenIsNamed)
{
    const int id = AddStroke(60, Sine(1, 16, 0.03, 0.7f));
    Structure();
    const std::string sample = m_names->GetSampleFileName(id).ToStdString();
    // Creates the output folder as well, with a folder where the sample file should go. The map
    // file comes before it and is not blocked.
    fs::create_directories(sample);
    EXPECT_EQ(RunSingle(), EncodeWriteFailed);
    EXPECT_EQ(m_failedStroke, id);
    EXPECT_EQ(m_lastDetail, "Unable to write " + sample + ": Is a directory.");
    EXPECT_TRUE(fs::is_directory(sample));
}

TEST_F(CEncodeVOTest, EmptyMapWritesHeaderMapAndStyle)
{
    // No zone at all: the run writes an instrument without samples.
    ASSERT_EQ(RunInstrument(), EncodeOk);
    std::vector<std::string> errors;
    const auto payload = ExpectEncoderContainer(InstrumentFile(), "vsmp");
    const auto blocks = SampleBlockReader::SplitBlocks(payload, errors);
    EXPECT_EQ(Tags(blocks), (std::vector<std::string>{"VOS", "hdr", "map", "sty"}));
    ASSERT_EQ(blocks.size(), 4u);
    // The map ends right after the three-byte count at 783, as there are no 12-byte entries to
    // follow.
    EXPECT_EQ(blocks[2].m_length, 786u);
}

TEST_F(CEncodeVOTest, UnknownInstrumentFails)
{
    // The document has no instrument at index 5.
    CEncodeVOInstrument driver(*m_names, *m_doc, 5, 0);
    EXPECT_EQ(Run(driver), EncodeFailed);
    EXPECT_FALSE(fs::exists(InstrumentFile()));
}
