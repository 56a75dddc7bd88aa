// The camera's script calls over the real runtime: settings and their refusals, the stereo eye
// matrices against a VR device, the camera lists and the main camera, the refused renders and
// copies, frustum corners, command buffers with their references, and the mouse-event picks
// against a physics double.
#include "Runtime/Core/Allocator/LiveBlockCounterTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/VR/RecordingVRDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by Ask and by the tests that build their own invocations because they need the returned
// object rather than a string.
constexpr const char* kCameraProbe = "Assembly - Probe.dll";

// Owns the game objects a test makes: whatever is put in m_Objects is destroyed in TearDown, which
// also runs after a failed assertion. Tests add objects other than cameras to the same list.
class CameraLive : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        // The render manager outlives the test, so it must not go on pointing at a camera that was
        // just destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
    }

    // The object is listed before its camera is looked up, so it is cleaned up in any case. The
    // reference holds until TearDown. The depth decides the camera's place in the lists the
    // scripts read.
    Camera& NewCamera(const char* name, float depth = 0.0f)
    {
        GameObject* object = CreateGameObject(name, true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *FindCameraOfGameObject(object);
        camera.SetDepth(depth);
        return camera;
    }

    // The probe method's answer; its arguments are camera wrappers.
    static std::string Ask(const char* method, std::initializer_list<Object*> arguments = {}, int count = -1)
    {
        ScriptingInvocation call(kCameraProbe, "", "CameraProbe", method);
        for (Object* argument : arguments)
            call.AddObject(ScriptingWrapperFor(argument));
        // A negative count means the probe method takes no integer; zero would be passed on as an
        // argument.
        if (count >= 0)
            call.AddInt(count);
        ScriptingObjectPtr result = call.Invoke();
        return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(CameraLive, SettingsRefuseWrongCullDistancesAndAddDepthToMotionVectors)
{
    Camera& camera = NewCamera("settings");
    // Must exist before the script runs, as the warning is logged during the call.
    LogCapture log;
    EXPECT_EQ(Ask("Settings", {&camera}),
              "NimboEngine.NimboException:  Array needs to contain exactly 32 floats for layerCullDistances.\n"
              "System.NullReferenceException: (null)\n"
              "32 7 7 False\n"
              "5\n"
              "60");
    EXPECT_EQ(log.CountContaining("Motion vectors require depth texture. Adding this flag to depthTexureMode"), 1u);
    // Read natively for each layer, so an array that was copied only in part would show.
    for (int layer = 0; layer < Camera::kNumLayers; ++layer)
        EXPECT_EQ(camera.GetLayerCullDistances()[layer], 7.0f);
}

TEST_F(CameraLive, PixelRectOnATargetWithoutSizeMakesTheViewportEmpty)
{
    Camera& camera = NewCamera("pixels");
    {
        // The inner block ends the empty screen before the next one is set up. With no size to
        // divide by, the viewport has to come out as zeros rather than as infinities or NaN.
        ScopedCameraTestScreen screen(0, 0);
        EXPECT_EQ(Ask("PixelRect", {&camera}), "0 0 0 0");
    }
    ScopedCameraTestScreen screen(200, 100);
    // The answer is in fractions of the screen: on 200 by 100, 0.05 and 0.1 are 10 pixels each
    // way, and 0.1 and 0.2 are 20 pixels each way.
    EXPECT_EQ(Ask("PixelRect", {&camera}), "0.05 0.1 0.1 0.2");
}

// An eye matrix set by a script is the camera's own until reset; then the device's again.
TEST_F(CameraLive, StereoEyeMatricesComeBackFromTheDeviceAfterAReset)
{
    Camera& camera = NewCamera("eyes");
    RecordingVRDevice vr;
    // One marked element for each kind of matrix, in different eyes, makes the device's values
    // easy to recognise in the answer: 5 for the view and 2 for the projection.
    vr.eyeView[0].m_Data[12] = 5.0f;
    vr.eyeProjection[1].m_Data[0] = 2.0f;
    VRDevice* previous = GetVRDevice();
    SetVRDevice(&vr);
    EXPECT_EQ(Ask("StereoMatrices", {&camera}), "3\n5 5\n4\n2 2");
    // The recording device is a local, so the global pointer has to be put back before it goes out
    // of scope.
    SetVRDevice(previous);
}

TEST_F(CameraLive, AllCamerasFillTheArrayAndMainSkipsADisabledTaggedCamera)
{
    // The camera with the greater depth is created first, so the answer "back,front" can only come
    // from sorting by depth, not from creation order.
    NewCamera("front", 1.0f);
    NewCamera("back", -1.0f);
    EXPECT_EQ(Ask("Lists"), "2 2 back,front\n"
                            "2 back,front,null,null\n"
                            "back,front\n"
                            "System.ArgumentException: Passed in array to fill with cameras is to small to hold the "
                            "number of cameras. Use Camera.allCamerasCount to get the needed size.\n"
                            "System.NullReferenceException: (null)");
    // The refusal frees the camera list before raising: a raise unwinds past the binding's frame
    // without destructors.
    EXPECT_EQ(Ask("ShortArrayRepeated", {}, 10), "10");
    {
        // The ten calls above come first so that one-time allocations are not counted here.
        LiveBlockCounter left;
        EXPECT_EQ(Ask("ShortArrayRepeated", {}, 200), "200");
        // With 8-byte pointers, a list of two cameras takes at least 16 bytes, so leaking it each
        // time would leave 3200 bytes or more. The limit of 1600 lies well below that and still
        // allows some noise.
        EXPECT_LT(left.LiveBytes(), 200u * 8u) << "bytes left behind by 200 refusals";
    }

    constexpr uint16_t kMainCameraTag = 5;
    Camera& first = NewCamera("first main");
    Camera& second = NewCamera("second main");
    first.GetGameObject().SetTag(kMainCameraTag);
    second.GetGameObject().SetTag(kMainCameraTag);
    first.SetEnabled(false);
    EXPECT_EQ(Ask("MainCamera"), "second main");
    // Swapping which one is enabled shows that the choice follows the enabled state and not only
    // the order of the cameras.
    first.SetEnabled(true);
    second.SetEnabled(false);
    EXPECT_EQ(Ask("MainCamera"), "first main");
    // Both enabled: the first in the tagged list.
    second.SetEnabled(true);
    EXPECT_EQ(Ask("MainCamera"), "first main");
    // "front" and "back" are still enabled but were not given the tag, so null also shows that
    // there is no fallback to an untagged camera.
    first.SetEnabled(false);
    second.SetEnabled(false);
    EXPECT_EQ(Ask("MainCamera"), "null");
}

// Refusals are logged, never raised (but the self check of a copy from a real camera), and leave
// the camera's targets as they were.
TEST_F(CameraLive, RenderingCallsLogTheirRefusalsAndFrustumCornersLieOnTheViewportRays)
{
    GfxDevice* previousDevice = GetCurrentGfxDevice();
    RecordingGfxDevice device;
    SetCurrentGfxDeviceForThread(&device);
    ScopedCameraTestScreen screen(300, 200);
    Camera& camera = NewCamera("render");
    // Taken before the script runs, to compare with after the refused calls.
    const int targets = camera.GetTargetColorBufferCount();
    const RenderSurfaceHandle target = camera.GetTargetColorBuffer(0);
    LogCapture log;
    EXPECT_EQ(Ask("Rendering", {&camera}), "none\nnone\nnone False False False\nnone\nnone\n"
                                           "System.NullReferenceException: \n"
                                           "current\nnone none\n"
                                           "10 on ray\n10 on ray\n10 on ray\n10 on ray\n"
                                           "System.ArgumentException: outCorners minimum size is 4");
    EXPECT_EQ(log.CountContaining("Invalid color buffer count for SetTargetBuffers"), 2u);
    EXPECT_EQ(log.CountContaining("Cubemap must not be null"), 3u);
    EXPECT_EQ(log.CountContaining("Camera to copy from must not be null"), 2u);
    EXPECT_EQ(camera.GetTargetColorBufferCount(), targets);
    EXPECT_EQ(camera.GetTargetColorBuffer(0).object, target.object);
    // The device must be left on its back buffer, not on a target from one of the calls.
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, device.GetBackBufferColorSurface().object);
    SetCurrentGfxDeviceForThread(previousDevice);
}

TEST_F(CameraLive, CommandBuffersKeepOneReferencePerListEntryAndPerWrapper)
{
    Camera& camera = NewCamera("buffers");
    // The refused values lie just past each end of the range, 23 and -1, with the largest int as
    // the extreme.
    const std::string message = " is not a CameraEvent value (0 to 22)";
    EXPECT_EQ(Ask("CommandBuffers", {&camera}), "System.NullReferenceException: GetRef\n"
                                                "System.NullReferenceException: GetRef\n"
                                                "System.NullReferenceException: \n"
                                                "3\n"
                                                "2 False False\n"
                                                "System.ArgumentException: Camera event 23" + message + "\n"
                                                "System.ArgumentException: Camera event -1" + message + "\n"
                                                "System.ArgumentException: Camera event 2147483647" + message);
    std::vector<RenderingCommandBuffer*> kept;
    for (int i = 0; i < 3; ++i)
    {
        ScriptingInvocation call(kCameraProbe, "", "CameraProbe", "Kept");
        call.AddInt(i);
        // These native pointers add no reference of their own; the count of 6 below has no room
        // for them.
        kept.push_back(CommandBufferBindings::GetNativeBuffer(call.Invoke()));
    }
    ASSERT_NE(kept[0], nullptr);
    EXPECT_EQ(kept[1], kept[0]);
    EXPECT_EQ(kept[2], kept[0]);
    // The script's own, three list entries, two listed wrappers.
    EXPECT_EQ(kept[0]->GetRefCount(), 6);

    ScriptingInvocation remove(kCameraProbe, "", "CameraProbe", "RemoveBuffer");
    remove.AddObject(ScriptingWrapperFor(&camera));
    ScriptingInvocation keptBuffer(kCameraProbe, "", "CameraProbe", "Kept");
    keptBuffer.AddInt(0);
    remove.AddObject(keptBuffer.Invoke());
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(remove.Invoke())), "0 1 0");
    // Removing the buffer drops the three list entries, 6 - 3 = 3. What remains is the script's
    // own reference and the two wrappers.
    EXPECT_EQ(kept[0]->GetRefCount(), 3);
}

