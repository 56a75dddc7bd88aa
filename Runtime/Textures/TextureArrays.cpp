/*
 * Keeps the pixels of cubemap arrays, 2D texture arrays and volume textures in one CPU block per
 * object and copies that block to a GPU texture. The shared base owns the block, its load and save
 * path and its GPU bookkeeping, while the three derived classes add creation checks, level
 * addressing and the device call. Create validates its arguments and hands the final sizes to
 * ReplaceData, which swaps in a filled block without uploading it. Pixel setters write into that
 * block through GetLevel, and Apply sends the result to the GPU. After a load, AwakeFromLoad does
 * the upload.
 */
#include "Runtime/Textures/TextureArrays.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureImageDataTransfer.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Create refuses totals of this size or more, so an accepted total fits the 32-bit m_DataSize, and
// so does the size of one image in it.
constexpr uint64_t kMaxTotalSize = uint64_t(1) << 31;
constexpr int kDataAlignment = 32;

void ReportArrayError(const core::string& message, int instanceID)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID, 0, 0);
}

// The sign test has to come first: the lowest int, cast to unsigned, is 0x80000000, which has a
// single bit set and would otherwise pass.
bool IsPowerOfTwoSliceSize(int value)
{
    return value > 0 && std::has_single_bit(uint32_t(value));
}

// The checks the two arrays share, in order; kind names the class in the messages.
bool CheckArrayCreation(const char* kind, bool supported, int width, int height, int32_t format, int instanceID)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!supported)
    {
        ReportArrayError(Format("%s is not supported on this platform/GPU", kind), instanceID);
        return false;
    }
    // Zero and negative sizes stop here too, so they are logged as non-power of two and not as out
    // of range.
    if (!IsPowerOfTwoSliceSize(width) || !IsPowerOfTwoSliceSize(height))
    {
        ReportArrayError(Format("%s has non-power of two size", kind), instanceID);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportArrayError(Format("Invalid texture format (%i) for %s", format, kind), instanceID);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        ReportArrayError(
            Format("%s has out of range width (got %i max supported %i)", kind, width, caps.maxTextureSize),
            instanceID);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        ReportArrayError(
            Format("%s has out of range height (got %i max supported %i)", kind, height, caps.maxTextureSize),
            instanceID);
        return false;
    }
    return true;
}

// Halves once per mip and stops at 1, so a narrow side stays valid while a longer one keeps
// shrinking: 5 gives 5, 2, 1, 1.
int LevelSide(int size, int mip)
{
    return std::max(size >> mip, 1);
}

// A level image inside a block, or false when the block does not hold it.
bool MakeLevelImage(uint8_t* data, uint32_t dataSize, uint64_t offset, int width, int height, int32_t format,
                    ImageReference& out)
{
    // The size is widened to 64 bits so that adding the offset cannot wrap before it is compared
    // with the block size.
    const uint64_t bytes = uint64_t(ComputeTextureSize(width, height, format));
    if (data == nullptr || offset + bytes > dataSize)
        return false;
    // The image is given a pointer into the block itself, so it must not be used after FreeData or
    // ReplaceData has released that block.
    out = ImageReference(width, height, int32_t(GetRowBytesFromWidthAndFormat(width, format)), format, data + offset);
    return true;
}
} // namespace

// Adds up the bytes of the first mipCount levels, halving depth along with width and height. The
// same sum is the offset of level mipCount, which is how Texture3D::GetLevel uses it. For 4x4x4 at
// 4 bytes a pixel the levels take 256, 32 and 4 bytes, so three levels need 292 and mip 1 starts
// at 256. A count of 0 gives 0.
int64_t TextureSize3D(int32_t format, int mipCount, int width, int height, int depth)
{
    const int64_t pixelBytes = GetBytesPerPixel(format);
    int64_t total = 0;
    for (int level = 0; level < mipCount; ++level)
        total += int64_t(LevelSide(width, level)) * LevelSide(height, level) * LevelSide(depth, level) * pixelBytes;
    return total;
}

// MultiImageTexture

MultiImageTexture::MultiImageTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

