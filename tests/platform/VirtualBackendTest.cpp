/*
 * Exercises the virtual USB backend against a real instrument server in the same process, joined
 * by a socket in a temporary folder. The fixture plugs one server in; tests list or open its
 * socket through the backend, start transfers, and compare what the data recorder was told with
 * what the server's engine received. Callbacks and the instrument run on other threads, so tests
 * wait with bounded polling instead of expecting an effect as soon as a call returns. The last
 * test covers backend creation by name and the result texts.
 */
#include "platform/VirtualBackend.h"
#include "common/StaleSocket.h"
#include "common/TempDir.h"
#include "common/UsbDataRecorder.h"
#include "engine/Frame.h"
#include "engine/Server.h"
#include "platform/UsbBackend.h"

#include "CancelledRead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Velloria::Platform;

namespace
{
using Bytes = std::vector<uint8_t>;

using CListener = UsbTest::CDataRecorder;

class CHotplug : public IUsbHotplugListener
{
  public:
    void OnDevicesChanged() override { ++changes; }
    void OnSuspend() override {}
    void OnResume() override {}
    std::atomic<int> changes{0};
};

class CVirtualBackendTest : public ::testing::Test
{
  protected:
    CVirtualBackendTest()
        : m_server(m_dir.Path().string(), "vi", Identity()), m_backend(CreateVirtualUsbBackend(m_dir.Path().string()))
    {
        std::string error;
        // A gtest constructor cannot use the ASSERT macros, so a failed Plug throws and the test
        // body never runs with an unusable path.
        if (!m_server.Plug(error))
            throw std::runtime_error(error);
        m_path = m_server.GetSocketPath();
    }
    static VirtualInstrument::SIdentity Identity()
    {
        VirtualInstrument::SIdentity identity;
        // 0xC000 is 49152 bytes. The bulk test sends a frame of UsbMaxTransferBytes and expects no
        // bad frame, so this limit must not fall below that size.
        identity.maxMessageSize = 0xC000;
        return identity;
    }

    // Declared first because the server and the backend are both built from its path; destruction
    // in reverse order removes the folder only after both are gone.
    CTempDir m_dir;
    VirtualInstrument::CServer m_server;
    std::unique_ptr<IUsbBackend> m_backend;
    std::string m_path;
};

TEST_F(CVirtualBackendTest, ListsSocketsByRowAndIgnoresOtherFiles)
{
    VirtualInstrument::SIdentity trace = Identity();
    trace.interfaceRow = 2;
    // Socket "a" would sort before "vi" by name, yet it is expected second: the row decides the
    // order first, and row 2 also appears in the file name.
    VirtualInstrument::CServer second(m_dir.Path().string(), "a", trace);
    std::string error;
    ASSERT_TRUE(second.Plug(error)) << error;
    {
        // The suffix alone must not make a device; the temporary stream closes the file before
        // Enumerate runs.
        std::ofstream(m_dir / "plain.sock") << "not a socket";
    }
    std::vector<SUsbDevicePath> devices;
    ASSERT_EQ(m_backend->Enumerate(devices), EUsbResult::Success);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].path, m_path);
    EXPECT_EQ(devices[0].row, EUsbInterfaceRow::Control);
    EXPECT_EQ(devices[1].path, m_dir / "a.row2.sock");
    EXPECT_EQ(devices[1].row, EUsbInterfaceRow::Trace);
}

TEST_F(CVirtualBackendTest, SocketThatRefusesConnectionIsNoInstrument)
{
    // What a killed instrument leaves: the file, with nobody behind it.
    const std::string stale = m_dir / "killed.sock";
    MakeStaleSocket(stale);
    std::vector<SUsbDevicePath> devices;
    ASSERT_EQ(m_backend->Enumerate(devices), EUsbResult::Success);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, m_path);
    std::unique_ptr<IUsbDevice> device;
    EXPECT_EQ(m_backend->Open(stale, EUsbOpenMode::Query, nullptr, device), EUsbResult::NotFound);
    // Listing probed the live instrument without holding it.
    EXPECT_EQ(m_backend->Open(m_path, EUsbOpenMode::Query, nullptr, device), EUsbResult::Success);
}

