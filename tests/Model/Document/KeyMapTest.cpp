/*
 * Checks how a map derives its gains and how enabling spreads between its zones, strokes and
 * files. The gain tests use a bare CMapInfo: they set macro gains, call UpdateKeyGains() to
 * rebuild the curve, and only then read gains per key. The other tests go through a document,
 * where UpdateStructure() has to run after strokes are added so that the map's zones and key
 * ranges exist.
 */
#include "DocumentFixture.h"

#include <cmath>

namespace
{
// Independent reference: gain in dB interpolated linearly between the macro keys, flat outside them.
double ReferenceKeyGain(const double macro[8], int key)
{
    // The macro keys are 12 semitones apart, which is why t below divides by 12.
    static const int keys[8] = {24, 36, 48, 60, 72, 84, 96, 108};
    if (key < 17 || key > 108)
        return 1.0;
    if (key <= 24)
        return macro[0];
    for (int i = 1; i < 8; ++i)
        if (key <= keys[i])
        {
            const double t = (key - keys[i - 1]) / 12.0;
            const double db = (1 - t) * 20 * std::log10(macro[i - 1]) + t * 20 * std::log10(macro[i]);
            return std::pow(10.0, db / 20);
        }
    return 1.0;
}
} // namespace

TEST(KeyGains, CurveFollowsTheMacroPoints)
{
    CAppConstants::Create();
    struct SCase
    {
        const char* name;
        double macro[8];
    };
    const SCase cases[] = {
        {"flat", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"raised middle C", {1, 1, 1, 2, 1, 1, 1, 1}},
        {"quiet bass", {0.5, 1, 1, 1, 1, 1, 1, 1}},
        {"slope", {0.4, 0.6, 0.8, 1, 1.3, 1.7, 2.2, 2.8}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMapInfo map;
        for (int i = 0; i < 8; ++i)
            map.SetMacroGain(i, c.macro[i]);
        map.UpdateKeyGains();
        // Runs past both ends of the keyboard on purpose: outside 17 to 108 the gain has to be 1.
        for (int key = 0; key < 128; ++key)
            EXPECT_NEAR(ReferenceKeyGain(c.macro, key), map.GetKeyGain(key), 1e-9) << key;
    }
}

TEST(KeyGains, WorkedExamples)
{
    CAppConstants::Create();
    CMapInfo map;
    map.SetMacroGain(3, 2.0);
    map.UpdateKeyGains();
    EXPECT_NEAR(2.0, map.GetKeyGain(60), 1e-12);
    EXPECT_NEAR(1.4142, map.GetKeyGain(54), 1e-4);
    EXPECT_NEAR(1.4142, map.GetKeyGain(66), 1e-4);
    EXPECT_NEAR(1.0, map.GetKeyGain(48), 1e-12);
    EXPECT_NEAR(1.0, map.GetKeyGain(72), 1e-12);

    CMapInfo bass;
    bass.SetMacroGain(0, 0.5);
    bass.UpdateKeyGains();
    // The first macro point holds from the lowest key up to key 24, as there is no point below it
    // to interpolate from. Key 16 is off the keyboard and keeps gain 1.
    for (int key = 17; key <= 24; ++key)
        EXPECT_NEAR(0.5, bass.GetKeyGain(key), 1e-12) << key;
    EXPECT_EQ(1.0, bass.GetKeyGain(16));
}

TEST(KeyGains, NoteGainIsClampedToNineDecibels)
{
    CAppConstants::Create();
    CMapInfo map;
    map.SetMacroGain(3, 2.0);
    map.UpdateKeyGains();
    // The limit applies to the product of key gain and note gain. 2 * 2 = 4 is about 12 dB and is
    // cut to 9 dB, a factor of 10^0.45; 2 * 0.1 = 0.2 is about -14 dB and is raised to -9 dB; 2 *
    // 0.75 = 1.5 lies inside and passes unchanged.
    map.FindNoteInfo(60)->SetGain(2.0);
    EXPECT_NEAR(std::pow(10.0, 0.45), map.GetNoteGain(60), 1e-12);
    map.FindNoteInfo(60)->SetGain(0.1);
    EXPECT_NEAR(std::pow(10.0, -0.45), map.GetNoteGain(60), 1e-12);
    map.FindNoteInfo(60)->SetGain(0.75);
    EXPECT_NEAR(1.5, map.GetNoteGain(60), 1e-12);
}

TEST_F(CDocumentTest, ZoneAtKey)
{
    const int file = AddFile("a.wav");
    AddStrokeAt(file, 40, 0.5f);
    AddStrokeAt(file, 60, 0.5f);
    m_doc->UpdateStructure();
    // 60 covers up to 84, 40 up to 50.
    struct SCase
    {
        int key;
        int zone;
    };
    // The result is the zone's key, not its id, and -1 where no zone reaches. The border between
    // two zones is halfway, at 50 for 40 and 60; the lowest zone extends down to 17, and the
    // highest ends 24 above its key.
    const SCase cases[] = {{17, 40}, {40, 40}, {50, 40}, {51, 60}, {84, 60}, {85, -1}, {108, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.zone, m_doc->GetZoneAtKey(0, 0, c.key)) << c.key;
}

TEST_F(CDocumentTest, DisablingAZoneDisablesItsStrokesAndEnablingRestoresTheirFiles)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    AddStrokeAt(a, 60, 0.5f);
    AddStrokeAt(b, 60, 0.4f);
    m_doc->UpdateStructure();
    CMapInfo* map = m_doc->GetMap(0, 0);
    map->SetZoneEnabled(60, false);
    EXPECT_FALSE(map->FindZone(60)->m_isEnabled);
    EXPECT_EQ(0, map->CountEnabledStrokes());

    // Switches off the file alone, so that enabling the zone has to bring back the file as well as
    // the strokes.
    map->FindAudioFile(b)->SetEnabled(false);
    map->SetZoneEnabled(60, true);
    EXPECT_TRUE(map->FindZone(60)->m_isEnabled);
    EXPECT_EQ(2, map->CountEnabledStrokes());
    EXPECT_TRUE(map->FindAudioFile(b)->m_isEnabled);
    EXPECT_TRUE(map->FindZone(60)->m_rangeMark);
}

TEST_F(CDocumentTest, MapFileEnabling)
{
    const int a = AddFile("a.wav");
    const int b = AddFile("b.wav");
    AddStrokeAt(a, 60, 0.5f); // zone 60 only from a
    AddStrokeAt(a, 64, 0.5f); // zone 64 from a and b
    AddStrokeAt(b, 64, 0.4f);
    m_doc->UpdateStructure();
    CMapInfo* map = m_doc->GetMap(0, 0);

    // A zone stays enabled as long as one of its strokes is. Of three strokes only the one from b
    // remains, so zone 60 goes off and zone 64 stays on.
    m_doc->SetMapFileEnabled(0, 0, a, false);
    EXPECT_FALSE(map->FindAudioFile(a)->m_isEnabled);
    EXPECT_FALSE(map->FindZone(60)->m_isEnabled);
    EXPECT_TRUE(map->FindZone(64)->m_isEnabled); // b still plays there
    EXPECT_EQ(1, map->CountEnabledStrokes());
    m_doc->UpdateStructure();
    ExpectConsistent(*m_doc, true);

    m_doc->SetMapFileEnabled(0, 0, a, true);
    EXPECT_TRUE(map->FindZone(60)->m_isEnabled);
    EXPECT_EQ(3, map->CountEnabledStrokes());
    m_doc->SetMapFileEnabled(0, 0, 99, false); // unknown file: nothing
    EXPECT_EQ(3, map->CountEnabledStrokes());
}

TEST_F(CDocumentTest, MapStrokeEnabling)
{
    const int a = AddFile("a.wav");
    const int strong = AddStrokeAt(a, 60, 0.5f);
    const int weak = AddStrokeAt(a, 60, 0.25f);
    m_doc->UpdateStructure();
    CMapInfo* map = m_doc->GetMap(0, 0);

    m_doc->SetMapStrokeEnabled(0, 0, weak, false);
    EXPECT_FALSE(m_doc->IsMapStrokeEnabled(0, 0, weak));
    EXPECT_TRUE(map->FindZone(60)->m_isEnabled);
    // This was the last enabled stroke of the zone, so the zone goes off with it.
    m_doc->SetMapStrokeEnabled(0, 0, strong, false);
    EXPECT_FALSE(map->FindZone(60)->m_isEnabled);

    // With stroke, zone and file all off, enabling the one stroke must switch on all three;
    // otherwise it would be enabled inside a disabled zone or file.
    map->FindAudioFile(a)->SetEnabled(false);
    m_doc->SetMapStrokeEnabled(0, 0, strong, true);
    EXPECT_TRUE(map->FindZone(60)->m_isEnabled);
    EXPECT_TRUE(m_doc->IsMapStrokeEnabled(0, 0, strong));
    EXPECT_TRUE(map->FindAudioFile(a)->m_isEnabled);
    // An unknown stroke or a missing instrument counts as not enabled.
    EXPECT_FALSE(m_doc->IsMapStrokeEnabled(0, 0, 12345));
    EXPECT_FALSE(m_doc->IsMapStrokeEnabled(3, 0, strong));
}
