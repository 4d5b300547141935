/*
 * Turns audio files into strokes of a project document. The WAV importer finds sounds by their
 * level, while the SECT importer takes cut points, loops and peaks from the file's own "sect"
 * chunks. Both derive a start key from the file name or the options, find or add the file in the
 * document, and remove strokes cut from it earlier only once the new data has been read. A WAV
 * import keeps the decoded pages in m_held, so that the scan and the peak measurement can share
 * them, and falls back to reading the file when the pages do not cover it. Problems go to the
 * notifier as boxes and to the caller as result codes.
 */
#include "Import/Importer.h"

#include "Model/AppConstants.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/CommonZone.h"
#include "Model/InstrumentZone.h"
#include "Model/MapInfo.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/SampleScan.h"
#include "RIFF/File.h"
#include "RIFF/RiffTypes.h"
#include "RIFF/WaveFile.h"

#include <wx/filename.h>
#include <wx/regex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The end anchor means only the tail of the name counts: "Piano_C#4" gives "C#4", while "C4_Piano"
// gives nothing. One octave digit is required, so a bare letter is no note.
constexpr const char* BuiltInNotePattern = "[A-Ha-h][b#]?[0-8][UDR]?$";
constexpr int AcceptedSampleRate = 44100;
// At 44100 Hz this is 2205 frames, which is also the granularity of a sound's end; its start is
// found to the frame.
constexpr double BlockSeconds = 0.05;     // level scan block
constexpr double LeadInSeconds = 0.1;     // audio kept before a sound's first loud frame
constexpr double TailSeconds = 0.5;       // audio kept after a sound's end
constexpr double ShortestSeconds = 0.005; // shorter sounds are not strokes
// At 4 bytes per sample a stereo stroke must stay below 5242880 frames, about 118 seconds at 44100
// Hz.
constexpr double LargestFloatMiB = 40.0;  // a stroke's float samples must stay below this

// The "sect" chunk: fields of its header and records, offsets from the payload start.
constexpr size_t SectBufferBytes = 11300;
// This offset is not a multiple of four, which is why the fields are put together byte by byte
// instead of read through a cast pointer.
constexpr size_t SectFullScaleOffset = 2;
constexpr size_t SectRelease1Offset = 148;
constexpr size_t SectRelease2Offset = 152;
constexpr size_t SectCountOffset = 298;
constexpr size_t SectRecordsOffset = 300;
constexpr size_t SectRecordBytes = 44;
// The header and this many records fill the buffer exactly: 300 + 250 * 44 = 11300.
constexpr size_t SectMaxRecords = 250;

// Little-endian, whatever the host's byte order or the pointer's alignment. The shifts are done
// unsigned, so a set top bit does not overflow; four 0xFF bytes give -1.
int32_t ReadS32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The bytes combine to 0..65535 as an int and the cast restores the sign: FF FF gives -1, which
// the record count later clamps to 0.
int16_t ReadS16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

wxString FormatHeader(const wxString& path)
{
    return wxString::Format("Format of %s is not supported:", wxFileName(path).GetFullName());
}

wxString EncodingLine(const wxString& problem)
{
    return wxString::Format("\nThe file uses an %s.", problem);
}

wxString NameOf(const wxString& path)
{
    return wxFileName(path).GetName();
}

// Asked after an import to decide whether a newly added file earned its place in the project.
bool HasStrokeOfFile(const CProjectDoc& document, int fileID)
{
    for (const CCommonZone* zone : document.m_zones)
        for (const CCommonStroke* stroke : zone->m_strokes)
            if (stroke->m_fileID == fileID)
                return true;
    return false;
}

// Codes without a case of their own end up as a refusal, so a new document result is never
// reported as success by accident.
int ResultOfAddStroke(int documentResult)
{
    switch (documentResult)
    {
    case CProjectDoc::AddStrokeOk:
        return CImporter::ResultDone;
    case CProjectDoc::AddStrokeKeyOutOfRange:
        return CImporter::ResultKeyOutOfRange;
    case CProjectDoc::AddStrokeKeyTaken:
        return CImporter::ResultDuplicate;
    default:
        return CImporter::ResultRefused;
    }
}

