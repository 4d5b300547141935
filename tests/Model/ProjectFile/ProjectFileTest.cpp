/*
 * Tests whole project files through CProjectDoc::Save and Open and the path helpers of
 * ProjectFile. A project is built in memory, saved, sometimes altered as text and opened again,
 * after which the document or the bytes are compared. Files of older versions are put together as
 * text, each with the keys its version had, to check how their values are converted. Opening
 * checks the content as well as the syntax, and a refused file leaves the open project as it was;
 * saving keeps to the same rules, so a document that could not be opened again is not written.
 */
#include "Model/ProjectFile/ProjectFile.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include "Model/ProjectFile/FileBytes.h"
#include "common/NoAudioAccess.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// Holds a document singleton, a temporary folder and an audio access that answers for recordings
// which are not on disk.
class CProjectFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the document is created, so that the document does not meet an empty audio
        // access.
        SetAudioAccess(&m_audio);
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
    }
    // The document is destroyed while the audio access is still set; the pointer is then cleared,
    // as m_audio ends with the fixture.
    void TearDown() override
    {
        CProjectDoc::Destroy();
        SetAudioAccess(nullptr);
    }

    // Two zones with strokes of one audio file, mirrored by the default instrument and its map.
    void BuildProject(const wxString& audioPath) { BuildProject(*m_doc, audioPath); }
    // Static, so that it can fill any document. The round trip test uses it twice, for the
    // document it saves and for a reference to compare with. Several tests search the saved text
    // for numbers set here, so a changed value has to be changed there too.
    static void BuildProject(CProjectDoc& doc, const wxString& audioPath)
    {
        // A static function has no fixture object, so this local pointer stands for the document
        // passed in, under the name of the member.
        CProjectDoc* m_doc = &doc;
        // What follows takes instrument 0 and its map 0 as present, so they must exist without
        // being made here.
        m_doc->Reset(false);
        CAudioFile* file = m_doc->m_audioFiles.Emplace(audioPath, 44100);
        file->m_id = 1;
        file->m_modifyDate = 1000;
        m_doc->m_maxAudioFileID = 1;
        // Counts strokes over both zones and ends at 4, the next free id, as the ids are 0 to 3.
        int nextID = 0;
        for (int key : {60, 64})
        {
            // The three zones describe one key from three sides: the common zone holds the audio
            // region, the instrument zone the choice of strokes and the map zone gain and
            // strength. Their strokes are tied together by the same m_globalID, and a file where
            // an id has no common stroke is refused.
            CCommonZone zone;
            zone.m_no = key;
            CInstrumentZone instrumentZone;
            instrumentZone.m_no = key;
            CMapZone mapZone;
            mapZone.m_no = key;
            mapZone.m_topNote = key + 2;
            for (int layer = 0; layer < 2; ++layer)
            {
                CCommonStroke* stroke = zone.m_strokes.Emplace();
                // The increment comes before the positions are worked out. The first stroke has id
                // 0 but begins at 100 * 1 = 100 and ends at 5100.25; the last has id 3 and begins
                // at 400.
                stroke->m_globalID = nextID++;
                stroke->m_fileID = 1;
                stroke->m_begin = 100.0 * nextID;
                stroke->m_end = stroke->m_begin + 5000.25;
                stroke->m_start = stroke->m_begin + 1;
                stroke->m_startSecondary = stroke->m_begin + 80;
                stroke->m_stop = stroke->m_end - 1;
                // Fractions such as .625 and .25 have an exact form both in binary and in six
                // decimals, so writing them loses nothing.
                stroke->m_pitch = 261.625 + layer;
                stroke->m_strength = -6000 * layer;
                // Only the first layer of each key is looped, so both values of the flag take part
                // in the round trip.
                stroke->m_loopEnabled = layer == 0;
                stroke->m_loopStart = stroke->m_begin + 2000;
                stroke->m_loopLengthLong = 1234.5;
                stroke->m_loopDecay = 2.5f;
                stroke->m_fadeOutLength = 300;
                // Dates are stored in 32 bits; these stay below 2147483647 and come back
                // unchanged.
                stroke->m_modifyDate = 1700000000 + nextID;
                CInstrumentStroke* instrumentStroke = instrumentZone.m_strokes.Emplace();
                instrumentStroke->m_globalID = stroke->m_globalID;
                CMapStroke* mapStroke = mapZone.m_strokes.Emplace();
                mapStroke->m_globalID = stroke->m_globalID;
                mapStroke->m_gain = 0.5 + layer;
                // Above 32767 on purpose: written as a signed 16-bit number it would come out
                // negative.
                mapStroke->m_relStrength = static_cast<uint16_t>(40000 + layer);
            }
            m_doc->AddZone(zone, instrumentZone, mapZone, false);
        }
        // One past the highest id in use, unlike m_maxAudioFileID, which is the highest id itself.
        m_doc->m_maxGlobalStrokeID = nextID;
        CInstrument* instrument = m_doc->GetInstrument(0);
        instrument->m_defaultParams->SetBufferSize(3);
        // A zero byte comes first, so a buffer treated as a terminated string would be lost. The
        // file shows these bytes as 00ab7f.
        instrument->m_defaultParams->m_buffer[0] = 0x00;
        instrument->m_defaultParams->m_buffer[1] = 0xAB;
        instrument->m_defaultParams->m_buffer[2] = 0x7F;
        instrument->m_sampLibAttrs->m_dynamics = 5;
        instrument->m_sampLibAttrs->m_vl3SlowAttackMode = 1;
        CMapInfo* map = instrument->GetMap(0);
        CMapAudioFile mapFile;
        // Has to be the id of the audio file added above.
        mapFile.m_id = 1;
        map->AddAudioFile(mapFile);
        // The other macro gains stay as they are; this one is what the key gain check in the round
        // trip test relies on.
        map->m_macroSpinCtrlVal[3] = 2.0;
        // Contains the separator of the file format, so the reader must split at the first one
        // only.
        map->m_name = "Map = one";
    }

    CNoAudioAccess m_audio{true, 44100, 1000};
    CProjectDoc* m_doc = nullptr;
    CTempDir m_dir;
};

