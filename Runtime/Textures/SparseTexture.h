#pragma once
// A 2D texture whose storage the device commits tile by tile. It keeps no CPU pixels: it
// describes the texture and forwards tile uploads to the device, which reports its tile size
// at creation. Not created until Create succeeds; once the device texture is deleted (unload,
// clean-up) nothing re-creates it and tile uploads are refused. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture.h"

#include <cstddef>
#include <cstdint>

class SparseTexture final : public Texture
{
public:
    SparseTexture(MemoryLabel label, ObjectCreationMode mode);
    ~SparseTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    bool HasOrCanLoadData() const override { return true; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetLayerCount() const override { return 1; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    // mipCount -1 asks for the full chain.
    bool Create(int width, int height, int32_t format, int mipCount, bool linear);
    // Null data unloads the tile.
    void UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize);
    void UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount);

    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_IsCreated; }
    int32_t GetFormat() const { return m_Format; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    bool ValidateTileAccess(int tileX, int tileY, int mip) const;
    void GetTilePixelSize(int mip, int& width, int& height) const;
    void DestroyDeviceTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    int32_t m_Format = kTexFormatARGB32;
    bool m_IsCreated = false;
};
