#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr size_t kBlock = 7168;

class FileCacheReaderTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        CreateAsyncReadManager();
        m_Bytes = Iota(kBlock * 3 + 1000);
        WriteFile("data", std::string(m_Bytes.begin(), m_Bytes.end()));
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        FileSystemFixture::TearDown();
    }

    std::vector<uint8_t> m_Bytes;
};

TEST_F(FileCacheReaderTest, LockingABlockReadsTheNextOneAheadIntoTheOtherSlot)
{
    FileCacheReader reader(PathIn("data").c_str(), kBlock);
    EXPECT_EQ(reader.GetFileLength(), m_Bytes.size());
    unsigned char *begin, *end;
    for (size_t block = 0; block < 4; ++block)
    {
        reader.LockCacheBlock(block, &begin, &end);
        const size_t expected = std::min(kBlock, m_Bytes.size() - block * kBlock);
        ASSERT_EQ(static_cast<size_t>(end - begin), expected);
        EXPECT_EQ(std::vector<uint8_t>(begin, end),
                  std::vector<uint8_t>(m_Bytes.begin() + block * kBlock,
                                       m_Bytes.begin() + block * kBlock + expected));
        const int held = reader.GetSlotBlock(0) == static_cast<int64_t>(block) ? 0 : 1;
        EXPECT_EQ(reader.GetSlotBlock(held), static_cast<int64_t>(block));
        EXPECT_EQ(reader.GetSlotBlock(1 - held), static_cast<int64_t>(block + 1)) << block;
        reader.UnlockCacheBlock(block);
    }
    // Past the end: an empty block, nothing read.
    reader.LockCacheBlock(9, &begin, &end);
    EXPECT_EQ(begin, end);
    reader.UnlockCacheBlock(9);
}

TEST_F(FileCacheReaderTest, AStreamReaderSeesTheWholeFileInAnyOrder)
{
    FileCacheReader source(PathIn("data").c_str(), kBlock);
    CachedStreamReader reader;
    reader.InitRead(source, 0, m_Bytes.size());
    std::vector<uint8_t> got(m_Bytes.size());
    reader.ReadDirect(got.data(), got.size());
    EXPECT_EQ(got, m_Bytes);
    // Back to a block the slots no longer hold, straddling two blocks.
    reader.SetPosition(kBlock - 2);
    uint8_t four[4];
    reader.Read(four, 4);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4),
              std::vector<uint8_t>(m_Bytes.begin() + kBlock - 2, m_Bytes.begin() + kBlock + 2));
    EXPECT_EQ(reader.End(), kBlock + 2);
}

TEST_F(FileCacheReaderTest, DirectReadPastTheEndZeroFillsAndReportsCorruption)
{
    LogCapture log;
    FileCacheReader source(PathIn("data").c_str(), kBlock);
    const size_t position = m_Bytes.size() - 10;
    std::vector<uint8_t> got(30, 0xEE);
    source.DirectRead(got.data(), position, got.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 10),
              std::vector<uint8_t>(m_Bytes.end() - 10, m_Bytes.end()));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 10, got.end()), std::vector<uint8_t>(20, 0));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "The file '" + PathIn("data") +
                  "' is corrupted! Remove it and launch nimbo again!\n[Position out of bounds!]");

    log.Clear();
    source.DirectRead(got.data(), m_Bytes.size() + 100, 8); // wholly outside
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(source.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

TEST_F(FileCacheReaderTest, ResourceImagesAreReadWhole)
{
    size_t size = 0;
    void* image = ReadResourceImage(PathIn("data").c_str(), &size);
    ASSERT_EQ(size, m_Bytes.size());
    EXPECT_EQ(std::memcmp(image, m_Bytes.data(), size), 0);
    NIMBO_FREE(kMemResource, image);
}
} // namespace
