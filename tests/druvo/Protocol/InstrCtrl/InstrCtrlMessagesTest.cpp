/*
 * Checks the instrument-control messages in both directions, byte for byte. For writing, a message
 * object is filled in and its frame is compared with a payload spelled out by hand; for reading, a
 * frame is delivered to the port and the recorder turns the message it receives into a line of
 * text that the test compares. The remaining tests cover default field values, the length limits
 * of names, payloads that are too short, and frames with another version or an unknown code. The
 * recorder's log is the state they share, and an empty log is the proof that no handler ran.
 */
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/InstrCtrl/InstrCtrlBase.h"

#include "../FamilyMessagesTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Druvo::Protocol::InstrCtrl;
using Druvo::Port::CBitStream;

namespace
{
// Widening to int64_t gives one printing rule for all field types used here: a signed -1 stays
// \"-1\", and a true flag becomes \"1\".
std::string N(int64_t v)
{
    return std::to_string(v);
}

// Sum of a map's values weighted by note, so that one number tells whether every value landed
// at its note.
int64_t Weighted(const NoteValues& values)
{
    // The sum needs 64 bits, since the weights of 128 notes add up to 8256 and each value may be
    // as large as an int32_t allows. The weight starts at 1 so that the value of note 0 counts as
    // well. It is cast to a signed type before multiplying, because size_t times a negative
    // int32_t would be computed as unsigned.
    int64_t sum = 0;
    for (size_t i = 0; i < values.size(); ++i)
        sum += static_cast<int64_t>(i + 1) * values[i];
    return sum;
}

// Each handler logs the message name followed by its fields in the order they have on the wire, so
// a read case can be compared with its bytes from left to right. A changed word or space here must
// be changed in the expected strings too.
class CRecorder : public CInstrCtrlBase
{
  public:
    using CInstrCtrlBase::CInstrCtrlBase;
    void OnReqStrokeEnable(const CReqStrokeEnable& m) override { Log("ReqStrokeEnable " + N(m.m_isEnabled)); }
    void OnQryGetNoteParamMap(const CQryGetNoteParamMap& m) override { Log("QryGetNoteParamMap " + N(m.m_parameter)); }
    void OnReqSetNoteParamMap(const CReqSetNoteParamMap& m) override
    {
        // The map is logged as its weighted sum, which keeps the line short enough to compare and
        // print.
        Log("ReqSetNoteParamMap " + N(m.m_parameter) + " " + N(Weighted(m.m_values)));
    }
    void OnQryGetNoteParam(const CQryGetNoteParam& m) override
    {
        Log("QryGetNoteParam " + N(m.m_note) + " " + N(m.m_parameter));
    }
    void OnReqSetNoteParam(const CReqSetNoteParam& m) override
    {
        Log("ReqSetNoteParam " + N(m.m_note) + " " + N(m.m_parameter) + " " + N(m.m_value));
    }
    void OnQryGetInstrParam(const CQryGetInstrParam& m) override { Log("QryGetInstrParam " + N(m.m_parameter)); }
    void OnReqSetInstrParam(const CReqSetInstrParam& m) override
    {
        Log("ReqSetInstrParam " + N(m.m_parameter) + " " + N(m.m_value));
    }
    void OnQryGetInstr(const CQryGetInstr&) override { Log("QryGetInstr"); }
    // The name is logged as UTF-8, so a character outside ASCII takes more bytes in the log than
    // it did in the frame.
    void OnReqSetInstr(const CReqSetInstr& m) override { Log("ReqSetInstr " + m.m_name.utf8_string()); }
    void OnAckStrokeEnable(const CAckStrokeEnable& m) override { Log("AckStrokeEnable " + N(m.m_result)); }
    void OnRpyGetNoteParamMap(const CRpyGetNoteParamMap& m) override
    {
        Log("RpyGetNoteParamMap " + N(m.m_result) + " " + N(Weighted(m.m_values)));
    }
    void OnAckSetNoteParamMap(const CAckSetNoteParamMap& m) override { Log("AckSetNoteParamMap " + N(m.m_result)); }
    void OnRpyGetNoteParam(const CRpyGetNoteParam& m) override
    {
        Log("RpyGetNoteParam " + N(m.m_result) + " " + N(m.m_value));
    }
    void OnAckSetNoteParam(const CAckSetNoteParam& m) override { Log("AckSetNoteParam " + N(m.m_result)); }
    void OnRpyGetInstrParam(const CRpyGetInstrParam& m) override
    {
        Log("RpyGetInstrParam " + N(m.m_result) + " " + N(m.m_value));
    }
    void OnAckSetInstrParam(const CAckSetInstrParam& m) override { Log("AckSetInstrParam " + N(m.m_result)); }
    void OnRpyGetInstr(const CRpyGetInstr& m) override
    {
        Log("RpyGetInstr " + N(m.m_result) + " " + m.m_name.utf8_string());
    }
    void OnAckSetInstr(const CAckSetInstr& m) override { Log("AckSetInstr " + N(m.m_result)); }
    void OnStroke(const CStroke& m) override
    {
        Log("Stroke " + N(m.m_kind) + " " + N(m.m_byte2) + " " + N(m.m_byte3) + " " + N(m.m_numbers[0]) + " " +
            N(m.m_numbers[1]) + " " + N(m.m_numbers[2]) + " " + N(m.m_numbers[3]));
    }

