// The deferred shading path through the render-loop entry on the recording device: the G-buffer
// it creates, binds, clears and publishes, the camera events around its stages, the stencil marks
// each object's G-buffer draws get, the objects it hands to the forward loop (and the whole opaque
// list without the deferred material), the depth resolve of the GL core device, the G-buffer order
// and how the list splits into render jobs.
#include "Runtime/Rendering/DeferredShadingLoop.h"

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
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <list>
#include <string>
#include <vector>

namespace
{
// The registrars run as a side effect of initialising this constant, so the class lists are filled
// before a fixture builds its world. SetUp reads the constant.
const bool s_DeferredLoopClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// One node draw: the node, the stencil reference it drew with, and the bound colour targets'
// names ("" for the back buffer).
struct DeferredDraw
{
    // Nodes are numbered in the order a test adds them, so this doubles as an index into a test's
    // case table.
    int node;
    // Taken from the device when the draw runs; -1 means no stencil state had been set on that
    // device yet.
    int stencilRef;
    // Holds four entries, one per colour slot, even when fewer targets are bound.
    std::vector<std::string> targets;
};

// Keeps the arguments the tests check on top of the inherited call log. Apart from the job call,
// the recording overrides forward to the recording base, so the log stays complete for CountOf,
// CallsOf and Calls.
class GBufferDevice : public MatrixRecordingDevice
{
public:
    explicit GBufferDevice(GfxDeviceRenderer renderer, const GraphicsCaps& caps)
        : MatrixRecordingDevice(renderer, caps)
    {
    }
    bool IsValidState() override { return true; }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        stencilDescs.push_back(desc);
        return MatrixRecordingDevice::CreateStencilState(desc);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        MatrixRecordingDevice::SetStencilState(state, stencilRef);
        lastStencilRef = stencilRef;
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        MatrixRecordingDevice::SetRenderTargets(setup);
        boundColorCounts.push_back(setup.colorCount);
    }
    void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData** jobs, void* userData,
                           const JobGroupFence& dependency) override
    {
        jobCounts.push_back(count);
        // Names the GfxDevice version outright, so no override in the recording bases runs in
        // between. The draw callbacks append to one unlocked vector whose order the tests compare,
        // so they must run one at a time.
        GfxDevice::ExecuteRenderJobs(count, function, jobs, userData, dependency);
    }
    // These lists grow for as long as the device lives. Render empties the inherited call log but
    // not these, so a test that renders repeatedly and reads the first job count clears that list
    // itself.
    std::vector<StencilStateDesc> stencilDescs;
    std::vector<int> boundColorCounts;
    std::vector<int> jobCounts;
    int lastStencilRef = -1;
};

// The draw callback is a plain function with no user data, so it reaches the device through this
// pointer. It does not own the device; UseDevice points it at each new one.
GBufferDevice* s_GBufferDevice = nullptr;
std::vector<DeferredDraw> s_DeferredDraws;

// Stands in for a node's real draw. It reads the stencil reference and the active targets at the
// moment of the draw, which is how a test tells a G-buffer draw from a forward one.
void RecordDeferredDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    DeferredDraw draw{nodeIndex, s_GBufferDevice->lastStencilRef, {}};
    for (int t = 0; t < 4; ++t)
    {
        const RenderTexture* active = RenderTexture::GetActive(t);
        draw.targets.push_back(active != nullptr ? active->GetName() : "");
    }
    s_DeferredDraws.push_back(draw);
}

GraphicsCaps DeferredCaps(bool rgb10a2)
{
    GraphicsCaps caps;
    // Every format is switched on first and the ten-bit one set afterwards; in the other order
    // this loop would overwrite the caller's choice.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.supportsRenderTextureFormat[kRTFormatRGB10A2] = rgb10a2;
    caps.hasDepthTexture = true;
    caps.hasNativeDepthTexture = true;
    // Set by hand, because these capabilities are filled in here rather than derived by a device's
    // start-up.
    caps.supportsDeferredShading = true;
    caps.maxMRTs = 8;
    caps.shaderCaps = 30;
    return caps;
}

