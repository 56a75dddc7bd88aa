/*
 * Keeps a 2D texture's pixels in a reference-counted CPU block and turns them into one or two
 * device textures. Creation and loading validate sizes before storage is made. UploadTexture then
 * sends the block directly, or sends converted copies when the device cannot take its size, and
 * drops the CPU copy if the texture is not readable. Streamed textures take another path: Transfer
 * reads only their description, PostLoadThreaded submits a request, and AwakeFromLoad waits for
 * it. The CPU block may be shared, so code that writes pixels calls MakeDataUnique first.
 */
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Textures/TextureImageDataTransfer.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Gives new storage a fixed, recognisable content, so pixels that nobody has written yet do not
// show whatever the heap held before.
constexpr uint8_t kFillByte = 0xCD;

// Zero and negative sizes answer false. The sign test matters because the lowest int, cast to
// unsigned, has exactly one bit set.
bool IsPowerOfTwoMipSize(int value)
{
    return value > 0 && std::has_single_bit(uint32_t(value));
}

// Rounds up and leaves exact powers alone: 100 gives 128, 64 gives 64. Zero and negative values
// give 1.
int NextPowerOfTwo(int value)
{
    return value <= 1 ? 1 : int(std::bit_ceil(uint32_t(value)));
}

// Swaps bytes in place by the width of the stored word: pairs for the 16-bit formats, groups of
// four for the float format. Other formats are left as they are. The loop bounds stop before an
// incomplete word at the end of the data.
void SwapStoredWords(uint8_t* data, size_t size, int32_t format)
{
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    else if (format == kTexFormatARGBFloat)
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            // Swapping the outer and then the inner pair reverses the word: bytes 1 2 3 4 become 4
            // 3 2 1.
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
}

// May return null, so callers test it. UploadShared does not, because UploadTexture has already
// returned by then if there is no device.
GfxDevice* Device()
{
    return GetCurrentOrMainGfxDevice();
}

// Bytes of mipCount levels of one image, or -1 past 32 bits.
int64_t ChainSize(int width, int height, int32_t format, int mipCount)
{
    // Crunch data has no size that follows from width and height, so no chain size is computed for
    // it.
    if (IsCrunchFormat(format))
        return 0;
    return mipCount <= 1 ? ComputeTextureSize(width, height, format) : ComputeMipChainOffset(width, height, format, mipCount);
}
} // namespace

// SharedTextureData

SharedTextureData::SharedTextureData(MemoryLabel label, int32_t width, int32_t height, int32_t format,
                                     int32_t imageSize, int32_t imageCount, int32_t mipCount, bool fill,
                                     bool allocate)
    : SharedObject(kMemTexture), m_Data(label), m_Width(width), m_Height(height), m_Format(format),
      m_ImageSize(imageSize), m_ImageCount(imageCount), m_MipCount(mipCount)
{
    // Without storage the object still carries sizes, format and counts. Streamed textures rely on
    // this, as their request is built from the description alone.
    if (!allocate)
        return;
    // The image size is held in a signed 32-bit field but may use the full unsigned range, so it
    // is read back as unsigned before widening. The padding is added once for the whole block, not
    // per image.
    const size_t bytes = size_t(uint32_t(imageSize)) * size_t(uint32_t(imageCount)) +
                         size_t(GetTextureFormatPaddingBytes(format));
    // A request the heap cannot serve leaves the block empty (IsAllocated answers false).
    if (!m_Data.try_resize_uninitialized(bytes))
        return;
    if (fill && bytes != 0)
        std::memset(m_Data.data(), kFillByte, bytes);
}

// Deep copy used by MakeDataUnique: the new block has its own bytes under the same memory label
// and starts with its own reference count.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : SharedObject(kMemTexture), m_Data(other.m_Data.get_memory_label()), m_Width(other.m_Width),
      m_Height(other.m_Height), m_Format(other.m_Format), m_ImageSize(other.m_ImageSize),
      m_ImageCount(other.m_ImageCount), m_MipCount(other.m_MipCount)
{
    m_Data.resize_uninitialized(other.m_Data.size());
    if (!m_Data.empty())
        std::memcpy(m_Data.data(), other.m_Data.data(), m_Data.size());
}

// Describes one mip level of one image in place, without copying. It answers false for an empty
// block, a compressed format or an index out of range, so callers can use the result to skip a
// level. The view is writable even though the method is const, so whoever writes through it must
// first own the block alone.
bool SharedTextureData::GetImage(int image, int mip, ImageReference& out) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format) || image < 0 || image >= m_ImageCount || mip < 0 ||
        mip >= std::max(m_MipCount, 1))
        return false;
    // A side never drops below one pixel: for an 8x2 image, level 2 is 2x1, because 2 >> 2 would
    // be 0.
    const int width = std::max(m_Width >> mip, 1);
    const int height = std::max(m_Height >> mip, 1);
    // Images lie one after the other, each with its whole mip chain, so the image stride comes
    // first and the level offset is added within that image.
    const int64_t offset = int64_t(image) * m_ImageSize + ComputeMipChainOffset(m_Width, m_Height, m_Format, mip);
    out = ImageReference(width, height, int32_t(GetRowBytesFromWidthAndFormat(width, m_Format)), m_Format,
                         const_cast<uint8_t*>(m_Data.data()) + offset);
    return true;
}

