// Every file-transfer message's bytes, written from the wire layout, at the protocol versions on both
// sides of each change; each case is also read back and written again.
#include "druvo/Port/BitStream.h"
#include "druvo/Protocol/FileTransfer/FileTransferBase.h"

#include "KeepEveryMessage.h"

#include "common/DruvoTestPort.h"
#include "common/FamilyFrame.h"

#include "Common/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace Druvo::Protocol::FileTransfer;
using Druvo::Port::CBitStream;
using Bytes = std::vector<uint8_t>;

namespace
{
// Keeps the hex digits and skips everything else, so payloads can be spaced by field. Digits are
// then taken in pairs, and an odd one at the end is dropped: "0A 1" gives the single byte 0x0A.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Upper case without spaces, the high half of each byte first, so 0x5A becomes "5A". The tests
// compare these strings instead of the byte vectors, which makes a mismatch readable in the
// failure output.
std::string ToHex(const Bytes& bytes)
{
    std::ostringstream out;
    for (uint8_t b : bytes)
        out << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15];
    return out.str();
}

// A frame of protocol 12. The version is an argument because the same code has a different payload
// at different versions.
Bytes Frame(uint32_t version, uint32_t code, const Bytes& payload)
{
    return FamilyFrame(12, version, code, payload);
}

// Keeps every message it is handed, written again at the version it arrived with.
class CRecorder : public CKeepEveryMessage<CRecorder>
{
  public:
    using CKeepEveryMessage::CKeepEveryMessage;

