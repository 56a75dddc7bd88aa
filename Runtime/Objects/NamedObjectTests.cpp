// The name of named assets: setting, and its stored form through every transfer class.
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A concrete asset class as the asset subsystems declare them.
class SampleAsset : public NamedObject
{
public:
    SampleAsset() : NamedObject(kMemBaseObject, ObjectCreationMode::RegisterLocked) {}
};

dynamic_array<uint8_t> Write(NamedObject& object)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    object.VirtualTransfer(transfer);
    transfer.CompleteWriting();
    return memory;
}

template <typename TransferType>
void Read(const dynamic_array<uint8_t>& memory, NamedObject& object)
{
    MemoryCacheReader source(memory);
    TransferType transfer(0);
    transfer.SetupRead(source, 0, memory.size());
    object.VirtualTransfer(transfer);
    EXPECT_EQ(transfer.EndRead(), memory.size());
}

class NamedObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
};

TEST_F(NamedObjectTest, SetNameKeepsAnEqualName)
{
    SampleAsset asset;
    EXPECT_STREQ(asset.GetName(), "");
    asset.SetName("A name longer than the inline part");
    const char* stored = asset.GetName();
    const std::string copy(stored);
    asset.SetName(copy.c_str());
    EXPECT_EQ(asset.GetName(), stored); // same storage: nothing reallocated
    asset.SetName("Other");
    EXPECT_STREQ(asset.GetName(), "Other");
    asset.SetName(nullptr);
    EXPECT_STREQ(asset.GetName(), "");
}

TEST_F(NamedObjectTest, StreamFormInBothByteOrders)
{
    SampleAsset asset;
    asset.SetName("Cube");
    const dynamic_array<uint8_t> bytes = Write(asset);
    const std::vector<uint8_t> expected{4, 0, 0, 0, 'C', 'u', 'b', 'e'};
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), expected.size()), 0);

    SampleAsset back;
    Read<StreamReadTransfer>(bytes, back);
    EXPECT_STREQ(back.GetName(), "Cube");

    // Big-endian length, then a name whose length needs padding.
    const std::vector<uint8_t> swapped{0, 0, 0, 5, 'S', 'p', 'h', 'e', 'r', 0, 0, 0};
    dynamic_array<uint8_t> swappedBytes(kMemSerialization);
    swappedBytes.assign(swapped.data(), swapped.data() + swapped.size());
    SampleAsset swappedBack;
    Read<SwappedStreamReadTransfer>(swappedBytes, swappedBack);
    EXPECT_STREQ(swappedBack.GetName(), "Spher");

    asset.SetName("Spher");
    EXPECT_EQ(Write(asset).size(), 12u);
}

TEST_F(NamedObjectTest, TypeTreeAndSafeRead)
{
    SampleAsset asset;
    asset.SetName("Cube");
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &asset, sizeof(asset));
    asset.VirtualTransfer(generate);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "NamedObject");
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).Name(), "m_Name");
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).Type(), "string");
    EXPECT_EQ(tree.GetNode(1).m_MetaFlags & kMetaFlagHideInEditor, kMetaFlagHideInEditor);
    const dynamic_array<uint8_t> bytes = Write(asset);

    SampleAsset back;
    {
        MemoryCacheReader source(bytes);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
        back.VirtualTransfer(transfer);
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
    }
    EXPECT_STREQ(back.GetName(), "Cube");

    // Stored data without "m_Name" leaves the name as it was.
    TypeTree bare;
    bare.GetNode(0).m_NameOffset = bare.FindOrAddString("Base");
    bare.GetNode(0).m_TypeOffset = bare.FindOrAddString("NamedObject");
    const dynamic_array<uint8_t> none(kMemSerialization);
    SampleAsset kept;
    kept.SetName("Old");
    MemoryCacheReader source(none);
    SafeReadTransfer transfer;
    transfer.Init(bare.Root(), 0, 0, 0, kMemSerialization).InitRead(source, 0, 0);
    kept.VirtualTransfer(transfer);
    EXPECT_STREQ(kept.GetName(), "Old");
}
} // namespace
