#pragma once
// The building blocks of every blob and the rules by which the six transfer classes describe,
// write and read them: blob arrays (a count, then an OffsetPtr to that many contiguous
// elements), single OffsetPtr fields (serialized as their target's fields), pointer arrays (a
// blob array of OffsetPtrs, each to its own target) and staticvectors (fixed arrays stored with
// a count). Every blob structure's Transfer visits its fields in order through TransferBlob,
// which picks the rule for the field's kind.
//
// Readers allocate from the RuntimeAllocator the blob's owner put into the transfer. Data is
// never trusted: a count the bytes left cannot back, or an allocation the allocator refuses,
// notes the failure (naming the field) on the allocator, nothing is kept and the stream is
// read on in step; the owner then refuses the blob. While a failure is noted nothing more is
// allocated, so a structure read into a scratch copy never points into the arena.
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Serialization/BlobWriter.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// Meta flag of the nodes of SIMD records and 2D vectors (float3, float4, Vector2f).
inline constexpr uint32_t kMetaFlagSimdRecord = 0x200000;

struct float3;
struct float4;

template <typename T>
struct BlobArray;

namespace blob_transfer_detail
{
template <typename T>
inline constexpr bool kIsBlobArray = false;
template <typename T>
inline constexpr bool kIsBlobArray<BlobArray<T>> = true;

template <typename TransferFunction>
inline constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;
template <typename TransferFunction>
inline constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
template <typename TransferFunction>
inline constexpr bool kIsRemap = std::is_same_v<TransferFunction, RemapTransfer>;
template <typename TransferFunction>
inline constexpr bool kIsPlainRead = std::is_same_v<TransferFunction, StreamReadTransfer>;
// The blob image writer and its size pass (compaction into one block).
template <typename TransferFunction>
inline constexpr bool kIsBlobLayout =
    std::is_same_v<TransferFunction, BlobWriter> || std::is_same_v<TransferFunction, BlobSize>;
template <typename TransferFunction>
inline constexpr bool kIsStreamRead = kIsPlainRead<TransferFunction> ||
                                      std::is_same_v<TransferFunction, SwappedStreamReadTransfer>;

template <typename T>
inline constexpr bool kIsSimdNode =
    std::is_same_v<T, float3> || std::is_same_v<T, float4> || std::is_same_v<T, Vector2f>;

// Structures of 32-bit fields only, stored in their memory order without padding, declare
// kStoredAsMemoryImage: the plain reader takes such a structure in one read.
template <typename T>
inline constexpr bool kIsMemoryImage = requires { T::kStoredAsMemoryImage; };

// Elements whose stored form is their memory image: read as one block by the plain reader.
template <typename T>
inline constexpr bool kIsBlockReadable = (SerializeTraits::kIsScalar<T> && (sizeof(T) == 4 || sizeof(T) == 1)) ||
                                         std::is_same_v<T, Vector2f> || std::is_same_v<T, float4> ||
                                         kIsMemoryImage<T>;

// Alignment of an element in blob memory: 1 for bools, 16 for vector math, else at least 4.
template <typename T>
constexpr size_t ElementAlignment()
{
    if constexpr (std::is_same_v<T, bool>)
        return 1;
    else
        return alignof(T) < 4 ? 4 : alignof(T);
}

// The fewest stored bytes of one element, for checking a count against the bytes left.
template <typename T>
constexpr size_t StoredBytesAtLeast()
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        return sizeof(T);
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        return 4 * SerializeTraits::k32BitFieldCount<T>;
    else if constexpr (kIsOffsetPtr<T>)
        return StoredBytesAtLeast<typename T::element_type>();
    else if constexpr (kIsBlobArray<T>)
        return 4;
    else
        return T::kStoredBytesAtLeast;
}

template <typename T>
const char* ElementTypeName()
{
    if constexpr (SerializeTraits::kIsScalar<T>)
        return SerializeTraits::ScalarTypeString<T>();
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        return SerializeTraits::Record32Names<T>::kType;
    else if constexpr (kIsOffsetPtr<T>)
        return "OffsetPtr";
    else if constexpr (kIsBlobArray<T>)
        return "vector";
    else
        return T::GetTypeString();
}

