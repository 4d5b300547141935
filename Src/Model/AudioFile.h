#pragma once

#include "Model/ProjectRecord.h"

#include <memory>

#include <wx/string.h>

class CCommonStroke;

// One imported recording. The sample rate is read from its WAVE header on first use; the
// whole-file stroke (begin 0, end = frame count) is shared with whoever copies the record.
class CAudioFile : public CProjectRecord
{
  public:
    // A blank record, as the project file reader appends before reading it.
    CAudioFile();
    // Reads the rate at once when the file exists and opens as WAVE.
    explicit CAudioFile(const wxString& path);
    CAudioFile(const wxString& name, int sampleRate);
    // Shares the whole-file stroke.
    CAudioFile(const CAudioFile& other) = default;
    CAudioFile& operator=(const CAudioFile&) = delete;

    int GetID() const { return m_id; }
    void SetID(int id);
    const wxString& GetFullName() const { return m_fullName; }
    // Replaces the name, forgets the rate and the whole-file stroke, then re-reads the rate.
    void SetFullName(const wxString& path);
    // The rate from the WAVE header, read on first use; -1 when the file is missing or no WAVE.
    int GetSampleRate();
    int GetSampleRateValue() const { return m_sampleRate; }
    // Absolute form of the name; "NULL" for an empty name.
    wxString GetFullPath() const;
    wxString GetSizeText() const { return "0 KB"; }
    CCommonStroke* GetWholeFileStroke() const { return m_wholeFileStroke.get(); }
    // Makes the shared whole-file stroke with the given global id when the file opens as WAVE,
    // and has the stroke cache load it. False when the file does not open.
    bool MakeWholeFileStroke(int globalID);

    int m_id = 0;
    wxString m_fullName = "default";
    int m_sampleRate = -1;
    std::shared_ptr<CCommonStroke> m_wholeFileStroke;

  private:
    void ReadSampleRate();
};
