/*
 * Runs one encode as a fixed sequence: Generate builds the key map, opens the output and writes
 * header and map, buffers the strokes' sound, codes it sample by sample, then writes the style and
 * commits. The output steps are virtual, so a concrete driver decides which files the blocks land
 * in, while order, cancelling and error handling stay here. Steps report an EEncodeResult, and the
 * first one that is not EncodeOk ends the run through Fail, which calls the driver's Abort.
 * BufferInputs and EncodeSamples walk the map in the same order and are tied only by position in
 * m_inputs, so their skipping rules must stay identical.
 */
#include "Encode/EncodeVO.h"

#include "Codec/CWaveEncode.h"
#include "Encode/EncodeAudioSource.h"
#include "Encode/EncodeInput.h"
#include "Encode/EncodeProgress.h"
#include "FileSystem/FileSystem.h"
#include "Model/AppConstants.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/Instrument.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"

#include <wx/log.h>

#include <cerrno>
#include <cmath>

using Ostrel::Codec::CWaveEncode;

namespace
{
// Largest whole number of seconds the instrument's file times can hold, plus one.
constexpr int64_t SecondsLimit = 0x7FFFFFFF;

// Converts a linear gain to decibels, the form in which both the key map and the sample info carry
// it: 1.0 gives 0 dB, 0.5 about -6.02 dB. A gain of 0 gives minus infinity, as nothing is clamped
// here.
double GainToDb(double gain)
{
    return 20.0 * std::log10(gain);
}
} // namespace

int64_t TimeToSeconds(int64_t milliseconds)
{
    // Tested before dividing, because integer division truncates toward zero: -500 ms would become
    // second 0 and pass as a valid time.
    if (milliseconds < 0)
        return -1;
    const int64_t seconds = milliseconds / 1000;
    // The last value let through is 2147483646, so 2147483646999 ms still converts and
    // 2147483647000 ms gives -1.
    return seconds < SecondsLimit ? seconds : -1;
}

CEncodeVO::CEncodeVO(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex)
    : m_names(names), m_document(document)
{
    // An unknown instrument or map leaves a null pointer here; the constructor cannot report it,
    // so Generate tests both and returns EncodeFailed.
    m_instrument = document.FindInstrument(instrumentID);
    m_map = m_instrument ? m_instrument->GetMap(mapIndex) : nullptr;
    // Held in milliseconds because TimeToSeconds takes that unit, which puts the document's time
    // and a file's time through the same conversion before they are compared.
    m_lastModifyMs = document.GetLastModifyDate() * 1000;
}

// Defined here rather than in the header because the unique_ptr members need the complete
// CWaveEncode and CEncodeInput types to delete them.
CEncodeVO::~CEncodeVO() = default;

void CEncodeVO::Cancel()
{
    // The flag outlives the call, so a cancel that comes before Generate has made the coder is not
    // lost: Generate hands it to the new coder.
    m_cancel = true;
    if (m_encoder)
        m_encoder->Cancel();
    else if (m_progress)
        m_progress->Cancel();
}

// A cancel has two sources: Cancel sets the flag, while a click on the panel's button reaches only
// the progress sink. Testing one alone would miss the other.
bool CEncodeVO::IsCancelRequested() const
{
    return m_cancel || (m_progress && m_progress->IsCancelled());
}

void CEncodeVO::AddWritten(const wxString& path)
{
    // The list belongs to the caller of Generate and is unknown until that call, hence the null
    // test.
    if (m_written)
        m_written->Add(path);
}

// GetResultName lists the same codes, so a new result needs a case in both or it is reported as
// unknown.
wxString CEncodeVO::GetResultText(int code)
{
    switch (code)
    {
    case EncodeOk:
        return "Encoding succeeded";
    case EncodeFailed:
        return "Encoding failed";
    case EncodeFailedToExpand:
        return "Encoding failed to expand";
    case EncodeBandwidthTooLow:
        return "Encoding failed: Bandwidth too low";
    case EncodeMultipleSamples:
        return "Encoding failed: Multiple samples in zone";
    case EncodeCancelled:
        return "Encoding cancelled by user";
    case EncodeOpenFailed:
        return "Encoding failed: Unable to open file";
    case EncodeUpToDate:
        return "Encoding failed: File is up to date";
    case EncodeInvalidLoop:
        return "Encoding failed: Invalid loop settings";
    case EncodeAudioUnreadable:
        return "Encoding failed: Unable to read audio";
    case EncodeWriteFailed:
        return "Encoding failed: Unable to write file";
    default:
        return "Unknown encoding failure";
    }
}

