// Program bundles against the virtual instrument: written from programs and their sounds, sent back
// to an emptied instrument byte for byte, refused when their manifest is hostile, and ended once
// when cancelled or unplugged in the middle.
#include "FeatureVirtual.h"

#include "Feature/BundleFiles.h"
#include "Zip/CZipArchive.h"

#include "common/FileSizeLimit.h"
#include "ostrel/Zip/PythonZip.h"

#include <filesystem>
#include <fstream>
#include <memory>

using namespace FeatureVirtual;
namespace fs = std::filesystem;

namespace
{
// The two numbers after the name are bank and location, counted from 0. Bundle paths count banks
// from 1, so Alto in bank 0 is expected under "Samp Lib/Bank 1", Bass under "Bank 2" and Cello
// under "Bank 3".
const SSound Alto{"Alto", 0, 1, std::string(3000, 'a')};
const SSound Bass{"Bass", 1, 2, std::string(70000, 'b')};
const SSound Cello{"Cello", 2, 0, std::string(5000, 'c')};
// Both programs sit in bank 1, at locations 0 and 1, which is where the default locations of
// MakeBundle look for them.
const SSound Pad{"Pad", 1, 0, "pad program"};
const SSound Lead{"Lead", 1, 1, "lead program"};

// Answers false to each progress call, which lets the zip run to its end. The checks for a result
// of 0 from Zip and Unzip depend on that.
class CNoProgress : public Ostrel::Zip::IZip
{
  public:
    bool Progress(double) override { return false; }
};

struct BundleVirtualTest : FeatureVirtualTest
{
    // Alto is shared by both programs, while Cello belongs to Pad and Bass to Lead, so a bundle of
    // the two has three sounds to carry and one of them to carry once. The tests fill the
    // instrument before Connect; what is put in later needs a Reread.
    void FillInstrument()
    {
        Put(SampLib, Alto, "vsmp");
        Put(SampLib, Bass, "vsmp");
        Put(SampLib, Cello, "vsmp");
        // The version must be the current one: the partition's version check would otherwise drop
        // the dependency list, and the bundle would come out without its sounds.
        Put(Program, Pad, "vm2p", CurrentProgramVersion, {Uses(SampLib, "Alto"), Uses(SampLib, "Cello")});
        Put(Program, Lead, "vm2p", CurrentProgramVersion, {Uses(SampLib, "Alto"), Uses(SampLib, "Bass")});
    }
    // Looks the feature up in the factory on each call, so it is for use once Connect has run.
    Ostrel::Feature::CBundle& Bundle()
    {
        return *factory.Get<Ostrel::Feature::CBundle>(Ostrel::USBManager::FeatureBundle);
    }
    // Counts started and ended runs over the whole test, uploads and downloads together. Equal
    // counts mean that no run was left open and none ended twice.
    CCountingSink& Sink() { return *factory.m_sinkOf[Ostrel::USBManager::FeatureBundle]; }
    // Uploads the programs with their sounds and waits for success. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value, so a failed upload still hands
    // back its path and the test goes on from there.
    std::string MakeBundle(const Ostrel::FileManager::CFileLocations& programs = {{Program, 1, 0}, {Program, 1, 1}})
    {
        const std::string path = dir / "Set.vm2pb";
        log.clear();
        // The last argument is the source bank that goes into the manifest; the first test reads
        // it back as 1.
        EXPECT_EQ(Bundle().Upload(programs, path, 1), 0);
        EXPECT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle)) << Tail();
        EXPECT_EQ(LastStatus(), "Bundle uploaded successfully.") << Tail();
        return path;
    }
    // Formats both partitions behind the connection's back, so the listing has to be read again
    // before a download is judged against an empty instrument.
    void Empty()
    {
        WithStore(
            [](auto& store)
            {
                store.Format(SampLib);
                store.Format(Program);
            });
        Reread();
    }
    // Clears the log and the error list first, so that what a test reads afterwards belongs to
    // this download alone. An ASSERT that fails in here leaves just this helper; the calling test
    // continues.
    void SendBundle(const std::string& path, int bank = 1)
    {
        log.clear();
        window.m_errors.clear();
        // A result of 0 says no more than that the download has begun: bundles that are refused
        // return 0 here too and report through the error box later.
        ASSERT_EQ(manager->Download({Program, bank, -1}, wxArrayString(1, wxString(path)), 0), 0);
        ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle)) << Tail();
    }
    // Zips a folder written by the test as a bundle.
    std::string ZipFolder(const std::string& folder, const std::string& name)
    {
        wxArrayString files;
        // The order of a directory walk is unspecified, so no test may depend on the order of the
        // entries. Folders are skipped, which means an empty one leaves no trace in the bundle.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.Add(entry.path().string());
        const std::string path = dir / name;
        CNoProgress progress;
        Ostrel::Zip::CZipArchive zip(path, progress);
        // The folder is the base that entry names are made relative to, giving "meta.xml" and
        // "Program/Bank 2/Pad.vm2p" at the top of the bundle.
        EXPECT_EQ(zip.Zip(files, folder), 0);
        return path;
    }
};
} // namespace

