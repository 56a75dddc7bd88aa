#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <vector>

namespace
{
void ReportSparseError(const char* message, int instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID, 0, 0);
}

bool DeviceHasSparseTextures()
{
    return GetGraphicsCaps().sparseTextureSupport != 0;
}
} // namespace

TypeRecord SparseTexture::s_TypeRecord{};

SparseTexture::SparseTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

SparseTexture::~SparseTexture()
{
    DestroyDeviceTexture();
}

void SparseTexture::DestroyDeviceTexture()
{
    if (!m_IsCreated)
        return;
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_IsCreated = false;
}

void SparseTexture::CleanupOnMainThread()
{
    DestroyDeviceTexture();
    Texture::CleanupOnMainThread();
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DestroyDeviceTexture();
}

bool SparseTexture::Create(int width, int height, int32_t format, int mipCount, bool linear)
{
    if (!IsValidTextureFormat(format))
    {
        ReportSparseError("Invalid texture format for SparseTexture", 0);
        return false;
    }
    if (!DeviceHasSparseTextures())
    {
        ReportSparseError("Sparse textures are not supported", 0);
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide)
    {
        ReportSparseError("SparseTexture has out of range width / height", 0);
        return false;
    }
    if (!GetGraphicsCaps().supportsTextureFormat[format])
    {
        ReportSparseError("SparseTexture format is not supported on this platform", 0);
        return false;
    }
    const int full = CalculateMipMapCount3D(width, height, 1);
    const int requested = mipCount == -1 ? full : mipCount;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    SetMipCount(requested < 1 ? 1 : std::min(requested, full));
    SetStoredColorSpaceNoApply(linear ? 0 : 1);
    m_IsCreated = true;
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    const SparseTextureInfo tiles =
        device->CreateSparseTexture(m_TexID, width, height, TextureFormat(format), CountMipmaps(),
                                    uint32_t(UploadColorSpace(GetStoredColorSpace())));
    // The tile checks divide by the tile size.
    m_TileWidth = std::max(tiles.tileWidth, 1);
    m_TileHeight = std::max(tiles.tileHeight, 1);
    EnterTextureID(m_TexID, this);
    ApplySettings();
    return true;
}

bool SparseTexture::ValidateTileAccess(int tileX, int tileY, int mip) const
{
    if (!DeviceHasSparseTextures())
        return false;
    const char* message = nullptr;
    if (!m_IsCreated)
        message = "Uploading sparse texture tile before the texture is initialized!";
    else if (mip < 0 || mip >= CountMipmaps())
        message = "Invalid mip level for sparse texture tile upload";
    else if (tileX < 0 || tileX >= (m_Width + m_TileWidth - 1) / m_TileWidth)
        message = "Invalid tile X index for sparse texture tile upload";
    else if (tileY < 0 || tileY >= (m_Height + m_TileHeight - 1) / m_TileHeight)
        message = "Invalid tile Y index for sparse texture tile upload";
    if (message == nullptr)
        return true;
    ReportSparseError(message, GetInstanceID());
    return false;
}

void SparseTexture::GetTilePixelSize(int mip, int& width, int& height) const
{
    width = std::min(m_TileWidth, std::max(m_Width >> mip, 1));
    height = std::min(m_TileHeight, std::max(m_Height >> mip, 1));
}

void SparseTexture::UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize)
{
    if (!ValidateTileAccess(tileX, tileY, mip))
        return;
    int width = 0, height = 0;
    GetTilePixelSize(mip, width, height);
    const int64_t expected = ComputeTextureSize(width, height, m_Format);
    if (data != nullptr && int64_t(dataSize) < expected)
    {
        ReportSparseError("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    GetCurrentOrMainGfxDevice()->UploadSparseTextureTile(m_TexID, tileX, tileY, mip, data, dataSize,
                                                         int(expected / height));
}

void SparseTexture::UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int colorCount)
{
    if (!ValidateTileAccess(tileX, tileY, mip))
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportSparseError("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    if (colors == nullptr)
    {
        UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
        return;
    }
    int width = 0, height = 0;
    GetTilePixelSize(mip, width, height);
    if (uint32_t(colorCount) < uint32_t(width * height))
    {
        ReportSparseError("Not enough data passed for sparse texture tile upload", GetInstanceID());
        return;
    }
    if (m_Format == kTexFormatRGBA32)
    {
        UpdateTileRaw(tileX, tileY, mip, reinterpret_cast<const uint8_t*>(colors), size_t(colorCount) * 4);
        return;
    }
    const int64_t rowBytes = GetRowBytesFromWidthAndFormat(width, m_Format);
    std::vector<uint8_t> buffer(size_t(rowBytes * height));
    ImageReference destination(width, height, int32_t(rowBytes), m_Format, buffer.data());
    destination.BlitImage(
        ImageReference(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
    UpdateTileRaw(tileX, tileY, mip, buffer.data(), buffer.size());
}

template <typename TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    int32_t mipCount = CountMipmaps();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(ColorSpaceField(), "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (TransferFunction::IsReading())
        SetMipCount(mipCount);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SparseTexture, "SparseTexture")
