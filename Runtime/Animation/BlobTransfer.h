#pragma once
// Transfers of the records that live in a ClipBlockAllocator: blob arrays (a count and an
// OffsetPtr to the elements), single OffsetPtr targets and staticvectors (fixed arrays stored
// with a count). Readers allocate from the allocator the caller put into the transfer's user
// data; a count the remaining bytes cannot back, or an allocation the reserved block cannot
// hold, marks the allocator failed and the elements are not kept.
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <new>
#include <type_traits>

// Meta flag of the nodes of SIMD records (float3, float4).
inline constexpr uint32_t kMetaFlagSimdRecord = 0x200000;

namespace blob_transfer_detail
{
template <typename TransferFunction>
inline constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;
template <typename TransferFunction>
inline constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
template <typename TransferFunction>
inline constexpr bool kIsStreamRead = std::is_same_v<TransferFunction, StreamReadTransfer> ||
                                      std::is_same_v<TransferFunction, SwappedStreamReadTransfer>;

template <typename T>
const char* ElementTypeName()
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        return SerializeTraits::ScalarTypeString<T>();
    else
        return T::GetTypeString();
}

// The fewest stored bytes of one element, for checking a count against the bytes left.
template <typename T>
constexpr size_t StoredBytesAtLeast()
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        return sizeof(T);
    else
        return T::kStoredBytesAtLeast;
}

template <typename TransferFunction>
ClipBlockAllocator* AllocatorOf(TransferFunction& transfer)
{
    return static_cast<ClipBlockAllocator*>(transfer.GetUserData());
}

