#pragma once

#include "Codec/CodecRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class CEncodeFileNames;
class CCommonStroke;
class CEncodeInput;
class CEncodeProgress;
class CInstrument;
class CMapInfo;
class CProjectDoc;
class IEncodeAudioSource;
namespace Ostrel::Codec
{
class CWaveEncode;
}

// Result codes of an encode run (0 success); GetResultText gives each its sentence.
enum EEncodeResult : int
{
    EncodeOk = 0,
    EncodeFailed = -1,
    EncodeFailedToExpand = -2,
    EncodeBandwidthTooLow = -4,
    EncodeMultipleSamples = -5,
    EncodeCancelled = -6,
    EncodeOpenFailed = -7,
    EncodeUpToDate = -8,
    EncodeInvalidLoop = -9,
    EncodeAudioUnreadable = -10, // a stroke's audio file is missing, unreadable or not readable audio
    EncodeWriteFailed = -11,     // an output file could not be written (a full disk, no permission)
};

// Milliseconds since 1970 as whole seconds; -1 for a negative time or one of 2^31 - 1 s or later.
int64_t TimeToSeconds(int64_t milliseconds);

// One encode run over one map of one instrument of the project: buffers the sound of every enabled
// map stroke, then has the coder write the blocks into the files of the concrete driver. A driver
// serves one run. GUI thread only; Cancel may arrive while Generate runs (the report yields).
class CEncodeVO
{
  public:
    // `names` and `document` are not owned and must outlive the driver.
    CEncodeVO(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex);
    virtual ~CEncodeVO();
    CEncodeVO(const CEncodeVO&) = delete;
    CEncodeVO& operator=(const CEncodeVO&) = delete;

    // With force set the output is never taken as up to date.
    void SetForce(bool force) { m_force = force; }
    void Cancel();
    // Where the strokes' sound comes from (not owned); the stroke cache unless set.
    void SetAudioSource(IEncodeAudioSource* source) { m_audioSource = source; }

    // The run. Appends a zone entry per enabled map stroke to `keyMap`; `written` is emptied and
    // receives the paths of the files completed. Returns an EEncodeResult. A cancelled or failed run
    // never returns 0, and no file it leaves under an output path is incomplete. The strokes' sound
    // is read only after the header and the key map were written and every zone of the map was
    // found to hold one stroke.
    int Generate(const Ostrel::Codec::SHeaderInfo& header, Ostrel::Codec::SKeyMap& keyMap,
                 const Ostrel::Codec::SParamInfo& parameters, const Ostrel::Codec::SStyleInfo& style,
                 wxArrayString& written, CEncodeProgress& progress);

    // Global id of the stroke whose coding failed; -1 when none.
    int GetFailedStrokeID() const { return m_failedStrokeID; }
    // For EncodeAudioUnreadable: the failing stroke's file and why ("File /a/b.wav: unsupported WAVE
    // encoding (format tag 0x0002)"); for EncodeWriteFailed: the output file and why ("Unable to write
    // /a/Song.vsmp: the disk is full."); empty otherwise. The run's log names the stroke as well.
    const wxString& GetFailureDetail() const { return m_failureDetail; }
    // "Unable to write <path>: <why>." for a system error number (0: none known).
    static wxString DescribeWriteFailure(const wxString& path, int systemError);

    static wxString GetResultText(int code);
    // A stable identifier of a result for logs ("EncodeUpToDate"); "EncodeUnknown" for other values.
    static const char* GetResultName(int code);
    // Coder exception to result: 0 gives -2, 1 gives -4, 2 gives -6, 3 and 4 give -9, else -1.
    static int ExceptionToResult(int exception);
    // False when forced or when the file is missing; else whether the file's time in seconds is not
    // below `documentSeconds` (a file time that TimeToSeconds cannot express counts as -1).
    bool IsUpToDate(const wxString& path, int64_t documentSeconds) const;

  protected:
    [[nodiscard]] virtual int Begin(const Ostrel::Codec::SHeaderInfo& header) = 0;
    virtual int WriteMap(const Ostrel::Codec::SKeyMap& keyMap) = 0;
    [[nodiscard]] virtual int EncodeSample(const Ostrel::Codec::SSampleInfo& info, CEncodeInput& input) = 0;
    virtual int WriteParameters(const Ostrel::Codec::SParamInfo& parameters) = 0;
    [[nodiscard]] virtual int WriteStyle(const Ostrel::Codec::SStyleInfo& style) = 0;
    virtual int Commit() = 0;
    // Cleans up after a failure and returns `result`.
    [[nodiscard]] virtual int Abort(int result) = 0;

    bool IsCancelRequested() const;
    void AddWritten(const wxString& path);
    // Keeps which output file could not be written and why; returns EncodeWriteFailed.
    int FailWrite(const wxString& path, int systemError);

    const CEncodeFileNames& m_names;
    CProjectDoc& m_document;
    CInstrument* m_instrument = nullptr;
    CMapInfo* m_map = nullptr;
    std::unique_ptr<Ostrel::Codec::CWaveEncode> m_encoder;
    Ostrel::Codec::SEncodeSettings m_settings;
    int64_t m_lastModifyMs = 0;
    CEncodeProgress* m_progress = nullptr;

  private:
    template <typename Visit> int WalkEnabledStrokes(Visit&& visit);
    // Appends a zone entry per enabled map stroke; reads no sound.
    int BuildKeyMap(Ostrel::Codec::SKeyMap& keyMap);
    // Reads the sound of every enabled map stroke into an input of the coder.
    int BufferInputs();
    [[nodiscard]] int EncodeSamples();
    int Fail(int result);
    int FailUnreadable(const CCommonStroke& stroke, const wxString& problem);

    wxArrayString* m_written = nullptr;
    int m_failedStrokeID = -1;
    wxString m_failureDetail;
    bool m_cancel = false;
    bool m_force = false;
    std::vector<std::unique_ptr<CEncodeInput>> m_inputs;
    IEncodeAudioSource* m_audioSource = nullptr;
};