// The frames of the recording being imported, as the reader's ints (the scan) and floats (the
// strokes' peaks): from the pages of its samples when they hold every frame of a 16- or 24-bit
// integer file, whose floats are its ints scaled by a power of two (so both are exact), else from the
// file itself.
class CRecordingFrames
{
  public:
    // The pages serve only if their frames add up to the whole recording and the open file agrees
    // on length and channels. With no pages held the sum is 0, so a file with frames is read from
    // disk even if the format is left over from an earlier hold.
    CRecordingFrames(Ostrel::RIFF::CWaveFile& wave, const CAudioPages::SFormat& format,
                     const std::vector<CAudioPages::PagePtr>& pages)
        : m_wave(wave), m_pages(pages), m_channels(format.channels), m_frames(format.frames)
    {
        int64_t held = 0;
        for (const CAudioPages::PagePtr& page : pages)
            held += page->frames;
        m_isFromPages = format.formatTag == 1 && (format.bits == 16 || format.bits == 24) && held == format.frames &&
                        format.frames == wave.GetFrameCount() && format.channels == wave.GetChannels();
        // Takes a float back to the reader's int: a 16-bit sample of -16384 is held as -0.5, and
        // 0.5 * 32768 gives its magnitude again.
        m_scale = format.bits == 16 ? 32768.0f : 8388608.0f;
    }

    // A block of the scan: its frames, whether a sample's magnitude exceeds the level (and the first
    // frame that holds one) and, when none does, whether one exceeds half the level.
    struct SBlock
    {
        int64_t frames = 0;
        bool isLoud = false;
        // Counted from the start of the block, not of the file; valid only when isLoud is set.
        int64_t loudFrame = 0;
        // Test isLoud first: in a loud block this flag depends on the source, since reading from
        // the file stops at the first loud frame.
        bool isActive = false;
    };

    // The next block of up to `frames` frames from the start on, measured in the reader's ints.
    SBlock NextBlock(int64_t frames, int64_t level, int64_t half)
    {
        SBlock block;
        // The file's own read position carries the scan on this path, and m_next on the other.
        // Nothing else may move the wave's position between two calls.
        if (!m_isFromPages)
        {
            m_ints.resize(static_cast<size_t>(std::max<int64_t>(frames, 0) * m_channels));
            block.frames = m_wave.ReadIntFrames(m_ints.data(), frames);
            // Uses the count actually read, so a short or failed read does not look at stale
            // buffer contents.
            for (int64_t f = 0; f < block.frames && !block.isLoud; ++f)
                for (int c = 0; c < m_channels; ++c)
                {
                    const int64_t v = m_ints[static_cast<size_t>(f * m_channels + c)];
                    if (v > level || v < -level)
                    {
                        block.isLoud = true;
                        block.loudFrame = f;
                    }
                    else if (v > half || v < -half)
                        block.isActive = true;
                }
            return block;
        }
        // The largest magnitude decides both; only a loud block is looked through for its frame.
        block.frames = std::clamp<int64_t>(frames, 0, m_frames - m_next);
        // Handed from page to page, so the result is the maximum of the whole block even when it
        // straddles a page border.
        float largest = 0.0f;
        Walk(m_next, block.frames,
             [&](const float* values, int64_t samples)
             { largest = SampleScan::MaxMagnitude(values, samples, largest); });
        const auto magnitude = static_cast<int64_t>(largest * m_scale);
        block.isLoud = magnitude > level;
        block.isActive = magnitude > half;
        if (block.isLoud)
        {
            int64_t sample = 0;
            bool isFound = false;
            Walk(m_next, block.frames,
                 [&](const float* values, int64_t samples)
                 {
                     for (int64_t i = 0; i < samples && !isFound; ++i, ++sample)
                         isFound = static_cast<int64_t>(std::fabs(values[i]) * m_scale) > level;
                 });
            // The counter is stepped once more after the hit, hence the -1. In stereo a hit on the
            // sixth sample leaves 6, and (6 - 1) / 2 gives frame 2.
            block.loudFrame = (sample - 1) / m_channels;
        }
        // Past the last frame the clamp yields blocks of 0 frames, which are neither loud nor
        // active.
        m_next += block.frames;
        return block;
    }

    // The minima and maxima of count frames from `first` on, as CWaveFile::ReadMinMax gives them after
    // SeekFrame(first).
    void ReadMinMax(int64_t first, int64_t count, float* out)
    {
        if (!m_isFromPages)
        {
            // Seeking moves the position NextBlock reads from, so peaks may be measured only after
            // the scan is over.
            m_wave.SeekFrame(first);
            m_wave.ReadMinMax(out, count);
            return;
        }
        // The output holds one minimum per channel, then one maximum per channel. Starting at zero
        // leaves silence as the answer when the range lies outside the recording.
        std::fill(out, out + 2 * m_channels, 0.0f);
        if (first < 0 || first > m_frames)
            return;
        count = std::clamp<int64_t>(count, 0, m_frames - first);
        Walk(first, count,
             [&](const float* values, int64_t samples)
             { SampleScan::WidenMinMax(values, samples / m_channels, m_channels, out, out + m_channels); });
    }

