// The encoder over the process's real stroke access: WAVE file, stroke cache, stroke proxy.
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeProgress.h"
#include "Encode/EncodeVOInstrument.h"
#include "EncodeFixture.h"
#include "Model/CommonZone.h"
#include "Model/Stroke/StrokeCache.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{
// A 16-bit stereo WAVE file at 44,100 Hz holding a decaying tone.
void WriteTone(const std::string& path, int frames)
{
    // Samples are interleaved: the left and right value of frame 0, then those of frame 1, and so
    // on.
    std::vector<int> values;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // The left channel is 220 Hz and the right 330 Hz. The peak stays below 0.6 * 32767,
            // about 19660, so the cast to 16 bits cannot overflow. By frame 20000 the level has
            // fallen to 0.6 / e, about 0.22.
            const double x = 0.6 * std::exp(-i / 20000.0) * std::sin(2 * M_PI * (c ? 330.0 : 220.0) * i / 44100.0);
            values.push_back(static_cast<int16_t>(std::lround(x * 32767)));
        }
    WavBytes::WriteFile(path, WavBytes::Wave({1, 2, 44100, 16}, WavBytes::Pcm16(values)));
}
} // namespace

TEST(StrokeAudioEncode, InstrumentFromARecordingDecodes)
{
    CTempDir dir;
    const std::string wave = dir / "tone.wav";
    WriteTone(wave, 30000);
    CAppConstants::Create();
    // Passing null selects the real audio access in place of a fake. It is set before the stroke
    // cache and the document are created.
    SetAudioAccess(nullptr);
    CStrokeCache::Create();
    CProjectDoc::Create();
    CProjectDoc* doc = CProjectDoc::Get();
    const int file = doc->AddAudioFile(CAudioFile(wxString(wave)), true);
    // The stroke sits on key 57 and its 30000 frames cover the whole recording. A return of 0
    // means it was added.
    ASSERT_EQ(0, doc->AddStroke(file, 0.6f, 57, 0, 0, 30000, -1, -1, -1, -1, true, 0, false));
    doc->UpdateStructure();

    const CEncodeFileNames names(dir.Path().string(), dir / "tone.voiproj", true);
    CFakeReport report;
    wxArrayString written;
    int result = 0;
    {
        // No audio source is set, so the driver reads through the real stroke cache. The scope
        // ends the driver and its progress before the file is examined.
        CEncodeVOInstrument driver(names, *doc, 0, 0);
        Ostrel::Codec::SKeyMap keyMap;
        CEncodeProgress progress(report);
        result = driver.Generate(Ostrel::Codec::SHeaderInfo{228, 136, 0}, keyMap, Ostrel::Codec::SParamInfo{},
                                 Ostrel::Codec::SStyleInfo{}, written, progress);
    }
    EXPECT_EQ(result, EncodeOk) << CEncodeVO::GetResultText(result);
    ASSERT_EQ(written.size(), 1u);

    const auto payload = ExpectEncoderContainer(names.GetInstrumentFileName().ToStdString(), "vsmp");
    std::vector<std::string> errors;
    const auto blocks = SampleBlockReader::SplitBlocks(payload, errors);
    EXPECT_EQ(Tags(blocks), (std::vector<std::string>{"VOS", "hdr", "map", "stk", "sty"}));
    ASSERT_EQ(blocks.size(), 5u);
    // Blocks 0 to 2 are VOS, hdr and map, so the one sample is block 3.
    const auto sample = SampleBlockReader::DecodeSample(payload, blocks[3].m_offset);
    EXPECT_TRUE(sample.m_errors.empty()) << ::testing::PrintToString(sample.m_errors);
    EXPECT_EQ(sample.m_channels, 2);
    EXPECT_EQ(sample.m_rate, 35002); // the proxy renders at the instrument's output rate
    EXPECT_EQ(sample.m_zone, 57);
    EXPECT_NE(sample.m_loopWord, sample.m_endWord) << "a new stroke loops";
    // Sound, not silence: the decoded peak reaches the coded full scale.
    int32_t peak = 0;
    for (int32_t v : sample.m_values)
        peak = std::max(peak, std::abs(v));
    EXPECT_GE(peak, 2000);

    // The document goes before the stroke cache, the reverse of the order in which they were
    // created.
    CProjectDoc::Destroy();
    CStrokeCache::Destroy();
}

using WavBytes::operator+;

