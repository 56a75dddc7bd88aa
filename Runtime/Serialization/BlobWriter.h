#pragma once
// BlobWriter: the transfer class that lays a tree of structures out as one blob whose pointers
// are OffsetPtrs. The root structure is the first element; every pointee is appended at the end
// of the blob, aligned to 4 or 16 bytes, depth first, and the pointer gets the distance to it.
// Field values are copied as they are; only pointer values follow the byte-order flag. With
// reduce-copy on, a pointee equal to finished data already in the blob is shared and the blob
// cut back.
//
// A structure takes part by a template Transfer(TransferFunction&) that visits its fields in
// order with Transfer (scalars, inline structures, OffsetPtrs to one value) and
// TransferOffsetPtrArray (an OffsetPtr to count values). The same function runs a size pass
// (BlobSize) first, so it must visit the same fields both times.
//
// A writer lives on its caller's stack and belongs to one thread; the output buffer belongs to
// the caller.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>

// The running platform, whatever it is.
constexpr int kBuildTargetRunningPlatform = -2;

// Targets whose blobs hold 8-byte pointers.
bool IsPointerSize64Target(int buildTarget);

// Alignment of a type's elements inside a blob.
template <typename T>
inline constexpr size_t kBlobAlignment = alignof(T) >= 16 ? 16 : 4;
// Byte flags need no alignment.
template <>
inline constexpr size_t kBlobAlignment<bool> = 1;

inline size_t RoundUpBlobOffset(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Where a written pointer and its pointee lie, for ReduceCopy.
struct ReduceCopyData
{
    size_t ptrPosition;
    size_t dataStart;
    size_t blobSize; // the blob's size before the pointee was appended
};
constexpr size_t kNoReduceCopyData = 0xFFFFF;

// The size pass: how many bytes a structure takes inside its element.
class BlobSize final : public TransferBase
{
public:
    explicit BlobSize(bool pointers64) : m_Pointers64(pointers64) {}

    static constexpr bool IsWriting() { return true; }

    // Size of one element of T, rounded up to its alignment.
    template <typename T>
    static size_t Of(const T& data, bool pointers64)
    {
        size_t size;
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            size = sizeof(T);
        else if constexpr (kIsOffsetPtr<T>)
            size = pointers64 ? 8 : 4;
        else
        {
            BlobSize pass(pointers64);
            const_cast<T&>(data).Transfer(pass);
            size = pass.m_Size;
        }
        return RoundUpBlobOffset(size, kBlobAlignment<T>);
    }

    template <typename T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        if constexpr (kIsOffsetPtr<T>)
            AddPointer();
        else
            m_Size += Of(data, m_Pointers64);
    }
    template <typename T>
    void TransferOffsetPtrArray(OffsetPtr<T>&, uint32_t, const char*)
    {
        AddPointer();
    }
    template <typename T>
    void TransferBasicData(const T&)
    {
        m_Size += sizeof(T);
    }
    // A field that must start at a multiple of alignment inside its structure.
    void AlignTo(size_t alignment) { m_Size = RoundUpBlobOffset(m_Size, alignment); }
    // Stream alignment: a blob image has none.
    void Align() {}

private:
    void AddPointer() { m_Size = RoundUpBlobOffset(m_Size, 4) + (m_Pointers64 ? 8 : 4); }

    bool m_Pointers64;
    size_t m_Size = 0;
};

