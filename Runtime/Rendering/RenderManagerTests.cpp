// The render manager's camera lists and passes with cameras on game objects: depth order, list
// changes from a camera's callbacks, the current camera, target displays and textures, stereo
// suspension with its one clear, and the renderer scene's bracket around every camera.
#include "Runtime/Rendering/RenderManager.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ParticleModuleInterface.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// The comma expression adds both registrars during static initialisation, before the first SetUp
// initialises the object model, and then yields true.
const bool s_ManagerClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

struct ClearRecord
{
    uint32_t flags;
    ColorRGBAf color;
    float depth;
    uint32_t stencil;
};

// Keeps the arguments of each clear instead of drawing, so a test can check both how often the
// screen was cleared and with what values.
class ClearRecordingDevice final : public DeviceOnlyTestDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clears.push_back({flags, color, depth, stencil});
    }
    std::vector<ClearRecord> clears;
};

// What the camera render seam saw, and what a camera's own render does (its callbacks).
std::vector<Camera*> s_Rendered;
// Pass empties s_Rendered but not this list, so within one test it grows over all passes.
std::vector<Camera*> s_Culled;
// Called by the mono render override alone; the cull and stereo overrides do not run it.
std::function<void(Camera&)> s_DuringRender;

// A renderer that can be put in the scene but adds no render node, as the -1 says.
class FakeRenderer : public BaseRenderer
{
public:
    FakeRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    void RendererBecameInvisible() override { ++becameInvisible; }
    int becameInvisible = 0;
};

// Replaces the culling and rendering of each camera with recorders, so the tests see which cameras
// a pass reaches and in what order. Hooks, overrides, device and current camera are process-wide
// state, so TearDown puts them back or clears them.
class RenderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ManagerClassesAdded);
        EnsureObjectModelInitialized();
        m_SavedHooks = GetRenderManagerHooks();
        RenderManagerHooks& hooks = GetRenderManagerHooks();
        // Starts from empty hooks: no probe update runs, and displays other than 0 stay inactive
        // until a test installs a query.
        hooks = RenderManagerHooks();
        RenderManagerTestOverrides& overrides = GetRenderManagerOverridesForTests();
        overrides.cull = [](Camera& camera) { s_Culled.push_back(&camera); };
        // The override slots are plain function pointers, so the lambdas cannot capture the
        // fixture and record into file-level variables instead. This one also checks that the pass
        // made the camera current before rendering it.
        overrides.render = [](Camera& camera, int flags)
        {
            EXPECT_EQ(flags, 4);
            EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
            s_Rendered.push_back(&camera);
            if (s_DuringRender)
                s_DuringRender(camera);
        };
        overrides.renderStereo = [](Camera& camera, int) { s_Rendered.push_back(&camera); };
        s_Rendered.clear();
        s_Culled.clear();
        s_DuringRender = nullptr;
        // Gives the manager's one-time clear a device to land on, where m_Device records it.
        SetCurrentGfxDeviceForThread(&m_Device);
    }
    void TearDown() override
    {
        // Dropped first, since the function may hold references to locals of the test body that
        // are gone by now. Game objects are then destroyed before the textures, so no camera still
        // uses a target when that target goes.
        s_DuringRender = nullptr;
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        SetCurrentGfxDeviceForThread(nullptr);
        GetRenderManagerHooks() = m_SavedHooks;
        GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
        GetRenderManager().SetCurrentCamera(nullptr);
    }
    // The camera lives until TearDown destroys its game object, so tests may hold the reference
    // throughout.
    Camera& MakeCamera(float depth, bool active = true)
    {
        GameObject* object = CreateGameObject("Camera", active, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *FindCameraOfGameObject(object);
        camera.SetDepth(depth);
        return camera;
    }
    // Makes a 16 by 16 target that TearDown destroys. A test that destroys it earlier must take it
    // out of m_Made first.
    RenderTexture* MakeTarget()
    {
        RenderTexture* target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(target);
        target->SetWidth(16);
        target->SetHeight(16);
        return target;
    }
    // Renders one display and returns just that pass's cameras in render order; the record of
    // earlier passes is dropped.
    std::vector<Camera*> Pass(int display = 0)
    {
        s_Rendered.clear();
        GetRenderManager().RenderCameras(display, nullptr);
        return s_Rendered;
    }

    ClearRecordingDevice m_Device;
    RenderManagerHooks m_SavedHooks;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Made;
};
} // namespace

