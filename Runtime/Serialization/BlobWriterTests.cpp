#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialization/BlobWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Small constant structures in the shape animation data takes: nested pointers, an array and a
// 16-byte aligned pointee.
struct Leaf
{
    uint32_t value = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

struct alignas(16) Float4
{
    float x = 0, y = 0, z = 0, w = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct Node
{
    uint8_t tag = 0;
    OffsetPtr<Leaf> leaf;
    uint32_t count = 0;
    OffsetPtr<uint32_t> items;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tag, "tag");
        transfer.Transfer(leaf, "leaf");
        transfer.Transfer(count, "count");
        transfer.TransferOffsetPtrArray(items, count, "items");
    }
};

struct Root
{
    OffsetPtr<Node> node;
    OffsetPtr<Float4> vec;
    uint16_t flags = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(node, "node");
        transfer.Transfer(vec, "vec");
        transfer.Transfer(flags, "flags");
    }
};

template <typename T>
struct BlobOne
{
    OffsetPtr<T> ptr;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ptr, "ptr");
    }
};

template <typename T>
struct Two
{
    OffsetPtr<T> a;
    OffsetPtr<T> b;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct Pair
{
    uint32_t first = 0, second = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct PointerThenZero
{
    OffsetPtr<Pair> pair;
    uint32_t zero = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pair, "pair");
        transfer.Transfer(zero, "zero");
    }
};

template <typename T>
std::vector<uint8_t> WriteBlob(T& root, uint32_t flags, int target, bool reduceCopy = false)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWriter writer(blob, flags, target);
    writer.SetReduceCopy(reduceCopy);
    writer.Transfer(root, "Base");
    EXPECT_EQ(writer.GetElementDepth(), 0u);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

uint32_t Word(const std::vector<uint8_t>& blob, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, blob.data() + offset, 4);
    return value;
}

// A source tree built in place, as the animation code holds its constant data.
struct SourceTree
{
    Root root;
    Node node;
    Leaf leaf;
    uint32_t items[3] = {7, 8, 9};
    Float4 vec;

    SourceTree()
    {
        root.node.Set(&node);
        root.vec.Set(&vec);
        root.flags = 0xBEEF;
        node.tag = 0x5A;
        node.leaf.Set(&leaf);
        node.count = 3;
        node.items.Set(items);
        leaf.value = 0x11223344;
        vec = Float4{1.5f, 2.5f, 3.5f, 4.5f};
    }
};

