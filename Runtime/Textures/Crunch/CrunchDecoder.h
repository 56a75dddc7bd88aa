#pragma once
// Our stand-in for the Crunch texture decoder, which has no library on this system. It reads a
// stream format of our own: a 16-byte little-endian header (u32 magic "NCR1", u16 width, u16
// height, u8 levels, u8 faces, u8 format 0 DXT1 / 1 DXT3 / 2 DXT5, u8 reserved 0, u32 total size)
// followed by the raw DXT blocks, level by level and face by face within a level. Real crunched
// data is not in this format and fails at the texture information. Stateless apart from the
// context; any thread.
#include <cstddef>
#include <cstdint>

struct CrunchTextureInfo
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t faces = 0;
    uint32_t format = 0; // 0 DXT1, 1 DXT3, 2 DXT5
};

inline constexpr uint32_t kCrunchHeaderSize = 16;
inline constexpr uint32_t kCrunchMagic = 0x3152434E; // "NCR1" read little-endian

// False unless the header checks out against the bytes given.
bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo& info);
// Null when the stream is not valid; the context refers to the caller's bytes.
void* CrunchBeginUnpack(const void* data, size_t size);
// Copies one level of every face into the face buffers, rows rowPitch bytes apart; false when the
// level, face count or per-face size does not match the stream.
bool CrunchUnpackLevel(void* context, void** faces, uint32_t faceCount, uint32_t faceSize, uint32_t rowPitch,
                       uint32_t level);
bool CrunchEndUnpack(void* context);

// Bytes of one level of one face in the stream's DXT format.
uint32_t CrunchLevelSize(const CrunchTextureInfo& info, uint32_t level);
