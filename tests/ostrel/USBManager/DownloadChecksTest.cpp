// The checks before files go to the instrument, on container files written in a temporary folder:
// type, checksum, version and the bank rule, each with the message the user reads.
#include "USBManager/DownloadChecks.h"

#include "ManagerFakes.h"

#include "FileStream/BINFileStream.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using Ostrel::USBManager::CDownloadCheck;

namespace
{
// The record in the cache, the container headers and the target locations share this index.
// Changing it in one place alone would leave the check looking up bank names and file names in an
// empty cache entry.
constexpr int PresetIndex = 2;

// Member order matters. The fake file manager writes to the log even in its destructor, so the log
// is declared first and destroyed after it, and the check, which points at the file manager, comes
// last.
struct DownloadChecksTest : ::testing::Test
{
    DownloadChecksTest()
    {
        // The product is held by the factory, outside the fixture, so each test sets it again here
        // and does not depend on which test ran before.
        Ostrel::Product::SProductKey key;
        key.code = 7;
        key.osVersion = 312;
        key.fileTransferVersion = 10;
        EXPECT_EQ(Ostrel::Product::CProductFactory::SetProduct(key), 0);
        Ostrel::Protocol::FileTransfer::SPartitionRecord record;
        record.m_index = PresetIndex;
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_name, "Organ Presets");
        record.m_info.m_bankCount = 3;
        // Banks are named by adding the index to 'A', so 0 gives "Bank A" and 2 gives "Bank C".
        // The expected messages rely on these names.
        for (int bank = 0; bank < 3; ++bank)
            Ostrel::Protocol::FileTransfer::CopyNameField(
                record.m_info.m_banks[bank].m_name, ("Bank " + std::string(1, static_cast<char>('A' + bank))).c_str());
        files.m_caches[PresetIndex].SetRecord(record);
    }

    // An organ preset container (a type that wraps nothing) with the given header bank and version.
    wxString WritePreset(const std::string& name, int bank, int version)
    {
        const wxString path = wxString::FromUTF8((folder.Path() / (name + ".vlop")).string());
        Ostrel::Protocol::FileTransfer::CFile item(PresetIndex, bank, 0);
        item.SetName(wxString::FromUTF8(name));
        item.SetType(Ostrel::Protocol::FileTransfer::FourCCFromString("vlop"));
        item.SetVersion(version);
        // The stream takes its header from the item, so name, type and version have to be set
        // before this line.
        Ostrel::FileStream::CBINFileOutputStream out(path, &item);
        const char payload[64] = {1, 2, 3};
        out.Write(payload, sizeof(payload));
        // A failed close is reported here, where the file is made. Otherwise it would show up
        // later as a puzzling result from the check under test.
        EXPECT_TRUE(out.Close());
        return path;
    }
    const Ostrel::Product::SPartition& Piano() const
    {
        return *Ostrel::Product::CProductFactory::GetProduct()->GetPartition("Piano");
    }

    CTempDir folder;
    Log log;
    CFakeFileManager files{log};
    CDownloadCheck check{&files};
    wxString message;
};
} // namespace

TEST_F(DownloadChecksTest, ABankBoundFileGoesOnlyToItsOwnBank)
{
    const wxString path = WritePreset("Grand", 2, 500);
    struct SCase
    {
        int bank;
        int result;
    };
    // The file's header says bank 2. Target 2 matches, and the negative targets -1 and -2 also
    // pass, while target 1 gives result 18. The refused case stands last because the text compared
    // after the loop is the one it leaves in the message.
    for (const SCase& c : {SCase{2, 0}, SCase{-1, 0}, SCase{-2, 0}, SCase{1, 18}})
    {
        SCOPED_TRACE(c.bank);
        message.clear();
        EXPECT_EQ(check.CheckFiles({PresetIndex, c.bank, -1}, wxArrayString(1, path), message), c.result);
    }
    EXPECT_EQ(Str(message), "The file \"Grand\" can only be downloaded to bank \"Bank C\".\n\nPlease try again with "
                            "the correct target bank.");
}

