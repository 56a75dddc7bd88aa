/*
 * Checks when motion vectors are supported, what the motion passes draw, and how their draws are
 * ordered and split into jobs. One fixture changes the built-in shader slot of a temporary
 * settings object and asks the support function directly. The other fills a node queue, runs the
 * real render loop on a recording device and compares what was recorded. The draw callback is a
 * plain function, so it reaches the device and its result list through two file-level variables,
 * which the fixture sets before rendering and the device pointer of which it clears afterwards.
 * The ordering test calls the comparator on hand-made objects and needs no device.
 */
#include "Runtime/Rendering/CameraMotionVectors.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/TestPassShaderTestSupport.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The registrar is added while this file's globals are initialised, before a fixture runs. The
// comma expression drops the call's result and leaves true, and the fixtures assert the flag so
// that it is used.
const bool s_MotionVectorClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

// Each test gets a new settings object in the manager slot, so changes to its shader slot do not
// carry over to the next test.
class MotionVectorSupportTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_MotionVectorClassesAdded);
        ShaderWarmupFixture::SetUp();
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(
            TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
    }
    // The earlier manager goes back before the temporary one is deleted, so the context does not
    // keep a pointer to a destroyed object. This also undoes the null manager that the test leaves
    // behind.
    void TearDown() override
    {
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};
} // namespace

TEST_F(MotionVectorSupportTest, NeedsTheSlotOnItsShaderSupportedAndTheHalfFloatTwoChannelTarget)
{
    Shader* good = MakeShader("Hidden/MotionTest", {MakeWarmupPass("A", nullptr), MakeWarmupPass("B", nullptr),
                                                    MakeWarmupPass("C", "MotionVectors")});
    ASSERT_TRUE(good->IsSupported());
    Shader* bad = nullptr;
    {
        // A shader with no subshader falls back to the error shader when it loads.
        testing::internal::CaptureStdout();
        bad = MakeShader("Hidden/MotionUnsupported", {});
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "WARNING: Shader Unsupported: 'Hidden/MotionUnsupported' - Setting to default shader."),
                  std::string::npos);
    }
    // The "unsupported shader" row below proves something only if this shader really failed to
    // load as supported.
    ASSERT_FALSE(bad->IsSupported());

    struct Case
    {
        const char* name;
        int mode;
        Shader* shader;
        bool formatSupported;
        bool expected;
    };
    // Each of the first four rows differs from "all good" in a single field, so a wrong answer
    // points at one condition. The last row shows that the mode is compared with zero and not with
    // one.
    const Case cases[] = {
        {"mode 0", 0, good, true, false},
        {"no shader", 1, nullptr, true, false},
        {"unsupported shader", 1, bad, true, false},
        {"format unsupported", 1, good, false, false},
        {"all good", 1, good, true, true},
        {"any non-zero mode", 2, good, true, true},
    };
    BuiltinShaderSettings& slot = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // All three inputs are written for every row, so no row depends on the one before it.
    for (const Case& c : cases)
    {
        slot.m_Mode = c.mode;
        slot.m_Shader = c.shader;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGHalf] = c.formatSupported;
        EXPECT_EQ(IsMotionVectorRenderingSupported(), c.expected) << c.name;
    }

    // Before the graphics settings are loaded nothing is supported.
    GetManagerContext().SetManager(kManagerGraphicsSettings, nullptr);
    EXPECT_FALSE(IsMotionVectorRenderingSupported());
}

// The camera motion pass and the per-object draws through the render-loop entry on the recording
// device: the texture it makes, binds and publishes, which camera pass it applies, which objects
// it draws again and the per-draw values those draws see.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraMotionVectors.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <list>
#include <memory>
#include <vector>

