// The serialized form of vertex data through the real transfer classes: the generated type tree,
// round trips through the stream, byte-swapping and tolerant readers, the upgrade of older
// layouts, and records whose sizes and channels cannot be trusted.
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/StoredVertexDataTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexDataTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The largest vertex-data block requested while it lives.
struct LargestVertexBlock
{
    LargestVertexBlock() { previous = SetMemoryTestObserver(&Observe, this); }
    ~LargestVertexBlock() { SetMemoryTestObserver(previous, nullptr); }
    static void Observe(void* self, const MemoryTestEvent& event)
    {
        auto* me = static_cast<LargestVertexBlock*>(self);
        if (event.label == kMemVertexData && event.kind != MemoryTestEvent::kFree)
            me->largest = std::max(me->largest, event.size);
    }
    size_t largest = 0;
    MemoryTestObserver previous;
};

// A two-stream record with a recognisable byte pattern.
void MakeSkinnedRecord(VertexData& data)
{
    ChannelFormats formats = kDefaultVertexChannelFormats;
    formats[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    data.Resize(3, kVertexBit | kNormalBit | kColorBit | kTexCoordBit | kTangentBit, 0, kSkinnedStreamLayout, formats);
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7 + 3);
}

void ExpectSameRecord(const VertexData& a, const VertexData& b)
{
    EXPECT_EQ(a.GetChannelMask(), b.GetChannelMask());
    EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
    EXPECT_EQ(a.GetVertexSize(), b.GetVertexSize());
    EXPECT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(a.GetBatchableLayout(), b.GetBatchableLayout());
    for (int i = 0; i < kShaderChannelCount; ++i)
        EXPECT_EQ(a.GetChannel(i), b.GetChannel(i)) << "channel " << i;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        EXPECT_EQ(a.GetStream(s), b.GetStream(s)) << "stream " << s;
    ASSERT_EQ(a.GetDataPtr() != nullptr, b.GetDataPtr() != nullptr);
    if (a.GetDataPtr() != nullptr)
    {
        EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize() + 16), 0);
    }
}

void DumpTree(const TypeTreeIterator& node, int depth, std::vector<std::string>& out)
{
    const TypeTreeNode& n = node.GetNode();
    out.push_back(std::string(size_t(depth) * 2, ' ') + node.Name() + " " + node.Type() + " " +
                  std::to_string(n.m_ByteSize) + " meta " + std::to_string(n.m_MetaFlags) +
                  (n.m_IsArray ? " array" : "") + (depth == 0 ? " v" + std::to_string(n.m_Version) : ""));
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        DumpTree(child, depth + 1, out);
}

template <typename Reader>
void ReadRecord(const dynamic_array<uint8_t>& bytes, VertexData& data)
{
    ReadField<Reader>(bytes, data);
}
} // namespace

TEST(VertexDataTransfer, TypeTreeHasTheFourFieldsWithMetaFlagOne)
{
    ScopedVertexData data;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &data, sizeof(data));
    generate.Transfer(data, "m_VertexData");
    std::vector<std::string> nodes;
    DumpTree(tree.Root(), 0, nodes);
    const std::vector<std::string> expected = {
        "m_VertexData VertexData -1 meta 32768 v1",
        "  m_CurrentChannels unsigned int 4 meta 1",
        "  m_VertexCount unsigned int 4 meta 1",
        "  m_Channels vector -1 meta 1",
        "    Array Array -1 meta 1 array",
        "      size int 4 meta 1",
        "      data ChannelInfo 4 meta 1",
        "        stream UInt8 1 meta 1",
        "        offset UInt8 1 meta 1",
        "        format UInt8 1 meta 1",
        "        dimension UInt8 1 meta 1",
        "  m_DataSize TypelessData -1 meta 16385 array",
        "    size int 4 meta 1",
        "    data UInt8 1 meta 1",
    };
    EXPECT_EQ(nodes, expected);
}

