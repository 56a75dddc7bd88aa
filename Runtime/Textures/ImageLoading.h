#pragma once
// PNG and JPEG bytes into Texture2D objects: the first byte picks the decoder (0xFF JPEG, 0x89
// PNG); anything else, or data that fails to decode, gives the 8 x 8 placeholder image. With a
// compress mode the decoded pixels are compressed to DXT5 with their mip chain, when the device
// takes DXT5. Any thread: a texture made off the main thread gets its instance id, upload and
// awake from a queued main-thread job.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Textures/Formats/Image.h"

#include <cstddef>
#include <cstdint>

class Texture2D;

// The placeholder: RGB24, row 0 the bottom, a red question mark on white.
inline constexpr int kImagePlaceholderSize = 8;
const uint8_t* GetImagePlaceholderPixels();

// compressMode 0 none, 1 normal, 2 high quality; false only when the texture cannot be set up.
bool LoadImageIntoTexture(const uint8_t* data, Texture2D& texture, size_t size, int compressMode,
                          bool markNonReadable);
bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, int32_t format,
                          dynamic_array<uint8_t>& workBuffer);
bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, int32_t format,
                           dynamic_array<uint8_t>& workBuffer);
// Re-initialises the texture to the size and format and gives the image to decode into: the
// texture's own image 0, or with compress an RGBA32 image in the work buffer.
bool PrepareTextureForImageLoad(Texture2D& texture, int32_t format, int32_t width, int32_t height, bool compress,
                                ImageReference& out, dynamic_array<uint8_t>& workBuffer);

// A new texture without an instance id, or null; see DecodeTextureFromImageData.
Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable);
// The texture, and in fence the queued main-thread job that assigns its id, uploads it and
// wakes it. Null (and the fence untouched) when the data gave no texture.
Texture2D* DecodeTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable, JobGroupFence& fence);
