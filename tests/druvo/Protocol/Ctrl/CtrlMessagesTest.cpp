/*
 * Checks the control messages in both directions: hand-written payloads are framed and delivered
 * through a test port to a recorder, and messages filled in code are written to bytes, then
 * compared or delivered again. The recorder must be registered with the port before a delivery can
 * reach it; a test that only writes needs it merely as the protocol its messages are built on. Its
 * log tells which handlers ran and in what order, and stays empty when a frame is ignored or
 * refused.
 */
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/Ctrl/CtrlBase.h"

#include "common/DruvoTestPort.h"
#include "common/FamilyFrame.h"

#include "../WrittenBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Druvo::Protocol::Ctrl;
using Druvo::Port::CBitStream;
using Bytes = std::vector<uint8_t>;

namespace
{
// A frame of the control family (protocol 7).
Bytes Frame(uint32_t version, uint32_t code, const Bytes& payload)
{
    return FamilyFrame(7, version, code, payload);
}

// Keeps the last message of each kind it is handed.
class CRecorder : public CCtrlBase
{
  public:
    using CCtrlBase::CCtrlBase;
    void OnReqSetSerial(const CReqSetSerial& m) override { Log("ReqSetSerial"), serial = m.m_serial; }
    void OnQryVersionSpec(const CQryVersionSpec& m) override { Log("QryVersionSpec"), specKind = m.m_kind; }
    void OnReqBoot(const CReqBoot& m) override { Log("ReqBoot"), boot = m.m_value; }
    void OnReqReboot(const CReqReboot& m) override { Log("ReqReboot"), reboot = m.m_mode; }
    void OnQryProtocol(const CQryProtocol&) override { Log("QryProtocol"); }
    void OnQryVersion(const CQryVersion&) override { Log("QryVersion"); }
    void OnAckSetSerial(const CAckSetSerial& m) override { Log("AckSetSerial"), ack = m.m_result; }
    void OnRpyVersionSpec(const CRpyVersionSpec& m) override
    {
        Log("RpyVersionSpec");
        versionSpec = {m.m_kind, m.m_value1, m.m_value2};
    }
    void OnRpyProtocol(const CRpyProtocol& m) override
    {
        Log("RpyProtocol");
        table = m.m_present;
        versions = m.m_version;
    }
    void OnRpyVersion(const CRpyVersion& m) override
    {
        Log("RpyVersion");
        version = {m.m_field1, m.m_field2, m.m_field3, m.m_field4, m.m_field5, m.m_field6, m.m_field7, m.m_field8};
    }
    // Names pile up in call order with one space between them and are not cleared here, so several
    // deliveries end up in one string.
    void Log(const char* name) { log += std::string(log.empty() ? "" : " ") + name; }

    std::string log;
    uint32_t serial = 0, boot = 0;
    uint8_t specKind = 0, reboot = 0, ack = 0;
    std::vector<uint32_t> versionSpec, version;
    std::array<bool, 15> table{};
    std::array<int32_t, 15> versions{};
};

// A port whose frames carry the 7-bit forms (a serial link would; USB never does).
class CSevenBitPort : public CDruvoTestPort
{
  public:
    void WriteHeader(Druvo::Port::CProtocolBase* p, CBitStream& s, int code, bool& is7Bit) override
    {
        // The base call comes first so that whatever it leaves in the flag is overridden.
        CDruvoTestPort::WriteHeader(p, s, code, is7Bit);
        is7Bit = true;
    }
    void ReadHeader(Druvo::Port::CProtocolBase* p, CBitStream& s, int code, Druvo::Port::SHeader& h) override
    {
        CDruvoTestPort::ReadHeader(p, s, code, h);
        h.is7Bit = true;
    }
};

template <class TMsg> Bytes Write(TMsg& msg)
{
    // The 64 bytes hold header, payload and CRC; a full table of 15 protocols would take 16 + 1 +
    // 30 + 2 = 49.
    return WrittenBytes(msg, 64);
}
} // namespace

