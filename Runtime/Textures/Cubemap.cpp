/*
 * Implements a cube texture as a Texture2D with six square images, stored one face after another,
 * each with its whole mip chain. InitTexture enforces the shape, UpdateImageData rebuilds the mips
 * and then uploads, and FillAsyncUploadRequest describes the same data for the asynchronous path.
 * SmoothEdges copies a level into linear float buffers, lets FixupCubemapEdges match the borders
 * of neighbouring faces, and writes the result back. Code that writes pixels first makes the
 * shared data unique.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <bit>

namespace
{
void ReportError(const char* message, int instanceID)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, instanceID, 0, 0);
}

// A cube corner: the three faces that share it, with their texel there.
struct CornerTexel
{
    int face;
    int corner; // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
};

// Corner ids per face, in the order top-left, top-right, bottom-left, bottom-right.
constexpr int kCornerIDs[6][4] = {{7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7},
                                  {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0}};

// Names one edge of one face. kEdgePartners, indexed by face and edge, gives the edge that touches
// it: the left column of face 0 (+X) meets {4, 1}, the right column of face 4 (+Z). The table must
// stay symmetric, since kEdgeSides visits an edge from one side and relies on the lookup for the
// other.
struct EdgePartner
{
    int face;
    int edge;
};

// Edges 0 left column, 1 right column, 2 top row, 3 bottom row.
constexpr EdgePartner kEdgePartners[6][4] = {
    {{4, 1}, {5, 0}, {2, 1}, {3, 1}}, {{5, 1}, {4, 0}, {2, 0}, {3, 0}}, {{1, 2}, {0, 2}, {5, 2}, {4, 2}},
    {{1, 3}, {0, 3}, {4, 3}, {5, 3}}, {{1, 1}, {0, 0}, {2, 3}, {3, 2}}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}},
};

// Each cube edge once, from this side.
constexpr EdgePartner kEdgeSides[12] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1},
                                        {1, 2}, {1, 3}, {4, 2}, {4, 3}, {5, 2}, {5, 3}};

// Texel index of position i along an edge, d texels inward.
size_t EdgeTexel(int edge, int size, int i, int d)
{
    // The result counts floats, four per texel. Edge 1 of a 4x4 face with i = 2 and d = 0 is texel
    // (3, 2), so (2 * 4 + 3) * 4 = 44.
    int x = 0;
    int y = 0;
    switch (edge)
    {
    case 0: x = d, y = i; break;
    case 1: x = size - 1 - d, y = i; break;
    case 2: x = i, y = d; break;
    default: x = i, y = size - 1 - d; break;
    }
    return (size_t(y) * size_t(size) + size_t(x)) * 4;
}

size_t CornerTexelIndex(int corner, int size)
{
    // Bit 0 of the corner number selects the right column and bit 1 the bottom row.
    const int x = (corner & 1) != 0 ? size - 1 : 0;
    const int y = (corner & 2) != 0 ? size - 1 : 0;
    return (size_t(y) * size_t(size) + size_t(x)) * 4;
}
} // namespace

// Makes texels that meet at a cube edge or corner equal and spreads the correction inward with a
// fading weight. The faces are tightly packed, four floats per texel, and are changed in place.
// Corners are shared by three faces and edges by two, so they are handled separately. A
// regionWidth of 1 or less changes just the border texels.
void FixupCubemapEdges(float* const faces[6], int size, int regionWidth)
{
    if (size <= 0)
        return;
    // A 1x1 face is corner and edge at once and touches its neighbours on all sides, so the six
    // texels simply take their common average.
    if (size == 1)
    {
        for (int channel = 0; channel < 4; ++channel)
        {
            float sum = 0.0f;
            for (int face = 0; face < 6; ++face)
                sum += faces[face][channel];
            for (int face = 0; face < 6; ++face)
                faces[face][channel] = sum / 6.0f;
        }
        return;
    }
    for (int id = 0; id < 8; ++id)
    {
        // An id occurs once on each of the three faces that meet at that corner, so the search
        // fills exactly three pointers.
        float* texels[3] = {};
        int found = 0;
        for (int face = 0; face < 6 && found < 3; ++face)
            for (int corner = 0; corner < 4; ++corner)
                if (kCornerIDs[face][corner] == id)
                    texels[found++] = faces[face] + CornerTexelIndex(corner, size);
        for (int channel = 0; channel < 4; ++channel)
        {
            const float value = (texels[0][channel] + texels[1][channel] + texels[2][channel]) * 0.33333334f;
            for (float* texel : texels)
                texel[channel] = value;
        }
    }
    // At most half the face, so that the bands from opposite edges do not cross.
    const int region = std::min(size / 2, regionWidth);
    for (const EdgePartner& side : kEdgeSides)
    {
        const EdgePartner partner = kEdgePartners[side.face][side.edge];
        // The two edges run in opposite directions when they are the same kind, or pair left with
        // bottom or right with top (numbers adding up to 3). The top row of +X and the right
        // column of +Y are 2 + 1 = 3, so with size 8 position 1 meets position 6.
        const bool reversed = side.edge == partner.edge || side.edge + partner.edge == 3;
        float* a = faces[side.face];
        float* b = faces[partner.face];
        // Both end texels are left out: they are corners, already averaged over three faces, and a
        // two-face average would undo that.
        for (int i = 1; i <= size - 2; ++i)
        {
            const int j = reversed ? size - 1 - i : i;
            float* seamA = a + EdgeTexel(side.edge, size, i, 0);
            float* seamB = b + EdgeTexel(partner.edge, size, j, 0);
            for (int channel = 0; channel < 4; ++channel)
            {
                // The offsets must be taken before the seam is overwritten. Seam values 0.8 and
                // 0.4 give m = 0.6, da = 0.2 and db = -0.2, so the two sides move towards each
                // other by the same amount.
                const float m = (seamA[channel] + seamB[channel]) * 0.5f;
                const float da = seamA[channel] - m;
                const float db = seamB[channel] - m;
                seamA[channel] = m;
                seamB[channel] = m;
                for (int d = 1; d < region; ++d)
                {
                    // Smoothstep weight: it would be 1 at the seam and 0 at d = region. With
                    // region 4 it is 0.84, 0.5 and 0.16 for d = 1, 2 and 3. Since d starts at 1
                    // and stays below half the size, this writes interior texels and leaves seams
                    // matched earlier intact.
                    const float t = float(region - d) / float(region);
                    const float w = (3.0f - 2.0f * t) * t * t;
                    a[EdgeTexel(side.edge, size, i, d) + channel] -= w * da;
                    b[EdgeTexel(partner.edge, size, j, d) + channel] -= w * db;
                }
            }
        }
    }
}

// Sends six faces to the device, unpacking Crunch data first. False means there was no device or
// the unpacking failed; in both cases nothing was uploaded.
bool UploadCubemapData(TextureID texture, const uint8_t* data, size_t size, size_t faceSize, int width, int height,
                       int mipCount, int32_t format, uint32_t flags, int colorSpace, GfxDevice* device)
{
    if (device == nullptr)
        return false;
    uint8_t* unpacked = nullptr;
    if (IsCrunchFormat(format))
    {
        unpacked = DecompressCrunchTexture(data, size, format, mipCount, width, height, 6, kMemTempAlloc);
        if (unpacked == nullptr)
            return false;
        data = unpacked;
        // The unpacked buffer is freed as soon as the device call returns, so the promise that the
        // data stays valid must not go along with it.
        flags &= ~uint32_t(kUploadDataStaysValid);
        faceSize = size / 6;
    }
    device->UploadTextureCube(texture, data, size, faceSize, width, static_cast<TextureFormat>(format), mipCount,
                              flags, uint32_t(colorSpace));
    if (unpacked != nullptr)
        FreeWithLabel(unpacked, kMemTempAlloc);
    return true;
}

TypeRecord Cubemap::s_TypeRecord{};

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(label)
{
    // One source slot per cube face exists from construction on.
    m_SourceTextures.resize_initialized(6);
}

// Checks the shape before the base class is called, so a refused size leaves the texture as it
// was. The caller's imageCount is ignored; a cube is initialised with six images.
bool Cubemap::InitTexture(int width, int height, int32_t format, int32_t flags, int imageCount, int mipCount,
                          intptr_t nativeTexture)
{
    (void)imageCount;
    // The sign test is needed besides the bit test: the smallest int, cast to unsigned, is 2^31
    // and has a single bit set.
    const auto powerOfTwo = [](int value) { return value > 0 && std::has_single_bit(uint32_t(value)); };
    if (!powerOfTwo(width) || !powerOfTwo(height))
    {
        ReportError("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ReportError("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture);
}

// Rebuilds the lower levels of each face from its level 0. A texture without mips returns
// silently; compressed formats, a wrong face count and faces that are not square are reported and
// left unchanged.
void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetFormat()))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (GetTextureData() == nullptr || GetTextureData()->GetImageCount() != 6)
    {
        ReportError("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // A file may hold faces that are not square; their chains are not the width-by-width ones built here.
    if (GetTextureData()->GetWidth() != GetTextureData()->GetHeight())
    {
        ReportError("Cubemap faces must be square", GetInstanceID());
        return;
    }
    // The data may be shared with another holder, so it is made unique before writing, and the
    // reference is taken afterwards because the data object may have been replaced.
    MakeDataUnique();
    SharedTextureData& data = *GetTextureData();
    if (!data.IsAllocated())
        return;
    // A face starts one image size, mips included, after the previous one. The size is read as
    // unsigned before widening, so a value past the int range is not sign-extended into a huge
    // offset.
    for (int face = 0; face < 6; ++face)
        CreateMipMaps(data.GetData() + size_t(face) * size_t(uint32_t(data.GetImageSize())), data.GetWidth(),
                      data.GetWidth(), 1, data.GetFormat());
}

void Cubemap::UpdateImageData()
{
    // Mips come first so that the upload carries the new levels. When the rebuild is refused, the
    // upload still goes ahead with the levels as they are.
    RebuildMipMap();
    UploadTexture();
}

// Uploads the six faces at once and then registers the texture id, applies the settings and marks
// the texture uploaded. It returns early without marking it when the shape is wrong, there is no
// device, no pixels are allocated or unpacking fails.
void Cubemap::UploadTexture()
{
    // Going on would make the device read six square faces past the data.
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != 6)
    {
        ErrorString("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        return;
    }
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    MakeDataUnique();
    SharedTextureData* data = GetTextureData();
    if (!data->IsAllocated())
        return;
    const int32_t format = GetFormat();
    const size_t faceSize = size_t(uint32_t(data->GetImageSize()));
    // This extra reference keeps the pixels alive for the device, which is told they stay valid
    // after the call. On success the device gives it back through ReleaseSharedDataB; on failure
    // it is released here. Each path must drop it exactly once.
    data->AddRef();
    const size_t total = faceSize * 6;
    const int colorSpace = UploadColorSpace(GetStoredColorSpace());
    if (!UploadCubemapData(m_TexID, data->GetData(), total, faceSize, GetGLWidth(), GetGLHeight(), CountMipmaps(),
                           format, kUploadDataStaysValid, colorSpace, device))
    {
        ReportError("Decrunching failed.", GetInstanceID());
        data->Release();
        return;
    }
    device->ReleaseSharedDataB(data);
    EnterTextureID(m_TexID, this);
    // Forced before ApplySettings so that the device receives this wrap mode.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    MarkUploaded();
    device->SetTextureName(m_TexID, GetName());
    // Last, as the upload above reads this copy; the device's own reference covers any later use.
    if (!IsReadable())
        DropTextureData();
}

// Describes the cube as one image holding six faces: with 1000 bytes per face, imageSize is 6000,
// imageSizePerFace 1000 and imageCount 1. The texture data must exist, since it is dereferenced
// unchecked. The wrap mode is forced as in UploadTexture, so both paths give the same sampling.
void Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request)
{
    const SharedTextureData& data = *GetTextureData();
    request.imageSize = int32_t(uint32_t(data.GetImageSize()) * uint32_t(data.GetImageCount()));
    request.imageSizePerFace = data.GetImageSize();
    request.imageCount = 1;
    request.width = GetGLWidth();
    request.height = GetGLHeight();
    m_TextureSettings.m_WrapMode = 1;
    request.SetField(25, 0x3, 1);
    request.packed &= ~(uint32_t(kAsyncNeedsConversion) | uint32_t(kAsyncUploadUnscaled));
}

// Smooths the seams of each mip level in the CPU copy; nothing is uploaded here. Follow it with
// UploadTexture: UpdateImageData would rebuild the lower levels from level 0 and discard their own
// smoothing. Textures without mips, a width of 0 and faces that are not square are left alone.
void Cubemap::SmoothEdges(int regionWidth)
{
    MakeDataUnique();
    if (!HasMipMap() || regionWidth == 0 || GetTextureData() == nullptr)
        return;
    const int size0 = GetDataWidth();
    if (size0 <= 0 || size0 != GetDataHeight())
        return;
    // Four floats per texel, sized for level 0 and reused for the smaller levels: a 128x128 face
    // needs 262144 bytes.
    const size_t bytes = size_t(size0) * size_t(size0) * 16;
    float* faces[6] = {};
    bool allocated = true;
    for (float*& face : faces)
    {
        // This allocation may return null, so the loop tries all six and release frees those that
        // succeeded.
        face = static_cast<float*>(NIMBO_MALLOC_NULL(kMemTexture, bytes));
        allocated = allocated && face != nullptr;
    }
    const auto release = [&]
    {
        for (float* face : faces)
            if (face != nullptr)
                FreeWithLabel(face, kMemTexture);
    };
    if (!allocated)
    {
        ReportError("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", GetInstanceID());
        release();
        return;
    }
    // Averaging must happen on linear values, so gamma-encoded colours are converted on the way in
    // and back on the way out. Alpha is passed through unchanged.
    const bool srgb = GetStoredColorSpace() == 1;
    for (int level = 0; level < CountMipmaps(); ++level)
    {
        // The same regionWidth in texels is used at every level; FixupCubemapEdges limits it to
        // half of the current size, and at 1x1 averages the six faces.
        const int size = std::max(size0 >> level, 1);
        ImageReference images[6];
        bool complete = true;
        for (int face = 0; face < 6 && complete; ++face)
            complete = GetImageReference(face, level, images[face]);
        if (!complete)
        {
            ReportError("Can't draw into cubemap", GetInstanceID());
            // One unreachable level is reported and skipped; the remaining levels are still
            // smoothed.
            continue;
        }
        for (int face = 0; face < 6; ++face)
        {
            const ImageReference& image = images[face];
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    ColorRGBAf color = GetImagePixel(image.GetImageData(), size, size, image.GetFormat(), 1, x, y);
                    if (srgb)
                        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g),
                                           GammaToLinearSpace(color.b), color.a);
                    float* texel = faces[face] + (size_t(y) * size_t(size) + size_t(x)) * 4;
                    texel[0] = color.r, texel[1] = color.g, texel[2] = color.b, texel[3] = color.a;
                }
        }
        FixupCubemapEdges(faces, size, regionWidth);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const float* texel = faces[face] + (size_t(y) * size_t(size) + size_t(x)) * 4;
                    ColorRGBAf color(texel[0], texel[1], texel[2], texel[3]);
                    if (srgb)
                        color = ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g),
                                           LinearToGammaSpace(color.b), color.a);
                    SetImagePixel(images[face], x, y, 1, color);
                }
    }
    release();
}

template <typename TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base fields go first, which fixes the order in the serialised data; the source textures
    // follow them.
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Cubemap, "Cubemap")
