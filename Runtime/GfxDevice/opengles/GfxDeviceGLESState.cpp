// The render state of the OpenGL device: interned blend, depth, stencil and raster objects, and
// the few GL calls each change needs against what was applied last.
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Looks a descriptor up by its raw bytes and returns the one object that stands for it, creating
// it on first use. Byte-equal descriptors therefore yield the same pointer, which lets the setters
// below compare pointers instead of fields. The map owns each object through a unique_ptr, so the
// address stays put when the map grows. `inserted` tells the caller to fill in the translated GL
// part once.
template <typename T, typename Desc>
T* Intern(InternedStatesGLES<T>& states, const Desc& desc, bool& inserted)
{
    std::string key(reinterpret_cast<const char*>(&desc), sizeof(desc));
    auto found = states.find(key);
    inserted = found == states.end();
    if (inserted)
    {
        auto object = std::make_unique<T>();
        object->desc = desc;
        found = states.emplace(std::move(key), std::move(object)).first;
    }
    return found->second.get();
}

// Surfaces the device could not create have no storage to write.
bool HasNoStorage(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceCreateFailed) != 0;
}

// The mask holds red in bit 3, green in bit 2, blue in bit 1 and alpha in bit 0: mask 9 (1001)
// writes red and alpha, 15 writes all four. The indexed call changes one target, the plain call
// changes every target at once.
void SetColorMask(ApiGLES& api, int target, uint8_t mask, bool indexed)
{
    const GLboolean r = (mask >> 3) & 1, g = (mask >> 2) & 1, b = (mask >> 1) & 1, a = mask & 1;
    if (indexed)
        CallGLES<void(GLuint, GLboolean, GLboolean, GLboolean, GLboolean)>(api.glColorMaski, static_cast<GLuint>(target),
                                                                           r, g, b, a);
    else
        CallGLES<void(GLboolean, GLboolean, GLboolean, GLboolean)>(api.glColorMask, r, g, b, a);
}

void SetBlendFunc(ApiGLES& api, int target, const GfxBlendStateGLES::Target& t, bool indexed)
{
    if (indexed)
        CallGLES<void(GLuint, GLenum, GLenum, GLenum, GLenum)>(api.glBlendFuncSeparatei, static_cast<GLuint>(target),
                                                               t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
    else
        CallGLES<void(GLenum, GLenum, GLenum, GLenum)>(api.glBlendFuncSeparate, t.srcColor, t.dstColor, t.srcAlpha,
                                                       t.dstAlpha);
}

// Where min/max or advanced equations are unsupported, nothing is sent and GL keeps the equation
// it already had. Advanced equations go through the single-operation call, because GL does not
// accept them in the separate colour/alpha form.
void SetBlendEquation(ApiGLES& api, int target, const GfxBlendStateGLES::Target& t, bool indexed)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((t.flags & GfxBlendStateGLES::kMinMax) != 0 && !caps.hasBlendMinMax)
        return;
    if ((t.flags & GfxBlendStateGLES::kAdvanced) != 0)
    {
        if (!caps.hasAdvancedBlend)
            return;
        if (indexed)
            CallGLES<void(GLuint, GLenum)>(api.glBlendEquationi, static_cast<GLuint>(target), t.colorOp);
        else
            CallGLES<void(GLenum)>(api.glBlendEquation, t.colorOp);
        return;
    }
    if (indexed)
        CallGLES<void(GLuint, GLenum, GLenum)>(api.glBlendEquationSeparatei, static_cast<GLuint>(target), t.colorOp,
                                               t.alphaOp);
    else
        CallGLES<void(GLenum, GLenum)>(api.glBlendEquationSeparate, t.colorOp, t.alphaOp);
}

bool FactorsDiffer(const GfxBlendStateGLES::Target& a, const GfxBlendStateGLES::Target& b)
{
    return a.srcColor != b.srcColor || a.dstColor != b.dstColor || a.srcAlpha != b.srcAlpha || a.dstAlpha != b.dstAlpha;
}

bool OperationsDiffer(const GfxBlendStateGLES::Target& a, const GfxBlendStateGLES::Target& b)
{
    return a.colorOp != b.colorOp || a.alphaOp != b.alphaOp;
}
} // namespace

BlendStateGLES* GfxDeviceGLES::InternBlendState(const BlendStateDesc& desc)
{
    bool inserted = false;
    BlendStateGLES* state = Intern(m_State.blendStates, desc, inserted);
    if (inserted)
        state->gl = TranslateBlendState(state->desc);
    return state;
}