namespace
{
// One node draw while the motion texture was bound, with what a motion draw saw.
struct MotionDraw
{
    int node;
    // False for draws from other passes, such as the forward opaque one, which go through the same
    // callback. The fields below then keep the zeros they start with.
    bool motionJob;
    float forceNoMotion;
    float hasLastPosition;
    float depthBias;
    Vector4f lodFade;
    bool crossfade;
    bool percentage;
};

// Adds to the base recorder the facts the motion tests need: which target and stencil reference
// each immediate quad was drawn with, and which render jobs are running while a node's callback is
// called.
class MotionRecordingDevice : public MatrixRecordingDevice
{
public:
    explicit MotionRecordingDevice(const GraphicsCaps& caps) : MatrixRecordingDevice(kGfxRendererNull, caps) {}
    bool IsValidState() override { return true; }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        MatrixRecordingDevice::SetStencilState(state, stencilRef);
        lastStencilRef = stencilRef;
    }
    // The two lists grow together, so entry i of both describes the same quad. The reference is
    // the last one set before the quad ended; a quad drawn after the pass with reference 2 was
    // applied is recorded as 2.
    void ImmediateEnd() override
    {
        MatrixRecordingDevice::ImmediateEnd();
        quadTargets.push_back(RenderTexture::GetActive(0));
        quadPasses.push_back(lastStencilRef);
    }
    // The callbacks read the job list and the flag, so both are set before the base call and
    // cleared only after it. The recording is therefore right only for jobs that the base call
    // runs before it returns. Motion jobs are told from others by comparing the job function's
    // address.
    void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData** jobs, void* userData,
                           const JobGroupFence& dependency) override
    {
        currentJobs.assign(jobs, jobs + count);
        inMotionJobs = function == &RenderMotionVectorJob;
        if (inMotionJobs)
            motionJobCounts.push_back(count);
        GfxDevice::ExecuteRenderJobs(count, function, jobs, userData, dependency);
        currentJobs.clear();
        inMotionJobs = false;
    }
    // Starts at -1, which none of the test passes uses, so a quad drawn before a stencil state is
    // set cannot pass for one of them.
    int lastStencilRef = -1;
    std::vector<const RenderTexture*> quadTargets;
    std::vector<int> quadPasses;
    std::vector<RenderJobData*> currentJobs;
    bool inMotionJobs = false;
    // One entry for each batch of motion jobs. Render() does not clear it, so a test that compares
    // it clears it first.
    std::vector<int> motionJobCounts;
};

MotionRecordingDevice* s_MotionDevice = nullptr;
std::vector<MotionDraw> s_MotionDraws;

// A property missing from the sheet gives -100, a value no test expects. An expected 0 therefore
// proves that the pass wrote 0, not that it left the property out.
float MotionSheetFloat(const ShaderPropertySheet& sheet, const char* text)
{
    FastPropertyName name;
    name.Init(text);
    const int index = sheet.FindFloat(name);
    return index >= 0 ? sheet.GetFloat(index) : -100.0f;
}

// Draw callback of the test nodes: draws nothing and notes what the running pass would show a
// shader.
void RecordMotionDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    MotionDraw draw{nodeIndex, s_MotionDevice->inMotionJobs, 0, 0, 0, {}, false, false};
    // With one job its pass context is the one drawing.
    const MotionVectorRenderJobData* job =
        s_MotionDevice->currentJobs.size() == 1
            ? dynamic_cast<const MotionVectorRenderJobData*>(s_MotionDevice->currentJobs[0])
            : nullptr;
    // With several jobs the callback cannot tell which one is calling it, so the values stay zero
    // while motionJob is still true. The cast also gives null for the job data of another pass.
    // Tests that look at the values must keep their draws within one job.
    if (job != nullptr)
    {
        // The values are copied during the draw, because the same pass context is used for the
        // job's next record.
        const ShaderPropertySheet& sheet = job->passContext.properties;
        draw.forceNoMotion = MotionSheetFloat(sheet, "_ForceNoMotion");
        draw.hasLastPosition = MotionSheetFloat(sheet, "_HasLastPositionData");
        draw.depthBias = MotionSheetFloat(sheet, "_MotionVectorDepthBias");
        draw.lodFade = s_MotionDevice->GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        draw.crossfade = job->passContext.keywords.IsEnabled(kKeywordLODFadeCrossfade);
        draw.percentage = job->passContext.keywords.IsEnabled(kKeywordLODFadePercentage);
    }
    s_MotionDraws.push_back(draw);
}

