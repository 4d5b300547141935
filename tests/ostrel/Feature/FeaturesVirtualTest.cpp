// Replace and relink, program conversion and sound-list export against the virtual instrument, each
// with an unplugged instrument or a cancel in the middle.
#include "FeatureVirtual.h"

#include "FileStream/BINFileStream.h"
#include "FileSystem/FileSystem.h"
#include "Product/CSniffedNames.h"
#include "Protocol/FileTransfer/File.h"
#include "USBManager/FeatureHandler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace FeatureVirtual;
using Ostrel::USBManager::FeatureExport;
using Ostrel::USBManager::FeatureProgramConvert;
using Ostrel::USBManager::FeatureReplace;
namespace fs = std::filesystem;

namespace
{
// The tests address the sounds by place, not through these constants: {SampLib, 0, 1} is Alto and
// {SampLib, 0, 2} is Bass.
const SSound Alto{"Alto", 0, 1, std::string(3000, 'a')};
const SSound Bass{"Bass", 0, 2, std::string(7000, 'b')};

struct FeaturesVirtualTest : FeatureVirtualTest
{
    // One uses Alto, Three uses Bass and Two uses both. Replacing Alto must therefore change two
    // programs, leave Three alone and keep Bass as the second entry of Two. The version given
    // applies to the programs only.
    void FillInstrument(int32_t programVersion = CurrentProgramVersion)
    {
        Put(SampLib, Alto, "vsmp");
        Put(SampLib, Bass, "vsmp");
        Put(Program, {"One", 1, 0, "one"}, "vm2p", programVersion, {Uses(SampLib, "Alto")});
        Put(Program, {"Two", 1, 1, "two"}, "vm2p", programVersion, {Uses(SampLib, "Alto"), Uses(SampLib, "Bass")});
        Put(Program, {"Three", 1, 2, "three"}, "vm2p", programVersion, {Uses(SampLib, "Bass")});
    }
    // A sound file as the PC keeps it.
    std::string SoundFile(const std::string& name, size_t size) { return WritePcSoundFile(dir.Path(), name, size); }
    // Replaces the sound at sample-library bank 0, location 1 by a new sound "Viola", to the end.
    void ReplaceAltoByViola()
    {
        const std::string viola = SoundFile("Viola", 5000);
        // Without this, LastStatus could return the text of an earlier run.
        log.clear();
        ASSERT_EQ(Replace().StartReplace({SampLib, 0, 1}, viola), 0);
        ASSERT_TRUE(WaitForEnd(FeatureReplace)) << Tail();
        EXPECT_EQ(LastStatus(), "Replace completed successfully.") << Tail();
    }
    // Lists the names in stored order, which the tests compare as well. A missing program and one
    // without dependencies both give an empty list.
    std::vector<std::string> Uses_(int bank, int slot)
    {
        std::vector<std::string> names;
        if (const auto* file = Stored(Program, bank, slot))
            for (const auto& d : file->dependencies)
                names.push_back(d.name);
        return names;
    }
    // This and Replace dereference what the factory recorded, so Connect must have run with the
    // bit in its mask.
    CCountingSink& SinkOf(int bit) { return *factory.m_sinkOf[bit]; }
    Ostrel::Feature::CReplace& Replace() { return *factory.Get<Ostrel::Feature::CReplace>(FeatureReplace); }
};
} // namespace