    // Runs for each message that gets through the reader. Writing it again from the decoded fields
    // turns a misread field into a byte difference, so the big table test needs no field-by-field
    // checks for its 63 message types.
    template <class T> void Keep(const T& m)
    {
        T copy(m);
        // The writers take the version from the protocol, not from the message, so the version of
        // the arriving frame is put in place for the Write below. The old one is restored
        // afterwards; without that, a delivery would change the version at which the test's next
        // message is written.
        const int version = m_version;
        m_version = m.GetHeader().version;
        Bytes buffer(0x4000, 0);
        // The stream is sized in bits, hence the factor of 8.
        CBitStream stream(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
        const int length = copy.Write(stream);
        m_version = version;
        // Write returns the number of bytes used, or a negative value on failure. A failure leaves
        // an empty buffer here, which then shows up as a mismatch with the expected frame.
        buffer.resize(length < 0 ? 0 : static_cast<size_t>(length));
        m_rewritten.push_back(buffer);
        m_codes.push_back(m.GetCode());
        // A copy of the full type T behind a base pointer, so a test can look at the message after
        // Deliver has returned and get its type back with dynamic_cast.
        m_last = std::make_shared<T>(m);
    }

    // This list and m_codes grow together, one element for each message. Neither is emptied here,
    // so a test that counts the messages of one delivery has to clear them first. m_last holds on
    // to the previous message when a delivery reaches no handler.
    std::vector<Bytes> m_rewritten;
    std::vector<int> m_codes;
    std::shared_ptr<CMessage> m_last;
};

// Writes at the version the recorder is set to at this moment, so SetVersion has to come before
// the call. A failed write is reported by the expectation and returned as an empty buffer instead
// of ending the test.
Bytes Write(CMessage& message)
{
    Bytes buffer(0x4000, 0);
    CBitStream stream(buffer.data(), static_cast<uint32_t>(buffer.size() * 8));
    const int length = message.Write(stream);
    EXPECT_GT(length, 0);
    buffer.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return buffer;
}

// The first argument is the byte as it stands on the wire: 1 alone means present, and any other
// value gives false, just as the reader is expected to treat it.
SDependency Dependency(uint8_t present, uint32_t kind, uint32_t partition, uint32_t id, const char* name)
{
    SDependency d;
    d.m_present = present == 1;
    d.m_kind = kind;
    d.m_partition = partition;
    d.m_id = id;
    // At most all but the last byte of the field is filled, and strncpy pads a shorter name with
    // zeros, so "Pad" is terminated within the copied part.
    std::strncpy(d.m_name, name, sizeof d.m_name - 1);
    // Set for every entry whatever the version; these are the three numbers that the extras string
    // in Cases spells out, and they appear in the bytes from version 9 on.
    d.m_extra[0] = 7;
    d.m_extra[1] = 8;
    d.m_extra[2] = 9;
    return d;
}

// The entry behind all partition-list cases. Its four values are 0x1000, 0x40, 0x200 and 0x1F on
// the wire. All thirteen flags are set here, odd indices true, and the version decides how many
// are written: ten at 4, twelve at 5 to 9, thirteen at 10.
SPartitionEntry Partition()
{
    SPartitionEntry e;
    e.m_name = "Piano";
    e.m_values[0] = 4096;
    e.m_values[1] = 64;
    e.m_values[2] = 512;
    e.m_values[3] = 31;
    for (int i = 0; i < 13; ++i)
        e.m_flags[i] = (i % 2) == 1;
    return e;
}

// One row of the table: a message and the payload it must produce at one version. The payload
// leaves out header and CRC, which the test adds with Frame.
struct SCase
{
    const char* name;
    int version;
    int code;
    // A factory rather than a finished message, because a message is built on the recorder of the
    // running test, which does not exist yet when the table is described.
    std::function<std::unique_ptr<CMessage>(CRecorder*)> make;
    const char* payload; // hex, as the wire layout gives it
};

template <class T> std::unique_ptr<CMessage> Make(CRecorder* p, const std::function<void(T&)>& fill = {})
{
    auto m = std::make_unique<T>(p);
    // An empty function means that the message keeps its defaults; calling it unchecked would
    // throw.
    if (fill)
        fill(*m);
    return m;
}

// Fills bank and location of a file message.
template <class T>
std::function<std::unique_ptr<CMessage>(CRecorder*)> File(int32_t result, int32_t bank, int32_t location,
                                                          std::function<void(T&)> more = {})
{
    // Everything is captured by value, since the factory is called long after the arguments of
    // File are gone.
    return [=](CRecorder* p)
    {
        return Make<T>(p,
                       [=](T& m)
                       {
                           // Only types derived from CRpyFile are given the result; the branch is
                           // dropped at compile time for the others. The first argument of File
                           // therefore has no effect on requests, whose rows simply pass 0.
                           if constexpr (std::is_base_of_v<CRpyFile, T>)
                               m.m_result = result;
                           m.m_bank = bank;
                           m.m_location = location;
                           // Runs last, so a row can add fields or replace the bank and location
                           // just set.
                           if (more)
                               more(m);
                       });
    };
}

// For messages that are not about one file, or that a row fills entirely by itself; no bank or
// location is touched.
template <class T> std::function<std::unique_ptr<CMessage>(CRecorder*)> Plain(std::function<void(T&)> fill = {})
{
    return [=](CRecorder* p) { return Make<T>(p, fill); };
}

// Static storage keeps these bytes alive after the fill function has returned, up to the later
// Write. The rows set m_length separately, so it has to be changed together with the array: 3 here
// and 2 for ReadData.
const uint8_t WriteData[] = {0xAA, 0xBB, 0xCC};
const uint8_t ReadData[] = {0x01, 0x02};

// Builds the table, in order of message code. A layout that changes with the version has rows on
// both sides of the change, so a new change needs a row for the last old version and one for the
// first new version. The payloads are written out by hand and not computed from the messages,
// which makes them an independent check of the writers.
std::vector<SCase> Cases()
{
    // Partition entry: name "Piano", 4096, 64, 512, 31, then flags 1..n alternating 0, 1.
    const std::string entry = "00000005 5069616E6F 00001000 00000040 00000200 0000001F ";
    // A dependency entry: present 1, kind 0, partition 2, id 3, name "Pad".
    const std::string dep = "01 00000000 00000002 00000003 00000003 506164 ";
    const std::string extras = "00000007 00000008 00000009 ";
    static std::vector<std::string> keep;
    auto s = [](const std::string& text)
    {
        keep.push_back(text);
        return keep.back().c_str();
    };
    // Messages written at more than one version.
    const auto partList = Plain<CRpyPartList>(
        [](CRpyPartList& m)
        {
            m.m_result = 0;
            m.m_entries = {Partition()};
        });
    // Fills every field at every version, so the rows show what the writer leaves out: the status
    // 3 is missing at version 3 and present from 4, and the extra number 5 appears at version 10
    // but not at 9.
    const auto fileInfo = File<CRpyFileInfo>(0, 1, 2,
                                             [](CRpyFileInfo& m)
                                             {
                                                 m.m_size = 300;
                                                 m.m_type = 0x76736D70;
                                                 m.m_version = 512;
                                                 m.m_time = 1000000000;
                                                 m.m_category = 4;
                                                 m.m_name = "Str";
                                                 m.m_attribute = 4;
                                                 m.m_status = 3;
                                                 m.m_extra = 5;
                                             });
    // SetList is given one entry, and the payload carries its count as a 32-bit number, 00000001,
    // ahead of that entry. The partition and bank lists use a single count byte, 01 or 02,
    // instead.
    const auto getDependency = File<CRpyFileGetDependency>(
        0, 0, 3, [](CRpyFileGetDependency& m) { m.SetList({Dependency(1, 0, 2, 3, "Pad")}); });
    const auto setDependency = File<CReqFileSetDependency>(
        0, 0, 3, [](CReqFileSetDependency& m) { m.SetList({Dependency(1, 0, 2, 3, "Pad")}); });
    std::vector<SCase> cases = {
        {"QryPartList", 3, 0, Plain<CQryPartList>(), ""},
        {"QryPartList", 10, 0, Plain<CQryPartList>(), ""},
        {"RpyPartList v4: ten flags", 4, 1, partList, s("00000000 01 " + entry + "00 01 00 01 00 01 00 01 00 01")},
        {"RpyPartList v5: twelve flags", 5, 1, partList,
         s("00000000 01 " + entry + "00 01 00 01 00 01 00 01 00 01 00 01")},
        {"RpyPartList v9: twelve flags", 9, 1, partList,
         s("00000000 01 " + entry + "00 01 00 01 00 01 00 01 00 01 00 01")},
        {"RpyPartList v10: thirteen flags", 10, 1, partList,
         s("00000000 01 " + entry + "00 01 00 01 00 01 00 01 00 01 00 01 00")},
        {"QryBankList", 10, 2, Plain<CQryBankList>([](CQryBankList& m) { m.m_partition = 2; }), "00000002"},
        {"RpyBankList", 3, 3,
         Plain<CRpyBankList>(
             [](CRpyBankList& m)
             {
                 // Each bank is a 32-bit name length, the name without a terminator and one
                 // number: "A" with 16 gives 00000001 41 00000010.
                 m.m_result = 0;
                 m.m_partition = 1;
                 m.m_entries = {{"A", 16}, {"B", 8}};
             }),
         "00000000 00000001 02 00000001 41 00000010 00000001 42 00000008"},
        {"ReqBegin", 3, 4, Plain<CReqBegin>([](CReqBegin& m) { m.m_partition = 3; }), "00000003"},
        {"AckBegin", 10, 5,
         Plain<CAckBegin>(
             [](CAckBegin& m)
             {
                 m.m_result = 2;
                 m.m_partition = 31;
             }),
         "00000002 0000001F"},
        {"ReqEnd", 10, 6, Plain<CReqEnd>(), ""},
        {"AckEnd", 3, 7, Plain<CAckEnd>([](CAckEnd& m) { m.m_result = 7; }), "00000007"},
        {"QryPartState", 10, 8, Plain<CQryPartState>([](CQryPartState& m) { m.m_partition = 1; }), "00000001"},
        {"RpyPartState", 10, 9,
         Plain<CRpyPartState>(
             [](CRpyPartState& m)
             {
                 m.m_result = 0;
                 m.m_fileCount = 5;
                 m.m_freeBlocks = 1000;
                 m.m_usedBlocks = 24;
                 m.m_deletedBlocks = 3;
                 m.m_reservedBlocks = 16;
             }),
         "00000000 00000005 000003E8 00000018 00000003 00000010"},
        {"ReqFileCreate with an unknown time", 10, 10,
         File<CReqFileCreate>(0, 1, 2,
                              [](CReqFileCreate& m)
                              {
                                  m.m_size = 100000;
                                  m.m_type = 0x76706E6F;
                                  m.m_time = 0xFFFFFFFF;
                                  m.m_category = 3;
                                  m.m_name = "Grand";
                              }),
         "00000001 00000002 000186A0 76706E6F FFFFFFFF 00000003 00000005 4772616E64"},
        {"AckFileCreate", 10, 11, File<CAckFileCreate>(0, 1, 4), "00000000 00000001 00000004"},
        {"ReqFileOpen", 10, 12, File<CReqFileOpen>(0, 1, 4), "00000001 00000004"},
        {"AckFileOpen", 10, 13, File<CAckFileOpen>(6, 1, 4), "00000006 00000001 00000004"},
        {"ReqFileClose", 10, 14, File<CReqFileClose>(0, 0, 0), "00000000 00000000"},
        {"AckFileClose", 10, 15, File<CAckFileClose>(38, 0, 7), "00000026 00000000 00000007"},
        {"ReqFileWrite", 10, 16,
         File<CReqFileWrite>(0, 0, 1,
                             [](CReqFileWrite& m)
                             {
                                 // The data follows the length directly, without padding, so these
                                 // three bytes end the payload at an odd size: four numbers of 4
                                 // bytes plus 3 are 19.
                                 m.m_offset = 16;
                                 m.m_length = 3;
                                 m.m_data = WriteData;
                             }),
         "00000000 00000001 00000010 00000003 AABBCC"},
        {"AckFileWrite", 10, 17, File<CAckFileWrite>(9, 0, 1), "00000009 00000000 00000001"},
        {"ReqFileRead", 10, 18,
         File<CReqFileRead>(0, 2, 3,
                            [](CReqFileRead& m)
                            {
                                m.m_offset = 0xBE00;
                                m.m_length = 0xBE00;
                            }),
         "00000002 00000003 0000BE00 0000BE00"},
        {"AckFileRead", 10, 19,
         File<CAckFileRead>(0, 2, 3,
                            [](CAckFileRead& m)
                            {
                                m.m_offset = 4;
                                m.m_length = 2;
                                m.m_data = ReadData;
                            }),
         "00000000 00000002 00000003 00000004 00000002 0102"},
        {"ReqFileDelete", 10, 20, File<CReqFileDelete>(0, 5, 6), "00000005 00000006"},
        {"AckFileDelete", 10, 21, File<CAckFileDelete>(1, 5, 6), "00000001 00000005 00000006"},
        {"ReqFileCopy", 10, 22,
         File<CReqFileCopy>(0, 1, 2,
                            [](CReqFileCopy& m)
                            {
                                m.m_targetBank = 3;
                                // Locations are signed, and -1 travels as FFFFFFFF; the same
                                // pattern appears in the row that iterates from the start of a
                                // bank.
                                m.m_targetLocation = -1;
                            }),
         "00000001 00000002 00000003 FFFFFFFF"},
        {"AckFileCopy", 10, 23,
         File<CAckFileCopy>(0, 1, 2,
                            [](CAckFileCopy& m)
                            {
                                m.m_targetBank = 3;
                                m.m_targetLocation = 4;
                            }),
         "00000000 00000001 00000002 00000003 00000004"},
        {"ReqFileMove", 10, 24,
         File<CReqFileMove>(0, 1, 2,
                            [](CReqFileMove& m)
                            {
                                m.m_targetBank = 3;
                                m.m_targetLocation = 4;
                            }),
         "00000001 00000002 00000003 00000004"},
        {"AckFileMove", 10, 25,
         File<CAckFileMove>(13, 1, 2,
                            [](CAckFileMove& m)
                            {
                                m.m_targetBank = 3;
                                m.m_targetLocation = 4;
                            }),
         "0000000D 00000001 00000002 00000003 00000004"},
        {"ReqFileSwap", 10, 26,
         File<CReqFileSwap>(0, 1, 2,
                            [](CReqFileSwap& m)
                            {
                                m.m_otherBank = 1;
                                m.m_otherLocation = 3;
                            }),
         "00000001 00000002 00000001 00000003"},
        {"AckFileSwap", 10, 27, Plain<CAckFileSwap>([](CAckFileSwap& m) { m.m_result = 14; }), "0000000E"},
        {"ReqFileRename", 10, 28, File<CReqFileRename>(0, 0, 9, [](CReqFileRename& m) { m.m_name = "Soft"; }),
         "00000000 00000009 00000004 536F6674"},
        {"AckFileRename", 10, 29, File<CAckFileRename>(20, 0, 9), "00000014 00000000 00000009"},
        {"QryFileInfo", 10, 30, File<CQryFileInfo>(0, 2, 5), "00000002 00000005"},
        {"RpyFileInfo v3: no status", 3, 31, fileInfo,
         "00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004 00000003 537472 00000004"},
        {"RpyFileInfo v4: status", 4, 31, fileInfo,
         "00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004 00000003 537472 00000004 "
         "00000003"},
        {"RpyFileInfo v9: status", 9, 31, fileInfo,
         "00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004 00000003 537472 00000004 "
         "00000003"},
        {"RpyFileInfo v10: status and one more number", 10, 31, fileInfo,
         "00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004 00000003 537472 00000004 "
         "00000003 00000005"},
        {"QryFileIterate from the start of a bank", 10, 32, File<CQryFileIterate>(0, 0, -1),
         "00000000 FFFFFFFF 00000000"},
        {"RpyFileIterate", 10, 33, File<CRpyFileIterate>(1, 0, -1), "00000001 00000000 FFFFFFFF"},
        {"ReqEraseBlock", 10, 34, Plain<CReqEraseBlock>([](CReqEraseBlock& m) { m.m_amount = 12; }), "0000000C"},
        {"AckEraseBlock", 10, 35, Plain<CAckEraseBlock>([](CAckEraseBlock& m) { m.m_result = 0; }), "00000000"},
        {"ReqEraseAll", 10, 36, Plain<CReqEraseAll>(), ""},
        {"AckEraseAll", 10, 37, Plain<CAckEraseAll>([](CAckEraseAll& m) { m.m_result = 11; }), "0000000B"},
        {"QryEraseStatus", 10, 38, Plain<CQryEraseStatus>(), ""},
        {"RpyEraseStatus", 10, 39,
         Plain<CRpyEraseStatus>(
             [](CRpyEraseStatus& m)
             {
                 m.m_result = 0;
                 m.m_requested = 100;
                 m.m_erased = 40;
                 // Sent as a full 32-bit number, unlike the partition flags, which take one byte
                 // each.
                 m.m_busy = 1;
             }),
         "00000000 00000064 00000028 00000001"},
        {"QryFileGetDependency", 10, 40, File<CQryFileGetDependency>(0, 0, 3), "00000000 00000003"},
        {"RpyFileGetDependency v8: no extra numbers", 8, 41, getDependency,
         s("00000000 00000000 00000003 00000001 " + dep)},
        {"RpyFileGetDependency v9: three extra numbers", 9, 41, getDependency,
         s("00000000 00000000 00000003 00000001 " + dep + extras)},
        {"InvalidatePart", 10, 42, Plain<CInvalidatePart>([](CInvalidatePart& m) { m.m_partition = 2; }), "00000002"},
        {"InvalidateBank", 10, 43,
         Plain<CInvalidateBank>(
             [](CInvalidateBank& m)
             {
                 m.m_partition = 2;
                 m.m_bank = 1;
             }),
         "00000002 00000001"},
        {"InvalidateFile", 10, 44,
         Plain<CInvalidateFile>(
             [](CInvalidateFile& m)
             {
                 m.m_partition = 2;
                 m.m_bank = 1;
                 m.m_location = 0;
             }),
         "00000002 00000001 00000000"},
        {"ReqInvalidateEnable defaults", 10, 45, Plain<CReqInvalidateEnable>(), "FFFFFFFF 00000001"},
        {"AckInvalidateEnable", 10, 46,
         Plain<CAckInvalidateEnable>(
             [](CAckInvalidateEnable& m)
             {
                 m.m_result = 0;
                 m.m_partition = 4;
             }),
         "00000000 00000004"},
        {"ReqFileSetFocus", 10, 47, File<CReqFileSetFocus>(0, 1, 1), "00000001 00000001"},
        {"AckFileSetFocus", 10, 48, File<CAckFileSetFocus>(0, 1, 1), "00000000 00000001 00000001"},
        {"QryFileGetFocus", 10, 49, Plain<CQryFileGetFocus>(), ""},
        {"RpyFileGetFocus", 10, 50, File<CRpyFileGetFocus>(0, 2, 7), "00000000 00000002 00000007"},
        {"ReqFileSetCategory", 10, 51, File<CReqFileSetCategory>(0, 2, 7, [](auto& m) { m.m_category = 17; }),
         "00000002 00000007 00000011"},
        {"AckFileSetCategory", 10, 52, File<CAckFileSetCategory>(0, 2, 7), "00000000 00000002 00000007"},
        {"ReqFileSetDependency v3", 3, 53, setDependency, s("00000000 00000003 00000001 " + dep)},
        {"ReqFileSetDependency v10", 10, 53, setDependency, s("00000000 00000003 00000001 " + dep + extras)},
        {"AckFileSetDependency", 10, 54, File<CAckFileSetDependency>(19, 0, 3), "00000013 00000000 00000003"},
        {"ReqEraseCancel", 10, 55, Plain<CReqEraseCancel>(), ""},
        {"AckEraseCancel", 10, 56, Plain<CAckEraseCancel>([](CAckEraseCancel& m) { m.m_result = 0; }), "00000000"},
        {"ReqReset", 10, 57, Plain<CReqReset>(), ""},
        {"AckReset", 10, 58, Plain<CAckReset>([](CAckReset& m) { m.m_result = 0; }), "00000000"},
        {"ReqFileConvert", 10, 59, File<CReqFileConvert>(0, 0, 1), "00000000 00000001"},
        {"AckFileConvert", 10, 60, File<CAckFileConvert>(0, 0, 1), "00000000 00000000 00000001"},
        {"QryContentVersion", 10, 61, Plain<CQryContentVersion>(), ""},
        {"RpyContentVersion", 10, 62, Plain<CRpyContentVersion>([](CRpyContentVersion& m) { m.m_contentVersion = 3; }),
         "00000003"},
    };
    return cases;
}

struct FileTransferMessagesTest : ::testing::Test
{
    // The port has to stay above the recorder: members are built in this order, and the recorder
    // is given the port's address. GoogleTest makes a new fixture for each test, so version, lists
    // and last message start afresh.
    CDruvoTestPort port;
    CRecorder recorder{&port};
    FileTransferMessagesTest() { port.RegisterProtocol(&recorder); }
};
} // namespace

