// The texture layer of ApiGLES beyond binding and allocation: level and region uploads, mipmap
// generation, region copies, sampler state on textures and in sampler objects, swizzles and
// sparse storage. Functions that bind a texture for their own work put the unit's previous
// binding back.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_TEXTURE_WRAP_R = 0x8072;
constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;
constexpr GLenum GL_TEXTURE_LOD_BIAS = 0x8501;
constexpr GLenum GL_TEXTURE_COMPARE_MODE = 0x884C;
constexpr GLenum GL_TEXTURE_COMPARE_FUNC = 0x884D;
constexpr GLenum GL_COMPARE_REF_TO_TEXTURE = 0x884E;
constexpr GLenum GL_TEXTURE_SRGB_DECODE_EXT = 0x8A48;
// The green, blue and alpha enums follow this one directly, so SetTextureSwizzle reaches them by
// adding 1 to 3.
constexpr GLenum GL_TEXTURE_SWIZZLE_R = 0x8E42;
constexpr GLenum GL_TEXTURE_SPARSE_ARB = 0x91A6;
constexpr GLenum GL_NUM_SPARSE_LEVELS_ARB = 0x91AA;
constexpr GLenum GL_VIRTUAL_PAGE_SIZE_X_ARB = 0x9195;
constexpr GLenum GL_VIRTUAL_PAGE_SIZE_Y_ARB = 0x9196;

// True for dimensions whose images are addressed with a z offset through the 3D calls. A plain
// cube is not among them, since its faces are separate 2D image targets.
bool IsLayered(int dimension)
{
    return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}

GLenum TextureTarget(const TranslateGLES& translate, int dimension)
{
    // The table starts at kTexDim2D and has five entries; a dimension outside that range takes the
    // nearest end instead of reading past the table.
    return translate.textureTarget[std::clamp(dimension - kTexDim2D, 0, 4)];
}

using TexImage2D = void(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
using TexSubImage2D = void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
using TexImage3D = void(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
using TexSubImage3D = void(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum,
                           const void*);
using CompressedTexImage2D = void(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
using CompressedTexSubImage2D = void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                     const void*);
using CompressedTexImage3D = void(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei,
                                  const void*);
using CompressedTexSubImage3D = void(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum,
                                     GLsizei, const void*);
using TexParameteri = void(GLenum, GLenum, GLint);

// Wrap modes, filters and anisotropy, set through `set` on a texture or a sampler object.
template <typename Set>
void SetWrapFiltersAndAnisotropy(const TranslateGLES& translate, Set set, int filter, int wrap,
                                 int anisoLevel, bool hasMips)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Out-of-range settings fall back to the nearest valid entry: a filter of 7 acts as 2, a
    // negative one as 0.
    const int filterIndex = std::clamp(filter, 0, 2);
    const GLint wrapMode = static_cast<GLint>(translate.wrapMode[std::clamp(wrap, 0, 1)]);
    set(GL_TEXTURE_WRAP_S, wrapMode);
    set(GL_TEXTURE_WRAP_T, wrapMode);
    // The third coordinate is set only where 3D textures exist, as the enum would raise an error
    // elsewhere.
    if (caps.supports3DTextures)
        set(GL_TEXTURE_WRAP_R, wrapMode);
    set(GL_TEXTURE_MAG_FILTER, static_cast<GLint>(translate.magFilter[filterIndex]));
    // A texture without a full mip chain is incomplete under a mipmapping filter and samples as
    // black, so the choice of table depends on hasMips.
    const GLenum minFilter =
        hasMips ? translate.minFilterMips[filterIndex] : translate.minFilterNoMips[filterIndex];
    set(GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    // Zero or a negative level leaves the parameter as it was. Larger values are capped, so 16 on
    // a device with a maximum of 8 sets 8.
    if (caps.hasAnisoFilter && anisoLevel > 0)
        set(GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisoLevel));
}
} // namespace