const char* CEncodeVO::GetResultName(int code)
{
    switch (code)
    {
    case EncodeOk:
        return "EncodeOk";
    case EncodeFailed:
        return "EncodeFailed";
    case EncodeFailedToExpand:
        return "EncodeFailedToExpand";
    case EncodeBandwidthTooLow:
        return "EncodeBandwidthTooLow";
    case EncodeMultipleSamples:
        return "EncodeMultipleSamples";
    case EncodeCancelled:
        return "EncodeCancelled";
    case EncodeOpenFailed:
        return "EncodeOpenFailed";
    case EncodeUpToDate:
        return "EncodeUpToDate";
    case EncodeInvalidLoop:
        return "EncodeInvalidLoop";
    case EncodeAudioUnreadable:
        return "EncodeAudioUnreadable";
    case EncodeWriteFailed:
        return "EncodeWriteFailed";
    default:
        return "EncodeUnknown";
    }
}

// Drivers call this from their catch blocks, so that coder exceptions do not leave the run and
// Generate sees plain results only.
int CEncodeVO::ExceptionToResult(int exception)
{
    switch (exception)
    {
    case CWaveEncode::FailedToExpand:
        return EncodeFailedToExpand;
    case CWaveEncode::BandwidthTooLow:
        return EncodeBandwidthTooLow;
    case CWaveEncode::Cancelled:
        return EncodeCancelled;
    case CWaveEncode::InvalidLoopSettingsLegacy:
    case CWaveEncode::InvalidLoopSettings:
        return EncodeInvalidLoop;
    default:
        return EncodeFailed;
    }
}

bool CEncodeVO::IsUpToDate(const wxString& path, int64_t documentSeconds) const
{
    if (m_force || !Ostrel::FileSystem::Exists(path))
        return false;
    const wxDateTime time = Ostrel::FileSystem::GetModificationTime(path);
    const int64_t fileSeconds = time.IsValid() ? TimeToSeconds(time.GetValue().GetValue()) : -1;
    // Equal seconds count as up to date: a project changed at second 1000 and a file written at
    // 1000.9 s compare as 1000 >= 1000. An unusable file time is -1, which is below every valid
    // document time and leads to a new encode.
    return fileSeconds >= documentSeconds;
}

// The common way out for a failed step once the key map has been started. The buffered sound is
// released before the driver's Abort cleans up its output.
int CEncodeVO::Fail(int result)
{
    m_inputs.clear();
    return Abort(result);
}

// Records the stroke and the reason for the caller, logs both, and returns the code so that a
// visitor can return this call directly. Needs m_progress, which Generate sets first.
int CEncodeVO::FailUnreadable(const CCommonStroke& stroke, const wxString& problem)
{
    m_failedStrokeID = stroke.GetGlobalID();
    const CAudioFile* file = m_document.FindAudioFile(stroke.m_fileID);
    m_failureDetail = wxString::Format("File %s: %s", file ? file->GetFullPath() : wxString("(none)"), problem);
    m_progress->Print(
        wxString::Format("Unable to read the audio of sample ID %d. %s\n", m_failedStrokeID, m_failureDetail));
    return EncodeAudioUnreadable;
}

wxString CEncodeVO::DescribeWriteFailure(const wxString& path, int systemError)
{
    wxString why;
    // An exceeded quota is told as a full disk. Zero has to be caught before the last branch,
    // since wxSysErrorMsgStr(0) describes whatever system error happened last.
    if (systemError == ENOSPC || systemError == EDQUOT)
        why = "the disk is full";
    else if (systemError == 0)
        why = "the file could not be written";
    else
        why = wxSysErrorMsgStr(static_cast<unsigned long>(systemError));
    return wxString::Format("Unable to write %s: %s.", path, why);
}