TEST(VertexDataTransfer, WritesEightChannelRecordsAndTheBlock)
{
    ScopedVertexData data;
    MakeSkinnedRecord(data);
    const dynamic_array<uint8_t> bytes = WriteField(data);
    ASSERT_EQ(bytes.size(), 48u + data.GetDataSize() + (4 - data.GetDataSize() % 4) % 4);
    uint32_t words[4];
    std::memcpy(words, bytes.data(), 8);
    std::memcpy(words + 2, bytes.data() + 8, 4);
    std::memcpy(words + 3, bytes.data() + 44, 4);
    EXPECT_EQ(words[0], data.GetChannelMask());
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 8u) << "always eight channel records";
    EXPECT_EQ(words[3], data.GetDataSize());
    EXPECT_EQ(std::memcmp(bytes.data() + 12, data.GetChannels(), 32), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 48, data.GetDataPtr(), data.GetDataSize()), 0);

    // Without a block: a byte count of 0 and no bytes.
    VertexData layoutOnly;
    layoutOnly.UpdateStreams(3, kVertexBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    const dynamic_array<uint8_t> empty = WriteField(layoutOnly);
    ASSERT_EQ(empty.size(), 48u);
    uint32_t count = 1;
    std::memcpy(&count, empty.data() + 44, 4);
    EXPECT_EQ(count, 0u);
}

TEST(VertexDataTransfer, RoundTripsThroughEveryReader)
{
    ScopedVertexData original;
    MakeSkinnedRecord(original);

    {
        ScopedVertexData read;
        ReadRecord<StreamReadTransfer>(WriteField(original), read);
        SCOPED_TRACE("stream read");
        ExpectSameRecord(original, read);
    }
    {
        // The byte-swapping reader swaps the counts but not the block.
        StoredVertexDataRecord stored;
        stored.currentChannels = original.GetChannelMask();
        stored.vertexCount = original.GetVertexCount();
        stored.channels.assign(std::begin(original.GetChannels()), std::end(original.GetChannels()));
        stored.data.assign(original.GetDataPtr(), original.GetDataPtr() + original.GetDataSize());
        stored.bigEndian = true;
        ScopedVertexData read;
        ReadRecord<SwappedStreamReadTransfer>(WriteStoredVertexData(stored), read);
        SCOPED_TRACE("swapped read");
        ExpectSameRecord(original, read);
    }
    {
        StoredForm stored;
        MakeStoredForm(original, stored);
        ScopedVertexData read;
        ASSERT_TRUE(SafeReadStoredForm(stored, read));
        SCOPED_TRACE("tolerant read");
        ExpectSameRecord(original, read);
    }
    {
        // Reading over a record with a block replaces it.
        ScopedVertexData read;
        read.Resize(40, kVertexBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
        ReadRecord<StreamReadTransfer>(WriteField(original), read);
        SCOPED_TRACE("read over a record");
        ExpectSameRecord(original, read);
    }
}

TEST(VertexDataTransfer, UpgradesOlderLayouts)
{
    {
        // A bare mask whose bit 5 was the tangent: default formats in one stream.
        StoredVertexDataRecord stored;
        stored.currentChannels = 0x2B | 0x40;
        stored.vertexCount = 2;
        stored.data.assign(96, 0x11);
        ScopedVertexData read;
        ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), read);
        EXPECT_EQ(read.GetChannelMask(), 0x8Bu);
        EXPECT_EQ(read.GetStream(0), (StreamInfo{0x8B, 0, 48}));
        EXPECT_EQ(read.GetChannel(kShaderChannelTangent), (ChannelInfo{0, 32, kChannelFormatFloat, 4}));
        EXPECT_EQ(read.GetDataSize(), 96u);
        EXPECT_EQ(read.GetDataPtr()[95], 0x11);
    }
    {
        // Six records: vertex, normal, color, texcoord, texcoord1, tangent; the colour was one
        // packed component.
        StoredVertexDataRecord stored;
        stored.currentChannels = 0x3F;
        stored.vertexCount = 1;
        stored.channels = {{0, 0, kChannelFormatFloat, 3}, {0, 12, kChannelFormatFloat, 3},
                           {0, 24, kChannelFormatColor, 1}, {0, 28, kChannelFormatFloat, 2},
                           {0, 36, kChannelFormatFloat, 2}, {0, 44, kChannelFormatFloat, 4}};
        stored.data.assign(60, 0x22);
        stored.bigEndian = true;
        ScopedVertexData read;
        ReadRecord<SwappedStreamReadTransfer>(WriteStoredVertexData(stored), read);
        EXPECT_EQ(read.GetChannelMask(), kVertexBit | kNormalBit | kColorBit | kTexCoordBit | kTexCoord1Bit | kTangentBit);
        EXPECT_EQ(read.GetChannel(kShaderChannelColor), (ChannelInfo{0, 24, kChannelFormatColor, 4}));
        EXPECT_EQ(read.GetChannel(kShaderChannelTexCoord1), (ChannelInfo{0, 36, kChannelFormatFloat, 2}));
        EXPECT_EQ(read.GetChannel(kShaderChannelTexCoord2), ChannelInfo());
        EXPECT_EQ(read.GetChannel(kShaderChannelTangent), (ChannelInfo{0, 44, kChannelFormatFloat, 4}));
        EXPECT_EQ(read.GetStream(0).stride, 60u);
    }
    {
        // Seven records is no layout this engine ever wrote.
        StoredVertexDataRecord stored;
        stored.currentChannels = kVertexBit;
        stored.vertexCount = 1;
        stored.channels.assign(7, ChannelInfo{0, 0, kChannelFormatFloat, 3});
        stored.data.assign(12, 0x33);
        LogCapture log;
        ScopedVertexData read;
        ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), read);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Unknown shader channel count");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(read.GetChannelMask(), 0u);
        EXPECT_EQ(read.GetDataSize(), 12u) << "reading goes on with the data block";
    }
}

