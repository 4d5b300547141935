/*
 * Runs the virtual instrument as a child process and checks it from outside, through the lines it
 * prints, its exit status, its socket and its flash folder. A test that expects service reads the
 * ready line first, and only then lets the virtual backend look for the socket in the same
 * temporary folder. Through the opened device go control requests and bulk frames, and a recorder
 * tells when a bulk read has filled the buffer. Commands go in as lines and signals end the
 * program the hard way. Exit status 0 is an orderly end, 1 a name already in use, 2 refused
 * options.
 */
#include "common/ChildProgram.h"
#include "common/TempDir.h"
#include "common/UsbDataRecorder.h"
#include "engine/Frame.h"
#include "platform/VirtualBackend.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

extern char** environ;

namespace
{
using namespace Velloria::Platform;

// The program on its own: started with a folder, found through the virtual backend, stopped.
class CProgram : public VelloriaTest::CChildProgram
{
  public:
    explicit CProgram(const std::vector<std::string>& arguments) : CChildProgram(VELLORIA_VI_PROGRAM, arguments) {}
};

TEST(VirtualInstrumentProgram, ServesFindsAndStops)
{
    CTempDir dir;
    CProgram program({"--dir", dir.Path().string(), "--name", "desk", "--model", "35", "--firmware", "504", "--variant",
                      "2", "--max-message", "16384", "--row", "3"});
    // With --row 3 the file name gains ".row3" before ".sock"; the tests that leave the option out
    // expect just the name and ".sock".
    const std::string socket = dir.Path().string() + "/desk.row3.sock";
    ASSERT_EQ(program.ReadLine(), "ready " + socket);

    auto backend = CreateVirtualUsbBackend(dir.Path().string());
    std::vector<SUsbDevicePath> devices;
    ASSERT_EQ(backend->Enumerate(devices), EUsbResult::Success);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, socket);
    EXPECT_EQ(devices[0].row, EUsbInterfaceRow::SecondModel);

    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(backend->Open(socket, EUsbOpenMode::Query, nullptr, device), EUsbResult::Success);
    // A USB setup packet: 0xC0 is a vendor request to the device with data coming back, 4 is the
    // request, and the last two bytes are the wanted length, low byte first. The answer has the
    // same byte order, so 504, which is 0x01F8, arrives as F8 01.
    const uint8_t versionRequest[8] = {0xC0, 4, 0, 0, 0, 0, 2, 0};
    uint8_t answer[2];
    size_t length = 0;
    ASSERT_EQ(device->ControlTransfer(versionRequest, answer, 2, length, 1000), EUsbResult::Success);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(answer[0] | (answer[1] << 8), 504);
    const uint8_t variantRequest[8] = {0xC0, 0, 0, 0, 0, 0, 2, 0};
    ASSERT_EQ(device->ControlTransfer(variantRequest, answer, 2, length, 1000), EUsbResult::Success);
    EXPECT_EQ(answer[0], 2);
    device.reset();

    // The program speaks the firmware's protocols: the control protocol answers its table.
    UsbTest::CDataRecorder recorder;
    ASSERT_EQ(backend->Open(socket, EUsbOpenMode::Data, &recorder, device), EUsbResult::Success);
    // The device writes the reply straight into this buffer, so it has to outlive the read. The
    // read is started before the query goes out, so the reply has somewhere to land.
    std::vector<uint8_t> buffer(UsbMaxTransferBytes);
    ASSERT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    const auto query = VirtualInstrument::BuildFrame(7, 0, 2, {});
    size_t written = 0;
    ASSERT_EQ(device->WriteSync(query.data(), query.size(), 5000, written), EUsbResult::Success);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.reads.size() == 1; }));
    ASSERT_EQ(recorder.reads[0].first, EUsbResult::Success);
    VirtualInstrument::SFrame reply;
    // The recorder's second value is the number of bytes received; parsing must stop there because
    // the buffer is as large as the biggest transfer.
    ASSERT_EQ(VirtualInstrument::ParseFrame(buffer.data(), recorder.reads[0].second, reply), "");
    EXPECT_EQ(reply.protocolId, 7u);
    // A reply carries the code of its request plus one: the query was 2, so this is 3.
    EXPECT_EQ(reply.code, 3u);
    // Close the device while the recorder and the buffer still exist. Both are declared after it
    // and would otherwise be destroyed first, with the device still holding them.
    device.reset();

    // Each command is confirmed by a line, and reading that line before going on makes sure that
    // the new state is in force when the backend looks.
    program.Command("busy on");
    EXPECT_EQ(program.ReadLine(), "ok busy");
    EXPECT_EQ(backend->Open(socket, EUsbOpenMode::Query, nullptr, device), EUsbResult::Busy);
    program.Command("unplug");
    EXPECT_EQ(program.ReadLine(), "ok unplug");
    // The list still holds the device found earlier, so finding it empty also shows that Enumerate
    // replaces old entries instead of adding to them.
    backend->Enumerate(devices);
    EXPECT_TRUE(devices.empty());
    program.Command("plug");
    EXPECT_EQ(program.ReadLine(), "ok plug");
    backend->Enumerate(devices);
    EXPECT_EQ(devices.size(), 1u);

    program.Command("quit");
    EXPECT_EQ(program.Wait(), 0);
    backend->Enumerate(devices);
    EXPECT_TRUE(devices.empty());
}

