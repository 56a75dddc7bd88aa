/*
 * Checks the table-driven CRC-32 against known values and against zlib's crc32 as an independent
 * reference. ComputeCRC32OfString returns a finished hash, while the append functions take and
 * return the running register, so the tests start that at 0xFFFFFFFF and complement it before
 * comparing. Random text comes from generators with constant seeds.
 */
#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>

TEST(CRC32, KnownValues)
{
    // No byte touches the register here, so the result is the complement of 0xFFFFFFFF, which is
    // 0.
    EXPECT_EQ(ComputeCRC32OfString(""), 0u);
    EXPECT_EQ(ComputeCRC32OfString(nullptr), 0u);
    EXPECT_EQ(ComputeCRC32OfString("abc"), 0x352441C2u);
    EXPECT_EQ(ComputeCRC32OfString("123456789"), 0xCBF43926u); // the standard check value
    EXPECT_TRUE(IsCRC32TableBuilt());
}

TEST(CRC32, BytesAboveAsciiAreUnsigned)
{
    const char high[] = {char(0xFF), char(0x80), char(0xE9), 0};
    const unsigned char bytes[] = {0xFF, 0x80, 0xE9};
    // Three bytes are too few for the 4- and 8-byte steps, so the single-byte step does all the
    // work.
    EXPECT_EQ(ComputeCRC32OfString(high), uint32_t(crc32(0, bytes, 3)));
}

TEST(CRC32, MatchesZlibOnRandomStrings)
{
    BuildCRC32Table();
    BuildCRC32Table(); // a second start-up call changes nothing
    std::mt19937 rng(7);
    // Starts at 1 because a zero byte would end the C string early while zlib still hashes
    // s.size() bytes.
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int i = 0; i < 500; ++i)
    {
        std::string s(length(rng), ' ');
        for (char& c : s)
            c = char(byte(rng));
        const uint32_t expected = crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size()));
        ASSERT_EQ(ComputeCRC32OfString(s.c_str()), expected) << i;
    }
}

TEST(CRC32, AppendingPiecesGivesTheHashOfTheWholeText)
{
    uint32_t crc = AppendCRC32OfString(0xFFFFFFFFu, "Hips");
    EXPECT_EQ(~crc, ComputeCRC32OfString("Hips"));
    // The register is passed on uncomplemented; complementing it between pieces would break the
    // chain.
    crc = AppendCRC32OfString(AppendCRC32OfString(crc, "/"), "Spine");
    EXPECT_EQ(~crc, ComputeCRC32OfString("Hips/Spine"));
    EXPECT_EQ(AppendCRC32OfString(crc, ""), crc);
    EXPECT_EQ(AppendCRC32OfString(crc, nullptr), crc);
}

// Every length round the 4- and 8-byte steps, from every start offset within a word, in an
// allocation that ends at the NUL (the sanitizer build catches a read past it).
TEST(CRC32, StringsAndByteRangesAtEveryOffsetMatchZlib)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(1, 255);
    // Lengths 0 to 40 give zero to five 8-byte steps with every remainder. A remainder of 7, for
    // example, takes one 4-byte step and three single ones.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; length <= 40; ++length)
        {
            std::unique_ptr<char[]> text(new char[offset + length + 1]);
            char* start = text.get() + offset;
            for (size_t i = 0; i < length; ++i)
                start[i] = char(byte(rng));
            start[length] = 0;
            const uint32_t expected = crc32(0, reinterpret_cast<const Bytef*>(start), uInt(length));
            ASSERT_EQ(ComputeCRC32OfString(start), expected) << offset << " " << length;
            ASSERT_EQ(~AppendCRC32OfBytes(0xFFFFFFFFu, start, length), expected) << offset << " " << length;
        }
}

TEST(CRC32, ByteRangesHashNulsAndContinueAcrossPieces)
{
    const unsigned char bytes[] = {'a', 0, 'b', 0, 0, 0xFF, 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    const uint32_t whole = ~AppendCRC32OfBytes(0xFFFFFFFFu, bytes, sizeof(bytes));
    EXPECT_EQ(whole, uint32_t(crc32(0, bytes, sizeof(bytes))));
    // Splits at 0 and at the full size are included: an empty piece on either side must leave the
    // register as it was.
    for (size_t split = 0; split <= sizeof(bytes); ++split)
        EXPECT_EQ(~AppendCRC32OfBytes(AppendCRC32OfBytes(0xFFFFFFFFu, bytes, split), bytes + split, sizeof(bytes) - split),
                  whole)
            << split;
    EXPECT_EQ(AppendCRC32OfBytes(0x1234u, nullptr, 0), 0x1234u);
    // The string form stops at the first NUL.
    EXPECT_EQ(ComputeCRC32OfString(reinterpret_cast<const char*>(bytes)), ComputeCRC32OfString("a"));
}
