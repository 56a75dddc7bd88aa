/*
 * Turns render-target setups into GL framebuffers and decides when they are bound. A target change
 * is recorded first as the pending setup, with its framebuffer found in or added to a cache keyed
 * by attachments; the bind, the viewport and scissor, and the load markers follow when the pending
 * switch is applied, which a clear does itself. Framebuffers belong to one context, so each
 * context record has its own manager. Destroying a surface purges the current manager at once and
 * queues the names for the others, which purge when they are activated.
 */
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitGLES.h"
#include "Runtime/GfxDevice/opengles/GLSlotCall.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr GLenum kGLViewport = 0x0BA2;

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

using namespace gles_fb;

// Key layout: count, per colour (texture id, renderbuffer), has depth, depth renderbuffer,
// texture id, stencil renderbuffer, mip, slice, face.
constexpr size_t kKeyDepth = 1 + 2 * kMaxSupportedRenderTargets;
// The depth block takes four fields, so mip, slice and face follow it. IsWindowKey uses this index
// as the end of the attachment fields.
constexpr size_t kKeyMip = kKeyDepth + 4;

// A placeholder depth surface counts as no depth, so key building and framebuffer creation both
// leave the attachment out.
bool HasRealDepth(const RenderTargetSetup& setup)
{
    return setup.depth != nullptr && !IsPlaceholderSurfaceGLES(setup.depth);
}

// Just the single-target case collapses to 0, which makes it a depth-only setup. With two or more
// targets an empty slot keeps its place, because the position decides which shader output goes
// there.
int ColorCountOf(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    if (count == 1 && (setup.color[0] == nullptr || IsPlaceholderSurfaceGLES(setup.color[0])))
        return 0;
    return count;
}

// Matches by pointer and also by GL object, because two surface records can name the same texture
// or renderbuffer. Zero ids are left out of the comparison; otherwise any two surfaces without a
// texture would match.
bool SetupRefersTo(const RenderTargetSetup& setup, const RenderSurfaceBase& surface)
{
    const RenderSurfaceGLES& s = *AsSurfaceGLES(&surface);
    auto refers = [&](const RenderSurfaceBase* other) {
        if (other == nullptr)
            return false;
        if (other == &surface)
            return true;
        const RenderSurfaceGLES& o = *AsSurfaceGLES(other);
        return (s.textureID.m_ID != 0 && o.textureID.m_ID == s.textureID.m_ID) ||
               (s.renderbuffer != 0 && o.renderbuffer == s.renderbuffer);
    };
    for (int i = 0; i < std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets); ++i)
        if (refers(setup.color[i]))
            return true;
    return refers(setup.depth);
}

// Tells whether a cached framebuffer uses one of the given objects. An argument of 0 means "not
// asked for" and matches nothing.
bool KeyRefersTo(const FramebufferKeyGLES& key, uint32_t textureID, GLuint renderbuffer, GLuint stencil)
{
    auto names = [&](int64_t texture, int64_t rb) {
        return (textureID != 0 && texture == textureID) || (renderbuffer != 0 && rb == renderbuffer) ||
               (stencil != 0 && rb == stencil);
    };
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (names(key.fields[1 + 2 * i], key.fields[2 + 2 * i]))
            return true;
    // The stencil field is tested as a renderbuffer, so a stencil name is found whether it was
    // passed as the renderbuffer or as the stencil argument.
    if (key.fields[kKeyDepth] == 0)
        return false;
    return names(key.fields[kKeyDepth + 2], key.fields[kKeyDepth + 1]) ||
           names(0, key.fields[kKeyDepth + 3]);
}
} // namespace

// Mip level, slice and face are part of the key, so rendering to mips 0 and 1 of one texture gives
// two framebuffers. Load actions are left out, since they do not change what is attached.
FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    const int count = ColorCountOf(setup);
    key.fields[0] = count;
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = AsSurfaceGLES(setup.color[i]);
        if (surface == nullptr)
            continue;
        key.fields[1 + 2 * i] = surface->textureID.m_ID;
        key.fields[2 + 2 * i] = surface->renderbuffer;
    }
    if (HasRealDepth(setup))
    {
        const RenderSurfaceGLES* depth = AsSurfaceGLES(setup.depth);
        key.fields[kKeyDepth] = 1;
        key.fields[kKeyDepth + 1] = depth->renderbuffer;
        key.fields[kKeyDepth + 2] = depth->textureID.m_ID;
        key.fields[kKeyDepth + 3] = depth->stencilRenderbuffer;
    }
    key.fields[kKeyMip] = setup.mipLevel;
    key.fields[kKeyMip + 1] = setup.depthSlice;
    key.fields[kKeyMip + 2] = setup.cubemapFace;
    return key;
}

// The default setup holds the addresses of the two back-buffer records inside this object, so the
// object has to stay where it is. The default must be built before it is copied to the current and
// pending setups, which then start with valid surfaces.
FramebufferManagerGLES::FramebufferManagerGLES(ApiGLES& api, GfxDeviceGLES* device) : m_Api(api), m_Device(device)
{
    for (RenderSurfaceBase* surface : {static_cast<RenderSurfaceBase*>(&m_BackBufferColor),
                                       static_cast<RenderSurfaceBase*>(&m_BackBufferDepth)})
    {
        surface->samples = 1;
        surface->depth = 1;
        surface->dim = kTexDim2D;
        surface->backBuffer = true;
    }
    m_BackBufferColor.colorSurface = true;
    BuildDefaultSetup();
    m_CurrentSetup = m_DefaultSetup;
    m_PendingSetup = m_DefaultSetup;
}

