/*
 * Drives the virtual instrument's engine directly, with no socket: frames, control setups and
 * driver queries go in by method call, and a capturing transport keeps whatever the engine sends.
 * A mirroring handler on protocol id 7 makes a correct dispatch visible, since its reply depends
 * on the incoming code and payload. Replies are checked straight after each call, so the tests
 * rely on the engine answering before HandleBulkOut returns. The first two tests cover building
 * and parsing frames alone.
 */
#include "engine/Engine.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

using namespace VirtualInstrument;
namespace Wire = Velloria::VirtualWire;

namespace
{
using Bytes = std::vector<uint8_t>;

class CCapture : public ITransport
{
  public:
    bool SendDatagram(uint8_t kind, const Bytes& body) override
    {
        sent.push_back({kind, body});
        // Success is reported every time, so a send that returns false was refused by the engine
        // itself.
        return true;
    }
    void Drop() override { ++drops; }
    std::vector<std::pair<uint8_t, Bytes>> sent;
    int drops = 0;
};

// Answers every frame of its id with code + 1 and the payload reversed.
class CMirror : public IProtocolHandler
{
  public:
    explicit CMirror(uint32_t id) : m_id(id) {}
    uint32_t GetProtocolId() const override { return m_id; }
    void OnFrame(const SFrame& frame, IInstrumentContext& context) override
    {
        // Counted before the version check, so refused frames are included; the dispatch test
        // relies on this when it expects 2.
        ++frames;
        if (frame.version != 0)
        {
            context.RecordBadFrame("unsupported version", m_id, {});
            return;
        }
        Bytes reversed(frame.payload.rbegin(), frame.payload.rend());
        context.SendFrame(m_id, frame.version, frame.code + 1, reversed);
    }
    void OnSessionOpened(IInstrumentContext&) override { ++sessions; }
    int frames = 0;
    int sessions = 0;

  private:
    uint32_t m_id;
};

class CEngineTest : public ::testing::Test
{
  protected:
    CEngineTest() : m_engine(Identity())
    {
        // The handler is registered before the session is attached so that it hears
        // OnSessionOpened; the dispatch test expects that once.
        m_engine.RegisterProtocol(std::make_unique<CMirror>(7));
        m_engine.AttachSession(&m_capture);
    }
    static SIdentity Identity()
    {
        SIdentity identity;
        identity.vendorId = 0xABCD;
        identity.productId = 0x0023;
        identity.interfaceNumber = 1;
        // Small enough that the limit is easy to reach: 18 bytes of framing leave room for a
        // payload of 46.
        identity.maxMessageSize = 64;
        identity.version = 0x0312;
        identity.deviceName = "Main";
        identity.product = "AB";
        return identity;
    }
    void Feed(const Bytes& frame) { m_engine.HandleBulkOut(frame.data(), frame.size()); }
    std::optional<Bytes> Control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length)
    {
        // Packs the setup as USB does, low byte first: value 0x0302 becomes 02, 03.
        const uint8_t setup[8] = {type,
                                  request,
                                  static_cast<uint8_t>(value),
                                  static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(index),
                                  static_cast<uint8_t>(index >> 8),
                                  static_cast<uint8_t>(length),
                                  static_cast<uint8_t>(length >> 8)};
        return m_engine.HandleControl(setup);
    }

    // Declared before the engine, which is given a pointer to it, so that the engine is destroyed
    // first.
    CCapture m_capture;
    CEngine m_engine;
};

TEST(Frame, BuildsTheKnownControlQueries)
{
    // Four big-endian 32-bit fields (total length 18, id, version, code), then the payload, here
    // empty, and two check bytes.
    EXPECT_EQ(BuildFrame(7, 0, 0, {}), (Bytes{0, 0, 0, 0x12, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0x47, 0xD3}));
    const Bytes protocolQuery = BuildFrame(7, 0, 2, {});
    EXPECT_EQ(Bytes(protocolQuery.end() - 6, protocolQuery.end()), (Bytes{0, 0, 0, 2, 0x67, 0x91}));
}

