/*
 * Checks what blob transfers put into a stream, what they rebuild from it and how they meet
 * damaged bytes. Small local structures isolate one layout question at a time: they are built in
 * an arena, written to bytes, compared at fixed offsets and read back into new roots. The arena
 * doubles as a gauge, since its used byte count shows what a read allocated. The type tree is
 * generated from the same kind of Transfer methods as the streams. The last test damages a whole
 * controller constant word by word and then cuts it short.
 */
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// An array of float3 and nothing else, so the stream is one count followed by the elements and the
// expected sizes need no other terms.
struct Float3Holder
{
    BlobArray<float3> values;
    static const char* GetTypeString() { return "Float3Holder"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, values, "values");
    }
};

// One-byte elements followed by a four-byte field: the position of after shows whether the end of
// the array was padded.
struct BoolsThenInt
{
    BlobArray<bool> flags;
    uint32_t after = 0;
    static const char* GetTypeString() { return "BoolsThenInt"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, flags, "flags");
        TransferBlob(transfer, after, "after");
    }
};

// The tag puts a known word ahead of the pointer. The target of a default Single is null, which is
// the state the null pointer test starts from.
struct Single
{
    uint32_t tag = 0;
    OffsetPtr<TransitionConstant> target;
    static const char* GetTypeString() { return "Single"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, tag, "tag");
        TransferBlob(transfer, target, "target");
    }
};

uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t at)
{
    // Copied rather than cast, as an offset into a byte buffer need not be aligned for uint32_t.
    // The value comes out in the machine's own byte order.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(BlobTransfer, StreamLayoutOfEmptyFloat3AndBoolArrays)
{
    BlobAllocator arena;
    // Count 0: one 0 count, read back as count 0 and null with nothing allocated for it.
    {
        ValueArrayConstant* empty = NewInArena<ValueArrayConstant>(arena);
        const dynamic_array<uint8_t> bytes = WriteBlob(*empty);
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_EQ(WordAt(bytes, 0), 0u);
        ValueArrayConstant* read = nullptr;
        // Taken after the source structure was made in the same arena, so the difference below
        // counts the read alone.
        const size_t usedBefore = arena.GetUsedBytes();
        StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
        EXPECT_EQ(arena.GetUsedBytes() - usedBefore, sizeof(ValueArrayConstant)) << "the root only";
        EXPECT_EQ(read->m_ValueArray.size(), 0u);
        EXPECT_TRUE(read->m_ValueArray.data.IsNull());
    }
    // float3: 4 + 12 n stream bytes, 16 n bytes of 16-aligned memory.
    for (uint32_t n : {1u, 3u, 5u})
    {
        Float3Holder* holder = NewInArena<Float3Holder>(arena);
        float3* values = holder->values.Resize(arena, n);
        for (uint32_t i = 0; i < n; ++i)
            values[i] = float3(float(i), float(i) + 0.5f, -float(i));
        const dynamic_array<uint8_t> bytes = WriteBlob(*holder);
        // For n = 3 the stream takes 4 + 36 = 40 bytes, although the elements take 48 in memory:
        // the fourth lane is left out.
        EXPECT_EQ(bytes.size(), 4 + 12 * n);
        Float3Holder* read = nullptr;
        StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
        // The first read serves the value checks, the second one measures. From a multiple of 4
        // the next multiple of 16 is at most 12 bytes away, hence the 12 allowed for padding.
        const size_t usedBefore = arena.GetUsedBytes();
        Float3Holder* again = nullptr;
        StreamReadBlob<StreamReadTransfer>(bytes, arena, again);
        EXPECT_LE(arena.GetUsedBytes() - usedBefore, sizeof(Float3Holder) + 16 * n + 12);
        ASSERT_EQ(read->values.size(), n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(read->values.begin()) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<char*>(read->values.end()) - reinterpret_cast<char*>(read->values.begin()),
                  static_cast<std::ptrdiff_t>(16 * n));
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(read->values[i], values[i]);
    }
    // Three bools then a 32-bit field: the field starts 8 bytes after the array.
    {
        BoolsThenInt* holder = NewInArena<BoolsThenInt>(arena);
        FillBlobArray(arena, holder->flags, {true, false, true});
        holder->after = 0xC0FFEE;
        const dynamic_array<uint8_t> bytes = WriteBlob(*holder);
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_EQ(WordAt(bytes, 0), 3u);
        // Bytes 0 to 3 hold the count, 4 to 6 the bools and 7 the padding, so after begins at 8
        // and the stream ends at 12.
        EXPECT_EQ(bytes[3 + 4], 0) << "the alignment byte";
        EXPECT_EQ(WordAt(bytes, 8), 0xC0FFEEu);
        for (bool swapped : {false, true})
        {
            // The swap needs the tree to know the leaf widths: the count and after are reversed,
            // while the one-byte bools must stay as they are.
            TypeTree tree;
            GenerateBlobTypeTree<BoolsThenInt>(tree);
            BoolsThenInt* read = nullptr;
            if (swapped)
                StreamReadBlob<SwappedStreamReadTransfer>(SwapByTypeTree(bytes, tree), arena, read);
            else
                StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
            ASSERT_EQ(read->flags.size(), 3u) << swapped;
            EXPECT_TRUE(read->flags[0] && !read->flags[1] && read->flags[2]);
            EXPECT_EQ(read->after, 0xC0FFEEu) << swapped;
        }
    }
}

TEST(BlobTransfer, WritingANullOffsetPtrWritesADefaultTargetAndKeepsIt)
{
    BlobAllocator arena;
    Single* single = NewInArena<Single>(arena);
    single->tag = 5;
    // The arena is passed because the writer needs memory for the target it makes. That target
    // stays attached to single, so the structure is changed by being written.
    const dynamic_array<uint8_t> bytes = WriteBlob(*single, &arena);
    ASSERT_FALSE(single->target.IsNull());
    const TransitionConstant& made = *single->target;
    EXPECT_EQ(made.m_ExitTime, 0.9f);
    EXPECT_TRUE(made.m_OrderedInterruption);
    // tag, then the default transition: no conditions, four ids, three floats, bools, source, bools.
    ASSERT_EQ(bytes.size(), 4u + 44u);
    EXPECT_EQ(WordAt(bytes, 0), 5u);
    EXPECT_EQ(WordAt(bytes, 4), 0u);
    float exitTime = 0.0f;
    // The tag (4), the condition count (4), four ids (16) and two floats (8) put the exit time at
    // byte 32.
    std::memcpy(&exitTime, bytes.data() + 4 + 4 + 16 + 8, 4);
    EXPECT_EQ(exitTime, 0.9f);
}

// Used for its type tree only. It brings together plain arrays, a single pointer, an array of
// pointers whose targets hold arrays themselves, SIMD records and a bool array that needs padding.
struct Layout
{
    BlobArray<uint32_t> ids;
    OffsetPtr<Float3Holder> single;
    BlobArray<OffsetPtr<SkeletonMask>> masks;
    float4 rotation;
    BlobArray<Vector2f> points;
    BlobArray<bool> flags;
    static const char* GetTypeString() { return "Layout"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, ids, "ids");
        TransferBlob(transfer, single, "single");
        TransferBlob(transfer, masks, "masks");
        TransferBlob(transfer, rotation, "rotation");
        TransferBlob(transfer, points, "points");
        TransferBlob(transfer, flags, "flags");
    }
};

struct NodeExpectation
{
    const char* path;
    const char* type;
    // Bits that must be set. Others may be set as well, so 0 checks nothing.
    uint32_t flagsSet;
    int32_t byteSize; // 0: not checked
};