TEST(VirtualInstrumentProgram, StopsOnTerminationAndRefusesBadOptions)
{
    CTempDir dir;
    {
        CProgram program({"--dir", dir.Path().string(), "--name", "t", "--legacy-driver"});
        ASSERT_EQ(program.ReadLine(), "ready " + dir.Path().string() + "/t.sock");
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(), 0);
        // SIGTERM counts as an orderly stop, so the socket file must be gone, unlike after the
        // SIGKILL in the last test.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "t.sock"));
    }
    // Each set spoils one thing: a name that is a path, a model above 65535, an unknown row, a
    // hold without a flash folder, and a hold that is no number.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--dir", dir.Path().string(), "--name", "../escape"},
          std::vector<std::string>{"--dir", dir.Path().string(), "--model", "70000"},
          std::vector<std::string>{"--dir", dir.Path().string(), "--row", "5"},
          std::vector<std::string>{"--dir", dir.Path().string(), "--hold-after-bytes", "1"},
          std::vector<std::string>{"--dir", dir.Path().string(), "--flash", dir.Path().string() + "/flash",
                                   "--hold-after-bytes", "some"}})
    {
        CProgram program(arguments);
        // Index 2 is the first option after the folder, so a failure names the case; for the last
        // set that is --flash.
        EXPECT_EQ(program.Wait(), 2) << arguments[2];
    }
}
} // namespace

TEST(VirtualInstrumentProgram, ServesFileTransferFromItsFlashFolder)
{
    CTempDir dir;
    const std::string flash = dir.Path().string() + "/flash";
    CProgram program({"--dir", dir.Path().string(), "--name", "keys", "--model", "7", "--firmware", "504", "--variant",
                      "0", "--max-message", "16384", "--flash", flash});
    const std::string ready = program.ReadLine();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. The prefix has 6 characters, hence the substr(6) that leaves the socket path.
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const std::string socket = ready.substr(6);
    // Nothing in the test creates this folder; the program must have done so by the time it
    // reports ready.
    EXPECT_TRUE(std::filesystem::is_directory(flash));

    auto backend = CreateVirtualUsbBackend(dir.Path().string());
    UsbTest::CDataRecorder recorder;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(backend->Open(socket, EUsbOpenMode::Data, &recorder, device), EUsbResult::Success);
    std::vector<uint8_t> buffer(UsbMaxTransferBytes);
    ASSERT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    // The partition list query of file transfer (protocol 12) at its oldest version.
    const auto query = VirtualInstrument::BuildFrame(12, 3, 0, {});
    size_t written = 0;
    ASSERT_EQ(device->WriteSync(query.data(), query.size(), 5000, written), EUsbResult::Success);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.reads.size() == 1; }));
    VirtualInstrument::SFrame reply;
    ASSERT_EQ(VirtualInstrument::ParseFrame(buffer.data(), recorder.reads[0].second, reply), "");
    EXPECT_EQ(reply.protocolId, 12u);
    EXPECT_EQ(reply.code, 1u);
    device.reset();
    program.Command("quit");
    EXPECT_EQ(program.Wait(), 0);
}

