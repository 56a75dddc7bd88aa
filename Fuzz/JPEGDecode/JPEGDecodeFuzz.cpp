// JPEG bytes decoded into a Texture2D, plain or for compression, the way image loading calls
// the decoder. The header's sizes come from the input and decide what the texture and the work
// buffer allocate.
#include "Fuzz/Common/ImageFuzzing.h"
#include "Runtime/Textures/ImageLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDecodeIntoTexture(&DecodeJPEGIntoTexture, kTexFormatRGB24, data, size);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteDecodeFuzzSeeds(folder, JPEGFuzzSeeds());
}
