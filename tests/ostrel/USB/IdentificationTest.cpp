/*
 * Identifies a virtual instrument, served on a socket in a temporary folder, and checks the record
 * and the reported errors. Each test starts from one base identity, changes what it needs, and may
 * set faults on the server before it is plugged in. CIdentify then lists the folder through the
 * virtual backend, keeps the path and row it finds, and runs QueryDeviceCapabilities with them.
 * The expectations show which values come from the instrument and which stay at a default when an
 * answer is missing, short or refused. The setup packet test at the end needs no instrument and
 * compares bytes.
 */
#include "USB/Callbacks.h"
#include "USB/DeviceIdentification.h"
#include "USBManager/DeviceInfo.h"
#include "common/TempDir.h"
#include "common/UsbTestSupport.h"
#include "engine/Server.h"
#include "platform/VirtualBackend.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Ostrel::USB;
using Ostrel::USBManager::SDeviceInfo;
using VirtualInstrument::CServer;
using VirtualInstrument::SIdentity;

namespace
{
// Both error callbacks feed one list, so a test can check that nothing was reported at all, but
// not which of the two callbacks was used.
class CErrors : public IFactoryCallback
{
  public:
    void OnDeviceArrived(uint8_t) override {}
    void OnDeviceRemoved(uint8_t) override {}
    void OnPortError(uint8_t, SResult result) override { results.push_back(result); }
    void OnError(SResult result) override { results.push_back(result); }
    std::vector<SResult> results;
};

// One virtual instrument served on a socket and identified through the virtual backend.
class CIdentify
{
  public:
    // Failures are thrown because the fatal ASSERT macros return from their function and cannot be
    // used in a constructor. GoogleTest reports the exception as a failure of the running test.
    explicit CIdentify(const SIdentity& identity, const std::function<void(CServer&)>& prepare = nullptr)
        : m_server(m_dir.Path().string(), "vi", identity),
          m_backend(Velloria::Platform::CreateVirtualUsbBackend(m_dir.Path().string()))
    {
        // The faults are set before the instrument is plugged in, so they are already in force
        // when the backend first lists and opens it.
        if (prepare)
            prepare(m_server);
        std::string error;
        if (!m_server.Plug(error))
            throw std::runtime_error(error);
        std::vector<Velloria::Platform::SUsbDevicePath> devices;
        m_backend->Enumerate(devices);
        // The folder is new and holds a single instrument, so any other count means that listing
        // failed. Only then is it right to take the path and row from entry 0.
        if (devices.size() != 1)
            throw std::runtime_error("instrument not listed");
        m_path = devices[0].path;
        m_row = static_cast<int>(devices[0].row);
    }
    // Row 0 stands for the row the backend listed; any other number replaces it. Run(info, 5)
    // therefore asks for row 5 on a path that is valid.
    int Run(SDeviceInfo& info, int row = 0)
    {
        return QueryDeviceCapabilities(*m_backend, m_path, row ? row : m_row, info, &errors);
    }
    CServer& Server() { return m_server; }
    CErrors errors;