// Uploads one whole level of a face, slice or volume. The format's flags and the dimension choose
// between writing into existing storage and defining the level with a TexImage call; within each,
// the choice is between 2D and 3D and between compressed and plain data. Storage for the first way
// must already have been allocated.
void ApiGLES::UploadTextureLevel(GLuint texture, int dimension, int faceOrSlice, int row, int level,
                                 int width, int height, int depth, size_t size, const void* data)
{
    const FormatDescGLES& format = GetFormatDesc(row);
    const bool compressed = (format.flags & kFormatCompressedGLES) != 0;
    const bool storage = (format.flags & kFormatStorageGLES) != 0;
    const GLenum target = TextureTarget(m_Translate, dimension);
    // The six face enums are consecutive, so face 3 is the positive X enum plus 3. Only the image
    // calls use the face; the bind takes the dimension, as faces cannot be bound singly.
    const GLenum imageTarget =
        dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(faceOrSlice) : target;
    const GLsizei bytes = static_cast<GLsizei>(size);
    // Arrays are always written into; without data a sub-image write has nothing to do.
    const bool subImage = storage || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    // Returning before the bind leaves no state to restore. The TexImage path must not stop here:
    // with null data it still allocates the level.
    if (subImage && data == nullptr)
        return;

    // Copied by value before the bind, so it still names the old texture at the end of the
    // function.
    const TextureUnitCache previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    if (subImage)
    {
        if (IsLayered(dimension))
        {
            // A volume is written whole from depth 0, so faceOrSlice is ignored for it; for arrays
            // it is the first layer to write.
            const GLint z = dimension == kTexDim3D ? 0 : faceOrSlice;
            if (compressed)
                CallGLES<CompressedTexSubImage3D>(glCompressedTexSubImage3D, target, level, 0, 0, z, width,
                                                  height, depth, format.internalFormat, bytes, data);
            else
                CallGLES<TexSubImage3D>(glTexSubImage3D, target, level, 0, 0, z, width, height, depth,
                                        format.externalFormat, format.type, data);
        }
        else if (compressed)
            CallGLES<CompressedTexSubImage2D>(glCompressedTexSubImage2D, imageTarget, level, 0, 0, width,
                                              height, format.internalFormat, bytes, data);
        else
            CallGLES<TexSubImage2D>(glTexSubImage2D, imageTarget, level, 0, 0, width, height,
                                    format.externalFormat, format.type, data);
    }
    else
    {
        // OpenGL ES 2 requires the internal format to equal the external one, hence the special
        // case for level 1. Higher levels pass the table's internal format.
        const GLint internal =
            static_cast<GLint>(m_Level == 1 ? format.externalFormat : format.internalFormat);
        // Arrays have taken the sub-image path, so a volume is the only layered dimension left.
        if (dimension == kTexDim3D)
        {
            if (compressed)
                CallGLES<CompressedTexImage3D>(glCompressedTexImage3D, target, level, format.internalFormat,
                                               width, height, depth, 0, bytes, data);
            else
                CallGLES<TexImage3D>(glTexImage3D, target, level, internal, width, height, depth, 0,
                                     format.externalFormat, format.type, data);
        }
        else if (compressed)
            CallGLES<CompressedTexImage2D>(glCompressedTexImage2D, imageTarget, level, format.internalFormat,
                                           width, height, 0, bytes, data);
        else
            CallGLES<TexImage2D>(glTexImage2D, imageTarget, level, internal, width, height, 0,
                                 format.externalFormat, format.type, data);
    }
    BindTexture(previous.texture, previous.dimension);
}

// Overwrites part of a level that must already exist; it never allocates. Compressed data is
// described by its internal format and byte count, and its offsets and size have to respect the
// format's blocks.
void ApiGLES::UploadTextureRegion(GLuint texture, int dimension, int row, int level, int x, int y, int z,
                                  int width, int height, int depth, size_t size, const void* data)
{
    if (data == nullptr)
        return;
    const FormatDescGLES& format = GetFormatDesc(row);
    const GLenum target = TextureTarget(m_Translate, dimension);
    const TextureUnitCache previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    if ((format.flags & kFormatCompressedGLES) != 0)
        CallGLES<CompressedTexSubImage2D>(glCompressedTexSubImage2D, target, level, x, y, width, height,
                                          format.internalFormat, static_cast<GLsizei>(size), data);
    else if (dimension == kTexDim3D)
        CallGLES<TexSubImage3D>(glTexSubImage3D, target, level, x, y, z, width, height, depth,
                                format.externalFormat, format.type, data);
    else
        CallGLES<TexSubImage2D>(glTexSubImage2D, target, level, x, y, width, height, format.externalFormat,
                                format.type, data);
    BindTexture(previous.texture, previous.dimension);
}

// The driver derives the smaller levels from the base level, so that level has to be uploaded
// before this call and again before another call if it changes.
void ApiGLES::GenerateMipmaps(GLuint texture, int dimension)
{
    const TextureUnitCache previous = m_Textures[m_ActiveUnit];
    BindTexture(texture, dimension);
    CallGLES<void(GLenum)>(glGenerateMipmap, TextureTarget(m_Translate, dimension));
    BindTexture(previous.texture, previous.dimension);
}