int CEncodeVO::FailWrite(const wxString& path, int systemError)
{
    m_failureDetail = DescribeWriteFailure(path, systemError);
    if (m_progress)
        m_progress->Print(m_failureDetail + "\n");
    return EncodeWriteFailed;
}

// Visits each enabled stroke of the map in zone order, stopping at a cancel, at a map stroke whose
// stroke the document no longer holds, and at the first result of the visit that is not EncodeOk.
template <typename Visit> int CEncodeVO::WalkEnabledStrokes(Visit&& visit)
{
    for (int z = 0; z < m_map->GetZoneCount(); ++z)
    {
        // Checked per zone as well as per stroke, so a cancel is also noticed while passing zones
        // without strokes.
        if (m_progress->IsCancelled())
            return EncodeCancelled;
        const CMapZone* zone = m_map->GetZone(z);
        for (int s = 0; s < zone->GetStrokeCount(); ++s)
        {
            if (m_progress->IsCancelled())
                return EncodeCancelled;
            const CMapStroke* mapStroke = zone->GetStroke(s);
            // Skipping comes before the lookup, so a disabled map stroke whose stroke is gone from
            // the document does not fail the run.
            if (!mapStroke->IsEnabled())
                continue;
            CCommonStroke* stroke = m_document.FindStroke(mapStroke->GetGlobalID());
            if (!stroke)
            {
                m_failedStrokeID = mapStroke->GetGlobalID();
                return EncodeFailed;
            }
            if (const int result = visit(*zone, *mapStroke, *stroke); result != EncodeOk)
                return result;
        }
    }
    return EncodeOk;
}

// Entries are appended in walk order without clearing `keyMap`, and those already added stay there
// when the walk fails.
int CEncodeVO::BuildKeyMap(Ostrel::Codec::SKeyMap& keyMap)
{
    return WalkEnabledStrokes(
        [&](const CMapZone& zone, const CMapStroke& mapStroke, CCommonStroke&) -> int
        {
            keyMap.AddZone(mapStroke.GetGlobalID(), GainToDb(mapStroke.GetGain()), mapStroke.GetDetune(),
                           zone.GetTopNote(), mapStroke.GetRelStrength());
            return EncodeOk;
        });
}

int CEncodeVO::BufferInputs()
{
    IEncodeAudioSource& source = m_audioSource ? *m_audioSource : GetStrokeCacheAudioSource();
    return WalkEnabledStrokes(
        [&](const CMapZone&, const CMapStroke&, CCommonStroke& stroke) -> int
        {
            wxString problem;
            // `audio` is destroyed at the end of each visit, so one stroke is open at a time, and
            // CEncodeInput must have taken all it needs from it in its constructor.
            std::unique_ptr<IEncodeStrokeAudio> audio = source.Open(stroke, problem);
            if (!audio)
                return FailUnreadable(stroke, problem);
            // Held by pointer so that an input keeps its address when the vector grows; the coder
            // is given a reference to it in the next step.
            m_inputs.push_back(std::make_unique<CEncodeInput>(*audio));
            m_encoder->AddInput(*m_inputs.back());
            return EncodeOk;
        });
}