TEST(BlobWriter, PointerSizeAndByteOrder)
{
    struct Case
    {
        int target;
        uint32_t flags;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> value = {0x44, 0x33, 0x22, 0x11};
    auto with = [&](std::vector<uint8_t> head)
    {
        head.insert(head.end(), value.begin(), value.end());
        return head;
    };
    const Case cases[] = {
        {0, 0, with({4, 0, 0, 0})},
        {19, 0, with({8, 0, 0, 0, 0, 0, 0, 0})},
        {24, 0, with({8, 0, 0, 0, 0, 0, 0, 0})},
        {25, 0, with({8, 0, 0, 0, 0, 0, 0, 0})},
        {5, 0x200, with({0, 0, 0, 4})},
        {19, 0x200, with({0, 0, 0, 0, 0, 0, 0, 8})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " flags " << c.flags);
        uint32_t pointee = 0x11223344;
        BlobOne<uint32_t> one;
        one.ptr.Set(&pointee);
        EXPECT_EQ(WriteBlob(one, c.flags, c.target), c.expected);

        BlobOne<uint32_t> null;
        EXPECT_EQ(WriteBlob(null, c.flags, c.target),
                  std::vector<uint8_t>(IsPointerSize64Target(c.target) ? 8 : 4, 0));
    }
    EXPECT_FALSE(IsPointerSize64Target(kBuildTargetRunningPlatform));
}

TEST(BlobWriter, PointeesGoDepthFirstAtTheAlignedEnd)
{
    SourceTree source;
    const std::vector<uint8_t> blob = WriteBlob(source.root, 0, 5);
    // Root [0,12): node, vec, flags. Node [12,28): tag, leaf at 16 (aligned to 4), count, items.
    // Leaf [28,32) and the items [32,44) come before the root's vec, which starts at 48.
    ASSERT_EQ(blob.size(), 64u);
    EXPECT_EQ(Word(blob, 0), 12u);
    EXPECT_EQ(Word(blob, 4), 48u - 4u);
    EXPECT_EQ(Word(blob, 8), 0xBEEFu);
    EXPECT_EQ(Word(blob, 12), 0x5Au);
    EXPECT_EQ(Word(blob, 16), 28u - 16u);
    EXPECT_EQ(Word(blob, 20), 3u);
    EXPECT_EQ(Word(blob, 24), 32u - 24u);
    EXPECT_EQ(Word(blob, 28), 0x11223344u);
    EXPECT_EQ(Word(blob, 32), 7u);
    EXPECT_EQ(Word(blob, 40), 9u);
    EXPECT_EQ(Word(blob, 44), 0u);
    float x = 0, w = 0;
    std::memcpy(&x, blob.data() + 48, 4);
    std::memcpy(&w, blob.data() + 60, 4);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(w, 4.5f);
}

TEST(BlobWriter, EmptyArrayIsANullPointer)
{
    SourceTree source;
    source.node.count = 0;
    const std::vector<uint8_t> blob = WriteBlob(source.root, 0, 5);
    EXPECT_EQ(Word(blob, 24), 0u);
    EXPECT_EQ(blob.size(), 48u); // root 12, node 16, leaf 4, then vec at 32
}

TEST(BlobWriter, DeepCopyReadsBackOnThisPlatform)
{
    SourceTree source;
    size_t size = 0;
    Root* copy = CopyBlob(source.root, kMemAnimation, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // 4-byte offsets (an OffsetPtr is one 32-bit word here too): root 12, node [12,28),
    // leaf [28,32), items [32,44), vec [48,64).
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(sizeof(Root), 12u);
    EXPECT_EQ(sizeof(Node), 16u);

    const char* begin = reinterpret_cast<const char*>(copy);
    auto inside = [&](const void* p, size_t bytes)
    {
        const char* c = static_cast<const char*>(p);
        return c >= begin && c + bytes <= begin + size;
    };
    ASSERT_TRUE(inside(copy->node.Get(), sizeof(Node)));
    const Node& node = *copy->node;
    EXPECT_EQ(node.tag, 0x5A);
    ASSERT_TRUE(inside(node.leaf.Get(), sizeof(Leaf)));
    EXPECT_EQ(node.leaf->value, 0x11223344u);
    ASSERT_EQ(node.count, 3u);
    ASSERT_TRUE(inside(node.items.Get(), 3 * sizeof(uint32_t)));
    EXPECT_EQ(node.items[0], 7u);
    EXPECT_EQ(node.items[2], 9u);
    ASSERT_TRUE(inside(copy->vec.Get(), sizeof(Float4)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->vec.Get()) % 16, 0u);
    EXPECT_EQ(copy->vec->z, 3.5f);
    EXPECT_EQ(copy->flags, 0xBEEF);

    // A copy of the copy is the same bytes: nothing in it points back into the source.
    size_t again = 0;
    Root* second = CopyBlob(*copy, kMemAnimation, again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(again, size);
    EXPECT_EQ(std::memcmp(second, copy, size), 0);
    NIMBO_FREE(kMemAnimation, second);
    NIMBO_FREE(kMemAnimation, copy);
}

TEST(BlobWriter, ReduceCopySharesEqualPointees)
{
    uint32_t seven = 7, alsoSeven = 7;
    Two<uint32_t> same;
    same.a.Set(&seven);
    same.b.Set(&alsoSeven);
    // b's copy at 12 matches a's at 8: b points back to it and the blob is cut back.
    const std::vector<uint8_t> shared = WriteBlob(same, 0, 5, true);
    ASSERT_EQ(shared.size(), 12u);
    EXPECT_EQ(Word(shared, 0), 8u);
    EXPECT_EQ(Word(shared, 4), 4u);
    EXPECT_EQ(Word(shared, 8), 7u);

    EXPECT_EQ(WriteBlob(same, 0, 5, false).size(), 16u);
}

TEST(BlobWriter, ReduceCopyOnlySharesDataThatStaysUnchanged)
{
    // The zeros at 4..12 equal the zero pair at 8..16, but half of that match is the pointee
    // itself: sharing it would leave the pointer reaching past the end of the blob.
    Pair zeros;
    PointerThenZero root;
    root.pair.Set(&zeros);
    const std::vector<uint8_t> cut = WriteBlob(root, 0, 5, true);
    ASSERT_EQ(cut.size(), 16u);
    EXPECT_EQ(Word(cut, 0), 8u);

    // b's pointee 8 equals the pointer words at 0 and 4, which belong to the root still being
    // written: sharing b's own would rewrite it to 0, a null.
    uint32_t seven = 7, eight = 8;
    Two<uint32_t> different;
    different.a.Set(&seven);
    different.b.Set(&eight);
    const std::vector<uint8_t> self = WriteBlob(different, 0, 5, true);
    ASSERT_EQ(self.size(), 16u);
    EXPECT_EQ(Word(self, 4), 8u);
    EXPECT_EQ(Word(self, 12), 8u);
}
} // namespace