// Reports all render texture formats as supported, so a missing motion texture in these tests
// comes from the condition under test and not from the device's format list.
GraphicsCaps MotionCaps()
{
    GraphicsCaps caps;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.hasDepthTexture = true;
    caps.hasNativeDepthTexture = true;
    caps.shaderCaps = 30;
    return caps;
}


// Renders a real camera with nodes put straight into the shared node queue, without scene objects
// or culling to produce them. A test sets up nodes and the camera, calls Render() and reads the
// helpers below.
class CameraMotionVectorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_MotionVectorClassesAdded);
        InitShaderTestGlobals();
        m_PreviousBuiltins = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {{"Error", nullptr}});
        SetPlayerSettingsForTests(&m_PlayerSettings);
        m_Device = std::make_unique<MotionRecordingDevice>(MotionCaps());
        s_MotionDevice = m_Device.get();
        SetCurrentGfxDeviceForThread(m_Device.get());
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        // Pass 0 draws objects without a pass of their own; pass 1 the camera's motion against the
        // target's depth, pass 2 against its own; their stencil references tell them apart.
        std::vector<SerializedPass> passes = {ShaderBuilder::MakeTestPass("Object", "MotionVectors"),
                                              ShaderBuilder::MakeTestPass("TargetDepth"),
                                              ShaderBuilder::MakeTestPass("OwnDepth")};
        // Each reference equals its pass index, so the numbers CameraPasses() returns can be read
        // as pass indices.
        passes[1].m_State.stencilRef = SerializedShaderFloatValue(1.0f);
        passes[2].m_State.stencilRef = SerializedShaderFloatValue(2.0f);
        m_MotionShader = AddShader(MakeParsedShader("Hidden/TestMotionVectors", std::move(passes)));
        // The mode is not set here: the tests count on new settings starting with a non-zero one.
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader = m_MotionShader;
        // The motion material is kept between calls, so one made earlier could still refer to a
        // shader that has since been deleted. Dropping it makes the next use build it from this
        // test's shader.
        ReleaseMotionVectorMaterial();
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        m_Camera = FindCameraOfGameObject(object);
        m_Camera->SetRenderingPath(Camera::kRenderPathForward);
        m_Camera->SetClearFlags(Camera::kSolidColor);
        m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        // The plain shader has no motion pass, so its nodes are drawn with pass 0 of the shared
        // motion material; the second shader brings its own pass.
        m_Plain = MakeShader("Test/Plain", {{"Base", "ForwardBase"}});
        m_OwnMotion = MakeShader("Test/OwnMotion", {{"Base", "ForwardBase"}, {"Motion", "MotionVectors"}});
        s_MotionDraws.clear();
    }
    // The order matters. The loop belongs to the camera, so its textures are released before the
    // camera's object is destroyed. The active target is cleared before the pool is emptied, the
    // kept motion material goes before the shaders it may use, and the device stops being current
    // before it is deleted.
    void TearDown() override
    {
        SetRenderJobWorkerCountForTests(-1);
        if (m_Loop != nullptr)
            m_Loop->ReleaseRenderTextures();
        m_Shared->Release(kMemTempJobAlloc);
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        RenderTexture::SetActive(nullptr);
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseAll();
        ReleaseMotionVectorMaterial();
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        SetCurrentGfxDeviceForThread(nullptr);
        m_Device.reset();
        s_MotionDevice = nullptr;
        SetPlayerSettingsForTests(nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_PreviousBuiltins);
        DestroyGlobalShaderState();
    }
    // For shaders built from parsed data, which still have to go through the two load steps in
    // this order. MakeShader() gets its shader already awake. Both put it in the list that
    // TearDown deletes, so a shader must be added only once.
    Shader* AddShader(Shader* shader)
    {
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    Shader* MakeShader(const char* name, std::vector<std::pair<const char*, const char*>> passes)
    {
        Shader* shader = MakeAwokenTestPassShader(name, passes);
        m_Shaders.push_back(shader);
        return shader;
    }
    // A static node (previous world matrix equal to the current one) with the motion mode.
    RenderNode& AddNode(Shader* shader, int mode, float z = 5.0f)
    {
        RenderNodeQueue& nodes = m_Shared->nodeQueue;
        const int index = nodes.Add();
        RenderNode& node = nodes.GetNode(index);
        node.rendererData.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.worldMatrix.SetIdentity();
        // With equal matrices the node counts as unmoved. A test makes it move by changing one
        // element of the current matrix.
        node.rendererData.prevWorldMatrix.SetIdentity();
        node.rendererData.rendererFlags = (1u << kRendererShadowCastingShift) | (uint32_t(mode) << kRendererMotionVectorShift);
        node.rendererData.sortingKey = kDefaultSortingKey;
        node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
        node.drawCallback = &RecordMotionDraw;
        auto* data = NIMBO_NEW(SharedMaterialData, kMemMaterial);
        data->shader = shader;
        m_Materials.push_back({{data, -1}});
        // The node points into this entry, which must stay alive and keep its size until the node
        // has been rendered.
        node.materials = m_Materials.back().data();
        node.materialCount = 1;
        return node;
    }
    // Runs one frame and drops the previous frame's quads and draws first, so a test can render
    // several times and judge each frame alone. The job counts are the exception.
    void Render()
    {
        m_Loop = &m_Camera->GetRenderLoop();
        RenderLoopContext::Create(*m_Camera, *m_Shared, *m_Loop);
        m_Results.parameters.renderPath = Camera::kRenderPathForward;
        m_Device->ClearCalls();
        m_Device->quadTargets.clear();
        m_Device->quadPasses.clear();
        s_MotionDraws.clear();
        DoRenderLoop(*m_Loop, Camera::kRenderPathForward, m_Results, nullptr, false);
    }
    // Null when the motion pass was skipped. Valid only after Render(), which sets the loop
    // pointer.
    RenderTexture* MotionTexture() const { return m_Loop->GetBuiltinTexture(kBuiltinSlotMotionVectors); }
    // Keeps the draws in the order they were made, which is the sorted motion order and not the
    // node order. Tests that look up a node sort the result first.
    std::vector<MotionDraw> MotionDraws() const
    {
        std::vector<MotionDraw> draws;
        for (const MotionDraw& draw : s_MotionDraws)
            if (draw.motionJob)
                draws.push_back(draw);
        return draws;
    }
    // The camera pass's quads drawn into the motion texture, by the pass they were drawn with.
    std::vector<int> CameraPasses() const
    {
        std::vector<int> passes;
        // Without the null test, quads drawn to the back buffer, whose active target is null,
        // would match a motion texture that was never made.
        for (size_t i = 0; i < m_Device->quadTargets.size(); ++i)
            if (m_Device->quadTargets[i] == MotionTexture() && MotionTexture() != nullptr)
                passes.push_back(m_Device->quadPasses[i]);
        return passes;
    }
    // Half the size of the 64 by 32 test screen, so the motion texture's width tells whether it
    // followed this target or the camera. The caller gives the buffer back to the pool.
    RenderTexture* MakeTarget(int antiAliasing)
    {
        TempBufferDesc desc;
        desc.width = 32;
        desc.height = 16;
        desc.depthFormat = kDepthFormat24;
        desc.colorFormat = kRTFormatRGBA8;
        desc.antiAliasing = antiAliasing;
        return GetTempBufferManager()->GetTempBuffer(desc);
    }

    ScopedCameraTestScreen m_Screen{64, 32};
    std::unique_ptr<MotionRecordingDevice> m_Device;
    CorePlayerSettings m_PlayerSettings;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_PreviousBuiltins = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    Shader* m_MotionShader = nullptr;
    Shader* m_Plain = nullptr;
    Shader* m_OwnMotion = nullptr;
    Camera* m_Camera = nullptr;
    SharedSceneRenderData* m_Shared = nullptr;
    RenderLoop* m_Loop = nullptr;
    CullingResults m_Results;
    std::vector<GameObject*> m_Objects;
    std::vector<Shader*> m_Shaders;
    std::list<std::vector<RenderNodeMaterial>> m_Materials;
};
} // namespace

