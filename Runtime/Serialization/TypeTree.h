#pragma once
// A serialized layout as a flat, depth-first list of 24-byte nodes (node 0 the root, children
// right after their parent), a buffer of NUL-terminated names, and one byte offset per node.
// Names are offsets: bit 31 set means the engine's common-strings buffer, else the tree's own
// buffer. Navigation goes by depth over the contiguous array; there are no child pointers.
//
// Reading from a file checks every length against the bytes given and rejects trees whose
// structure the navigation could not walk safely; a rejected read leaves the tree unchanged.
// A tree is built by one thread and afterwards only read, by any number of threads.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kCommonStringOffsetBit = 0x80000000u;

struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Depth;
    uint8_t m_IsArray;
    uint32_t m_TypeOffset;
    uint32_t m_NameOffset;
    int32_t m_ByteSize; // -1 when variable
    int32_t m_Index;    // -1 when not numbered
    uint32_t m_MetaFlags;
};
static_assert(sizeof(TypeTreeNode) == 24, "the node is also the file layout");

class TypeTree;

// (tree, node index); a null iterator has no tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Last() const;
    TypeTreeIterator Parent() const;

    const TypeTreeNode& GetNode() const;
    const char* Type() const;
    const char* Name() const;
    int32_t ByteOffset() const;

    // Field names joined by '.', each matching a whole child name; null when nothing matches.
    TypeTreeIterator FindChildByPath(const char* path) const;

    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

class TypeTree
{
public:
    explicit TypeTree(MemoryLabel label = kMemTypeTree);

    // Blob form when formatVersion > 11 or == 10, else the legacy recursive form. On success the
    // cursor stands after the tree; on failure nothing changed.
    bool Read(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap);
    // The legacy form into the root of a fresh tree; nesting beyond 50 levels or more than 5000
    // children of one node logs the header message and fails.
    bool ReadLegacy(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

    void CopyFrom(const TypeTree& other);

    // Appends a child of the node (depth parent + 1, default fields); answers its index. The
    // parent must be the last node or an ancestor of it, so the list stays depth-first.
    size_t AddChildNode(size_t parent);
    // Common-strings offset with bit 31, else the offset of an equal string of the buffer, else
    // the offset at which the text is appended.
    uint32_t FindOrAddString(const char* text);
    // Common-strings offset with bit 31, else the offset at which the text is appended.
    uint32_t AddString(const char* text);
    // "" for an offset that points nowhere.
    const char* GetString(uint32_t offset) const;

    void SetByteOffset(size_t index, int32_t offset);
    int32_t GetByteOffset(size_t index) const
    {
        return index < m_ByteOffsets.size() ? m_ByteOffsets[index] : -1;
    }

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    static TypeTreeNode MakeDefaultNode(uint8_t depth);

private:
    // level counts from 1 at the root.
    bool ReadLegacyNode(size_t node, const uint8_t*& cursor, const uint8_t* end, int formatVersion,
                        int level);
    bool ReadLegacyNodeSwapped(size_t node, const uint8_t*& cursor, const uint8_t* end, int formatVersion,
                               int level);
    template <bool kSwap>
    bool ReadLegacyNodeOf(size_t node, const uint8_t*& cursor, const uint8_t* end, int formatVersion,
                          int level);
    bool IsWalkable() const;
    void Reset();

    MemoryLabel m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Legacy trees name the 32-bit integers "SInt32" and "UInt32": give them "int" and "unsigned int".
uint32_t MapLegacyIntegerTypeName(uint32_t typeOffset);

// Pointer equality when both texts lie in the common-strings buffer, else byte comparison.
bool StringEqualsCommonAware(const char* a, const char* b);

// Same byte size, version, name, type name and align flag (0x4000), and pairwise equal children;
// is-array, indices and the other meta flags are not compared.
bool IsTypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
bool IsTypeTreeEqual(const TypeTree& a, const TypeTree& b);
