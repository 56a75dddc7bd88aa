/*
 * Copies whole textures, single elements and mips, or pixel regions between textures, both in
 * readable CPU memory and on the graphics device. Each public function validates its arguments
 * first, logging the first failure and returning false, then updates the CPU pixels where both
 * textures have them, and last issues the device copy. CPU and device data are thus changed in the
 * same call. A texture without CPU pixels is still copied on the device.
 */
#include "Runtime/Textures/TextureCopies.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureArrays.h"

#include <algorithm>
#include <cstring>

namespace
{
// The context's instance id ties the message to a texture. Callers pass null when the texture at
// fault is itself null, and the id is then 0.
void LogCopyError(const core::string& message, const Texture* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context != nullptr ? context->GetInstanceID() : 0,
                     0, 0);
}

// Which class family holds the CPU pixels, and so which cast and layout GetTextureCPUData uses.
enum class CPUDataKind
{
    kNone,
    kTexture2D,
    kArray,
    kVolume,
};

// Derived classes count as their base's kind. The static_casts in GetTextureCPUData depend on this
// answer, so a new kind needs a matching case there.
CPUDataKind KindOf(const Texture& texture)
{
    if (texture.IsDerivedFrom(*TypeOf<Texture2D>()))
        return CPUDataKind::kTexture2D;
    if (texture.IsDerivedFrom(*TypeOf<Texture2DArray>()))
        return CPUDataKind::kArray;
    if (texture.IsDerivedFrom(*TypeOf<Texture3D>()))
        return CPUDataKind::kVolume;
    return CPUDataKind::kNone;
}

// Null pixels mean there is no CPU copy to read or write, even if format is set. pixels points at
// the requested element while wholeSize spans all images, so the two describe one buffer only for
// element 0.
struct CPUData
{
    uint8_t* pixels = nullptr;
    int32_t format = -1;
    int64_t wholeSize = 0;
};

// The CPU pixels of one element; whole size is every image of the texture.
CPUData GetTextureCPUData(Texture& texture, int element)
{
    CPUData result;
    switch (KindOf(texture))
    {
    case CPUDataKind::kTexture2D:
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        // Must run before GetTextureData: the pixels may be shared with other textures, and a
        // write through a pointer to shared data would change those too. It is done for the source
        // as well, since both sides come through here.
        texture2D.MakeDataUnique();
        SharedTextureData* data = texture2D.GetTextureData();
        result.format = texture2D.GetTextureFormat();
        if (data != nullptr && data->IsAllocated())
        {
            // Images lie one after another, so element 2 with an image size of 4096 starts at byte
            // 8192. The product is taken in 64 bits because large textures exceed 32: six images
            // of 536870912 bytes make 3221225472.
            result.pixels = data->GetData() + int64_t(element) * data->GetImageSize();
            result.wholeSize = int64_t(data->GetImageSize()) * data->GetImageCount();
        }
        break;
    }
    case CPUDataKind::kArray:
    case CPUDataKind::kVolume:
    {
        // Arrays and volumes share this base, which gives its total size directly instead of as
        // image size times count.
        MultiImageTexture& multi = static_cast<MultiImageTexture&>(texture);
        result.format = multi.GetTextureFormat();
        if (multi.GetImageData() != nullptr)
        {
            const int64_t offset = KindOf(texture) == CPUDataKind::kArray ? int64_t(element) * multi.GetImageSize() : 0;
            result.pixels = multi.GetImageData() + offset;
            result.wholeSize = multi.GetDataSize();
        }
        break;
    }
    case CPUDataKind::kNone:
        break;
    }
    return result;
}

