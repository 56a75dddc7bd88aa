/*
 * Checks the serialized form of StreamingInfo from three sides: the exact stream bytes, the type
 * tree, and a tolerant read of data stored under a different type name. The stream test transfers
 * the struct bare, while the other two wrap it in a holder so that it becomes a named field with a
 * sibling after it.
 */
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The same three fields under a type name the reader does not ask for.
struct RenamedInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
    static const char* GetTypeString() { return "StreamedData"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path", kMetaFlagAlignBytes);
    }
};

template <typename V>
struct StreamingHolder
{
    V info;
    uint32_t after = 0;
    // Both instantiations answer the same name, so the info field's type is the only one that
    // differs between stored and read data.
    static const char* GetTypeString() { return "Holder"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(info, "m_StreamData");
        transfer.Transfer(after, "after");
    }
};

TEST(StreamingInfo, StreamFormIsTwoWordsThenAnAlignedPath)
{
    StreamingInfo info{1, 2, "a"};
    const dynamic_array<uint8_t> bytes = WriteField(info);
    // Four bytes each for offset, size and path length, then 'a' and three padding bytes make 16;
    // the words are spelled in little-endian order.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0};
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    StreamingInfo read;
    EXPECT_EQ(ReadField<StreamReadTransfer>(bytes, read), 16u);
    EXPECT_EQ(read, info);
    StreamingInfo swapped;
    ReadField<SwappedStreamReadTransfer>(bytes, swapped);
    // The bytes 1, 0, 0, 0 taken in the opposite order give 0x01000000.
    EXPECT_EQ(swapped.offset, 0x01000000u);
    EXPECT_EQ(swapped.size, 0x02000000u);
}

TEST(StreamingInfo, TypeTreeNamesTheFieldsAndAlignsThePath)
{
    EnsureObjectModelInitialized();
    StreamingHolder<StreamingInfo> holder;
    StoredForm form;
    MakeStoredForm(holder, form);
    const TypeTreeIterator info = form.tree.Root().FindChildByPath("m_StreamData");
    ASSERT_FALSE(info.IsNull());
    EXPECT_STREQ(info.Type(), "StreamingInfo");
    EXPECT_STREQ(info.FindChildByPath("offset").Type(), "unsigned int");
    EXPECT_STREQ(info.FindChildByPath("size").Type(), "unsigned int");
    const TypeTreeIterator path = info.FindChildByPath("path");
    EXPECT_STREQ(path.Type(), "string");
    // The string's own "Array" carries the padding, as in every aligned string.
    EXPECT_NE(path.FindChildByPath("Array").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
}

TEST(StreamingInfo, SafeReadAcceptsAStoredNodeOfAnotherTypeName)
{
    EnsureObjectModelInitialized();
    // The field after the info proves the aligned path was skipped correctly.
    StreamingHolder<RenamedInfo> stored{{7, 9, "sharedassets0.assets.resS"}, 0xABCD};
    StoredForm form;
    MakeStoredForm(stored, form);
    StreamingHolder<StreamingInfo> read;
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.info, (StreamingInfo{7, 9, "sharedassets0.assets.resS"}));
    // The path has 25 characters, so 3 padding bytes follow it and this field starts 40 bytes into
    // the holder (4 + 4 + 4 + 25 + 3); without the alignment step it would be read from the
    // padding.
    EXPECT_EQ(read.after, 0xABCDu);
}
} // namespace
