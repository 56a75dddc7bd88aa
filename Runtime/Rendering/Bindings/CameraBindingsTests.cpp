// The camera's script calls entered natively, with wrappers of a test double (a box holding its
// native object) and arrays laid out as the runtime lays them out.
#include "Runtime/Rendering/Bindings/CameraBindings.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// The comma operator runs the registrar call and then yields true, so the rendering classes are on
// the list during static initialization, before a test can create a camera. SetUp reads the flag.
const bool s_RenderingClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

// Stands in for a managed wrapper: the box's address is the ScriptingObjectPtr, and Unwrap casts
// it back. A pointer that did not come from Wrap must not be given to Unwrap.
struct CameraBox
{
    Object* native = nullptr;
};
// A deque keeps the addresses of its elements when push_back grows it, so wrappers handed out
// earlier stay valid. A vector could move its boxes and leave them dangling.
std::deque<CameraBox> s_CameraBoxes;

// Makes a new box on each call, so two wrappers of one object have different addresses. The tests
// therefore compare unwrapped objects, not wrapper pointers.
ScriptingObjectPtr Wrap(Object* object)
{
    s_CameraBoxes.push_back(CameraBox{object});
    return reinterpret_cast<ScriptingObjectPtr>(&s_CameraBoxes.back());
}

// Null gives null, so a binding that returns no object can be unwrapped without a separate check.
Object* Unwrap(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? reinterpret_cast<CameraBox*>(wrapper)->native : nullptr;
}

// What the call raised: its kind and message.
std::pair<ScriptingExceptionKind, std::string> Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        // The message is copied into a std::string here, because the exception object that owns it
        // ends with the handler.
        return {raised.GetKind(), raised.GetMessage().c_str()};
    }
    // Reached only when the call returned normally. ADD_FAILURE marks the test failed but does not
    // leave the function, so a value must still be returned.
    ADD_FAILURE() << "nothing raised";
    return {ScriptingExceptionKind::kEngine, ""};
}

// A managed array of count elements as far as the bindings read it: its length where the
// runtime keeps it.
class FakeArray
{
public:
    // Adding both offsets, one word for the length and the elements gives enough room whatever the
    // order of header fields and data. For 31 floats the elements take 31 * 4 = 124 bytes. The
    // bytes start at zero, so object slots read as null.
    explicit FakeArray(size_t count, size_t elementSize = 8)
        : m_Bytes(GetScriptingObjectLayout().arrayDataOffset + GetScriptingObjectLayout().arrayLengthOffset +
                      sizeof(uintptr_t) + count * elementSize,
                  0)
    {
        const uintptr_t length = count;
        // Copied bytewise because the buffer is plain bytes with no uintptr_t object in it. The
        // length is a full machine word, as the constructor's size calculation assumes.
        std::memcpy(m_Bytes.data() + GetScriptingObjectLayout().arrayLengthOffset, &length, sizeof(length));
    }
    // The pointer refers to the vector's storage, so the FakeArray must outlive the binding call
    // that uses it.
    ScriptingArrayPtr Get() { return reinterpret_cast<ScriptingArrayPtr>(m_Bytes.data()); }

private:
    std::vector<unsigned char> m_Bytes;
};

// One double serves as both the 3D and the 2D module. Both kinds of cast go into the same list in
// call order, and the one hit pointer decides the answer of both.
class RecordingRaycasts : public IRaycast, public Physics2DModuleInterface
{
public:
    void SweepParticles(const dynamic_array<ParticlePacket>&, uint32_t, dynamic_array<ParticleWorldHit>&, uint32_t, bool, int32_t,
                        int32_t, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>&, Component* const*, int32_t) override {}
    // The hit names no collider here: the hit component's game object answers for it.
    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int32_t queryOption, RaycastHit&) override
    {
        // Recorded before the answer is given, so a cast that misses is counted too. The
        // RaycastHit stays untouched, which is fine because GetHitGameObject below ignores it.
        casts.push_back({ray.direction, distance, layerMask, queryOption});
        return hit != nullptr;
    }
    void RaycastAll(const Ray&, float, uint32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    // Both interfaces name the call; the 2D one keeps its own.
    using Physics2DModuleInterface::GetHitGameObject;
    GameObject* GetHitGameObject(const RaycastHit&) override { return hit != nullptr ? hit->GetGameObjectPtr() : nullptr; }
    bool Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                 Component*& outCollider) override
    {
        (void)origin;
        // The 2D direction is stored with z = 0 to share the Cast record. The -1 fills
        // queryOption, which the 2D call does not have.
        casts.push_back({Vector3f(direction.x, direction.y, 0.0f), distance, layerMask, -1});
        // Written on a miss as well, so the caller's pointer becomes null rather than keeping an
        // earlier value.
        outCollider = hit;
        return hit != nullptr;
    }
    GameObject* GetColliderGameObject(Component& collider) override { return collider.GetGameObjectPtr(); }

    // The arguments exactly as the module received them, so a test can see what the binding
    // changed on the way, such as the ray's length or the layer mask.
    struct Cast
    {
        Vector3f direction;
        float distance;
        uint32_t mask;
        int queryOption;
    };
    std::vector<Cast> casts;
    // Not owned. Null means that every cast misses; otherwise the component must belong to a live
    // game object, since its game object is the reported hit.
    Component* hit = nullptr;
};

