/*
 * Builds frames by hand, with a CRC computed separately from the program's, and compares them with
 * what messages write and what the port accepts. A frame is four big-endian 32-bit numbers
 * (length, protocol id, version, code), the payload and a two-byte CRC. On the way out a message
 * writes header, fields and trailer into a stream that Send passes to the port; on the way in
 * Deliver checks the bytes and hands them to the protocol registered under the frame's id. The
 * recording protocol keeps what reached it, so the tests can also tell that a rejected frame was
 * not passed on.
 */
#include "druvo/Port/BitStream.h"
#include "druvo/Port/MsgBase.h"
#include "druvo/Port/ProtocolBase.h"
#include "druvo/Protocol/Ctrl/CtrlMessages.h"

#include "common/DruvoTestPort.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <vector>

using namespace Druvo::Port;
using Bytes = std::vector<uint8_t>;

namespace
{
// Bit-by-bit CRC-16 (polynomial 0x1021, MSB first, no reflection, no final XOR).
uint16_t RefCrc(const Bytes& data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i)
    {
        // The byte enters at the top of the register, since the highest bit is shifted out first.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

// Takes everything before the trailer, length field included, and appends the CRC with its high
// byte first.
Bytes WithCrc(Bytes body)
{
    const uint16_t crc = RefCrc(body, body.size());
    body.push_back(static_cast<uint8_t>(crc >> 8));
    body.push_back(static_cast<uint8_t>(crc));
    return body;
}

// The length is written as given and not derived from the payload, so a test can declare a wrong
// one. The CRC still matches the bytes, which leaves the length as the sole reason for a
// rejection.
Bytes Frame(uint32_t length, uint32_t id, uint32_t version, uint32_t code, const Bytes& payload)
{
    Bytes b;
    for (uint32_t v : {length, id, version, code})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    b.insert(b.end(), payload.begin(), payload.end());
    return WithCrc(b);
}

// Records what reaches it and reads a configurable number of payload bytes.
class CRecordingProtocol : public CProtocolBase
{
  public:
    CRecordingProtocol(CPortBase* port, int id, int version) : CProtocolBase(port, version), m_id(id) {}
    void Receive(CBitStream& stream, const SHeader& header) override
    {
        m_headers.push_back(header);
        m_startBits.push_back(stream.GetPosition());
        for (uint32_t i = 0; i < m_readBytes; ++i)
            stream.ReadU8();
        // Takes the two CRC bytes as well, so the stream ends at the end of the frame if
        // m_readBytes equals the payload length. With one too many, a 21-byte frame has 16 + 4 =
        // 20 bytes gone and a single byte left for this read.
        stream.ReadU16();
    }
    void OnPortOpened() override { m_log.push_back('o'); }
    void OnPortClosed() override { m_log.push_back('c'); }
    void OnPortError(const SPortResult& r) override { m_errors.push_back(r.code); }
    int GetProtocolId() const override { return m_id; }

    int m_id;
    // Set it before Deliver to the payload length of the frame; 0 suits a frame without payload.
    uint32_t m_readBytes = 0;
    std::vector<SHeader> m_headers;
    // Stream position on entry to Receive, in bits.
    std::vector<uint32_t> m_startBits;
    std::string m_log;
    std::vector<int> m_errors;
};

// A message of two 32-bit fields, for frames of any protocol.
class CTwoNumbers : public CMsgBase
{
  public:
    CTwoNumbers(CProtocolBase* p, int code, uint32_t a, uint32_t b) : CMsgBase(p), m_code(code), m_a(a), m_b(b) {}
    int Write(CBitStream& s) override
    {
        // Header, fields, trailer, in this order: the trailer closes the frame, and its result is
        // the frame's length in bytes or -1. Two numbers give 16 + 8 + 2 = 26 bytes.
        WriteHeader(s, m_code);
        s.WriteU32(m_a);
        s.WriteU32(m_b);
        return WriteTrailer(s);
    }
    int Read(CBitStream& s) override
    {
        ReadHeader(s, m_code);
        m_a = s.ReadU32();
        m_b = s.ReadU32();
        return ReadTrailer(s);
    }
    int m_code;
    uint32_t m_a, m_b;
};

// Returns just the bytes the message wrote. A failed write yields an empty vector and also fails
// the check on the length, so this is for messages that are expected to fit.
template <class TMsg> Bytes Written(TMsg& msg, size_t bufferSize = 64)
{
    Bytes buf(bufferSize, 0);
    CBitStream s(buf.data(), static_cast<uint32_t>(buf.size() * 8));
    const int length = msg.Write(s);
    EXPECT_EQ(length, static_cast<int>(s.GetPosition() / 8));
    buf.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return buf;
}
} // namespace

TEST(Framing, FramesOfTheKnownExamples)
{
    CDruvoTestPort port;
    CRecordingProtocol ctrl(&port, 7, 0), fileTransfer(&port, 12, 10);
    Druvo::Protocol::Ctrl::CQryVersion qryVersion(&ctrl);
    Druvo::Protocol::Ctrl::CQryProtocol qryProtocol(&ctrl);
    CTwoNumbers fileInfo(&fileTransfer, 30, 2, 5);

    struct SCase
    {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // The two queries have their CRC bytes spelled out, which ties the result to fixed values and
    // not just to RefCrc. In the third, 0x1A is the 26 bytes in all, 0x0A the version given to the
    // protocol object and 0x1E the message code 30.
    const SCase cases[] = {
        {"version query", Written(qryVersion), {0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x47, 0xD3}},
        {"protocol query", Written(qryProtocol), {0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 2, 0x67, 0x91}},
        {"file info query", Written(fileInfo),
         WithCrc({0, 0, 0, 0x1A, 0, 0, 0, 0x0C, 0, 0, 0, 0x0A, 0, 0, 0, 0x1E, 0, 0, 0, 2, 0, 0, 0, 5})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Framing, CrcCoversTheLengthField)
{
    // The frames differ in nothing but the length, 18 against 19, so different trailers can come
    // only from the CRC running over that field.
    const Bytes a = Frame(18, 7, 0, 0, {});
    const Bytes b = Frame(19, 7, 0, 0, {});
    EXPECT_NE(Bytes(a.end() - 2, a.end()), Bytes(b.end() - 2, b.end()));
}

TEST(Framing, WriteIntoTooSmallABufferFails)
{
    CDruvoTestPort port;
    CRecordingProtocol p(&port, 12, 10);
    CTwoNumbers msg(&p, 30, 2, 5);
    // One byte less than the 26 the message needs, so the fields fit and the trailer does not.
    Bytes buf(25, 0);
    CBitStream s(buf.data(), 25 * 8);
    EXPECT_EQ(msg.Write(s), -1);
}

TEST(Framing, FieldsThatEndInsideAByteMakeNoFrame)
{
    CDruvoTestPort port;
    CRecordingProtocol p(&port, 7, 0);
    Bytes buf(32, 0);
    CBitStream s(buf.data(), 32 * 8);
    bool is7Bit = false;
    p.WriteHeader(s, 1, is7Bit);
    // Four bits after the header leave the position inside a byte, where no trailer can start. The
    // failure shows as an overrun, and the length field is still zero because it is not filled in
    // before the frame is closed.
    s.WriteBits(5, 4);
    p.WriteTrailer(s);
    EXPECT_TRUE(s.HasOverrun());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), Bytes(4, 0)) << "no length, no CRC";
}

TEST(ParseFrame, RejectsBadFramesWithTheirCodes)
{
    Bytes good = Frame(18, 7, 0, 2, {});
    Bytes badCrc = good;
    badCrc.back() ^= 1;
    Bytes longer = Frame(20, 7, 0, 2, {0});
    // Length field and size are both cut to 14, so they agree and the frame fails on the minimum
    // of 16 + 2 bytes alone.
    Bytes shortFrame = Frame(14, 7, 0, 2, {});
    shortFrame.resize(14);

    struct SCase
    {
        const char* name;
        Bytes bytes;
        int expected;
    };
    // Each bad frame has one thing wrong, so the code names the check that caught it. The two with
    // an unusable id carry a right length and CRC; 15 is the first id past the range, and
    // 0xFFFFFFFF reads as -1. An id in range that nobody registered is no error: the frame is
    // dropped and PortOk returned.
    const SCase cases[] = {
        {"good", good, PortOk},
        {"length says 20, 19 arrived", longer, PortBufferSizeError},
        {"length says 18, 20 arrived", Frame(18, 7, 0, 2, {1, 2}), PortBufferSizeError},
        {"shorter than a header and trailer", shortFrame, PortBufferSizeError},
        {"three bytes", Bytes{0, 0, 0}, PortBufferSizeError},
        {"nothing", Bytes{}, PortBufferSizeError},
        {"wrong CRC", badCrc, PortCrcError},
        {"protocol 15", Frame(18, 15, 0, 0, {}), PortUnknownProtocol},
        {"negative protocol", Frame(18, 0xFFFFFFFF, 0, 0, {}), PortUnknownProtocol},
        {"protocol 3, nobody registered", Frame(22, 3, 1, 9, {1, 2, 3, 4}), PortOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new port and protocol for each case, so the header count below belongs to this frame
        // alone.
        CDruvoTestPort port;
        CRecordingProtocol ctrl(&port, 7, 0);
        port.RegisterProtocol(&ctrl);
        EXPECT_EQ(port.Deliver(c.bytes), c.expected);
        // Byte 7 is the low byte of the protocol id; the size test keeps the index valid for the
        // three-byte and empty cases.
        EXPECT_EQ(ctrl.m_headers.size(), (c.expected == PortOk && c.bytes.size() > 7 && c.bytes[7] == 7) ? 1u : 0u);
    }
}

TEST(ParseFrame, DeliversTheHeaderAndThePayloadToTheProtocolOfItsId)
{
    CDruvoTestPort port;
    CRecordingProtocol ft(&port, 12, 10);
    EXPECT_EQ(port.RegisterProtocol(&ft), 12);
    ft.m_readBytes = 3;
    // The frame says version 9 while the protocol was made with 10: the header must report the
    // sender's version, and the difference is no reason to reject. The payload length is 21 - 18 =
    // 3.
    EXPECT_EQ(port.Deliver(Frame(21, 12, 9, 33, {1, 2, 3})), PortOk);
    ASSERT_EQ(ft.m_headers.size(), 1u);
    const SHeader& h = ft.m_headers[0];
    EXPECT_EQ(h.protocolId, 12);
    EXPECT_EQ(h.version, 9);
    EXPECT_EQ(h.code, 33);
    EXPECT_FALSE(h.is7Bit);
    EXPECT_EQ(h.payloadLength, 3u);
    EXPECT_EQ(ft.m_startBits[0], 16u * 8);
}

TEST(ParseFrame, AProtocolReadingPastTheFrameMakesItABadFrame)
{
    CDruvoTestPort port;
    CRecordingProtocol ft(&port, 12, 10);
    port.RegisterProtocol(&ft);
    ft.m_readBytes = 4; // one more than the payload holds: the trailer read then runs off the end
    EXPECT_EQ(port.Deliver(Frame(21, 12, 10, 1, {1, 2, 3})), PortBufferSizeError);
}

TEST(PortBase, RegistrationAndNewsReachEveryEntry)
{
    CDruvoTestPort port;
    CRecordingProtocol a(&port, 6, 1), b(&port, 13, 0), stray(&port, 15, 0);
    EXPECT_EQ(port.RegisterProtocol(&a), 6);
    EXPECT_EQ(port.RegisterProtocol(&b), 13);
    // Id 15 has no slot, so registration reports -1. Slot 0 is free and yields the shared dummy,
    // not null.
    EXPECT_EQ(port.RegisterProtocol(&stray), -1);
    EXPECT_TRUE(port.IsRegistered(&a));
    EXPECT_FALSE(port.IsRegistered(&stray));
    EXPECT_EQ(port.GetProtocol(0), &CProtocolDummy::Instance());

    // The order matters for the logs: a hears of the opening and is gone before the closing, so it
    // ends with "o" while b has "oc".
    port.NotifyOpened();
    port.NotifyError({2, 0});
    port.UnregisterProtocol(&a);
    EXPECT_FALSE(port.IsRegistered(&a));
    EXPECT_EQ(port.GetProtocol(6), &CProtocolDummy::Instance());
    port.NotifyClosed();
    EXPECT_EQ(a.m_log, "o");
    EXPECT_EQ(b.m_log, "oc");
    EXPECT_EQ(b.m_errors, std::vector<int>{2});

    // A frame for an unregistered protocol goes to the dummy and is dropped.
    EXPECT_EQ(port.Deliver(Frame(18, 6, 1, 0, {})), PortOk);
    EXPECT_TRUE(a.m_headers.empty());
}

TEST(PortBase, SendHandsTheFrameToThePortWithTheProtocolAsCookie)
{
    CDruvoTestPort port;
    CRecordingProtocol ctrl(&port, 7, 0);
    Bytes buf(32, 0);
    CBitStream s(buf.data(), 32 * 8);
    Druvo::Protocol::Ctrl::CQryProtocol msg(&ctrl);
    // Write comes first because Send takes the bytes up to the stream's position: 18 are sent
    // although the buffer has 32.
    ASSERT_EQ(msg.Write(s), 18);
    EXPECT_EQ(ctrl.Send(s), 0);
    ASSERT_EQ(port.m_sent.size(), 1u);
    EXPECT_EQ(port.m_sent[0].cookie, &ctrl);
    EXPECT_EQ(port.m_sent[0].bytes.size(), 18u);
}

TEST(PortBase, ErrorTexts)
{
    CDruvoTestPort port;
    const char* texts[] = {"Port failure",          "Message CRC error", "Buffer size error", "Unknown protocol",
                           "Unregistered protocol", "Send failed",       "Unknown message"};
    // Codes start at 1, the array at 0.
    for (int code = 1; code <= 7; ++code)
        EXPECT_EQ(port.GetErrorText(code), texts[code - 1]);
    EXPECT_EQ(port.GetHeaderSize(), 16);
    EXPECT_EQ(port.GetTrailerSize(), 2);
}
