// The contents tree of an extracted backup archive, as the confirmation dialog shows it.
#include "Feature/BackupContents.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Ostrel::Feature::SContentsNode;

namespace
{
// "label(icon)[children]" of a node, for comparing whole trees at once.
std::string Describe(const SContentsNode& node)
{
    std::string text = node.m_label.utf8_string() + "(" + std::to_string(node.m_icon) + ")";
    // A node without children gets no brackets, so an empty folder differs from a file just by its
    // icon number, as in "Backup Root(5)".
    if (node.m_children.empty())
        return text;
    text += "[";
    // Children keep their stored order, so comparing the strings checks the sorting too.
    for (size_t i = 0; i < node.m_children.size(); ++i)
        text += (i ? " " : "") + Describe(node.m_children[i]);
    return text + "]";
}

void Touch(const CTempDir& dir, const std::string& path)
{
    std::filesystem::create_directories((dir.Path() / path).parent_path());
    std::ofstream(dir / path) << "x";
}
} // namespace

// In these rows folders carry icon 5, vlpg and vlop files 0, vpno 1, vsmp 2 and vlsy 6.
TEST(BackupContents, PartitionsBanksAndFilesWithTheirIcons)
{
    // The tree has at most two folder levels: Violin lies in "Samp Lib/Bank 1/Strings" but is
    // expected right below Bank 1, sorted after Cello, and Strings gets no node.
    const struct
    {
        const char* label;
        std::vector<std::string> files;
        const char* tree;
    } cases[] = {
        {"empty archive", {}, "Backup Root(5)"},
        {"banks, a bank named like its partition, a settings partition",
         {"Piano/0/Grand.vpno", "Piano/1/Upright.vpno", "Program/Program/P1.vlpg", "System/1/Setup.vlsy",
          "Organ/1/Drawbar.vlop"},
         "Backup Root(5)[Organ(5)[1(5)[Drawbar(0)]] Piano(5)[0(5)[Grand(1)] 1(5)[Upright(1)]] Program(5)[P1(0)] "
         "System(5)[1(5)[Setup(6)]]]"},
        {"files deeper than a bank and directly in a partition",
         {"Samp Lib/Bank 1/Strings/Violin.vsmp", "Samp Lib/Loose.vsmp", "Samp Lib/Bank 1/Cello.vsmp"},
         "Backup Root(5)[Samp Lib(5)[Bank 1(5)[Cello(2) Violin(2)] Loose(2)]]"},
        {"hidden files and folders are shown, as the restore takes them",
         {"Samp Lib/.hidden/X.vsmp", "Samp Lib/Bank 1/.Y.vsmp", "Samp Lib/Bank 1/Z.vsmp"},
         "Backup Root(5)[Samp Lib(5)[.hidden(5)[X(2)] Bank 1(5)[.Y(2) Z(2)]]]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new folder for each row, so files of an earlier row cannot show up in the tree.
        CTempDir dir;
        for (const std::string& file : c.files)
            Touch(dir, file);
        // The caller supplies the knowledge of which partition names stand for settings; here that
        // is exactly "System", compared with case.
        const SContentsNode root = Ostrel::Feature::ReadBackupContents(
            wxString::FromUTF8(dir.Path().string()), [](const wxString& name) { return name == "System"; });
        EXPECT_EQ(Describe(root), c.tree);
    }
}