// Replaces the process-wide wrapper hooks with the box functions for the length of one test, and
// owns the game objects which that test creates.
class CameraBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_RenderingClassesAdded);
        EnsureObjectModelInitialized();
        // A copy, taken before the reference below is written through; TearDown assigns it back so
        // that later tests see the earlier hooks.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object* object) { return Wrap(object); };
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) { return Unwrap(wrapper); };
        // Caches the wrapper on the object and returns the same one. The object then holds a box
        // address, which is why the boxes must outlive the objects in TearDown.
        wrappers.attachWrapper = [](ScriptingObjectPtr wrapper, Object* object) {
            object->SetCachedScriptingObject(wrapper);
            return wrapper;
        };
    }
    void TearDown() override
    {
        // The raycast test installs a local of its own body, and that local has ended by the time
        // TearDown runs. Both pointers are cleared before anything else happens.
        SetRaycastInterface(nullptr);
        SetPhysics2DModule(nullptr);
        // Objects go first, while the box hooks are still installed and the boxes that they may
        // have cached still exist. Only then are the hooks restored and the boxes cleared.
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_CameraBoxes.clear();
    }

    // The game object is noted for TearDown, so the returned reference is valid until the end of
    // the test and the caller must not destroy it.
    Camera& NewCamera(const char* name)
    {
        // The component names form a variable argument list that ends at the null pointer; without
        // it the callee would read past the arguments.
        GameObject* object = CreateGameObject(name, true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        return *FindCameraOfGameObject(object);
    }

    // As a fixture member it is in force from before SetUp until after TearDown, so cameras are
    // created and destroyed with the test screen in place.
    ScopedCameraTestScreen m_Screen{640, 480};
    ScriptingWrapperRuntime m_PreviousWrappers{};
    std::vector<GameObject*> m_Objects;
};

