/*
 * Checks the bit stream against two kinds of expectation: byte patterns worked out by hand, and a
 * slow reference that sets one bit at a time. Writers fill a byte vector through a stream laid
 * over it, and the tests compare the vector itself before reading the values back, so a matching
 * mistake in writer and reader cannot hide. A stream carries a position and an overrun state, and
 * several tests build a fresh stream over the same bytes to start again with both reset. The 7-bit
 * codec is tested on top of the same streams.
 */
#include "druvo/Port/BitStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Druvo::Port::CBitStream;
using Druvo::Port::CBitStream7;
using Bytes = std::vector<uint8_t>;

namespace
{
// Bit-by-bit reference: bit k of the buffer is bit 7 - k % 8 of byte k / 8.
void RefSetBit(Bytes& b, uint32_t k, bool v)
{
    // The first bit of a byte is its top one: k = 10 falls in byte 1 with mask 0x20.
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (k % 8));
    b[k / 8] = v ? static_cast<uint8_t>(b[k / 8] | mask) : static_cast<uint8_t>(b[k / 8] & ~mask);
}
bool RefGetBit(const Bytes& b, uint32_t k)
{
    return (b[k / 8] & (0x80 >> (k % 8))) != 0;
}
} // namespace

TEST(BitStream, WritesBigEndianNumbersAtAnyBitPosition)
{
    Bytes buf(8, 0);
    CBitStream s(buf.data(), 64);
    s.WriteU32(18);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x12}));

    // Starting at bit 4, the value's first digit fills the low half of byte 0 and its last one the
    // high half of byte 2: F0 00 00 becomes FA BC D0, and the position ends at 4 + 16 = 20.
    Bytes odd{0xF0, 0x00, 0x00, 0x00};
    CBitStream t(odd.data(), 32);
    t.SetPosition(4);
    t.WriteU16(0xABCD);
    EXPECT_EQ(odd, (Bytes{0xFA, 0xBC, 0xD0, 0x00}));
    EXPECT_EQ(t.GetPosition(), 20u);
}

TEST(BitStream, WriteBitsAtKeepsEveryOtherBit)
{
    Bytes buf(18, 0);
    CBitStream s(buf.data(), 18 * 8);
    for (int i = 0; i < 18; ++i)
        s.WriteU8(static_cast<uint8_t>(0xA0 + i));
    Bytes expected = buf;
    // Patches a field already passed, as a length known only at the end would need; the position
    // has to stay behind the 18 bytes.
    s.WriteBitsAt(0, 18, 32);
    expected[0] = 0;
    expected[1] = 0;
    expected[2] = 0;
    expected[3] = 0x12;
    EXPECT_EQ(buf, expected);
    EXPECT_EQ(s.GetPosition(), 18u * 8);

    // Unaligned: three bits in the middle of a byte leave its five neighbours alone.
    Bytes one{0xFF};
    CBitStream u(one.data(), 8);
    u.WriteBitsAt(2, 0b010, 3);
    EXPECT_EQ(one[0], 0b11010111);
}

TEST(BitStream, RandomFieldsMatchBitByBitReference)
{
    // A fixed seed gives the same fields on each run, so a failing round number can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        Bytes buf(64, 0), ref(64, 0);
        CBitStream w(buf.data(), 64 * 8);
        const uint32_t start = rng() % 13;
        w.SetPosition(start);
        uint32_t k = start;
        struct SField
        {
            uint32_t value, count;
        };
        std::vector<SField> fields;
        // The last field starts at bit 471 at the latest and has at most 32 bits, so it ends by
        // bit 503 of 512 and no overrun can occur.
        while (k < 64 * 8 - 40)
        {
            // About a third of the fields are whole bytes wide, so that these widths turn up often
            // among the odd ones, at aligned and unaligned positions.
            const uint32_t count = (rng() % 3 == 0) ? 8 * (1 + rng() % 4) : 1 + rng() % 32;
            // Width 32 has its own mask because shifting a 32-bit number by 32 is undefined.
            const uint32_t value = static_cast<uint32_t>(rng()) & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1));
            w.WriteBits(value, count);
            for (uint32_t i = 0; i < count; ++i)
                RefSetBit(ref, k + i, ((value >> (count - 1 - i)) & 1) != 0);
            k += count;
            fields.push_back({value, count});
        }
        ASSERT_FALSE(w.HasOverrun());
        EXPECT_EQ(buf, ref);

        CBitStream r(buf.data(), 64 * 8);
        r.SetPosition(start);
        uint32_t at = start;
        for (const auto& f : fields)
        {
            // PeekBits takes an absolute position and must not move the stream; otherwise the
            // ReadBits after it would return a later field.
            EXPECT_EQ(r.PeekBits(at, f.count), f.value);
            EXPECT_EQ(r.ReadBits(f.count), f.value);
            at += f.count;
        }
        EXPECT_FALSE(r.HasOverrun());

        // WriteBitsAt over a filled buffer changes exactly the chosen bits.
        const uint32_t pos = rng() % (64 * 8 - 32);
        const uint32_t count = 1 + rng() % 32;
        // Left unmasked on purpose of the check: bits above the chosen width must be ignored and
        // not spill into the neighbours.
        const uint32_t value = static_cast<uint32_t>(rng());
        r.WriteBitsAt(pos, value, count);
        for (uint32_t i = 0; i < count; ++i)
            RefSetBit(ref, pos + i, ((value >> (count - 1 - i)) & 1) != 0);
        EXPECT_EQ(buf, ref);
        for (uint32_t bit = 0; bit < 64 * 8; ++bit)
            ASSERT_EQ(RefGetBit(buf, bit), RefGetBit(ref, bit));
    }
}