TEST_F(CameraMotionVectorsTest, TheTextureIsTwoHalfChannelsInSlot15PublishedAndDrawnByTheCameraPass)
{
    // No node is added: the camera pass has to fill the texture even when there is nothing to draw
    // over it.
    Render();
    RenderTexture* texture = MotionTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGHalf);
    FastPropertyName name;
    name.Init("_CameraMotionVectorsTexture");
    EXPECT_EQ(GetGlobalTexture(name.index), texture);
    // Drawing to the back buffer: its own depth, the camera's pixel size, pass 2.
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 32);
    EXPECT_NE(texture->GetDepthFormat(), kDepthFormatNone);
    EXPECT_EQ(CameraPasses(), std::vector<int>{2});
}

TEST_F(CameraMotionVectorsTest, ATargetSharesItsDepthUnlessAntiAliasedWhenTheTextureGetsItsOwnAndPass2)
{
    const struct
    {
        int antiAliasing;
        bool ownDepth;
        int width;
        int pass;
    } cases[] = {{1, false, 32, 1}, {2, true, 64, 2}};
    for (const auto& c : cases)
    {
        RenderTexture* target = MakeTarget(c.antiAliasing);
        ASSERT_NE(target, nullptr);
        m_Camera->SetCurrentRenderTexture(target);
        Render();
        RenderTexture* texture = MotionTexture();
        ASSERT_NE(texture, nullptr) << c.antiAliasing;
        EXPECT_EQ(texture->GetDepthFormat() != kDepthFormatNone, c.ownDepth) << c.antiAliasing;
        EXPECT_EQ(texture->GetWidth(), c.width) << c.antiAliasing;
        EXPECT_EQ(CameraPasses(), std::vector<int>{c.pass}) << c.antiAliasing;
        // The loop's textures go first, because in the first row the motion texture shares the
        // target's depth. The camera is then detached, so the next row does not start with a
        // target that is back in the pool.
        m_Loop->ReleaseRenderTextures();
        GetTempBufferManager()->ReleaseTempBuffer(target);
        m_Camera->SetCurrentRenderTexture(nullptr);
    }
}

