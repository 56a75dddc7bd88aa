#pragma once
// Small routines that texture upload, atlas packing, lightmaps and procedural textures run on
// raw pixel or block data, and the decode vector shaders receive for a texture's HDR encoding.
// No state; any thread.
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class ImageReference;

// Copies the rows of blocks of a compressed image into a surface whose rows of blocks may be
// longer and more numerous; with clearRest the rest of the surface is zeroed.
void CopyCompressedBlockRows(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                             uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                             bool clearRest);
// The bytes CopyCompressedBlockRows reads from (or writes to) an image of that size. Formats
// whose stored size is not whole rows of blocks (PVRTC) can need more than ComputeTextureSize:
// callers check both buffers against this.
uint64_t CompressedBlockRowsBytes(int32_t format, int32_t width, int32_t height);
// Each DXT1 block becomes a DXT5 block with an opaque alpha block in front. Three-colour DXT1
// blocks are taken over unchanged, so their transparent texels read as a colour afterwards.
// Answers the destination's bytes per row of blocks.
int32_t ConvertDXT1ToDXT5Blocks(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                                int32_t destinationWidth);
// The block copies of atlas packing: the source's whole 4 x 4 blocks, row by row, into a block
// image destinationWidth pixels wide, as they are or each DXT1 block widened to DXT5.
inline void BlitCompressedBlocks(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                 uint8_t* destination, int32_t destinationWidth)
{
    CopyCompressedBlockRows(format, source, sourceWidth, sourceHeight, destination, destinationWidth, sourceHeight,
                            false);
}
inline void BlitDXT1ToDXT5(int32_t, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                           uint8_t* destination, int32_t destinationWidth)
{
    ConvertDXT1ToDXT5Blocks(source, sourceWidth, sourceHeight, destination, destinationWidth);
}
// In place on 4-byte pixels (formats 4 or 5): colour scaled by range x alpha / 510, alpha 255.
void DecodeRGBMImage(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, int32_t format,
                     int32_t range);
// In place on 4-byte pixels holding x in byte 3 and y in byte 1: rebuilds z into byte 2.
void UnpackNormalMapImage(ImageReference& image);

Vector4f GetTextureDecodeValues(int32_t hdrEncodingMode, bool linear);
Vector4f GetTextureDecodeValuesScaled(int32_t hdrEncodingMode, bool linear, bool intensityInGammaSpace,
                                      float intensity);
