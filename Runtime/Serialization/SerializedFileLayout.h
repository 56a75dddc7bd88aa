#pragma once
// The byte layout of a whole serialized file, built field by field for every format version:
// a byte builder that lays out numbers in either byte order, writers of both stored type-tree
// forms, and a description of a file (header, metadata, object data) that builds its bytes.
// The player itself never writes serialized files; the data-folder tool and the reader's tests
// do, so this shares no code with the reader. Plain values; any thread.
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteBuilder
{
public:
    explicit ByteBuilder(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    ByteBuilder& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ByteBuilder& U16(uint16_t value) { return Number(value, 2, m_BigEndian); }
    ByteBuilder& U32(uint32_t value) { return Number(value, 4, m_BigEndian); }
    ByteBuilder& U64(uint64_t value) { return Number(value, 8, m_BigEndian); }
    ByteBuilder& BE32(uint32_t value) { return Number(value, 4, true); }
    ByteBuilder& Str(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return U8(0);
    }
    ByteBuilder& Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    ByteBuilder& Raw(const std::vector<uint8_t>& data) { return Raw(data.data(), data.size()); }
    // Zeros until the size, counted from base, is a multiple of the alignment.
    ByteBuilder& Pad(size_t base, size_t alignment)
    {
        while ((bytes.size() - base) % alignment != 0)
            U8(0);
        return *this;
    }
    ByteBuilder& Words(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            U32(word);
        return *this;
    }
    ByteBuilder& Hash(const Hash128& hash)
    {
        // Stored as four 32-bit words in the file's byte order.
        uint32_t words[4];
        std::memcpy(words, hash.bytes, 16);
        return Words(words);
    }
    size_t Size() const { return bytes.size(); }
    bool BigEndian() const { return m_BigEndian; }

    std::vector<uint8_t> bytes;

private:
    ByteBuilder& Number(uint64_t value, int size, bool bigEndian)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? size - 1 - i : i))));
        return *this;
    }
    bool m_BigEndian;
};

