/*
 * Pins, model by model, what a product built from a key offers: names and version limits,
 * partitions, key ranges, location texts, bank conversion and categories. Make asks the factory
 * for a product, and the code and firmware version in the key, with the variant for Lumeo 4,
 * select the values expected. Describe turns a partition into a short text, so that
 * ExpectPartitions can compare a product's whole set with a literal map. ExpectPianoGenerations
 * repeats this for firmware generations that differ in their "Piano" partition. A few tests
 * construct a model class directly instead of going through the factory.
 */
#include "Product/CBrisca.h"
#include "Product/CGeneric.h"
#include "Product/CLumeo3.h"
#include "Product/CLumeo4.h"
#include "Product/CLumeo5.h"
#include "Product/CMovar.h"
#include "Product/CMovar2.h"
#include "Product/CProductFactory.h"
#include "Product/CTarsi.h"
#include "Product/CZ7.h"
#include "Product/SPartition.h"

#include "FileStream/Convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Ostrel::Product;

namespace
{
std::unique_ptr<CProductBase> Make(const SProductKey& key)
{
    std::unique_ptr<CProductBase> product;
    EXPECT_EQ(0, CProductFactory::Create(key, product));
    return product;
}

// A partition as "types|checks|flags": types in list order with label and range, check kinds in
// order, and one letter per flag that is set, in the order Z zero-based, B backup, H hidden,
// 4 four locations, S sort order, R bank-restricted, D dates, C categorized, V versions, U bundles,
// P sound partition, T settings, K keeps file dates.
std::string Describe(const SPartition& p)
{
    std::string text;
    for (const auto& type : p.m_fileTypes)
    {
        if (!text.empty())
            text += ",";
        text += type->m_extension.ToStdString();
        // A type without a label leaves out its range as well, so "vmp" stands alone while a
        // labelled type reads "vpno 4.x 400-499".
        if (!type->m_label.empty())
            text += " " + type->m_label.ToStdString() + " " + std::to_string(type->m_minVersion) + "-" +
                    std::to_string(type->m_maxVersion);
    }
    text += "|";
    // Kinds are written without a separator, so the text relies on each being one digit. "301" is
    // the old pedal check, then file status, then the non-empty check; 2 is the file version
    // check.
    for (const auto& check : p.m_checks)
        text += std::to_string(check->GetKind());
    text += "|";
    const std::pair<bool, char> flags[] = {
        {p.m_zeroBased, 'Z'},      {p.m_backup, 'B'},         {p.m_hidden, 'H'},         {p.m_fourLocations, '4'},
        {p.m_hasSortOrder, 'S'},   {p.m_bankRestricted, 'R'}, {p.m_showDates, 'D'},      {p.m_categorized, 'C'},
        {p.m_showVersions, 'V'},   {p.m_bundles, 'U'},        {p.m_soundPartition, 'P'}, {p.m_settingsPartition, 'T'},
        {p.m_keepsFileDates, 'K'},
    };
    // The letters come out in array order, so an expected text must use the same order: "BRVP",
    // not "PVRB".
    for (const auto& [isSet, letter] : flags)
        if (isSet)
            text += letter;
    return text;
}

using CExpected = std::map<std::string, std::string>;

void ExpectPartitions(const CProductBase& product, const CExpected& expected)
{
    SCOPED_TRACE(product.GetName().ToStdString());
    CExpected actual;
    for (const auto& [name, partition] : product.GetPartitions())
    {
        // Describe leaves the names out, so they are compared here: the map key, the name and the
        // display name must agree.
        EXPECT_EQ(name, partition->m_name);
        EXPECT_EQ(partition->m_name, partition->m_displayName);
        actual[name.ToStdString()] = Describe(*partition);
    }
    // Comparing whole maps also catches a partition that is missing or one too many.
    EXPECT_EQ(expected, actual);
}

// The description shared by most native partitions: a "*" entry in place of listed types, no
// checks, and the flags zero-based, hidden, dates, categorized, versions and keeps file dates.
const char* const Native = "*||ZHDCVK";

// A firmware generation of a model: its key and what its "Piano" partition is.
struct SPianoGeneration
{
    SProductKey key;
    const char* piano;
};

// Every generation has the common partitions and its own "Piano"; more checks what else the
// generation's product must show.
void ExpectPianoGenerations(const CExpected& common, std::initializer_list<SPianoGeneration> generations,
                            const std::function<void(const CProductBase&)>& more = {})
{
    for (const auto& g : generations)
    {
        SCOPED_TRACE(testing::Message() << g.key.code << "/" << g.key.osVersion);
        CExpected expected = common;
        // This replaces an entry that is already there, so a "Piano" in common would go untested.
        expected["Piano"] = g.piano;
        const auto product = Make(g.key);
        ExpectPartitions(*product, expected);
        // The default is an empty std::function, and calling one throws.
        if (more)
            more(*product);
    }
}
} // namespace

