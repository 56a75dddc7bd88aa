#pragma once
// The textures whose pixels come from a video source: an ARGB32 CPU image (bottom row first, with
// one spare row before the first) that the source rewrites, uploaded as one sub-image whenever a
// new frame arrived; and VideoTextures, the process-wide list of live video textures that the
// video texture hook updates once per frame, after the audio update and before rendering. The
// image is always kept (a video texture is readable). Main thread; device calls go through the
// current device.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetLayerCount() const override { return 1; }
    int GetSamplingMode() const override { return 2; }
    bool IsDepthTexture() const override { return false; }
    bool CanUseNonPowerOfTwo() const override { return false; }
    int CountMipmaps() const override { return 1; }
    bool ExtractImage(ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const override;
    int32_t GetVirtualInteger() const override { return m_Width * m_Height * 4; }

    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    virtual uint8_t* GetImageBuffer() const { return m_Image; }
    virtual bool UploadTextureData();
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void HookA() {}
    virtual void HookB() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual int32_t GetBufferTextureFormat() const { return kTexFormatARGB32; }

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void ClearDidUpdateThisFrame() { m_DidUpdateThisFrame = false; }
    bool IsReadable() const { return m_IsReadable; }

    static TypeRecord s_TypeRecord;

protected:
    // Delete, whole-image upload, then the id enters the texture-id map.
    void UploadFullImage();
    void ApplyVideoTextureParams();

    uint8_t* m_Image = nullptr;
    int m_Width = 16;
    int m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = true;
};

// The live video textures in registration order, each at most once.
class VideoTextures
{
public:
    static void Register(BaseVideoTexture* texture);
    static void Unregister(BaseVideoTexture* texture);
    static bool Contains(const BaseVideoTexture* texture);
    static size_t Count();

    static void UpdateAll();
    static void StopAndReloadAll();
    static void PauseAll();
    static void HookAAll();
    static void HookBAll();
};
