/*
 * Walks the stored type tree in step with the fields the code visits, using one stack of open
 * fields and one of open arrays. BeginTransfer finds the stored child, adds up the sizes of the
 * siblings before it with SkipNode to get its byte position, and pushes a record that EndTransfer
 * pops. Sizes that vary are worked out from counts in the data, so a mere lookup can move the
 * stream cursor; reads of a field's value therefore place the cursor first.
 */
#include "Runtime/Serialization/SafeReadTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialization/ConversionRegistry.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cstring>

namespace
{
constexpr size_t kReservedStackRecords = 64;

size_t RoundUpTo4(size_t position)
{
    // Rounds the absolute stream position, not the offset within the object: 109 becomes 112, and
    // 112 stays.
    return (position + 3) & ~static_cast<size_t>(3);
}

// A lower bound of the bytes one stored instance of the node takes (at least 1), from the node
// and its direct children only, so the bound costs no deeper walk per array read.
uint64_t MinimumStoredSize(const TypeTreeIterator& node)
{
    const TypeTreeNode& stored = node.GetNode();
    if (stored.m_ByteSize >= 0)
        return stored.m_ByteSize > 1 ? static_cast<uint64_t>(stored.m_ByteSize) : 1;
    // An array may be empty, so only its 4-byte count is certain.
    if (stored.m_IsArray)
        return 4;
    // A child of variable size that is not itself an array adds nothing, which keeps the sum a
    // lower bound: an int, a string and a float give 4 + 0 + 4 = 8.
    uint64_t size = 0;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeNode& field = child.GetNode();
        if (field.m_ByteSize > 0)
            size += static_cast<uint64_t>(field.m_ByteSize);
        else if (field.m_IsArray)
            size += 4;
    }
    return size > 1 ? size : 1;
}
} // namespace

SafeReadTransfer::SafeReadTransfer() : m_StackInfo(kMemTempAlloc), m_PositionInArray(kMemTempAlloc)
{
    m_StackInfo.reserve(kReservedStackRecords);
    m_PositionInArray.reserve(kReservedStackRecords);
}

SafeReadTransfer::~SafeReadTransfer() = default;

CachedStreamReader& SafeReadTransfer::Init(const TypeTreeIterator& storedRoot, size_t basePosition,
                                           size_t size, uint32_t flags, MemoryLabel label)
{
    m_Flags = flags;
    m_MemLabel = label;
    m_BasePosition = basePosition;
    m_BaseSize = size;
    m_OldBaseType = storedRoot;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    // The cached top pointers would otherwise still point at records of the previous read. The
    // script registry set by the caller is left in place.
    RefreshTops();
    m_DidReadLastField = false;
    return m_Cache;
}

// Both stacks may reallocate as they grow, so the raw pointers to their tops must be taken again
// after each push or pop.
void SafeReadTransfer::RefreshTops()
{
    m_CurrentStackInfo = m_StackInfo.empty() ? nullptr : &m_StackInfo.back();
    m_CurrentArrayPosition = m_PositionInArray.empty() ? nullptr : &m_PositionInArray.back().arrayPosition;
}

void SafeReadTransfer::PushField(const TypeTreeIterator& node, const char* typeName, size_t position)
{
    // The version starts at 1 until SetVersion is called, and the child search starts at the first
    // child. The type name is kept by pointer, so the caller's string must last until the matching
    // EndTransfer.
    m_StackInfo.push_back(StackedInfo{node, typeName, position, 1, position, node.Children()});
    RefreshTops();
}

bool SafeReadTransfer::MatchesName(const TypeTreeIterator& child, const char* name) const
{
    return StringEqualsCommonAware(child.Name(), name);
}

bool SafeReadTransfer::MatchesFormerName(const TypeTreeIterator& child, const char* name,
                                         const char* typeName) const
{
    const char* stored = child.Name();
    if (m_ScriptRenamedFields != nullptr && m_ScriptRenamedFields->IsFormerName(typeName, name, stored))
        return true;
    const RenamedFieldRegistry* registry = GetRenamedFieldRegistry();
    return registry != nullptr && registry->IsFormerName(typeName, name, stored);
}

int SafeReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion,
                                    bool allowTypeMismatch)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastField = false;

    // The first field opened is the root. It is pushed even when its name differs, which is merely
    // logged, and its type is not compared.
    if (m_StackInfo.empty())
    {
        if (m_OldBaseType.IsNull())
            return kFieldAbsent;
        if (!StringEqualsCommonAware(m_OldBaseType.Name(), name))
            ErrorString("name != m_OldBaseType.Name ()");
        PushField(m_OldBaseType, typeName, m_BasePosition);
        return kFieldMatchesType;
    }

    StackedInfo& parent = *m_CurrentStackInfo;
    // The cache holds the child found last, not the one after it, so asking for the same name
    // again, as array elements do, matches at once. With a 4-byte child found at 100, a search for
    // its successor skips it and arrives at 104.
    TypeTreeIterator child = parent.cachedIterator;
    size_t position = parent.cachedBytePosition;
    while (!child.IsNull() && !MatchesName(child, name))
    {
        position = SkipNode(child, position);
        child = child.Next();
    }
    if (child.IsNull())
    {
        // Once more from the first child, accepting former names too.
        child = parent.type.Children();
        position = parent.bytePosition;
        while (!child.IsNull() && !MatchesName(child, name) &&
               !MatchesFormerName(child, name, parent.currentTypeName))
        {
            position = SkipNode(child, position);
            child = child.Next();
        }
        // The parent's cache has not been touched, so a field that is not stored does not disturb
        // the search for the next one.
        if (child.IsNull())
            return kFieldAbsent;
    }
    // Written before PushField, which may move the record that parent refers to. In an array this
    // is the start of element 0, as the element offset is added afterwards.
    parent.cachedIterator = child;
    parent.cachedBytePosition = position;

    const TypeTreeNode& node = child.GetNode();
    // The first child of an array is its count. Leaving it out matters for nested arrays: while an
    // inner count is read, the current array position still belongs to the outer array and must
    // not advance.
    if (parent.type.GetNode().m_IsArray && !(child == parent.type.Children()) &&
        m_CurrentArrayPosition != nullptr)
    {
        // The element node: move to the current element.
        const int32_t element = *m_CurrentArrayPosition;
        if (element > 0)
        {
            // Elements without alignment lie back to back: element 3 of 12 bytes each, with
            // element 0 at 204, starts at 240.
            if (IsFixedSize(node))
                position += static_cast<size_t>(element) * static_cast<size_t>(node.m_ByteSize);
            else
            {
                ArrayPositionInfo& array = m_PositionInArray.back();
                int32_t index = 0;
                // Going forward, the walk resumes at the last element located, so element 5 after
                // element 4 costs one skip. After a reset to an earlier element it starts over
                // from element 0.
                if (element >= array.cachedArrayPosition)
                {
                    index = array.cachedArrayPosition;
                    position = static_cast<size_t>(array.cachedBytePosition);
                }
                const size_t end = m_Cache.GetEndPosition();
                for (; index < element && position <= end; ++index)
                    position = SkipNode(child, position);
                array.cachedArrayPosition = element;
                array.cachedBytePosition = static_cast<int64_t>(position);
            }
        }
        else
        {
            ArrayPositionInfo& array = m_PositionInArray.back();
            array.cachedArrayPosition = 0;
            array.cachedBytePosition = static_cast<int64_t>(position);
        }
        // Opening an element consumes its number, even if nothing is read; a caller that merely
        // probes the first one has to call ResetArrayPosition.
        ++*m_CurrentArrayPosition;
    }

    PushField(child, typeName, position);

    // The field is already pushed here, so a mismatch needs its EndTransfer too. The conversion
    // stays null when the registry is missing or has none for this pair of types.
    if (!allowTypeMismatch && !StringEqualsCommonAware(child.Type(), typeName))
    {
        if (conversion != nullptr)
            if (const ConversionRegistry* registry = GetConversionRegistry())
                *conversion = registry->Find(child.Type(), typeName);
        return kFieldNeedsConversion;
    }
    return IsFixedSize(node) ? kFieldMatchesTypeFixedSize : kFieldMatchesType;
}

