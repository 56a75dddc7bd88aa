// Render surfaces of the OpenGL device: their GL storage (a texture or renderbuffers), sharing and
// release, resolves of multisampled targets, texture copies, read-back into images, screenshots,
// grabs of the current target into a render texture, and the queued mipmaps of render textures.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gles_fb;

namespace
{
// These are row numbers of the GL format table, the same kind of number that `formatRow` holds and
// GetFormatDesc takes. Changing the table's order means changing them too.
constexpr int kStencilRowGLES = 32;
constexpr int kDepth16RowGLES = 30;
constexpr int kDepth24RowGLES = 31;
constexpr int kDefaultColorRowGLES = 3;

int ColorRowFor(int renderTextureFormat, bool sRGB)
{
    // With sRGB wanted and supported, row 3 becomes 4 and row 7 becomes 8. Other rows come back
    // unchanged, so asking for sRGB on them has no effect.
    int row = GetRenderTextureFormatRowGLES(renderTextureFormat);
    // RGBA8 and BGRA8 have sRGB companions right after them.
    if (sRGB && GetGraphicsCaps().hasSRGBReadWrite && (row == 3 || row == 7))
        ++row;
    return row;
}

// (colour channels, has alpha) of a GL base format; false for formats that do not classify.
bool ClassifyBaseFormat(GLenum external, int& channels, bool& alpha)
{
    // Depth formats classify successfully with zero channels and no alpha, a combination that
    // AreCopyCompatibleGLES then refuses. GL_ALPHA also has zero channels but is told apart by its
    // alpha flag. The outputs are left untouched when the result is false.
    switch (external)
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        channels = 0, alpha = false;
        return true;
    case GL_ALPHA:
        channels = 0, alpha = true;
        return true;
    case GL_RED:
    case GL_RED_INTEGER:
        channels = 1, alpha = false;
        return true;
    case GL_RG:
    case GL_RG_INTEGER:
        channels = 2, alpha = false;
        return true;
    case GL_RGB:
    case GL_RGB_INTEGER:
        channels = 3, alpha = false;
        return true;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case GL_BGRA_EXT:
        channels = 3, alpha = true;
        return true;
    default:
        return false;
    }
}

// The image formats ReadbackImage accepts; with any other it returns false before touching GL.
bool IsReadableImageFormat(int format)
{
    switch (format)
    {
    case 1: case 3: case 4: case 5: case 6: case 7: case 17: case 20:
        return true;
    default:
        return false;
    }
}

// Describes a framebuffer with one colour target and no depth, used to get a framebuffer for a
// single surface in resolves, grabs and read-back.
RenderTargetSetup SingleColorSetup(RenderSurfaceBase* color)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    return setup;
}
} // namespace

// ---- Creation, sharing and release

size_t GfxDeviceGLES::RenderSurfaceStructMemorySize(bool)
{
    // Callers that allocate surface records need the size of the derived GL record, since
    // AsSurfaceGLES later treats the base pointer as one.
    return sizeof(RenderSurfaceGLES);
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format)
{
    if (surface == nullptr)
        return false;
    const int row = ColorRowFor(format, (surface->flags & kSurfaceFlagSRGBGLES) != 0);
    // A row of 0 or less means the format has no GL counterpart, which fails the creation.
    // Placeholder surfaces are the exception: they get no storage, so the default row merely fills
    // their record.
    if (row <= 0 && !IsPlaceholderSurfaceGLES(surface))
        return false;
    CreateSurfaceStorage(*AsSurfaceGLES(surface), row > 0 ? row : kDefaultColorRowGLES);
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format)
{
    if (surface == nullptr)
        return false;
    RenderSurfaceGLES& record = *AsSurfaceGLES(surface);
    CreateSurfaceStorage(record, format == kDepthFormat16 ? kDepth16RowGLES : kDepth24RowGLES);
    // The sample count is tested after CreateSurfaceStorage has clamped it. A request for 4
    // samples on a device limited to 1 ends up as 1 and still gets the comparison set up.
    if ((surface->flags & kSurfaceFlagShadowGLES) != 0 && surface->samples < 2)
        if (const TextureGLES* texture = FindTexture(surface->textureID); texture != nullptr && texture->texture != 0)
        {
            BindTextureForWork(*texture);
            // The clamp keeps the index within the five entries 0 to 4, so a dimension below 2D
            // uses the 2D target.
            const GLenum target = m_Api.translate().textureTarget[std::clamp(texture->dimension - kTexDim2D, 0, 4)];
            // With this mode a shadow lookup returns the result of a comparison instead of the
            // stored depth; GL_LEQUAL passes where the reference is not greater than the stored
            // value.
            CallGLES<void(GLenum, GLenum, GLint)>(m_Api.glTexParameteri, target, GL_TEXTURE_COMPARE_MODE,
                                                  static_cast<GLint>(GL_COMPARE_REF_TO_TEXTURE));
            CallGLES<void(GLenum, GLenum, GLint)>(m_Api.glTexParameteri, target, GL_TEXTURE_COMPARE_FUNC,
                                                  static_cast<GLint>(GL_LEQUAL));
        }
    return true;
}