// Makes a bundle, looks inside it, empties the instrument, sends the bundle and compares with
// pictures taken at the start. A second send onto the filled instrument then covers replacing a
// bank.
TEST_F(BundleVirtualTest, ABundleOfProgramsAndTheirSoundsInstallsOnAnEmptiedInstrumentByteForByte)
{
    FillInstrument();
    Connect();
    const CFlashPicture programs = Flash(Program);
    // Sounds are compared by name and content, programs by their place as well: a bundle has to
    // bring a program back to its location, and the check for sounds leaves their location open.
    const auto sounds = ByName(SampLib);
    const std::string bundle = MakeBundle();
    EXPECT_EQ(Sink().m_ended, 1);
    EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
    // The work folder must be gone as soon as the run has ended, not just when the feature is
    // destroyed.
    EXPECT_FALSE(fs::exists(Bundle().GetWorkFolder().utf8_string()));

    // The bundle holds the manifest, both programs and the three sounds once each.
    CTempDir look;
    CNoProgress progress;
    Ostrel::Zip::CZipArchive zip(bundle, progress);
    ASSERT_EQ(zip.Unzip(look.Path().string()), 0);
    Ostrel::Feature::CMetaDataReader reader(look / "meta.xml");
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetProduct(), 33);
    EXPECT_EQ(reader.GetSource(), 1);
    // Two entries, not five: the manifest lists programs as files, and sounds appear as the
    // dependencies of the program that uses them.
    ASSERT_EQ(reader.GetFiles().size(), 2u);
    const auto& lead = reader.GetFiles().at("Program/Bank 2/Lead.vm2p");
    ASSERT_EQ(lead.size(), 2u);
    // The dependencies keep the order of the program's own list, Alto before Bass.
    EXPECT_EQ(lead[0], "Samp Lib/Bank 1/Alto.vsmp");
    EXPECT_EQ(lead[1], "Samp Lib/Bank 2/Bass.vsmp");
    EXPECT_TRUE(fs::exists(look / "Samp Lib/Bank 3/Cello.vsmp"));

    Empty();
    // Without this check the comparison after the download could pass on contents that had never
    // been erased.
    ASSERT_TRUE(Flash(Program).empty());
    SendBundle(bundle);
    EXPECT_EQ(windows.m_proposedBank, 1) << "the bank of the request";
    EXPECT_TRUE(windows.m_replacePreselected) << "the bundle names its source bank";
    EXPECT_EQ(LastStatus(), "Program bundle downloaded successfully.") << Tail();
    EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
    // One end for the upload and one for the download; the sink is not reset in between.
    EXPECT_EQ(Sink().m_ended, 2);
    EXPECT_TRUE(Flash(Program) == programs) << "programs at their places, byte for byte";
    EXPECT_TRUE(ByName(SampLib) == sounds) << "every sound, byte for byte";
    // Three sounds and two programs. Alto is used twice but written once, and the upload before it
    // reported no change.
    EXPECT_EQ(Sink().m_changed.size(), 5u) << "every file written is reported";
    EXPECT_TRUE(vi->Engine().GetBadFrames().empty());

    // Sent again, the sounds with equal dates stay and only the programs are written. (This
    // instrument stores no version for a written file; the programs are given theirs back, or the
    // partition's version check would take their dependency lists away.)
    WithStore(
        [](auto& store)
        {
            for (const auto& [key, file] : store.GetFiles(Program))
                store.Find(Program, key.first, key.second)->version = CurrentProgramVersion;
            store.Touch(Program);
        });
    Reread();
    SendBundle(bundle);
    EXPECT_EQ(LastStatus(), "Program bundle downloaded successfully.") << Tail();
    EXPECT_TRUE(ByName(SampLib) == sounds);
    EXPECT_TRUE(Flash(Program) == programs) << "the bank's programs replaced by the bundle's";
    // Nothing in this test clears the questions, so a single entry also shows that the first
    // download, onto empty partitions, asked nothing. Bank 2 in the text is bank index 1.
    EXPECT_EQ(windows.m_questions, std::vector<std::string>{"Program Bundle Download: This will replace the contents "
                                                            "in Bank 2.\n\nDo you wish to continue?"})
        << "no question for sounds of equal dates";
}

