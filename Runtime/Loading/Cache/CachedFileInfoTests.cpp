/*
 * Checks the "__info" texts in two ways: tables of good and damaged texts go straight to the
 * parsers, and one fixture test writes and reads real files. The tables also pin down what the
 * outputs hold after a failure, which callers can observe. Texts are compared literally, so a
 * change of the format shows up here even if writer and parser change together.
 */
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Passes the exact length along, so the parser works from the size and not from a terminating
// zero.
bool ParseCache(const std::string& text, CacheInfo& info)
{
    return ParseCacheInfo(text.data(), text.size(), info);
}

bool ParseItem(const std::string& text, int32_t& time, std::vector<core::string>& files)
{
    return ParseCachedFileInfo(text.data(), text.size(), time, files);
}

TEST(CachingInfoText, CacheInfoReadsLineByLineWithBoundedNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint64_t expiration;
        uint64_t oldest;
    };
    const Case cases[] = {
        {"1700000000\n1\n1600000000\n", true, 1700000000, 1600000000},
        {"1700000000\n", true, 1700000000, 0},  // only the first line
        {"1700000000", true, 1700000000, 0},    // nor its line end
        {"1700000000\n0\n5\n", false, 1700000000, 0}, // version below 1
        {"1700000000\n1\n", false, 1700000000, 0},    // version without the oldest time
        {"", false, 0, 0},
        {"\n", false, 0, 0},
        {"17x\n1\n2\n", false, 0, 0},
        {"18446744073709551616\n", false, 0, 0}, // one past 64 bits
        {"1\n99999999999\n2\n", false, 1, 0},    // version past 32 bits
        {"-5\n", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh object for each case, so that a 0 in the table means the parser left the default
        // alone.
        CacheInfo info;
        EXPECT_EQ(ParseCache(c.text, info), c.ok) << c.text;
        EXPECT_EQ(info.expirationTime, c.expiration) << c.text;
        EXPECT_EQ(info.oldestTime, c.oldest) << c.text;
    }
}

TEST(CachingInfoText, TimesAfter2038ReadBackAsWritten)
{
    // Above the signed 32-bit maximum of 2147483647: stored in an int32_t it would come back as
    // -192522496.
    const uint64_t year2100 = 4102444800ull;
    const core::string text = FormatCacheInfo(year2100, year2100 - 1);
    EXPECT_EQ(text, "4102444800\n1\n4102444799\n");
    CacheInfo info;
    ASSERT_TRUE(ParseCacheInfo(text.data(), text.size(), info));
    EXPECT_EQ(info.expirationTime, year2100);
    EXPECT_EQ(info.oldestTime, year2100 - 1);
}

TEST(CachingInfoText, ItemInfoNeedsItsThreeLinesAndAsManyNamesAsItCounts)
{
    const std::vector<core::string> names = {"__data", "extra"};
    EXPECT_EQ(FormatCachedFileInfo(names, 1700000000), "-1\n1700000000\n2\n__data\nextra\n");
    struct Case
    {
        const char* text;
        bool ok;
        int32_t time;
        std::vector<core::string> files;
    };
    const Case cases[] = {
        {"-1\n1700000000\n2\n__data\nextra\n", true, 1700000000, {"__data", "extra"}},
        {"-1\n-20\n1\na\nb\nc\n", true, -20, {"a"}}, // a longer list is cut at the count
        {"-1\n5\n0\n", true, 5, {}},
        {"-1\n5\n3\na\nb\n", false, 0, {}}, // shorter than the count
        {"0\n5\n0\n", false, 0, {}},       // first line not negative
        {"1\n5\n0\n", false, 0, {}},
        {"-1\n5\n", false, 0, {}},          // no count
        {"-1\n", false, 0, {}},             // no time
        {"", false, 0, {}},
        {"-1\n5\n-1\n", false, 0, {}},      // negative count
        {"-1\n5\n4294967297\n", false, 0, {}}, // count past 32 bits
        {"-1\n2147483648\n0\n", false, 0, {}}, // time past 32 bits
        {"-1\n5\n99999999\n", false, 0, {}},   // a huge count with no names is refused, not reserved
    };
    for (const Case& c : cases)
    {
        // Both outputs start with known values: a failed parse must leave the time at 0 and must
        // remove the "stale" entry.
        int32_t time = 0;
        std::vector<core::string> files = {"stale"};
        EXPECT_EQ(ParseItem(c.text, time, files), c.ok) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
        if (c.ok)
            EXPECT_EQ(files, c.files) << c.text;
        else
            EXPECT_TRUE(files.empty()) << c.text;
    }
}

class CachingInfoFiles : public FileSystemFixture
{
};

// The steps share one folder and build on each other, each write replacing the "__info" left by
// the one before.
TEST_F(CachingInfoFiles, WrittenFilesReadBackAndMissingOrEmptyOnesFail)
{
    const core::string item = Folder().c_str();
    int32_t time = 0;
    std::vector<core::string> files;
    EXPECT_FALSE(ReadCachedFileInfo(item, time, files)); // missing
    WriteFile("__info", "");
    // The file exists this time, so the failure comes from its size of 0 and not from opening it.
    EXPECT_FALSE(ReadCachedFileInfo(item, time, files)); // empty

    const std::vector<core::string> names = {"__data"};
    // The 16 bytes are 3 for the marker, 4 for the time, 2 for the count and 7 for the name, line
    // ends included.
    EXPECT_EQ(WriteCachedFileInfo(item, names, 123), 16u); // "-1\n123\n1\n__data\n"
    ASSERT_TRUE(ReadCachedFileInfo(item, time, files));
    EXPECT_EQ(time, 123);
    EXPECT_EQ(files, names);

    // Both kinds of info use the same file name. Reading this one back also shows that the item
    // text is gone, since its first line "-1" would fail as an expiration time.
    EXPECT_GT(WriteCacheInfoFile(item, 4102444800ull, 7), 0u);
    CacheInfo info;
    ASSERT_TRUE(ReadCacheInfoFile(item, info));
    EXPECT_EQ(info.expirationTime, 4102444800ull);
    EXPECT_EQ(info.oldestTime, 7u);

    // The writer does not create missing parent folders; it reports 0 instead.
    EXPECT_EQ(WriteCachedFileInfo(PathIn("no/such/folder").c_str(), names, 1), 0u);
}
} // namespace
