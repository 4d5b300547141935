// The file manager on the real file-transfer client, facing an instrument that answers anything:
// partition lists, bank lists and file listings of any shape, dependency lists, file information,
// change notifications and invalidation records, in any order and at any time, while the user's
// commands run (list, upload, download, delete, rename, move, swap, dependencies, erase). Nothing
// may crash or read out of bounds, and whatever the instrument claims never becomes a path
// outside the data folder.
//
// Input: byte 0 the protocol version; then steps, each led by one byte whose low 3 bits pick it:
//   0 a file-transfer frame: code (1 byte), payload length (2, big-endian), payload
//   1 the last write completes
//   2 a command: which (1), partition (1), bank (1), location (1)
//   3 time passes: seconds (1)
//   4 the port closes and opens again
#include "FileManager/CFileManager.h"
#include "FileManager/SPartitionCache.h"

#include "FileManagerFakes.h"
#include "common/DruvoTestPort.h"
#include "common/FuzzSeeds.h"
#include "common/ManualTimerFactory.h"
#include "common/TempDir.h"
#include "druvo/FuzzFrame.h"
#include "druvo/Port/ProtocolBase.h"

#include "druvo/Protocol/FileTransfer/FileTransferMessages.h"

#include <wx/arrstr.h>

#include <filesystem>
#include <fstream>

using Ostrel::FileManager::CFileLocations;
using Ostrel::FileManager::CFileManager;
using Ostrel::FileManager::SFileLocation;

namespace
{
// The data folder lies alone in a private folder, so that anything written beside it shows.
struct SFolders
{
    SFolders() : data(root.Path() / "data")
    {
        std::filesystem::create_directories(data);
        std::ofstream(data / "local.vpno", std::ios::binary) << std::string(3000, 'x');
    }
    CTempDir root;
    std::filesystem::path data;
};

SFolders& Folders()
{
    static SFolders folders;
    return folders;
}

std::vector<uint8_t> Frame(uint32_t version, uint32_t code, const uint8_t* payload, size_t size)
{
    CFuzzInputWriter frame;
    frame.U32BE(0).U32BE(Druvo::Protocol::FileTransfer::ProtocolId).U32BE(version).U32BE(code);
    frame.Bytes(payload, size).U16BE(0);
    std::vector<uint8_t> bytes = frame.Get();
    PutFrameLength(bytes);
    PutFrameCrc(bytes);
    return bytes;
}

void Command(CFileManager& manager, int which, const SFileLocation& at)
{
    const CFileLocations one = {at};
    const CFileLocations other = {{at.m_partition, at.m_bank, at.m_location + 1}};
    wxArrayString names;
    names.Add("Renamed");
    wxArrayString paths;
    paths.Add(wxString::FromUTF8((Folders().data / "local.vpno").c_str()));
    switch (which % 12)
    {
    case 0:
        manager.GetPartitionList();
        break;
    case 1:
        manager.GetPartitionStateAndFileList(at.m_partition);
        break;
    case 2:
        manager.Upload(one, which & 0x10, wxString::FromUTF8(Folders().data.c_str()));
        break;
    case 3:
        manager.Download(at, paths, (which >> 4) % 3);
        break;
    case 4:
        manager.Delete(one);
        break;
    case 5:
        manager.Rename(one, names);
        break;
    case 6:
        manager.Move(one, other);
        break;
    case 7:
        manager.Swap(one, other);
        break;
    case 8:
        manager.GetDependency(one);
        break;
    case 9:
        manager.EnableInvalidate();
        break;
    case 10:
        manager.Erase(at.m_partition);
        break;
    default:
        manager.Copy(one, other);
        break;
    }
}
} // namespace

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    // The user's commands in turn, each followed by replies of every code with short payloads,
    // at two protocol versions.
    std::vector<FuzzInput> seeds;
    for (uint8_t version : {3, 10})
    {
        CFuzzInputWriter seed;
        seed.U8(version);
        for (uint8_t which = 0; which < 12; ++which)
        {
            seed.U8(2).U8(which).U8(0).U8(0).U8(1).U8(1);
            for (uint8_t code = 0; code < 64; code += 5)
                seed.U8(0).U8(code).U16BE(8).U32BE(0x00000001).U32BE(0x00010000);
            seed.U8(3).U8(21);
        }
        seeds.push_back(seed.Get());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    CManualTimerFactory clock;
    CDruvoTestPort port;
    const int version = 3 + data[0] % 8;
    FileManagerTest::CRecordingCallback callback;
    {
        CFileManager manager(&port);
        manager.SetProtocolVersion(version);
        manager.SetClock([&] { return clock.Now(); });
        manager.SetDataFolder(wxString::FromUTF8(Folders().data.c_str()));
        port.NotifyOpened();
        for (int partition = 0; partition < 4; ++partition)
            manager.AddCallback(partition, &callback);

        size_t at = 1;
        auto byte = [&] { return at < size ? data[at++] : uint8_t(0); };
        while (at < size)
        {
            switch (byte() % 5)
            {
            case 0:
            {
                const uint32_t code = byte() % 64;
                size_t length = size_t(byte()) << 8;
                length |= byte();
                length = std::min(length, size - at);
                port.Deliver(Frame(static_cast<uint32_t>(version), code, data + at, length));
                at += length;
                break;
            }
            case 1:
                if (!port.m_sent.empty() && port.m_sent.back().cookie)
                    port.m_sent.back().cookie->OnSendComplete(port.m_nextSequence - 1);
                break;
            case 2:
            {
                const int which = byte();
                const SFileLocation location{byte() % 34 - 1, byte() % 130 - 1, byte() % 130 - 1};
                Command(manager, which, location);
                break;
            }
            case 3:
                clock.Advance(1000 * byte());
                break;
            default:
                port.NotifyClosed();
                port.NotifyOpened();
                break;
            }
        }
        clock.Advance(60000);
        clock.Advance(60000);
    }
    // Nothing the instrument named may have been written beside the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(Folders().root.Path()))
        if (entry.path() != Folders().data)
        {
            std::fprintf(stderr, "a file appeared outside the data folder: %s\n", entry.path().c_str());
            __builtin_trap();
        }
    return 0;
}
