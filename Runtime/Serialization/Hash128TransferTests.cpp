/*
 * Checks how a 16-byte hash passes through plain and byte-swapped binary streams, the type tree,
 * and the safe read that matches stored fields by name. Counting supplies a known value,
 * BundleInfo puts the hash between a one-byte and a four-byte field so that padding would show,
 * and HalfHash plays a stored layout with fewer bytes.
 */
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Byte i holds the value i, so a byte that is moved, swapped or dropped no longer matches its
// position.
Hash128 Counting()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = static_cast<uint8_t>(i);
    return hash;
}

// A holder as manifests and build settings use it: the hash between other fields.
struct BundleInfo
{
    uint8_t m_Flag = 0;
    Hash128 m_Hash;
    int32_t m_Count = 0;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Hash, "AssetBundleHash");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// An older layout that stored only the first half of the bytes.
struct HalfHash
{
    uint8_t bytes[8] = {};
    // The same type name as the full hash, so the two stored layouts differ only in how many byte
    // children they have.
    static const char* GetTypeString() { return "Hash128"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(bytes[i], ("bytes[" + std::to_string(i) + "]").c_str());
    }
};

TEST(Hash128Transfer, StreamsHoldTheSixteenBytesInOrderInBothByteOrders)
{
    Hash128 hash = Counting();
    const dynamic_array<uint8_t> written = WriteField(hash);
    ASSERT_EQ(written.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], i);

    Hash128 plain, swapped;
    EXPECT_EQ(ReadField<StreamReadTransfer>(written, plain), 16u);
    // The swapping reader gives the same result because single bytes have no order to reverse; a
    // hash sent as wider integers would come out different here.
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(written, swapped, kSwapEndianess), 16u);
    EXPECT_EQ(plain, hash);
    EXPECT_EQ(swapped, hash);

    // No alignment of its own: the field after it starts at byte 17.
    BundleInfo info;
    info.m_Hash = hash;
    info.m_Count = 0x0A0B0C0D;
    const dynamic_array<uint8_t> bytes = WriteField(info);
    // 1 flag byte + 16 hash bytes + 4 count bytes = 21, so nothing was padded before or after the
    // hash.
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[16], 15);
    EXPECT_EQ(bytes[17], 0x0D);
}

TEST(Hash128Transfer, ItsTreeNodeHasSixteenUInt8Children)
{
    BundleInfo info;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0);
    transfer.Transfer(info, "Base");
    const TypeTreeIterator node = tree.Root().FindChildByPath("AssetBundleHash");
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(node.Type(), "Hash128");
    EXPECT_EQ(node.GetNode().m_ByteSize, 16);
    int count = 0;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next(), ++count)
    {
        EXPECT_STREQ(child.Name(), ("bytes[" + std::to_string(count) + "]").c_str());
        EXPECT_STREQ(child.Type(), "UInt8");
        EXPECT_EQ(child.GetNode().m_ByteSize, 1);
        EXPECT_EQ(child.GetNode().m_MetaFlags, 0u);
    }
    // The loop ends with the last child, so only this check notices a node with too few children
    // or none.
    EXPECT_EQ(count, 16);
}

TEST(Hash128Transfer, SafeReadTakesEachStoredByteByName)
{
    BundleInfo info;
    info.m_Hash = Counting();
    info.m_Count = 9;
    StoredForm stored;
    MakeStoredForm(info, stored);
    BundleInfo read;
    ASSERT_TRUE(SafeReadStoredForm(stored, read));
    EXPECT_EQ(read.m_Hash, info.m_Hash);
    EXPECT_EQ(read.m_Count, 9);

    // Bytes the stored layout lacks keep their value.
    HalfHash half;
    for (int i = 0; i < 8; ++i)
        half.bytes[i] = static_cast<uint8_t>(0x40 + i);
    StoredForm halfStored;
    MakeStoredForm(half, halfStored);
    Hash128 target;
    // 0xFF is neither zero nor one of the stored values 0x40 to 0x47, so a byte that was cleared
    // or overwritten can be told from one left alone.
    std::memset(target.bytes, 0xFF, 16);
    ASSERT_TRUE(SafeReadStoredForm(halfStored, target));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(target.bytes[i], i < 8 ? 0x40 + i : 0xFF) << i;
}
} // namespace
