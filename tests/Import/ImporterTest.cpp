/*
 * Runs the importers and the file adder on small WAV files synthesised in a temporary folder, then
 * checks the result code, the strokes cut from them, the messages shown and what stays in the
 * project. The fixture makes a fresh project document for each test; its options, notifier and
 * progress object are shared by the imports of one test, so changed options and collected messages
 * carry over unless reset. Sounds are placed on multiples of the scan's block, which lets the
 * expected stroke positions be worked out by hand. Single imports go straight to an importer,
 * while the adder tests pass lists or folders of files.
 */
#include "Import/Importer.h"
#include "Import/AudioFileAdder.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/AudioPages.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using WavBytes::operator+;

namespace
{
// The importer accepts this rate alone, as the message checked in
// UnsupportedFormatNamesEachProperty says, so positions in frames can be written as fractions of
// it.
constexpr int Rate = 44100;
constexpr int Block = Rate / 20; // the level scan's 0.05 s block

// Keeps each message as "caption|text", so that one comparison covers both parts. Messages pile up
// until a test clears them, which is why some tests read errors[1] or clear the list between
// rounds.
class CRecordingNotifier : public IImportNotifier
{
  public:
    void ShowError(const wxString& text, const wxString& caption) override { errors.push_back(caption + "|" + text); }
    void ShowInformation(const wxString& text, const wxString& caption) override
    {
        infos.push_back(caption + "|" + text);
    }
    std::vector<wxString> errors;
    std::vector<wxString> infos;
};

// Records what an import reports and can ask it to stop at a chosen call. Calls are counted over
// the whole life of the object, not per import.
class CScriptedProgress : public IImportProgress
{
  public:
    bool SetPercent(int percent) override
    {
        percents.push_back(percent);
        // The call is counted before the comparison, so cancelAtCall is 1-based: with 3, the third
        // call returns false. The default of -1 never matches, since the count is at least 1 here.
        return static_cast<int>(percents.size()) != cancelAtCall;
    }
    void SetText(const wxString& text) override { texts.push_back(text); }
    std::vector<int> percents;
    std::vector<wxString> texts;
    int cancelAtCall = -1;
};

// A recording of silence with tones of the given amplitude at the given frame ranges.
std::vector<int> Recording(int frames, const std::vector<std::pair<int, int>>& tones, int amplitude, int channels = 1)
{
    std::vector<int> samples(static_cast<size_t>(frames * channels), 0);
    // The end of a tone is cut to the recording's length, but its start is not checked and must
    // not be negative. The phase follows the absolute frame: at 2 * Block = 4410 frames, 220 Hz
    // has made exactly 22 cycles, so a tone starting there rises from zero.
    for (const auto& [from, to] : tones)
        for (int f = from; f < std::min(to, frames); ++f)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(f * channels + c)] =
                    static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * 220.0 * f / Rate)));
    return samples;
}

// Writes samples as PCM with the header to match. The samples must already be interleaved for the
// given channel count, so a stereo test passes 2 both to Recording and here.
void WriteWave(const std::string& path, const std::vector<int>& samples, int channels = 1, int bits = 16,
               int rate = Rate)
{
    const WavBytes::SFormat format(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                   static_cast<uint16_t>(bits));
    WavBytes::Bytes data;
    if (bits == 24)
        data = WavBytes::Pcm24(samples);
    else if (bits == 8)
        for (int v : samples)
            data.push_back(static_cast<uint8_t>(v + 128));
    else
        data = WavBytes::Pcm16(samples);
    WavBytes::WriteFile(path, WavBytes::Wave(format, data));
}

