#pragma once
// Per-context render-target state: the back-buffer records, the default (window) setup, the
// requested and current setups, viewport and scissor, and one framebuffer object per distinct
// setup. A render-target change is only requested until the next GL work applies it; framebuffers
// referring to a destroyed surface are purged, on other contexts when they next become active.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class GfxDeviceGLES;
class BlitProgramGLES;
class ContextStateManagerGLES;

// The fields of a setup that decide its framebuffer, in comparison order.
struct FramebufferKeyGLES
{
    std::array<int64_t, 1 + 2 * kMaxSupportedRenderTargets + 4 + 3> fields{};
    friend bool operator<(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) { return a.fields < b.fields; }
    friend bool operator==(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b)
    {
        return a.fields == b.fields;
    }
};
FramebufferKeyGLES MakeFramebufferKeyGLES(const RenderTargetSetup& setup);

// Load marker: the old contents are not needed.
constexpr uint8_t kLoadMarkerDontCare = 2;

class FramebufferManagerGLES
{
public:
    // The device (null in call-layer tests) finds texture records and hears of target switches.
    explicit FramebufferManagerGLES(ApiGLES& api, GfxDeviceGLES* device = nullptr);
    ~FramebufferManagerGLES();

    // The cached framebuffer of a setup, made on first use.
    FramebufferHandleGLES GetFramebuffer(const RenderTargetSetup& setup);
    // Requests a switch; ApplyPending performs it.
    void SetRenderTargets(const RenderTargetSetup& setup);
    // Binds at once: the default setup (0) or the pending one (1), with viewport and scissor.
    void BindKind(int kind);
    void SetScissor(const RectInt& rect);
    const RectInt& GetScissor() const { return m_Scissor; }
    // Store marker 1 for a surface of the current setup (with invalidation), load marker 2 on
    // tiled GPUs.
    void DiscardContents(RenderSurfaceBase& surface);
    // Copies the records, makes them the default setup and fetches its framebuffer.
    void SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    // Purges the framebuffers that refer to the surface here and queues the purge on every other
    // context, then restores a valid target.
    void OnSurfaceDestroyed(RenderSurfaceBase& surface, ContextStateManagerGLES& contextStates);
    // For another context: purge these names when this one next becomes active, and forget the
    // surface in the setups.
    void QueuePurge(const RenderSurfaceBase& surface);
    // Invalidates attachments of the bound framebuffer (hasInvalidateFramebuffer only).
    void InvalidateAttachments(const uint8_t* colors, int colorCount, bool depth);
    FramebufferHandleGLES GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    FramebufferHandleGLES GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    // The context's shader blit, built on first use; null when it cannot be built.
    BlitProgramGLES* GetBlitProgram();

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
    RenderSurfaceGLES& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceGLES& GetBackBufferDepth() { return m_BackBufferDepth; }
    const RectInt& GetViewport() const { return m_Viewport; }

private:
    void BuildDefaultSetup();
    void ApplyViewport();
    void ApplyScissor();
    void InvalidateWindowAttachments(bool color, bool depth);
    FramebufferHandleGLES CreateFramebuffer(const RenderTargetSetup& setup);
    void LabelFramebuffer(const FramebufferHandleGLES& handle, const std::vector<std::pair<int, GLuint>>& attached);
    // Detaches and deletes every cached framebuffer naming the texture id or a renderbuffer;
    // true when the bound draw framebuffer was one of them.
    bool PurgeFramebuffers(uint32_t textureID, GLuint renderbuffer, GLuint stencilRenderbuffer);
    void RunDeferredPurges();
    bool IsWindowKey(const FramebufferKeyGLES& key) const;

    ApiGLES& m_Api;
    GfxDeviceGLES* m_Device = nullptr;
    RenderSurfaceGLES m_BackBufferColor{};
    RenderSurfaceGLES m_BackBufferDepth{};
    RenderTargetSetup m_DefaultSetup;
    RenderTargetSetup m_CurrentSetup;
    RenderTargetSetup m_PendingSetup;
    FramebufferHandleGLES m_DefaultFramebuffer = kWindowFramebufferGLES;
    FramebufferHandleGLES m_CurrentFramebuffer = kWindowFramebufferGLES;
    FramebufferHandleGLES m_PendingFramebuffer = kWindowFramebufferGLES;
    bool m_SwitchPending = false;
    RectInt m_Viewport;
    RectInt m_AppliedViewport;
    bool m_ViewportApplied = false;
    RectInt m_Scissor;
    RectInt m_AppliedScissor;
    bool m_ScissorApplied = false;
    std::map<FramebufferKeyGLES, FramebufferHandleGLES> m_Framebuffers;
    std::unique_ptr<BlitProgramGLES> m_BlitProgram;
    bool m_BlitProgramFailed = false;
    std::vector<uint32_t> m_PurgeTextures;
    std::vector<GLuint> m_PurgeRenderbuffers;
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
    // The device the framebuffer managers of new records report to.
    void SetDevice(GfxDeviceGLES* device) { m_Device = device; }
    // On every record but the current one.
    void QueueSurfacePurge(const RenderSurfaceBase& surface);
    // The current record's vertex array, made again when the driver no longer knows it.
    VertexArrayHandleGLES GetDefaultVertexArray();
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
    GfxDeviceGLES* m_Device = nullptr;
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