void GfxDeviceGLES::CreateSurfaceStorage(RenderSurfaceGLES& surface, int row)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The holder count starts at 1 before any of the early returns below, so placeholders and VR
    // surfaces carry one as well. ReleaseSurface takes a null count to mean there is nothing to
    // release.
    surface.sharedCount = NIMBO_NEW(int32_t, kMemGfxDevice);
    *surface.sharedCount = 1;
    // At least one sample, at most what the device offers: with a limit of 4, a request for 8
    // becomes 4 and 0 becomes 1. The inner max keeps the bounds of the clamp in order if the
    // reported limit is 0.
    surface.samples = std::clamp(surface.samples, 1, std::max(caps.gles.maxSamples, 1));
    surface.formatRow = row;

    TextureGLES* texture = nullptr;
    // A surface with a texture id and no renderbuffer gets a texture record, created if needed;
    // otherwise an existing record is merely looked up. Dimensions below 2D are treated as 2D.
    if (surface.textureID.m_ID != 0 && surface.renderbuffer == 0)
        texture = &GetOrCreateTexture(surface.textureID, surface.dim >= kTexDim2D ? surface.dim : kTexDim2D);
    else
        texture = FindTexture(surface.textureID);
    if (texture != nullptr)
        texture->formatRow = row;
    // Placeholders stop here: their format row and holder count are set, but no GL storage is
    // allocated.
    if (IsPlaceholderSurfaceGLES(&surface))
        return;

    // A surface with a GL texture keeps its storage there. One without falls through to
    // renderbuffers, which can be rendered to and blitted from but not sampled.
    if (texture != nullptr && texture->texture != 0)
    {
        GfxTextureParam binding;
        binding.texture = surface.textureID;
        SetTextures(kShaderFragment, 1, &binding);
        // A VR device may supply the eye texture itself. If it does, the regular allocation is
        // skipped; if it declines, the surface is allocated like any other.
        if ((surface.flags & kSurfaceFlagVRGLES) != 0)
            if (VRDevice* vr = GetVRDevice(); vr != nullptr && vr->CreateEyeSurfaceTexture(&surface))
                return;
        const bool cube = surface.dim == kTexDimCube || surface.dim == kTexDimCubeArray;
        // Counts the layers of the storage. Volumes and 2D arrays use their own depth, at least 1;
        // a cube has 6 faces; a cube array has 6 per cube, so 4 cubes give 24; a plain 2D surface
        // has 1.
        const int depth = surface.dim == kTexDim3D || surface.dim == kTexDim2DArray ? std::max(surface.depth, 1)
                          : surface.dim == kTexDimCubeArray                        ? 6 * std::max(surface.depth, 1)
                          : cube                                                   ? 6
                                                                                   : 1;
        // Depth enters the mip count just for volumes, because array slices and cube faces do not
        // shrink from one mip to the next.
        const int mips = (surface.flags & kSurfaceFlagMipmapsGLES) != 0
                             ? CalculateMipMapCount3D(surface.width, surface.height,
                                                      surface.dim == kTexDim3D ? surface.depth : 1)
                             : 1;
        // A single cube is passed with depth 1, as its dimension already implies the faces, while
        // a cube array is passed its full face count. The record below still stores 6 for a cube,
        // which CopyTexture uses as its slice count.
        m_Api.AllocateTexture(texture->texture, texture->dimension, row, mips, surface.width, surface.height,
                              surface.dim == kTexDimCube ? 1 : depth);
        texture->width = surface.width;
        texture->height = surface.height;
        texture->depth = depth;
        texture->mipCount = mips;
        if (surface.dim == kTexDim2D)
            m_Api.SetTextureSampler(kTexDim2D, 1, 1, 1, 0.0f, mips > 1, 2, false);
        return;
    }

    // An existing renderbuffer is kept, so just a missing one is created.
    if (surface.renderbuffer == 0)
        surface.renderbuffer = m_Api.CreateRenderbuffer(surface.samples, row, surface.width, surface.height);
    // Without a packed depth-stencil format, stencil needs a renderbuffer of its own. It takes the
    // same size and sample count, because the attachments of one framebuffer must agree in
    // samples.
    if (surface.stencilRenderbuffer == 0 && !caps.gles.hasPackedDepthStencil && !caps.gles.depthCubemapUnsupported &&
        IsDepthStencilFormatGLES(m_Api.GetFormatDesc(row)))
        surface.stencilRenderbuffer =
            m_Api.CreateRenderbuffer(surface.samples, kStencilRowGLES, surface.width, surface.height);
}

void GfxDeviceGLES::ReleaseSurface(RenderSurfaceGLES& surface)
{
    // A null count means the storage was never created or has already been given up, so a second
    // release does nothing.
    if (surface.sharedCount == nullptr)
        return;
    if (--*surface.sharedCount > 0)
    {
        // The storage stays with the other holders; only this id's record goes.
        UnregisterNativeTexture(surface.textureID);
        surface.sharedCount = nullptr;
        return;
    }
    // This was the last holder, so the counter and the GL objects go with it.
    NIMBO_DELETE(surface.sharedCount, kMemGfxDevice);
    surface.sharedCount = nullptr;
    // The VR device is told while the texture and its id still exist; the deletion follows.
    if ((surface.flags & kSurfaceFlagVRGLES) != 0)
        if (VRDevice* vr = GetVRDevice())
            vr->OnEyeSurfaceReleased(&surface);
    if (surface.textureID.m_ID != 0)
        DeleteTexture(surface.textureID);
    if (surface.renderbuffer != 0)
        m_Api.DeleteRenderbuffer(surface.renderbuffer);
    if (surface.stencilRenderbuffer != 0)
        m_Api.DeleteRenderbuffer(surface.stencilRenderbuffer);
    // Zeroed names let CreateSurfaceStorage allocate again, since it creates renderbuffers just
    // where the name is 0.
    surface.renderbuffer = surface.stencilRenderbuffer = 0;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Back buffer surfaces are not destroyed through this path.
    if (surface == nullptr || surface->backBuffer)
        return;
    // Has to come before ReleaseSurface, while the record still carries its texture id and
    // renderbuffer names. With no framebuffer manager, the surface is at least taken out of the
    // mipmap queue.
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->OnSurfaceDestroyed(*surface, *m_ContextStates);
    else
        ForgetSurfaceToFinish(*surface);
    ReleaseSurface(*AsSurfaceGLES(surface));
}

