// A Texture2D record as a serialized file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree, then prepared and uploaded to the recording
// device as the player would after loading. Sizes, format, counts and the pixel byte count all
// come from the input and must be checked before anything is allocated or copied. The first
// input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob and data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <string>

namespace
{
Texture2D* NewTexture()
{
    return static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
}

GraphicsCaps FuzzCaps()
{
    GraphicsCaps caps;
    caps.npotSupport = 1;
    caps.maxTextureSize = 2048;
    return caps;
}

void WriteSeed(const std::string& folder, const char* name, int width, int height, int32_t format, bool mips)
{
    Texture2D* texture = NewTexture();
    if (texture->InitTexture(width, height, format, mips ? kTextureCreateMipMaps : 0, 1, -1, 0))
    {
        SharedTextureData& data = *texture->GetTextureData();
        for (int i = 0; i < data.GetImageSize(); ++i)
            data.GetData()[i] = uint8_t(i * 13);
        WriteObjectFuzzSeeds(folder, name, *texture, sizeof(Texture2D));
    }
    DeleteObjectLocked(texture);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, FuzzCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    Texture2D* texture = NewTexture();
    FuzzReadObject(*texture, data[0], data + 1, data + size);
    device.ClearCalls();
    texture->GetStreamData().path.clear();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    DeleteObjectLocked(texture);
    device.ClearCalls();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, FuzzCaps());
    SetCurrentGfxDeviceForThread(&device);
    WriteSeed(folder, "rgba32_16x16_mips", 16, 16, kTexFormatRGBA32, true);
    WriteSeed(folder, "rgb565_6x5", 6, 5, kTexFormatRGB565, false);
    WriteSeed(folder, "dxt1_6x6", 6, 6, kTexFormatDXT1, false);
    WriteSeed(folder, "argbfloat_3x3", 3, 3, kTexFormatARGBFloat, true);
    SetCurrentGfxDeviceForThread(nullptr);
}
