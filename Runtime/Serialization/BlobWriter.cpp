/*
 * Keeps a stack of open elements over one growing byte buffer, and each write lands at the top
 * element's start plus its position. The header's templates drive it: WriteOffsetPtr stores a
 * distance and arms m_BeginNewElement, the next transfer pushes the pointee as an element, and
 * PopElement returns to the parent. ReduceCopy runs after that pop, because it treats everything
 * from the pointee's start to the buffer's end as finished.
 */
#include "Runtime/Serialization/BlobWriter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstring>

bool IsPointerSize64Target(int buildTarget)
{
    return buildTarget == 19 || buildTarget == 24 || buildTarget == 25;
}

namespace
{
bool UsesPointers64(int buildTarget)
{
    // The running platform's blobs must read back through its own OffsetPtr.
    if (buildTarget == kBuildTargetRunningPlatform)
        return sizeof(OffsetPtr<int>) == 8;
    return IsPointerSize64Target(buildTarget);
}
} // namespace

BlobWriter::BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int buildTarget)
    : TransferBase(flags), m_Output(output), m_BuildTarget(buildTarget),
      m_Pointers64(UsesPointers64(buildTarget)), m_Swap((flags & kSwapEndianess) != 0)
{
}

void BlobWriter::PushElement(size_t size, const void* data, size_t alignment)
{
    const size_t start = RoundUpBlobOffset(m_Output.size(), alignment);
    // The element keeps its start as an offset, because later growth can move the buffer's
    // storage.
    m_Elements.push_back(Element{start, 0, data, size});
    m_Output.resize_initialized(start + size, 0);
    // Fields transferred next go inline into this element until WriteOffsetPtr sets the flag
    // again.
    m_BeginNewElement = false;
}

void BlobWriter::PopElement()
{
    if (!m_Elements.empty())
        m_Elements.pop_back();
}

size_t BlobWriter::GetPosition() const
{
    return m_Elements.empty() ? 0 : m_Elements.back().position;
}

void BlobWriter::SetPosition(size_t position)
{
    if (!m_Elements.empty())
        m_Elements.back().position = position;
}

void BlobWriter::WriteBytes(const void* data, size_t size)
{
    if (m_Elements.empty())
        return;
    Element& top = m_Elements.back();
    // A Transfer that writes more than its size pass counted must not spill into the pointees
    // that follow its element.
    if (top.position + size <= top.size)
        std::memcpy(m_Output.data() + top.start + top.position, data, size);
    // The position advances even when the bytes were dropped, so later fields keep their places.
    top.position += size;
}

void BlobWriter::AlignPositionForPointer()
{
    if (!m_Elements.empty())
        m_Elements.back().position = RoundUpBlobOffset(m_Elements.back().position, 4);
}

void BlobWriter::WriteDistance(size_t from, size_t to)
{
    // Measured from the pointer field itself and negative for a shared copy lying earlier: from 40
    // to 16 gives -24, low half 0xFFFFFFE8. A 4-byte pointer stores just that low half.
    const int64_t distance = int64_t(to) - int64_t(from);
    WritePointerValue(from, uint32_t(uint64_t(distance)), uint32_t(uint64_t(distance) >> 32));
}

void BlobWriter::WriteOffsetPtr(bool hasData, ReduceCopyData& record, size_t alignment)
{
    m_BeginNewElement = hasData;
    AlignPositionForPointer();
    if (m_Elements.empty())
    {
        // With no element open there is no field to store, so the pointee becomes an element of
        // its own and ReduceCopy skips this record.
        record = ReduceCopyData{kNoReduceCopyData, kNoReduceCopyData, kNoReduceCopyData};
        return;
    }
    Element& top = m_Elements.back();
    const size_t p = top.start + top.position;
    // Must round exactly as PushElement will: with 22 bytes in the blob and alignment 4, both give
    // 24.
    const size_t target = RoundUpBlobOffset(m_Output.size(), alignment);
    if (top.position + GetPointerSize() <= top.size)
    {
        if (hasData)
            WriteDistance(p, target);
        else
            WritePointerValue(p, 0, 0);
    }
    if (hasData)
        record = ReduceCopyData{p, target, m_Output.size()};
    else
        record = ReduceCopyData{kNoReduceCopyData, kNoReduceCopyData, kNoReduceCopyData};
    top.position += GetPointerSize();
}

void BlobWriter::WritePointerValue(size_t offset, uint32_t low, uint32_t high)
{
    uint8_t* at = m_Output.data() + offset;
    if (m_Pointers64)
    {
        // The halves are joined before swapping, since swapping each alone would leave them in the
        // wrong order.
        uint64_t value = uint64_t(low) | (uint64_t(high) << 32);
        if (m_Swap)
            SwapEndianBytes(value);
        std::memcpy(at, &value, 8);
    }
    else
    {
        if (m_Swap)
            SwapEndianBytes(low);
        std::memcpy(at, &low, 4);
    }
}

bool BlobWriter::OverlapsOpenElement(size_t begin, size_t length) const
{
    // Ranges are half-open, so one starting at 16 does not overlap an element covering 0 to 16.
    for (const Element& element : m_Elements)
        if (begin < element.start + element.size && element.start < begin + length)
            return true;
    return false;
}

void BlobWriter::ReduceCopy(const ReduceCopyData& record, size_t alignment)
{
    if (!m_ReduceCopy || record.ptrPosition == kNoReduceCopyData)
        return;
    const size_t target = record.dataStart;
    const size_t end = m_Output.size();
    if (target >= end)
        return;
    // The length takes in nested pointees too, as they were appended behind this one.
    const size_t length = end - target;
    const uint8_t* bytes = m_Output.data();
    for (size_t candidate = 0; candidate < target; candidate += alignment)
    {
        // The shared copy must lie wholly in what stays: a match running into the pointee itself
        // would be cut off with it.
        if (candidate + length > record.blobSize)
            break;
        // Nor may it lie in an element still being written (the pointer about to be rewritten,
        // fields not written yet): its bytes can still change.
        if (OverlapsOpenElement(candidate, length))
            continue;
        if (std::memcmp(bytes + candidate, bytes + target, length) != 0)
            continue;
        WriteDistance(record.ptrPosition, candidate);
        // Cutting to the size before the append also drops the padding placed ahead of the
        // pointee.
        m_Output.resize_uninitialized(record.blobSize);
        return;
    }
}

void* AllocateBlobCopy(const dynamic_array<uint8_t>& blob, MemoryLabel label)
{
    // An empty blob still asks for one byte, so null can mean failure. Aligning to 16, the largest
    // blob alignment, keeps aligned offsets aligned in memory.
    void* copy = NIMBO_MALLOC_ALIGNED(label, blob.size() == 0 ? 1 : blob.size(), 16);
    if (copy != nullptr && blob.size() != 0)
        std::memcpy(copy, blob.data(), blob.size());
    return copy;
}