TEST_F(BundleVirtualTest, HostileOrForeignManifestsAreRefusedWithTheirTextAndWriteNothing)
{
    FillInstrument();
    Connect();
    const CFlashPicture before = Flash(SampLib);
    const struct
    {
        const char* label;
        const char* manifest;
        // Null where the wording is left open; the case then still has to give exactly one error.
        const char* status;
    } cases[] = {
        {"parent folder",
         "<bundle version='1' product='33' source='1'><file name='Program/../../../evil.vm2p' depCnt='0'/></bundle>",
         "The program bundle holds the unusable path \"Program/../../../evil.vm2p\".\n\nPlease try another program "
         "bundle."},
        {"absolute sound",
         "<bundle version='1' product='33' source='1'><file name='Program/B/P.vm2p' depCnt='1' "
         "dep0='/etc/passwd'/></bundle>",
         "The program bundle holds the unusable path \"/etc/passwd\".\n\nPlease try another program bundle."},
        {"unknown partition",
         "<bundle version='1' product='33' source='1'><file name='Nowhere/B/P.vm2p' depCnt='0'/></bundle>",
         "The program bundle names the partition \"Nowhere\", which this instrument does not have.\n\nPlease try "
         "another program bundle."},
        {"version 2", "<bundle version='2' product='33' source='1'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>",
         "The program bundle version (v2) is not supported.\n\nPlease try another program bundle."},
        {"another model",
         "<bundle version='1' product='7' source='1'><file name='Program/B/P.vm2p' depCnt='0'/></bundle>", nullptr},
        {"no files", "<bundle version='1' product='33' source='1'></bundle>", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / "hostile";
        // The folder and the bundle name are used again by each case, so the files of the case
        // before must go first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the manifest is complete
        // on disk when ZipFolder reads it.
        std::ofstream(folder + "/meta.xml") << c.manifest;
        const std::string bundle = ZipFolder(folder, "Hostile.vm2pb");
        SendBundle(bundle);
        ASSERT_EQ(window.m_errors.size(), 1u) << Tail();
        if (c.status)
        {
            EXPECT_EQ(window.m_errors[0], c.status);
        }
        EXPECT_TRUE(Logged("win: error box Program Bundle Download Failed"));
        // The value is not reset between cases, so a dialog opened by an earlier case would show
        // up here as well.
        EXPECT_EQ(windows.m_proposedBank, -99) << "no dialog for a refused bundle";
        EXPECT_TRUE(Flash(SampLib) == before);
    }
    EXPECT_EQ(Sink().m_started, Sink().m_ended);
}

TEST_F(BundleVirtualTest, ANewBankProposalNeverIsMinusOneAndTheDialogCancelEndsQuietly)
{
    FillInstrument();
    Connect();
    const std::string bundle = MakeBundle();
    // Set after MakeBundle: from here on the bundle dialog is answered with cancel, in both halves
    // of the test.
    windows.m_confirm = false;
    log.clear();
    // Bank -1 names no bank, so the proposal has to come from the source bank 1 that MakeBundle
    // wrote into the manifest.
    ASSERT_EQ(manager->Download({Program, -1, -1}, wxArrayString(1, wxString(bundle)), 0), 0);
    ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle));
    EXPECT_EQ(windows.m_proposedBank, 1) << "the source bank when the request names none";
    EXPECT_EQ(LastStatus(), "Program bundle download cancelled.");
    EXPECT_FALSE(Logged("win: error box Program Bundle Download Failed"));

    // A bundle that names no source bank proposes bank 0, not -1.
    const std::string folder = dir / "nosource";
    fs::create_directories(folder + "/Program/Bank 2");
    CNoProgress progress;
    Ostrel::Zip::CZipArchive zip(bundle, progress);
    ASSERT_EQ(zip.Unzip(folder), 0);
    // Only the manifest is replaced. Pad.vm2p is still the file just unzipped; Lead and the sounds
    // are zipped again too, though the manifest no longer names them.
    std::ofstream(folder + "/meta.xml", std::ios::trunc)
        << "<bundle version='1' product='33' source='-1'><file name='Program/Bank 2/Pad.vm2p' depCnt='0'/></bundle>";
    const std::string sourceless = ZipFolder(folder, "NoSource.vm2pb");
    log.clear();
    ASSERT_EQ(manager->Download({Program, -2, -1}, wxArrayString(1, wxString(sourceless)), 0), 0);
    ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle));
    EXPECT_EQ(windows.m_proposedBank, 0);
    EXPECT_FALSE(windows.m_replacePreselected);
    EXPECT_EQ(Sink().m_started, Sink().m_ended);
}