// Holds one project document per test. The document is reached through a global accessor, so a
// test that destroys and recreates it must also renew m_doc, and TearDown destroys whichever one
// is current.
class CImportTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
        // Mode 2 scans the level and cuts a stroke per sound, mode 1 makes one stroke of the whole
        // file, and mode 0 adds the file without strokes. Tests change single options from this
        // base.
        m_options.m_assignMode = 2;
        m_options.m_importerType = 0;
        m_options.m_startNote = 60;
        m_options.m_interval = 1;
        m_options.m_thresholdDb = -45;
        m_options.m_loopPercent = 50;
        m_options.m_multiVelocity = 0;
        // The pattern takes H as a note letter as well as B, then an optional accidental, one
        // octave digit and an optional final U, D or R.
        m_options.m_notePattern = "[A-Ha-h][b#]?[0-8][UDR]?";
    }
    void TearDown() override { CProjectDoc::Destroy(); }

    // Makes a new importer for each call, so nothing is carried from one import to the next except
    // through the document, the options and the two listeners.
    int Import(const std::string& path)
    {
        std::unique_ptr<CImporter> importer(CImporter::Create(m_options.m_importerType));
        importer->SetOptions(m_options);
        importer->SetNotifier(&m_notifier);
        importer->SetProgress(&m_progress);
        return importer->Import(path, *m_doc);
    }

    // Collects the strokes of all zones in order of time, because zones group them by key. The
    // pointers belong to the document and must not be used after a reset, a re-import or an open.
    std::vector<const CCommonStroke*> Strokes() const
    {
        std::vector<const CCommonStroke*> strokes;
        for (const CCommonZone* zone : m_doc->m_zones)
            for (const CCommonStroke* stroke : zone->m_strokes)
                strokes.push_back(stroke);
        std::sort(strokes.begin(), strokes.end(),
                  [](const CCommonStroke* a, const CCommonStroke* b) { return a->m_start < b->m_start; });
        return strokes;
    }

    CProjectDoc* m_doc = nullptr;
    SImportOptions m_options;
    CRecordingNotifier m_notifier;
    CScriptedProgress m_progress;
    CTempDir m_dir;
};
} // namespace

// A name that yields a usable note gives that note and type 0; otherwise GetNote returns false and
// falls back to the start note 60 and the stroke type from the options. Mode 0 reads note names
// with C4 as 60, so H2 is 36 + 11 = 47. Mode 1 reads the number itself: 39 is taken, while 0 and
// 128 are refused.
TEST_F(CImportTest, NoteFromFileName)
{
    struct SCase
    {
        const char* name;
        int mode;
        int note;
        bool fromName;
    };
    const SCase cases[] = {
        {"/x/Piano_C#4.wav", 0, 61, true}, {"/x/soft Bb3.wav", 0, 58, true}, {"/x/organ-H2.wav", 0, 47, true},
        {"/x/A3-.wav", 0, 57, true},       {"/x/take.wav", 0, 60, false},    {"/x/take39.wav", 1, 39, true},
        {"/x/take0.wav", 1, 60, false},    {"/x/take.wav", 1, 60, false},    {"/x/take128.wav", 1, 60, false},
        {"/x/bass_E0.wav", 0, 60, false}, // below the keyboard
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_options.m_useFileName = 1;
        m_options.m_nameMode = c.mode;
        m_options.m_strokeType = 2;
        CImporterWAV importer;
        importer.SetOptions(m_options);
        // Starting type at -1, which no case expects, shows that GetNote sets it on failure too.
        int note = 0, type = -1;
        EXPECT_EQ(c.fromName, importer.GetNote(c.name, note, type));
        EXPECT_EQ(c.note, note);
        EXPECT_EQ(c.fromName ? 0 : 2, type);
    }
}

TEST_F(CImportTest, ThresholdLevelOfSixteenBits)
{
    // -45 dB of 2^16 is level 368: a square wave of 369 is a sound, one of 368 only "active".
    for (int amplitude : {369, 368})
    {
        SCOPED_TRACE(amplitude);
        std::vector<int> samples(Rate, 0);
        // The wave fills the second and third blocks of a one-second file. Flipping sign at every
        // frame puts the exact amplitude into each block, with no sine rounding to blur the limit:
        // 65536 x 10^(-45/20) is 368.5, cut to 368, and the level must be exceeded. Code 6 means
        // that no sound was found.
        for (int f = Block; f < 3 * Block; ++f)
            samples[static_cast<size_t>(f)] = (f % 2) ? amplitude : -amplitude;
        const std::string path = m_dir / ("square" + std::to_string(amplitude) + ".wav");
        WriteWave(path, samples);
        EXPECT_EQ(amplitude == 369 ? 0 : 6, Import(path));
    }
}

