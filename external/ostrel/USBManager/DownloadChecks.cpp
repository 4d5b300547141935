/*
 * Decides from the partition rules, the partition caches and the files' own contents whether a
 * download or move may start, and words the refusal. CheckFileTypes looks at path extensions
 * alone, while CheckFiles opens each file through CheckOneFile, which tests container, content
 * tag, type with version, and last the bank. The rules are found by partition name in the product
 * that CProductFactory returns at that moment, so a result depends on both that product and the
 * caches behind m_command. No result is kept between calls, and message is written only on a
 * refusal.
 */
#include "USBManager/DownloadChecks.h"

#include "FileManager/CommandResult.h"
#include "FileManager/ICommandEx.h"
#include "FileManager/SPartitionCache.h"
#include "FileStream/BINFileStream.h"
#include "FileStream/Error.h"
#include "FileStream/StreamFactory.h"
#include "FileStream/VokraFileStream.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include <memory>

#include <wx/arrstr.h>
#include <wx/filename.h>

namespace Ostrel::USBManager
{
using Ostrel::FileManager::SFileLocation;
using Ostrel::Protocol::FileTransfer::CFile;

namespace
{
// Container types that carry a content tag.
constexpr int ContainerBIN = 1;
constexpr int ContainerProgram = 2;
// Type text of a program container.
constexpr const char* ProgramTypeText = "vmp";
// Selects the advice in MakeVersionMessage that points to the piano library; other types get the
// general advice.
constexpr const char* PianoTypeText = "vpno";

// With either value the target names no particular bank, so CheckOneFile has nothing to compare
// the file's bank with.
bool IsAnyBank(int bank)
{
    return bank == SFileLocation::UndefinedBank || bank == SFileLocation::NotGiven;
}
} // namespace

// Guards each use of m_command in this class: with a null command no index is valid, so the caches
// are never reached.
bool CDownloadCheck::IsValidPartition(int partition) const
{
    return m_command && partition >= 0 && partition < Ostrel::FileManager::MaxPartitionCount;
}

wxString CDownloadCheck::GetPartitionName(int partition) const
{
    return IsValidPartition(partition) ? m_command->GetPartitionConst(partition).GetName() : wxString();
}

// Goes from index to cached name to rules, because the product finds its partitions by name. An
// invalid index is looked up under an empty name, and the result is dereferenced untested, so
// GetPartition must return an object for that too.
const Ostrel::Product::SPartition& CDownloadCheck::GetProductPartition(int partition) const
{
    return *Ostrel::Product::CProductFactory::GetProduct()->GetPartition(GetPartitionName(partition));
}

wxString CDownloadCheck::GetBankName(int partition, int bank) const
{
    if (!IsValidPartition(partition) || bank < 0)
        return {};
    const auto& info = m_command->GetPartitionConst(partition).GetRecord().m_info;
    // The count comes from the partition record, so it is capped at MaxBanks before it bounds the
    // index. With a count of 4, bank 3 is read and bank 4 gives an empty name.
    const uint32_t count = std::min<uint32_t>(info.m_bankCount, Ostrel::Protocol::FileTransfer::MaxBanks);
    if (static_cast<uint32_t>(bank) >= count)
        return {};
    // The reference keeps the field's own type, so sizeof below gives the size of the whole field;
    // a pointer would give its own size instead.
    const auto& name = info.m_banks[bank].m_name;
    return Ostrel::Protocol::FileTransfer::FromWindows1252(name, sizeof(name));
}

wxString CDownloadCheck::MakeTypeMessage(int partition, const wxString& type, const wxString& name) const
{
    const Ostrel::Product::SPartition& rules = GetProductPartition(partition);
    wxString list;
    for (const auto& fileType : rules.m_fileTypes)
    {
        if (!list.empty())
            list += ", ";
        list += fileType->m_extension;
    }
    // The bundle extension is listed only when the partition's record reports dependency lists and
    // the product's rules also allow bundles.
    if (IsValidPartition(partition) && m_command->GetPartitionConst(partition).GetRecord().m_info.m_dependencyLists &&
        rules.m_bundles)
        list += ", " + rules.m_bundleExtension;
    return wxString::Format("File type for \"%s\" (%s) is not supported in this partition. %s partition supports files "
                            "of type %s.\n\nPlease use a file of correct type, or change the partition, and try again.",
                            name, type, GetPartitionName(partition), list);
}

wxString CDownloadCheck::MakeVersionMessage(int partition, const wxString& type, int32_t version,
                                            const wxString& name) const
{
    const Ostrel::Product::SPartition& rules = GetProductPartition(partition);
    const Ostrel::Product::CFileType* match = nullptr;
    // The loop runs to the end, so the last type with this extension wins. Without a match the
    // label in the message stays empty.
    for (const auto& fileType : rules.m_fileTypes)
        if (fileType->m_extension == type)
            match = fileType.get();
    const wxString label = match ? match->m_label : wxString();
    wxString advice;
    if (type == PianoTypeText)
    {
        advice = wxString::Format("Please use a version %s file from the Vokra Piano Library", label);
        // An undefined version (-1) would read as the largest unsigned value; it names no newer OS.
        const bool isNewer = match && version != -1 && match->m_maxVersion != Ostrel::Product::CFileType::NoBound &&
                             static_cast<uint32_t>(version) > static_cast<uint32_t>(match->m_maxVersion);
        // Only a file above the highest supported version can be helped by a newer OS. With
        // m_maxVersion 599, a file of version 612 gives "version 6.x", as 612 / 100 is 6 in whole
        // numbers.
        if (isNewer)
            advice += wxString::Format(
                " or check the Vokra Keyboards website for a %s compatible OS update for your unit.",
                wxString::Format("version %d.x", static_cast<int>(static_cast<uint32_t>(version) / 100)));
        else
            advice += ", and try again.";
    }
    else
        advice = "Please find a file of correct version, and try again.";
    // Versions are in hundredths, so 312 reads "version 3.12"; -1 gets words because the unsigned
    // cast would turn it into a huge number.
    const wxString versionText = version == -1
                                     ? wxString("undefined version")
                                     : wxString::Format("version %.2f", static_cast<uint32_t>(version) / 100.0);
    return wxString::Format("The file \"%s\" has %s. The OS currently installed in your %s only supports %s files "
                            "(extension .%s) of version %s.\n\n%s",
                            name, versionText, Ostrel::Product::CProductFactory::GetProduct()->GetName(),
                            rules.m_displayName, type, label, advice);
}

bool CDownloadCheck::CheckFileTypes(int partition, const wxArrayString& paths, wxString& message) const
{
    const Ostrel::Product::SPartition& rules = GetProductPartition(partition);
    for (const wxString& path : paths)
    {
        const wxFileName file(path);
        // GetExt leaves out the dot, so "a.vmp" is tested as "vmp". The file itself is not opened,
        // and an empty path list passes.
        if (rules.CheckFileType(file.GetExt()) != Ostrel::Product::SPartition::FileAccepted)
        {
            message = MakeTypeMessage(partition, file.GetExt(), file.GetName());
            return false;
        }
    }
    return true;
}

int CDownloadCheck::CheckFiles(const SFileLocation& location, const wxArrayString& paths, wxString& message) const
{
    // A partition with a flash file system takes files without these checks; none of them is even
    // opened.
    if (IsValidPartition(location.m_partition) &&
        m_command->GetPartitionConst(location.m_partition).GetRecord().m_info.m_flashFileSystem)
        return 0;
    for (const wxString& path : paths)
        if (const int result = CheckOneFile(location, path, message); result != 0)
            return result;
    return 0;
}

// The order of the steps decides which code is returned when a file breaks several rules: a wrong
// content tag gives ResultWrongType even if the version is unsupported too.
int CDownloadCheck::CheckOneFile(const SFileLocation& location, const wxString& path, wxString& message) const
{
    using namespace Ostrel::FileManager;
    const int partition = location.m_partition;
    CFile item;
    Ostrel::FileStream::CVokraFileInputStream* opened = nullptr;
    const int error = Ostrel::FileStream::OpenInputStream(
        path, opened, item, Ostrel::Product::CProductFactory::GetProduct()->GetConverter(), false);
    // Ownership is taken before the error is looked at, so a stream handed back is freed on every
    // return path.
    std::unique_ptr<Ostrel::FileStream::CVokraFileInputStream> stream(opened);
    if (error != 0 || !stream)
    {
        message = wxString::Format("Unable to open %s: %s", path, Ostrel::FileStream::GetErrorText(error));
        // Checksum and version errors keep their own result codes; any other error, or a missing
        // stream without one, counts as a file access failure.
        return error == Ostrel::FileStream::ErrorChecksum  ? ResultInvalidChecksum
               : error == Ostrel::FileStream::ErrorVersion ? ResultUnsupportedVersion
                                                           : ResultLocalFileAccess;
    }
    const int container = stream->GetContainerType();
    if (container != ContainerBIN && container != ContainerProgram)
    {
        message = wxString::Format("%s: Unknown file stream type: %d", stream->GetPath(), container);
        return ResultLocalFileAccess;
    }
    // This test comes after the container test because ReadContentTag handles just those two
    // containers and leaves message unset for others.
    if (!ReadContentTag(*stream, partition, message))
        return ResultWrongType;
    // The switch turns off the type and version test here and the whole of CheckMove, but the
    // content tag and the bank rule below still apply.
    if (!Ostrel::Product::CProductFactory::IsBankCheckDisabled())
    {
        const wxString type = Ostrel::Protocol::FileTransfer::FourCCToString(item.GetType());
        switch (GetProductPartition(partition).CheckFile(type, item.GetVersion()))
        {
        case Ostrel::Product::SPartition::FileAccepted:
            break;
        case Ostrel::Product::SPartition::FileVersionNotSupported:
            message = MakeVersionMessage(partition, type, item.GetVersion(), item.GetName());
            return ResultUnsupportedVersion;
        case Ostrel::Product::SPartition::FileTypeNotSupported:
            message = MakeTypeMessage(partition, type, item.GetName());
            return ResultWrongType;
        default:
            message = "Internal error";
            return ResultLocalFileAccess;
        }
    }
    // The bank test needs only item, so the file is closed first.
    stream.reset();
    // A file with bank 2 is refused for target bank 5, but passes for bank 2 or when no bank is
    // named. A file whose bank is -1 is bound to none and passes everywhere.
    if (GetProductPartition(partition).m_bankRestricted && !IsAnyBank(location.m_bank) && item.GetBank() != -1 &&
        item.GetBank() != location.m_bank)
    {
        message =
            wxString::Format("The file \"%s\" can only be downloaded to bank \"%s\".\n\nPlease try again with the "
                             "correct target bank.",
                             item.GetName(), GetBankName(partition, item.GetBank()));
        return ResultNotAllowed;
    }
    return 0;
}

bool CDownloadCheck::ReadContentTag(Ostrel::FileStream::CVokraFileInputStream& stream, int partition,
                                    wxString& message) const
{
    const Ostrel::Product::SPartition& rules = GetProductPartition(partition);
    const wxString name = wxFileName(stream.GetPath()).GetName();
    if (stream.GetContainerType() == ContainerBIN)
    {
        wxString tag;
        const int error = Ostrel::FileStream::CBINFileInputStream::ReadTypeTag(stream, tag);
        if (error != 0)
        {
            message =
                wxString::Format("Unable to read content tag for %s: %s", wxFileName(stream.GetPath()).GetFullName(),
                                 Ostrel::FileStream::GetErrorText(error));
            return false;
        }
        // The tag found inside the file goes through the same rule as a path extension, so a
        // renamed file is judged by its content.
        if (rules.CheckFileType(tag) == Ostrel::Product::SPartition::FileAccepted)
            return true;
        message = MakeTypeMessage(partition, tag, name);
        return false;
    }
    // No tag is read from a program container; its fixed type text stands in for one.
    if (stream.GetContainerType() == ContainerProgram)
    {
        if (rules.CheckFileType(ProgramTypeText) == Ostrel::Product::SPartition::FileAccepted)
            return true;
        message = MakeTypeMessage(partition, ProgramTypeText, name);
        return false;
    }
    return false;
}

bool CDownloadCheck::CheckMove(const Ostrel::FileManager::CFileLocations& sources,
                               const Ostrel::FileManager::CFileLocations& targets, wxString& message) const
{
    // The test for an empty list must come before front() below, which needs at least one element.
    if (Ostrel::Product::CProductFactory::IsBankCheckDisabled() || sources.empty())
        return true;
    // The first source's partition decides for the whole move whether banks are restricted.
    const int partition = sources.front().m_partition;
    if (!GetProductPartition(partition).m_bankRestricted)
        return true;
    // Sources and targets are paired by index, and the shorter list ends the loop so that neither
    // is read past its end.
    for (size_t i = 0; i < sources.size() && i < targets.size(); ++i)
    {
        // Moving within the same bank is allowed even in a restricted partition.
        if (sources[i].m_bank == targets[i].m_bank)
            continue;
        wxString name;
        if (IsValidPartition(sources[i].m_partition))
        {
            // The lookup only supplies the name for the message; if it fails, the name stays empty
            // and the move is still refused.
            CFile* file = nullptr;
            if (m_command->GetPartitionConst(sources[i].m_partition).FindFile(sources[i], file) == 0 && file)
                name = file->GetName();
        }
        message = wxString::Format("The file \"%s\" is not allowed to be moved from bank \"%s\".", name,
                                   GetBankName(partition, sources[i].m_bank));
        return false;
    }
    return true;
}
} // namespace Ostrel::USBManager
