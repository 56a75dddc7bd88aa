// The 128-bit hash: no published vectors are kept here, so the tests hold it to what its users
// rely on (the same key gives the same value, any change of bytes, length or seed gives another,
// wherever the bytes sit in memory) across the short and the long path.
#include "Runtime/Core/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
std::pair<uint64_t, uint64_t> SpookyOf(const uint8_t* bytes, size_t length, uint64_t seed1 = 0, uint64_t seed2 = 0)
{
    uint64_t h1 = seed1, h2 = seed2;
    SpookyHash::Hash128(bytes, length, &h1, &h2);
    return {h1, h2};
}

std::vector<uint8_t> CountingBytes(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i + 128);
    return bytes;
}
} // namespace

TEST(SpookyHash, EveryPrefixLengthGivesItsOwnValueOnBothPaths)
{
    // Lengths across every short-path remainder, the 192-byte switch and several long blocks.
    const std::vector<uint8_t> bytes = CountingBytes(600);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        const auto value = SpookyOf(bytes.data(), length);
        EXPECT_EQ(value, SpookyOf(bytes.data(), length)) << length;
        EXPECT_TRUE(seen.insert(value).second) << "length " << length;
    }
}

TEST(SpookyHash, TheValueIgnoresWhereTheBytesSitAndFollowsEveryBitAndSeed)
{
    for (size_t length : {1u, 7u, 15u, 16u, 31u, 32u, 100u, 191u, 192u, 289u})
    {
        const std::vector<uint8_t> bytes = CountingBytes(length);
        std::vector<uint8_t> shifted(length + 3);
        std::memcpy(shifted.data() + 3, bytes.data(), length);
        const auto value = SpookyOf(bytes.data(), length);
        EXPECT_EQ(SpookyOf(shifted.data() + 3, length), value) << length;

        for (size_t bit : {size_t(0), length * 8 / 2, length * 8 - 1})
        {
            std::vector<uint8_t> flipped = bytes;
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            const auto other = SpookyOf(flipped.data(), length);
            EXPECT_NE(other.first, value.first) << length << " bit " << bit;
            EXPECT_NE(other.second, value.second) << length << " bit " << bit;
        }
        EXPECT_NE(SpookyOf(bytes.data(), length, 1, 0), value) << length;
        EXPECT_NE(SpookyOf(bytes.data(), length, 0, 1), value) << length;
    }
}

TEST(SpookyHash, NarrowFormsAreTheFirstHalfWithBothSeedsEqual)
{
    const std::vector<uint8_t> bytes = CountingBytes(250);
    for (size_t length : {0u, 5u, 250u})
    {
        const auto wide = SpookyOf(bytes.data(), length, 42, 42);
        EXPECT_EQ(SpookyHash::Hash64(bytes.data(), length, 42), wide.first);
        EXPECT_EQ(SpookyHash::Hash32(bytes.data(), length, 42), uint32_t(wide.first));
    }
}

TEST(SpookyHash, ChainedStepsSeedEachOtherAsTheRenderContextKeyDoes)
{
    // Hashing a then b with the first result as the seed differs from b then a.
    const int32_t a = 128, b = 1;
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(&a, sizeof(a), &h1, &h2);
    SpookyHash::Hash128(&b, sizeof(b), &h1, &h2);
    uint64_t g1 = 0, g2 = 0;
    SpookyHash::Hash128(&b, sizeof(b), &g1, &g2);
    SpookyHash::Hash128(&a, sizeof(a), &g1, &g2);
    EXPECT_FALSE(h1 == g1 && h2 == g2);
}
