/*
 * Follows old project files on their way into the current model. CLegacyProjectDoc::Load reads a
 * file of version 5 or 9 into its own structures, and ConvertLegacy then carries these into the
 * CProjectDoc singleton, whose zones, default instrument and map are inspected. The texts are
 * built in code and written to a temporary folder by the fixture. Load has to succeed before
 * ConvertLegacy is called, and the document has to exist by then. Refused input is told apart by
 * the number from GetLastError: 2, 4 or 7.
 */
#include "Model/ProjectFile/LegacyProjectDoc.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include "common/NoAudioAccess.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Gives one version 5 stroke block. The reader takes keys in a fixed order, so a key added here
// has to go in at its own place and not at the end. There is no stop key, which the conversion has
// to make up for.
std::string Stroke5(int id, double begin, double loopStart, double loopLength, double fraction)
{
    std::ostringstream f;
    f << "common_stroke {\nm_globalID = " << id << "\nm_fileID = 1\nm_strokeType = 0\nm_isEnabled = 1\n"
      << "m_strength = -300\nm_relStrength = 100\nm_relTop = 200\nm_begin = " << begin << "\nm_end = 9000\n"
      << "m_start = " << begin << "\nm_normalize = 1\nm_detune = 4\nm_loopEnabled = 1\nm_loopStart = " << loopStart
      << "\nm_loopLength = " << loopLength << "\nm_loopDecayEnabled = 0\nm_loopDecay = 1.5\nm_loopDetune = 2\n"
      << "m_loopXFade = 10\nm_loopCycle = 0\nm_loopFract = " << fraction << "\nm_modifyDate = 5\n}\n";
    return f.str();
}

// strokeCount has to match the number of blocks in strokes, as it is written both as the size of
// the note and as the stroke id counter. Both audio files have a sample rate of -1, so the rate
// has to come from the audio access. The instrument lists stroke 0 only, though the note can hold
// more.
std::string Version5(const std::string& strokes, int strokeCount)
{
    std::ostringstream f;
    f << "QuorvexProject {\nm_fileFormatVersion = 5\ndocument {\nm_notes.size = 1\nm_instruments.size = 1\n"
      << "m_audioFiles.size = 2\nm_maxAudioFileID = 2\nm_maxGlobalStrokeID = " << strokeCount << "\n"
      << "m_maxStrength = 0\nm_minStrength = -300\nm_modifyDate = 5\n}\n"
      << "audio_file {\nm_id = 1\nm_fullName = a.wav\nm_sampleRate = -1\nm_isEnabled = 1\nm_modifyDate = 5\n}\n"
      << "audio_file {\nm_id = 2\nm_fullName = ./a.wav\nm_sampleRate = -1\nm_isEnabled = 0\nm_modifyDate = 5\n}\n"
      << "common_note {\nm_no = 60\nm_isEnabled = 1\nm_strokes.size = " << strokeCount << "\nm_modifyDate = 5\n"
      << strokes << "}\n"
      << "instrument {\nm_id = 0\nm_name = Old\nm_zones.size = 1\nm_modifyDate = 5\n"
      << "instrument_note {\nm_id = 60\nm_isChosen = 1\nm_strokes.size = 1\nm_modifyDate = 5\n"
      << "instrument_stroke {\nm_id = 0\nm_isChosen = 1\nm_modifyDate = 5\n}\n}\n}\n}\n";
    return f.str();
}