DepthStateGLES* GfxDeviceGLES::InternDepthState(const DepthStateDesc& desc)
{
    bool inserted = false;
    DepthStateGLES* state = Intern(m_State.depthStates, desc, inserted);
    // Comparison values above 8 are clamped, so an out-of-range value such as 12 reads entry 8
    // instead of running past the table.
    if (inserted)
        state->func = m_Api.translate().compareFunction[std::min<int>(desc.depthFunc, 8)];
    return state;
}

StencilStateGLES* GfxDeviceGLES::InternStencilState(const StencilStateDesc& desc)
{
    bool inserted = false;
    StencilStateGLES* state = Intern(m_State.stencilStates, desc, inserted);
    if (inserted)
        state->gl = TranslateStencilState(state->desc);
    return state;
}

// Nothing is translated here: SetRasterState passes the descriptor's own fields on, so a fresh
// object is ready as soon as it is interned.
RasterStateGLES* GfxDeviceGLES::InternRasterState(const RasterStateDesc& desc)
{
    bool inserted = false;
    return Intern(m_State.rasterStates, desc, inserted);
}

// Prepares the two substitutes used by the setters: the default depth state for a depth surface
// without storage, and a blend state with every colour mask at 0. Until this has run both pointers
// offer no substitute: SetBlendState tests for null, and ApplyDepthState ignores a null state.
void GfxDeviceGLES::InitRenderStateObjects()
{
    m_State.defaultDepthState = InternDepthState(DepthStateDesc{});
    BlendStateDesc noColor;
    for (BlendStateDesc::RenderTarget& target : noColor.renderTargets)
        target.colorWriteMask = 0;
    m_State.noColorBlendState = InternBlendState(noColor);
}

// The opaque handle is the interned object's address, so two calls with the same descriptor return
// the same handle. The object belongs to the map in m_State, not to the caller.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& desc)
{
    return reinterpret_cast<DeviceBlendState*>(InternBlendState(desc));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& desc)
{
    return reinterpret_cast<DeviceDepthState*>(InternDepthState(desc));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& desc)
{
    return reinterpret_cast<DeviceStencilState*>(InternStencilState(desc));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& desc)
{
    return reinterpret_cast<DeviceRasterState*>(InternRasterState(desc));
}

// ---- Blend

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* next = reinterpret_cast<const BlendStateGLES*>(state);
    if (next == nullptr)
        return;
    // The pending setup is examined, not the current one, because a requested target switch may
    // not have reached GL yet.
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers != nullptr && HasNoStorage(framebuffers->GetPendingSetup().color[0]))
    {
        // Works on a copy of the descriptor and interns it. Interned objects are shared by
        // everyone who asked for that descriptor, so changing one in place would alter other
        // users' state and no longer match its key.
        BlendStateDesc masked = next->desc;
        for (BlendStateDesc::RenderTarget& target : masked.renderTargets)
            target.colorWriteMask = 0;
        next = InternBlendState(masked);
    }
    else if (next->desc.renderTargets[0].colorWriteMask == 0 && m_State.noColorBlendState != nullptr)
        next = m_State.noColorBlendState;
    ApplyBlendState(next);
}