// The transfer's allocator when it may still allocate, else null.
template <typename TransferFunction>
RuntimeAllocator* UsableAllocator(TransferFunction& transfer)
{
    RuntimeAllocator* allocator = transfer.GetAllocator();
    return allocator != nullptr && allocator->GetFailure() == nullptr ? allocator : nullptr;
}

template <typename TransferFunction>
void Fail(TransferFunction& transfer, const char* reason, const char* field)
{
    if (RuntimeAllocator* allocator = transfer.GetAllocator())
        allocator->Fail(reason, field);
}

// count default elements at memory: scalars 0, structures by their field defaults (default
// initialization, so no zero fill precedes the constructor).
template <typename T>
T* ConstructElements(void* memory, uint32_t count)
{
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
    {
        if constexpr (std::is_scalar_v<T>)
            new (elements + i) T();
        else
            new (elements + i) T;
    }
    return elements;
}

// The failure paths below stay out of line: a blob is mostly small arrays and targets, and
// the readers inline their allocations and counts at every field.
template <typename TransferFunction>
[[gnu::noinline, gnu::cold]] void FailAllocation(TransferFunction& transfer, const char* field)
{
    Fail(transfer, "the blob allocator refused its memory", field);
}

template <typename TransferFunction>
[[gnu::noinline, gnu::cold]] uint32_t FailCount(TransferFunction& transfer, const char* field)
{
    Fail(transfer, "a count is larger than the bytes left", field);
    CachedStreamReader& reader = transfer.GetCachedReader();
    reader.Skip(reader.GetRemainingBytes());
    return 0;
}

// count default elements from the transfer's allocator; null when none can be had (noted).
// Without kConstruct the memory is left as it is, for a caller that writes every byte itself.
template <typename T, typename TransferFunction, bool kConstruct = true>
[[gnu::always_inline]] inline T* AllocateElements(TransferFunction& transfer, uint32_t count,
                                                  const char* field)
{
    RuntimeAllocator* allocator = UsableAllocator(transfer);
    void* memory = allocator != nullptr ? allocator->AllocateInline(sizeof(T) * static_cast<size_t>(count),
                                                                    ElementAlignment<T>())
                                        : nullptr;
    if (memory == nullptr) [[unlikely]]
    {
        FailAllocation(transfer, field);
        return nullptr;
    }
    if constexpr (kConstruct)
        return ConstructElements<T>(memory, count);
    else
        return static_cast<T*>(memory);
}

// The stored count of a stream reader, or 0 (noted, the rest of the data skipped) when the
// bytes left cannot hold that many elements.
template <typename T, typename TransferFunction>
[[gnu::always_inline]] inline uint32_t ReadStreamCount(TransferFunction& transfer, const char* field)
{
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    const uint64_t bytes = static_cast<uint64_t>(count) * StoredBytesAtLeast<T>();
    if (bytes > transfer.GetCachedReader().GetRemainingBytes()) [[unlikely]]
        return FailCount(transfer, field);
    return count;
}
} // namespace blob_transfer_detail

template <typename TransferFunction, typename T>
[[gnu::always_inline]] inline void TransferBlob(TransferFunction& transfer, T& field, const char* name,
                                                uint32_t metaFlags = kNoTransferMetaFlags);

namespace blob_transfer_detail
{
// Stream reads of stored elements: the first kept into elements, the rest read past into a
// scratch element (dropped, the stream kept in step).
template <typename T, typename TransferFunction>
void ReadStreamElements(TransferFunction& transfer, T* elements, uint32_t kept, uint32_t stored)
{
    for (uint32_t i = 0; i < kept; ++i)
        TransferBlob(transfer, elements[i], "data");
    for (uint32_t i = kept; i < stored; ++i)
    {
        T scratch{};
        TransferBlob(transfer, scratch, "data");
    }
}

// Tolerant reads of count elements of the array the caller began: each is found as "data" and
// read through its own field matching; nothing when the stored array has no elements.
template <typename T>
void SafeReadElements(SafeReadTransfer& transfer, T* elements, uint32_t count)
{
    if (count == 0 || transfer.BeginTransfer("data", ElementTypeName<T>(), nullptr, true) == SafeReadTransfer::kFieldAbsent)
        return;
    transfer.EndTransfer();
    transfer.ResetArrayPosition();
    for (uint32_t i = 0; i < count; ++i)
        TransferBlob(transfer, elements[i], "data");
}
} // namespace blob_transfer_detail