TEST_F(FeaturesVirtualTest, AReplacedSoundIsUsedByEveryProgramThatUsedTheOldOne)
{
    FillInstrument();
    Connect();
    ReplaceAltoByViola();
    // An ASSERT that fails inside the helper leaves only the helper, so the test has to stop
    // itself here.
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
    // The new sound takes over the slot of the old one, so it is looked up at Alto's place.
    const auto* stored = Stored(SampLib, 0, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "Viola");
    EXPECT_EQ(Uses_(1, 0), std::vector<std::string>{"Viola"});
    EXPECT_EQ(Uses_(1, 1), (std::vector<std::string>{"Viola", "Bass"}));
    EXPECT_EQ(Uses_(1, 2), std::vector<std::string>{"Bass"}) << "a program without the old sound stays";
    // Only the sound's own place is reported, although the dependency lists of two programs
    // changed as well. This is checked before the relink because the sink keeps adding to the
    // list.
    EXPECT_EQ(SinkOf(FeatureReplace).m_changed, (Ostrel::FileManager::CFileLocations{{SampLib, 0, 1}}));
    EXPECT_EQ(SinkOf(FeatureReplace).m_ended, 1);

    // Relink: the programs of one sound are pointed at another that is already there.
    log.clear();
    // The old sound is given by name and the new one by its place; Bass lies at location 2.
    ASSERT_EQ(Replace().StartRelink("Viola", {SampLib, 0, 2}), 0);
    ASSERT_TRUE(WaitForEnd(FeatureReplace)) << Tail();
    EXPECT_EQ(LastStatus(), "Relink completed successfully.") << Tail();
    EXPECT_EQ(Uses_(1, 0), std::vector<std::string>{"Bass"});
    // Two listed Viola and Bass. Only the first entry is rewritten and the two are not merged, so
    // Bass now appears twice.
    EXPECT_EQ(Uses_(1, 1), (std::vector<std::string>{"Bass", "Bass"}));
    EXPECT_EQ(SinkOf(FeatureReplace).m_ended, 2);

    // Nothing uses the sound: the relink ends at once with its text.
    log.clear();
    // The result comes straight from the call and the text is already logged, so there is no end
    // to wait for.
    EXPECT_EQ(Replace().StartRelink("Nobody", {SampLib, 0, 2}), Ostrel::Feature::CReplace::StartNothingToDo);
    EXPECT_EQ(LastStatus(), "Relink: no program uses Nobody.");
    // No exact number is expected: whether or not this call counted a start, each start must have
    // its end.
    EXPECT_EQ(SinkOf(FeatureReplace).m_started, SinkOf(FeatureReplace).m_ended);
}

TEST_F(FeaturesVirtualTest, AProgramThatNamesTheOldSoundByItsHashIsRelinkedToTheNewOneByName)
{
    // A factory sound: the program names it by the hash of its name, which no name table knows.
    VirtualInstrument::SStoredDependency byHash = Uses(SampLib, "");
    byHash.kind = 1;
    // The replace is started with a place and a file, so to find this program it has to compare
    // the hash of the old sound's name with this id.
    byHash.id = Ostrel::Product::HashSoundName("Alto");
    Put(SampLib, Alto, "vsmp");
    Put(SampLib, Bass, "vsmp");
    Put(Program, {"One", 1, 0, "one"}, "vm2p", CurrentProgramVersion, {byHash, Uses(SampLib, "Bass")});
    Connect();
    ReplaceAltoByViola();
    if (HasFatalFailure())
        return;
    const auto* program = Stored(Program, 1, 0);
    ASSERT_NE(program, nullptr);
    // Both entries must survive: the one that named Alto is rewritten from kind 1 to kind 0 with
    // the new name, and Bass beside it keeps its place.
    ASSERT_EQ(program->dependencies.size(), 2u);
    EXPECT_EQ(program->dependencies[0].kind, 0u) << "named by its name now";
    EXPECT_EQ(program->dependencies[0].name, "Viola");
    EXPECT_EQ(program->dependencies[1].name, "Bass");
}

