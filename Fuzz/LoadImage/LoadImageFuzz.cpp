// Image bytes loaded into a Texture2D as a script's LoadImage does: the first byte of the data
// picks the decoder, anything else gives the placeholder, and the compress mode (byte 0 of the
// input, modulo 3) sends decoded pixels through the DXT5 path with mipmaps (bit 2).
#include "Fuzz/Common/ImageFuzzing.h"
#include "Runtime/Textures/ImageLoading.h"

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
    for (const auto& [name, bytes] : seeds)
        for (uint8_t mode : {0, 1, 6})
        {
            std::vector<uint8_t> seed{mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + "_mode" + std::to_string(mode), seed);
        }
}
