/*
 * Gives document tests a project without real audio, and a check of the project's internal
 * agreement. The fake audio access answers with fixed values that a test can change, and records
 * the calls made to it. The fixture installs it before the document is created and removes it
 * after the document is destroyed. Tests then edit the document through the helpers and call the
 * consistency check, telling it whether the structure has been updated, since numbering and order
 * are only required after that.
 */
#pragma once

#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentParams.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Audio access without audio: every file "opens" with a fixed rate and length, the pitch estimate
// answers a fixed frequency, proxies are opaque tokens counted on creation and deletion, each
// remembering the global id of the stroke it was made of.
class CFakeAudioAccess : public IAudioAccess
{
  public:
    // Names listed in m_missing fail and leave both outputs untouched. The comparison uses the
    // whole path string, so a test must list a file exactly as the document passes it.
    bool ReadWaveHeader(const wxString& path, int& sampleRate, int& frameCount) override
    {
        if (m_missing.count(path.ToStdString()))
            return false;
        sampleRate = m_sampleRate;
        frameCount = m_frameCount;
        return true;
    }
    void PreloadStroke(CCommonStroke& stroke) override { m_preloaded.push_back(stroke.m_globalID); }
    void ClearStrokeCache() override { ++m_cacheClears; }
    double EstimatePitch(CCommonStroke&) override { return m_pitch; }
    CStrokeProxy* GetStrokeProxy(CCommonStroke& stroke) override
    {
        // Counts only proxies made from a stroke; copies appear in m_live but not here.
        ++m_proxiesMade;
        return NewToken(stroke.m_globalID);
    }
    // A copy is registered under the stroke of its source, so the source must still be live;
    // otherwise the copy is filed under -1.
    CStrokeProxy* CopyStrokeProxy(const CStrokeProxy& proxy) override { return NewToken(StrokeOf(&proxy)); }
    void DeleteStrokeProxy(CStrokeProxy* proxy) override
    {
        // erase returns the number of entries removed, so deleting a proxy that is unknown or
        // already deleted gives 0 and fails the test.
        EXPECT_EQ(1u, m_live.erase(proxy));
        // The memory was allocated as a char array and must be released as one. No proxy object
        // was ever built there, so no destructor may run.
        delete[] reinterpret_cast<char*>(proxy);
    }

    CStrokeProxy* NewToken(int globalID)
    {
        // Only the address matters, as an identity. Code under test must not look inside the
        // token, since the 16 bytes are never set.
        CStrokeProxy* token = reinterpret_cast<CStrokeProxy*>(new char[16]);
        m_live[token] = globalID;
        return token;
    }
    // The global id of the stroke a live proxy shows; -1 for an unknown one.
    int StrokeOf(const CStrokeProxy* proxy) const
    {
        // The cast serves only to match the key type of the map; nothing is changed through the
        // pointer.
        const auto found = m_live.find(const_cast<CStrokeProxy*>(proxy));
        return found == m_live.end() ? -1 : found->second;
    }

    int m_sampleRate = 44100;
    int m_frameCount = 100000;
    double m_pitch = 440.0;
    std::set<std::string> m_missing;
    std::vector<int> m_preloaded;
    int m_cacheClears = 0;
    int m_proxiesMade = 0;
    // What remains here has been handed out and not yet deleted, so a test can find leaked proxies
    // by looking at its size.
    std::map<CStrokeProxy*, int> m_live;
};

