/*
 * Connects the project commands to the project file formats, passing the current format straight
 * to the document and loading the legacy one into a separate document that is then converted.
 */
#include "App/Project/ProjectFileIO.h"

#include "Model/ProjectDoc.h"
#include "Model/ProjectFile/LegacyProjectDoc.h"
#include "Model/ProjectFile/ProjectFileStream.h"

#include <wx/filename.h>

namespace
{
// The program's project file: the document's own reader and writer, and the legacy reader with
// its conversion.
class CProjectFileIO : public IProjectFileIO
{
  public:
    // Reads no further than the opening line and the version. The caller gets version, stream
    // error or -1 through the same int.
    int ProbeVersion(const wxString& path) override
    {
        CProjectFileStream stream(path);
        if (stream.OpenForRead() != CProjectFileStream::ErrSuccess)
            return -1;
        if (const int error = stream.ExpectLine("QuorvexProject {"))
            return error;
        int version = 0;
        if (const int error = stream.ReadInt("m_fileFormatVersion", version))
            return error;
        return version;
    }

    bool Read(CProjectDoc& doc, const wxString& path) override { return doc.Open(path); }

    bool ReadLegacy(CProjectDoc& doc, const wxString& path) override
    {
        CLegacyProjectDoc legacy;
        if (!legacy.Load(path))
        {
            // The legacy document keeps its own error; it is copied because the failure message is
            // built from the project document's.
            doc.SetLastError(legacy.GetLastError());
            return false;
        }
        if (!ConvertLegacy(doc, legacy))
        {
            // ConvertLegacy gives no error code here, so a failed conversion is recorded as a
            // parse error.
            doc.SetLastError(CProjectFileStream::ErrParse);
            return false;
        }
        return true;
    }

    bool Write(CProjectDoc& doc, const wxString& path) override { return doc.Save(path, true); }
};
} // namespace

std::unique_ptr<IProjectFileIO> CreateProjectFileIO()
{
    return std::make_unique<CProjectFileIO>();
}
