/*
 * Reads a version 5 or version 9 project into plain record structs and, as a separate step,
 * rebuilds a current project from them. Load opens the stream and runs ReadLegacy, which takes the
 * lines strictly in file order and hands the version down, so that each reader can choose field
 * names and fill in what version 5 lacks. Load then copies the sample rate of the matching audio
 * file into the strokes. ConvertLegacy takes the filled CLegacyProjectDoc as constant input and
 * knows nothing of versions. Errors travel up as integer codes, with zero for success, and end in
 * m_lastError.
 */
#include "Model/ProjectFile/LegacyProjectDoc.h"

#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/Instrument.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/ProjectFile.h"
#include "Model/ProjectFile/ProjectFileStream.h"
#include "Model/ProjectFile/detail/StreamSteps.h"

#include <wx/filename.h>

#include <cmath>

namespace
{
using Stream = CProjectFileStream;
using ProjectFile::detail::ReadCount;
using Legacy = CLegacyProjectDoc;

// Both ends are included, so the constructor makes 108 - 17 + 1 = 92 note entries.
constexpr int LowestKey = 17;
constexpr int HighestKey = 108;
// The oldest format had no stored top note: a zone reached two keys up.
constexpr int DefaultTopNoteOffset = 2;

// Fields are matched by name and in this exact order, so a line that only one version has must be
// read at its own position. Whatever version 5 doesn't store is filled in here, which lets
// ConvertLegacy copy a stroke without asking which version it came from.
int ReadStroke(Stream& s, Legacy::SStroke& k, int v)
{
    int value = 0;
    VP_TRY(s.ExpectLine("common_stroke {"));
    VP_TRY(s.ReadInt("m_globalID", k.m_globalID));
    VP_TRY(s.ReadInt("m_fileID", k.m_fileID));
    VP_TRY(s.ReadInt("m_strokeType", k.m_strokeType));
    VP_TRY(s.ReadBool("m_isEnabled", k.m_isEnabled));
    VP_TRY(s.ReadInt("m_strength", k.m_strength));
    // The strengths are 16-bit fields while ReadInt fills an int, so they pass through a local.
    // The cast keeps the low 16 bits: 65537 would become 1.
    VP_TRY(s.ReadInt("m_relStrength", value));
    k.m_relStrength = static_cast<uint16_t>(value);
    // Version 5 names the top strength m_relTop and stores no edited flags, so both flags become
    // false.
    if (v == 5)
    {
        VP_TRY(s.ReadInt("m_relTop", value));
        k.m_relStrengthTop = static_cast<uint16_t>(value);
        k.m_relStrengthEdited = false;
        k.m_relStrengthTopEdited = false;
    }
    else
    {
        VP_TRY(s.ReadBool("m_relStrengthEdited", k.m_relStrengthEdited));
        VP_TRY(s.ReadInt("m_relStrengthTop", value));
        k.m_relStrengthTop = static_cast<uint16_t>(value);
        VP_TRY(s.ReadBool("m_relStrengthTopEdited", k.m_relStrengthTopEdited));
    }
    VP_TRY(s.ReadDouble("m_begin", k.m_begin));
    VP_TRY(s.ReadDouble("m_end", k.m_end));
    VP_TRY(s.ReadDouble("m_start", k.m_start));
    // The fallback for version 5 needs m_end, which has been read by now: such a stroke stops
    // where its region ends.
    if (v == 9)
        VP_TRY(s.ReadDouble("m_stop", k.m_stop));
    else
        k.m_stop = k.m_end;
    // Version 5 has a normalize flag where version 9 has a gain. The flag is read only to get past
    // its line, and the gain becomes 1, which leaves the level unchanged.
    if (v == 5)
    {
        bool normalize = false;
        VP_TRY(s.ReadBool("m_normalize", normalize));
        k.m_gain = 1.0f;
    }
    else
        VP_TRY(s.ReadFloat("m_gain", k.m_gain));
    VP_TRY(s.ReadInt("m_detune", k.m_detune));
    VP_TRY(s.ReadBool("m_loopEnabled", k.m_loopEnabled));
    VP_TRY(s.ReadDouble("m_loopStart", k.m_loopStart));
    // With m_begin at 5000 and a stored loop start of 200, the absolute start is 5200. This needs
    // m_begin to be read first.
    if (v == 5)
        k.m_loopStart += k.m_begin; // stored relative to the region
    VP_TRY(s.ReadDouble("m_loopLength", k.m_loopLength));
    VP_TRY(s.ReadBool("m_loopDecayEnabled", k.m_loopDecayEnabled));
    VP_TRY(s.ReadFloat("m_loopDecay", k.m_loopDecay));
    VP_TRY(s.ReadInt("m_loopDetune", k.m_loopDetune));
    VP_TRY(s.ReadInt("m_loopXFade", k.m_loopXFade));
    VP_TRY(s.ReadInt("m_loopCycle", k.m_loopCycle));
    if (v == 5)
    {
        // A fraction of a sample beyond the loop length, kept now as a tuning in cents.
        double fraction = 0;
        VP_TRY(s.ReadDouble("m_loopFract", fraction));
        k.m_loopLengthAdjust = 0;
        // The length ratio becomes cents, 1200 to the octave. A length of 100 with a fraction of
        // 0.5 gives 1200 * log2(1.005), about 8.6, which the cast cuts to 8; a fraction of -0.5
        // gives about -8.7 and so -8. The two conditions rule out a division by zero and the
        // logarithm of a value that isn't positive; in those cases the adjustment stays 0.
        if (k.m_loopLength > 0 && k.m_loopLength + fraction > 0)
            k.m_loopLengthAdjust =
                static_cast<int>(1200.0 * std::log((k.m_loopLength + fraction) / k.m_loopLength) / std::log(2.0));
        k.m_release = 0;
        k.m_fadeIn = 0;
        k.m_fadeOut = 0;
    }
    else
    {
        VP_TRY(s.ReadInt("m_loopLengthAdjust", k.m_loopLengthAdjust));
        VP_TRY(s.ReadFloat("m_release", k.m_release));
        VP_TRY(s.ReadFloat("m_fadeIn", k.m_fadeIn));
        VP_TRY(s.ReadFloat("m_fadeOut", k.m_fadeOut));
    }
    VP_TRY(s.ReadDate("m_modifyDate", k.m_modifyDate));
    return s.ExpectLine("}");
}

// The nested blocks have to be consumed line by line even where a caller needs none of their
// values, because the next instrument or the closing brace of the project is expected right behind
// them.
int ReadInstrument(Stream& s, Legacy::SInstrument& instrument, int v)
{
    int zones = 0;
    VP_TRY(s.ExpectLine("instrument {"));
    VP_TRY(s.ReadInt("m_id", instrument.m_id));
    VP_TRY(s.ReadString("m_name", instrument.m_name));
    VP_TRY(ReadCount(s, "m_zones.size", zones));
    VP_TRY(s.ReadDate("m_modifyDate", instrument.m_modifyDate));
    for (int i = 0; i < zones; ++i)
    {
        // The reference holds only until the next emplace_back on the same vector, which may move
        // the elements. Each zone is therefore filled completely before the next one is added.
        Legacy::SInstrumentZone& zone = instrument.m_zones.emplace_back();
        int strokes = 0;
        VP_TRY(s.ExpectLine(v == 5 ? "instrument_note {" : "instrument_zone {"));
        VP_TRY(s.ReadInt("m_id", zone.m_id));
        VP_TRY(s.ReadBool("m_isChosen", zone.m_isChosen));
        VP_TRY(ReadCount(s, "m_strokes.size", strokes));
        VP_TRY(s.ReadDate("m_modifyDate", zone.m_modifyDate));
        for (int j = 0; j < strokes; ++j)
        {
            Legacy::SInstrumentStroke& stroke = zone.m_strokes.emplace_back();
            VP_TRY(s.ExpectLine("instrument_stroke {"));
            VP_TRY(s.ReadInt("m_id", stroke.m_id));
            VP_TRY(s.ReadBool("m_isChosen", stroke.m_isChosen));
            VP_TRY(s.ReadDate("m_modifyDate", stroke.m_modifyDate));
            VP_TRY(s.ExpectLine("}"));
        }
        VP_TRY(s.ExpectLine("}"));
    }
    return s.ExpectLine("}");
}

// Reads the whole file: the version, a document block with the totals, then that many records of
// each kind. The records follow in the order audio files, zones, instruments and, in version 9,
// notes, which isn't the order of their counts. On an error the records read so far stay in doc.
int ReadLegacy(Stream& s, Legacy& doc, const wxString& projectFolder)
{
    int v = 0;
    VP_TRY(s.ExpectLine("QuorvexProject {"));
    VP_TRY(s.ReadInt("m_fileFormatVersion", v));
    if (v != 5 && v != 9)
        return Stream::ErrVersion;
    s.SetVersion(v);
    int zones = 0, instruments = 0, files = 0, notes = 0;
    VP_TRY(s.ExpectLine("document {"));
    // The name m_notes.size has two meanings. In version 5 it counts the zones, which that format
    // calls notes; in version 9 it comes further down and counts the separate note_info records.
    VP_TRY(ReadCount(s, v == 5 ? "m_notes.size" : "m_zones.size", zones));
    VP_TRY(ReadCount(s, "m_instruments.size", instruments));
    VP_TRY(ReadCount(s, "m_audioFiles.size", files));
    if (v == 9)
        VP_TRY(ReadCount(s, "m_notes.size", notes));
    VP_TRY(s.ReadInt("m_maxAudioFileID", doc.m_maxAudioFileID));
    VP_TRY(s.ReadInt("m_maxGlobalStrokeID", doc.m_maxGlobalStrokeID));
    VP_TRY(s.ReadInt("m_maxStrength", doc.m_maxStrength));
    VP_TRY(s.ReadInt("m_minStrength", doc.m_minStrength));
    VP_TRY(s.ReadDate("m_modifyDate", doc.m_modifyDate));
    if (v == 9)
    {
        VP_TRY(s.ReadDouble("m_gain", doc.m_gain));
        VP_TRY(s.ReadInt("m_detune", doc.m_detune));
    }
    VP_TRY(s.ExpectLine("}"));
    for (int i = 0; i < files; ++i)
    {
        Legacy::SAudioFile& file = doc.m_audioFiles.emplace_back();
        wxString name;
        VP_TRY(s.ExpectLine("audio_file {"));
        VP_TRY(s.ReadInt("m_id", file.m_id));
        VP_TRY(s.ReadString("m_fullName", name));
        VP_TRY(s.ReadInt("m_sampleRate", file.m_sampleRate));
        VP_TRY(s.ReadBool("m_isEnabled", file.m_isEnabled));
        VP_TRY(s.ReadDate("m_modifyDate", file.m_modifyDate));
        VP_TRY(s.ExpectLine("}"));
        // Stored names may be relative to the project's folder, so they are resolved here, where
        // that folder is known.
        file.m_fullName = ProjectFile::AbsoluteAudioPath(name, projectFolder);
    }
    for (int i = 0; i < zones; ++i)
    {
        Legacy::SZone& zone = doc.m_zones.emplace_back();
        int strokes = 0;
        VP_TRY(s.ExpectLine(v == 5 ? "common_note {" : "common_zone {"));
        VP_TRY(s.ReadInt("m_no", zone.m_no));
        VP_TRY(s.ReadBool("m_isEnabled", zone.m_isEnabled));
        VP_TRY(ReadCount(s, "m_strokes.size", strokes));
        VP_TRY(s.ReadDate("m_modifyDate", zone.m_modifyDate));
        // For a version 5 zone on key 60 the top note becomes 62. Version 9 stores the value, and
        // this is the place of its line.
        if (v == 9)
            VP_TRY(s.ReadInt("m_mapTopNote", zone.m_mapTopNote));
        else
            zone.m_mapTopNote = zone.m_no + DefaultTopNoteOffset;
        for (int j = 0; j < strokes; ++j)
            VP_TRY(ReadStroke(s, zone.m_strokes.emplace_back(), v));
        VP_TRY(s.ExpectLine("}"));
    }
    for (int i = 0; i < instruments; ++i)
        VP_TRY(ReadInstrument(s, doc.m_instruments.emplace_back(), v));
    if (v == 9)
    {
        // The constructor has filled the list with default notes. Version 9 brings its own, which
        // would otherwise be appended behind those defaults; a version 5 document keeps the
        // defaults.
        doc.m_notes.clear();
        for (int i = 0; i < notes; ++i)
        {
            Legacy::SNoteInfo& note = doc.m_notes.emplace_back();
            VP_TRY(s.ExpectLine("note_info {"));
            VP_TRY(s.ReadInt("m_no", note.m_no));
            VP_TRY(s.ReadFloat("m_gain", note.m_gain));
            VP_TRY(s.ReadInt("m_detune", note.m_detune));
            VP_TRY(s.ReadDate("m_modifyDate", note.m_modifyDate));
            VP_TRY(s.ExpectLine("}"));
        }
    }
    return s.ExpectLine("}");
}
} // namespace