  private:
    // f(values, samples) over the interleaved samples of count frames from `first` on, page by page.
    template <class F> void Walk(int64_t first, int64_t count, F f) const
    {
        // Indexing by shift and mask needs a power-of-two page size and every page but the last to
        // be full. With pages of 1024 frames, say, 2000 frames from frame 1000 on arrive as runs
        // of 24, 1024 and 952.
        for (int64_t frame = first; frame < first + count;)
        {
            const int64_t offset = frame & (CAudioPages::PageFrames - 1);
            const int64_t inPage = std::min(first + count - frame, CAudioPages::PageFrames - offset);
            f(m_pages[static_cast<size_t>(frame >> CAudioPages::PageShift)]->samples.get() + offset * m_channels,
              inPage * m_channels);
            frame += inPage;
        }
    }

    // The wave and the page list are borrowed and must outlive this object; clearing the list
    // during a scan would leave Walk without pages.
    Ostrel::RIFF::CWaveFile& m_wave;
    const std::vector<CAudioPages::PagePtr>& m_pages;
    int m_channels;
    int64_t m_frames;
    bool m_isFromPages = false;
    float m_scale = 1.0f;
    int64_t m_next = 0;
    std::vector<int32_t> m_ints; // a block read from the file
};

// One record as stored, with positions in frames. Nothing is validated here; the end is compared
// with the file's length when the stroke is built.
struct SSectRecord
{
    int32_t start, loopStart, crossfadeStart, loopEnd, end, peak;
    bool looped;
};

// Stays all zero with no records when the chunk is too short for its header. The full scale is the
// divisor for the records' peaks, and the two release values are averaged into the loop decay.
struct SSectChunk
{
    int32_t fullScale = 0, release1 = 0, release2 = 0;
    std::vector<SSectRecord> records;
};
} // namespace

const char* const UnsupportedFormatCaption = "Unsupported audio file format";

// Opens the file just for this question. An empty text means the reader names no encoding problem.
wxString UnsupportedEncodingText(const wxString& path)
{
    const Ostrel::RIFF::CWaveFile wave(path);
    const wxString problem = wave.GetEncodingProblem();
    return problem.empty() ? wxString() : FormatHeader(path) + EncodingLine(problem);
}

// The caller owns the returned importer. Only 0, 1 and 2 create one; any other type, 3 included,
// gives null.
CImporter* CImporter::Create(int type)
{
    switch (type)
    {
    case 0:
    case 1:
        return new CImporterWAV();
    case 2:
        return new CImporterSECT();
    default:
        return nullptr;
    }
}

// Without a progress object the answer is true, so an unattended import is never taken for
// cancelled.
bool CImporter::ReportPercent(int percent)
{
    return m_progress ? m_progress->SetPercent(percent) : true;
}

void CImporter::ReportText(const wxString& text)
{
    if (m_progress)
        m_progress->SetText(text);
}

// Without a notifier the text is dropped and only the result code tells of the failure.
void CImporter::ShowError(const wxString& text, const wxString& caption)
{
    if (m_notifier)
        m_notifier->ShowError(text, caption);
}

// Stands between opening a file and using its samples in both importers. Either failure shows its
// own box, so callers just return a code.
bool CImporter::CheckReadable(const Ostrel::RIFF::CWaveFile& wave, const wxString& path)
{
    if (!wave.IsOpen())
    {
        ShowError(wxString::Format("Unable to open %s.", path), "Unable to open audio file");
        return false;
    }
    if (const wxString problem = wave.GetEncodingProblem(); !problem.empty())
    {
        ShowError(FormatHeader(path) + EncodingLine(problem), UnsupportedFormatCaption);
        return false;
    }
    return true;
}

// The outputs are set in either case; the return value says only whether they came from the name.
// A name that does not parse falls back to the start note and stroke type of the options.
bool CImporter::GetNote(const wxString& path, int& note, int& strokeType) const
{
    if (m_options.m_useFileName)
    {
        const bool parsed =
            m_options.m_nameMode == 1 ? ParseNoteNumber(path, note, strokeType) : ParseNoteName(path, note, strokeType);
        if (parsed)
            return true;
    }
    note = m_options.m_startNote;
    strokeType = m_options.m_strokeType;
    return false;
}

