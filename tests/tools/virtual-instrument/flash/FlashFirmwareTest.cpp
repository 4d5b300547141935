// The virtual instrument's file-transfer firmware on raw frames: what it answers, what it refuses,
// its block accounting and its flash folder.
#include "common/TempDir.h"

#include "engine/Engine.h"
#include "engine/Frame.h"
#include "engine/flash/Profiles.h"
#include "engine/protocols/FileTransfer.h"
#include "platform/VirtualInstrumentWire.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

using VirtualInstrument::CFileTransferHandler;
using Bytes = std::vector<uint8_t>;

namespace
{
// Partition numbers in the profile of product 7, the one the fixture loads.
constexpr int Piano = 2;
constexpr int Program = 4;

// Stands in for the wire: it parses what the engine sends as bulk data and queues it in order for
// the fixture. Datagrams of other kinds are accepted and ignored, and a drop is only noted in a
// flag that nothing sets back during a test.
class CHost : public VirtualInstrument::ITransport
{
  public:
    bool SendDatagram(uint8_t kind, const std::vector<uint8_t>& body) override
    {
        if (kind == Velloria::VirtualWire::KindBulkIn)
        {
            VirtualInstrument::SFrame frame;
            EXPECT_EQ(VirtualInstrument::ParseFrame(body.data(), body.size(), frame), "");
            m_frames.push_back(frame);
        }
        return true;
    }
    void Drop() override { m_isDropped = true; }

    std::deque<VirtualInstrument::SFrame> m_frames;
    bool m_isDropped = false;
};

// Packs each value as four big-endian bytes. The 64-bit parameter takes negative numbers as well
// as the full unsigned range, and the cast wraps modulo 2^32, so -1 becomes FF FF FF FF.
Bytes Numbers(std::initializer_list<int64_t> values)
{
    Bytes b;
    for (int64_t v : values)
        VirtualInstrument::AppendU32BE(b, static_cast<uint32_t>(v));
    return b;
}

// A string on the wire is its length as a 32-bit number and then its bytes, with no terminator:
// "Six" becomes 00 00 00 03 53 69 78.
Bytes Name(const std::string& text)
{
    Bytes b = Numbers({static_cast<int64_t>(text.size())});
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Counts in steps of four bytes from the start of the payload, so field 2 is bytes 8 to 11. The
// payload must reach that far, and whatever comes before the field must fill whole steps.
int32_t Number(const VirtualInstrument::SFrame& f, size_t field)
{
    return static_cast<int32_t>(VirtualInstrument::ReadU32BE(f.payload.data() + 4 * field));
}

// Gives each test its own engine, host and temporary flash folder. The engine keeps a plain
// pointer to the host, which is declared last and so destroyed first; the destructor therefore
// detaches the session while the host is still alive.
struct FlashFirmwareTest : ::testing::Test
{
    FlashFirmwareTest() : engine(VirtualInstrument::SIdentity{})
    {
        engine.RegisterProtocol(
            std::make_unique<CFileTransferHandler>(dir.Path() / "flash", VirtualInstrument::ProfileForProduct(7)));
        engine.AttachSession(&host);
    }
    ~FlashFirmwareTest() override { engine.DetachSession(); }

    // Sends one request and returns the frames it brought back.
    std::vector<VirtualInstrument::SFrame> Ask(uint32_t code, const Bytes& payload, uint32_t version = 10)
    {
        const Bytes frame = VirtualInstrument::BuildFrame(12, version, code, payload);
        engine.HandleBulkOut(frame.data(), frame.size());
        // The engine answers within HandleBulkOut, so the replies are already here. Taking them
        // all and clearing the queue keeps one request's frames from being counted for the next.
        std::vector<VirtualInstrument::SFrame> replies(host.m_frames.begin(), host.m_frames.end());
        host.m_frames.clear();
        return replies;
    }
    // For requests that bring exactly one reply: checks that it has the request's code plus one
    // and the same version, and returns its first field, the result. Without a reply it fails the
    // test and returns -1.
    int32_t Result(uint32_t code, const Bytes& payload, uint32_t version = 10)
    {
        auto replies = Ask(code, payload, version);
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty())
            return -1;
        EXPECT_EQ(replies[0].code, code + 1);
        EXPECT_EQ(replies[0].version, version);
        return Number(replies[0], 0);
    }
    Bytes Create(int bank, int location, uint32_t size, const std::string& name)
    {
        // Bank, location and size come first and the name last. A location of -1 leaves the choice
        // to the instrument, which reports it in field 2 of the reply.
        return Join({Numbers({bank, location, size, 0x76706E6F, 1700000000, 2}), Name(name)});
    }
    // Lets a test prepare or inspect the flash without sending requests. The cast holds because
    // the fixture registers a CFileTransferHandler as protocol 12, and the callback must have run
    // before WithProtocol returns, or the pointer would still be null.
    VirtualInstrument::CFlashStore& Flash()
    {
        VirtualInstrument::CFlashStore* store = nullptr;
        engine.WithProtocol(12, [&](VirtualInstrument::IProtocolHandler* h)
                            { store = &static_cast<CFileTransferHandler*>(h)->Store(); });
        return *store;
    }

    CTempDir dir;
    VirtualInstrument::CEngine engine;
    CHost host;
};
} // namespace