TEST(CtrlMessages, ProtocolTableFromTheWire)
{
    CDruvoTestPort port;
    CRecorder ctrl(&port);
    port.RegisterProtocol(&ctrl);
    // The count 3 is followed by pairs of id and version: 7 at 0, 12 at 10 and 6 at 1. Id 7 shows
    // why presence is kept apart from the version: an entry may carry version 0.
    ASSERT_EQ(port.Deliver(Frame(0, 3, {0x03, 0x07, 0x00, 0x0C, 0x0A, 0x06, 0x01})), 0);
    EXPECT_EQ(ctrl.log, "RpyProtocol");
    for (int id = 0; id < 15; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(ctrl.table[id], id == 6 || id == 7 || id == 12);
    }
    EXPECT_EQ(ctrl.versions[6], 1);
    EXPECT_EQ(ctrl.versions[7], 0);
    EXPECT_EQ(ctrl.versions[12], 10);

    // An entry for id 15 is read and dropped; the entries after it still count.
    ASSERT_EQ(port.Deliver(Frame(0, 3, {0x03, 0x0F, 0x05, 0x0D, 0x00, 0x06, 0x01})), 0);
    // Id 15 would be one past the end of the 15-element tables; slot 0 staying false shows that it
    // does not wrap round to the start.
    EXPECT_FALSE(ctrl.table[0]);
    EXPECT_TRUE(ctrl.table[13]);
    EXPECT_TRUE(ctrl.table[6]);
    EXPECT_FALSE(ctrl.table[12]) << "reading clears the previous table";
}

TEST(CtrlMessages, ProtocolTableIsWrittenInAscendingIdOrder)
{
    CDruvoTestPort port;
    CRecorder ctrl(&port);
    CRpyProtocol msg(&ctrl);
    msg.SetProtocol(12, 0x10A); // only the low 8 bits travel
    msg.SetProtocol(6, 1);
    msg.SetProtocol(7, 0);
    const Bytes bytes = Write(msg);
    // Set in the order 12, 6, 7 but expected as 6, 7, 12, with 0x10A cut to 0x0A.
    EXPECT_EQ(bytes, Frame(0, 3, {0x03, 0x06, 0x01, 0x07, 0x00, 0x0C, 0x0A}));
    CRpyProtocol empty(&ctrl);
    EXPECT_EQ(Write(empty), Frame(0, 3, {0x00}));
}

TEST(CtrlMessages, ACountLargerThanTheFrameIsABadFrame)
{
    // Frame is given the short payload itself, so the error comes from fields that run past its
    // end. Five entries, for example, need 1 + 10 bytes where 5 are present.
    const Bytes lying[] = {
        Frame(0, 3, {0x05, 0x06, 0x01, 0x07, 0x00}), // five entries declared, two present
        Frame(0, 3, {0x01, 0x06}),                   // half an entry
        Frame(0, 3, {}),                             // no count at all
        Frame(0, 1, {1, 2, 3}),                      // a version record cut short
        Frame(0, 8, {0, 0, 1}),                      // a 32-bit serial in three bytes
    };
    for (size_t i = 0; i < std::size(lying); ++i)
    {
        SCOPED_TRACE(i);
        CDruvoTestPort port;
        CRecorder ctrl(&port);
        port.RegisterProtocol(&ctrl);
        EXPECT_EQ(port.Deliver(lying[i]), Druvo::Port::PortBufferSizeError);
        EXPECT_EQ(ctrl.log, "") << "nothing of a bad frame reaches a handler";
    }
}