// Releases the CPU block; the GPU texture is deleted through UnloadFromGfxDevice, which
// CleanupOnMainThread calls.
MultiImageTexture::~MultiImageTexture()
{
    FreeData();
}

// Can be called repeatedly. It clears the data size as well, so a caller that still needs that
// value must save it first, as TransferSettingsAndData does. The dimensions, format, image size
// and GPU texture are left alone.
void MultiImageTexture::FreeData()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemTexture);
    m_Data = nullptr;
    m_DataSize = 0;
    SetCPUData(nullptr);
}

// Installs a new block with every byte set to fill and records the layout that describes it. The
// caller must have validated the sizes already. Returns false if the allocation fails, and in that
// case the old data, layout and GPU texture are untouched.
bool MultiImageTexture::ReplaceData(int width, int height, int depth, int32_t format, int mipCount, uint64_t dataSize,
                                    uint32_t imageSize, uint8_t fill)
{
    // The volume's block holds one spare pixel after the data.
    const uint64_t spare = GetDimension() == kTexDim3D ? uint64_t(GetBytesPerPixel(format)) : 0;
    // Allocating before anything is released is what lets a failure leave the object as it was.
    // The request is at least one byte, even for an empty size.
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabelAndOptions(
        size_t(std::max<uint64_t>(dataSize + spare, 1)), kDataAlignment, kMemTexture, kAllocateOptionMayFail,
        __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, fill, size_t(dataSize + spare));
    FreeData();
    // The GPU texture was made for the old layout, so it is dropped even if the texture had been
    // made unreadable. Nothing is uploaded here; that waits for UploadTexture.
    UnloadFromGfxDevice(true);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    m_Data = data;
    // The spare pixel is not counted, so bounds checks, uploads and saved files see the pixel data
    // alone.
    m_DataSize = uint32_t(dataSize);
    m_ImageSize = imageSize;
    SetCPUData(data);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void MultiImageTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

// For these two modes an object without data is left as it is. UploadTexture tests for missing
// data itself, so the other modes may reach it with none.
void MultiImageTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    if ((mode == kDefaultAwakeFromLoad || mode == kDidLoadFromCode) && m_Data == nullptr)
        return;
    UploadTexture();
}

// The GPU texture goes before the base class cleans up, and it is forced so that one kept for an
// unreadable texture is deleted as well.
void MultiImageTexture::CleanupOnMainThread()
{
    UnloadFromGfxDevice(true);
    Texture::CleanupOnMainThread();
}

bool MultiImageTexture::HasOrCanLoadData() const
{
    if (m_Data != nullptr)
        return true;
    return IsPersistent() && GetPersistentManager() != nullptr && GetPersistentManager()->CanLoadObject(GetInstanceID());
}

// Without force, a texture made unreadable keeps its GPU copy, because UploadToGfxDevice refuses
// to upload such a texture again. Calling this with nothing uploaded does nothing.
void MultiImageTexture::UnloadFromGfxDevice(bool force)
{
    if (!m_Uploaded || (m_MadeUnreadable && !force))
        return;
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

// Tries ReloadFromDisk first and uploads the block in memory when that returns false. A texture
// made unreadable is skipped, which matches the GPU copy that an unforced unload leaves in place.
void MultiImageTexture::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    if (!ReloadFromDisk(m_Data != nullptr, m_IsReadable))
        UploadTexture();
}

// Blits from the start of the block, which is mip 0 of the first image. Compressed formats and a
// missing block give false and leave the destination unchanged. The last two arguments are
// ignored.
bool MultiImageTexture::ExtractImage(ImageReference& destination, int blitMode, bool, int) const
{
    ImageReference level;
    if (!MakeLevelImage(m_Data, m_DataSize, 0, m_Width, GetDataHeight(), m_Format, level) ||
        IsCompressedTextureFormat(m_Format))
        return false;
    destination.BlitImage(level, blitMode);
    return true;
}

// Mipmaps are rebuilt in the CPU block before the upload, since the upload sends the whole chain.
// With updateMipmaps false, the lower levels go up as they were last written.
void MultiImageTexture::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