  private:
    // The order of these members matters: the server and the backend are both built from the
    // folder's path, so the folder must come first. Destruction runs the other way, and the folder
    // outlives both of them.
    CTempDir m_dir;
    CServer m_server;
    std::unique_ptr<Velloria::Platform::IUsbBackend> m_backend;
    std::string m_path;
    int m_row = 0;
};

// The base identity for the tests. Version 504 and processor kind 0, for example, differ from the
// 0xFFFF and -1 that remain when a request goes unanswered, so a lost answer shows up in the
// record.
SIdentity Vokra()
{
    SIdentity identity;
    identity.vendorId = 0x1234;
    identity.productId = 35;
    identity.manufacturer = "Tessary";
    identity.product = "Vokra Test";
    identity.serial = "SN42";
    identity.interfaceText = "Control";
    identity.interfaceNumber = 2;
    identity.cpuKind = 0;
    identity.deviceName = "Vokra-Main";
    identity.maxMessageSize = 0x4000;
    identity.version = 504;
    identity.build = 1234;
    identity.imageKind = 4;
    identity.buildKind = 1;
    identity.value1 = 77;
    identity.variant = 3;
    return identity;
}

// The port index 6 is given to the record, not to the instrument, and must survive identification.
// A complete run must also leave the error list empty.
TEST(Identification, FillsEveryFieldFromTheInstrument)
{
    CIdentify identify(Vokra());
    SDeviceInfo info(6);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    EXPECT_FALSE(info.IsOldDriver());
    EXPECT_EQ(info.GetVendorId(), 0x1234);
    EXPECT_EQ(info.GetProductCode(), 35);
    EXPECT_EQ(info.GetManufacturer(), "Tessary");
    EXPECT_EQ(info.GetProductText(), "Vokra Test");
    EXPECT_EQ(info.GetSerialText(), "SN42");
    EXPECT_EQ(info.GetInterfaceText(), "Control");
    EXPECT_EQ(info.GetInterfaceNumber(), 2);
    EXPECT_EQ(info.GetCpuKind(), 0);
    EXPECT_EQ(info.GetName(), "Vokra-Main");
    EXPECT_EQ(info.GetMaxMessageSize(), 0x4000);
    EXPECT_EQ(info.GetVersion(), 504);
    EXPECT_EQ(info.GetBuild(), 1234);
    EXPECT_EQ(info.GetImageKind(), 4);
    EXPECT_EQ(info.GetBuildKind(), 1);
    EXPECT_EQ(info.GetValue1(), 77);
    EXPECT_EQ(info.GetVariant(), 3);
    EXPECT_TRUE(info.HasInterfaceFlag());
    EXPECT_EQ(info.GetPortIndex(), 6);
    EXPECT_TRUE(identify.errors.results.empty());
}

// A driver name that begins with the legacy name counts as legacy, and so does no name at all. The
// instrument could still give its own texts and numbers, but none of them may enter the record:
// the product must read as row 3 names it, with code 2 and not 35.
TEST(Identification, LegacyDriverGivesOnlyTheRowDefaults)
{
    struct SCase
    {
        const char* name;
        std::optional<std::string> driverName;
    };
    const SCase cases[] = {{"exact name", std::string("TESSAUSB")},
                           {"name with suffix", std::string("TESSAUSB2")},
                           {"no answer", std::nullopt}};
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SIdentity identity = Vokra();
        identity.driverName = test.driverName;
        identity.interfaceRow = 3;
        CIdentify identify(identity);
        SDeviceInfo info(0);
        ASSERT_EQ(identify.Run(info), QueryFilled);
        EXPECT_TRUE(info.IsOldDriver());
        EXPECT_EQ(info.GetProductText(), "Vokra Lattice Q4");
        EXPECT_EQ(info.GetInterfaceText(), "Control");
        EXPECT_EQ(info.GetProductCode(), 2);
        // The instrument holds processor kind 0, version 504 and message size 0x4000. Finding -1,
        // 0xFFFF and 0 here shows that no vendor reply was used.
        EXPECT_EQ(info.GetCpuKind(), -1);
        EXPECT_EQ(info.GetVersion(), 0xFFFF);
        EXPECT_EQ(info.GetMaxMessageSize(), 0);
        EXPECT_EQ(info.GetManufacturer(), "Tessary");
        EXPECT_EQ(info.GetSerialText(), "(unknown)");
        EXPECT_EQ(info.GetName(), "(unknown)");
        EXPECT_EQ(info.GetVendorId(), MakerVendorId);
        EXPECT_TRUE(info.HasInterfaceFlag());
    }
}

TEST(Identification, TraceRowKeepsItsDefaultsWhereTheDeviceIsSilent)
{
    SIdentity identity = Vokra();
    identity.interfaceRow = 2;
    CIdentify identify(identity,
                       [](CServer& server)
                       {
                           // Types 1 and 3 are the device and string descriptors, so the
                           // instrument gives neither its ids nor its texts.
                           server.Engine().SetDescriptorFails(1, true);
                           server.Engine().SetDescriptorFails(3, true);
                       });
    SDeviceInfo info(0);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    // Without a device descriptor the product code is the row's 0xFFFF, not the 35 of the base
    // identity.
    EXPECT_EQ(info.GetProductCode(), 0xFFFF);
    EXPECT_EQ(info.GetInterfaceText(), "Trace");
    EXPECT_EQ(info.GetProductText(), "Tessary Generic Trace USB Driver");
    EXPECT_EQ(info.GetVendorId(), MakerVendorId);
    EXPECT_TRUE(info.HasInterfaceFlag());
    EXPECT_EQ(info.GetVersion(), 504); // vendor requests still answered
}

// The flag depends on the row and the product id together. Product 7 has it in row 2 but not in
// row 4, and row 1 has it for product 6 but not for 3 or 4.
TEST(Identification, InterruptEventsByRowAndProductId)
{
    struct SCase
    {
        int row;
        uint16_t productId;
        bool hasEvents;
    };
    const SCase cases[] = {{1, 3, false}, {1, 4, false}, {3, 5, false}, {1, 6, true},
                           {2, 7, true},  {3, 2, true},  {4, 7, false}};
    for (const SCase& test : cases)
    {
        SCOPED_TRACE("row " + std::to_string(test.row) + ", product " + std::to_string(test.productId));
        SIdentity identity = Vokra();
        identity.interfaceRow = test.row;
        identity.productId = test.productId;
        CIdentify identify(identity);
        SDeviceInfo info(0);
        ASSERT_EQ(identify.Run(info), QueryFilled);
        // Checking the code first proves that the flag was worked out for the id the device gave
        // and not for a default of the row.
        EXPECT_EQ(info.GetProductCode(), test.productId);
        EXPECT_EQ(info.HasInterfaceFlag(), test.hasEvents);
    }
}