TEST_F(CameraBindingsTest, ArgumentsThatCannotBeTakenRaiseTheBindingsMessages)
{
    Camera& camera = NewCamera("Main");
    ScriptingObjectPtr self = Wrap(&camera);

    // One element short of the required 32, with the element size given because the default of 8
    // suits object references, not floats.
    FakeArray shortDistances(31, sizeof(float));
    const auto distances = Raised([&] { CameraBindings::set_layerCullDistances(self, shortDistances.Get()); });
    EXPECT_EQ(distances.first, ScriptingExceptionKind::kEngine);
    // The leading blank belongs to the message; the comparison is exact.
    EXPECT_EQ(distances.second, " Array needs to contain exactly 32 floats for layerCullDistances.");
    // The array is looked at before the camera.
    EXPECT_EQ(Raised([] { CameraBindings::set_layerCullDistances(nullptr, nullptr); }),
              std::make_pair(ScriptingExceptionKind::kNullReference, std::string("(null)")));

    // With a second camera the count is 2 and the array below has one slot, the smallest case that
    // is too small. The count also relies on earlier tests having destroyed their cameras.
    NewCamera("Second");
    EXPECT_EQ(CameraBindings::get_allCamerasCount(), 2);
    FakeArray oneSlot(1);
    const auto all = Raised([&] { CameraBindings::GetAllCameras(oneSlot.Get()); });
    EXPECT_EQ(all.first, ScriptingExceptionKind::kArgument);
    EXPECT_EQ(all.second, "Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                          "Camera.allCamerasCount to get the needed size.");

    // A destroyed or missing camera behind the wrapper.
    EXPECT_EQ(Raised([] { CameraBindings::get_layerCullDistances(nullptr); }).first,
              ScriptingExceptionKind::kNullReference);
}

// Each command-buffer call indexes the camera's per-event lists by the event: values outside
// CameraEvent are refused before any list is reached, after the buffer and self checks.
TEST_F(CameraBindingsTest, CommandBufferCallsRefuseEventsOutsideCameraEvent)
{
    Camera& camera = NewCamera("Main");
    ScriptingObjectPtr self = Wrap(&camera);
    // Self and buffer are both null and the event is valid, so the "GetRef" message shows that the
    // buffer is checked before self.
    EXPECT_EQ(Raised([&] { CameraBindings::AddCommandBuffer(nullptr, 0, nullptr); }),
              std::make_pair(ScriptingExceptionKind::kNullReference, std::string("GetRef")));
    // The values just below and just above the range 0 to 22, and a large one (1073741824) that
    // would index far outside the lists.
    for (int32_t event : {-1, 23, 1 << 30})
    {
        SCOPED_TRACE(event);
        const std::string message = "Camera event " + std::to_string(event) + " is not a CameraEvent value (0 to 22)";
        EXPECT_EQ(Raised([&] { CameraBindings::RemoveCommandBuffers(self, event); }),
                  std::make_pair(ScriptingExceptionKind::kArgument, message));
        EXPECT_EQ(Raised([&] { CameraBindings::GetCommandBuffers(self, event); }),
                  std::make_pair(ScriptingExceptionKind::kArgument, message));
    }
    // The refused calls have left the camera's lists empty.
    EXPECT_EQ(camera.GetCommandBuffers().GetCount(), 0);
}

TEST_F(CameraBindingsTest, CopyFromTakesTheTransformLayerAndCameraFields)
{
    Camera& source = NewCamera("Source");
    Camera& copy = NewCamera("Copy");
    // FindTransform returns a more general type, so the cast is needed to reach the position.
    Transform& from = *static_cast<Transform*>(source.GetGameObject().FindTransform());
    from.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    source.GetGameObject().SetLayer(7);
    source.SetFieldOfView(30.0f);
    source.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    // 0x12 is 2 + 16, so layers 1 and 4: a mask that is neither empty nor full.
    source.SetCullingMask(0x12u);
    source.SetOrthographic(true);
    source.SetDepth(4.0f);
    CameraBindings::CopyFrom(Wrap(&copy), Wrap(&source));
    const Vector3f position = static_cast<Transform*>(copy.GetGameObject().FindTransform())->GetPosition();
    // Exact comparison is possible because 1, 2 and 3 have exact float representations.
    EXPECT_EQ((std::vector<float>{position.x, position.y, position.z}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(copy.GetGameObject().GetLayer(), 7u);
    EXPECT_EQ(copy.GetFieldOfView(), 30.0f);
    EXPECT_EQ(copy.GetNormalizedViewportRect().width, 0.5f);
    EXPECT_EQ(copy.GetCullingMask(), 0x12u);
    EXPECT_TRUE(copy.GetOrthographic());
    EXPECT_EQ(copy.GetDepth(), 4.0f);
    // This matrix follows from the camera's transform, so it also checks that the copied pose
    // takes effect. It is a calculated value, hence the small tolerance.
    EXPECT_TRUE(CompareApproximately(copy.GetWorldToCameraMatrix(), source.GetWorldToCameraMatrix(), 1e-6f));
}

// A projection without an oblique near plane is also the non-jittered one; an oblique one leaves
// the non-jittered projection as it was; the reset makes both follow the camera again.
TEST_F(CameraBindingsTest, OnlyANonObliqueProjectionBecomesTheNonJitteredOne)
{
    Camera& camera = NewCamera("Main");
    ScriptingObjectPtr self = Wrap(&camera);
    Matrix4x4f plain;
    plain.SetPerspective(40.0f, 2.0f, 1.0f, 50.0f);
    CameraBindings::INTERNAL_set_projectionMatrix(self, &plain);
    Matrix4x4f oblique = plain;
    // A plain perspective matrix has zero in this element. Setting it to 0.25 is the only
    // difference from the first matrix and is enough to make the projection oblique.
    oblique.m_Data[6] = 0.25f;
    CameraBindings::INTERNAL_set_projectionMatrix(self, &oblique);
    Matrix4x4f read;
    CameraBindings::INTERNAL_get_projectionMatrix(self, &read);
    // A tolerance of zero: an explicitly set matrix must come back unchanged, not recalculated.
    EXPECT_TRUE(CompareApproximately(read, oblique, 0.0f));
    CameraBindings::INTERNAL_get_nonJitteredProjectionMatrix(self, &read);
    EXPECT_TRUE(CompareApproximately(read, plain, 0.0f));

    CameraBindings::INTERNAL_CALL_ResetProjectionMatrix(self);
    // Changed after the reset on purpose: a matrix still held from before would ignore the new
    // angle. The projection must now differ from the 40 degree one, which the EXPECT_FALSE below
    // checks.
    camera.SetFieldOfView(75.0f);
    Matrix4x4f implicit;
    CameraBindings::INTERNAL_get_projectionMatrix(self, &implicit);
    CameraBindings::INTERNAL_get_nonJitteredProjectionMatrix(self, &read);
    EXPECT_FALSE(CompareApproximately(implicit, plain, 1e-3f));
    EXPECT_TRUE(CompareApproximately(read, implicit, 0.0f));
}

// Without a module nothing is cast; with one, the normalized ray goes out against the culling
// and event masks without layer 2, and the hit collider's game object comes back.
TEST_F(CameraBindingsTest, MouseRaycastsNeedTheirModuleAndAProperRay)
{
    Camera& camera = NewCamera("Main");
    camera.SetEventMask(0xF0F0u);
    ScriptingObjectPtr self = Wrap(&camera);
    // The direction has length 4, so a recorded z of 1 shows that the cast received it normalized.
    const Ray ray(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 4.0f));
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, -1, 1), nullptr);
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry2D(self, &ray, 10.0f, -1), nullptr);

    RecordingRaycasts physics;
    SetRaycastInterface(&physics);
    SetPhysics2DModule(&physics);
    Camera& target = NewCamera("Target");
    physics.hit = &target;
    // The mask argument 0x1 has no bit in common with the event mask 0xF0F0. If the binding
    // combined the two, the recorded mask would be 0.
    ScriptingObjectPtr hit = CameraBindings::INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, 0x1, 1);
    // The binding returns a wrapper of the game object, not of the camera that served as the hit
    // component.
    EXPECT_EQ(Unwrap(hit), &target.GetGameObject());
    ASSERT_EQ(physics.casts.size(), 1u);
    EXPECT_EQ(physics.casts[0].direction.z, 1.0f);
    EXPECT_EQ(physics.casts[0].mask, 0xF0F0u & ~4u);
    EXPECT_EQ(physics.casts[0].queryOption, 1);

    // Length 5 (from 3 and 4), so the normalized direction is (0.6, 0.8). It lies in the xy plane,
    // the part which the 2D call passes on.
    const Ray flat(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(Unwrap(CameraBindings::INTERNAL_CALL_RaycastTry2D(self, &flat, 5.0f, 0x1)), &target.GetGameObject());
    ASSERT_EQ(physics.casts.size(), 2u);
    EXPECT_FLOAT_EQ(physics.casts[1].direction.x, 0.6f);

    // Too short a cast, or no direction: nothing is cast.
    const Ray still(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Checked before the camera: a null self is not reached.
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry(nullptr, &ray, 0.0f, -1, 1), nullptr);
    // A positive distance can be too short as well; the self here is valid, so the distance alone
    // stops the cast.
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry(self, &ray, 1e-8f, -1, 1), nullptr);
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry(nullptr, &still, 10.0f, -1, 1), nullptr);
    EXPECT_EQ(CameraBindings::INTERNAL_CALL_RaycastTry2D(self, &still, 10.0f, -1), nullptr);
    // The count is still that of the two successful casts, so none of the four calls above reached
    // the module.
    EXPECT_EQ(physics.casts.size(), 2u);
}
} // namespace