class DeferredShadingLoopTest : public DeferredLoopTestBase<GBufferDevice>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_DeferredLoopClassesAdded);
        SetUpShaderWorld();
        UseDevice(kGfxRendererNull, true);
        SetUpGraphicsSettings();
        // Two passes are the least the deferred path accepts. With fewer, the tests would run on
        // the forward fallback instead.
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader =
            MakeShader("Hidden/TestDeferredShading", {{"Lights", nullptr}, {"Final", nullptr}});
        // The path keeps its material between renders, so one made from an earlier test's shader
        // is dropped here.
        ReleaseDeferredShadingMaterials();
        SetUpCamera(Camera::kRenderPathDeferred);
        // This shader also has a forward base pass, so the same object can still be drawn when the
        // loop sends it to the forward list. The other shader lacks the deferred pass and can go
        // nowhere else.
        m_Deferred = MakeShader("Test/Deferred", {{"GBuffer", "Deferred"}, {"Base", "ForwardBase"}});
        m_ForwardOnly = MakeShader("Test/ForwardOnly", {{"Base", "ForwardBase"}});
        s_DeferredDraws.clear();
    }
    void TearDown() override
    {
        // The worker count outlives the fixture, so the job-splitting test's setting must not
        // reach the next test.
        SetRenderJobWorkerCountForTests(-1);
        TearDownFrame();
        // Dropped before TearDownWorld, while the world the kept materials were made in still
        // stands.
        ReleaseDeferredShadingMaterials();
        TearDownWorld();
        s_GBufferDevice = nullptr;
    }
    void UseDevice(GfxDeviceRenderer renderer, bool rgb10a2)
    {
        // The thread lets go of the old device before it is destroyed, so it never points at a
        // dead one. Textures made on the old device should be gone too: tests that switch devices
        // in a loop release them at the end of each round.
        SetCurrentGfxDeviceForThread(nullptr);
        m_Device.reset();
        m_Device = std::make_unique<GBufferDevice>(renderer, DeferredCaps(rgb10a2));
        s_GBufferDevice = m_Device.get();
        SetCurrentGfxDeviceForThread(m_Device.get());
    }
    RenderNode& AddNode(Shader* shader, float z = 5.0f, int queue = 2000)
    {
        return AddLoopNode(shader, z, queue, &RecordDeferredDraw);
    }
    // The camera at the origin looks down -z; the nodes sit at positive z, so they are placed by
    // distance only. Renders the camera's lists through the render-loop entry on the path.
    void Render(int path = Camera::kRenderPathDeferred)
    {
        m_Loop = &m_Camera->GetRenderLoop();
        RenderLoopContext::Create(*m_Camera, *m_Shared, *m_Loop);
        // The path goes into the culling results as well as into the call below, so the two agree.
        m_Results.parameters.renderPath = path;
        // Cleared after the context is made, so the log holds just what the render loop itself
        // does. Nodes are not cleared: a second Render draws the same ones again, plus those added
        // since.
        m_Device->ClearCalls();
        s_DeferredDraws.clear();
        DoRenderLoop(*m_Loop, path, m_Results, nullptr, false);
    }
    // Immediate quads drawn after the buffer of event 8 and before that of event 9.
    int QuadsBetweenFinalEvents() const
    {
        // Stays -1 when event 8 never appears, so a result of 0 proves that the event ran and no
        // quad followed it.
        int quads = -1;
        for (const RecordingGfxDevice::Call& call : m_Device->Calls())
        {
            // The leading space makes the whole number match: " 8" does not match an event 18. A
            // test needs buffers on both events, since without event 9 the count would run on to
            // the end of the log.
            if (call.name == "IssuePluginEventWithCallback" && call.arguments.ends_with(" 8"))
                quads = 0;
            else if (call.name == "IssuePluginEventWithCallback" && call.arguments.ends_with(" 9"))
                break;
            else if (quads >= 0 && call.name == "ImmediateEnd")
                ++quads;
        }
        return quads;
    }

    Shader* m_Deferred = nullptr;
    Shader* m_ForwardOnly = nullptr;
};

