/*
 * Writes a root and all it refers to into a temporary byte image, then copies the image into one
 * block of the caller's allocator. The overloads share one template.
 */
#include "Runtime/Animation/Blobs/BlobCompaction.h"

#include <cstring>

namespace
{
template <typename T>
T* CopyRoot(const T& root, RuntimeAllocator& allocator, size_t& outSize)
{
    dynamic_array<uint8_t> image(kMemDynamicArray);
    BlobWriter writer(image, kNoTransferFlags, kBuildTargetRunningPlatform);
    writer.Transfer(const_cast<T&>(root), "Base");
    // Set before the allocation, so a caller that is refused still learns the size.
    outSize = image.size();
    void* block = allocator.Allocate(image.size(), 16);
    // Offsets are relative to their own place, so a plain byte copy keeps them valid.
    if (block != nullptr)
        std::memcpy(block, image.data(), image.size());
    return static_cast<T*>(block);
}
} // namespace

AvatarConstant* CopyBlob(const AvatarConstant& root, RuntimeAllocator& allocator, size_t& outSize)
{
    return CopyRoot(root, allocator, outSize);
}

AvatarMemory* CopyBlob(const AvatarMemory& root, RuntimeAllocator& allocator, size_t& outSize)
{
    return CopyRoot(root, allocator, outSize);
}

ControllerMemory* CopyBlob(const ControllerMemory& root, RuntimeAllocator& allocator, size_t& outSize)
{
    return CopyRoot(root, allocator, outSize);
}

template void AvatarConstant::Transfer(BlobSize&);
template void AvatarConstant::Transfer(BlobWriter&);
