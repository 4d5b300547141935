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
#include <map>
#include <set>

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
        if tag not in ('html', 'head', 'meta', 'title', 'style', 'body', 'table', 'tr', 'th', 'td'): self.bad.append(tag)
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

// Prints what a browser decides the page by before its table: the charset that a meta element of
// the head declares, the byte offset of that element and of the first byte outside ASCII, the
// title, and every "border" declaration of the style sheet, one per line as "key<TAB>value".
const char* const HeadScript = R"(
import sys, html.parser
raw = open(sys.argv[1], 'rb').read()
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.found = [], []
    def handle_starttag(self, tag, attrs):
        if tag == 'meta' and 'head' in self.open:
            for k, v in attrs:
                if k == 'charset':
                    self.found.append(('charset', v))
                    self.found.append(('charset-at', str(len(raw[:self.getpos_bytes()]))))
        if tag not in ('meta',): self.open.append(tag)
    def handle_endtag(self, tag):
        if tag in self.open: del self.open[len(self.open) - 1 - self.open[::-1].index(tag)]
    def handle_data(self, data):
        if self.open and self.open[-1] == 'title': self.found.append(('title', data))
        if self.open and self.open[-1] == 'style':
            for rule in data.split('}'):
                for decl in rule.split('{')[-1].split(';'):
                    if ':' in decl and decl.split(':')[0].strip() == 'border':
                        self.found.append(('border', decl.split(':', 1)[1].strip()))
    def getpos_bytes(self):
        line, col = self.getpos()
        lines = raw.split(b'\n')
        return sum(len(l) + 1 for l in lines[:line - 1]) + col
p = P()
p.feed(raw.decode('utf-8'))
p.close()
first = next((i for i, b in enumerate(raw) if b >= 0x80), -1)
p.found.append(('non-ascii-at', str(first)))
out = open(sys.argv[2], 'w', encoding='utf-8')
for k, v in p.found: out.write(k + '\t' + v + '\n')
)";

// Runs ParserScript on the page and gives back its rows as cells, header row first. The script
// exits with 1 on markup that does not belong to the table, which fails the check on the command,
// so a name that turned into an element is caught even where the cells look right.
std::vector<std::vector<std::string>> ParseTable(const std::string& htmlPath, const CTempDir& dir)
{
    const std::string script = dir / "parse.py";
    const std::string rows = dir / "rows.txt";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // Python opens it.
    std::ofstream(script) << ParserScript;
    // The quotes keep a path with spaces in one piece; a path with a single quote in it would
    // break the command.
    const std::string command = "python3 '" + script + "' '" + htmlPath + "' '" + rows + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::vector<std::string>> table;
    std::ifstream in(rows);
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> cells;
        size_t start = 0;
        // Cuts at each tab and keeps empty cells: "a", tab, tab, "b" gives "a", "" and "b".
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        // The rest after the last tab is a cell too, even when it is empty. A program without a
        // warning has an empty Info cell at the end, and the row would come out one cell short
        // without this.
        cells.push_back(line.substr(start));
        table.push_back(cells);
    }
    return table;
}

// What HeadScript prints, by key (a key met twice keeps its values in order).
std::multimap<std::string, std::string> ParseHead(const std::string& htmlPath, const CTempDir& dir)
{
    // The file names differ from those of ParseTable, so one test can run both on the same folder.
    const std::string script = dir / "head.py";
    const std::string found = dir / "head.txt";
    std::ofstream(script) << HeadScript;
    const std::string command = "python3 '" + script + "' '" + htmlPath + "' '" + found + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::multimap<std::string, std::string> head;
    std::ifstream in(found);
    // Splits at the first tab only, so a value may hold tabs itself. A line without a tab is
    // passed over.
    for (std::string line; std::getline(in, line);)
        if (const size_t tab = line.find('\t'); tab != std::string::npos)
            head.emplace(line.substr(0, tab), line.substr(tab + 1));
    return head;
}

