/*
 * Works on names as plain text, splitting at '/' only, and on file times as whole seconds.
 * SplitPath and JoinPath take a path apart and put it back, so that MakeUniqueName and
 * StripCopySuffix change the base name and leave folder and extension alone. MakeUniqueName asks
 * the file system again after each change but creates no file. CompareFileDates brings both times
 * to the same scale through SecondsOrEarliest before it compares them.
 */
#include "FileManager/detail/Naming.h"

#include "FileSystem/FileSystem.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

namespace Ostrel::FileManager::detail
{
wxString SafePathComponent(const wxString& name)
{
    wxString safe;
    safe.reserve(name.length());
    // Starts true, so an empty name counts as dots only and becomes "Unnamed".
    bool isDotsOnly = true;
    for (wxUniChar c : name)
    {
        if (c == '/' || c == '\\' || Ostrel::FileSystem::IsControlCharacter(c))
            safe += '_';
        else
            safe += c;
        if (c != '.')
            isDotsOnly = false;
    }
    if (isDotsOnly)
        safe = "Unnamed" + safe;
    return safe;
}

wxString FileNameOf(const wxString& path)
{
    return path.AfterLast('/');
}

namespace
{
void SplitPath(const wxString& path, wxString& folder, wxString& name, wxString& extension, bool& hasExtension)
{
    folder = path.Contains("/") ? path.BeforeLast('/') : wxString();
    const wxString file = FileNameOf(path);
    const int dot = file.Find('.', true);
    // A dot at index 0 starts no extension: ".vos" is all name, while "a.b.vos" splits into "a.b"
    // and "vos".
    hasExtension = dot > 0;
    name = hasExtension ? file.Left(size_t(dot)) : file;
    extension = hasExtension ? file.Mid(size_t(dot) + 1) : wxString();
}

wxString JoinPath(const wxString& folder, const wxString& name, const wxString& extension, bool hasExtension,
                  bool hasFolder)
{
    // The flag is separate from the folder text because "/a.vos" has an empty folder and still
    // needs its slash back.
    wxString path = hasFolder ? folder + "/" : wxString();
    path += name;
    if (hasExtension)
        path += "." + extension;
    return path;
}
} // namespace

wxString MakeUniqueName(const wxString& start)
{
    wxString path = start;
    while (Ostrel::FileSystem::Exists(path))
    {
        wxString folder, name, extension;
        bool hasExtension = false;
        SplitPath(path, folder, name, extension, hasExtension);
        const int hash = name.Find('#', true);
        if (hash != wxNOT_FOUND)
        {
            long number = 0;
            // ToLong can leave a partly read number behind when it fails, hence the reset:
            // "Grand#2x" becomes "Grand#1", and "Grand#2" becomes "Grand#3".
            if (!name.Mid(size_t(hash) + 1).ToLong(&number))
                number = 0;
            name = name.Left(size_t(hash)) + wxString::Format("#%ld", number + 1);
        }
        else
            name += "#1";
        path = JoinPath(folder, name, extension, hasExtension, path.Contains("/"));
    }
    return path;
}

wxString StripCopySuffix(const wxString& name)
{
    if (!name.Contains("#"))
        return name;
    wxString folder, base, extension;
    bool hasExtension = false;
    SplitPath(name, folder, base, extension, hasExtension);
    const int hash = base.Find('#', true);
    base = hash == wxNOT_FOUND ? wxString() : base.Left(size_t(hash));
    return JoinPath(folder, base, extension, hasExtension, name.Contains("/"));
}

bool PartitionHasFileDates(const wxString& partitionName)
{
    const Ostrel::Product::SPartition* partition =
        Ostrel::Product::CProductFactory::GetProduct()->GetPartition(partitionName);
    // A partition name the product does not know gives false.
    return partition && partition->m_keepsFileDates;
}

namespace
{
int64_t SecondsOrEarliest(int64_t milliseconds)
{
    // Tested before the division, because -500 / 1000 is 0 and would pass for a valid time.
    if (milliseconds < 0)
        return -1;
    const int64_t seconds = milliseconds / 1000;
    return seconds < 0x7FFFFFFF ? seconds : -1;
}
} // namespace

bool CompareFileDates(const Ostrel::Protocol::FileTransfer::CFile& item, const wxString& localPath, int* order)
{
    const int64_t instrument = SecondsOrEarliest(item.GetTime());
    const wxDateTime modified = Ostrel::FileSystem::GetModificationTime(localPath);
    const int64_t local = modified.IsValid() ? SecondsOrEarliest(modified.GetValue().GetValue()) : -1;
    // Two unusable times are both -1 and so count as equal.
    const int result = local == instrument ? 0 : (local > instrument ? 1 : 2);
    if (order)
        *order = result;
    return result == 0;
}
} // namespace Ostrel::FileManager::detail