// A count and an OffsetPtr to count contiguous elements; count 0 goes with a null pointer.
template <typename T>
struct BlobArray
{
    using value_type = T;
    uint32_t count = 0;
    OffsetPtr<T> data;

    T* begin() const { return data.Get(); }
    T* end() const { return data.Get() + (data.IsNull() ? 0 : count); }
    T& operator[](size_t index) const { return data.Get()[index]; }
    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Count 0 and a null pointer, as an empty array is read.
    void Clear()
    {
        count = 0;
        data.Set(nullptr);
    }

    // n default elements from allocator (nothing for 0); count 0 and null when it refuses.
    T* Resize(RuntimeAllocator& allocator, uint32_t n)
    {
        count = 0;
        data.Set(nullptr);
        if (n == 0)
            return nullptr;
        void* memory = allocator.Allocate(sizeof(T) * static_cast<size_t>(n), blob_transfer_detail::ElementAlignment<T>());
        if (memory == nullptr)
            return nullptr;
        T* elements = blob_transfer_detail::ConstructElements<T>(memory, n);
        data.Set(elements);
        count = n;
        return elements;
    }
};

// The transfer view of a blob array: a "vector" node with an "Array" child of "size" and one
// "data" element. The count and the pointer are two fields of the owner; they need not be
// neighbours (two arrays of a skeleton share one count).
template <typename T>
struct BlobArrayRef
{
    struct Fields
    {
        uint32_t& count;
        OffsetPtr<T>& data;
    } array;
    const char* name;

    static const char* GetTypeString() { return "vector"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace blob_transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            transfer.BeginArrayTransfer("Array", "Array", &array.count, kNoTransferMetaFlags);
            T element{};
            TransferBlob(transfer, element, "data");
            transfer.EndArrayTransfer();
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            const uint32_t stored = array.data.IsNull() ? 0 : array.count;
            transfer.TransferBasicData(stored);
            T* elements = array.data.Get();
            for (uint32_t i = 0; i < stored; ++i)
                TransferBlob(transfer, elements[i], "data");
        }
        else if constexpr (kIsStreamRead<TransferFunction>)
        {
            // Elements the read fills byte for byte (a block read writes the data or zeros) and
            // pointer elements (each made null right before its target is read) are not
            // default-constructed first.
            constexpr bool kBlockRead = kIsPlainRead<TransferFunction> && kIsBlockReadable<T>;
            constexpr bool kConstructFirst = !kBlockRead && !kIsOffsetPtr<T>;
            const uint32_t stored = ReadStreamCount<T>(transfer, name);
            T* elements = Assign<TransferFunction, kConstructFirst>(transfer, stored);
            if (elements != nullptr && kBlockRead)
            {
                transfer.ReadDirect(elements, sizeof(T) * static_cast<size_t>(stored));
                if constexpr (std::is_same_v<T, bool>)
                {
                    // A stored bool is any byte; only 0 and 1 may live in a C++ bool.
                    uint8_t* bytes = reinterpret_cast<uint8_t*>(elements);
                    for (uint32_t i = 0; i < stored; ++i)
                        bytes[i] = bytes[i] != 0;
                }
            }
            else if constexpr (kIsOffsetPtr<T>)
            {
                if (elements != nullptr)
                    for (uint32_t i = 0; i < stored; ++i)
                    {
                        new (elements + i) T;
                        TransferBlob(transfer, elements[i], "data");
                    }
                else if (stored != 0)
                    ReadStreamElements(transfer, elements, 0, stored);
            }
            else if (stored != 0)
                ReadStreamElements(transfer, elements, elements != nullptr ? stored : 0, stored);
        }
        else if constexpr (kIsSafeRead<TransferFunction>)
        {
            int32_t stored = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", stored))
                return;
            T* elements = Assign(transfer, stored > 0 ? static_cast<uint32_t>(stored) : 0);
            if (elements != nullptr)
                SafeReadElements(transfer, elements, array.count);
            transfer.EndArrayTransfer();
        }
        if constexpr (std::is_same_v<T, bool>)
            transfer.Align();
    }