// Answers the side length the device will hold for a CPU side length. The size is first rounded up
// to whole blocks, then to a power of two if the device's support level demands it. The result
// depends on the format and on mips, so the same image can get different device sizes in two
// formats.
int GetGLTextureSize(int size, bool mipmapped, int32_t format)
{
    const int block = GetTextureFormatBlockSize(format);
    // With blocks of 4, a size of 5 becomes (5 + 3) / 4 * 4 = 8, and 8 stays 8.
    int value = (size + block - 1) / block * block;
    const int support = GetGraphicsCaps().npotSupport;
    // Compressed textures need power-of-two sizes whenever support is not full.
    if (IsCompressedTextureFormat(format) && support <= 1)
        value = NextPowerOfTwo(value);
    // Support level 1 is enough only without mips. A side of 100 in a format with block size 1
    // stays 100 without mips, but becomes 128 with them.
    if (mipmapped ? support == 2 : support >= 1)
        return value;
    return NextPowerOfTwo(value);
}

// Texture2D

TypeRecord Texture2D::s_TypeRecord{};

// The second device id is reserved here, long before it is known whether a second copy is needed.
// Without a device it stays at its default value.
Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (GfxDevice* device = Device())
        m_UnscaledTexID = device->CreateTextureId();
}

// Gives up the CPU block only. Device textures are released by CleanupOnMainThread, which has to
// run before destruction.
Texture2D::~Texture2D()
{
    DropTextureData();
}

MemoryLabel Texture2D::DataLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// Releases this texture's reference, so a block shared with others lives on. The base class's CPU
// pointer is cleared along with m_TexData, as the two must always agree.
void Texture2D::DropTextureData()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
    SetCPUData(nullptr);
}

// Takes over the caller's reference without adding one. The old block is released first, so the
// block already held must not be passed in unless the caller owns a further reference to it.
void Texture2D::SetTextureData(SharedTextureData* data)
{
    DropTextureData();
    m_TexData = data;
    SetCPUData(data);
}

// The format of the actual data wins over the stored field. With no data, a stored -1 means no
// format was chosen and reads as ARGB32.
int32_t Texture2D::GetFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