// Writes the outputs only on success. "Kick_060.wav" gives 60, "Loop1264.wav" is refused because
// the whole run of digits counts, not its last two or three.
bool CImporter::ParseNoteNumber(const wxString& path, int& note, int& strokeType) const
{
    const wxString name = NameOf(path);
    size_t digits = 0;
    while (digits < name.length() && wxIsdigit(name[name.length() - 1 - digits]))
        ++digits;
    const wxString number = name.Right(digits);
    unsigned long value = 0;
    // ToULong also fails on a run of digits too long for the type, so overflow ends as "no note".
    if (number.empty() || !number.ToULong(&value))
        return false;
    if (value == 0 || value > 127)
        return false;
    // Anchored to C4 as MIDI note 60, so the result follows the numbering of NoteNameToNumber: 61
    // is one key above whatever number C4 has.
    note = NoteNameToNumber("C4") + static_cast<int>(value) - 60;
    strokeType = 0;
    return true;
}

// Tries ever longer endings of the name and keeps the fullest form of each match, then normalizes
// the spelling for NoteNameToNumber. The outputs are written only on success.
bool CImporter::ParseNoteName(const wxString& path, int& note, int& strokeType) const
{
    const wxString name = NameOf(path);
    wxRegEx pattern(m_options.m_notePattern.empty() ? wxString(BuiltInNotePattern) : m_options.m_notePattern);
    // An invalid pattern from the options counts as no match, which makes GetNote use the start
    // note.
    if (!pattern.IsValid() || !pattern.Matches(name))
        return false;
    std::vector<wxString> found;
    // Growing from the end puts the match nearest the end of the name first in the list.
    for (size_t length = 1; length <= name.length(); ++length)
    {
        const wxString suffix = name.Right(length);
        if (!pattern.Matches(suffix))
            continue;
        const wxString match = pattern.GetMatch(suffix);
        bool placed = false;
        for (wxString& entry : found)
        {
            if (entry == match)
            {
                placed = true;
                break;
            }
            // A longer match replaces the shorter one it ends with. For "Bb3" the ending "b3"
            // matches first as the note B; the next ending gives "Bb3" and corrects it to B flat.
            if (match.EndsWith(entry))
            {
                entry = match;
                placed = true;
                break;
            }
        }
        if (!placed)
            found.push_back(match);
    }
    if (found.empty())
        return false;
    wxString text = found.front();
    // A pattern from the options may include a separator after the note, so "C4_" becomes "C4".
    // Only one character is removed.
    if (!text.empty() && (text.Last() == '_' || text.Last() == ' ' || text.Last() == '-'))
        text.RemoveLast();
    // German note names call B "H".
    text.Replace("H", "B");
    text.Replace("h", "b");
    // Upper case would turn a flat sign into the letter B, so a B in second place is lowered
    // again: "bb3" becomes "BB3", then "Bb3".
    text.MakeUpper();
    if (text.length() > 1 && text[1] == 'B')
        text[1] = 'b';
    const int number = NoteNameToNumber(text);
    const int lowest = NoteNameToNumber("F0");
    const int highest = NoteNameToNumber("C8");
    // F0 and C8 themselves are accepted; a note beyond them counts as not parsed.
    if (number < lowest || number > highest)
        return false;
    note = number;
    strokeType = 0;
    return true;
}

// Gives the file's ID, or -1 when the check refuses it. The check runs only for a file about to be
// added; a given ID or a known path skips it and sets existing, which tells the caller to do its
// own checks and to replace older strokes.
template <class Check>
int CImporter::FindOrAddAudioFile(const wxString& path, CProjectDoc& document, bool useGivenId, int sampleRate,
                                  bool& existing, Check check)
{
    existing = false;
    if (useGivenId && m_options.m_audioFileId != -1)
    {
        existing = true;
        return m_options.m_audioFileId;
    }
    int id = -1;
    if (document.FindAudioFileByName(path, id))
    {
        existing = true;
        return id;
    }
    // Checked before the document is touched, so a refused file leaves no entry behind.
    if (!check())
        return -1;
    // A rate of 0 means the caller has not read it, and the file entry is built from the path
    // alone.
    const CAudioFile file = sampleRate > 0 ? CAudioFile(path, sampleRate) : CAudioFile(path);
    return document.AddAudioFile(file, true);
}

