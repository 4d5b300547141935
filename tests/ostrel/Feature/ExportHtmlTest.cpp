// Sound lists as HTML: a partition whose names try to be markup is written, then read by Python's
// HTML parser, which must find exactly the table the partition holds with every name as text.
#include "Feature/CExport.h"
#include "Feature/ExportStream.h"

#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/CSniffedNames.h"
#include "Product/SPartition.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"
#include "ostrel/LibrarianCtrl/FakeCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <wx/mstream.h>
#include <wx/wfstream.h>

using namespace Ostrel::Feature;
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::SDependency;

namespace
{
// Prints one line per table row, the cells separated by a tab, with every character outside the
// printable ASCII range as \uXXXX; fails when the document holds any element but the table's.
const char* const ParserScript = R"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.bad = [], None, []
    def handle_starttag(self, tag, attrs):
        if tag not in ('html', 'style', 'table', 'tr', 'th', 'td'): self.bad.append(tag)
        if tag == 'tr': self.rows.append([])
        if tag in ('th', 'td'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('th', 'td'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
    def handle_comment(self, data): self.bad.append('comment')
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
p.close()
if p.bad: print('foreign markup:', p.bad); sys.exit(1)
out = open(sys.argv[2], 'w', encoding='ascii')
for row in p.rows:
    out.write('\t'.join(c.encode('ascii', 'backslashreplace').decode('ascii') for c in row) + '\n')
)";

std::vector<std::vector<std::string>> ParseTable(const std::string& htmlPath, const CTempDir& dir)
{
    const std::string script = dir / "parse.py";
    const std::string rows = dir / "rows.txt";
    std::ofstream(script) << ParserScript;
    const std::string command = "python3 '" + script + "' '" + htmlPath + "' '" + rows + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::vector<std::string>> table;
    std::ifstream in(rows);
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        table.push_back(cells);
    }
    return table;
}

SDependency Dependency(uint32_t kind, uint32_t partition, const char* name, uint32_t id = 0)
{
    SDependency dependency;
    dependency.m_present = true;
    dependency.m_kind = kind;
    dependency.m_partition = partition;
    dependency.m_id = id;
    dependency.SetName(name);
    return dependency;
}

struct ExportHtmlTest : ::testing::Test
{
    ExportHtmlTest()
    {
        // A model whose program partition names four dependency slots.
        EXPECT_EQ(Ostrel::Product::CProductFactory::SetProduct({33, 210, 0, 7, 1}), 0);
        piano = AddPartition("Piano", false, false);
        sampLib = AddPartition("Samp Lib", false, false);
        program = AddPartition("Program", true, true);
    }
    int AddPartition(const char* name, bool dependencies, bool slots)
    {
        const int index = command.AddPartition(name, dependencies);
        auto record = command.GetPartition(index).GetRecord();
        record.m_info.m_slotCounted = slots;
        record.m_info.m_blockSize = 1024;
        record.m_info.m_bankCount = 2;
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[0].m_name, "Bank <1>");
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[1].m_name, "Bank & 2");
        command.GetPartition(index).SetRecord(record);
        return index;
    }
    std::string Write(int partition)
    {
        const std::string path = dir / "out.html";
        wxFileOutputStream stream(path);
        Export::CExportHTML::CExportStreamHTML writer(stream);
        const auto* rules = Ostrel::Product::CProductFactory::GetProduct()->GetPartition(
            command.GetPartitionConst(partition).GetName());
        EXPECT_EQ(WritePartition(partition, command, *rules, writer), 0);
        EXPECT_TRUE(stream.Close());
        return path;
    }
    CFakeCommand command;
    CTempDir dir;
    int piano = 0, sampLib = 0, program = 0;
};
} // namespace

