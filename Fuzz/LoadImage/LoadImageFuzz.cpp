// Image bytes loaded into a Texture2D as a script's LoadImage does: the first byte of the data
// picks the decoder, anything else gives the placeholder, and the compress mode (byte 0 of the
// input, modulo 3) sends decoded pixels through the DXT5 path with mipmaps (bit 2).
#include "Fuzz/Common/ImageFuzzing.h"
#include "Runtime/Textures/ImageLoading.h"

#include <tuple>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BeginImageFuzzing();
    if (size == 0)
        return 0;
    Texture2D* texture = NewImageFuzzTexture(kTexFormatDXT1, (data[0] & 4) != 0);
    texture->LoadImage(data + 1, size - 1, data[0] % 3, (data[0] & 8) != 0);
    DeleteObjectLocked(texture);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    auto seeds = PNGFuzzSeeds();
    for (auto& seed : JPEGFuzzSeeds())
        seeds.push_back(std::move(seed));
    seeds.emplace_back("gif", std::vector<uint8_t>{'G', 'I', 'F'});
    // What a script's EncodeToPNG and EncodeToJPG write (qualities as clamped from 150 and -5).
    BeginImageFuzzing();
    Texture2D* encoded = NewImageFuzzTexture(kTexFormatRGBA32, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            encoded->SetPixel(0, x, y, ColorRGBAf(x / 3.0f, y / 3.0f, 0.5f, (x + y) / 6.0f));
    for (const auto& [name, kind, quality] :
         {std::tuple{"encoded_png", 0, 0}, std::tuple{"encoded_jpg_q100", 1, 100}, std::tuple{"encoded_jpg_q0", 1, 0}})
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        if (encoded->EncodeTo(out, kind, quality))
            seeds.emplace_back(name, std::vector<uint8_t>(out.begin(), out.end()));
    }
    DeleteObjectLocked(encoded);
    for (const auto& [name, bytes] : seeds)
        for (uint8_t mode : {0, 1, 6})
        {
            std::vector<uint8_t> seed{mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + "_mode" + std::to_string(mode), seed);
        }
}