// Takes each row through both directions: the message is written and compared with the hand-made
// frame, then that frame is delivered and what the recorder wrote again is compared with it too.
TEST_F(FileTransferMessagesTest, EveryMessageWritesItsWireLayoutAndReadsBack)
{
    std::set<int> codes;
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.version));
        // Has to precede the Write below, which lays out the fields for this version.
        recorder.SetVersion(c.version);
        auto message = c.make(&recorder);
        EXPECT_EQ(message->GetCode(), c.code);
        const Bytes expected = Frame(static_cast<uint32_t>(c.version), static_cast<uint32_t>(c.code), Hex(c.payload));
        const Bytes written = Write(*message);
        EXPECT_EQ(ToHex(written), ToHex(expected));
        // Read back: the decoded message writes the same bytes again.
        recorder.m_rewritten.clear();
        recorder.m_codes.clear();
        // Delivers the expected frame, not the written one, so the reader is tested against the
        // table even when the writer is wrong.
        EXPECT_EQ(port.Deliver(expected), 0);
        // Ends the test on a mismatch, because the lines below index element 0.
        ASSERT_EQ(recorder.m_rewritten.size(), 1u);
        EXPECT_EQ(recorder.m_codes[0], c.code);
        EXPECT_EQ(ToHex(recorder.m_rewritten[0]), ToHex(expected));
        codes.insert(c.code);
    }
    // Several rows share a code, so distinct codes are counted: 0 to 62 makes 63. A message type
    // left without a row makes this fail.
    EXPECT_EQ(codes.size(), 63u);
}