// The program is released through the API object this manager was built with, and just while that
// object is still the registered one.
FramebufferManagerGLES::~FramebufferManagerGLES()
{
    // Framebuffers die with their context; the blit's program and buffers are shared objects.
    if (m_BlitProgram != nullptr && GetApiGLES() == &m_Api)
        m_BlitProgram->Release();
}

// Starting from an empty setup also drops load actions, mip, slice and face left from earlier use.
void FramebufferManagerGLES::BuildDefaultSetup()
{
    m_DefaultSetup = RenderTargetSetup{};
    m_DefaultSetup.color[0] = &m_BackBufferColor;
    m_DefaultSetup.depth = &m_BackBufferDepth;
    m_DefaultSetup.colorCount = 1;
}

bool FramebufferManagerGLES::IsWindowKey(const FramebufferKeyGLES& key) const
{
    // Nothing of its own to attach: the back buffer, or an empty colour with an empty depth.
    for (size_t i = 1; i < kKeyMip; ++i)
        if (i != kKeyDepth && key.fields[i] != 0)
            return false;
    // Two or more colour slots get a framebuffer of their own even if they are all empty. Mip,
    // slice and face play no part in this test.
    return key.fields[0] <= 1;
}

// The default key is compared first because the default target may have a framebuffer of its own,
// set by SetBackBufferSurfaces, and must not fall through to the window. A new framebuffer is
// built on the first request for its key and stays cached until one of its attachments is purged.
FramebufferHandleGLES FramebufferManagerGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = MakeFramebufferKeyGLES(setup);
    if (key == MakeFramebufferKeyGLES(m_DefaultSetup))
        return m_DefaultFramebuffer;
    if (IsWindowKey(key))
        return kWindowFramebufferGLES;
    const auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;
    const FramebufferHandleGLES handle = CreateFramebuffer(setup);
    m_Framebuffers.emplace(key, handle);
    return handle;
}