// With depths 0, -1 and 0 added in that order, the second camera goes to the front and the third
// stays behind the first. Raising the first to 5 then moves it to the end.
TEST_F(RenderManagerTest, OnScreenCamerasRenderByDepthWithEqualDepthsInAddedOrder)
{
    Camera& first = MakeCamera(0.0f);
    Camera& back = MakeCamera(-1.0f);
    Camera& second = MakeCamera(0.0f);
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&back, &first, &second}));
    EXPECT_EQ(s_Culled, (std::vector<Camera*>{&back, &first, &second}));
    first.SetDepth(5.0f);
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&back, &second, &first}));
    EXPECT_EQ(GetRenderManager().GetAllCamerasCount(), 3);
}

// A camera whose target texture is destroyed falls back to the screen where its depth puts it:
// with on-screen cameras at depths 0 and 5, the fallen-back camera at depth 1 renders between
// them, not last over the depth-5 one.
TEST_F(RenderManagerTest, ACameraWhoseTargetIsDestroyedJoinsTheScreenInDepthOrder)
{
    Camera& front = MakeCamera(0.0f);
    Camera& top = MakeCamera(5.0f);
    Camera& targeted = MakeCamera(1.0f);
    RenderTexture* target = MakeTarget();
    targeted.SetTargetTexture(target);
    ASSERT_EQ(GetRenderManager().GetOffscreenCameras(), (std::vector<Camera*>{&targeted}));
    // The test destroys the target itself, so it is taken off the clean-up list to keep TearDown
    // from destroying it again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), target));
    LogCapture log;
    DestroyObjectChecked(target, true);
    EXPECT_EQ(log.CountContaining("Releasing render texture that is set as Camera.targetTexture!"), 1u);
    EXPECT_TRUE(GetRenderManager().GetOffscreenCameras().empty());
    // Depth 1 goes before the first greater depth, 5, which gives the order 0, 1, 5.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), (std::vector<Camera*>{&front, &targeted, &top}));
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&front, &targeted, &top}));
}

TEST_F(RenderManagerTest, CamerasEnabledOrDisabledDuringAPassChangeTheListsAfterIt)
{
    Camera& first = MakeCamera(0.0f);
    Camera& second = MakeCamera(1.0f);
    Camera& late = MakeCamera(2.0f);
    late.SetEnabled(false);
    // Acts during the first camera's render only. Enabling one camera queues an addition and
    // disabling the other queues a removal, as the pass is still running.
    s_DuringRender = [&](Camera& camera)
    {
        if (&camera != &first)
            return;
        late.SetEnabled(true);
        second.SetEnabled(false);
    };
    // The disabled camera is skipped at once; the enabled one waits for the next pass.
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&first}));
    // The lists are read after the pass, when the queued removal and addition have both been
    // applied.
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras(), (std::vector<Camera*>{&first, &late}));
    s_DuringRender = nullptr;
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&first, &late}));
}

// Disabling the current camera removes it from the lists, so the manager falls back to the first
// on-screen camera. Once that one is disabled too, the list is empty and no camera is current.
TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera& first = MakeCamera(0.0f);
    Camera& second = MakeCamera(1.0f);
    RenderManager& manager = GetRenderManager();
    EXPECT_EQ(manager.FindCurrentCamera(), nullptr);
    manager.SetCurrentCamera(&second);
    second.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &first);
    first.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