TEST_F(FlashFirmwareTest, ADownloadIsAcknowledgedOnceWhenItsBytesAreComplete)
{
    ASSERT_EQ(Result(4, Numbers({Piano})), 0);
    auto created = Ask(10, Create(0, 0, 6, "Six"));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Number(created[0], 0), 0);
    EXPECT_TRUE(Ask(16, Join({Numbers({0, 0, 0, 4}), Bytes{1, 2, 3, 4}})).empty());
    // Offset 4 plus 2 bytes reaches the announced size of 6, so this write, unlike the one before,
    // is answered.
    auto done = Ask(16, Join({Numbers({0, 0, 4, 2}), Bytes{5, 6}}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].code, 17u);
    EXPECT_EQ(Number(done[0], 0), 0);
    EXPECT_EQ(Result(14, Numbers({0, 0})), 0);
    EXPECT_EQ(Flash().ReadData(Piano, 0, 0), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(FlashFirmwareTest, ClosingAnIncompleteDownloadAnswersIncompleteAndLeavesABrokenFile)
{
    Result(4, Numbers({Piano}));
    Ask(10, Create(0, 0, 6, "Six"));
    Ask(16, Join({Numbers({0, 0, 0, 4}), Bytes{1, 2, 3, 4}}));
    // Only 4 of 6 bytes came, so closing gives 38. The file stays in its place with status 2 until
    // it is deleted, and then its one block counts as deleted rather than free.
    EXPECT_EQ(Result(14, Numbers({0, 0})), 38);
    ASSERT_NE(Flash().Find(Piano, 0, 0), nullptr);
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->status, 2);
    EXPECT_EQ(Result(20, Numbers({0, 0})), 0);
    EXPECT_EQ(Flash().Find(Piano, 0, 0), nullptr);
    EXPECT_EQ(Flash().GetUsage(Piano).deletedBlocks, 1u);
}

