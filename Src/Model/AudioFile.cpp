/*
 * Ties a recording's name to its sample rate and whole-file stroke, both obtained through the
 * audio access. A rate of -1 means not known yet, and changing the name resets both. The id must
 * be set before the whole-file stroke is made, because the stroke copies it.
 */
#include "Model/AudioFile.h"

#include "Model/AudioAccess.h"
#include "Model/CommonStroke.h"

#include <wx/filefn.h>
#include <wx/filename.h>

CAudioFile::CAudioFile() = default;

CAudioFile::CAudioFile(const wxString& path) : m_fullName(path)
{
    ReadSampleRate();
}

CAudioFile::CAudioFile(const wxString& name, int sampleRate) : m_fullName(name), m_sampleRate(sampleRate) {}

void CAudioFile::SetID(int id)
{
    m_id = id;
    MarkModified();
}

void CAudioFile::SetFullName(const wxString& path)
{
    m_fullName = path;
    m_sampleRate = -1;
    // Only this record lets go; copies made earlier keep their share of the old stroke.
    m_wholeFileStroke.reset();
    ReadSampleRate();
}

int CAudioFile::GetSampleRate()
{
    // A failed read leaves -1, so the next call tries the file again.
    if (m_sampleRate == -1)
        ReadSampleRate();
    return m_sampleRate;
}

wxString CAudioFile::GetFullPath() const
{
    if (m_fullName.empty())
        return "NULL";
    wxFileName name(m_fullName);
    name.MakeAbsolute();
    return name.GetFullPath();
}

bool CAudioFile::MakeWholeFileStroke(int globalID)
{
    int rate = -1;
    int frames = 0;
    if (!GetAudioAccess().ReadWaveHeader(GetFullPath(), rate, frames))
        return false;
    auto stroke = std::make_shared<CCommonStroke>();
    stroke->SetGlobalID(globalID);
    stroke->SetFileID(m_id);
    stroke->SetBegin(0);
    stroke->SetStart(0);
    stroke->SetEnd(frames);
    stroke->SetStop(frames);
    stroke->SetFileSampleRate(rate);
    // Replaced only after the header was read, so a failure keeps the previous stroke.
    m_wholeFileStroke = stroke;
    GetAudioAccess().PreloadStroke(*stroke);
    return true;
}

void CAudioFile::ReadSampleRate()
{
    if (m_fullName.empty() || !wxFileExists(GetFullPath()))
        return;
    int rate = -1;
    int frames = 0;
    if (GetAudioAccess().ReadWaveHeader(GetFullPath(), rate, frames))
        m_sampleRate = rate;
}