CLegacyProjectDoc::CLegacyProjectDoc()
{
    for (int key = LowestKey; key <= HighestKey; ++key)
        m_notes.emplace_back().m_no = key;
}

// Expects a freshly constructed object, since the readers append to the lists. The path is made
// absolute for resolving audio names, but m_path keeps it as given and is set only after a
// successful read.
bool CLegacyProjectDoc::Load(const wxString& path)
{
    CProjectFileStream stream(path);
    m_lastError = stream.OpenForRead();
    if (m_lastError == 0)
    {
        wxFileName file(path);
        file.MakeAbsolute();
        m_lastError = ReadLegacy(stream, *this, file.GetPath());
    }
    if (m_lastError != 0)
        return false;
    MarkModified();
    m_path = path;
    for (SZone& zone : m_zones)
        for (SStroke& stroke : zone.m_strokes)
        {
            // The first audio file with the stroke's id supplies the rate. A stroke whose id
            // matches no file keeps its sample rate of -1.
            for (SAudioFile& file : m_audioFiles)
                if (file.m_id == stroke.m_fileID)
                {
                    int frames = 0;
                    // A rate of -1 means not known yet. ReadWaveHeader stores what it finds in the
                    // audio file record itself, so later strokes of the same file can reuse it;
                    // the frame count isn't needed here.
                    if (file.m_sampleRate == -1 && wxFileName::FileExists(file.m_fullName))
                        GetAudioAccess().ReadWaveHeader(file.m_fullName, file.m_sampleRate, frames);
                    stroke.m_sampleRate = file.m_sampleRate;
                    break;
                }
            stroke.MarkModified();
        }
    return true;
}