// Spells out a whole frame, so header and CRC are checked without the help of FamilyFrame. The
// length 0x1A counts the entire frame: 16 header bytes, 8 of payload and 2 of CRC. The version is
// 0x0A although the test sets none, so a new recorder writes at version 10.
TEST_F(FileTransferMessagesTest, FileInfoQueryIsTheWorkedFrame)
{
    CQryFileInfo query(&recorder);
    query.m_bank = 2;
    query.m_location = 5;
    Bytes head = Hex("0000001A 0000000C 0000000A 0000001E 00000002 00000005");
    // The CRC starts from 0xFFFF and covers the 24 bytes ahead of it, the length field included;
    // it is appended high byte first.
    const uint16_t crc = Crc16Update(head.data(), 24, 0xFFFF);
    head.push_back(static_cast<uint8_t>(crc >> 8));
    head.push_back(static_cast<uint8_t>(crc));
    EXPECT_EQ(ToHex(Write(query)), ToHex(head));
}

TEST_F(FileTransferMessagesTest, FieldsAVersionDoesNotCarryKeepTheirDefaults)
{
    recorder.SetVersion(3);
    // The result is not looked at; a frame that was refused would leave m_last null and stop the
    // test at the assertion below.
    port.Deliver(Frame(3, 31,
                       Hex("00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004 "
                           "00000003 537472 00000004")));
    const auto* info = dynamic_cast<const CRpyFileInfo*>(recorder.m_last.get());
    ASSERT_NE(info, nullptr);
    // Status and extra number are absent from a version 3 payload and stay 0. The name and
    // attribute that follow show that the reader did not lose its place by looking for them.
    EXPECT_EQ(info->m_status, 0);
    EXPECT_EQ(info->m_extra, 0u);
    EXPECT_EQ(info->m_name, "Str");
    EXPECT_EQ(info->m_attribute, 4);
}

