#pragma once
// What the OpenGL device tests share: the device made as the player's device selection makes it (on
// llvmpipe when LIBGL_ALWAYS_SOFTWARE is set), and GLSL programs built and made current on it.
#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The command line keeps the pointers, so the caller keeps the vector alive.
inline GfxDeviceGLES* CreateTestDeviceGLES(std::vector<const char*>& arguments,
                                           int renderer = kGfxRendererOpenGLCore)
{
    SetupCommandLine(static_cast<int>(arguments.size()), arguments.data());
    ParseGfxDeviceOptions();
    ResetGLContextTablesForTests();
    ResetGfxDeviceFactories();
    InstallGfxDeviceGLES();
    testing::internal::CaptureStdout();
    auto* device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(renderer, false));
    testing::internal::GetCapturedStdout();
    return device;
}

// The player's device client (`flags` as for CreateGfxDeviceClient) in front of the OpenGL device,
// made the main device; null when it could not be made.
inline GfxDevice* CreateTestClientGLES(uint32_t flags)
{
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    ResetGLContextTablesForTests();
    ResetGfxDeviceFactories();
    InstallGfxDeviceGLES();
    testing::internal::CaptureStdout();
    GfxDevice* client = CreateGfxDeviceClient(kGfxRendererOpenGLCore, flags);
    testing::internal::GetCapturedStdout();
    if (client != nullptr)
        SetMainGfxDevice(client);
    return client;
}

// Ends what CreateTestClientGLES began (also when it made nothing).
inline void DestroyTestClientGLES()
{
    testing::internal::CaptureStdout();
    DestroyMainGfxDevice();
    testing::internal::GetCapturedStdout();
    ResetGfxDeviceFactories();
    SetGfxThreadingMode(0);
}

// A GLSL program of one text through the device; the build's console output goes to `console`.
inline GpuProgram* BuildTestProgramGLES(GfxDevice& device, const char* text, GpuProgramParamsHolder& holder,
                                        std::string* console = nullptr)
{
    CreateGpuProgramOutput output;
    output.holder = &holder;
    const std::string source(text);
    testing::internal::CaptureStdout();
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramGLFirst + 2,
                                                  GpuProgramSource(source.data(), source.size()), output);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (console != nullptr)
        *console = printed;
    return program;
}

// The current colour target read back as RGBA32 through the device's read-back.
inline std::vector<uint8_t> ReadTargetRGBA32GLES(GfxDevice& device, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
    return pixels;
}

// The parameter buffer of a program without values, textures or buffers.
inline const uint32_t kEmptyParameterBufferGLES[] = {0xFFFF, 0, 0xFFFFFFFF};

inline void UseTestProgramGLES(GfxDevice& device, GpuProgram* program, GpuProgramParamsHolder& holder)
{
    GpuProgram* programs[6] = {nullptr, program};
    const GpuProgramParams* params[6] = {nullptr, &holder.GetParams()};
    const uint8_t* buffers[6] = {nullptr, reinterpret_cast<const uint8_t*>(kEmptyParameterBufferGLES)};
    device.SetShadersThreadable(programs, params, buffers);
}

// One OpenGL device per test, inside a frame; the programs and buffers a test lists go with it, and
// the capability record and the built-in names are as they were afterwards.
class GfxDeviceGLESFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_OwnNames = GetBuiltinShaderParamNames() == nullptr;
        InitBuiltinShaderParamNames();
        m_SavedCaps = GetGraphicsCaps();
        m_Device = CreateTestDeviceGLES(m_Arguments, m_Renderer);
        ASSERT_NE(m_Device, nullptr);
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (GpuProgram* program : m_Programs)
                m_Device->DestroyGpuProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            m_Device->EndFrame();
            NIMBO_DELETE(m_Device, kMemGfxDevice);
        }
        ResetGfxDeviceFactories();
        GetGraphicsCaps() = m_SavedCaps;
        if (m_OwnNames)
            CleanupBuiltinShaderParamNames();
    }

    std::vector<const char*> m_Arguments = {"player"};
    int m_Renderer = kGfxRendererOpenGLCore;
    GraphicsCaps m_SavedCaps;
    bool m_OwnNames = false;
    GfxDeviceGLES* m_Device = nullptr;
    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};

// Level `mip` of the device's GL texture of `texture` as RGBA32, read from the driver itself, so
// what the device holds is seen without going through the engine's own read-back.
inline std::vector<uint8_t> ReadTextureRGBA32GLES(GfxDeviceGLES& device, TextureID texture, int width, int height,
                                                  int mip = 0)
{
    using GetTextureImage = void (*)(unsigned, int, unsigned, unsigned, int, void*);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    const auto name = static_cast<unsigned>(reinterpret_cast<uintptr_t>(device.GetNativeTexturePointer(texture)));
    EXPECT_NE(name, 0u);
    const auto get = reinterpret_cast<GetTextureImage>(host::GetGLHost().GetProcAddress("glGetTextureImage", false));
    if (name != 0 && get != nullptr)
        get(name, mip, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, static_cast<int>(pixels.size()),
            pixels.data());
    return pixels;
}

// A GL entry point straight from the driver, past the device's call layer.
template <typename Fn>
Fn* Driver(const char* name)
{
    return reinterpret_cast<Fn*>(host::GetGLHost().GetProcAddress(name, false));
}

// The integer arguments of the index-th recorded call of a function; empty when there is none.
inline std::vector<int64_t> Args(const CountingGLES& counting, const char* function, size_t index = 0)
{
    const std::vector<CountingGLES::Call> calls = counting.CallsOf(function);
    return index < calls.size() ? calls[index].arguments : std::vector<int64_t>{};
}