Vector2f Texture2D::GetTexelSize() const
{
    // With a second copy in use, texel size follows the original dimensions: a texture 100 wide
    // reports 0.01, whatever width the scaled device texture has.
    if (m_HasUnscaledCopy && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    return Texture::GetTexelSize();
}

// Support level 0 allows no such sizes, level 1 only uncompressed textures without mips, and level
// 2 all of them. Both the direct and the streamed upload use this to decide whether conversion is
// needed.
bool Texture2D::CanUseNonPowerOfTwo() const
{
    const int support = GetGraphicsCaps().npotSupport;
    if (support == 0)
        return false;
    if (support == 1 && IsCompressedTextureFormat(GetFormat()))
        return false;
    return HasMipMap() ? support == 2 : support >= 1;
}

bool Texture2D::HasOrCanLoadData() const
{
    // Tested first, because a texture whose CPU copy was given up through Apply counts as having
    // no data even if its file could be loaded again.
    if (m_MadeUnreadable)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistent() && GetPersistentManager() != nullptr && GetPersistentManager()->CanLoadObject(GetInstanceID());
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

// Creates or recreates the texture. All checks come before the first change of state, so a false
// result leaves the previous contents as they were. A mipCount of -1 asks for the full chain when
// the mipmap flag is set, and for one level otherwise.
bool Texture2D::InitTexture(int width, int height, int32_t format, int32_t flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // Comparing as unsigned also rejects negative sizes, which turn into very large values. Zero
    // passes.
    if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide))
    {
        ReportLogMessage("Texture has out of range width / height", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID(), 0, 0);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportLogMessage("TextureFormat is invalid!", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    const bool needsSupport = (IsFloatTextureFormat(format) && format != kTexFormatRGBFloat &&
                               format != kTexFormatARGBFloat) ||
                              IsHalfTextureFormat(format) || format == kTexFormatPacked422;
    // The format was validated above, so it can be used as an index here.
    if (needsSupport && !GetGraphicsCaps().supportsTextureFormat[format])
    {
        ReportLogMessage(Format("TextureFormat %d is not supported on this platform", format), 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    const bool mipmapped = (flags & kTextureCreateMipMaps) != 0;
    // Counted on the device size rather than the requested one, since rounding up to a power of
    // two can add a level.
    if (mipCount == -1)
        mipCount = mipmapped ? CalculateMipMapCount3D(GetGLTextureSize(width, true, format),
                                                      GetGLTextureSize(height, true, format), 1)
                             : 1;
    // The size covers the full chain whenever mips are requested, even if mipCount asks for fewer
    // levels. For Crunch formats it stays 0.
    int64_t imageSize = 0;
    if (!IsCrunchFormat(format))
        imageSize = mipmapped ? ComputeTextureSizeWithMips(width, height, format) : ComputeTextureSize(width, height, format);
    if (imageCount < 0 || imageSize < 0 || imageSize > int64_t(UINT32_MAX))
        return false;
    // Each factor fits in 32 bits, so the 64-bit product cannot wrap. An image size of 67,108,864
    // with 64 images gives 4,294,967,296, one more than the limit, and is refused.
    const uint64_t total = uint64_t(imageSize) * uint64_t(uint32_t(imageCount));
    if (total > uint64_t(UINT32_MAX) || total + uint64_t(GetTextureFormatPaddingBytes(format)) > uint64_t(UINT32_MAX))
        return false;
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = Device())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        flags |= kTextureCreateExternalNative;
    }
    InitTextureInternal(width, height, format, int32_t(imageSize), flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, int32_t format, int32_t imageSize, int32_t flags,
                                    int imageCount, int mipCount)
{
    DropTextureData();
    // Has to come before m_CreationFlags is replaced: the unload reads the old flags to learn
    // whether a native texture was registered.
    if ((flags & kTextureCreateKeepDeviceTextures) == 0)
        UnloadFromGfxDevice(false);
    m_TextureDimension = kTexDim2D;
    m_CreationFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    const bool mipmapped = (flags & kTextureCreateMipMaps) != 0;
    m_GLWidth = GetGLTextureSize(width, mipmapped, format);
    m_GLHeight = GetGLTextureSize(height, mipmapped, format);
    int mips = 1;
    // A count outside the valid range falls back to a single level and is not clamped. For a 64x64
    // device size, whose full chain has 7 levels, asking for 9 gives 1.
    if (mipCount > 0 && mipCount <= CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1))
        mips = mipCount;
    SetMipCount(mips);
    // An external native texture has its pixels on the device only, so it gets no CPU block.
    if ((flags & kTextureCreateExternalNative) == 0)
        SetTextureData(NIMBO_NEW(SharedTextureData, kMemTexture, DataLabel(), width, height, format, imageSize,
                                 imageCount, mips, (flags & kTextureCreateDontFill) == 0, true));
    SetTexelSizeFromDevice();
    // Judged on the requested size, not the device size, because it decides later whether the CPU
    // data can be uploaded unchanged.
    m_PowerOfTwo = IsPowerOfTwoMipSize(width) && IsPowerOfTwoMipSize(height);
}

// Copy on write. A count of 1 means this texture is the only owner and may write in place.
// Otherwise it switches to a private copy and gives up its reference to the shared block, which
// the other owners keep unchanged.
void Texture2D::MakeDataUnique()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = NIMBO_NEW(SharedTextureData, kMemTexture, *m_TexData);
    SetTextureData(copy);
}

// The returned view can be written through, so the block is made private first. The view points
// into that block and is invalid once the block is replaced or dropped.
bool Texture2D::GetImageReference(int image, int mip, ImageReference& out)
{
    if (m_TexData == nullptr)
        return false;
    MakeDataUnique();
    return m_TexData->GetImage(image, mip, out);
}

int Texture2D::GetImageCount() const
{
    return m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
}

// Counts from the CPU size, while CountMipmaps answers the stored count, which may be smaller than
// a full chain.
int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// Recreates the storage with one image. Old pixels are not carried over; the new block holds the
// fill byte until it is written and uploaded.
bool Texture2D::Resize(int width, int height, int32_t format, bool hasMipMaps)
{
    if (!m_IsReadable)
    {
        ReportLogMessage("Texture is not readable.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportLogMessage("Can't resize to a compressed texture format", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID(), 0, 0);
        return false;
    }
    return InitTexture(width, height, format, hasMipMaps ? kTextureCreateMipMaps : 0, 1, -1, 0);
}

// Regenerates the lower levels of each image from its top level, on the CPU only. Nothing reaches
// the device until an upload follows.
void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kTextureCreateMipMaps) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->GetFormat()))
    {
        ReportLogMessage("Rebuilding mipmaps of compressed textures is not supported", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    MakeDataUnique();
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMaps(m_TexData->GetData() + size_t(image) * size_t(m_TexData->GetImageSize()), m_TexData->GetWidth(),
                      m_TexData->GetHeight(), 1, m_TexData->GetFormat());
}

// The order matters: for a texture that is not readable the upload drops the CPU block, and there
// would be nothing left to build mips from.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Cleared before the upload so that UploadTexture drops the CPU copy when it ends. The
        // second flag keeps an unforced unload from deleting the device texture, which could no
        // longer be rebuilt.
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    // Mips of compressed data cannot be rebuilt here, so such textures upload the levels they
    // already have, even when an update was requested.
    if (IsCompressedTextureFormat(GetFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Filter settings are first adjusted to what the format allows, then sent to each device texture
// in use, so that the second copy samples in the same way as the main one.
void Texture2D::ApplySettings()
{
    m_TextureSettings.CheckConsistencyForTextureFormat(GetFormat());
    const int colorSpace = UploadColorSpace(GetStoredColorSpace());
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, GetSamplingMode(), !m_PowerOfTwo);
    if (m_HasUnscaledCopy)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace, GetSamplingMode(),
                                !m_PowerOfTwo);
}

void Texture2D::UnloadFromGfxDevice(bool force)
{
    // Such a texture has no CPU data to upload again, so only a forced unload, as in final
    // clean-up, may remove it.
    if (m_MadeUnreadable && !force)
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    if ((m_CreationFlags & kTextureCreateExternalNative) != 0)
        device->UnregisterNativeTexture(m_TexID);
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        // Clearing the flag makes a repeated unload harmless, as the id is not deleted a second
        // time.
        m_Uploaded = false;
    }
    if (m_HasUnscaledCopy)
    {
        device->DeleteTexture(m_UnscaledTexID);
        m_HasUnscaledCopy = false;
    }
}