TEST_F(FileTransferMessagesTest, DefaultsBeforeAMessageIsFilled)
{
    CRpyFileInfo info(&recorder);
    // 18 is the code whose text is "Internal error", so a reply sent without setting a result does
    // not pass for a success, which is 0.
    EXPECT_EQ(info.m_result, 18);
    EXPECT_EQ(info.m_bank, -1);
    EXPECT_EQ(info.m_location, -1);
    EXPECT_EQ(info.m_size, 0u);
    CReqInvalidateEnable enable(&recorder);
    // A request left as it is applies to partition -1 with enable 1, which the table row for its
    // defaults shows as FFFFFFFF 00000001.
    EXPECT_EQ(enable.m_partition, -1);
    EXPECT_EQ(enable.m_enable, 1u);
    CReqEraseBlock erase(&recorder);
    EXPECT_EQ(erase.m_amount, 0u);
    CAckEraseCancel ack(&recorder);
    EXPECT_EQ(ack.m_result, 18);
    EXPECT_EQ(ack.GetCode(), 56);
    CReqFileCopy copy(&recorder);
    EXPECT_EQ(copy.m_targetBank, -1);
    EXPECT_EQ(copy.m_targetLocation, -1);
}

TEST_F(FileTransferMessagesTest, ADependencyCountAboveEightIsFollowedByEightEntries)
{
    // The count says 0x0A, ten, but only eight entries follow. A reader that trusted the count
    // would run past the end and drop the frame.
    std::string payload = "00000000 00000000 00000003 0000000A";
    for (int i = 0; i < 8; ++i)
        payload += " 01 00000001 00000000 00000010 00000001 41";
    port.Deliver(Frame(8, 41, Hex(payload)));
    const auto* reply = dynamic_cast<const CRpyFileGetDependency*>(recorder.m_last.get());
    ASSERT_NE(reply, nullptr);
    // The count is kept as received and can exceed the number of entries, so loops have to go by
    // the size of m_entries.
    EXPECT_EQ(reply->m_count, 10u);
    ASSERT_EQ(reply->m_entries.size(), 8u);
    EXPECT_TRUE(reply->m_entries[7].m_present);
    EXPECT_EQ(reply->m_entries[7].m_kind, 1u);
    EXPECT_EQ(reply->m_entries[7].m_id, 16u);
    EXPECT_STREQ(reply->m_entries[7].m_name, "A");
}