namespace
{
// One kind of input file and the outcome the run must have for it.
struct SAudioCase
{
    const char* name;
    std::function<void(const std::string& path)> write; // null: no file at all
    int result;
    // Looked for anywhere in the detail, so it need not be the whole message. It is not used when
    // the run should succeed.
    const char* problem; // in the failure detail
};
} // namespace

// A stroke whose audio cannot be read fails the run naming its file and why; silence that a file
// really holds still encodes.
TEST(StrokeAudioEncode, UnreadableAudioFailsTheRunNamingTheFile)
{
    // Two zero values per frame for stereo: 30000 frames make 60000 values.
    auto silence = [](int frames) { return WavBytes::Pcm16(std::vector<int>(static_cast<size_t>(frames) * 2, 0)); };
    const SAudioCase cases[] = {
        {"missing file", nullptr, EncodeAudioUnreadable, "The file could not be opened."},
        {"unknown sub-format",
         [&](const std::string& path)
         {
             WavBytes::Bytes guid = WavBytes::SubFormatGuid(1);
             // Only the last byte of the 16-byte sub-format GUID is changed. The format code at
             // its start still says PCM, so the file is refused only if the whole GUID is
             // compared.
             guid[15] = 0;
             WavBytes::WriteFile(
                 path, WavBytes::Form("RIFF", "WAVE",
                                      WavBytes::Chunk("fmt ", WavBytes::ExtensibleFmtPayload(2, 16, 16, guid)) +
                                          WavBytes::Chunk("data", silence(30000))));
         },
         EncodeAudioUnreadable, "unsupported WAVE encoding (extensible format, sub-format"},
        {"not a wave file",
         [](const std::string& path) {
             // Three bytes are too few even for the 12-byte RIFF header.
             WavBytes::WriteFile(path, {'a', 'b', 'c'});
         },
         EncodeAudioUnreadable, "The file is not a WAVE file"},
        {"digital silence",
         [&](const std::string& path) {
             // Proper PCM with nothing but zeros. This keeps a failed read apart from real
             // silence, which must encode.
             WavBytes::WriteFile(path, WavBytes::Wave({1, 2, 44100, 16}, silence(30000)));
         },
         EncodeOk, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, cache and document, so sound read for one case cannot
        // serve the next.
        CTempDir dir;
        const std::string wave = dir / "take.wav";
        // Without a writer the path stays empty, which is the missing-file case.
        if (c.write)
            c.write(wave);
        CAppConstants::Create();
        SetAudioAccess(nullptr);
        CStrokeCache::Create();
        CProjectDoc::Create();
        CProjectDoc* doc = CProjectDoc::Get();
        const int file = doc->AddAudioFile(CAudioFile(wxString(wave), 44100), true);
        ASSERT_EQ(0, doc->AddStroke(file, 0.6f, 57, 0, 0, 30000, -1, -1, -1, -1, true, 0, false));
        // Kept to compare with the stroke the driver blames and the ID in the log.
        const int id = doc->GetLastGlobalStrokeID();
        doc->UpdateStructure();

        const CEncodeFileNames names(dir.Path().string(), dir / "take.voiproj", true);
        CFakeReport report;
        wxArrayString written;
        int result = 0;
        wxString detail;
        int failed = -1;
        {
            CEncodeVOInstrument driver(names, *doc, 0, 0);
            Ostrel::Codec::SKeyMap keyMap;
            CEncodeProgress progress(report);
            result = driver.Generate(Ostrel::Codec::SHeaderInfo{228, 136, 0}, keyMap, Ostrel::Codec::SParamInfo{},
                                     Ostrel::Codec::SStyleInfo{}, written, progress);
            // Copied out here because the driver ends with this scope.
            detail = driver.GetFailureDetail();
            failed = driver.GetFailedStrokeID();
        }
        EXPECT_EQ(c.result, result) << CEncodeVO::GetResultText(result);
        if (c.result == EncodeOk)
        {
            EXPECT_TRUE(detail.empty());
            EXPECT_EQ(1u, written.size());
        }
        else
        {
            EXPECT_EQ("Encoding failed: Unable to read audio", CEncodeVO::GetResultText(result));
            EXPECT_EQ(id, failed);
            // The detail gives the path first and the reason after it. The stroke itself is named
            // in the log by its ID.
            EXPECT_TRUE(detail.StartsWith("File " + wave + ": ")) << detail;
            EXPECT_NE(wxString::npos, detail.find(c.problem)) << detail;
            EXPECT_NE(std::string::npos, report.m_log.find("sample ID " + std::to_string(id))) << report.m_log;
            EXPECT_TRUE(written.empty());
            EXPECT_FALSE(std::filesystem::exists(names.GetInstrumentFileName().ToStdString()));
        }
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
    }
}

namespace
{
// The process's document over the real audio access and stroke cache, for one test.
struct SProcessDocument
{
    SProcessDocument()
    {
        CAppConstants::Create();
        SetAudioAccess(nullptr);
        CStrokeCache::Create();
        CProjectDoc::Create();
    }
    ~SProcessDocument()
    {
        // The reverse of creation: the document goes first, while the stroke cache still exists.
        CProjectDoc::Destroy();
        CStrokeCache::Destroy();
    }
};
} // namespace

// The instrument file holds the same bytes whether the strokes are read in blocks, as the encoder
// reads them, or one position at a time: long and short loops, every crossfade shape.
TEST(StrokeAudioEncode, InstrumentBytesDoNotDependOnHowTheStrokesAreRead)
{
    CTempDir dir;
    const std::string wave = dir / "tone.wav";
    WriteTone(wave, 60000);
    // Declared after the temporary folder, so the document and cache are gone before the folder
    // and its WAVE file are deleted.
    const SProcessDocument process;
    CProjectDoc* doc = CProjectDoc::Get();
    const int file = doc->AddAudioFile(CAudioFile(wxString(wave)), true);
    // Four strokes on keys 57 to 60 with different starts and ends, for example 1000 and 45000 for
    // the second, so the block reads begin at different places in the file.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(
            0, doc->AddStroke(file, 0.6f, 57 + i, 0, 1000.0 * i, 40000 + 5000.0 * i, -1, -1, -1, -1, true, 0, false));
    // Counts over the zones together, giving the four strokes shapes 0 to 3.
    int shape = 0;
    for (CCommonZone* zone : doc->m_zones)
        for (CCommonStroke* stroke : zone->m_strokes)
        {
            // A long loop with each crossfade shape, then a short one.
            stroke->SetLoopEnabled(true);
            // True for the last stroke alone; the three before it keep the long loop.
            stroke->SetShortLoopEnabled(shape == 3);
            // The start and the lengths are fractions of a frame on purpose. The sound then falls
            // between stored frames, and both ways of reading must arrive at the same values
            // there. For a stroke starting at 1000 the loop starts at 16000.37.
            stroke->SetLoopStart(stroke->m_start + 15000.37);
            stroke->SetLoopLengthLong(6000.5);
            stroke->SetLoopLengthShort(2004.25);
            stroke->SetLoopXFadeShort(20);
            stroke->SetLoopXFadeLengthLong(1500);
            // The count moves on in the last step, so the short-loop test above sees the same
            // number as the shape set here.
            stroke->SetLoopXFModeLong(shape++);
        }
    doc->UpdateStructure();
    // Encodes the document to the same path each time and returns the file's bytes. A null source
    // leaves the driver with its own, which reads in blocks.
    auto encode = [&](IEncodeAudioSource* source)
    {
        const CEncodeFileNames names(dir.Path().string(), dir / "tone.voiproj", true);
        CFakeReport report;
        wxArrayString written;
        CEncodeVOInstrument driver(names, *doc, 0, 0);
        // Without force the second run would find the first run's file up to date, write nothing
        // and hand back the same bytes, and the comparison would prove nothing.
        driver.SetForce(true);
        if (source)
            driver.SetAudioSource(source);
        Ostrel::Codec::SKeyMap keyMap;
        CEncodeProgress progress(report);
        const int result = driver.Generate(Ostrel::Codec::SHeaderInfo{228, 136, 0}, keyMap, Ostrel::Codec::SParamInfo{},
                                           Ostrel::Codec::SStyleInfo{}, written, progress);
        EXPECT_EQ(EncodeOk, result) << CEncodeVO::GetResultText(result) << " " << report.m_log;
        return ReadBytes(names.GetInstrumentFileName().ToStdString());
    };
    const std::vector<uint8_t> blocks = encode(nullptr);
    const std::vector<uint8_t> positions = encode(&GetStrokeCacheAudioSourcePerPosition());
    // Guards the comparison: two empty or tiny files would also be equal.
    ASSERT_GT(blocks.size(), 10000u);
    EXPECT_TRUE(blocks == positions);
}