// Gathers the findings into one box: an 8-bit PCM file at 48000 Hz gets both the rate line and the
// depth line.
bool CImporterWAV::CheckFormat(const wxString& path)
{
    Ostrel::RIFF::CWaveFile wave(path);
    if (!wave.IsOpen())
    {
        ShowError(wxString::Format("Unable to open %s.", path), "Unable to open audio file");
        return false;
    }
    const wxString header = FormatHeader(path);
    wxString text = header;
    if (wave.GetSampleRate() != AcceptedSampleRate)
        text += wxString::Format("\nSample rate is %d Hz. Only %d Hz is supported.", wave.GetSampleRate(),
                                 AcceptedSampleRate);
    // An encoding that cannot be read would import as silence; its stated depth says nothing then.
    const wxString problem = wave.GetEncodingProblem();
    if (!problem.empty())
        text += EncodingLine(problem);
    else if (wave.GetBitsPerSample() != 24 && wave.GetBitsPerSample() != 16)
        text += wxString::Format("\nBit depth is %d bit. Only %d bit and %d bit is supported.", wave.GetBitsPerSample(),
                                 24, 16);
    // The text still equals its header exactly when no problem line was appended.
    if (text != header)
    {
        ShowError(text, UnsupportedFormatCaption);
        return false;
    }
    return true;
}

// Asks for the whole recording. isRefused only decides whether running out of memory shows a box;
// the caller decides whether a failure ends the import.
bool CImporterWAV::HoldSamples(const wxString& path, bool isRefused)
{
    wxString problem;
    const CAudioPages::EAcquired acquired =
        CAudioPages::Acquire(path, 0, std::numeric_limits<int64_t>::max(), m_heldFormat, m_held, problem);
    if (acquired == CAudioPages::EAcquired::Held)
        return true;
    // An empty list is what sends CRecordingFrames to the file instead of the pages.
    m_held.clear();
    if (isRefused && acquired == CAudioPages::EAcquired::OutOfMemory)
        ShowError(wxString::Format("Unable to import %s.\n%s", path, problem), "Not enough memory");
    return false;
}

// Wraps ImportFile so that its many early returns need no cleanup of their own.
int CImporterWAV::Import(const wxString& path, CProjectDoc& document)
{
    // The samples are let go when the import ends, whatever way: the strokes hold what they need.
    struct SRelease
    {
        std::vector<CAudioPages::PagePtr>& held;
        ~SRelease() { held.clear(); }
    } release{m_held};
    const int lastFileID = document.GetMaxAudioFileID();
    // Stays -1 when the file was already in the project or is only being added, so neither case is
    // undone below.
    int addedFileID = -1;
    const int result = ImportFile(path, document, addedFileID);
    // A recording that gave no stroke is not left in the project as if it had been imported.
    if (addedFileID != -1 && !HasStrokeOfFile(document, addedFileID))
    {
        std::vector<int> removed;
        document.RemoveAudioFile(addedFileID, removed);
        // Puts the ID counter back too: if the highest ID was 7 before the import, it is 7 again.
        document.SetMaxAudioFileID(lastFileID);
    }
    return result;
}