void SafeReadTransfer::EndTransfer()
{
    if (!m_StackInfo.empty())
        m_StackInfo.pop_back();
    RefreshTops();
    // BeginTransfer clears this flag and an absent field gets no EndTransfer, so it stays false
    // for fields that were not stored.
    m_DidReadLastField = true;
}

bool SafeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    // A stored type name that differs is accepted; only an absent field ends the call here.
    if (BeginTransfer(name, typeName, nullptr, false) == kFieldAbsent)
        return false;
    int32_t count = 0;
    TransferScalar(count, "size", "int");
    const TypeTreeIterator array = m_CurrentStackInfo->type;
    const TypeTreeIterator sizeNode = array.Children();
    const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
    // Every stored element takes at least one byte, and at least what its fixed parts take.
    uint64_t elementBytes = element.IsNull() ? 1 : MinimumStoredSize(element);
    const size_t dataPosition = m_CurrentStackInfo->bytePosition + 4;
    // The product is formed in 64 bits, so a large count cannot wrap past the test. A count of
    // 1000 with at least 12 bytes each needs 12000 bytes and is refused when 400 remain.
    if (count < 0 || static_cast<uint64_t>(count) * elementBytes > RemainingBytes(dataPosition))
    {
        // A count the data cannot back is corruption, not a request for memory.
        m_Cache.CheckRange(dataPosition, RemainingBytes(dataPosition) + 1);
        count = 0;
    }
    size = count;
    // Pushed after the count was read. INT32_MAX marks that no element has been located yet, as no
    // real index reaches it.
    m_PositionInArray.push_back(ArrayPositionInfo{0, -1, INT32_MAX});
    RefreshTops();
    return true;
}

void SafeReadTransfer::EndArrayTransfer()
{
    if (!m_PositionInArray.empty())
        m_PositionInArray.pop_back();
    RefreshTops();
    // Closes the array's own field as well, so callers do not add an EndTransfer for it.
    EndTransfer();
}

void SafeReadTransfer::SetVersion(int version)
{
    if (m_CurrentStackInfo != nullptr)
        m_CurrentStackInfo->version = version;
}

bool SafeReadTransfer::IsCurrentVersion() const
{
    // Compares the stored version with the one given to SetVersion, so that call must come first:
    // stored 2 against a declared 3 gives false.
    return m_CurrentStackInfo != nullptr &&
           m_CurrentStackInfo->type.GetNode().m_Version == m_CurrentStackInfo->version;
}

bool SafeReadTransfer::IsFileVersion(int version) const
{
    return m_CurrentStackInfo != nullptr && m_CurrentStackInfo->type.GetNode().m_Version == version;
}

bool SafeReadTransfer::IsFileVersionAtMost(int version) const
{
    return m_CurrentStackInfo != nullptr && m_CurrentStackInfo->type.GetNode().m_Version <= version;
}

void SafeReadTransfer::SetTypeNameOfCurrent(const char* typeName)
{
    if (m_CurrentStackInfo != nullptr)
        m_CurrentStackInfo->currentTypeName = typeName;
}

void SafeReadTransfer::ReadTypelessDataHeader(const char* name, uint32_t& size)
{
    int32_t count = 0;
    size = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
        return;
    // Must be taken before EndArrayTransfer, which pops the record it is read from. The cursor is
    // then placed explicitly.
    const size_t dataPosition = m_CurrentStackInfo->bytePosition + 4;
    EndArrayTransfer();
    size = static_cast<uint32_t>(count);
    m_Cache.SetPosition(dataPosition);
}

void SafeReadTransfer::ReadTypelessData(uint32_t size, void* buffer)
{
    if (size == 0)
        return;
    // Continues from wherever the cursor stands, so no other field may be read between the header
    // and this call.
    if (buffer != nullptr)
        m_Cache.ReadDirect(buffer, size);
    else
        m_Cache.Skip(size);
}

void SafeReadTransfer::ReadStoredBytes(void* out, size_t size)
{
    if (size == 0)
        return;
    m_Cache.SetPosition(GetCurrentFieldPosition());
    m_Cache.ReadDirect(out, size);
}