void ApiGLES::CopyTextureRegions(const TextureCopyGLES& copy)
{
    // Without the feature nothing is copied and nothing is reported, so a caller that needs the
    // copy has to test the capability itself.
    if (!GetGraphicsCaps().gles.hasCopyImage || glCopyImageSubData == nullptr)
        return;
    // The copy call takes texture names along with their targets, so unlike the uploads nothing is
    // bound and no binding needs restoring.
    const GLenum sourceTarget = TextureTarget(m_Translate, copy.sourceDimension);
    const GLenum destinationTarget = TextureTarget(m_Translate, copy.destinationDimension);
    const bool volume = copy.destinationDimension == kTexDim3D;
    for (int slice = 0; slice < copy.sliceCount; ++slice)
    {
        for (int level = 0; level < copy.mipCount; ++level)
        {
            // The sizes in the request belong to the first copied level and are halved from there,
            // never below 1: 8x2 gives 4x1 and then 2x1.
            const GLsizei width = std::max(copy.width >> level, 1);
            const GLsizei height = std::max(copy.height >> level, 1);
            // Only a volume shrinks in depth. Elsewhere each call copies a single layer, and the
            // outer loop moves on through the slices.
            const GLsizei depth = volume ? std::max(copy.depth >> level, 1) : 1;
            CallGLES<void(GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint, GLint, GLint,
                          GLint, GLsizei, GLsizei, GLsizei)>(
                glCopyImageSubData, copy.source, sourceTarget, copy.sourceMip + level, copy.sourceX,
                copy.sourceY, copy.sourceSlice + slice, copy.destination, destinationTarget,
                copy.destinationMip + level, copy.destinationX, copy.destinationY,
                copy.destinationSlice + slice, width, height, depth);
        }
    }
}

// There is no texture parameter: the settings go to whatever is bound to the target on the active
// unit, so the caller must bind first. Each optional setting is guarded by its capability, because
// an unknown enum would raise a GL error.
void ApiGLES::SetTextureSampler(int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                                bool hasMips, int shadowMode, bool sRGBDecode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = TextureTarget(m_Translate, dimension);
    SetWrapFiltersAndAnisotropy(
        m_Translate,
        [&](GLenum pname, GLint value) { CallGLES<TexParameteri>(glTexParameteri, target, pname, value); },
        filter, wrap, anisoLevel, hasMips);
    if (caps.hasMipLevelBias)
        CallGLES<void(GLenum, GLenum, float)>(glTexParameterf, target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (caps.hasNativeShadowMap)
    {
        // Mode 1 turns comparison off and mode 0 turns it on; any other value leaves the texture's
        // compare state as it is.
        if (shadowMode == 1)
            CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_COMPARE_MODE,
                                    static_cast<GLint>(GL_NONE));
        else if (shadowMode == 0)
        {
            // With this mode a lookup returns the result of comparing the reference with the
            // stored depth. The function set next lets references less than or equal to that depth
            // pass.
            CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_COMPARE_MODE,
                                    static_cast<GLint>(GL_COMPARE_REF_TO_TEXTURE));
            CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_COMPARE_FUNC,
                                    static_cast<GLint>(GL_LEQUAL));
        }
    }
    // Entry 0 of the table stands for decoding and entry 1 for skipping it, hence the inverted
    // index.
    if (caps.gles.hasSRGBDecode)
        CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_SRGB_DECODE_EXT,
                                static_cast<GLint>(m_Translate.srgbDecode[sRGBDecode ? 0 : 1]));
}

// Shares the wrap and filter code with SetTextureSampler but sets nothing else, so LOD bias,
// comparison and sRGB decoding keep the GL defaults. Passing false for hasMips means that the
// sampler never reads smaller levels, even on textures that have them.
GLuint ApiGLES::CreateSampler(int filter, int wrap, int anisoLevel)
{
    GLuint sampler = 0;
    CallGLES<void(GLsizei, GLuint*)>(glGenSamplers, 1, &sampler);
    SetWrapFiltersAndAnisotropy(
        m_Translate,
        [&](GLenum pname, GLint value)
        { CallGLES<void(GLuint, GLenum, GLint)>(glSamplerParameteri, sampler, pname, value); },
        filter, wrap, anisoLevel, false);
    return sampler;
}