// A process document over the fake audio, made and destroyed per test.
class CDocumentTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CAppConstants::Create();
        // Installed before the document exists, so that the document finds the fake from its first
        // use of audio.
        SetAudioAccess(&m_audio);
        CProjectDoc::Create();
        m_doc = CProjectDoc::Get();
    }
    void TearDown() override
    {
        // The document goes first, while the fake is still installed, so that anything it releases
        // on the way out can still reach it.
        CProjectDoc::Destroy();
        SetAudioAccess(nullptr);
        // The clock is shared by the whole process, so one set by a test must not carry over into
        // the next.
        CProjectRecord::SetClock(nullptr);
    }

    // Adds an audio file and returns its id.
    int AddFile(const std::string& name) { return m_doc->AddAudioFile(CAudioFile(wxString(name), 44100), true); }
    // Adds a stroke of the file on exactly that key; returns the new global id.
    int AddStrokeAt(int fileID, int key, float peak, double begin = 0, double end = 10000)
    {
        // AddStroke returns 0 on success. The id is read straight afterwards because it is that of
        // the latest stroke, and another addition would replace it.
        EXPECT_EQ(0, m_doc->AddStroke(fileID, peak, key, 0, begin, end, -1, -1, -1, -1, true, 0, false));
        return m_doc->GetLastGlobalStrokeID();
    }

    CFakeAudioAccess m_audio;
    CProjectDoc* m_doc = nullptr;
};

