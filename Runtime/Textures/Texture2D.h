#pragma once
// The 2D texture: an optional CPU copy of its pixels in a reference-counted block shared with the
// upload path and the device worker (copy-on-write: every CPU write goes through MakeDataUnique),
// creation and re-initialization with their limits, the serialized form (inline pixels or a
// range of a resource file), the synchronous upload with its converted and unscaled copies, and
// the issue of an asynchronous upload for streamed pixels. Main thread, except PostLoadThreaded,
// which runs on the loading thread before the object is published.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

inline constexpr int kTexture2DClassID = TextureClassPersistentID("Texture2D");

enum TextureCreationFlags : int32_t
{
    kTextureCreateMipMaps = 1,
    kTextureCreateDontFill = 4,
    kTextureCreateKeepDeviceTextures = 8,
    kTextureCreateExternalNative = 0x10,
};

// The CPU pixels: image count packed mip chains, one after another, plus the format's padding.
class SharedTextureData : public SharedObject
{
public:
    SharedTextureData(MemoryLabel label, int32_t width, int32_t height, int32_t format, int32_t imageSize,
                      int32_t imageCount, int32_t mipCount, bool fill, bool allocate);
    SharedTextureData(const SharedTextureData& other);

    bool GetImage(int image, int mip, ImageReference& out) const;

    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    bool IsAllocated() const { return !m_Data.empty(); }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetFormat() const { return m_Format; }
    int32_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }

private:
    dynamic_array<uint8_t> m_Data;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Format;
    int32_t m_ImageSize;
    int32_t m_ImageCount;
    int32_t m_MipCount;
};

// The device size of one side.
int GetGLTextureSize(int size, bool mipmapped, int32_t format);

class Texture2D : public Texture
{
public:
    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostLoadThreaded() override;
    void CleanupOnMainThread() override;
    void Reset() override;

    // Texture operations.
    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_HasUnscaledCopy ? m_UnscaledTexID : m_TexID; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    bool CanUseNonPowerOfTwo() const override;
    bool HasOrCanLoadData() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(m_TextureDimension); }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const override;

    // Operations this class adds, in slot order.
    virtual void UploadTexture();
    virtual void FillAsyncUploadRequest(AsyncUploadRequest& request);
    virtual AsyncUploadHandle GetAsyncUploadHandle() const { return m_AsyncUpload; }
    virtual int32_t GetTextureFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int width, int height, int32_t format, int32_t flags, int imageCount, int mipCount,
                             intptr_t nativeTexture);
    virtual void UpdateImageData();
    void UpdateImageDataDontTouchMipmap() { UploadTexture(); }
    void RebuildMipMap();

    void MakeDataUnique();
    bool GetImageReference(int image, int mip, ImageReference& out);
    int GetImageCount() const;
    int CountDataMipmaps() const;
    bool Resize(int width, int height, int32_t format, bool hasMipMaps);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // PNG or JPEG bytes (the first byte decides), else the 8 x 8 placeholder; then uploads.
    bool LoadImage(const uint8_t* data, size_t size, int compressMode, bool markNonReadable);
    // CPU pixel access for scripts and engine systems; none of these uploads (Apply does).
    bool ValidateCPUData() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip, int image);
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const;
    bool GetPixels32(int mip, ColorRGBA32* out, int capacity) const;
    void SetAllPixels32(int mip, const ColorRGBA32* colors, int count);
    void SetBlockOfPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors);
    bool LoadRawTextureData(const uint8_t* bytes, size_t length);
    // kind 0 PNG, 1 JPG.
    bool EncodeTo(dynamic_array<uint8_t>& output, int kind, int quality);
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY,
                    bool flip, bool recalculateMips);
    void Compress(bool highQuality);

    void MarkMadeUnreadable()
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    // Both out references must be released by the caller.
    void PrepareImagesForUpload(SharedTextureData*& uploadData, SharedTextureData*& unscaledData);
    SharedTextureData* AllocateUploadData(int32_t format) const;

    // The format, -1 read as ARGB32 when there is no CPU data.
    int32_t GetFormat() const;
    SharedTextureData* GetTextureData() const { return m_TexData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUploaded() const { return m_Uploaded; }
    bool HasUnscaledCopy() const { return m_HasUnscaledCopy; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    TextureID GetMainTextureID() const { return m_TexID; }
    int32_t GetCreationFlags() const { return m_CreationFlags; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    void SetAsyncUploadHandle(const AsyncUploadHandle& handle) { m_AsyncUpload = handle; }
    void MarkUploaded() { m_Uploaded = true; }
    void SetHasUnscaledCopy() { m_HasUnscaledCopy = true; }
    void SetGLSize(int width, int height)
    {
        m_GLWidth = width;
        m_GLHeight = height;
    }
    void SetTexelSizeFromData(int width, int height)
    {
        SetTexelSize(1.0f / float(width), 1.0f / float(height));
    }
    void SetTexelSizeFromDevice() { SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight)); }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

protected:
    void DropTextureData();

private:
    void InitTextureInternal(int width, int height, int32_t format, int32_t imageSize, int32_t flags,
                             int imageCount, int mipCount);
    void SetTextureData(SharedTextureData* data);
    MemoryLabel DataLabel() const;
    void UploadShared(TextureID id, SharedTextureData& data, int mips, uint32_t flags);

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    int32_t m_CreationFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_HasUnscaledCopy = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_AsyncUpload;
    SharedTextureData* m_TexData = nullptr;
};