void GfxDeviceGLES::ResolveRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID sourceTexture)
{
    RenderSurfaceGLES* record = AsSurfaceGLES(surface);
    if (record == nullptr || record->sharedCount == nullptr)
        return;
    ++*record->sharedCount;
    const TextureGLES* source = FindTexture(sourceTexture);
    // There is nothing to alias if the source is unknown, if the surface has no id of its own, or
    // if both ids are the same.
    if (source == nullptr || record->textureID.m_ID == 0 || record->textureID.m_ID == sourceTexture.m_ID)
        return;
    // A second record of the same GL texture; it never deletes the texture itself.
    const TextureGLES copy = *source;
    // The source record was copied by value beforehand, because registering another id changes the
    // table that `source` points into. Registration passes only the GL name and dimension;
    // assigning the whole copy afterwards brings over size, format and mip count too.
    RegisterNativeTexture(record->textureID, static_cast<intptr_t>(copy.texture), static_cast<uint32_t>(copy.dimension));
    // Whichever holder is released last deletes the texture.
    if (TextureGLES* shared = FindTexture(record->textureID))
        *shared = copy;
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The framebuffer manager and the base class each keep these surfaces, so both must be told or
    // they would disagree about the back buffer.
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->SetBackBufferSurfaces(color, depth);
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers != nullptr && surface.IsValid())
        framebuffers->DiscardContents(*surface.object);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    // Without a manager, or with an index outside the supported range, the answer is the back
    // buffer's colour surface. Otherwise it comes from the pending setup, so a target that was
    // just set is reported before it reaches GL.
    if (framebuffers == nullptr || index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle(m_BackBufferColor);
    return RenderSurfaceHandle(framebuffers->GetPendingSetup().color[index]);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    const RenderSurfaceBase* surface = framebuffers != nullptr ? framebuffers->GetPendingSetup().depth : nullptr;
    // A setup without a depth surface reports the back buffer's depth.
    return RenderSurfaceHandle(const_cast<RenderSurfaceBase*>(surface != nullptr ? surface : m_BackBufferDepth));
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    // With no manager the back buffer counts as the one target.
    return framebuffers != nullptr ? framebuffers->GetPendingSetup().colorCount : 1;
}

// ---- Queued mipmaps

void GfxDeviceGLES::QueueMipmapGeneration(const RenderSurfaceBase& surface)
{
    if (surface.textureID.m_ID == 0)
        return;
    // An id is queued once however often its surface is reported, so its mip chain is not built
    // twice in one pass. Surfaces without a texture have no mips and were turned away above.
    if (std::find(m_MipmapQueue.begin(), m_MipmapQueue.end(), surface.textureID.m_ID) == m_MipmapQueue.end())
        m_MipmapQueue.push_back(surface.textureID.m_ID);
}

void GfxDeviceGLES::ForgetSurfaceToFinish(const RenderSurfaceBase& surface)
{
    // Uses the erase-remove pair to drop the id; an id that is not queued leaves the list as it
    // is.
    m_MipmapQueue.erase(std::remove(m_MipmapQueue.begin(), m_MipmapQueue.end(), surface.textureID.m_ID),
                        m_MipmapQueue.end());
}

void GfxDeviceGLES::GenerateQueuedMipmaps()
{
    // The queue holds ids, not pointers, and each is looked up again here. A texture that has
    // vanished or lost its GL name since it was queued is simply passed over.
    for (uint32_t id : m_MipmapQueue)
        if (const TextureGLES* texture = FindTexture(TextureID(id)); texture != nullptr && texture->texture != 0)
            m_Api.GenerateMipmaps(texture->texture, texture->dimension);
    m_MipmapQueue.clear();
}

void GfxDeviceGLES::OnRenderTargetSwitched()
{
    // The textures the previous targets rendered into are complete now.
    GenerateQueuedMipmaps();
}

// ---- Resolves

int GfxDeviceGLES::SurfaceFormatRow(const RenderSurfaceBase& surface) const
{
    const RenderSurfaceGLES& record = *AsSurfaceGLES(&surface);
    // Back buffers and records without a stored row take the device's default colour format. If
    // that has no row either, row 3 is the final fallback, so the result can always be used as a
    // table index.
    if (surface.backBuffer || record.formatRow <= 0)
    {
        // The back buffer's default format of its sRGB flag.
        const bool sRGB = (surface.flags & kSurfaceFlagSRGBGLES) != 0;
        return ColorRowFor(GetGraphicsCaps().gles.defaultColorFormat, sRGB) > 0
                   ? ColorRowFor(GetGraphicsCaps().gles.defaultColorFormat, sRGB)
                   : kDefaultColorRowGLES;
    }
    return record.formatRow;
}

bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceBase& target, const RenderSurfaceBase* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without multisampling, or where the device resolves by itself, no explicit resolve is
    // needed.
    if (!caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
        return false;
    // A float source and a fixed-point destination, or the reverse, need a blit to convert the
    // values. This returns true even for a target with one sample. It does not apply when source
    // and destination are the same surface, as in ReadbackImage.
    if (destination != nullptr && caps.gles.hasBlitFramebuffer &&
        IsFloatFormatGLES(m_Api.GetFormatDesc(SurfaceFormatRow(target))) !=
            IsFloatFormatGLES(m_Api.GetFormatDesc(SurfaceFormatRow(*destination))))
        return true;
    if (target.backBuffer)
    {
        // The sample count of the back buffer is asked from GL, not read from its record.
        // GL_SAMPLES describes the bound draw framebuffer, so the default one is bound for the
        // query and the earlier binding put back. GL reports 0 for a framebuffer that is not
        // multisampled.
        FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
        const FramebufferHandleGLES previous = m_Api.GetFramebufferBinding(kFramebufferDraw);
        m_Api.BindFramebuffer(kFramebufferDraw,
                              framebuffers != nullptr ? framebuffers->GetDefaultFramebuffer() : kWindowFramebufferGLES);
        const GLint samples = m_Api.GetInteger(GL_SAMPLES);
        m_Api.BindFramebuffer(kFramebufferDraw, previous);
        return samples > 0;
    }
    return target.samples > 1;
}

void GfxDeviceGLES::ResolveBlit(RenderSurfaceBase& source, RenderSurfaceBase& destination)
{
    // Callers must have checked that a framebuffer manager exists and applied the pending targets,
    // because the search below runs over the current setup.
    FramebufferManagerGLES& framebuffers = *GetCurrentFramebufferManager();
    const RenderTargetSetup& setup = framebuffers.GetCurrentSetup();
    // Depth takes no part in a colour resolve, so contents marked for discard can be dropped
    // before the blit. Clearing the mark keeps them from being discarded again. Colour targets
    // have to wait until the blit has read them.
    if (RenderSurfaceBase* depth = setup.depth; depth != nullptr && depth->storeAction == kStoreMarkerDiscard)
    {
        framebuffers.InvalidateAttachments(nullptr, 0, true);
        depth->storeAction = 0;
    }
    const RenderSurfaceGLES& wanted = *AsSurfaceGLES(&source);
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // `index` equal to `count` means not found, and it also ends the loop as soon as a match is
    // made.
    int index = count;
    for (int i = 0; i < count && index == count; ++i)
    {
        const RenderSurfaceGLES* candidate = AsSurfaceGLES(setup.color[i]);
        if (candidate == nullptr)
            continue;
        // Two different records can describe the same storage, so pointer equality is not enough.
        // They also match if they share a renderbuffer or, for surfaces without one, a texture id.
        // Back buffers are left out of the id test and matched by their flag below.
        const bool match = candidate == &wanted ||
                           (candidate->renderbuffer != 0 ? candidate->renderbuffer == wanted.renderbuffer
                                                         : candidate->textureID.m_ID == wanted.textureID.m_ID &&
                                                               !candidate->backBuffer && !wanted.backBuffer);
        if (match || (candidate->backBuffer && wanted.backBuffer))
            index = i;
    }
    const FramebufferHandleGLES target = framebuffers.GetFramebuffer(SingleColorSetup(&destination));
    // Colour attachments are numbered from 3 here, so target 2 of the current setup is read as 5.
    // A source with a framebuffer of its own is its sole target and is read as 3.
    if (index < count)
        m_Api.BlitFramebufferSimple(framebuffers.GetCurrentFramebuffer(), 3 + index, target, destination.width,
                                    destination.height, 0);
    else
        // Not a target of the current setup: resolve from the source's own framebuffer.
        m_Api.BlitFramebufferSimple(framebuffers.GetFramebuffer(SingleColorSetup(&source)), 3, target,
                                    destination.width, destination.height, 0);

    // Now that the blit has read the targets, those marked for discard are collected by index and
    // invalidated in one call. For three targets with just the middle one marked, the flags are 0,
    // 1, 0.
    uint8_t discard[kMaxSupportedRenderTargets] = {};
    bool any = false;
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = setup.color[i]; surface != nullptr && surface->storeAction == kStoreMarkerDiscard)
        {
            discard[i] = 1;
            surface->storeAction = 0;
            any = true;
        }
    if (any)
        framebuffers.InvalidateAttachments(discard, count, false);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!source.IsValid() || !destination.IsValid())
        return;
    if (!source.object->colorSurface || !destination.object->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTexture(destination.object->textureID);
    // The source must live in a renderbuffer and the destination in an existing GL texture; any
    // other pairing is reported and left alone.
    if (texture == nullptr || texture->texture == 0 || AsSurfaceGLES(source.object)->renderbuffer == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers == nullptr)
        return;
    // The resolve writes the texture through a framebuffer: earlier shader writes must land first.
    ImmediateResourceUseGLES(m_Api, m_State, texture->writeMark, kBarrierFramebuffer);
    // Brings the requested targets to GL first, since ResolveBlit looks for the source among the
    // current ones.
    framebuffers->ApplyPending();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Devices that resolve on their own need no blit here.
    if (caps.hasMultiSample && !caps.hasMultiSampleAutoResolve)
        ResolveBlit(*source.object, *destination.object);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers == nullptr || !depth.IsValid())
        return;
    // The depth texture is about to be written through a framebuffer, so earlier shader writes to
    // it must be finished.
    if (const TextureGLES* texture = FindTexture(depth.object->textureID))
        ImmediateResourceUseGLES(m_Api, m_State, texture->writeMark, kBarrierFramebuffer);
    framebuffers->ApplyPending();
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    // Depth is read from the current framebuffer; the first handle is not used. The destination
    // framebuffer holds the depth surface alone, and both sides use kind 1 where colour resolves
    // use 3.
    RenderTargetSetup setup;
    setup.depth = depth.object;
    const FramebufferHandleGLES target = framebuffers->GetFramebuffer(setup);
    m_Api.BlitFramebufferSimple(framebuffers->GetCurrentFramebuffer(), 1, target, depth.object->width,
                                depth.object->height, 1);
    framebuffers->BindKind(1);
}