// Floating-point positions are written with six decimals, hence the tolerance of 1e-6. Ids,
// strength and date are whole numbers and have to match exactly.
void ExpectSameStroke(const CCommonStroke& a, const CCommonStroke& b)
{
    EXPECT_EQ(a.m_globalID, b.m_globalID);
    EXPECT_EQ(a.m_fileID, b.m_fileID);
    EXPECT_EQ(a.m_strength, b.m_strength);
    EXPECT_NEAR(a.m_pitch, b.m_pitch, 1e-6);
    EXPECT_NEAR(a.m_begin, b.m_begin, 1e-6);
    EXPECT_NEAR(a.m_end, b.m_end, 1e-6);
    EXPECT_NEAR(a.m_start, b.m_start, 1e-6);
    EXPECT_NEAR(a.m_startSecondary, b.m_startSecondary, 1e-6);
    EXPECT_NEAR(a.m_stop, b.m_stop, 1e-6);
    EXPECT_EQ(a.m_loopEnabled, b.m_loopEnabled);
    EXPECT_NEAR(a.m_loopStart, b.m_loopStart, 1e-6);
    EXPECT_NEAR(a.m_loopLengthLong, b.m_loopLengthLong, 1e-6);
    EXPECT_FLOAT_EQ(a.m_loopDecay, b.m_loopDecay);
    EXPECT_FLOAT_EQ(a.m_fadeOutLength, b.m_fadeOutLength);
    EXPECT_EQ(a.m_modifyDate, b.m_modifyDate);
}
} // namespace