TEST(CtrlMessages, EveryMessageRoundTripsThroughItsHandler)
{
    for (const bool sevenBit : {false, true})
    {
        SCOPED_TRACE(sevenBit ? "7-bit forms" : "plain forms");
        CSevenBitPort sevenPort;
        CDruvoTestPort plainPort;
        // A reference to the base class, so no port is copied and the 7-bit overrides stay in
        // force.
        CDruvoTestPort& port = sevenBit ? sevenPort : plainPort;
        CRecorder ctrl(&port);
        port.RegisterProtocol(&ctrl);
        // Writes and delivers through the same port, so both sides agree on the form; only what
        // reaches the handler is checked.
        auto send = [&](auto& msg) { EXPECT_EQ(port.Deliver(Write(msg)), 0); };

        CQryVersion qv(&ctrl);
        CQryProtocol qp(&ctrl);
        CRpyVersion rv(&ctrl);
        // 0xFFFF, 0x8000 and 0xDEADBEEF have their top bits set and would reveal a bit lost in
        // regrouping; the small values stay below 0x80 and fit in seven bits.
        rv.m_field1 = 0x11, rv.m_field2 = 0x22, rv.m_field3 = 0xFFFF, rv.m_field4 = 0x44;
        rv.m_field5 = 0x55, rv.m_field6 = 0x1234, rv.m_field7 = 0x8000, rv.m_field8 = 0xDEADBEEF;
        CReqReboot rr(&ctrl);
        rr.m_mode = 0x85;
        CReqBoot rb(&ctrl);
        rb.m_value = 0x80000001;
        CQryVersionSpec qs(&ctrl);
        qs.m_kind = 3;
        // Left unfilled, so its defaults travel: kind 3 and 0xFFFF twice.
        CRpyVersionSpec rs(&ctrl);
        CReqSetSerial ss(&ctrl);
        ss.m_serial = 123456789;
        CAckSetSerial as(&ctrl);
        as.m_result = 1;
        send(qv), send(qp), send(rv), send(rr), send(rb), send(qs), send(rs), send(ss), send(as);

        EXPECT_EQ(ctrl.log, "QryVersion QryProtocol RpyVersion ReqReboot ReqBoot QryVersionSpec "
                            "RpyVersionSpec ReqSetSerial AckSetSerial");
        // In the 7-bit forms 8-bit fields lose their top bit; wider fields keep every bit.
        EXPECT_EQ(ctrl.version, (std::vector<uint32_t>{0x11, 0x22, 0xFFFF, 0x44, 0x55, 0x1234, 0x8000, 0xDEADBEEF}));
        EXPECT_EQ(ctrl.reboot, 0x05);
        EXPECT_EQ(ctrl.boot, 0x80000001u);
        EXPECT_EQ(ctrl.specKind, 3);
        EXPECT_EQ(ctrl.versionSpec, (std::vector<uint32_t>{3, 0xFFFF, 0xFFFF}));
        EXPECT_EQ(ctrl.serial, 123456789u);
        EXPECT_EQ(ctrl.ack, 1);
    }
}

TEST(CtrlMessages, SevenBitVersionSpecLayout)
{
    CSevenBitPort port;
    CRecorder ctrl(&port);
    CRpyVersionSpec rs(&ctrl);
    const Bytes bytes = Write(rs);
    ASSERT_EQ(bytes.size(), 18u + 1 + 3 + 3);
    // The payload starts after 16 header bytes. 0xFFFF is split from the top into 7 + 7 + 2 bits,
    // and the last two sit at the high end of their group: 1100000 is 0x60.
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 23), (Bytes{0x03, 0x7F, 0x7F, 0x60, 0x7F, 0x7F, 0x60}));
}

TEST(CtrlMessages, OtherVersionsAndUnknownCodesAreIgnored)
{
    CDruvoTestPort port;
    CRecorder ctrl(&port);
    port.RegisterProtocol(&ctrl);
    // At version 0 this payload would be a valid one-entry table, so the version alone keeps it
    // from the handler. The result is 0, unlike that of a bad frame.
    EXPECT_EQ(port.Deliver(Frame(1, 3, {0x01, 0x0C, 0x0A})), 0);
    EXPECT_EQ(port.Deliver(Frame(0, 10, {})), 0);
    EXPECT_EQ(port.Deliver(Frame(0, 0xFFFFFFFF, {})), 0);
    EXPECT_EQ(ctrl.log, "");
}

TEST(CtrlMessages, ProtocolNames)
{
    // The position in the list is the id, so 7 gives Ctrl, the family number these frames use.
    const char* names[] = {"Unknown",    "Develop", "ImageTransfer", "FFTP",     "Debug",
                           "DSPMonitor", "UI",      "Ctrl",          "ProgDump", "ProdTest",
                           "InstrCtrl",  "RAMFTP",  "FileTransfer",  "MIDIX",    "LumeoStyleCtrl"};
    for (int id = 0; id < 15; ++id)
        EXPECT_STREQ(GetProtocolName(id), names[id]);
    EXPECT_STREQ(GetProtocolName(15), "Unknown");
    EXPECT_STREQ(GetProtocolName(-1), "Unknown");
}