TEST_F(CameraMotionVectorsTest, WhichObjectsAreDrawnAgain)
{
    // Node order: static mode 1 (no), static mode 2 (yes), mode 0 with its own pass (no), static
    // mode 1 with its own pass (yes), moved mode 1 (yes), static mode 1 with last-position data (yes).
    AddNode(m_Plain, 1);
    AddNode(m_Plain, 2);
    AddNode(m_OwnMotion, 0);
    AddNode(m_OwnMotion, 1);
    AddNode(m_Plain, 1).rendererData.worldMatrix.m_Data[12] = 0.5f;
    AddNode(m_Plain, 1).rendererData.rendererFlags |= 1u << 9;
    Render();
    std::vector<int> drawn;
    for (const MotionDraw& draw : MotionDraws())
        drawn.push_back(draw.node);
    // The draws arrive in motion order, so they are sorted before being compared with the node
    // list.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{1, 3, 4, 5}));
    // A movement within 0.00001 is no movement.
    RenderNode& almost = AddNode(m_Plain, 1);
    // Half the threshold, in a single element. The node has mode 1 and no own pass is passed in,
    // so movement is the only thing that could make the answer true.
    almost.rendererData.worldMatrix.m_Data[12] = 0.000005f;
    EXPECT_FALSE(ShouldDrawObjectMotion(almost, false));
}