void GfxDeviceGLES::ApplyBlendState(const BlendStateGLES* next)
{
    // Sends the difference between the last applied state and `next`. Pointer equality is enough
    // for the early exit because both come from the intern table. Clear calls this directly, which
    // bypasses the substitutions made in SetBlendState.
    const BlendStateGLES* previous = m_State.blendState;
    if (next == previous)
        return;
    // With nothing applied yet, what GL holds is unknown and everything relevant is sent.
    // `previous` is null in that case, so each access to it below is reached only after `force`,
    // `flagChanged` or `!wasBlending` has been ruled out.
    const bool force = previous == nullptr;
    const bool wasBlending = !force && previous->gl.needsBlending;
    const bool blending = next->gl.needsBlending;
    if (blending && (force || !wasBlending))
        m_Api.Enable(kGLCapBlend);
    else if (!blending && (force || wasBlending))
        m_Api.Disable(kGLCapBlend);

    const uint32_t kSeparate = BlendStateDesc::kSeparateMRTBlend;
    const bool separate = (next->desc.flags & kSeparate) != 0;
    // The XOR isolates the separate-blend bit. When it flips, the calls change between indexed and
    // global form, so values that look equal per target must still be sent again.
    const bool flagChanged = force || ((previous->desc.flags ^ next->desc.flags) & kSeparate) != 0;
    // -1 matches no write mask, so the first application counts as a change.
    auto previousMask = [&](int i) { return force ? -1 : previous->desc.renderTargets[i].colorWriteMask; };

    if (!blending)
    {
        // Factors and equations have no effect while blending is off and are left alone. GL may
        // then hold stale ones, which is why the blending branch resends them whenever
        // `wasBlending` is false.
        if (flagChanged || previousMask(0) != next->desc.renderTargets[0].colorWriteMask)
            SetColorMask(m_Api, 0, next->desc.renderTargets[0].colorWriteMask, false);
    }
    else
    {
        // Without separate blending one global call serves all targets. With it, the pending
        // colour count decides, held between 1 and 8: a depth-only setup with count 0 still
        // handles target 0.
        int targets = 1;
        if (separate)
            if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
                targets = std::clamp(framebuffers->GetPendingSetup().colorCount, 1, 8);
        for (int i = 0; i < targets; ++i)
        {
            const GfxBlendStateGLES::Target& target = next->gl.targets[i];
            if (flagChanged || previousMask(i) != next->desc.renderTargets[i].colorWriteMask)
                SetColorMask(m_Api, i, next->desc.renderTargets[i].colorWriteMask, separate);
            if (!wasBlending || flagChanged || FactorsDiffer(previous->gl.targets[i], target))
                SetBlendFunc(m_Api, i, target, separate);
            if (!wasBlending || flagChanged || OperationsDiffer(previous->gl.targets[i], target))
                SetBlendEquation(m_Api, i, target, separate);
        }
    }
    if ((next->desc.flags & BlendStateDesc::kAlphaToMask) != 0)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
    // Recorded last, since the comparisons above need the earlier state.
    m_State.blendState = next;
}

// ---- Depth and stencil

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* next = reinterpret_cast<const DepthStateGLES*>(state);
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    // A depth surface without storage gets the default depth state, whatever the caller asked for.
    if (framebuffers != nullptr && HasNoStorage(framebuffers->GetPendingSetup().depth))
        next = m_State.defaultDepthState;
    ApplyDepthState(next);
}

void GfxDeviceGLES::ApplyDepthState(const DepthStateGLES* next)
{
    // Only the compare function and the write flag are compared, so two distinct objects that
    // agree in both cause no GL call, just a new record.
    const DepthStateGLES* previous = m_State.depthState;
    if (next == nullptr || next == previous)
        return;
    if (previous == nullptr || previous->func != next->func)
        CallGLES<void(GLenum)>(m_Api.glDepthFunc, next->func);
    if (previous == nullptr || previous->desc.depthWrite != next->desc.depthWrite)
        CallGLES<void(GLboolean)>(m_Api.glDepthMask, static_cast<GLboolean>(next->desc.depthWrite != 0));
    m_State.depthState = next;
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int reference)
{
    const StencilStateGLES* next = reinterpret_cast<const StencilStateGLES*>(state);
    // The reference value is not part of the interned descriptor and has to be compared on its
    // own: the same state with reference 1 and then 2 must be sent twice.
    if (next == nullptr || (next == m_State.stencilState && reference == m_State.stencilReference))
        return;
    m_State.stencilState = next;
    m_State.stencilReference = reference;
    m_Api.SetStencilState(&next->gl, reference);
}

