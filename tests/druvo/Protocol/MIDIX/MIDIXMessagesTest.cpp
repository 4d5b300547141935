/*
 * Checks that the note-event messages, codes 0 to 7 of protocol 13, are written and read with
 * exact bytes. Outgoing messages are built by the fixture's helpers and compared with literal
 * payloads, while incoming frames pass through the port to a recorder whose text lines are
 * compared. Short payloads, another version and unknown codes must leave that recorder's log
 * empty.
 */
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/MIDIX/MIDIXBase.h"

#include "../FamilyMessagesTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Druvo::Protocol::MIDIX;
using Druvo::Port::CBitStream;

namespace
{
// Taking the common base lets the note events and the note requests share one format; the caller
// adds the message name that tells them apart.
std::string Numbers(const CNoteBase& m)
{
    return std::to_string(m.m_value1) + " " + std::to_string(m.m_value2) + " " + std::to_string(m.m_value3);
}

class CRecorder : public CMIDIXBase
{
  public:
    using CMIDIXBase::CMIDIXBase;
    void OnReqNoteOff(const CReqNoteOff& m) override { Log("ReqNoteOff " + Numbers(m)); }
    void OnReqNoteOn(const CReqNoteOn& m) override { Log("ReqNoteOn " + Numbers(m)); }
    void OnReqUpstreamEnable(const CReqUpstreamEnable& m) override
    {
        // The flag is logged as a word, so different non-zero bytes on the wire give the same
        // line.
        Log(std::string("ReqUpstreamEnable ") + (m.m_isEnabled ? "on" : "off"));
    }
    void OnAckNoteOff(const CAckNoteOff& m) override { Log("AckNoteOff " + std::to_string(m.m_result)); }
    void OnAckNoteOn(const CAckNoteOn& m) override { Log("AckNoteOn " + std::to_string(m.m_result)); }
    void OnAckUpstreamEnable(const CAckUpstreamEnable& m) override
    {
        Log("AckUpstreamEnable " + std::to_string(m.m_result));
    }
    void OnNoteOn(const CNoteOn& m) override { Log("NoteOn " + Numbers(m)); }
    void OnNoteOff(const CNoteOff& m) override { Log("NoteOff " + Numbers(m)); }

    void Log(const std::string& line) { m_log.push_back(line); }
    std::vector<std::string> m_log;
};

struct MIDIXMessagesTest : CFamilyMessagesTest<CRecorder, 128, 13, 0>
{
    // T has to be named at the call, since it cannot be deduced from the three numbers. The
    // message is built on the recorder, which supplies the protocol it is written for.
    template <class T> FrameBytes Note(int32_t a, int32_t b, int32_t c)
    {
        T m(&midix);
        m.m_value1 = a, m.m_value2 = b, m.m_value3 = c;
        return Write(m);
    }
    template <class T> FrameBytes Ack(int32_t result)
    {
        T m(&midix);
        m.m_result = result;
        return Write(m);
    }

    CRecorder& midix = recorder;
};
} // namespace

TEST_F(MIDIXMessagesTest, EveryMessageIsWrittenWithItsExactBytes)
{
    const FrameBytes notes{0, 0, 0, 1, 0, 0, 0, 60, 0, 0, 0, 100};
    // All numbers take four big-endian bytes and are signed: a result of 258 is 0, 0, 1, 2 and -1
    // is four times 0xFF. The second case sets nothing and so also pins the switch's default to
    // off.
    const SWriteCase cases[] = {
        {"ReqUpstreamEnable on", Make<CReqUpstreamEnable>([](auto& m) { m.m_isEnabled = true; }), 0, {1}},
        {"ReqUpstreamEnable off", Make<CReqUpstreamEnable>([](auto&) {}), 0, {0}},
        {"AckUpstreamEnable", [&] { return Ack<CAckUpstreamEnable>(258); }, 1, {0, 0, 1, 2}},
        {"NoteOn", [&] { return Note<CNoteOn>(1, 60, 100); }, 2, notes},
        {"ReqNoteOn", [&] { return Note<CReqNoteOn>(1, 60, 100); }, 3, notes},
        {"AckNoteOn", [&] { return Ack<CAckNoteOn>(-1); }, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"NoteOff", [&] { return Note<CNoteOff>(1, 60, 100); }, 5, notes},
        {"ReqNoteOff",
         [&] { return Note<CReqNoteOff>(-2, 0x01020304, 0); },
         6,
         {0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0, 0}},
        {"AckNoteOff", [&] { return Ack<CAckNoteOff>(0); }, 7, {0, 0, 0, 0}},
    };
    ExpectWrites(cases);
    CReqUpstreamEnable on(&midix);
    on.m_isEnabled = true;
    // The whole frame as literal bytes: length 0x13 for 18 bytes of frame plus one of payload,
    // then protocol 0x0D, version 0, code 0, the switch byte and the CRC.
    EXPECT_EQ(Write(on), (FrameBytes{0, 0, 0, 0x13, 0, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x14, 0xA2}));
}

TEST_F(MIDIXMessagesTest, EveryMessageIsReadFromTheWire)
{
    const FrameBytes notes{0, 0, 0, 1, 0, 0, 0, 60, 0, 0, 0, 100};
    const SReadCase cases[] = {
        {0, {1}, "ReqUpstreamEnable on"},         {0, {0}, "ReqUpstreamEnable off"},
        {0, {0x80}, "ReqUpstreamEnable on"}, // any non-zero byte
        {1, {0, 0, 0, 3}, "AckUpstreamEnable 3"}, {2, notes, "NoteOn 1 60 100"},
        {3, notes, "ReqNoteOn 1 60 100"},         {4, {0xFF, 0xFF, 0xFF, 0xFF}, "AckNoteOn -1"},
        {5, notes, "NoteOff 1 60 100"},           {6, notes, "ReqNoteOff 1 60 100"},
        {7, {0, 0, 0, 0}, "AckNoteOff 0"},
    };
    ExpectReads(cases);
}

TEST_F(MIDIXMessagesTest, ShortFramesAreBadFramesAndReachNoHandler)
{
    // A note needs 12 bytes, so both 8 and 11 are too few; the latter ends in the middle of the
    // third number.
    const SBadCase cases[] = {
        {"upstream switch without its byte", 0, {}},
        {"acknowledgement in two bytes", 1, {0, 0}},
        {"note on with two numbers", 2, {0, 0, 0, 1, 0, 0, 0, 60}},
        {"note off with eleven bytes", 5, FrameBytes(11, 0)},
        {"note acknowledgement without result", 7, {}},
    };
    ExpectBadFrames(cases);
}

TEST_F(MIDIXMessagesTest, OtherVersionsAndUnknownCodesAreIgnored)
{
    // The payload is a valid note-on, so only the version 1 can be the reason that nothing is
    // logged.
    EXPECT_EQ(port.Deliver(Frame(2, {0, 0, 0, 1, 0, 0, 0, 60, 0, 0, 0, 100}, 1)), 0);
    // Code 8 is the first one after the known range.
    EXPECT_EQ(port.Deliver(Frame(8, {0, 0, 0, 0})), 0);
    EXPECT_EQ(port.Deliver(Frame(256, {})), 0);
    EXPECT_TRUE(midix.m_log.empty());
    EXPECT_EQ(midix.GetProtocolId(), 13);
    EXPECT_EQ(midix.GetVersion(), 0);
}