// Builds one entry of a program's sound list. In these tests a built-in sound is given by the hash
// in its id with an empty name, and a file by its name with the id left at 0.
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
    // gtest builds a new fixture for each test, so the partitions start out empty each time. The
    // check is EXPECT because ASSERT cannot be used in a constructor.
    ExportHtmlTest()
    {
        // A model whose program partition names four dependency slots.
        EXPECT_EQ(Ostrel::Product::CProductFactory::SetProduct({33, 210, 0, 7, 1}), 0);
        // The order counts: the dependencies in the tests name the piano as partition 0 and the
        // sample library as partition 1.
        piano = AddPartition("Piano", false, false);
        sampLib = AddPartition("Samp Lib", false, false);
        program = AddPartition("Program", true, true);
    }
    int AddPartition(const char* name, bool dependencies, bool slots)
    {
        const int index = command.AddPartition(name, dependencies);
        // This is a copy, so the changes below take effect only through SetRecord at the end.
        auto record = command.GetPartition(index).GetRecord();
        record.m_info.m_slotCounted = slots;
        // The size column counts in these blocks, so a file of 1025 bytes shows as 2 KB.
        record.m_info.m_blockSize = 1024;
        record.m_info.m_bankCount = 2;
        // The bank names hold markup characters as well, which puts the bank cells to the same
        // test as the names.
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[0].m_name, "Bank <1>");
        Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[1].m_name, "Bank & 2");
        command.GetPartition(index).SetRecord(record);
        return index;
    }
    // Writes one partition as a page and returns its path. Each call writes the same out.html, so
    // a page has to be parsed before the next one is written.
    std::string Write(int partition, const wxString& title = wxString())
    {
        const std::string path = dir / "out.html";
        wxFileOutputStream stream(path);
        Export::CExportHTML::CExportStreamHTML writer(stream, title);
        // The rules are looked up by the partition's name in the product that the constructor set,
        // so a partition added here must have a name which that product knows.
        const auto* rules = Ostrel::Product::CProductFactory::GetProduct()->GetPartition(
            command.GetPartitionConst(partition).GetName());
        EXPECT_EQ(WritePartition(partition, command, *rules, writer), 0);
        // Closed by hand so that the whole page is on disk before Python reads it, and so that a
        // failed write is noticed.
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
    // Each name would harm the table in its own way if written raw: "</td><td>x" would add a cell,
    // "<!-- c" would swallow what follows, and "&amp;" would read back as a bare "&" unless its
    // ampersand is escaped once more.
    const char* const names[] = {
        "<script>alert(1)</script>", "a & b", "</td><td>x", "<!-- c", "\"q'", "&amp;", "<b>bold"};
    int location = 0;
    for (const char* name : names)
    {
        // The first four names go to bank 0 and the other three to bank 1, so both bank names
        // appear. The 106 is the version, shown as 1.06.
        CFile file(sampLib, location < 4 ? 0 : 1, location, name, 1025, 0x7673'6D70, 0, 106, 0, 0, 0);
        file.SetDependencyState(CFile::DependenciesRead);
        command.GetPartition(sampLib).AddFile(file);
        ++location;
    }
    const auto table = ParseTable(Write(sampLib), dir);
    // One row for each name and one for the header. A name that opened or closed a row would
    // change the count.
    ASSERT_EQ(table.size(), std::size(names) + 1);
    // The model's sample library carries no categories.
    const std::vector<std::string> header{"Partition", "Bank", "Loc", "Name", "Size", "Ver", "Info"};
    EXPECT_EQ(table[0], header);
    for (size_t i = 0; i < std::size(names); ++i)
    {
        SCOPED_TRACE(names[i]);
        // Stops here on a wrong cell count, because the checks below index into the row.
        ASSERT_EQ(table[i + 1].size(), header.size());
        EXPECT_EQ(table[i + 1][0], "Samp Lib");
        EXPECT_EQ(table[i + 1][1], i < 4 ? "Bank <1>" : "Bank & 2");
        EXPECT_EQ(table[i + 1][3], names[i]);
        EXPECT_EQ(table[i + 1][4], "2 KB") << "1025 bytes take two blocks of 1024";
        EXPECT_EQ(table[i + 1][5], "1.06");
        // The program partition is empty in this test, so no sound has a user.
        EXPECT_EQ(table[i + 1][6], "Unused");
    }
}

// The exported row has a fixed width of four slot columns, and the programs here have two, two and
// five dependencies to fill them with.
TEST_F(ExportHtmlTest, EveryRowHasOneCellPerDependencySlotAndFactorySoundsAreFoundByTheirHash)
{
    // The program "Two" refers to this sound by hash and with an empty name, so its cell can say
    // "Grand" only if the hash is matched against the sounds of the piano partition.
    command.GetPartition(piano).AddFile(CFile(piano, 0, 0, "Grand", 4000, 0, 0, 100, 0, 0, 0));
    command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 0, "Strings", 4000, 0, 0, 100, 0, 0, 0));
    const struct
    {
        const char* name;
        std::vector<SDependency> dependencies;
        // Four cells whatever the number of dependencies: short lists are filled up with empty
        // ones, and the fifth sound of "Five" gets no cell.
        std::vector<std::string> slotCells;
        // The warning counts the whole list, not just the cells shown: "Five" misses X1 and X2,
        // and X2 has no column. An entry of KindNone is not missing, so "Lost" counts one sound.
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
        // Locations rise in the order of the list, so program i is found in table row i + 1, below
        // the header.
        CFile file(program, 0, location++, p.name, 100, 0, 0, 6, 0, 0, 0);
        file.SetDependencies(p.dependencies);
        file.SetDependencyState(CFile::DependenciesRead);
        command.GetPartition(program).AddFile(file);
    }
    const auto table = ParseTable(Write(program), dir);
    ASSERT_EQ(table.size(), 4u);
    // Programs have a Category column and no Size column, unlike the sample library. The four slot
    // columns start at index 6.
    const std::vector<std::string> header{
        "Partition",       "Bank", "Loc", "Name", "Category", "Ver", "Piano Slot A", "Samp Lib Slot A", "Piano Slot B",
        "Samp Lib Slot B", "Info"};
    EXPECT_EQ(table[0], header);
    for (size_t i = 0; i < std::size(programs); ++i)
    {
        SCOPED_TRACE(programs[i].name);
        ASSERT_EQ(table[i + 1].size(), table[0].size()) << "one cell per slot, whatever the list's length";
        EXPECT_EQ(table[i + 1][3], programs[i].name);
        // Takes the half-open range from 6 to 10, that is columns 6 to 9, and leaves Info at index
        // 10 to the next check.
        EXPECT_EQ(std::vector<std::string>(table[i + 1].begin() + 6, table[i + 1].begin() + 10), programs[i].slotCells);
        EXPECT_EQ(table[i + 1].back(), programs[i].info);
    }
}