// count default elements in the transfer's allocator, or null (allocator marked failed).
template <typename T, typename TransferFunction>
T* AllocateElements(TransferFunction& transfer, uint32_t count)
{
    ClipBlockAllocator* allocator = AllocatorOf(transfer);
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(sizeof(T) * static_cast<size_t>(count), alignof(T) < 4 ? 4 : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// The stored count of a stream reader, or 0 with the allocator failed when the bytes left
// cannot hold that many elements.
template <typename T, typename TransferFunction>
uint32_t ReadStreamCount(TransferFunction& transfer)
{
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    const uint64_t bytes = static_cast<uint64_t>(count) * StoredBytesAtLeast<T>();
    if (bytes > transfer.GetCachedReader().GetRemainingBytes())
    {
        if (ClipBlockAllocator* allocator = AllocatorOf(transfer))
            allocator->Fail("a count is larger than the bytes left");
        transfer.GetCachedReader().Skip(transfer.GetCachedReader().GetRemainingBytes());
        return 0;
    }
    return count;
}
// The type tree of an array: an "Array" child with "size" and one "data" element.
template <typename T>
void ArrayTypeTree(TypeTreeTransfer& transfer, const void* sizeData)
{
    transfer.BeginArrayTransfer("Array", "Array", sizeData, kNoTransferMetaFlags);
    T element{};
    transfer.Transfer(element, "data");
    transfer.EndArrayTransfer();
}

// Reads count stored elements into elements (inside an array transfer the caller began).
template <typename T>
void SafeReadElements(SafeReadTransfer& transfer, T* elements, uint32_t count)
{
    if (count == 0 || elements == nullptr ||
        transfer.BeginTransfer("data", ElementTypeName<T>(), nullptr, false) == SafeReadTransfer::kFieldAbsent)
        return;
    transfer.EndTransfer();
    transfer.ResetArrayPosition();
    for (uint32_t i = 0; i < count; ++i)
        transfer.Transfer(elements[i], "data");
}
} // namespace blob_transfer_detail

// A count and an OffsetPtr to count elements in the same block; null for count 0.
template <typename T>
struct BlobArray
{
    uint32_t count = 0;
    OffsetPtr<T> data;

    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    T* begin() const { return data.Get(); }
    T* end() const { return data.Get() + (data.IsNull() ? 0 : count); }
    T& operator[](size_t index) const { return data.Get()[index]; }
    uint32_t size() const { return count; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace blob_transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
            ArrayTypeTree<T>(transfer, &count);
        else if constexpr (TransferFunction::IsWriting())
        {
            transfer.TransferBasicData(count);
            for (uint32_t i = 0; i < count; ++i)
                transfer.Transfer(data.Get()[i], "data");
        }
        else if constexpr (kIsStreamRead<TransferFunction>)
        {
            const uint32_t stored = ReadStreamCount<T>(transfer);
            T* elements = Assign(transfer, stored);
            for (uint32_t i = 0; i < stored; ++i)
            {
                if (elements != nullptr)
                    transfer.Transfer(elements[i], "data");
                else
                {
                    // Read past and dropped: the clip is refused, the stream stays in step.
                    T scratch{};
                    transfer.Transfer(scratch, "data");
                }
            }
        }
        else if constexpr (kIsSafeRead<TransferFunction>)
        {
            int32_t stored = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", stored))
                return;
            T* elements = Assign(transfer, static_cast<uint32_t>(stored));
            SafeReadElements(transfer, elements, count);
            transfer.EndArrayTransfer();
        }
    }

private:
    // The elements read into, or null when there are none or they were refused.
    template <typename TransferFunction>
    T* Assign(TransferFunction& transfer, uint32_t stored)
    {
        count = 0;
        data.Set(nullptr);
        if (stored == 0)
            return nullptr;
        T* elements = blob_transfer_detail::AllocateElements<T>(transfer, stored);
        if (elements == nullptr || !blob_transfer_detail::AllocatorOf(transfer)->SetOffset(data, elements))
            return nullptr;
        count = stored;
        return elements;
    }
};

// The transfer view of a single OffsetPtr: stored as its target's fields under a node
// "OffsetPtr" with one child "data". A null pointer gets a zero-filled target first.
template <typename T>
struct OffsetPtrField
{
    OffsetPtr<T>& ptr;

    static const char* GetTypeString() { return "OffsetPtr"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace blob_transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            T target{};
            transfer.Transfer(target, "data");
        }
        else
        {
            if (ptr.IsNull())
            {
                T* target = AllocateElements<T>(transfer, 1);
                if (target == nullptr || !AllocatorOf(transfer)->SetOffset(ptr, target))
                {
                    // Refused: read past into a scratch target to keep the stream in step.
                    T scratch{};
                    transfer.Transfer(scratch, "data");
                    return;
                }
            }
            transfer.Transfer(*ptr.Get(), "data");
        }
    }
};

// N elements kept in the record; the stored count is not kept.
template <typename T, int N>
struct staticvector
{
    T data[N]{};

    static const char* GetTypeString() { return "staticvector"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    T& operator[](size_t index) { return data[index]; }
    const T& operator[](size_t index) const { return data[index]; }
    static constexpr int size() { return N; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace blob_transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
            ArrayTypeTree<T>(transfer, nullptr);
        else if constexpr (TransferFunction::IsWriting())
        {
            const uint32_t count = N;
            transfer.TransferBasicData(count);
            for (int i = 0; i < N; ++i)
                transfer.Transfer(data[i], "data");
        }
        else if constexpr (kIsStreamRead<TransferFunction>)
        {
            const uint32_t stored = ReadStreamCount<T>(transfer);
            for (uint32_t i = 0; i < stored; ++i)
            {
                if (i < static_cast<uint32_t>(N))
                    transfer.Transfer(data[i], "data");
                else
                {
                    // A damaged count above the capacity: the surplus is read past.
                    T scratch{};
                    transfer.Transfer(scratch, "data");
                }
            }
        }
        else if constexpr (kIsSafeRead<TransferFunction>)
        {
            int32_t stored = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", stored))
                return;
            // The surplus of a count above the capacity is left unread.
            const int32_t kept = stored < N ? stored : N;
            SafeReadElements(transfer, data, static_cast<uint32_t>(kept > 0 ? kept : 0));
            transfer.EndArrayTransfer();
        }
    }
};
