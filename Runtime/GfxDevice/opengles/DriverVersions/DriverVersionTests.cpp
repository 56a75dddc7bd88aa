// A real driver limited to a lower version: the master falls back to the best level it gives,
// the capability record follows the version, and the context reset stays within it. Each build
// of this file runs in its own executable whose environment sets the override before the
// driver loads.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DriverVersionTest, MasterFallsBackToTheLevelTheDriverGives)
{
    static const char* arguments[] = {"player"}; // the command line keeps the pointers
    SetupCommandLine(1, arguments);
    ResetGLContextTablesForTests();
    ASSERT_EQ(CreateMasterGraphicsContext(DRIVER_REQUESTED_LEVEL), DRIVER_EXPECTED_LEVEL);
    ApiGLES api;
    api.Init(GetMasterGraphicsContext()->identifier, DRIVER_EXPECTED_LEVEL);
    const std::string version = api.GetString(2);
    EXPECT_EQ(version.rfind(DRIVER_EXPECTED_VERSION, 0), 0u) << version;

    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.gles.glLevel, DRIVER_EXPECTED_LEVEL);
    EXPECT_EQ(caps.shaderCaps, DRIVER_EXPECTED_SHADER_CAPS);
    const std::vector<int> kinds(caps.gpuProgramKinds, caps.gpuProgramKinds + caps.gpuProgramKindCount);
    const std::vector<int> expectedKinds{DRIVER_EXPECTED_KINDS};
    EXPECT_EQ(kinds, expectedKinds);
#if DRIVER_EXPECTED_LEVEL == 8
    EXPECT_TRUE(caps.supportsInstancing);
#elif DRIVER_EXPECTED_LEVEL == 5
    EXPECT_EQ(caps.gles.textureSwizzleMode, 1);
    EXPECT_TRUE(caps.gles.hasUniformBuffer);
    EXPECT_FALSE(caps.supportsInstancing);
#elif DRIVER_EXPECTED_LEVEL == 1
    EXPECT_EQ(caps.gles.glMajorVersion, 2);
    EXPECT_EQ(caps.gles.glMinorVersion, 0);
    EXPECT_TRUE(caps.isGLES20);
    EXPECT_EQ(caps.gles.glesVersion, 2);
#endif
    EXPECT_TRUE(CheckGLError("driver version", "", 0));

    // The context reset asks only for what this version has.
    const VertexArrayHandleGLES vertexArray =
        caps.gles.hasVertexArrayObject ? api.GenVertexArray() : VertexArrayHandleGLES{};
    api.ResetState(kWindowFramebufferGLES, vertexArray);
    EXPECT_TRUE(CheckGLError("reset", "", 0));
    SetApiGLES(nullptr);
    DestroyMasterGraphicsContext();
}

#if DRIVER_REQUESTED_LEVEL == 12
// The device made for OpenGL core keeps its renderer type and names the level it reached.
TEST(DriverVersionTest, CoreDeviceEndsAtTheDriversLevel)
{
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    ResetGLContextTablesForTests();
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLCore);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(device->GetDeviceLevel(), DRIVER_EXPECTED_LEVEL);
    const std::string level = "Context level " + GetGLDeviceLevelName(DRIVER_EXPECTED_LEVEL) + " ;";
    EXPECT_NE(console.find(level), std::string::npos) << console;
    EXPECT_TRUE(CheckGLError("device", "", 0));
    NIMBO_DELETE(device, kMemGfxDevice);
    EXPECT_FALSE(HasMasterGraphicsContext());
}
#endif
