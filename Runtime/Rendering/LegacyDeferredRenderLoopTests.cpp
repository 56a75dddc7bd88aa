// The legacy deferred (light pre-pass) path through the render-loop entry on the recording
// device: the normals-specular base pass with its stencil marks, the light buffer (or the small
// stand-in when no light is drawn, or the white and black textures without the lighting
// material), the final pass, the objects handed to the forward loop, and a target the pool cannot
// make.
#include "Runtime/Rendering/LegacyDeferredRenderLoop.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredLoopTestSupport.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma operator runs the six registrar calls while statics are initialised, before gtest
// starts a test, and yields the final true. The constant exists to give those calls a place to
// run; SetUp asserts it before it builds the shader world.
const bool s_PrePassLoopClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses),
     true);

// One node draw: the node, the stencil reference it drew with, the bound colour target's name
// ("" for the back buffer).
struct PrePassDraw
{
    // Index in the frame's node queue; nodes count from 0 in the order a test adds them.
    int node;
    // The reference most recently set on the device when the node was drawn, not a property of the
    // node itself.
    int stencilRef;
    std::string target;
};

// One clear: the bound colour target's name, its size, the flags and the colour.
struct PrePassClear
{
    // Empty when no render texture was bound; width and height are then 0.
    std::string target;
    int width;
    int height;
    uint32_t flags;
    ColorRGBAf color;
};

// Adds to the recording device what its call log does not give these tests directly: the stencil
// reference in force, the target bound at each clear, and a way to make one chosen colour surface
// fail. Each override still forwards to the base, except for the surface that is meant to fail.
class PrePassDevice : public MatrixRecordingDevice
{
public:
    explicit PrePassDevice(GfxDeviceRenderer renderer, const GraphicsCaps& caps)
        : MatrixRecordingDevice(renderer, caps)
    {
    }
    bool IsValidState() override { return true; }
    // The reference is kept because the node draw callback is not passed it and has to read it
    // back from here.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        MatrixRecordingDevice::SetStencilState(state, stencilRef);
        lastStencilRef = stencilRef;
    }
    // A clear call does not say which target it hits, so the active colour target is looked up at
    // that moment. Its name is copied into a string, so the record outlives the texture.
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        MatrixRecordingDevice::Clear(flags, color, depth, stencil);
        const RenderTexture* active = RenderTexture::GetActive(0);
        clears.push_back({active != nullptr ? active->GetName() : "",
                          active != nullptr ? active->GetWidth() : 0,
                          active != nullptr ? active->GetHeight() : 0, flags, color});
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override
    {
        // Surfaces count from 1 because the counter is raised before the comparison, and the
        // default of -1 never matches. The match is exact: with failColorSurface = 2 the first
        // surface is made, the second comes back as an empty handle, and the third is made again.
        if (++colorSurfaces == failColorSurface)
            return RenderSurfaceHandle();
        return MatrixRecordingDevice::CreateRenderColorSurface(texture, width, height, samples, depth,
                                                               dimension, format, createFlags);
    }
    std::vector<PrePassClear> clears;
    // Stays -1 until a stencil state is first set. Render does not reset it, so a second frame
    // starts with the last value of the first.
    int lastStencilRef = -1;
    int colorSurfaces = 0;
    int failColorSurface = -1; // the number of the colour surface that fails to come
};

// The draw callback is a free function with no user pointer, so it reaches the device through
// this. The fixture's m_Device owns the object; SetUp sets the pointer and TearDown clears it.
PrePassDevice* s_PrePassDevice = nullptr;
// Emptied at the start of each Render, so it holds the draws of the latest frame only.
std::vector<PrePassDraw> s_PrePassDraws;

// Stands in for a node's real drawing: it issues nothing and notes the stencil reference and
// colour target in force when the loop calls it. The order of the entries is therefore the order
// of the passes. s_PrePassDevice must be set.
void RecordPrePassDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    s_PrePassDraws.push_back(
        {nodeIndex, s_PrePassDevice->lastStencilRef, active != nullptr ? active->GetName() : ""});
}

