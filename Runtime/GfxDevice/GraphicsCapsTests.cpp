/*
 * Checks the caps record in three stages: the values a fresh GraphicsCaps starts with, the
 * render-path flags PostInitialize derives from them, and the message CheckGPUSupport builds. The
 * first and last work on local records, while the callback test has to use the global one. The GPU
 * check also depends on state outside the record, namely the thread's current device and the
 * active colour space, so those tests install a device, and settings where needed, before calling
 * it. The fixture takes these and the memory query out again after each test.
 */
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// CheckGPUSupport picks its rules by the current device's renderer, so this device only has to
// report the wanted kind.
class RendererTestDevice : public DeviceOnlyTestDevice
{
public:
    explicit RendererTestDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

int s_MemoryMB = 0;
// The memory query is a plain function pointer and cannot capture, so the scripted amount reaches
// it through the static above.
int ScriptedMemoryMB()
{
    return s_MemoryMB;
}

class GraphicsCapsTest : public ::testing::Test
{
protected:
    // The devices and settings are locals of the test bodies and are gone by the time this runs.
    // Clearing the pointers keeps a later test from reaching them.
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        SetPhysicalMemoryMBQuery(nullptr);
        SetPlayerSettingsForTests(nullptr);
    }
};
} // namespace

TEST_F(GraphicsCapsTest, ConstructorGivesTheStatedDefaults)
{
    GraphicsCaps caps;
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.activeTier, 2);
    EXPECT_EQ(caps.vertexChannelMask, 4u);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_EQ(caps.vendorID, 0);
    EXPECT_EQ(caps.npotSupport, 0);
    EXPECT_FALSE(caps.usesOpenGLTextureCoords);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.supportsPrePassLighting);
    EXPECT_TRUE(caps.supportsRenderToCubemap);
    EXPECT_TRUE(caps.supportsRawShadowDepthSampling);
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
    {
        // Formats 7 and 9 are the two that start out supported; the comparison also fails if
        // another one is switched on.
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], format == 7 || format == 9) << format;
        EXPECT_TRUE(caps.supportsRenderTextureFormatAlt[format]) << format;
        EXPECT_EQ(caps.renderTextureFormatTableA[format], -1) << format;
        EXPECT_EQ(caps.renderTextureFormatTableB[format], -1) << format;
    }
    for (bool supported : caps.supportsTextureFormat)
        EXPECT_FALSE(supported);
    // Unnamed defaults that differ from zero.
    EXPECT_EQ(caps.capsWord1 * 100 + caps.capsWord2 * 10 + caps.capsWord3, 148);
    EXPECT_EQ(caps.capsWord4, 64);
    EXPECT_TRUE(caps.capsFlag14 && caps.capsFlag17 && caps.capsFlag21 && caps.capsFlag26 && caps.capsFlag30 &&
                caps.capsFlag33);
    EXPECT_FALSE(caps.capsFlag13 || caps.capsFlag15 || caps.capsFlag29 || caps.capsFlag31);
    EXPECT_EQ(caps.capsWord7, -1);

    // All five strings and one limit are given values, so the checks below show both that
    // ClearStrings empties each string and that it leaves the numbers alone.
    caps.rendererString = "renderer";
    caps.vendorString = "vendor";
    caps.driverVersionString = "1.0";
    caps.fixedVersionString = "GL 1.0";
    caps.driverLibraryString = "lib";
    caps.maxTextureSize = 4096;
    caps.ClearStrings();
    for (const core::string* s : {&caps.rendererString, &caps.vendorString, &caps.driverVersionString,
                                  &caps.fixedVersionString, &caps.driverLibraryString})
        EXPECT_TRUE(s->empty());
    EXPECT_EQ(caps.maxTextureSize, 4096);
}

