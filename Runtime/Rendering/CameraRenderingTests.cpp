// A camera's cull and render on the recording device: which cameras render and what their
// callbacks see, re-entry from those callbacks, the built-in camera parameters, the clear masks
// and colours, the render-loop entry's opaque and transparent lists and the device state it
// leaves behind.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/Rendering/GUILayerInterface.h"
#include "Runtime/VR/RecordingVRDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace
{
// Runs while statics are initialised, before SetUp() calls EnsureObjectModelInitialized(). The
// comma expression drops the results of the three calls and ends in true, which SetUp() asserts.
const bool s_CameraRenderingClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                             AddClassListRegistrar(&RegisterShaderClasses),
                             AddClassListRegistrar(&RegisterRenderingClasses), true);

// One recorded clear: the mask of buffers and the colour passed with it. The colour is kept even
// where the mask leaves the colour buffer out.
struct CameraClearSeen
{
    uint32_t flags;
    ColorRGBAf color;
};

// Keeps the clears with their colours, and the wireframe and sRGB switches as a device does.
class CameraRecordingDevice : public MatrixRecordingDevice
{
public:
    using MatrixRecordingDevice::MatrixRecordingDevice;
    // The base records the call as well, so tests can count clears here and look up other calls by
    // name. Depth and stencil values are not kept.
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        MatrixRecordingDevice::Clear(flags, color, depth, stencil);
        clears.push_back({flags, color});
    }
    // The value is stored so that code which saves and restores the switch reads back what was set
    // last.
    void SetWireframe(bool enable) override { wireframe = enable; }
    bool GetWireframe() override { return wireframe; }
    void SetSRGBWrite(bool enable) override { srgbWrite = enable; }
    bool GetSRGBWrite() override { return srgbWrite; }
    // Lets a test pretend the device is in an invalid state by turning valid off.
    bool IsValidState() override { return valid; }
    // Answers the viewport set last when told to, as a device does.
    void SetViewport(const RectInt& rect) override
    {
        MatrixRecordingDevice::SetViewport(rect);
        viewport = rect;
    }
    // Tests that check a restored viewport turn viewportAnswered on; otherwise the base class
    // answers.
    void GetViewport(RectInt& rect) override
    {
        if (viewportAnswered)
            rect = viewport;
        else
            MatrixRecordingDevice::GetViewport(rect);
    }

    // Separate from the base's list of calls, so ClearCalls() does not empty it and its size keeps
    // growing through a test.
    std::vector<CameraClearSeen> clears;
    RectInt viewport{0, 0, 1, 1};
    bool viewportAnswered = false;
    bool valid = true;
    bool wireframe = false;
    bool srgbWrite = false;
};

// What the camera's callbacks saw; each test sets the reactions it needs.
struct CameraCallbacksSeen
{
    // The four counters tell how often each callback ran, including runs in which no reaction was
    // set.
    int preCull = 0;
    int preRender = 0;
    int postRender = 0;
    int onRenderObject = 0;
    // Called after the counter has gone up, and skipped while empty.
    std::function<void(Camera&)> duringPreCull;
    std::function<void(Camera&)> duringPreRender;
};
// A global, because the hook lambdas capture nothing. SetUp() assigns a fresh value, so counts and
// reactions do not leak into the next test.
CameraCallbacksSeen s_CameraSeen;

// Runs cameras against a recording device and a 64 x 64 test screen. The hooks count the callbacks
// in s_CameraSeen, and the global state replaced by SetUp() is put back by TearDown().
class CameraRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_CameraRenderingClassesAdded);
        EnsureObjectModelInitialized();
        // Remembers whether the shader state is this fixture's own, so that TearDown() destroys it
        // only if it was created here.
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        // Both sets of hooks are copied before they are reset to defaults below; the other way
        // round there would be nothing to put back.
        m_SavedCameraHooks = GetCameraRenderHooks();
        m_SavedManagerHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        CameraRenderHooks& hooks = GetCameraRenderHooks();
        hooks = CameraRenderHooks();
        hooks.invokeManagedPreCull = [](Camera& camera)
        {
            ++s_CameraSeen.preCull;
            if (s_CameraSeen.duringPreCull)
                s_CameraSeen.duringPreCull(camera);
        };
        hooks.invokeManagedPreRender = [](Camera& camera)
        {
            ++s_CameraSeen.preRender;
            if (s_CameraSeen.duringPreRender)
                s_CameraSeen.duringPreRender(camera);
        };
        hooks.invokeManagedPostRender = [](Camera&) { ++s_CameraSeen.postRender; };
        // Resetting after the hooks are installed is fine, as they look at s_CameraSeen when they
        // are called.
        s_CameraSeen = CameraCallbacksSeen();
        GetRenderManager().SetOnRenderObjectCall([](Behaviour*) { ++s_CameraSeen.onRenderObject; });
        SetPlayerSettingsForTests(&m_Settings);
        // The device is a member of the fixture, so TearDown() must clear this pointer before the
        // fixture is destroyed.
        SetCurrentGfxDeviceForThread(&m_Device);
    }
    void TearDown() override
    {
        // The node points at a behaviour of one of the cameras, so it goes before them.
        m_OnRenderObjectNode.reset();
        // Cameras go before the objects in m_Made, since they can still refer to a replacement
        // shader or a target texture from there.
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        ReleaseCameraCullingResults();
        // A cubemap render's face texture goes back to the pool, made on this test's device: it
        // must not outlive the device, or the next test's release frees it on another one.
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseAll();
        // Comes after the objects and pooled textures are released, because they were made on this
        // device.
        SetCurrentGfxDeviceForThread(nullptr);
        SetPlayerSettingsForTests(nullptr);
        GetRenderManager().SetOnRenderObjectCall(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        GetCameraRenderHooks() = m_SavedCameraHooks;
        GetRenderManagerHooks() = m_SavedManagerHooks;
        if (m_OwnState)
            DestroyGlobalShaderState();
    }
    // Solid colour makes a render show up as one recorded clear, which the tests count. The object
    // is listed in m_Objects and destroyed by TearDown().
    Camera& MakeCamera(bool enabled = true)
    {
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *FindCameraOfGameObject(object);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetEnabled(enabled);
        return camera;
    }
    // Produces an object of the given type and lists it in m_Made, so the tests need not destroy
    // it.
    template <typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(object);
        return object;
    }
    // A script render: culled even when disabled, rendered with flag 1.
    void ScriptRender(Camera& camera, uint32_t flags = kRenderFlagEvenWhenDisabled | kRenderFlagSetRenderTarget)
    {
        // Cull() fills these results and Render() reads them, so they have to live across both
        // calls.
        CullingResults results;
        CameraCullingParameters request;
        request.camera = &camera;
        // The cull needs its own flag for disabled cameras; the render's flag does not cover it.
        // Both are set by default here.
        request.cullFlags = CameraCullingParameters::kCullEvenWhenDisabled | CameraCullingParameters::kCullLights;
        camera.Cull(request, results);
        // The flags can be replaced by the caller, for instance to turn the script callbacks off
        // as well.
        camera.Render(results, *GetGlobalShaderState(), nullptr, flags);
    }
    // Goes through the manager's own walk, which reaches enabled cameras only, unlike
    // ScriptRender().
    void ManagerPass() { GetRenderManager().RenderCameras(0, nullptr); }
    // A behaviour in the render manager's OnRenderObject list.
    void ListForOnRenderObject(Behaviour& behaviour)
    {
        // There is room for one node, so a second call would replace the first.
        m_OnRenderObjectNode = std::make_unique<BehaviourListNode>(&behaviour);
        m_OnRenderObjectNode->InsertBefore(GetRenderManager().GetOnRenderObjectList());
    }

    // The expected rectangles come from this size: the full view is (0 0 64 64) and the right half
    // starts at x 32.
    ScopedCameraTestScreen m_Screen{64, 64};
    CameraRecordingDevice m_Device;
    // Tests switch m_ActiveColorSpace here: 0 is gamma, 1 is linear. A new fixture per test brings
    // the default back.
    CorePlayerSettings m_Settings;
    CameraRenderHooks m_SavedCameraHooks;
    RenderManagerHooks m_SavedManagerHooks;
    std::unique_ptr<BehaviourListNode> m_OnRenderObjectNode;
    std::vector<GameObject*> m_Objects;
    // Objects from Make(), destroyed by TearDown() after the cameras.
    std::vector<Object*> m_Made;
    bool m_OwnState = false;
};
} // namespace