// One double serves as both the 3D and the 2D physics module, so casts is the total over both and
// hit is the answer to both.
class RecordingPicks : public IRaycast, public Physics2DModuleInterface
{
public:
    void SweepParticles(const dynamic_array<ParticlePacket>&, uint32_t, dynamic_array<ParticleWorldHit>&, uint32_t, bool, int32_t,
                        int32_t, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>&, Component* const*, int32_t) override {}
    // Leaves the RaycastHit unfilled: GetHitGameObject ignores its argument and answers from the
    // hit field.
    bool Raycast(const Ray&, float, uint32_t, int32_t, RaycastHit&) override
    {
        ++casts;
        return hit != nullptr;
    }
    void RaycastAll(const Ray&, float, uint32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    // Both interfaces name the call; the 2D one keeps its own.
    using Physics2DModuleInterface::GetHitGameObject;
    GameObject* GetHitGameObject(const RaycastHit&) override { return hit != nullptr ? hit->GetGameObjectPtr() : nullptr; }
    bool Raycast(const Vector2f&, const Vector2f&, float, uint32_t, Component*& outCollider) override
    {
        ++casts;
        outCollider = hit;
        return hit != nullptr;
    }
    GameObject* GetColliderGameObject(Component& collider) override { return collider.GetGameObjectPtr(); }

    int casts = 0;
    // Not owned. Null makes each cast a miss.
    Component* hit = nullptr;
};

TEST_F(CameraLive, PicksNeedADistanceAndADirectionBeforeTheyAskPhysics)
{
    Camera& camera = NewCamera("picker");
    GameObject* target = CreateGameObject("target", true, 0, "Transform", nullptr);
    m_Objects.push_back(target);
    RecordingPicks physics;
    // A Transform can stand in for a collider because the double asks it only for its game object.
    physics.hit = target->FindTransform();
    IRaycast* previous3D = GetRaycastInterface();
    Physics2DModuleInterface* previous2D = GetPhysics2DModule();
    SetRaycastInterface(&physics);
    SetPhysics2DModule(&physics);
    EXPECT_EQ(Ask("Picks", {&camera}), "null\nnull\ntarget\ntarget\nSystem.NullReferenceException: ");
    // Four picks but two casts: the double hits on each cast, so the two null answers were given
    // before physics was asked.
    EXPECT_EQ(physics.casts, 2);
    SetRaycastInterface(previous3D);
    SetPhysics2DModule(previous2D);
}
} // namespace