// The firmware version in the key picks the generation. For code 3, 312 gives the limits 312 to
// 399, 400 gives 400 to 499, and 500 has no upper limit; code 8 splits at 550 in the same way.
// Code 7 leaves a gap, as one generation ends at 206 and the next starts at 250. For code 35 the
// variant changes the backup: variant 1 has "vl4db", while 2 and 3 share "vl4b".
TEST(Models, ModelWideValues)
{
    const struct
    {
        SProductKey key;
        const char* name;
        uint32_t min;
        uint32_t recommended;
        uint32_t max;
        const char* backupExtension;
        const char* backupName;
    } cases[] = {
        {{9, 100, 0, 5, 0}, "Vokra Z7", 100, 132, NoMaxVersion, "vzb", "Vokra Z7 Backup"},
        {{12, 100, 0, 5, 0}, "Vokra Z7D", 100, 110, NoMaxVersion, "vz7b", "Vokra Z7D Backup"},
        {{3, 312, 0, 5, 0}, "Vokra Movar", 312, 312, 399, "vmb", "Vokra Movar Backup"},
        {{3, 400, 0, 5, 0}, "Vokra Movar", 400, 420, 499, "vmb", "Vokra Movar Backup"},
        {{3, 500, 0, 5, 0}, "Vokra Movar", 500, 504, NoMaxVersion, "vmb", "Vokra Movar Backup"},
        {{8, 400, 0, 5, 0}, "Vokra Movar XT", 400, 516, 549, "vmb", "Vokra Movar Backup"},
        {{8, 550, 0, 5, 0}, "Vokra Movar XT", 550, 604, NoMaxVersion, "vmb", "Vokra Movar Backup"},
        {{33, 100, 0, 7, 0}, "Vokra Movar 2", 100, 210, NoMaxVersion, "vm2b", "Vokra Movar 2 Backup"},
        {{32, 100, 0, 7, 0}, "Vokra Tarsi", 100, 148, NoMaxVersion, "vtb", "Vokra Tarsi Backup"},
        {{34, 100, 0, 7, 0}, "Vokra Tarsi 2", 100, 120, NoMaxVersion, "vt2b", "Vokra Tarsi 2 Backup"},
        {{40, 100, 0, 7, 0}, "Vokra Tarsi 3", 1, 100, NoMaxVersion, "vt3b", "Vokra Tarsi 3 Backup"},
        {{7, 100, 0, 5, 0}, "Vokra Lumeo 3", 100, 206, 206, "vlb", "Vokra Lumeo 3 Backup"},
        {{7, 250, 0, 5, 0}, "Vokra Lumeo 3", 250, 312, NoMaxVersion, "vlb", "Vokra Lumeo 3 Backup"},
        {{11, 100, 0, 5, 0}, "Vokra Lumeo 3 RT", 100, 314, NoMaxVersion, "vlb", "Vokra Lumeo 3 Backup"},
        {{35, 100, 0, 7, 1}, "Vokra Lumeo 4", 100, 120, NoMaxVersion, "vl4db", "Vokra Lumeo 4D Backup"},
        {{35, 100, 0, 7, 2}, "Vokra Lumeo 4", 100, 120, NoMaxVersion, "vl4b", "Vokra Lumeo 4 LX73/RT Backup"},
        {{35, 100, 0, 7, 3}, "Vokra Lumeo 4", 100, 120, NoMaxVersion, "vl4b", "Vokra Lumeo 4 LX73/RT Backup"},
        {{39, 100, 0, 7, 0}, "Vokra Lumeo 5", 100, 128, NoMaxVersion, "vl5b", "Vokra Lumeo 5 Backup"},
        {{5, 200, 0, 3, 0}, "Vokra Brisca", 200, 214, NoMaxVersion, "vob", "Vokra Brisca Backup"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key.code << "/" << c.key.osVersion << "/" << c.key.variant);
        const auto product = Make(c.key);
        // Ends the test on a null product, since the lines below dereference it.
        ASSERT_NE(nullptr, product);
        EXPECT_EQ(c.name, product->GetName());
        EXPECT_EQ(c.min, product->GetMinVersion());
        EXPECT_EQ(c.recommended, product->GetRecommendedVersion());
        EXPECT_EQ(c.max, product->GetMaxVersion());
        EXPECT_EQ(c.backupExtension, product->GetBackupExtension());
        EXPECT_EQ(c.backupName, product->GetBackupName());
    }
    const CGeneric generic(SProductKey{6, 0, 0, 0, 0});
    EXPECT_EQ("Generic", generic.GetName());
    EXPECT_EQ("vgb", generic.GetBackupExtension());
    EXPECT_EQ("Vokra Generic Backup", generic.GetBackupName());
    EXPECT_EQ(NoMaxVersion, generic.GetMaxVersion());
}

TEST(Models, GenericHasOnePartitionForEveryName)
{
    const CGeneric generic(SProductKey{6, 0, 0, 0, 0});
    ExpectPartitions(generic, {{"Generic", "*||ZBDCVK"}});
    // GetPartition answers "Program" with the one partition there is. Movar 2, by contrast, gives
    // the default description for a name it lacks.
    EXPECT_EQ(generic.FindPartition("Generic"), generic.GetPartition("Program"));
    EXPECT_EQ(26u, generic.GetCategories().size());
}

