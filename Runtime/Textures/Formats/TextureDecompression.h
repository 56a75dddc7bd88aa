#pragma once
// CPU decoders of block-compressed texture data: DXT1, DXT3, DXT5, BC4, BC5 and BC7 blocks in
// row-major block order expand into RGBA32 pixels, BC6H blocks into RGBAHalf, RGBAFloat or
// RGBA32 pixels as asked. Each 4x4 block is written at pixel
// (4 x block column, 4 x block row) whatever the image size, so the destination must hold the
// width and height rounded up to multiples of 4 at the given pitch, and the source must hold
// ((width + 3) / 4) x ((height + 3) / 4) blocks. No state; any thread.
#include <cstdint>

// Decodes one format into the output format (which only BC6H honours); false, with nothing
// written, for formats without a decoder.
bool DecompressNativeTextureFormat(int32_t format, int32_t outputFormat, int32_t width, int32_t height,
                                   const uint8_t* source, int32_t destinationPitchInPixels,
                                   void* destination);

// Bytes of the block stream of a width x height image of a decodable format, 0 otherwise.
int64_t GetDecompressionSourceSize(int32_t format, int32_t width, int32_t height);

// One console line (not the log) naming the format family a device has to decompress.
void WarnDecompressingTextureFormat(int32_t format);

// A compressed format the device cannot sample. The device's support table is indexed by format
// number and holds formatCount entries (the device layer's capability record owns it).
bool NeedsCpuDecompression(int32_t format, const bool* supportsTextureFormat, int32_t formatCount);

// Single blocks, 16 RGBA32 pixels written at the given pitch.
void DecodeDXT1Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);
void DecodeDXT3Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);
void DecodeDXT5Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);
void DecodeBC4Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);
void DecodeBC5Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);
void DecodeBC7Block(const uint8_t* block, uint8_t* destination, int32_t pitchInPixels);

// The sixteen pixels of an unsigned BC6H block as floats; false for a reserved mode.
bool DecodeBC6HBlock(const uint8_t* block, float (&rgb)[16][3]);
// Sixteen pixels in the output format (RGBAHalf, RGBAFloat, else RGBA32), alpha 1; a reserved mode
// gives opaque black.
void DecodeBC6HBlockTo(const uint8_t* block, int32_t outputFormat, uint8_t* destination, int32_t pitchInPixels);