TEST_F(GraphicsCapsTest, PostInitializeDerivesTheDeferredPathsThenTellsTheCallbacks)
{
    struct Case
    {
        int shaderCaps;
        bool depthFormat;
        int memoryMB;
        int maxMRTs;
        bool prePass;
        bool deferred;
    };
    // The first two rows differ by one megabyte and fix the limit: 449 turns both paths off, 450
    // allows them. A memory of 0 means unknown and does not block. Three render targets instead of
    // four cost only deferred shading, while shader caps of 29 or a missing depth format turn off
    // both paths, however much memory or how many targets there are.
    const Case cases[] = {
        {30, true, 449, 4, false, false}, {30, true, 450, 4, true, true}, {30, true, 0, 4, true, true},
        {30, true, 0, 3, true, false},    {29, true, 0, 4, false, false}, {50, false, 8192, 8, false, false},
    };
    // Installed once for all cases. Since the first two rows differ only in s_MemoryMB and expect
    // different flags, PostInitialize has to ask again on each call and not keep an earlier
    // answer.
    SetPhysicalMemoryMBQuery(&ScriptedMemoryMB);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.shaderCaps << " " << c.depthFormat << " " << c.memoryMB << " " << c.maxMRTs);
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = c.depthFormat;
        caps.maxMRTs = c.maxMRTs;
        s_MemoryMB = c.memoryMB;
        caps.PostInitialize();
        EXPECT_EQ(caps.supportsPrePassLighting, c.prePass);
        EXPECT_EQ(caps.supportsDeferredShading, c.deferred);
    }

    // Without the platform's query the memory is unknown.
    SetPhysicalMemoryMBQuery(nullptr);
    // The callback takes no argument and reads the global record, so this part fills that one and
    // keeps a copy to put back.
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.shaderCaps = 30;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.maxMRTs = 4;
    static int calls;
    static bool sawDeferred;
    // Statics are used because the callback must stay free of captures to convert to a plain
    // function pointer. They outlive the test, so they are reset here in case it runs again in the
    // same process.
    calls = 0;
    sawDeferred = false;
    auto onFilled = []
    {
        ++calls;
        sawDeferred = GetGraphicsCaps().supportsDeferredShading;
    };
    GetEngineEventCallbacks().graphicsCapsFilled.Register(onFilled);
    caps.PostInitialize();
    // The callback list is global too; left registered, the callback would run on later
    // PostInitialize calls in other tests.
    GetEngineEventCallbacks().graphicsCapsFilled.Unregister(static_cast<void (*)()>(onFilled));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sawDeferred) << "the callbacks see the derived flags";
    caps = saved;
}

TEST_F(GraphicsCapsTest, GpuCheckNamesWhatTheDeviceLacks)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level;
        int major, minor;
        int colorSpace;
        bool sRGB;
        const char* expected;
    };
    // The OpenGL ES 3 rows show that glLevel sets the demand: levels 3 and 4 need version 3.1,
    // level 2 needs 3.0. A version of 0.0 at level 2 gives the message without version numbers. In
    // linear colour space (1) a missing sRGB ability is refused, except on the null renderer.
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 5, 3, 1, 0, false,
         "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 5, 3, 2, 0, false, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 0, 0, false,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 3, 3, 1, 0, false, ""},
        {kGfxRendererOpenGLES3x, 4, 2, 0, 0, false,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, 0, false,
         "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 2, 0, 0, false,
         "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES20, 1, 1, 1, 0, false,
         "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES20, 1, 2, 0, 0, false, ""},
        {kGfxRendererOpenGLCore, 12, 4, 5, 1, false,
         "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {kGfxRendererOpenGLCore, 12, 4, 5, 1, true, ""},
        {kGfxRendererNull, 0, 0, 0, 1, false, ""},
        // The linear check comes before the version check.
        {kGfxRendererOpenGLCore, 5, 3, 0, 1, false,
         "Your GPU (Test GPU) or driver doesn't support linear rendering"},
    };
    CorePlayerSettings settings;
    // The settings are installed by pointer, so the colour space assigned inside the loop is the
    // one the check reads.
    SetPlayerSettingsForTests(&settings);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        RendererTestDevice device(c.renderer);
        SetCurrentGfxDeviceForThread(&device);
        settings.m_ActiveColorSpace = c.colorSpace;
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.gles.glLevel = c.level;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        caps.hasSRGBReadWrite = c.sRGB;
        // Wrapped in std::string so that the text is compared, not two character pointers.
        EXPECT_EQ(std::string(caps.CheckGPUSupport().c_str()), c.expected);
    }
}