// Builds the framebuffer while it is bound as the draw target, then restores the earlier binding,
// so a lookup in the middle of a pass does not redirect drawing. The caller stores the handle in
// the cache.
FramebufferHandleGLES FramebufferManagerGLES::CreateFramebuffer(const RenderTargetSetup& setup)
{
    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    const GLenum target = gl.framebufferAttachTarget != 0 ? gl.framebufferAttachTarget : GL_FRAMEBUFFER;
    const FramebufferHandleGLES previous = m_Api.GetFramebufferBinding(kFramebufferDraw);
    const FramebufferHandleGLES handle = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(kFramebufferDraw, handle);
    // (label kind, name) of every attached object, for the framebuffer's own label.
    std::vector<std::pair<int, GLuint>> attached;

    auto attachTexture = [&](GLenum attachment, const TextureGLES& texture, int samples) {
        const GLuint name = texture.texture;
        attached.emplace_back(kLabelTextureGLES, name);
        const int level = setup.mipLevel;
        // Slice -1 asks for all layers at once, which needs glFramebufferTexture. Without that
        // function the layer path clamps -1 to 0 and attaches the first layer.
        const bool whole = setup.depthSlice == -1 && m_Api.glFramebufferTexture != nullptr;
        switch (texture.dimension)
        {
        case kTexDim3D:
        case kTexDim2DArray:
        case kTexDimCubeArray:
            if (whole)
                CallGLES<void(GLenum, GLenum, GLuint, GLint)>(m_Api.glFramebufferTexture, target, attachment, name,
                                                              level);
            else
                CallGLES<void(GLenum, GLenum, GLuint, GLint, GLint)>(m_Api.glFramebufferTextureLayer, target,
                                                                     attachment, name, level,
                                                                     std::max(setup.depthSlice, 0));
            break;
        case kTexDimCube:
            // The six face enums are consecutive, so face 2 gives GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
            // The clamp keeps an unset or out-of-range face from producing an enum of another
            // kind.
            if (whole)
                CallGLES<void(GLenum, GLenum, GLuint, GLint)>(m_Api.glFramebufferTexture, target, attachment, name,
                                                              level);
            else
                m_Api.FramebufferTexture2D(target, attachment,
                                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubemapFace, 0, 5),
                                           name, level);
            break;
        default:
            // With automatic resolve the texture itself is single-sampled and the driver keeps the
            // samples, so the sample count has to be given at attach time.
            if (samples >= 2 && GetGraphicsCaps().hasMultiSampleAutoResolve &&
                m_Api.glFramebufferTexture2DMultisample != nullptr)
                CallGLES<void(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei)>(
                    m_Api.glFramebufferTexture2DMultisample, target, attachment, GL_TEXTURE_2D, name, level,
                    samples);
            else
                m_Api.FramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
            break;
        }
    };
    auto attachRenderbuffer = [&](GLenum attachment, GLuint renderbuffer) {
        // Attaching renderbuffer 0 detaches whatever is at that point. It has no label, so it
        // stays out of the list used for naming.
        if (renderbuffer != 0)
            attached.emplace_back(kLabelRenderbufferGLES, renderbuffer);
        CallGLES<void(GLenum, GLenum, GLenum, GLuint)>(m_Api.glFramebufferRenderbuffer, target, attachment,
                                                       GL_RENDERBUFFER, renderbuffer);
    };
    // Null sends the caller to the renderbuffer path: no device, no texture id, an unknown id, or
    // a texture without a GL name yet.
    auto findTexture = [&](const RenderSurfaceBase* surface) -> const TextureGLES* {
        if (m_Device == nullptr || surface->textureID.m_ID == 0)
            return nullptr;
        const TextureGLES* texture = m_Device->FindTexture(surface->textureID);
        return texture != nullptr && texture->texture != 0 ? texture : nullptr;
    };

    const int count = ColorCountOf(setup);
    GLenum drawBuffers[kMaxSupportedRenderTargets];
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* surface = AsSurfaceGLES(setup.color[i]);
        // A hole keeps its index: three targets with an empty middle one give attachment 0,
        // GL_NONE, attachment 2, so the third shader output still reaches the third target.
        if (surface == nullptr || IsPlaceholderSurfaceGLES(surface))
        {
            drawBuffers[i] = GL_NONE;
            continue;
        }
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (const TextureGLES* texture = findTexture(surface))
            attachTexture(drawBuffers[i], *texture, surface->samples);
        else
            attachRenderbuffer(drawBuffers[i], surface->renderbuffer);
    }

    if (HasRealDepth(setup))
    {
        const RenderSurfaceGLES* depth = AsSurfaceGLES(setup.depth);
        // Rows 0 and -1 both mean no format, so they are ruled out before the table is read.
        const bool hasStencil = depth->formatRow > 0 && (m_Api.GetFormatDesc(depth->formatRow).flags &
                                                         kFormatStencilGLES) != 0;
        if (const TextureGLES* texture = findTexture(depth))
        {
            attachTexture(GL_DEPTH_ATTACHMENT, *texture, depth->samples);
            // A separate stencil renderbuffer goes before the depth texture, because the format
            // may carry the stencil flag while its GL storage has depth alone. With neither a
            // separate buffer nor a restriction, the same texture serves both points as packed
            // depth-stencil.
            if (!hasStencil || gl.depthCubemapUnsupported)
                attachRenderbuffer(GL_STENCIL_ATTACHMENT, 0);
            else if (depth->stencilRenderbuffer != 0)
                attachRenderbuffer(GL_STENCIL_ATTACHMENT, depth->stencilRenderbuffer);
            else
                attachTexture(GL_STENCIL_ATTACHMENT, *texture, depth->samples);
        }
        else
        {
            attachRenderbuffer(GL_DEPTH_ATTACHMENT, depth->renderbuffer);
            // Follows the same preference as the texture path; the fallback attaches the depth
            // renderbuffer a second time for packed formats.
            if (hasStencil)
                attachRenderbuffer(GL_STENCIL_ATTACHMENT, depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer
                                                                                          : depth->renderbuffer);
        }
    }

    // Some contexts consider a framebuffer without colour incomplete until its draw buffer is set
    // to none; the capability says where this is needed.
    if (count == 0)
    {
        if (gl.needsDrawBufferNoneForDepthOnly)
        {
            const GLenum none = GL_NONE;
            m_Api.DrawBuffers(1, &none);
        }
    }
    else if (gl.hasDrawBuffers)
        m_Api.DrawBuffers(count, drawBuffers);

    if (gl.hasDebugLabel && !attached.empty())
        LabelFramebuffer(handle, attached);
    // Restored last, since the attach and draw-buffer calls above act on the bound framebuffer.
    m_Api.BindFramebuffer(kFramebufferDraw, previous);
    return handle;
}

// Reads the first entry unconditionally, so the list must not be empty; the caller checks this.
void FramebufferManagerGLES::LabelFramebuffer(const FramebufferHandleGLES& handle,
                                              const std::vector<std::pair<int, GLuint>>& attached)
{
    // Named after its attachments when they all carry the same name.
    char first[128];
    char other[128];
    m_Api.GetObjectLabel(attached[0].first, attached[0].second, sizeof(first), first);
    // An unnamed first attachment ends the attempt, as there is no common name to give.
    if (first[0] == '\0')
        return;
    for (size_t i = 1; i < attached.size(); ++i)
    {
        m_Api.GetObjectLabel(attached[i].first, attached[i].second, sizeof(other), other);
        if (std::strcmp(first, other) != 0)
            return;
    }
    m_Api.ObjectLabel(kLabelFramebufferGLES, static_cast<GLuint>(handle.name), first);
}