TEST_F(FeaturesVirtualTest, AReplaceCancelledOrUnpluggedInTheMiddleEndsOnceWithoutSuccess)
{
    FillInstrument();
    Connect();
    // Far larger than the 5000 bytes of Viola, so that the transfer is still running when the test
    // cancels or unplugs.
    const std::string big = SoundFile("Huge", 4000000);
    bool isCancelPressed = false;
    // Set after Connect, because the sink does not exist before. It stays in place for both
    // replaces and reads the local flag each time.
    SinkOf(FeatureReplace).m_cancelProgress = [&] { return isCancelPressed; };
    log.clear();
    ASSERT_EQ(Replace().StartReplace({SampLib, 0, 1}, big), 0);
    // Waiting for this status puts the cancel in the middle of the transfer and not before it has
    // begun.
    ASSERT_TRUE(WaitFor([&] { return LastStatus().rfind("Downloading", 0) == 0; })) << Tail();
    isCancelPressed = true;
    ASSERT_TRUE(WaitForEnd(FeatureReplace)) << Tail();
    // The callback is still installed, so without this the second replace would be cancelled too.
    isCancelPressed = false;
    // Only the start of the text is compared; the reason after the colon is left open.
    EXPECT_EQ(LastStatus().rfind("Replace not completed: ", 0), 0u) << Tail();
    EXPECT_TRUE(Logged("win: error box Replace Not Completed")) << Tail();
    EXPECT_FALSE(Logged("win: status 0 Replace completed successfully."));
    EXPECT_EQ(SinkOf(FeatureReplace).m_ended, 1);
    EXPECT_EQ(Uses_(1, 0), std::vector<std::string>{"Alto"}) << "no program points at a sound that never arrived";

    // Puts the old sound back in its slot and has the lists read again, so the unplugged run
    // starts from the same state whatever the cancelled one left there.
    Put(SampLib, Alto, "vsmp");
    Reread();
    log.clear();
    ASSERT_EQ(Replace().StartReplace({SampLib, 0, 1}, big), 0);
    ASSERT_TRUE(WaitFor([&] { return LastStatus().rfind("Downloading", 0) == 0; })) << Tail();
    // Fetched before the unplug. The factory owns the sink, so the pointer stays good even if the
    // manager drops the feature.
    CCountingSink* sink = &SinkOf(FeatureReplace);
    vi->Unplug();
    ASSERT_TRUE(WaitFor([&] { return sink->m_ended >= sink->m_started; })) << Tail();
    CPortTestLoop::RunFor(50);
    EXPECT_EQ(sink->m_started, sink->m_ended);
    EXPECT_FALSE(Logged("win: status 0 Replace completed successfully."));
}

// The programs in bank 1 start two versions behind, at 4, and one run takes each to 5, not to 6.
// Bank 2 holds the two that must stay as they are: one already at 6, and one at 1 whose status
// differs.
TEST_F(FeaturesVirtualTest, OldProgramsAreConvertedAndTheCurrentOnesLeftAlone)
{
    FillInstrument(CurrentProgramVersion - 2);
    Put(Program, {"Current", 2, 0, "current"}, "vm2p", CurrentProgramVersion);
    Put(Program, {"Broken", 2, 1, "broken"}, "vm2p", 1);
    WithStore(
        [](auto& store)
        {
            // Edited in the store before Connect, so the manager meets this status the first time
            // it reads the partition.
            store.Find(Program, 2, 1)->status = 2;
            store.Touch(Program);
        });
    Connect();
    auto& convert = *factory.Get<Ostrel::Feature::CProgramConvert>(FeatureProgramConvert);
    log.clear();
    ASSERT_EQ(convert.Arm({Program}), 0);
    ASSERT_TRUE(WaitForEnd(FeatureProgramConvert)) << Tail();
    EXPECT_EQ(LastStatus(), "Conversion completed sucessfully.") << Tail();
    EXPECT_TRUE(window.m_errors.empty()) << ::testing::PrintToString(window.m_errors);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(Stored(Program, 1, slot)->version, CurrentProgramVersion - 1) << "one conversion step each";
    EXPECT_EQ(Stored(Program, 2, 0)->version, CurrentProgramVersion);
    EXPECT_EQ(Stored(Program, 2, 1)->version, 1) << "a program of another status is never converted";
    // One, Two and Three; neither program of bank 2 may be reported as changed.
    EXPECT_EQ(SinkOf(FeatureProgramConvert).m_changed.size(), 3u);
    EXPECT_EQ(SinkOf(FeatureProgramConvert).m_ended, 1);

    // Nothing older than the current version: the feature ends at once with its text.
    WithStore(
        [](auto& store)
        {
            // Raises every program to version 6, including the one left at 1, so that nothing
            // older remains for the second run.
            for (const auto& [key, file] : store.GetFiles(Program))
                store.Find(Program, key.first, key.second)->version = CurrentProgramVersion;
            store.Touch(Program);
        });
    log.clear();
    ASSERT_EQ(convert.Arm({Program}), 0);
    ASSERT_TRUE(WaitForEnd(FeatureProgramConvert)) << Tail();
    EXPECT_EQ(LastStatus(), "No programs need converting.") << Tail();
    EXPECT_EQ(SinkOf(FeatureProgramConvert).m_ended, 2);
}

