#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
DeviceStateGLES* s_DeviceState = nullptr;
}

DeviceStateGLES* GetDeviceStateGLES()
{
    return s_DeviceState;
}

void SetDeviceStateGLES(DeviceStateGLES* state)
{
    s_DeviceState = state;
}

void ClearTextureUnitEntry(TextureUnitEntryGLES& entry)
{
    entry = TextureUnitEntryGLES{};
}

void SetGpuProgramGLES(DeviceStateGLES& deviceState, GLuint program, bool hasTessellation, int patchVertices)
{
    ApiGLES* api = GetApiGLES();
    if (api == nullptr)
        return;
    // Cached by program: a current one only records its tessellation flag.
    api->UseProgram(program, hasTessellation);
    if (hasTessellation && GetGraphicsCaps().gles.hasTessellationShader)
        api->SetPatchVertices(patchVertices);
    deviceState.appliedProgram = program;
    deviceState.worldMatrixChanged = deviceState.viewMatrixChanged = deviceState.projectionMatrixChanged = true;
}

void ResetDeviceStateObjectsGLES(DeviceStateGLES& deviceState)
{
    deviceState.defaultBlendDesc = BlendStateDesc{};
    deviceState.defaultStencilDesc = StencilStateDesc{};
    deviceState.defaultRasterDesc = RasterStateDesc{};
    deviceState.defaultBlend = TranslateBlendState(deviceState.defaultBlendDesc);
    deviceState.defaultStencil = TranslateStencilState(deviceState.defaultStencilDesc);
}

void ResetDeviceStateGLES(ApiGLES& api, DeviceStateGLES& deviceState, FramebufferHandleGLES defaultFramebuffer,
                          VertexArrayHandleGLES defaultVertexArray)
{
    for (TextureUnitEntryGLES& entry : deviceState.textureUnits)
        ClearTextureUnitEntry(entry);
    deviceState.textureUnitsInUse = 0;
    deviceState.lastTextureUnit = -1;

    deviceState.appliedProgram = static_cast<GLuint>(-1);
    deviceState.appliedBlendState = nullptr;
    deviceState.appliedDepthState = nullptr;
    deviceState.appliedStencilState = nullptr;
    deviceState.appliedRasterState = nullptr;

    api.ResetState(defaultFramebuffer, defaultVertexArray);
    ResetDeviceStateObjectsGLES(deviceState);
}

void ZeroStateBlockGLES(DeviceStateGLES& deviceState)
{
    for (uint32_t& word : deviceState.zeroStateBlock)
        word = 0;
}