TEST_F(FileTransferMessagesTest, APresentByteReadsTrueOnlyForOneAndFlagBytesForAnyNonZero)
{
    port.Deliver(Frame(8, 41,
                       Hex("00000000 00000000 00000003 00000002 02 00000000 00000000 00000000 00000000 "
                           "01 00000000 00000000 00000000 00000000")));
    const auto* reply = dynamic_cast<const CRpyFileGetDependency*>(recorder.m_last.get());
    ASSERT_NE(reply, nullptr);
    // The first entry has the present byte 02, which counts as false; only the 01 of the second is
    // true. Both have a name length of 0 and so no name bytes.
    EXPECT_FALSE(reply->m_entries[0].m_present);
    EXPECT_TRUE(reply->m_entries[1].m_present);

    // Version 4 carries ten flags, here FF, 00, 02, six zeros and 80. Any bit is enough to make a
    // flag true, even the top one alone.
    port.Deliver(Frame(4, 1,
                       Hex("00000000 01 00000001 41 00000001 00000002 00000003 00000004 "
                           "FF 00 02 00 00 00 00 00 00 80")));
    const auto* list = dynamic_cast<const CRpyPartList*>(recorder.m_last.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_entries.size(), 1u);
    EXPECT_TRUE(list->m_entries[0].m_flags[0]);
    EXPECT_FALSE(list->m_entries[0].m_flags[1]);
    EXPECT_TRUE(list->m_entries[0].m_flags[2]);
    EXPECT_TRUE(list->m_entries[0].m_flags[9]);
    EXPECT_FALSE(list->m_entries[0].m_flags[10]); // not carried before version 5
}