TEST_F(CameraRenderingTest, WhichCamerasCullAndRenderAndWhatTheirCallbacksSee)
{
    // No width: no OnPreCull, nothing rendered, by the manager or by a script.
    Camera& empty = MakeCamera();
    // An empty rectangle makes the camera invalid to render, whichever way the render is started.
    empty.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    ManagerPass();
    ScriptRender(empty);
    EXPECT_EQ(s_CameraSeen.preCull, 0);
    EXPECT_EQ(s_CameraSeen.preRender, 0);
    EXPECT_TRUE(m_Device.clears.empty());
    // Destroyed early so the counts below belong to the next camera alone, and taken off the list
    // so TearDown() does not destroy it twice.
    DestroyObjectChecked(m_Objects.back(), true);
    m_Objects.pop_back();

    // A disabled camera: the manager does not list it; a script render culls and renders it.
    Camera& disabled = MakeCamera(false);
    ManagerPass();
    EXPECT_TRUE(m_Device.clears.empty());
    // The same camera that the manager just passed over renders here, because both flags for
    // disabled cameras are set.
    ScriptRender(disabled);
    EXPECT_EQ(s_CameraSeen.preCull, 1);
    EXPECT_EQ(s_CameraSeen.preRender, 1);
    EXPECT_EQ(s_CameraSeen.postRender, 1);
    EXPECT_EQ(m_Device.clears.size(), 1u);
    // Enabled from here on, so that the manager lists it.
    disabled.SetEnabled(true);

    // Through the manager, the OnRenderObject callbacks run after the loop; with a replacement
    // shader they do not.
    ListForOnRenderObject(disabled);
    ManagerPass();
    EXPECT_EQ(s_CameraSeen.onRenderObject, 1);
    EXPECT_EQ(m_Device.clears.size(), 2u);
    disabled.SetReplacementShader(Make<Shader>(), "");
    ManagerPass();
    // The count stays at 1 while the clears go up to 3: the camera did render, and just these
    // callbacks were left out.
    EXPECT_EQ(s_CameraSeen.onRenderObject, 1);
    EXPECT_EQ(m_Device.clears.size(), 3u);
    // One script render and two manager passes. A replacement shader set on the camera does not
    // stop OnPostRender.
    EXPECT_EQ(s_CameraSeen.postRender, 3);
    // The manager's pass made the camera current and left nothing of its cull behind.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &disabled);
    EXPECT_FALSE(disabled.IsRendering());
    EXPECT_FALSE(disabled.IsCulling());
}