TEST(Identification, ShortOrFailingVendorRepliesKeepDefaults)
{
    CIdentify identify(Vokra(),
                       [](CServer& server)
                       {
                           // A reply that is too short is dropped whole, never padded. Version 504
                           // is 0x01F8, so a single byte of it would otherwise pass as 248 or 1.
                           server.Engine().SetVendorReplyLength(4, 1); // version: one byte of two
                           server.Engine().SetVendorReplyLength(8, 3); // maximum message size: three of four
                           server.Engine().SetVendorRequestFails(0, true);
                           server.Engine().SetVendorRequestFails(9, true);
                       });
    SDeviceInfo info(0);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    EXPECT_EQ(info.GetVersion(), 0xFFFF);
    EXPECT_EQ(info.GetMaxMessageSize(), 0);
    EXPECT_EQ(info.GetVariant(), 0xFFFF);
    EXPECT_EQ(info.GetCpuKind(), -1);
    // The name and the build number still arrive, so one failed request does not end the questions
    // that follow it.
    EXPECT_EQ(info.GetName(), "Vokra-Main");
    EXPECT_EQ(info.GetBuild(), 1234);
}

TEST(Identification, EmptyAndShortVendorRepliesAreFailedAnswersNeverACrash)
{
    // Each vendor request answered with no data stage, or with one byte too few: the value keeps
    // its default and the rest of the record still comes from the instrument.
    struct SCase
    {
        uint8_t request;
        size_t length;
        std::function<bool(const SDeviceInfo&)> isDefault;
    };
    // The defaults differ by field: -1 for the processor kind, where 0 is a real value, 0 for the
    // message size, a fixed text for the name and 0xFFFF for the other numbers. Lengths one below
    // the full size test the boundary, and length 0 tests an empty reply.
    const SCase cases[] = {
        {8, 0, [](const SDeviceInfo& i) { return i.GetMaxMessageSize() == 0; }},
        {8, 3, [](const SDeviceInfo& i) { return i.GetMaxMessageSize() == 0; }},
        {4, 0, [](const SDeviceInfo& i) { return i.GetVersion() == 0xFFFF; }},
        {5, 0, [](const SDeviceInfo& i) { return i.GetBuild() == 0xFFFF; }},
        {2, 1, [](const SDeviceInfo& i) { return i.GetImageKind() == 0xFFFF; }},
        {3, 0, [](const SDeviceInfo& i) { return i.GetBuildKind() == 0xFFFF; }},
        {1, 0, [](const SDeviceInfo& i) { return i.GetValue1() == 0xFFFF; }},
        {0, 0, [](const SDeviceInfo& i) { return i.GetVariant() == 0xFFFF; }},
        {9, 0, [](const SDeviceInfo& i) { return i.GetCpuKind() == -1; }},
        {6, 0, [](const SDeviceInfo& i) { return i.GetName() == "(unknown)"; }},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "request " << int(test.request) << ", " << test.length << " bytes");
        // Capturing the loop's case by reference is sound because the constructor calls the
        // function before it returns.
        CIdentify identify(Vokra(),
                           [&](CServer& server) { server.Engine().SetVendorReplyLength(test.request, test.length); });
        SDeviceInfo info(0);
        ASSERT_EQ(identify.Run(info), QueryFilled);
        EXPECT_TRUE(test.isDefault(info));
        // The texts come from string descriptors, not vendor requests, so a bad vendor reply must
        // not disturb them.
        EXPECT_EQ(info.GetProductText(), "Vokra Test");
        EXPECT_EQ(info.GetSerialText(), "SN42");
    }
}

// The processor kind and the name are asked of an interface, so they cannot be had without its
// number. The record then shows interface 0, which looks the same as a real interface 0, while the
// version still comes through.
TEST(Identification, NoInterfaceNumberLeavesCpuKindAndNameUnknown)
{
    SIdentity identity = Vokra();
    identity.interfaceNumber = std::nullopt;
    CIdentify identify(identity);
    SDeviceInfo info(0);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    EXPECT_EQ(info.GetCpuKind(), -1);
    EXPECT_EQ(info.GetName(), "(unknown)");
    EXPECT_EQ(info.GetInterfaceNumber(), 0);
    EXPECT_EQ(info.GetVersion(), 504);
}