// The current camera as scripts see it: none outside a camera render until a script sets one up,
// the rendering camera inside one; the count covers both lists.
TEST_F(CameraBindingsTest, CurrentIsNullUntilACameraRendersOrIsSetUpAndTheCountCoversBothLists)
{
    RenderManager& manager = GetRenderManager();
    // The render manager is shared by the whole process, so a current camera from elsewhere must
    // be cleared first.
    manager.SetCurrentCamera(nullptr);
    EXPECT_EQ(CameraBindings::get_current(), nullptr);
    Camera& main = NewCamera("Main");
    Camera& side = NewCamera("Side");
    // Puts Side below Main in depth, so it renders first although it was created second. The order
    // expected after RenderCameras depends on this.
    side.SetDepth(-1.0f);
    EXPECT_EQ(CameraBindings::get_allCamerasCount(), 2);
    EXPECT_EQ(CameraBindings::get_current(), nullptr);

    // Static so that the lambda below can use it without a capture, and cleared because a static
    // keeps its contents when the test is run again in the same process.
    static std::vector<Object*> s_CurrentDuringRender;
    s_CurrentDuringRender.clear();
    // Saved by value, because the getter's result is assigned through further down to put the
    // hooks back.
    const RenderManagerHooks saved = GetRenderManagerHooks();
    // Replaces the drawing of a camera with a note of what scripts would see as current at that
    // moment.
    GetRenderManagerOverridesForTests().render = [](Camera&, int)
    { s_CurrentDuringRender.push_back(Unwrap(CameraBindings::get_current())); };
    manager.RenderCameras(0, nullptr);
    GetRenderManagerHooks() = saved;
    GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
    EXPECT_EQ(s_CurrentDuringRender, (std::vector<Object*>{&side, &main}));

    // No recording device is installed yet, so only the change of the current camera is checked
    // here.
    CameraBindings::SetupCurrent(Wrap(&side));
    EXPECT_EQ(Unwrap(CameraBindings::get_current()), &side);
    {
        // With a device it is pointed at the camera's target and rectangle.
        RecordingGfxDevice device;
        // Declared after the device, so it is destroyed first and the device is no longer current
        // when its own life ends.
        ScopedCurrentGfxDevice current(device);
        CameraBindings::SetupCurrent(Wrap(&main));
        EXPECT_EQ(Unwrap(CameraBindings::get_current()), &main);
        // The viewport may be set more than once on the way, so only a lower bound is checked; the
        // projection is expected exactly once.
        EXPECT_GE(device.CountOf("SetViewport"), 1u);
        EXPECT_EQ(device.CountOf("SetProjectionMatrix"), 1u);
    }
    {
        // Null clears the current camera and points the device back at the back buffer.
        RecordingGfxDevice device;
        // A fresh device starts its call counts at zero, so the counts below belong to the null
        // call alone.
        ScopedCurrentGfxDevice current(device);
        // Also leaves the manager without a current camera before TearDown destroys both of them.
        CameraBindings::SetupCurrent(nullptr);
        EXPECT_EQ(CameraBindings::get_current(), nullptr);
        EXPECT_EQ(device.CountOf("SetRenderTargets"), 1u);
        EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, device.GetBackBufferColorSurface().object);
    }
}

