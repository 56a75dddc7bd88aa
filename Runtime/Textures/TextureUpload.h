#pragma once
// Getting texture bytes to a device: one 2D upload call with the master texture limit and the
// device's maximum size applied by skipping top levels, Crunch streams unpacked to DXT on the
// way, and the copy of one image of CPU texture data into any image, decoding compressed data.
// Shared by the synchronous and asynchronous paths. Any thread that may talk to the device.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class ImageReference;
class SharedTextureData;

enum TextureUploadFlags : uint32_t
{
    kUploadDataStaysValid = 1,
    kUploadReadable = 0x10,
};

struct TextureUploadDesc
{
    TextureID texture;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    int width = 0;
    int height = 0;
    int mipCount = 1;
    int32_t format = 0;
    uint32_t uploadFlags = 0;
    int lightmapFormat = 0;
    int colorSpace = 0;
    int masterTextureLimit = 0;
    GfxDevice* device = nullptr;
};

bool UploadTexture2DData(const TextureUploadDesc& desc);
bool ApplyTextureMipLimits(int limit, int32_t format, int mipCount, const uint8_t*& data, int& width, int& height,
                           int& skipped);
// A new buffer of DXT chains (free with the label), or null after logging why.
uint8_t* DecompressCrunchTexture(const uint8_t* data, size_t& size, int32_t& format, int mipCount, int width,
                                 int height, int imageCount, MemoryLabel label);
int SelectSourceMipLevel(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
bool ExtractImageFromTextureData(const SharedTextureData& data, ImageReference& destination, int blitMode,
                                 bool pickLevel, int image);
// The stored colour space when the active colour space is linear, else 0.
int UploadColorSpace(int storedColorSpace);