// Checks the mirroring rules between the document, its instruments and their maps, and, after a
// structure update, the numbering and ordering rules.
inline void ExpectConsistent(const CProjectDoc& doc, bool updated)
{
    // insert reports false for a value already present, which is how duplicates are found. The
    // stroke ids are collected across all zones, so they must be unique in the whole document and
    // not just within a key.
    std::set<int> notes;
    std::set<int> strokeIDs;
    std::map<int, int> layerOf;
    for (size_t n = 0; n < doc.m_zones.size(); ++n)
    {
        const CCommonZone* zone = doc.m_zones[n];
        EXPECT_TRUE(notes.insert(zone->m_no).second) << "duplicate key " << zone->m_no;
        EXPECT_GE(zone->m_no, 17);
        EXPECT_LE(zone->m_no, 108);
        if (updated)
        {
            EXPECT_EQ(static_cast<int>(n), zone->m_zoneID);
            if (n > 0)
            {
                // Zones run from the highest key down, and the index is the zone id: keys 72, 60
                // and 48 have ids 0, 1 and 2.
                EXPECT_GT(doc.m_zones[n - 1]->m_no, zone->m_no);
            }
        }
        for (size_t l = 0; l < zone->m_strokes.size(); ++l)
        {
            const CCommonStroke* stroke = zone->m_strokes[l];
            EXPECT_TRUE(strokeIDs.insert(stroke->m_globalID).second) << "duplicate stroke " << stroke->m_globalID;
            // The maximum is an exclusive bound: every id in use lies below it.
            EXPECT_LT(stroke->m_globalID, doc.m_maxGlobalStrokeID);
            if (updated)
            {
                EXPECT_EQ(static_cast<int>(l), stroke->m_layer);
                if (l > 0)
                {
                    // Layers run from the strongest stroke down, and ties are allowed: strengths
                    // 90, 90 and 40 take layers 0, 1 and 2.
                    EXPECT_GE(zone->m_strokes[l - 1]->m_strength, stroke->m_strength);
                }
            }
            layerOf[stroke->m_globalID] = stroke->m_layer;
        }
    }
    std::set<int> fileIDs;
    for (const CAudioFile* file : doc.m_audioFiles)
        EXPECT_TRUE(fileIDs.insert(file->m_id).second);

    for (size_t i = 0; i < doc.m_instruments.size(); ++i)
    {
        const CInstrument* instrument = doc.m_instruments[i];
        if (updated)
        {
            EXPECT_EQ(static_cast<int>(i), instrument->m_id);
        }
        // The sizes are asserted because later lines index one list with positions of the other. A
        // failed assertion leaves only this function; the calling test goes on.
        ASSERT_EQ(doc.m_zones.size(), instrument->m_zones.size());
        for (size_t n = 0; n < doc.m_zones.size(); ++n)
        {
            const CCommonZone* zone = doc.m_zones[n];
            // Looked up by key and not by position, since the order is only settled by an update.
            // Equal counts together with every key found mean that both sides hold the same zones.
            const CInstrumentZone* own = instrument->FindZone(zone->m_no);
            ASSERT_NE(nullptr, own) << "instrument lacks zone " << zone->m_no;
            ASSERT_EQ(zone->m_strokes.size(), own->m_strokes.size());
            for (const CCommonStroke* stroke : zone->m_strokes)
                EXPECT_NE(nullptr, own->FindStroke(stroke->m_globalID));
            if (updated)
            {
                EXPECT_EQ(zone, doc.m_zones[n]);
                EXPECT_EQ(zone->m_no, instrument->m_zones[n]->m_no);
                EXPECT_EQ(static_cast<int>(n), own->m_zoneID);
                for (size_t l = 0; l < own->m_strokes.size(); ++l)
                    EXPECT_EQ(static_cast<int>(l), own->m_strokes[l]->m_layer);
            }
        }
        // A map mirrors the audio files as well as the zones and strokes, so a file added to the
        // document must appear in every map.
        for (size_t k = 0; k < instrument->m_maps.size(); ++k)
        {
            const CMapInfo* map = instrument->m_maps[k];
            if (updated)
            {
                EXPECT_EQ(static_cast<int>(k), map->m_id);
            }
            ASSERT_EQ(doc.m_zones.size(), map->m_zones.size());
            ASSERT_EQ(doc.m_audioFiles.size(), map->m_files.size());
            for (const CAudioFile* file : doc.m_audioFiles)
                EXPECT_NE(nullptr, map->FindAudioFile(file->m_id));
            if (updated)
            {
                // Enabled zones cover disjoint key ranges: each ends below the next enabled zone up.
                const CMapZone* above = nullptr;
                for (const CMapZone* zone : map->m_zones)
                {
                    // A disabled zone takes up no range. With 72 and 60 enabled and 66 disabled,
                    // the zone at 60 may reach up to 71.
                    if (!zone->m_isEnabled)
                        continue;
                    // The loop goes from high keys to low, so this is the nearest enabled zone
                    // upwards; the topmost one has none to respect.
                    if (above)
                    {
                        EXPECT_LT(zone->m_topNote, above->m_no) << zone->m_no;
                    }
                    above = zone;
                }
            }
            for (size_t n = 0; n < doc.m_zones.size(); ++n)
            {
                const CCommonZone* zone = doc.m_zones[n];
                const CMapZone* mapZone = map->FindZone(zone->m_no);
                ASSERT_NE(nullptr, mapZone) << "map lacks zone " << zone->m_no;
                ASSERT_EQ(zone->m_strokes.size(), mapZone->m_strokes.size());
                for (const CCommonStroke* stroke : zone->m_strokes)
                    EXPECT_NE(nullptr, mapZone->FindStroke(stroke->m_globalID));
                if (updated)
                {
                    EXPECT_EQ(zone->m_no, map->m_zones[n]->m_no);
                    EXPECT_EQ(static_cast<int>(n), mapZone->m_zoneID);
                    for (size_t l = 0; l < mapZone->m_strokes.size(); ++l)
                        EXPECT_EQ(static_cast<int>(l), mapZone->m_strokes[l]->m_layer);
                    // A zone with strokes is enabled exactly when one of its strokes is. An empty
                    // zone is left out because it may be in either state.
                    if (!mapZone->m_strokes.empty())
                    {
                        EXPECT_EQ(mapZone->HasEnabledStroke(), mapZone->m_isEnabled);
                    }
                    if (mapZone->m_isEnabled)
                    {
                        // A range starts at the zone's own key and spans at most 24 keys, cut off
                        // at 108: a zone at 60 may reach 84, one at 100 only 108.
                        EXPECT_GE(mapZone->m_topNote, mapZone->m_no);
                        EXPECT_LE(mapZone->m_topNote, 108);
                        EXPECT_LE(mapZone->m_topNote, mapZone->m_no + 24);
                        EXPECT_FALSE(mapZone->m_rangeMark);
                    }
                    // Relative strengths are distinct within a zone.
                    std::set<int> strengths;
                    // This is stricter than for the common strokes, whose strengths may tie:
                    // distinct values leave no doubt which stroke of the map is the stronger.
                    for (const CMapStroke* stroke : mapZone->m_strokes)
                        EXPECT_TRUE(strengths.insert(stroke->m_relStrength).second);
                }
            }
        }
    }
}
