/*
 * Exercises the level arithmetic of the map and the snapshot that its page reads, on a document
 * and a focus alone. The tests put samples with chosen peaks on keys and call UpdateStructure,
 * which gives the map the zones that StrokeAt looks up. The normalising tests then compute output
 * levels, ask for a plan and apply it. Planning leaves the strokes as they are and ApplyGains sets
 * their gains, while the plan's map gain is handed on by the caller.
 */
#include "Views/Map/MapLevels.h"
#include "Views/Map/MapPageState.h"

#include "Model/Document/DocumentFixture.h"
#include "Model/Focus.h"

#include <cmath>

namespace
{
// CFocus::Create takes a handler to notify; this one ignores the call, so the results depend on
// the model alone.
class CNoView : public CProjectDoc::CSynchronizationHandler
{
  public:
    void Synchronize(int) override {}
};

class MapLevelsTest : public CDocumentTest
{
  protected:
    // The base class runs first because AddFile and the focus both need m_doc.
    void SetUp() override
    {
        CDocumentTest::SetUp();
        m_file = AddFile("a.wav");
        CFocus::Create(m_doc, &m_view);
        CFocus::Get()->SelectInstrument(0, false);
    }
    // Reverse order of SetUp: the focus was created on m_doc and m_view, so it goes before the
    // document does.
    void TearDown() override
    {
        CFocus::Destroy();
        CDocumentTest::TearDown();
    }
    CMapInfo& Map() { return *m_doc->GetMap(0, 0); }
    // A sample on the key whose audio peaks at `peak` (-1: its audio could not be read).
    void AddSample(int key, float peak) { m_doc->FindStroke(AddStrokeAt(m_file, key, 0.5f))->SetPeakLevel(peak); }
    // Dereferences the zone without a check, so the key must have a sample and UpdateStructure
    // must have run since it was added.
    CMapStroke& StrokeAt(int key, int index = 0) { return *Map().FindZone(key)->m_strokes[index]; }

    CNoView m_view;
    int m_file = 0;
};
} // namespace

TEST_F(MapLevelsTest, NormalizeMakesEverySampleEquallyLoud)
{
    AddSample(60, 0.5f);
    AddSample(64, 0.25f);
    m_doc->UpdateStructure();
    MapLevels::UpdateOutputLevels(*m_doc, Map(), 1.0);
    // The scale is the reciprocal of the highest peak, 1 / 0.5 = 2, which brings the samples to
    // 0.5 x 2 = 1.0 and 0.25 x 2 = 0.5.
    EXPECT_DOUBLE_EQ(2.0, MapLevels::GetLevelScale(*m_doc, Map()));
    EXPECT_DOUBLE_EQ(1.0, StrokeAt(60).GetOutputLevel());
    EXPECT_DOUBLE_EQ(0.5, StrokeAt(64).GetOutputLevel());

    const MapLevels::SNormalisePlan plan = MapLevels::PlanNormalise(*m_doc, Map());
    ASSERT_TRUE(plan.isPossible);
    EXPECT_EQ(0, plan.skipped);
    MapLevels::ApplyGains(plan);
    // Each gain is the mean peak over the sample's own: the mean is 0.375, so 0.375 / 0.5 = 0.75
    // and 0.375 / 0.25 = 1.5.
    EXPECT_DOUBLE_EQ(0.75, StrokeAt(60).m_gain);
    EXPECT_DOUBLE_EQ(1.5, StrokeAt(64).m_gain);
    EXPECT_TRUE(plan.setsMapGain);
    // The map gain makes up for the loudest sample having been lowered to the mean.
    EXPECT_NEAR(0.5 / 0.375, plan.mapGain, 1e-6);
    MapLevels::UpdateOutputLevels(*m_doc, Map(), plan.mapGain);
    EXPECT_NEAR(StrokeAt(60).GetOutputLevel(), StrokeAt(64).GetOutputLevel(), 1e-6);
}