TEST(BlobTransfer, TypeTreeDescribesArraysPointersAndSimdRecords)
{
    TypeTree tree;
    GenerateBlobTypeTree<Layout>(tree);
    const TypeTreeIterator root = tree.Root();
    // A path passes through the generated "Array" and "data" nodes as well as the named fields.
    // The float3 element counts 12 bytes, its three stored lanes, and nodes of variable size hold
    // -1.
    const NodeExpectation cases[] = {
        {"ids", "vector", 0, -1},
        {"ids.Array", "Array", 0, -1},
        {"ids.Array.size", "int", 0, 4},
        {"ids.Array.data", "unsigned int", 0, 4},
        {"single", "OffsetPtr", 0, -1},
        {"single.data", "Float3Holder", 0, -1},
        {"single.data.values.Array.data", "float3", kMetaFlagSimdRecord, 12},
        {"single.data.values.Array.data.z", "float", 0, 4},
        {"masks.Array.data", "OffsetPtr", 0, -1},
        {"masks.Array.data.data", "SkeletonMask", 0, -1},
        {"masks.Array.data.data.m_Data.Array.data", "SkeletonMaskElement", 0, 8},
        {"rotation", "float4", kMetaFlagSimdRecord, 16},
        {"rotation.w", "float", 0, 4},
        {"points.Array.data", "Vector2f", kMetaFlagSimdRecord, 8},
        {"flags.Array.data", "bool", 0, 1},
        {"flags.Array", "Array", kMetaFlagAlignBytes, -1},
        {"flags", "vector", kMetaFlagAnyChildAligns, -1},
    };
    for (const NodeExpectation& c : cases)
    {
        const TypeTreeIterator node = root.FindChildByPath(c.path);
        // Ends the test on a wrong path, as the checks after it read the node.
        ASSERT_TRUE(node) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.GetNode().m_MetaFlags & c.flagsSet, c.flagsSet) << c.path;
        if (c.byteSize != 0)
        {
            EXPECT_EQ(node.GetNode().m_ByteSize, c.byteSize) << c.path;
        }
    }
    // The array node holds exactly "size" then "data".
    const TypeTreeIterator array = root.FindChildByPath("ids.Array");
    EXPECT_STREQ(array.Children().Name(), "size");
    EXPECT_STREQ(array.Children().Next().Name(), "data");
    EXPECT_FALSE(array.Children().Next().Next());
    EXPECT_FALSE(root.FindChildByPath("single").Children().Next()) << "OffsetPtr has one child";
}

TEST(BlobTransfer, ACountTheBytesCannotBackIsRefusedNamingTheFieldAndReadsStopInBounds)
{
    BlobAllocator arena;
    ControllerConstant* built = BuildTestController(arena);
    const dynamic_array<uint8_t> bytes = WriteBlob(*built);
    // The first word is the layer count.
    {
        LogCapture capture;
        dynamic_array<uint8_t> damaged(bytes);
        // Even at one byte an element this count would ask for 1 GiB, so it has to be weighed
        // against the remaining bytes before anything is allocated.
        const uint32_t huge = 0x40000000u;
        std::memcpy(damaged.data(), &huge, 4);
        BlobAllocator target;
        ControllerConstant* read = nullptr;
        StreamReadBlob<StreamReadTransfer>(damaged, target, read);
        EXPECT_STREQ(target.GetFailure(), "a count is larger than the bytes left");
        EXPECT_STREQ(target.GetFailedField(), "m_LayerArray");
        EXPECT_LT(target.GetUsedBytes(), 64u * 1024u) << "nothing allocated for the damaged count";
        EXPECT_GE(capture.CountContaining("[Position out of bounds!]"), 1u) << "the rest read past the end";
    }
    // Every word in turn made huge: refused or read, never outside the buffer or the arena.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        dynamic_array<uint8_t> damaged(bytes);
        // Multiplied by an element size of 2 or more, this count no longer fits 32 bits.
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(damaged.data() + at, &huge, 4);
        BlobAllocator target;
        ControllerConstant* read = nullptr;
        LogCapture capture;
        StreamReadBlob<StreamReadTransfer>(damaged, target, read);
        EXPECT_LT(target.GetUsedBytes(), 64u * 1024u) << at;
    }
    // Whole-data truncation at every 4-byte step never reads outside the buffer.
    for (size_t size = 0; size < bytes.size(); size += 4)
    {
        dynamic_array<uint8_t> cut(kMemSerialization);
        cut.assign(bytes.data(), bytes.data() + size);
        BlobAllocator target;
        ControllerConstant* read = nullptr;
        LogCapture capture;
        StreamReadBlob<StreamReadTransfer>(cut, target, read);
        // The root is made before the first byte is read, so it exists even for size 0. What
        // matters here is that the read returns.
        EXPECT_NE(read, nullptr);
    }
}
} // namespace
