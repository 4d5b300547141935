// Drives the file-transfer client into one of its operations and feeds it arbitrary replies, write
// completions and time: whatever the instrument answers, the client must neither crash nor read
// or write out of bounds, and every job must end.
//
// Input: byte 0 picks the operation (list partitions, list files, file information, upload, download,
// clean), byte 1 the protocol version; then records of a 2-byte length,
// a 4-byte message code and the payload. A record of length 0xFFFF completes the last write, one of
// 0xFFFE lets 20 s pass.
#include "Protocol/FileTransfer/FileTransfer.h"

#include "common/DruvoTestPort.h"
#include "common/ManualTimerFactory.h"
#include "ostrel/Protocol/FileTransfer/RecordingListener.h"

#include "Common/Crc16.h"

#include <wx/mstream.h>

#include <cstdint>
#include <cstdio>
#include <vector>

using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileTransfer;

namespace
{
std::vector<uint8_t> Frame(uint32_t version, uint32_t code, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    };
    put(static_cast<uint32_t>(18 + size));
    put(12);
    put(version);
    put(code);
    b.insert(b.end(), payload, payload + size);
    const uint16_t crc = Crc16Update(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF);
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc));
    return b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x10000)
        return 0;
    CManualTimerFactory clock;
    CDruvoTestPort port;
    CRecordingListener listener;
    CFileTransfer client(&port, &listener);
    client.SetClock([&] { return clock.Now(); });
    client.SetWait([](int) {});
    client.SetVersion(3 + data[1] % 8);
    port.NotifyOpened();

    const std::vector<uint8_t> local(3000, 0x11);
    wxMemoryInputStream in(local.data(), local.size());
    wxMemoryOutputStream out;
    CFile item;
    // The operation needs a partition list and an open partition; the fuzzed replies may provide
    // them, so whenever the client is idle the next step towards the operation is taken.
    const int operation = data[0] % 6;
    auto step = [&]
    {
        if (operation == 0)
            return client.GetPartitionList() == 0;
        if (client.GetPartitionCount() == 0)
        {
            client.GetPartitionList();
            return false;
        }
        if (client.GetOpenPartition() < 0)
        {
            client.Begin(0);
            return false;
        }
        const int partition = client.GetOpenPartition();
        switch (operation)
        {
        case 1:
            return client.PartStateAndFileList(partition) == 0;
        case 2:
            return client.GetFileInfo({partition, 0, 0}) == 0;
        case 3:
            return client.Upload({partition, 0, 0}, &item, &out) == 0;
        case 4:
            return client.Download(CFile(partition, 0, 0, "F", 3000, 0, -1, 0, 0, 0, 0), &in) == 0;
        default:
            return client.Erase(partition, 10) == 0;
        }
    };
    bool isStarted = step();
    size_t at = 2;
    while (at + 6 <= size)
    {
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        const uint32_t code = (uint32_t(data[at + 2]) << 24) | (uint32_t(data[at + 3]) << 16) |
                              (uint32_t(data[at + 4]) << 8) | data[at + 5];
        at += 6;
        if (length == 0xFFFF)
            client.OnSendComplete(port.m_nextSequence - 1);
        else if (length == 0xFFFE)
            clock.Advance(20000);
        else
        {
            const size_t take = std::min(length, size - at);
            port.Deliver(Frame(static_cast<uint32_t>(client.GetVersion()), code % 64, data + at, take));
            at += take;
        }
        if (client.GetState() == CFileTransfer::StateError)
            client.ClearPending();
        if (!isStarted && client.GetState() == CFileTransfer::StateIdle)
            isStarted = step();
    }
    // Writes always complete (or the port reports them failed); whatever is still outstanding then
    // ends by the timer.
    for (int i = 0; i < 4 && client.GetState() == CFileTransfer::StateDownloadWrite; ++i)
        client.OnSendComplete(port.m_nextSequence - 1);
    clock.Advance(20000);
    clock.Advance(20000);
    const int state = client.GetState();
    // A failed dependency read is reported and leaves its state for the owner to clear.
    const bool isDependencyFailure =
        (state == CFileTransfer::StateGetDependency || state == CFileTransfer::StateFileInfoDependency) &&
        listener.Count("GetDependency 1") > 0;
    if (state != CFileTransfer::StateIdle && state != CFileTransfer::StateError &&
        state != CFileTransfer::StateCancelRequested && !isDependencyFailure)
    {
        std::fprintf(stderr, "the client hangs in state %d\n", state);
        __builtin_trap();
    }
    return 0;
}
