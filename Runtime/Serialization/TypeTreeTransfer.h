#pragma once
// Generates the TypeTree of a live class by running its Transfer: every field visit becomes a
// node (name, type name, byte size, version, meta flags, number), children after their parent.
// Byte sizes add up from the children and turn -1 as soon as one part is variable. When the
// object's address range is given, each field whose address lies inside it gets its byte
// offset; a second range (the managed object of a script component) gives offsets with bit 31
// set. Nothing is read or written: the values of the fields are never looked at.
//
// The target tree is not owned and should be fresh (one root node). One thread.
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTypeNames.h"

#include <cstddef>
#include <cstdint>

class TypeTreeTransfer;

// Shared routine of every string field: a "string" node whose "Array" child (meta 0x1) holds
// "size" ("int") and "data" ("char"); with align, the "Array" child carries the align flag.
void TransferString_TypeTree(TypeTreeTransfer& transfer, const char* name, const void* data,
                             uint32_t metaFlags, bool align);

class TypeTreeTransfer final : public TransferBase
{
public:
    TypeTreeTransfer(TypeTree& tree, uint32_t flags, const void* object = nullptr, size_t objectSize = 0);

    // The managed object of a script component; null and 0 when there is none.
    void SetScriptInstanceRegion(const void* data, size_t size);

    void BeginTransfer(const char* name, const char* typeName, const void* data, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeData, uint32_t metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    // Marks the last child of the current node "align after" and the current node "a descendant
    // aligns"; nothing when the current node has no child.
    void Align();

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    // An array under another container type name than "vector" (a "set" of ints).
    template <typename T>
    void TransferArray(T& data, const char* name, const char* containerTypeName,
                       uint32_t metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(const char* name);
    void TransferStreamingInfo(const char* name);

    // The node being built; null before the root is begun and after it is closed.
    TypeTreeIterator GetCurrentNode() const;
    TypeTree& GetTypeTree() { return *m_Tree; }

private:
    static constexpr size_t kNoNode = static_cast<size_t>(-1);

    TypeTreeNode& Current() { return m_Tree->GetNode(m_Current); }
    template <typename T>
    void TransferScalar(const T& data, const char* name, uint32_t metaFlags)
    {
        BeginTransfer(name, SerializeTraits::ScalarTypeString<T>(), &data, metaFlags);
        Current().m_ByteSize = static_cast<int32_t>(sizeof(T));
        EndTransfer();
    }

    TypeTree* m_Tree;
    size_t m_Current = kNoNode;
    uintptr_t m_ObjectBase;
    size_t m_ObjectSize;
    uintptr_t m_ScriptBase = 0;
    size_t m_ScriptSize = 0;
    int32_t m_NextIndex = 0;
};

template <typename T>
void TypeTreeTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    // Alignment is recorded the way Align records it, on this node and its parent, so that the
    // flag is not inherited by the field's own children.
    const bool align = (metaFlags & kMetaFlagAlignBytes) != 0;
    metaFlags &= ~static_cast<uint32_t>(kMetaFlagAlignBytes);
    if constexpr (SerializeTraits::kIsScalar<T>)
        TransferScalar(data, name, metaFlags);
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
    {
        using Names = SerializeTraits::Record32Names<T>;
        BeginTransfer(name, Names::kType, &data, metaFlags);
        const float* values = reinterpret_cast<const float*>(&data);
        for (int i = 0; i < SerializeTraits::k32BitFieldCount<T>; ++i)
            TransferScalar(values[i], Names::kFields[i], kNoTransferMetaFlags);
        EndTransfer();
    }
    else if constexpr (SerializeTraits::kIsString<T>)
    {
        TransferString_TypeTree(*this, name, &data, metaFlags, align);
        return;
    }
    else if constexpr (SerializeTraits::kIsArray<T>)
        TransferArray(data, name, SerializeTraits::kArrayContainerTypeName, metaFlags);
    else if constexpr (SerializeTraits::kIsPPtr<T>)
    {
        const core::string type = SerializeTraits::PPtrTypeString<T>();
        BeginTransfer(name, type.c_str(), &data, metaFlags);
        data.Transfer(*this);
        EndTransfer();
    }
    else
    {
        BeginTransfer(name, T::GetTypeString(), &data, metaFlags);
        data.Transfer(*this);
        EndTransfer();
    }
    if (align)
        Align();
}

template <typename T>
void TypeTreeTransfer::TransferArray(T& data, const char* name, const char* containerTypeName, uint32_t metaFlags)
{
    using E = typename SerializeTraits::ArrayElement<T>::type;
    const bool align = (metaFlags & kMetaFlagAlignBytes) != 0;
    metaFlags &= ~static_cast<uint32_t>(kMetaFlagAlignBytes);
    BeginTransfer(name, containerTypeName, &data, metaFlags);
    BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
    E element{};
    Transfer(element, "data");
    EndArrayTransfer();
    EndTransfer();
    if (align)
        Align();
}
