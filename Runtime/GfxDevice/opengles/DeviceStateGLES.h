#pragma once
// The OpenGL device's own state record: its texture-unit table, what it last applied and the
// default state objects it falls back to. The device's render-state code owns the rest of the
// record; the steps here are the ones the GL wrappers need at program changes and context resets.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"

#include <map>
#include <memory>
#include <string>

struct TextureUnitEntryGLES
{
    GLuint texture = static_cast<GLuint>(-1);
    int inlineSampler = 4; // 0-3 the inline samplers, 4 none
    int dimension = 0;
};
void ClearTextureUnitEntry(TextureUnitEntryGLES& entry);
struct DeviceStateGLES;
// The device's binding step for drawing: selects the unit, binds the inline sampler when its
// index changes (only with compute support; 0 above index 3) and binds the texture unless the unit
// is in use and already holds it.
void SetTextureOnUnit(DeviceStateGLES& deviceState, GLuint texture, int dimension, int unit, int inlineSamplerIndex);
// Deletes the inline sampler objects made so far.
void ReleaseInlineSamplersGLES(DeviceStateGLES& deviceState);

// The interned state objects: the description and its GL form, made once per distinct description
// and kept until the device goes.
struct BlendStateGLES
{
    BlendStateDesc desc;
    GfxBlendStateGLES gl{};
};
struct DepthStateGLES
{
    DepthStateDesc desc;
    GLenum func = 0;
};
struct StencilStateGLES
{
    StencilStateDesc desc;
    GfxStencilStateGLES gl{};
};
struct RasterStateGLES
{
    RasterStateDesc desc;
};

template <typename T>
using InternedStatesGLES = std::map<std::string, std::unique_ptr<T>>;

struct DeviceStateGLES
{
    TextureUnitEntryGLES textureUnits[ApiGLES::kMaxTextureUnits];
    int textureUnitsInUse = 0;
    int lastTextureUnit = -1;
    // Point/clamp, bilinear/clamp, point/repeat, bilinear/repeat; made on first use (0 = not yet).
    GLuint inlineSamplers[4] = {};

    GLuint appliedProgram = static_cast<GLuint>(-1);
    const void* appliedBlendState = nullptr;
    const void* appliedDepthState = nullptr;
    const void* appliedStencilState = nullptr;
    const void* appliedRasterState = nullptr;

    bool worldMatrixChanged = false;
    bool viewMatrixChanged = false;
    bool projectionMatrixChanged = false;

    // The defaults made at every reset.
    BlendStateDesc defaultBlendDesc;
    StencilStateDesc defaultStencilDesc;
    RasterStateDesc defaultRasterDesc;
    GfxBlendStateGLES defaultBlend{};
    GfxStencilStateGLES defaultStencil{};

    // Starts zeroed when the record is built.
    uint32_t zeroStateBlock[6] = {};

    ConstantBufferSetGLES constantBuffers;

    // The render state last applied by the device; null after a reset, so the next set issues
    // every call.
    const DepthStateGLES* depthState = nullptr;
    const StencilStateGLES* stencilState = nullptr;
    const BlendStateGLES* blendState = nullptr;
    const RasterStateGLES* rasterState = nullptr;
    int stencilReference = 0;
    InternedStatesGLES<DepthStateGLES> depthStates;
    InternedStatesGLES<StencilStateGLES> stencilStates;
    InternedStatesGLES<BlendStateGLES> blendStates;
    InternedStatesGLES<RasterStateGLES> rasterStates;
    const DepthStateGLES* defaultDepthState = nullptr;
    const BlendStateGLES* noColorBlendState = nullptr;
    bool frontFaceFlipped = false;
    bool srgbWriteRequested = false;
    bool srgbWriteApplied = false;

    MemoryBarrierStateGLES barriers;
};

// The device state of the device that executes graphics commands; null without an OpenGL device.
DeviceStateGLES* GetDeviceStateGLES();
void SetDeviceStateGLES(DeviceStateGLES* state);

void SetGpuProgramGLES(DeviceStateGLES& deviceState, GLuint program, bool hasTessellation, int patchVertices);
void ResetDeviceStateGLES(ApiGLES& api, DeviceStateGLES& deviceState,
                          FramebufferHandleGLES defaultFramebuffer = kWindowFramebufferGLES,
                          VertexArrayHandleGLES defaultVertexArray = VertexArrayHandleGLES{});
void ResetDeviceStateObjectsGLES(DeviceStateGLES& deviceState);
void ZeroStateBlockGLES(DeviceStateGLES& deviceState);