TEST(Models, OrganPartitions)
{
    // The two organs differ in more than their type tags. On the Z7 "Pipe (Native)" is zero-based
    // and "Pipe" is part of the backup; on the Z7D neither holds. The checks "01" on "Pipe" are
    // file status and then the non-empty check, so an empty partition passes the first and fails
    // the second.
    ExpectPartitions(*Make({9, 100, 0, 5, 0}), {
                                                   {"Pipe (Native)", "vpip,vpno||ZHDV"},
                                                   {"Pipe", "vpip|01|BHV"},
                                                   {"Program", "vzpg|0|BCV"},
                                                   {"Live", "vzli||HV"},
                                                   {"System", "vzsy||BHVT"},
                                               });
    ExpectPartitions(*Make({12, 100, 0, 5, 0}), {
                                                    {"Pipe (Native)", "vpip,vpno||HDV"},
                                                    {"Pipe", "vpip|01|HV"},
                                                    {"Program", "vz7p|0|BCV"},
                                                    {"Live", "vz7l||HV"},
                                                    {"System", "vz7s||BHVT"},
                                                });
}

TEST(Models, MovarGenerations)
{
    const CExpected common = {
        {"Native (FFS)", Native},
        {"Program", "vmpg|0|BV"},
        {"Synth", "vms|0|BV"},
    };
    // Two things change with the firmware. The type "vpno" is absent at 312, takes 400-499 in the
    // next generation, and takes 400-599 from 500 on code 3 and from 550 on code 8. The
    // four-location flag is still set at 411 and 509 and gone at 412 and 510, so the cases sit on
    // both sides of each limit.
    ExpectPianoGenerations(common,
                           {
                               {{3, 312, 0, 5, 0}, "vmp|0|B4SRVP"},
                               {{3, 411, 0, 5, 0}, "vmp,vpno 4.x 400-499|0|B4SRVP"},
                               {{3, 412, 0, 5, 0}, "vmp,vpno 4.x 400-499|0|BSRVP"},
                               {{3, 500, 0, 5, 0}, "vmp,vpno 4.x or 5.x 400-599|0|BSRVP"},
                               {{8, 509, 0, 5, 0}, "vmp,vpno 4.x 400-499|0|B4SRVP"},
                               {{8, 510, 0, 5, 0}, "vmp,vpno 4.x 400-499|0|BSRVP"},
                               {{8, 550, 0, 5, 0}, "vmp,vpno 4.x or 5.x 400-599|0|BSRVP"},
                           },
                           [](const CProductBase& product)
                           {
                               const SPartition* piano = product.GetPartition("Piano");
                               // Describe shows only that a sort order is set, so the values are
                               // tested here, for each generation. The two halves are swapped, 3
                               // to 5 before 0 to 2. The list is its own inverse, so it reads the
                               // same whether taken as positions or as ranks.
                               EXPECT_EQ(
                                   (std::vector<int32_t>{3, 4, 5, 0, 1, 2}),
                                   std::vector<int32_t>(std::begin(piano->m_sortOrder), std::end(piano->m_sortOrder)));
                           });
}

TEST(Models, DisplayKeysKeepFourLocations)
{
    // Keys built for display carry no firmware version.
    const CMovar_PreVPNOv5 movar(SProductKey{3, UnknownVersion, UnknownVersion, 0, 0});
    // An unknown version must count as an early one: known versions lose this flag at 412 on code
    // 3 and at 510 on code 8.
    EXPECT_TRUE(movar.GetPartition("Piano")->m_fourLocations);
    const CMovarXT_PreVPNOv5 movarXT(SProductKey{8, UnknownVersion, UnknownVersion, 0, 0});
    EXPECT_TRUE(movarXT.GetPartition("Piano")->m_fourLocations);
}

TEST(Models, OldMovarAcceptsNoPianoFilesOfTheNewFormat)
{
    const auto product = Make({3, 312, 0, 5, 0});
    const SPartition* piano = product->GetPartition("Piano");
    EXPECT_EQ(0, piano->CheckFile("vmp", 3));
    // Version 450 would fit the 400-499 range of the next generation, yet it is refused with 4,
    // because this "Piano" has no "vpno" entry at all. The test by type alone gives the same
    // result.
    EXPECT_EQ(4, piano->CheckFile("vpno", 450));
    EXPECT_EQ(4, piano->CheckFileType("vpno"));
    EXPECT_EQ(0, product->GetPartition("Native (FFS)")->CheckFileType("vpno")) << "a \"*\" entry stays";
}