// Marks each render texture format as supported, so the target failures the tests look for come
// from the failures they inject and not from a missing format.
GraphicsCaps PrePassCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.hasDepthTexture = true;
    caps.hasNativeDepthTexture = true;
    caps.maxMRTs = 8;
    caps.shaderCaps = 30;
    return caps;
}

// Drives whole frames through the render-loop entry. A test adds nodes and perhaps lights, calls
// Render, then reads the recorded draws, the clears, the loop's built-in texture slots and the
// global textures. Tests that render twice call ReleaseFrame in between, after their checks.
class LegacyDeferredLoopTest : public DeferredLoopTestBase<PrePassDevice>
{
protected:
    // The device is made current before the settings, camera and test shaders are set up. The
    // lighting shader goes into the settings before the cached materials are released, so the next
    // frame builds its material from this shader and not from one left by an earlier test.
    void SetUp() override
    {
        ASSERT_TRUE(s_PrePassLoopClassesAdded);
        SetUpShaderWorld();
        m_Device = std::make_unique<PrePassDevice>(kGfxRendererNull, PrePassCaps());
        s_PrePassDevice = m_Device.get();
        SetCurrentGfxDeviceForThread(m_Device.get());
        SetUpGraphicsSettings();
        // Two passes, as the legacy lighting material needs: one for an LDR and one for an HDR
        // light buffer.
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader =
            MakeShader("Hidden/TestPrePassLighting", {{"LDR", nullptr}, {"HDR", nullptr}});
        ReleasePrePassMaterials();
        ReleaseDeferredShadingMaterials();
        SetUpCamera(Camera::kRenderPathPrePass);
        // The forward pass matters too: when the normals target cannot be made, objects with this
        // shader are drawn through the forward loop instead.
        m_PrePass = MakeShader(
            "Test/PrePass", {{"Base", "PrepassBase"}, {"Final", "PrepassFinal"}, {"Forward", "ForwardBase"}});
        m_ForwardOnly = MakeShader("Test/ForwardOnly", {{"Forward", "ForwardBase"}});
    }
    // Undoes SetUp from the frame outwards: the cached materials go before the world that holds
    // their shaders, and the device pointer is cleared last.
    void TearDown() override
    {
        TearDownFrame();
        ReleasePrePassMaterials();
        ReleaseDeferredShadingMaterials();
        TearDownWorld();
        s_PrePassDevice = nullptr;
    }
    // Each draw of the node adds one entry to s_PrePassDraws, so an object that gets both a base
    // and a final pass shows up twice.
    RenderNode& AddNode(Shader* shader, float z = 5.0f)
    {
        return AddLoopNode(shader, z, 2000, &RecordPrePassDraw);
    }
    // An HDR target for the camera (the back buffer is never HDR).
    void UseHDRTarget()
    {
        // Same 64 by 32 size as the camera's normal output, so the light buffer size expected by
        // the tests holds for both LDR and HDR.
        TempBufferDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.depthFormat = kDepthFormat24;
        desc.colorFormat = kRTFormatRGBAHalf;
        RenderTexture* target = GetTempBufferManager()->GetTempBuffer(desc);
        ASSERT_NE(target, nullptr);
        target->SetName("Camera HDR");
        m_Camera->SetHDR(true);
        m_Camera->SetCurrentRenderTexture(target);
        ASSERT_TRUE(m_Camera->IsHDRInUse());
    }
    // Tests that switched to HDR call this last, so the camera no longer refers to the pooled
    // target when the fixture is torn down.
    void UseLDR()
    {
        m_Camera->SetHDR(false);
        m_Camera->SetCurrentRenderTexture(nullptr);
    }
    // A directional light that is not the main light: drawn as one quad.
    void AddDirectionalLight()
    {
        auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        data->type = kLightDirectional;
        VisibleLight light;
        light.light = data;
        light.type = kLightDirectional;
        light.cullingMask = ~0u;
        light.visibleOnScreen = true;
        // The rectangle is in 0 to 1 screen units and covers the whole view.
        light.screenRects[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        m_Results.visibleLights.lights.push_back(light);
        m_Results.visibleLights.directionalCount = 1;
    }
    // The records are emptied after the context is created and just before the loop runs, so a
    // test sees that one frame alone. The device's surface counter and last stencil reference
    // carry on across frames.
    void Render()
    {
        m_Loop = &m_Camera->GetRenderLoop();
        RenderLoopContext::Create(*m_Camera, *m_Shared, *m_Loop);
        m_Results.parameters.renderPath = Camera::kRenderPathPrePass;
        m_Device->ClearCalls();
        m_Device->clears.clear();
        s_PrePassDraws.clear();
        DoRenderLoop(*m_Loop, Camera::kRenderPathPrePass, m_Results, nullptr, false);
    }
    // Finds the first clear of the named target, or null if it was not cleared. The pointer refers
    // into the device's vector, so it is good only until the next Render empties it.
    const PrePassClear* ClearOf(const char* target) const
    {
        for (const PrePassClear& clear : m_Device->clears)
            if (clear.target == target)
                return &clear;
        return nullptr;
    }
    // Needs an earlier Render, which sets m_Loop. Call it after the checks: it hands back the
    // textures they read, then unbinds the active target so the next frame does not start on a
    // released one.
    void ReleaseFrame()
    {
        m_Loop->ReleaseRenderTextures();
        RenderTexture::SetActive(nullptr);
    }

    Shader* m_PrePass = nullptr;
    Shader* m_ForwardOnly = nullptr;
};

TEST_F(LegacyDeferredLoopTest, WithoutAVisibleLightTheFinalPassReadsASmallFakeLightBufferOfTheNeutralValue)
{
    AddNode(m_PrePass);
    AddEventBuffers({4, 5, 6, 7, 8, 9});
    // LDR runs first because the HDR target, once set, stays on the camera until UseLDR.
    for (bool hdr : {false, true})
    {
        if (hdr)
            UseHDRTarget();
        Render();
        RenderTexture* fake = m_Loop->GetBuiltinTexture(kBuiltinSlotLightBuffer);
        ASSERT_NE(fake, nullptr) << hdr;
        EXPECT_STREQ(fake->GetName(), "Fake Light Buffer");
        EXPECT_EQ(fake->GetWidth(), 16);
        EXPECT_EQ(fake->GetHeight(), 16);
        EXPECT_EQ(GlobalTexture("_LightBuffer"), fake);
        const PrePassClear* clear = ClearOf("Fake Light Buffer");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->flags, uint32_t(kGfxClearColor));
        // What "no light" reads as depends on the mode: 1 in all four channels for LDR, 0 for HDR.
        // Swapping them would light or darken objects that no light reaches.
        const float value = hdr ? 0.0f : 1.0f;
        EXPECT_EQ((std::vector<float>{clear->color.r, clear->color.g, clear->color.b, clear->color.a}),
                  std::vector<float>(4, value))
            << hdr;
        // The base pass, the (empty) lights and the final pass, in order.
        EXPECT_EQ(PluginEvents(), (std::vector<std::string>{"4", "5", "6", "7", "8", "9"}));
        ReleaseFrame();
    }
    UseLDR();
}