    void Log(const std::string& line) { m_log.push_back(line); }
    std::vector<std::string> m_log;
};

// Values 1000 + note, as 128 big-endian numbers.
FrameBytes MapBytes()
{
    FrameBytes out;
    for (uint32_t note = 0; note < 128; ++note)
    {
        // Note 0 gives 1000, which is 00 00 03 E8, and note 127 gives 1127; the whole map takes
        // 128 * 4 = 512 bytes.
        const FrameBytes v = Be32(1000 + note);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

NoteValues MapValues()
{
    // The same map as MapBytes, but as decoded values. The write test sets these and expects those
    // bytes, so the two functions must change together.
    NoteValues values{};
    for (size_t note = 0; note < values.size(); ++note)
        values[note] = static_cast<int32_t>(1000 + note);
    return values;
}

// The 10 and 2 are the protocol id and version that the last test reads back from the recorder.
struct InstrCtrlMessagesTest : CFamilyMessagesTest<CRecorder, 1024, 10, 2>
{

    CRecorder& ic = recorder;
};
} // namespace

TEST_F(InstrCtrlMessagesTest, EveryMessageIsWrittenWithItsExactBytes)
{
    // Each case holds a label, a function that builds and writes the message, the message code and
    // the expected payload without the frame around it. Numbers are big-endian, so the value 300
    // appears as 0, 0, 1, 0x2C. An answer has the code of its request plus one, as with 8 and 9.
    // Cases that leave m_parameter alone, such as QryGetNoteParam, expect its default of 2.
    const SWriteCase cases[] = {
        {"ReqSetInstr",
         Make<CReqSetInstr>([](auto& m) { m.m_name = "Organ"; }),
         0,
         {0, 0, 0, 5, 'O', 'r', 'g', 'a', 'n'}},
        {"AckSetInstr", Make<CAckSetInstr>([](auto& m) { m.m_result = 0; }), 1, {0}},
        {"QryGetInstr", Make<CQryGetInstr>([](auto&) {}), 2, {}},
        {"RpyGetInstr",
         Make<CRpyGetInstr>([](auto& m) { m.m_result = 0, m.m_name = "EP"; }),
         3,
         {0, 0, 0, 0, 2, 'E', 'P'}},
        {"ReqSetInstrParam",
         Make<CReqSetInstrParam>([](auto& m) { m.m_parameter = 9, m.m_value = -1; }),
         4,
         {9, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"AckSetInstrParam", Make<CAckSetInstrParam>([](auto& m) { m.m_result = 1; }), 5, {1}},
        {"QryGetInstrParam", Make<CQryGetInstrParam>([](auto& m) { m.m_parameter = 9; }), 6, {9}},
        {"RpyGetInstrParam",
         Make<CRpyGetInstrParam>([](auto& m) { m.m_result = 0, m.m_value = 0x01020304; }),
         7,
         {0, 1, 2, 3, 4}},
        {"ReqSetNoteParam",
         Make<CReqSetNoteParam>([](auto& m) { m.m_note = 60, m.m_parameter = 4, m.m_value = 300; }),
         8,
         {60, 4, 0, 0, 1, 0x2C}},
        {"AckSetNoteParam", Make<CAckSetNoteParam>([](auto& m) { m.m_result = 0; }), 9, {0}},
        {"QryGetNoteParam", Make<CQryGetNoteParam>([](auto& m) { m.m_note = 127; }), 10, {127, 2}},
        {"RpyGetNoteParam",
         Make<CRpyGetNoteParam>([](auto& m) { m.m_result = 0, m.m_value = 7; }),
         11,
         {0, 0, 0, 0, 7}},
        {"ReqSetNoteParamMap", Make<CReqSetNoteParamMap>([](auto& m) { m.m_values = MapValues(); }), 12,
         Join({{2}, MapBytes()})},
        {"AckSetNoteParamMap", Make<CAckSetNoteParamMap>([](auto& m) { m.m_result = 0; }), 13, {0}},
        {"QryGetNoteParamMap", Make<CQryGetNoteParamMap>([](auto& m) { m.m_parameter = 5; }), 14, {5}},
        {"RpyGetNoteParamMap", Make<CRpyGetNoteParamMap>([](auto& m) { m.m_result = 0, m.m_values = MapValues(); }), 15,
         Join({{0}, MapBytes()})},
        {"ReqStrokeEnable", Make<CReqStrokeEnable>([](auto& m) { m.m_isEnabled = true; }), 16, {1}},
        {"AckStrokeEnable", Make<CAckStrokeEnable>([](auto& m) { m.m_result = 4; }), 17, {4}},
        {"Stroke",
         Make<CStroke>(
             [](auto& m) {
                 m.m_kind = 1, m.m_byte2 = 2, m.m_byte3 = 60, m.m_numbers = {1234, 0, -1, 7};
             }),
         256, Join({{1, 2, 60}, Be32(1234), Be32(0), Be32(0xFFFFFFFF), Be32(7)})},
    };
    ExpectWrites(cases);
    // One complete frame is spelled out, so that the parts around the payload are checked against
    // literal bytes as well. The length 0x13 is 19: four numbers of four bytes (length, protocol
    // id 10, version 2, code 16), one payload byte and a two-byte CRC.
    CReqStrokeEnable on(&ic);
    on.m_isEnabled = true;
    EXPECT_EQ(Write(on), (FrameBytes{0, 0, 0, 0x13, 0, 0, 0, 0x0A, 0, 0, 0, 2, 0, 0, 0, 0x10, 1, 0x80, 0x6B}));
}

TEST_F(InstrCtrlMessagesTest, DefaultsAreResultThreeAndNoteParameterTwo)
{
    // Nothing is set on these messages, so the bytes show the initial field values. An empty name
    // still takes four bytes for its zero length, and an untouched map is written in full as 512
    // zero bytes.
    EXPECT_EQ(Make<CAckStrokeEnable>([](auto&) {})(), Frame(17, {3}));
    EXPECT_EQ(Make<CRpyGetInstr>([](auto&) {})(), Frame(3, {3, 0, 0, 0, 0}));
    EXPECT_EQ(Make<CRpyGetNoteParam>([](auto&) {})(), Frame(11, {3, 0, 0, 0, 0}));
    EXPECT_EQ(Make<CReqSetNoteParam>([](auto&) {})(), Frame(8, {0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(Make<CQryGetNoteParamMap>([](auto&) {})(), Frame(14, {2}));
    EXPECT_EQ(Make<CReqSetNoteParamMap>([](auto&) {})(), Frame(12, Join({{2}, FrameBytes(512, 0)})));
}

TEST_F(InstrCtrlMessagesTest, EveryMessageIsReadFromTheWire)
{
    // For the values 1000 to 1127 this is 8955008.
    const std::string weighted = N(Weighted(MapValues()));
    // Some inputs are picked for their conversion: the name byte 0xC9 becomes the character that
    // UTF-8 writes as C3 89, 0x80 followed by three zeros must come out as the negative int32_t
    // limit, and the switch byte 0x11 counts as plain true.
    const SReadCase cases[] = {
        {0, {0, 0, 0, 5, 'O', 'r', 'g', 'a', 'n'}, "ReqSetInstr Organ"},
        {1, {0}, "AckSetInstr 0"},
        {2, {}, "QryGetInstr"},
        {3, {0, 0, 0, 0, 2, 'E', 0xC9}, "RpyGetInstr 0 E\xC3\x89"},
        {4, {9, 0xFF, 0xFF, 0xFF, 0xFE}, "ReqSetInstrParam 9 -2"},
        {5, {2}, "AckSetInstrParam 2"},
        {6, {9}, "QryGetInstrParam 9"},
        {7, {0, 0, 0, 1, 0}, "RpyGetInstrParam 0 256"},
        {8, {60, 4, 0, 0, 0, 5}, "ReqSetNoteParam 60 4 5"},
        {9, {0}, "AckSetNoteParam 0"},
        {10, {61, 3}, "QryGetNoteParam 61 3"},
        {11, {0, 0x80, 0, 0, 0}, "RpyGetNoteParam 0 -2147483648"},
        {12, Join({{7}, MapBytes()}), "ReqSetNoteParamMap 7 " + weighted},
        {13, {1}, "AckSetNoteParamMap 1"},
        {14, {7}, "QryGetNoteParamMap 7"},
        {15, Join({{0}, MapBytes()}), "RpyGetNoteParamMap 0 " + weighted},
        {16, {0x11}, "ReqStrokeEnable 1"},
        {16, {0}, "ReqStrokeEnable 0"},
        {17, {4}, "AckStrokeEnable 4"},
        {256, Join({{7, 0, 60}, Be32(1234), Be32(1), Be32(2), Be32(3)}), "Stroke 7 0 60 1234 1 2 3"},
    };
    ExpectReads(cases);
}

TEST_F(InstrCtrlMessagesTest, NamesAreCutToSixtyFiveBytesAndReadBackToSixtyFour)
{
    // The writer and the reader have different limits. Of 70 characters, 65 are written and the
    // length field says 65 too; the reader then keeps 64 of them and still accepts the frame.
    CReqSetInstr set(&ic);
    set.m_name = std::string(70, 'n');
    const FrameBytes frame = Write(set);
    EXPECT_EQ(frame, Frame(0, Join({Be32(65), FrameBytes(65, 'n')})));
    ASSERT_EQ(port.Deliver(frame), 0);
    EXPECT_EQ(ic.m_log, std::vector<std::string>{"ReqSetInstr " + std::string(64, 'n')});
}

TEST_F(InstrCtrlMessagesTest, ShortAndLyingFramesAreBadFramesAndReachNoHandler)
{
    // Each payload ends before its fields do: 127 values are 508 bytes where 512 are needed, and a
    // stroke with three numbers has 15 bytes instead of 19. A declared name length counts in full
    // even though only 64 characters would be kept. The length 0xFFFFFFFF would wrap around in 32
    // bits if an offset were added to it before the comparison.
    const SBadCase cases[] = {
        {"name whose length passes the frame", 0, Join({Be32(65), FrameBytes(10, 'n')})},
        {"name length near 4 GiB", 3, Join({{0}, Be32(0xFFFFFFFFu), {'n'}})},
        {"reply without its name length", 3, {0, 0, 0}},
        {"acknowledgement without result", 1, {}},
        {"parameter reply in four bytes", 7, {0, 0, 0, 1}},
        {"note parameter without its parameter", 10, {60}},
        {"map of 127 values", 15, Join({{0}, FrameBytes(127 * 4, 0)})},
        {"map request one byte short", 12, Join({{2}, FrameBytes(511, 0)})},
        {"stroke with three numbers", 256, Join({{1, 0, 60}, FrameBytes(12, 0)})},
        {"stroke switch without its byte", 16, {}},
    };
    ExpectBadFrames(cases);
}

TEST_F(InstrCtrlMessagesTest, OtherVersionsAndUnknownCodesAreIgnored)
{
    // The third argument of Frame is the version; 1 and 3 lie on either side of the supported 2.
    // Payload and code are valid, so the version alone must keep the message from the handler, and
    // Deliver still returns 0.
    EXPECT_EQ(port.Deliver(Frame(17, {0}, 1)), 0);
    EXPECT_EQ(port.Deliver(Frame(17, {0}, 3)), 0);
    // These codes sit at the edges of the known ones: 18 follows the last of the low range, 255
    // and 257 surround the stroke's 256, and 0x80000000 has only the top bit set.
    for (uint32_t code : {18u, 255u, 257u, 0x80000000u})
        EXPECT_EQ(port.Deliver(Frame(code, {0})), 0);
    EXPECT_TRUE(ic.m_log.empty());
    EXPECT_EQ(ic.GetProtocolId(), 10);
    EXPECT_EQ(ic.GetVersion(), 2);
}
