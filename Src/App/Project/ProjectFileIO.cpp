#include "App/Project/ProjectFileIO.h"

#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/ProjectFileStream.h"

#include <wx/filename.h>

namespace
{
// The readers and the writer of the project file are not part of the program yet; until they are,
// reading reports an unsupported format and writing a write error, so nothing claims success.
class CProjectFileIO : public IProjectFileIO
{
public:
    int ProbeVersion(const wxString& path) override
    {
        if (!wxFileName::FileExists(path))
            return -1;
        CProjectFileStream stream(path);
        if (stream.OpenForRead() != CProjectFileStream::ErrSuccess)
            return -1;
        if (const int error = stream.ExpectLine("QuorvexProject {"))
            return error;
        stream.Indent();
        int version = 0;
        if (const int error = stream.ReadInt("m_fileFormatVersion", version))
            return error;
        return version;
    }

    bool Read(CProjectDoc& doc, const wxString&) override
    {
        // TODO: CProjectDoc::Open once the project file reader exists.
        doc.SetLastError(CProjectFileStream::ErrFormat);
        return false;
    }

    bool ReadLegacy(CProjectDoc& doc, const wxString&) override
    {
        // TODO: the legacy reader and its conversion once they exist.
        doc.SetLastError(CProjectFileStream::ErrFormat);
        return false;
    }

    bool Write(CProjectDoc& doc, const wxString&) override
    {
        // TODO: CProjectDoc::Save (overwriting) once the project file writer exists.
        doc.SetLastError(CProjectFileStream::ErrWrite);
        return false;
    }
};
} // namespace

std::unique_ptr<IProjectFileIO> CreateProjectFileIO()
{
    return std::make_unique<CProjectFileIO>();
}