void Texture2D::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    // A texture that gave up its CPU copy after the last upload has nothing to send, so a reload
    // from file is tried first. The direct upload runs only when that did nothing.
    if (!ReloadFromDisk(m_TexData != nullptr, m_IsReadable))
        UploadTexture();
}

bool Texture2D::ExtractImage(ImageReference& destination, int blitMode, bool pickLevel, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ReportLogMessage("Texture is not accessible.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        return false;
    }
    return ExtractImageFromTextureData(*m_TexData, destination, blitMode, pickLevel, imageIndex);
}

// Makes an empty block in the size the device needs, with a full mip chain for that size. The
// caller owns the one reference. Sizes depend on the format given: with full device support, a
// width of 10 stays 10 for block size 1 but becomes 12 for block size 4.
SharedTextureData* Texture2D::AllocateUploadData(int32_t format) const
{
    const bool mipmapped = HasMipMap();
    const int width = GetGLTextureSize(m_TexData->GetWidth(), mipmapped, format);
    const int height = GetGLTextureSize(m_TexData->GetHeight(), mipmapped, format);
    const int mips = mipmapped ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int64_t imageSize = mipmapped ? ComputeTextureSizeWithMips(width, height, format)
                                        : ComputeTextureSize(width, height, format);
    return NIMBO_NEW(SharedTextureData, kMemTexture, kMemTexture, width, height, format, int32_t(imageSize),
                     m_TexData->GetImageCount(), mips, true, true);
}