TEST_F(CameraRenderingTest, ReentryFromTheCallbacksIsRefusedWithItsMessage)
{
    Camera& camera = MakeCamera();
    // Holds back what the refusals print; the matching call at the end of the test drops it.
    testing::internal::CaptureStdout();
    {
        LogCapture log;
        // The callback culls and renders the camera that is already rendering. The inner render
        // must be refused before its own OnPreRender, or this callback would call itself without
        // end.
        s_CameraSeen.duringPreRender = [this](Camera& rendering) { ScriptRender(rendering); };
        ManagerPass();
        EXPECT_EQ(log.CountContaining("Attempting to render from a camera that is currently rendering. Create a copy "
                                      "of the camera (Camera.CopyFrom) if you wish to do this."),
                  1u);
        // One clear, from the outer render; the refused one drew nothing and did not stop it.
        EXPECT_EQ(m_Device.clears.size(), 1u);
    }
    {
        LogCapture log;
        s_CameraSeen = CameraCallbacksSeen();
        // From the culling callbacks, while the camera culls.
        static Camera* s_Culling = nullptr;
        // The callback is a plain function pointer and cannot capture the camera, so it finds it
        // here. Assigned apart from the declaration, because a static is initialised just once.
        s_Culling = &camera;
        // The plus turns the lambda into a function pointer, so Register() and Unregister() get
        // the same value.
        const auto cullAgain = +[](const VisibleIndexList*, const RendererList*)
        {
            CullingResults inner;
            s_Culling->CullWithDefaults(inner);
            // A refused cull leaves the results marked as not culled.
            EXPECT_EQ(inner.culled, 0);
        };
        GetEngineEventCallbacks().cullingFinished.Register(cullAgain);
        ManagerPass();
        // The callback list is global, so leaving this in would run it in later culls, with a
        // camera that may be gone.
        GetEngineEventCallbacks().cullingFinished.Unregister(cullAgain);
        EXPECT_EQ(log.CountContaining("Recursive culling with the same camera is not possible."), 1u);
        // The outer cull was not disturbed by the refused one, so the camera still rendered.
        EXPECT_EQ(m_Device.clears.size(), 2u);
    }
    {
        LogCapture log;
        s_CameraSeen = CameraCallbacksSeen();
        // The height becomes 0 only after culling, so the camera passes the first validity check
        // and fails the one after OnPreRender.
        s_CameraSeen.duringPreRender = [](Camera& rendering) { rendering.SetNormalizedViewportRect(Rectf(0, 0, 1, 0)); };
        ManagerPass();
        EXPECT_EQ(log.CountContaining("After executing OnPreRender callback Camera is no longer valid to render."),
                  1u);
        EXPECT_EQ(m_Device.clears.size(), 2u);
        // A render given up at this point does not run OnPostRender either.
        EXPECT_EQ(s_CameraSeen.postRender, 0);
        // Usable again next time.
        s_CameraSeen.duringPreRender = nullptr;
        camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
        ManagerPass();
        EXPECT_EQ(m_Device.clears.size(), 3u);
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(CameraRenderingTest, BuiltinCameraParametersFollowTheClipPlanesDepthDirectionAndProjection)
{
    Camera& camera = MakeCamera();
    // The expected numbers below are worked out from these two defaults, so a change of either
    // should fail here first.
    ASSERT_FLOAT_EQ(camera.GetNear(), 0.3f);
    ASSERT_FLOAT_EQ(camera.GetFar(), 1000.0f);
    struct Case
    {
        bool reversedDepth;
        bool invertProjection;
        bool orthographic;
        // With near 0.3 and far 1000, far / near is 3333.333. Normal depth gives x = 1 - 3333.333
        // and y = 3333.333; reversed depth gives x = 3333.333 - 1 and y = 1. In both, z and w are
        // x and y divided by far.
        Vector4f zBuffer;
        // The sign follows the device's inverted projection and not the depth direction: the
        // reversed case keeps 1.
        float projectionSign;
    };
    const Case cases[] = {
        {false, false, false, {-3332.333f, 3333.333f, -3.332333f, 3.333333f}, 1.0f},
        {true, false, false, {3332.333f, 1.0f, 3.332333f, 0.001f}, 1.0f},
        {false, true, true, {-3332.333f, 3333.333f, -3.332333f, 3.333333f}, -1.0f},
    };
    for (const Case& c : cases)
    {
        // This and the inverted projection are put back after the loop; the capabilities are
        // shared by the whole process.
        GetGraphicsCaps().usesReversedZBuffer = c.reversedDepth;
        m_Device.SetInvertProjectionMatrix(c.invertProjection);
        camera.SetOrthographic(c.orthographic);
        // Writes the values into the current device, which is where they are read back from below.
        camera.SetupShaderParameters(*GetGlobalShaderState(), camera.GetMatricesState());
        const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        const Vector4f z = values.GetVectorParam(kShaderVecZBufferParams);
        // The first two are in the thousands, so they get a wider tolerance than the two divided
        // by far.
        EXPECT_NEAR(z.x, c.zBuffer.x, 1e-2f);
        EXPECT_NEAR(z.y, c.zBuffer.y, 1e-2f);
        EXPECT_NEAR(z.z, c.zBuffer.z, 1e-5f);
        EXPECT_NEAR(z.w, c.zBuffer.w, 1e-5f);
        const Vector4f projection = values.GetVectorParam(kShaderVecProjectionParams);
        EXPECT_EQ(projection.x, c.projectionSign);
        EXPECT_FLOAT_EQ(projection.y, 0.3f);
        EXPECT_FLOAT_EQ(projection.z, 1000.0f);
        // One over the far plane: 1 / 1000.
        EXPECT_FLOAT_EQ(projection.w, 0.001f);
        EXPECT_EQ(values.GetVectorParam(kShaderVecOrthoParams).w, c.orthographic ? 1.0f : 0.0f);
        const Vector4f screen = values.GetVectorParam(kShaderVecScreenParams);
        EXPECT_EQ(screen.x, 64.0f);
        // The third entry is one plus one over the width, 1.015625 for 64 pixels.
        EXPECT_FLOAT_EQ(screen.z, 1.0f + 1.0f / 64.0f);
    }
    GetGraphicsCaps().usesReversedZBuffer = false;
    m_Device.SetInvertProjectionMatrix(false);
}

TEST_F(CameraRenderingTest, ClearMasksAndColoursFollowTheClearFlagsSkyboxAndColourSpace)
{
    Camera& camera = MakeCamera();
    camera.SetBackgroundColor(ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.5f));
    static Material* s_Skybox = nullptr;
    // A static, so that the captureless hook below can return it. It is set on each run, because
    // TearDown() destroys the material.
    s_Skybox = Make<Material>();
    struct Case
    {
        uint32_t clearFlags;
        bool skybox;
        bool prefersFullClear;
        bool colorOnly;
        // The cases show the bits: a colour-only clear gives 1 and a depth-only camera gives 6, so
        // 7 is both together.
        int expectedMask; // -1: no clear
    };
    // A sky will cover the colour, so a skybox camera with a material leaves colour out (6) unless
    // the device prefers a full clear (7). Without a material it clears like a solid colour
    // camera, and a solid colour camera ignores the material.
    const Case cases[] = {
        {Camera::kSkybox, true, false, false, 6}, {Camera::kSkybox, true, true, false, 7},
        {Camera::kSkybox, false, false, false, 7}, {Camera::kSolidColor, true, false, false, 7},
        {Camera::kDepthOnly, false, false, false, 6}, {Camera::kDontClear, false, false, false, -1},
        {Camera::kSolidColor, false, false, true, 1},
    };
    for (const Case& c : cases)
    {
        // The plus makes the lambda a function pointer, which the conditional needs to pair it
        // with nullptr.
        GetCameraRenderHooks().skyboxMaterial = c.skybox ? +[](const Camera&) { return s_Skybox; } : nullptr;
        GetCameraRenderHooks().devicePrefersFullClear = c.prefersFullClear;
        camera.SetClearFlags(c.clearFlags);
        // Emptied per case, so entry 0 below belongs to this one.
        m_Device.clears.clear();
        camera.Clear(c.colorOnly);
        // Handled before the size check, since a camera that clears nothing records no entry to
        // look at.
        if (c.expectedMask < 0)
        {
            EXPECT_TRUE(m_Device.clears.empty()) << c.clearFlags;
            continue;
        }
        ASSERT_EQ(m_Device.clears.size(), 1u) << c.clearFlags;
        EXPECT_EQ(m_Device.clears[0].flags, uint32_t(c.expectedMask)) << c.clearFlags << " " << c.skybox;
        // The skybox clears to transparent black under the sky.
        const float expectedRed = c.clearFlags == Camera::kSkybox && c.skybox ? 0.0f : 49.0f / 255.0f;
        // With the sky's material red is 0, also for the full clear; the other cases, depth-only
        // included, pass on the background's 49 / 255 = 0.192.
        EXPECT_FLOAT_EQ(m_Device.clears[0].color.r, expectedRed);
    }

    // Linear colour space: the background's colour channels are linearised, its alpha kept.
    GetCameraRenderHooks().skyboxMaterial = nullptr;
    camera.SetClearFlags(Camera::kSolidColor);
    m_Settings.m_ActiveColorSpace = 1;
    m_Device.clears.clear();
    camera.Clear(false);
    ASSERT_EQ(m_Device.clears.size(), 1u);
    // Red 0.192 becomes about 0.031 and blue 0.475 about 0.191, while the alpha stays at 0.5.
    EXPECT_FLOAT_EQ(m_Device.clears[0].color.r, GammaToLinearSpace(49.0f / 255.0f));
    EXPECT_FLOAT_EQ(m_Device.clears[0].color.b, GammaToLinearSpace(121.0f / 255.0f));
    EXPECT_FLOAT_EQ(m_Device.clears[0].color.a, 0.5f);
    // The clear is bounded by the camera's rectangle.
    EXPECT_EQ(m_Device.CallsOf("SetScissorRect").back().arguments, "(0 0 64 64)");
    // As many disables as sets: a scissor left on would clip whatever is drawn next.
    EXPECT_EQ(m_Device.CountOf("DisableScissor"), m_Device.CountOf("SetScissorRect"));
}

namespace
{
// A render loop context over a node queue of its own, with hand-made nodes.
class RenderObjectListsTest : public CameraRenderingTest
{
protected:
    // The base goes first, as it sets up the object model and the device. The shared data must be
    // released with the same label it is allocated with here.
    void SetUp() override
    {
        CameraRenderingTest::SetUp();
        m_Shared = NIMBO_NEW(SharedSceneRenderData, kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // The loop belongs to a camera that the base's TearDown() destroys, so its textures have
        // to be released before that.
        if (m_Loop != nullptr)
            m_Loop->ReleaseRenderTextures();
        m_Shared->Release(kMemTempJobAlloc);
        CameraRenderingTest::TearDown();
    }
    // A node at the centre with slots of the given custom queues (-1: the shader's, 2000).
    RenderNode& AddNode(const Vector3f& centre, std::vector<int> queues, int shadowCastingMode = 1)
    {
        RenderNodeQueue& queue = m_Shared->nodeQueue;
        // Growing the queue may move the nodes, so a reference from an earlier AddNode() should
        // not be used after the next call.
        queue.GetNodes().resize(queue.GetNodes().size() + 1);
        RenderNode& node = queue.GetNode(queue.GetNodeCount() - 1);
        // Gives the fields not set below a zero start; in particular the node is not statically
        // batched until a test fills in staticBatchInfo.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // The mode is packed into the flags by a shift. Mode 3 is the one the lists leave out as
        // shadows only.
        node.rendererData.rendererFlags = uint32_t(shadowCastingMode) << kRendererShadowCastingShift;
        // A list does not move its elements when it grows, so the pointers that earlier nodes hold
        // into their vectors stay valid.
        m_Materials.emplace_back();
        for (int q : queues)
            m_Materials.back().push_back({NIMBO_NEW(SharedMaterialData, kMemMaterial), q});
        // Taken after the loop, because push_back() may move the vector's storage while it fills.
        node.materials = m_Materials.back().data();
        node.materialCount = int(queues.size());
        return node;
    }
    RenderLoopContext& Prepare(Camera& camera)
    {
        // Remembered so that TearDown() can release the loop's textures.
        m_Loop = &camera.GetRenderLoop();
        RenderLoopContext& context = *RenderLoopContext::Create(camera, *m_Shared, *m_Loop);
        context.PrepareForRender(false, false);
        return context;
    }

    SharedSceneRenderData* m_Shared = nullptr;
    // Stays null in a test that prepares no context, and TearDown() then skips it.
    RenderLoop* m_Loop = nullptr;
    std::list<std::vector<RenderNodeMaterial>> m_Materials;
};
} // namespace

TEST_F(RenderObjectListsTest, SlotsGoToTheOpaqueOrTransparentListByQueueWithTheirSubMeshesAndKeys)
{
    Camera& camera = MakeCamera();
    AddNode(Vector3f(0, 0, 5), {1, 2}, 3);            // shadows only: nothing
    AddNode(Vector3f(0, 0, 5), {2500, 2501, -1});     // opaque, transparent, opaque
    // Five slots over a batch of three sub-meshes, so the last two slots have no sub-mesh of their
    // own.
    RenderNode& batched = AddNode(Vector3f(0, 0, 9), {3000, 3000, 3000, 3000, 3000});
    // Set after AddNode(), which zeroes the node.
    batched.rendererData.staticBatchInfo.firstSubMesh = 10;
    batched.rendererData.staticBatchInfo.subMeshCount = 3;
    RenderLoopContext& context = Prepare(camera);
    dynamic_array<RenderObjectData> opaque(kMemTempAlloc), transparent(kMemTempAlloc);
    BuildRenderObjectLists(opaque, transparent, context, nullptr, -1);

    // Queue 2500 is the last opaque one and 2501 the first transparent one.
    ASSERT_EQ(opaque.size(), 2u);
    // The lists are only filled here, in node and slot order, and not sorted yet: 2500 comes ahead
    // of 2000.
    EXPECT_EQ(opaque[0].renderQueue, 2500);
    EXPECT_EQ(opaque[1].renderQueue, 2000);
    // The shadows-only node adds no entries but keeps its place in the queue, so the second node
    // has index 1.
    EXPECT_EQ(opaque[0].nodeIndex, 1);
    // The slot is the material's place in the node, counting slot 1 that went to the other list.
    EXPECT_EQ(opaque[1].materialSlot, 2);
    // One from the second node and five from the batched one.
    ASSERT_EQ(transparent.size(), 6u);
    EXPECT_EQ(transparent[0].renderQueue, 2501);
    std::vector<int> subMeshes;
    // Starts at 1, since entry 0 belongs to the node that is not batched.
    for (size_t i = 1; i < transparent.size(); ++i)
        subMeshes.push_back(transparent[i].subMeshIndex);
    // Slots count up from the batch's first sub-mesh and stop at its last, 10 + 3 - 1 = 12, so
    // slots 3 and 4 repeat it.
    EXPECT_EQ(subMeshes, (std::vector<int>{10, 11, 12, 12, 12}));
    // Perspective keys: minus the squared distance, so the nearer node's is larger; the view
    // depth is the distance in front of the camera (it looks down +z from the origin).
    EXPECT_FLOAT_EQ(transparent[0].distance, -25.0f);
    // The batched node is 9 in front of the camera, and 9 * 9 = 81.
    EXPECT_FLOAT_EQ(transparent[1].distance, -81.0f);
    EXPECT_GT(transparent[0].distance, transparent[1].distance);
    EXPECT_FLOAT_EQ(transparent[0].viewDepth, 5.0f);
    EXPECT_EQ(transparent[0].subShaderIndex, -1);
}

TEST_F(RenderObjectListsTest, SortModeTwoKeysByViewDepthEvenForAPerspectiveCamera)
{
    Camera& camera = MakeCamera();
    ASSERT_FALSE(camera.GetOrthographic());
    // Placed off the axis so the two kinds of key differ: the squared distance is 3 * 3 + 5 * 5 =
    // 34, while the view depth is just 5.
    AddNode(Vector3f(3, 0, 5), {3000});
    AddNode(Vector3f(0, 0, 9), {3000});
    // Modes 0 and 1 give distance keys here because the camera is perspective; mode 2 asks for
    // depth keys regardless.
    for (const auto& [mode, orthographicKeys] : {std::pair{0, false}, {1, false}, {2, true}})
    {
        camera.SetTransparencySortMode(mode);
        // Prepared again for each mode, after it is set, because the context carries the choice in
        // orthographicSort.
        RenderLoopContext& context = Prepare(camera);
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc), transparent(kMemTempAlloc);
        BuildRenderObjectLists(opaque, transparent, context, nullptr, -1);
        ASSERT_EQ(transparent.size(), 2u);
        EXPECT_EQ(context.orthographicSort, orthographicKeys) << mode;
        // View-space z is negative in front: the nearer node's key is larger either way.
        EXPECT_FLOAT_EQ(transparent[0].distance, orthographicKeys ? -5.0f : -34.0f) << mode;
        EXPECT_FLOAT_EQ(transparent[1].distance, orthographicKeys ? -9.0f : -81.0f) << mode;
        EXPECT_GT(transparent[0].distance, transparent[1].distance);
    }
}

TEST_F(CameraRenderingTest, TheRenderLoopPutsBackWireframeAndLeavesTheCamerasMatricesAndColourSpaceWrite)
{
    Camera& camera = MakeCamera();
    for (int colorSpace : {0, 1})
    {
        m_Settings.m_ActiveColorSpace = colorSpace;
        // Switched on beforehand, so a render that turned it off and did not put it back would be
        // noticed.
        m_Device.SetWireframe(true);
        // A view matrix that is not the camera's, so the comparison below passes only if the
        // render set its own.
        Matrix4x4f elsewhere;
        elsewhere.SetScale(Vector3f(2, 2, 2));
        m_Device.SetViewMatrix(elsewhere);
        ManagerPass();
        EXPECT_TRUE(m_Device.GetWireframe());
        // Writes are converted to sRGB in linear space and left alone in gamma space.
        EXPECT_EQ(m_Device.GetSRGBWrite(), colorSpace == 1);
        // Compared byte for byte: the device must hold the camera's very matrices and not
        // recomputed ones that are merely close.
        EXPECT_EQ(std::memcmp(m_Device.GetViewMatrix().m_Data, camera.GetWorldToCameraMatrix().m_Data,
                              sizeof(Matrix4x4f)),
                  0);
        EXPECT_EQ(std::memcmp(m_Device.GetProjectionMatrix().m_Data, camera.GetProjectionMatrix().m_Data,
                              sizeof(Matrix4x4f)),
                  0);
        // The camera's context went back with the render's end.
        EXPECT_EQ(camera.GetRenderLoop().context, nullptr);
    }
}

namespace
{
// The GUI layer module and the GI runtime as the camera sees them.
class RecordingGUILayer final : public GUILayerInterface
{
public:
    // The camera asks this first; a false answer keeps RenderGUILayer() from being called.
    bool HasEnabledGUILayer(GameObject&) const override { return enabled; }
    void RenderGUILayer(GameObject&, const Rectf& viewport, uint32_t cullingMask, ShaderStateContext&) override
    {
        // Rectangle and mask are pushed together, so equal indices belong to one call.
        rects.push_back(viewport);
        masks.push_back(cullingMask);
    }
    bool enabled = true;
    std::vector<Rectf> rects;
    std::vector<uint32_t> masks;
};

// Stands in for the GI runtime. It lists the camera of each visualisation draw and reports its
// systems as not ready.
class RecordingGI final : public GIInterface
{
public:
    bool HasDebugVisualisation() const override { return visualisation; }
    void DrawGIDebugVisualisation(Camera& camera) override { drawnAfter.push_back(&camera); }
    bool AreAllSystemsReady() const override { return false; }
    bool visualisation = true;
    std::vector<Camera*> drawnAfter;
};
} // namespace

TEST_F(CameraRenderingTest, TheGUILayerAndTheGIVisualisationDrawAfterTheCameraUnlessCallbacksAreOff)
{
    // With no GI interface set the runtime counts as ready; with one set, its own answer decides,
    // which is false here.
    EXPECT_TRUE(IsGIRuntimeReady());
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetCullingMask(0x5u);
    // Both live on the stack, so the global pointers to them are cleared at the end of the test.
    RecordingGUILayer gui;
    RecordingGI gi;
    SetGUILayerInterface(&gui);
    SetGIInterface(&gi);
    EXPECT_FALSE(IsGIRuntimeReady());
    ManagerPass();
    ASSERT_EQ(gui.rects.size(), 1u);
    // The layer gets pixels, not the normalized rectangle: half of 64 is 32, for both the start
    // and the width.
    EXPECT_EQ(gui.rects[0].x, 32.0f);
    EXPECT_EQ(gui.rects[0].width, 32.0f);
    EXPECT_EQ(gui.masks[0], 0x5u);
    EXPECT_EQ(gi.drawnAfter, (std::vector<Camera*>{&camera}));

    // Without script callbacks there is no GUI layer; the GI visualisation still draws.
    ScriptRender(camera, kRenderFlagEvenWhenDisabled | kRenderFlagSetRenderTarget | kRenderFlagNoScriptCallbacks);
    // Still the one call from the manager's pass, while the visualisation has gone from one to
    // two.
    EXPECT_EQ(gui.rects.size(), 1u);
    EXPECT_EQ(gi.drawnAfter.size(), 2u);
    // Switched off at the source this time: the camera renders with its callbacks on, yet neither
    // count moves.
    gui.enabled = false;
    gi.visualisation = false;
    ManagerPass();
    EXPECT_EQ(gui.rects.size(), 1u);
    EXPECT_EQ(gi.drawnAfter.size(), 2u);
    SetGIInterface(nullptr);
    SetGUILayerInterface(nullptr);
}

namespace
{
// Globals, because the callbacks that write them are captureless.
int s_ScriptRenderHookRuns = 0;
Camera* s_ScriptRenderCallbackCamera = nullptr;
} // namespace

TEST_F(CameraRenderingTest, ScriptRendersRunTheHooksAndPutTheGraphicsStateBackUnlessToldNotTo)
{
    PlayerLoopExtensionCallbacks savedExtensions = GetPlayerLoopExtensionCallbacks();
    // Two hooks share one counter, so a script render that runs both adds 2.
    GetPlayerLoopExtensionCallbacks().canvasB1 = [] { ++s_ScriptRenderHookRuns; };
    GetPlayerLoopExtensionCallbacks().canvasB2 = [] { ++s_ScriptRenderHookRuns; };
    // Kept as a function pointer, so that the same value can be unregistered at the end.
    const auto seeCamera = +[](Camera* camera) { s_ScriptRenderCallbackCamera = camera; };
    GetEngineEventCallbacks().renderFromScript.Register(seeCamera);
    s_ScriptRenderHookRuns = 0;
    s_ScriptRenderCallbackCamera = nullptr;
    // RenderFromScript() has to read the real viewport in order to put it back, so the device must
    // answer with the last one set.
    m_Device.viewportAnswered = true;
    GetGraphicsCaps().hasNonFullscreenClear = true;

    // A disabled camera renders for a script; the state before (another current camera, its
    // viewport) comes back afterwards and the frame begun for the render is ended.
    Camera& other = MakeCamera();
    Camera& camera = MakeCamera(false);
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GetRenderManager().SetCurrentCamera(&other);
    // Numbers that neither camera's rectangle would produce, so finding them afterwards proves the
    // restore.
    m_Device.SetViewport(RectInt{1, 2, 3, 4});
    // Makes the frame counts below cover this render alone. The clears are kept in their own list
    // and go on counting.
    m_Device.ClearCalls();
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, core::string());
    EXPECT_EQ(m_Device.clears.size(), 1u);
    EXPECT_EQ(s_CameraSeen.preRender, 1);
    EXPECT_EQ(s_ScriptRenderHookRuns, 2);
    EXPECT_EQ(s_ScriptRenderCallbackCamera, &camera);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &other);
    EXPECT_EQ(m_Device.viewport.x, 1);
    EXPECT_EQ(m_Device.viewport.width, 3);
    EXPECT_EQ(m_Device.CountOf("BeginFrame"), 1u);
    EXPECT_EQ(m_Device.CountOf("EndFrame"), 1u);
    EXPECT_FALSE(m_Device.IsInsideFrame());

    // Told not to restore: the camera stays current with its own viewport (the right half).
    GetRenderManager().SetCurrentCamera(nullptr);
    m_Device.SetViewport(RectInt{1, 2, 3, 4});
    camera.RenderFromScript(kRenderFlagSetRenderTarget | kRenderFlagDontRestoreState, nullptr, core::string());
    EXPECT_EQ(m_Device.clears.size(), 2u);
    // The opposite of the first render: the state it set is what remains.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
    // The camera's rectangle starts at 0.5 * 64 = 32.
    EXPECT_EQ(m_Device.viewport.x, 32);
    EXPECT_EQ(m_Device.viewport.width, 32);

    // With a replacement shader the script callbacks are skipped; a script-render camera (type 4)
    // runs neither the hook nor the render-from-script callbacks.
    s_ScriptRenderCallbackCamera = nullptr;
    camera.SetCameraType(Camera::kCameraTypeScriptRender);
    camera.RenderFromScript(kRenderFlagSetRenderTarget, Make<Shader>(), "RenderType");
    EXPECT_EQ(m_Device.clears.size(), 3u);
    // It stood at 2 after the first two renders, so this one ran no OnPreRender, although its
    // clear was recorded.
    EXPECT_EQ(s_CameraSeen.preRender, 2);
    // Two hooks for each of the first two renders; the third would have made it 6.
    EXPECT_EQ(s_ScriptRenderHookRuns, 4);
    // Emptied before the render, so null shows that the callback did not run.
    EXPECT_EQ(s_ScriptRenderCallbackCamera, nullptr);

    // A device in an invalid state renders nothing, and the frame begun for it is still ended.
    m_Device.valid = false;
    m_Device.ClearCalls();
    camera.RenderFromScript(kRenderFlagSetRenderTarget, nullptr, core::string());
    EXPECT_EQ(m_Device.clears.size(), 3u);
    // The calls were emptied just before, so this one belongs to the render that was turned down.
    EXPECT_EQ(m_Device.CountOf("EndFrame"), 1u);
    EXPECT_FALSE(m_Device.IsInsideFrame());

    // The lists of callbacks are global, so the ones added here are taken out before the test
    // ends.
    GetEngineEventCallbacks().renderFromScript.Unregister(seeCamera);
    GetPlayerLoopExtensionCallbacks() = savedExtensions;
}