TEST_F(DeferredShadingLoopTest, AnEmptyOpaqueListStillMakesBindsAndPublishesTheGBufferAndRunsTheLightEvents)
{
    AddEventBuffers({4, 5, 6, 7, 8, 9});
    Render();
    // Four targets of the camera's size, all bound at once, in slots 10 to 13 and published.
    for (int t = 0; t < 4; ++t)
    {
        RenderTexture* target = m_Loop->GetBuiltinTexture(kBuiltinSlotGBuffer0 + t);
        ASSERT_NE(target, nullptr) << t;
        EXPECT_STREQ(target->GetName(), "Deferred GBuffer");
        EXPECT_EQ(target->GetWidth(), 64);
        EXPECT_EQ(target->GetHeight(), 32);
        const std::string name = "_CameraGBufferTexture" + std::to_string(t);
        EXPECT_EQ(GlobalTexture(name.c_str()), target) << name;
    }
    // Looks for a bind of four colours anywhere in the render, since other stages bind targets of
    // their own.
    EXPECT_NE(std::find(m_Device->boundColorCounts.begin(), m_Device->boundColorCounts.end(), 4),
              m_Device->boundColorCounts.end());
    // One (empty) G-buffer job, then the transparent pass's.
    ASSERT_FALSE(m_Device->jobCounts.empty());
    // The G-buffer's jobs are started before those of later stages, so its count is the first
    // entry.
    EXPECT_EQ(m_Device->jobCounts[0], 1);
    // G-buffer, lights, final pass, in order.
    EXPECT_EQ(PluginEvents(), (std::vector<std::string>{"4", "5", "6", "7", "8", "9"}));
    // The final pass: one full-screen quad between events 8 and 9.
    EXPECT_EQ(QuadsBetweenFinalEvents(), 1);
    // The G-buffer's stencil state: write mask 0xEF, always, replace on pass, keep otherwise.
    const auto gbufferState = std::find_if(m_Device->stencilDescs.begin(), m_Device->stencilDescs.end(),
                                           [](const StencilStateDesc& d) { return d.stencilEnable != 0; });
    // Takes the first description with stencil enabled as the G-buffer's.
    ASSERT_NE(gbufferState, m_Device->stencilDescs.end());
    const StencilStateDesc& desc = *gbufferState;
    EXPECT_EQ(desc.stencilEnable, 1);
    // 0xEF leaves out just bit 0x10, which G-buffer draws therefore keep as it was. The marks
    // 0x80, 0x40, 0x20 and the four layer bits 0x0F add up to exactly this mask.
    EXPECT_EQ(desc.writeMask, 0xEF);
    EXPECT_EQ(desc.stencilFuncFront, 8);
    EXPECT_EQ(desc.stencilFuncBack, 8);
    EXPECT_EQ(desc.stencilPassOpFront, 2);
    EXPECT_EQ(desc.stencilPassOpBack, 2);
    // One sum covers the four operations: with no negative values, 0 means that each of them is 0,
    // keep.
    EXPECT_EQ(desc.stencilFailOpFront + desc.stencilZFailOpFront + desc.stencilFailOpBack + desc.stencilZFailOpBack,
              0);
}

TEST_F(DeferredShadingLoopTest, AnHDRCameraLightsIntoItsOwnTargetAndSkipsTheFinalPass)
{
    TempBufferDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.depthFormat = kDepthFormat24;
    desc.colorFormat = kRTFormatRGBAHalf;
    // Has the camera's size, 64 by 32, because it is bound together with the temporary G-buffer
    // targets.
    RenderTexture* target = GetTempBufferManager()->GetTempBuffer(desc);
    ASSERT_NE(target, nullptr);
    m_Camera->SetHDR(true);
    ASSERT_TRUE(m_Camera->IsHDRInUse());
    m_Camera->SetCurrentRenderTexture(target);
    AddEventBuffers({6, 7, 8, 9});
    AddNode(m_Deferred);
    Render();
    // Three temporary targets bound (the camera's target cleared first), then all four.
    const std::vector<int>& bound = m_Device->boundColorCounts;
    const auto three = std::find(bound.begin(), bound.end(), 3);
    ASSERT_NE(three, bound.end());
    // The search starts at the three-target bind, so this checks the order as well: the bind of
    // four has to come later.
    EXPECT_NE(std::find(three, bound.end(), 4), bound.end());
    EXPECT_EQ(GlobalTexture("_CameraGBufferTexture3"), target);
    // The camera's target stays the camera's: slot 13 does not hand it to the pool.
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinSlotGBuffer0 + 3), nullptr);
    ASSERT_EQ(s_DeferredDraws.size(), 1u);
    EXPECT_EQ(s_DeferredDraws[0].targets,
              (std::vector<std::string>{"Deferred GBuffer", "Deferred GBuffer", "Deferred GBuffer", target->GetName()}));
    // Nothing is drawn between events 8 and 9.
    EXPECT_EQ(QuadsBetweenFinalEvents(), 0);
    EXPECT_EQ(PluginEvents(), (std::vector<std::string>{"6", "7", "8", "9"}));
    // The target belongs to the temporary pool, so the camera lets go of it before teardown.
    m_Camera->SetCurrentRenderTexture(nullptr);
}