TEST(Frame, ParseRefusesBadLengthAndCrc)
{
    SFrame frame;
    Bytes good = BuildFrame(12, 10, 30, {0, 0, 0, 2, 0, 0, 0, 5});
    EXPECT_EQ(ParseFrame(good.data(), good.size(), frame), "");
    EXPECT_EQ(frame.protocolId, 12u);
    EXPECT_EQ(frame.version, 10u);
    EXPECT_EQ(frame.code, 30u);
    EXPECT_EQ(frame.payload.size(), 8u);

    Bytes longer = good;
    // The frame is 26 bytes long (18 + 8) and now states 27; byte 3 is the low byte of the length
    // field.
    longer[3] = static_cast<uint8_t>(longer.size() + 1);
    EXPECT_NE(ParseFrame(longer.data(), longer.size(), frame), "");
    Bytes corrupt = good;
    // Byte 20 lies in the payload, which spans bytes 16 to 23, so the length still fits and only
    // the check can fail.
    corrupt[20] ^= 1;
    EXPECT_NE(ParseFrame(corrupt.data(), corrupt.size(), frame), "");
    // 17 bytes are one fewer than the smallest possible frame.
    EXPECT_NE(ParseFrame(good.data(), 17, frame), "");
}

TEST_F(CEngineTest, DispatchesValidFramesByProtocolId)
{
    Feed(BuildFrame(7, 0, 2, {1, 2, 3}));
    ASSERT_EQ(m_capture.sent.size(), 1u);
    EXPECT_EQ(m_capture.sent[0].first, Wire::KindBulkIn);
    EXPECT_EQ(m_capture.sent[0].second, BuildFrame(7, 0, 3, {3, 2, 1}));

    Feed(BuildFrame(3, 0, 0, {})); // nobody serves id 3: ignored, as the firmware does
    EXPECT_EQ(m_capture.sent.size(), 1u);
    ASSERT_EQ(m_engine.GetUnhandledFrames().size(), 1u);
    EXPECT_EQ(m_engine.GetUnhandledFrames()[0].protocolId, 3u);
    EXPECT_EQ(m_engine.GetReceivedFrames().size(), 2u);
    EXPECT_TRUE(m_engine.GetBadFrames().empty());

    Feed(BuildFrame(7, 1, 0, {}));
    ASSERT_EQ(m_engine.GetBadFrames().size(), 1u);
    EXPECT_EQ(m_engine.GetBadFrames()[0].reason, "unsupported version");
    m_engine.WithProtocol(7,
                          [](IProtocolHandler* handler)
                          {
                              ASSERT_NE(handler, nullptr);
                              // The accepted frame and the one with version 1 both reached the
                              // handler; the frame for id 3 did not.
                              EXPECT_EQ(static_cast<CMirror*>(handler)->frames, 2);
                              EXPECT_EQ(static_cast<CMirror*>(handler)->sessions, 1);
                          });
}

TEST_F(CEngineTest, RecordsFramesItCannotAccept)
{
    Bytes corrupt = BuildFrame(7, 0, 0, {});
    corrupt.back() ^= 0xFF;
    Feed(corrupt);
    Feed(BuildFrame(7, 0, 0, Bytes(64 - 18 + 1))); // one byte over the maximum message size
    Feed(Bytes{0, 0, 0});
    const auto bad = m_engine.GetBadFrames();
    ASSERT_EQ(bad.size(), 3u);
    // The id is recorded even though the check failed, along with the bytes as received.
    EXPECT_EQ(bad[0].protocolId, 7u);
    EXPECT_EQ(bad[0].bytes, corrupt);
    EXPECT_NE(bad[1].reason.find("maximum message size"), std::string::npos);
    // Three bytes do not reach the id field, so the record carries 0xFFFFFFFF in its place.
    EXPECT_EQ(bad[2].protocolId, 0xFFFFFFFFu);
    EXPECT_TRUE(m_capture.sent.empty());
    Feed(BuildFrame(7, 0, 0, Bytes(64 - 18))); // exactly the maximum
    EXPECT_EQ(m_capture.sent.size(), 1u);
}