TEST_F(CameraRenderingTest, CubemapRendersRefuseOtherTexturesAndRenderTheMaskedFacesInForward)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // A face is rendered through a pooled render texture, so the capabilities must allow one to be
    // made whatever its format.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureLevel = 1;
    caps.supportsRenderToCubemap = true;
    Camera& camera = MakeCamera();

    Cubemap* unreadable = Make<Cubemap>();
    unreadable->InitTexture(8, 8, kTexFormatRGBA32, 0, 6, 1, 0);
    // The format is a supported one, so being unreadable is the sole reason to refuse it.
    unreadable->SetIsReadable(false);
    Cubemap* alpha = Make<Cubemap>();
    alpha->InitTexture(8, 8, kTexFormatAlpha8, 0, 6, 1, 0);
    // Readable, so that the check of the format is what turns it away.
    alpha->SetIsReadable(true);
    // Its dimension is not set to a cube, unlike the render texture at the end of the test.
    RenderTexture* flat = Make<RenderTexture>();
    flat->SetWidth(8);
    flat->SetHeight(8);
    struct Refusal
    {
        Texture* texture;
        const char* message;
    };
    const Refusal refusals[] = {
        {unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {alpha, "Unsupported cubemap format - needs to be RGBA32, ARGB32 or RGB24"},
        {flat, "Render texture must be a cubemap"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const Refusal& refusal : refusals)
    {
        // A new capture per case, so each message is counted by itself.
        LogCapture log;
        // 63 has the six face bits set, 1 + 2 + 4 + 8 + 16 + 32, so the refusals are not due to an
        // empty mask.
        EXPECT_FALSE(camera.RenderToCubemap(refusal.texture, 63)) << refusal.message;
        EXPECT_EQ(log.CountContaining(refusal.message), 1u);
    }
    // The texture is checked before a face is rendered, so no callback ran.
    EXPECT_EQ(s_CameraSeen.preRender, 0);

    // A deferred camera renders face 0 only, in forward, looking down -x, then is itself again.
    Cubemap* cubemap = Make<Cubemap>();
    cubemap->InitTexture(8, 8, kTexFormatRGBA32, 0, 6, 1, 0);
    cubemap->SetIsReadable(true);
    // Path and field of view are set to values that a face render replaces, so that both the
    // override and the restore can be seen.
    camera.SetRenderingPath(Camera::kRenderPathDeferred);
    camera.SetFieldOfView(50.0f);
    static int s_PathSeen = -2;
    static float s_FieldOfViewSeen = 0.0f;
    static Matrix4x4f s_ViewSeen;
    // Looks at the camera in the middle of a face's render, when the temporary settings are in
    // place.
    s_CameraSeen.duringPreRender = [](Camera& rendering)
    {
        s_PathSeen = rendering.GetStoredRenderingPath();
        s_FieldOfViewSeen = rendering.GetFieldOfView();
        s_ViewSeen = rendering.GetWorldToCameraMatrix();
    };
    // The mask has one bit per face, and 1 is bit 0, so face 0 alone is rendered.
    EXPECT_TRUE(camera.RenderToCubemap(cubemap, 1));
    EXPECT_EQ(s_CameraSeen.preRender, 1);
    EXPECT_EQ(s_PathSeen, Camera::kRenderPathForward);
    EXPECT_FLOAT_EQ(s_FieldOfViewSeen, 90.0f);
    // Face 0's forward axis (the third row of the view) is -x.
    EXPECT_FLOAT_EQ(s_ViewSeen.Get(2, 0), -1.0f);
    EXPECT_EQ(camera.GetStoredRenderingPath(), Camera::kRenderPathDeferred);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 50.0f);
    // The face's view matrix was an override; afterwards the camera must follow its transform
    // again.
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_FALSE(m_Device.GetInvertCulling());
    EXPECT_FALSE(m_Device.IsInsideFrame());

    // The whole mask renders six faces; a cube render texture takes them too.
    EXPECT_TRUE(camera.RenderToCubemap(cubemap, 63));
    // One from the single face before and six more.
    EXPECT_EQ(s_CameraSeen.preRender, 7);
    RenderTexture* cube = Make<RenderTexture>();
    cube->SetWidth(8);
    cube->SetHeight(8);
    cube->SetDimension(kTexDimCube);
    // Bits 1 and 2 pick two faces, which takes the count from 7 to 9.
    EXPECT_TRUE(camera.RenderToCubemap(cube, 2 | 4));
    EXPECT_EQ(s_CameraSeen.preRender, 9);
    // The face textures were handed back, and none is still marked as taken.
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
}