// Records the switch but does not bind the new target; ApplyPending does that. Viewport and
// scissor are reset to the full target here, so a caller that wants other rectangles has to set
// them after this call.
void FramebufferManagerGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    // What the current pass asked to discard goes before the switch.
    uint8_t discard[kMaxSupportedRenderTargets] = {};
    bool discardAny = false;
    bool discardDepth = false;
    for (int i = 0; i < std::clamp(m_CurrentSetup.colorCount, 0, kMaxSupportedRenderTargets); ++i)
        if (RenderSurfaceBase* surface = m_CurrentSetup.color[i]; surface != nullptr && surface->storeAction == kStoreMarkerDiscard)
        {
            // The marker is cleared as it is read, so one discard request leads to one
            // invalidation.
            surface->storeAction = 0;
            discard[i] = 1;
            discardAny = true;
        }
    if (RenderSurfaceBase* depth = m_CurrentSetup.depth; depth != nullptr && depth->storeAction == kStoreMarkerDiscard)
    {
        depth->storeAction = 0;
        discardDepth = true;
    }
    // The invalidation works on the framebuffer bound now, which is still the old target because
    // the new one is bound later.
    if (discardAny || discardDepth)
        InvalidateAttachments(discard, m_CurrentSetup.colorCount, discardDepth);

    m_PendingSetup = setup;
    // A back-buffer surface may be the record of another context's manager. Replacing it with this
    // manager's own record makes the key and the size match this context.
    for (RenderSurfaceBase*& surface : m_PendingSetup.color)
        if (surface != nullptr && surface->backBuffer)
            surface = &m_BackBufferColor;
    if (m_PendingSetup.depth != nullptr && m_PendingSetup.depth->backBuffer)
        m_PendingSetup.depth = &m_BackBufferDepth;
    // The size comes from colour slot 0, or from depth if that slot is null. With neither, both
    // rectangles become 0 by 0.
    const RenderSurfaceBase* first = m_PendingSetup.color[0] != nullptr ? m_PendingSetup.color[0] : m_PendingSetup.depth;
    const RectInt full{0, 0, first != nullptr ? first->width : 0, first != nullptr ? first->height : 0};
    m_Viewport = full;
    m_Scissor = full;
    m_PendingFramebuffer = GetFramebuffer(m_PendingSetup);
    m_SwitchPending = true;
}

// Kind 0 is the default target, 1 the pending one, and any other value the current one. The setup
// is copied so that the don't-care markers, set for the first colour and depth, reach the new
// pending setup without changing the stored default.
void FramebufferManagerGLES::ActivateKind(int kind, bool markDontCare)
{
    RenderTargetSetup setup = kind == 0 ? m_DefaultSetup : kind == 1 ? m_PendingSetup : m_CurrentSetup;
    if (markDontCare)
    {
        setup.colorLoadAction[0] = kLoadMarkerDontCare;
        setup.depthLoadAction = kLoadMarkerDontCare;
    }
    SetRenderTargets(setup);
}

// Binds at once, unlike ActivateKind, and handles no load markers. The pending flag is left as it
// was, so a queued switch is still applied later.
void FramebufferManagerGLES::BindKind(int kind)
{
    if (kind == 0)
    {
        m_CurrentSetup = m_DefaultSetup;
        m_CurrentFramebuffer = m_DefaultFramebuffer;
    }
    else
    {
        m_CurrentSetup = m_PendingSetup;
        m_CurrentFramebuffer = m_PendingFramebuffer;
    }
    m_Api.BindFramebuffer(kFramebufferDraw, m_CurrentFramebuffer);
    ApplyViewport();
    ApplyScissor();
}

// Carries out a queued switch, and returns at once if there is none. Drawing code has to come
// through here before it relies on the bound target.
void FramebufferManagerGLES::ApplyPending()
{
    if (!m_SwitchPending)
        return;
    m_CurrentSetup = m_PendingSetup;
    m_CurrentFramebuffer = m_PendingFramebuffer;
    m_Api.BindFramebuffer(kFramebufferDraw, m_CurrentFramebuffer);
    ApplyViewport();
    ApplyScissor();
    // The device is told after the bind, when the new framebuffer and rectangles are already in
    // place.
    if (m_Device != nullptr)
        m_Device->OnRenderTargetSwitched();

    // Load markers: 2 means the old contents need not be loaded.
    const int count = std::clamp(m_CurrentSetup.colorCount, 0, kMaxSupportedRenderTargets);
    uint8_t colorDontCare[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = m_CurrentSetup.color[i];
        // The request can come from the setup or from the surface itself, and either is enough.
        const bool marked = m_CurrentSetup.colorLoadAction[i] == kLoadMarkerDontCare ||
                            (surface != nullptr && surface->loadAction == kLoadMarkerDontCare);
        colorDontCare[i] = marked ? 1 : 0;
        // Cleared in both setups, because either can be activated again later; a leftover marker
        // would then throw away contents drawn in the meantime.
        m_CurrentSetup.colorLoadAction[i] = m_PendingSetup.colorLoadAction[i] = 0;
        if (surface == nullptr)
            continue;
        surface->loadAction = 0;
        // Both flags are needed: the surface has mipmaps and wants them generated automatically.
        // Rendering to it makes the lower levels out of date, so it is queued.
        if ((surface->flags & (kSurfaceFlagMipmapsGLES | kSurfaceFlagAutoMipsGLES)) ==
                (kSurfaceFlagMipmapsGLES | kSurfaceFlagAutoMipsGLES) &&
            m_Device != nullptr)
            m_Device->QueueMipmapGeneration(*surface);
    }
    RenderSurfaceBase* depth = m_CurrentSetup.depth;
    const bool depthDontCare = m_CurrentSetup.depthLoadAction == kLoadMarkerDontCare ||
                               (depth != nullptr && depth->loadAction == kLoadMarkerDontCare);
    m_CurrentSetup.depthLoadAction = m_PendingSetup.depthLoadAction = 0;
    if (depth != nullptr)
        depth->loadAction = 0;

    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    // Runs after the bind because the invalidation acts on the bound framebuffer, which here is
    // the new target.
    if (gl.invalidateOnTargetSwitch)
        InvalidateAttachments(colorDontCare, count, depthDontCare);
    // Of the colour targets, just slot 0 can trigger this clear. If slot 1 alone is marked,
    // nothing is cleared.
    if (gl.clearOnTargetSwitch && (colorDontCare[0] != 0 || depthDontCare))
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GLbitfield mask = 0;
        if (colorDontCare[0] != 0)
            mask |= GL_COLOR_BUFFER_BIT;
        if (depthDontCare)
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        m_Api.Clear(mask, black, false, 1.0f, 0);
    }
    m_SwitchPending = false;
}