TEST(Models, Movar2WithProgramFeatures)
{
    const auto product = Make({33, 200, 0, 7, 2});
    // In "301" for "Piano Pedal" the old pedal check has to come first: it spreads a bad status
    // over the piano sounds without failing itself, and the file status check after it reports the
    // failure. "Program" has "02", file status and then file version.
    ExpectPartitions(*product, {
                                   {"Piano (Native)", Native},
                                   {"Piano", "vpno 5.x 500-599|0|BRVP"},
                                   {"Pedal (Native)", Native},
                                   {"Piano Pedal", "vpdl|301|HV"},
                                   {"Samp Lib (Native)", Native},
                                   {"Samp Lib", "vsmp|0|BVPK"},
                                   {"Program", "vm2p|02|BCVU"},
                                   {"Synth", "vm2s|02|BVU"},
                                   {"Live", "vm2l||BHV"},
                                   {"Settings", "vm2y||BHVT"},
                               });
    const SPartition* program = product->GetPartition("Program");
    EXPECT_EQ(6, program->m_programVersion);
    EXPECT_EQ("vm2pb", program->m_bundleExtension);
    EXPECT_EQ("Program Bundle", program->m_bundleName);
    // Ends the test on a wrong count, so that the slots read below exist.
    ASSERT_EQ(4, program->m_dependencySlots.m_count);
    // The slots go through both partitions for Slot A before Slot B, so index 3 is the second
    // partition of the second slot, "Samp Lib Slot B". The lists m_names and m_slotNames hold each
    // part once: two entries each for four slots.
    EXPECT_EQ("Piano Slot A", program->m_dependencySlots.GetDisplayText(0));
    EXPECT_EQ("Samp Lib Slot A", program->m_dependencySlots.GetDisplayText(1));
    EXPECT_EQ("Piano Slot B", program->m_dependencySlots.GetDisplayText(2));
    EXPECT_EQ("Samp Lib Slot B", program->m_dependencySlots.GetDisplayText(3));
    EXPECT_EQ((std::vector<wxString>{"Piano", "Samp Lib"}), program->m_dependencySlots.m_names);
    EXPECT_EQ((std::vector<wxString>{"Slot A", "Slot B"}), program->m_dependencySlots.m_slotNames);
    // Index 1 is the file version check, the second digit of "02". Its message already has the
    // minimum version 6 filled in.
    EXPECT_EQ("Tip: You have programs older than version 6 in this instrument.\nTo enable the new features such as "
              "Bundles, Replace, Relink and Info, please convert.",
              program->m_checks[1].GetMessage());

    const SPartition* synth = product->GetPartition("Synth");
    EXPECT_EQ(6, synth->m_programVersion);
    EXPECT_EQ("vm2synthpb", synth->m_bundleExtension);
    EXPECT_EQ("Synth Program Bundle", synth->m_bundleName);
    ASSERT_EQ(1, synth->m_dependencySlots.m_count);
    EXPECT_FALSE(synth->m_dependencySlots.m_usesSlotNames);
    // With m_usesSlotNames off, the text is the bare partition name.
    EXPECT_EQ("Samp Lib", synth->m_dependencySlots.GetDisplayText(0));
}

TEST(Models, Movar2WithoutProgramFeatures)
{
    // Same model code and variant as in the test above, but other values between them in the key.
    // This product has no "Piano Pedal" partition, no bundles and no file version check, though
    // "Pedal (Native)" is still there.
    const auto product = Make({33, 7, 9, 6, 2});
    ExpectPartitions(*product, {
                                   {"Piano (Native)", Native},
                                   {"Piano", "vpno 5.x 500-599|0|BRVP"},
                                   {"Pedal (Native)", Native},
                                   {"Samp Lib (Native)", Native},
                                   {"Samp Lib", "vsmp|0|BVPK"},
                                   {"Program", "vm2p|0|BCV"},
                                   {"Synth", "vm2s|0|BV"},
                                   {"Live", "vm2l||BHV"},
                                   {"Settings", "vm2y||BHVT"},
                               });
    const SPartition* program = product->GetPartition("Program");
    // Without the program features these fields stay zero or empty, so code that reads them must
    // cope with no slots and no bundle extension.
    EXPECT_EQ(0, program->m_programVersion);
    EXPECT_EQ(0, program->m_dependencySlots.m_count);
    EXPECT_TRUE(program->m_bundleExtension.empty());
}

TEST(Models, TarsiPartitions)
{
    // The first Tarsi has a native pedal partition but no "Piano Pedal" or "Samp Lib", and its
    // settings partition is named "System", where Tarsi 2 and 3 say "Settings".
    ExpectPartitions(*Make({32, 100, 0, 7, 0}), {
                                                    {"Piano (Native)", Native},
                                                    {"Piano", "vpno 5.x 500-599|0|BRVP"},
                                                    {"Pedal (Native)", Native},
                                                    {"Program", "vtpg|0|BCV"},
                                                    {"Live", "vtli||BHV"},
                                                    {"System", "vtsy||BHVT"},
                                                });
    // The sound partitions that Tarsi 2 and 3 share; each model adds its own program, live and
    // settings partitions to a copy.
    const CExpected tarsiSounds = {
        {"Piano (Native)", Native},    {"Piano", "vpno 5.x 500-599|0|BRVP"}, {"Piano Pedal (Native)", Native},
        {"Piano Pedal", "vpdl|01|HV"}, {"Samp Lib (Native)", Native},        {"Samp Lib", "vsmp|0|BVPK"},
    };
    CExpected tarsi2 = tarsiSounds;
    // std::map::insert leaves an existing entry as it is, so the names added here must not repeat
    // one from tarsiSounds.
    tarsi2.insert({{"Program", "vt2p|0|BVU"}, {"Live", "vt2l||BHV"}, {"Settings", "vt2s||BHVT"}});
    const auto product2 = Make({34, 100, 0, 7, 3});
    ExpectPartitions(*product2, tarsi2);
    const SPartition* program = product2->GetPartition("Program");
    EXPECT_EQ("vt2pb", program->m_bundleExtension);
    EXPECT_EQ("Program Bundle", program->m_bundleName);
    EXPECT_EQ((std::vector<wxString>{""}), program->m_dependencySlots.m_slotNames);
    // Each slot shows its partition name alone, unlike the "Slot A" and "Slot B" texts of Movar 2.
    EXPECT_EQ("Piano", program->m_dependencySlots.GetDisplayText(0));
    EXPECT_EQ("Samp Lib", program->m_dependencySlots.GetDisplayText(1));

    CExpected tarsi3 = tarsiSounds;
    tarsi3.insert({{"Program", "vt3p|0|BCV"}, {"Live", "vt3l||BHV"}, {"Settings", "vt3s||BHVT"}});
    ExpectPartitions(*Make({40, 100, 0, 7, 0}), tarsi3);
}