TEST_F(GraphicsCapsTest, GpuCheckOfDirect3D9ReadsTheAdapterValuesInOrder)
{
    // Holds the source-colour bit alone; the destination bit belongs to the separate dest word.
    const uint32_t kBlendBoth = kD3D9BlendCapsSrcColor;
    struct Case
    {
        uint32_t vs, ps;
        bool renderTexture;
        uint32_t src, dest, stencil;
        const char* expected;
    };
    const char* shaderModel =
        "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Old GPU)\r\nonly supports "
        "Shader Model 1.4";
    // The quoted number is the pixel shader version: vertex shader 1.1 with pixel shader 3.0 reads
    // as 3.0.
    const char* oldVertexShaders =
        "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Old GPU)\r\nonly "
        "supports Shader Model 3.0";
    const char* renderToTexture =
        "Render-to-texture GPU support is required.\r\nYour GPU (Old GPU)\r\nseems to not "
        "support it";
    const char* twoSided =
        "Two-sided stencil buffer support is required.\r\nYour GPU (Old GPU)\r\nseems to not "
        "support it";
    const char* blend =
        "Blend operation SrcColor and DstColor support is required.\r\nYour GPU (Old GPU)\r\nseems "
        "to not support it";
    // Several rows lack more than one ability to fix the order of the checks. With vertex shader
    // 1.1 and no render textures, the shader is named; with render textures, blending and stencil
    // all missing, render-to-texture is named; with blending and stencil missing, blending is.
    // Only the low 16 bits of a version count, so 0xFFFF0104 is 1.4. The extra 0x2 in the last row
    // shows that blend bits are tested by mask, not by equality.
    const Case cases[] = {
        {0xFFFE0300, 0xFFFF0104, true, kBlendBoth, kD3D9BlendCapsDestColor, kD3D9StencilCapsTwoSided,
         shaderModel},
        {0xFFFE0101, 0xFFFF0300, false, kBlendBoth, kD3D9BlendCapsDestColor, 0, oldVertexShaders},
        {0, 0xFFFF0200, false, 0, 0, 0, renderToTexture}, // no vertex shaders: software vertex processing
        {0xFFFE0200, 0xFFFF0200, true, kBlendBoth, kD3D9BlendCapsDestColor, 0, twoSided},
        {0xFFFE0200, 0xFFFF0200, true, kBlendBoth, 0, kD3D9StencilCapsTwoSided, blend},
        {0xFFFE0200, 0xFFFF0200, true, 0, kD3D9BlendCapsDestColor, 0, blend},
        {0xFFFE0300, 0xFFFF0300, true, kBlendBoth | 0x2, kD3D9BlendCapsDestColor, kD3D9StencilCapsTwoSided,
         ""},
    };
    RendererTestDevice device(kGfxRendererD3D9);
    SetCurrentGfxDeviceForThread(&device);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        GraphicsCaps caps;
        caps.rendererString = "Old GPU";
        caps.d3d9.vertexShaderVersion = c.vs;
        caps.d3d9.pixelShaderVersion = c.ps;
        caps.d3d9.srcBlendCaps = c.src;
        caps.d3d9.destBlendCaps = c.dest;
        caps.d3d9.stencilCaps = c.stencil;
        // Render-to-texture support is judged by this one format, so each case sets it explicitly
        // over the default.
        caps.supportsRenderTextureFormat[kRTFormatRGBA8] = c.renderTexture;
        EXPECT_EQ(std::string(caps.CheckGPUSupport().c_str()), c.expected);
    }
}