// Chooses or builds the two blocks an upload works with. On return each pointer carries a
// reference of its own, even if both name the same block, and UploadTexture gives them up
// separately. The texture's own reference to its data is not touched. Requires m_TexData to be
// set.
void Texture2D::PrepareImagesForUpload(SharedTextureData*& uploadData, SharedTextureData*& unscaledData)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    SharedTextureData& source = *m_TexData;
    const int32_t format = source.GetFormat();
    const int block = GetTextureFormatBlockSize(format);
    // Data can go out unchanged only if it consists of whole blocks and the device accepts its
    // size. A 6x6 image with blocks of 4 fails the first test, as 6 % 4 is 2.
    if (source.GetWidth() % block == 0 && source.GetHeight() % block == 0 && (m_PowerOfTwo || CanUseNonPowerOfTwo()))
    {
        // One reference for each of the two pointers, on top of the texture's own.
        source.AddRef();
        source.AddRef();
        uploadData = &source;
        unscaledData = &source;
        SetTexelSizeFromData(source.GetWidth(), source.GetHeight());
        return;
    }
    const bool padded = GetLightmapFormat() == 6;
    // The stretched copy of a compressed texture is decoded to RGBA32, because GetImage refuses
    // compressed blocks and there would be nothing to blit into. Lightmap format 6 must not be
    // stretched, so it gets no such copy.
    uploadData = padded ? nullptr : AllocateUploadData(IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    unscaledData = AllocateUploadData(format);
    const int levels = unscaledData->GetMipCount();
    for (int image = 0; image < source.GetImageCount(); ++image)
        for (int level = 0; level < levels; ++level)
        {
            ImageReference destination;
            // This copy stretches the whole image to the device size with bilinear filtering,
            // while the other one below converts or copies without that filter.
            if (uploadData != nullptr && uploadData->GetImage(image, level, destination))
                ExtractImageFromTextureData(source, destination, kImageBlitBilinear, true, image);
            const int width = std::max(unscaledData->GetWidth() >> level, 1);
            const int height = std::max(unscaledData->GetHeight() >> level, 1);
            if (IsCompressedTextureFormat(format))
            {
                // The best matching level may lie beyond the levels the source stores, so it is
                // limited to the last one present.
                const int sourceLevel = std::min(SelectSourceMipLevel(source.GetWidth(), source.GetHeight(), width, height),
                                                 std::max(source.GetMipCount(), 1) - 1);
                const int sourceWidth = std::max(source.GetWidth() >> sourceLevel, 1);
                const int sourceHeight = std::max(source.GetHeight() >> sourceLevel, 1);
                const int64_t sourceOffset = int64_t(image) * source.GetImageSize() +
                                             ComputeMipChainOffset(source.GetWidth(), source.GetHeight(), format, sourceLevel);
                const int64_t destinationOffset =
                    int64_t(image) * unscaledData->GetImageSize() +
                    ComputeMipChainOffset(unscaledData->GetWidth(), unscaledData->GetHeight(), format, level);
                // The copy goes by whole rows of blocks, which for some formats is more than their size.
                if (IsCrunchFormat(format) ||
                    uint64_t(sourceOffset) + std::max<uint64_t>(ComputeTextureSize(sourceWidth, sourceHeight, format),
                                                                CompressedBlockRowsBytes(format, sourceWidth, sourceHeight)) >
                        source.GetDataSize() ||
                    uint64_t(destinationOffset) + CompressedBlockRowsBytes(format, width, height) >
                        unscaledData->GetDataSize())
                    continue;
                // A level skipped by the check above keeps the fill bytes its block was created
                // with.
                uint8_t* destinationBytes = unscaledData->GetData() + destinationOffset;
                CopyCompressedBlockRows(format, source.GetData() + sourceOffset, sourceWidth, sourceHeight,
                                        destinationBytes, width, height, true);
            }
            else if (unscaledData->GetImage(image, level, destination))
                ExtractImageFromTextureData(source, destination, kImageBlitConvert, true, image);
        }
    if (padded)
    {
        // The reference held for the new block moves over to uploadData, and the source gets a
        // fresh one for the pointer that now names it. The rule of one reference per pointer still
        // holds.
        uploadData = unscaledData;
        source.AddRef();
        unscaledData = &source;
    }
}

// Sends one block to one device id, registers that id for this texture and applies the sampler
// settings. The caller's reference to the block ends here, so the block must not be used through
// it afterwards.
void Texture2D::UploadShared(TextureID id, SharedTextureData& data, int mips, uint32_t flags)
{
    GfxDevice* device = Device();
    TextureUploadDesc desc;
    desc.texture = id;
    desc.data = data.GetData();
    // The size of a single image, read as unsigned because it may exceed the signed range.
    desc.dataSize = size_t(uint32_t(data.GetImageSize()));
    desc.width = data.GetWidth();
    desc.height = data.GetHeight();
    desc.mipCount = mips;
    desc.format = data.GetFormat();
    desc.uploadFlags = flags;
    desc.lightmapFormat = GetLightmapFormat();
    desc.colorSpace = UploadColorSpace(GetStoredColorSpace());
    desc.masterTextureLimit = GetMasterTextureLimit();
    desc.device = device;
    UploadTexture2DData(desc);
    EnterTextureID(id, this);
    // Mips and power-of-two state are taken from the block being sent, not from the texture, since
    // a converted copy can differ from the original in both.
    m_TextureSettings.Apply(id, GetDimension(), data.GetMipCount() >= 2, desc.colorSpace, GetSamplingMode(),
                            !IsPowerOfTwoMipSize(data.GetWidth()) || !IsPowerOfTwoMipSize(data.GetHeight()));
    device->ReleaseSharedDataB(&data);
}

// Sends the CPU data to the device and, for a texture that is not readable, gives the data up.
// Missing data is reported, but zero size, failed storage or a missing device end the call
// silently, with the CPU block kept.
void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr)
    {
        ReportLogMessage("No texture data available to upload", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID(), 0, 0);
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0 || !m_TexData->IsAllocated())
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    SharedTextureData* uploadData = nullptr;
    SharedTextureData* unscaledData = nullptr;
    PrepareImagesForUpload(uploadData, unscaledData);
    if (GetLightmapFormat() == 6)
    {
        // In this lightmap format the padded block sets the device size, so size and texel size
        // are updated before the mip count is computed from them.
        m_GLWidth = uploadData->GetWidth();
        m_GLHeight = uploadData->GetHeight();
        SetTexelSizeFromDevice();
    }
    const int mips = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    const uint32_t flags = m_IsReadable ? (kUploadDataStaysValid | kUploadReadable) : kUploadDataStaysValid;
    UploadShared(m_TexID, *uploadData, mips, flags);
    m_Uploaded = true;
    // The second block is only needed if its size differs from the device size. Otherwise its
    // reference is given back at once; where both pointers name the same block, the first one's
    // reference was already handed over.
    if ((unscaledData->GetWidth() == m_GLWidth && unscaledData->GetHeight() == m_GLHeight) || GetLightmapFormat() == 6)
        unscaledData->Release();
    else
    {
        m_HasUnscaledCopy = true;
        UploadShared(m_UnscaledTexID, *unscaledData, mips, kUploadDataStaysValid);
    }
    device->SetTextureName(m_TexID, GetName());
    // Comes last, because everything above still reads from the block.
    if (!m_IsReadable)
        DropTextureData();
}