// Works in fixed order: key, file entry, level scan, stroke borders, removal of old strokes, new
// strokes. Failures up to the end of the scan leave existing strokes alone.
int CImporterWAV::ImportFile(const wxString& path, CProjectDoc& document, int& addedFileID)
{
    int note = 0, strokeType = 0;
    const bool noteFromName = GetNote(path, note, strokeType);
    bool existing = false;
    const int fileID = FindOrAddAudioFile(path, document, true, 0, existing,
                                          [&] { return CheckFormat(path) && HoldSamples(path, true); });
    if (fileID == -1)
        return ResultBadFile;
    // Adding the file alone keeps whatever strokes were cut from it before.
    if (m_options.m_assignMode == 0)
        return ResultDone;
    // Set only after the add-only return, since a file added on its own has no strokes and would
    // otherwise be removed by Import.
    if (!existing)
        addedFileID = fileID;
    // A file already in the project skipped the checks; its samples are read from the file when
    // they cannot be held.
    if (existing && m_held.empty())
        HoldSamples(path, false);

    // A file already in the project skipped the format check: refuse it here rather than scan
    // silence.
    Ostrel::RIFF::CWaveFile wave(path);
    if (!CheckReadable(wave, path))
        return ResultBadFile;
    const int64_t frames = wave.GetFrameCount();
    const int rate = wave.GetSampleRate();
    const int channels = wave.GetChannels();
    const int bits = wave.GetBitsPerSample();
    // 2205 frames at 44100 Hz; below 20 Hz the product truncates to 0.
    const int64_t blockFrames = static_cast<int64_t>(rate * BlockSeconds);
    // A rate too low for a scan block cannot be scanned (and would divide by zero).
    if (blockFrames <= 0 || channels <= 0 || bits <= 0 || !wave.IsReadable())
        return ResultBadFile;
    // The loop below runs to this index inclusive, so its last pass lies past the end and can
    // close a sound still open. 45000 frames give 21: passes 0 to 19 are full, pass 20 holds 900
    // frames, pass 21 none.
    const int64_t blocks = frames / blockFrames + 1;
    // The level is taken relative to 2 to the power of the bit depth: -45 dB at 16 bits gives 368,
    // and half of it 184. The caps keep the value within int64_t.
    const double levelValue = std::pow(10.0, m_options.m_thresholdDb / 20.0) * std::ldexp(1.0, std::min(bits, 62));
    const int64_t level = static_cast<int64_t>(std::min(levelValue, 9.0e18));
    const int64_t half = level / 2;

    CRecordingFrames recording(wave, m_heldFormat, m_held);
    std::vector<SRegion> regions;
    // A sound opens on a sample above the level and closes after two blocks with none above half
    // of it. Blocks in between those levels change nothing; only a loud block resets the quiet
    // count, so a short dip does not split a sound.
    bool open = false;
    int quietCount = 0;
    SRegion current;
    int64_t first = 0;
    for (int64_t j = 0; j <= blocks; ++j)
    {
        const CRecordingFrames::SBlock block = recording.NextBlock(blockFrames, level, half);
        const int64_t n = block.frames;
        const int64_t s = first;
        first += std::max<int64_t>(n, 0);
        const bool loud = block.isLoud;
        const bool active = block.isActive;
        const int64_t loudPosition = s + block.loudFrame;
        bool complete = false;
        if (loud)
        {
            if (!open)
            {
                open = true;
                current = SRegion();
                current.start = static_cast<double>(std::max<int64_t>(loudPosition, 0));
            }
            quietCount = 0;
        }
        else if (!active && open)
        {
            // The stop is fixed at the end of the first quiet block, though the second one
            // confirms it. With blocks of 2205 frames, loud blocks 0 to 3 and quiet from block 4
            // on, it is 11025.
            if (quietCount == 0)
                current.stop = static_cast<double>(std::min(s + std::max<int64_t>(n, 0), frames));
            ++quietCount;
            complete = quietCount > 1;
        }
        // A sound that has not ended by the last pass runs to the end of the file.
        if (j == blocks && open && !complete)
        {
            current.stop = static_cast<double>(frames);
            complete = true;
        }
        if (complete)
        {
            regions.push_back(current);
            open = false;
            quietCount = 0;
            // One stroke per file needs only the first sound: it proves the file is not silent and
            // gives the start.
            if (m_options.m_assignMode == 1)
                break;
        }
    }
    if (regions.empty())
        return ResultNoSound;

    // Truncated to whole frames: 4410 and 22050 at 44100 Hz.
    const double lead = static_cast<int64_t>(rate * LeadInSeconds);
    const double tail = static_cast<int64_t>(rate * TailSeconds);
    for (SRegion& region : regions)
        region.begin = std::max(region.start - lead, 0.0);
    // Needs the begins of all regions, which is why they are set in a loop of their own first.
    // Continuous strokes end one frame before the next begins; otherwise the tail is cut at the
    // next begin or the file's end, so a stop at 11025 gives an end of at most 33075.
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const bool last = i + 1 == regions.size();
        if (m_options.m_continuous == 1)
            regions[i].end = last ? static_cast<double>(frames) : regions[i + 1].begin - 1;
        else
            regions[i].end =
                std::min(regions[i].stop + tail, last ? static_cast<double>(frames) : regions[i + 1].begin);
    }
    if (m_options.m_assignMode == 1)
    {
        // The single stroke spans the whole file but keeps the first loud frame as its start.
        regions.resize(1);
        regions[0].begin = 0;
        regions[0].stop = regions[0].end = static_cast<double>(frames);
    }

    // The scan succeeded: only now are the strokes cut from this file before replaced.
    if (existing)
    {
        std::vector<int> removed;
        document.RemoveStrokesOfFile(fileID, removed);
    }

    int result = ResultDone;
    std::vector<float> minMax(static_cast<size_t>(2 * channels));
    for (const SRegion& region : regions)
    {
        // Measured from the first loud frame, without the lead-in. With start 10000, end 50000 and
        // 50 percent, the length is 40000 and the loop runs 20000 frames from 30000 on.
        const double length = region.end - region.start;
        const double loopLength = length * m_options.m_loopPercent / 100.0;
        const double loopStart = region.start + length / 2;
        // At 44100 Hz a stroke needs more than 220.5 frames. A loop percentage of 0 is refused
        // here as well.
        if (!(length > rate * ShortestSeconds) || !(4.0 * length * channels / 1048576.0 < LargestFloatMiB) ||
            !(loopLength > 0))
        {
            result = ResultBadSize;
            // The key advances even for a skipped sound, so the later ones keep their places: from
            // key 60 in steps of 1, a bad second sound leaves 60 and 62.
            note += m_options.m_interval;
            continue;
        }
        // The peak covers the lead-in and the tail too, and is the largest magnitude over all
        // channels.
        recording.ReadMinMax(static_cast<int64_t>(region.begin), static_cast<int64_t>(region.end - region.begin),
                             minMax.data());
        float peak = 0;
        for (float v : minMax)
            peak = std::max(peak, std::fabs(v));
        const int added = document.AddStroke(fileID, peak, note, strokeType, region.begin, region.end, region.start,
                                             region.stop, loopStart, loopLength, m_options.m_multiVelocity != 0,
                                             m_options.m_interval < 0 ? 1 : 0, noteFromName);
        result = ResultOfAddStroke(added);
        note += m_options.m_interval;
    }
    return result;
}