TEST(Models, LumeoPartitions)
{
    const CExpected lumeo3 = {
        {"Native (Piano)", Native},      {"Native (Samp Lib)", Native}, {"Samp Lib", "vsmp|0|BVPK"},
        {"Program", "vlpg|0|BCV"},       {"Live", "vlli||HV"},          {"System", "vlsy||HVT"},
        {"Organ Presets", "vlop|0|BRV"},
    };
    // The four-location flag stays set in all three generations; only the "vpno" range moves. A
    // file of version 450 fits both generations of code 7 but not code 11, which starts at 500.
    ExpectPianoGenerations(lumeo3, {
                                       {{7, 100, 0, 5, 0}, "vpno 4.x 400-499|0|B4RVP"},
                                       {{7, 250, 0, 5, 0}, "vpno 4.x or 5.x 400-599|0|B4RVP"},
                                       {{11, 100, 0, 5, 0}, "vpno 5.x 500-599|0|B4RVP"},
                                   });

    const auto lumeo4 = Make({35, 100, 0, 7, 2});
    ExpectPartitions(*lumeo4, {
                                  {"Piano (Native)", Native},
                                  {"Samp Lib (Native)", Native},
                                  {"Piano", "vpno 5.x 500-599|0|BRVP"},
                                  {"Samp Lib", "vsmp|0|BVPK"},
                                  {"Program", "vl4p|0|BCVU"},
                                  {"Live", "vl4l||BHV"},
                                  {"Settings", "vl4s||BHVT"},
                              });
    const SDependencySlots& slots = lumeo4->GetPartition("Program")->m_dependencySlots;
    ASSERT_EQ(1, slots.m_count);
    // This one slot can point into either of two partitions. The text joins them as
    // "Piano/SampLib", while targets holds the real partition names, with the space in "Samp Lib",
    // so look partitions up by targets and not by the text.
    EXPECT_EQ("Piano/SampLib", slots.GetDisplayText(0));
    EXPECT_EQ((std::vector<wxString>{"Piano", "Samp Lib"}), slots.m_slots[0].targets);
    EXPECT_EQ("vl4pb", lumeo4->GetPartition("Program")->m_bundleExtension);

    // Lumeo 5 is the one model here with a "Set List" partition, which has the same checks and
    // flags as "Program".
    ExpectPartitions(*Make({39, 100, 0, 7, 0}), {
                                                    {"Piano (Native)", Native},
                                                    {"Piano", "vpno 5.x 500-599|0|BRVP"},
                                                    {"Samp Lib (Native)", Native},
                                                    {"Samp Lib", "vsmp|0|BVPK"},
                                                    {"Program", "vl5p|0|BCV"},
                                                    {"Set List", "vl5t|0|BCV"},
                                                    {"Live", "vl5l||BHV"},
                                                    {"Settings", "vl5s||BHVT"},
                                                });
}

TEST(Models, BriscaPartitions)
{
    const auto product = Make({5, 200, 0, 3, 0});
    ExpectPartitions(*product, {
                                   {"Samp Lib", "vsmp,voi|0|BDVPK"},
                                   {"Program", "vop|0|BCV"},
                                   {"SBrisca", "vos|01|HCV"},
                                   {"RAMFS", "vor||HV"},
                                   {"System", "vosy||BHT"},
                               });
    // The range is there before any SetVariant call, unlike the models in KeyRangesByVariant,
    // which start at 0 to 0. Variant 7 is accepted with result 0 and changes nothing.
    EXPECT_EQ(36, product->GetLowestKey());
    EXPECT_EQ(84, product->GetHighestKey());
    EXPECT_EQ(0, product->SetVariant(7));
    EXPECT_EQ(36, product->GetLowestKey());
}

