/*
 * Checks the UI message family byte for byte in both directions. For writing, a message is built
 * on the recorder, filled in and compared with the bytes it should produce. For reading, a frame
 * goes through port.Deliver, which ends in a handler of the recorder, and the line that handler
 * logs is compared. Within a test the log keeps growing, so a comparison of m_log covers
 * everything delivered up to then.
 */
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/UI/UIBase.h"

#include "../FamilyMessagesTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Druvo::Protocol::UI;
using Druvo::Port::CBitStream;

namespace
{
// Notes every message it is handed as one line.
class CRecorder : public CUIBase
{
  public:
    using CUIBase::CUIBase;
    void OnReqProgress(const CReqProgress& m) override
    {
        Log("ReqProgress " + std::to_string(m.m_element) + " " + std::to_string(m.m_flag) + " " +
            std::to_string(m.m_value));
    }
    void OnReqText(const CReqText& m) override
    {
        Log("ReqText " + std::to_string(m.m_element) + " " + m.m_text.utf8_string());
    }
    void OnQryInfo(const CQryInfo&) override { Log("QryInfo"); }
    void OnReqEnd(const CReqEnd&) override { Log("ReqEnd"); }
    void OnReqBegin(const CReqBegin&) override { Log("ReqBegin"); }
    void OnRpyInfo(const CRpyInfo& m) override
    {
        std::string line = "RpyInfo " + std::to_string(m.m_result) + " " + std::to_string(m.m_count);
        // Indexes right up to m_count, which relies on reading having capped the count at the
        // eight elements that are kept.
        for (uint32_t i = 0; i < m.m_count; ++i)
            line += " " + std::to_string(m.m_elements[i].kind) + "/" + std::to_string(m.m_elements[i].mode) + "/" +
                    std::to_string(m.m_elements[i].capacity);
        Log(line);
    }
    void OnAckEnd(const CAckEnd& m) override { Log("AckEnd " + std::to_string(m.m_result)); }
    void OnAckBegin(const CAckBegin& m) override { Log("AckBegin " + std::to_string(m.m_result)); }

    void Log(const std::string& line) { m_log.push_back(line); }
    std::vector<std::string> m_log;
};

// The 6 and the 1 are the protocol id and version, which frames carry in their second and third
// words.
struct UIMessagesTest : CFamilyMessagesTest<CRecorder, 256, 6, 1>
{

    CRecorder& ui = recorder;
};
} // namespace

TEST_F(UIMessagesTest, EveryMessageIsWrittenWithItsExactBytes)
{
    // A case holds a name, a writer, the message code and the body without header or trailer.
    // Numbers are big-endian, so a result of 5 ends in 5 and -1 becomes four 0xFF bytes.
    const SWriteCase cases[] = {
        {"ReqBegin", Make<CReqBegin>([](auto&) {}), 0, {}},
        {"AckBegin", Make<CAckBegin>([](auto& m) { m.m_result = 5; }), 1, {0, 0, 0, 5}},
        {"ReqEnd", Make<CReqEnd>([](auto&) {}), 2, {}},
        {"AckEnd", Make<CAckEnd>([](auto& m) { m.m_result = -1; }), 3, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"QryInfo", Make<CQryInfo>([](auto&) {}), 4, {}},
        {"RpyInfo",
         Make<CRpyInfo>(
             [](auto& m)
             {
                 m.m_result = 0;
                 m.m_count = 2;
                 // An element takes three bytes, so this body is 4 for the result + 1 for the
                 // count + 2 x 3 = 11 bytes.
                 m.m_elements[0] = {1, 2, 16};
                 m.m_elements[1] = {3, 0, 40};
             }),
         5,
         {0, 0, 0, 0, 2, 1, 2, 16, 3, 0, 40}},
        {"ReqText",
         Make<CReqText>(
             [](auto& m)
             {
                 m.m_element = 1;
                 m.m_text = "Hi";
             }),
         6,
         {1, 0, 0, 0, 0, 0, 2, 'H', 'i'}},
        {"ReqProgress",
         Make<CReqProgress>(
             [](auto& m)
             {
                 m.m_element = 0;
                 m.m_flag = 1;
                 m.m_value = 40;
             }),
         7,
         {0, 1, 0, 40}},
    };
    ExpectWrites(cases);
    // Two frames spelt out whole, trailer included.
    CReqBegin begin(&ui);
    // The first word counts the whole frame, itself and the two-byte trailer included: 16 + 2 = 18
    // = 0x12. The four-byte body below makes it 22 = 0x16.
    EXPECT_EQ(Write(begin), (FrameBytes{0, 0, 0, 0x12, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0x06, 0xA1}));
    CReqProgress progress(&ui);
    progress.m_flag = 1;
    progress.m_value = 40;
    EXPECT_EQ(Write(progress),
              (FrameBytes{0, 0, 0, 0x16, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 7, 0, 1, 0, 0x28, 0x1B, 0x33}));
}