// ---- Temporary surfaces of resolves

RenderSurfaceBase* GfxDeviceGLES::CreateTemporarySurface(const RenderSurfaceBase& like, int row)
{
    // A fresh texture id makes CreateSurfaceStorage put the storage in a texture, so the result
    // can be sampled by a blit as well as read. It is a 2D surface with a single sample and the
    // size of `like`; the caller picks the format row and must hand it to DestroyTemporarySurface.
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = CreateTextureId();
    surface->width = like.width;
    surface->height = like.height;
    surface->depth = 1;
    surface->samples = 1;
    surface->dim = kTexDim2D;
    CreateSurfaceStorage(*AsSurfaceGLES(surface), row);
    return surface;
}

void GfxDeviceGLES::DestroyTemporarySurface(RenderSurfaceBase* surface)
{
    // Null is accepted, so callers can clean up without checking whether a temporary was needed.
    if (surface == nullptr)
        return;
    // The GL objects go first, because releasing them reads the record that the next call frees.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
}

// ---- Texture copies

namespace
{
// Fills in just the GL names, dimensions, mips and slices. Extents, offsets and counts are left to
// the caller.
ApiGLES::TextureCopyGLES CopyBetween(const TextureGLES& from, const TextureGLES& to, int sourceMip = 0,
                                     int sourceSlice = 0, int destinationMip = 0, int destinationSlice = 0)
{
    ApiGLES::TextureCopyGLES copy;
    copy.source = from.texture;
    copy.sourceDimension = from.dimension;
    copy.sourceMip = sourceMip;
    copy.sourceSlice = sourceSlice;
    copy.destination = to.texture;
    copy.destinationDimension = to.dimension;
    copy.destinationMip = destinationMip;
    copy.destinationSlice = destinationSlice;
    return copy;
}
} // namespace

bool GfxDeviceGLES::FindCopyTextures(TextureID source, TextureID destination, const TextureGLES*& outSource,
                                     const TextureGLES*& outDestination)
{
    outSource = FindTexture(source);
    outDestination = FindTexture(destination);
    // A record may exist without a GL name, for instance for a render texture that is not created
    // yet, so both conditions are tested.
    if (outSource == nullptr || outSource->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that "
                    "is not created yet?");
        return false;
    }
    if (outDestination == nullptr || outDestination->texture == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture "
                    "that is not created yet?");
        return false;
    }
    // Render textures carry their row in the record; for others it is derived from the texture
    // format and its sRGB flag.
    const auto rowOf = [](const TextureGLES& texture) {
        return texture.formatRow > 0 ? texture.formatRow : GetTextureFormatRowGLES(texture.format, texture.sRGB);
    };
    const FormatDescGLES& from = m_Api.GetFormatDesc(rowOf(*outSource));
    const FormatDescGLES& to = m_Api.GetFormatDesc(rowOf(*outDestination));
    // Block sizes have to match, not formats: two different formats of 4 bytes can be copied into
    // each other, while 4 into 8 is refused.
    if (from.size != to.size)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
                      "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                      static_cast<int>(from.internalFormat), from.size, static_cast<int>(to.internalFormat), to.size);
        ErrorString(message);
        return false;
    }
    return true;
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const TextureGLES* from = nullptr;
    const TextureGLES* to = nullptr;
    if (!FindCopyTextures(source, destination, from, to))
        return;
    ApiGLES::TextureCopyGLES copy = CopyBetween(*from, *to);
    copy.width = from->width;
    copy.height = from->height;
    copy.mipCount = from->mipCount;
    // A volume destination is copied as one region with depth. Other destinations are copied slice
    // by slice: 6 for a cube, 24 for an array of 4 cubes, matching the depth stored by
    // CreateSurfaceStorage.
    if (to->dimension == kTexDim3D)
    {
        copy.sliceCount = 1;
        copy.depth = from->depth;
    }
    else
        copy.sliceCount = from->depth;
    m_Api.CopyTextureRegions(copy);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int, TextureID destination,
                                       int destinationElement, int destinationMip, int)
{
    const TextureGLES* from = nullptr;
    const TextureGLES* to = nullptr;
    if (!FindCopyTextures(source, destination, from, to))
        return;
    ApiGLES::TextureCopyGLES copy =
        CopyBetween(*from, *to, sourceMip, sourceElement, destinationMip, destinationElement);
    // Each mip halves the size and stops at 1: width 256 at mip 3 gives 32, width 4 at mip 5 gives
    // 1. The clamp keeps the shift within what is defined for a 32-bit value.
    copy.width = std::max(from->width >> std::clamp(sourceMip, 0, 31), 1);
    copy.height = std::max(from->height >> std::clamp(sourceMip, 0, 31), 1);
    m_Api.CopyTextureRegions(copy);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int, int sourceX, int sourceY,
                                      int width, int height, TextureID destination, int destinationElement,
                                      int destinationMip, int, int destinationX, int destinationY)
{
    const TextureGLES* from = nullptr;
    const TextureGLES* to = nullptr;
    if (!FindCopyTextures(source, destination, from, to))
        return;
    ApiGLES::TextureCopyGLES copy =
        CopyBetween(*from, *to, sourceMip, sourceElement, destinationMip, destinationElement);
    // The rectangle is passed on as given. Unlike CopyTextureElement, nothing here is scaled by
    // the mip level, so callers give sizes that already fit the chosen mips.
    copy.sourceX = sourceX;
    copy.sourceY = sourceY;
    copy.destinationX = destinationX;
    copy.destinationY = destinationY;
    copy.width = width;
    copy.height = height;
    m_Api.CopyTextureRegions(copy);
}