namespace
{
// The x value ends up in m_Data[12], so a single number tells which matrix was used.
Matrix4x4f StereoTestTranslation(float x)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return matrix;
}

// With an aspect of 1 the first entry is 1 / tan(half the angle), about 1.73 for 60 degrees and
// 1.43 for 70, so it tells the eyes apart.
Matrix4x4f StereoTestPerspective(float fieldOfView)
{
    Matrix4x4f matrix;
    matrix.SetPerspective(fieldOfView, 1.0f, 0.3f, 100.0f);
    return matrix;
}

// What each eye's render function saw: the view's x translation, the projection's first entry,
// the results, the rectangle, whether the camera counted as stereo, and the caller's data.
struct StereoEyeSeen
{
    float viewX;
    float projectionX;
    // Kept for comparing addresses only, to see whether two eyes shared one cull; it must not be
    // followed once the render is over.
    const CullingResults* results;
    float rectX;
    bool stereo;
    void* userData;
};
// Collects what one RenderStereo() call did. The pointer to the VR device lets the render function
// write into the device's own list of calls, which gives one order for both.
struct StereoRenderSeen
{
    RecordingVRDevice* vr = nullptr;
    std::vector<StereoEyeSeen> eyes;
    std::vector<float> cullViewX;
};
StereoRenderSeen s_Stereo;