private:
    // The elements read into, or null when there are none or they were refused.
    template <typename TransferFunction, bool kConstruct = true>
    T* Assign(TransferFunction& transfer, uint32_t stored)
    {
        array.count = 0;
        array.data.Set(nullptr);
        if (stored == 0)
            return nullptr;
        T* elements =
            blob_transfer_detail::AllocateElements<T, TransferFunction, kConstruct>(transfer, stored, name);
        if (elements == nullptr)
            return nullptr;
        array.data.Set(elements);
        array.count = stored;
        return elements;
    }
};

// The transfer view of a single OffsetPtr: stored as its target's fields under a node
// "OffsetPtr" with one child "data". Reading or writing a null pointer first gives it a
// default target from the transfer's allocator.
template <typename T>
struct OffsetPtrField
{
    OffsetPtr<T>& ptr;
    const char* name;

    static const char* GetTypeString() { return "OffsetPtr"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace blob_transfer_detail;
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            T target{};
            TransferBlob(transfer, target, "data");
        }
        else
        {
            if (ptr.IsNull())
            {
                if (TransferFunction::IsWriting() && UsableAllocator(transfer) == nullptr)
                {
                    // Nothing to make it in: the default's fields are written all the same.
                    T scratch{};
                    TransferBlob(transfer, scratch, "data");
                    return;
                }
                T* target = AllocateElements<T>(transfer, 1, name);
                if (target == nullptr)
                {
                    T scratch{};
                    TransferBlob(transfer, scratch, "data");
                    return;
                }
                ptr.Set(target);
            }
            TransferBlob(transfer, *ptr.Get(), "data");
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
        {
            transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
            T element{};
            TransferBlob(transfer, element, "data");
            transfer.EndArrayTransfer();
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            const uint32_t count = N;
            transfer.TransferBasicData(count);
            for (int i = 0; i < N; ++i)
                TransferBlob(transfer, data[i], "data");
        }
        else if constexpr (kIsStreamRead<TransferFunction>)
        {
            // A damaged count above the capacity: the surplus is read past.
            const uint32_t stored = ReadStreamCount<T>(transfer, GetTypeString());
            ReadStreamElements(transfer, data, stored < uint32_t(N) ? stored : uint32_t(N), stored);
        }
        else if constexpr (kIsSafeRead<TransferFunction>)
        {
            int32_t stored = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", stored))
                return;
            // The surplus of a count above the capacity is left unread.
            const int32_t kept = stored < N ? stored : N;
            SafeReadElements(transfer, data, kept > 0 ? static_cast<uint32_t>(kept) : 0);
            transfer.EndArrayTransfer();
        }
    }
};

template <typename T, int N>
struct staticvector;

namespace blob_transfer_detail
{
template <typename T>
inline constexpr bool kIsStaticVector = false;
template <typename T, int N>
inline constexpr bool kIsStaticVector<staticvector<T, N>> = true;

// A field of the compact image: scalars at a multiple of 4 (bools anywhere), vector records at
// a multiple of 16, pointers and array pointers with their targets appended by the writer,
// fixed arrays element by element in place.
template <typename TransferFunction, typename T>
void TransferBlobLayout(TransferFunction& transfer, T& field, const char* name)
{
    if constexpr (kIsBlobArray<T>)
    {
        TransferBlob(transfer, field.count, name);
        transfer.AlignTo(4);
        transfer.TransferOffsetPtrArray(field.data, field.count, name);
    }
    else if constexpr (kIsStaticVector<T>)
    {
        transfer.AlignTo(4);
        for (int i = 0; i < T::size(); ++i)
            TransferBlob(transfer, field.data[i], name);
    }
    else
    {
        if constexpr (!std::is_same_v<T, bool> && !kIsOffsetPtr<T>)
            transfer.AlignTo(kBlobAlignment<T>);
        transfer.Transfer(field, name);
    }
}
} // namespace blob_transfer_detail