TEST_F(CameraMotionVectorsTest, EachDrawSeesItsForceNoMotionLastPositionDepthBiasAndLODFade)
{
    AddNode(m_Plain, 2);
    AddNode(m_Plain, 1).rendererData.worldMatrix.m_Data[12] = 1.0f;
    RenderNode& fading = AddNode(m_Plain, 1);
    fading.rendererData.worldMatrix.m_Data[12] = 2.0f;
    // Only this node gets a fade value; the other two keep the one the queue gave them, which has
    // to count as not fading.
    fading.lodFade = 0.3f;
    fading.rendererData.rendererFlags |= 1u << 9;
    Render();
    std::vector<MotionDraw> draws = MotionDraws();
    // Stops before the indexing below if a draw is missing. Since all three nodes are drawn, each
    // index after the sort equals the node's index.
    ASSERT_EQ(draws.size(), 3u);
    std::sort(draws.begin(), draws.end(), [](const MotionDraw& a, const MotionDraw& b) { return a.node < b.node; });
    // Node 0 has not moved and is drawn only because of its mode 2, so the flag is 1. Node 1 moved
    // by 1 in one element, so it is 0.
    EXPECT_EQ(draws[0].forceNoMotion, 1.0f);
    EXPECT_EQ(draws[1].forceNoMotion, 0.0f);
    for (const MotionDraw& draw : draws)
        EXPECT_FLOAT_EQ(draw.depthBias, -0.001f) << draw.node;
    EXPECT_EQ(draws[0].hasLastPosition, 0.0f);
    EXPECT_EQ(draws[2].hasLastPosition, 1.0f);
    // Fading at 0.3: (1, 0.9375, 0, 0) and the cross-fade keyword; not fading: zero and neither.
    EXPECT_EQ(draws[2].lodFade, Vector4f(1.0f, 0.9375f, 0.0f, 0.0f));
    EXPECT_TRUE(draws[2].crossfade);
    EXPECT_FALSE(draws[2].percentage);
    EXPECT_EQ(draws[1].lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(draws[1].crossfade);
    EXPECT_FALSE(draws[1].percentage);
}

TEST_F(CameraMotionVectorsTest, NothingIsRenderedWithoutBothModeBitsTheSlotModeOrAThirdPass)
{
    AddNode(m_Plain, 2);
    // Depth alone, and the slot switched off.
    m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit);
    Render();
    EXPECT_EQ(MotionTexture(), nullptr);
    m_Camera->SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit);
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Mode = 0;
    Render();
    EXPECT_EQ(MotionTexture(), nullptr);
    // Back to a working mode, so that the pass count is the only thing left that can stop the
    // pass.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Mode = 1;

    // A shader with exactly two passes gives no material (and says why).
    Shader* twoPasses = MakeShader("Hidden/TwoPassMotion", {{"Object", "MotionVectors"}, {"TargetDepth", nullptr}});
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader = twoPasses;
    {
        testing::internal::CaptureStdout();
        LogCapture log;
        EXPECT_EQ(GetMotionVectorMaterial(), nullptr);
        EXPECT_TRUE(log.Contains("This custom render path shader needs to have at least 3 passes."));
        Render();
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(MotionTexture(), nullptr);
    EXPECT_TRUE(MotionDraws().empty());
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader = m_MotionShader;
    // The earlier null result must not stick: once the slot holds a shader with three passes
    // again, the material is available.
    EXPECT_NE(GetMotionVectorMaterial(), nullptr);
}