// Stands in for the camera's own render in a pass per eye. The eye's matrices are read from the
// argument, and the results' address is noted but its contents are not.
void RecordStereoEye(Camera& camera, CullingResults& results, ShaderStateContext&, const CameraMatricesState* matrices,
                     uint32_t, void* userData)
{
    s_Stereo.vr->calls.push_back("Render");
    s_Stereo.eyes.push_back({matrices->worldToCamera.m_Data[12], matrices->projection.m_Data[0], &results,
                             camera.GetNormalizedViewportRect().x, camera.GetStereoEnabled(), userData});
    // As a device moving the camera to its eye would: the next eye starts from the camera's own.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
}

// Adds a recording VR device whose matrices can be told apart by one number, and notes the view in
// use at each cull.
class CameraStereoTest : public CameraRenderingTest
{
protected:
    void SetUp() override
    {
        CameraRenderingTest::SetUp();
        m_SavedEnvironment = GetCameraEnvironmentHooks();
        // View x is 1 for the left eye, 2 for the right and 3 for the combined cull, so the
        // expected lists can name the matrix by its number.
        m_Vr.eyeView[0] = StereoTestTranslation(1.0f);
        m_Vr.eyeView[1] = StereoTestTranslation(2.0f);
        m_Vr.eyeProjection[0] = StereoTestPerspective(60.0f);
        m_Vr.eyeProjection[1] = StereoTestPerspective(70.0f);
        m_Vr.cullingView = StereoTestTranslation(3.0f);
        m_Vr.cullingProjection = StereoTestPerspective(100.0f);
        s_Stereo = StereoRenderSeen();
        s_Stereo.vr = &m_Vr;
        // Set after the base's SetUp(), which would otherwise wipe it along with the rest of
        // s_CameraSeen.
        s_CameraSeen.duringPreCull = [](Camera& camera)
        { s_Stereo.cullViewX.push_back(camera.GetWorldToCameraMatrix().m_Data[12]); };
        SetVRDevice(&m_Vr);
    }
    void TearDown() override
    {
        // Unset before the base destroys the cameras, and before m_Vr itself goes with the
        // fixture.
        SetVRDevice(nullptr);
        GetCameraEnvironmentHooks() = m_SavedEnvironment;
        CameraRenderingTest::TearDown();
    }