TEST_F(DeferredShadingLoopTest, ClearFlagsNothingClearOnlyTheGBufferColour)
{
    struct Case
    {
        uint32_t clearFlags;
        // The clear mask as the log prints it. 7 is 1 + 2 + 4 and 1 is colour alone, so without
        // camera clearing the depth and stencil already there survive.
        std::string firstClear;
    };
    for (const Case& c : {Case{Camera::kSolidColor, "7"}, Case{Camera::kDontClear, "1"}})
    {
        m_Camera->SetClearFlags(c.clearFlags);
        Render();
        const std::vector<RecordingGfxDevice::Call> clears = m_Device->CallsOf("Clear");
        ASSERT_FALSE(clears.empty());
        // Cuts the logged arguments at the first comma, leaving the mask; with no comma, the whole
        // text would be compared.
        EXPECT_EQ(clears[0].arguments.substr(0, clears[0].arguments.find(',')), c.firstClear) << c.clearFlags;
        // Gives this round's targets back, so the next Render makes its own.
        m_Loop->ReleaseRenderTextures();
    }
}

TEST_F(DeferredShadingLoopTest, WithoutTenBitTargetsTheNormalAndLightTargetsFallBackToEightBit)
{
    for (bool rgb10a2 : {true, false})
    {
        UseDevice(kGfxRendererNull, rgb10a2);
        Render();
        const RenderTextureFormat wide = rgb10a2 ? kRTFormatRGB10A2 : kRTFormatRGBA8;
        // Targets 0 and 1 are eight-bit either way; just 2 and 3 follow the device's ten-bit
        // support.
        const RenderTextureFormat expected[4] = {kRTFormatRGBA8, kRTFormatRGBA8, wide, wide};
        for (int t = 0; t < 4; ++t)
        {
            RenderTexture* target = m_Loop->GetBuiltinTexture(kBuiltinSlotGBuffer0 + t);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->GetColorFormat(), expected[t]) << t << " " << rgb10a2;
        }
        m_Loop->ReleaseRenderTextures();
        // The active target is unset before the pool frees its textures, and both happen before
        // the next round replaces the device.
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
    }
}