// One field of a blob structure by the rule of its kind. Blobs hold no object references, so
// the remap pass visits nothing.
template <typename TransferFunction, typename T>
inline void TransferBlob(TransferFunction& transfer, T& field, const char* name, uint32_t metaFlags)
{
    using namespace blob_transfer_detail;
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsBlobLayout<TransferFunction>)
        TransferBlobLayout(transfer, field, name);
    else if constexpr (kIsOffsetPtr<T>)
    {
        OffsetPtrField<typename T::element_type> view{field, name};
        transfer.Transfer(view, name, metaFlags);
    }
    else if constexpr (kIsBlobArray<T>)
    {
        BlobArrayRef<typename T::value_type> view{{field.count, field.data}, name};
        transfer.Transfer(view, name, metaFlags);
    }
    else if constexpr (kIsSimdNode<T>)
        transfer.Transfer(field, name, metaFlags | kMetaFlagSimdRecord);
    else if constexpr (kIsMemoryImage<T> && kIsPlainRead<TransferFunction>)
    {
        static_assert(sizeof(T) == T::kStoredBytesAtLeast && sizeof(T) % 4 == 0);
        transfer.GetCachedReader().Read(&field, sizeof(T));
    }
    else if constexpr (SerializeTraits::kIsScalar<T> &&
                       (kIsStreamRead<TransferFunction> || std::is_same_v<TransferFunction, StreamWriteTransfer>))
    {
        // The stream transfers' scalar fields straight to the value read or write: a blob is
        // mostly 32-bit fields, read one by one.
        transfer.TransferBasicData(field);
        if (metaFlags & kMetaFlagAlignBytes)
            transfer.Align();
    }
    else
        transfer.Transfer(field, name, metaFlags);
}

// A run of 32-bit scalar fields that lie one after the other in memory and are stored in that
// order: the plain reader copies the run at once when it lies in its current block, which is what
// reading the fields one by one does there. False otherwise (and for every other transfer): the
// caller then visits the fields one by one.
template <typename TransferFunction>
[[gnu::always_inline]] inline bool ReadBlobWordRun(TransferFunction& transfer, void* first, size_t bytes)
{
    if constexpr (blob_transfer_detail::kIsPlainRead<TransferFunction>)
    {
        CachedStreamReader& reader = transfer.GetCachedReader();
        if (reader.InBlock(bytes))
        {
            reader.Read(first, bytes);
            return true;
        }
    }
    return false;
}

// The bytes of fields stored from a 4-byte boundary up to a later one (bools, each followed by
// the padding of its align, and 32-bit values between them): the plain reader takes them at once
// when they lie in its current block, which is what reading the fields and aligns one by one
// reads there. False otherwise (and for every other transfer): the caller then visits the fields.
template <typename TransferFunction>
[[gnu::always_inline]] inline bool ReadBlobAlignedBytes(TransferFunction& transfer, uint8_t* bytes,
                                                        size_t count)
{
    if constexpr (blob_transfer_detail::kIsPlainRead<TransferFunction>)
    {
        CachedStreamReader& reader = transfer.GetCachedReader();
        if (((reader.GetCursor() - reader.GetBlockBegin()) & 3) == 0 && reader.InBlock(count))
        {
            reader.Read(bytes, count);
            return true;
        }
    }
    return false;
}

// kCount blob arrays stored one after the other, all empty (kCount zero counts): the plain reader
// takes the counts at once when they lie in its current block and are all 0, which is what
// reading them one by one does there; the caller then empties its arrays. False otherwise (and
// for every other transfer), with nothing read: the caller then visits the arrays.
template <size_t kCount, typename TransferFunction>
[[gnu::always_inline]] inline bool ReadBlobEmptyArrays(TransferFunction& transfer)
{
    if constexpr (blob_transfer_detail::kIsPlainRead<TransferFunction>)
    {
        CachedStreamReader& reader = transfer.GetCachedReader();
        if (!reader.InBlock(4 * kCount))
            return false;
        uint32_t counts[kCount];
        std::memcpy(counts, reader.GetCursor(), sizeof(counts));
        uint32_t any = 0;
        for (uint32_t stored : counts)
            any |= stored;
        if (any != 0)
            return false;
        reader.Read(counts, sizeof(counts));
        return true;
    }
    return false;
}