TEST_F(CProjectFileTest, RoundTripKeepsEveryRecord)
{
    const std::string audio = m_dir / "wav/take one.wav";
    BuildProject(audio);
    const std::string path = m_dir / "song.voiproj";
    ASSERT_TRUE(m_doc->Save(path, false)) << m_doc->GetLastErrorText();
    EXPECT_EQ(wxString(path), m_doc->GetPath());
    // Saving writes the name relative to the project folder, but must not change it in the
    // document.
    EXPECT_EQ(wxString(audio), m_doc->GetAudioFile(0)->m_fullName) << "names stay absolute in memory";

    // Starts from a new document, so that a value the reader missed cannot be there from before
    // the save.
    CProjectDoc::Destroy();
    CProjectDoc::Create();
    m_doc = CProjectDoc::Get();
    ASSERT_TRUE(m_doc->Open(path)) << m_doc->GetLastErrorText();
    // A second document beside the singleton, built by the same function, supplies the expected
    // values. It is never saved or opened, so it holds the numbers as they were before any
    // rounding in the file.
    CProjectDoc reference;
    BuildProject(reference, audio);
    CProjectDoc* expected = &reference;
    ASSERT_EQ(1, m_doc->GetAudioFileCount());
    EXPECT_EQ(wxString(audio), m_doc->GetAudioFile(0)->m_fullName);
    ASSERT_EQ(2, m_doc->GetZoneCount());
    EXPECT_EQ(4, m_doc->m_maxGlobalStrokeID);
    for (int z = 0; z < 2; ++z)
    {
        EXPECT_EQ(expected->GetZone(z)->m_no, m_doc->GetZone(z)->m_no);
        for (int s = 0; s < 2; ++s)
            ExpectSameStroke(*expected->GetZone(z)->m_strokes[static_cast<size_t>(s)],
                             *m_doc->GetZone(z)->m_strokes[static_cast<size_t>(s)]);
    }
    const CInstrument* instrument = m_doc->GetInstrument(0);
    // An assertion and not an expectation, since the next line reads inside the buffer.
    ASSERT_EQ(3, instrument->m_defaultParams->m_bufferSize);
    EXPECT_EQ(0xAB, instrument->m_defaultParams->m_buffer[1]);
    EXPECT_EQ(5, instrument->m_sampLibAttrs->m_dynamics);
    EXPECT_EQ(1, instrument->m_sampLibAttrs->m_vl3SlowAttackMode);
    const CMapInfo* map = instrument->GetMap(0);
    EXPECT_EQ("Map = one", map->m_name) << "a value containing '=' survives";
    EXPECT_DOUBLE_EQ(2.0, map->m_macroSpinCtrlVal[3]);
    EXPECT_DOUBLE_EQ(2.0, map->GetKeyGain(60)) << "key gains recomputed after reading";
    // The second layer of key 60: 40000 + 1.
    EXPECT_EQ(40001, map->GetZone(0)->m_strokes[1]->m_relStrength) << "16-bit value written unsigned";
    EXPECT_EQ(44100, m_doc->GetZone(0)->m_strokes[0]->m_fileSampleRate);
    // Opening recomputes values and resolves names, and none of this may count as a change by the
    // user.
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(CProjectFileTest, AudioPathsAreRelativeToTheProjectFolder)
{
    BuildProject(m_dir / "wav/a.wav");
    ASSERT_TRUE(m_doc->Save(m_dir / "p.voiproj", false));
    // The four leading spaces belong to the check: the audio_file block is two levels deep.
    EXPECT_NE(std::string::npos, ReadAll(m_dir / "p.voiproj").find("    m_fullName = wav/a.wav\n"));

    // The folder moves with its recordings; the project finds them again.
    std::filesystem::create_directory(m_dir / "moved");
    // Only the project file moves, and no recording is created in this test. The name is resolved
    // from the folder the project is opened in, so wav/a.wav becomes moved/wav/a.wav.
    std::filesystem::rename(m_dir / "p.voiproj", m_dir / "moved/p.voiproj");
    ASSERT_TRUE(m_doc->Open(m_dir / "moved/p.voiproj"));
    EXPECT_EQ(wxString(m_dir / "moved/wav/a.wav"), m_doc->GetAudioFile(0)->m_fullName);

    // Save As into another folder writes the names relative to the new place.
    ASSERT_TRUE(m_doc->Save(m_dir / "p2.voiproj", false));
    EXPECT_NE(std::string::npos, ReadAll(m_dir / "p2.voiproj").find("m_fullName = moved/wav/a.wav\n"));
}

// The folder is the second argument in both directions. Names are made whole with forward slashes
// and without ".." steps, an absolute name stays as it is, and a relative name may climb out of
// the folder, as from /y to /x/d.wav.
TEST_F(CProjectFileTest, WindowsSeparatorsAndRelativeNamesAreResolved)
{
    const wxString folder = m_dir.Path().string();
    EXPECT_EQ(folder + "/wav/a.wav", ProjectFile::AbsoluteAudioPath("wav\\a.wav", folder));
    EXPECT_EQ(folder + "/b.wav", ProjectFile::AbsoluteAudioPath("wav/../b.wav", folder));
    EXPECT_EQ("/abs/c.wav", ProjectFile::AbsoluteAudioPath("/abs/c.wav", folder));
    EXPECT_EQ("../x/d.wav", ProjectFile::RelativeAudioPath("/x/d.wav", "/y"));
}

// Fixes the whole layout for a project without audio: key order, indentation, number formats and
// block order. Readers expect keys in this order, so a change that fails here also concerns files
// already saved.
TEST_F(CProjectFileTest, ExactBytesOfASmallProject)
{
    // Unlike the false used in BuildProject, true leaves no instrument behind; the one added next
    // is the only one, as m_instruments.size = 1 shows.
    m_doc->Reset(true);
    // The 3 is the instrument type and returns in the file as m_type.
    CInstrument* instrument = m_doc->m_instruments.Emplace(3);
    instrument->m_id = 0;
    instrument->m_name = "Piano";
    instrument->m_modifyDate = 7;
    CMapInfo* map = instrument->m_maps.Emplace();
    // The name "Map" and the eight gains of 1.0 in the expected text are not set in this test;
    // they are the values of a cleared map.
    map->Clear();
    map->m_id = 0;
    map->m_gain = 1.5;
    map->m_detune = -3;
    CNoteInfo* note = map->m_notes.Emplace();
    note->m_no = 60;
    note->m_gain = 0.25;
    m_doc->m_maxStrength = 10;
    m_doc->m_minStrength = -10;
    // Needs more than 32 bits on purpose. Only the low half, 0x23456789, is stored, which is
    // 591751049 in decimal.
    m_doc->m_modifyDate = 0x1'2345'6789LL;
    ASSERT_TRUE(m_doc->Save(m_dir / "s.voiproj", false));
    const std::string expected = "QuorvexProject {\n"
                                 "  m_fileFormatVersion = 27\n"
                                 "  m_createdByProdName = Velloria\n"
                                 "  m_createdByProdVer = v2.28_b136\n"
                                 "  document {\n"
                                 "    m_zones.size = 0\n"
                                 "    m_instruments.size = 1\n"
                                 "    m_audioFiles.size = 0\n"
                                 "    m_maxAudioFileID = 0\n"
                                 "    m_maxGlobalStrokeID = 0\n"
                                 "    m_maxStrength = 10\n"
                                 "    m_minStrength = -10\n"
                                 "    m_modifyDate = 591751049\n"
                                 "  }\n"
                                 "  instrument {\n"
                                 "    m_id = 0\n"
                                 "    m_type = 3\n"
                                 "    m_name = Piano\n"
                                 "    m_revision = 0\n"
                                 "    m_zones.size = 0\n"
                                 "    m_maps.size = 1\n"
                                 "    m_modifyDate = 7\n"
                                 "    m_allocMode = 0\n"
                                 "    default_params {\n"
                                 "      m_bufferSize = 0\n"
                                 "      m_buffer = \n"
                                 "    }\n"
                                 "    samplib_attrs {\n"
                                 "      m_decay = 0\n"
                                 "      m_release = 0\n"
                                 "      m_monoMode = 0\n"
                                 "      m_dynamics = 0\n"
                                 "      m_velAmpl = 0\n"
                                 "      m_velTimbre = 0\n"
                                 "      m_octaveShift = 0\n"
                                 "      m_atkVelocityAmount = 0\n"
                                 "      m_vl3SlowAttackMode = 0\n"
                                 "    }\n"
                                 "    map_info {\n"
                                 "      m_id = 0\n"
                                 "      m_name = Map\n"
                                 "      m_gain = 1.500000\n"
                                 "      m_detune = -3\n"
                                 "      m_files.size = 0\n"
                                 "      m_notes.size = 1\n"
                                 "      m_zones.size = 0\n"
                                 "      m_modifyDate = 0\n"
                                 "      m_macroSpinCtrlVal[0] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[1] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[2] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[3] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[4] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[5] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[6] = 1.000000\n"
                                 "      m_macroSpinCtrlVal[7] = 1.000000\n"
                                 "      m_normalize = 0\n"
                                 "      note_info {\n"
                                 "        m_no = 60\n"
                                 "        m_gain = 0.250000\n"
                                 "        m_detune = 0\n"
                                 "        m_modifyDate = 0\n"
                                 "      }\n"
                                 "    }\n"
                                 "  }\n"
                                 "}\n";
    EXPECT_EQ(expected, ReadAll(m_dir / "s.voiproj"));
}

namespace
{
// A project file of an older version with one audio file, one zone of one stroke and one
// instrument with one map; `stroke`, `instrumentExtra` and `mapHead` carry the version's keys.
std::string OldProject(int version, const std::string& stroke, const std::string& instrumentHead,
                       const std::string& instrumentBlocks, const std::string& mapHead)
{
    // Lines are not indented, which the reader accepts. The pieces passed in go exactly where
    // their version has them, because keys are read in order: the stroke keys between m_strength
    // and m_modifyDate, for instance. The sizes in the heads have to match the fixed blocks: one
    // zone, one map, one file.
    std::ostringstream f;
    f << "QuorvexProject {\nm_fileFormatVersion = " << version << "\n";
    // The two lines about the creating program are present only in files newer than version 10.
    if (version > 10)
        f << "m_createdByProdName = Old\nm_createdByProdVer = v1\n";
    f << "document {\nm_zones.size = 1\nm_instruments.size = 1\nm_audioFiles.size = 1\nm_maxAudioFileID = 1\n"
         "m_maxGlobalStrokeID = 1\nm_maxStrength = 0\nm_minStrength = 0\nm_modifyDate = 5\n}\n"
         "audio_file {\nm_id = 1\nm_fullName = a.wav\nm_sampleRate = 44100\nm_modifyDate = 5\n}\n"
         "common_zone {\nm_no = 60\nm_strokes.size = 1\nm_modifyDate = 5\nm_mapTopNote = 62\n"
         "common_stroke {\nm_globalID = 0\nm_fileID = 1\nm_strokeType = 0\nm_strength = 0\n"
      << stroke << "m_modifyDate = 5\n}\n}\n"
      << "instrument {\nm_id = 0\nm_type = 0\nm_name = I\n"
      << instrumentHead << instrumentBlocks
      << "instrument_zone {\nm_no = 60\nm_strokes.size = 1\nm_modifyDate = 5\n"
         "instrument_stroke {\nm_globalID = 0\nm_modifyDate = 5\n}\n}\n"
         "map_info {\nm_id = 0\nm_name = M\n"
      << mapHead
      << "map_audiofile {\nm_id = 1\nm_isEnabled = 1\nm_modifyDate = 5\n}\n"
         "map_zone {\nm_no = 60\nm_isEnabled = 1\nm_topNote = 62\nm_strokes.size = 1\nm_modifyDate = 5\n"
         "map_stroke {\nm_globalID = 0\nm_isEnabled = 1\nm_gain = 1.0\nm_detune = 0\nm_relStrength = 1\n"
         "m_relStrengthEdited = 0\nm_relStrengthTop = 1\nm_relStrengthTopEdited = 0\nm_modifyDate = 5\n}\n}\n"
         "}\n}\n}\n";
    return f.str();
}

// Gives the keys of a map from m_gain onwards. The flags add the macro gains and m_normalize,
// which the version 12 file here lacks and the files from version 16 on have.
std::string MapHead(const std::string& gain, bool macros, bool normalize)
{
    std::string head = "m_gain = " + gain +
                       "\nm_detune = 0\nm_files.size = 1\nm_notes.size = 0\n"
                       "m_zones.size = 1\nm_modifyDate = 5\n";
    if (macros)
        for (int i = 0; i < 8; ++i)
            head += "m_macroSpinCtrlVal[" + std::to_string(i) + "] = 1.0\n";
    if (normalize)
        head += "m_normalize = 1\n";
    return head;
}
} // namespace

TEST_F(CProjectFileTest, Version16StrokeConvertsCrossfadePercentage)
{
    // Version 16 has m_loopXFadeLong and m_fadeIn where the current format has lengths, and no
    // m_startSecondary, m_pitch or m_shortLoopUsesPitch.
    const std::string stroke = "m_begin = 0\nm_end = 9000\nm_start = 10\nm_stop = 9000\nm_loopEnabled = 1\n"
                               "m_shortLoopEnabled = 1\nm_loopLengthShort = 100\nm_loopXFadeShort = 20\n"
                               "m_loopLengthAdjustShort = 1.5\nm_loopCyclesShort = 2\n"
                               "m_loopStart = 500\nm_loopLengthLong = 8000\nm_loopDecayEnabled = 0\n"
                               "m_loopDecay = 1.0\nm_loopDetune = 0\nm_loopXFadeLong = 25\nm_loopCycle = 0\n"
                               "m_loopXFModeLong = 1\nm_release = 0.5\nm_fadeIn = 3\nm_fadeOut = 4\n";
    // The buffer text 0aFf mixes upper and lower case; both have to be read as hex digits.
    WriteAll(m_dir / "v16.voiproj",
             OldProject(16, stroke, "m_revision = 4\nm_zones.size = 1\nm_maps.size = 1\nm_modifyDate = 5\n",
                        "default_params {\nm_bufferSize = 2\nm_buffer = 0aFf\n}\n", MapHead("1.0", true, true)));
    ASSERT_TRUE(m_doc->Open(m_dir / "v16.voiproj")) << m_doc->GetLastErrorText();
    const CCommonStroke* k = m_doc->GetZone(0)->m_strokes[0];
    // The crossfade is a percentage of the long loop: 25 percent of 8000 is 2000.
    EXPECT_DOUBLE_EQ(2000.0, k->m_loopXFadeLengthLong);
    EXPECT_EQ(1, k->m_loopXFModeLong);
    EXPECT_DOUBLE_EQ(10.0, k->m_startSecondary) << "before version 19 the secondary start is the start";
    EXPECT_DOUBLE_EQ(-1.0, k->m_pitch);
    EXPECT_FALSE(k->m_shortLoopUsesPitch);
    // The file has 3 and 4 for the fades, yet both lengths come out as 1000: the old numbers are
    // read past and not converted.
    EXPECT_FLOAT_EQ(1000.0f, k->m_fadeInLength);
    EXPECT_FLOAT_EQ(1000.0f, k->m_fadeOutLength);
    EXPECT_EQ(2, k->m_loopCyclesShort);
    const CInstrument* instrument = m_doc->GetInstrument(0);
    EXPECT_EQ(4, instrument->m_revision);
    EXPECT_EQ(0, instrument->m_allocMode);
    ASSERT_EQ(2, instrument->m_defaultParams->m_bufferSize);
    EXPECT_EQ(0xFF, instrument->m_defaultParams->m_buffer[1]);
    EXPECT_EQ(wxString(m_dir / "a.wav"), m_doc->GetAudioFile(0)->m_fullName);
    EXPECT_EQ(wxString("Old"), m_doc->GetCreatedByProdName());
}

TEST_F(CProjectFileTest, Version12SingleCycleKeys)
{
    // Here the short loop still has the names of a single cycle loop. Two length adjustments with
    // different values, -2.5 and 9, show which of them is kept.
    const std::string stroke = "m_begin = 0\nm_end = 9000\nm_start = 0\nm_stop = 9000\nm_loopEnabled = 1\n"
                               "m_singleCycleLoopEnabled = 1\nm_loopLengthSingleCycle = 168.5\n"
                               "m_loopXFadeSingleCycle = 30\nm_loopStartSingleCycle = 7\nm_loopLengthAdjust = -2.5\n"
                               "m_loopLengthAdjustSingleCycle = 9\n"
                               "m_loopStart = 500\nm_loopLength = 1000\nm_loopDecayEnabled = 0\n"
                               "m_loopDecay = 1.0\nm_loopDetune = 0\nm_loopXFade = 15\nm_loopCycle = 0\n"
                               "m_release = 0.5\nm_fadeIn = 3\nm_fadeOut = 4\n";
    WriteAll(m_dir / "v12.voiproj",
             OldProject(12, stroke, "m_revision = 1\nm_zones.size = 1\nm_maps.size = 1\nm_modifyDate = 5\n", "",
                        MapHead("1.0", false, false)));
    ASSERT_TRUE(m_doc->Open(m_dir / "v12.voiproj")) << m_doc->GetLastErrorText();
    const CCommonStroke* k = m_doc->GetZone(0)->m_strokes[0];
    EXPECT_TRUE(k->m_shortLoopEnabled);
    EXPECT_DOUBLE_EQ(168.5, k->m_loopLengthShort);
    // The short crossfade stays the number it was, 30, while the long one below turns from a
    // percentage into a length.
    EXPECT_EQ(30, k->m_loopXFadeShort);
    // Comes from m_loopLengthAdjust; the 9 of m_loopLengthAdjustSingleCycle is not taken.
    EXPECT_DOUBLE_EQ(-2.5, k->m_loopLengthAdjustShort);
    // Version 12 has no key for the number of cycles, so it is 1.
    EXPECT_EQ(1, k->m_loopCyclesShort);
    EXPECT_DOUBLE_EQ(1000.0, k->m_loopLengthLong);
    // 15 percent of the loop length 1000.
    EXPECT_DOUBLE_EQ(150.0, k->m_loopXFadeLengthLong);
    // A version-12 map gain is on the older scale: 1.0 is 6 dB more.
    EXPECT_NEAR(1.995, m_doc->GetInstrument(0)->GetMap(0)->m_gain, 0.001);
}

TEST_F(CProjectFileTest, VersionRulesOfInstrumentsAndMaps)
{
    // One row per version: the keys at the end of the instrument head, the blocks after it, the
    // map gain as written, and the allocation mode and gain expected after opening.
    struct SCase
    {
        int version;
        std::string head;
        std::string blocks;
        std::string gain;
        int allocMode;
        double mapGain;
    };
    const std::string zones = "m_zones.size = 1\nm_maps.size = 1\nm_modifyDate = 5\n";
    const std::string params = "default_params {\nm_bufferSize = 0\nm_buffer = \n}\n";
    const std::string style = "lumeo_style {\nattack1 = 1\nattack2 = 2\ndecay1 = 3\ndecay2 = 4\nsustain = 5\n"
                              "release1 = 6\nrelease2 = 7\nrelease3 = 8\nrelease4 = 9\nfltcutoff = 10\n"
                              "fltvelamt = 11\nfltkbt = 12\nfltslope = 13\nampvelamt = 14\nmonomode = 15\n"
                              "monomodearg = 16\n}\n";
    // Versions 20 and 21 have the switch m_sBriscaEnabled instead of m_allocMode: 1 becomes mode 2
    // and 0 becomes mode 0. Version 24 alone carries a lumeo_style block, and version 28 a
    // samplib_attrs block. 28 is above the 27 that Save writes and still has to open. The gain 2.0
    // in version 20 becomes 10^(9/20), about 2.81838, which is 9 dB.
    const SCase cases[] = {
        {21, "m_revision = 0\n" + zones + "m_sBriscaEnabled = 1\n", params, "1.0", 2, 1.0},
        {20, "m_revision = 0\n" + zones + "m_sBriscaEnabled = 0\n", params, "2.0", 0, 2.81838},
        {24, "m_revision = 0\n" + zones + "m_allocMode = 1\n", params + style, "1.0", 1, 1.0},
        {28, "m_revision = 0\n" + zones + "m_allocMode = 1\n",
         params + "samplib_attrs {\nm_decay = 1\nm_release = 2\nm_monoMode = 3\nm_dynamics = 4\nm_velAmpl = 5\n"
                  "m_velTimbre = 6\nm_octaveShift = 7\nm_atkVelocityAmount = 8\nm_vl3SlowAttackMode = 9\n}\n",
         "1.0", 1, 1.0},
    };
    // Goes in front of the other stroke keys, and only from version 22 on; in an older file these
    // keys would be out of order.
    const std::string pitch = "m_pitch = 220.0\nm_shortLoopUsesPitch = 1\n";
    const std::string stroke = "m_begin = 0\nm_end = 9000\n"
                               "m_start = 0\nm_startSecondary = 3\nm_stop = 9000\nm_loopEnabled = 0\n"
                               "m_shortLoopEnabled = 0\nm_loopLengthShort = 0\nm_loopXFadeShort = 10\n"
                               "m_loopLengthAdjustShort = 0\nm_loopCyclesShort = 1\nm_loopStart = -1\n"
                               "m_loopLengthLong = -1\nm_loopDecayEnabled = 0\nm_loopDecay = -1\nm_loopDetune = 0\n"
                               "m_loopXFadeLengthLong = 4410\nm_loopCycle = 0\nm_loopXFModeLong = 0\n"
                               "m_release = -1\nm_fadeInLength = 1000\nm_fadeOutLength = 1000\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        WriteAll(m_dir / "v.voiproj", OldProject(c.version, (c.version >= 22 ? pitch : "") + stroke, c.head, c.blocks,
                                                 MapHead(c.gain, true, true)));
        ASSERT_TRUE(m_doc->Open(m_dir / "v.voiproj")) << m_doc->GetLastErrorText();
        const CInstrument* instrument = m_doc->GetInstrument(0);
        EXPECT_EQ(c.allocMode, instrument->m_allocMode);
        EXPECT_NEAR(c.mapGain, instrument->GetMap(0)->m_gain, 1e-4);
        // Without the block the style has to say that defaults apply; with it, that they do not.
        EXPECT_EQ(c.version == 24, !instrument->m_lumeoStyle->m_useDefaults);
        if (c.version == 24)
        {
            EXPECT_EQ(16, instrument->m_lumeoStyle->monomodearg);
        }
        // The nine attributes end with m_vl3SlowAttackMode = 9, so this also shows that the block
        // was read to its end. Versions without it leave 0.
        EXPECT_EQ(c.version >= 25 ? 9 : 0, instrument->m_sampLibAttrs->m_vl3SlowAttackMode);
    }
}