TEST(VertexDataTransfer, StoredOffsetsAreIgnoredAndChannelsOutsideTheTablesAreAbsent)
{
    StoredVertexDataRecord stored;
    stored.currentChannels = 0xFF;
    stored.vertexCount = 2;
    stored.channels = DefaultStoredChannels(kVertexBit | kTexCoordBit);
    stored.channels[kShaderChannelVertex].offset = 200;                    // recomputed
    stored.channels[kShaderChannelNormal] = {0, 12, 9, 3};                 // no such format
    stored.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 5}; // too many components
    stored.channels[kShaderChannelTangent] = {4, 0, kChannelFormatFloat, 4}; // no such stream
    stored.data.assign(40, 0x44);
    ScopedVertexData read;
    ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), read);
    EXPECT_EQ(read.GetChannelMask(), kVertexBit | kTexCoordBit);
    EXPECT_EQ(read.GetChannel(kShaderChannelVertex).offset, 0u);
    EXPECT_EQ(read.GetStream(0).stride, 20u);
    EXPECT_EQ(read.GetDataSize(), 40u);
}

TEST(VertexDataTransfer, BlockIsNeverShorterThanTheLayout)
{
    // Four vertices of 20 bytes, but only 76 stored: the block is the layout's, the stored
    // bytes at its start, zeros after.
    StoredVertexDataRecord stored;
    stored.currentChannels = kVertexBit | kTexCoordBit;
    stored.vertexCount = 4;
    stored.channels = DefaultStoredChannels(kVertexBit | kTexCoordBit);
    stored.data.assign(76, 0x55);
    for (const bool tolerant : {false, true})
    {
        ScopedVertexData read;
        LargestVertexBlock requests;
        if (tolerant)
        {
            // The same record through a generated tree: our writer, then the bytes cut short.
            ScopedVertexData source;
            source.Resize(4, kVertexBit | kTexCoordBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
            std::memset(source.GetDataPtr(), 0x55, source.GetDataSize());
            StoredForm form;
            MakeStoredForm(source, form);
            const uint32_t shorter = 76;
            std::memcpy(form.bytes.data() + 44, &shorter, 4);
            form.bytes.resize_uninitialized(48 + 76);
            ASSERT_TRUE(SafeReadStoredForm(form, read));
        }
        else
            ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), read);
        SCOPED_TRACE(tolerant ? "tolerant" : "stream");
        EXPECT_EQ(read.GetDataSize(), 80u);
        EXPECT_EQ(requests.largest, 96u);
        ASSERT_NE(read.GetDataPtr(), nullptr);
        for (uint32_t i = 0; i < 96; ++i)
            ASSERT_EQ(read.GetDataPtr()[i], i < 76 ? 0x55 : 0x00) << i;
    }

    // A longer stored block is kept whole.
    stored.data.assign(100, 0x66);
    ScopedVertexData longer;
    ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), longer);
    EXPECT_EQ(longer.GetDataSize(), 100u);
    EXPECT_EQ(longer.GetDataPtr()[99], 0x66);
}