// A blob array whose count and pointer are separate fields of the owner.
template <typename TransferFunction, typename T>
void TransferBlobArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    if constexpr (blob_transfer_detail::kIsBlobLayout<TransferFunction>)
    {
        // Arrays sharing one count name it once, before the first of them: the count is part
        // of the image only where it stands right before its pointer.
        if (reinterpret_cast<const char*>(&count) + sizeof(uint32_t) == reinterpret_cast<const char*>(&data))
            TransferBlob(transfer, count, name);
        transfer.AlignTo(4);
        transfer.TransferOffsetPtrArray(data, count, name);
    }
    else if constexpr (!blob_transfer_detail::kIsRemap<TransferFunction>)
    {
        BlobArrayRef<T> view{{count, data}, name};
        transfer.Transfer(view, name, kNoTransferMetaFlags);
    }
}

// A default root of T in allocator, or null when it refuses.
template <typename T>
T* NewBlobRoot(RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), blob_transfer_detail::ElementAlignment<T>());
    return memory != nullptr ? new (memory) T() : nullptr;
}

// The stored bytes a blob read by transfer can still reach: the rest of the stream, or for the
// tolerant reader (which reads at stored positions) the whole object's data.
template <typename TransferFunction>
size_t BlobBytesLeft(TransferFunction& transfer)
{
    CachedStreamReader& reader = transfer.GetCachedReader();
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        return reader.GetEndPosition() - reader.GetStartPosition();
    else
        return reader.GetRemainingBytes();
}

// The most memory a blob read from bytesLeft stored bytes can take: an owner reserves a
// recorded size only up to this (a larger one is damaged data).
inline size_t BlobReserveLimit(size_t bytesLeft)
{
    // A pointer-array element stores at least 4 bytes and takes at most 3 times that in memory
    // (its OffsetPtr and an 8-byte target); the fixed root and alignment padding come on top.
    return 4 * bytesLeft + 4096;
}

// A counted array of 32-bit values for the stream writer: the count, then the values.
template <typename T>
void WriteCountedArray32(StreamWriteTransfer& transfer, uint32_t count, const T* elements)
{
    static_assert(sizeof(T) == 4);
    transfer.TransferBasicData(count);
    for (uint32_t i = 0; i < count; ++i)
        transfer.TransferBasicData(elements[i]);
}

// The transfers a whole blob goes through: its owner's reads, its write and its type tree. A
// blob root's header declares them with DECLARE_BLOB_ROOT_TRANSFERS after the root's Transfer
// and its library's .cpp instantiates them with INSTANTIATE_BLOB_ROOT_TRANSFERS, so the root's
// tree of structures compiles once there rather than again in every unit that reads or writes
// one (the owner's classes, the tests, the fuzz targets, the benchmarks). The root's Transfer is
// defined outside its class: an inline one could still be compiled again wherever it is used.
#define BLOB_ROOT_TRANSFERS(Kind, Root)                                                                      \
    Kind template void Root::Transfer(SafeReadTransfer&);                                                    \
    Kind template void Root::Transfer(StreamReadTransfer&);                                                  \
    Kind template void Root::Transfer(SwappedStreamReadTransfer&);                                           \
    Kind template void Root::Transfer(StreamWriteTransfer&);                                                 \
    Kind template void Root::Transfer(TypeTreeTransfer&);
#define DECLARE_BLOB_ROOT_TRANSFERS(Root) BLOB_ROOT_TRANSFERS(extern, Root)
#define INSTANTIATE_BLOB_ROOT_TRANSFERS(Root) BLOB_ROOT_TRANSFERS(, Root)
