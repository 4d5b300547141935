/*
 * Saves a project as nested, named text blocks and reads such files back across many format
 * versions. Save checks the document, writes it through WriteDocument and closes the stream; Open
 * sets the current content aside, runs ReadDocument and ValidateDocument on the new file, and puts
 * the old content back if either fails. Writers produce the current layout only, while readers
 * branch on the version that ReadDocument stores in the stream. The writers and readers must agree
 * line by line, as fields are taken by name in a fixed order. Both directions share the path
 * helpers, so audio names are relative in the file and absolute in memory.
 */
#include "Model/ProjectFile/ProjectFile.h"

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
#include "Model/ProjectFile/ProjectFileStream.h"
#include "Model/ProjectFile/detail/StreamSteps.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace
{
using Stream = CProjectFileStream;
using ProjectFile::detail::ReadCount;

// The heading is written before the indent grows, so it stands at the level of the enclosing
// block. Each successful call needs a matching CloseBlock, or the rest of the file stays indented
// too far.
int OpenBlock(Stream& s, const char* name)
{
    VP_TRY(s.WriteLine(std::string(name) + " {"));
    s.Indent();
    return 0;
}

// The indent shrinks first, which puts the brace in line with the heading that OpenBlock wrote.
int CloseBlock(Stream& s)
{
    s.Unindent();
    return s.WriteLine("}");
}

// Gives the folder that audio paths are stored relative to. A relative project path is completed
// from the current working directory first, so Save and Open get an absolute folder either way.
wxString FolderOf(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetPath();
}

// Writes two lowercase digits per byte, the high half first, so the byte 165 becomes a5. The text
// is exactly twice as long as the data, which ReadDefaultParams checks; a size of 0 gives an empty
// text.
wxString HexText(const unsigned char* bytes, int size)
{
    static const char digits[] = "0123456789abcdef";
    wxString text;
    text.reserve(static_cast<size_t>(size) * 2);
    for (int i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// Returns 0 to 15, or -1 for any other character. Capital letters are accepted too, although
// HexText writes small ones.
int HexDigit(wxUniChar c)
{
    const auto v = c.GetValue();
    if (v >= '0' && v <= '9')
        return static_cast<int>(v - '0');
    if (v >= 'a' && v <= 'f')
        return static_cast<int>(v - 'a' + 10);
    if (v >= 'A' && v <= 'F')
        return static_cast<int>(v - 'A' + 10);
    return -1;
}

// ---- writing ----

int WriteStroke(Stream& s, const CCommonStroke& k)
{
    // The order of these lines has to match the newest branches of ReadStroke. Adding, renaming or
    // moving a field therefore calls for a new format version and a branch there, or files saved
    // before the change can no longer be read.
    VP_TRY(OpenBlock(s, "common_stroke"));
    VP_TRY(s.WriteInt("m_globalID", k.m_globalID));
    VP_TRY(s.WriteInt("m_fileID", k.m_fileID));
    VP_TRY(s.WriteInt("m_strokeType", k.m_strokeType));
    VP_TRY(s.WriteInt("m_strength", k.m_strength));
    VP_TRY(s.WriteDouble("m_pitch", k.m_pitch));
    VP_TRY(s.WriteBool("m_shortLoopUsesPitch", k.m_shortLoopUsesPitch));
    VP_TRY(s.WriteDouble("m_begin", k.m_begin));
    VP_TRY(s.WriteDouble("m_end", k.m_end));
    VP_TRY(s.WriteDouble("m_start", k.m_start));
    VP_TRY(s.WriteDouble("m_startSecondary", k.m_startSecondary));
    VP_TRY(s.WriteDouble("m_stop", k.m_stop));
    VP_TRY(s.WriteBool("m_loopEnabled", k.m_loopEnabled));
    VP_TRY(s.WriteBool("m_shortLoopEnabled", k.m_shortLoopEnabled));
    VP_TRY(s.WriteDouble("m_loopLengthShort", k.m_loopLengthShort));
    VP_TRY(s.WriteInt("m_loopXFadeShort", k.m_loopXFadeShort));
    VP_TRY(s.WriteDouble("m_loopLengthAdjustShort", k.m_loopLengthAdjustShort));
    VP_TRY(s.WriteInt("m_loopCyclesShort", k.m_loopCyclesShort));
    VP_TRY(s.WriteDouble("m_loopStart", k.m_loopStart));
    VP_TRY(s.WriteDouble("m_loopLengthLong", k.m_loopLengthLong));
    VP_TRY(s.WriteBool("m_loopDecayEnabled", k.m_loopDecayEnabled));
    VP_TRY(s.WriteFloat("m_loopDecay", k.m_loopDecay));
    VP_TRY(s.WriteInt("m_loopDetune", k.m_loopDetune));
    VP_TRY(s.WriteDouble("m_loopXFadeLengthLong", k.m_loopXFadeLengthLong));
    VP_TRY(s.WriteInt("m_loopCycle", k.m_loopCycle));
    VP_TRY(s.WriteInt("m_loopXFModeLong", k.m_loopXFModeLong));
    VP_TRY(s.WriteFloat("m_release", k.m_release));
    VP_TRY(s.WriteFloat("m_fadeInLength", k.m_fadeInLength));
    VP_TRY(s.WriteFloat("m_fadeOutLength", k.m_fadeOutLength));
    VP_TRY(s.WriteDate("m_modifyDate", k.m_modifyDate));
    return CloseBlock(s);
}

int WriteMap(Stream& s, const CMapInfo& map)
{
    VP_TRY(OpenBlock(s, "map_info"));
    VP_TRY(s.WriteInt("m_id", map.m_id));
    VP_TRY(s.WriteString("m_name", map.m_name));
    VP_TRY(s.WriteDouble("m_gain", map.m_gain));
    VP_TRY(s.WriteInt("m_detune", map.m_detune));
    // The counts come before the records because the reader has no other way to know how many
    // blocks follow. They must be taken from the same lists that the loops below walk through.
    VP_TRY(s.WriteInt("m_files.size", static_cast<int>(map.m_files.size())));
    VP_TRY(s.WriteInt("m_notes.size", static_cast<int>(map.m_notes.size())));
    VP_TRY(s.WriteInt("m_zones.size", static_cast<int>(map.m_zones.size())));
    VP_TRY(s.WriteDate("m_modifyDate", map.m_modifyDate));
    // No count is stored for the macros, so MacroCount is part of the file format: with another
    // value, existing files would no longer line up with the reader.
    for (int i = 0; i < CMapInfo::MacroCount; ++i)
        VP_TRY(s.WriteDouble("m_macroSpinCtrlVal[" + std::to_string(i) + "]", map.m_macroSpinCtrlVal[i]));
    VP_TRY(s.WriteBool("m_normalize", map.m_normalize));
    for (const CMapAudioFile* file : map.m_files)
    {
        VP_TRY(OpenBlock(s, "map_audiofile"));
        VP_TRY(s.WriteInt("m_id", file->m_id));
        VP_TRY(s.WriteBool("m_isEnabled", file->m_isEnabled));
        VP_TRY(s.WriteDate("m_modifyDate", file->m_modifyDate));
        VP_TRY(CloseBlock(s));
    }
    for (const CNoteInfo* note : map.m_notes)
    {
        VP_TRY(OpenBlock(s, "note_info"));
        VP_TRY(s.WriteInt("m_no", note->m_no));
        VP_TRY(s.WriteDouble("m_gain", note->m_gain));
        VP_TRY(s.WriteInt("m_detune", note->m_detune));
        VP_TRY(s.WriteDate("m_modifyDate", note->m_modifyDate));
        VP_TRY(CloseBlock(s));
    }
    for (const CMapZone* zone : map.m_zones)
    {
        VP_TRY(OpenBlock(s, "map_zone"));
        VP_TRY(s.WriteInt("m_no", zone->m_no));
        VP_TRY(s.WriteBool("m_isEnabled", zone->m_isEnabled));
        VP_TRY(s.WriteInt("m_topNote", zone->m_topNote));
        VP_TRY(s.WriteInt("m_strokes.size", static_cast<int>(zone->m_strokes.size())));
        VP_TRY(s.WriteDate("m_modifyDate", zone->m_modifyDate));
        for (const CMapStroke* stroke : zone->m_strokes)
        {
            VP_TRY(OpenBlock(s, "map_stroke"));
            VP_TRY(s.WriteInt("m_globalID", stroke->m_globalID));
            VP_TRY(s.WriteBool("m_isEnabled", stroke->m_isEnabled));
            VP_TRY(s.WriteDouble("m_gain", stroke->m_gain));
            VP_TRY(s.WriteInt("m_detune", stroke->m_detune));
            VP_TRY(s.WriteInt("m_relStrength", stroke->m_relStrength));
            VP_TRY(s.WriteBool("m_relStrengthEdited", stroke->m_relStrengthEdited));
            VP_TRY(s.WriteInt("m_relStrengthTop", stroke->m_relStrengthTop));
            VP_TRY(s.WriteBool("m_relStrengthTopEdited", stroke->m_relStrengthTopEdited));
            VP_TRY(s.WriteDate("m_modifyDate", stroke->m_modifyDate));
            VP_TRY(CloseBlock(s));
        }
        VP_TRY(CloseBlock(s));
    }
    return CloseBlock(s);
}

// Writes the instrument's own settings, then its zones, then its maps, which is the order
// ReadInstrument expects. Both m_defaultParams and m_sampLibAttrs are used without a check and
// have to be set.
int WriteInstrument(Stream& s, const CInstrument& instrument)
{
    VP_TRY(OpenBlock(s, "instrument"));
    VP_TRY(s.WriteInt("m_id", instrument.m_id));
    VP_TRY(s.WriteInt("m_type", instrument.m_type));
    VP_TRY(s.WriteString("m_name", instrument.m_name));
    VP_TRY(s.WriteInt("m_revision", instrument.m_revision));
    VP_TRY(s.WriteInt("m_zones.size", static_cast<int>(instrument.m_zones.size())));
    VP_TRY(s.WriteInt("m_maps.size", static_cast<int>(instrument.m_maps.size())));
    VP_TRY(s.WriteDate("m_modifyDate", instrument.m_modifyDate));
    VP_TRY(s.WriteInt("m_allocMode", instrument.m_allocMode));

    const CDefaultParams& params = *instrument.m_defaultParams;
    VP_TRY(OpenBlock(s, "default_params"));
    VP_TRY(s.WriteInt("m_bufferSize", params.m_bufferSize));
    // Without a buffer the text is empty whatever the size says. The reader then sees that length
    // and size disagree, or that the size is 0, and leaves its own buffer empty.
    VP_TRY(s.WriteString("m_buffer", params.m_buffer ? HexText(params.m_buffer.get(), params.m_bufferSize) : ""));
    VP_TRY(CloseBlock(s));

    const CSampLibAttrs& attrs = *instrument.m_sampLibAttrs;
    VP_TRY(OpenBlock(s, "samplib_attrs"));
    VP_TRY(s.WriteInt("m_decay", attrs.m_decay));
    VP_TRY(s.WriteInt("m_release", attrs.m_release));
    VP_TRY(s.WriteInt("m_monoMode", attrs.m_monoMode));
    VP_TRY(s.WriteInt("m_dynamics", attrs.m_dynamics));
    VP_TRY(s.WriteInt("m_velAmpl", attrs.m_velAmpl));
    VP_TRY(s.WriteInt("m_velTimbre", attrs.m_velTimbre));
    VP_TRY(s.WriteInt("m_octaveShift", attrs.m_octaveShift));
    VP_TRY(s.WriteInt("m_atkVelocityAmount", attrs.m_atkVelocityAmount));
    VP_TRY(s.WriteInt("m_vl3SlowAttackMode", attrs.m_vl3SlowAttackMode));
    VP_TRY(CloseBlock(s));

    for (const CInstrumentZone* zone : instrument.m_zones)
    {
        VP_TRY(OpenBlock(s, "instrument_zone"));
        VP_TRY(s.WriteInt("m_no", zone->m_no));
        VP_TRY(s.WriteInt("m_strokes.size", static_cast<int>(zone->m_strokes.size())));
        VP_TRY(s.WriteDate("m_modifyDate", zone->m_modifyDate));
        for (const CInstrumentStroke* stroke : zone->m_strokes)
        {
            VP_TRY(OpenBlock(s, "instrument_stroke"));
            VP_TRY(s.WriteInt("m_globalID", stroke->m_globalID));
            VP_TRY(s.WriteDate("m_modifyDate", stroke->m_modifyDate));
            VP_TRY(CloseBlock(s));
        }
        VP_TRY(CloseBlock(s));
    }
    for (const CMapInfo* map : instrument.m_maps)
        VP_TRY(WriteMap(s, *map));
    return CloseBlock(s);
}

// The version comes ahead of everything that depends on it. The document block holds the totals
// and id counters, and the records follow as audio files, zones and instruments, though the counts
// stand in another order.
int WriteDocument(Stream& s, const CProjectDoc& doc, const wxString& projectFolder)
{
    VP_TRY(OpenBlock(s, "QuorvexProject"));
    VP_TRY(s.WriteInt("m_fileFormatVersion", ProjectFile::CurrentVersion));
    VP_TRY(s.WriteString("m_createdByProdName", CAppConstants::GetProductName()));
    VP_TRY(s.WriteString("m_createdByProdVer", CAppConstants::GetVersionText()));
    VP_TRY(OpenBlock(s, "document"));
    VP_TRY(s.WriteInt("m_zones.size", static_cast<int>(doc.m_zones.size())));
    VP_TRY(s.WriteInt("m_instruments.size", static_cast<int>(doc.m_instruments.size())));
    VP_TRY(s.WriteInt("m_audioFiles.size", static_cast<int>(doc.m_audioFiles.size())));
    VP_TRY(s.WriteInt("m_maxAudioFileID", doc.m_maxAudioFileID));
    VP_TRY(s.WriteInt("m_maxGlobalStrokeID", doc.m_maxGlobalStrokeID));
    VP_TRY(s.WriteInt("m_maxStrength", doc.m_maxStrength));
    VP_TRY(s.WriteInt("m_minStrength", doc.m_minStrength));
    VP_TRY(s.WriteDate("m_modifyDate", doc.m_modifyDate));
    VP_TRY(CloseBlock(s));
    for (const CAudioFile* file : doc.m_audioFiles)
    {
        VP_TRY(OpenBlock(s, "audio_file"));
        VP_TRY(s.WriteInt("m_id", file->m_id));
        // The object in memory keeps its absolute name; only the text in the file is relative. A
        // project folder can thus be moved together with its audio files.
        VP_TRY(s.WriteString("m_fullName", ProjectFile::RelativeAudioPath(file->m_fullName, projectFolder)));
        VP_TRY(s.WriteInt("m_sampleRate", file->m_sampleRate));
        VP_TRY(s.WriteDate("m_modifyDate", file->m_modifyDate));
        VP_TRY(CloseBlock(s));
    }
    for (const CCommonZone* zone : doc.m_zones)
    {
        VP_TRY(OpenBlock(s, "common_zone"));
        VP_TRY(s.WriteInt("m_no", zone->m_no));
        VP_TRY(s.WriteInt("m_strokes.size", static_cast<int>(zone->m_strokes.size())));
        VP_TRY(s.WriteDate("m_modifyDate", zone->m_modifyDate));
        VP_TRY(s.WriteInt("m_mapTopNote", zone->m_mapTopNote));
        for (const CCommonStroke* stroke : zone->m_strokes)
            VP_TRY(WriteStroke(s, *stroke));
        VP_TRY(CloseBlock(s));
    }
    for (const CInstrument* instrument : doc.m_instruments)
        VP_TRY(WriteInstrument(s, *instrument));
    return CloseBlock(s);
}

// ---- reading ----

int ReadStroke(Stream& s, CCommonStroke& k)
{
    // The version decides which lines are present, so each branch has to consume exactly the lines
    // its versions wrote and give the remaining fields a value. Later versions only appear here as
    // lower bounds, with the newest layout taken whenever a version reaches them all.
    const int v = s.GetVersion();
    VP_TRY(s.ExpectLine("common_stroke {"));
    VP_TRY(s.ReadInt("m_globalID", k.m_globalID));
    VP_TRY(s.ReadInt("m_fileID", k.m_fileID));
    VP_TRY(s.ReadInt("m_strokeType", k.m_strokeType));
    VP_TRY(s.ReadInt("m_strength", k.m_strength));
    if (v >= 22)
    {
        VP_TRY(s.ReadDouble("m_pitch", k.m_pitch));
        VP_TRY(s.ReadBool("m_shortLoopUsesPitch", k.m_shortLoopUsesPitch));
    }
    else
    {
        // A pitch of -1 marks that the file brought none, and the short loop is told not to use
        // it.
        k.m_pitch = -1;
        k.m_shortLoopUsesPitch = false;
    }
    VP_TRY(s.ReadDouble("m_begin", k.m_begin));
    VP_TRY(s.ReadDouble("m_end", k.m_end));
    VP_TRY(s.ReadDouble("m_start", k.m_start));
    // Before version 19 there was a single start, so the secondary one takes its value. This works
    // because m_start has just been read.
    if (v >= 19)
        VP_TRY(s.ReadDouble("m_startSecondary", k.m_startSecondary));
    else
        k.m_startSecondary = k.m_start;
    VP_TRY(s.ReadDouble("m_stop", k.m_stop));
    VP_TRY(s.ReadBool("m_loopEnabled", k.m_loopEnabled));
    if (v >= 13)
    {
        VP_TRY(s.ReadBool("m_shortLoopEnabled", k.m_shortLoopEnabled));
        VP_TRY(s.ReadDouble("m_loopLengthShort", k.m_loopLengthShort));
        VP_TRY(s.ReadInt("m_loopXFadeShort", k.m_loopXFadeShort));
        VP_TRY(s.ReadDouble("m_loopLengthAdjustShort", k.m_loopLengthAdjustShort));
        VP_TRY(s.ReadInt("m_loopCyclesShort", k.m_loopCyclesShort));
    }
    else if (v == 12)
    {
        // Version 12 stored the short loop under other names and with two more values, which have
        // no place in the stroke. They are read into a throwaway variable because the stream would
        // otherwise stand on the wrong line.
        int dropped = 0;
        VP_TRY(s.ReadBool("m_singleCycleLoopEnabled", k.m_shortLoopEnabled));
        VP_TRY(s.ReadDouble("m_loopLengthSingleCycle", k.m_loopLengthShort));
        VP_TRY(s.ReadInt("m_loopXFadeSingleCycle", k.m_loopXFadeShort));
        VP_TRY(s.ReadInt("m_loopStartSingleCycle", dropped));
        VP_TRY(s.ReadDouble("m_loopLengthAdjust", k.m_loopLengthAdjustShort));
        VP_TRY(s.ReadInt("m_loopLengthAdjustSingleCycle", dropped));
        k.m_loopCyclesShort = 1;
    }
    else
    {
        // Before version 12 there was no short loop at all. It is switched off, with one cycle as
        // in the conversion from version 12.
        k.m_shortLoopEnabled = false;
        k.m_loopLengthShort = 0;
        k.m_loopXFadeShort = 0;
        k.m_loopLengthAdjustShort = 0;
        k.m_loopCyclesShort = 1;
    }
    VP_TRY(s.ReadDouble("m_loopStart", k.m_loopStart));
    // The name changed in version 13, when a second loop length had come to stand beside it; the
    // meaning and the position of the value are the same.
    VP_TRY(s.ReadDouble(v >= 13 ? "m_loopLengthLong" : "m_loopLength", k.m_loopLengthLong));
    VP_TRY(s.ReadBool("m_loopDecayEnabled", k.m_loopDecayEnabled));
    VP_TRY(s.ReadFloat("m_loopDecay", k.m_loopDecay));
    VP_TRY(s.ReadInt("m_loopDetune", k.m_loopDetune));
    if (v >= 17)
        VP_TRY(s.ReadDouble("m_loopXFadeLengthLong", k.m_loopXFadeLengthLong));
    else
    {
        // Older files give the crossfade as a percentage of the long loop. With 25 percent and a
        // loop length of 2000 the result is 25 / 100.0 * 2000 = 500, so the loop length has to be
        // read before this point.
        int percent = 0;
        VP_TRY(s.ReadInt(v >= 13 ? "m_loopXFadeLong" : "m_loopXFade", percent));
        k.m_loopXFadeLengthLong = percent / 100.0 * k.m_loopLengthLong;
    }
    VP_TRY(s.ReadInt("m_loopCycle", k.m_loopCycle));
    if (v >= 16)
        VP_TRY(s.ReadInt("m_loopXFModeLong", k.m_loopXFModeLong));
    else
        k.m_loopXFModeLong = 0;
    VP_TRY(s.ReadFloat("m_release", k.m_release));
    if (v >= 18)
    {
        VP_TRY(s.ReadFloat("m_fadeInLength", k.m_fadeInLength));
        VP_TRY(s.ReadFloat("m_fadeOutLength", k.m_fadeOutLength));
    }
    else
    {
        // The old fades are read past but not converted: up to version 17 both lengths become
        // 1000, whatever the file says.
        float dropped = 0;
        VP_TRY(s.ReadFloat("m_fadeIn", dropped));
        VP_TRY(s.ReadFloat("m_fadeOut", dropped));
        k.m_fadeInLength = 1000;
        k.m_fadeOutLength = 1000;
    }
    VP_TRY(s.ReadDate("m_modifyDate", k.m_modifyDate));
    return s.ExpectLine("}");
}

// Damaged buffer contents aren't treated as a read error. The whole block is consumed before its
// values are judged, so returning 0 with an empty buffer leaves the stream at the next block and
// the project still opens.
int ReadDefaultParams(Stream& s, CDefaultParams& params)
{
    int size = 0;
    wxString text;
    VP_TRY(s.ExpectLine("default_params {"));
    VP_TRY(s.ReadInt("m_bufferSize", size));
    VP_TRY(s.ReadString("m_buffer", text));
    VP_TRY(s.ExpectLine("}"));
    params.SetBufferSize(0);
    // The size is limited before it is used for anything else. A size of 3 needs 6 digits, and the
    // largest accepted size, 1023, needs 2046; any other length means that text and size don't
    // belong together.
    if (size <= 0 || size > 1023 || text.length() != static_cast<size_t>(size) * 2)
        return 0;
    // Decoding goes to a temporary first. A bad digit near the end then leaves the parameters
    // empty instead of half filled.
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
    {
        const int high = HexDigit(text[static_cast<size_t>(2 * i)]);
        const int low = HexDigit(text[static_cast<size_t>(2 * i + 1)]);
        if (high < 0 || low < 0)
            return 0;
        // The digits a and 5 give 10 * 16 + 5 = 165, which reverses HexText.
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(high * 16 + low);
    }
    // The buffer has to have its new size before the copy, which writes size bytes straight into
    // it.
    params.SetBufferSize(size);
    std::copy(bytes.begin(), bytes.end(), params.m_buffer.get());
    return 0;
}

// This block occurs in version 24 alone. Since its values were stored explicitly, m_useDefaults is
// turned off.
int ReadLumeoStyle(Stream& s, CLumeoStyle& style)
{
    VP_TRY(s.ExpectLine("lumeo_style {"));
    style.m_useDefaults = false;
    VP_TRY(s.ReadInt("attack1", style.attack1));
    VP_TRY(s.ReadInt("attack2", style.attack2));
    VP_TRY(s.ReadInt("decay1", style.decay1));
    VP_TRY(s.ReadInt("decay2", style.decay2));
    VP_TRY(s.ReadInt("sustain", style.sustain));
    VP_TRY(s.ReadInt("release1", style.release1));
    VP_TRY(s.ReadInt("release2", style.release2));
    VP_TRY(s.ReadInt("release3", style.release3));
    VP_TRY(s.ReadInt("release4", style.release4));
    VP_TRY(s.ReadInt("fltcutoff", style.fltcutoff));
    VP_TRY(s.ReadInt("fltvelamt", style.fltvelamt));
    VP_TRY(s.ReadInt("fltkbt", style.fltkbt));
    VP_TRY(s.ReadInt("fltslope", style.fltslope));
    VP_TRY(s.ReadInt("ampvelamt", style.ampvelamt));
    VP_TRY(s.ReadInt("monomode", style.monomode));
    VP_TRY(s.ReadInt("monomodearg", style.monomodearg));
    return s.ExpectLine("}");
}

int ReadSampLibAttrs(Stream& s, CSampLibAttrs& attrs)
{
    const int v = s.GetVersion();
    VP_TRY(s.ExpectLine("samplib_attrs {"));
    VP_TRY(s.ReadInt("m_decay", attrs.m_decay));
    VP_TRY(s.ReadInt("m_release", attrs.m_release));
    VP_TRY(s.ReadInt("m_monoMode", attrs.m_monoMode));
    VP_TRY(s.ReadInt("m_dynamics", attrs.m_dynamics));
    VP_TRY(s.ReadInt("m_velAmpl", attrs.m_velAmpl));
    VP_TRY(s.ReadInt("m_velTimbre", attrs.m_velTimbre));
    VP_TRY(s.ReadInt("m_octaveShift", attrs.m_octaveShift));
    // The last two settings arrived one version apart. For older files they keep the values that
    // attrs already had when it was passed in.
    if (v >= 26)
        VP_TRY(s.ReadInt("m_atkVelocityAmount", attrs.m_atkVelocityAmount));
    if (v >= 27)
        VP_TRY(s.ReadInt("m_vl3SlowAttackMode", attrs.m_vl3SlowAttackMode));
    return s.ExpectLine("}");
}

int ReadMap(Stream& s, CMapInfo& map)
{
    const int v = s.GetVersion();
    int files = 0, notes = 0, zones = 0;
    // The records below are appended, so anything the map already contains has to go first.
    map.Clear();
    VP_TRY(s.ExpectLine("map_info {"));
    VP_TRY(s.ReadInt("m_id", map.m_id));
    VP_TRY(s.ReadString("m_name", map.m_name));
    VP_TRY(s.ReadDouble("m_gain", map.m_gain));
    // A gain of 1 is 0 dB and becomes 6 dB, about 1.995. A gain of 2 is about 6.02 dB, would reach
    // 12.02 dB and is held at 9 dB, about 2.818. Zero and negative gains have no logarithm and
    // stay as they are.
    if (v <= 20 && map.m_gain > 0)
    {
        // Older files kept the map gain 6 dB lower; the limit is the editor's +9 dB.
        const double db = std::min(20.0 * std::log10(map.m_gain) + 6.0, 9.0);
        map.m_gain = std::pow(10.0, db / 20.0);
    }
    VP_TRY(s.ReadInt("m_detune", map.m_detune));
    VP_TRY(ReadCount(s, "m_files.size", files));
    VP_TRY(ReadCount(s, "m_notes.size", notes));
    VP_TRY(ReadCount(s, "m_zones.size", zones));
    VP_TRY(s.ReadDate("m_modifyDate", map.m_modifyDate));
    if (v >= 13)
        for (int i = 0; i < CMapInfo::MacroCount; ++i)
            VP_TRY(s.ReadDouble("m_macroSpinCtrlVal[" + std::to_string(i) + "]", map.m_macroSpinCtrlVal[i]));
    if (v >= 15)
        VP_TRY(s.ReadBool("m_normalize", map.m_normalize));
    else
        map.m_normalize = false;
    for (int i = 0; i < files; ++i)
    {
        CMapAudioFile* file = map.m_files.Emplace();
        VP_TRY(s.ExpectLine("map_audiofile {"));
        VP_TRY(s.ReadInt("m_id", file->m_id));
        VP_TRY(s.ReadBool("m_isEnabled", file->m_isEnabled));
        VP_TRY(s.ReadDate("m_modifyDate", file->m_modifyDate));
        VP_TRY(s.ExpectLine("}"));
    }
    for (int i = 0; i < notes; ++i)
    {
        CNoteInfo* note = map.m_notes.Emplace();
        VP_TRY(s.ExpectLine("note_info {"));
        VP_TRY(s.ReadInt("m_no", note->m_no));
        VP_TRY(s.ReadDouble("m_gain", note->m_gain));
        VP_TRY(s.ReadInt("m_detune", note->m_detune));
        VP_TRY(s.ReadDate("m_modifyDate", note->m_modifyDate));
        VP_TRY(s.ExpectLine("}"));
    }
    for (int i = 0; i < zones; ++i)
    {
        CMapZone* zone = map.m_zones.Emplace();
        int strokes = 0;
        VP_TRY(s.ExpectLine("map_zone {"));
        VP_TRY(s.ReadInt("m_no", zone->m_no));
        VP_TRY(s.ReadBool("m_isEnabled", zone->m_isEnabled));
        VP_TRY(s.ReadInt("m_topNote", zone->m_topNote));
        VP_TRY(ReadCount(s, "m_strokes.size", strokes));
        VP_TRY(s.ReadDate("m_modifyDate", zone->m_modifyDate));
        for (int j = 0; j < strokes; ++j)
        {
            CMapStroke* stroke = zone->m_strokes.Emplace();
            // ReadInt needs an int, while the stroke keeps both strengths in 16 bits, so they are
            // narrowed after the block has been read.
            int relStrength = 0, relStrengthTop = 0;
            VP_TRY(s.ExpectLine("map_stroke {"));
            VP_TRY(s.ReadInt("m_globalID", stroke->m_globalID));
            VP_TRY(s.ReadBool("m_isEnabled", stroke->m_isEnabled));
            VP_TRY(s.ReadDouble("m_gain", stroke->m_gain));
            VP_TRY(s.ReadInt("m_detune", stroke->m_detune));
            VP_TRY(s.ReadInt("m_relStrength", relStrength));
            VP_TRY(s.ReadBool("m_relStrengthEdited", stroke->m_relStrengthEdited));
            VP_TRY(s.ReadInt("m_relStrengthTop", relStrengthTop));
            VP_TRY(s.ReadBool("m_relStrengthTopEdited", stroke->m_relStrengthTopEdited));
            VP_TRY(s.ReadDate("m_modifyDate", stroke->m_modifyDate));
            VP_TRY(s.ExpectLine("}"));
            stroke->m_relStrength = static_cast<uint16_t>(relStrength);
            stroke->m_relStrengthTop = static_cast<uint16_t>(relStrengthTop);
        }
        VP_TRY(s.ExpectLine("}"));
    }
    VP_TRY(s.ExpectLine("}"));
    // Runs last, when the map's gain, notes and zones are all in place. A read that fails earlier
    // never gets here, and such a map is thrown away by Open.
    map.UpdateKeyGains();
    return 0;
}

int ReadInstrument(Stream& s, CInstrument& instrument)
{
    const int v = s.GetVersion();
    int zones = 0, maps = 0;
    VP_TRY(s.ExpectLine("instrument {"));
    VP_TRY(s.ReadInt("m_id", instrument.m_id));
    VP_TRY(s.ReadInt("m_type", instrument.m_type));
    VP_TRY(s.ReadString("m_name", instrument.m_name));
    if (v >= 12)
        VP_TRY(s.ReadInt("m_revision", instrument.m_revision));
    VP_TRY(ReadCount(s, "m_zones.size", zones));
    VP_TRY(ReadCount(s, "m_maps.size", maps));
    VP_TRY(s.ReadDate("m_modifyDate", instrument.m_modifyDate));
    // Versions 20 to 22 stored only a yes or no, which becomes mode 2 or 0. Before version 20
    // there is nothing to read and the instrument keeps the mode it was created with.
    // ValidateDocument later accepts modes 0 to 2.
    if (v >= 23)
        VP_TRY(s.ReadInt("m_allocMode", instrument.m_allocMode));
    else if (v >= 20)
    {
        bool random = false;
        VP_TRY(s.ReadBool("m_sBriscaEnabled", random));
        instrument.m_allocMode = random ? 2 : 0;
    }
    // Which settings blocks are present depends on the version: default_params from 14 on,
    // lumeo_style in 24 alone, and samplib_attrs from 25 on. No file has the last two together.
    if (v >= 14)
        VP_TRY(ReadDefaultParams(s, *instrument.m_defaultParams));
    if (v == 24)
        VP_TRY(ReadLumeoStyle(s, *instrument.m_lumeoStyle));
    if (v >= 25)
        VP_TRY(ReadSampLibAttrs(s, *instrument.m_sampLibAttrs));
    for (int i = 0; i < zones; ++i)
    {
        CInstrumentZone* zone = instrument.m_zones.Emplace();
        int strokes = 0;
        VP_TRY(s.ExpectLine("instrument_zone {"));
        VP_TRY(s.ReadInt("m_no", zone->m_no));
        VP_TRY(ReadCount(s, "m_strokes.size", strokes));
        VP_TRY(s.ReadDate("m_modifyDate", zone->m_modifyDate));
        for (int j = 0; j < strokes; ++j)
        {
            CInstrumentStroke* stroke = zone->m_strokes.Emplace();
            VP_TRY(s.ExpectLine("instrument_stroke {"));
            VP_TRY(s.ReadInt("m_globalID", stroke->m_globalID));
            VP_TRY(s.ReadDate("m_modifyDate", stroke->m_modifyDate));
            VP_TRY(s.ExpectLine("}"));
        }
        VP_TRY(s.ExpectLine("}"));
    }
    for (int i = 0; i < maps; ++i)
    {
        CMapInfo* map = instrument.m_maps.Emplace();
        VP_TRY(ReadMap(s, *map));
    }
    return s.ExpectLine("}");
}

// Fills a document that has just been reset, as every record is appended. On failure the document
// is left partly filled, and undoing that is the caller's job.
int ReadDocument(Stream& s, CProjectDoc& doc, const wxString& projectFolder)
{
    int version = 0;
    VP_TRY(s.ExpectLine("QuorvexProject {"));
    VP_TRY(s.ReadInt("m_fileFormatVersion", version));
    if (version < ProjectFile::OldestCurrentVersion)
        return Stream::ErrVersion;
    // A file from a later version isn't refused but read with the current layout, so it opens if
    // its lines still match. Only versions that are too old give ErrVersion. The stream must know
    // the version before any record is read, since the readers ask it.
    s.SetVersion(std::min(version, ProjectFile::CurrentVersion));
    if (version <= 10)
    {
        // Files up to version 10 have no lines about the program that wrote them, so reading those
        // lines would fail here.
        doc.m_createdByProdName = "Unknown";
        doc.m_createdByProdVer = "Unknown";
    }
    else
    {
        VP_TRY(s.ReadString("m_createdByProdName", doc.m_createdByProdName));
        VP_TRY(s.ReadString("m_createdByProdVer", doc.m_createdByProdVer));
    }
    int zones = 0, instruments = 0, files = 0;
    VP_TRY(s.ExpectLine("document {"));
    VP_TRY(ReadCount(s, "m_zones.size", zones));
    VP_TRY(ReadCount(s, "m_instruments.size", instruments));
    VP_TRY(ReadCount(s, "m_audioFiles.size", files));
    VP_TRY(s.ReadInt("m_maxAudioFileID", doc.m_maxAudioFileID));
    VP_TRY(s.ReadInt("m_maxGlobalStrokeID", doc.m_maxGlobalStrokeID));
    VP_TRY(s.ReadInt("m_maxStrength", doc.m_maxStrength));
    VP_TRY(s.ReadInt("m_minStrength", doc.m_minStrength));
    VP_TRY(s.ReadDate("m_modifyDate", doc.m_modifyDate));
    VP_TRY(s.ExpectLine("}"));
    for (int i = 0; i < files; ++i)
    {
        CAudioFile* file = doc.m_audioFiles.Emplace();
        wxString name;
        VP_TRY(s.ExpectLine("audio_file {"));
        VP_TRY(s.ReadInt("m_id", file->m_id));
        VP_TRY(s.ReadString("m_fullName", name));
        VP_TRY(s.ReadInt("m_sampleRate", file->m_sampleRate));
        VP_TRY(s.ReadDate("m_modifyDate", file->m_modifyDate));
        VP_TRY(s.ExpectLine("}"));
        file->m_fullName = ProjectFile::AbsoluteAudioPath(name, projectFolder);
    }
    for (int i = 0; i < zones; ++i)
    {
        CCommonZone* zone = doc.m_zones.Emplace();
        int strokes = 0;
        VP_TRY(s.ExpectLine("common_zone {"));
        VP_TRY(s.ReadInt("m_no", zone->m_no));
        VP_TRY(ReadCount(s, "m_strokes.size", strokes));
        VP_TRY(s.ReadDate("m_modifyDate", zone->m_modifyDate));
        VP_TRY(s.ReadInt("m_mapTopNote", zone->m_mapTopNote));
        for (int j = 0; j < strokes; ++j)
        {
            CCommonStroke* stroke = zone->m_strokes.Emplace();
            VP_TRY(ReadStroke(s, *stroke));
        }
        VP_TRY(s.ExpectLine("}"));
    }
    for (int i = 0; i < instruments; ++i)
    {
        CInstrument* instrument = doc.m_instruments.Emplace(0);
        VP_TRY(ReadInstrument(s, *instrument));
    }
    return s.ExpectLine("}");
}

// What an open project holds, moved aside while another file is read so that a failed read
// leaves the open project as it was.
struct SDocumentContent
{
    CRecordList<CCommonZone> zones;
    CRecordList<CInstrument> instruments;
    CRecordList<CAudioFile> audioFiles;
    CProjectRecord head;
    int maxGlobalStrokeID = 0, maxAudioFileID = 0, maxStrength = 0, minStrength = 0;
    wxString path, createdByProdName, createdByProdVer;

    // Swapping leaves the document with the empty lists of this object, so the Reset that follows
    // in Open can't touch the old records. The head is assigned as a plain CProjectRecord, which
    // copies just the base part of the document.
    void TakeFrom(CProjectDoc& doc)
    {
        zones.swap(doc.m_zones);
        instruments.swap(doc.m_instruments);
        audioFiles.swap(doc.m_audioFiles);
        head = static_cast<const CProjectRecord&>(doc);
        maxGlobalStrokeID = doc.m_maxGlobalStrokeID;
        maxAudioFileID = doc.m_maxAudioFileID;
        maxStrength = doc.m_maxStrength;
        minStrength = doc.m_minStrength;
        path = doc.m_path;
        createdByProdName = doc.m_createdByProdName;
        createdByProdVer = doc.m_createdByProdVer;
    }
    // The partly read records are cleared first, then the swap puts the old lists back with their
    // records still at the same addresses. Counters, path and names are restored as well, because
    // Reset or the failed read may have changed them.
    void GiveBack(CProjectDoc& doc)
    {
        doc.Clear();
        zones.swap(doc.m_zones);
        instruments.swap(doc.m_instruments);
        audioFiles.swap(doc.m_audioFiles);
        static_cast<CProjectRecord&>(doc) = head;
        doc.m_maxGlobalStrokeID = maxGlobalStrokeID;
        doc.m_maxAudioFileID = maxAudioFileID;
        doc.m_maxStrength = maxStrength;
        doc.m_minStrength = minStrength;
        doc.m_path = path;
        doc.m_createdByProdName = createdByProdName;
        doc.m_createdByProdVer = createdByProdVer;
    }
    // May be called only once the new document has been accepted, because GiveBack has nothing to
    // restore afterwards.
    void Delete()
    {
        zones.clear();
        instruments.clear();
        audioFiles.clear();
    }
};
} // namespace

namespace ProjectFile
{
// Reads just the first two lines, so it can tell old projects apart at little cost. The result is
// -1 if the file can't be opened, starts with another line or has no version number.
int ProbeVersion(const wxString& path)
{
    CProjectFileStream stream(path);
    int version = -1;
    if (stream.OpenForRead() != 0 || stream.ExpectLine("QuorvexProject {") != 0 ||
        stream.ReadInt("m_fileFormatVersion", version) != 0)
        return -1;
    return version;
}

// With the project in /music/songs, the stored name ..\audio\a.wav becomes /music/audio/a.wav. A
// name that is already absolute doesn't use the project folder.
wxString AbsoluteAudioPath(const wxString& stored, const wxString& projectFolder)
{
    // An empty name stays empty; completed with the project folder, it would come out as the
    // folder itself.
    if (stored.empty())
        return stored;
    wxString name = stored;
    // Projects written on Windows separate folders with a backslash.
    name.Replace("\\", "/");
    wxFileName file(name);
    file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE, projectFolder);
    return file.GetFullPath();
}

wxString RelativeAudioPath(const wxString& absolute, const wxString& projectFolder)
{
    if (absolute.empty())
        return absolute;
    wxFileName file(absolute);
    if (!file.IsAbsolute())
        file.MakeAbsolute();
    file.MakeRelativeTo(projectFolder);
    return file.GetFullPath(wxPATH_UNIX);
}

// Checks the rules that tie the lists together: unique ids, one zone per key, and instruments and
// maps that repeat the same keys and strokes. It returns false at the first breach and then has
// changed nothing. On success it may raise the two id counters, which is why the document isn't
// constant.
bool ValidateDocument(CProjectDoc& doc)
{
    const int lowest = NoteNameToNumber("F0");
    const int highest = NoteNameToNumber("C8");
    std::set<int> fileIDs, keys;
    int maxFileID = doc.m_maxAudioFileID;
    for (const CAudioFile* file : doc.m_audioFiles)
    {
        if (file->m_id < 0 || !fileIDs.insert(file->m_id).second)
            return false;
        maxFileID = std::max(maxFileID, file->m_id);
    }
    // The two counters count differently. m_maxAudioFileID is compared directly with the ids in
    // use, whereas m_maxGlobalStrokeID is the next free id, so the highest one in use is one less.
    int maxStrokeID = doc.m_maxGlobalStrokeID - 1;
    // The ids of each key's strokes, sorted: projects hold up to hundreds of thousands of strokes,
    // so the lists are sorted once and compared, not built into trees.
    std::map<int, std::vector<int>> strokesOfKey;
    std::vector<int> strokeIDs;
    for (const CCommonZone* zone : doc.m_zones)
    {
        // insert reports false in second when the key is already there, so this rejects a second
        // zone on the same key as well as keys outside F0 to C8.
        if (zone->m_no < lowest || zone->m_no > highest || !keys.insert(zone->m_no).second)
            return false;
        std::vector<int>& ids = strokesOfKey[zone->m_no];
        for (const CCommonStroke* stroke : zone->m_strokes)
        {
            if (stroke->m_globalID < 0)
                return false;
            // A region may be empty, with begin equal to end, but can't start below zero or run
            // backwards. The stroke type and the crossfade mode each have the values 0 to 2.
            if (stroke->m_begin < 0 || stroke->m_end < stroke->m_begin || stroke->m_strokeType < 0 ||
                stroke->m_strokeType > 2 || stroke->m_loopXFModeLong < 0 || stroke->m_loopXFModeLong > 2)
                return false;
            ids.push_back(stroke->m_globalID);
            strokeIDs.push_back(stroke->m_globalID);
            maxStrokeID = std::max(maxStrokeID, stroke->m_globalID);
        }
        std::sort(ids.begin(), ids.end());
    }
    // A stroke id may occur once in the whole document, not merely once per key. After sorting,
    // equal ids are neighbours, so one pass finds a duplicate.
    std::sort(strokeIDs.begin(), strokeIDs.end());
    if (std::adjacent_find(strokeIDs.begin(), strokeIDs.end()) != strokeIDs.end())
        return false;
    // Strokes that stand for a whole file belong to no zone but use ids from the same counter, so
    // they count towards the highest id.
    for (const CAudioFile* file : doc.m_audioFiles)
        if (file->m_wholeFileStroke)
            maxStrokeID = std::max(maxStrokeID, file->m_wholeFileStroke->m_globalID);

    // True when the ids are exactly the key's strokes, each once.
    static const std::vector<int> none;
    std::vector<int> ids;
    // Sorting both sides makes the order of strokes irrelevant: 7, 3 matches 3, 7, but 3, 3
    // doesn't match 3. The ids vector is kept between calls, so its memory can be used again for
    // the next zone.
    auto mirrorsKey = [&](int key, const auto& strokes)
    {
        ids.clear();
        for (const auto* stroke : strokes)
            ids.push_back(stroke->m_globalID);
        std::sort(ids.begin(), ids.end());
        const auto common = strokesOfKey.find(key);
        return ids == (common == strokesOfKey.end() ? none : common->second);
    };
    for (const CInstrument* instrument : doc.m_instruments)
    {
        if (instrument->m_allocMode < 0 || instrument->m_allocMode > 2)
            return false;
        std::set<int> instrumentKeys;
        for (const CInstrumentZone* zone : instrument->m_zones)
        {
            if (!keys.count(zone->m_no) || !instrumentKeys.insert(zone->m_no).second)
                return false;
            if (!mirrorsKey(zone->m_no, zone->m_strokes))
                return false;
        }
        // The loop has ruled out unknown and repeated keys, so a difference here means that the
        // instrument lacks a zone for some key. The maps get the same check below.
        if (instrumentKeys != keys)
            return false;
        for (const CMapInfo* map : instrument->m_maps)
        {
            // Written as a negated comparison so that a value that isn't a number is refused too;
            // a test for macro <= 0 would let it pass.
            for (double macro : map->m_macroSpinCtrlVal)
                if (!(macro > 0))
                    return false;
            std::set<int> mapKeys, mapFiles;
            for (const CMapZone* zone : map->m_zones)
            {
                // The top note only has to be a valid key from 0 to KeyCount - 1; it isn't
                // compared with the zone's own key.
                if (!keys.count(zone->m_no) || !mapKeys.insert(zone->m_no).second || zone->m_topNote < 0 ||
                    zone->m_topNote >= CMapInfo::KeyCount)
                    return false;
                if (!mirrorsKey(zone->m_no, zone->m_strokes))
                    return false;
            }
            if (mapKeys != keys)
                return false;
            for (const CNoteInfo* note : map->m_notes)
                if (note->m_no < 0 || note->m_no >= CMapInfo::KeyCount)
                    return false;
            for (const CMapAudioFile* file : map->m_files)
                if (!mapFiles.insert(file->m_id).second)
                    return false;
            // Every map has to list each audio file of the document exactly once, so adding or
            // removing a file means updating all maps.
            if (mapFiles != fileIDs)
                return false;
        }
    }
    // Counters behind the ids in use would hand out an id twice.
    doc.m_maxAudioFileID = maxFileID;
    // With a counter of 5 and 9 as the highest id in use, the counter becomes 10. With a counter
    // of 12 the search began at 11, so it stays 12: it never goes down.
    doc.m_maxGlobalStrokeID = std::max(doc.m_maxGlobalStrokeID, maxStrokeID + 1);
    return true;
}

// Keeps a copy of an old-format project before a save replaces it. True means that the save may go
// on, which includes the cases with nothing to keep: no file, an unreadable version or a current
// format. False means that the copy was needed and couldn't be made.
bool PreserveLegacyFile(const wxString& path)
{
    if (!wxFileName::FileExists(path))
        return true;
    const int version = ProbeVersion(path);
    if (version < 0 || version >= OldestCurrentVersion)
        return true;
    wxFileName copy(path);
    // A version 9 project named song is copied to song.v9 plus the project extension, in the same
    // folder.
    copy.SetName(copy.GetName() + wxString::Format(".v%d", version));
    copy.SetExt(Extension);
    // An existing copy counts as done and is left alone, so the first one made is the one that
    // remains.
    if (copy.FileExists())
        return true;
    return wxCopyFile(path, copy.GetFullPath(), false);
}
} // namespace ProjectFile

// On failure the reason is in m_lastError and m_path stays as it was. The path is taken over only
// when both writing and closing have succeeded.
bool CProjectDoc::Save(const wxString& path, bool overwrite)
{
    CProjectFileStream stream(path);
    int result = stream.OpenForWrite(overwrite);
    // The copy is made from the file at path, so opening for writing must leave that file's old
    // contents readable until the document is written. If the copy fails, the save stops with
    // ErrWrite before any of the project is written.
    if (result == 0 && !ProjectFile::PreserveLegacyFile(path))
        result = CProjectFileStream::ErrWrite;
    if (result != 0)
    {
        m_lastError = result;
        return false;
    }
    // A save writes only what the reader takes back: a document whose structure was changed without
    // being updated (zones, layers, ranges out of step) is updated first, and one that even then
    // would not open again is not written over the file.
    if (!ProjectFile::ValidateDocument(*this))
    {
        UpdateStructure();
        if (!ProjectFile::ValidateDocument(*this))
        {
            m_lastError = CProjectFileStream::ErrWrite;
            return false;
        }
    }
    result = WriteDocument(stream, *this, FolderOf(path));
    // The stream is closed even after a failed write. The write error then takes precedence, as it
    // came first; an error from closing alone still makes the save fail.
    const int closed = stream.Close();
    m_lastError = result != 0 ? result : closed;
    if (m_lastError != 0)
        return false;
    m_path = path;
    return true;
}

// If the file can't be opened, only m_lastError changes. From the TakeFrom call on, every failing
// path has to go through GiveBack, or the user's open project would be lost.
bool CProjectDoc::Open(const wxString& path)
{
    CProjectFileStream stream(path);
    int result = stream.OpenForRead();
    if (result != 0)
    {
        m_lastError = result;
        return false;
    }
    SDocumentContent previous;
    previous.TakeFrom(*this);
    Reset(true);
    result = ReadDocument(stream, *this, FolderOf(path));
    // A file can be read without error and still break the rules between its lists; this is
    // reported as a parse error. The check also brings the id counters up to date for the new
    // document.
    if (result == 0 && !ProjectFile::ValidateDocument(*this))
        result = CProjectFileStream::ErrParse;
    if (result != 0)
    {
        previous.GiveBack(*this);
        m_lastError = result;
        return false;
    }
    previous.Delete();
    m_lastError = 0;
    m_path = path;
    // Ids are distinct (validated), so the map finds what FindAudioFile would.
    std::unordered_map<int, CAudioFile*> files;
    // The map holds plain pointers into m_audioFiles, which is fine as long as that list isn't
    // changed before the loop below ends.
    for (CAudioFile* file : m_audioFiles)
        files.emplace(file->m_id, file);
    for (CCommonZone* zone : m_zones)
        for (CCommonStroke* stroke : zone->m_strokes)
        {
            const auto found = files.find(stroke->m_fileID);
            CAudioFile* file = found == files.end() ? nullptr : found->second;
            // A rate of -1 means that it isn't known yet. The call is made for its effect on
            // m_sampleRate, which is read just below, and not for its result. For a missing audio
            // file the rate stays -1, and a stroke without a matching file gets -1 as well.
            if (file && file->m_sampleRate == -1 && wxFileName::FileExists(file->m_fullName))
                file->GetSampleRate();
            stroke->m_fileSampleRate = file ? file->m_sampleRate : -1;
        }
    return true;
}
