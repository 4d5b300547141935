/*
 * Derives every output path once from the project path; the getters only append suffixes to the
 * stored base path. No folder is created here.
 */
#include "Encode/EncodeFileNames.h"

#include <wx/filename.h>

CEncodeFileNames::CEncodeFileNames(const wxString& workingFolder, const wxString& projectPath, bool named)
{
    const wxString sep = wxFileName::GetPathSeparator();
    // An unnamed project "Piano" with working folder "/w" gives "/w/Piano.vsmp" and the base path
    // "/w/Piano encoded/Piano"; sample 12 is then "/w/Piano encoded/Piano#12.vos".
    const wxString projectFile = named ? projectPath : workingFolder + sep + projectPath + ".voiproj";
    const wxFileName file(projectFile);
    // GetName drops only the last extension, so "a.b.voiproj" keeps the name "a.b".
    const wxString name = file.GetName();
    // A project path without a folder stays relative rather than landing in the root folder.
    const wxString prefix = file.GetPath().IsEmpty() ? name : file.GetPath() + sep + name;
    m_instrumentFile = wxString::Format("%s.%s", prefix, "vsmp");
    m_outputFolder = prefix + " encoded";
    m_basePath = m_outputFolder + sep + name;
}

wxString CEncodeFileNames::GetSampleFileName(int globalID) const
{
    return wxString::Format("%s#%d.vos", m_basePath, globalID);
}

wxString CEncodeFileNames::GetMapFileName() const
{
    return m_basePath + ".vom";
}

wxString CEncodeFileNames::GetParFileName() const
{
    return m_basePath + ".vop";
}

wxString CEncodeFileNames::GetBundleListName() const
{
    return m_basePath + ".vosb";
}