TEST_F(DeferredShadingLoopTest, EachObjectMarksItsStencilWithGeometryLightingShadowDistanceAndLayerBits)
{
    m_Results.shadowCullData->shadowDistance = 50.0f;
    // Five lights each leaving out one of the layers 3, 5, 6, 9, 12 (and one of every layer):
    // only the four lowest of them get bits 3, 2, 1, 0.
    for (int layer : {12, 3, 9, 6, 5, -1})
    {
        VisibleLight light;
        // Layer 3 gives ~(1u << 3), that is 0xFFFFFFF7, every layer but 3. The -1 entry gives a
        // full mask, which excludes no layer and so must use up no bit.
        light.cullingMask = layer < 0 ? ~0u : ~(1u << layer);
        m_Results.visibleLights.lights.push_back(light);
    }
    struct Case
    {
        int layer;
        bool lightmapped;
        float z;
        // A sum of marks: 0x80 for deferred geometry, 0x40 when not lightmapped, 0x20 beyond the
        // shadow distance, plus a layer bit. So 0xE0 is 0x80 + 0x40 + 0x20, and layer 3, the
        // lowest excluded one, gets bit 3: 0xC0 + 0x08 = 0xC8.
        int ref;
    };
    const Case cases[] = {
        {0, false, 5.0f, 0xC0},   // deferred, realtime lit, inside the shadow distance
        {0, true, 5.0f, 0x80},    // lightmapped
        {0, false, 500.0f, 0xE0}, // beyond the shadow distance
        {0, false, 50.2f, 0xC0},  // its bounds reach back inside
        {3, false, 5.0f, 0xC8},  {5, false, 5.0f, 0xC4},  {6, false, 5.0f, 0xC2},
        {9, false, 5.0f, 0xC1},  {12, false, 5.0f, 0xC0}, // the fifth excluded layer gets no bit
    };
    for (const Case& c : cases)
    {
        RenderNode& node = AddNode(m_Deferred, c.z);
        node.layer = c.layer;
        // An index below 0xFFFE counts as lightmapped, so 0 names a real lightmap and does not
        // mean none.
        if (c.lightmapped)
            node.rendererData.lightmapIndex[0] = 0;
    }
    Render();
    ASSERT_EQ(s_DeferredDraws.size(), std::size(cases));
    for (const DeferredDraw& draw : s_DeferredDraws)
    {
        // Sorting may change the draw order, so each draw finds its case by node index and not by
        // its position.
        const Case& c = cases[draw.node];
        EXPECT_EQ(draw.stencilRef, c.ref) << "node " << draw.node;
        EXPECT_EQ(draw.targets, (std::vector<std::string>(4, "Deferred GBuffer"))) << "node " << draw.node;
    }
}

TEST_F(DeferredShadingLoopTest, ObjectsWithoutADeferredPassAreDrawnByTheForwardLoopAfterTheGBuffer)
{
    // The forward-only node is added first and so is node 0. Its being drawn second shows that the
    // stages set the order, not the list.
    AddNode(m_ForwardOnly);
    AddNode(m_Deferred);
    Render();
    ASSERT_EQ(s_DeferredDraws.size(), 2u);
    // The G-buffer draw first, into the four targets; the leftover after, into the camera target.
    EXPECT_EQ(s_DeferredDraws[0].node, 1);
    EXPECT_EQ(s_DeferredDraws[0].targets[0], "Deferred GBuffer");
    EXPECT_EQ(s_DeferredDraws[1].node, 0);
    EXPECT_EQ(s_DeferredDraws[1].targets[0], "");
}

TEST_F(DeferredShadingLoopTest, UnderAMixedMainLightLightmappedObjectsAreDrawnForwardInstead)
{
    RenderNode& lightmapped = AddNode(m_Deferred, 5.0f);
    lightmapped.rendererData.lightmapIndex[0] = 0;
    AddNode(m_Deferred, 6.0f);
    // 1 is the mixed case and 4 the contrast, where both objects stay in the G-buffer.
    for (int lightmapping : {4, 1})
    {
        // Drops the previous round's light, so each round has a single main light.
        m_Results.visibleLights.Clear();
        // The list holds the light's one reference.
        auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        data->type = kLightDirectional;
        data->lightmapping = lightmapping;
        VisibleLight light;
        light.light = data;
        light.type = kLightDirectional;
        light.cullingMask = ~0u;
        m_Results.visibleLights.lights.push_back(light);
        // The light counts as the main one through this flag and the directional count, not just
        // by being in the list.
        m_Results.visibleLights.hasMainLight = true;
        m_Results.visibleLights.directionalCount = 1;
        Render();
        std::vector<std::pair<int, std::string>> drawn;
        // The first target's name is enough: it is empty when the draw went to the back buffer.
        for (const DeferredDraw& draw : s_DeferredDraws)
            drawn.push_back({draw.node, draw.targets[0]});
        // Mixed: the lightmapped one leaves the G-buffer for the forward pass after it.
        const std::vector<std::pair<int, std::string>> expected =
            lightmapping == 1 ? std::vector<std::pair<int, std::string>>{{1, "Deferred GBuffer"}, {0, ""}}
                              : std::vector<std::pair<int, std::string>>{{0, "Deferred GBuffer"},
                                                                         {1, "Deferred GBuffer"}};
        EXPECT_EQ(drawn, expected) << lightmapping;
        m_Loop->ReleaseRenderTextures();
    }
}

