// Which device takes which program type, and the base creation by type.
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The console device that takes the Direct3D 11 programs at every feature level.
constexpr int kRendererD3D11Console = 14;

bool IsOpenGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// An OpenGL renderer alone is not enough: the type must also be in the capability record's list.
// The count is capped at kMaxGpuProgramKinds, so a larger number in the record cannot carry the
// loop past that many entries; a count of 0 refuses every type.
bool CapsListOpenGLProgramType(int programType)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int count = caps.gpuProgramKindCount < kMaxGpuProgramKinds ? caps.gpuProgramKindCount : kMaxGpuProgramKinds;
    for (int i = 0; i < count; ++i)
        if (caps.gpuProgramKinds[i] == programType)
            return true;
    return false;
}

// A family without a factory gives null with no log message, just as a type refused for its
// renderer does.
GpuProgram* Build(GpuProgramFactory factory, int programType, const GpuProgramSource& source,
                  CreateGpuProgramOutput& output)
{
    return factory != nullptr ? factory(programType, source, output) : nullptr;
}
} // namespace

GpuProgramFactories& GetGpuProgramFactories()
{
    // constinit has the table ready before any dynamic initializer runs, so a factory stored
    // during static initialization is not overwritten by a later construction of the table.
    static constinit GpuProgramFactories factories{};
    return factories;
}

int CheckGpuProgramType(int programType)
{
    const GfxDevice* device = GetCurrentOrMainGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : -1;
    // Comes before the type tests, so the null renderer accepts every type, even kGpuProgramNone.
    if (renderer == kGfxRendererNull)
        return 0;
    // Splits the Direct3D 11 types: 13 and 14 need feature level 0 to 2, 15 to 22 need 3 or more.
    // At level 3, type 13 answers 1 and type 15 answers 0.
    const int featureLevel = GetGraphicsCaps().d3d11FeatureLevel;
    bool usable;
    if (programType == kGpuProgramNone)
        usable = false;
    else if (programType >= kGpuProgramGLFirst && programType <= kGpuProgramGLLast)
        usable = IsOpenGLRenderer(renderer) && CapsListOpenGLProgramType(programType);
    else if (programType >= kGpuProgramD3D9VertexFirst && programType <= kGpuProgramD3D9PixelLast)
        usable = renderer == kGfxRendererD3D9;
    else if (programType == kGpuProgramD3D11Level9Vertex || programType == kGpuProgramD3D11Level9Fragment)
        usable = renderer == kGfxRendererD3D11 && featureLevel >= 0 && featureLevel <= 2;
    else if (programType >= kGpuProgramD3D11VertexFirst && programType <= kGpuProgramD3D11Domain)
        usable = (renderer == kGfxRendererD3D11 && featureLevel >= 3) || renderer == kRendererD3D11Console ||
                 renderer == kGfxRendererD3D12;
    else if (programType == kGpuProgramUnusedFirst || programType == kGpuProgramUnusedLast)
        usable = false;
    else if (programType == kGpuProgramVulkan)
        usable = renderer == kGfxRendererVulkan;
    else
        usable = true;
    return usable ? 0 : 1;
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const GpuProgramSource& source, CreateGpuProgramOutput& output)
{
    // The device that executes the commands decides which family fits; this object's own renderer
    // counts only when there is no such device.
    const GfxDevice* executing = GetExecutingGfxDevice();
    const int renderer = executing != nullptr ? executing->GetRenderer() : GetRenderer();
    const int featureLevel = GetGraphicsCaps().d3d11FeatureLevel;
    const GpuProgramFactories& factories = GetGpuProgramFactories();

    if (programType >= kGpuProgramGLFirst && programType <= kGpuProgramGLLast)
    {
        if (IsOpenGLRenderer(renderer) && CapsListOpenGLProgramType(programType))
            return Build(factories.openGL, programType, source, output);
        return nullptr;
    }
    if (programType >= kGpuProgramD3D9VertexFirst && programType <= kGpuProgramD3D9PixelLast)
        return renderer == kGfxRendererD3D9 ? Build(factories.d3d9, programType, source, output) : nullptr;
    if (programType >= kGpuProgramD3D11Level9Vertex && programType <= kGpuProgramD3D11Domain)
    {
        if (renderer == kGfxRendererD3D12)
            return Build(factories.d3d12, programType, source, output);
        // Valid only inside the enclosing range check, which has already ruled out types below 13.
        const bool level9 = programType <= kGpuProgramD3D11Level9Fragment;
        if (renderer == kGfxRendererD3D11)
        {
            // Refuses a mismatch before the factory is asked: type 14 at level 3 and type 15 at
            // level 2 both return null.
            if (level9 ? featureLevel > 2 : featureLevel < 3)
                return nullptr;
            return Build(factories.d3d11, programType, source, output);
        }
        if (renderer == kRendererD3D11Console)
            return Build(factories.d3d11, programType, source, output);
        return nullptr;
    }
    if (programType == kGpuProgramVulkan)
        return renderer == kGfxRendererVulkan ? Build(factories.vulkan, programType, source, output) : nullptr;
    // These types are known but have no program, so they return null without the error below.
    if (programType == kGpuProgramNone || programType == kGpuProgramUnusedFirst || programType == kGpuProgramUnusedLast)
        return nullptr;
    // Reached by numbers outside the known types, such as 0 or 26. CheckGpuProgramType answers 0
    // for them, so loading does not skip them and the problem is logged here.
    ErrorString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
                "asset from an old Nimbo version.");
    return nullptr;
}