TEST_F(BundleVirtualTest, CancelOrUnplugInTheMiddleEndsEachRunOnce)
{
    // Four million bytes keep the transfer going long enough for the test to step in while it
    // runs.
    Put(SampLib, {"Huge", 0, 3, std::string(4000000, 'h')}, "vsmp");
    Put(Program, Pad, "vm2p", CurrentProgramVersion, {Uses(SampLib, "Huge")});
    Connect();
    const std::string bundle = MakeBundle({{Program, 1, 0}});
    Empty();

    // Cancel pressed while the big sound is sent.
    bool isSending = false;
    // The flag is read at each call, so the run can get under way before the test raises it.
    Sink().m_cancelProgress = [&] { return isSending; };
    log.clear();
    ASSERT_EQ(manager->Download({Program, 1, -1}, wxArrayString(1, wxString(bundle)), 0), 0);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // status begins with "Downloading".
    ASSERT_TRUE(WaitFor([&] { return Statuses().size() > 2 && LastStatus().rfind("Downloading", 0) == 0; })) << Tail();
    isSending = true;
    ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle)) << Tail();
    // The callback stays installed, and the upload further down reports to the same sink; a raised
    // flag would cancel that run too.
    isSending = false;
    EXPECT_EQ(LastStatus(), "Program bundle download cancelled.") << Tail();
    EXPECT_EQ(Sink().m_started, Sink().m_ended);
    EXPECT_TRUE(Flash(Program).empty()) << "the program never follows a cancelled sound";

    // Unplugged while the big sound is fetched for a new bundle.
    Put(SampLib, {"Huge", 0, 3, std::string(4000000, 'h')}, "vsmp");
    Put(Program, Pad, "vm2p", CurrentProgramVersion, {Uses(SampLib, "Huge")});
    Reread();
    log.clear();
    // Started directly, since MakeBundle would wait for a success that must not come.
    ASSERT_EQ(Bundle().Upload({{Program, 1, 0}}, dir / "Second.vm2pb", 1), 0);
    ASSERT_TRUE(WaitFor([&] { return LastStatus().rfind("Uploading", 0) == 0; })) << Tail();
    // The work folder and the sink are fetched before the unplug, so that the checks after it need
    // no lookup through the factory.
    const wxString work = Bundle().GetWorkFolder();
    CCountingSink* sink = &Sink();
    vi->Unplug();
    // Waiting for "at least" lets a run that ends twice through. The loop then runs 50 ms more to
    // catch a late second end, and the equality check fails on it.
    ASSERT_TRUE(WaitFor([&] { return sink->m_ended >= sink->m_started; })) << Tail();
    CPortTestLoop::RunFor(50);
    EXPECT_EQ(sink->m_started, sink->m_ended);
    EXPECT_FALSE(fs::exists(dir / "Second.vm2pb")) << "no bundle from a broken run";
    EXPECT_FALSE(fs::exists(work.utf8_string()));
}