TEST(BitStream, SignedValuesTravelAsTheirTwosComplement)
{
    Bytes buf(4, 0);
    CBitStream s(buf.data(), 32);
    s.WriteS32(-1);
    EXPECT_EQ(buf, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    s.SetPosition(0);
    EXPECT_EQ(s.ReadS32(), -1);
}

TEST(BitStream, NeverReadsOrWritesPastItsSize)
{
    Bytes buf{1, 2, 3, 0xEE};
    CBitStream s(buf.data(), 3 * 8); // the fourth byte is outside
    EXPECT_EQ(s.ReadU16(), 0x0102);
    // Eight bits are left and sixteen are asked for, so the result is 0 and not a partial value.
    // The ReadU8 that follows would have fitted, but the overrun state already holds.
    EXPECT_EQ(s.ReadU16(), 0u);
    EXPECT_TRUE(s.HasOverrun());
    EXPECT_EQ(s.ReadU8(), 0u) << "an overrun stream stays overrun";

    CBitStream w(buf.data(), 3 * 8);
    w.SetPosition(16);
    // The first of the two bytes would still fit; a write that does not fit as a whole must leave
    // the buffer untouched.
    w.WriteU16(0xAAAA);
    EXPECT_TRUE(w.HasOverrun());
    EXPECT_EQ(buf, (Bytes{1, 2, 3, 0xEE}));
    w.WriteBitsAt(20, 0xF, 8);
    EXPECT_EQ(buf, (Bytes{1, 2, 3, 0xEE}));

    CBitStream r(buf.data(), 3 * 8);
    EXPECT_EQ(r.ReadBytesInPlace(4), nullptr);
    EXPECT_TRUE(r.HasOverrun());
    CBitStream empty;
    EXPECT_EQ(empty.ReadU32(), 0u);
    EXPECT_TRUE(empty.HasOverrun());
}

TEST(BitStream7, SevenBitFormsOfTheExamples)
{
    struct SCase
    {
        const char* name;
        bool is32;
        uint32_t value;
        Bytes expected;
    };
    // Seven bits go into each byte, highest first, and the last byte is filled up with zeros on
    // the right. 0xFFFF splits into 7 + 7 + 2 bits, the last being 1100000 = 0x60; a 32-bit value
    // takes five bytes, its last four bits followed by three zeros, so 1 ends in 0001000 = 0x08.
    const SCase cases[] = {
        {"16-bit 0xFFFF", false, 0xFFFF, {0x7F, 0x7F, 0x60}},
        {"32-bit 1", true, 1, {0x00, 0x00, 0x00, 0x00, 0x08}},
        {"16-bit 0", false, 0, {0x00, 0x00, 0x00}},
        {"32-bit all ones", true, 0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F, 0x78}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buf(8, 0xFF); // every top bit set beforehand: the codec must clear them
        CBitStream s(buf.data(), 64);
        if (c.is32)
            Druvo::Port::Write7U32(s, c.value);
        else
            Druvo::Port::Write7U16(s, static_cast<uint16_t>(c.value));
        EXPECT_EQ(s.GetPosition(), c.expected.size() * 8);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(c.expected.size())), c.expected);
        s.SetPosition(0);
        EXPECT_EQ(c.is32 ? Druvo::Port::Read7U32(s) : Druvo::Port::Read7U16(s), c.value);
        EXPECT_EQ(s.GetPosition(), c.expected.size() * 8);
    }
    Bytes b(1, 0);
    CBitStream s(b.data(), 8);
    // An 8-bit value gets a single byte here, so its top bit is lost: 0xC5 becomes 0x45.
    Druvo::Port::Write7U8(s, 0xC5);
    EXPECT_EQ(b[0], 0x45);
}

TEST(BitStream7, RoundTripsAndCountsWholeBytes)
{
    Bytes buf(16, 0);
    CBitStream s(buf.data(), 128);
    s.SetPosition(8);
    CBitStream7 w;
    w.Attach(s);
    // 20 bits and one more make 21, exactly three 7-bit bytes; they start at byte 1, where the
    // stream stood on Attach.
    w.WriteBits7(0x5A5A5, 20);
    w.WriteBit7(true);
    EXPECT_EQ(w.GetBytesUsed(), 3u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(buf[i] & 0x80, 0);
    CBitStream7 r;
    r.Attach(s);
    EXPECT_EQ(r.ReadBits7(20), 0x5A5A5u);
    EXPECT_TRUE(r.ReadBit7());

    Bytes small(2, 0);
    CBitStream t(small.data(), 16);
    EXPECT_EQ(Druvo::Port::Read7U16(t), 0u);
    EXPECT_TRUE(t.HasOverrun()) << "a 16-bit 7-bit field needs three bytes";
}

#ifndef NDEBUG
// A field's width is the writer's choice, not the frame's: a width outside 1 .. 32 is a fault of the
// calling code and stops a debug build where it enters, before any bit moves.
TEST(BitStreamDeathTest, FieldWidthOutsideOneTo32StopsADebugBuild)
{
    // This style runs the test program anew for the dying child instead of continuing in a plain
    // fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes buf(8, 0);
    CBitStream s(buf.data(), 64);
    // The text is matched against what the dying process prints, so rewording the asserted
    // condition means changing it here too.
    EXPECT_DEATH(s.WriteBits(0, 33), "count >= 1 && count <= 32");
    EXPECT_DEATH(s.ReadBits(0), "count >= 1 && count <= 32");
}
#endif
