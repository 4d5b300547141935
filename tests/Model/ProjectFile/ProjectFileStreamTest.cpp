/*
 * Pins down the line format under the project files, "key = value" lines and blocks in braces, and
 * the handling of the file around it. The tests write through CProjectFileStream and compare the
 * bytes, or plant bytes and read them back key by key in file order. Writing goes to a temporary
 * file that takes the real name in Close, so a save that stops halfway leaves the target alone.
 * Calls return 0 for success or an error number: 1 for an existing target, 2 for a missing file, 3
 * for one that cannot be opened, 4 for a parse error and 5 for a failed write.
 */
#include "Model/ProjectFile/ProjectFileStream.h"

#include "Model/ProjectFile/FileBytes.h"
#include "common/TempDir.h"
#include "common/UnwrittenPipe.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

// Compares the exact text, since spacing, indentation and number format are all part of what is
// stored.
TEST(ProjectFileStream, WritesIndentedLinesAndBlocks)
{
    CTempDir dir;
    const std::string path = dir / "p.voiproj";
    CProjectFileStream out(path);
    // The argument allows overwriting; false is enough here because the folder is new.
    ASSERT_EQ(0, out.OpenForWrite(false));
    EXPECT_EQ(0, out.WriteLine("Project {"));
    out.Indent();
    EXPECT_EQ(0, out.WriteInt("m_id", -3));
    EXPECT_EQ(0, out.WriteBool("m_enabled", true));
    EXPECT_EQ(0, out.WriteDouble("m_gain", 1.5));
    EXPECT_EQ(0, out.WriteFloat("m_detune", 0.25f));
    // Dates are stored as their low 32 bits, so 0x1'0000'0005 is written as 5.
    EXPECT_EQ(0, out.WriteDate("m_modifyDate", 0x1'0000'0005LL));
    // An empty string still leaves the space after the equals sign. The reader needs it: "k = " is
    // an empty value, while "k =" is a parse error.
    EXPECT_EQ(0, out.WriteString("m_name", ""));
    out.Unindent();
    EXPECT_EQ(0, out.WriteLine("}"));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing under the real name before Close";
    ASSERT_EQ(0, out.Close());
    EXPECT_EQ("Project {\n"
              "  m_id = -3\n"
              "  m_enabled = 1\n"
              "  m_gain = 1.500000\n"
              "  m_detune = 0.250000\n"
              "  m_modifyDate = 5\n"
              "  m_name = \n"
              "}\n",
              ReadAll(path));
}

TEST(ProjectFileStream, NumbersIgnoreTheUserLocale)
{
    // With a null pointer setlocale only asks for the current name. The string it returns may be
    // overwritten by the next call, so it is copied before the locale changes.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so the skip has no locale to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    CTempDir dir;
    CProjectFileStream out(dir / "p");
    ASSERT_EQ(0, out.OpenForWrite(false));
    out.WriteDouble("x", -2.75);
    ASSERT_EQ(0, out.Close());
    CProjectFileStream in(dir / "p");
    ASSERT_EQ(0, in.OpenForRead());
    double x = 0;
    EXPECT_EQ(0, in.ReadDouble("x", x));
    EXPECT_DOUBLE_EQ(-2.75, x);
    std::setlocale(LC_ALL, saved.c_str());
    // The round trip alone would also pass if both sides used a comma; only the bytes show that
    // the decimal point was written.
    EXPECT_EQ("x = -2.750000\n", ReadAll(dir / "p"));
}

TEST(ProjectFileStream, ReadsValuesInOrder)
{
    CTempDir dir;
    // Mixes both kinds of line end, tabs, missing and doubled spaces around the equals sign and
    // trailing spaces, none of which may reach the values.
    WriteAll(dir / "p", "Head {\r\n\tm_a = 12\r\n  m_b=  -7.5 \r\n m_c = 1\n m_d = 2\nm_e = hello world\n}\n");
    CProjectFileStream in(dir / "p");
    ASSERT_EQ(0, in.OpenForRead());
    int a = 0;
    double b = 0;
    // d starts as true, so the false expected below has to come from the read.
    bool c = false, d = true;
    wxString e;
    EXPECT_EQ(0, in.ExpectLine("Head {"));
    EXPECT_EQ(0, in.ReadInt("m_a", a));
    EXPECT_EQ(0, in.ReadDouble("m_b", b));
    EXPECT_EQ(0, in.ReadBool("m_c", c));
    EXPECT_EQ(0, in.ReadBool("m_d", d));
    EXPECT_EQ(0, in.ReadString("m_e", e));
    EXPECT_EQ(0, in.ExpectLine("}"));
    EXPECT_EQ(12, a);
    EXPECT_DOUBLE_EQ(-7.5, b);
    EXPECT_TRUE(c);
    EXPECT_FALSE(d) << "only 1 is true";
    EXPECT_EQ("hello world", e);
    EXPECT_EQ(4, in.ExpectLine("}")) << "past the end reads an empty line";
}