    RecordingVRDevice m_Vr;
    CameraEnvironmentHooks m_SavedEnvironment;
};
} // namespace

TEST_F(CameraStereoTest, EachEyeRendersWithItsOwnMatricesInOrderAndTheCameraIsPutBack)
{
    using Calls = std::vector<std::string>;
    struct StereoCase
    {
        const char* name;
        // A mask of eyes: 3 is both, and 2 is the right one, which the device knows as eye 1.
        int targetEye;
        bool mirror;
        bool explicitStereo;  // the camera's own eye matrices at x 5 and 6: each eye culls alone
        int stereoPath;       // 1: single pass where the device can
        Calls calls;
        // The view x at each cull: a single 3 means that one combined cull served the whole
        // render.
        std::vector<float> culls;
        // The view x for each call of RecordStereoEye(); empty in single pass, which does not call
        // it.
        std::vector<float> eyeViews;
        int cameraRenders;    // one pass of both eyes through the camera's own render
    };
    // A combined cull needs both eyes and the device's own matrices. Explicit matrices cull per
    // eye with x 5 and 6, and a lone right eye culls with its own x 2. Mirroring culls for both
    // but renders eye 0 alone.
    const StereoCase cases[] = {
        {"combined, a pass per eye", 3, false, false, 0,
         {"BeginCamera combined", "BeginEye 0 mode 0", "Render", "EndEye 0", "BeginEye 1 mode 0", "Render",
          "EndEye 1", "EndCamera"},
         {3.0f}, {1.0f, 2.0f}, 0},
        {"explicit eye matrices", 3, false, true, 0,
         {"BeginCamera per eye", "BeginEye 0 mode 0", "Render", "EndEye 0", "BeginEye 1 mode 0", "Render",
          "EndEye 1", "EndCamera"},
         {5.0f, 6.0f}, {5.0f, 6.0f}, 0},
        {"right eye only", 2, false, false, 0,
         {"BeginCamera per eye", "BeginEye 1 mode 0", "Render", "EndEye 1", "EndCamera"}, {2.0f}, {2.0f}, 0},
        {"mirrored", 3, true, false, 0,
         {"BeginCamera combined", "BeginEye 0 mode 0", "Render", "EndEye 0", "EndCamera"}, {3.0f}, {1.0f}, 0},
        {"single pass", 3, false, false, 1, {"BeginCamera combined", "BeginEye 0 mode 1", "EndEye 0", "EndCamera"},
         {3.0f}, {}, 1},
    };
    // The device can do single pass in all cases; the path chosen by the hook decides whether it
    // is used.
    m_Vr.singlePassCapability = 1;
    for (const StereoCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = MakeCamera();
        camera.SetTargetEye(c.targetEye);
        camera.SetStereoMirrorMode(c.mirror);
        // Differs from what RecordStereoEye() leaves behind, so the second eye sees 0.25 only if
        // the rectangle was put back in between.
        camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
        if (c.explicitStereo)
        {
            camera.SetStereoViewMatrix(0, StereoTestTranslation(5.0f));
            camera.SetStereoViewMatrix(1, StereoTestTranslation(6.0f));
            camera.SetStereoProjectionMatrix(0, StereoTestPerspective(60.0f));
            camera.SetStereoProjectionMatrix(1, StereoTestPerspective(70.0f));
            // An explicit projection of the camera's own comes back explicit.
            camera.SetProjectionMatrix(StereoTestPerspective(40.0f));
        }
        GetCameraEnvironmentHooks().stereoRenderingPath = c.stereoPath == 1 ? +[] { return 1; } : nullptr;
        // Taken after the case's own setup, so the restore is measured against explicit matrices
        // too.
        const Matrix4x4f viewBefore = camera.GetWorldToCameraMatrix();
        const Matrix4x4f projectionBefore = camera.GetProjectionMatrix();
        const bool implicitProjection = camera.IsImplicitProjectionMatrix();
        m_Vr.calls.clear();
        s_Stereo.eyes.clear();
        s_Stereo.cullViewX.clear();
        // The cameras share these recorders, so they are emptied before each case.
        s_CameraSeen.preRender = 0;
        m_Device.ClearCalls();
        int userData = 0;

        camera.RenderStereo(kRenderFlagSetRenderTarget, 0, &RecordStereoEye, &userData);

        EXPECT_EQ(m_Vr.calls, c.calls);
        EXPECT_EQ(s_Stereo.cullViewX, c.culls);
        // Fatal on purpose: the loop below indexes the eyes by the expected count.
        ASSERT_EQ(s_Stereo.eyes.size(), c.eyeViews.size());
        for (size_t i = 0; i < c.eyeViews.size(); ++i)
        {
            EXPECT_FLOAT_EQ(s_Stereo.eyes[i].viewX, c.eyeViews[i]);
            EXPECT_FLOAT_EQ(s_Stereo.eyes[i].rectX, 0.25f);
            EXPECT_EQ(s_Stereo.eyes[i].userData, &userData);
        }
        if (c.eyeViews.size() == 2)
        {
            // The eyes got different projections, 60 and 70 degrees, and not the culling one
            // twice.
            EXPECT_NE(s_Stereo.eyes[0].projectionX, s_Stereo.eyes[1].projectionX);
            // A combined cull serves both eyes; otherwise each eye has its own results.
            EXPECT_EQ(s_Stereo.eyes[0].results == s_Stereo.eyes[1].results, c.culls.size() == 1);
        }
        // A pass per eye goes to the function passed in, so OnPreRender runs only in single pass,
        // and then once for both eyes.
        EXPECT_EQ(s_CameraSeen.preRender, c.cameraRenders);
        if (c.cameraRenders > 0)
        {
            ASSERT_FALSE(m_Device.CallsOf("SetSinglePassStereo").empty());
            // The first such call switches the mode on, ahead of any that switches it off.
            EXPECT_EQ(m_Device.CallsOf("SetSinglePassStereo").front().arguments, "1");
        }

        EXPECT_FLOAT_EQ(camera.GetNormalizedViewportRect().x, 0.25f);
        EXPECT_FLOAT_EQ(camera.GetNormalizedViewportRect().width, 0.5f);
        EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
        // Only the case with explicit matrices had an explicit projection, and it must not come
        // back as an implicit one.
        EXPECT_EQ(camera.IsImplicitProjectionMatrix(), implicitProjection);
        EXPECT_EQ(std::memcmp(camera.GetWorldToCameraMatrix().m_Data, viewBefore.m_Data, sizeof(viewBefore.m_Data)), 0);
        EXPECT_EQ(std::memcmp(camera.GetProjectionMatrix().m_Data, projectionBefore.m_Data,
                              sizeof(projectionBefore.m_Data)),
                  0);
    }

    // A camera with a target texture counts as stereo only while its stereo render runs, and
    // keeps its texture afterwards.
    GetCameraEnvironmentHooks().stereoRenderingPath = nullptr;
    Camera& textured = MakeCamera();
    RenderTexture* target = Make<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(32);
    textured.SetTargetTexture(target);
    // The target texture alone rules stereo out, even with a VR device set and both eyes wanted.
    ASSERT_FALSE(textured.GetStereoEnabled());
    s_Stereo.eyes.clear();
    textured.RenderStereo(kRenderFlagSetRenderTarget, 0, &RecordStereoEye, nullptr);
    ASSERT_EQ(s_Stereo.eyes.size(), 2u);
    // Seen from inside the render function, while the stereo render holds the camera.
    EXPECT_TRUE(s_Stereo.eyes[0].stereo);
    EXPECT_FALSE(textured.GetStereoEnabled());
    EXPECT_EQ(textured.GetTargetTexture(), target);

    // Without a VR device nothing is culled or rendered.
    SetVRDevice(nullptr);
    // The recorders still hold the last render's entries, so they are emptied to make the checks
    // below mean something.
    m_Vr.calls.clear();
    s_Stereo.eyes.clear();
    s_Stereo.cullViewX.clear();
    Camera& alone = MakeCamera();
    alone.RenderStereo(kRenderFlagSetRenderTarget, 0, &RecordStereoEye, nullptr);
    EXPECT_TRUE(m_Vr.calls.empty());
    EXPECT_TRUE(s_Stereo.eyes.empty());
    EXPECT_TRUE(s_Stereo.cullViewX.empty());
    EXPECT_TRUE(alone.IsImplicitWorldToCameraMatrix());
}