// Returns false only for a size mismatch. Having nothing to copy, because of the kinds or missing
// pixels, counts as success, so that CopyTexture goes on to the device copy and the destination's
// CPU pixels stay as they were.
bool CopyTextureCPUData(Texture& source, Texture& destination)
{
    const CPUDataKind kind = KindOf(source);
    if (kind == CPUDataKind::kNone || kind != KindOf(destination))
        return true;
    const CPUData from = GetTextureCPUData(source, 0);
    const CPUData to = GetTextureCPUData(destination, 0);
    if (from.pixels == nullptr || to.pixels == nullptr)
        return true;
    // The byte total is the only thing compared here. Two different formats with equal totals
    // pass, and their bytes are copied without conversion.
    if (from.wholeSize != to.wholeSize)
    {
        LogCopyError(Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                            "incompatible? (srcsize=%i dstsize=%i)",
                            int(from.wholeSize), int(to.wholeSize)),
                     &source);
        return false;
    }
    // One block covers every image and mip, which is why the pointers above were taken for element
    // 0.
    std::memmove(to.pixels, from.pixels, size_t(from.wholeSize));
    return true;
}

// Accepts 0 to count - 1: with a count of 3, index 2 passes and index 3 is logged and refused. The
// what and unit strings only shape the message.
bool IndexInRange(int index, int count, const char* what, const char* unit, const Texture* context)
{
    if (index >= 0 && index < count)
        return true;
    LogCopyError(Format("Graphics.CopyTexture called with invalid %s (got %i, have %i %s)", what, index, count, unit),
                 context);
    return false;
}

// Halves the side once per mip and stops at 1: side 5 gives 2 at mip 1, and side 4 gives 1 at mip
// 4, where the shift alone gives 0. The mip must already be range checked, as a negative or very
// large shift is undefined.
int MipSide(int side, int mip)
{
    return std::max(side >> mip, 1);
}
} // namespace

// Both textures must agree in dimension, size, layer count and mip count, because the copy takes
// everything at once and has no way to map one layout onto another. The null checks come first
// since all later ones dereference both pointers.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        LogCopyError("Graphics.CopyTexture called with null source texture", nullptr);
        return false;
    }
    if (destination == nullptr)
    {
        LogCopyError("Graphics.CopyTexture called with null destination texture", nullptr);
        return false;
    }
    if (source->GetDimension() != destination->GetDimension())
    {
        LogCopyError(Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                            int(source->GetDimension()), int(destination->GetDimension())),
                     source);
        return false;
    }
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight() ||
        source->GetLayerCount() != destination->GetLayerCount())
    {
        LogCopyError(Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                            source->GetGLWidth(), source->GetGLHeight(), source->GetLayerCount(),
                            destination->GetGLWidth(), destination->GetGLHeight(), destination->GetLayerCount()),
                     source);
        return false;
    }
    if (source->CountMipmaps() != destination->CountMipmaps())
    {
        LogCopyError(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                            source->CountMipmaps(), destination->CountMipmaps()),
                     source);
        return false;
    }
    // Compares device texture ids rather than pointers, as the ids are what the device copy
    // receives.
    if (source->GetTextureID() == destination->GetTextureID())
    {
        LogCopyError("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.",
                     source);
        return false;
    }
    // Runs before the device copy so that a size mismatch returns with neither the CPU pixels nor
    // the device texture changed.
    if (!CopyTextureCPUData(*source, *destination))
        return false;
    GetCurrentOrMainGfxDevice()->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Shared by the element and region copies. It covers indices only; sizes and regions are left to
// the callers, which may compute mip sides and offsets only after this has returned true.
bool ValidateCopyTextureElements(Texture* source, Texture* destination, int sourceElement, int sourceMip,
                                 int destinationElement, int destinationMip)
{
    if (source == nullptr)
    {
        LogCopyError("Graphics.CopyTexture called with null source texture", nullptr);
        return false;
    }
    if (destination == nullptr)
    {
        LogCopyError("Graphics.CopyTexture called with null destination texture", nullptr);
        return false;
    }
    // The || chain stops at the first index out of range, so one bad call logs one message. Each
    // index is checked against its own texture, as the two may differ in mip and layer counts.
    if (!IndexInRange(sourceMip, source->CountMipmaps(), "source mip level", "mips", source) ||
        !IndexInRange(destinationMip, destination->CountMipmaps(), "destination mip level", "mips", destination) ||
        !IndexInRange(sourceElement, source->GetLayerCount(), "source element index", "elements/layers", source) ||
        !IndexInRange(destinationElement, destination->GetLayerCount(), "destination element index",
                      "elements/layers", destination))
        return false;
    // Copying within one texture is allowed as long as the element or the mip differs, for example
    // element 0 to element 1 at the same mip.
    if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement &&
        sourceMip == destinationMip)
    {
        LogCopyError(Format("Graphics.CopyTexture called with identical source and destination element (srcElement "
                            "%i, srcMip %i, dstElement %i, dstMip %i).",
                            sourceElement, sourceMip, destinationElement, destinationMip),
                     source);
        return false;
    }
    return true;
}

