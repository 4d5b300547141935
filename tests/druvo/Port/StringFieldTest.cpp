/*
 * Checks the string field of a message: a big-endian 32-bit length, then that many bytes without a
 * terminator. The writer is tested by the bytes it leaves, the readers by the text they return and
 * by where the stream stands afterwards, since the next field is read from there. The last test
 * covers the conversion between program texts and the single-byte form on the wire.
 */
#include "druvo/Port/StringField.h"
#include "druvo/Port/BitStream.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <vector>

using Druvo::Port::CBitStream;
using Bytes = std::vector<uint8_t>;

TEST(StringField, WriteKeepsAtMostTheLargestLength)
{
    struct SCase
    {
        const char* name;
        uint32_t max;
        const char* text;
        Bytes expected;
    };
    // The length is that of the cut text, 4 and not 6, or a reader would take two bytes of the
    // next field. A null text is written like an empty one.
    const SCase cases[] = {
        {"cut", 4, "ABCDEF", {0, 0, 0, 4, 'A', 'B', 'C', 'D'}},
        {"whole", 128, "AB", {0, 0, 0, 2, 'A', 'B'}},
        {"absent", 128, nullptr, {0, 0, 0, 0}},
        {"empty", 128, "", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buf(16, 0);
        CBitStream s(buf.data(), 16 * 8);
        Druvo::Port::WriteString(c.max, c.text, s);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + s.GetPosition() / 8), c.expected);
    }
}

TEST(StringField, ReadKeepsWhatFitsAndSkipsTheRest)
{
    Bytes buf{0, 0, 0, 6, 'A', 'B', 'C', 'D', 'E', 'F', 0x12};
    CBitStream s(buf.data(), static_cast<uint32_t>(buf.size() * 8));
    // Filled with x so that a missing terminator would show: three characters fit, and the fourth
    // place must become zero. The stream still passes all six, to byte 4 + 6 = 10.
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Druvo::Port::ReadString(s, text, sizeof text), 3u);
    EXPECT_STREQ(text, "ABC");
    EXPECT_EQ(s.GetPosition(), 10u * 8);
    EXPECT_EQ(s.ReadU8(), 0x12);
}

TEST(StringField, DeclaredLengthBeyondTheFrameReadsNothing)
{
    Bytes buf{0, 0, 0, 9, 'A', 'B', 'C'};
    CBitStream s(buf.data(), static_cast<uint32_t>(buf.size() * 8));
    char text[16] = {'x'};
    EXPECT_EQ(Druvo::Port::ReadString(s, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(s.HasOverrun());

    // The largest length, whose count in bits no longer fits in 32 bits; it must be refused just
    // like the 9 above.
    Bytes huge{0xFF, 0xFF, 0xFF, 0xFF, 'A'};
    CBitStream t(huge.data(), static_cast<uint32_t>(huge.size() * 8));
    EXPECT_EQ(Druvo::Port::ReadStringText(t, 128), wxString());
    EXPECT_TRUE(t.HasOverrun());
}

TEST(StringField, TextsTravelAsWindows1252)
{
    const wxString text = wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93 \xE6\x97\xA5");
    Bytes buf(32, 0);
    CBitStream s(buf.data(), 32 * 8);
    Druvo::Port::WriteString(128, text, s);
    // Nine characters give nine bytes: the euro sign becomes 0x80 and the dash 0x96, while the
    // last character has no place in the code page and turns into a question mark for good.
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + s.GetPosition() / 8),
              (Bytes{0, 0, 0, 9, 'C', 'a', 'f', 0xE9, ' ', 0x80, 0x96, ' ', '?'}));
    s.SetPosition(0);
    EXPECT_EQ(Druvo::Port::ReadStringText(s, 128), wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x93 ?"));

    // Every byte survives the trip through a program text.
    std::string all;
    // Includes the few values to which Windows-1252 assigns no character; they must come back
    // unchanged too. Zero is left out.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(Druvo::Port::ToWindows1252(Druvo::Port::FromWindows1252(all.data(), all.size())), all);
}