TEST(Models, KeyRangesByVariant)
{
    // Variant numbers have no common meaning: 1 gives 29 to 101 on Movar 2 but 36 to 96 on Lumeo
    // 4, and 0 is accepted by Tarsi 3 and Lumeo 5 but refused by Lumeo 4. Both ends count, so 29
    // to 101 is 73 keys. Result 5 is a refusal. Movar, the first Tarsi and the Z7 accept a variant
    // and still report 0 to 0, so that range alone does not show a refusal. In 0x10003 the low 16
    // bits are 3, so it acts as variant 3.
    const struct
    {
        SProductKey key;
        uint32_t variant;
        int result;
        int lowest;
        int highest;
    } cases[] = {
        {{33, 100, 0, 7, 0}, 1, 0, 29, 101},       {{33, 100, 0, 7, 0}, 2, 0, 27, 103},
        {{33, 100, 0, 7, 0}, 3, 0, 21, 108},       {{33, 100, 0, 7, 0}, 4, 5, 0, 0},
        {{33, 100, 0, 7, 0}, 0x10003, 0, 21, 108}, // compared as 16 bits
        {{34, 100, 0, 7, 0}, 3, 0, 21, 108},       {{34, 100, 0, 7, 0}, 1, 5, 0, 0},
        {{40, 100, 0, 7, 0}, 0, 0, 21, 108},       {{40, 100, 0, 7, 0}, 1, 0, 21, 108},
        {{40, 100, 0, 7, 0}, 2, 5, 0, 0},          {{7, 250, 0, 5, 0}, 1, 0, 36, 96},
        {{7, 100, 0, 5, 0}, 2, 0, 29, 101},        {{7, 250, 0, 5, 0}, 3, 5, 0, 0},
        {{11, 100, 0, 5, 0}, 3, 0, 29, 101},       {{11, 100, 0, 5, 0}, 1, 5, 0, 0},
        {{35, 100, 0, 7, 1}, 1, 0, 36, 96},        {{35, 100, 0, 7, 2}, 2, 0, 29, 101},
        {{35, 100, 0, 7, 3}, 3, 0, 29, 101},       {{35, 100, 0, 7, 1}, 0, 5, 0, 0},
        {{39, 100, 0, 7, 0}, 0, 0, 36, 96},        {{39, 100, 0, 7, 0}, 1, 0, 29, 101},
        {{39, 100, 0, 7, 0}, 2, 0, 29, 101},       {{39, 100, 0, 7, 0}, 3, 5, 0, 0},
        {{3, 500, 0, 5, 0}, 1, 0, 0, 0},           {{32, 100, 0, 7, 0}, 3, 0, 0, 0},
        {{9, 100, 0, 5, 0}, 2, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.key.code << " variant " << c.variant);
        const auto product = Make(c.key);
        // Creating a product does not apply the variant in its key: code 35 with variant 1 reports
        // 0 to 0 until SetVariant is called.
        EXPECT_EQ(0, product->GetLowestKey());
        EXPECT_EQ(0, product->GetHighestKey());
        EXPECT_EQ(c.result, product->SetVariant(c.variant));
        EXPECT_EQ(c.lowest, product->GetLowestKey());
        EXPECT_EQ(c.highest, product->GetHighestKey());
    }
}

TEST(Models, RefusedVariantKeepsTheRange)
{
    const auto product = Make({33, 100, 0, 7, 0});
    // A range has to be set first, because on a new product a refusal leaves 0 to 0 and would not
    // show whether the range was kept or cleared.
    ASSERT_EQ(0, product->SetVariant(2));
    EXPECT_EQ(5, product->SetVariant(9));
    EXPECT_EQ(27, product->GetLowestKey());
    EXPECT_EQ(103, product->GetHighestKey());
}