TEST_F(LegacyDeferredLoopTest, WithoutTheLegacyLightingMaterialTheFinalPassReadsTheWhiteOrBlackTexture)
{
    // SetUp has already released the cached material, so clearing the shader here is enough for
    // the frame to find none.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader = PPtr<Shader>();
    AddNode(m_PrePass);
    // A light is present, so the missing light buffer is due to the missing material and not to an
    // empty light list.
    AddDirectionalLight();
    for (bool hdr : {false, true})
    {
        if (hdr)
            UseHDRTarget();
        Render();
        EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinSlotLightBuffer), nullptr) << hdr;
        EXPECT_EQ(GlobalTexture("_LightBuffer"),
                  hdr ? static_cast<Texture*>(GetBlackTexture()) : static_cast<Texture*>(GetWhiteTexture()));
        // The object still gets its base and final draws.
        ASSERT_EQ(s_PrePassDraws.size(), 2u) << hdr;
        EXPECT_EQ(s_PrePassDraws[0].target, "Deferred NormalsSpec");
        ReleaseFrame();
    }
    UseLDR();
}

TEST_F(LegacyDeferredLoopTest, AVisibleLightIsDrawnIntoALightBufferOfTheCameraSizeClearedToTheNeutralValue)
{
    AddNode(m_PrePass);
    AddDirectionalLight();
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        if (hdr)
            UseHDRTarget();
        Render();
        RenderTexture* buffer = m_Loop->GetBuiltinTexture(kBuiltinSlotLightBuffer);
        ASSERT_NE(buffer, nullptr);
        EXPECT_STREQ(buffer->GetName(), "Light Buffer");
        EXPECT_EQ(buffer->GetWidth(), 64);
        EXPECT_EQ(buffer->GetHeight(), 32);
        // The HDR buffer takes the device's default HDR format, which is not read from the camera
        // target's own format.
        EXPECT_EQ(buffer->GetColorFormat(), hdr ? m_Device->GetDefaultHDRRTFormat() : kRTFormatRGBA8);
        EXPECT_EQ(GlobalTexture("_LightBuffer"), buffer);
        const PrePassClear* clear = ClearOf("Light Buffer");
        ASSERT_NE(clear, nullptr);
        const float value = hdr ? 0.0f : 1.0f;
        EXPECT_EQ((std::vector<float>{clear->color.r, clear->color.g, clear->color.b, clear->color.a}),
                  std::vector<float>(4, value));
        EXPECT_EQ(ClearOf("Fake Light Buffer"), nullptr);
        // The normals target stays in its slot and is published to the lights.
        RenderTexture* normals = m_Loop->GetBuiltinTexture(kBuiltinSlotPrePassNormalsSpec);
        ASSERT_NE(normals, nullptr);
        EXPECT_STREQ(normals->GetName(), "Deferred NormalsSpec");
        EXPECT_EQ(GlobalTexture("_CameraNormalsTexture"), normals);
        // The directional light: one quad into the light buffer.
        EXPECT_GE(m_Device->CountOf("ImmediateEnd"), 1u);
        ReleaseFrame();
    }
    UseLDR();
}