// A buffer that breaks the rules is dropped and the project still opens. The text needs exactly
// two hex digits per byte: size 2 accepts 0aff, but not the six digits of 0aff00, nor 0g11 with
// its g. The largest size kept here is 1023 bytes, or 2046 digits; 1024 is dropped even though its
// digits match.
TEST_F(CProjectFileTest, DefaultParamsBufferRules)
{
    struct SCase
    {
        int size;
        std::string text;
        int expectedSize;
    };
    const SCase cases[] = {
        {2, "0aff", 2},
        {2, "0aff00", 0},
        {2, "0g11", 0},
        {0, "", 0},
        {1024, std::string(2048, 'a'), 0},
        {1023, std::string(2046, 'b'), 1023},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        BuildProject(m_dir / "a.wav");
        // Overwriting is allowed because each case saves under the same name.
        ASSERT_TRUE(m_doc->Save(m_dir / "d.voiproj", true));
        std::string text = ReadAll(m_dir / "d.voiproj");
        const std::string written = "m_bufferSize = 3\n      m_buffer = 00ab7f\n";
        const size_t at = text.find(written);
        // Without this a change in the written format would leave the text unaltered, or throw in
        // replace, instead of naming the cause.
        ASSERT_NE(std::string::npos, at);
        text.replace(at, written.size(),
                     "m_bufferSize = " + std::to_string(c.size) + "\n      m_buffer = " + c.text + "\n");
        WriteAll(m_dir / "d.voiproj", text);
        ASSERT_TRUE(m_doc->Open(m_dir / "d.voiproj")) << m_doc->GetLastErrorText();
        EXPECT_EQ(c.expectedSize, m_doc->GetInstrument(0)->m_defaultParams->m_bufferSize);
        // A dropped or empty buffer is a null pointer, not an allocation of no bytes.
        EXPECT_EQ(c.expectedSize == 0, m_doc->GetInstrument(0)->m_defaultParams->m_buffer == nullptr);
    }
}

