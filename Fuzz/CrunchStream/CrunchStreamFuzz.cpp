// A crunched texture's bytes as a file holds them, unpacked into DXT chains. Byte 0 is the mip
// count (1 to 16), bytes 1 and 2 the width and height in texels (1 to 256) that the texture
// record claims, byte 3 the image count (1 to 6); the rest is the stream, whose own header may
// disagree with all of them. Unpacking must fail cleanly or fill exactly the buffer it returns.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/TextureUpload.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Seed(int mips, int width, int height, int images, int format)
{
    std::vector<uint8_t> bytes{uint8_t(mips), uint8_t(width - 1), uint8_t(height - 1), uint8_t(images)};
    const size_t start = bytes.size();
    bytes.resize(start + kCrunchHeaderSize);
    uint8_t* header = bytes.data() + start;
    const uint32_t magic = kCrunchMagic;
    std::memcpy(header, &magic, 4);
    header[4] = uint8_t(width);
    header[6] = uint8_t(height);
    header[8] = uint8_t(mips);
    header[9] = uint8_t(images);
    header[10] = uint8_t(format);
    CrunchTextureInfo info{uint32_t(width), uint32_t(height), uint32_t(mips), uint32_t(images), uint32_t(format)};
    for (int level = 0; level < mips; ++level)
        bytes.resize(bytes.size() + size_t(CrunchLevelSize(info, level)) * images, uint8_t(0x40 + level));
    const uint32_t total = uint32_t(bytes.size() - start);
    std::memcpy(bytes.data() + start + 12, &total, 4);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int mips = 1 + data[0] % 16;
    const int width = 1 + data[1];
    const int height = 1 + data[2];
    const int images = 1 + data[3] % 6;
    // A copy of exactly the stream, so reads past it are caught.
    std::vector<uint8_t> stream(data + 4, data + size);
    size_t streamSize = stream.size();
    int32_t format = 0;
    uint8_t* out = DecompressCrunchTexture(stream.empty() ? nullptr : stream.data(), streamSize, format, mips, width,
                                           height, images, kMemTempAlloc);
    if (out != nullptr)
    {
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < streamSize; ++i)
            sink = sink ^ out[i];
        FreeWithLabel(out, kMemTempAlloc);
    }
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "dxt1_8x8_4mips", Seed(4, 8, 8, 1, 0));
    WriteSeedFile(folder, "dxt3_5x3_3mips", Seed(3, 5, 3, 1, 1));
    WriteSeedFile(folder, "dxt5_cube_4x4", Seed(3, 4, 4, 6, 2));
    WriteSeedFile(folder, "dxt1_64x64_7mips", Seed(7, 64, 64, 1, 0));
}