TEST_F(CImportTest, SoundsSeparatedByTwoQuietBlocksAreTwoStrokes)
{
    // With 2205 frames to a block, the tones cover frames 4410 to 13230 and 19845 to 28665,
    // leaving blocks 6, 7 and 8 silent between them.
    const int frames = 40 * Block;
    WriteWave(m_dir / "two.wav", Recording(frames, {{2 * Block, 6 * Block}, {9 * Block, 13 * Block}}, 10000));
    ASSERT_EQ(0, Import(m_dir / "two.wav"));
    const auto strokes = Strokes();
    ASSERT_EQ(2u, strokes.size());
    // The sine starts at zero and needs a few frames to pass the level of 368: its first values
    // are 0, 313 and 627. Hence a tolerance of 3 frames rather than an exact match.
    EXPECT_NEAR(2 * Block, strokes[0]->m_start, 3);
    // A stroke begins a tenth of a second, 4410 frames, before its sound. For the first one that
    // is about frame 2, still inside the file.
    EXPECT_DOUBLE_EQ(strokes[0]->m_start - Rate / 10, strokes[0]->m_begin);
    EXPECT_DOUBLE_EQ(7 * Block, strokes[0]->m_stop) << "the end of the first quiet block";
    EXPECT_DOUBLE_EQ(strokes[1]->m_begin, strokes[0]->m_end) << "the tail stops at the next stroke";
    EXPECT_NEAR(9 * Block, strokes[1]->m_start, 3);
    // Nothing follows the last stroke, so it gets its full tail of half a second: it stops at 14 *
    // 2205 = 30870 and ends at 52920, well before the file's 88200 frames.
    EXPECT_DOUBLE_EQ(strokes[1]->m_stop + Rate / 2, strokes[1]->m_end);
    EXPECT_EQ(60, m_doc->FindZoneOfStroke(strokes[0]->m_globalID)->m_no);
    EXPECT_EQ(61, m_doc->FindZoneOfStroke(strokes[1]->m_globalID)->m_no) << "the interval steps the key";

    // One quiet block in between keeps the two sounds together.
    m_doc->Reset(false);
    WriteWave(m_dir / "one.wav", Recording(frames, {{2 * Block, 6 * Block}, {7 * Block + 100, 13 * Block}}, 10000));
    ASSERT_EQ(0, Import(m_dir / "one.wav"));
    EXPECT_EQ(1u, Strokes().size());
}

TEST_F(CImportTest, ContinuousStrokesAndASoundToTheEnd)
{
    const int frames = 30 * Block;
    m_options.m_continuous = 1;
    // 24 bits: the level is 2^24 x -45 dB, about 94,000.
    WriteWave(m_dir / "c.wav", Recording(frames, {{2 * Block, 5 * Block}, {10 * Block, frames}}, 2000000, 2), 2, 24);
    ASSERT_EQ(0, Import(m_dir / "c.wav"));
    const auto strokes = Strokes();
    ASSERT_EQ(2u, strokes.size());
    // In continuous mode a stroke runs up to the frame before the next one begins, instead of
    // ending after a fixed tail or sharing the boundary frame as in the plain scan.
    EXPECT_DOUBLE_EQ(strokes[1]->m_begin - 1, strokes[0]->m_end);
    EXPECT_DOUBLE_EQ(frames, strokes[1]->m_stop) << "a sound that lasts to the end stops at the last frame";
    // The tail of half a second would pass the end of the file, so the end is held at the last
    // frame as well.
    EXPECT_DOUBLE_EQ(frames, strokes[1]->m_end);
}

TEST_F(CImportTest, OneStrokePerFileCoversTheWholeFile)
{
    // The file holds two sounds that the level scan would cut apart; this mode must ignore them
    // and give a single stroke.
    m_options.m_assignMode = 1;
    const int frames = 30 * Block;
    WriteWave(m_dir / "w.wav", Recording(frames, {{2 * Block, 5 * Block}, {10 * Block, 12 * Block}}, 8000));
    ASSERT_EQ(0, Import(m_dir / "w.wav"));
    const auto strokes = Strokes();
    ASSERT_EQ(1u, strokes.size());
    EXPECT_DOUBLE_EQ(0, strokes[0]->m_begin);
    EXPECT_DOUBLE_EQ(frames, strokes[0]->m_end);
    EXPECT_DOUBLE_EQ(frames, strokes[0]->m_stop);
}

TEST_F(CImportTest, RecordingThatDoesNotFitInMemoryIsRefusedAndNothingIsAdded)
{
    WriteWave(m_dir / "big.wav", Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000));
    // The recording needs 44100 frames of 2 bytes, 88200 bytes, far more than this limit. The
    // limit is not part of the document, so it is put back straight after the import, before a
    // failed assertion can leave the test and pass it on to later ones.
    CAudioPages::SetMemoryLimit(1000);
    EXPECT_EQ(CImporter::ResultBadFile, Import(m_dir / "big.wav"));
    CAudioPages::SetMemoryLimit(-1);
    ASSERT_EQ(1u, m_notifier.errors.size());
    EXPECT_TRUE(m_notifier.errors[0].StartsWith("Not enough memory|Unable to import ")) << m_notifier.errors[0];
    EXPECT_NE(wxString::npos, m_notifier.errors[0].find("they need")) << m_notifier.errors[0];
    EXPECT_EQ(0, m_doc->GetAudioFileCount());
    EXPECT_TRUE(Strokes().empty());
}