// Every camera call a script can make, each bound once in the camera's table and nothing else
// under the class's name.
TEST(CameraBindingsTable, EveryCameraCallIsRegisteredExactlyOnce)
{
    const std::vector<std::string> expected = {
    "get_fieldOfView", "set_fieldOfView", "get_nearClipPlane", "set_nearClipPlane", "get_farClipPlane",
    "set_farClipPlane", "get_renderingPath", "set_renderingPath", "get_actualRenderingPath", "get_hdr", "set_hdr",
    "GetHDRWarnings", "get_orthographicSize", "set_orthographicSize", "get_orthographic", "set_orthographic",
    "get_opaqueSortMode", "set_opaqueSortMode", "get_transparencySortMode", "set_transparencySortMode",
    "get_depth", "set_depth", "get_aspect", "set_aspect", "get_cullingMask", "set_cullingMask",
    "get_PreviewCullingLayer", "get_eventMask", "set_eventMask", "INTERNAL_get_backgroundColor",
    "INTERNAL_set_backgroundColor", "INTERNAL_get_rect", "INTERNAL_set_rect", "INTERNAL_get_pixelRect",
    "INTERNAL_set_pixelRect", "get_pixelWidth", "get_pixelHeight", "INTERNAL_get_cameraToWorldMatrix",
    "INTERNAL_get_worldToCameraMatrix", "INTERNAL_set_worldToCameraMatrix",
    "INTERNAL_CALL_ResetWorldToCameraMatrix", "INTERNAL_get_projectionMatrix", "INTERNAL_set_projectionMatrix",
    "INTERNAL_get_nonJitteredProjectionMatrix", "INTERNAL_set_nonJitteredProjectionMatrix",
    "get_useJitteredProjectionMatrixForTransparentRendering",
    "set_useJitteredProjectionMatrixForTransparentRendering", "INTERNAL_CALL_ResetProjectionMatrix",
    "INTERNAL_CALL_ResetAspect", "INTERNAL_CALL_ResetFieldOfView", "INTERNAL_get_velocity", "get_clearFlags",
    "set_clearFlags", "get_stereoEnabled", "get_stereoSeparation", "set_stereoSeparation", "get_stereoConvergence",
    "set_stereoConvergence", "get_cameraType", "set_cameraType", "get_stereoMirrorMode", "set_stereoMirrorMode",
    "GetStereoViewMatrices", "INTERNAL_CALL_GetStereoViewMatrix", "get_stereoTargetEye", "set_stereoTargetEye",
    "INTERNAL_CALL_SetStereoViewMatrices", "INTERNAL_CALL_SetStereoViewMatrix", "ResetStereoViewMatrices",
    "GetStereoProjectionMatrices", "INTERNAL_CALL_GetStereoProjectionMatrix",
    "INTERNAL_CALL_SetStereoProjectionMatrix", "INTERNAL_CALL_SetStereoProjectionMatrices", "get_stereoActiveEye",
    "ResetStereoProjectionMatrices", "get_targetDisplay", "set_targetDisplay", "get_useOcclusionCulling",
    "set_useOcclusionCulling", "INTERNAL_get_cullingMatrix", "INTERNAL_set_cullingMatrix",
    "INTERNAL_CALL_ResetCullingMatrix", "get_layerCullDistances", "set_layerCullDistances",
    "get_layerCullSpherical", "set_layerCullSpherical", "get_depthTextureMode", "set_depthTextureMode",
    "get_clearStencilAfterLightingPass", "set_clearStencilAfterLightingPass", "INTERNAL_CALL_WorldToScreenPoint",
    "INTERNAL_CALL_WorldToViewportPoint", "INTERNAL_CALL_ViewportToWorldPoint", "INTERNAL_CALL_ScreenToWorldPoint",
    "INTERNAL_CALL_ScreenToViewportPoint", "INTERNAL_CALL_ViewportToScreenPoint",
    "INTERNAL_CALL_ViewportPointToRay", "INTERNAL_CALL_ScreenPointToRay", "get_targetTexture", "set_targetTexture",
    "SetTargetBuffersImpl", "SetTargetBuffersMRTImpl", "get_main", "get_current", "get_allCamerasCount",
    "get_allCameras", "GetAllCameras", "Render", "RenderDontRestore", "RenderWithShader", "SetReplacementShader",
    "INTERNAL_CALL_ResetReplacementShader", "SetupCurrent", "Internal_RenderToCubemapRT",
    "Internal_RenderToCubemapTexture", "CopyFrom", "IsFiltered", "AddCommandBuffer", "RemoveCommandBuffer",
    "RemoveCommandBuffers", "RemoveAllCommandBuffers", "GetCommandBuffers", "get_commandBufferCount",
    "INTERNAL_CALL_CalculateFrustumCornersInternal", "INTERNAL_CALL_CalculateObliqueMatrix",
    "INTERNAL_CALL_RaycastTry", "INTERNAL_CALL_RaycastTry2D"};
    // Guards the list itself against a lost or added line. A new camera call needs its name above
    // and this number raised.
    ASSERT_EQ(expected.size(), 127u);
    size_t count = 0;
    const ScriptingInternalCall* calls = GetCameraInternalCalls(count);
    std::map<std::string, int> registered;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = calls[i].name;
        const std::string prefix = "NimboEngine.Camera::";
        // Compares only the first characters, so a shorter name or one of another class, such as
        // "NimboEngine.GL::ClearWithSkybox", is passed over. The map is keyed by what follows the
        // prefix.
        if (name.compare(0, prefix.size(), prefix) == 0)
            ++registered[name.substr(prefix.size())];
    }
    // The index operator inserts 0 for a name that is absent, so a missing call is reported as 0
    // and a doubled one as 2.
    for (const std::string& name : expected)
        EXPECT_EQ(registered[name], 1) << name;
    // After the loop the map holds every expected name, so a larger size means a registered call
    // that the list does not know. A name listed twice above would make the size smaller and fail
    // too.
    EXPECT_EQ(registered.size(), expected.size());
}