TEST_F(ExportHtmlTest, ThePageDeclaresItsCharsetBeforeAnyNameAndHasATitleAndAValidStyle)
{
    command.GetPartition(sampLib).AddFile(
        CFile(sampLib, 0, 0, wxString::FromUTF8("Caf\u00e9 \u00c6ther"), 1000, 0, 0, 100, 0, 0, 0));
    // The title holds angle brackets, so it has to be escaped like the names to read back whole
    // below.
    const std::string path = Write(sampLib, "Vokra Movar 2 Samp Lib <2024-05-01>");
    const auto head = ParseHead(path, dir);
    // Must stop the test on failure: the lines below dereference what find returns.
    ASSERT_EQ(head.count("charset"), 1u) << "one charset in the head";
    EXPECT_EQ(head.find("charset")->second, "utf-8");
    const int charsetAt = std::stoi(head.find("charset-at")->second);
    const int nonAsciiAt = std::stoi(head.find("non-ascii-at")->second);
    // A browser looks for the declaration in the first 1024 bytes, and it must come before the
    // first byte it would otherwise have to guess.
    EXPECT_LT(charsetAt, 1024);
    // The script reports -1 for a page with no byte outside ASCII, and this check would then fail.
    // The name therefore has to stand in the page as UTF-8 bytes, not as character references.
    EXPECT_LT(charsetAt, nonAsciiAt);
    ASSERT_EQ(head.count("title"), 1u);
    EXPECT_EQ(head.find("title")->second, "Vokra Movar 2 Samp Lib <2024-05-01>");
    // Each declaration is compared as a whole, so a shorthand such as "1px solid" would be
    // rejected although CSS allows it; a new border style in the page needs its value added here.
    const std::set<std::string> borderValues{"none", "hidden", "0", "solid", "dotted", "dashed", "double"};
    // Without at least one declaration the loop below would pass without checking anything.
    ASSERT_GE(head.count("border"), 1u);
    for (auto [it, end] = head.equal_range("border"); it != end; ++it)
        EXPECT_TRUE(borderValues.count(it->second)) << "not a CSS border: " << it->second;
    // The name itself reads back as it was.
    const auto table = ParseTable(path, dir);
    ASSERT_EQ(table.size(), 2u);
    // The expected text contains the escapes themselves. Python's backslashreplace writes
    // characters below 256 with two hex digits, so é arrives as a backslash followed by xe9.
    EXPECT_EQ(table[1][3], "Caf\\xe9 \\xc6ther");
}