// Works on whichever framebuffer is bound for drawing, so callers must call it at the right moment
// around a switch. The colour array needs at least as many entries as the count passed.
void FramebufferManagerGLES::InvalidateAttachments(const uint8_t* colors, int colorCount, bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer)
        return;
    // The discard extension's entry point shares the slot and the signature.
    void* function = m_Api.glInvalidateFramebuffer;
    if (function == nullptr)
        return;
    // The window framebuffer is addressed as GL_COLOR, GL_DEPTH and GL_STENCIL, and other
    // framebuffers by attachment point; GL rejects the wrong kind.
    const bool window = m_Api.GetFramebufferBinding(kFramebufferDraw).name == 0;
    // Two entries beyond the colour limit leave room for depth and stencil. Colours {1, 0, 1} with
    // depth give four entries: attachments 0 and 2, depth and stencil.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    GLsizei count = 0;
    for (int i = 0; i < std::clamp(colorCount, 0, kMaxSupportedRenderTargets); ++i)
        if (colors[i] != 0)
        {
            attachments[count++] = window ? GL_COLOR : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            if (window)
                break;
        }
    if (depth)
    {
        attachments[count++] = window ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        attachments[count++] = window ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    if (count > 0)
        CallGLES<void(GLenum, GLsizei, const GLenum*)>(function, GL_FRAMEBUFFER, count,
                                                       static_cast<const GLenum*>(attachments));
}

// The names used still depend on the bound framebuffer, so this also works for a default target
// that has a framebuffer of its own.
void FramebufferManagerGLES::InvalidateWindowAttachments(bool color, bool depth)
{
    const uint8_t colors[1] = {static_cast<uint8_t>(color ? 1 : 0)};
    InvalidateAttachments(colors, 1, depth);
}

// Does nothing while another framebuffer is bound, since the call would then discard that one's
// depth.
void FramebufferManagerGLES::InvalidateDefaultDepth()
{
    if (m_Api.GetFramebufferBinding(kFramebufferDraw) == m_DefaultFramebuffer)
        InvalidateWindowAttachments(false, true);
}

// The store marker is set just for a surface of the current setup, because SetRenderTargets looks
// for it there when the pass ends. The load marker is meant for the next time the surface is bound
// and is set on tiled GPUs. In the other cases both are written as 0, which also cancels an
// earlier request.
void FramebufferManagerGLES::DiscardContents(RenderSurfaceBase& surface)
{
    bool inCurrent = m_CurrentSetup.depth == &surface;
    for (int i = 0; i < std::clamp(m_CurrentSetup.colorCount, 0, kMaxSupportedRenderTargets); ++i)
        inCurrent = inCurrent || m_CurrentSetup.color[i] == &surface;
    surface.storeAction = GetGraphicsCaps().gles.hasInvalidateFramebuffer && inCurrent ? kStoreMarkerDiscard : 0;
    surface.loadAction = GetGraphicsCaps().isTiledGPU ? kLoadMarkerDontCare : 0;
}

void FramebufferManagerGLES::SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    // The cast copies the RenderSurfaceBase part of the record and leaves its address unchanged,
    // so setups that point to it stay valid.
    if (color != nullptr)
        static_cast<RenderSurfaceBase&>(m_BackBufferColor) = *color;
    if (depth != nullptr)
        static_cast<RenderSurfaceBase&>(m_BackBufferDepth) = *depth;
    // The copied records may not carry the back-buffer flag, and SetRenderTargets depends on it to
    // recognise them.
    m_BackBufferColor.backBuffer = m_BackBufferDepth.backBuffer = true;
    BuildDefaultSetup();
    // The default key maps to the default handle; a back buffer of its own gets a framebuffer.
    const FramebufferKeyGLES key = MakeFramebufferKeyGLES(m_DefaultSetup);
    if (IsWindowKey(key))
        m_DefaultFramebuffer = kWindowFramebufferGLES;
    else
    {
        // GetFramebuffer cannot be used here: for the default key it would return the old default
        // handle. The result is cached under its key so that a purge can find it.
        const auto found = m_Framebuffers.find(key);
        m_DefaultFramebuffer = found != m_Framebuffers.end() ? found->second : CreateFramebuffer(m_DefaultSetup);
        m_Framebuffers[key] = m_DefaultFramebuffer;
    }
}