TEST_F(DownloadChecksTest, ABrokenContainerIsRefusedAsBroken)
{
    // Header bank and target bank are both 0, so the bank rule cannot be what refuses this file.
    const wxString path = WritePreset("Grand", 0, 500);
    {
        // Opening for both reading and writing keeps the existing bytes, where writing alone would
        // empty the file. The inner block closes the stream, so the changed byte is on disk before
        // the check reads it.
        std::fstream file(path.utf8_string(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(30);
        file.put('\x7F');
    }
    EXPECT_EQ(check.CheckFiles({PresetIndex, 0, -1}, wxArrayString(1, path), message), 8);
    EXPECT_EQ(message, "Unable to open " + path + ": Checksum error (File seems broken)");
}

TEST_F(DownloadChecksTest, VersionsOutsideTheTypesRangeGetTheirAdvice)
{
    constexpr int PianoIndex = 4;
    // The check finds the type's name through the cache, so the partition has to be called "Piano"
    // before a message is asked for.
    files.NamePartition(PianoIndex, "Piano");
    const Ostrel::Product::SPartition& piano = Piano();
    const std::string head = "The OS currently installed in your Vokra Lumeo 3 only supports " +
                             Str(piano.m_displayName) + " files (extension .vpno) of version 4.x or 5.x.\n\n";
    struct SCase
    {
        int version;
        std::string expected;
    };
    // Versions count in hundredths, so 650 reads as 6.50 and 300 as 3.00, while -1 reads as
    // undefined. Above the range the advice also mentions an OS update; below it, or without a
    // version, it only asks for another file.
    const SCase cases[] = {
        {650,
         "The file \"Grand\" has version 6.50. " + head +
             "Please use a version 4.x or 5.x file from the Vokra Piano Library or check the Vokra Keyboards website "
             "for a version 6.x compatible OS update for your unit."},
        {300, "The file \"Grand\" has version 3.00. " + head +
                  "Please use a version 4.x or 5.x file from the Vokra Piano Library, and try again."},
        {-1, "The file \"Grand\" has undefined version. " + head +
                 "Please use a version 4.x or 5.x file from the Vokra Piano Library, and try again."},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(Str(check.MakeVersionMessage(PianoIndex, "vpno", c.version, "Grand")), c.expected);
    }
    // The first 24 characters end just before the version number, so this line checks the opening
    // of the text and leaves the rest open.
    EXPECT_EQ(Str(check.MakeVersionMessage(PresetIndex, "vlop", 7, "P")).substr(0, 24), "The file \"P\" has version");
}

TEST_F(DownloadChecksTest, APlainFileIsNoInstrumentFile)
{
    const std::string path = (folder.Path() / "Plain.vlop").string();
    // The temporary stream closes at the end of this statement, so the text is written before the
    // check opens the file. The extension is the accepted one, which leaves the content as the
    // reason for result 7.
    std::ofstream(path) << "just text";
    EXPECT_EQ(check.CheckFiles({PresetIndex, 0, -1}, wxArrayString(1, wxString::FromUTF8(path)), message), 7);
    EXPECT_EQ(Str(message), path + ": Unknown file stream type: 0");
}

TEST_F(DownloadChecksTest, ExtensionsThePartitionDoesNotAcceptAreNamed)
{
    wxArrayString paths;
    // Nothing is written at these paths: the type check is expected to decide from the names
    // alone. The first path is acceptable, so the message has to name the second, with its
    // extension in the case the user typed.
    paths.push_back("/x/Grand.vlop");
    paths.push_back("/x/Song.WAV");
    EXPECT_FALSE(check.CheckFileTypes(PresetIndex, paths, message));
    EXPECT_EQ(Str(message),
              "File type for \"Song\" (WAV) is not supported in this partition. Organ Presets partition "
              "supports files of type vlop.\n\nPlease use a file of correct type, or change the partition, and try "
              "again.");
    EXPECT_TRUE(check.CheckFileTypes(PresetIndex, wxArrayString(1, "/x/Other.VLOP"), message)) << "case is ignored";
}

TEST_F(DownloadChecksTest, MovesStayInTheirBankInABankBoundPartition)
{
    // The product holder's flag that would skip this rule (and the version rule of a download) is
    // never set.
    ASSERT_FALSE(Ostrel::Product::CProductFactory::IsBankCheckDisabled());
    // The file sits in bank 0 at location 3. The refusal takes the name "Grand" from this cache
    // entry, as a move carries only locations.
    files.m_caches[PresetIndex].AddFile(
        Ostrel::Protocol::FileTransfer::CFile(PresetIndex, 0, 3, "Grand", 100, 0, -1, 500, -1, 0, 0));
    // Going from location 3 to 5 inside bank 0 is allowed. Going to bank 1 is refused even at the
    // same location 3, and empty lists pass.
    EXPECT_TRUE(check.CheckMove({{PresetIndex, 0, 3}}, {{PresetIndex, 0, 5}}, message));
    EXPECT_FALSE(check.CheckMove({{PresetIndex, 0, 3}}, {{PresetIndex, 1, 3}}, message));
    EXPECT_EQ(Str(message), "The file \"Grand\" is not allowed to be moved from bank \"Bank A\".");
    EXPECT_TRUE(check.CheckMove({}, {}, message));
}

TEST_F(DownloadChecksTest, BankNamesOutsideTheRecordAreEmpty)
{
    // The header bank 90 lies beyond the three banks of the record. The refusal with 18 still
    // holds, as 90 is not the target 1, but the message has an empty bank name.
    const wxString path = WritePreset("Grand", 90, 500);
    EXPECT_EQ(check.CheckFiles({PresetIndex, 1, -1}, wxArrayString(1, path), message), 18);
    EXPECT_EQ(
        Str(message),
        "The file \"Grand\" can only be downloaded to bank \"\".\n\nPlease try again with the correct target bank.");
}
