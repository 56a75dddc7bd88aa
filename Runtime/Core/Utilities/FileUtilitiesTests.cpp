// The identifier and hash helpers; the path helpers need a file system and are tested
// with the loading library.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileSystemHooks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
// The file system is the loader's; a process without it (the core's own tests) gets the answers
// of "no file system" from every helper, and nothing is touched on disk.
TEST(FileUtilitiesWithoutFileSystem, EveryHelperAnswersAsNoFileSystem)
{
    ASSERT_EQ(GetFileSystemHooks(), nullptr);
    const core::string here = std::filesystem::current_path().string().c_str();
    EXPECT_EQ(ResolvePath("relative"), "relative");
    EXPECT_FALSE(FileExists(here));
    EXPECT_FALSE(DirectoryExists(here));
    EXPECT_FALSE(PathExists(here));
    EXPECT_FALSE(CreateDirectoryWithParents(here + "/never/made"));
    EXPECT_FALSE(std::filesystem::exists((here + "/never").c_str()));
    EXPECT_FALSE(CreateFileIfMissing(here + "/never.txt"));
    EXPECT_FALSE(DeleteIfExists(here, true));
    EXPECT_FALSE(DeletePathRecursive(here));
    EXPECT_EQ(GetFileLength(here), 0);
    EXPECT_FALSE(IsAbsolutePath(here));
    core::string text = "stale";
    EXPECT_FALSE(ReadTextFile(text, here));
    EXPECT_TRUE(text.empty());
    char byte = 0;
    EXPECT_FALSE(ReadFileRange(here, &byte, 0, 1));
    EXPECT_FALSE(WriteBytesToFile("x", 1, here + "/never.txt"));
    EXPECT_EQ(GetCurrentDirectoryPath(), "");
    EXPECT_EQ(GetExecutablePath(), "");
    StringSet entries;
    EXPECT_TRUE(EnumerateDirectory(here, entries, kEnumerateFullPaths, ""));
    EXPECT_TRUE(entries.empty());
    LogCapture log;
    EXPECT_EQ(CreateTemporaryCacheDirectory(here + "/", 2), "");
    EXPECT_EQ(log.CountContaining("Failed to create temporary cache directory"), 2u);
}

TEST(Hash128Text, ParseTakesAtMostSixteenDigitPairs)
{
    const std::string forty = "00112233445566778899aabbccddeeff01234567";
    const Hash128 full = ParseHash128(forty.c_str(), forty.size());
    EXPECT_EQ(FormatHash128AsHex(full), "00112233445566778899aabbccddeeff");

    const Hash128 partial = ParseHash128("A1b2C3", 6);
    const uint8_t expected[16] = {0xa1, 0xb2, 0xc3};
    EXPECT_EQ(std::memcmp(partial.bytes, expected, 16), 0);

    const Hash128 odd = ParseHash128("abc", 3); // the lone last digit is not a pair
    EXPECT_EQ(odd.bytes[0], 0xab);
    EXPECT_EQ(odd.bytes[1], 0);
    EXPECT_EQ(ParseHash128(nullptr, 32), Hash128());
}

TEST(Hash128Text, GUIDsAreWrittenWordWiseLittleEndian)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(GUIDToString(bytes), "03020100070605040b0a09080f0e0d0c");

    Hash128 hash;
    std::memcpy(hash.bytes, bytes, 16);
    EXPECT_EQ(FormatHash128AsHex(hash), "000102030405060708090a0b0c0d0e0f");
    // The words are laid out in memory, so the text follows the bytes, not the word values.
    EXPECT_EQ(FormatHash128FromWords(0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c),
              "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(FormatHash128FromWords(-1, 0, 0, 0), "ffffffff000000000000000000000000");
}

TEST(Identifiers, NewGUIDsDifferAndCarryTheVersionBits)
{
    uint8_t a[16], b[16];
    ASSERT_EQ(CreateGUID(a), 0);
    ASSERT_EQ(CreateGUID(b), 0);
    EXPECT_NE(GUIDToString(a), GUIDToString(b));
    EXPECT_EQ(a[7] >> 4, 4);
    EXPECT_EQ(a[8] & 0xc0, 0x80);
}

TEST(HashString, MixesTheFowlerNollVoHashWithSignedBytes)
{
    EXPECT_EQ(HashString(""), 0x5902879Eu);
    EXPECT_EQ(HashString(nullptr), 0x5902879Eu);
    // A byte above 0x7f enters sign-extended: computed by hand from the definition.
    EXPECT_EQ(HashString("ab\xe9"), 0x739bac0bu);
    EXPECT_NE(HashString("ab"), HashString("ba"));
}

TEST(CRC32, MatchesTheReferenceInPiecesAndWhole)
{
    EXPECT_EQ(CRC32Finalize(CRC32Update(0xFFFFFFFFu, "123456789", 9)), 0xCBF43926u);
    std::mt19937 random(7);
    std::vector<uint8_t> data(1000);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random());
    uint32_t crc = CRC32Update(0xFFFFFFFFu, data.data(), 333);
    crc = CRC32Update(crc, data.data() + 333, data.size() - 333);
    EXPECT_EQ(CRC32Finalize(crc), crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(CRC32Update(0x1234u, nullptr, 0), 0x1234u);
}

TEST(FileTime, SplitsSecondsRoundTheSubSecondField)
{
    constexpr uint64_t kEpoch = 116444736000000000ull; // 1970-01-01 in 100 ns since 1601
    struct Case
    {
        uint64_t fileTime;
        uint16_t high;
        uint32_t low;
        uint16_t subSecond;
    } cases[] = {
        {kEpoch, 0, 0, 0},
        {kEpoch + 12345, 0, 0, 12345},
        {kEpoch + 10000000ull * ((1ull << 32) + 5) + 70000, 1, 5, 70000 & 0xffff}, // remainder cut to 16 bits
        {kEpoch + 10000000ull * 1700000000ull + 9999999, 0, 1700000000u, 9999999 & 0xffff},
    };
    for (const Case& c : cases)
    {
        FileTimestamp stamp{};
        FileTimeToTimestamp(c.fileTime, stamp);
        EXPECT_EQ(stamp.secondsHigh, c.high) << c.fileTime;
        EXPECT_EQ(stamp.secondsLow, c.low) << c.fileTime;
        EXPECT_EQ(stamp.subSecond, c.subSecond) << c.fileTime;
    }
}

TEST(Words, CountForBits)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(WordCountForBits(c[0]), c[1]) << c[0];
}

struct SecondBase
{
    virtual ~SecondBase() = default;
    int padding = 0;
};
struct OtherBase
{
    virtual ~OtherBase() = default;
    int64_t value = 0;
};
struct Both : OtherBase, SecondBase
{
    explicit Both(int* destroyed) : m_Destroyed(destroyed) {}
    ~Both() override { ++*m_Destroyed; }
    int* m_Destroyed;
};

TEST(DeleteAndFree, RunsTheVirtualDestructorAndFreesTheWholeObject)
{
    int destroyed = 0;
    SecondBase* object = NIMBO_NEW(Both, kMemDefault, &destroyed);
    ASSERT_NE(static_cast<void*>(object), dynamic_cast<void*>(object));
    DeleteAndFree(object, kMemDefault);
    EXPECT_EQ(destroyed, 1);
    DeleteAndFree(static_cast<SecondBase*>(nullptr), kMemDefault);
}
} // namespace
