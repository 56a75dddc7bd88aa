/*
 * Keeps the CPU image and device texture of a video texture, and the list through which live
 * textures are updated. AwakeFromLoad registers a texture; InitVideoMemory allocates, clears and
 * uploads its image; afterwards a source writes through GetImageBuffer and UploadTextureData sends
 * the pixels. UpdateAll drives the playing textures. ReleaseVideoMemory must see the width the
 * image was allocated with, so it has to run before InitVideoMemory sets another size.
 */
#include "Runtime/Audio/VideoTexture.h"

#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
dynamic_array<BaseVideoTexture*>& List()
{
    static dynamic_array<BaseVideoTexture*> s_List{kMemTexture};
    return s_List;
}

// A copy, so a texture's operation that changes the list does not disturb the walk.
template <typename Operation>
void ForEachVideoTexture(Operation operation)
{
    const dynamic_array<BaseVideoTexture*> textures = List();
    // Contains compares addresses without reading the object, so a copied pointer to a texture
    // destroyed earlier in this walk is skipped. One registered during the walk waits for the
    // next.
    for (BaseVideoTexture* texture : textures)
        if (VideoTextures::Contains(texture))
            operation(*texture);
}
} // namespace

TypeRecord BaseVideoTexture::s_TypeRecord{};

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    SetTexelSize(1.0f / 16.0f, 1.0f / 16.0f);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // A virtual call in a destructor runs this class's version, so a derived override must have
    // done its own release by now.
    ReleaseVideoMemory();
    // A texture destroyed without its main-thread clean-up must not stay listed.
    VideoTextures::Unregister(this);
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    VideoTextures::Register(this);
    InitYUVToRGBTables();
}

void BaseVideoTexture::CleanupOnMainThread()
{
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    VideoTextures::Unregister(this);
    Texture::CleanupOnMainThread();
}

bool BaseVideoTexture::ExtractImage(ImageReference& destination, int blitMode, bool, int) const
{
    if (m_Image == nullptr)
        return false;
    ImageReference source(m_Width, m_Height, m_Width * 4, kTexFormatARGB32, m_Image);
    destination.BlitImage(source, blitMode);
    return true;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!IsPowerOfTwo(uint32_t(width)) || !IsPowerOfTwo(uint32_t(height))) && GetGraphicsCaps().npotSupport == 0)
        ReportLogMessage("Warning! Video texture requires non-power-of-two-textures support in hardware.", 0, __FILE__,
                         __LINE__, kLogModeWarning | kLogModeDontExtractStacktrace, GetInstanceID(), 0, 0);
    // The size is stored before the checks, so a refused allocation still changes m_Width and
    // m_Height. The other methods test m_Image, not the size, to learn whether there are pixels.
    m_Width = width;
    m_Height = height;
    SetTexelSize(width != 0 ? 1.0f / float(width) : 1.0f, height != 0 ? 1.0f / float(height) : 1.0f);

    if (height == INT_MAX)
    {
        ErrorString("integer overflow in addition");
        return;
    }
    // A width of 0 (which the overflow test would divide by) and negative sizes allocate nothing,
    // silently like the overflow path.
    if (width <= 0 || height < 0)
        return;
    // One extra row is counted: 4x2 needs 4 * 3 = 12 pixels, 48 bytes. The 64-bit product is held
    // to 32 bits both before and after the factor 4; height + 1 cannot overflow, as INT_MAX was
    // turned away above.
    const uint64_t pixels = uint64_t(width) * uint64_t(height + 1);
    if (pixels > 0xFFFFFFFFull || pixels * 4u > 0xFFFFFFFFull)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    const size_t bytes = size_t(pixels) * 4u;
    auto* memory = static_cast<uint8_t*>(AllocateWithLabel(bytes, GetMemoryLabel(), 16, __FILE__, __LINE__));
    if (memory == nullptr)
        return;
    // Opaque black: the byte order is alpha, red, green, blue.
    for (size_t i = 0; i < bytes; i += 4)
    {
        memory[i] = 255;
        memory[i + 1] = 0;
        memory[i + 2] = 0;
        memory[i + 3] = 0;
    }
    // The image starts after the spare row, 16 bytes in for a width of 4.
    m_Image = memory + size_t(width) * 4u;
    UploadFullImage();
    m_DidUpdateThisFrame = true;
    ApplyVideoTextureParams();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_Image == nullptr)
        return;
    // Steps back over the spare row to the address the allocator returned.
    FreeWithLabel(m_Image - size_t(m_Width) * 4u, GetMemoryLabel());
    m_Image = nullptr;
}

void BaseVideoTexture::UploadFullImage()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr || m_Image == nullptr)
        return;
    // The storage may have another size than before, so the texture is recreated, not overwritten.
    device->DeleteTexture(m_TexID);
    device->UploadTexture2D(m_TexID, kTexDim2D, m_Image, size_t(m_Width) * size_t(m_Height) * 4u, m_Width, m_Height,
                            TextureFormat(kTexFormatARGB32), 1, 0u, 0u,
                            uint32_t(UploadColorSpace(GetStoredColorSpace())));
    EnterTextureID(m_TexID, this);
}

void BaseVideoTexture::ApplyVideoTextureParams()
{
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->SetTextureParams(m_TexID, kTexDim2D, 1, 1, 1, 0.0f, 0u,
                                 uint32_t(UploadColorSpace(GetStoredColorSpace())), 2u);
}

// Overwrites the pixels of the texture that UploadFullImage created, so the size must not have
// changed since. Without a device the frame still counts as updated; without an image it does not.
bool BaseVideoTexture::UploadTextureData()
{
    if (m_Image == nullptr)
    {
        m_DidUpdateThisFrame = false;
        return false;
    }
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->UploadTextureSubData2D(m_TexID, m_Image, size_t(m_Width) * size_t(m_Height) * 4u, 0, 0, 0, m_Width,
                                       m_Height, TextureFormat(kTexFormatARGB32),
                                       uint32_t(UploadColorSpace(GetStoredColorSpace())));
    m_DidUpdateThisFrame = true;
    return true;
}

// VideoTextures

void VideoTextures::Register(BaseVideoTexture* texture)
{
    if (texture != nullptr && !Contains(texture))
        List().push_back(texture);
}

// Absence is not an error: clean-up and destructor both come here. Erasing keeps the rest in
// registration order.
void VideoTextures::Unregister(BaseVideoTexture* texture)
{
    dynamic_array<BaseVideoTexture*>& list = List();
    auto found = std::find(list.begin(), list.end(), texture);
    if (found != list.end())
        list.erase(found);
}

bool VideoTextures::Contains(const BaseVideoTexture* texture)
{
    const dynamic_array<BaseVideoTexture*>& list = List();
    return std::find(list.begin(), list.end(), texture) != list.end();
}

size_t VideoTextures::Count()
{
    return List().size();
}

void VideoTextures::UpdateAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        // Cleared for paused textures as well, so a frame from an earlier update is not reported
        // again.
        texture.ClearDidUpdateThisFrame();
        if (texture.IsPlaying())
            texture.Update();
    });
}

// Stopping comes first, so the reload works on a texture that is no longer playing; nothing here
// starts it again.
void VideoTextures::StopAndReloadAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.Stop();
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
}

void VideoTextures::PauseAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void VideoTextures::HookAAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.HookA(); });
}

void VideoTextures::HookBAll()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.HookB(); });
}