// Copies one mip of one element. The textures themselves may differ in size, kind and mip count;
// only the two chosen mips have to match.
bool CopyTextureElement(Texture* source, int sourceElement, int sourceMip, Texture* destination,
                        int destinationElement, int destinationMip)
{
    if (!ValidateCopyTextureElements(source, destination, sourceElement, sourceMip, destinationElement,
                                     destinationMip))
        return false;
    // The sides are compared at their mips, so mip 1 of a 256 texel texture matches mip 0 of a 128
    // texel one.
    const int sw = MipSide(source->GetGLWidth(), sourceMip), sh = MipSide(source->GetGLHeight(), sourceMip);
    const int dw = MipSide(destination->GetGLWidth(), destinationMip);
    const int dh = MipSide(destination->GetGLHeight(), destinationMip);
    if (sw != dw || sh != dh)
    {
        LogCopyError(Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh),
                     source);
        return false;
    }
    // The kinds may differ here, unlike in CopyTexture, so a Texture2D can be copied into a slice
    // of an array. GetTextureCPUData hides the difference by returning a pointer to the element.
    if (KindOf(*source) != CPUDataKind::kNone && KindOf(*destination) != CPUDataKind::kNone)
    {
        const CPUData from = GetTextureCPUData(*source, sourceElement);
        const CPUData to = GetTextureCPUData(*destination, destinationElement);
        if (from.pixels != nullptr && to.pixels != nullptr)
        {
            const int64_t fromSize = ComputeMipLevelSize(source->GetDataWidth(), source->GetDataHeight(), from.format,
                                                         sourceMip);
            const int64_t toSize = ComputeMipLevelSize(destination->GetDataWidth(), destination->GetDataHeight(),
                                                       to.format, destinationMip);
            // Equal texel sizes do not mean equal byte sizes when the formats differ. The test
            // guards the memmove, which uses the source size for both sides, and it returns before
            // the device copy.
            if (fromSize != toSize)
            {
                LogCopyError(Format("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                                    "incompatible? (srcsize=%i dstsize=%i)",
                                    int(fromSize), int(toSize)),
                             source);
                return false;
            }
            // Each side finds its mip with its own dimensions and format, because the same image
            // can sit at different depths in the two chains. In a 4x4 image with 4 bytes a pixel,
            // mip 1 starts at byte 64, after the 4 * 4 * 4 bytes of mip 0.
            std::memmove(to.pixels + ComputeMipChainOffset(destination->GetDataWidth(), destination->GetDataHeight(),
                                                           to.format, destinationMip),
                         from.pixels + ComputeMipChainOffset(source->GetDataWidth(), source->GetDataHeight(),
                                                             from.format, sourceMip),
                         size_t(fromSize));
        }
    }
    GetCurrentOrMainGfxDevice()->CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip,
                                                    source->CountMipmaps(), destination->GetTextureID(),
                                                    destinationElement, destinationMip, destination->CountMipmaps());
    return true;
}