// Deletes the cached framebuffers that use one of the given objects. The return value is true if
// the framebuffer bound on entry was among them, in which case the old binding is not restored.
bool FramebufferManagerGLES::PurgeFramebuffers(uint32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer)
{
    if (textureID == 0 && renderbuffer == 0 && stencilRenderbuffer == 0)
        return false;
    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    const GLenum target = gl.framebufferAttachTarget != 0 ? gl.framebufferAttachTarget : GL_FRAMEBUFFER;
    const FramebufferHandleGLES previous = m_Api.GetFramebufferBinding(kFramebufferDraw);
    bool deletedBound = false;
    bool touched = false;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!KeyRefersTo(it->first, textureID, renderbuffer, stencilRenderbuffer))
        {
            ++it;
            continue;
        }
        // Copied out of the map, because the entry is erased before the loop goes on.
        FramebufferHandleGLES handle = it->second;
        m_Api.BindFramebuffer(kFramebufferDraw, handle);
        touched = true;
        // Attachments are released before the framebuffer is deleted; attaching renderbuffer 0
        // also removes a texture from that point.
        auto detach = [&](GLenum attachment) {
            CallGLES<void(GLenum, GLenum, GLenum, GLuint)>(m_Api.glFramebufferRenderbuffer, target, attachment,
                                                           GL_RENDERBUFFER, 0u);
        };
        for (int i = 0; i < it->first.fields[0]; ++i)
            detach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        if (it->first.fields[kKeyDepth] != 0)
        {
            detach(GL_DEPTH_ATTACHMENT);
            detach(GL_STENCIL_ATTACHMENT);
        }
        deletedBound = deletedBound || handle == previous;
        // The stored handles fall back to the window so that none of them names a deleted
        // framebuffer. The default has to be replaced before the delete call below, which receives
        // it as an argument.
        if (handle == m_DefaultFramebuffer)
            m_DefaultFramebuffer = kWindowFramebufferGLES;
        if (handle == m_CurrentFramebuffer)
            m_CurrentFramebuffer = kWindowFramebufferGLES;
        if (handle == m_PendingFramebuffer)
            m_PendingFramebuffer = kWindowFramebufferGLES;
        m_Api.DeleteFramebuffer(handle, m_DefaultFramebuffer);
        it = m_Framebuffers.erase(it);
    }
    // Without a match nothing was bound, so there is nothing to restore.
    if (touched && !deletedBound)
        m_Api.BindFramebuffer(kFramebufferDraw, previous);
    return deletedBound;
}

// Must run while the surface record is still valid. Framebuffers of other contexts cannot be
// deleted from this one, so their managers get the names queued, while this manager purges
// directly.
void FramebufferManagerGLES::OnSurfaceDestroyed(RenderSurfaceBase& surface, ContextStateManagerGLES& contextStates)
{
    const RenderSurfaceGLES& record = *AsSurfaceGLES(&surface);
    contextStates.QueueSurfacePurge(surface);
    if (m_Device != nullptr)
        m_Device->ForgetSurfaceToFinish(surface);
    // Both answers are taken before any setup is changed, since they choose the case handled
    // below.
    const bool pending = SetupRefersTo(m_PendingSetup, surface);
    const bool current = SetupRefersTo(m_CurrentSetup, surface);
    PurgeFramebuffers(record.textureID.m_ID, record.renderbuffer, record.stencilRenderbuffer);
    if (pending)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    if (pending && current)
    {
        // The immediate bind replaces the current setup first, so ActivateKind does not look for
        // discard markers on the surface being destroyed.
        BindKind(0);
        ActivateKind(0, false);
    }
    else if (pending)
        ActivateKind(0, false);
    else if (current)
        BindKind(1);
}

// Runs for managers whose context is not current, so it makes no GL calls and just stores names
// and corrects the setups.
void FramebufferManagerGLES::QueuePurge(const RenderSurfaceBase& surface)
{
    const RenderSurfaceGLES& record = *AsSurfaceGLES(&surface);
    if (record.textureID.m_ID != 0)
        m_PurgeTextures.push_back(record.textureID.m_ID);
    for (GLuint renderbuffer : {record.renderbuffer, record.stencilRenderbuffer})
        if (renderbuffer != 0)
            m_PurgeRenderbuffers.push_back(renderbuffer);
    // The setups must not keep the record: it is freed next.
    if (SetupRefersTo(m_PendingSetup, surface))
    {
        m_PendingSetup = m_DefaultSetup;
        m_PendingFramebuffer = m_DefaultFramebuffer;
    }
    if (SetupRefersTo(m_CurrentSetup, surface))
    {
        // If the current target is lost, the pending one is reset too and a switch is queued, so
        // the next ApplyPending binds the default target.
        m_CurrentSetup = m_DefaultSetup;
        m_CurrentFramebuffer = m_DefaultFramebuffer;
        m_PendingSetup = m_DefaultSetup;
        m_PendingFramebuffer = m_DefaultFramebuffer;
        m_SwitchPending = true;
    }
}