void Texture2D::CleanupOnMainThread()
{
    // Forced, so that textures marked as no longer readable are deleted as well.
    UnloadFromGfxDevice(true);
    // The id leaves the map before it is cleared, otherwise the map would keep an entry pointing
    // to a destroyed texture.
    RemoveTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Texture::CleanupOnMainThread();
}

// Finishes loading on the main thread. Textures with stored pixels are uploaded now; streamed ones
// were already requested by PostLoadThreaded, so here their ids are registered and the request is
// waited for.
void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    if ((mode & 0x20) != 0)
        return;
    if (m_StreamData.path.empty())
    {
        if (m_TexData != nullptr)
            UploadTexture();
        return;
    }
    EnterTextureID(m_TexID, this);
    // The same size test by which FillAsyncUploadRequest asks for the second copy. It needs the
    // CPU block's dimensions, so it has to run before the block is dropped below.
    if (m_TexData != nullptr && (m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) &&
        GetLightmapFormat() != 6)
        EnterTextureID(m_UnscaledTexID, this);
    if (m_AsyncUpload.request == nullptr)
        ReportLogMessage("No texture data available. Please mark the texture readable or don't instantiate it.", 0,
                         __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
    else if (!GetAsyncUploadManager().IsDone(m_AsyncUpload))
    {
        // Waits only if the request is still running, so that the device texture is ready when the
        // object becomes usable.
        if (GfxDevice* device = Device())
            device->SyncAsyncTextureUpload(m_TexID, m_AsyncUpload, GetAsyncUploadSettings().bufferSizeMB);
    }
    // For a streamed texture this block held only the description, which is no longer needed once
    // the request is finished.
    DropTextureData();
}

// Adds to the request what depends on the device: whether conversion is needed, the sizes of the
// converted copies, and the final mip count. PostLoadThreaded must have set the mipmap bit and
// checked m_TexData before calling it.
void Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    const SharedTextureData& data = *m_TexData;
    const int32_t format = data.GetFormat();
    request.imageSize = data.GetImageSize();
    request.imageCount = data.GetImageCount();
    request.width = data.GetWidth();
    request.height = data.GetHeight();
    request.SetField(25, 0x3, uint32_t(m_TextureSettings.m_WrapMode));
    const int block = GetTextureFormatBlockSize(format);
    // Must stay the same test as in PrepareImagesForUpload, so that streamed and directly uploaded
    // textures are converted in the same cases.
    const bool direct = data.GetWidth() % block == 0 && data.GetHeight() % block == 0 && (m_PowerOfTwo || CanUseNonPowerOfTwo());
    const bool mipmapped = (request.packed & kAsyncHasMipMaps) != 0;
    if (!direct)
    {
        request.packed |= kAsyncNeedsConversion;
        // Works out the same dimensions as AllocateUploadData, but only records them in the
        // request and allocates nothing.
        const auto describe = [&](AsyncUploadCopy& copy, int32_t copyFormat)
        {
            copy.format = copyFormat;
            copy.width = GetGLTextureSize(data.GetWidth(), mipmapped, copyFormat);
            copy.height = GetGLTextureSize(data.GetHeight(), mipmapped, copyFormat);
            copy.mipCount = mipmapped ? CalculateMipMapCount3D(copy.width, copy.height, 1) : 1;
            copy.imageSize = int32_t(mipmapped ? ComputeTextureSizeWithMips(copy.width, copy.height, copyFormat)
                                               : ComputeTextureSize(copy.width, copy.height, copyFormat));
            copy.imageCount = data.GetImageCount();
        };
        describe(request.converted, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
        describe(request.unscaled, format);
        // Changes the device size that the mip count and the comparison below read, so it has to
        // happen before them.
        if (GetLightmapFormat() == 6)
            SetGLSize(request.converted.width, request.converted.height);
    }
    else
        SetTexelSizeFromData(data.GetWidth(), data.GetHeight());
    const int mips = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    // Replaces the stored mip count that PostLoadThreaded put in this field with the count for the
    // device size.
    request.SetField(0, 0xFF, uint32_t(mips));
    // For example, data 100 wide on a device width of 128 asks for a second texture. Setting
    // m_HasUnscaledCopy here also makes later settings and unloads cover that texture.
    if ((data.GetWidth() != m_GLWidth || data.GetHeight() != m_GLHeight) && GetLightmapFormat() != 6)
    {
        request.packed |= kAsyncUploadUnscaled;
        m_HasUnscaledCopy = true;
        request.unscaledTextureID = m_UnscaledTexID;
    }
    if (GetLightmapFormat() == 6)
        SetTexelSizeFromDevice();
}

