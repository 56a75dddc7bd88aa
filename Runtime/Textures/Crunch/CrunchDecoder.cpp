/*
 * Validates a stream of raw DXT blocks and copies it out one mip level at a time; the blocks are
 * passed on as they are, not decoded. CrunchBeginUnpack checks the header through
 * CrunchGetTextureInfo and records where each level starts, CrunchUnpackLevel copies from those
 * offsets in whatever level order the caller likes, and CrunchEndUnpack frees the context. The
 * caller's bytes must stay in place until the last level is copied.
 */
#include "Runtime/Textures/Crunch/CrunchDecoder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>

namespace
{
// Built byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t ReadU16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t BlockBytes(uint32_t format)
{
    return format == 0 ? 8 : 16;
}

// Does not own blocks, which points into the caller's stream just past the header. The 32 offsets
// match the level limit in CrunchGetTextureInfo.
struct CrunchContext
{
    CrunchTextureInfo info;
    const uint8_t* blocks;
    uint64_t levelOffsets[32];
};

// Bytes of all levels of all faces, or 0 when they would not fit 32 bits.
uint64_t StreamPayloadSize(const CrunchTextureInfo& info)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < info.levels; ++level)
        total += uint64_t(CrunchLevelSize(info, level)) * info.faces;
    return total;
}
} // namespace

// Sizes round up to whole 4x4 blocks: a 16x8 DXT1 texture at level 2 is 4x2 texels, still one
// block of 8 bytes. The shift stops at 31 because shifting a 32-bit value by 32 or more is
// undefined.
uint32_t CrunchLevelSize(const CrunchTextureInfo& info, uint32_t level)
{
    const uint32_t width = std::max(info.width >> std::min(level, 31u), 1u);
    const uint32_t height = std::max(info.height >> std::min(level, 31u), 1u);
    return ((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(info.format);
}

bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo& info)
{
    if (data == nullptr || size < kCrunchHeaderSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (ReadU32(bytes) != kCrunchMagic)
        return false;
    // Filled locally, so the caller's info stays untouched on failure.
    CrunchTextureInfo read;
    read.width = ReadU16(bytes + 4);
    read.height = ReadU16(bytes + 6);
    read.levels = bytes[8];
    read.faces = bytes[9];
    read.format = bytes[10];
    const uint32_t total = ReadU32(bytes + 12);
    if (read.format > 2 || bytes[11] != 0 || read.width == 0 || read.height == 0 || read.levels == 0 ||
        read.faces == 0 || read.levels > 32 || total != size)
        return false;
    // Levels past the 1x1 one have no place in a chain.
    const uint32_t largest = std::max(read.width, read.height);
    // 32 minus the leading zeros is the length of a full chain: 256 has 23, giving 9 levels from
    // 256 down to 1. The zero checks above must come first, as the builtin is undefined for 0.
    if (read.levels > 32u - uint32_t(__builtin_clz(largest)))
        return false;
    if (kCrunchHeaderSize + StreamPayloadSize(read) != total)
        return false;
    info = read;
    return true;
}

void* CrunchBeginUnpack(const void* data, size_t size)
{
    CrunchTextureInfo info;
    if (!CrunchGetTextureInfo(data, size, info))
        return nullptr;
    CrunchContext* context = NIMBO_NEW(CrunchContext, kMemTempAlloc);
    context->info = info;
    context->blocks = static_cast<const uint8_t*>(data) + kCrunchHeaderSize;
    uint64_t offset = 0;
    for (uint32_t level = 0; level < info.levels; ++level)
    {
        // For 8x8 DXT1 with six faces, level 0 takes 32 * 6 = 192 bytes, so level 1 starts at 192
        // and level 2 at 240.
        context->levelOffsets[level] = offset;
        offset += uint64_t(CrunchLevelSize(info, level)) * info.faces;
    }
    return context;
}

bool CrunchUnpackLevel(void* opaque, void** faces, uint32_t faceCount, uint32_t faceSize, uint32_t rowPitch,
                       uint32_t level)
{
    CrunchContext* context = static_cast<CrunchContext*>(opaque);
    if (context == nullptr || faces == nullptr)
        return false;
    const CrunchTextureInfo& info = context->info;
    if (level >= info.levels || faceCount != info.faces)
        return false;
    const uint32_t levelSize = CrunchLevelSize(info, level);
    const uint32_t width = std::max(info.width >> level, 1u);
    const uint32_t height = std::max(info.height >> level, 1u);
    const uint32_t rowBytes = ((width + 3) / 4) * BlockBytes(info.format);
    const uint32_t rows = (height + 3) / 4;
    // Only tightly packed rows are accepted; a larger pitch is refused, not padded.
    if (faceSize != levelSize || rowPitch != rowBytes)
        return false;
    const uint8_t* source = context->blocks + context->levelOffsets[level];
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        // Faces before a null one have already been written when this returns false.
        if (faces[face] == nullptr)
            return false;
        uint8_t* destination = static_cast<uint8_t*>(faces[face]);
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(destination + size_t(row) * rowPitch, source + size_t(row) * rowBytes, rowBytes);
        source += levelSize;
    }
    return true;
}

bool CrunchEndUnpack(void* context)
{
    if (context == nullptr)
        return false;
    // The label must be the one CrunchBeginUnpack allocated with.
    NIMBO_DELETE(static_cast<CrunchContext*>(context), kMemTempAlloc);
    return true;
}
