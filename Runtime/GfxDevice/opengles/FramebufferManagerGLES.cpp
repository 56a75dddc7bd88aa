#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"

#include "Platform/Windows/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <utility>

namespace
{
template <typename Fn, typename... Args>
auto Call(void* slot, Args&&... args)
{
    return reinterpret_cast<Fn*>(slot)(std::forward<Args>(args)...);
}

constexpr GLenum kGLViewport = 0x0BA2;

bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
} // namespace

FramebufferManagerGLES::FramebufferManagerGLES(ApiGLES& api) : m_Api(api)
{
    for (RenderSurfaceBase* surface : {&m_BackBufferColor, &m_BackBufferDepth})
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

void FramebufferManagerGLES::BuildDefaultSetup()
{
    m_DefaultSetup = RenderTargetSetup{};
    m_DefaultSetup.color[0] = &m_BackBufferColor;
    m_DefaultSetup.depth = &m_BackBufferDepth;
    m_DefaultSetup.colorCount = 1;
}

void FramebufferManagerGLES::ActivateKind(int kind, bool markDontCare)
{
    RenderTargetSetup setup = kind == 0 ? m_DefaultSetup : kind == 1 ? m_PendingSetup : m_CurrentSetup;
    if (markDontCare)
    {
        setup.colorLoadAction[0] = kLoadMarkerDontCare;
        setup.depthLoadAction = kLoadMarkerDontCare;
    }
    m_PendingSetup = setup;
    const RenderSurfaceBase* first = setup.color[0];
    m_Viewport = RectInt{0, 0, first != nullptr ? first->width : 0, first != nullptr ? first->height : 0};
    m_SwitchPending = true;
}

void FramebufferManagerGLES::ApplyPending()
{
    if (!m_SwitchPending)
        return;
    m_CurrentSetup = m_PendingSetup;
    m_Api.BindFramebuffer(kFramebufferDraw, m_DefaultFramebuffer);
    ApplyViewport();

    const bool colorDontCare = m_PendingSetup.colorLoadAction[0] == kLoadMarkerDontCare;
    const bool depthDontCare = m_PendingSetup.depthLoadAction == kLoadMarkerDontCare;
    m_PendingSetup.colorLoadAction[0] = 0;
    m_PendingSetup.depthLoadAction = 0;
    m_CurrentSetup.colorLoadAction[0] = 0;
    m_CurrentSetup.depthLoadAction = 0;

    const GraphicsCapsGLES& gl = GetGraphicsCaps().gles;
    if (gl.invalidateOnTargetSwitch)
        InvalidateWindowAttachments(colorDontCare, depthDontCare);
    if (gl.clearOnTargetSwitch && (colorDontCare || depthDontCare))
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GLbitfield mask = 0;
        if (colorDontCare)
            mask |= GL_COLOR_BUFFER_BIT;
        if (depthDontCare)
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        m_Api.Clear(mask, black, false, 1.0f, 0);
    }
    m_SwitchPending = false;
}

void FramebufferManagerGLES::InvalidateWindowAttachments(bool color, bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_Api.glInvalidateFramebuffer == nullptr)
        return;
    GLenum attachments[3];
    GLsizei count = 0;
    if (color)
        attachments[count++] = GL_COLOR;
    if (depth)
    {
        attachments[count++] = GL_DEPTH;
        attachments[count++] = GL_STENCIL;
    }
    if (count > 0)
        Call<void(GLenum, GLsizei, const GLenum*)>(m_Api.glInvalidateFramebuffer, GL_FRAMEBUFFER, count,
                                                   attachments);
}

void FramebufferManagerGLES::InvalidateDefaultDepth()
{
    if (m_Api.GetFramebufferBinding(kFramebufferDraw) == m_DefaultFramebuffer)
        InvalidateWindowAttachments(false, true);
}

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
        Call<void(GLenum, GLint*)>(m_Api.glGetIntegerv, kGLViewport, viewport);
        SetBackBufferSize(viewport[2], viewport[3]);
    }
    BuildDefaultSetup();
    m_DefaultFramebuffer = kWindowFramebufferGLES;
    m_ViewportApplied = false;
    // Back to a valid target: the default one.
    m_CurrentSetup = m_DefaultSetup;
    ActivateKind(0, false);
}

void FramebufferManagerGLES::SetBackBufferSize(int width, int height)
{
    for (RenderSurfaceBase* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        surface->width = width;
        surface->height = height;
    }
}

void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_SwitchPending)
        ApplyViewport();
}

void FramebufferManagerGLES::ApplyViewport()
{
    if (m_ViewportApplied && SameRect(m_Viewport, m_AppliedViewport))
        return;
    Call<void(GLint, GLint, GLsizei, GLsizei)>(m_Api.glViewport, m_Viewport.x, m_Viewport.y, m_Viewport.width,
                                               m_Viewport.height);
    m_AppliedViewport = m_Viewport;
    m_ViewportApplied = true;
}

void FramebufferManagerGLES::ForgetBindings()
{
    m_ViewportApplied = false;
    m_PendingSetup = m_CurrentSetup;
    m_SwitchPending = true;
}

void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    ApplyPending();
    GLbitfield mask = 0;
    if ((flags & 1u) != 0)
        mask |= GL_COLOR_BUFFER_BIT | (GetGraphicsCaps().gles.hasNVCoverageSample ? 0x8000u : 0u);
    if ((flags & 2u) != 0)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 4u) != 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0)
        return;
    // The clear writes every channel, depth and stencil bit whatever state is current; the
    // state record re-applies its own on the next state change.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        Call<void(GLboolean, GLboolean, GLboolean, GLboolean)>(m_Api.glColorMask, 1, 1, 1, 1);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
        Call<void(GLboolean)>(m_Api.glDepthMask, 1);
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        Call<void(GLuint)>(m_Api.glStencilMask, 255u);
    m_Api.Clear(mask, color, false, depth, stencil);
}

// ---- Context records

ContextStateGLES& ContextStateManagerGLES::SetActiveContext(ApiGLES& api, uint32_t context)
{
    api.SetContext(context);
    if (context != m_CurrentContext || m_Current == nullptr)
    {
        auto found = m_States.find(context);
        if (found == m_States.end())
        {
            auto state = std::make_unique<ContextStateGLES>();
            state->context = context;
            state->api = &api;
            state->framebuffers = std::make_unique<FramebufferManagerGLES>(api);
            if (GetGraphicsCaps().gles.hasVertexArrayObject)
                state->defaultVertexArray = api.GenVertexArray();
            found = m_States.emplace(context, std::move(state)).first;
            if (m_Master == nullptr)
                m_Master = found->second.get();
        }
        m_Current = found->second.get();
        m_CurrentContext = context;
    }
    api.ResetState(kWindowFramebufferGLES, m_Current->defaultVertexArray);
    return *m_Current;
}

// ---- Displays

bool DisplayContextsGLES::SetActiveDisplay(GfxDevice& device, uint32_t index)
{
    if (index >= m_Entries.size() || !m_Entries[index].valid)
        return false;
    Entry& entry = m_Entries[index];
    device.SetActiveContext(entry.context);
    device.SetViewport(RectInt{0, 0, entry.width, entry.height});
    return true;
}

bool DisplayContextsGLES::ActivateDisplay(uint32_t)
{
    return false;
}