bool MultiImageTexture::CheckReadableFromScript() const
{
    if (m_IsReadable)
        return true;
    ReportArrayError(
        Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
               "make the texture readable in the Texture Import Settings.",
               GetName()),
        GetInstanceID());
    return false;
}

bool MultiImageTexture::ApplyFromScript(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (!CheckReadableFromScript())
        return false;
    // The flags change before Apply because Texture3D::UploadTexture reads m_IsReadable to decide
    // whether to free its block afterwards. This last upload still goes through, since
    // m_MadeUnreadable is tested in UploadToGfxDevice and not in UploadTexture.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    Apply(updateMipmaps);
    return true;
}

// Regenerates the lower levels of each image from its own chain. The arrays pass their image count
// with depth 1, while the volume passes one image with its real depth. Two cubemaps therefore make
// 12 passes. Textures with a single level return quietly, but a compressed one logs the caller's
// message.
void MultiImageTexture::RebuildImageMipMaps(const char* compressedMessage, int imageCount, int depth)
{
    if (CountMipmaps() <= 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportArrayError(compressedMessage, GetInstanceID());
        return;
    }
    // Images lie m_ImageSize bytes apart. A volume has an image size of 0, which does no harm
    // because its loop runs for image 0 alone.
    for (int image = 0; image < imageCount; ++image)
        CreateMipMaps(m_Data + size_t(image) * m_ImageSize, m_Width, GetDataHeight(), depth, m_Format);
}

// Shared tail of the UploadTexture overrides. It uses the device without a null test, so it may be
// called only after the override has found a device and issued its upload.
void MultiImageTexture::FinishUpload()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    EnterTextureID(m_TexID, this);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // From here on UnloadFromGfxDevice has something to delete.
    m_Uploaded = true;
}

// The count is passed on to SetImagePixels and not compared here, unlike in SetLevelPixels32,
// which insists on an exact match.
bool MultiImageTexture::SetLevelPixels(ImageReference& level, const ColorRGBAf* colors, int count)
{
    if (colors == nullptr || count == 0)
        return false;
    return SetImagePixels(level.GetImageData(), level.GetWidth(), level.GetHeight(), level.GetFormat(), 0, 0,
                          level.GetWidth(), level.GetHeight(), count, colors);
}

bool MultiImageTexture::SetLevelPixels32(ImageReference& level, const ColorRGBA32* colors, int count)
{
    if (colors == nullptr || count == 0)
        return false;
    // The blit below takes its size from the level and not from count, so the array must match
    // exactly: a 4x4 level takes 16 pixels and refuses 15 or 17. The product is formed in 64 bits
    // to avoid overflow.
    if (int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
    {
        ErrorString("SetPixels32 called with invalid number of pixels in the array");
        return false;
    }
    // Wraps the caller's array as a tightly packed image of 4 bytes a pixel. The const cast is
    // there for the constructor; the wrapper serves only as the blit source.
    const ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                                const_cast<ColorRGBA32*>(colors));
    level.BlitImage(source);
    return true;
}

bool MultiImageTexture::GetLevelPixels(const ImageReference& level, ColorRGBAf* out, int count, bool checkCount) const
{
    if (out == nullptr)
        return false;
    // A buffer larger than the level is accepted; one that is too small is refused before anything
    // is written to it.
    if (checkCount && int64_t(count) < int64_t(level.GetWidth()) * level.GetHeight())
    {
        ReportArrayError(
            Format("GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count,
                   level.GetWidth(), level.GetHeight()),
            GetInstanceID());
        return false;
    }
    return GetImagePixels(level.GetImageData(), level.GetWidth(), level.GetHeight(), level.GetFormat(), 0, 0,
                          level.GetWidth(), level.GetHeight(), out);
}