TEST(ProjectFileStream, ValueParsingCases)
{
    struct SCase
    {
        const char* line;
        int result;
        double number;
        const char* text;
    };
    // The first column is the line, then the result of both reads, then the value as number and as
    // text. A value that is no number is no error, while a missing or different key is one.
    const SCase cases[] = {
        {"k = abc", 0, 0.0, "abc"}, // not a number reads as 0
        {"k = nan", 0, 0.0, "nan"}, // never NaN from a file
        {"k = inf", 0, 0.0, "inf"},
        {"k = 1e3", 0, 1000.0, "1e3"},
        {"k = 12abc", 0, 12.0, "12abc"}, // the number's prefix
        {"k = +3.5", 0, 3.5, "+3.5"},
        {"k = a=b", 0, 0.0, "a=b"}, // split at the first "=" only
        {"k = ", 0, 0.0, ""},       // empty value
        {"k =", 4, 0.0, ""},        // ends right after "="
        {"k", 4, 0.0, ""},
        {"other = 1", 4, 0.0, ""}, // key out of order
        {"", 4, 0.0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        CTempDir dir;
        // The line is planted twice because the number read and the string read each need one.
        // With two equal lines the second read meets the same text whether or not a failed read
        // moves on.
        WriteAll(dir / "p", std::string(c.line) + "\n" + c.line + "\n");
        CProjectFileStream in(dir / "p");
        ASSERT_EQ(0, in.OpenForRead());
        // Values that no case yields, so that an untouched output can be told from one set to 0 or
        // to an empty text.
        double number = -99;
        wxString text = "untouched";
        EXPECT_EQ(c.result, in.ReadDouble("k", number));
        EXPECT_EQ(c.result, in.ReadString("k", text));
        if (c.result == 0)
        {
            EXPECT_DOUBLE_EQ(c.number, number);
            EXPECT_EQ(wxString::FromUTF8(c.text), text);
        }
        else
        {
            EXPECT_EQ(-99, number) << "output untouched on error";
            EXPECT_EQ("untouched", text);
        }
    }
}

TEST(ProjectFileStream, IntegerWidthsAndDates)
{
    CTempDir dir;
    // 70000 is too large for a short and 99999999999 for 32 bits.
    WriteAll(dir / "p", "a = 70000\nb = -1\nc = 99999999999\n");
    CProjectFileStream in(dir / "p");
    ASSERT_EQ(0, in.OpenForRead());
    short a = 0;
    int64_t b = 0;
    long c = 0;
    EXPECT_EQ(0, in.ReadShort("a", a));
    // The value wraps instead of failing: 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<short>(70000), a);
    EXPECT_EQ(0, in.ReadDate("b", b));
    EXPECT_EQ(-1, b) << "dates are sign-extended";
    EXPECT_EQ(0, in.ReadLong("c", c));
    EXPECT_EQ(99999999999L, c);
}

TEST(ProjectFileStream, LineBreaksInValuesKeepTheFileReadable)
{
    CTempDir dir;
    CProjectFileStream out(dir / "p");
    ASSERT_EQ(0, out.OpenForWrite(false));
    // Each line break character becomes one space, so the pair \r\n leaves two. Written as it is,
    // the rest of the name would stand on a line of its own, and reading m_next would meet that
    // line instead of its key.
    EXPECT_EQ(0, out.WriteString("m_name", "two\nlines\r\nhere"));
    out.WriteInt("m_next", 5);
    ASSERT_EQ(0, out.Close());
    CProjectFileStream in(dir / "p");
    ASSERT_EQ(0, in.OpenForRead());
    wxString name;
    int next = 0;
    EXPECT_EQ(0, in.ReadString("m_name", name));
    EXPECT_EQ(0, in.ReadInt("m_next", next));
    EXPECT_EQ("two lines  here", name);
    EXPECT_EQ(5, next);
}

TEST(ProjectFileStream, TextEncodings)
{
    CTempDir dir;
    // UTF-8 round trip.
    CProjectFileStream out(dir / "u");
    ASSERT_EQ(0, out.OpenForWrite(false));
    EXPECT_EQ(0, out.WriteString("m_name", wxString::FromUTF8("Fl\xc3\xbcgel \xe2\x82\xac")));
    ASSERT_EQ(0, out.Close());
    CProjectFileStream in(dir / "u");
    ASSERT_EQ(0, in.OpenForRead());
    wxString name;
    EXPECT_EQ(0, in.ReadString("m_name", name));
    EXPECT_EQ(wxString::FromUTF8("Fl\xc3\xbcgel \xe2\x82\xac"), name);
    // A file from the old program in Windows-1252.
    WriteAll(dir / "w", "m_name = Fl\xfcgel \x80\r\n");
    // The byte FC alone is no valid UTF-8, so the file is read as Windows-1252, where FC is the u
    // with diaeresis and 80 the euro sign.
    CProjectFileStream legacy(dir / "w");
    ASSERT_EQ(0, legacy.OpenForRead());
    EXPECT_EQ(0, legacy.ReadString("m_name", name));
    EXPECT_EQ(wxString::FromUTF8("Fl\xc3\xbcgel \xe2\x82\xac"), name);
    // The five bytes the code page leaves without a character keep their code point instead of
    // making the whole file unreadable.
    WriteAll(dir / "x", "m_name = a\x81\x8D\x8F\x90\x9D\xe9\nm_next = 1\n");
    CProjectFileStream undefinedBytes(dir / "x");
    ASSERT_EQ(0, undefinedBytes.OpenForRead());
    EXPECT_EQ(0, undefinedBytes.ReadString("m_name", name));
    // Byte 81 becomes U+0081, which is C2 81 in UTF-8, and so on for the other four; E9 is an
    // ordinary character of the code page. The read of m_next shows that the rest of the file
    // stays in step.
    EXPECT_EQ(wxString::FromUTF8("a\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d\xc3\xa9"), name);
    int next = 0;
    EXPECT_EQ(0, undefinedBytes.ReadInt("m_next", next));
    EXPECT_EQ(1, next);
}

TEST(ProjectFileStream, OpenResults)
{
    CTempDir dir;
    WriteAll(dir / "old", "keep");
    CProjectFileStream existing(dir / "old");
    // Without leave to overwrite, an existing file gives 1 and keeps its bytes.
    EXPECT_EQ(1, existing.OpenForWrite(false));
    EXPECT_EQ("keep", ReadAll(dir / "old"));
    CProjectFileStream missing(dir / "missing");
    EXPECT_EQ(2, missing.OpenForRead());
    CProjectFileStream noFolder(dir / "no/such/folder/p");
    // Leave to overwrite does not create missing folders.
    EXPECT_EQ(3, noFolder.OpenForWrite(true));
    // A folder exists but cannot be read as a file.
    std::filesystem::create_directory(dir / "folder.voiproj");
    CProjectFileStream folder(dir / "folder.voiproj");
    EXPECT_EQ(3, folder.OpenForRead());
}

// Something under the name that is no regular file is refused at once: a named pipe nobody writes
// to must not hold the reader (and with it the program) for good, and a device is not opened.
TEST(ProjectFileStream, APipeOrADeviceIsRefusedWithoutWaiting)
{
    CTempDir dir;
    // Opening a pipe for reading normally blocks until a writer opens it, so a plain open would
    // hang here.
    CUnwrittenPipe pipe(dir / "pipe.voiproj");
    ASSERT_TRUE(pipe.IsMade());
    CProjectFileStream fromPipe(pipe.Path());
    EXPECT_EQ(3, fromPipe.OpenForRead());
    EXPECT_FALSE(pipe.WasReaderReleased()) << "the read waited for a writer";
    // Reading /dev/null would end at once with nothing, so waiting is not the issue here; it has
    // to be refused for not being a regular file.
    CProjectFileStream fromDevice("/dev/null");
    EXPECT_EQ(3, fromDevice.OpenForRead());
}

TEST(ProjectFileStream, UnfinishedWriteKeepsTarget)
{
    CTempDir dir;
    WriteAll(dir / "p", "old content\n");
    {
        CProjectFileStream out(dir / "p");
        ASSERT_EQ(0, out.OpenForWrite(true));
        EXPECT_EQ(0, out.WriteLine("new"));
        // No Close: the save did not finish.
    }
    EXPECT_EQ("old content\n", ReadAll(dir / "p"));
    // One entry means that only the target itself is left.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(1u, files) << "the temporary file is removed";
}

TEST(ProjectFileStream, FailedWriteIsReportedAndKeepsTarget)
{
    CTempDir dir;
    WriteAll(dir / "p", "old\n");
    CProjectFileStream out(dir / "p");
    // The stream is opened while the target is still a plain file, so the trouble arises only when
    // Close puts the new file in place.
    ASSERT_EQ(0, out.OpenForWrite(true));
    // A folder now stands under the target name, so the finished file cannot be put in place.
    std::filesystem::remove(dir / "p");
    std::filesystem::create_directory(dir / "p");
    std::ofstream(dir / "p/inside") << "x";
    // Writing still succeeds, as it goes to the temporary file. The error shows up in Close, whose
    // result therefore has to be checked by anyone who saves.
    EXPECT_EQ(0, out.WriteLine("new"));
    EXPECT_EQ(5, out.Close()) << "a target that cannot be replaced is a write error";
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p"));
}

TEST(ProjectFileStream, ErrorTexts)
{
    EXPECT_EQ("Success", CProjectFileStream::GetErrorText(0));
    EXPECT_EQ("Be happy", CProjectFileStream::GetErrorAdvice(0));
    EXPECT_EQ("File parse error", CProjectFileStream::GetErrorText(4));
    EXPECT_EQ("Please make sure that this is a valid project file, and try again",
              CProjectFileStream::GetErrorAdvice(4));
    EXPECT_EQ("Unsupported file version", CProjectFileStream::GetErrorText(7));
    EXPECT_EQ("Undefined error: 9", CProjectFileStream::GetErrorText(9));
    EXPECT_EQ("Undefined error: 9", CProjectFileStream::GetErrorAdvice(9));
    // Each code from 0 to 7 needs a text of its own; a new code should extend this loop.
    for (int code = 0; code <= 7; ++code)
        EXPECT_FALSE(CProjectFileStream::GetErrorText(code).StartsWith("Undefined")) << code;
}

// Decimals as the writer writes them take a short way to their value; every text must read as the
// full conversion reads it, to the bit.
TEST(ProjectFileStream, DecimalsReadAsTheFullConversionReadsThem)
{
    // Covers signs, a missing digit on either side of the point, leading zeros, exponents,
    // trailing text and digit counts around 15 and 16, where a double nears the limit of what it
    // holds exactly.
    const char* const texts[] = {"0.000000",
                                 "-0.000000",
                                 "1.500000",
                                 "0.100000",
                                 "123456789.123456",
                                 "999999999.999999",
                                 "1234567890.123456",
                                 "0.333333",
                                 "44100",
                                 "-17.25",
                                 "1.",
                                 ".5",
                                 "000000000000001.5",
                                 "1.5e3",
                                 "2.5E-2",
                                 "12abc",
                                 "1.2.3",
                                 "-.75",
                                 "+3.000000",
                                 "0.000001"};
    CTempDir dir;
    std::string file;
    for (const char* text : texts)
        file += std::string("  m_value = ") + text + "\n";
    WriteAll(dir / "d", file);
    CProjectFileStream in(dir / "d");
    ASSERT_EQ(0, in.OpenForRead());
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        std::string_view digits(text);
        const bool negative = digits.front() == '-';
        // std::from_chars takes no leading plus sign, so the sign is cut off here and a minus is
        // applied afterwards. Negating also turns 0 into -0, as "-0.000000" requires.
        if (negative || digits.front() == '+')
            digits.remove_prefix(1);
        double expected = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        expected = negative ? -expected : expected;
        double value = 99;
        ASSERT_EQ(0, in.ReadDouble("m_value", value));
        // Compares the bits, because == would take 0 and -0 for equal and EXPECT_DOUBLE_EQ allows
        // a small difference.
        EXPECT_EQ(0, std::memcmp(&expected, &value, sizeof value)) << value << " " << expected;
    }
}