// The libraries below read the current camera through the device layer's slot and hooks: the
// manager's creation (here by class start-up) installs the hooks, its clean-up clears them.
TEST_F(RenderManagerTest, TheLibrariesBelowReadTheCurrentCameraWhileTheManagerIsCreated)
{
    Camera& camera = MakeCamera(0.0f);
    RenderTexture* target = MakeTarget();
    camera.SetTargetTexture(target);
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    camera.SetHDR(true);
    GetRenderManager().SetCurrentCamera(&camera);
    ASSERT_EQ(GetCurrentCameraSlot(), &camera);

    // The viewport fractions of the 16 by 16 target give x = 0.25 * 16 = 4 and width = 0.5 * 16 =
    // 8 at full height. With the hooks cleared, the same queries answer empty rectangles, no HDR
    // and null.
    const auto expectRead = [&](bool installed)
    {
        const RectInt pixels = GetCameraPixelRect(camera);
        const RectInt whole = GetCameraRenderTargetRect(camera);
        EXPECT_EQ(std::vector<int>({pixels.x, pixels.y, pixels.width, pixels.height}),
                  installed ? std::vector<int>({4, 0, 8, 16}) : std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(std::vector<int>({whole.x, whole.y, whole.width, whole.height}),
                  installed ? std::vector<int>({0, 0, 16, 16}) : std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(GetCameraHDR(camera), installed);
        EXPECT_FALSE(IsCameraRendering(camera));
        EXPECT_EQ(GetCameraIntermediateRenderers(camera), installed ? &camera.GetIntermediateRenderers() : nullptr);
        // Type 2 is the camera target slot, answered with the camera's own target texture.
        EXPECT_EQ(GetCameraBuiltinRenderTexture(camera, 2), installed ? target : nullptr);
    };
    expectRead(true);
    DestroyRenderManager();
    expectRead(false);
    EXPECT_EQ(GetCurrentCameraSlot(), &camera) << "the slot is not the hooks'";
    // Installs the hooks again, which also leaves the manager created for the tests that run later
    // in the process.
    CreateRenderManager();
    expectRead(true);
}

TEST_F(RenderManagerTest, TargetDisplaysAndTargetTexturesChooseThePass)
{
    // Static, so the hook below can read it without a capture, which a plain function pointer does
    // not allow.
    static bool s_DisplayOneActive = false;
    GetRenderManagerHooks().isDisplayActive = [](int display) { return display == 1 && s_DisplayOneActive; };
    Camera& main = MakeCamera(0.0f);
    Camera& second = MakeCamera(0.0f);
    second.SetTargetDisplay(1);
    Camera& offscreen = MakeCamera(-5.0f);
    offscreen.SetTargetTexture(MakeTarget());
    EXPECT_EQ(GetRenderManager().GetOffscreenCameras(), (std::vector<Camera*>{&offscreen}));
    EXPECT_EQ(GetRenderManager().GetAllCamerasCount(), 3);

    s_DisplayOneActive = false;
    EXPECT_EQ(Pass(0), (std::vector<Camera*>{&main}));
    // Display 1 has a camera but is reported inactive, so its pass reaches nothing. Once the flag
    // is set, the same pass renders that camera.
    EXPECT_TRUE(Pass(1).empty());
    s_DisplayOneActive = true;
    EXPECT_EQ(Pass(0), (std::vector<Camera*>{&main}));
    EXPECT_EQ(Pass(1), (std::vector<Camera*>{&second}));

    s_Rendered.clear();
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(s_Rendered, (std::vector<Camera*>{&offscreen}));
    // Losing its texture moves the camera to the screen.
    offscreen.SetTargetTexture(nullptr);
    // Back on the screen, its depth of -5 puts it ahead of the main camera at 0.
    EXPECT_EQ(Pass(0), (std::vector<Camera*>{&offscreen, &main}));
}

// The only on-screen camera is in stereo, so while suspended both passes render nothing. The first
// pass still clears the screen, because the clear comes before the walk over the cameras.
TEST_F(RenderManagerTest, SuspendedStereoCamerasAreSkippedAfterOneTransparentBlackClear)
{
    ScopedCameraTestScreen screen(100, 100);
    Camera& mono = MakeCamera(0.0f);
    mono.SetTargetTexture(MakeTarget()); // a camera with a target does not render in stereo
    Camera& stereo = MakeCamera(1.0f);
    screen.Get().SetStereoscopic(true);
    ASSERT_TRUE(stereo.GetStereoEnabled());
    RenderManager& manager = GetRenderManager();
    manager.SuspendStereoCameras(true);
    EXPECT_TRUE(Pass().empty());
    ASSERT_EQ(m_Device.clears.size(), 1u);
    const ClearRecord& clear = m_Device.clears[0];
    EXPECT_EQ(clear.flags, static_cast<uint32_t>(kGfxClearAll));
    EXPECT_EQ(clear.color.r + clear.color.g + clear.color.b + clear.color.a, 0.0f);
    EXPECT_EQ(clear.depth, 1.0f);
    EXPECT_EQ(clear.stencil, 0u);
    EXPECT_TRUE(Pass().empty());
    // The count stays at one: the first pass used the request up, and suspension by itself asks
    // for no further clear.
    EXPECT_EQ(m_Device.clears.size(), 1u);
    manager.ResumeStereoCameras();
    EXPECT_EQ(Pass(), (std::vector<Camera*>{&stereo}));
    screen.Get().SetStereoscopic(false);
    (void)mono;
}

// A renderer removed from an off-screen camera's callbacks leaves the scene when that camera
// ends, so nothing later reaches the freed renderer.
TEST_F(RenderManagerTest, ARendererRemovedDuringAnOffscreenCameraIsGoneWhenThatCameraEnds)
{
    RendererScene& scene = GetRendererScene();
    const int before = scene.GetRendererCount();
    auto renderer = std::make_unique<FakeRenderer>();
    renderer->SetSceneHandle(scene.AddRenderer(*renderer));
    // Takes the static node count off the handle to get the renderer's index among the other
    // nodes: handle 7 with 5 static nodes would give 2. The static list passed below is empty.
    const int seen[] = {renderer->GetSceneHandle() - scene.GetStaticNodeCount()};
    scene.NotifyVisible(nullptr, 0, seen, 1);
    scene.NotifyInvisible();

    Camera& offscreen = MakeCamera(0.0f);
    offscreen.SetTargetTexture(MakeTarget());
    // Static so that the lambda, which captures nothing, can reach the renderer.
    static FakeRenderer* s_Renderer;
    s_Renderer = renderer.get();
    s_DuringRender = [](Camera&)
    {
        // As a script's OnPreRender does, inside the camera's callbacks.
        GetRendererScene().SetPreventAddRemove(true);
        // The scene refuses direct changes at this point, so the removal is left pending until the
        // camera's bracket ends.
        GetRendererScene().RemoveRenderer(s_Renderer->GetSceneHandle());
        GetRendererScene().SetPreventAddRemove(false);
    };
    GetRenderManager().RenderOffscreenCameras();
    // Both counts matter: the renderer has left the scene, and no removal is still waiting to be
    // applied.
    EXPECT_EQ(scene.GetRendererCount(), before);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0);
    // An add is refused during an off-screen camera too.
    FakeRenderer late;
    s_DuringRender = [&](Camera&)
    {
        GetRendererScene().SetPreventAddRemove(true);
        // Unlike a removal, an add is not queued while changes are prevented; it fails at once
        // with -1.
        EXPECT_EQ(GetRendererScene().AddRenderer(late), -1);
        GetRendererScene().SetPreventAddRemove(false);
    };
    GetRenderManager().RenderOffscreenCameras();
    // Freed before the visibility updates on purpose. The renderer was reported visible earlier,
    // so an entry left in the scene could still be notified here through a dangling pointer.
    renderer.reset();
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    EXPECT_EQ(scene.GetRendererCount(), before);
}

// The pre-render step waits for the particle module's jobs when the module is there.
TEST_F(RenderManagerTest, PreRenderWaitsForTheParticleJobsOnlyWithTheModule)
{
    struct CountingParticles final : ParticleModuleInterface
    {
        void SyncJobs() override { ++syncs; }
        int syncs = 0;
    } particles;
    // Runs with no module installed, so the step has to get by without one and the counter stays
    // at 0. The two calls after SetParticleModule account for the expected 2.
    RenderManagerPreRenderUpdate();
    SetParticleModule(&particles);
    RenderManagerPreRenderUpdate();
    RenderManagerPreRenderUpdate();
    // The module is a local of this test, so the slot is emptied before it goes out of scope.
    SetParticleModule(nullptr);
    EXPECT_EQ(particles.syncs, 2);
}