// Issues the streaming request after the object was read. Textures without a stream path are left
// to AwakeFromLoad, which uploads them from memory.
void Texture2D::PostLoadThreaded()
{
    if (m_StreamData.path.empty() || m_TexData == nullptr)
        return;
    AsyncUploadRequest& request = *AcquireAsyncUploadRequest();
    request.format = m_TexData->GetFormat();
    FileSystem* fs = GetFileSystem();
    request.path = fs != nullptr ? fs->ToAbsolutePath(m_StreamData.path.c_str()) : m_StreamData.path;
    request.name = GetName();
    request.streamOffset = m_StreamData.offset;
    request.width = m_TexData->GetWidth();
    request.height = m_TexData->GetHeight();
    request.SetField(0, 0xFF, uint32_t(m_TexData->GetMipCount()));
    request.SetField(18, 0xF, uint32_t(GetLightmapFormat()));
    request.SetField(27, 0x3, uint32_t(UploadColorSpace(GetStoredColorSpace())));
    request.SetField(14, 0xF, uint32_t(GetDimension() == kTexDimCube ? kTexDimCube : kTexDim2D));
    request.texture = this;
    // Has to be set before FillAsyncUploadRequest, which reads this bit to size the converted
    // copies.
    if (m_TexData->GetMipCount() > 1)
        request.packed |= kAsyncHasMipMaps;
    request.uploadFlags = 1;
    FillAsyncUploadRequest(request);
    request.SetField(22, 0x7, uint32_t(m_TextureSettings.m_FilterMode));
    request.SetField(8, 0x3F, uint32_t(m_TextureSettings.m_Aniso));
    request.mipBias = m_TextureSettings.m_MipBias;
    // Marked here, on the issuing thread: a failed read leaves it set without a device texture.
    m_Uploaded = true;
    request.textureID = m_TexID;
    // The returned handle is what AwakeFromLoad later checks and waits on.
    m_AsyncUpload = SubmitAsyncUploadRequest(&request);
}