// ---- Raster and culling

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const RasterStateGLES* requested = reinterpret_cast<const RasterStateGLES*>(state);
    if (requested == nullptr)
        return;
    // Keeps the state as the caller gave it, before global bias and forced culling.
    // SetForceCullMode replays it; replaying the adjusted state would add the global bias a second
    // time.
    m_RequestedRasterState = requested;
    const RasterStateGLES* next = requested;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f || m_ForceCullMode != -1)
    {
        RasterStateDesc desc = requested->desc;
        if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
        {
            // The sum is cut toward zero to fit the integer field: a bias of 2 plus a global 0.75
            // gives 2, and -2 plus 0.75 gives -1.
            desc.depthBias = static_cast<int32_t>(std::trunc(static_cast<float>(desc.depthBias) + m_GlobalDepthBias));
            desc.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        }
        // -1 means that no cull mode is forced.
        if (m_ForceCullMode != -1)
            desc.cullMode = m_ForceCullMode;
        next = InternRasterState(desc);
    }
    const RasterStateGLES* previous = m_State.rasterState;
    if (next == previous)
        return;
    m_Api.SetCullMode(next->desc.cullMode);
    if (previous == nullptr || previous->desc.depthBias != next->desc.depthBias ||
        previous->desc.slopeScaledDepthBias != next->desc.slopeScaledDepthBias)
    {
        // glPolygonOffset takes the slope factor first and the constant units second.
        CallGLES<void(float, float)>(m_Api.glPolygonOffset, next->desc.slopeScaledDepthBias,
                                     static_cast<float>(next->desc.depthBias));
        // Offsetting is switched on if either part is non-zero, so a slope bias alone is enough.
        if (next->desc.depthBias != 0 || next->desc.slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kGLCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLCapPolygonOffsetFill);
    }
    m_State.rasterState = next;
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    // Runs the last requested state through SetRasterState again so that the new mode takes effect
    // now, not at the next state change. Before any raster state was set, the mode is just
    // remembered.
    if (m_RequestedRasterState != nullptr)
        SetRasterState(reinterpret_cast<const DeviceRasterState*>(m_RequestedRasterState));
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flags cancel each other: with both off or both on the front face is clockwise, with
    // exactly one on it is counter-clockwise.
    CallGLES<void(GLenum)>(m_Api.glFrontFace, m_InvertCulling == m_State.frontFaceFlipped ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertCulling(bool enable)
{
    if (enable == m_InvertCulling)
        return;
    m_InvertCulling = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetFrontFaceFlipped(bool flipped)
{
    if (flipped == m_State.frontFaceFlipped)
        return;
    m_State.frontFaceFlipped = flipped;
    ApplyFrontFace();
}

// ---- sRGB writes and barriers

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is stored whatever the device can do. GL is touched only if the value changes
    // and the device supports both sRGB targets and switching the conversion.
    m_State.srgbWriteRequested = enable;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasSRGBReadWrite && enable != m_State.srgbWriteApplied && caps.gles.hasSRGBWriteControl)
    {
        if (enable)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    m_State.srgbWriteApplied = enable;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Reports false on devices that cannot switch sRGB writes, even if they were requested.
    return caps.hasSRGBReadWrite && caps.gles.hasSRGBWriteControl && m_State.srgbWriteRequested;
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Advanced blending without coherent support needs a barrier before a draw may blend over
    // pixels written by an earlier one. Coherent devices order this themselves.
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.glBlendBarrier != nullptr)
        CallGLES<void()>(m_Api.glBlendBarrier);
}

// ---- Clear

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers == nullptr)
        return;
    // The clear writes through the state objects, so the record keeps matching what GL holds.
    if ((clearFlags & kGfxClearColor) != 0)
    {
        // GL clears obey the write masks, so the mask is opened to 15 on every target first.
        // Starting from the applied descriptor keeps the other fields equal and limits the GL
        // calls. The next SetBlendState sees a different pointer and restores its own mask.
        BlendStateDesc desc = m_State.blendState != nullptr ? m_State.blendState->desc : BlendStateDesc{};
        for (BlendStateDesc::RenderTarget& target : desc.renderTargets)
            target.colorWriteMask = 15;
        ApplyBlendState(InternBlendState(desc));
    }
    if ((clearFlags & kGfxClearDepth) != 0)
    {
        DepthStateDesc desc = m_State.depthState != nullptr ? m_State.depthState->desc : DepthStateDesc{};
        // Depth clears obey the depth mask in the same way; the compare function is carried over
        // unchanged.
        desc.depthWrite = 1;
        ApplyDepthState(InternDepthState(desc));
    }
    if ((clearFlags & kGfxClearStencil) != 0)
    {
        StencilStateDesc desc = m_State.stencilState != nullptr ? m_State.stencilState->desc : StencilStateDesc{};
        // All eight stencil bits are made writable, and the current reference value is passed back
        // in so that it survives the clear.
        desc.writeMask = 255;
        SetStencilState(reinterpret_cast<const DeviceStencilState*>(InternStencilState(desc)), m_State.stencilReference);
    }
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    framebuffers->Clear(clearFlags, rgba, depth, static_cast<int>(stencil));
}

// ---- Programs

bool GfxDeviceGLES::IsShaderStageActive(ShaderType stage)
{
    // Rejects values outside the real stages before asking the program, so kShaderNone and
    // kShaderTypeCount both give false.
    if (m_CurrentProgram == nullptr || stage <= kShaderNone || stage >= kShaderTypeCount)
        return false;
    return m_CurrentProgram->HasStage(stage);
}

void GfxDeviceGLES::ApplyShaderPrograms(const ShaderPropertySheet& sheet)
{
    if (m_CurrentProgram == nullptr || m_CurrentParams == nullptr)
        return;
    // The property values are first flattened into a temporary buffer laid out by the current
    // parameters, then uploaded from it. The buffer has to live until the second call returns.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    m_CurrentParams->WriteParameterBuffer(sheet, buffer);
    ApplyGlslProgramParameters(*this, *m_CurrentProgram, *m_CurrentParams, buffer.data());
}