TEST_F(CameraStereoTest, TheFramePassRendersAStereoCameraPerEyeThroughItsOwnRender)
{
    // Needed for the camera to get the depth texture asked for below.
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatDepth] = true;
    Camera& camera = MakeCamera();
    // Brings a depth pass into each eye's render, which the device logs as PrepareDepthPass.
    camera.SetDepthTextureMode(Camera::kDepthTexDepthBit);
    static std::vector<float> s_RenderedViewX;
    // A static keeps its contents if the test is repeated in one process, so it is emptied first.
    s_RenderedViewX.clear();
    s_CameraSeen.duringPreRender = [](Camera& rendering)
    { s_RenderedViewX.push_back(rendering.GetWorldToCameraMatrix().m_Data[12]); };
    m_Device.ClearCalls();

    ManagerPass();

    const std::vector<std::string> expected = {"BeginCamera combined", "BeginEye 0 mode 0", "PrepareDepthPass",
                                               "EndEye 0",             "BeginEye 1 mode 0", "PrepareDepthPass",
                                               "EndEye 1",             "EndCamera"};
    // No "Render" entry, since RecordStereoEye() is not involved: the manager has each eye drawn
    // by the camera's own render.
    EXPECT_EQ(m_Vr.calls, expected);
    // One cull with the combined view serves both eyes, whose own views follow in the next check.
    EXPECT_EQ(s_Stereo.cullViewX, std::vector<float>{3.0f});
    EXPECT_EQ(s_RenderedViewX, (std::vector<float>{1.0f, 2.0f}));
    // Each eye clears its depth texture and its target.
    EXPECT_EQ(m_Device.clears.size(), 4u);
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
    // Both eyes' depth textures are back in the pool.
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
}