TEST(VertexDataTransfer, CountsNoBytesBackAllocateNothing)
{
    struct Case
    {
        const char* name;
        uint32_t vertexCount;
        int64_t storedDataSize;
        size_t bytesPresent;
        uint32_t expectedVertexCount;
    };
    const Case cases[] = {
        {"byte count past the end", 4, 0x7FFFFFF0, 16, 4},
        {"vertex count no bytes back", 100000000, 0, 0, 100000000},
        {"layout past 32 bits", 0xFFFFFFFFu, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        StoredVertexDataRecord stored;
        stored.currentChannels = kVertexBit | kTexCoordBit;
        stored.vertexCount = c.vertexCount;
        stored.channels = DefaultStoredChannels(kVertexBit | kTexCoordBit);
        stored.data.assign(c.bytesPresent, 0x77);
        stored.storedDataSize = c.storedDataSize;
        LargestVertexBlock requests;
        LogCapture log;
        ScopedVertexData read;
        ReadRecord<StreamReadTransfer>(WriteStoredVertexData(stored), read);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read.GetDataPtr(), nullptr);
        EXPECT_EQ(requests.largest, 0u);
        EXPECT_EQ(read.GetVertexCount(), c.expectedVertexCount);
        // Whatever stays describes a layout the sizes can hold.
        EXPECT_GE(uint64_t(read.GetDataSize()), uint64_t(read.GetVertexCount()) * read.GetVertexSize());
    }
}

TEST(VertexDataTransfer, TolerantReadWithoutStoredBytesKeepsAFittingBlock)
{
    // A stored tree without "m_DataSize": the generated tree with its last field renamed.
    ScopedVertexData source;
    source.Resize(2, kVertexBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    StoredForm form;
    MakeStoredForm(source, form);
    TypeTreeIterator last = form.tree.Root().Children().Last();
    ASSERT_STREQ(last.Name(), "m_DataSize");
    form.tree.GetNode(last.GetIndex()).m_NameOffset = form.tree.FindOrAddString("m_OtherBytes");

    ScopedVertexData fits;
    fits.Resize(3, kVertexBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    std::memset(fits.GetDataPtr(), 0x12, fits.GetDataSize());
    uint8_t* const block = fits.GetDataPtr();
    ASSERT_TRUE(SafeReadStoredForm(form, fits));
    EXPECT_EQ(fits.GetVertexCount(), 2u);
    EXPECT_EQ(fits.GetDataPtr(), block) << "kept, no reallocation";
    EXPECT_EQ(fits.GetDataSize(), 36u);

    ScopedVertexData tooSmall;
    tooSmall.Resize(1, kVertexBit, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    ASSERT_TRUE(SafeReadStoredForm(form, tooSmall));
    EXPECT_EQ(tooSmall.GetDataPtr(), nullptr) << "a block shorter than the layout is not kept";
}

TEST(VertexDataTransfer, SeedRecordsReadIntoBlocksThatHoldEveryStream)
{
    for (const NamedStoredVertexDataRecord& seed : VertexDataSeedRecords())
    {
        SCOPED_TRACE(std::string(seed.name) + (seed.record.bigEndian ? " swapped" : ""));
        LogCapture log;
        ScopedVertexData read;
        const dynamic_array<uint8_t> bytes = WriteStoredVertexData(seed.record);
        if (seed.record.bigEndian)
            ReadRecord<SwappedStreamReadTransfer>(bytes, read);
        else
            ReadRecord<StreamReadTransfer>(bytes, read);
        EXPECT_EQ(log.Count(), seed.record.channels.size() == 7 ? 1u : 0u);
        EXPECT_EQ(read.GetVertexCount(), seed.record.vertexCount);
        ASSERT_NE(read.GetDataPtr(), nullptr);
        EXPECT_GE(read.GetDataSize(), seed.record.data.size());
        for (int s = 0; s < kMaxVertexStreams; ++s)
            EXPECT_LE(read.GetStream(s).offset + uint64_t(read.GetVertexCount()) * read.GetStream(s).stride,
                      read.GetDataSize())
                << "stream " << s;
        EXPECT_EQ(std::memcmp(read.GetDataPtr(), seed.record.data.data(), seed.record.data.size()), 0);
    }
}