// Reads every "sect" chunk into memory first and changes the document only after the file has also
// opened as readable audio. All chunks of a file go to one key.
int CImporterSECT::Import(const wxString& path, CProjectDoc& document)
{
    int note = 0, strokeType = 0;
    GetNote(path, note, strokeType);
    std::vector<SSectChunk> chunks;
    {
        // Scoped so that this reader is gone before the file is opened again as a wave.
        Ostrel::RIFF::TplFile<Ostrel::RIFF::CForm> riff(path);
        if (!riff.IsOpen() || !riff.GetForm())
        {
            ShowError(wxString::Format("Unable to open %s.", path), "Unable to open audio file");
            return ResultNoSound;
        }
        const Ostrel::RIFF::FourCC sectId = Ostrel::RIFF::MakeFourCC('s', 'e', 'c', 't');
        for (auto it = riff.Begin(); it != riff.End(); ++it)
        {
            Ostrel::RIFF::CChunk* chunk = it.Current();
            if (!chunk || chunk->GetId() != sectId)
                continue;
            // Zero-filled at a fixed size, so a short chunk cannot lead to reads beyond the
            // buffer.
            std::vector<uint8_t> payload(SectBufferBytes, 0);
            chunk->Rewind();
            const int64_t available = std::max<int64_t>(chunk->GetDataLength(), 0);
            const size_t wanted = static_cast<size_t>(std::min<int64_t>(available, SectBufferBytes));
            const size_t got = chunk->ReadData(payload.data(), wanted, 0);
            SSectChunk sect;
            // A chunk without a complete header keeps its zero defaults and contributes no
            // records.
            if (got >= SectRecordsOffset)
            {
                sect.fullScale = ReadS32(&payload[SectFullScaleOffset]);
                sect.release1 = ReadS32(&payload[SectRelease1Offset]);
                sect.release2 = ReadS32(&payload[SectRelease2Offset]);
                const int stated = ReadS16(&payload[SectCountOffset]);
                const size_t inPayload = (got - SectRecordsOffset) / SectRecordBytes;
                // The stated count is only an upper bound. With 432 bytes read, (432 - 300) / 44
                // allows 3 records even if the header states 10; a negative count gives 0.
                const size_t count = std::min({static_cast<size_t>(std::max(stated, 0)), inPayload, SectMaxRecords});
                for (size_t i = 0; i < count; ++i)
                {
                    const uint8_t* r = &payload[SectRecordsOffset + i * SectRecordBytes];
                    // Bytes 20 to 31 and 36 to 39 of a record are passed over, so the order here
                    // must match the field order of SSectRecord.
                    sect.records.push_back({ReadS32(r), ReadS32(r + 4), ReadS32(r + 8), ReadS32(r + 12),
                                            ReadS32(r + 16), ReadS32(r + 32), r[40] != 0});
                }
            }
            chunks.push_back(std::move(sect));
        }
    }

    Ostrel::RIFF::CWaveFile wave(path);
    if (!CheckReadable(wave, path))
        return ResultBadFile;
    const int rate = wave.GetSampleRate();
    const int64_t frames = wave.GetFrameCount();

    bool existing = false;
    // The ID given in the options is ignored here, and the check always agrees because
    // CheckReadable has already run; an ID of -1 from a refusal cannot occur.
    const int fileID = FindOrAddAudioFile(path, document, false, rate, existing, [] { return true; });
    if (m_options.m_assignMode == 0)
        return ResultDone;
    // The chunks were read: only now are the strokes cut from this file before replaced.
    if (existing)
    {
        std::vector<int> removed;
        document.RemoveStrokesOfFile(fileID, removed);
    }

    ReportPercent(0);
    for (const SSectChunk& sect : chunks)
    {
        // A second "sect" chunk adds to the same key instead of making a second zone there.
        if (!document.FindZone(note))
        {
            CCommonZone zone;
            // The common, instrument and map zones must carry the same number, as they describe
            // one key.
            zone.m_no = note;
            CInstrumentZone instrumentZone;
            instrumentZone.m_no = note;
            CMapZone mapZone;
            mapZone.m_no = note;
            mapZone.m_isEnabled = true;
            document.AddZone(zone, instrumentZone, mapZone, false);
        }
        const size_t count = sect.records.size();
        for (size_t i = 0; i < count; ++i)
        {
            const SSectRecord& r = sect.records[i];
            // Only a template: the zone gets a copy.
            auto stroke = std::make_unique<CCommonStroke>();
            stroke->m_fileID = fileID;
            stroke->m_strokeType = strokeType;
            stroke->m_fileSampleRate = rate;
            // A lead-in of 50 ms, 2205 frames at 44100 Hz, cut off at the start of the file.
            stroke->m_begin = std::max(r.start - rate * 0.05, 0.0);
            stroke->m_start = r.start;
            stroke->m_stop = r.end;
            stroke->m_end = r.end;
            if (r.looped)
            {
                stroke->m_loopEnabled = true;
                stroke->m_loopStart = r.loopStart;
                // Widened to double before subtracting, so extreme stored values cannot overflow
                // 32 bits.
                stroke->m_loopLengthLong = static_cast<double>(r.loopEnd) - r.loopStart;
                // The crossfade reaches from its start to the loop's end. Loop start 1000,
                // crossfade start 4000 and loop end 5000 give a loop of 4000 and a fade of 1000
                // frames; an empty loop gets no fade.
                stroke->m_loopXFadeLengthLong =
                    stroke->m_loopLengthLong > 0 ? static_cast<double>(r.loopEnd) - r.crossfadeStart : 0.0;
                // The mean of the two release values, converted from frames to seconds: 44100 and
                // 88200 at 44100 Hz give 1.5.
                stroke->m_loopDecay =
                    rate > 0 ? static_cast<float>((static_cast<double>(sect.release1) + sect.release2) * 0.5 / rate)
                             : 0.0f;
            }
            else
                stroke->m_loopEnabled = false;
            stroke->m_strength = -1;
            // The peak as a fraction of the chunk's full scale: 16384 of 32768 gives 0.5. A zero
            // full scale gives 0 instead of a division by zero.
            stroke->m_regionPeak = sect.fullScale != 0 ? static_cast<float>(r.peak) / sect.fullScale : 0.0f;
            // A stroke reaching past the last frame is left out with a warning; the remaining
            // records are still imported.
            if (stroke->m_end > static_cast<double>(frames))
                ReportText("WARNING: SECT-data seems corrupt");
            else
            {
                CInstrumentStroke instrumentStroke;
                CMapStroke mapStroke;
                mapStroke.m_isEnabled = true;
                document.AddStrokeToZone(note, *stroke, instrumentStroke, mapStroke, true);
            }
            // Counts within the current chunk and so starts again with each one: four records
            // report 0, 25, 50 and 75.
            ReportPercent(static_cast<int>(static_cast<double>(i) / count * 100));
        }
    }
    ReportPercent(100);
    return ResultDone;
}