TEST_F(LegacyDeferredLoopTest, ALightBufferThePoolCannotMakeIsLoggedOnceAndTheStandInTakesItsPlace)
{
    AddNode(m_PrePass);
    AddDirectionalLight();
    // The second light shows that the failure is reported once for the frame: a new attempt for
    // each light would log twice.
    AddDirectionalLight();
    // The normals target is the first colour surface made, the light buffer the second.
    m_Device->failColorSurface = 2;
    // Keeps the expected error out of the test output. The captured text is dropped because the
    // checks read the LogCapture.
    testing::internal::CaptureStdout();
    LogCapture log;
    Render();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.CountContaining("Failed to create RenderTexture with format 0"), 1u);
    RenderTexture* lightBuffer = m_Loop->GetBuiltinTexture(kBuiltinSlotLightBuffer);
    ASSERT_NE(lightBuffer, nullptr);
    EXPECT_STREQ(lightBuffer->GetName(), "Fake Light Buffer");
    // The frame goes on: the base and final draws.
    ASSERT_EQ(s_PrePassDraws.size(), 2u);
    // The final pass still goes to the back buffer, whose recorded name is empty.
    EXPECT_EQ(s_PrePassDraws[1].target, "");
}

TEST_F(LegacyDeferredLoopTest, ObjectsWithoutAPrePassSubShaderAreDrawnByTheForwardLoop)
{
    // Splits the two pre-pass nodes: the one at 6 lies within the distance of 50, the one at 500
    // beyond it.
    m_Results.shadowCullData->shadowDistance = 50.0f;
    // Added first and nearest, so it is node 0; being drawn last then shows that it went through
    // the forward list and was not merely sorted there.
    AddNode(m_ForwardOnly, 5.0f);
    AddNode(m_PrePass, 6.0f);
    RenderNode& far = AddNode(m_PrePass, 500.0f);
    (void)far;
    Render();
    std::vector<std::pair<int, std::string>> drawn;
    for (const PrePassDraw& draw : s_PrePassDraws)
        drawn.push_back({draw.node, draw.target});
    // Base pass (near first), final pass into the camera target, then the forward leftover.
    EXPECT_EQ(drawn,
              (std::vector<std::pair<int, std::string>>{
                  {1, "Deferred NormalsSpec"}, {2, "Deferred NormalsSpec"}, {1, ""}, {2, ""}, {0, ""}}));
    // The base pass marks the stencil as the G-buffer does: 0x80, 0x40 unlit, 0x20 beyond.
    ASSERT_GE(s_PrePassDraws.size(), 2u);
    // Node 1, at 6, gets 0x80 + 0x40 = 0xC0. Node 2, at 500, is past the shadow distance and also
    // gets 0x20, which makes 0xE0.
    EXPECT_EQ(s_PrePassDraws[0].stencilRef, 0xC0);
    EXPECT_EQ(s_PrePassDraws[1].stencilRef, 0xE0);
}