void ApiGLES::DeleteSampler(GLuint& sampler)
{
    // Both 0 and -1 mean "no sampler". Since the name is set to -1 below, deleting through the
    // same variable twice is harmless.
    if (sampler == 0 || sampler == static_cast<GLuint>(-1))
        return;
    // One sampler may be bound to several units, so the whole cache is searched. GL may hand out
    // the deleted name again, and a stale entry would then match the new sampler and make its bind
    // look redundant.
    for (GLuint& bound : m_Samplers)
        if (bound == sampler)
            bound = static_cast<GLuint>(-1); // the driver falls back to 0; the next bind goes through
    CallGLES<void(GLsizei, const GLuint*)>(glDeleteSamplers, 1, &sampler);
    sampler = static_cast<GLuint>(-1);
}

void ApiGLES::SetTextureSwizzle(int dimension, int swizzleIndex)
{
    const GLenum target = TextureTarget(m_Translate, dimension);
    // A row holds the sources for red, green, blue and alpha in that order, matching the loop's
    // channel offset.
    const GLint* swizzle = m_Translate.swizzle[std::clamp(swizzleIndex, 0, 8)];
    for (GLenum channel = 0; channel < 4; ++channel)
        CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_SWIZZLE_R + channel, swizzle[channel]);
}

// Works on the texture already bound to the target. The steps depend on each other: page size
// query, sparse flag, storage, sparse level count, and last the commitment of the packed levels.
// After success the levels before firstPackedMip have no memory until TexPageCommitment is called
// for them.
bool ApiGLES::CreateSparseTexture(int dimension, int row, int mipCount, int width, int height, int& tileWidth,
                                  int& tileHeight, int& firstPackedMip)
{
    const FormatDescGLES& format = GetFormatDesc(row);
    const GLenum target = TextureTarget(m_Translate, dimension);
    // Zeroed first, so a query that writes nothing looks the same as a format without pages.
    tileWidth = tileHeight = 0;
    using GetInternalformativ = void(GLenum, GLenum, GLenum, GLsizei, GLint*);
    CallGLES<GetInternalformativ>(glGetInternalformativ, target, format.internalFormat,
                                  GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    CallGLES<GetInternalformativ>(glGetInternalformativ, target, format.internalFormat,
                                  GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    // A driver without pages for the format answers 0, which nothing is a multiple of.
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        // The zero tests in the condition come before the remainders, so a tile size of 0 is never
        // a divisor. With 256x128 tiles, 1024x512 passes while 1000x512 ends here, as 1000 % 256
        // is 232.
        char message[256];
        std::snprintf(
            message, sizeof(message),
            "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
            "trying to create texture of size %ix%i",
            tileWidth, tileHeight, width, height);
        ErrorString(message);
        // No sparse flag or storage has been set at this point. The tile sizes hold the driver's
        // answers, but firstPackedMip has not been written.
        return false;
    }
    // The flag must come before glTexStorage2D, which fixes the texture's layout for good.
    CallGLES<TexParameteri>(glTexParameteri, target, GL_TEXTURE_SPARSE_ARB, 1);
    const int levels = std::max(mipCount, 1);
    CallGLES<void(GLenum, GLsizei, GLenum, GLsizei, GLsizei)>(glTexStorage2D, target, levels,
                                                              format.internalFormat, width, height);
    // Known only once storage exists. It counts the levels that can be committed page by page;
    // smaller ones share the packed tail.
    GLint sparseLevels = 0;
    CallGLES<void(GLenum, GLenum, GLint*)>(glGetTexParameteriv, target, GL_NUM_SPARSE_LEVELS_ARB,
                                           &sparseLevels);
    // Levels count from 0, so with 3 sparse levels these are 0 to 2 and the tail starts at 3.
    firstPackedMip = sparseLevels;
    // The tail is committed at once, as the caller cannot page its levels singly. For a 1024 wide
    // texture with 3 sparse levels the region is 1024 >> 3 = 128 wide. If every level is sparse
    // there is no tail to commit.
    if (sparseLevels < levels)
        TexPageCommitment(dimension, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1),
                          std::max(height >> sparseLevels, 1), 1, true);
    return true;
}

// Gives memory to a region of the bound sparse texture, or takes it away when commit is false.
// Offsets must be multiples of the page size, and so must the sizes unless the region reaches the
// level's edge.
void ApiGLES::TexPageCommitment(int dimension, int level, int x, int y, int z, int width, int height,
                                int depth, bool commit)
{
    // Without the extension the request is dropped silently.
    if (glTexPageCommitment == nullptr)
        return;
    const GLenum target = TextureTarget(m_Translate, dimension);
    CallGLES<void(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean)>(
        glTexPageCommitment, target, level, x, y, z, width, height, depth,
        static_cast<GLboolean>(commit ? 1 : 0));
}
