/*
 * Keeps a CPU-side record of what the OpenGL device last bound, so that a texture bind already in
 * effect can be skipped. One pointer, which does not own its target, names the record in use.
 * Texture calls go through the unit table, a program change marks the three matrices as changed,
 * and a context reset returns the table, the applied-state pointers and the default descriptions
 * to their starting values along with the API wrapper's own state.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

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

void SetTextureOnUnit(DeviceStateGLES& deviceState, GLuint texture, int dimension, int unit, int inlineSamplerIndex)
{
    ApiGLES* api = GetApiGLES();
    if (api == nullptr || unit < 0 || unit >= ApiGLES::kMaxTextureUnits)
        return;
    // The call layer caches the active unit too, and other texture work may have moved it.
    api->ActiveTexture(unit);
    deviceState.lastTextureUnit = unit;
    TextureUnitEntryGLES& entry = deviceState.textureUnits[unit];
    if (entry.inlineSampler != inlineSamplerIndex)
    {
        // The index is recorded even without compute support, where no sampler object is bound, so
        // the comparison above settles after one call.
        entry.inlineSampler = inlineSamplerIndex;
        if (GetGraphicsCaps().supportsComputeShaders)
        {
            GLuint sampler = 0;
            if (inlineSamplerIndex >= 0 && inlineSamplerIndex <= 3)
            {
                // Bit 0 of the index picks the filter and bit 1 the wrap mode: index 3 leads to
                // CreateSampler(1, 0, 1), bilinear with repeat.
                GLuint& made = deviceState.inlineSamplers[inlineSamplerIndex];
                if (made == 0)
                    made = api->CreateSampler(inlineSamplerIndex & 1, (inlineSamplerIndex & 2) != 0 ? 0 : 1, 1);
                sampler = made;
            }
            api->BindSampler(unit, sampler);
        }
    }
    if (unit < deviceState.textureUnitsInUse && entry.texture == texture)
        return;
    // The count is the highest unit used plus one. Binding unit 5 first makes it 6, and units 0 to
    // 4 then still hold the -1 name of a cleared entry.
    deviceState.textureUnitsInUse = std::max(deviceState.textureUnitsInUse, unit + 1);
    api->BindTexture(texture, dimension);
    entry.texture = texture;
    entry.dimension = dimension;
}

void ReleaseInlineSamplersGLES(DeviceStateGLES& deviceState)
{
    ApiGLES* api = GetApiGLES();
    for (GLuint& sampler : deviceState.inlineSamplers)
    {
        if (sampler != 0 && api != nullptr)
            api->DeleteSampler(sampler);
        // Zero means not made yet, so the next use of this index creates a new sampler.
        sampler = 0;
    }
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

    // GL does not hand out this name in practice, so no real program compares equal to it after a
    // reset.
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
