/*
 * Type trees are built node by node or read from one of two stored forms, then walked and compared
 * through iterators. Read picks the form; both readers fill a temporary tree and swap its arrays
 * in only on success. The blob form is copied whole and then checked by IsWalkable, while the
 * legacy form is parsed recursively through AddChildNode and AddString. Navigation uses only the
 * depths of neighbouring nodes, so it depends on the depth-first order that both paths keep.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Core/Containers/CommonStringTable.h"
#include "Runtime/Core/Containers/CommonStrings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstring>

namespace
{
// These two limits bound the recursive legacy reader, the first of them its use of the call stack.
// Both are tested with >, so level 50 and 5000 children still pass.
constexpr int kMaxLegacyNesting = 50;
constexpr uint32_t kMaxLegacyChildCount = 5000;

// Walks the buffer string by string at compile time and answers the byte offset at which text
// starts, or 0xFFFFFFFF when it is not there.
constexpr uint32_t CommonStringOffset(const char* text)
{
    for (size_t offset = 0; offset < kCommonStringsBufferSize;)
    {
        size_t length = 0;
        while (CommonStringsBuffer[offset + length] != 0)
            ++length;
        size_t i = 0;
        // The comparison includes the NUL, so a text matches only as a whole: "int" does not match
        // a longer string that begins with it, and the loop stops at the end of the shorter one.
        while (i <= length && CommonStringsBuffer[offset + i] == text[i])
            ++i;
        if (i > length)
            return static_cast<uint32_t>(offset);
        offset += length + 1;
    }
    return 0xFFFFFFFFu;
}
constexpr uint32_t kIntOffset = CommonStringOffset("int");
constexpr uint32_t kUnsignedIntOffset = CommonStringOffset("unsigned int");
constexpr uint32_t kSInt32Offset = CommonStringOffset("SInt32");
constexpr uint32_t kUInt32Offset = CommonStringOffset("UInt32");
// Blob trees carry offsets into this buffer straight from the file, so a string that moved would
// change what stored trees mean. Pinning the offsets turns such a move, or a missing string, into
// a build error.
static_assert(kIntOffset == 222 && kUnsignedIntOffset == 934 && kSInt32Offset == 807 && kUInt32Offset == 914);

// Logged for a broken structure or an exceeded limit. Input that merely ends too early makes the
// readers return false without a message.
void LogInvalidHeader()
{
    ErrorString("Fatal error while reading file. Header is invalid!");
}

// Reads one 32-bit word and advances the cursor; with fewer than 4 bytes left it fails and the
// cursor stays.
template <bool kSwap>
bool ReadWord(const uint8_t*& cursor, const uint8_t* end, uint32_t& out)
{
    if (end - cursor < 4)
        return false;
    // memcpy, because the texts before the words have any length and leave them unaligned.
    std::memcpy(&out, cursor, 4);
    if constexpr (kSwap)
        out = __builtin_bswap32(out);
    cursor += 4;
    return true;
}

// A NUL-terminated text that ends before end; the cursor moves past its NUL.
bool ReadCString(const uint8_t*& cursor, const uint8_t* end, const char*& out)
{
    const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (nul == nullptr)
        return false;
    // Points into the input and is not a copy, so it is valid only as long as the input; AddString
    // makes the tree's own copy.
    out = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TypeTreeIterator

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    // m_Tree is used without a test, so the iterator must not be null. Type, Name and ByteOffset
    // have the same precondition.
    return m_Tree->GetNode(m_Index);
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return {};
    // The first child, if there is one, directly follows its parent. The further children are
    // reached from it with Next.
    const size_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Depth == GetNode().m_Depth + 1)
        return TypeTreeIterator(m_Tree, next);
    return {};
}

// Skips the deeper nodes, which are descendants, and gives up at a shallower one, where the
// parent's subtree ends. With depths 0, 1, 2, 2, 1 the node at index 1 leads to index 4, and the
// node at index 3 leads to null.
TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return {};
    const uint8_t depth = GetNode().m_Depth;
    for (size_t i = m_Index + 1; i < m_Tree->GetNodeCount(); ++i)
    {
        const uint8_t d = m_Tree->GetNode(i).m_Depth;
        if (d == depth)
            return TypeTreeIterator(m_Tree, i);
        if (d < depth)
            break;
    }
    return {};
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    // Starts from the node itself, so a node without later siblings answers itself and a null
    // iterator stays null.
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return {};
    const uint8_t depth = GetNode().m_Depth;
    if (depth == 0)
        return {};
    // The nearest earlier node one level up is the parent. The decrement inside the test visits
    // index 0 last without wrapping the unsigned counter.
    for (size_t i = m_Index; i-- > 0;)
        if (m_Tree->GetNode(i).m_Depth == depth - 1)
            return TypeTreeIterator(m_Tree, i);
    return {};
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_TypeOffset);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_NameOffset);
}

int32_t TypeTreeIterator::ByteOffset() const
{
    return m_Tree->GetByteOffset(m_Index);
}

// Matches the text up to the first dot against the children and hands the rest of the path to the
// matching child.
TypeTreeIterator TypeTreeIterator::FindChildByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return {};
    const char* dot = std::strchr(path, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = Children(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        // Equal over the segment's length and ending there: "pos" does not match a child named
        // "position".
        if (std::strncmp(name, path, length) != 0 || name[length] != 0)
            continue;
        if (dot == nullptr)
            return child;
        // A child that matches but lacks the rest of the path does not end the search; a later
        // sibling of the same name is tried too.
        const TypeTreeIterator found = child.FindChildByPath(dot + 1);
        if (!found.IsNull())
            return found;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// TypeTree

TypeTreeNode TypeTree::MakeDefaultNode(uint8_t depth)
{
    // Version 1, with byte size and index at -1. Both name offsets are 0, which GetString answers
    // with "" while the tree's own buffer is empty.
    return TypeTreeNode{1, depth, 0, 0, 0, -1, -1, 0};
}

TypeTree::TypeTree(MemoryLabel label)
    : m_Label(label), m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    Reset();
}

// Leaves a single default root, so Root and AddChildNode(0) work at once on a new tree. The byte
// offsets are kept parallel to the nodes.
void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeDefaultNode(0));
    m_ByteOffsets.push_back(-1);
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    // Assigning an array from its own range would read what it is overwriting, so a self-copy
    // stops here. The label is not copied: the target keeps its own.
    if (&other == this)
        return;
    m_Nodes.assign(other.m_Nodes.begin(), other.m_Nodes.end());
    m_StringBuffer.assign(other.m_StringBuffer.begin(), other.m_StringBuffer.end());
    m_ByteOffsets.assign(other.m_ByteOffsets.begin(), other.m_ByteOffsets.end());
}

size_t TypeTree::AddChildNode(size_t parent)
{
    // Taken as a value before push_back, which may move the array that holds the parent.
    const uint8_t depth = static_cast<uint8_t>(m_Nodes[parent].m_Depth + 1);
    m_Nodes.push_back(MakeDefaultNode(depth));
    m_ByteOffsets.push_back(-1);
    return m_Nodes.size() - 1;
}

// Does not look for an equal string in the tree's own buffer, so the cost does not grow with the
// number of strings there, at the price of duplicates.
uint32_t TypeTree::AddString(const char* text)
{
    if (const char* common = CommonStringTable::Find(text))
        return kCommonStringOffsetBit | static_cast<uint32_t>(common - GetCommonStringsBegin());
    const size_t size = m_StringBuffer.size();
    // Counts the NUL: adding an uncommon "abc" to a buffer of 10 bytes answers 10 and leaves 14.
    const size_t length = std::strlen(text) + 1;
    m_StringBuffer.resize_uninitialized(size + length);
    std::memcpy(m_StringBuffer.data() + size, text, length);
    return static_cast<uint32_t>(size);
}

uint32_t TypeTree::FindOrAddString(const char* text)
{
    if (const char* common = CommonStringTable::Find(text))
        return kCommonStringOffsetBit | static_cast<uint32_t>(common - GetCommonStringsBegin());
    const size_t size = m_StringBuffer.size();
    // Hops from string start to string start. If the buffer holds "ab" and "cd", "cd" is found at
    // 3, but "b" is no match inside "ab" and is appended at 6.
    for (size_t offset = 0; offset < size;)
    {
        const char* existing = m_StringBuffer.data() + offset;
        if (std::strcmp(existing, text) == 0)
            return static_cast<uint32_t>(offset);
        offset += std::strlen(existing) + 1;
    }
    const size_t length = std::strlen(text) + 1;
    m_StringBuffer.resize_uninitialized(size + length);
    std::memcpy(m_StringBuffer.data() + size, text, length);
    return static_cast<uint32_t>(size);
}

const char* TypeTree::GetString(uint32_t offset) const
{
    // The top bit picks the buffer and the rest is checked against that buffer's size. An offset
    // into the middle of a string is accepted and answers its tail.
    if (offset & kCommonStringOffsetBit)
    {
        const uint32_t common = offset & ~kCommonStringOffsetBit;
        return common < kCommonStringsBufferSize ? GetCommonStringsBegin() + common : "";
    }
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

void TypeTree::SetByteOffset(size_t index, int32_t offset)
{
    // An index beyond the array grows it, and the entries in between get -1, the value for no
    // known offset.
    if (index >= m_ByteOffsets.size())
        m_ByteOffsets.resize_initialized(index + 1, -1);
    m_ByteOffsets[index] = offset;
}

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    // Version 11 is thus read in the legacy form, although 10 before it uses the blob.
    if (formatVersion > 11 || formatVersion == 10)
        return ReadBlob(cursor, end, swap);
    return ReadLegacy(cursor, end, formatVersion, swap);
}

// The blob is a node count, a string size, the nodes and then the string bytes. Two nodes and 10
// string bytes take 8 + 48 + 10 = 66 bytes.
bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    if (cursor == nullptr || end < cursor || end - cursor < 8)
        return false;
    uint32_t count = 0;
    uint32_t stringSize = 0;
    std::memcpy(&count, cursor, 4);
    std::memcpy(&stringSize, cursor + 4, 4);
    if (swap)
    {
        count = __builtin_bswap32(count);
        stringSize = __builtin_bswap32(stringSize);
    }
    // Added up in 64 bits, where even the largest count times 24 cannot wrap, and compared before
    // anything is allocated, so the arrays are never sized beyond what the input holds.
    const uint64_t needed = 8 + uint64_t(sizeof(TypeTreeNode)) * count + stringSize;
    if (static_cast<uint64_t>(end - cursor) < needed)
        return false;

    TypeTree read(m_Label);
    read.m_Nodes.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(read.m_Nodes.data(), cursor + 8, sizeof(TypeTreeNode) * count);
    read.m_StringBuffer.resize_uninitialized(stringSize);
    if (stringSize != 0)
        std::memcpy(read.m_StringBuffer.data(), cursor + 8 + sizeof(TypeTreeNode) * count, stringSize);
    read.m_ByteOffsets.clear();
    // The blob stores no byte offsets, so each node starts with -1.
    read.m_ByteOffsets.resize_initialized(count, -1);
    // Depth and is-array are single bytes and need no swapping.
    if (swap)
        for (TypeTreeNode& node : read.m_Nodes)
        {
            node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
            node.m_TypeOffset = __builtin_bswap32(node.m_TypeOffset);
            node.m_NameOffset = __builtin_bswap32(node.m_NameOffset);
            node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
            node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
            node.m_MetaFlags = __builtin_bswap32(node.m_MetaFlags);
        }
    // Must come after the swapping, since it compares the offsets as native numbers. It also
    // refuses a count of 0, which passes the length test but leaves no root.
    if (!read.IsWalkable())
    {
        LogInvalidHeader();
        return false;
    }
    m_Nodes.swap(read.m_Nodes);
    m_StringBuffer.swap(read.m_StringBuffer);
    m_ByteOffsets.swap(read.m_ByteOffsets);
    cursor += needed;
    return true;
}

// One root at depth 0, every later node one level at most below its predecessor, and every
// name inside a buffer that ends in a NUL: what the iterators and GetString rely on.
bool TypeTree::IsWalkable() const
{
    if (m_Nodes.empty() || m_Nodes[0].m_Depth != 0)
        return false;
    // An empty buffer is allowed: each name must then come from the common strings, because
    // validOffset refuses any other offset.
    if (!m_StringBuffer.empty() && m_StringBuffer.back() != 0)
        return false;
    auto validOffset = [this](uint32_t offset)
    {
        if (offset & kCommonStringOffsetBit)
            return (offset & ~kCommonStringOffsetBit) < kCommonStringsBufferSize;
        return offset < m_StringBuffer.size();
    };
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        // A second node of depth 0 would be another root, and a jump such as 0, 2 would leave a
        // node that Children cannot reach. Going up by any number of levels is fine as long as it
        // stays above 0.
        if (i != 0 && (node.m_Depth == 0 || node.m_Depth > m_Nodes[i - 1].m_Depth + 1))
            return false;
        if (!validOffset(node.m_TypeOffset) || !validOffset(node.m_NameOffset))
            return false;
    }
    return true;
}

bool TypeTree::ReadLegacy(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    if (cursor == nullptr || end < cursor)
        return false;
    TypeTree read(m_Label);
    // A working copy, so the caller's cursor moves only once the whole tree has been read.
    const uint8_t* position = cursor;
    // The byte order is chosen once here and is then a template argument all the way down.
    // IsWalkable is not needed, because AddChildNode and AddString keep its rules while the tree
    // grows.
    const bool ok = swap ? read.ReadLegacyNodeSwapped(0, position, end, formatVersion, 1)
                         : read.ReadLegacyNode(0, position, end, formatVersion, 1);
    if (!ok)
        return false;
    m_Nodes.swap(read.m_Nodes);
    m_StringBuffer.swap(read.m_StringBuffer);
    m_ByteOffsets.swap(read.m_ByteOffsets);
    cursor = position;
    return true;
}

bool TypeTree::ReadLegacyNode(size_t node, const uint8_t*& cursor, const uint8_t* end, int formatVersion,
                              int level)
{
    return ReadLegacyNodeOf<false>(node, cursor, end, formatVersion, level);
}

bool TypeTree::ReadLegacyNodeSwapped(size_t node, const uint8_t*& cursor, const uint8_t* end,
                                     int formatVersion, int level)
{
    return ReadLegacyNodeOf<true>(node, cursor, end, formatVersion, level);
}

// Fills a node the caller has already appended, then reads its children through itself. A record
// is two NUL-terminated texts and a run of 32-bit words: six words as a rule, seven in version 2,
// and four in version 3.
template <bool kSwap>
bool TypeTree::ReadLegacyNodeOf(size_t node, const uint8_t*& cursor, const uint8_t* end, int formatVersion,
                                int level)
{
    if (level > kMaxLegacyNesting)
    {
        LogInvalidHeader();
        return false;
    }
    const char* type = nullptr;
    const char* name = nullptr;
    if (!ReadCString(cursor, end, type))
        return false;
    // Appended without looking for an equal string: a search per node makes reading quadratic
    // in the tree's size, and a stored tree's size is the file's choice.
    const uint32_t typeOffset = MapLegacyIntegerTypeName(AddString(type));
    if (!ReadCString(cursor, end, name))
        return false;
    const uint32_t nameOffset = AddString(name);

    // Index and meta flags keep these defaults in version 3, which does not store them; 0xFFFFFFFF
    // becomes the index -1.
    uint32_t byteSize = 0, index = 0xFFFFFFFFu, isArray = 0, version = 1, metaFlags = 0, childCount = 0;
    uint32_t skipped = 0;
    if (!ReadWord<kSwap>(cursor, end, byteSize))
        return false;
    // Version 2 has one more word after the byte size. It is read only to move the cursor past it.
    if (formatVersion == 2 && !ReadWord<kSwap>(cursor, end, skipped))
        return false;
    if (formatVersion != 3 && !ReadWord<kSwap>(cursor, end, index))
        return false;
    if (!ReadWord<kSwap>(cursor, end, isArray) || !ReadWord<kSwap>(cursor, end, version))
        return false;
    if (formatVersion != 3 && !ReadWord<kSwap>(cursor, end, metaFlags))
        return false;
    if (!ReadWord<kSwap>(cursor, end, childCount))
        return false;

    // This reference must not be used once the loop below runs, since AddChildNode may move the
    // node array.
    TypeTreeNode& out = m_Nodes[node];
    out.m_TypeOffset = typeOffset;
    out.m_NameOffset = nameOffset;
    out.m_ByteSize = static_cast<int32_t>(byteSize);
    out.m_Index = static_cast<int32_t>(index);
    out.m_IsArray = static_cast<uint8_t>(isArray & 0xFF);
    out.m_Version = static_cast<int16_t>(version & 0xFFFF);
    out.m_MetaFlags = metaFlags;

    if (childCount > kMaxLegacyChildCount)
    {
        LogInvalidHeader();
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i)
    {
        // Each child is appended just before it is read, so its whole subtree lands ahead of the
        // next sibling. Appending all children first would break the depth-first order.
        const size_t child = AddChildNode(node);
        if (!ReadLegacyNodeOf<kSwap>(child, cursor, end, formatVersion, level + 1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

uint32_t MapLegacyIntegerTypeName(uint32_t typeOffset)
{
    // Comparing offsets is enough, because AddString answers the common-strings offset for any
    // text found there. Bit 31 with 807 becomes bit 31 with 222, and 914 becomes 934.
    if (typeOffset == (kCommonStringOffsetBit | kSInt32Offset))
        return kCommonStringOffsetBit | kIntOffset;
    if (typeOffset == (kCommonStringOffsetBit | kUInt32Offset))
        return kCommonStringOffsetBit | kUnsignedIntOffset;
    return typeOffset;
}

bool StringEqualsCommonAware(const char* a, const char* b)
{
    if (a == b)
        return true;
    // Different pointers into the common buffer count as different texts, which relies on each
    // text standing there once. A text in a tree's own buffer can still equal a common one, so
    // mixed pairs go on to strcmp.
    if (IsInCommonStrings(a) && IsInCommonStrings(b))
        return false;
    return std::strcmp(a, b) == 0;
}

bool IsTypeTreeEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    // Both iterators must be non-null, as GetNode follows their tree pointers.
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    // The XOR leaves the bits that differ, and the mask keeps the align bit: 0x4001 and 0x4000
    // count as equal, 0x4000 and 0 do not.
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
        ((na.m_MetaFlags ^ nb.m_MetaFlags) & kMetaFlagAlignBytes) != 0)
        return false;
    if (!StringEqualsCommonAware(a.Name(), b.Name()) || !StringEqualsCommonAware(a.Type(), b.Type()))
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    for (; !ca.IsNull() && !cb.IsNull(); ca = ca.Next(), cb = cb.Next())
        if (!IsTypeTreeEqual(ca, cb))
            return false;
    // The loop stops when either list runs out, so two children against three are found unequal
    // here.
    return ca.IsNull() && cb.IsNull();
}

bool IsTypeTreeEqual(const TypeTree& a, const TypeTree& b)
{
    // Root is index 0, which exists in each tree: Reset creates it, and a blob without nodes is
    // refused.
    return IsTypeTreeEqual(a.Root(), b.Root());
}