// The manager's own context must be current here. Names are purged one at a time, so a surface
// with a texture and two renderbuffers takes up to three passes over the cache.
void FramebufferManagerGLES::RunDeferredPurges()
{
    for (uint32_t texture : m_PurgeTextures)
        PurgeFramebuffers(texture, 0, 0);
    for (GLuint renderbuffer : m_PurgeRenderbuffers)
        PurgeFramebuffers(0, renderbuffer, 0);
    m_PurgeTextures.clear();
    m_PurgeRenderbuffers.clear();
}

// Created on first use. A failed creation is remembered, so it is not tried again for each blit;
// callers get null then, and also without a device.
BlitProgramGLES* FramebufferManagerGLES::GetBlitProgram()
{
    if (m_BlitProgram == nullptr && !m_BlitProgramFailed && m_Device != nullptr)
    {
        m_BlitProgram = std::make_unique<BlitProgramGLES>(m_Api);
        if (!m_BlitProgram->Create(*m_Device, true, false))
        {
            m_BlitProgram->Release();
            m_BlitProgram.reset();
            m_BlitProgramFailed = true;
        }
    }
    return m_BlitProgram.get();
}

// Called with this manager's context current. It refreshes the back-buffer size, runs the queued
// purges and queues a switch to the default target; the outputs point to this manager's own
// records.
void FramebufferManagerGLES::Activate(RenderSurfaceBase*& outColor, RenderSurfaceBase*& outDepth)
{
    outColor = &m_BackBufferColor;
    outDepth = &m_BackBufferDepth;
    if (const ScreenManager* screen = GetScreenManager())
    {
        SetBackBufferSize(screen->GetWidth(), screen->GetHeight());
    }
    else if (m_BackBufferColor.width == 0 && m_Api.glGetIntegerv != nullptr)
    {
        // No screen: the surface's own size, which the driver gave the first viewport.
        GLint viewport[4] = {};
        // The query returns x, y, width and height, so the size is in elements 2 and 3. It is
        // asked for just while the recorded width is 0.
        CallGLSlot<void(GLenum, GLint*)>(m_Api.glGetIntegerv, kGLViewport, viewport);
        SetBackBufferSize(viewport[2], viewport[3]);
    }
    BuildDefaultSetup();
    m_DefaultFramebuffer = kWindowFramebufferGLES;
    // Forgetting what was sent makes the next viewport and scissor go out even if the rectangles
    // have not changed.
    m_ViewportApplied = false;
    m_ScissorApplied = false;
    RunDeferredPurges();
    // Back to a valid target: the default one.
    m_CurrentSetup = m_DefaultSetup;
    // Takes the real binding and not an assumed one, so the record is right until the queued
    // switch is applied.
    m_CurrentFramebuffer = m_Api.GetFramebufferBinding(kFramebufferDraw);
    ActivateKind(0, false);
}

// Updates the records alone. The viewport follows when a back-buffer target is next set, as
// SetRenderTargets reads the size from them.
void FramebufferManagerGLES::SetBackBufferSize(int width, int height)
{
    for (RenderSurfaceBase* surface : {static_cast<RenderSurfaceBase*>(&m_BackBufferColor),
                                       static_cast<RenderSurfaceBase*>(&m_BackBufferDepth)})
    {
        surface->width = width;
        surface->height = height;
    }
}

void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    // While a switch is queued the old target is still bound, so the rectangle is just stored and
    // ApplyPending sends it with the new one.
    if (!m_SwitchPending)
        ApplyViewport();
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_Scissor = rect;
    // Deferred in the same way as the viewport.
    if (!m_SwitchPending)
        ApplyScissor();
}

namespace
{
// Sends the rectangle through the GL function unless it is the one last sent.
void ApplyRect(void* function, const RectInt& wanted, RectInt& applied, bool& isApplied)
{
    // The flag is tested as well as the rectangle, because after a reset the remembered values say
    // nothing about the GL state.
    if (isApplied && SameRect(wanted, applied))
        return;
    CallGLSlot<void(GLint, GLint, GLsizei, GLsizei)>(function, wanted.x, wanted.y, wanted.width,
                                                     wanted.height);
    applied = wanted;
    isApplied = true;
}
} // namespace

void FramebufferManagerGLES::ApplyViewport()
{
    ApplyRect(m_Api.glViewport, m_Viewport, m_AppliedViewport, m_ViewportApplied);
}

void FramebufferManagerGLES::ApplyScissor()
{
    ApplyRect(m_Api.glScissor, m_Scissor, m_AppliedScissor, m_ScissorApplied);
}

// For use when the GL bindings may have changed outside this class. The current target is queued
// again, replacing a switch that was still waiting, so the next ApplyPending binds it and sends
// both rectangles.
void FramebufferManagerGLES::ForgetBindings()
{
    m_ViewportApplied = false;
    m_ScissorApplied = false;
    m_PendingSetup = m_CurrentSetup;
    m_PendingFramebuffer = m_CurrentFramebuffer;
    m_SwitchPending = true;
}