// The scan and the strokes' peaks read the held samples; where they cannot be held (a file already in
// the project, no memory to spare) they read the file, and both find the same strokes.
TEST_F(CImportTest, HeldSamplesAndTheFileGiveTheSameStrokes)
{
    struct SCase
    {
        const char* name;
        int channels;
        int bits;
        int amplitude;
    };
    // The third case peaks at 369, one above the 16-bit level of 368, so the slightest difference
    // between the two ways of reading would move or lose a stroke.
    const SCase cases[] = {
        {"16-bit mono", 1, 16, 10000}, {"24-bit stereo", 2, 24, 2000000}, {"16-bit stereo near the level", 2, 16, 369}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_doc->Reset(false);
        const std::string path = m_dir / (std::string(c.name) + ".wav");
        const int frames = 40 * Block;
        WriteWave(path,
                  Recording(frames, {{2 * Block, 6 * Block}, {9 * Block + 77, 13 * Block}, {20 * Block, frames}},
                            c.amplitude, c.channels),
                  c.channels, c.bits);
        ASSERT_EQ(0, Import(path));
        std::vector<std::array<double, 5>> held;
        for (const CCommonStroke* stroke : Strokes())
            held.push_back({stroke->m_begin, stroke->m_start, stroke->m_stop, stroke->m_end, stroke->m_regionPeak});
        // Two empty lists would compare equal below, so the first import has to have found
        // something.
        ASSERT_FALSE(held.empty());
        // Imported again over the same file, with no memory for its samples.
        CAudioPages::SetMemoryLimit(0);
        // The reset left this recording as the only one, so index 0 is the file just imported. The
        // id is set back to -1 afterwards because the next case starts with a new recording.
        m_options.m_audioFileId = m_doc->GetAudioFile(0)->m_id;
        const int result = Import(path);
        CAudioPages::SetMemoryLimit(-1);
        m_options.m_audioFileId = -1;
        ASSERT_EQ(0, result);
        EXPECT_TRUE(m_notifier.errors.empty());
        std::vector<std::array<double, 5>> read;
        for (const CCommonStroke* stroke : Strokes())
            read.push_back({stroke->m_begin, stroke->m_start, stroke->m_stop, stroke->m_end, stroke->m_regionPeak});
        // The positions and peaks are compared exactly, without a tolerance: both ways must arrive
        // at the same values, not merely close ones.
        EXPECT_EQ(held, read);
    }
}

TEST_F(CImportTest, TooShortSoundHasUnusableSize)
{
    const int frames = 10 * Block;
    // Only the last 100 frames sound. The scan does find them, so the code is 11 for an unusable
    // size rather than 6 for no sound.
    WriteWave(m_dir / "click.wav", Recording(frames, {{frames - 100, frames}}, 20000));
    EXPECT_EQ(11, Import(m_dir / "click.wav"));
    EXPECT_TRUE(Strokes().empty());
}

// An import that cuts no stroke from a new recording leaves the project as it was: the recording
// is not added, and the next one added takes the id it would have taken.
TEST_F(CImportTest, AFailedImportAddsNothing)
{
    struct SCase
    {
        const char* name;
        std::vector<std::pair<int, int>> tones;
        int startNote;
        int result;
    };
    const SCase cases[] = {
        {"a sound too short", {{10 * Block - 100, 10 * Block}}, 60, 11},
        {"no sound", {}, 60, 6},
        {"a key above the keyboard", {{2 * Block, 6 * Block}}, 127, 8},
    };
    // One good import comes first, so the checks in the loop show both that nothing is added and
    // that what was there survives.
    WriteWave(m_dir / "kept.wav", Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000));
    ASSERT_EQ(0, Import(m_dir / "kept.wav"));
    const int lastID = m_doc->GetMaxAudioFileID();
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = m_dir / (std::string(test.name) + ".wav");
        WriteWave(path, Recording(10 * Block, test.tones, 20000));
        m_options.m_startNote = test.startNote;
        EXPECT_EQ(test.result, Import(path));
        EXPECT_EQ(1, m_doc->GetAudioFileCount());
        EXPECT_EQ(1u, Strokes().size());
        EXPECT_EQ(lastID, m_doc->GetMaxAudioFileID());
        for (const CInstrument* instrument : m_doc->m_instruments)
            for (const CMapInfo* map : instrument->m_maps)
                EXPECT_EQ(1u, map->m_files.size()) << "the maps list no recording that is not there";
    }
}