// Codes the buffered inputs in map order. `done` counts the enabled strokes passed so far and so
// indexes the input that BufferInputs made for the current one.
int CEncodeVO::EncodeSamples()
{
    const int enabled = static_cast<int>(m_inputs.size());
    int done = 0;
    for (int z = 0; z < m_map->GetZoneCount(); ++z)
    {
        if (IsCancelRequested())
            return EncodeCancelled;
        const CMapZone* zone = m_map->GetZone(z);
        for (int s = 0; s < zone->GetStrokeCount(); ++s)
        {
            if (IsCancelRequested())
                return EncodeCancelled;
            const CMapStroke* mapStroke = zone->GetStroke(s);
            if (!mapStroke->IsEnabled())
                continue;
            const CCommonStroke* stroke = m_document.FindStroke(mapStroke->GetGlobalID());
            // The progress calls may let the toolkit process events, so the map is not assumed
            // unchanged since buffering: a missing stroke, or more enabled strokes than inputs,
            // fails instead of reading past the end.
            if (!stroke || done >= enabled)
            {
                m_failedStrokeID = mapStroke->GetGlobalID();
                return EncodeFailed;
            }
            Ostrel::Codec::SSampleInfo info;
            info.m_globalID = stroke->GetGlobalID();
            info.m_strokeType = stroke->GetStrokeType();
            info.m_zoneNo = zone->GetNo();
            info.m_topNote = zone->GetTopNote();
            info.m_relStrength = mapStroke->GetRelStrength();
            info.m_detune = mapStroke->GetDetune();
            info.m_gain = GainToDb(mapStroke->GetGain());
            info.m_envelopeTime = 0.0;
            info.m_loopEnabled = stroke->GetLoopEnabled() ? 1 : 0;
            info.m_loopDecayTime = stroke->GetLoopDecay();
            m_progress->SetLabel(wxString::Format("Generating %s...", NoteNumberToName(zone->GetNo())));

            int result = EncodeSample(info, *m_inputs[static_cast<size_t>(done)]);
            // The coder returns early, leaving its block incomplete, when a cancel lands while it
            // writes; such a sample must never count as coded.
            if (result == EncodeOk && IsCancelRequested())
                result = EncodeCancelled;
            if (result != EncodeOk)
            {
                m_failedStrokeID = stroke->GetGlobalID();
                return result;
            }
            // Frees this stroke's sound as soon as it is coded; the emptied slot stays, so later
            // indexes do not shift.
            m_inputs[static_cast<size_t>(done)].reset();
            ++done;
            // With 3 inputs the gauge shows 33, 66 and 100. The divisor cannot be 0, because the
            // test above already failed the run if `done` was not below `enabled`.
            m_progress->SetGauge(done * 100 / enabled);
        }
    }
    return EncodeOk;
}

// The order matters: cheap checks come first, sound is read only after them, and Commit is last. A
// map without enabled strokes passes through every step and can still return EncodeOk.
int CEncodeVO::Generate(const Ostrel::Codec::SHeaderInfo& header, Ostrel::Codec::SKeyMap& keyMap,
                        const Ostrel::Codec::SParamInfo&, const Ostrel::Codec::SStyleInfo& style,
                        wxArrayString& written, CEncodeProgress& progress)
{
    m_progress = &progress;
    m_settings = Ostrel::Codec::SEncodeSettings{14, 0, 0, 1, 2};
    m_encoder = std::make_unique<CWaveEncode>(m_settings, &progress);
    if (m_cancel)
        m_encoder->Cancel();
    m_written = &written;
    written.Clear();
    m_failedStrokeID = -1;
    m_failureDetail.clear();
    m_inputs.clear();
    // The walks and the drivers use these pointers without testing them again.
    if (!m_instrument || !m_map)
        return EncodeFailed;

    progress.SetGauge(0);
    progress.SetLabel("Buffering audio...");
    // The key map, the header and the zones' stroke counts need no sound: a run that fails on them
    // (an output that is up to date, a zone with several strokes) fails before any stroke is read.
    int result = BuildKeyMap(keyMap);
    if (result != EncodeOk)
        return Fail(result);

    // EncodeUpToDate also takes the Fail path, so a driver's Abort has to tell it from real
    // failures and keep the existing file.
    result = Begin(header);
    if (result == EncodeOk)
        result = WriteMap(keyMap);
    if (result != EncodeOk)
        return Fail(result);

    // Counts disabled strokes too: a zone with one enabled and one disabled stroke is refused.
    for (int z = 0; z < m_map->GetZoneCount(); ++z)
        if (m_map->GetZone(z)->GetStrokeCount() > 1)
            return Fail(EncodeMultipleSamples);

    result = BufferInputs();
    if (result != EncodeOk)
        return Fail(result);

    progress.SetGauge(0);
    result = EncodeSamples();
    if (result != EncodeOk)
        return Fail(result);

    // The last gauge update may have let a Cancel click through, so the request is tested again
    // here and once more before Commit, after which a cancel no longer changes the result.
    result = IsCancelRequested() ? EncodeCancelled : WriteStyle(style);
    if (result == EncodeOk)
        result = IsCancelRequested() ? EncodeCancelled : Commit();
    if (result != EncodeOk)
        return Fail(result);

    m_inputs.clear();
    progress.ShowSize();
    return EncodeOk;
}