TEST_F(CameraMotionVectorsTest, TheDrawsSplitIntoChunksOfAtLeast128RecordsOverTheWorkers)
{
    const struct
    {
        int workers;
        int nodes;
        int jobs;
    } cases[] = {{4, 300, 3}, {1, 300, 1}, {2, 500, 2}, {0, 10, 1}};
    // For 300 records, four workers would get 75 each, which is under the minimum; chunks of 128
    // need three jobs. For 500 records, two workers get 250 each, so two jobs are enough. With no
    // workers there is still one job.
    for (const auto& c : cases)
    {
        // New scene data gives each row an empty queue. The materials are cleared only after the
        // old queue is released, because its nodes point at them.
        m_Shared->Release(kMemTempJobAlloc);
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
        m_Materials.clear();
        SetRenderJobWorkerCountForTests(c.workers);
        // Mode 2 has unmoved nodes drawn again, so the number of motion draws must equal the
        // number of nodes.
        for (int i = 0; i < c.nodes; ++i)
            AddNode(m_Plain, 2, 5.0f + float(i));
        m_Device->motionJobCounts.clear();
        Render();
        EXPECT_EQ(m_Device->motionJobCounts, std::vector<int>{c.jobs}) << c.workers << " workers";
        // A gap or an overlap between the jobs' ranges would change this total.
        EXPECT_EQ(MotionDraws().size(), size_t(c.nodes)) << c.workers << " workers";
        m_Loop->ReleaseRenderTextures();
    }
}

TEST_F(CameraMotionVectorsTest, AFailedTextureIsLoggedAndThePassSkippedWhileTheFrameGoesOn)
{
    AddNode(m_Plain, 2);
    // Makes the device refuse the colour surface, although its caps still report the format as
    // supported. The support check passes, and the failure comes only when the texture is created.
    m_Device->FailOperation("CreateRenderColorSurface");
    testing::internal::CaptureStdout();
    LogCapture log;
    Render();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Contains("Failed to create RenderTexture with format 13"));
    EXPECT_EQ(MotionTexture(), nullptr);
    // This list holds motion draws only, while the one checked next holds all draws. Empty here
    // and filled there means that just the motion pass was left out.
    EXPECT_TRUE(MotionDraws().empty());
    // The forward opaque pass drew the node.
    EXPECT_FALSE(s_MotionDraws.empty());
}

TEST(MotionVectorOrder, TheCoarseDistanceBucketDecidesBeforeTheMesh)
{
    RenderNode nodes[2] = {};
    // Equal sorting keys here and equal queues below make the first two criteria tie, so the
    // distance bucket is the first that can differ.
    nodes[0].rendererData.sortingKey = nodes[1].rendererData.sortingKey = kDefaultSortingKey;
    RenderObjectData objects[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        objects[i].nodeIndex = i;
        objects[i].renderQueue = 2000;
    }
    // Far apart: the nearer (larger key) is in a higher bucket and goes after, though its mesh
    // word would put it first.
    objects[0].distance = -1.0f;
    objects[0].meshWord = 1;
    objects[1].distance = -1000.0f;
    objects[1].meshWord = 9;
    MotionVectorDrawRecord a{}, b{};
    a.objectIndex = 0;
    b.objectIndex = 1;
    // The comparator keeps pointers, so the later changes to the objects take effect without
    // making a new one.
    const MotionVectorLess less{objects, nodes};
    // The bucket is the top byte of the float's bits: 0xBF for -1 and 0xC4 for -1000. The left
    // side is therefore true and a must go first, although mesh words 1 and 9 alone would put b
    // first.
    EXPECT_EQ(FloatBits(-1.0f) >> 24 < FloatBits(-1000.0f) >> 24, less(a, b));
    // Exactly one of the two directions may hold, as a sort needs for objects that differ.
    EXPECT_NE(less(a, b), less(b, a));
    // In one bucket the larger mesh word goes first, then the nearer.
    objects[1].distance = -1.5f;
    // The top byte of -1.5 is 0xBF, the same as that of -1, so the bucket ties and mesh word 9
    // goes before 1.
    EXPECT_TRUE(less(b, a));
    objects[1].meshWord = 1;
    // With both mesh words at 1 the full distance decides, and -1 goes before -1.5.
    EXPECT_TRUE(less(a, b));
}