TEST_F(ExportHtmlTest, SoundsCountTheProgramsThatUseThemAndSayWhenThatCannotBeKnown)
{
    // Programs name the piano by the hash of its name (a factory sound the name table does not
    // know) and the sample by its name.
    command.GetPartition(piano).AddFile(CFile(piano, 0, 0, "Grand", 4000, 0, 0, 100, 0, 0, 0));
    command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 0, "Strings", 4000, 0, 0, 100, 0, 0, 0));
    command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 1, "Choir", 4000, 0, 0, 100, 0, 0, 0));
    const SDependency grand = Dependency(SDependency::KindBuiltIn, 0, "", Ostrel::Product::HashSoundName("Grand"));
    const SDependency strings = Dependency(SDependency::KindFile, 1, "Strings");
    // Adds a program whose sound list counts as read or not read; the list itself is stored in
    // both cases.
    auto addProgram = [&](int location, std::vector<SDependency> dependencies, bool isRead)
    {
        CFile file(program, 0, location, wxString::Format("P%d", location), 100, 0, 0, 6, 0, 0, 0);
        file.SetDependencies(dependencies);
        file.SetDependencyState(isRead ? CFile::DependenciesRead : CFile::DependenciesNotRead);
        command.GetPartition(program).AddFile(file);
    };
    // Programs 1 and 3 use Grand, programs 1 and 2 use Strings, and none uses Choir, which gives
    // the counts 2, 2 and "Unused" below.
    addProgram(1, {grand, strings}, true);
    addProgram(2, {strings}, true);
    addProgram(3, {grand}, true);
    // Exports the partition afresh on each call, so it shows programs added since the last one.
    // Row 0 is the header and is left out; Info is the last cell.
    auto infoColumn = [&](int partition)
    {
        std::vector<std::string> info;
        const auto table = ParseTable(Write(partition), dir);
        for (size_t row = 1; row < table.size(); ++row)
            info.push_back(table[row].back());
        return info;
    };
    EXPECT_EQ(infoColumn(piano), std::vector<std::string>{"Used by 2 programs"});
    // The outer parentheses are needed: the preprocessor would take the comma inside the braces as
    // the start of another macro argument.
    EXPECT_EQ(infoColumn(sampLib), (std::vector<std::string>{"Used by 2 programs", "Unused"}));

    // One program whose sound list was not read: no sound's count is known.
    addProgram(0, {}, false);
    const std::string unknown = "WARNING: Sound dependencies not initialized!";
    EXPECT_EQ(infoColumn(piano), std::vector<std::string>{unknown});
    EXPECT_EQ(infoColumn(sampLib), (std::vector<std::string>{unknown, unknown}));
}

// Writes three rows of one cell into memory. The first becomes the header, the next is shaded as
// odd and the one after it is plain, so the shading starts anew below the header.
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
    const std::string end = "</table>\n</body>\n</html>\n";
    // The last occurrence of the closing tags must begin exactly their own length before the end,
    // so nothing may follow them.
    EXPECT_EQ(text.rfind(end), text.size() - end.size());
    EXPECT_EQ(Export::GetResultText(2), "Unable to write to stream");
    EXPECT_EQ(Export::GetResultText(9), "Unknown error");
}

// Sizes are rounded up to whole blocks before the unit is chosen, and a unit is kept up to and
// including 1024 of it.
TEST(ExportStream, SizesAreShownInBlocks)
{
    const struct
    {
        int32_t bytes;
        const char* text;
    } cases[] = {{-1, ""}, {1024, "1024 B"}, {1025, "2 KB"}, {1048576, "1024 KB"}, {1048577, "1.0 MB"}};
    // With blocks of 1024, 1048577 bytes take 1025 blocks, or 1049600 bytes. That is just over
    // 1024 KB, so it shows as 1.0 MB, while one byte less still shows as 1024 KB. A negative size
    // gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.bytes, 1024, 0), c.text) << c.bytes;
}
