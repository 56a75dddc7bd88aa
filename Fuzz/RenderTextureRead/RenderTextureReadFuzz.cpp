// A RenderTexture record as a serialized file stores it, read with the stream readers (either
// byte order) or the tolerant reader over a stored tree, then awoken, created and released on the
// recording device as the player would after loading and on first use. Sizes, sample count and
// both formats come from the input; creation indexes caps tables with the formats and asks the
// device for surfaces of the stored size. The first input byte picks the reader: 0 native
// stream, 1 swapped stream, else a tree blob and data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"

#include <string>

namespace
{
RenderTexture* NewTexture()
{
    return static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
}

// Small targets keep each run cheap; multisampling and native depth reach every creation path.
GraphicsCaps FuzzCaps()
{
    GraphicsCaps caps;
    caps.maxRenderTextureSize = 256;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotRenderTextureLevel = 1;
    caps.supportsRenderTargetMips = true;
    caps.supportsRenderToCubemap = true;
    caps.hasNativeDepthTexture = true;
    caps.hasStencilInDepthTexture = true;
    caps.hasMultiSample = true;
    for (uint32_t& mask : caps.msaaSampleMasks.linear)
        mask = 0x16;
    for (uint32_t& mask : caps.msaaSampleMasks.depth)
        mask = 0x16;
    return caps;
}

void WriteSeed(const std::string& folder, const char* name, int width, int height, int antiAliasing,
               RenderTextureFormat format, DepthBufferFormat depth, bool mips)
{
    RenderTexture* texture = NewTexture();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(depth);
    texture->SetMipMap(mips);
    WriteObjectFuzzSeeds(folder, name, *texture, sizeof(RenderTexture));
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
    RenderTexture* texture = NewTexture();
    FuzzReadObject(*texture, data[0], data + 1, data + size);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->Create();
    RenderTexture::SetActive(texture);
    texture->Release();
    DeleteObjectLocked(texture);
    device.ClearCalls();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, FuzzCaps());
    SetCurrentGfxDeviceForThread(&device);
    WriteSeed(folder, "rgba8_64x64_mips", 64, 64, 1, kRTFormatRGBA8, kDepthFormat24, true);
    WriteSeed(folder, "half_100x60_msaa4", 100, 60, 4, kRTFormatRGBAHalf, kDepthFormat16, false);
    WriteSeed(folder, "depth_32x32", 32, 32, 1, kRTFormatDepth, kDepthFormatNone, false);
    WriteSeed(folder, "oversized_1024", 1024, 1024, 8, kRTFormatShadowMap, kDepthFormat24, false);
    SetCurrentGfxDeviceForThread(nullptr);
}