TEST_F(FlashFirmwareTest, AWriteOutOfOrderFailsOnce)
{
    Result(4, Numbers({Piano}));
    Ask(10, Create(0, 0, 6, "Six"));
    // Nothing is written yet, so offset 2 is out of order and answered with 9. The write after it
    // gets no answer of its own, and closing still reports the file as incomplete.
    auto failed = Ask(16, Join({Numbers({0, 0, 2, 2}), Bytes{1, 2}}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(Number(failed[0], 0), 9);
    EXPECT_TRUE(Ask(16, Join({Numbers({0, 0, 0, 2}), Bytes{1, 2}})).empty());
    EXPECT_EQ(Result(14, Numbers({0, 0})), 38);
}

TEST_F(FlashFirmwareTest, BlockAccountingFollowsFilesDeletesAndErases)
{
    Result(4, Numbers({Piano}));
    // The six fields are the result, the number of files, then the free, used, deleted and
    // reserved blocks. The last four add up to the total in each state checked here.
    auto state = [&]
    {
        auto replies = Ask(8, Numbers({Piano}));
        std::vector<int32_t> counts;
        for (size_t i = 0; i < 6; ++i)
            counts.push_back(Number(replies.at(0), i));
        return counts;
    };
    // 64 * 256 is 16384 blocks, which leaves 16352 free once the 32 reserved ones are taken off.
    const int32_t total = 64 * 256, reserved = 32;
    EXPECT_EQ(state(), (std::vector<int32_t>{0, 0, total - reserved, 0, 0, reserved}));
    VirtualInstrument::SStoredFile file;
    file.name = "A";
    // With 64 bytes of overhead, 4032 bytes of data make 4096 and fill one block; one byte more
    // makes 4097 and takes a second.
    Flash().Put(Piano, 0, 0, file, Bytes(4096 - 64, 1)); // exactly one block with its overhead
    Flash().Put(Piano, 0, 1, file, Bytes(4096 - 63, 1)); // two blocks
    EXPECT_EQ(state(), (std::vector<int32_t>{0, 2, total - reserved - 3, 3, 0, reserved}));
    Result(20, Numbers({0, 1}));
    // Deleting moves the file's 2 blocks from used to deleted. The free count stays at 16349 and
    // only rises to 16351 after the erase.
    EXPECT_EQ(state(), (std::vector<int32_t>{0, 1, total - reserved - 3, 1, 2, reserved}));
    EXPECT_EQ(Result(34, Numbers({3})), 31); // more than the deleted blocks
    EXPECT_EQ(Result(34, Numbers({2})), 0);
    // No clock is involved: field 3 is 1 at this status request and 0 at the next. The create
    // between them must therefore meet a running erase and be refused with 30.
    auto status = Ask(38, {});
    EXPECT_EQ(Number(status.at(0), 1), 2);
    EXPECT_EQ(Number(status.at(0), 2), 1);
    EXPECT_EQ(Number(status.at(0), 3), 1);
    EXPECT_EQ(Result(10, Create(0, 5, 10, "Busy")), 30); // no file changes while erasing
    status = Ask(38, {});
    EXPECT_EQ(Number(status.at(0), 3), 0);
    EXPECT_EQ(state(), (std::vector<int32_t>{0, 1, total - reserved - 1, 1, 0, reserved}));
    // The program partition keeps no deleted space.
    Result(4, Numbers({Program}));
    // The refusal is 21, not the 31 that the piano partition gave for asking too much.
    EXPECT_EQ(Result(34, Numbers({1})), 21);
}

TEST_F(FlashFirmwareTest, TheInstrumentsNamesNeverBecomePaths)
{
    Result(4, Numbers({Piano}));
    const std::string hostile = "../../escape/x";
    // The text has exactly 14 characters, so it is passed whole, with both steps upwards in it.
    Ask(10, Create(0, 0, 2, hostile.substr(0, 14)));
    Ask(16, Join({Numbers({0, 0, 0, 2}), Bytes{7, 7}}));
    Result(14, Numbers({0, 0}));
    ASSERT_NE(Flash().Find(Piano, 0, 0), nullptr);
    EXPECT_EQ(Flash().Find(Piano, 0, 0)->name, hostile);
    // Visits folders as well as files, so the name may not show up in any part of a path below the
    // temporary folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("escape"), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "escape"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "escape"));
    // Renaming to it is as harmless; the name read back is the name given.
    EXPECT_EQ(Result(28, Join({Numbers({0, 0}), Name("a/b")})), 0);
    // A second store on the same folder has only the disk to read from, so this shows that the new
    // name was saved and that renaming left the data alone.
    VirtualInstrument::CFlashStore again(dir.Path() / "flash", VirtualInstrument::ProfileForProduct(7));
    EXPECT_EQ(again.Find(Piano, 0, 0)->name, "a/b");
    EXPECT_EQ(again.ReadData(Piano, 0, 0), (Bytes{7, 7}));
}

TEST_F(FlashFirmwareTest, PartitionListEntriesCarryTheFlagsOfTheirVersion)
{
    // The second number is how many bytes of flags each partition entry has at that version; the
    // versions on both sides of a change are covered.
    const struct
    {
        uint32_t version;
        size_t flags;
    } cases[] = {{3, 10}, {4, 10}, {5, 12}, {9, 12}, {10, 13}};
    const auto& profile = VirtualInstrument::ProfileForProduct(7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        auto replies = Ask(0, {}, c.version);
        ASSERT_EQ(replies.size(), 1u);
        // Four bytes of result and one byte for the number of partitions. Each entry then adds a
        // name length, the name, 16 fixed bytes and the flags: a name of 5 letters at version 10
        // takes 4 + 5 + 16 + 13 = 38.
        size_t expected = 4 + 1;
        for (const auto& p : profile.partitions)
            expected += 4 + p.name.size() + 16 + c.flags;
        EXPECT_EQ(replies[0].payload.size(), expected);
        EXPECT_EQ(replies[0].payload[4], profile.partitions.size());
    }
}

TEST_F(FlashFirmwareTest, FileInformationCarriesTheFieldsOfItsVersion)
{
    VirtualInstrument::SStoredFile file;
    // The name must have four letters: it then fills one whole field, and the fields after it can
    // still be read by number.
    file.name = "Info";
    file.status = 3;
    Flash().Put(Piano, 1, 2, file, Bytes(10, 1));
    Result(4, Numbers({Piano}));
    // This comes to 44 bytes. Version 4 adds the status and version 10 another number, giving 44,
    // 48, 48 and 52 for the versions tried. The status follows the base directly, so it is field
    // 44 / 4 = 11.
    const size_t base = 4 * 3 + 4 * 5 + 4 + 4 + 4; // result, key, five numbers, name length + 4 bytes, attribute
    for (uint32_t version : {3u, 4u, 9u, 10u})
    {
        SCOPED_TRACE(version);
        auto replies = Ask(30, Numbers({1, 2}), version);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].payload.size(), base + (version >= 4 ? 4 : 0) + (version >= 10 ? 4 : 0));
        if (version >= 4)
        {
            EXPECT_EQ(Number(replies[0], 11), 3);
        }
    }
}

