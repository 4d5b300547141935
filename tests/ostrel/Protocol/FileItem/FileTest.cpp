/*
 * Pins down the data types of the file transfer and the conversions between the program's values
 * and the instrument's bytes. File items are built alone first, then placed in a CFileMap, which
 * files them by key and owns them from Insert until they are taken, erased or cleared. Names and
 * type codes both pass through Windows-1252, so a rule for one bears on the other. Partition, bank
 * and dependency records are checked for their cleared state, their bounds and their copies. No
 * port is involved, and each test builds its own objects.
 */
#include "Protocol/FileTransfer/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Ostrel::Protocol::FileTransfer;

namespace
{
std::vector<SFileKey> KeysOf(const CFileMap& map)
{
    std::vector<SFileKey> keys;
    for (const auto& [key, item] : map)
    {
        // Checks on the way that the item holds the same key as the one it is filed under.
        EXPECT_EQ(key, item->GetKey());
        keys.push_back(key);
    }
    return keys;
}
} // namespace

TEST(CFile, DefaultItemHasNoKeyAndUnknownValues)
{
    const CFile item;
    EXPECT_EQ((SFileKey{-1, -1, -1}), item.GetKey());
    EXPECT_EQ(-1, item.GetSize());
    EXPECT_EQ(-1, item.GetTime());
    EXPECT_EQ(-1, item.GetVersion());
    EXPECT_EQ(-1, item.GetCategory());
    // The type is a packed code and has no -1; 0 means that it has no characters.
    EXPECT_EQ(0u, item.GetType());
    EXPECT_EQ(0, item.GetAttribute());
    EXPECT_EQ(0, item.GetStatus());
    EXPECT_EQ(0, item.GetTransferFlag());
    EXPECT_EQ(0, item.GetProgress());
    EXPECT_EQ(1, item.GetDependencyState());
    EXPECT_TRUE(item.GetDependencies().empty());
    EXPECT_TRUE(item.GetName().empty());
}

TEST(CFile, FullConstructorStartsWithoutTransferOrDependencies)
{
    // After the three key numbers and the name come size, type, time, version, category, attribute
    // and status, which are read back below in that order.
    const CFile item(2, 3, 4, "Piano", 1000, FourCCFromChars("PRG"), 5000, 7, 9, 4, 2);
    EXPECT_EQ((SFileKey{2, 3, 4}), item.GetKey());
    EXPECT_EQ("Piano", item.GetName());
    EXPECT_EQ(1000, item.GetSize());
    // 'P' is 0x50, 'R' 0x52 and 'G' 0x47; the missing fourth character leaves a zero byte.
    EXPECT_EQ(0x50524700u, item.GetType());
    EXPECT_EQ(5000, item.GetTime());
    EXPECT_EQ(7, item.GetVersion());
    EXPECT_EQ(9, item.GetCategory());
    EXPECT_EQ(4, item.GetAttribute());
    EXPECT_EQ(2, item.GetStatus());
    EXPECT_EQ(0, item.GetTransferFlag());
    EXPECT_EQ(1, item.GetDependencyState());
    EXPECT_EQ("Piano.PRG", item.GetFileName());
}

TEST(CFile, CopyIsDeep)
{
    CFile original(0, 1, 2);
    SDependency dep;
    dep.m_present = true;
    dep.m_kind = SDependency::KindFile;
    dep.SetName("Strings");
    dep.m_extra[2] = 77;
    original.SetDependencies({dep});
    original.SetName("A");

    CFile copy(original);
    // Changed after the copy was made: a dependency list shared by both items would show the new
    // name in the copy.
    original.GetDependencies()[0].SetName("Changed");
    original.SetName("B");
    ASSERT_EQ(1u, copy.GetDependencies().size());
    EXPECT_STREQ("Strings", copy.GetDependencies()[0].m_name);
    EXPECT_EQ(77u, copy.GetDependencies()[0].m_extra[2]);
    EXPECT_EQ("A", copy.GetName());

    // Items are deleted through base pointers by their owners.
    std::unique_ptr<CFile> owned = std::make_unique<CFile>(copy);
    EXPECT_EQ("A.", owned->GetFileName());
}

