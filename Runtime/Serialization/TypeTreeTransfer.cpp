/*
 * Builds a type tree from the nested begin and end calls made while a value is transferred.
 * m_Current is the open node: BeginTransfer adds a child below it and steps in, and EndTransfer
 * folds the closed node's size and align mark into the parent and steps out. Each begin therefore
 * needs its end, or the parent's size stays incomplete.
 */
#include "Runtime/Serialization/TypeTreeTransfer.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& tree, uint32_t flags, const void* object, size_t objectSize)
    : TransferBase(flags, tree.GetMemoryLabel()), m_Tree(&tree),
      m_ObjectBase(reinterpret_cast<uintptr_t>(object)), m_ObjectSize(object != nullptr ? objectSize : 0)
{
}

void TypeTreeTransfer::SetScriptInstanceRegion(const void* data, size_t size)
{
    // Has an effect only when an object was given too, since BeginTransfer skips all offsets
    // otherwise. A null region gets size 0 and matches no address.
    m_ScriptBase = reinterpret_cast<uintptr_t>(data);
    m_ScriptSize = data != nullptr ? size : 0;
}

TypeTreeIterator TypeTreeTransfer::GetCurrentNode() const
{
    return m_Current == kNoNode ? TypeTreeIterator() : TypeTreeIterator(m_Tree, m_Current);
}

void TypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, const void* data,
                                     uint32_t metaFlags)
{
    // With no node open, the call describes node 0, the root that the tree already has.
    size_t node = 0;
    if (m_Current != kNoNode)
    {
        const uint32_t parentFlags = Current().m_MetaFlags;
        node = m_Tree->AddChildNode(m_Current);
        // Flags pass down from the parent, except the one that speaks of a node's own children, as
        // this node has none yet.
        m_Tree->GetNode(node).m_MetaFlags =
            (metaFlags | parentFlags) & ~static_cast<uint32_t>(kMetaFlagAnyChildAligns);
    }
    else
        m_Tree->GetNode(0).m_MetaFlags = metaFlags;

    const uint32_t typeOffset = m_Tree->FindOrAddString(typeName);
    const uint32_t nameOffset = m_Tree->FindOrAddString(name);
    TypeTreeNode& out = m_Tree->GetNode(node);
    out.m_TypeOffset = typeOffset;
    out.m_NameOffset = nameOffset;
    out.m_ByteSize = 0;
    if ((out.m_MetaFlags & kMetaFlagUnnumbered) && (m_Flags & kIgnoreUnnumberedNodes))
        out.m_Index = -1;
    else
        out.m_Index = m_NextIndex++;

    if (m_ObjectBase != 0 && data != nullptr)
    {
        // The subtraction is unsigned: an address below the base wraps to a huge value, so one
        // comparison checks both ends of a region.
        const uintptr_t address = reinterpret_cast<uintptr_t>(data);
        // Offsets are 31-bit: bit 31 names the script instance.
        if (address - m_ObjectBase < m_ObjectSize && address - m_ObjectBase < kCommonStringOffsetBit)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(address - m_ObjectBase));
        else if (address - m_ScriptBase < m_ScriptSize && address - m_ScriptBase < kCommonStringOffsetBit)
            m_Tree->SetByteOffset(node, static_cast<int32_t>((address - m_ScriptBase) | 0x80000000u));
    }
    m_Current = node;
}

void TypeTreeTransfer::EndTransfer()
{
    if (m_Current == kNoNode)
        return;
    const TypeTreeIterator parent = TypeTreeIterator(m_Tree, m_Current).Parent();
    if (parent.IsNull())
    {
        m_Current = kNoNode;
        return;
    }
    const TypeTreeNode closed = Current();
    m_Current = parent.GetIndex();
    TypeTreeNode& father = Current();
    // Sizes add up until one is -1, which then sticks: 4, then a string, then 8 gives -1.
    if (closed.m_ByteSize != -1 && father.m_ByteSize != -1)
        father.m_ByteSize += closed.m_ByteSize;
    else
        father.m_ByteSize = -1;
    if (closed.m_MetaFlags & kMetaFlagAnyChildAligns)
        father.m_MetaFlags |= kMetaFlagAnyChildAligns;
}

void TypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeData,
                                          uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    // The array node stays open after this method, so the caller adds the element node and then
    // calls EndArrayTransfer.
    Current().m_IsArray = 1;
    BeginTransfer("size", "int", sizeData, kNoTransferMetaFlags);
    Current().m_ByteSize = static_cast<int32_t>(sizeof(int32_t));
    EndTransfer();
}

void TypeTreeTransfer::EndArrayTransfer()
{
    if (m_Current == kNoNode)
        return;
    // Without this, "size" and a 2-byte element would sum to 6 and look like a fixed size.
    Current().m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeTransfer::SetVersion(int version)
{
    if (m_Current != kNoNode)
        Current().m_Version = static_cast<int16_t>(version);
}

void TypeTreeTransfer::Align()
{
    if (m_Current == kNoNode)
        return;
    const TypeTreeIterator child = TypeTreeIterator(m_Tree, m_Current).Children();
    if (child.IsNull())
        return;
    // Marks the last child, not the open node, so that child must be added before the call.
    m_Tree->GetNode(child.Last().GetIndex()).m_MetaFlags |= kMetaFlagAlignBytes;
    Current().m_MetaFlags |= kMetaFlagAnyChildAligns;
}

void TypeTreeTransfer::TransferTypelessData(const char* name)
{
    BeginArrayTransfer(name, "TypelessData", nullptr, kNoTransferMetaFlags);
    const uint8_t element = 0;
    TransferScalar(element, "data", kNoTransferMetaFlags);
    EndArrayTransfer();
    // Follows the end of the array, so the array is now the last child of the enclosing node.
    Align();
}

void TypeTreeTransfer::TransferStreamingInfo(const char* name)
{
    BeginTransfer(name, "StreamingInfo", nullptr, kNoTransferMetaFlags);
    const uint32_t word = 0;
    TransferScalar(word, "offset", kNoTransferMetaFlags);
    TransferScalar(word, "size", kNoTransferMetaFlags);
    TransferString_TypeTree(*this, "path", nullptr, kNoTransferMetaFlags, true);
    EndTransfer();
}

void TransferString_TypeTree(TypeTreeTransfer& transfer, const char* name, const void* data,
                             uint32_t metaFlags, bool align)
{
    transfer.BeginTransfer(name, SerializeTraits::kStringTypeName, data, metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kMetaFlagHideInEditor);
    char element = 0;
    transfer.Transfer(element, "data");
    transfer.EndArrayTransfer();
    // Placed between the two ends, so the flag lands on "Array" and not on the string.
    if (align)
        transfer.Align();
    transfer.EndTransfer();
}