// Uploads the same programs twice, the second time with an earlier bundle to take sounds from, and
// tells by the status lines which files were fetched from the instrument.
TEST_F(BundleVirtualTest, APreviousBundlesSoundIsReusedOnlyWhenItsFileIsThere)
{
    FillInstrument();
    Connect();
    const std::string first = MakeBundle();
    // The earlier bundle lost one of its sounds: its manifest still names it.
    const std::string folder = dir / "damaged";
    {
        // The inner scope closes this archive before the folder is changed and frees both names
        // for the second archive below.
        CNoProgress progress;
        Ostrel::Zip::CZipArchive zip(first, progress);
        ASSERT_EQ(zip.Unzip(folder), 0);
    }
    fs::remove(folder + "/Samp Lib/Bank 2/Bass.vsmp");
    const std::string previous = ZipFolder(folder, "Previous.vm2pb");

    log.clear();
    const std::string path = dir / "Again.vm2pb";
    // The fourth argument is the earlier bundle that sounds may be taken from.
    ASSERT_EQ(Bundle().Upload({{Program, 1, 0}, {Program, 1, 1}}, path, 1, previous), 0);
    ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle)) << Tail();
    EXPECT_EQ(LastStatus(), "Bundle uploaded successfully.") << Tail();
    EXPECT_TRUE(Logged("win: status 0 Uploading Bass...")) << "the missing file is fetched again";
    EXPECT_FALSE(Logged("win: status 0 Uploading Alto...")) << "the file that is there is reused";
    EXPECT_TRUE(Logged("win: status 0 Uploading Pad...")) << "programs are always fetched";

    CTempDir look;
    CNoProgress progress;
    Ostrel::Zip::CZipArchive zip(path, progress);
    ASSERT_EQ(zip.Unzip(look.Path().string()), 0);
    for (const char* file : {"meta.xml", "Program/Bank 2/Pad.vm2p", "Program/Bank 2/Lead.vm2p",
                             "Samp Lib/Bank 1/Alto.vsmp", "Samp Lib/Bank 2/Bass.vsmp", "Samp Lib/Bank 3/Cello.vsmp"})
        EXPECT_TRUE(fs::exists(look / file)) << file;
}

TEST_F(BundleVirtualTest, BundlesWithNonAsciiNamesReadCleanInOtherTools)
{
    // The instrument's names are Windows-1252: "Café" and "Größe".
    Put(SampLib, {"Caf\xE9", 0, 1, std::string(3000, 'c')}, "vsmp");
    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the letter e is one.
    Put(Program,
        {"Gr\xF6\xDF"
         "e",
         1, 0, "program"},
        "vm2p", CurrentProgramVersion, {Uses(SampLib, "Caf\xE9")});
    Connect();
    const std::string bundle = MakeBundle({{Program, 1, 0}});
    const SToolRun tested = RunTool("unzip -t " + Quoted(bundle));
    EXPECT_EQ(tested.m_status, 0) << tested.m_output;
    // unzip uses this word when an entry's name in its local header differs from the one in the
    // central directory, so both must carry the same encoding.
    EXPECT_EQ(tested.m_output.find("mismatching"), std::string::npos) << tested.m_output;
    const SToolRun listed = RunTool("zipinfo " + Quoted(bundle));
    EXPECT_EQ(listed.m_status, 0) << listed.m_output;
    EXPECT_NE(listed.m_output.find("Samp Lib/Bank 1/Café.vsmp"), std::string::npos) << listed.m_output;
    // testzip gives None when the checksum of each entry is right. The sort puts capitals before
    // small letters, which is why meta.xml comes last.
    EXPECT_EQ(RunPython(dir.Path().string(), "z = zipfile.ZipFile(" + Quoted(bundle) +
                                                 ")\nprint(z.testzip(), sorted(i.filename for i in z.infolist()))\n"),
              "None ['Program/Bank 2/Größe.vm2p', 'Samp Lib/Bank 1/Café.vsmp', 'meta.xml']\n");
}