TEST_F(MapLevelsTest, NormalizeKeepsGainsWithinNineDecibels)
{
    AddSample(60, 1.0f);
    AddSample(62, 0.01f);
    AddSample(64, 0.0f); // silent: would need an infinite gain
    m_doc->UpdateStructure();
    MapLevels::UpdateOutputLevels(*m_doc, Map(), 1.0);
    MapLevels::ApplyGains(MapLevels::PlanNormalise(*m_doc, Map()));
    // The mean peak is about 0.337. The quiet sample would need a gain near 34 and the silent one
    // has no finite gain, so both stop at +9 dB; the loud one would need about -9.5 dB and stops
    // at -9 dB.
    EXPECT_DOUBLE_EQ(std::pow(10.0, 0.45), StrokeAt(62).m_gain);
    EXPECT_DOUBLE_EQ(std::pow(10.0, 0.45), StrokeAt(64).m_gain);
    EXPECT_DOUBLE_EQ(std::pow(10.0, -0.45), StrokeAt(60).m_gain);
}

TEST_F(MapLevelsTest, NormalizeSkipsSamplesOfUnknownLevelAndCountsThem)
{
    AddSample(60, 0.5f);
    AddSample(64, 0.25f);
    AddSample(67, -1.0f); // its audio could not be read
    m_doc->UpdateStructure();
    // A gain other than 1.0 shows that the skipped sample is left alone and not reset.
    StrokeAt(67).SetGain(1.2);
    MapLevels::UpdateOutputLevels(*m_doc, Map(), 1.0);
    EXPECT_DOUBLE_EQ(0.0, StrokeAt(67).GetOutputLevel());
    const MapLevels::SNormalisePlan plan = MapLevels::PlanNormalise(*m_doc, Map());
    ASSERT_TRUE(plan.isPossible);
    EXPECT_EQ(1, plan.skipped);
    EXPECT_EQ(3, plan.total);
    MapLevels::ApplyGains(plan);
    // The mean is that of the two known peaks, not pulled down by the unknown one.
    EXPECT_DOUBLE_EQ(0.75, StrokeAt(60).m_gain);
    EXPECT_DOUBLE_EQ(1.5, StrokeAt(64).m_gain);
    EXPECT_DOUBLE_EQ(1.2, StrokeAt(67).m_gain);
    EXPECT_NEAR(0.5 / 0.375, plan.mapGain, 1e-6);
}