TEST_F(UIMessagesTest, EveryMessageIsReadFromTheWire)
{
    // Results are read as signed, so 0xFFFFFFFE arrives as -2. Text bytes are decoded before
    // logging, so 0xE9 0x80 comes out as five bytes of UTF-8.
    const SReadCase cases[] = {
        {0, {}, "ReqBegin"},
        {1, {0, 0, 0, 0}, "AckBegin 0"},
        {1, {0, 0, 0, 5}, "AckBegin 5"},
        {2, {}, "ReqEnd"},
        {3, {0xFF, 0xFF, 0xFF, 0xFE}, "AckEnd -2"},
        {4, {}, "QryInfo"},
        {5, {0, 0, 0, 0, 1, 7, 2, 24}, "RpyInfo 0 1 7/2/24"},
        {5, {0, 0, 0, 3, 0}, "RpyInfo 3 0"},
        {6, {2, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}, "ReqText 2 abc"},
        {6, {0, 0, 0, 0, 0, 0, 2, 0xE9, 0x80}, "ReqText 0 \xC3\xA9\xE2\x82\xAC"}, // Windows-1252
        {7, {1, 0, 0, 99}, "ReqProgress 1 0 99"},
    };
    ExpectReads(cases);
}

TEST_F(UIMessagesTest, AnInfoReplyKeepsAtMostEightElements)
{
    // Twelve elements are announced and present; the surplus four must be dropped without making
    // the frame bad.
    FrameBytes twelve{0, 0, 0, 0, 12};
    for (uint8_t i = 0; i < 12; ++i)
        twelve.insert(twelve.end(), {i, 0, static_cast<uint8_t>(10 + i)});
    const std::string eight = "RpyInfo 0 8 0/0/10 1/0/11 2/0/12 3/0/13 4/0/14 5/0/15 6/0/16 7/0/17";
    ASSERT_EQ(port.Deliver(Frame(5, twelve)), 0);
    // Only the eight kept elements need to be there.
    twelve.resize(5 + 8 * 3);
    ASSERT_EQ(port.Deliver(Frame(5, twelve)), 0);
    EXPECT_EQ(ui.m_log, (std::vector<std::string>{eight, eight}));

    CRpyInfo tooMany(&ui);
    tooMany.m_result = 0;
    tooMany.m_count = 12;
    EXPECT_EQ(Write(tooMany).size(), 18u + 5 + 8 * 3) << "the count written matches the elements written";
    // The count byte follows 16 header bytes and the four-byte result. It must say 8, not the 12
    // that was set, or a reader would look for elements that were never written.
    EXPECT_EQ(Write(tooMany)[16 + 4], 8);
}

TEST_F(UIMessagesTest, TextsAreCutToThirtyThreeBytesAndReadBackToThirtyTwo)
{
    const std::string forty(40, 'x');
    CReqText text(&ui);
    text.m_text = forty;
    // One frame shows both limits: writing keeps 33 of the forty characters and announces 33, and
    // reading it back keeps 32.
    const FrameBytes frame = Write(text);
    EXPECT_EQ(frame, Frame(6, Join({{0, 0, 0}, Be32(33), FrameBytes(33, 'x')})));
    ASSERT_EQ(port.Deliver(frame), 0);
    EXPECT_EQ(ui.m_log, std::vector<std::string>{"ReqText 0 " + std::string(32, 'x')});

    text.m_text = "0123456789";
    const std::string digits = "0123456789";
    EXPECT_EQ(Write(text), Frame(6, Join({{0, 0, 0}, Be32(10), FrameBytes(digits.begin(), digits.end())})));
}

TEST_F(UIMessagesTest, ShortAndLyingFramesAreBadFramesAndReachNoHandler)
{
    // Twelve announced elements still need eight present, so seven (21 bytes) fall short. A length
    // of 0xFFFFFFF0 would wrap round if it were added to an offset in 32 bits, so it must be
    // refused by its size.
    const SBadCase cases[] = {
        {"acknowledgement in three bytes", 1, {0, 0, 0}},
        {"end acknowledgement without result", 3, {}},
        {"info reply without count", 5, {0, 0, 0, 0}},
        {"info reply announcing three elements with two", 5, {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2}},
        {"info reply announcing twelve elements with seven", 5, Join({{0, 0, 0, 0, 12}, FrameBytes(21, 1)})},
        {"text whose length passes the frame", 6, Join({{0, 0, 0}, Be32(100), {'a', 'b'}})},
        {"text length near 4 GiB", 6, Join({{0, 0, 0}, Be32(0xFFFFFFF0u), {'a'}})},
        {"text without its length", 6, {0, 0, 0, 0}},
        {"progress in three bytes", 7, {0, 1, 0}},
    };
    ExpectBadFrames(cases);
}

TEST_F(UIMessagesTest, OtherVersionsAndUnknownCodesAreIgnored)
{
    // The last argument of Frame sets the version, here one below and one above the supported 1.
    // Deliver still returns 0, so such frames are dropped quietly and not reported as bad.
    EXPECT_EQ(port.Deliver(Frame(1, {0, 0, 0, 0}, 0)), 0);
    EXPECT_EQ(port.Deliver(Frame(1, {0, 0, 0, 0}, 2)), 0);
    EXPECT_EQ(port.Deliver(Frame(8, {0, 0, 0, 0})), 0);
    EXPECT_EQ(port.Deliver(Frame(0xFFFFFFFF, {})), 0);
    EXPECT_TRUE(ui.m_log.empty());
    EXPECT_EQ(ui.GetProtocolId(), 6);
    EXPECT_EQ(ui.GetVersion(), 1);
}