TEST_F(BundleVirtualTest, FailuresSayWhichFileOfTheBundleAndWhy)
{
    FillInstrument();
    Connect();

    // Written to a disk that takes no more: the zip's own words, naming the bundle file.
    std::unique_ptr<CFileSizeLimit> limit;
    // The limit exists only between the busy call and its end, so the files that the test itself
    // writes are not held to 20000 bytes.
    windows.m_onBusy = [&](bool isBusy)
    {
        if (isBusy)
            limit = std::make_unique<CFileSizeLimit>(20000);
        else
            limit.reset();
    };
    const std::string full = dir / "Full.vm2pb";
    log.clear();
    window.m_errors.clear();
    ASSERT_EQ(Bundle().Upload({{Program, 1, 0}, {Program, 1, 1}}, full, 1), 0);
    ASSERT_TRUE(WaitForEnd(Ostrel::USBManager::FeatureBundle)) << Tail();
    // Taken out before MakeBundle below, which has to write a whole bundle.
    windows.m_onBusy = nullptr;
    EXPECT_EQ(LastStatus(), "Unable to create program bundle: Unable to write " + full + ": File too large") << Tail();
    EXPECT_TRUE(Logged("win: error box Program Bundle Upload Failed"));
    EXPECT_FALSE(fs::exists(full));

    const std::string bundle = MakeBundle();
    const std::string folder = dir / "parts";
    {
        CNoProgress progress;
        Ostrel::Zip::CZipArchive zip(bundle, progress);
        ASSERT_EQ(zip.Unzip(folder), 0);
    }
    // A bundle that cannot be extracted: the cause follows the bundle's path.
    const std::string encrypted = dir / "Locked.vm2pb";
    // Made before Bass.vsmp is overwritten below, so encryption is the one difference from a good
    // bundle. The change of folder keeps the entry names relative to the bundle's top.
    const SToolRun made = RunTool("cd " + Quoted(folder) + " && zip -q -r -P secret " + Quoted(encrypted) + " .");
    ASSERT_EQ(made.m_status, 0) << made.m_output;
    // A bundle whose sound says it is nearly 4 GB: refused before anything is written.
    const std::string bomb = dir / "Bomb.vm2pb";
    fs::copy_file(bundle, bomb);
    // 0xFFFFFFF0 is 4294967280, just 16 bytes short of 4096 MB, hence the 4096 in the expected
    // text. The script works on a copy and leaves the good bundle as it was.
    RunPython(dir.Path().string(), DeclaredSizeScript(bomb, "Bass", 0xFFFFFFF0u));
    // A bundle whose sound is no instrument file: named by its path in the bundle.
    std::ofstream(folder + "/Samp Lib/Bank 2/Bass.vsmp", std::ios::trunc) << "CBIN" << std::string(40, '\0');
    const std::string broken = ZipFolder(folder, "Broken.vm2pb");
    // Comes after the last upload, which needs the programs, and before the downloads, so that a
    // program found afterwards can only come from a refused bundle.
    Empty();
    const struct
    {
        std::string bundle;
        std::string start;    // of the failure text
        std::string contains; // further on
    } cases[] = {
        {encrypted, "Unable to extract program bundle " + encrypted + ": ", "is encrypted, which is not supported"},
        {bomb, "Unable to extract program bundle " + bomb + ": The files in Bomb.vm2pb add up to 4096.",
         "more than the instrument can hold"},
        {broken, "", "Samp Lib/Bank 2/Bass.vsmp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        SendBundle(c.bundle);
        ASSERT_EQ(window.m_errors.size(), 1u) << Tail();
        const std::string text = window.m_errors[0].utf8_string();
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        EXPECT_EQ(text.find("velloria-bundle"), std::string::npos) << "no path of the vanished work folder: " << text;
        EXPECT_TRUE(Logged("win: error box Program Bundle Download Failed"));
        EXPECT_TRUE(Flash(Program).empty());
    }
}