TEST_F(CVirtualBackendTest, ControlReplyWithoutDataStageCopiesNothing)
{
    // Vendor request 8 (maximum message size) answered with no bytes at all.
    m_server.Engine().SetVendorReplyLength(8, 0);
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Query, nullptr, device), EUsbResult::Success);
    // A USB setup packet: request type, request, then value, index and length as little-endian
    // 16-bit numbers, so the closing 4, 0 asks for four bytes.
    const uint8_t askFour[8] = {0xC0, 8, 0, 0, 0, 0, 4, 0};
    // The 0xEE fill and the length of 99 are markers: success must overwrite length with 0 and
    // leave the buffer alone.
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size_t length = 99;
    EXPECT_EQ(device->ControlTransfer(askFour, data, sizeof(data), length, 1000), EUsbResult::Success);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data[0], 0xEE);
    // Asking for nothing, with no buffer at all.
    const uint8_t askNone[8] = {0xC0, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(device->ControlTransfer(askNone, nullptr, 0, length, 1000), EUsbResult::Success);
    EXPECT_EQ(length, 0u);
}

TEST_F(CVirtualBackendTest, OpenIsExclusiveUntilClosed)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> first, second;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, first), EUsbResult::Success);
    // One session holds the instrument whatever its mode, so even a Query open is refused, and the
    // output pointer stays null.
    EXPECT_EQ(m_backend->Open(m_path, EUsbOpenMode::Query, nullptr, second), EUsbResult::Busy);
    EXPECT_EQ(second, nullptr);
    first->Close();
    first.reset();
    // The instrument sees the end of the session on its own thread.
    for (int i = 0; i < 500 && m_server.HasOpenSession(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m_backend->Open(m_path, EUsbOpenMode::Query, nullptr, second), EUsbResult::Success);
    EXPECT_EQ(m_backend->Open(m_dir / "missing.sock", EUsbOpenMode::Query, nullptr, first), EUsbResult::NotFound);
    // The query session in second is still open here, so InvalidArgument rather than Busy shows
    // that the missing listener is what gets a Data open refused.
    EXPECT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, nullptr, first), EUsbResult::InvalidArgument);
}

TEST_F(CVirtualBackendTest, BusyInstrumentAnswersBusy)
{
    m_server.SetBusy(true);
    std::unique_ptr<IUsbDevice> device;
    EXPECT_EQ(m_backend->Open(m_path, EUsbOpenMode::Query, nullptr, device), EUsbResult::Busy);
}

TEST_F(CVirtualBackendTest, BulkTransfersCompleteOnTheLayerThread)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    std::vector<uint8_t> buffer(UsbMaxTransferBytes);
    ASSERT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    // Only one bulk read may be outstanding; the second start is turned away and the first keeps
    // its claim on the buffer, which must outlive it.
    EXPECT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Pending);

    // The largest frame goes out as one transfer.
    const Bytes frame = VirtualInstrument::BuildFrame(9, 0, 1, Bytes(UsbMaxTransferBytes - 18, 0x5A));
    // A frame adds 18 bytes to its payload (16 of header, 2 of check), so this one is exactly
    // UsbMaxTransferBytes long.
    ASSERT_EQ(device->StartBulkWrite(frame.data(), frame.size()), EUsbResult::Success);
    ASSERT_TRUE(listener.WaitFor([&] { return listener.writes.size() == 1; }));
    EXPECT_EQ(listener.writes[0], std::make_pair(EUsbResult::Success, frame.size()));
    // The write's completion does not prove that the engine has handled the frame, so poll for
    // that separately.
    for (int i = 0; i < 500 && m_server.Engine().GetReceivedFrames().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(m_server.Engine().GetReceivedFrames().size(), 1u);
    EXPECT_TRUE(m_server.Engine().GetBadFrames().empty());

    const Bytes reply = VirtualInstrument::BuildFrame(9, 0, 2, {1, 2, 3});
    ASSERT_TRUE(m_server.Engine().Send(9, 0, 2, {1, 2, 3}));
    ASSERT_TRUE(listener.WaitFor([&] { return listener.reads.size() == 1; }));
    // The read ends with the one frame of 18 + 3 = 21 bytes and does not wait to fill the buffer.
    EXPECT_EQ(listener.reads[0], std::make_pair(EUsbResult::Success, reply.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(reply.size())), reply);
    for (std::thread::id id : listener.threads)
        EXPECT_NE(id, std::this_thread::get_id());

    // A frame that arrives with no read outstanding waits for the next read.
    ASSERT_TRUE(m_server.Engine().Send(9, 0, 3, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(listener.reads.size(), 1u);
    // 64 bytes are offered, but the waiting frame has no payload, so the read reports 18.
    ASSERT_EQ(device->StartBulkRead(buffer.data(), 64), EUsbResult::Success);
    ASSERT_TRUE(listener.WaitFor([&] { return listener.reads.size() == 2; }));
    EXPECT_EQ(listener.reads[1].second, 18u);
}

TEST_F(CVirtualBackendTest, SynchronousWriteIsNeverReported)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    const Bytes frame = VirtualInstrument::BuildFrame(7, 0, 0, {});
    size_t written = 0;
    ASSERT_EQ(device->WriteSync(frame.data(), frame.size(), 5000, written), EUsbResult::Success);
    EXPECT_EQ(written, 18u);
    for (int i = 0; i < 500 && m_server.Engine().GetReceivedFrames().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m_server.Engine().GetReceivedFrames().size(), 1u);
    // The result came back through written; the pause gives a stray completion callback time to
    // show up before the list is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(listener.writes.empty());
}

TEST_F(CVirtualBackendTest, InterruptRecordsAfterEnabling)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    std::array<uint8_t, 16> record{};
    record[1] = 0x42;
    EXPECT_EQ(device->DrainInterruptRecords(), EUsbResult::Success);
    ASSERT_EQ(device->EnableInterruptRecords(true), EUsbResult::Success);
    bool isSent = false;
    // Enabling may return before the instrument has acted on it, and SendInterrupt returns false
    // until then. The loop stops at the first accepted record, so exactly one is sent.
    for (int i = 0; i < 500 && !isSent; ++i)
    {
        isSent = m_server.Engine().SendInterrupt(record);
        if (!isSent)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(isSent);
    ASSERT_TRUE(listener.WaitFor([&] { return listener.interrupts.size() == 1; }));
    EXPECT_EQ(listener.interrupts[0], Bytes(record.begin(), record.end()));
}

TEST_F(CVirtualBackendTest, DroppedSessionEndsTheReadAsDisconnected)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    std::vector<uint8_t> buffer(64);
    ASSERT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    // The outstanding read must still complete, with no bytes, so that its owner is not left
    // waiting; a later start reports the loss through its return value.
    m_server.DropConnection();
    ASSERT_TRUE(listener.WaitFor([&] { return listener.reads.size() == 1; }));
    EXPECT_EQ(listener.reads[0], std::make_pair(EUsbResult::Disconnected, size_t{0}));
    EXPECT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Disconnected);
}

