#pragma once

#include "Import/ImportOptions.h"
#include "Model/Stroke/AudioPages.h"

#include <vector>

class CProjectDoc;
namespace Ostrel::RIFF
{
class CWaveFile;
}

// Brings one recording into the project: adds (or finds) the audio file, works out its key and
// cuts strokes out of it. GUI thread only.
class CImporter
{
  public:
    enum EResult
    {
        ResultDone = 0,
        ResultBadFile = 3,       // not a wave file, or a format that is not accepted
        ResultNoSound = 6,       // WAV: no sound found; SECT: the file cannot be opened
        ResultDuplicate = 7,     // the document refused a stroke as a duplicate
        ResultKeyOutOfRange = 8, // a stroke's key is outside the keyboard
        ResultRefused = 9,       // the document refused a stroke for another reason
        ResultBadSize = 11,      // a sound had an unusable size
    };

    virtual ~CImporter() = default;
    // 0 or 1: a WAV importer; 2: a SECT importer; otherwise null. The caller deletes it.
    static CImporter* Create(int type);

    [[nodiscard]] virtual int Import(const wxString& path, CProjectDoc& document) = 0;
    virtual int GetType() const = 0;
    virtual wxString GetTypeName() const = 0;

    void SetOptions(const SImportOptions& options) { m_options = options; }
    void SetProgress(IImportProgress* progress) { m_progress = progress; }
    void SetNotifier(IImportNotifier* notifier) { m_notifier = notifier; }

    // True when the note came from the file name; otherwise the start note and stroke type.
    bool GetNote(const wxString& path, int& note, int& strokeType) const;

  protected:
    bool ReportPercent(int percent);
    void ReportText(const wxString& text);
    void ShowError(const wxString& text, const wxString& caption);
    // False, after a box saying why, when the recording at `path` did not open or its encoding
    // cannot be read.
    [[nodiscard]] bool CheckReadable(const Ostrel::RIFF::CWaveFile& wave, const wxString& path);
    // The audio file's id: the given one, the id of the file already in the project, or a newly
    // added file (after `check` accepts it). `existing` tells whether it was already there.
    // -1 when the check refused the file.
    template <class Check>
    int FindOrAddAudioFile(const wxString& path, CProjectDoc& document, bool useGivenId, int sampleRate, bool& existing,
                           Check check);

    SImportOptions m_options;
    IImportProgress* m_progress = nullptr; // not owned
    IImportNotifier* m_notifier = nullptr; // not owned

  private:
    [[nodiscard]] bool ParseNoteNumber(const wxString& path, int& note, int& strokeType) const;
    bool ParseNoteName(const wxString& path, int& note, int& strokeType) const;
};

// The caption and text of the box that refuses a WAVE file whose encoding cannot be read (a format
// tag or sub-format other than integer PCM and IEEE float, an extensible header without its
// sub-format): "Format of <name> is not supported:" and the reader's reason. The text is empty when
// the file reads (or does not open as WAVE at all).
extern const char* const UnsupportedFormatCaption;
wxString UnsupportedEncodingText(const wxString& path);

// Plain WAV recordings: the sounds of a recording are found by their level.
class CImporterWAV : public CImporter
{
  public:
    // One sound, in file frames.
    struct SRegion
    {
        double begin = 0;
        double start = 0;
        double stop = 0;
        double end = 0;
    };

    // A file that this import added and that gave no stroke leaves the project again.
    [[nodiscard]] int Import(const wxString& path, CProjectDoc& document) override;
    int GetType() const override { return 0; }
    wxString GetTypeName() const override { return "WAV"; }
    // 44,100 Hz with 16 or 24 bits in an encoding the reader converts; otherwise a box says what
    // is not supported.
    [[nodiscard]] bool CheckFormat(const wxString& path);

  private:
    // The import itself; `addedFileID` becomes the id of the audio file it added to cut strokes from.
    [[nodiscard]] int ImportFile(const wxString& path, CProjectDoc& document, int& addedFileID);
    // Holds the recording's decoded samples while it is imported: the scan and the strokes, which
    // share them with the file's whole-file stroke, read them instead of the file. False when they
    // cannot be held: with `isRefused`, a box says so when they do not fit in memory.
    bool HoldSamples(const wxString& path, bool isRefused);

    CAudioPages::SFormat m_heldFormat;
    std::vector<CAudioPages::PagePtr> m_held;
};

// WAV recordings with a "sect" chunk listing their sections: one stroke per section.
class CImporterSECT : public CImporter
{
  public:
    [[nodiscard]] int Import(const wxString& path, CProjectDoc& document) override;
    int GetType() const override { return 2; }
    wxString GetTypeName() const override { return "SECT"; }
};