// The file is read a buffer at a time, but whether it is UTF-8 is a matter of the whole file: a name
// read before a byte that is no UTF-8 far behind it reads as Windows-1252 all the same, and lines
// longer than a buffer read whole.
TEST(ProjectFileStream, TheWholeFileDecidesItsEncoding)
{
    CTempDir dir;
    // 300 KiB between the name and the deciding bytes, so that the two do not fall into one small
    // read.
    const std::string filler(300 * 1024, 'x');
    const std::string name = "Fl\xc3\xbcgel";
    const struct
    {
        const char* label;
        std::string tail;
        wxString expected;
    } cases[] = {
        {"UTF-8 throughout", "m_last = \xe2\x82\xac\n", wxString::FromUTF8(name.c_str())},
        {"a Windows-1252 byte at the end", "m_last = \x80\n", wxString::FromUTF8("Fl\xc3\x83\xc2\xbcgel")},
        {"a sequence cut at the end", "m_last = \xe2\x82", wxString::FromUTF8("Fl\xc3\x83\xc2\xbcgel")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteAll(dir / "e", "m_name = " + name + "\nm_long = " + filler + "\n" + c.tail);
        CProjectFileStream in(dir / "e");
        ASSERT_EQ(0, in.OpenForRead());
        wxString value;
        ASSERT_EQ(0, in.ReadString("m_name", value));
        EXPECT_EQ(c.expected, value);
        ASSERT_EQ(0, in.ReadString("m_long", value));
        // The filler is plain ASCII, so its length in characters equals its length in bytes under
        // either encoding.
        EXPECT_EQ(filler.size(), value.length());
        EXPECT_EQ(0, in.ReadString("m_last", value));
        EXPECT_EQ(4, in.ExpectLine("}")) << "past the end";
    }
}