// Each model splits the zero-based location in its own way. Movar 2 and Tarsi 2 use pages of five
// and count both parts from 1: 7 / 5 = 1 and 7 % 5 = 2 give "02:3". Tarsi 3 counts the first digit
// from 0, so the same 7 gives "13". Lumeo 3 RT and Lumeo 4 use pages of four, which makes 7
// "02:4". Lumeo 3 uses pairs with a letter: 3 / 2 = 1 and 3 % 2 = 1 give "2B".
TEST(Models, LocationTexts)
{
    // Lumeo 5 numbers "Samp Lib" from 1 and writes ten or more tens as a letter: location 99 is
    // number 100, so "A0", and 125 is number 126, so "C6". A zero-based partition shows the
    // location unchanged, which is why 7 reads "7" in "Piano (Native)" but "8" in "Program".
    const struct
    {
        SProductKey key;
        const char* partition;
        int location;
        const char* text;
    } cases[] = {
        {{33, 100, 0, 7, 0}, "Program", 7, "02:3"},   {{33, 100, 0, 7, 0}, "Program", 0, "01:1"},
        {{34, 100, 0, 7, 3}, "Program", 7, "02:3"},   {{40, 100, 0, 7, 0}, "Program", 7, "13"},
        {{40, 100, 0, 7, 0}, "Program", 0, "01"},     {{40, 100, 0, 7, 0}, "Program", 4, "05"},
        {{40, 100, 0, 7, 0}, "Program", 5, "11"},     {{35, 100, 0, 7, 1}, "Program", 7, "02:4"},
        {{11, 100, 0, 5, 0}, "Program", 7, "02:4"},   {{7, 250, 0, 5, 0}, "Program", 3, "2B"},
        {{7, 100, 0, 5, 0}, "Program", 0, "1A"},      {{39, 100, 0, 7, 0}, "Samp Lib", 0, "1"},
        {{39, 100, 0, 7, 0}, "Samp Lib", 98, "99"},   {{39, 100, 0, 7, 0}, "Samp Lib", 99, "A0"},
        {{39, 100, 0, 7, 0}, "Samp Lib", 109, "B0"},  {{39, 100, 0, 7, 0}, "Samp Lib", 125, "C6"},
        {{39, 100, 0, 7, 0}, "Program", 7, "8"},      {{39, 100, 0, 7, 0}, "Piano (Native)", 7, "7"},
        {{9, 100, 0, 5, 0}, "Pipe (Native)", 0, "0"}, {{12, 100, 0, 5, 0}, "Pipe (Native)", 0, "1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key.code << " " << c.partition << " " << c.location);
        // The temporary product lives until the comparison is done, so the partition pointer is
        // not used after it.
        EXPECT_EQ(c.text, Make(c.key)->GetPartition(c.partition)->FormatLocation(c.location));
    }
}

TEST(Models, ConverterBankMappings)
{
    // Bank in the file 0 to 8 → bank on the instrument.
    const struct
    {
        SProductKey key;
        const char* type;
        // The index is the bank in the file. The last entry, for bank 8, is the value for banks
        // outside the table, which -1 must give as well. On Movar 2, bank 6 becomes 1 and bank 8
        // becomes 3.
        std::vector<int32_t> banks;
    } cases[] = {
        {{3, 500, 0, 5, 0}, "vpno", {5, 5, 0, 1, 2, 3, 4, 2, 5}},
        {{3, 500, 0, 5, 0}, "vmp", {5, 5, 0, 1, 2, 3, 4, 2, 5}},
        {{3, 400, 0, 5, 0}, "vpno", {5, 5, 0, 1, 2, 3, 4, 2, 5}},
        {{8, 550, 0, 5, 0}, "VMP", {5, 5, 0, 1, 2, 3, 4, 2, 5}},
        {{3, 312, 0, 5, 0}, "vmp", {5, 5, 0, 1, 2, 3, 4, 2, 5}},
        {{33, 100, 0, 7, 0}, "vpno", {3, 0, 2, 3, 4, 0, 1, 5, 3}},
        {{34, 100, 0, 7, 0}, "vpno", {3, 0, 2, 3, 4, 0, 1, 5, 3}},
        {{39, 100, 0, 7, 0}, "vpno", {3, 0, 2, 3, 4, 0, 1, 5, 3}},
        {{40, 100, 0, 7, 0}, "vpno", {3, 0, 2, 2, 4, 0, 1, 5, 3}},
        {{32, 100, 0, 7, 0}, "vpno", {3, 3, 2, 2, 4, 0, 1, 5, 3}},
        {{7, 250, 0, 5, 0}, "vpno", {3, 0, 2, 3, 4, 0, 1, 4, 3}},
        {{11, 100, 0, 5, 0}, "vpno", {3, 0, 2, 3, 4, 0, 1, 4, 3}},
        {{35, 100, 0, 7, 1}, "vpno", {3, 0, 2, 3, 4, 0, 1, 4, 3}},
    };
    // The tables differ in few places, so take care when merging them. Tarsi 3 sends bank 3 to 2
    // where Movar 2 keeps 3, the first Tarsi also sends bank 1 to 3 instead of 0, and Lumeo 3 and
    // 4 send bank 7 to 4 instead of 5.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key.code << "/" << c.key.osVersion << " " << c.type);
        const auto product = Make(c.key);
        for (int32_t bank = 0; bank < int32_t(c.banks.size()); ++bank)
        {
            // Kinds 1 and 2 must convert alike; the next test shows that 0 and 3 are turned down.
            for (int kind : {1, 2})
            {
                // No expected value is -7, so a Convert that returns 0 without writing its outputs
                // is caught.
                int32_t newBank = -7, newLocation = -7;
                ASSERT_EQ(0, product->GetConverter()->Convert(c.type, kind, bank, 9, newBank, newLocation));
                EXPECT_EQ(c.banks[bank], newBank) << "bank " << bank;
                EXPECT_EQ(9, newLocation);
            }
        }
        int32_t newBank = -7, newLocation = -7;
        EXPECT_EQ(0, product->GetConverter()->Convert(c.type, 1, -1, 2, newBank, newLocation));
        EXPECT_EQ(c.banks.back(), newBank) << "a bank outside the table takes the other value";
    }
}

TEST(Models, ConverterAppliesOnlyToItsTypesInContainers)
{
    const auto movar2 = Make({33, 100, 0, 7, 0});
    const Ostrel::FileStream::IConvert* converter = movar2->GetConverter();
    int32_t bank = -7, location = -7;
    // Result 0 means that the bank was converted. The upper-case tag shows that types match
    // whatever their case.
    EXPECT_EQ(0, converter->Convert("VPNO", 1, 6, 9, bank, location));
    EXPECT_EQ(1, bank);
    EXPECT_EQ(9, location);
    // The call above left 1 and 9 here; resetting them makes a write by the refused calls below
    // visible.
    bank = location = -7;
    // Result 1 means that the converter does not apply, be it for the kind or for the type. The
    // outputs are then left alone, so the caller has to go on with the bank it already has.
    EXPECT_EQ(1, converter->Convert("vpno", 0, 6, 9, bank, location));
    EXPECT_EQ(1, converter->Convert("vpno", 3, 6, 9, bank, location));
    EXPECT_EQ(1, converter->Convert("vsmp", 1, 6, 9, bank, location));
    EXPECT_EQ(-7, bank);
    EXPECT_EQ(0, converter->Convert("vpno", 2, 0, 4, bank, location));
    EXPECT_EQ(3, bank);

    const auto oldMovar = Make({3, 312, 0, 5, 0});
    // This generation converts "vmp" and not "vpno", in line with the types its "Piano" partition
    // takes. It accepts "XXXX" as well.
    EXPECT_EQ(1, oldMovar->GetConverter()->Convert("vpno", 1, 2, 0, bank, location));
    EXPECT_EQ(0, oldMovar->GetConverter()->Convert("XXXX", 1, 2, 0, bank, location));

    for (uint32_t code : {5u, 9u, 12u})
    {
        SCOPED_TRACE(code);
        // GetConverter gives an object for these models too; it answers 1 for "vpno", so the bank
        // in the file stands.
        EXPECT_EQ(1, Make({code, 200, 0, 5, 0})->GetConverter()->Convert("vpno", 1, 2, 0, bank, location));
    }
}

