/*
 * Runs an image decoder on one input and makes the encoded images such inputs start from.
 * FuzzDecodeIntoTexture readies the object model and the thread's device, takes its options from
 * the first byte, gives the rest to the decoder and deletes the texture again.
 * WriteDecodeFuzzSeeds puts the same option byte before each image of PNGFuzzSeeds or
 * JPEGFuzzSeeds, so the two must agree on its bits.
 */
#pragma once
// What the image decoding targets share: a Texture2D on the recording device (which takes
// every format, so the DXT5 path runs), and seeds from our own encoders plus the PNG kinds our
// encoder never writes.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Formats/PNGTestSupport.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

inline Texture2D* NewImageFuzzTexture(int32_t format, bool mips)
{
    // The caller owns the texture and has to delete it, as FuzzDecodeIntoTexture does with
    // DeleteObjectLocked.
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    texture->InitTexture(4, 4, format, mips ? kTextureCreateMipMaps : 0, 1, -1, 0);
    return texture;
}

inline void BeginImageFuzzing()
{
    InitializeObjectModelForFuzzing();
    // Static, because the thread keeps pointing at the device after this returns. It is built
    // once, and clearing its calls keeps the records of earlier inputs from piling up.
    static RecordingGfxDevice device(kGfxRendererNull, FullTextureCaps());
    SetCurrentGfxDeviceForThread(&device);
    device.ClearCalls();
}

// x counts bytes, not pixels, so neighbouring channels differ too. Sums wrap at 256: byte 20 of
// row 2 is 220 + 58 = 278, stored as 22.
inline void FillImageFuzzPattern(Image& image)
{
    const int height = image.GetHeight();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.GetRowBytes(); ++x)
            image.GetRowPtr(y)[x] = uint8_t(x * 11 + y * 29);
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> PNGFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const auto& [name, width, height, format] :
         {std::tuple{"rgba_7x5", 7, 5, kTexFormatRGBA32}, std::tuple{"rgb_16x3", 16, 3, kTexFormatRGB24}})
    {
        Image image(width, height, format);
        FillImageFuzzPattern(image);
        dynamic_array<uint8_t> out;
        EncodeImageToPNG(image.GetImageData(), width, height, image.GetRowBytes(), format, out);
        seeds.emplace_back(name, std::vector<uint8_t>(out.begin(), out.end()));
    }
    seeds.emplace_back("grey_trns", WritePNGTestImage({5, 4, PNG_COLOR_TYPE_GRAY, 8, false, 0.0, 40}));
    // At 4 bits a pixel, a row of six palette indices packs into 3 bytes.
    seeds.emplace_back("palette", WritePNGTestImage({6, 3, PNG_COLOR_TYPE_PALETTE, 4, false, 0.0, -1}));
    seeds.emplace_back("rgb16", WritePNGTestImage({3, 3, PNG_COLOR_TYPE_RGB, 16, false, 0.0, -1}));
    // 9x9 is large enough for all seven interlace passes to hold pixels; the first has 2x2.
    seeds.emplace_back("interlaced", WritePNGTestImage({9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0.0, -1}));
    seeds.emplace_back("gama", WritePNGTestImage({4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0.45455, -1}));
    return seeds;
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> JPEGFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Neither size is whole 8x8 blocks: 9x7 leaves a partial block both ways, and 17 rows leave
    // one over after two blocks.
    for (const auto& [name, width, height, quality] :
         {std::tuple{"q75_9x7", 9, 7, 75}, std::tuple{"q20_24x17", 24, 17, 20}})
    {
        Image image(width, height, kTexFormatRGB24);
        FillImageFuzzPattern(image);
        dynamic_array<uint8_t> out;
        EncodeImageToJPEG(image.GetImageData(), width, height, image.GetRowBytes(), quality, out);
        seeds.emplace_back(name, std::vector<uint8_t>(out.begin(), out.end()));
    }
    return seeds;
}

using DecodeIntoTextureFunction = bool (*)(Texture2D& texture, const uint8_t* data, size_t size, bool compress,
                                           int32_t format, dynamic_array<uint8_t>& workBuffer);

// One decoder entry point: bit 0 of byte 0 asks for compression, bit 1 a mipmapped texture.
inline void FuzzDecodeIntoTexture(DecodeIntoTextureFunction decode, int32_t format, const uint8_t* data, size_t size)
{
    BeginImageFuzzing();
    // Without a first byte there are no options to read. A single byte goes on and gives the
    // decoder zero bytes.
    if (size == 0)
        return;
    Texture2D* texture = NewImageFuzzTexture(kTexFormatRGBA32, (data[0] & 2) != 0);
    dynamic_array<uint8_t> buffer(kMemTexture);
    // The result is ignored, so a refused image reaches the same deletion as a decoded one.
    decode(*texture, data + 1, size - 1, (data[0] & 1) != 0, format, buffer);
    DeleteObjectLocked(texture);
}

// Each seed plain and for compression into a mipmapped texture.
inline void WriteDecodeFuzzSeeds(const std::string& folder,
                                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds)
{
    for (const auto& [name, bytes] : seeds)
        for (uint8_t mode : {0, 3})
        {
            // Mode 3 sets both option bits, mode 0 neither.
            std::vector<uint8_t> seed{mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + (mode != 0 ? "_compressed_mips" : ""), seed);
        }
}