// The blob form: node count, string-buffer size, 24-byte nodes, the string buffer.
inline void WriteTypeTreeBlob(ByteBuilder& out, const TypeTree& tree)
{
    out.U32(static_cast<uint32_t>(tree.GetNodeCount()));
    out.U32(static_cast<uint32_t>(tree.GetStringBuffer().size()));
    for (const TypeTreeNode& node : tree.GetNodes())
    {
        out.U16(static_cast<uint16_t>(node.m_Version)).U8(node.m_Depth).U8(node.m_IsArray);
        out.U32(node.m_TypeOffset).U32(node.m_NameOffset).U32(static_cast<uint32_t>(node.m_ByteSize));
        out.U32(static_cast<uint32_t>(node.m_Index)).U32(node.m_MetaFlags);
    }
    out.Raw(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
}

// The legacy recursive form of one node and its children, as the given format version lays it.
inline void WriteTypeTreeLegacy(ByteBuilder& out, const TypeTreeIterator& node, uint32_t version)
{
    const TypeTreeNode& n = node.GetNode();
    out.Str(node.Type()).Str(node.Name()).U32(static_cast<uint32_t>(n.m_ByteSize));
    if (version == 2)
        out.U32(0);
    if (version != 3)
        out.U32(static_cast<uint32_t>(n.m_Index));
    out.U32(n.m_IsArray).U32(static_cast<uint32_t>(n.m_Version));
    if (version != 3)
        out.U32(n.m_MetaFlags);
    uint32_t children = 0;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        ++children;
    out.U32(children);
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        WriteTypeTreeLegacy(out, child, version);
}

inline void WriteTypeTree(ByteBuilder& out, const TypeTree& tree, uint32_t version)
{
    if (version > 11 || version == 10)
        WriteTypeTreeBlob(out, tree);
    else
        WriteTypeTreeLegacy(out, tree.Root(), version);
}

struct SerializedFileLayoutType
{
    int32_t classID = 0;
    uint8_t stripped = 0;
    int16_t scriptTypeIndex = -1;
    const TypeTree* tree = nullptr; // written when the file carries type trees
    Hash128 scriptID;
    Hash128 typeHash;
};

struct SerializedFileLayoutObject
{
    int64_t localIdentifier = 0;
    uint32_t start = 0; // relative to the start of SerializedFileLayout::data
    uint32_t size = 0;
    uint32_t type = 0; // v >= 16: type index; below: the class id of a type entry
    int16_t classID = 0;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
};

struct SerializedFileLayoutScript
{
    int32_t fileIndex = 0;
    int64_t localIdentifier = 0;
};

struct SerializedFileLayoutExternal
{
    std::string path;
    uint32_t guid[4] = {0, 0, 0, 0};
    int32_t type = 0;
};

// A whole serialized file. From version 9 the metadata follows the header and the object data
// starts at a 16-aligned data offset; before it the data follows the header and the metadata
// (led by the endianness byte) closes the file.
struct SerializedFileLayout
{
    uint32_t version = 17;
    bool bigEndian = false;
    std::string engineVersion = "5.5.0f3";
    int32_t buildTarget = 19;
    bool typeTrees = true;
    std::vector<SerializedFileLayoutType> types;
    std::vector<SerializedFileLayoutObject> objects;
    std::vector<SerializedFileLayoutScript> scripts;
    std::vector<SerializedFileLayoutExternal> externals;
    std::string userInformation;
    std::vector<uint8_t> data;

    // Offsets inside the metadata where each part begins, for truncation tests.
    mutable std::vector<size_t> metadataBoundaries;

    std::vector<uint8_t> Metadata() const
    {
        ByteBuilder m(bigEndian);
        metadataBoundaries.clear();
        auto mark = [&] { metadataBoundaries.push_back(m.Size()); };
        const uint32_t v = version;
        if (v >= 7)
            m.Str(engineVersion), mark();
        if (v >= 8)
            m.U32(static_cast<uint32_t>(buildTarget)), mark();
        if (v >= 13)
            m.U8(typeTrees ? 1 : 0), mark();
        m.U32(static_cast<uint32_t>(types.size())), mark();
        for (const SerializedFileLayoutType& type : types)
        {
            m.U32(static_cast<uint32_t>(type.classID));
            if (v >= 16)
                m.U8(type.stripped);
            if (v >= 17)
                m.U16(static_cast<uint16_t>(type.scriptTypeIndex));
            if (v >= 13)
            {
                if (type.classID == 114 || type.classID < 0)
                    m.Hash(type.scriptID);
                m.Hash(type.typeHash);
            }
            mark();
            if ((typeTrees || v < 13) && type.tree != nullptr)
                WriteTypeTree(m, *type.tree, v), mark();
        }
        if (v >= 7 && v <= 13)
            m.U32(0), mark();
        m.U32(static_cast<uint32_t>(objects.size())), mark();
        const uint32_t dataBase = v < 9 ? 20 : 0;
        for (const SerializedFileLayoutObject& object : objects)
        {
            if (v >= 14)
                m.Pad(0, 4).U64(static_cast<uint64_t>(object.localIdentifier));
            else
                m.U32(static_cast<uint32_t>(object.localIdentifier));
            m.U32(dataBase + object.start).U32(object.size).U32(object.type);
            if (v < 16)
                m.U16(static_cast<uint16_t>(object.classID));
            if (v <= 10)
                m.U16(0);
            if (v >= 11 && v <= 16)
                m.U16(static_cast<uint16_t>(object.scriptTypeIndex));
            if (v == 15 || v == 16)
                m.U8(object.stripped);
            mark();
        }
        if (v >= 11)
        {
            m.U32(static_cast<uint32_t>(scripts.size())), mark();
            for (const SerializedFileLayoutScript& script : scripts)
            {
                m.U32(static_cast<uint32_t>(script.fileIndex));
                if (v >= 14)
                    m.Pad(0, 4).U64(static_cast<uint64_t>(script.localIdentifier));
                else
                    m.U32(static_cast<uint32_t>(script.localIdentifier));
                mark();
            }
        }
        m.U32(static_cast<uint32_t>(externals.size())), mark();
        for (const SerializedFileLayoutExternal& external : externals)
        {
            if (v >= 6)
                m.Str("");
            if (v >= 5)
                m.Words(external.guid).U32(static_cast<uint32_t>(external.type));
            m.Str(external.path), mark();
        }
        if (v >= 5)
            m.Str(userInformation), mark();
        return m.bytes;
    }

    std::vector<uint8_t> Build() const { return BuildWithMetadata(Metadata()); }

    // The file around the given metadata bytes (a cut copy, for truncation tests).
    std::vector<uint8_t> BuildWithMetadata(const std::vector<uint8_t>& metadata) const
    {
        ByteBuilder file(true);
        if (version >= 9)
        {
            const uint32_t dataOffset = static_cast<uint32_t>((20 + metadata.size() + 15) & ~size_t(15));
            file.BE32(static_cast<uint32_t>(metadata.size()))
                .BE32(static_cast<uint32_t>(dataOffset + data.size()))
                .BE32(version)
                .BE32(dataOffset);
            file.U8(bigEndian ? 1 : 0).U8(0).U8(0).U8(0);
            file.Raw(metadata).Pad(0, 16).Raw(data);
        }
        else
        {
            const uint32_t metadataSize = static_cast<uint32_t>(metadata.size() + 1);
            const uint32_t fileSize = static_cast<uint32_t>(20 + data.size() + metadataSize);
            file.BE32(metadataSize).BE32(fileSize).BE32(version).BE32(0).U8(0).U8(0).U8(0).U8(0);
            file.Raw(data).U8(bigEndian ? 1 : 0).Raw(metadata);
        }
        return file.bytes;
    }
};