bool MultiImageTexture::GetLevelPixels32(const ImageReference& level, ColorRGBA32* out, int count,
                                         bool checkCount) const
{
    if (out == nullptr)
        return false;
    if (checkCount && int64_t(count) < int64_t(level.GetWidth()) * level.GetHeight())
    {
        ReportArrayError(
            Format("GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d",
                   count, level.GetWidth(), level.GetHeight()),
            GetInstanceID());
        return false;
    }
    return GetImagePixels32(level.GetImageData(), level.GetWidth(), level.GetHeight(), level.GetFormat(), 0, 0,
                            level.GetWidth(), level.GetHeight(), out);
}

// Computes the block size that the current dimensions, format and mip count call for, without the
// volume's spare pixel. A cubemap array has six images per element, so two cubemaps whose mip
// chain takes 84 bytes need 2 * 6 * 84 = 1008.
uint64_t MultiImageTexture::ExpectedDataSize(bool volume) const
{
    if (volume)
        return uint64_t(TextureSize3D(m_Format, CountMipmaps(), m_Width, m_Height, m_Depth));
    const uint64_t images = GetDimension() == kTexDimCubeArray ? uint64_t(m_Depth) * 6 : uint64_t(m_Depth);
    return images * uint64_t(ComputeMipChainOffset(m_Width, GetDataHeight(), m_Format, CountMipmaps()));
}

// Decides whether fields just read from a file describe the data that came with them. m_DataSize
// must hold the declared size when this is called. A mismatch is logged with the values found, and
// clearing the fields is left to the caller.
bool MultiImageTexture::ValidateReadData(bool volume) const
{
    // The upper bounds come first because the later arithmetic multiplies these sides together.
    const bool sized = m_Width > 0 && m_Height > 0 && m_Depth > 0 && m_Width <= kMaxTextureSide &&
                       m_Height <= kMaxTextureSide && m_Depth <= kMaxTextureSide;
    const bool formatted = IsValidTextureFormat(m_Format) && (!volume || !IsCompressedTextureFormat(m_Format)) &&
                           !IsCrunchFormat(m_Format);
    // The && chain keeps the mip calculation from running on sizes or formats that failed. A
    // volume counts its depth as a side that can be halved, whereas array elements do not add
    // levels.
    bool valid = sized && formatted && CountMipmaps() >= 1 &&
                 CountMipmaps() <= CalculateMipMapCount3D(m_Width, GetDataHeight(), volume ? m_Depth : 1);
    // The size is computed only for fields that passed the checks above, and it must match
    // exactly; surplus bytes are refused as well as missing ones.
    if (valid)
        valid = ExpectedDataSize(volume) == uint64_t(m_DataSize);
    if (!valid)
        ReportArrayError(
            Format("%s '%s' has sizes, format or mip count that do not match its %u bytes of data (%dx%dx%d "
                   "format %d mips %d); it keeps no data",
                   GetTypeRecord()->className, GetName(), m_DataSize, m_Width, m_Height, m_Depth, m_Format,
                   CountMipmaps()),
            GetInstanceID());
    return valid;
}