bool SafeReadTransfer::StoresFloatMembers(const TypeTreeIterator& record, int count)
{
    int members = 0;
    // The size of the record alone would not do, since three ints also take 12 bytes. A surplus
    // child fails inside the loop, a missing one at the final comparison; member names are not
    // compared.
    for (TypeTreeIterator child = record.Children(); !child.IsNull(); child = child.Next(), ++members)
        if (members == count || std::strcmp(child.Type(), "float") != 0 || child.GetNode().m_ByteSize != 4)
            return false;
    return members == count;
}

uint32_t SafeReadTransfer::ReadCount(size_t position)
{
    uint32_t count = 0;
    m_Cache.SetPosition(position);
    m_Cache.Read(&count, sizeof(count));
    if (m_Flags & kSwapEndianess)
        SwapEndianBytes(count);
    return count;
}

size_t SafeReadTransfer::SkipNode(const TypeTreeIterator& node, size_t position)
{
    const TypeTreeNode& stored = node.GetNode();
    // With an aligning descendant the padding depends on where the node starts, so the stored size
    // is not used and the children are walked instead.
    if (stored.m_ByteSize >= 0 && (stored.m_MetaFlags & kMetaFlagAnyChildAligns) == 0)
        position += static_cast<size_t>(stored.m_ByteSize);
    else if (stored.m_IsArray)
    {
        const uint32_t count = ReadCount(position);
        position += 4;
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (!element.IsNull() && count != 0)
        {
            if (IsFixedSize(element.GetNode()))
                position += static_cast<size_t>(count) * static_cast<size_t>(element.GetNode().m_ByteSize);
            else if (count > RemainingBytes(position))
                // More elements than bytes: corrupt; skipping them one by one would only read zeros.
                position = m_Cache.GetEndPosition() + 1;
            else
            {
                // A position past the end stops this loop and those of the callers, so damaged
                // nested counts do not keep the walk going.
                const size_t end = m_Cache.GetEndPosition();
                for (uint32_t i = 0; i < count && position <= end; ++i)
                {
                    const size_t next = SkipNode(element, position);
                    // An element's size depends only on where it starts: one that takes no bytes
                    // means all the rest take none either.
                    if (next == position)
                        break;
                    position = next;
                }
            }
        }
    }
    else
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            position = SkipNode(child, position);
    // Padding follows the node's data: a 5-byte array at 100 ends at 100 + 4 + 5 = 109, and the
    // next node starts at 112.
    if (stored.m_MetaFlags & kMetaFlagAlignBytes)
        position = RoundUpTo4(position);
    return position;
}

void TransferString_SafeRead(core::string& data, const char* name, SafeReadTransfer& transfer)
{
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    const int result = transfer.BeginTransfer(name, SerializeTraits::kStringTypeName, &conversion, false);
    if (result == SafeReadTransfer::kFieldAbsent)
        return;
    // The stored field is not a string: a registered conversion fills the value, otherwise it
    // stays as it was.
    if (result < 0)
    {
        if (conversion != nullptr)
            conversion(&data, transfer);
        transfer.EndTransfer();
        return;
    }
    int32_t length = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", length))
    {
        data.resize(static_cast<size_t>(length));
        if (length != 0)
        {
            // Opens element 0 to learn how the characters are stored. If they are single bytes,
            // the whole text is read in one block from that position.
            const int element = transfer.BeginTransfer("data", "char", nullptr, false);
            if (element == SafeReadTransfer::kFieldMatchesTypeFixedSize &&
                transfer.GetCurrentStoredNode().GetNode().m_ByteSize == 1)
            {
                transfer.ReadStoredBytes(data.data(), data.size());
                transfer.EndTransfer();
            }
            else if (element != SafeReadTransfer::kFieldAbsent)
            {
                // Closes the probe and restarts the numbering, so that the loop begins at element
                // 0 again and converts one character at a time.
                transfer.EndTransfer();
                transfer.ResetArrayPosition();
                for (char& c : data)
                    transfer.Transfer(c, "data");
            }
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}