// ---- Screenshots and read-back

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // The buffer must hold width * height * 4 bytes, which is 20,000 for a 100 by 50 capture.
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers != nullptr)
        framebuffers->ApplyPending();
    // glReadPixels reads from the read framebuffer, so the one being drawn to is bound there for
    // the call and the earlier binding is restored afterwards.
    const FramebufferHandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    m_Api.BindFramebuffer(kFramebufferRead, m_Api.GetFramebufferBinding(kFramebufferDraw));
    CallGLES<void(GLenum, GLint)>(m_Api.glPixelStorei, GL_PACK_ALIGNMENT, 1);
    CallGLES<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(m_Api.glReadPixels, left, bottom, width,
                                                                           height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                  int destinationX, int destinationY)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    const int format = image.GetFormat();
    // These checks come before any GL work, so a refused request changes neither bindings nor the
    // image.
    if (framebuffers == nullptr || !IsReadableImageFormat(format) || width <= 0 || height <= 0 ||
        image.GetImageData() == nullptr)
        return false;
    framebuffers->ApplyPending();
    RenderSurfaceGLES* target = AsSurfaceGLES(framebuffers->GetCurrentSetup().color[0]);
    if (target == nullptr)
        target = &framebuffers->GetBackBufferColor();
    // A target that has no row yet takes the default one, which the format lookups below rely on.
    if (target->formatRow <= 0)
        target->formatRow = kDefaultColorRowGLES;

    const FramebufferHandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    const FramebufferHandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    FramebufferHandleGLES readFramebuffer = framebuffers->GetCurrentFramebuffer();
    RenderSurfaceBase* temporary = nullptr;
    // Passing the target as its own destination rules out the format test, so the sample count
    // alone decides. A multisampled target cannot be read directly and is first resolved into a
    // temporary of the same format.
    if (NeedsResolve(*target, target))
    {
        temporary = CreateTemporarySurface(*target, SurfaceFormatRow(*target));
        ResolveBlit(*target, *temporary);
        readFramebuffer = framebuffers->GetFramebuffer(SingleColorSetup(temporary));
    }
    // Must come before the queries below, because the implementation's preferred read format
    // depends on the bound read framebuffer.
    m_Api.BindFramebuffer(kFramebufferRead, readFramebuffer);

    const GraphicsCaps& caps = GetGraphicsCaps();
    GLenum readFormat = GL_RGBA;
    GLenum readType = GL_UNSIGNED_BYTE;
    // Level 1 uses the extension's half-float token, which has a different value from the core
    // one.
    if (format == 6 || format == 17 || format == 20)
        readType = m_Api.GetLevel() == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    if (caps.gles.hasImplementationColorRead && (format == 4 || format == 7 || format == 13 || format == 14))
    {
        readFormat = static_cast<GLenum>(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(m_Api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    using ReadPixelsFn = void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    // Rows are packed without padding. With the default alignment of 4, a row of 3-byte pixels 5
    // wide would take 16 bytes instead of 15.
    CallGLES<void(GLenum, GLint)>(m_Api.glPixelStorei, GL_PACK_ALIGNMENT, 1);
    const FormatDescGLES& row = m_Api.GetFormatDesc(GetTextureFormatRowGLES(format, false));
    // Tells whether the rectangle fits in the image. If it does not, pixels go through a temporary
    // buffer, as a direct read would write past the image memory.
    const bool inside = destinationX >= 0 && destinationY >= 0 && destinationX + width <= image.GetWidth() &&
                        destinationY + height <= image.GetHeight();
    // Format 20 is read directly at any width. Formats 4 and 17 need a full-width rectangle and a
    // GL read format and type equal to the image's own. Everything else is converted.
    const bool direct = inside && (format == 20 || ((format == 4 || format == 17) && readFormat == row.externalFormat &&
                                                    readType == row.type && width == image.GetWidth()));
    if (direct && width == image.GetWidth())
        CallGLES<ReadPixelsFn>(m_Api.glReadPixels, left, bottom, width, height, row.externalFormat, row.type,
                               image.GetRowPtr(destinationY));
    else if (direct)
    {
        // Row by row, so a narrower rectangle lands at the image's own pitch.
        const int pixel = image.GetPixelSize();
        // With a 4-byte pixel and destinationX 10, each row starts 40 bytes into the image's row.
        for (int y = 0; y < height; ++y)
            CallGLES<ReadPixelsFn>(m_Api.glReadPixels, left, bottom + y, width, 1, row.externalFormat, row.type,
                                   image.GetRowPtr(destinationY + y) + static_cast<ptrdiff_t>(destinationX) * pixel);
    }
    else
    {
        // Formats 6 and 17 pass through float pixels so that values outside 0 to 1 are not lost;
        // the others pass through 8-bit RGBA.
        const int sourceFormat = format == 6 || format == 17 ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const FormatDescGLES& temporaryRow = m_Api.GetFormatDesc(GetTextureFormatRowGLES(sourceFormat, false));
        const int pixel = GetImagePixelSize(sourceFormat);
        // The factors are widened before multiplying, so a large rectangle does not overflow int.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * pixel);
        CallGLES<ReadPixelsFn>(m_Api.glReadPixels, left, bottom, width, height, temporaryRow.externalFormat,
                               temporaryRow.type, pixels.data());
        // Wraps the buffer without padding between rows, matching the pack alignment set above;
        // BlitImageAt then converts to the image's format.
        const ImageReference source(width, height, width * pixel, sourceFormat, pixels.data());
        image.BlitImageAt(destinationX, destinationY, source);
    }

    // Both bindings are restored before the temporary is destroyed, so its framebuffer is no
    // longer bound at that point.
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
    DestroyTemporarySurface(temporary);
    return true;
}

// ---- Grabs

bool AreCopyCompatibleGLES(const FormatDescGLES& source, const FormatDescGLES& destination, bool sameRow, bool core)
{
    // The checks run from cheap to strict: the same row always passes, integer and non-integer
    // never mix, and `core` accepts the rest. Without `core`, float formats are refused and the
    // channels have to be compared.
    if (sameRow)
        return true;
    if (IsIntegerFormatGLES(source) != IsIntegerFormatGLES(destination))
        return false;
    if (core)
        return true;
    if (IsFloatFormatGLES(source) || IsFloatFormatGLES(destination))
        return false;
    int sourceChannels = 0, destinationChannels = 0;
    bool sourceAlpha = false, destinationAlpha = false;
    if (!ClassifyBaseFormat(source.externalFormat, sourceChannels, sourceAlpha) ||
        !ClassifyBaseFormat(destination.externalFormat, destinationChannels, destinationAlpha))
        return false;
    // Zero channels without alpha means a depth format, which cannot take part in a colour copy.
    if ((sourceChannels == 0 && !sourceAlpha) || (destinationChannels == 0 && !destinationAlpha))
        return false;
    // A copy may drop components but not invent them. RGBA into RGB passes (3 <= 3, no alpha
    // wanted) and RGBA into alpha passes, but RGB into RGBA fails for lack of alpha.
    return destinationChannels <= sourceChannels && (!destinationAlpha || sourceAlpha);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                          int height)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    // The destination must be a real render texture; a back buffer has no texture to copy into.
    if (!color.IsValid() || color.object->backBuffer || framebuffers == nullptr || width <= 0 || height <= 0)
        return;
    framebuffers->ApplyPending();
    RenderSurfaceBase& destination = *color.object;
    const TextureGLES* texture = FindTexture(destination.textureID);
    if (texture == nullptr || texture->texture == 0)
        return;
    const FramebufferHandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    const FramebufferHandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    const FramebufferHandleGLES current = framebuffers->GetCurrentFramebuffer();
    m_Api.BindFramebuffer(kFramebufferRead, current);

    RenderSurfaceBase* target = framebuffers->GetCurrentSetup().color[0];
    if (target == nullptr)
        target = &framebuffers->GetBackBufferColor();
    RenderSurfaceBase* temporary = nullptr;
    const int destinationRow = SurfaceFormatRow(destination);
    if (NeedsResolve(*target, &destination))
    {
        ImmediateResourceUseGLES(m_Api, m_State, texture->writeMark, kBarrierFramebuffer);
        // Grabbing the whole target in the same format needs no intermediate step: the resolve
        // writes straight into the destination. A grab of 100 by 100 out of a larger target takes
        // the temporary below.
        if (x == 0 && y == 0 && width == target->width && height == target->height &&
            SurfaceFormatRow(*target) == destinationRow)
        {
            ResolveBlit(*target, destination);
            m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
            m_Api.BindFramebuffer(kFramebufferRead, previousRead);
            return;
        }
        // The temporary has the destination's format, so the resolve does any conversion and the
        // copy that follows works between equal rows.
        temporary = CreateTemporarySurface(*target, destinationRow);
        ResolveBlit(*target, *temporary);
    }

    GfxTextureParam binding;
    binding.texture = destination.textureID;
    SetTextures(kShaderFragment, 1, &binding);
    ImmediateResourceUseGLES(m_Api, m_State, texture->writeMark, kBarrierTextureUpdate);

    RenderSurfaceBase& source = temporary != nullptr ? *temporary : *target;
    const int sourceRow = SurfaceFormatRow(source);
    const FormatDescGLES& sourceFormat = m_Api.GetFormatDesc(sourceRow);
    const FormatDescGLES& destinationFormat = m_Api.GetFormatDesc(destinationRow);
    // The back buffer has no texture to sample, which sends it to the framebuffer paths below.
    const TextureGLES* sourceTexture = source.backBuffer ? nullptr : FindTexture(source.textureID);
    const FramebufferHandleGLES destinationFramebuffer = framebuffers->GetFramebuffer(SingleColorSetup(&destination));
    const FramebufferHandleGLES sourceFramebuffer =
        temporary != nullptr ? framebuffers->GetFramebuffer(SingleColorSetup(temporary)) : current;

    BlitProgramGLES* blit = nullptr;
    // First choice: draw the source texture into the destination. Integer formats are excluded,
    // and without a blit program the next branches are tried in turn: texture copy, framebuffer
    // blit, then a round trip through memory.
    if (sourceTexture != nullptr && sourceTexture->texture != 0 && !IsIntegerFormatGLES(sourceFormat) &&
        (blit = framebuffers->GetBlitProgram()) != nullptr)
    {
        // Binding the destination for both drawing and reading takes the source off the bound
        // framebuffer while it is being sampled.
        m_Api.BindFramebuffer(kFramebufferDraw, destinationFramebuffer);
        m_Api.BindFramebuffer(kFramebufferRead, destinationFramebuffer);
        const FramebufferHandleGLES kept = previousDraw;
        BlitTextureGLES(*blit, *this, source.width, source.height, source.textureID, RectInt{x, y, width, height},
                        RectInt{0, 0, width, height});
        m_Api.BindFramebuffer(kFramebufferDraw, kept);
    }
    else if (AreCopyCompatibleGLES(sourceFormat, destinationFormat, sourceRow == destinationRow, m_Api.GetLevel() >= 5))
    {
        // glCopyTexSubImage2D reads from the read framebuffer and writes to the bound texture, so
        // both are set here. The rectangle at x, y lands at 0, 0 of mip 0.
        m_Api.BindFramebuffer(kFramebufferRead, sourceFramebuffer);
        BindTextureForWork(*texture);
        CallGLES<void(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>(
            m_Api.glCopyTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (GetGraphicsCaps().gles.hasBlitFramebuffer &&
             IsIntegerFormatGLES(sourceFormat) == IsIntegerFormatGLES(destinationFormat))
    {
        // Both arrays hold position and size, not two corners. GL cannot blit between integer and
        // non-integer colour, hence the test above.
        const int from[4] = {x, y, width, height};
        const int to[4] = {0, 0, width, height};
        m_Api.BlitFramebuffer(sourceFramebuffer, 3, destinationFramebuffer, kWindowFramebufferGLES, from, to, 0);
    }
    else
    {
        ImmediateResourceUseGLES(m_Api, m_State, texture->writeMark, kBarrierPixelBuffer);
        if (destinationRow == kDefaultColorRowGLES)
        {
            m_Api.BindFramebuffer(kFramebufferRead, sourceFramebuffer);
            // Last resort: read the pixels to memory and upload them again. Only row 3 is handled,
            // at 4 bytes per pixel, so a 256 by 256 grab needs 262,144 bytes. Other rows are
            // reported as an error and the destination stays as it was.
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            CallGLES<void(GLenum, GLint)>(m_Api.glPixelStorei, GL_PACK_ALIGNMENT, 1);
            CallGLES<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
                m_Api.glReadPixels, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Api.UploadTextureLevel(texture->texture, kTexDim2D, 0, kDefaultColorRowGLES, 0, width, height, 1,
                                     pixels.size(), pixels.data());
        }
        else
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unsupported render texture format :%d", destinationRow);
            ErrorString(message);
        }
    }

    // The paths above leave different framebuffers bound, so both bindings are put back for all of
    // them before the temporary is destroyed.
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
    DestroyTemporarySurface(temporary);
}

// ---- The screen's downscaled present

bool GfxDeviceGLES::CreateDownscaleResolveTarget(int width, int height, bool sRGB)
{
    // Any earlier target is destroyed first, so a resize does not leave the old surface behind.
    DeleteDownscaleResolveTarget();
    m_DownscaleResolve = CreateRenderColorSurface(TextureID(), width, height, 1, 1, kTexDim2D,
                                                  sRGB ? kRTFormatDefault : kRTFormatRGBA8, 0);
    return m_DownscaleResolve.IsValid();
}

void GfxDeviceGLES::DeleteDownscaleResolveTarget()
{
    if (m_DownscaleResolve.IsValid())
        DestroyRenderSurface(m_DownscaleResolve);
    // Resetting the handle makes a repeated delete harmless and tells BlitBackBufferToWindow that
    // there is no intermediate target.
    m_DownscaleResolve = RenderSurfaceHandle();
}

void GfxDeviceGLES::BlitBackBufferToWindow(const RectInt& source, const RectInt& target)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers == nullptr || !GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    // With a resolve target the blit gets its framebuffer as the intermediate step; otherwise the
    // window framebuffer is passed in that place.
    const FramebufferHandleGLES intermediate = m_DownscaleResolve.IsValid()
                                                   ? framebuffers->GetFramebuffer(SingleColorSetup(m_DownscaleResolve.object))
                                                   : kWindowFramebufferGLES;
    const int from[4] = {source.x, source.y, source.width, source.height};
    const int to[4] = {target.x, target.y, target.width, target.height};
    m_Api.BlitFramebuffer(framebuffers->GetDefaultFramebuffer(), 3, kWindowFramebufferGLES, intermediate, from, to, 0);
}

void GfxDeviceGLES::ResetFramebufferBindings()
{
    // Binds the window framebuffer directly, past the manager, which therefore has to forget the
    // bindings it remembers or it could skip a bind that is now needed.
    m_Api.BindFramebuffer(kFramebufferRead, kWindowFramebufferGLES);
    m_Api.BindFramebuffer(kFramebufferDraw, kWindowFramebufferGLES);
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->ForgetBindings();
}
