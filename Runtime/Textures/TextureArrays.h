#pragma once
// Textures that hold several images in one device texture: CubemapArray (cubemaps of six square
// faces), Texture2DArray (2D slices) and Texture3D (a volume). Each owns one contiguous CPU block
// that nothing else shares: the arrays keep every image's mip chain one after another, the
// volume its levels one after another, each level slice by slice. Scripts create them with
// explicit sizes, read and write them per image and level, rebuild their mip chains and upload
// the whole block in one device call. A serialized record whose sizes, format or mip count do
// not describe its data keeps no data. Main thread; the readers also run on the loading thread
// before the object is published.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

inline constexpr int kCubemapArrayClassID = TextureClassPersistentID("CubemapArray");
inline constexpr int kTexture2DArrayClassID = TextureClassPersistentID("Texture2DArray");
inline constexpr int kTexture3DClassID = TextureClassPersistentID("Texture3D");
inline constexpr int kMaxTexture3DSize = 2048;

// Bytes of the first mipCount levels of a volume, 64-bit.
int64_t TextureSize3D(int32_t format, int mipCount, int width, int height, int depth);

// What the three classes share: the owned block, its sizes, the upload state and the readable
// flags, and the pixel operations on one level image.
class MultiImageTexture : public Texture
{
public:
    MultiImageTexture(MemoryLabel label, ObjectCreationMode mode);
    ~MultiImageTexture() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    int32_t GetVirtualInteger() const override { return int32_t(m_DataSize); }
    bool HasOrCanLoadData() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const override;

    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;
    void Apply(bool updateMipmaps);
    // The script's Apply: refused for textures that are not readable.
    bool ApplyFromScript(bool updateMipmaps, bool makeNoLongerReadable);
    // Logs the not-readable message when scripts may not touch the pixels.
    bool CheckReadableFromScript() const;

    int32_t GetTextureFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetImageSize() const { return m_ImageSize; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUploaded() const { return m_Uploaded; }

protected:
    // Replaces the block with a filled new one; false when it cannot be allocated.
    bool ReplaceData(int width, int height, int depth, int32_t format, int mipCount, uint64_t dataSize,
                     uint32_t imageSize, uint8_t fill);
    void FreeData();
    void RebuildImageMipMaps(const char* compressedMessage, int imageCount, int depth);
    void FinishUpload();

    // Pixel operations on a level image the caller has validated.
    static bool SetLevelPixels(ImageReference& level, const ColorRGBAf* colors, int count);
    static bool SetLevelPixels32(ImageReference& level, const ColorRGBA32* colors, int count);
    bool GetLevelPixels(const ImageReference& level, ColorRGBAf* out, int count, bool checkCount) const;
    bool GetLevelPixels32(const ImageReference& level, ColorRGBA32* out, int count, bool checkCount) const;

    // The record's fields after the sizes, then the pixels; a reader checks the record against
    // itself first and keeps no data when it does not add up.
    template <typename TransferFunction>
    void TransferSettingsAndData(TransferFunction& transfer, bool volume, bool withColorSpace);

    // Whether the stored description implies the data size; logs ours when not.
    bool ValidateReadData(bool volume) const;
    uint64_t ExpectedDataSize(bool volume) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0; // slices, depth, or the cubemap count
    int32_t m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_ImageSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
};

class CubemapArray final : public MultiImageTexture
{
public:
    CubemapArray(MemoryLabel label, ObjectCreationMode mode) : MultiImageTexture(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    int GetDataHeight() const override { return m_Width; }
    int GetLayerCount() const override { return m_Depth * 6; }
    TextureDimension GetDimension() const override { return kTexDimCubeArray; }
    virtual int GetCubemapCount() const { return m_Depth; }

    bool Create(int size, int cubemapCount, int32_t format, bool mipmap);
    void UploadTexture() override;
    void RebuildMipMap() override;

    bool SetPixels(const ColorRGBAf* colors, int count, int face, int element, int mip);
    bool SetPixels32(const ColorRGBA32* colors, int count, int face, int element, int mip);
    bool GetPixels(ColorRGBAf* out, int count, int face, int element, int mip);
    bool GetPixels32(ColorRGBA32* out, int count, int face, int element, int mip);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    bool GetLevel(int face, int element, int mip, ImageReference& out);
};

class Texture2DArray final : public MultiImageTexture
{
public:
    Texture2DArray(MemoryLabel label, ObjectCreationMode mode) : MultiImageTexture(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    int GetLayerCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim2DArray; }

    bool Create(int width, int height, int depth, int32_t format, bool mipmap);
    void UploadTexture() override;
    void RebuildMipMap() override;

    bool SetPixels(const ColorRGBAf* colors, int count, int element, int mip);
    bool SetPixels32(const ColorRGBA32* colors, int count, int element, int mip);
    bool GetPixels(ColorRGBAf* out, int count, int element, int mip);
    bool GetPixels32(ColorRGBA32* out, int count, int element, int mip);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    bool GetLevel(int element, int mip, ImageReference& out);
};

// Which sizes Texture3D::Create takes: scripts' volumes must be powers of two on every axis; the
// engine's own grids (light probe proxy volumes) may be any size where the device takes
// non-power-of-two textures.
enum class Texture3DSizeRule
{
    kPowerOfTwo,
    kAnySizeWhereSupported,
};

class Texture3D final : public MultiImageTexture
{
public:
    Texture3D(MemoryLabel label, ObjectCreationMode mode) : MultiImageTexture(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    int GetLayerCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim3D; }
    int GetDepth() const { return m_Depth; }

    bool Create(int width, int height, int depth, int32_t format, bool mipmap,
                Texture3DSizeRule sizeRule = Texture3DSizeRule::kPowerOfTwo);
    void UploadTexture() override;
    void RebuildMipMap() override;

    bool SetPixels(const ColorRGBAf* colors, int count, int mip);
    bool SetPixels32(const ColorRGBA32* colors, int count, int mip);
    bool GetPixels(ColorRGBAf* out, int count, int mip);
    bool GetPixels32(ColorRGBA32* out, int count, int mip);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    bool GetLevel(int mip, ImageReference& out);
};