TEST(CFile, FileNameOfTypeZeroEndsInDot)
{
    CFile item;
    item.SetName("Organ");
    // The extension is the type as text. Type 0 gives no text, but the dot is still added.
    EXPECT_EQ("Organ.", item.GetFileName());
}

TEST(FourCC, PacksFirstCharacterMostSignificant)
{
    EXPECT_EQ(0x61626364u, FourCCFromString("abcd"));
    EXPECT_EQ("abcd", FourCCToString(0x61626364u));
    // Short text is filled with zero bytes at the low end, while text beyond four characters is
    // cut.
    EXPECT_EQ(0x61626300u, FourCCFromString("abc"));
    EXPECT_EQ("abc", FourCCToString(0x61626300u));
    EXPECT_EQ(0x61626364u, FourCCFromString("abcdefg"));
    EXPECT_EQ(0x61626364u, FourCCFromChars("abcdefg"));
    EXPECT_EQ(0u, FourCCFromString(""));
    EXPECT_EQ(0u, FourCCFromChars(""));
    // A null pointer counts as empty text.
    EXPECT_EQ(0u, FourCCFromChars(nullptr));
    EXPECT_EQ("", FourCCToString(0));
    // A zero byte ends the text even when later bytes are set.
    EXPECT_EQ("a", FourCCToString(0x61006364u));
}

TEST(FourCC, CharactersAreWindows1252Bytes)
{
    // U+00E9 is 0xE9 and the euro sign 0x80 in Windows-1252.
    const wxString text = wxString::FromUTF8("\xC3\xA9\xE2\x82\xAC");
    // Two characters fill the two highest bytes and leave the others zero. Their UTF-8 form has
    // five bytes and would not even fit.
    EXPECT_EQ(0xE9800000u, FourCCFromString(text));
    EXPECT_EQ(text, FourCCToString(0xE9800000u));
}

TEST(Windows1252, RoundTripAndUnmappable)
{
    const wxString text = wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC");
    const std::string bytes = ToWindows1252(text);
    EXPECT_EQ(std::string("Caf\xE9 \x80"), bytes);
    EXPECT_EQ(text, FromWindows1252(bytes.data(), bytes.size()));
    // A character outside the code page becomes '?'.
    EXPECT_EQ("a?b", ToWindows1252(wxString::FromUTF8("a\xE4\xB8\xAD"
                                                      "b")));
    // Decoding stops at NUL and at the given length.
    EXPECT_EQ("ab", FromWindows1252("ab\0cd", 5));
    // The length alone ends the text here, so the source needs no NUL within it.
    EXPECT_EQ("ab", FromWindows1252("abcd", 2));
}

TEST(Windows1252, UndefinedBytesSurviveARoundTrip)
{
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page; a name from the
    // instrument that holds one must reach the instrument again unchanged (rename, copy, lookup).
    const std::string bytes = "a\x81\x8D\x8F\x90\x9D"
                              "b";
    const wxString text = FromWindows1252(bytes.data(), bytes.size());
    // Each undefined byte becomes the control character of the same number, such as 0x81 as
    // U+0081, which is C2 81 in UTF-8. That keeps the way back unambiguous.
    EXPECT_EQ(wxString::FromUTF8("a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"
                                 "b"),
              text);
    EXPECT_EQ(bytes, ToWindows1252(text));
    // Type codes use the same code page, so four undefined bytes survive there too.
    EXPECT_EQ(0x818D8F90u, FourCCFromString(FourCCToString(0x818D8F90u)));
}