// Told to hold after the first bytes of a file, it says so with the bytes on its flash, and quits
// when told even then.
TEST(VirtualInstrumentProgram, HoldsAfterTheBytesAskedForUntilItQuits)
{
    CTempDir dir;
    const std::string flash = dir.Path().string() + "/flash";
    CProgram program({"--dir", dir.Path().string(), "--name", "keys", "--model", "7", "--firmware", "504", "--variant",
                      "0", "--max-message", "16384", "--flash", flash, "--hold-after-bytes", "3"});
    const std::string ready = program.ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    auto backend = CreateVirtualUsbBackend(dir.Path().string());
    UsbTest::CDataRecorder recorder;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(backend->Open(ready.substr(6), EUsbOpenMode::Data, &recorder, device), EUsbResult::Success);
    // Sends one file transfer frame at version 10: the numbers as big-endian 32-bit fields, then
    // the raw text. It waits only for the write, not for a reply.
    const auto send = [&](uint32_t code, std::vector<uint32_t> numbers, const std::string& text)
    {
        std::vector<uint8_t> payload;
        for (uint32_t n : numbers)
            VirtualInstrument::AppendU32BE(payload, n);
        payload.insert(payload.end(), text.begin(), text.end());
        const auto frame = VirtualInstrument::BuildFrame(12, 10, code, payload);
        size_t written = 0;
        EXPECT_EQ(device->WriteSync(frame.data(), frame.size(), 5000, written), EUsbResult::Success);
    };
    const uint32_t piano = 2;                                 // of the profile of product 7
    send(4, {piano}, "");                                     // begin the partition
    send(10, {0, 0, 8, 0x76706E6F, 1700000000, 2, 3}, "Two"); // create a file of 8 bytes
    // The fields of a write are bank, location, offset and length. After this one the file has 2
    // bytes, still short of the 3 asked for; the next brings it to 4 and sets off the hold.
    send(16, {0, 0, 0, 2}, "ab");
    send(16, {0, 0, 2, 2}, "cd");
    // The transfer itself must still succeed, but its bytes must not reach the flash: the file
    // stays at 4 bytes instead of 8.
    send(16, {0, 0, 4, 4}, "efgh");
    // The line repeats the number from the option, not the 4 bytes that are really stored.
    EXPECT_EQ(program.ReadLine(), "held 3");
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(flash) / "p2" / "incoming.part"), 4u);
    program.Command("quit");
    EXPECT_EQ(program.Wait(), 0);
}

TEST(VirtualInstrumentProgram, KilledInstrumentLeavesNothingThatCountsAndStartsAgainClean)
{
    CTempDir dir;
    const std::string flash = dir.Path().string() + "/flash";
    const std::vector<std::string> arguments{
        "--dir", dir.Path().string(), "--name", "keys",          "--model", "7",       "--firmware",
        "504",   "--variant",         "0",      "--max-message", "16384",   "--flash", flash};
    const std::string socket = dir.Path().string() + "/keys.sock";
    auto backend = CreateVirtualUsbBackend(dir.Path().string());
    std::vector<SUsbDevicePath> devices;
    {
        CProgram program(arguments);
        ASSERT_EQ(program.ReadLine(), "ready " + socket);
        // A second instrument of the same name never takes over a live one.
        CProgram twin(arguments);
        const std::string twinLine = twin.ReadLine();
        // A twin that printed a line is running and would not end by itself, so it is killed to
        // let the Wait below return.
        if (!twinLine.empty())
            twin.Signal(SIGKILL);
        EXPECT_EQ(twinLine, "");
        EXPECT_EQ(twin.Wait(), 1);
        backend->Enumerate(devices);
        EXPECT_EQ(devices.size(), 1u);
        // SIGKILL cannot be caught, so the program gets no chance to remove its socket. Waiting
        // for it makes sure that it is gone before the leftovers are examined.
        program.Signal(SIGKILL);
        program.Wait();
    }
    // The socket stays behind, and so would a download cut off in the middle.
    ASSERT_TRUE(std::filesystem::exists(socket));
    const auto partial = std::filesystem::path(flash) / "p0" / "incoming.part";
    {
        // The stream is a temporary, so the text is written out and the file closed at the end of
        // this statement, before the next start. It creates no folders: p0 has to be there from
        // the first run.
        std::ofstream(partial) << "half a file";
    }
    backend->Enumerate(devices);
    // A socket file that nobody serves is no device: it is not listed, and opening it by path
    // gives NotFound.
    EXPECT_TRUE(devices.empty());
    std::unique_ptr<IUsbDevice> device;
    EXPECT_EQ(backend->Open(socket, EUsbOpenMode::Query, nullptr, device), EUsbResult::NotFound);

    CProgram again(arguments);
    ASSERT_EQ(again.ReadLine(), "ready " + socket);
    // The leftover download must already be cleared away when the ready line appears.
    EXPECT_FALSE(std::filesystem::exists(partial));
    backend->Enumerate(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(backend->Open(socket, EUsbOpenMode::Query, nullptr, device), EUsbResult::Success);
    device.reset();
    again.Command("quit");
    EXPECT_EQ(again.Wait(), 0);
}