TEST(Models, CategoriesPerModel)
{
    const auto movar2 = Make({33, 100, 0, 7, 0});
    const auto& categories = movar2->GetCategories();
    std::vector<int> numbers;
    // The map iterates in ascending order of number, so the expected list is sorted.
    for (const auto& [number, name] : categories)
        numbers.push_back(number);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 17, 21, 22, 23, 24, 27, 28, 30}), numbers);
    // Movar 2 has its own names for 23 and 24, which GetCategoryName calls "EPiano" and "Wurl",
    // while 30 keeps the common name. To show a category for a product, take the name from its
    // map, not from the common table.
    EXPECT_EQ("EPiano1", categories.at(23));
    EXPECT_EQ("EPiano2", categories.at(24));
    EXPECT_EQ("Arpeggio", categories.at(30));

    const auto lumeo3 = Make({7, 250, 0, 5, 0});
    EXPECT_EQ("EPiano", lumeo3->GetCategories().at(23));
    EXPECT_EQ(10u, lumeo3->GetCategories().size());
    EXPECT_EQ(9u, Make({11, 100, 0, 5, 0})->GetCategories().size());
    EXPECT_EQ(9u, Make({35, 100, 0, 7, 2})->GetCategories().size());
    EXPECT_EQ(10u, Make({39, 100, 0, 7, 0})->GetCategories().size());
    EXPECT_EQ(18u, Make({5, 200, 0, 3, 0})->GetCategories().size());
    EXPECT_EQ((CCategoryMap{{18, "B3"}, {19, "Farf"}, {20, "Vx"}, {26, "Pipe"}}),
              Make({9, 100, 0, 5, 0})->GetCategories());
    EXPECT_EQ(5u, Make({12, 100, 0, 5, 0})->GetCategories().size());
    EXPECT_TRUE(Make({3, 500, 0, 5, 0})->GetCategories().empty());
}

TEST(Models, HasCategories)
{
    const auto z7 = Make({9, 100, 0, 5, 0});
    // The categorized flag alone does not decide: "Program" on the Z7 has it, and the model lists
    // four categories, yet the answer is false.
    for (const auto& [name, partition] : z7->GetPartitions())
        EXPECT_FALSE(z7->HasCategories(*partition)) << name;
    EXPECT_FALSE(Make({12, 100, 0, 5, 0})->HasCategories(*z7->GetPartition("Program")));

    // The same holds here: "Program" has the categorized flag on the first Tarsi and on Tarsi 3,
    // and the answer is still false.
    for (uint32_t code : {32u, 34u, 40u})
    {
        const auto tarsi = Make({code, 100, 0, 7, 3});
        for (const auto& [name, partition] : tarsi->GetPartitions())
            EXPECT_FALSE(tarsi->HasCategories(*partition)) << code << " " << name;
    }
    const auto movar2 = Make({33, 100, 0, 7, 0});
    // On Movar 2 the answer follows the flag, which "Program" has and "Synth" lacks.
    EXPECT_TRUE(movar2->HasCategories(*movar2->GetPartition("Program")));
    EXPECT_FALSE(movar2->HasCategories(*movar2->GetPartition("Synth")));
}

TEST(Models, UnknownPartitionNameGivesTheDefaultDescription)
{
    const auto product = Make({33, 100, 0, 7, 0});
    // FindPartition tells a missing name by null. GetPartition hides the miss behind a default
    // description, so use FindPartition to learn whether a partition exists.
    EXPECT_EQ(nullptr, product->FindPartition("Drums"));
    EXPECT_EQ(nullptr, product->FindPartition("piano")) << "names compare exactly";
    const SPartition* partition = product->GetPartition("Drums");
    ASSERT_NE(nullptr, partition);
    // The address is compared, because the default is one shared object and not a copy made for
    // this product. Having no file types and no checks, it matches no file and has nothing to run.
    EXPECT_EQ(&GetDefaultPartition(), partition);
    EXPECT_TRUE(partition->m_hidden);
    EXPECT_TRUE(partition->m_name.empty());
    EXPECT_TRUE(partition->m_fileTypes.IsEmpty());
    EXPECT_TRUE(partition->m_checks.IsEmpty());
}