// Makes one change at a time in a file known to be good, so each refusal has a single cause. Only
// the first match is replaced, which for m_no = 64 is the common zone and for m_zones.size the
// count in the document block.
TEST_F(CProjectFileTest, RefusedFilesLeaveTheOpenProjectAlone)
{
    BuildProject(m_dir / "a.wav");
    ASSERT_TRUE(m_doc->Save(m_dir / "good.voiproj", false));
    const std::string good = ReadAll(m_dir / "good.voiproj");
    struct SCase
    {
        const char* name;
        std::string from;
        std::string to;
        int error;
    };
    // Version 9 gives 7 here, as Open leaves that format to CLegacyProjectDoc. The others parse
    // line by line but contradict themselves: a count of 3 with two zones, two zones on key 60,
    // the stroke ids 77 and 9 where only 0 to 3 exist, or a region from 100 to -5.
    const SCase cases[] = {
        {"version 9", "m_fileFormatVersion = 27", "m_fileFormatVersion = 9", 7},
        {"truncated", "m_zones.size = 2", "m_zones.size = 3", 4},
        {"key out of range", "m_no = 64", "m_no = 200", 4},
        {"duplicate key", "m_no = 64", "m_no = 60", 4},
        {"negative count", "m_strokes.size = 2", "m_strokes.size = -1", 4},
        {"instrument stroke of no stroke", "instrument_stroke {\n        m_globalID = 0",
         "instrument_stroke {\n        m_globalID = 77", 4},
        {"map stroke of no stroke", "map_stroke {\n          m_globalID = 1", "map_stroke {\n          m_globalID = 9",
         4},
        {"macro gain zero", "m_macroSpinCtrlVal[2] = 1.000000", "m_macroSpinCtrlVal[2] = 0", 4},
        {"region backwards", "m_end = 5100.250000", "m_end = -5", 4},
        {"not a project", "QuorvexProject {", "Something {", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = good;
        const size_t at = text.find(c.from);
        ASSERT_NE(std::string::npos, at);
        text.replace(at, c.from.size(), c.to);
        WriteAll(m_dir / "bad.voiproj", text);
        EXPECT_FALSE(m_doc->Open(m_dir / "bad.voiproj"));
        EXPECT_EQ(c.error, m_doc->GetLastError());
        // The path, zones and instruments of the good file must survive each failed attempt, so a
        // file has to be read and checked in full before it replaces the document.
        EXPECT_EQ(wxString(m_dir / "good.voiproj"), m_doc->GetPath()) << "the open project stays";
        EXPECT_EQ(2, m_doc->GetZoneCount());
        EXPECT_EQ(1, m_doc->GetInstrumentCount());
    }
    EXPECT_FALSE(m_doc->Open(m_dir / "missing.voiproj"));
    EXPECT_EQ(2, m_doc->GetLastError());
}

TEST_F(CProjectFileTest, LaggingCountersAreRaised)
{
    BuildProject(m_dir / "a.wav");
    // The ids in use are 0 to 3 for strokes and 1 for the audio file, so both counters are too
    // low. If they stayed so, the next new stroke could get an id already taken.
    m_doc->m_maxGlobalStrokeID = 1;
    m_doc->m_maxAudioFileID = 0;
    ASSERT_TRUE(m_doc->Save(m_dir / "c.voiproj", false));
    ASSERT_TRUE(m_doc->Open(m_dir / "c.voiproj"));
    // Raised to the next free stroke id, 3 + 1; the file counter below goes to the highest id
    // itself.
    EXPECT_EQ(4, m_doc->m_maxGlobalStrokeID);
    EXPECT_EQ(1, m_doc->m_maxAudioFileID);
}

// A save never writes a file that the reader would refuse: what the reader takes back is written,
// and a document that would not open again leaves the file as it was, with an error.
TEST_F(CProjectFileTest, SaveWritesOnlyWhatTheReaderTakesBack)
{
    BuildProject(m_dir / "a.wav");
    WriteAll(m_dir / "x.voiproj", "keep");
    // The same zero in a file makes Open refuse it with error 4.
    m_doc->GetInstrument(0)->GetMap(0)->m_macroSpinCtrlVal[2] = 0.0; // a gain factor of nothing
    EXPECT_FALSE(m_doc->Save(m_dir / "x.voiproj", true));
    // Reported as a write error, not as the parse error the reader would give.
    EXPECT_EQ(5, m_doc->GetLastError());
    EXPECT_EQ("keep", ReadAll(m_dir / "x.voiproj"));
    // A failed save must not give the document the new name either.
    EXPECT_EQ(wxString("Untitled"), m_doc->GetPath());
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        EXPECT_EQ("x.voiproj", entry.path().filename().string()) << "no temporary file is left";
}

TEST_F(CProjectFileTest, SaveRefusesToOverwriteUnlessAsked)
{
    BuildProject(m_dir / "a.wav");
    WriteAll(m_dir / "x.voiproj", "keep");
    // The caller has to ask the user and call again with true; error 1 tells this case from the
    // others.
    EXPECT_FALSE(m_doc->Save(m_dir / "x.voiproj", false));
    EXPECT_EQ(1, m_doc->GetLastError());
    EXPECT_EQ("keep", ReadAll(m_dir / "x.voiproj"));
    // Overwriting is allowed this time, so the missing folder alone causes the failure.
    EXPECT_FALSE(m_doc->Save(m_dir / "no/folder/x.voiproj", true));
    EXPECT_EQ(3, m_doc->GetLastError());
    EXPECT_EQ(wxString("Untitled"), m_doc->GetPath());
}

TEST_F(CProjectFileTest, SavingOverALegacyFileKeepsTheOriginal)
{
    // Not a complete project; the version line is enough for the save to know it as an older file
    // and keep a copy.
    WriteAll(m_dir / "old.voiproj", "QuorvexProject {\nm_fileFormatVersion = 9\nrest\n");
    BuildProject(m_dir / "a.wav");
    ASSERT_TRUE(m_doc->Save(m_dir / "old.voiproj", true));
    // The copy has the old version number in its name and the same bytes as before.
    EXPECT_EQ("QuorvexProject {\nm_fileFormatVersion = 9\nrest\n", ReadAll(m_dir / "old.v9.voiproj"));
    EXPECT_EQ(27, ProjectFile::ProbeVersion(m_dir / "old.voiproj"));
    // The copy is made once; a current file is not copied.
    ASSERT_TRUE(m_doc->Save(m_dir / "old.voiproj", true));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "old.v27.voiproj"));
}