TEST_F(FlashFirmwareTest, FramesTheFirmwareCannotAcceptAreRecordedNotAnswered)
{
    struct SCase
    {
        const char* name;
        uint32_t version, code;
        Bytes payload;
    };
    // Each case breaks one rule. The versions lie just outside the accepted 3 to 10, and the long
    // name really brings its 200 bytes, so that only its length can be at fault.
    const SCase cases[] = {{"version 11", 11, 0, {}},
                           {"version 2", 2, 0, {}},
                           {"a reply code", 10, 1, Numbers({0})},
                           {"bytes left over", 10, 4, Numbers({1, 2})},
                           {"a field missing", 10, 30, Numbers({1})},
                           {"a name longer than a name field", 10, 28, Join({Numbers({0, 0, 200}), Bytes(200, 'x')})},
                           {"write data shorter than its length", 10, 16, Join({Numbers({0, 0, 0, 8}), Bytes{1}})}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The records pile up in the engine, so they are cleared to let each case count exactly
        // one bad frame.
        engine.ClearRecords();
        EXPECT_TRUE(Ask(c.code, c.payload, c.version).empty());
        EXPECT_EQ(engine.GetBadFrames().size(), 1u);
    }
}

TEST_F(FlashFirmwareTest, ChangesAreNotifiedOnlyWhileEnabled)
{
    VirtualInstrument::SStoredFile file;
    file.name = "N";
    Flash().Put(Piano, 0, 0, file, Bytes(10, 1));
    Result(4, Numbers({Piano}));
    auto renamed = Ask(28, Join({Numbers({0, 0}), Name("M")}));
    EXPECT_EQ(renamed.size(), 1u);
    EXPECT_EQ(Result(45, Numbers({Piano, 1})), 0);
    renamed = Ask(28, Join({Numbers({0, 0}), Name("O")}));
    // The reply comes first and the notification second, with the partition, bank and location of
    // the changed file.
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[1].code, 44u);
    EXPECT_EQ(renamed[1].payload, Numbers({Piano, 0, 0}));
    EXPECT_EQ(Result(45, Numbers({-2, 0})), 0);
    EXPECT_EQ(Result(45, Numbers({Piano, 0})), 0);
    EXPECT_EQ(Ask(28, Join({Numbers({0, 0}), Name("P")})).size(), 1u);
}