TEST_F(FeaturesVirtualTest, AConversionUnpluggedInTheMiddleEndsOnceWithItsBox)
{
    FillInstrument(CurrentProgramVersion - 2);
    Connect();
    auto& convert = *factory.Get<Ostrel::Feature::CProgramConvert>(FeatureProgramConvert);
    log.clear();
    ASSERT_EQ(convert.Arm({Program}), 0);
    CCountingSink* sink = &SinkOf(FeatureProgramConvert);
    // Unplugged right after Arm, with no turn of the loop by the test in between, so the
    // conversion is under way but cannot have finished.
    vi->Unplug();
    ASSERT_TRUE(WaitFor([&] { return sink->m_ended >= sink->m_started; })) << Tail();
    CPortTestLoop::RunFor(50);
    // The wait above would also pass with 0 starts and 0 ends, so the exact counts show that the
    // feature did start and ended once.
    EXPECT_EQ(sink->m_started, 1);
    EXPECT_EQ(sink->m_ended, 1);
    EXPECT_TRUE(Logged("win: error box Conversion Failed")) << Tail();
    // Logged compares whole lines, so this check has meaning only while the text is spelled
    // exactly as the program writes it.
    EXPECT_FALSE(Logged("win: status 0 Conversion completed sucessfully."));
}

TEST_F(FeaturesVirtualTest, SoundListsAreExportedAndACancelledExportSaysSo)
{
    FillInstrument();
    Connect();
    const std::string folder = dir / "lists";
    fs::create_directories(folder);
    auto& exporter = *factory.Get<Ostrel::Feature::CExport>(FeatureExport);
    log.clear();
    ASSERT_EQ(exporter.Arm(folder), 0);
    ASSERT_TRUE(WaitForEnd(FeatureExport)) << Tail();
    EXPECT_EQ(LastStatus(), "Sound lists exported successfully") << Tail();
    const std::string sampLib = exporter.GetFilePath(SampLib).utf8_string();
    ASSERT_TRUE(fs::exists(sampLib)) << sampLib;
    std::stringstream text;
    text << std::ifstream(sampLib).rdbuf();
    // Either sound gives this text: Alto is used by One and Two, Bass by Two and Three.
    EXPECT_NE(text.str().find("<td>Used by 2 programs</td>"), std::string::npos) << text.str();
    EXPECT_TRUE(fs::exists(exporter.GetFilePath(Program).utf8_string()));

    // The files exist now: Cancel at the first question stops the export without a success.
    windows.m_answer = Ostrel::Feature::IFeatureWindows::AnswerCancel;
    log.clear();
    ASSERT_EQ(exporter.Arm(folder), 0);
    ASSERT_TRUE(WaitForEnd(FeatureExport)) << Tail();
    EXPECT_EQ(LastStatus(), "Sound list export cancelled.") << Tail();
    EXPECT_FALSE(Logged("win: status 0 Sound lists exported successfully"));
    // Counts both runs so far: the first found an empty folder and asked nothing, the second
    // stopped at its first question.
    EXPECT_EQ(windows.m_questions.size(), 1u);
    EXPECT_EQ(SinkOf(FeatureExport).m_ended, 2);

    // Unplugged while the question is open: the export ends once and writes nothing more.
    windows.m_answer = Ostrel::Feature::IFeatureWindows::AnswerYes;
    // Runs inside Ask, so the loop turns while the export is still waiting for its answer, and the
    // loss can reach the manager before Yes is returned.
    windows.m_onAsk = [&]
    {
        vi->Unplug();
        CPortTestLoop::RunFor(200);
    };
    // The Program list of the first run stays, so there is still an existing file to ask about.
    fs::remove(sampLib);
    log.clear();
    ASSERT_EQ(exporter.Arm(folder), 0);
    CCountingSink* sink = &SinkOf(FeatureExport);
    ASSERT_TRUE(WaitFor([&] { return sink->m_ended >= sink->m_started; })) << Tail();
    CPortTestLoop::RunFor(50);
    EXPECT_EQ(sink->m_started, sink->m_ended);
    EXPECT_FALSE(Logged("win: status 0 Sound lists exported successfully"));
}