// Common end of the three Transfer methods. They must have handled the dimensions, format, mip
// count and m_DataSize before calling it, because the reading branch validates those fields. The
// transfer type picks the branch at compile time: writing stores a byte count and the block, the
// type tree transfer only declares the data, remapping leaves the pixels alone, and the remaining
// types read.
template <typename TransferFunction>
void MultiImageTexture::TransferSettingsAndData(TransferFunction& transfer, bool volume, bool withColorSpace)
{
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if (withColorSpace)
        transfer.Transfer(ColorSpaceField(), "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaFlagAlignBytes);

    if constexpr (TransferFunction::IsWriting())
    {
        // An object without a block writes a count of 0 and no pixels.
        const uint32_t stored = m_Data != nullptr ? m_DataSize : 0;
        transfer.TransferTypelessDataHeader(stored);
        transfer.TransferTypelessData(stored, m_Data);
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        transfer.TransferTypelessData("image data");
    else if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
    }
    else
    {
        const uint32_t stored = ReadImageDataHeader(transfer);
        // FreeData resets m_DataSize, so the value read from the file is saved here and put back
        // for ValidateReadData.
        const uint32_t declared = m_DataSize;
        FreeData();
        UnloadFromGfxDevice(true);
        m_DataSize = declared;
        // Three things must agree before memory is allocated: the fields with each other, the
        // stored byte count with the declared one, and the reader's own error state.
        const bool valid = ValidateReadData(volume) && stored == declared && !ImageDataReadFailed(transfer);
        uint8_t* destination = nullptr;
        if (valid)
        {
            const uint64_t spare = volume ? uint64_t(GetBytesPerPixel(m_Format)) : 0;
            destination = static_cast<uint8_t*>(AllocateWithLabelAndOptions(
                size_t(std::max<uint64_t>(uint64_t(stored) + spare, 1)), kDataAlignment, kMemTexture,
                kAllocateOptionMayFail, __FILE__, __LINE__));
            // The read below fills just the stored bytes, so the spare pixel is cleared
            // separately.
            if (destination != nullptr && spare != 0)
                std::memset(destination + stored, 0, size_t(spare));
        }
        // Called in every case, with a null destination when the data was refused or the
        // allocation failed.
        ReadImageDataBytes(transfer, stored, destination);
        if (destination == nullptr)
        {
            m_DataSize = 0;
            m_ImageSize = 0;
            // Refused data also clears the dimensions and leaves one mip, so no later code sees
            // sizes that failed validation. After a failed allocation the dimensions were valid
            // and are kept.
            if (!valid)
            {
                m_Width = m_Height = m_Depth = 0;
                SetMipCount(1);
            }
            return;
        }
        m_Data = destination;
        SetCPUData(destination);
        const uint64_t images = GetDimension() == kTexDimCubeArray ? uint64_t(m_Depth) * 6 : uint64_t(m_Depth);
        // The image size is not stored in the file, so it is recovered by division: 1008 bytes in
        // 12 images give 84. It divides evenly because validation required the exact total.
        // Volumes use 0, as they do in Create.
        m_ImageSize = volume || images == 0 ? 0 : uint32_t(m_DataSize / images);
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(GetDataHeight()));
    }
}

// CubemapArray

TypeRecord CubemapArray::s_TypeRecord{};

// Makes a block for cubemapCount cubes of six square faces, with every byte 0xFF. m_Depth will
// hold the number of cubes and not of faces, so code that walks the faces multiplies it by 6.
// Returns false after logging if an argument is refused, leaving the object unchanged.
bool CubemapArray::Create(int size, int cubemapCount, int32_t format, bool mipmap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!CheckArrayCreation("TextureCubeArray", caps.supportsCubemapArrayTextures, size, size, format,
                            GetInstanceID()))
        return false;
    // The device limit counts faces. With a limit of 2048 slices, 341 cubes use 2046 and pass,
    // while 342 would need 2052. The 64-bit product keeps a huge count from wrapping past the
    // test.
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        ReportArrayError(Format("TextureCubeArray has out of range cubemap count (got %i max supported %i)",
                                cubemapCount, caps.maxTextureArraySlices / 6),
                         GetInstanceID());
        return false;
    }
    const int mips = mipmap ? CalculateMipMapCount3D(size, size, 1) : 1;
    const uint64_t imageSize = uint64_t(ComputeMipChainOffset(size, size, format, mips));
    const uint64_t total = imageSize * uint64_t(cubemapCount) * 6;
    if (total >= kMaxTotalSize)
    {
        ReportArrayError("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    return ReplaceData(size, size, cubemapCount, format, mips, total, uint32_t(imageSize), 0xFF);
}

// Does nothing, and logs nothing, when there is no device, GPU support or data. The block stays in
// memory afterwards, so it can be edited and uploaded again.
void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().supportsCubemapArrayTextures || m_Data == nullptr || m_ImageSize == 0)
        return;
    device->UploadTextureCubeArray(m_TexID, m_Data, m_DataSize, m_ImageSize, m_Width, m_Depth,
                                   static_cast<TextureFormat>(m_Format), CountMipmaps(), 0,
                                   uint32_t(UploadColorSpace(GetStoredColorSpace())));
    FinishUpload();
}