class BlobWriter final : public TransferBase
{
public:
    BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int buildTarget);

    static constexpr bool IsWriting() { return true; }

    bool GetReduceCopy() const { return m_ReduceCopy; }
    void SetReduceCopy(bool reduceCopy) { m_ReduceCopy = reduceCopy; }
    bool Uses64BitPointers() const { return m_Pointers64; }
    size_t GetPointerSize() const { return m_Pointers64 ? 8 : 4; }
    int GetBuildTarget() const { return m_BuildTarget; }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    template <typename T>
    void TransferOffsetPtrArray(OffsetPtr<T>& data, uint32_t count, const char* name);
    // A value of sizeof(T) bytes at the current position, which then advances.
    template <typename T>
    void TransferBasicData(const T& data)
    {
        WriteBytes(&data, sizeof(T));
    }

    // Starts an element of size bytes at the blob's end rounded up to alignment, zero-filled.
    void PushElement(size_t size, const void* data, size_t alignment);
    // A field that must start at a multiple of alignment inside its element.
    void AlignTo(size_t alignment) { SetPosition(RoundUpBlobOffset(GetPosition(), alignment)); }
    // Stream alignment: a blob image has none.
    void Align() {}
    void PopElement();
    // Stores the pointer field at the current position (aligned to 4 first) and tells where its
    // pointee will start; the pointee, when there is one, must be transferred next.
    void WriteOffsetPtr(bool hasData, ReduceCopyData& record, size_t alignment);
    void ReduceCopy(const ReduceCopyData& record, size_t alignment);
    void WritePointerValue(size_t offset, uint32_t low, uint32_t high);

    // Position inside the top element.
    size_t GetPosition() const;
    void SetPosition(size_t position);
    size_t GetElementDepth() const { return m_Elements.size(); }

private:
    struct Element
    {
        size_t start;
        size_t position;
        const void* data;
        size_t size;
    };

    template <typename T>
    void TransferOffsetPtr(OffsetPtr<T>& data);
    void WriteBytes(const void* data, size_t size);
    void AlignPositionForPointer();
    void WriteDistance(size_t from, size_t to);
    bool OverlapsOpenElement(size_t begin, size_t length) const;

    dynamic_array<uint8_t>& m_Output;
    int m_BuildTarget;
    bool m_BeginNewElement = true;
    bool m_ReduceCopy = false;
    bool m_Pointers64;
    bool m_Swap;
    std::deque<Element> m_Elements;
};

template <typename T>
void BlobWriter::Transfer(T& data, const char*, uint32_t)
{
    if constexpr (kIsOffsetPtr<T>)
        TransferOffsetPtr(data);
    else
    {
        const bool pushed = m_BeginNewElement;
        if (pushed)
            PushElement(BlobSize::Of(data, m_Pointers64), &data, kBlobAlignment<T>);
        const size_t start = GetPosition();
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            TransferBasicData(data);
        else
        {
            data.Transfer(*this);
            // An inline structure takes its whole rounded size, as it does in the size pass.
            if (!pushed)
                SetPosition(start + BlobSize::Of(data, m_Pointers64));
        }
        if (pushed)
            PopElement();
    }
}

template <typename T>
void BlobWriter::TransferOffsetPtr(OffsetPtr<T>& data)
{
    T* target = data.Get();
    ReduceCopyData record;
    WriteOffsetPtr(target != nullptr, record, kBlobAlignment<T>);
    if (target == nullptr)
        return;
    Transfer(*target, "data");
    ReduceCopy(record, kBlobAlignment<T>);
}

template <typename T>
void BlobWriter::TransferOffsetPtrArray(OffsetPtr<T>& data, uint32_t count, const char*)
{
    T* elements = data.Get();
    const bool hasData = elements != nullptr && count != 0;
    ReduceCopyData record;
    WriteOffsetPtr(hasData, record, kBlobAlignment<T>);
    if (!hasData)
        return;
    // One element holds the whole array; its entries are written inline at their stride.
    const size_t stride = BlobSize::Of(elements[0], m_Pointers64);
    PushElement(stride * count, elements, kBlobAlignment<T>);
    for (uint32_t i = 0; i < count; ++i)
    {
        SetPosition(size_t(i) * stride);
        Transfer(elements[i], "data");
    }
    PopElement();
    ReduceCopy(record, kBlobAlignment<T>);
}

// Deep copy of a blob's root structure into one 16-byte-aligned allocation with the given label,
// with pointers of the running platform. Null when the allocation fails; outSize gets the size.
template <typename T>
T* CopyBlob(const T& root, MemoryLabel label, size_t& outSize);

void* AllocateBlobCopy(const dynamic_array<uint8_t>& blob, MemoryLabel label);

template <typename T>
T* CopyBlob(const T& root, MemoryLabel label, size_t& outSize)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    BlobWriter writer(blob, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.Transfer(const_cast<T&>(root), "Base");
    outSize = blob.size();
    return static_cast<T*>(AllocateBlobCopy(blob, label));
}
