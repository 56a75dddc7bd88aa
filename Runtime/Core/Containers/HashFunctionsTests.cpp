#include "Runtime/Core/Containers/HashFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The published verification of these functions: hash the keys {}, {0}, {0, 1}, ...
// {0, ..., 254} with seeds 256 - length, then hash the concatenated results with seed 0; the
// check is the first four bytes of that, read little-endian.
template <typename HashInto>
uint32_t VerificationCode(int hashBytes, HashInto hash)
{
    unsigned char key[256];
    std::vector<unsigned char> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<unsigned char>(i);
        hash(key, i, 256u - i, &hashes[i * hashBytes]);
    }
    std::vector<unsigned char> final(hashBytes);
    hash(hashes.data(), hashBytes * 256, 0u, final.data());
    return final[0] | (final[1] << 8) | (final[2] << 16) | (uint32_t(final[3]) << 24);
}

TEST(HashFunctions, MurmurHashesMatchThePublishedVerificationCodes)
{
    EXPECT_EQ(VerificationCode(4,
                               [](const void* key, int length, uint32_t seed, void* out)
                               {
                                   const uint32_t h = MurmurHash2A(key, length, seed);
                                   std::memcpy(out, &h, 4);
                               }),
              0x7FBD4396u);
    EXPECT_EQ(VerificationCode(4, [](const void* key, int length, uint32_t seed, void* out)
                               { MurmurHash3_x86_32(key, length, seed, out); }),
              0xB0F57EE3u);
    EXPECT_EQ(VerificationCode(8,
                               [](const void* key, int length, uint32_t seed, void* out)
                               {
                                   const uint64_t h = MurmurHash64A(key, length, seed);
                                   std::memcpy(out, &h, 8);
                               }),
              0x1F0D3804u);
}

TEST(HashFunctions, MurmurHashesReadUnalignedInputAndIgnoreNegativeLengths)
{
    alignas(8) unsigned char buffer[40] = {};
    for (int i = 0; i < 39; ++i)
        buffer[i + 1] = static_cast<unsigned char>(i * 7 + 3);
    unsigned char aligned[39];
    std::memcpy(aligned, buffer + 1, sizeof(aligned));
    EXPECT_EQ(MurmurHash2A(buffer + 1, 39, 5), MurmurHash2A(aligned, 39, 5));
    EXPECT_EQ(MurmurHash64A(buffer + 1, 39, 5), MurmurHash64A(aligned, 39, 5));

    uint32_t negative = 1, zero = 2;
    MurmurHash3_x86_32(buffer, -3, 9, &negative);
    MurmurHash3_x86_32(buffer, 0, 9, &zero);
    EXPECT_EQ(negative, zero);
    EXPECT_EQ(MurmurHash64A(buffer, -1, 9), MurmurHash64A(buffer, 0, 9));
}

TEST(HashFunctions, JenkinsIntegerHashOfKnownValues)
{
    // Worked out separately from the six steps (32-bit wrap-around arithmetic).
    static_assert(JenkinsIntegerHash(0u) == 0x6B4ED927u);
    EXPECT_EQ(JenkinsIntegerHash(1u), 0xB48681B6u);
    EXPECT_EQ(JenkinsIntegerHash(42u), 0xC343BB70u);
    EXPECT_EQ(JenkinsIntegerHash(0x80000000u), 0x7E7B3C12u);
    EXPECT_EQ(JenkinsIntegerHash(0xFFFFFFFFu), 0xFE64C182u);
}

// The hash is computed in a reordered form (and, at run time, through compiler barriers): it must
// agree with the six steps as written for inputs across the whole range, not only a few values.
TEST(HashFunctions, JenkinsIntegerHashAgreesWithTheSixStepsAcrossTheRange)
{
    const auto sixSteps = [](uint32_t h)
    {
        h = h * 4097u + 0x7ED55D16u;
        h = h ^ 0xC761C23Cu ^ (h >> 19);
        h = h * 33u + 0x165667B1u;
        h = (h + 0xD3A2646Cu) ^ (h << 9);
        h = h * 9u + 0xFD7046C5u;
        h = h ^ 0xB55A4F09u ^ (h >> 16);
        return h;
    };
    // An odd step visits inputs spread over every bit position; volatile keeps it a run-time call.
    volatile uint32_t start = 0x9E3779B9u;
    uint32_t input = start;
    for (int i = 0; i < (1 << 20); ++i, input += 0x9E3779B9u)
        ASSERT_EQ(JenkinsIntegerHash(input), sixSteps(input)) << input;
}
} // namespace