// The result is true on every path. Whatever the document held is discarded at the start, so the
// caller must be done with it.
bool ConvertLegacy(CProjectDoc& doc, const CLegacyProjectDoc& legacy)
{
    doc.Clear();
    doc.Reset(false);
    doc.SetMaxGlobalStrokeID(legacy.m_maxGlobalStrokeID, true);
    doc.SetMaxAudioFileID(legacy.m_maxAudioFileID);
    doc.m_maxStrength = legacy.m_maxStrength;
    doc.m_minStrength = legacy.m_minStrength;
    doc.m_path = legacy.m_path;

    // Without a default instrument or its first map the gains, note settings and map file entries
    // are skipped, while audio files and zones are still added.
    CInstrument* instrument = doc.FindInstrument(0);
    CMapInfo* map = instrument ? instrument->GetMap(0) : nullptr;
    if (map)
    {
        map->SetDetune(legacy.m_detune);
        map->SetGain(legacy.m_gain);
        for (const auto& note : legacy.m_notes)
            if (CNoteInfo* target = map->FindNoteInfo(note.m_no))
            {
                target->SetDetune(note.m_detune);
                target->SetGain(note.m_gain);
            }
    }

    for (const auto& old : legacy.m_audioFiles)
    {
        CAudioFile file(old.m_fullName);
        file.m_id = old.m_id;
        file.MarkModified();
        if (map)
        {
            CMapAudioFile mapFile;
            mapFile.m_id = old.m_id;
            mapFile.m_isEnabled = old.m_isEnabled;
            mapFile.MarkModified();
            map->AddAudioFile(mapFile);
        }
        if (!doc.HasAudioFile(file))
            static_cast<void>(doc.InsertAudioFile(file, false)); // the file's id is already known
    }

    // Each old zone is split three ways under one key number: the sound data goes to the common
    // zone, the level and tuning to the map zone, and a bare reference to the instrument zone.
    for (const auto& oldZone : legacy.m_zones)
    {
        CCommonZone zone;
        zone.m_no = oldZone.m_no;
        zone.MarkModified();
        CInstrumentZone instrumentZone;
        instrumentZone.m_no = oldZone.m_no;
        instrumentZone.MarkModified();
        CMapZone mapZone;
        mapZone.m_no = oldZone.m_no;
        mapZone.m_topNote = oldZone.m_mapTopNote;
        mapZone.m_isEnabled = oldZone.m_isEnabled;
        mapZone.m_rangeMark = false;
        mapZone.MarkModified();
        for (const auto& old : oldZone.m_strokes)
        {
            CCommonStroke* stroke = zone.m_strokes.Emplace();
            stroke->m_globalID = old.m_globalID;
            stroke->m_fileID = old.m_fileID;
            stroke->m_strokeType = old.m_strokeType;
            stroke->m_loopCycle = old.m_loopCycle;
            stroke->m_loopEnabled = old.m_loopEnabled;
            stroke->m_start = old.m_start;
            stroke->m_stop = old.m_stop;
            stroke->m_begin = old.m_begin;
            stroke->m_end = old.m_end;
            stroke->m_strength = old.m_strength;
            stroke->m_loopDetune = old.m_loopDetune;
            stroke->m_loopStart = old.m_loopStart;
            stroke->m_loopLengthLong = old.m_loopLength;
            stroke->m_loopLengthAdjustShort = old.m_loopLengthAdjust;
            stroke->m_loopDecay = old.m_loopDecay;
            // The old crossfade is a percentage and the new one a length: a loop length of 2000
            // with a crossfade of 25 gives 2000 * 25 / 100.0 = 500.
            stroke->m_loopXFadeLengthLong = old.m_loopLength * old.m_loopXFade / 100.0;
            stroke->m_release = old.m_release;
            // Both fades get the same fixed length of 1000 that ReadStroke in ProjectFile.cpp
            // gives to files before version 18; the stored fades aren't converted.
            stroke->m_fadeInLength = 1000;
            stroke->m_fadeOutLength = 1000;
            stroke->m_fileSampleRate = old.m_sampleRate;
            stroke->MarkModified();

            CMapStroke* mapStroke = mapZone.m_strokes.Emplace();
            mapStroke->m_globalID = old.m_globalID;
            mapStroke->m_isEnabled = old.m_isEnabled;
            mapStroke->m_gain = old.m_gain;
            mapStroke->m_detune = old.m_detune;
            mapStroke->m_relStrength = old.m_relStrength;
            mapStroke->m_relStrengthEdited = old.m_relStrengthEdited;
            mapStroke->m_relStrengthTop = old.m_relStrengthTop;
            mapStroke->m_relStrengthTopEdited = old.m_relStrengthTopEdited;
            mapStroke->MarkModified();

            // The same global id goes into all three zones. ValidateDocument accepts a document
            // only if the instrument and map zones of a key hold exactly the ids of its common
            // strokes.
            CInstrumentStroke* instrumentStroke = instrumentZone.m_strokes.Emplace();
            instrumentStroke->m_globalID = old.m_globalID;
            instrumentStroke->MarkModified();
        }
        doc.AddZone(zone, instrumentZone, mapZone, false);
    }
    return true;
}