TEST_F(CImportTest, UnsupportedFormatNamesEachProperty)
{
    // Both the rate and the bit depth are wrong here, and the message must list the two together
    // instead of stopping at the first.
    WriteWave(m_dir / "bad.wav", std::vector<int>(1000, 0), 1, 8, 48000);
    EXPECT_EQ(3, Import(m_dir / "bad.wav"));
    ASSERT_EQ(1u, m_notifier.errors.size());
    EXPECT_EQ("Unsupported audio file format|Format of bad.wav is not supported:\n"
              "Sample rate is 48000 Hz. Only 44100 Hz is supported.\n"
              "Bit depth is 8 bit. Only 24 bit and 16 bit is supported.",
              m_notifier.errors[0]);
    EXPECT_EQ(0, m_doc->GetAudioFileCount());

    EXPECT_EQ(3, Import(m_dir / "missing.wav"));
    // The errors were not cleared, so the message for the missing file is the second one. It
    // shares code 3 with the unsupported format; only the text tells them apart.
    EXPECT_EQ(wxString("Unable to open audio file|Unable to open ") + (m_dir / "missing.wav") + ".",
              m_notifier.errors[1]);
}

namespace
{
bool HaveSox()
{
    return std::system("sox --version > /dev/null 2>&1") == 0;
}

// 16-bit mono samples as an extensible file: stated with 0xFFFE and the given extension.
WavBytes::Bytes ExtensibleWave(const WavBytes::Bytes& fmt, const std::vector<int>& samples)
{
    return WavBytes::Form("RIFF", "WAVE",
                          WavBytes::Chunk("fmt ", fmt) + WavBytes::Chunk("data", WavBytes::Pcm16(samples)));
}

// One header the importers must refuse: fmt is the payload of the format chunk, and reason is the
// text expected between the brackets of the error message.
struct SUnreadableCase
{
    const char* name;
    WavBytes::Bytes fmt;
    const char* reason;
};

std::vector<SUnreadableCase> UnreadableCases()
{
    WavBytes::Bytes foreign = WavBytes::SubFormatGuid(1);
    // Byte 4 is the low byte of the GUID's second field, which is stored little-endian. The first
    // field still reads 1, as for PCM, so a check of that field alone would wrongly accept the
    // file.
    foreign[4] = 0x01;
    return {
        {"unknown GUID", WavBytes::ExtensibleFmtPayload(1, 16, 16, foreign),
         "extensible format, sub-format 00000001-0001-0010-8000-00aa00389b71"},
        {"cbSize 0", WavBytes::ExtensibleFmtPayload(1, 16, 16, WavBytes::SubFormatGuid(1), 0),
         "extensible format without its sub-format"},
        {"a-law", WavBytes::FmtPayload({6, 1, Rate, 16}), "format tag 0x0006"},
    };
}
} // namespace

TEST_F(CImportTest, UnreadableEncodingsAreRefusedWhereFilesEnter)
{
    const auto samples = Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000);
    for (const auto& c : UnreadableCases())
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / "take.wav";
        WavBytes::WriteFile(path, ExtensibleWave(c.fmt, samples));
        const wxString expected = wxString("Unsupported audio file format|Format of take.wav is not supported:\n"
                                           "The file uses an unsupported WAVE encoding (") +
                                  c.reason + ").";
        for (int type : {0, 2, 3})
        {
            SCOPED_TRACE(type);
            // Each round expects exactly one message, so those of the round before have to go
            // first.
            m_notifier.errors.clear();
            m_options.m_importerType = type;
            wxArrayString files;
            files.Add(path);
            CAudioFileAdder adder(m_options, &m_progress, &m_notifier);
            // The file check (type 3) fails with 5; the importers refuse the file with 3.
            EXPECT_EQ(type == 3 ? 5 : 3, adder.AddFiles(files, *m_doc));
            ASSERT_EQ(1u, m_notifier.errors.size());
            EXPECT_EQ(expected, m_notifier.errors[0]);
            EXPECT_EQ(0, m_doc->GetAudioFileCount());
        }
    }
}