TEST_F(MapLevelsTest, WithoutAKnownLevelNothingChangesAndNothingBecomesUndefined)
{
    struct SCase
    {
        const char* name;
        std::vector<float> peaks;
        bool isPossible;
        bool setsMapGain;
    };
    const SCase cases[] = {
        {"every level unknown", {-1.0f, -1.0f}, false, false},
        {"every sample silent", {0.0f, 0.0f}, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each starts from an empty document and needs a new file
        // ID for its samples.
        m_doc->Reset(false);
        m_file = AddFile("a.wav");
        for (size_t i = 0; i < c.peaks.size(); ++i)
            AddSample(60 + 2 * static_cast<int>(i), c.peaks[i]);
        m_doc->UpdateStructure();
        MapLevels::UpdateOutputLevels(*m_doc, Map(), 1.0);
        // With no positive peak there is nothing to divide by, and the scale falls back to 1.
        EXPECT_DOUBLE_EQ(1.0, MapLevels::GetLevelScale(*m_doc, Map()));
        for (const CMapZone* zone : Map().m_zones)
            EXPECT_TRUE(std::isfinite(zone->m_strokes[0]->GetOutputLevel()));
        const MapLevels::SNormalisePlan plan = MapLevels::PlanNormalise(*m_doc, Map());
        EXPECT_EQ(c.isPossible, plan.isPossible);
        EXPECT_EQ(c.setsMapGain, plan.setsMapGain);
        EXPECT_TRUE(plan.gains.empty());
    }
}

TEST_F(MapLevelsTest, TheLoudestEnabledSampleSetsTheScale)
{
    AddSample(60, 0.8f);
    AddSample(64, 0.4f);
    m_doc->UpdateStructure();
    StrokeAt(60).SetEnabled(false);
    // The disabled 0.8 does not count: 1 / 0.4 = 2.5. With map gain 0.5 the levels become 0.4 x
    // 2.5 x 0.5 = 0.5 and 0.8 x 2.5 x 0.5 = 1.0.
    EXPECT_NEAR(2.5, MapLevels::GetLevelScale(*m_doc, Map()), 1e-6);
    MapLevels::UpdateOutputLevels(*m_doc, Map(), 0.5);
    EXPECT_NEAR(0.5, StrokeAt(64).GetOutputLevel(), 1e-6);
    // Disabled strokes still get their level.
    EXPECT_NEAR(1.0, StrokeAt(60).GetOutputLevel(), 1e-6);
}

TEST_F(MapLevelsTest, PageStateFollowsTheFocus)
{
    CFocus& focus = *CFocus::Get();
    {
        // Without a focused sample the stroke fields hold neutral values, gain 1 and detune 0,
        // though the map itself exists.
        const SMapPageState empty = ReadMapPageState(*m_doc, focus);
        EXPECT_FALSE(empty.hasZones);
        EXPECT_FALSE(empty.hasMapStroke);
        EXPECT_FALSE(empty.areStrokeControlsEnabled);
        EXPECT_DOUBLE_EQ(1.0, empty.strokeGain);
        EXPECT_EQ(0, empty.strokeDetune);
        EXPECT_TRUE(empty.hasMap);
        EXPECT_FALSE(empty.canNormalise);
    }
    AddSample(60, 0.5f);
    AddSample(72, 0.5f);
    m_doc->UpdateStructure(); // 72 -> zone 0, 60 -> zone 1
    Map().SetGain(2.0);
    Map().SetDetune(-5);
    Map().SetMacroGain(3, 0.5);
    m_doc->GetInstrument(0)->SetAllocMode(1);
    StrokeAt(60).SetGain(0.7);
    StrokeAt(60).SetDetune(12);
    focus.SelectZoneStroke(1, 0, false);

    struct SCase
    {
        const char* name;
        bool isEnabled;
    };
    // Disabling the sample switches its controls off, but its keys, gain and detune are still
    // reported. The disabled case comes last because the check after the loop relies on it.
    for (const SCase& c : {SCase{"enabled sample", true}, SCase{"disabled sample", false}})
    {
        SCOPED_TRACE(c.name);
        StrokeAt(60).SetEnabled(c.isEnabled);
        const SMapPageState state = ReadMapPageState(*m_doc, focus);
        EXPECT_TRUE(state.hasZones);
        EXPECT_DOUBLE_EQ(2.0, state.globalGain);
        EXPECT_EQ(-5, state.globalDetune);
        EXPECT_TRUE(state.hasMapStroke);
        EXPECT_EQ(c.isEnabled, state.isStrokeEnabled);
        EXPECT_EQ(c.isEnabled, state.areStrokeControlsEnabled);
        EXPECT_EQ(60, state.rootKey);
        EXPECT_EQ(Map().FindZone(60)->m_topNote, state.upperKey);
        EXPECT_DOUBLE_EQ(0.7, state.strokeGain);
        EXPECT_EQ(12, state.strokeDetune);
        EXPECT_EQ(1, state.playMode);
        EXPECT_TRUE(state.canNormalise); // the sample at 72 is enabled
        EXPECT_DOUBLE_EQ(0.5, state.octaveGains[3]);
        EXPECT_DOUBLE_EQ(1.0, state.octaveGains[0]);
    }
    // The sample at 60 is still disabled from the last pass, so now no enabled sample is left to
    // normalise.
    StrokeAt(72).SetEnabled(false);
    EXPECT_FALSE(ReadMapPageState(*m_doc, focus).canNormalise);
}
