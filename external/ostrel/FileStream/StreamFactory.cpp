/*
 * Recognises what kind of instrument file a path holds and opens it as a stream with its item
 * filled in. OpenInputStream probes with a throwaway stream, builds the reader for that kind, lets
 * ReadHeader fill the item, refines it for a program inside a BIN container and applies the
 * converter last. These later steps write to the same item, so their order decides which value
 * stays.
 */
#include "FileStream/StreamFactory.h"

#include "FileStream/BINFileStream.h"
#include "FileStream/VMPFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include <wx/filename.h>

#include <memory>

namespace Ostrel::FileStream
{
namespace
{
using Protocol::FileTransfer::CFile;

// BIN payloads of these types are program containers.
bool IsProgramTypeTag(const wxString& tag)
{
    return tag.IsSameAs("vmp", false) || tag.IsSameAs("vpno", false);
}

std::unique_ptr<CVokraFileInputStream> MakeStream(int type, const wxString& path, CFile& item, bool skipChecksum)
{
    switch (type)
    {
    case ContainerBIN:
        return std::make_unique<CBINFileInputStream>(path, &item, skipChecksum);
    case ContainerVMP:
        return std::make_unique<CVMPFileInputStream>(path, &item, skipChecksum);
    default:
        return std::make_unique<CVokraFileInputStream>(path, &item);
    }
}

// A program inside a BIN container: its information field is the bank; its version is taken from
// the program only when the BIN header carries none.
EError ReadWrappedProgram(CVokraFileInputStream& stream, CFile& item)
{
    uint32_t field = 0;
    const EError fieldResult = ReadVMPInfoField(stream, field);
    if (fieldResult == ErrorNone)
        item.SetBank(int32_t(field));
    // A version of -1 means the BIN header left it unset. GetVMPFileVersion repeats the checks of
    // ReadVMPInfoField, so a failure of the first call shows up in this branch too.
    if (item.GetVersion() == -1)
    {
        int32_t version = 0;
        const EError versionResult = GetVMPFileVersion(stream, version);
        if (versionResult != ErrorNone)
            return versionResult;
        item.SetVersion(version);
        return ErrorNone;
    }
    return fieldResult;
}
} // namespace

EError ProbeContainerType(const wxString& path, int& type)
{
    type = ProbedPlain;
    CFile scratch;
    CVokraFileInputStream stream(path, &scratch);
    if (!stream.IsOk())
        return ErrorFile;
    if (IsBINFile(stream))
        type = ContainerBIN;
    else if (IsVMPFile(stream))
        type = ContainerVMP;
    return ErrorNone;
}

EError OpenInputStream(const wxString& path, CVokraFileInputStream*& stream, CFile& item, const IConvert* converter,
                       bool skipChecksum)
{
    stream = nullptr;
    int type = ProbedPlain;
    EError result = ProbeContainerType(path, type);
    if (result != ErrorNone)
        return result;

    std::unique_ptr<CVokraFileInputStream> created = MakeStream(type, path, item, skipChecksum);
    // A program container is tagged "vmp" whatever its extension. Otherwise "Lead.XYZ" gives
    // "xyz", which a BIN container's own tag replaces below.
    wxString typeTag = type == ContainerVMP ? wxString("vmp") : wxFileName(path).GetExt().Lower();

    // For a program container, an open or checksum error stored by the constructor surfaces here.
    result = created->ReadHeader();
    if (result != ErrorNone)
        return result;
    if (type == ContainerBIN)
    {
        result = CBINFileInputStream::ReadTypeTag(*created, typeTag);
        if (result != ErrorNone)
            return result;
        if (IsProgramTypeTag(typeTag))
        {
            result = ReadWrappedProgram(*created, item);
            if (result != ErrorNone)
                return result;
        }
    }
    if (converter)
    {
        // What a converter writes to these copies reaches the item only when it answers 0.
        int32_t bank = item.GetBank();
        int32_t location = item.GetLocation();
        if (converter->Convert(typeTag, type, item.GetBank(), item.GetLocation(), bank, location) == 0)
        {
            item.SetBank(bank);
            item.SetLocation(location);
        }
    }
    // Ownership passes to the caller only here. Earlier error returns destroy the stream but may
    // leave the item partly filled.
    stream = created.release();
    return ErrorNone;
}
} // namespace Ostrel::FileStream