TEST_F(CEngineTest, VendorRequestsAnswerTheirExactLengths)
{
    struct SCase
    {
        const char* name;
        uint8_t type;
        uint8_t request;
        uint16_t index;
        uint16_t length;
        std::optional<Bytes> answer;
    };
    // Type 0xC0 addresses the device and 0xC1 an interface, whose number then goes in index; the
    // identity has interface 1, so index 0 gets no answer. Numbers come back low byte first, the
    // name ends with a zero byte, and nullopt means the request is refused.
    const SCase cases[] = {
        {"maximum message size", 0xC0, 8, 0, 4, Bytes{64, 0, 0, 0}},
        {"version", 0xC0, 4, 0, 2, Bytes{0x12, 0x03}},
        {"version cut to the asked length", 0xC0, 4, 0, 1, Bytes{0x12}},
        {"cpu kind on its interface", 0xC1, 9, 1, 2, Bytes{0, 0}},
        {"cpu kind on another interface", 0xC1, 9, 0, 2, std::nullopt},
        {"cpu kind addressed to the device", 0xC0, 9, 0, 2, std::nullopt},
        {"device name", 0xC1, 6, 1, 255, Bytes{'M', 'a', 'i', 'n', 0}},
        {"unknown request", 0xC0, 7, 0, 2, std::nullopt},
        {"host-to-device", 0x40, 4, 0, 2, std::nullopt},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Control(test.type, test.request, 0, test.index, test.length), test.answer);
    }
    m_engine.SetVendorRequestFails(4, true);
    EXPECT_EQ(Control(0xC0, 4, 0, 0, 2), std::nullopt);
    m_engine.SetVendorRequestFails(4, false);
    // The override shortens the reply to 3 bytes although 4 are asked for.
    m_engine.SetVendorReplyLength(8, 3);
    EXPECT_EQ(Control(0xC0, 8, 0, 0, 4), (Bytes{64, 0, 0}));
}

TEST_F(CEngineTest, DescriptorsDescribeTheIdentity)
{
    // The high byte of value is the descriptor type and the low byte its index: 0x0100 is the
    // device descriptor, 0x0302 is string 2.
    const auto device = Control(0x80, 6, 0x0100, 0, 18);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->size(), 18u);
    EXPECT_EQ((*device)[0], 18);
    EXPECT_EQ((*device)[1], 1);
    EXPECT_EQ((*device)[8] | ((*device)[9] << 8), 0xABCD);
    EXPECT_EQ((*device)[10] | ((*device)[11] << 8), 0x23);
    EXPECT_EQ(Control(0x80, 6, 0x0302, 0x0409, 255), (Bytes{6, 3, 'A', 0, 'B', 0}));
    // Cutting the reply does not change its own length byte, so a host can read 2 bytes, learn
    // that 6 exist and ask again.
    EXPECT_EQ(Control(0x80, 6, 0x0302, 0x0409, 2), (Bytes{6, 3}));
    EXPECT_EQ(Control(0x80, 6, 0x0300, 0, 255), (Bytes{4, 3, 0x09, 0x04}));
    EXPECT_EQ(Control(0x80, 6, 0x0309, 0x0409, 255), std::nullopt);
    m_engine.SetDescriptorFails(1, true);
    EXPECT_EQ(Control(0x80, 6, 0x0100, 0, 18), std::nullopt);
}