TEST_F(FileTransferMessagesTest, ListsLongerThanTheRecordsAreReadButNotKept)
{
    // The count byte 0x21 is 33, one more than the 32 entries that are kept, and the payload
    // really holds all 33. Each has thirteen flag bytes, as version 10 requires.
    std::string partitions = "00000000 21";
    for (int i = 0; i < 33; ++i)
        partitions += " 00000001 50 00000001 00000000 00000001 00000008 00 00 00 00 00 00 00 00 00 00 00 00 00";
    port.Deliver(Frame(10, 1, Hex(partitions)));
    const auto* list = dynamic_cast<const CRpyPartList*>(recorder.m_last.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_count, 33u);
    EXPECT_EQ(list->m_entries.size(), 32u);

    // The same for banks: 0x82 is 130 entries, of which 128 are kept. Each is an empty name, given
    // as length 0, and the number 1.
    std::string banks = "00000000 00000000 82";
    for (int i = 0; i < 130; ++i)
        banks += " 00000000 00000001";
    port.Deliver(Frame(10, 3, Hex(banks)));
    const auto* bankList = dynamic_cast<const CRpyBankList*>(recorder.m_last.get());
    ASSERT_NE(bankList, nullptr);
    EXPECT_EQ(bankList->m_count, 130u);
    EXPECT_EQ(bankList->m_entries.size(), 128u);
}