TEST(CFile, TransferFlagTexts)
{
    struct SCase
    {
        int32_t flag;
        int32_t progress;
        const char* text;
    };
    // Of these flags only 2 shows the progress. A number outside 0 to 3 is printed as it is,
    // negative ones included.
    const SCase cases[] = {{0, 0, "No flag"},     {1, 0, "Queued"},          {2, 37, "Downloading... (37%)"},
                           {3, 100, "Completed"}, {9, 0, "Unknown flag: 9"}, {-1, 0, "Unknown flag: -1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        CFile item;
        item.SetTransferFlag(c.flag);
        item.SetProgress(c.progress);
        EXPECT_EQ(c.text, item.GetTransferFlagText());
    }
}

TEST(FileTime, WireSecondsAndUnknown)
{
    // The wire counts seconds, the program milliseconds.
    EXPECT_EQ(1234000, FileTimeFromWire(1234));
    // Decoding treats this value as a plain number of seconds. The product needs 64 bits:
    // 4294967295 s are 4294967295000 ms.
    EXPECT_EQ(int64_t(0xFFFFFFFFu) * 1000, FileTimeFromWire(0xFFFFFFFFu));
    // The odd 999 ms are cut off, not rounded up to 1235.
    EXPECT_EQ(1234u, FileTimeToWire(1234999));
    EXPECT_EQ(0u, FileTimeToWire(0));
    EXPECT_EQ(0xFFFFFFFFu, FileTimeToWire(-1));
    // 0x7FFFFFFE is the last second that is sent as itself. From 0x7FFFFFFF on the wire gets
    // 0xFFFFFFFF, the same as for the unknown time -1.
    EXPECT_EQ(0x7FFFFFFEu, FileTimeToWire(int64_t(0x7FFFFFFE) * 1000 + 999));
    EXPECT_EQ(0xFFFFFFFFu, FileTimeToWire(int64_t(0x7FFFFFFF) * 1000));
    EXPECT_EQ(0xFFFFFFFFu, FileTimeToWire(int64_t(0x1FFFFFFFF) * 1000));
}

TEST(CFileMap, IteratesKeysUnsignedLexicographic)
{
    CFileMap map;
    map.Insert(new CFile(0, 1, 5));
    map.Insert(new CFile(0, 0, 7));
    map.Insert(new CFile(1, 0, 0));
    map.Insert(new CFile(0, -1, 0));
    map.Insert(new CFile(0, 200, 0));
    // The first number decides, then the second, then the third. Compared as unsigned, -1 is
    // 0xFFFFFFFF and comes after 200; a signed order would put {0, -1, 0} at the front.
    const std::vector<SFileKey> expected = {{0, 0, 7}, {0, 1, 5}, {0, 200, 0}, {0, -1, 0}, {1, 0, 0}};
    EXPECT_EQ(expected, KeysOf(map));
    ASSERT_NE(nullptr, map.Find(0, 1, 5));
    EXPECT_EQ(nullptr, map.Find(0, 1, 6));
}

TEST(CFileMap, ExistingKeyKeepsItsItem)
{
    CFileMap map;
    auto* first = new CFile(0, 0, 1);
    first->SetName("first");
    EXPECT_TRUE(map.Insert(first));
    auto second = std::make_unique<CFile>(0, 0, 1);
    second->SetName("second");
    // Refused because the key is taken. The pointer has been moved from and must not be used
    // again, so the checks below ask the map.
    EXPECT_FALSE(map.Insert(std::move(second)));
    EXPECT_EQ("first", map.Find(0, 0, 1)->GetName());
    EXPECT_EQ(1u, map.Size());
}

TEST(CFileMap, CopyFromIsDeepAndKeepsExistingKeys)
{
    CFileMap source;
    auto* a = new CFile(0, 0, 1);
    a->SetName("source-a");
    source.Insert(a);
    // Owned by source after Insert; the pointer is kept to rename the item later.
    auto* b = new CFile(0, 0, 2);
    b->SetName("source-b");
    source.Insert(b);

    CFileMap target;
    auto* existing = new CFile(0, 0, 1);
    existing->SetName("target-a");
    target.Insert(existing);

    target.CopyFrom(source);
    EXPECT_EQ(2u, target.Size());
    // The same pointer as before: the copy neither replaces the item nor changes its name.
    EXPECT_EQ(existing, target.Find(0, 0, 1));
    EXPECT_EQ("target-a", target.Find(0, 0, 1)->GetName());
    ASSERT_NE(nullptr, target.Find(0, 0, 2));
    // A separate object, so renaming b in the source can't reach it.
    EXPECT_NE(b, target.Find(0, 0, 2));
    b->SetName("changed");
    EXPECT_EQ("source-b", target.Find(0, 0, 2)->GetName());
}

TEST(CFileMap, TakeEraseAndClear)
{
    CFileMap map;
    map.Insert(new CFile(0, 0, 1));
    map.Insert(new CFile(0, 0, 2));
    map.Insert(new CFile(0, 0, 3));
    // Take removes the item and hands its ownership to the caller, so a second Take of the same
    // key finds nothing.
    std::unique_ptr<CFile> taken = map.Take({0, 0, 1});
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(nullptr, map.Take({0, 0, 1}));
    EXPECT_TRUE(map.Erase({0, 0, 2}));
    EXPECT_FALSE(map.Erase({0, 0, 2}));
    EXPECT_EQ(1u, map.Size());
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
}

TEST(SPartInfo, ClearedNamesAreUndefined)
{
    SPartInfo info;
    info.m_blockSize = 4096;
    info.m_deletedSpace = true;
    info.m_bankCount = 3;
    std::strcpy(info.m_name, "Sample");
    // The last bank lies far beyond the bank count of 3, so Clear has to reset the whole array and
    // not just the banks in use.
    std::strcpy(info.m_banks[127].m_name, "Last");
    info.m_banks[5].m_slotCount = 9;
    info.Clear();
    EXPECT_EQ(0u, info.m_blockSize);
    EXPECT_FALSE(info.m_deletedSpace);
    EXPECT_EQ(0u, info.m_bankCount);
    EXPECT_STREQ("Undefined", info.m_name);
    for (const SBankInfo& bank : info.m_banks)
    {
        EXPECT_STREQ("Undefined", bank.m_name);
        EXPECT_EQ(0u, bank.m_slotCount);
    }
}

TEST(SPartInfo, TotalSlotsCountsOnlyValidBanks)
{
    SPartInfo info;
    for (SBankInfo& bank : info.m_banks)
        bank.m_slotCount = 100;
    // The banks hold 100 slots each, but a bank count of 0 leaves them all out.
    EXPECT_EQ(0u, info.GetTotalSlots());
    info.m_bankCount = 3;
    info.m_banks[0].m_slotCount = 10;
    info.m_banks[1].m_slotCount = 20;
    info.m_banks[2].m_slotCount = 30;
    EXPECT_EQ(60u, info.GetTotalSlots());
    // A count above the capacity never reads beyond the last bank.
    info.m_bankCount = 1000;
    // The record has 128 banks. The first three give 60 and the remaining 125 give 100 each, 12560
    // in all.
    EXPECT_EQ(60u + 125u * 100u, info.GetTotalSlots());
}

TEST(SPartitionRecord, NewRecordIsEmpty)
{
    const SPartitionRecord record;
    EXPECT_EQ(-1, record.m_index);
    EXPECT_STREQ("Undefined", record.m_info.m_name);
    EXPECT_EQ(0u, record.m_fileCount + record.m_freeBlocks + record.m_usedBlocks + record.m_deletedBlocks +
                      record.m_reservedBlocks);
}

TEST(SDependency, CopyKeepsEveryFieldAndNameIsBounded)
{
    SDependency dep;
    const std::string longName(300, 'x');
    dep.SetName(longName.c_str());
    // Of 300 characters 127 are kept, followed by the terminating zero.
    EXPECT_EQ(127u, std::strlen(dep.m_name));
    dep.m_present = true;
    dep.m_kind = SDependency::KindBuiltIn;
    dep.m_partition = 2;
    dep.m_id = 0x1234;
    dep.m_extra[0] = 1;
    dep.m_extra[1] = 2;
    dep.m_extra[2] = 3;
    const SDependency copy = dep;
    // Compares the whole array, including the bytes after the terminator that a string comparison
    // would miss.
    EXPECT_EQ(0, std::memcmp(&dep.m_name, &copy.m_name, sizeof dep.m_name));
    EXPECT_TRUE(copy.m_present);
    EXPECT_EQ(1u, copy.m_kind);
    EXPECT_EQ(2u, copy.m_partition);
    EXPECT_EQ(0x1234u, copy.m_id);
    EXPECT_EQ(3u, copy.m_extra[2]);
}