TEST_F(DeferredShadingLoopTest, WithoutTheDeferredMaterialTheOpaqueObjectsAreDrawnForwardInsteadOfLost)
{
    // One pass only: the deferred-shading material needs two.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader =
        MakeShader("Hidden/OnePass", {{"Lights", nullptr}});
    AddNode(m_Deferred);
    AddNode(m_ForwardOnly);
    {
        // The capture covers just the first render, which is expected to log the message; its
        // scope ends before the second.
        LogCapture capture;
        Render();
        EXPECT_TRUE(capture.Contains("This custom render path shader needs to have at least 2 passes."));
    }
    ASSERT_EQ(s_DeferredDraws.size(), 2u);
    // Both shaders have a forward base pass, so both objects end up in the camera's target.
    for (const DeferredDraw& draw : s_DeferredDraws)
        EXPECT_EQ(draw.targets[0], "") << draw.node;
    // An empty slot shows that the path gave up before it made any target.
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinSlotGBuffer0), nullptr);
    // And without any shader in the slot.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = PPtr<Shader>();
    // The kept materials are not released after this swap, so the loop itself has to notice that
    // the shader is gone.
    Render();
    // Render empties the list first, so 2 is this render's count and not a total over both.
    EXPECT_EQ(s_DeferredDraws.size(), 2u);
}

TEST_F(DeferredShadingLoopTest, ACameraWithoutTheDeferredMaterialCullsAndLightsForTheForwardPath)
{
    // Each call culls into fresh results and returns the path written there, so the second answer
    // cannot be left over from the first.
    const auto culledPath = [&]
    {
        CullingResults culled;
        CameraCullingParameters request;
        request.camera = m_Camera;
        request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled;
        m_Camera->Cull(request, culled);
        return culled.parameters.renderPath;
    };
    EXPECT_EQ(culledPath(), Camera::kRenderPathDeferred);
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = PPtr<Shader>();
    // Without this the material made from the earlier shader would still be around for the second
    // cull.
    ReleaseDeferredShadingMaterials();
    EXPECT_EQ(culledPath(), Camera::kRenderPathForward);
}

TEST_F(DeferredShadingLoopTest, TheGLCoreDeviceResolvesDepthIntoDeferredDepthAsTheCameraDepthTexture)
{
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererNull})
    {
        UseDevice(renderer, true);
        AddNode(m_Deferred);
        Render();
        RenderTexture* depth = m_Loop->GetBuiltinTexture(kBuiltinSlotDeferredDepth);
        if (renderer == kGfxRendererOpenGLCore)
        {
            ASSERT_NE(depth, nullptr);
            EXPECT_STREQ(depth->GetName(), "Deferred Depth");
            EXPECT_EQ(depth->GetColorFormat(), kRTFormatDepth);
            // A fresh device and a cleared log in each round make this an exact count: one resolve
            // per render.
            EXPECT_EQ(m_Device->CountOf("ResolveDepthIntoTexture"), 1u);
            EXPECT_EQ(GlobalTexture("_CameraDepthTexture"), depth);
            EXPECT_EQ(GlobalTexture("_LastCameraDepthTexture"), depth);
        }
        else
        {
            EXPECT_EQ(depth, nullptr);
            EXPECT_EQ(m_Device->CountOf("ResolveDepthIntoTexture"), 0u);
            // Without a resolve the camera target's own depth (the back buffer here: none).
            EXPECT_EQ(GlobalTexture("_CameraDepthTexture"), nullptr);
        }
        m_Loop->ReleaseRenderTextures();
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
    }
    // These renderers are just asked about through the function; no device of theirs is made.
    EXPECT_TRUE(DeviceResolvesDeferredDepth(kGfxRendererOpenGLES3x));
    EXPECT_TRUE(DeviceResolvesDeferredDepth(kGfxRendererD3D11));
    EXPECT_FALSE(DeviceResolvesDeferredDepth(kGfxRendererD3D9));
    EXPECT_FALSE(DeviceResolvesDeferredDepth(kGfxRendererVulkan));
}