// One routine for writing, reading and type description. Values pass through locals, so that a
// reader can check them against each other before any size reaches the members. The order of the
// calls is the layout of the record and must not change without a new version.
template <typename TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsWriting())
        MakeDataUnique();
    int32_t width = m_TexData != nullptr ? m_TexData->GetWidth() : 0;
    int32_t height = m_TexData != nullptr ? m_TexData->GetHeight() : 0;
    int32_t imageSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    int32_t format = m_TexData != nullptr ? m_TexData->GetFormat() : m_TextureFormat;
    int32_t mipCount = m_TexData != nullptr ? m_TexData->GetMipCount() : CountMipmaps();
    int32_t imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(imageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    bool oldMipMap = false;
    bool oldLayout = false;
    // Only this reader can meet the older layout, which stored a yes/no mipmap flag in place of
    // the count.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        oldLayout = transfer.IsFileVersionAtMost(1);
    if (oldLayout)
        transfer.Transfer(oldMipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaFlagAlignBytes);
    transfer.Transfer(imageCount, "m_ImageCount");
    transfer.Transfer(m_TextureDimension, "m_TextureDimension");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(LightmapFormatField(), "m_LightmapFormat");
    transfer.Transfer(ColorSpaceField(), "m_ColorSpace");

    // Set by the readers: a record that claims pixel bytes it does not store.
    bool claimsWithoutBytes = false;
    if constexpr (TransferFunction::IsWriting())
    {
        // Streamed textures write a count of 0, as their pixels stay in the resource file named by
        // m_StreamData.
        const uint32_t stored = m_StreamData.path.empty() && m_TexData != nullptr && m_TexData->IsAllocated()
                                    ? uint32_t(imageSize) * uint32_t(imageCount)
                                    : 0;
        transfer.TransferTypelessDataHeader(stored);
        transfer.TransferTypelessData(stored, stored != 0 ? m_TexData->GetData() : nullptr);
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        transfer.TransferTypelessData("image data");
    else if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
    }
    else
    {
        const uint32_t stored = ReadImageDataHeader(transfer);

        // The old flag only says that mips exist, so the count is computed as InitTexture does it
        // for a full chain.
        if (oldLayout)
            mipCount = oldMipMap ? CalculateMipMapCount3D(GetGLTextureSize(width, true, format),
                                                          GetGLTextureSize(height, true, format), 1)
                                 : 1;
        // Everything below comes from the file: check it against itself before allocating.
        bool valid = uint32_t(width) <= uint32_t(kMaxTextureSide) && uint32_t(height) <= uint32_t(kMaxTextureSide) &&
                     IsValidTextureFormat(format) && imageCount >= 0 && imageCount <= 6 && imageSize >= 0 &&
                     mipCount >= 1 && mipCount <= 15;
        // Every format, Crunch too: the unpacker and the upload walk the stated levels of the size.
        if (valid && width > 0 && height > 0)
            valid = mipCount <= CalculateMipMapCount3D(width, height, 1);
        // The stated size must match exactly. A 4x4 image at 4 bytes per pixel with 3 levels needs
        // 64 + 16 + 4 = 84 bytes. The overflow result of -1 can never match, since imageSize is
        // not negative here.
        if (valid && !IsCrunchFormat(format) && width > 0 && height > 0)
            valid = ChainSize(width, height, format, mipCount) == imageSize;
        // With 84 bytes per image and 6 images, the record must store 504 bytes. A count of 0
        // skips this test, because streamed records store no bytes.
        if (valid && stored != 0)
            valid = uint64_t(stored) == uint64_t(uint32_t(imageSize)) * uint64_t(uint32_t(imageCount));
        // A record cut short before its bytes keeps none, rather than the size it claims.
        if (valid && ImageDataReadFailed(transfer))
            valid = false;

        DropTextureData();
        UnloadFromGfxDevice(false);
        const uint64_t claimed = uint64_t(uint32_t(imageSize)) * uint64_t(uint32_t(imageCount));
        // A record with no size and no bytes is an empty texture, not a broken one.
        if (!valid && (stored != 0 || claimed != 0 || width != 0 || height != 0))
            ReportLogMessage(Format("%s '%s' has sizes, format or mip count that do not match its %u bytes of data "
                                    "(%dx%d format %d mips %d, %d images of %d bytes); it keeps no data",
                                    GetTypeRecord()->className, GetName(), stored, width, height, format, mipCount,
                                    imageCount, imageSize),
                             0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        if (!valid)
        {
            // A rejected record becomes an empty texture with one level, so later code finds
            // consistent values. The format is kept if it is a valid one.
            width = height = imageSize = imageCount = 0;
            mipCount = 1;
            if (!IsValidTextureFormat(format))
                format = kTexFormatARGB32;
        }
        m_Width = width;
        m_Height = height;
        m_TextureFormat = format;
        SetMipCount(mipCount);
        m_GLWidth = GetGLTextureSize(width, mipCount > 1, format);
        m_GLHeight = GetGLTextureSize(height, mipCount > 1, format);
        // Only bytes the record stores (their count was checked against what is left of it) get
        // storage. A record without them either streams its pixels from a resource file, which
        // the upload reads and the CPU copy never holds, or claims bytes that exist nowhere
        // (from a few bytes of file that claim could reach gigabytes).
        claimsWithoutBytes = valid && stored == 0 && claimed != 0;
        const bool allocate = valid && stored != 0;
        // The block is created even without storage, because PostLoadThreaded builds its request
        // from the sizes in it.
        SharedTextureData* data = NIMBO_NEW(SharedTextureData, kMemTexture, DataLabel(), width, height, format,
                                            imageSize, imageCount, mipCount, true, allocate);
        SetTextureData(data);
        if (allocate && !data->IsAllocated())
        {
            ReportLogMessage(Format("%s '%s' could not get %u bytes for its image data; it keeps no data",
                                    GetTypeRecord()->className, GetName(), stored),
                             0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
            // Leads to a null destination below, so no bytes are written, while the rest of the
            // record is still read.
            valid = false;
        }
        if (m_GLWidth > 0 && m_GLHeight > 0)
            SetTexelSizeFromDevice();
        m_PowerOfTwo = IsPowerOfTwoMipSize(width) && IsPowerOfTwoMipSize(height);

        uint8_t* destination = valid && data->IsAllocated() ? data->GetData() : nullptr;
        // Called even when there is no destination, because m_StreamData follows the pixel bytes
        // in the record.
        ReadImageDataBytes(transfer, stored, destination);
        bool swapped = std::is_same_v<TransferFunction, SwappedStreamReadTransfer>;
        // This reader handles both byte orders, so its flags decide at run time. For the other
        // readers the type alone gives the answer.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            swapped = (transfer.GetFlags() & kSwapEndianess) != 0;
        if (swapped && destination != nullptr)
            SwapStoredWords(destination, stored, format);
    }
    // Read after the pixels, which is why a record that claims bytes without storing them can only
    // be judged below, once the stream path is known.
    transfer.Transfer(m_StreamData, "m_StreamData");
    // A streamed texture's bytes come from its resource file, not from this buffer.
    if (claimsWithoutBytes && m_StreamData.path.empty())
        ReportLogMessage(Format("%s '%s' claims %llu bytes of image data but stores none; it keeps no data",
                                GetTypeRecord()->className, GetName(),
                                static_cast<unsigned long long>(uint64_t(uint32_t(m_TexData->GetImageSize())) *
                                                                uint32_t(m_TexData->GetImageCount()))),
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Texture2D, "Texture2D")