namespace
{
// Wraps the mip's pixels in place, without copying them, so a blit into the result writes the
// texture's own memory. data.pixels must not be null and must already point at the wanted element.
// The row size follows from the mip's width, not the base width.
ImageReference MipImage(const Texture& texture, const CPUData& data, int mip)
{
    const int width = MipSide(texture.GetDataWidth(), mip), height = MipSide(texture.GetDataHeight(), mip);
    return ImageReference(width, height, int32_t(GetRowBytesFromWidthAndFormat(width, data.format)), data.format,
                          data.pixels + ComputeMipChainOffset(texture.GetDataWidth(), texture.GetDataHeight(),
                                                              data.format, mip));
}

// Returns nothing, because no outcome here stops the caller: whenever this step is skipped,
// CopyTextureRegion still does the device copy and the destination's CPU pixels keep their old
// contents.
void CopyTextureRegionCPUData(Texture& source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                              int height, Texture& destination, int destinationElement, int destinationMip,
                              int destinationX, int destinationY)
{
    if (KindOf(source) == CPUDataKind::kNone || KindOf(destination) == CPUDataKind::kNone)
        return;
    const CPUData from = GetTextureCPUData(source, sourceElement);
    const CPUData to = GetTextureCPUData(destination, destinationElement);
    if (from.pixels == nullptr || to.pixels == nullptr)
        return;
    // Compressed formats store blocks, not separate pixels, so a region at pixel positions cannot
    // be blitted. This is logged as a warning, not an error, and names the source if both sides
    // are compressed.
    if (IsCompressedTextureFormat(from.format) || IsCompressedTextureFormat(to.format))
    {
        const bool sourceCompressed = IsCompressedTextureFormat(from.format);
        ReportLogMessage(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                "compressed formats (%s texture format %i)",
                                sourceCompressed ? "source" : "destination",
                                sourceCompressed ? from.format : to.format),
                         0, __FILE__, __LINE__, kLogModeWarning,
                         (sourceCompressed ? source : destination).GetInstanceID(), 0, 0);
        return;
    }
    // Both views are narrowed to the same width and height, so the blit maps pixels one to one
    // without scaling.
    const ImageReference sourceView =
        MipImage(source, from, sourceMip).ClipImage(sourceX, sourceY, width, height);
    ImageReference destinationView =
        MipImage(destination, to, destinationMip).ClipImage(destinationX, destinationY, width, height);
    // The formats were not compared, so the blit is asked to convert, where the whole and element
    // copies move raw bytes.
    destinationView.BlitImage(sourceView, kImageBlitConvert);
}
} // namespace

// The region must lie inside both mips, which may themselves differ in size. A width or height of
// 0 passes the checks and is handed on to the device.
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                       int height, Texture* destination, int destinationElement, int destinationMip, int destinationX,
                       int destinationY)
{
    if (!ValidateCopyTextureElements(source, destination, sourceElement, sourceMip, destinationElement,
                                     destinationMip))
        return false;
    // The upper bound tests below would not catch these: sourceX -4 with width 4 ends at 0, which
    // fits any mip.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        LogCopyError(Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                            "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                            sourceX, sourceY, width, height, destinationX, destinationY),
                     source);
        return false;
    }
    // In 64 bits, so a coordinate plus a size cannot wrap.
    const int64_t sw = MipSide(source->GetGLWidth(), sourceMip), sh = MipSide(source->GetGLHeight(), sourceMip);
    // The end of the region may touch the edge: on a side of 64, sourceX 48 with width 16 fits,
    // while width 17 ends at 65 and is refused.
    if (sw < sourceX || sh < sourceY || sw < int64_t(sourceX) + width || sh < int64_t(sourceY) + height)
    {
        LogCopyError(Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                            "srcWidth %i, srcHeight %i, srcMip %i)",
                            sourceX, sourceY, width, height, sourceMip),
                     source);
        return false;
    }
    const int64_t dw = MipSide(destination->GetGLWidth(), destinationMip);
    const int64_t dh = MipSide(destination->GetGLHeight(), destinationMip);
    // The same test with the source's width and height, as the region keeps its size at the
    // destination.
    if (dw < destinationX || dh < destinationY || dw < int64_t(destinationX) + width ||
        dh < int64_t(destinationY) + height)
    {
        LogCopyError(Format("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, "
                            "dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                            destinationX, destinationY, width, height, destinationMip),
                     source);
        return false;
    }
    // Placed after all checks, because the views and the blit take the coordinates as given.
    CopyTextureRegionCPUData(*source, sourceElement, sourceMip, sourceX, sourceY, width, height, *destination,
                             destinationElement, destinationMip, destinationX, destinationY);
    GetCurrentOrMainGfxDevice()->CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip,
                                                   source->CountMipmaps(), sourceX, sourceY, width, height,
                                                   destination->GetTextureID(), destinationElement, destinationMip,
                                                   destination->CountMipmaps(), destinationX, destinationY);
    return true;
}