// The backslash in the audio name, the top note 55 (not 48 + 2) and 65535, the largest 16-bit
// number, each serve a check in the version 9 test.
std::string Version9()
{
    return "QuorvexProject {\nm_fileFormatVersion = 9\ndocument {\nm_zones.size = 1\nm_instruments.size = 0\n"
           "m_audioFiles.size = 1\nm_notes.size = 1\nm_maxAudioFileID = 1\nm_maxGlobalStrokeID = 1\n"
           "m_maxStrength = 0\nm_minStrength = 0\nm_modifyDate = 5\nm_gain = 0.5\nm_detune = -7\n}\n"
           "audio_file {\nm_id = 1\nm_fullName = wav\\b.wav\nm_sampleRate = 44100\nm_isEnabled = 1\n"
           "m_modifyDate = 5\n}\n"
           "common_zone {\nm_no = 48\nm_isEnabled = 0\nm_strokes.size = 1\nm_modifyDate = 5\nm_mapTopNote = 55\n"
           "common_stroke {\nm_globalID = 0\nm_fileID = 1\nm_strokeType = 2\nm_isEnabled = 1\nm_strength = 0\n"
           "m_relStrength = 5\nm_relStrengthEdited = 1\nm_relStrengthTop = 65535\nm_relStrengthTopEdited = 1\n"
           "m_begin = 10\nm_end = 5000\nm_start = 20\nm_stop = 4000\nm_gain = 1.25\nm_detune = 3\n"
           "m_loopEnabled = 1\nm_loopStart = 100\nm_loopLength = 1000\nm_loopDecayEnabled = 1\nm_loopDecay = 2\n"
           "m_loopDetune = 1\nm_loopXFade = 15\nm_loopCycle = 1\nm_loopLengthAdjust = 12\nm_release = 0.25\n"
           "m_fadeIn = 1\nm_fadeOut = 2\nm_modifyDate = 5\n}\n}\n"
           "note_info {\nm_no = 48\nm_gain = 0.75\nm_detune = 9\nm_modifyDate = 5\n}\n}\n";
}

// Gives each test a new document singleton, its own folder and an audio access that answers in
// place of real recordings.
class CLegacyTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        SetAudioAccess(&m_audio);
        CProjectDoc::Create();
    }
    // Undoes SetUp backwards: the document goes while the audio access is still set, and the
    // pointer is cleared because m_audio dies with the fixture.
    void TearDown() override
    {
        CProjectDoc::Destroy();
        SetAudioAccess(nullptr);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir / name;
        // The stream is a temporary, closed at the end of this statement, so the text is complete
        // on disk before a reader gets the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reports 48000, unlike the 44100 in the version 9 text, so a check can tell which of the two
    // a stroke took.
    CNoAudioAccess m_audio{true, 48000, 1000};
    CTempDir m_dir;
};
} // namespace

TEST_F(CLegacyTest, Version5ConvertsIntoTheDefaultInstrument)
{
    Write("a.wav", "stands in for a recording; the fake audio access answers its header");
    const std::string path =
        Write("v5.voiproj", Version5(Stroke5(0, 100, 50, 1000, 0.5) + Stroke5(1, 0, 10, 2000, 0), 2));
    CLegacyProjectDoc legacy;
    ASSERT_TRUE(legacy.Load(path)) << legacy.GetLastError();
    // The file says -1, so Load itself has already put in the rate of the fake, before any
    // conversion.
    EXPECT_EQ(48000, legacy.m_zones[0].m_strokes[0].m_sampleRate);
    CProjectDoc& doc = *CProjectDoc::Get();
    ASSERT_TRUE(ConvertLegacy(doc, legacy));

    ASSERT_EQ(1, doc.GetZoneCount());
    const CCommonZone* zone = doc.GetZone(0);
    EXPECT_EQ(60, zone->m_no);
    ASSERT_EQ(2, zone->GetStrokeCount());
    const CCommonStroke* first = zone->GetStroke(0);
    // Region begin 100 plus the stored loop start 50 gives 150.
    EXPECT_DOUBLE_EQ(150.0, first->m_loopStart) << "the oldest format kept loop starts relative to the region";
    EXPECT_DOUBLE_EQ(0.0, first->m_loopLengthAdjustShort) << "0.866 cents, truncated";
    // The old crossfade is a percentage of the loop length: 10 percent of 1000 is 100.
    EXPECT_DOUBLE_EQ(100.0, first->m_loopXFadeLengthLong);
    EXPECT_DOUBLE_EQ(9000.0, first->m_stop) << "no stop key: the stop is the end";
    EXPECT_DOUBLE_EQ(-1.0, first->m_pitch);
    EXPECT_EQ(48000, first->m_fileSampleRate);
    EXPECT_TRUE(first->IsModifiedFlag());

    // Two legacy audio files naming the same file: one audio file, two map records.
    EXPECT_EQ(1, doc.GetAudioFileCount());
    const CMapInfo* map = doc.FindInstrument(0)->GetMap(0);
    EXPECT_EQ(2, map->GetFileCount());
    const CMapZone* mapZone = map->FindZone(60);
    ASSERT_NE(nullptr, mapZone);
    // Version 5 has no top note, so the map zone gets its key plus two: 60 + 2 = 62.
    EXPECT_EQ(62, mapZone->m_topNote);
    EXPECT_EQ(2, mapZone->GetStrokeCount());
    EXPECT_EQ(200, mapZone->FindStroke(0)->m_relStrengthTop);
    EXPECT_DOUBLE_EQ(1.0, mapZone->FindStroke(0)->m_gain);
    // Both strokes of the key arrive here, although the instrument in the file lists only stroke
    // 0.
    EXPECT_EQ(2, doc.FindInstrument(0)->FindZone(60)->GetStrokeCount());
    // The whole-file stroke of the audio file took the next id.
    EXPECT_EQ(3, doc.m_maxGlobalStrokeID);
}

