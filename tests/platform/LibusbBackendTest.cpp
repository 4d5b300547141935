// The libusb backend against an emulated usbfs device (umockdev). The emulated device answers
// control transfers as a virtual instrument's engine does, completes bulk OUT transfers at once
// and bulk or interrupt IN transfers when the test gives data. Runs under umockdev-wrapper.

#include "platform/LibusbBackend.h"
#include "common/EmulatedKernel.h"
#include "common/UsbDataRecorder.h"
#include "engine/Engine.h"
#include "platform/UsbBackend.h"

#include "CancelledRead.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <libusb.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <map>
#include <mutex>
#include <thread>
#include <umockdev.h>

using namespace Velloria::Platform;

namespace
{
using Bytes = std::vector<uint8_t>;

// The same id goes into the emulated descriptors through Identity() and into the backend's filter
// in SetUp. If the two differed, Enumerate would list nothing.
constexpr uint16_t VendorId = 0x2F5A;
// Endpoint addresses carry the direction in bit 7: 0x81 and 0x83 send to the host, 0x02 receives
// from it. Submit sorts URBs by that bit, and m_pendingIn is keyed by the whole address.
constexpr uint8_t BulkIn = 0x81;
constexpr uint8_t BulkOut = 0x02;
constexpr uint8_t InterruptIn = 0x83;

// Feeds both the engine behind the control transfers and the descriptors in sysfs, so the two
// describe one device. The first test relies on version 504 and on the ten characters of the
// product name.
VirtualInstrument::SIdentity Identity()
{
    VirtualInstrument::SIdentity identity;
    identity.vendorId = VendorId;
    identity.productId = 35;
    identity.product = "Vokra Test";
    identity.maxMessageSize = 0x4000;
    identity.version = 504;
    return identity;
}

// Two lower-case digits per byte, high half first and no separators, so 0x2F becomes "2f". This is
// the form that umockdev's "H:" lines take for binary attributes.
std::string Hex(const Bytes& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes)
    {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Device and configuration descriptors as sysfs shows them: one vendor-specific interface with a
// bulk IN, a bulk OUT and an interrupt IN endpoint.
Bytes Descriptors(const VirtualInstrument::SIdentity& identity)
{
    Bytes bytes = VirtualInstrument::BuildDeviceDescriptor(identity);
    // The total is 9 + 9 + 3 * 7 = 39 and has to follow any descriptor added or removed here, as
    // does the endpoint count of 3. Sizes are little-endian: 0x00, 0x02 is 0x200, or 512. The
    // interface's last byte, 4, is the string index that the query test reads back.
    const Bytes config{9, 2, 39,          0, 1,    1,    0, 0xC0, 50, // configuration, 39 bytes in all
                       9, 4, 0,           0, 3,    0xFF, 0, 0,    4,  // interface 0, vendor class
                       7, 5, BulkIn,      2, 0x00, 0x02, 0,           // bulk IN, 512 bytes
                       7, 5, BulkOut,     2, 0x00, 0x02, 0,           // bulk OUT, 512 bytes
                       7, 5, InterruptIn, 3, 16,   0,    1};          // interrupt IN, 16 bytes
    bytes.insert(bytes.end(), config.begin(), config.end());
    return bytes;
}

// The emulated device's side of usbfs. Runs on umockdev's handler thread.
class CEmulatedDevice
{
  public:
    explicit CEmulatedDevice(const VirtualInstrument::SIdentity& identity) : m_engine(identity) {}

    // Static because GObject calls it as a plain C callback; self is the pointer given to
    // g_signal_connect. Returning TRUE tells umockdev that the ioctl has been dealt with.
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        // The emulation reads and writes the program's transfer buffers as the kernel would.
        const CKernelAccesses kernel;
        return static_cast<CEmulatedDevice*>(self)->Handle(client);
    }

    // Test side.
    void QueueIn(uint8_t endpoint, const Bytes& data)
    {
        // Only stores the data; Reap later pairs it with a transfer. A test may therefore queue
        // data before or after the read is submitted, and each entry serves one transfer.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingIn[endpoint].push_back(data);
    }
    std::vector<std::pair<Bytes, bool>> OutTransfers() // data and zero-packet flag
    {
        // Returns a copy made under the lock, so a test can inspect it while the handler thread
        // goes on appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_out;
    }
    // Atomic because the claim branch in Handle reads this flag and counts claims without taking
    // m_mutex, while the test uses both from its own thread.
    std::atomic<bool> isClaimBusy{false};
    // Counts granted claims only; a refused one returns before the increment.
    std::atomic<int> claims{0};

  private:
    struct SFlying
    {
        // The reference comes from the resolve call in Submit, moves with the pointer from
        // m_flying to m_done, and is dropped by Reap.
        UMockdevIoctlData* urb; // referenced
        uint8_t endpoint;
    };

    // Each path, including those through Submit, Reap and Discard, completes the client exactly
    // once and returns TRUE. A new case must do the same, or the calling thread stays blocked in
    // its ioctl.
    gboolean Handle(UMockdevIoctlClient* client)
    {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        switch (request)
        {
        case USBDEVFS_GET_CAPABILITIES:
        {
            // Follows the ioctl's pointer argument to the caller's 32-bit capability word.
            // USBDEVFS_CAP_ZERO_PACKET has to be among the bits: without it libusb turns down
            // transfers that ask for a closing zero-length packet.
            UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
            *reinterpret_cast<guint32*>(data->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                      USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            umockdev_ioctl_data_unref(data);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // libusb claims with either request, depending on whether it also detaches a kernel
        // driver, so both share the busy switch and the counter.
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
            if (isClaimBusy)
            {
                umockdev_ioctl_client_complete(client, -1, EBUSY);
                return TRUE;
            }
            ++claims;
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        // Accepted without effect: URBs in flight and queued data stay as they are.
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        // ENODATA is how usbfs says that no kernel driver is bound to the interface, so libusb
        // finds nothing to detach.
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return TRUE;
        case USBDEVFS_SUBMITURB:
            return Submit(client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return Reap(client, arg);
        case USBDEVFS_DISCARDURB:
            return Discard(client, arg);
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
    }

    // The ioctl itself succeeds for every URB; the outcome travels in urb->status and is seen at
    // Reap. Control and OUT URBs are finished here and go straight to m_done, while IN URBs wait
    // in m_flying for data or a discard.
    gboolean Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        // Same address space: the transfer buffer is reached through its pointer.
        auto* buffer = static_cast<uint8_t*>(urb->buffer);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL)
        {
            // The buffer starts with the 8-byte setup packet, so the answer goes behind it, and
            // actual_length counts the answer alone: 2 for the version query. No answer becomes
            // -EPIPE, the status of a stalled endpoint, which the first test sees as Stall.
            const auto answer = m_engine.HandleControl(buffer);
            if (answer)
            {
                std::memcpy(buffer + 8, answer->data(), answer->size());
                urb->actual_length = static_cast<int>(answer->size());
                urb->status = 0;
            }
            else
                urb->status = -EPIPE;
            m_done.push_back(urbData);
        }
        else if (!(urb->endpoint & 0x80))
        {
            // Copies the bytes, since the program may reuse its buffer once the URB is reaped. The
            // zero-packet flag is only recorded; no extra empty entry appears for it.
            m_out.emplace_back(Bytes(buffer, buffer + urb->buffer_length),
                               (urb->flags & USBDEVFS_URB_ZERO_PACKET) != 0);
            urb->actual_length = urb->buffer_length;
            urb->status = 0;
            m_done.push_back(urbData);
        }
        else
            m_flying.push_back({urbData, urb->endpoint});
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // Works in two steps: first it finishes the waiting IN URBs that have data, then it hands out
    // one finished URB, the oldest. Further ones need further calls.
    gboolean Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // IN transfers for which the test gave data complete now.
        for (auto it = m_flying.begin(); it != m_flying.end();)
        {
            // URBs are visited in submission order, so the oldest read on an endpoint gets the
            // oldest data. An endpoint without data is passed over, so an idle bulk read does not
            // hold back an interrupt record.
            auto& queue = m_pendingIn[it->endpoint];
            if (queue.empty())
            {
                ++it;
                continue;
            }
            auto* urb = reinterpret_cast<usbdevfs_urb*>(it->urb->data);
            const Bytes data = queue.front();
            queue.pop_front();
            // Never writes past the program's buffer. An entry longer than the buffer is cut and
            // its rest dropped, since it has already left the queue.
            const size_t count = std::min<size_t>(data.size(), static_cast<size_t>(urb->buffer_length));
            std::memcpy(urb->buffer, data.data(), count);
            urb->actual_length = static_cast<int>(count);
            urb->status = 0;
            m_done.push_back(it->urb);
            it = m_flying.erase(it);
        }
        if (m_done.empty())
        {
            // EAGAIN is the usbfs answer for nothing to reap. USBDEVFS_REAPURB gets it too, so the
            // handler thread never waits here with the mutex held.
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        UMockdevIoctlData* urbData = m_done.front();
        m_done.pop_front();
        // The argument points to a pointer variable of the caller. It receives the address of the
        // caller's own URB, by which libusb finds the transfer again.
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
        umockdev_ioctl_data_set_ptr(pointer, 0, urbData);
        umockdev_ioctl_data_unref(pointer);
        umockdev_ioctl_client_complete(client, 0, 0);
        // Ends the reference taken in Submit, after the last use of the URB here.
        umockdev_ioctl_data_unref(urbData);
        return TRUE;
    }

    gboolean Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        // For this request the argument is the URB's address itself, not a pointer to something to
        // read, so it is compared with client_addr as it stands.
        const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_flying.begin(); it != m_flying.end(); ++it)
        {
            if (it->urb->client_addr != address)
                continue;
            // A discarded URB still has to be reaped before libusb ends the transfer, so it moves
            // to m_done rather than vanishing. -ENOENT is the status by which libusb knows it as
            // cancelled.
            reinterpret_cast<usbdevfs_urb*>(it->urb->data)->status = -ENOENT;
            reinterpret_cast<usbdevfs_urb*>(it->urb->data)->actual_length = 0;
            m_done.push_back(it->urb);
            m_flying.erase(it);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // Reached when the URB is no longer in flight, for example because Reap has just finished
        // it with data. The finished result then stands.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
    }

    VirtualInstrument::CEngine m_engine;
    // Guards the engine and all the containers below; the test thread and umockdev's handler
    // thread both come here.
    std::mutex m_mutex;
    std::deque<SFlying> m_flying;
    std::deque<UMockdevIoctlData*> m_done;
    std::map<uint8_t, std::deque<Bytes>> m_pendingIn;
    std::vector<std::pair<Bytes, bool>> m_out;
};

using CListener = UsbTest::CDataRecorder;

// Builds the emulated bus, then the backend on top of it, and takes them down in reverse. Devices
// and listeners are locals of the test bodies, so they are gone before TearDown resets the
// backend.
class CLibusbBackendTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Without the preload library the ioctls would not reach the emulation. TearDown runs
        // after a skip as well, which is why it checks its pointers for null.
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || !std::strstr(preload, "libumockdev-preload"))
            GTEST_SKIP() << "needs umockdev-wrapper";
        m_testbed = umockdev_testbed_new();
        m_handler = umockdev_ioctl_base_new();
        // The handler keeps the bare address of m_device, which as a member of the fixture
        // outlives the unref in TearDown.
        g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&CEmulatedDevice::OnIoctl), &m_device);
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(m_testbed, "/dev/bus/usb/001/001", m_handler, nullptr));
        // In the "A:" lines the escaped \\n is part of the value, the newline that ends a sysfs
        // attribute, and the real newline ends the record. Speed 480 is high speed, which fits the
        // 512-byte bulk packets in the descriptors.
        const std::string description = "P: /devices/usb1\n"
                                        "N: bus/usb/001/001\n"
                                        "E: SUBSYSTEM=usb\n"
                                        "E: DRIVER=usb\n"
                                        "E: BUSNUM=001\n"
                                        "E: DEVNUM=001\n"
                                        "E: DEVNAME=/dev/bus/usb/001/001\n"
                                        "E: DEVTYPE=usb_device\n"
                                        "A: bConfigurationValue=1\\n\n"
                                        "A: busnum=1\\n\n"
                                        "A: devnum=1\\n\n"
                                        "A: speed=480\\n\n"
                                        "H: descriptors=" +
                                        Hex(Descriptors(Identity())) + "\n";
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_testbed, description.c_str(), nullptr));
        m_backend = CreateLibusbBackend(VendorId);
        ASSERT_NE(m_backend, nullptr);
    }
    void TearDown() override
    {
        // The backend goes first, while the emulation can still answer the ioctls of its shutdown.
        m_backend.reset();
        if (m_handler)
            g_object_unref(m_handler);
        if (m_testbed)
            g_object_unref(m_testbed);
    }
    // Gives an empty path unless exactly one device is listed, so a stray or absent device fails
    // in the calling test.
    std::string OnlyPath()
    {
        std::vector<SUsbDevicePath> devices;
        EXPECT_EQ(m_backend->Enumerate(devices), EUsbResult::Success);
        return devices.size() == 1 ? devices[0].path : std::string();
    }

    CEmulatedDevice m_device{Identity()};
    UMockdevTestbed* m_testbed = nullptr;
    UMockdevIoctlBase* m_handler = nullptr;
    std::unique_ptr<IUsbBackend> m_backend;
};