TEST_F(FileTransferMessagesTest, NamesKeepAtMost127BytesAndTheNextFieldFollowsTheWholeString)
{
    std::string name(200, 'x');
    // Eight numbers come before the name, whose length 0xC8 is 200.
    std::string hex = "00000000 00000000 00000001 00000001 00000000 00000000 00000000 00000000 000000C8 ";
    for (size_t i = 0; i < name.size(); ++i)
        hex += "78";
    hex += " 0000002A 00000000 00000000";
    port.Deliver(Frame(10, 31, Hex(hex)));
    const auto* info = dynamic_cast<const CRpyFileInfo*>(recorder.m_last.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_name, std::string(127, 'x'));
    // 0x2A is 42. Had the reader stopped after the 127 bytes it keeps, the attribute would have
    // come from the remaining 73, as 0x78787878.
    EXPECT_EQ(info->m_attribute, 42);
}

TEST_F(FileTransferMessagesTest, FramesOfOtherVersionsAndUnknownCodesAreIgnored)
{
    struct SIgnored
    {
        uint32_t version, code;
    };
    // Versions 11, 2 and 0 lie outside the range 3 to 10 used by the table, and 63 is the first
    // code after the last message. The payload would suit code 7 at a supported version, so the
    // first three cases fail on the version alone.
    for (const SIgnored& c : {SIgnored{11, 7}, SIgnored{2, 7}, SIgnored{0, 7}, SIgnored{10, 63}, SIgnored{10, 1000}})
    {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.code));
        recorder.m_codes.clear();
        EXPECT_EQ(port.Deliver(Frame(c.version, c.code, Hex("00000000"))), 0);
        EXPECT_TRUE(recorder.m_codes.empty());
    }
}

TEST_F(FileTransferMessagesTest, AFrameShorterThanItsFieldsIsDroppedAsABadFrame)
{
    struct SShort
    {
        const char* name;
        uint32_t code;
        const char* payload;
    };
    // Each payload ends where a field or entry should follow. The read data, for instance,
    // declares 0x10 bytes and has two, and the name declares 0x100 and has four.
    const SShort cases[] = {
        {"file info without its name", 31, "00000000 00000001 00000002 0000012C 76736D70 00000200 3B9ACA00 00000004"},
        {"read data longer than the frame", 19, "00000000 00000002 00000003 00000004 00000010 0102"},
        {"a name longer than the frame", 28, "00000000 00000009 00000100 536F6674"},
        {"dependency entries missing", 41, "00000000 00000000 00000003 00000002"},
        {"a partition count without its entries", 1, "00000000 05"},
    };
    for (const SShort& c : cases)
    {
        SCOPED_TRACE(c.name);
        recorder.m_codes.clear();
        // A frame that is too short gives the result 3, whereas one with a foreign version or code
        // gives 0; neither reaches a handler.
        EXPECT_EQ(port.Deliver(Frame(10, c.code, Hex(c.payload))), 3);
        EXPECT_TRUE(recorder.m_codes.empty());
    }
}

TEST(FileTransferResults, EveryResultHasItsText)
{
    struct SResult
    {
        int32_t code;
        const char* text;
    };
    // The cases sit at the edges of the known codes: 33 is followed by a gap that includes 34 and
    // 37, 38 stands alone with a text of its own, and 39 and -1 fall outside. Codes 7 and 38 both
    // speak of closing a file but have different texts.
    const SResult cases[] = {{0, "Success"},
                             {1, "Not found"},
                             {7, "File close error"},
                             {17, "Iterate error"},
                             {18, "Internal error"},
                             {19, "Too many dependencies error"},
                             {21, "Not supported"},
                             {22, "FFSFail"},
                             {31, "FFSNotEnoughDeletedBlocks"},
                             {33, "FFSChecksumError"},
                             {34, "Unknown error"},
                             {37, "Unknown error"},
                             {38, "File close error (File incomplete)"},
                             {39, "Unknown error"},
                             {-1, "Unknown error"}};
    for (const SResult& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(GetResultName(c.code), c.text);
    }
    EXPECT_STREQ(GetMessageName(31), "CRpyFileInfo");
    // Past the last message the name is an empty string, not a null pointer, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ(GetMessageName(63), "");
}