TEST_F(CImportTest, UnreadableFileAlreadyInTheProjectKeepsItsStrokes)
{
    const std::string path = m_dir / "take.wav";
    const auto samples = Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000);
    WriteWave(path, samples);
    ASSERT_EQ(0, Import(path));
    ASSERT_EQ(1u, Strokes().size());
    // The file is replaced under the same path, so the import meets a recording the project
    // already knows. The refusal must come before its existing stroke is removed.
    WavBytes::WriteFile(path, ExtensibleWave(UnreadableCases()[0].fmt, samples));
    EXPECT_EQ(3, Import(path));
    ASSERT_EQ(1u, m_notifier.errors.size());
    EXPECT_NE(wxString::npos, m_notifier.errors[0].find("unsupported WAVE encoding"));
    EXPECT_EQ(1u, Strokes().size());
}

TEST_F(CImportTest, ExtensibleRecordingImportsAsItsPlainCopy)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    // Eight notes of 0.3 s, each followed by 0.4 s of silence, 24-bit.
    std::vector<int> samples;
    for (int n = 0; n < 8; ++n)
    {
        const double frequency = 220.0 * std::pow(2.0, n / 12.0);
        for (int f = 0; f < Rate * 3 / 10; ++f)
            samples.push_back(static_cast<int>(std::lround(4000000 * std::sin(2 * M_PI * frequency * f / Rate))));
        // Growing the vector appends the silence: 17640 frames, or eight blocks, which is more
        // than the two quiet blocks needed to separate the notes.
        samples.resize(samples.size() + Rate * 4 / 10, 0);
    }
    const std::string plain = m_dir / "plain.wav";
    const std::string extensible = m_dir / "extensible.wav";
    WriteWave(plain, samples, 1, 24);
    // The -D option turns off sox's dither, so the copy keeps the same sample values and only the
    // header differs.
    ASSERT_EQ(0, std::system(("sox -D " + plain + " -b 24 " + extensible).c_str()));
    // The format tag sits at bytes 20 and 21, after 12 bytes of RIFF header and 8 of chunk header.
    // Without this check, a sox that wrote a plain header would let the test pass without trying
    // the extensible form.
    ASSERT_EQ(0xFFFE, WavBytes::ReadFile(extensible)[20] | (WavBytes::ReadFile(extensible)[21] << 8));

    std::vector<std::vector<double>> found;
    for (const std::string& path : {plain, extensible})
    {
        SCOPED_TRACE(path);
        // Each file gets an empty project of its own, so that keys and strokes start from the same
        // state. The old m_doc is invalid once the document is destroyed.
        CProjectDoc::Destroy();
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
        ASSERT_EQ(0, Import(path));
        const auto strokes = Strokes();
        ASSERT_EQ(8u, strokes.size());
        std::vector<double> values;
        for (const CCommonStroke* stroke : strokes)
        {
            const double pitch = GetAudioAccess().EstimatePitch(*const_cast<CCommonStroke*>(stroke));
            values.insert(values.end(), {stroke->m_begin, stroke->m_start, stroke->m_stop, stroke->m_end, pitch});
        }
        found.push_back(values);
    }
    EXPECT_EQ(found[0], found[1]);
    // Each stroke put five values in the list with the pitch last, hence n * 5 + 4. The smallest
    // step between neighbouring notes is about 13 Hz, so a tolerance of 2 Hz cannot mistake one
    // for the next.
    for (size_t n = 0; n < 8; ++n)
        EXPECT_NEAR(220.0 * std::pow(2.0, n / 12.0), found[1][n * 5 + 4], 2.0) << n;
}

TEST_F(CImportTest, FailedReimportKeepsTheStrokes)
{
    const std::string path = m_dir / "take.wav";
    WriteWave(path, Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000));
    ASSERT_EQ(0, Import(path));
    ASSERT_EQ(1u, Strokes().size());
    // The recording was replaced by silence: the scan finds nothing, the old stroke stays.
    WriteWave(path, Recording(20 * Block, {}, 0));
    EXPECT_EQ(6, Import(path));
    EXPECT_EQ(1u, Strokes().size());
    // A successful re-import replaces the strokes.
    WriteWave(path, Recording(30 * Block, {{2 * Block, 6 * Block}, {12 * Block, 16 * Block}}, 10000));
    EXPECT_EQ(0, Import(path));
    EXPECT_EQ(2u, Strokes().size());
    EXPECT_EQ(1, m_doc->GetAudioFileCount());
}

TEST_F(CImportTest, AddingTheFileOnlyAddsNoStroke)
{
    m_options.m_assignMode = 0;
    WriteWave(m_dir / "f.wav", Recording(20 * Block, {{2 * Block, 6 * Block}}, 10000));
    EXPECT_EQ(0, Import(m_dir / "f.wav"));
    EXPECT_EQ(1, m_doc->GetAudioFileCount());
    EXPECT_TRUE(Strokes().empty());
}