// Flag bit 1 stands for colour, 2 for depth and 4 for stencil. Bits whose target does not exist
// are dropped, and a queued switch is applied even if nothing remains to clear.
void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.clearOnTargetSwitch && m_SwitchPending)
    {
        // A full-target clear right after the switch replaces the switch's own clear.
        const RenderSurfaceBase* first = m_PendingSetup.color[0];
        // Compared with the size of colour slot 0: for a 1280 by 720 target, a viewport of 0, 0,
        // 1280, 720 drops the load markers. A smaller viewport keeps them, so the switch still
        // does its own clear.
        if (first != nullptr && m_Viewport.x == 0 && m_Viewport.y == 0 && m_Viewport.width == first->width &&
            m_Viewport.height == first->height)
        {
            m_PendingSetup.colorLoadAction[0] = 0;
            m_PendingSetup.depthLoadAction = 0;
            if (m_PendingSetup.color[0] != nullptr)
                m_PendingSetup.color[0]->loadAction = 0;
            if (m_PendingSetup.depth != nullptr)
                m_PendingSetup.depth->loadAction = 0;
        }
    }
    ApplyPending();
    const RenderSurfaceBase* colorSurface = m_CurrentSetup.color[0];
    const RenderSurfaceGLES* depthSurface = AsSurfaceGLES(m_CurrentSetup.depth);
    // Read after the switch, so the tests below apply to the target that will really be cleared.
    if (IsPlaceholderSurfaceGLES(colorSurface))
        flags &= ~1u;
    // The mask 6 is depth and stencil together. With a real depth surface of the depth-only row
    // 30, flags 7 become 3. The back buffer is left out of the format test and keeps its stencil
    // bit.
    if (IsPlaceholderSurfaceGLES(depthSurface))
        flags &= ~6u;
    else if (depthSurface != nullptr && !depthSurface->backBuffer &&
             (depthSurface->formatRow <= 0 ||
              (m_Api.GetFormatDesc(depthSurface->formatRow).flags & kFormatStencilGLES) == 0))
        flags &= ~4u;
    GLbitfield mask = 0;
    if ((flags & 1u) != 0)
        mask |= GL_COLOR_BUFFER_BIT | (caps.gles.hasNVCoverageSample ? 0x8000u : 0u);
    if ((flags & 2u) != 0)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 4u) != 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0)
        return;
    // The clear writes every channel, depth and stencil bit whatever state is current; the
    // state record re-applies its own on the next state change.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        CallGLSlot<void(GLboolean, GLboolean, GLboolean, GLboolean)>(m_Api.glColorMask, 1, 1, 1, 1);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
        CallGLSlot<void(GLboolean)>(m_Api.glDepthMask, 1);
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        CallGLSlot<void(GLuint)>(m_Api.glStencilMask, 255u);
    m_Api.Clear(mask, color, false, depth, stencil);
}

// ---- Context records

ContextStateGLES& ContextStateManagerGLES::SetActiveContext(ApiGLES& api, uint32_t context)
{
    // The context has to be current before the vertex array below is generated, as vertex arrays
    // are not shared between contexts.
    api.SetContext(context);
    if (context != m_CurrentContext || m_Current == nullptr)
    {
        auto found = m_States.find(context);
        // A context gets its record the first time it is activated, and the first record made
        // becomes the master. The map owns the records, so the plain pointers to them stay valid
        // as others are added.
        if (found == m_States.end())
        {
            auto state = std::make_unique<ContextStateGLES>();
            state->context = context;
            state->api = &api;
            state->framebuffers = std::make_unique<FramebufferManagerGLES>(api, m_Device);
            if (GetGraphicsCaps().gles.hasVertexArrayObject)
                state->defaultVertexArray = api.GenVertexArray();
            found = m_States.emplace(context, std::move(state)).first;
            if (m_Master == nullptr)
                m_Master = found->second.get();
        }
        m_Current = found->second.get();
        m_CurrentContext = context;
    }
    // Runs even if the context has not changed, so each call ends with the API state reset to the
    // window framebuffer and this context's vertex array.
    api.ResetState(kWindowFramebufferGLES, m_Current->defaultVertexArray);
    return *m_Current;
}

void ContextStateManagerGLES::QueueSurfacePurge(const RenderSurfaceBase& surface)
{
    // The current context is skipped because OnSurfaceDestroyed purges its manager directly.
    for (auto& entry : m_States)
        if (entry.second.get() != m_Current)
            entry.second->framebuffers->QueuePurge(surface);
}

VertexArrayHandleGLES ContextStateManagerGLES::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return VertexArrayHandleGLES{};
    // If the name is no longer a vertex array in this context, a new one replaces it in the
    // record, so later resets use a valid object.
    if (GetGraphicsCaps().gles.hasVertexArrayObject && !m_Current->api->IsVertexArray(m_Current->defaultVertexArray))
        m_Current->defaultVertexArray = m_Current->api->GenVertexArray();
    return m_Current->defaultVertexArray;
}

// ---- Displays

bool DisplayContextsGLES::SetActiveDisplay(GfxDevice& device, uint32_t index)
{
    // An index past the end or an entry not marked valid returns false and leaves the active
    // context as it was.
    if (index >= m_Entries.size() || !m_Entries[index].valid)
        return false;
    Entry& entry = m_Entries[index];
    // The context is switched first because the viewport is per-context state and has to reach
    // this display's context.
    device.SetActiveContext(entry.context);
    device.SetViewport(RectInt{0, 0, entry.width, entry.height});
    return true;
}

bool DisplayContextsGLES::ActivateDisplay(uint32_t)
{
    return false;
}