TEST_F(CEngineTest, DriverAnswersIncludingTheLegacyName)
{
    EXPECT_EQ(m_engine.HandleDriverQuery(Wire::QueryInterfaceNumber), (Bytes{1, 0}));
    EXPECT_EQ(m_engine.HandleDriverQuery(Wire::QueryProductIndex), (Bytes{StringIndexProduct}));
    SIdentity legacy = m_engine.GetIdentityCopy();
    legacy.driverName = std::string(LegacyDriverName);
    m_engine.SetIdentity(legacy);
    // The driver name goes out without a closing zero, unlike the device name in a control reply.
    EXPECT_EQ(m_engine.HandleDriverQuery(Wire::QueryDriverName), (Bytes{'T', 'E', 'S', 'S', 'A', 'U', 'S', 'B'}));
    legacy.driverName = std::nullopt;
    m_engine.SetIdentity(legacy);
    EXPECT_EQ(m_engine.HandleDriverQuery(Wire::QueryDriverName), std::nullopt);
}

TEST_F(CEngineTest, ReplyFaultsShapeTheNextReplyOnly)
{
    const Bytes reply = BuildFrame(7, 0, 1, {});
    // A fault is spent once it has acted, so each case below sets its own.
    m_engine.SetReplyFault(EReplyFault::Drop);
    Feed(BuildFrame(7, 0, 0, {}));
    EXPECT_TRUE(m_capture.sent.empty());

    m_engine.SetReplyFault(EReplyFault::CorruptCrc);
    Feed(BuildFrame(7, 0, 0, {}));
    ASSERT_EQ(m_capture.sent.size(), 1u);
    Bytes corrupt = reply;
    corrupt.back() ^= 0xFF;
    EXPECT_EQ(m_capture.sent[0].second, corrupt);

    m_capture.sent.clear();
    m_engine.SetReplyFault(EReplyFault::Split);
    Feed(BuildFrame(7, 0, 0, {}));
    ASSERT_EQ(m_capture.sent.size(), 2u);
    Bytes joined = m_capture.sent[0].second;
    joined.insert(joined.end(), m_capture.sent[1].second.begin(), m_capture.sent[1].second.end());
    EXPECT_EQ(joined, reply);

    m_capture.sent.clear();
    // Merge holds the first reply back and sends it joined to the second as one datagram; after
    // that, replies are normal again.
    m_engine.SetReplyFault(EReplyFault::Merge);
    Feed(BuildFrame(7, 0, 0, {}));
    EXPECT_TRUE(m_capture.sent.empty());
    Feed(BuildFrame(7, 0, 0, {}));
    ASSERT_EQ(m_capture.sent.size(), 1u);
    Bytes twice = reply;
    twice.insert(twice.end(), reply.begin(), reply.end());
    EXPECT_EQ(m_capture.sent[0].second, twice);

    m_capture.sent.clear();
    Feed(BuildFrame(7, 0, 0, {}));
    ASSERT_EQ(m_capture.sent.size(), 1u);
    EXPECT_EQ(m_capture.sent[0].second, reply);
}

TEST_F(CEngineTest, ConnectionDropsAtTheChosenFrame)
{
    // Frames are counted from 1, so the second one triggers the drop.
    m_engine.DropConnectionAtFrame(2);
    Feed(BuildFrame(7, 0, 0, {}));
    EXPECT_EQ(m_capture.drops, 0);
    Feed(BuildFrame(7, 0, 0, {}));
    EXPECT_EQ(m_capture.drops, 1);
    EXPECT_EQ(m_engine.GetReceivedFrames().size(), 1u); // the frame it dropped at is not handled
}

TEST_F(CEngineTest, InterruptRecordsOnlyWhenAskedFor)
{
    std::array<uint8_t, 16> record{};
    record[0] = 1;
    EXPECT_FALSE(m_engine.SendInterrupt(record));
    m_engine.SetInterruptsEnabled(true);
    EXPECT_TRUE(m_engine.SendInterrupt(record));
    ASSERT_EQ(m_capture.sent.size(), 1u);
    // The kind travels beside the body, so the record keeps its 16 bytes.
    EXPECT_EQ(m_capture.sent[0].first, Wire::KindInterruptRecord);
    EXPECT_EQ(m_capture.sent[0].second.size(), 16u);
    m_engine.DetachSession();
    // With no session attached there is nowhere to send, so Send reports false.
    EXPECT_FALSE(m_engine.Send(7, 0, 0, {}));
}
} // namespace
