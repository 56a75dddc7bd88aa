#pragma once
// Per-context render-target state: the back-buffer records, the default (window) setup, the
// requested and current setups and the viewport. A render-target change is only requested until
// the next GL work applies it. Framebuffer objects for render textures come with the render
// surfaces; until then every setup resolves to the context's default framebuffer.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Load marker: the old contents are not needed.
constexpr uint8_t kLoadMarkerDontCare = 2;

class FramebufferManagerGLES
{
public:
    explicit FramebufferManagerGLES(ApiGLES& api);

    // 0 the default setup, 1 the pending one, 2 the current one. markDontCare gives the first
    // colour and the depth load marker 2 first.
    void ActivateKind(int kind, bool markDontCare);
    void ApplyPending();
    bool IsSwitchPending() const { return m_SwitchPending; }
    // At frame end, while the default framebuffer is bound.
    void InvalidateDefaultDepth();
    // When the context becomes active: the back-buffer records for the device, the window size
    // from the screen manager, the binding read back, the applied viewport forgotten.
    void Activate(RenderSurfaceBase*& outColor, RenderSurfaceBase*& outDepth);
    void SetBackBufferSize(int width, int height);
    // Stored, and applied at once when no switch is pending.
    void SetViewport(const RectInt& rect);
    // After foreign GL work: the next switch and viewport reach the driver again.
    void ForgetBindings();
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);

    const RenderTargetSetup& GetDefaultSetup() const { return m_DefaultSetup; }
    const RenderTargetSetup& GetPendingSetup() const { return m_PendingSetup; }
    const RenderTargetSetup& GetCurrentSetup() const { return m_CurrentSetup; }
    FramebufferHandleGLES GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    RenderSurfaceBase& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceBase& GetBackBufferDepth() { return m_BackBufferDepth; }
    const RectInt& GetViewport() const { return m_Viewport; }

private:
    void BuildDefaultSetup();
    void ApplyViewport();
    void InvalidateWindowAttachments(bool color, bool depth);

    ApiGLES& m_Api;
    RenderSurfaceBase m_BackBufferColor{};
    RenderSurfaceBase m_BackBufferDepth{};
    RenderTargetSetup m_DefaultSetup;
    RenderTargetSetup m_CurrentSetup;
    RenderTargetSetup m_PendingSetup;
    FramebufferHandleGLES m_DefaultFramebuffer = kWindowFramebufferGLES;
    bool m_SwitchPending = false;
    RectInt m_Viewport;
    RectInt m_AppliedViewport;
    bool m_ViewportApplied = false;
};

// One record per GL context: framebuffer objects and vertex arrays are not shared.
struct ContextStateGLES
{
    uint32_t context = kGLContextNone;
    ApiGLES* api = nullptr;
    std::unique_ptr<FramebufferManagerGLES> framebuffers;
    VertexArrayHandleGLES defaultVertexArray{};
};

class ContextStateManagerGLES
{
public:
    // Switches to, or makes, the record of the context and resets the API's GL state.
    ContextStateGLES& SetActiveContext(ApiGLES& api, uint32_t context);
    ContextStateGLES* GetCurrent() const { return m_Current; }
    FramebufferManagerGLES* GetCurrentFramebufferManager() const
    {
        return m_Current != nullptr ? m_Current->framebuffers.get() : nullptr;
    }
    ContextStateGLES* GetMaster() const { return m_Master; }
    size_t GetContextCount() const { return m_States.size(); }

private:
    std::map<uint32_t, std::unique_ptr<ContextStateGLES>> m_States;
    uint32_t m_CurrentContext = kGLContextNone;
    ContextStateGLES* m_Current = nullptr;
    ContextStateGLES* m_Master = nullptr;
};

// One entry per display. Only the main display has a context here: multi-display rendering is
// refused for OpenGL.
class GfxDevice;
class DisplayContextsGLES
{
public:
    struct Entry
    {
        int width = 0;
        int height = 0;
        void* context = nullptr;
        bool valid = false;
    };
    void Resize(int count) { m_Entries.assign(count > 0 ? static_cast<size_t>(count) : 0, Entry{}); }
    void Release() { m_Entries.clear(); }
    size_t GetCount() const { return m_Entries.size(); }
    Entry& At(size_t index) { return m_Entries[index]; }
    bool SetActiveDisplay(GfxDevice& device, uint32_t index);
    bool ActivateDisplay(uint32_t index);

private:
    std::vector<Entry> m_Entries;
};