TEST_F(ExportHtmlTest, NamesThatLookLikeMarkupStayText)
{
    const char* const names[] = {"<script>alert(1)</script>", "a & b", "</td><td>x", "<!-- c", "\"q'", "&amp;",
                                 "<b>bold"};
    int location = 0;
    for (const char* name : names)
    {
        CFile file(sampLib, location < 4 ? 0 : 1, location, name, 1025, 0x7673'6D70, 0, 106, 0, 0, 0);
        file.SetDependencyState(CFile::DependenciesRead);
        command.GetPartition(sampLib).AddFile(file);
        ++location;
    }
    const auto table = ParseTable(Write(sampLib), dir);
    ASSERT_EQ(table.size(), std::size(names) + 1);
    // The model's sample library carries no categories.
    const std::vector<std::string> header{"Partition", "Bank", "Loc", "Name", "Size", "Ver", "Info"};
    EXPECT_EQ(table[0], header);
    for (size_t i = 0; i < std::size(names); ++i)
    {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(table[i + 1].size(), header.size());
        EXPECT_EQ(table[i + 1][0], "Samp Lib");
        EXPECT_EQ(table[i + 1][1], i < 4 ? "Bank <1>" : "Bank & 2");
        EXPECT_EQ(table[i + 1][3], names[i]);
        EXPECT_EQ(table[i + 1][4], "2 KB") << "1025 bytes take two blocks of 1024";
        EXPECT_EQ(table[i + 1][5], "1.06");
        EXPECT_EQ(table[i + 1][6], "Unused");
    }
}

TEST_F(ExportHtmlTest, EveryRowHasOneCellPerDependencySlotAndFactorySoundsAreFoundByTheirHash)
{
    command.GetPartition(piano).AddFile(CFile(piano, 0, 0, "Grand", 4000, 0, 0, 100, 0, 0, 0));
    command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 0, "Strings", 4000, 0, 0, 100, 0, 0, 0));
    const struct
    {
        const char* name;
        std::vector<SDependency> dependencies;
        std::vector<std::string> slotCells;
        std::string info;
    } programs[] = {
        {"Two",
         {Dependency(SDependency::KindBuiltIn, 0, "", Ostrel::Product::HashSoundName("Grand")),
          Dependency(SDependency::KindFile, 1, "Strings")},
         {"Grand", "Strings", "", ""},
         ""},
        {"Lost",
         {Dependency(SDependency::KindFile, 1, "Gone"), Dependency(SDependency::KindNone, 1, "")},
         {"Not found: Gone", "(No sound)", "", ""},
         "WARNING: Program is missing 1 sound"},
        {"Five",
         {Dependency(SDependency::KindFile, 1, "Strings"), Dependency(SDependency::KindFile, 1, "Strings"),
          Dependency(SDependency::KindFile, 1, "Strings"), Dependency(SDependency::KindFile, 1, "X1"),
          Dependency(SDependency::KindFile, 1, "X2")},
         {"Strings", "Strings", "Strings", "Not found: X1"},
         "WARNING: Program is missing 2 sounds"},
    };
    int location = 0;
    for (const auto& p : programs)
    {
        CFile file(program, 0, location++, p.name, 100, 0, 0, 6, 0, 0, 0);
        file.SetDependencies(p.dependencies);
        file.SetDependencyState(CFile::DependenciesRead);
        command.GetPartition(program).AddFile(file);
    }
    const auto table = ParseTable(Write(program), dir);
    ASSERT_EQ(table.size(), 4u);
    const std::vector<std::string> header{"Partition", "Bank", "Loc", "Name", "Category", "Ver", "Piano Slot A",
                                          "Samp Lib Slot A", "Piano Slot B", "Samp Lib Slot B", "Info"};
    EXPECT_EQ(table[0], header);
    for (size_t i = 0; i < std::size(programs); ++i)
    {
        SCOPED_TRACE(programs[i].name);
        ASSERT_EQ(table[i + 1].size(), table[0].size()) << "one cell per slot, whatever the list's length";
        EXPECT_EQ(table[i + 1][3], programs[i].name);
        EXPECT_EQ(std::vector<std::string>(table[i + 1].begin() + 6, table[i + 1].begin() + 10), programs[i].slotCells);
        EXPECT_EQ(table[i + 1].back(), programs[i].info);
    }
}

TEST(ExportStream, HeaderCellsFirstThenOddRowsShaded)
{
    wxMemoryOutputStream memory;
    Export::CExportHTML::CExportStreamHTML writer(memory);
    writer.BeginTable();
    for (const char* text : {"H", "one", "two"})
    {
        writer.BeginRow();
        writer.AddCell(text);
        writer.EndRow();
    }
    writer.EndTable();
    std::string text(memory.GetLength(), '\0');
    memory.CopyTo(text.data(), text.size());
    EXPECT_NE(text.find("<tr>\n<th>H</th>\n</tr>\n<tr>\n<td class=odd>one</td>\n</tr>\n<tr>\n<td>two</td>\n</tr>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("</table></html>\n"), text.size() - 16);
    EXPECT_EQ(Export::GetResultText(2), "Unable to write to stream");
    EXPECT_EQ(Export::GetResultText(9), "Unknown error");
}

TEST(ExportStream, SizesAreShownInBlocks)
{
    const struct
    {
        int32_t bytes;
        const char* text;
    } cases[] = {{-1, ""}, {1024, "1024 B"}, {1025, "2 KB"}, {1048576, "1024 KB"}, {1048577, "1.0 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.bytes, 1024, 0), c.text) << c.bytes;
}