TEST_F(CLegacyTest, Version9CarriesMapSettingsAndStrokeValues)
{
    CLegacyProjectDoc legacy;
    ASSERT_TRUE(legacy.Load(Write("v9.voiproj", Version9())));
    CProjectDoc& doc = *CProjectDoc::Get();
    ASSERT_TRUE(ConvertLegacy(doc, legacy));
    EXPECT_EQ(wxString(m_dir / "wav/b.wav"), doc.GetAudioFile(0)->m_fullName);
    const CCommonStroke* k = doc.GetZone(0)->GetStroke(0);
    // 15 percent of the loop length 1000.
    EXPECT_DOUBLE_EQ(150.0, k->m_loopXFadeLengthLong);
    EXPECT_DOUBLE_EQ(12.0, k->m_loopLengthAdjustShort);
    EXPECT_DOUBLE_EQ(4000.0, k->m_stop);
    EXPECT_FLOAT_EQ(0.25f, k->m_release);
    // The old m_fadeIn of 1 comes out as a length of 1000, so the number is not carried over as it
    // stands.
    EXPECT_FLOAT_EQ(1000.0f, k->m_fadeInLength);
    // A rate given in the file wins over the 48000 of the audio access.
    EXPECT_EQ(44100, k->m_fileSampleRate);
    const CMapInfo* map = doc.FindInstrument(0)->GetMap(0);
    EXPECT_DOUBLE_EQ(0.5, map->m_gain);
    EXPECT_EQ(-7, map->m_detune);
    EXPECT_EQ(9, map->FindNoteInfo(48)->m_detune);
    EXPECT_NEAR(0.75, map->FindNoteInfo(48)->m_gain, 1e-6);
    const CMapZone* zone = map->FindZone(48);
    EXPECT_EQ(55, zone->m_topNote);
    EXPECT_FALSE(zone->m_isEnabled);
    EXPECT_EQ(65535, zone->FindStroke(0)->m_relStrengthTop);
    EXPECT_TRUE(zone->FindStroke(0)->m_relStrengthEdited);
    EXPECT_NEAR(1.25, zone->FindStroke(0)->m_gain, 1e-6);
}

TEST_F(CLegacyTest, OtherVersionsAndBrokenFilesAreRefused)
{
    struct SCase
    {
        const char* name;
        std::string text;
        int error;
    };
    // Half the text ends inside the project block, so the reader runs out of lines while it still
    // expects keys.
    std::string truncated = Version9();
    truncated.resize(truncated.size() / 2);
    // Both version texts stop right after the version line. That they give 7 and not the parse
    // error 4 shows that the version is judged before the document block is asked for. The last
    // case opens the document block with m_instruments.size, where version 9 has m_zones.size
    // first.
    const SCase cases[] = {
        {"version 7", "QuorvexProject {\nm_fileFormatVersion = 7\n", 7},
        {"version 27", "QuorvexProject {\nm_fileFormatVersion = 27\n", 7},
        {"truncated", truncated, 4},
        {"key out of order", "QuorvexProject {\nm_fileFormatVersion = 9\ndocument {\nm_instruments.size = 0\n", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that an error code cannot be left over from the case
        // before.
        CLegacyProjectDoc legacy;
        EXPECT_FALSE(legacy.Load(Write("bad.voiproj", c.text)));
        EXPECT_EQ(c.error, legacy.GetLastError());
    }
    CLegacyProjectDoc missing;
    EXPECT_FALSE(missing.Load(m_dir / "none.voiproj"));
    EXPECT_EQ(2, missing.GetLastError());
}