namespace
{
// Builds a "sect" chunk with a 300-byte header followed by 44-byte records, all numbers
// little-endian and fields not written left at zero. The stated count is separate from the number
// of records, so a test can claim more than the chunk holds.
WavBytes::Bytes SectChunk(int32_t fullScale, int stated, const std::vector<std::array<int32_t, 6>>& records,
                          bool looped)
{
    WavBytes::Bytes payload(300, 0);
    auto put32 = [&](size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            payload[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put32(2, fullScale);
    put32(148, 4410);
    put32(152, 8820);
    payload[298] = static_cast<uint8_t>(stated);
    payload[299] = static_cast<uint8_t>(stated >> 8);
    for (const auto& r : records)
    {
        const size_t at = payload.size();
        // The payload has to grow before put32 is called, since put32 writes by index and does not
        // extend it.
        payload.resize(at + 44, 0);
        put32(at, r[0]);
        put32(at + 4, r[1]);
        put32(at + 8, r[2]);
        put32(at + 12, r[3]);
        put32(at + 16, r[4]);
        put32(at + 32, r[5]);
        payload[at + 40] = looped ? 1 : 0;
    }
    return WavBytes::Chunk("sect", payload);
}
} // namespace

TEST_F(CImportTest, SectionRecordsBecomeStrokes)
{
    const int frames = 20000;
    const WavBytes::SFormat format(1, 1, Rate, 16);
    // The chunk claims five records but holds two; the second ends beyond the file.
    const auto sect = SectChunk(1000, 5, {{5000, 6000, 6500, 8000, 9000, 500}, {10000, 0, 0, 0, 30000, 250}}, true);
    WavBytes::WriteFile(m_dir / "s.wav",
                        WavBytes::Form("RIFF", "WAVE",
                                       WavBytes::Chunk("fmt ", WavBytes::FmtPayload(format)) + sect +
                                           WavBytes::Chunk("data", WavBytes::Pcm16(std::vector<int>(frames, 100)))));
    m_options.m_importerType = 2;
    ASSERT_EQ(0, Import(m_dir / "s.wav"));
    const auto strokes = Strokes();
    ASSERT_EQ(1u, strokes.size());
    const CCommonStroke* k = strokes[0];
    // The lead here is 0.05 s, or 2205 frames, so the stroke begins at 2795; the level scan uses
    // 0.1 s.
    EXPECT_DOUBLE_EQ(5000 - Rate * 0.05, k->m_begin);
    EXPECT_DOUBLE_EQ(5000, k->m_start);
    EXPECT_DOUBLE_EQ(9000, k->m_end);
    EXPECT_TRUE(k->m_loopEnabled);
    EXPECT_DOUBLE_EQ(6000, k->m_loopStart);
    // Lengths come from differences within the record: the loop runs from 6000 to 8000, which is
    // 2000 frames, and the crossfade from 6500 to 8000, which is 1500.
    EXPECT_DOUBLE_EQ(2000, k->m_loopLengthLong);
    EXPECT_DOUBLE_EQ(1500, k->m_loopXFadeLengthLong);
    EXPECT_FLOAT_EQ(0.15f, k->m_loopDecay);
    // The peak is the record's last value over the chunk's full scale: 500 / 1000.
    EXPECT_FLOAT_EQ(0.5f, k->m_regionPeak);
    ASSERT_FALSE(m_progress.texts.empty());
    // The bad count and the record past the end do not fail the import. It returns 0 with the
    // usable stroke, and the damage is reported only as progress text.
    EXPECT_EQ("WARNING: SECT-data seems corrupt", m_progress.texts.back());
    EXPECT_EQ(100, m_progress.percents.back());
}

// Adds files through CAudioFileAdder, which checks the list and reports progress over several
// files. Tone writes a file with one sound and returns its path; a subfolder in the name must
// exist already.
class CAdderTest : public CImportTest
{
  protected:
    int Add(const std::vector<std::string>& paths)
    {
        wxArrayString files;
        for (const auto& p : paths)
            files.Add(p);
        CAudioFileAdder adder(m_options, &m_progress, &m_notifier);
        return adder.AddFiles(files, *m_doc);
    }
    std::string Tone(const std::string& name)
    {
        const std::string path = m_dir / name;
        WriteWave(path, Recording(10 * Block, {{Block, 4 * Block}}, 10000));
        return path;
    }
};

TEST_F(CAdderTest, DuplicateKeysAreListedOnce)
{
    m_options.m_useFileName = 1;
    m_options.m_importerType = 3;
    std::filesystem::create_directory(m_dir / "b");
    // The warning does not stop the import: C4.wav is added, and the second C4 then fails with 7,
    // which becomes the result of the whole call.
    const int result = Add({Tone("C4.wav"), Tone("b/C4.wav"), Tone("D4.wav")});
    ASSERT_EQ(1u, m_notifier.infos.size());
    EXPECT_EQ("Input file duplicates|Input file duplicates was found for zone: C4 (2 files).\n\nSamples will not be "
              "added from the duplicates.",
              m_notifier.infos[0]);
    EXPECT_EQ(7, result) << "the document refuses the second stroke on C4";

    m_notifier.infos.clear();
    m_options.m_assignMode = 0;
    Add({Tone("E4.wav"), Tone("b/E4.wav")});
    EXPECT_TRUE(m_notifier.infos.empty()) << "adding files only never warns";
}

TEST_F(CAdderTest, FileCheckFailures)
{
    m_options.m_importerType = 3;
    WavBytes::WriteFile(m_dir / "x.aiff", {1, 2, 3});
    // A file that is not a WAV fails with the same code as a missing one, but shows no message;
    // only the file that cannot be opened reports an error.
    EXPECT_EQ(5, Add({m_dir / "x.aiff"}));
    EXPECT_TRUE(m_notifier.errors.empty());
    EXPECT_EQ(5, Add({m_dir / "gone.wav"}));
    ASSERT_EQ(1u, m_notifier.errors.size());
    EXPECT_EQ(wxString("Unable to open audio file|Unable to open ") + (m_dir / "gone.wav") + ".", m_notifier.errors[0]);
    // A failure first and successes after: the failure's code.
    EXPECT_EQ(5, Add({m_dir / "x.aiff", Tone("a.wav"), Tone("b.wav")}));
}

TEST_F(CAdderTest, CancelStopsBetweenFiles)
{
    m_options.m_importerType = 3;
    m_options.m_interval = 2;
    m_progress.cancelAtCall = 3; // 0 %, then after the first and the second file
    EXPECT_EQ(10, Add({Tone("1.wav"), Tone("2.wav"), Tone("3.wav"), Tone("4.wav")}));
    // The two files finished before the stop remain in the project; cancelling does not undo them.
    EXPECT_EQ(2, m_doc->GetAudioFileCount());
}

TEST_F(CAdderTest, FolderImportIgnoresTheExtensionsCase)
{
    m_options.m_importerType = 3;
    std::filesystem::create_directory(m_dir / "f");
    CAudioFileAdder adder(m_options, &m_progress, &m_notifier);
    // A folder without any WAV file gives a code of its own, 4. The text file written below must
    // likewise be passed over without causing a failure.
    EXPECT_EQ(4, adder.AddFolder(m_dir / "f", *m_doc));
    Tone("f/low.wav");
    Tone("f/UP.WAV");
    WavBytes::WriteFile(m_dir / "f/notes.txt", {1});
    EXPECT_EQ(0, adder.AddFolder(m_dir / "f", *m_doc));
    EXPECT_EQ(2, m_doc->GetAudioFileCount());
}

// A save right after an import, before anyone updated the structure, writes a project that opens
// again with the strokes the import cut.
TEST_F(CImportTest, ASaveRightAfterAnImportOpensAgain)
{
    WriteWave(m_dir / "two.wav", Recording(40 * Block, {{2 * Block, 6 * Block}, {9 * Block, 13 * Block}}, 10000));
    ASSERT_EQ(0, Import(m_dir / "two.wav"));
    // The positions are copied as plain numbers because opening the project replaces its strokes,
    // after which pointers taken before would be invalid.
    std::vector<double> starts;
    for (const CCommonStroke* stroke : Strokes())
        starts.push_back(stroke->m_start);
    ASSERT_TRUE(m_doc->Save(m_dir / "p.voiproj", true)) << m_doc->GetLastErrorText();
    ASSERT_TRUE(m_doc->Open(m_dir / "p.voiproj")) << m_doc->GetLastErrorText();
    std::vector<double> opened;
    for (const CCommonStroke* stroke : Strokes())
        opened.push_back(stroke->m_start);
    EXPECT_EQ(starts, opened);
    EXPECT_EQ(1, m_doc->GetAudioFileCount());
}
