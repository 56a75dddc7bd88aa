/*
 * Clears by drawing one coloured quad through a pass of the clear shader. All lookups and checks
 * come before the first device change, so an early return leaves the device as it was.
 */
#include "Runtime/Shaders/ClearWithQuad.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

namespace
{
constexpr int kClearShaderPassCount = 8;
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderPropertySheet* sheet)
{
    GfxDevice* device = GetCurrentGfxDevice();
    ShaderStateContext* context = GetGlobalShaderState();
    Shader* shader = Shader::GetClearShader();
    RuntimeShader* runtime = shader != nullptr && shader->IsSupported() ? shader->GetRuntimeShader() : nullptr;
    if (device == nullptr || context == nullptr || runtime == nullptr)
        return;
    const int active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return;
    SubShader& subShader = runtime->GetSubShader(active);
    // The count must match exactly because the masked flags index passes 0 to 7 without a further
    // check.
    if (subShader.GetPassCount() != kClearShaderPassCount)
        return;

    // Must be constructed before the projection is replaced, since it holds the matrices to put
    // back at scope end.
    DeviceMatricesState matrices(*device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    // Higher bits are dropped: flags 9 select pass 1.
    ShaderPass* pass = subShader.GetPass(static_cast<int>(clearFlags & 7));
    const uint32_t* channels =
        pass->ApplyPass(0, sheet != nullptr ? sheet : &context->properties, *context, shader, nullptr, nullptr);
    // Read before it is switched off, so the caller's setting can return; a wireframe quad would
    // fill no pixels inside its edges.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->ImmediateBegin(kPrimitiveQuads, channels);
    device->ImmediateColor(color.r, color.g, color.b, color.a);
    device->ImmediateVertex(0.0f, 0.0f, -100.0f);
    device->ImmediateVertex(0.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 1.0f, -100.0f);
    device->ImmediateVertex(1.0f, 0.0f, -100.0f);
    device->ImmediateEnd();
    device->SetWireframe(wireframe);
}
