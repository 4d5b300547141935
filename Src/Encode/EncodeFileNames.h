#pragma once

#include <wx/string.h>

// Where an encode run writes: the instrument file beside the project file, and the single files of
// the single-stroke mode in the project's output folder.
class CEncodeFileNames
{
  public:
    // `projectPath` is the document's path; a project that was never opened or saved (not named)
    // lives, for these names, in the working folder as "<path>.voiproj".
    CEncodeFileNames(const wxString& workingFolder, const wxString& projectPath, bool named);

    // "<project folder>/<name>.vsmp"
    const wxString& GetInstrumentFileName() const { return m_instrumentFile; }
    // "<project folder>/<name> encoded", without a final separator.
    const wxString& GetOutputFolder() const { return m_outputFolder; }
    // "<output folder>/<name>"
    const wxString& GetBasePath() const { return m_basePath; }

    wxString GetSampleFileName(int globalID) const;
    wxString GetMapFileName() const;
    wxString GetParFileName() const;
    wxString GetBundleListName() const;

  private:
    wxString m_instrumentFile;
    wxString m_outputFolder;
    wxString m_basePath;
};
