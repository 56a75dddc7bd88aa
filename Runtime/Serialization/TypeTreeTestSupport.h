#pragma once
// Helpers of the type-tree and safe-read tests: a list of strings (engine arrays hold only
// trivially copyable elements) that visits its elements through each transfer's array
// protocol, the stored form of a value: its generated tree and its stream bytes, and the
// big-endian copy of stream data (every scalar leaf of its type tree reversed).
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

struct StringList
{
    std::vector<core::string> items;
    // Called by the safe reader after element i was read.
    std::function<void(size_t)> afterElement;

    static const char* GetTypeString() { return "vector"; }

    void Transfer(TypeTreeTransfer& transfer)
    {
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        core::string element;
        transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        transfer.EndArrayTransfer();
    }
    void Transfer(StreamWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(items.size());
        transfer.Transfer(count, "size");
        for (core::string& item : items)
            transfer.Transfer(item, "data", kMetaFlagAlignBytes);
    }
    void Transfer(SafeReadTransfer& transfer)
    {
        int32_t count = 0;
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
            return;
        items.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < items.size(); ++i)
        {
            transfer.Transfer(items[i], "data");
            if (afterElement)
                afterElement(i);
        }
        transfer.EndArrayTransfer();
    }
};

// A value's stored form: the tree its class generates and the bytes the stream writer gives.
struct StoredForm
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes{kMemSerialization};
};

template <typename T>
void MakeStoredForm(T& value, StoredForm& out, const char* rootName = "Base")
{
    TypeTreeTransfer generate(out.tree, 0, &value, sizeof(value));
    generate.Transfer(value, rootName);
    MemoryCacheWriter sink(out.bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(value, rootName);
    writer.CompleteWriting();
}

// Reads value from a stored form through a SafeReadTransfer; answers whether both stacks ended
// empty.
template <typename T>
bool SafeReadStoredForm(const StoredForm& stored, T& value, uint32_t flags = 0, const char* rootName = "Base",
                        const RenamedFieldRegistry* scriptRenames = nullptr)
{
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), flags, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    transfer.SetScriptRenamedFieldRegistry(scriptRenames);
    transfer.Transfer(value, rootName);
    transfer.GetCachedReader().End();
    return transfer.GetFieldStackDepth() == 0 && transfer.GetArrayStackDepth() == 0;
}

namespace type_tree_test_detail
{
inline size_t SwapNode(dynamic_array<uint8_t>& bytes, const TypeTreeIterator& node, size_t position)
{
    const TypeTreeNode& record = node.GetNode();
    auto reverse = [&](size_t at, size_t size)
    {
        if (at + size <= bytes.size())
            std::reverse(bytes.begin() + at, bytes.begin() + at + size);
    };
    auto reverse4 = [&](size_t at) { reverse(at, 4); };
    if (record.m_IsArray)
    {
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator element = sizeNode.Next();
        uint32_t count = 0;
        if (position + 4 <= bytes.size())
            std::memcpy(&count, bytes.data() + position, 4);
        reverse4(position);
        position += 4;
        for (uint32_t i = 0; i < count && position < bytes.size(); ++i)
            position = SwapNode(bytes, element, position);
    }
    else if (!node.Children())
    {
        if (record.m_ByteSize == 2 || record.m_ByteSize == 4 || record.m_ByteSize == 8)
            reverse(position, static_cast<size_t>(record.m_ByteSize));
        position += static_cast<size_t>(record.m_ByteSize > 0 ? record.m_ByteSize : 0);
    }
    else
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            position = SwapNode(bytes, child, position);
    if (record.m_MetaFlags & kMetaFlagAlignBytes)
        position = (position + 3) & ~size_t(3);
    return position;
}
} // namespace type_tree_test_detail

// The big-endian form of little-endian stream data stored with tree.
inline dynamic_array<uint8_t> SwapByTypeTree(const dynamic_array<uint8_t>& bytes, const TypeTree& tree)
{
    dynamic_array<uint8_t> swapped(bytes);
    type_tree_test_detail::SwapNode(swapped, tree.Root(), 0);
    return swapped;
}