void CubemapArray::RebuildMipMap()
{
    RebuildImageMipMaps("Rebuilding mipmaps of compressed CubemapArray textures is not supported", m_Depth * 6, 1);
}

// Finds one mip of one face. The block is ordered by cube, then face, then mip, with a full chain
// for each face. The indices are checked one at a time so that the log names the wrong one.
bool CubemapArray::GetLevel(int face, int element, int mip, ImageReference& out)
{
    if (m_Data == nullptr)
    {
        ReportArrayError("CubemapArray has no data", GetInstanceID());
        return false;
    }
    if (face < 0 || face > 5)
    {
        ReportArrayError(Format("Invalid CubemapArray face %i", face), GetInstanceID());
        return false;
    }
    if (element < 0 || element >= m_Depth)
    {
        ReportArrayError(
            Format("Invalid CubemapArray array element (has %i elements, got index %i)", m_Depth, element),
            GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        ReportArrayError(
            Format("Invalid CubemapArray mip level (has %i mips, got mip %i)", CountMipmaps(), mip),
            GetInstanceID());
        return false;
    }
    // Cube 1, face 2 is image 1 * 6 + 2 = 8. With 84-byte chains it starts at 672, and the bytes
    // of the levels before the requested mip are added to that.
    const uint64_t offset = (uint64_t(element) * 6 + uint64_t(face)) * m_ImageSize +
                            uint64_t(ComputeMipChainOffset(m_Width, m_Width, m_Format, mip));
    const int side = LevelSide(m_Width, mip);
    return MakeLevelImage(m_Data, m_DataSize, offset, side, side, m_Format, out);
}

// A null or empty array fails before GetLevel can log anything. The pixels change in the CPU block
// alone and need Apply to reach the GPU.
bool CubemapArray::SetPixels(const ColorRGBAf* colors, int count, int face, int element, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(face, element, mip, level) && SetLevelPixels(level, colors, count);
}

bool CubemapArray::SetPixels32(const ColorRGBA32* colors, int count, int face, int element, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(face, element, mip, level) &&
           SetLevelPixels32(level, colors, count);
}

// Reads the CPU block and not the GPU texture, so edits that have not been applied yet are visible
// here.
bool CubemapArray::GetPixels(ColorRGBAf* out, int count, int face, int element, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(face, element, mip, level) && GetLevelPixels(level, out, count, true);
}

bool CubemapArray::GetPixels32(ColorRGBA32* out, int count, int face, int element, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(face, element, mip, level) && GetLevelPixels32(level, out, count, true);
}

template <typename TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    int32_t mipCount = CountMipmaps();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Depth, "m_CubemapCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_DataSize, "m_DataSize");
    if constexpr (TransferFunction::IsReading())
    {
        // Faces are square and the file holds one side, so the height is filled in here. It has to
        // happen before TransferSettingsAndData, which checks the height against the data size.
        m_Height = m_Width;
        SetMipCount(mipCount);
    }
    TransferSettingsAndData(transfer, false, true);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CubemapArray, "CubemapArray")

// Texture2DArray

TypeRecord Texture2DArray::s_TypeRecord{};

// Works like the cubemap version, except that width and height may differ and depth counts single
// images, so it is compared with the slice limit directly.
bool Texture2DArray::Create(int width, int height, int depth, int32_t format, bool mipmap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!CheckArrayCreation("Texture2DArray", caps.supports2DArrayTextures, width, height, format, GetInstanceID()))
        return false;
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        ReportArrayError(Format("Texture2DArray has out of range depth (got %i max supported %i)", depth,
                                caps.maxTextureArraySlices),
                         GetInstanceID());
        return false;
    }
    // Depth is passed as 1 because array elements are not halved from one mip to the next.
    const int mips = mipmap ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t imageSize = uint64_t(ComputeMipChainOffset(width, height, format, mips));
    const uint64_t total = imageSize * uint64_t(depth);
    if (total >= kMaxTotalSize)
    {
        ReportArrayError("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    return ReplaceData(width, height, depth, format, mips, total, uint32_t(imageSize), 0xFF);
}

// Needs a nonzero image size as well as data, since the device call receives it with the block.
void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().supports2DArrayTextures || m_Data == nullptr || m_ImageSize == 0)
        return;
    device->UploadTexture2DArray(m_TexID, m_Data, m_DataSize, m_ImageSize, m_Width, m_Height, m_Depth,
                                 static_cast<TextureFormat>(m_Format), CountMipmaps(), 0,
                                 uint32_t(UploadColorSpace(GetStoredColorSpace())));
    FinishUpload();
}