TEST_F(FlashFirmwareTest, FaultsPerRequest)
{
    engine.WithProtocol(12,
                        [](VirtualInstrument::IProtocolHandler* h)
                        {
                            auto* vi = static_cast<CFileTransferHandler*>(h);
                            // Request 4 fails once with result 2 and then works again, and request
                            // 0 goes unanswered once. For request 8 the 2 is a count: the first is
                            // answered and the second drops the connection.
                            vi->FailRequest(4, 2);
                            vi->SilenceRequest(0);
                            vi->DisconnectAtRequest(8, 2);
                        });
    EXPECT_EQ(Result(4, Numbers({Piano})), 2);
    EXPECT_EQ(Result(4, Numbers({Piano})), 0);
    EXPECT_TRUE(Ask(0, {}).empty());
    EXPECT_EQ(Ask(0, {}).size(), 1u);
    EXPECT_EQ(Ask(8, Numbers({Piano})).size(), 1u);
    EXPECT_FALSE(host.m_isDropped);
    EXPECT_TRUE(Ask(8, Numbers({Piano})).empty());
    EXPECT_TRUE(host.m_isDropped);
}

// A test holds the instrument where it means to end it: once, right after the write that brings the
// file to the bytes asked for, with them on the flash and, for the last write, its reply gone out.
TEST_F(FlashFirmwareTest, AHoldComesOnceAfterTheWriteThatBringsTheFileToItsBytes)
{
    // The writes bring the file to 4 and then 6 bytes. A hold at 1 therefore comes after the first
    // write, before any reply, while holds at 5 and 6 both come after the second, with its reply
    // sent.
    for (const uint64_t bytes : {uint64_t{1}, uint64_t{5}, uint64_t{6}})
    {
        SCOPED_TRACE(bytes);
        std::vector<std::pair<uintmax_t, size_t>> holds; // bytes on the flash, replies sent by then
        engine.WithProtocol(12,
                            [&](VirtualInstrument::IProtocolHandler* h)
                            {
                                auto* vi = static_cast<CFileTransferHandler*>(h);
                                // The handler pointer is captured by value because the variable
                                // belongs to the enclosing callback, which has returned by the
                                // time the hold comes.
                                vi->HoldAfterBytes(bytes,
                                                   [&, vi]
                                                   {
                                                       std::error_code ec;
                                                       // With an error code, a missing file gives a huge
                                                       // size instead of an exception, and the comparison
                                                       // below fails. The frames counted are those of the
                                                       // current write alone, since Ask empties the queue
                                                       // after each request.
                                                       holds.emplace_back(std::filesystem::file_size(
                                                                              vi->Store().GetPartialPath(Piano), ec),
                                                                          host.m_frames.size());
                                                   });
                            });
        ASSERT_EQ(Result(4, Numbers({Piano})), 0);
        // The rounds share one flash and leave their files on it, so the instrument picks the
        // location, and the writes use the one it reports.
        const auto created = Ask(10, Create(0, -1, 6, "Six"));
        ASSERT_EQ(created.size(), 1u);
        ASSERT_EQ(Number(created[0], 0), 0);
        const int location = Number(created[0], 2);
        EXPECT_TRUE(Ask(16, Join({Numbers({0, location, 0, 4}), Bytes{1, 2, 3, 4}})).empty());
        EXPECT_EQ(Ask(16, Join({Numbers({0, location, 4, 2}), Bytes{5, 6}})).size(), 1u);
        EXPECT_EQ(Result(14, Numbers({0, location})), 0);
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].first, bytes <= 4 ? 4u : 6u);
        EXPECT_EQ(holds[0].second, bytes <= 4 ? 0u : 1u);
        EXPECT_EQ(Result(6, {}), 0);
    }
}

TEST(FlashProfiles, EveryProfileFitsTheProtocolsTables)
{
    for (uint16_t product : VirtualInstrument::ProfiledProducts())
    {
        SCOPED_TRACE(product);
        const auto profile = VirtualInstrument::ProfileForProduct(product);
        EXPECT_EQ(profile.productId, product);
        EXPECT_LE(profile.partitions.size(), 32u);
        for (const auto& p : profile.partitions)
        {
            EXPECT_LE(p.banks.size(), 128u);
            EXPECT_LE(p.name.size(), 127u);
            EXPECT_GT(p.blockSize, 0u);
            // The free count starts as the total less the reserved blocks, so a profile without
            // this margin would have no room for a file.
            EXPECT_GT(p.totalBlocks, p.reservedBlocks);
        }
    }
}
