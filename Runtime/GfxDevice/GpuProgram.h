#pragma once
// GpuProgram: the base of every device's compiled programs, one program per shader stage. A
// device derives its program classes from it, sets the stage and marks a program it failed to
// build as not supported; the program is applied by the device that made it, on the thread
// that executes that device's commands, and destroyed through GfxDevice::DestroyGpuProgram.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GpuProgramParamsHolder;

// The serialized program types of a sub-program ("m_GpuProgramType").
enum GpuProgramType
{
    kGpuProgramNone = 1,
    kGpuProgramGLFirst = 2,
    kGpuProgramGLLast = 8,
    kGpuProgramD3D9VertexFirst = 9,
    kGpuProgramD3D9VertexLast = 10,
    kGpuProgramD3D9PixelFirst = 11,
    kGpuProgramD3D9PixelLast = 12,
    kGpuProgramD3D11Level9Vertex = 13,
    kGpuProgramD3D11Level9Fragment = 14,
    kGpuProgramD3D11VertexFirst = 15,
    kGpuProgramD3D11VertexLast = 16,
    kGpuProgramD3D11FragmentFirst = 17,
    kGpuProgramD3D11FragmentLast = 18,
    kGpuProgramD3D11GeometryFirst = 19,
    kGpuProgramD3D11GeometryLast = 20,
    kGpuProgramD3D11Hull = 21,
    kGpuProgramD3D11Domain = 22,
    kGpuProgramUnusedFirst = 23,
    kGpuProgramUnusedLast = 24,
    kGpuProgramVulkan = 25,
};

// The compiled code handed to creation. The bytes stay the caller's: a device copies what it
// keeps, and the device client copies them before a program request crosses threads.
struct GpuProgramSource
{
    const void* data = nullptr;
    size_t size = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;

    GpuProgramSource() = default;
    GpuProgramSource(const void* bytes, size_t byteCount) : data(bytes), size(byteCount) {}
    explicit GpuProgramSource(const core::string& text) : data(text.c_str()), size(text.size()) {}
};

// What creation hands back besides the program: the sub-program's parameter holder, which the
// device fills when it reflects the program's parameters (null when nobody asks).
struct CreateGpuProgramOutput
{
    GpuProgramParamsHolder* holder = nullptr;
};

class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    virtual bool IsSupported() const { return !m_NotSupported; }
    // Binds the program with the values of a parameter buffer written for params.
    virtual void ApplyGpuProgram(const GpuProgramParams& params, const uint8_t* buffer) = 0;

    int GetStage() const { return m_Stage; }
    // A device that could not build the program still hands it out, so the shader code sees
    // the variant and skips it.
    void SetNotSupported() { m_NotSupported = true; }

protected:
    int32_t m_Stage = -1; // a ShaderType once a device class sets it
    bool m_NotSupported = false;
    uint8_t m_Reserved = 0;
    int32_t m_DeviceWord = 1;                                 // device use
    int32_t m_Bindings[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // device use
};

// The per-variant object that goes with a device program (the shader code's sub-program derives
// from it). GfxDevice::DestroyGpuProgramData destroys it through this destructor and frees it.
struct GpuProgramData
{
    virtual ~GpuProgramData() = default;
};

// 0 when the current device can use programs of that type, 1 when it cannot (sub-program
// loading skips those variants). Types nobody knows answer 0: creation reports them.
int CheckGpuProgramType(int programType);

// The device classes of each program family. The base CreateGpuProgram asks these; a family
// whose device is not built answers null.
using GpuProgramFactory = GpuProgram* (*)(int programType, const GpuProgramSource& source,
                                          CreateGpuProgramOutput& output);
struct GpuProgramFactories
{
    GpuProgramFactory openGL = nullptr;
    GpuProgramFactory d3d9 = nullptr;
    GpuProgramFactory d3d11 = nullptr;
    GpuProgramFactory d3d12 = nullptr;
    GpuProgramFactory vulkan = nullptr;
};
GpuProgramFactories& GetGpuProgramFactories();
