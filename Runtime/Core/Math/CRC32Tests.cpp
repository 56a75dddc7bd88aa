#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

TEST(CRC32, KnownValues)
{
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
    EXPECT_EQ(ComputeCRC32OfString(high), uint32_t(crc32(0, bytes, 3)));
}

TEST(CRC32, MatchesZlibOnRandomStrings)
{
    BuildCRC32Table();
    BuildCRC32Table(); // a second start-up call changes nothing
    std::mt19937 rng(7);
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
    crc = AppendCRC32OfString(AppendCRC32OfString(crc, "/"), "Spine");
    EXPECT_EQ(~crc, ComputeCRC32OfString("Hips/Spine"));
    EXPECT_EQ(AppendCRC32OfString(crc, ""), crc);
    EXPECT_EQ(AppendCRC32OfString(crc, nullptr), crc);
}
