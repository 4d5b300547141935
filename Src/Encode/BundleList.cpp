/*
 * Builds the list completely in memory, then saves it through a temporary file. Write touches the
 * disk only after Build has accepted every path, so a rejected list creates no file.
 */
#include "Encode/BundleList.h"

#include "FileSystem/SaveTemporary.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace BundleList
{
namespace
{
void PutU16LE(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}
} // namespace

wxString EntryName(const wxString& path)
{
    return wxFileName(path).GetName();
}

bool Build(const wxArrayString& paths, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (paths.size() > MaxEntries)
        return false;
    // Collected in a local vector and moved out at the end, so an early return leaves the caller's
    // bytes empty.
    std::vector<uint8_t> out(std::begin(Magic), std::end(Magic));
    PutU16LE(out, 0);
    PutU16LE(out, static_cast<uint16_t>(paths.size()));
    for (const wxString& path : paths)
    {
        // An entry without a name names no file the instrument could find.
        const std::string name = Ostrel::Protocol::FileTransfer::ToWindows1252(EntryName(path));
        if (name.empty())
            return false;
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    // Rounds up to the next multiple: a single entry "Piano" gives 8 + 5 + 1 = 14 bytes, padded to
    // 15.
    out.resize((out.size() + SizeMultiple - 1) / SizeMultiple * SizeMultiple, 0);
    bytes = std::move(out);
    return true;
}

bool Write(const wxString& path, const wxArrayString& paths)
{
    std::vector<uint8_t> bytes;
    if (!Build(paths, bytes))
        return false;
    // The caller reports a failure in its own words.
    wxLogNull quiet;
    wxString temporary;
    const int fd = Ostrel::FileSystem::CreateSaveTemporary(path, temporary);
    if (fd < 0)
        return false;
    // The wxFile takes over the descriptor and closes it.
    wxFile file(fd);
    const bool written = file.Write(bytes.data(), bytes.size()) == bytes.size();
    // Close stands first so that it runs even after a short write; the file is then closed before
    // it is removed. A failing Close counts as a failed write.
    if (!file.Close() || !written)
    {
        wxRemoveFile(temporary);
        return false;
    }
    return Ostrel::FileSystem::CommitSaveTemporary(temporary, path);
}
} // namespace BundleList