void Texture2DArray::RebuildMipMap()
{
    RebuildImageMipMaps("Rebuilding mipmaps of compressed 2DArray textures is not supported", m_Depth, 1);
}

// Each element holds a full mip chain, so the offset is the element's start plus the size of the
// levels before mip. With 84-byte chains, element 3 starts at 252.
bool Texture2DArray::GetLevel(int element, int mip, ImageReference& out)
{
    if (m_Data == nullptr)
    {
        ReportArrayError("Texture2DArray has no data", GetInstanceID());
        return false;
    }
    if (element < 0 || element >= m_Depth)
    {
        ReportArrayError(
            Format("Invalid Texture2DArray array element (has %i elements, got index %i)", m_Depth, element),
            GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        ReportArrayError(
            Format("Invalid Texture2DArray mip level (has %i mips, got mip %i)", CountMipmaps(), mip),
            GetInstanceID());
        return false;
    }
    const uint64_t offset =
        uint64_t(element) * m_ImageSize + uint64_t(ComputeMipChainOffset(m_Width, m_Height, m_Format, mip));
    return MakeLevelImage(m_Data, m_DataSize, offset, LevelSide(m_Width, mip), LevelSide(m_Height, mip), m_Format,
                          out);
}

bool Texture2DArray::SetPixels(const ColorRGBAf* colors, int count, int element, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(element, mip, level) && SetLevelPixels(level, colors, count);
}

// Unlike SetPixels, this ends in a check that count equals the level's pixel count exactly.
bool Texture2DArray::SetPixels32(const ColorRGBA32* colors, int count, int element, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(element, mip, level) && SetLevelPixels32(level, colors, count);
}

bool Texture2DArray::GetPixels(ColorRGBAf* out, int count, int element, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(element, mip, level) && GetLevelPixels(level, out, count, true);
}

bool Texture2DArray::GetPixels32(ColorRGBA32* out, int count, int element, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(element, mip, level) && GetLevelPixels32(level, out, count, true);
}

template <typename TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    int32_t mipCount = CountMipmaps();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_DataSize, "m_DataSize");
    // The mip count goes through a local variable, so on reading it must be set here before the
    // shared part validates it.
    if constexpr (TransferFunction::IsReading())
        SetMipCount(mipCount);
    TransferSettingsAndData(transfer, false, true);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Texture2DArray, "Texture2DArray")

// Texture3D

TypeRecord Texture3D::s_TypeRecord{};

// Makes a volume with every byte 0xCD. Sides must be powers of two unless the size rule allows any
// size and IsNPOTTextureAllowed agrees for this mipmap choice. GPU support for volumes is not
// tested here, but UploadTexture skips the upload without it, so such a volume exists in memory
// only.
bool Texture3D::Create(int width, int height, int depth, int32_t format, bool mipmap, Texture3DSizeRule sizeRule)
{
    const bool anySize = sizeRule == Texture3DSizeRule::kAnySizeWhereSupported && IsNPOTTextureAllowed(mipmap);
    const bool sizesTaken = anySize ? width > 0 && height > 0 && depth > 0
                                    : IsPowerOfTwoSliceSize(width) && IsPowerOfTwoSliceSize(height) &&
                                          IsPowerOfTwoSliceSize(depth);
    if (!sizesTaken)
    {
        ReportArrayError(Format("Texture3D has non-power of two size (%dx%dx%d)", width, height, depth),
                         GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportArrayError(Format("Invalid texture format (%d) for Texture3D", format), GetInstanceID());
        return false;
    }
    // The volume's size is computed from whole bytes per pixel, which block-compressed formats do
    // not have, so they are refused before TextureSize3D runs.
    if (IsCompressedTextureFormat(format))
    {
        ReportArrayError(Format("Texture3D does not support compressed formats (format %d)", format),
                         GetInstanceID());
        return false;
    }
    if (uint32_t(width) > uint32_t(kMaxTexture3DSize) || uint32_t(height) > uint32_t(kMaxTexture3DSize) ||
        uint32_t(depth) > uint32_t(kMaxTexture3DSize))
    {
        ReportArrayError(
            Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width,
                   height, depth, kMaxTexture3DSize),
            GetInstanceID());
        return false;
    }
    const int mips = mipmap ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t total = uint64_t(TextureSize3D(format, mips, width, height, depth));
    if (total >= kMaxTotalSize)
    {
        ReportArrayError(
            Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth),
            GetInstanceID());
        return false;
    }
    // The image size is 0 because a volume is a single image whose mips shrink in depth too; there
    // is no constant stride between slices across levels.
    return ReplaceData(width, height, depth, format, mips, total, 0, 0xCD);
}