TEST_F(DeferredShadingLoopTest, DeferredShadingLoopThreadsSplitTheGBufferIntoRenderJobs)
{
    // Depths run from 2 to 301 in node order, so near to far is also 0 to 299.
    for (int i = 0; i < 300; ++i)
        AddNode(m_Deferred, 2.0f + float(i));
    struct Case
    {
        bool graphicsJobs;
        int workers;
        int jobs;
    };
    // Graphics jobs and more than one worker are both needed for a split. Eight workers give three
    // jobs for 300 objects, so the number of jobs is not simply the number of workers.
    for (const Case& c : {Case{false, 8, 1}, Case{true, 8, 3}, Case{true, 1, 1}})
    {
        SetRenderJobWorkerCountForTests(c.workers);
        GetGlobalShaderState()->graphicsJobs = c.graphicsJobs;
        // Render leaves this list alone, so without the clear entry 0 would still be the first
        // round's.
        m_Device->jobCounts.clear();
        Render();
        ASSERT_FALSE(m_Device->jobCounts.empty());
        EXPECT_EQ(m_Device->jobCounts[0], c.jobs) << c.graphicsJobs << " " << c.workers;
        // However the list is split, each object is drawn exactly once, and the first and last
        // draws show that the jobs keep the sorted order.
        ASSERT_EQ(s_DeferredDraws.size(), 300u);
        // Same material and mesh: near to far.
        EXPECT_EQ(s_DeferredDraws.front().node, 0);
        EXPECT_EQ(s_DeferredDraws.back().node, 299);
        m_Loop->ReleaseRenderTextures();
    }
    // This state is global and outlives the fixture, so the flag is put back for later tests.
    GetGlobalShaderState()->graphicsJobs = false;
}

// The changes pile up: each step sets a field that outranks the ones before it and usually turns
// the result round, so the steps cannot be reordered on their own.
TEST(DeferredObjectOrder, SortKeyQueueBatchesLightmapsMaterialMeshThenNearFirst)
{
    std::vector<RenderNode> nodes(2);
    for (RenderNode& node : nodes)
    {
        // Zeroed bytes make the two nodes equal in every field the comparison might read, so a
        // result comes from what the test sets.
        std::memset(static_cast<void*>(&node), 0, sizeof node);
        node.rendererData.sortingKey = kDefaultSortingKey;
    }
    RenderObjectData a{}, b{};
    a.nodeIndex = 0;
    b.nodeIndex = 1;
    // Captures by reference, so each call compares the objects as they stand after the latest
    // change.
    const auto order = [&](bool coarse = false) { return CompareDeferredObjects(a, b, nodes.data(), coarse); };
    EXPECT_EQ(order(), 0);
    // Distances are stored negated: -1 is greater than -9, so a is the nearer and comes first.
    a.distance = -1.0f; // nearer
    b.distance = -9.0f;
    EXPECT_EQ(order(), -1);
    b.meshWord = 5; // the larger mesh word first
    EXPECT_EQ(order(), 1);
    // Compared as unsigned, -4 would be a huge number and sort after 2; as signed it comes first
    // and also outranks the mesh word.
    a.materialInstanceID = -4; // signed material order
    b.materialInstanceID = 2;
    EXPECT_EQ(order(), -1);
    // Lightmap 3 against 0: the smaller index goes first, so b wins although a has the smaller
    // material.
    nodes[0].rendererData.lightmapIndex[0] = 3;
    EXPECT_EQ(order(), 1);
    // Coarse buckets: 1 and 9 squared-distance keys fall in different exponent buckets.
    a.distance = -1.0f;
    b.distance = -10000.0f;
    EXPECT_EQ(order(false), 1);
    // 1 is 2^0 and 10000 lies between 2^13 and 2^14, so the buckets differ. With coarse distance
    // on, that outranks the lightmap index, which still decides when it is off.
    EXPECT_EQ(order(true), -1);
    nodes[1].rendererData.staticBatchInfo.subMeshCount = 1; // a static batch first
    EXPECT_EQ(order(true), 1);
    // The lower queue goes first, even against b's static batch.
    a.renderQueue = 1000;
    b.renderQueue = 2000;
    EXPECT_EQ(order(true), -1);
    // The sorting key outranks everything above: one step past the default puts a last despite its
    // lower queue.
    nodes[0].rendererData.sortingKey = kDefaultSortingKey + 1;
    EXPECT_EQ(order(true), 1);
}
} // namespace
