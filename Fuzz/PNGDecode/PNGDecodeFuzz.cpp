// PNG bytes decoded into a Texture2D, plain (byte 0 even) or for compression (odd), the way
// image loading calls the decoder. The header's sizes come from the input and decide what the
// texture and the work buffer allocate.
#include "Fuzz/Common/ImageFuzzing.h"
#include "Runtime/Textures/ImageLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BeginImageFuzzing();
    if (size == 0)
        return 0;
    Texture2D* texture = NewImageFuzzTexture(kTexFormatRGBA32, (data[0] & 2) != 0);
    dynamic_array<uint8_t> buffer(kMemTexture);
    DecodePNGIntoTexture(*texture, data + 1, size - 1, (data[0] & 1) != 0, kTexFormatARGB32, buffer);
    DeleteObjectLocked(texture);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : PNGFuzzSeeds())
        for (uint8_t mode : {0, 3})
        {
            std::vector<uint8_t> seed{mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + (mode != 0 ? "_compressed_mips" : ""), seed);
        }
}