// Uploads the volume and then, if scripts may not read it, frees the CPU block. After that
// GetLevel reports that there is no data, and another UploadTexture returns early. An early return
// here keeps the block, readable or not.
void Texture3D::UploadTexture()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr || !GetGraphicsCaps().supports3DTextures || m_Data == nullptr)
        return;
    device->UploadTexture3D(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth,
                            static_cast<TextureFormat>(m_Format), CountMipmaps(), 0);
    FinishUpload();
    if (!m_IsReadable)
        FreeData();
}

void Texture3D::RebuildMipMap()
{
    RebuildImageMipMaps("Rebuilding mipmaps of compressed textures is not supported", 1, m_Depth);
}

// Presents a whole mip as one tall image with its slices stacked, so the shared pixel helpers
// handle it in one call. Mip 1 of an 8x4x2 volume is 4 wide and 2 * 1 = 2 high, and at 4 bytes a
// pixel it starts at byte 256, after all of mip 0.
bool Texture3D::GetLevel(int mip, ImageReference& out)
{
    if (m_Data == nullptr)
    {
        ReportArrayError("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        ReportArrayError("Invalid mip level", GetInstanceID());
        return false;
    }
    const uint64_t offset = uint64_t(TextureSize3D(m_Format, mip, m_Width, m_Height, m_Depth));
    return MakeLevelImage(m_Data, m_DataSize, offset, LevelSide(m_Width, mip),
                          LevelSide(m_Height, mip) * LevelSide(m_Depth, mip), m_Format, out);
}

// The array covers every slice of the mip, one slice after another.
bool Texture3D::SetPixels(const ColorRGBAf* colors, int count, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(mip, level) && SetLevelPixels(level, colors, count);
}

bool Texture3D::SetPixels32(const ColorRGBA32* colors, int count, int mip)
{
    ImageReference level;
    return colors != nullptr && count != 0 && GetLevel(mip, level) && SetLevelPixels32(level, colors, count);
}

bool Texture3D::GetPixels(ColorRGBAf* out, int count, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(mip, level) && GetLevelPixels(level, out, count, false);
}

bool Texture3D::GetPixels32(ColorRGBA32* out, int count, int mip)
{
    ImageReference level;
    return out != nullptr && GetLevel(mip, level) && GetLevelPixels32(level, out, count, false);
}

// Version 2 stores a mip count where version 1 stored a flag. The dimensions must be read before
// that point, because the old flag is turned into a count from them.
template <typename TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(2);
    int32_t mipCount = CountMipmaps();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_Format, "m_Format");
    // Stays false for other transfer types, which therefore use the current layout.
    bool oldLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        oldLayout = transfer.IsFileVersion(1);
    if (oldLayout)
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        mipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount");
    // The old layout may have just read a one-byte flag, so the position is aligned before the
    // data size.
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize");
    if constexpr (TransferFunction::IsReading())
        SetMipCount(mipCount);
    TransferSettingsAndData(transfer, true, false);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Texture3D, "Texture3D")