TEST_F(LegacyDeferredLoopTest, AFailedNormalsTargetIsLoggedAndTheObjectsAreDrawnForward)
{
    AddNode(m_PrePass);
    // Fails the base device's surface creation by name, unlike failColorSurface, which picks out a
    // single surface by its number.
    m_Device->FailOperation("CreateRenderColorSurface");
    testing::internal::CaptureStdout();
    LogCapture log;
    Render();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Contains("Failed to create RenderTexture with format 0"));
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinSlotPrePassNormalsSpec), nullptr);
    // One draw and not two: without a normals target neither the base nor the final pass runs, and
    // the forward loop draws the object once to the back buffer.
    ASSERT_EQ(s_PrePassDraws.size(), 1u);
    EXPECT_EQ(s_PrePassDraws[0].target, "");
}

TEST(PrePassObjectOrder, AtEqualDeferredKeysTheLargerSubOrderComesFirst)
{
    std::vector<RenderNode> nodes(2);
    for (RenderNode& node : nodes)
    {
        // Zeroed nodes with the same default sorting key tie on the deferred keys, which leaves
        // the sub-order to decide.
        std::memset(static_cast<void*>(&node), 0, sizeof node);
        node.rendererData.sortingKey = kDefaultSortingKey;
    }
    RenderObjectData a{}, b{};
    a.nodeIndex = 0;
    b.nodeIndex = 1;
    // A full tie gives 0, so neither object is put ahead of the other.
    EXPECT_EQ(ComparePrePassObjects(a, b, nodes.data(), false), 0);
    nodes[0].subOrder = 1;
    // Compared as signed numbers, 1 would beat -1 and a would come first. As unsigned 16-bit
    // values it is 1 against 65535, so b comes first and the result is 1.
    nodes[1].subOrder = -1; // 0xFFFF unsigned: larger
    EXPECT_EQ(ComparePrePassObjects(a, b, nodes.data(), false), 1);
    // The deferred keys decide first.
    a.distance = -1.0f;
    // The sub-orders still favour b, yet a at -1 sorts ahead of b at -9, so the result turns to
    // -1: the sub-order counts only when the deferred keys are equal.
    b.distance = -9.0f;
    EXPECT_EQ(ComparePrePassObjects(a, b, nodes.data(), false), -1);
}
} // namespace
