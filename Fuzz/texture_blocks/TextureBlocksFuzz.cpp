// Block-compressed texture data: the input is a texture's level as a file holds it. Byte 0 picks
// the format (and, above it, the output of the half-float blocks), bytes 1 and 2 the width and
// height (1 to 256); the rest are the blocks, cut to the size the decoder reads or padded with
// zeros. Every decode must stay inside its buffers, and a format without a decoder must write
// nothing.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kFormats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatBC4,
                                kTexFormatBC5,  kTexFormatBC6H, kTexFormatBC7,  kTexFormatETC_RGB4};

std::vector<uint8_t> Seed(uint8_t formatIndex, uint8_t width, uint8_t height, size_t blockBytes, uint8_t fill)
{
    std::vector<uint8_t> bytes{formatIndex, width, height};
    bytes.resize(3 + blockBytes, fill);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t format = kFormats[data[0] % std::size(kFormats)];
    constexpr int32_t kOutputs[] = {kTexFormatRGBA32, kTexFormatRGBAHalf, kTexFormatRGBAFloat};
    const int32_t output = kOutputs[(data[0] / std::size(kFormats)) % std::size(kOutputs)];
    const size_t pixelBytes =
        format != kTexFormatBC6H ? 4 : output == kTexFormatRGBAFloat ? 16 : output == kTexFormatRGBAHalf ? 8 : 4;
    const int32_t width = data[1] + 1;
    const int32_t height = data[2] + 1;
    const int64_t sourceSize = GetDecompressionSourceSize(format, width, height);
    std::vector<uint8_t> source(static_cast<size_t>(sourceSize), 0);
    if (!source.empty())
        std::memcpy(source.data(), data + 3, std::min(source.size(), size - 3));

    const int32_t pitch = (width + 3) & ~3;
    const size_t pixels = static_cast<size_t>(pitch) * ((height + 3) & ~3);
    std::vector<uint8_t> destination(pixels * pixelBytes, 0xA5);
    const bool decoded =
        DecompressNativeTextureFormat(format, output, width, height,
                                      source.empty() ? nullptr : source.data(), pitch, destination.data());
    if (!decoded)
        for (uint8_t byte : destination)
            if (byte != 0xA5)
                __builtin_trap();

    // Pixel reads of a rectangle, taken from the last four input bytes, of the same compressed level.
    if (decoded && size >= 7 && !source.empty())
    {
        const int32_t x = static_cast<int32_t>(data[size - 4]) - 16;
        const int32_t y = static_cast<int32_t>(data[size - 3]) - 16;
        const int32_t w = data[size - 2] % 40;
        const int32_t h = data[size - 1] % 40;
        std::vector<ColorRGBAf> colors(static_cast<size_t>(std::max(w * h, 1)));
        std::vector<ColorRGBA32> colors32(colors.size());
        GetImagePixels(source.data(), width, height, format, x, y, w, h, colors.data());
        GetImagePixels32(source.data(), width, height, format, x, y, w, h, colors32.data());
    }
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "dxt1_5x3", Seed(0, 4, 2, 16, 0x5A));
    WriteSeedFile(folder, "dxt3_8x8", Seed(1, 7, 7, 64, 0xC3));
    WriteSeedFile(folder, "dxt5_4x4", Seed(2, 3, 3, 16, 0x81));
    WriteSeedFile(folder, "bc4_1x1", Seed(3, 0, 0, 8, 0xF0));
    WriteSeedFile(folder, "bc5_16x4", Seed(4, 15, 3, 64, 0x3C));
    WriteSeedFile(folder, "etc_4x4", Seed(7, 3, 3, 8, 0x11));
    // One block of every mode of the partitioned formats; BC6H's in each of its three outputs.
    for (int mode = 0; mode < 8; ++mode)
    {
        std::vector<uint8_t> bc7 = Seed(6, 3, 3, 16, 0x6B);
        bc7[3] = static_cast<uint8_t>((bc7[3] & ~((2u << mode) - 1)) | (1u << mode));
        WriteSeedFile(folder, "bc7_mode" + std::to_string(mode), bc7);
    }
    const uint8_t bc6hModes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16,
                                 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F, 0x13};
    for (size_t m = 0; m < std::size(bc6hModes); ++m)
    {
        std::vector<uint8_t> bc6h = Seed(static_cast<uint8_t>(5 + 8 * (m % 3)), 4, 5, 64, 0x9D);
        bc6h[3] = static_cast<uint8_t>((bc6h[3] & (bc6hModes[m] < 2 ? ~3u : ~31u)) | bc6hModes[m]);
        WriteSeedFile(folder, "bc6h_mode" + std::to_string(m), bc6h);
    }
}