TEST_F(CLibusbBackendTest, ListsTheInstrumentByVendorIdAndAnswersQueries)
{
    const std::string path = OnlyPath();
    ASSERT_EQ(path, "usb:1@1");
    std::unique_ptr<IUsbDevice> device;
    // A query needs no listener; opening for data does, as the busy test shows.
    ASSERT_EQ(m_backend->Open(path, EUsbOpenMode::Query, nullptr, device), EUsbResult::Success);
    std::string driver;
    ASSERT_EQ(device->GetDriverName(driver), EUsbResult::Success);
    // rfind with position 0 tests for a prefix: it returns 0 only if the name begins with the
    // text.
    EXPECT_NE(driver.rfind("TESSAUSB", 0), 0u);
    uint8_t index = 0;
    ASSERT_EQ(device->GetStringIndex(EUsbStringIndex::Product, index), EUsbResult::Success);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(device->GetStringIndex(EUsbStringIndex::Interface, index), EUsbResult::Success);
    EXPECT_EQ(index, 4);
    // Starts at 99 so that the expected 0 can only come from the call.
    uint16_t number = 99;
    ASSERT_EQ(device->GetInterfaceNumber(number), EUsbResult::Success);
    EXPECT_EQ(number, 0);

    // A setup packet: 0xC0 is a vendor request towards the host, and the last two bytes ask for 2
    // bytes, little-endian. 504 is 0x01F8, so the answer is 0xF8, 0x01.
    const uint8_t version[8] = {0xC0, 4, 0, 0, 0, 0, 2, 0};
    uint8_t answer[255];
    size_t length = 0;
    ASSERT_EQ(device->ControlTransfer(version, answer, sizeof(answer), length, 1000), EUsbResult::Success);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(answer[0] | (answer[1] << 8), 504);
    // The standard request for string descriptor 2, the product index found above, in language
    // 0x0409. The reply is a 2-byte header and ten UTF-16 characters, 22 bytes in all.
    const uint8_t product[8] = {0x80, 6, 2, 3, 0x09, 0x04, 255, 0};
    ASSERT_EQ(device->ControlTransfer(product, answer, sizeof(answer), length, 1000), EUsbResult::Success);
    EXPECT_EQ(length, 2u + 2 * 10);
    const uint8_t unknown[8] = {0xC0, 7, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(device->ControlTransfer(unknown, answer, sizeof(answer), length, 1000), EUsbResult::Stall);
    // All the queries above share a single claim of the interface.
    EXPECT_EQ(m_device.claims, 1);
}

TEST_F(CLibusbBackendTest, OtherVendorIsNotListed)
{
    // Replaces the fixture's backend while the same device stays on the bus, so only the vendor
    // filter can empty the list. Finding nothing is still a success.
    m_backend = CreateLibusbBackend(0x1111);
    std::vector<SUsbDevicePath> devices;
    ASSERT_EQ(m_backend->Enumerate(devices), EUsbResult::Success);
    EXPECT_TRUE(devices.empty());
}

TEST_F(CLibusbBackendTest, ClaimedElsewhereIsBusyNotNoPermission)
{
    m_device.isClaimBusy = true;
    std::unique_ptr<IUsbDevice> device;
    // InvalidArgument although the claim would be refused too: the absent listener decides the
    // result before the busy interface does.
    EXPECT_EQ(m_backend->Open(OnlyPath(), EUsbOpenMode::Data, nullptr, device), EUsbResult::InvalidArgument);
    CListener listener;
    EXPECT_EQ(m_backend->Open(OnlyPath(), EUsbOpenMode::Data, &listener, device), EUsbResult::Busy);
    EXPECT_EQ(device, nullptr);
}

TEST_F(CLibusbBackendTest, FramesTravelAsOneTransferWithZeroPacketWhenFull)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(OnlyPath(), EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    const Bytes full(1024, 0xAB); // fills its last 512-byte packet
    // The write runs on after this returns, so the data must stay alive until the listener reports
    // it.
    ASSERT_EQ(device->StartBulkWrite(full.data(), full.size()), EUsbResult::Success);
    ASSERT_TRUE(listener.WaitFor([&] { return listener.writes.size() == 1; }));
    EXPECT_EQ(listener.writes[0], std::make_pair(EUsbResult::Success, size_t{1024}));
    const Bytes small(18, 0x01);
    size_t written = 0;
    ASSERT_EQ(device->WriteSync(small.data(), small.size(), 5000, written), EUsbResult::Success);
    EXPECT_EQ(written, 18u);
    const auto out = m_device.OutTransfers();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, full);
    EXPECT_TRUE(out[0].second); // the kernel adds the zero-length packet where one is due
    EXPECT_EQ(out[1].first, small);
    EXPECT_EQ(listener.writes.size(), 1u); // the synchronous write is not reported

    std::vector<uint8_t> buffer(UsbMaxTransferBytes);
    ASSERT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Success);
    // One bulk read at a time: the second is refused as Pending and the first goes on undisturbed,
    // as the five bytes below show.
    EXPECT_EQ(device->StartBulkRead(buffer.data(), buffer.size()), EUsbResult::Pending);
    m_device.QueueIn(BulkIn, {1, 2, 3, 4, 5});
    ASSERT_TRUE(listener.WaitFor([&] { return listener.reads.size() == 1; }));
    EXPECT_EQ(listener.reads[0], std::make_pair(EUsbResult::Success, size_t{5}));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(CLibusbBackendTest, InterruptRecordsAndCancelledReads)
{
    CListener listener;
    std::unique_ptr<IUsbDevice> device;
    ASSERT_EQ(m_backend->Open(OnlyPath(), EUsbOpenMode::Data, &listener, device), EUsbResult::Success);
    ASSERT_EQ(device->EnableInterruptRecords(true), EUsbResult::Success);
    Bytes record(16, 0);
    record[0] = 0x7E;
    m_device.QueueIn(InterruptIn, record);
    ASSERT_TRUE(listener.WaitFor([&] { return listener.interrupts.size() == 1; }));
    EXPECT_EQ(listener.interrupts[0], record);

    std::vector<uint8_t> buffer(64);
    ExpectACancelledReadAndANextOne(*device, listener, buffer);
    // A failed ASSERT leaves only the helper that contains it, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(device->Close(), EUsbResult::Success); // waits for the read's end, reports nothing
    // The one entry is the read cancelled in the helper; the read that Close ended adds none.
    EXPECT_EQ(listener.reads.size(), 1u);
}

// Checks the mapping alone, without the fixture, so it also runs outside umockdev-wrapper.
TEST(LibusbErrors, BusyIsKeptApartFromNoPermission)
{
    EXPECT_EQ(LibusbErrorToResult(LIBUSB_ERROR_BUSY), EUsbResult::Busy);
    EXPECT_EQ(LibusbErrorToResult(LIBUSB_ERROR_ACCESS), EUsbResult::NoPermission);
    EXPECT_EQ(LibusbErrorToResult(LIBUSB_ERROR_NO_DEVICE), EUsbResult::Disconnected);
    EXPECT_EQ(LibusbErrorToResult(LIBUSB_ERROR_PIPE), EUsbResult::Stall);
    EXPECT_EQ(LibusbErrorToResult(LIBUSB_ERROR_NOT_SUPPORTED), EUsbResult::Other);
    // The text for missing permission has to mention udev, advice that would mislead someone whose
    // device is merely in use elsewhere.
    EXPECT_NE(UsbResultText(LibusbErrorToResult(LIBUSB_ERROR_ACCESS)).find("udev"), std::string::npos);
}
} // namespace