TEST_F(CVirtualBackendTest, CancelEndsTheReadAndCloseStopsCallbacks)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(m_path, EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    std::vector<uint8_t> buffer(64);
    ExpectACancelledReadAndANextOne(*device, listener, buffer);
    // A fatal assertion inside the helper only returns from the helper, so the test has to stop
    // itself here.
    if (HasFatalFailure())
        return;
    device->Close();
    m_server.Engine().Send(9, 0, 0, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(listener.reads.size(), 1u);
}

TEST_F(CVirtualBackendTest, SocketsComingAndGoingAreDeviceChanges)
{
    CHotplug hotplug;
    m_backend->SetHotplugListener(&hotplug);
    VirtualInstrument::CServer other(m_dir.Path().string(), "other", Identity());
    std::string error;
    ASSERT_TRUE(other.Plug(error)) << error;
    for (int i = 0; i < 500 && hotplug.changes == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(hotplug.changes, 0);
    // One plug may raise several notifications, so the test compares against a remembered count
    // instead of an exact number.
    const int afterPlug = hotplug.changes;
    other.Unplug();
    for (int i = 0; i < 500 && hotplug.changes == afterPlug; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(hotplug.changes, afterPlug);
    // The listener lives on this stack and is destroyed before the fixture's backend, so the
    // backend must let go of it first.
    m_backend->SetHotplugListener(nullptr);
}

TEST(UsbBackendTable, NamesCodesAndTexts)
{
    EXPECT_EQ(GetUsbBackendNames(), (std::vector<std::string>{"libusb", "virtual"}));
    EXPECT_EQ(CreateUsbBackend("nonsense", {}), nullptr);
    EXPECT_EQ(CreateUsbBackend("virtual", {}), nullptr); // no folder
    CTempDir dir;
    SUsbBackendOptions options;
    options.virtualFolder = dir.Path().string();
    auto backend = CreateUsbBackend("virtual", options);
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->GetName(), "virtual");
    // This covers every result only while Other stays the last enumerator and the values run from
    // 0 without gaps.
    for (int code = 0; code <= static_cast<int>(EUsbResult::Other); ++code)
    {
        const auto result = static_cast<EUsbResult>(code);
        SCOPED_TRACE(code);
        EXPECT_STRNE(UsbResultName(result), "unknown");
        EXPECT_FALSE(UsbResultText(result).empty());
    }
    EXPECT_EQ(UsbResultToErrno(EUsbResult::Busy), EBUSY);
    EXPECT_EQ(UsbResultToErrno(EUsbResult::NoPermission), EACCES);
    // The udev hint belongs to the permission text; a busy device must not send the user to udev
    // rules.
    EXPECT_NE(UsbResultText(EUsbResult::NoPermission).find("udev"), std::string::npos);
    EXPECT_EQ(UsbResultText(EUsbResult::Busy).find("udev"), std::string::npos);
}
} // namespace