TEST(Identification, StringDescriptorsGiveTheirLowBytes)
{
    SIdentity identity = Vokra();
    identity.product = "AB";
    identity.serial = std::string("Caf\xE9", 4); // é in the program's code page
    CIdentify identify(identity);
    SDeviceInfo info(0);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    EXPECT_EQ(info.GetProductText(), "AB");
    // The single byte 0xE9 must become the one character U+00E9, which UTF-8 writes as C3 A9. Read
    // as UTF-8, that lone byte would be an incomplete sequence.
    EXPECT_EQ(info.GetSerialText(), wxString::FromUTF8("Caf\xC3\xA9"));
}

TEST(Identification, TextsWithBytesTheCodePageLeavesUndefinedAreKept)
{
    // 0x81 and 0x9D have no Windows-1252 character; the text must still come through whole, those
    // bytes as the control characters of the same value and 0x80 as the euro sign.
    SIdentity identity = Vokra();
    // The literal is split because a hex escape takes in every hex digit after it: written
    // together, the final B would become part of the escape for 0x81.
    identity.product = std::string("A\x80\x81"
                                   "B",
                                   4);
    identity.deviceName = std::string("N\x9D", 2);
    CIdentify identify(identity);
    SDeviceInfo info(0);
    ASSERT_EQ(identify.Run(info), QueryFilled);
    // The expected text is built from code points, so the check does not lean on a converter that
    // might itself refuse 0x81.
    wxString product;
    product << wxUniChar('A') << wxUniChar(0x20AC) << wxUniChar(0x0081) << wxUniChar('B');
    EXPECT_EQ(info.GetProductText(), product);
    wxString name;
    name << wxUniChar('N') << wxUniChar(0x009D);
    EXPECT_EQ(info.GetName(), name);
}

// The device is refused before anything is written: even the row's default product text is absent,
// and the numbers keep the -1 of a new record. Being in use is told by the return value alone, not
// as an error.
TEST(Identification, BusyDeviceAnswersInUseAndLeavesTheRecord)
{
    CIdentify identify(Vokra(), [](CServer& server) { server.SetBusy(true); });
    SDeviceInfo info(9);
    EXPECT_EQ(identify.Run(info), QueryInUse);
    EXPECT_EQ(info.GetProductCode(), -1);
    EXPECT_EQ(info.GetCpuKind(), -1);
    EXPECT_TRUE(info.GetProductText().empty());
    EXPECT_TRUE(identify.errors.results.empty());
}

// The path is valid, so only the row can cause the failure. The request count of 0 shows that the
// row is rejected before the instrument is asked anything.
TEST(Identification, UnknownRowIsReportedAsUndefinedProductType)
{
    CIdentify identify(Vokra());
    SDeviceInfo info(0);
    EXPECT_EQ(identify.Run(info, 5), QueryFailed);
    ASSERT_EQ(identify.errors.results.size(), 1u);
    EXPECT_EQ(identify.errors.results[0].code, USBUndefinedProductType);
    EXPECT_EQ(identify.Server().Engine().GetControlRequestCount(), 0u);
}

TEST(SetupPackets, BuildersFollowTheStandardLayout)
{
    // The language id goes into the index field for string descriptors only. The device
    // descriptor, type 1, leaves that field 0 although 0x0409 is passed, while type 3 carries it
    // low byte first as 09 04.
    EXPECT_EQ(BuildDescriptorSetup(true, 1, 0, 18, 0x0409), (SetupPacket{0x80, 6, 0x00, 0x01, 0x00, 0x00, 18, 0}));
    EXPECT_EQ(BuildDescriptorSetup(true, 3, 2, 255, 0x0409), (SetupPacket{0x80, 6, 0x02, 0x03, 0x09, 0x04, 255, 0}));
    // Passing false clears the direction bit, 0x80 to 0x00, and also changes the request from 6 to
    // 7, from reading a descriptor to setting it.
    EXPECT_EQ(BuildDescriptorSetup(false, 3, 1, 4, 0x0409), (SetupPacket{0x00, 7, 0x01, 0x03, 0x09, 0x04, 4, 0}));
    EXPECT_EQ(BuildVendorDeviceSetup(true, 8, 4, 0), (SetupPacket{0xC0, 8, 0, 0, 0, 0, 4, 0}));
    EXPECT_EQ(BuildVendorDeviceSetup(false, 1, 2, 0x1234), (SetupPacket{0x40, 1, 0x34, 0x12, 0, 0, 2, 0}));
    EXPECT_EQ(BuildVendorInterfaceSetup(true, 9, 2, 2, 0), (SetupPacket{0xC1, 9, 0, 0, 2, 0, 2, 0}));
    // The interface number fills the index field low byte first, so 0x0102 becomes 02 01. The
    // recipient bit makes the first byte 0x41, where a request to the device has 0x40.
    EXPECT_EQ(BuildVendorInterfaceSetup(false, 6, 0x0102, 255, 0), (SetupPacket{0x41, 6, 0, 0, 2, 1, 255, 0}));
}
} // namespace
