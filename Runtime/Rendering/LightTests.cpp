// The light component and its culling: the setters' clamps, cookies, copy on write against a held
// visible-light list, the manager's order, the derived values, and one camera's light cull over
// exact planes (main light choice, fading, shadow range, the job split and the callbacks).
#include "Runtime/Rendering/Light.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/LightAnimationBinding.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The comma expression adds both registrars during static initialisation, so they are in place
// before the first SetUp calls EnsureObjectModelInitialized. SetUp asserts the flag, which also
// keeps the variable in use.
const bool s_LightClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Tests here share one process-wide light manager, so the fixture requires it to be empty before
// and after each test. Objects made through the two helpers are recorded and destroyed in
// TearDown.
class LightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightClassesAdded);
        EnsureObjectModelInitialized();
        ASSERT_NE(GetLightManager(), nullptr);
        ASSERT_TRUE(GetLightManager()->IsEmpty());
    }
    void TearDown() override
    {
        // Destroying a game object takes its Light component along, which is what empties the
        // manager for the check below.
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        EXPECT_TRUE(GetLightManager()->IsEmpty());
    }

    // Builds a game object holding a Transform and a Light and returns the light. The game object
    // owns it, so the reference is good until the entry in m_Made is destroyed.
    Light& MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* object = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
        m_Made.push_back(object);
        static_cast<Transform*>(object->FindTransform())->SetPosition(position);
        Light& light = *static_cast<Light*>(object->QueryComponentByType(*TypeOf<Light>()));
        light.SetType(type);
        return light;
    }

    // The caller passes an image count that suits the class: 1 for a Texture2D, 6 for the faces of
    // a Cubemap.
    template <typename T>
    T* MakeTexture(int width, int height, int images)
    {
        T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, images, -1, 0));
        return texture;
    }

    // What TearDown destroys. A test that destroys these objects earlier must also clear the
    // vector, or they would be destroyed twice.
    std::vector<Object*> m_Made;
};

TEST_F(LightTest, SettersApplyTheirClamps)
{
    const struct
    {
        const char* name;
        void (*set)(Light&);
        float (*get)(const Light&);
        // The near plane and bias rows call CheckConsistency before reading. Their lower near
        // bound is not a plain hundredth of the range: range 5 raises 0.01 to 0.05, yet at range
        // 50 a near plane of 0.2 passes although it is below 0.5. The bias row folds two clamps
        // into one number: 10 + 100 * 0 = 10, while a normal bias left at -1 would give -90.
        float expected;
    } cases[] = {
        {"intensity 10", [](Light& l) { l.SetIntensity(10.0f); }, [](const Light& l) { return l.GetIntensity(); }, 8.0f},
        {"intensity -1", [](Light& l) { l.SetIntensity(-1.0f); }, [](const Light& l) { return l.GetIntensity(); }, 0.0f},
        {"range -3", [](Light& l) { l.SetRange(-3.0f); }, [](const Light& l) { return l.GetRange(); }, 0.0f},
        {"spot angle 200", [](Light& l) { l.SetSpotAngle(200.0f); }, [](const Light& l) { return l.GetSpotAngle(); }, 179.0f},
        {"spot angle 0", [](Light& l) { l.SetSpotAngle(0.0f); }, [](const Light& l) { return l.GetSpotAngle(); }, 1.0f},
        {"cookie size -2", [](Light& l) { l.SetCookieSize(-2.0f); }, [](const Light& l) { return l.GetCookieSize(); }, 0.0f},
        {"near 0.2 at range 50",
         [](Light& l) { l.SetRange(50.0f); l.SetShadowNearPlane(0.2f); l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_NearPlane; }, 0.2f},
        {"near 0.01 at range 5",
         [](Light& l) { l.SetRange(5.0f); l.SetShadowNearPlane(0.01f); l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_NearPlane; }, 0.05f},
        {"near 20 at range 5",
         [](Light& l) { l.SetRange(5.0f); l.SetShadowNearPlane(20.0f); l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_NearPlane; }, 10.0f},
        {"bias 12 and normal bias -1",
         [](Light& l) { l.SetShadowBias(12.0f); l.SetShadowNormalBias(-1.0f); l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_Bias + 100.0f * l.GetShadowSettings().m_NormalBias; }, 10.0f},
        {"shadow type stored unchecked", [](Light& l) { l.SetShadows(3); }, [](const Light& l) { return float(l.GetShadows()); }, 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh light per row, so that a range or bias set by one row cannot influence the next.
        Light& light = MakeLight(kLightSpot);
        c.set(light);
        EXPECT_FLOAT_EQ(c.get(light), c.expected);
    }
}

TEST_F(LightTest, ShadowStrengthIsClampedWithAWarning)
{
    Light& light = MakeLight(kLightDirectional);
    LogCapture log;
    // A strength already inside 0..1 is stored without a log entry, so the entries counted below
    // come from the two calls that follow.
    light.SetShadowStrength(0.5f);
    EXPECT_EQ(log.Count(), 0u);
    light.SetShadowStrength(2.0f);
    EXPECT_EQ(light.GetShadowSettings().m_Strength, 1.0f);
    // NaN compares false with both bounds, so a plain range test could let it through. Here the
    // strength must still read 1 and a second entry must be logged.
    light.SetShadowStrength(std::nanf(""));
    EXPECT_EQ(light.GetShadowSettings().m_Strength, 1.0f);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Shadow strength 2.000000 was clamped to 0..1 range.");
    EXPECT_EQ(entries[0].type, LogType_Warning);
}

TEST_F(LightTest, CookiesOfTheWrongKindOrShapeAreDropped)
{
    Texture2D* wide = MakeTexture<Texture2D>(256, 128, 1);
    Texture2D* square = MakeTexture<Texture2D>(128, 128, 1);
    Cubemap* cube = MakeTexture<Cubemap>(64, 64, 6);

    Light& spot = MakeLight(kLightSpot);
    {
        // The capture is scoped so its count covers this one call and not the cookies set
        // afterwards.
        LogCapture log;
        spot.SetCookie(wide);
        EXPECT_EQ(spot.GetCookie(), nullptr);
        EXPECT_FALSE(spot.GetLightData().hasCookie);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Spotlight cookies must be square (width and height must be equal)");
    }
    spot.SetCookie(square);
    EXPECT_EQ(spot.GetCookie(), square);
    EXPECT_TRUE(spot.GetLightData().hasCookie);
    // A cubemap does not fit a spot light, and the refused cookie also displaces the square one
    // set before: the light ends with none.
    spot.SetCookie(cube);
    EXPECT_EQ(spot.GetCookie(), nullptr);

    Light& point = MakeLight(kLightPoint);
    // Unlike the shape error above, a texture of the wrong kind on a point light is dropped
    // without a message, as the zero count at the end confirms.
    LogCapture log;
    point.SetCookie(square);
    EXPECT_EQ(point.GetCookie(), nullptr);
    point.SetCookie(cube);
    EXPECT_EQ(point.GetCookie(), cube);
    EXPECT_EQ(log.Count(), 0u);

    // A stored reference to a missing object or to one of another class gives no cookie.
    for (const InstanceID id : {InstanceID(0x7FFFFFF0), point.GetGameObject().GetInstanceID()})
    {
        // Writing the field directly goes round SetCookie and its checks, so Precalc is what has
        // to resolve the reference and find that it leads to no texture. The first id belongs to
        // no object, the second to a game object.
        spot.UnshareLightData().cookie = PPtr<Texture>::FromInstanceID(id);
        spot.Precalc();
        EXPECT_EQ(spot.GetCookie(), nullptr);
        EXPECT_FALSE(spot.GetLightData().hasCookie);
        VisibleLight record;
        SetupDirectionalVisibleLight(spot.GetLightData(), record);
        EXPECT_FALSE(record.hasCookie);
        EXPECT_EQ(record.cookie.textureID, 0);
        // Filling a record takes a reference on the shared data. This record sits on the stack
        // outside a VisibleLightList, so the reference is given back by hand.
        record.light->Release();
    }
}

TEST_F(LightTest, AChangeCopiesTheSharedDataOthersHold)
{
    Light& light = MakeLight(kLightPoint);
    light.SetIntensity(2.0f);
    // A raw pointer that adds no reference of its own. The count of 2 below is the light's
    // reference plus the one taken by the record.
    SharedLightData* held = light.GetSharedLightData();
    VisibleLightList list(kMemTempJobAlloc);
    SetupDirectionalVisibleLight(*held, list.lights.emplace_back());
    EXPECT_EQ(held->GetRefCount(), 2);

    // With two references the setter may not write in place: the light moves to a copy and lets go
    // of the old data. The old count therefore falls from 2 to 1, and the record goes on seeing
    // intensity 2.
    light.SetIntensity(3.0f);
    EXPECT_NE(light.GetSharedLightData(), held);
    EXPECT_EQ(held->intensity, 2.0f);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(light.GetIntensity(), 3.0f);
    // An unshared record is changed in place.
    SharedLightData* own = light.GetSharedLightData();
    light.SetRange(4.0f);
    EXPECT_EQ(light.GetSharedLightData(), own);
    // The list holds the last reference to the old data, so held must not be used after this.
    list.Clear();
}

// A copy made on write lists the same buffers with references of its own: a buffer removed from
// one light stays with the other.
TEST_F(LightTest, ACopyMadeOnWriteKeepsTheCommandBuffersWithItsOwnReferences)
{
    Light& first = MakeLight(kLightPoint);
    Light& second = MakeLight(kLightPoint);
    auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    // The new buffer starts with the creator's reference, and adding it to the first light makes
    // 2. Sharing the light data afterwards adds none, because both lights then point at the same
    // list.
    first.UnshareLightData().commandBuffers.Add(1, buffer);
    second.ShareLightDataWith(first);
    ASSERT_EQ(first.GetSharedLightData(), second.GetSharedLightData());
    EXPECT_EQ(buffer->GetRefCount(), 2);

    // UnshareLightData copies the data first, which brings the count to 3, and Remove then takes
    // away the copy's reference, giving 2 again. Had the copy not added its own, the count would
    // be 1 and the first light would list a buffer it did not hold.
    second.UnshareLightData().commandBuffers.Remove(1, buffer);
    EXPECT_NE(first.GetSharedLightData(), second.GetSharedLightData());
    EXPECT_EQ(second.GetLightData().commandBuffers.GetTotalCount(), 0u);
    ASSERT_EQ(first.GetLightData().commandBuffers.Get(1).size(), 1u);
    EXPECT_EQ(first.GetLightData().commandBuffers.Get(1)[0], buffer);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    // The second light has moved to its own copy, so this clears the first light's data in place.
    // What remains is the creator's reference, released on the next lines.
    first.UnshareLightData().commandBuffers.ClearAll();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

TEST_F(LightTest, ReenabledLightsMoveToTheEndOfTheManagerList)
{
    Light& a = MakeLight(kLightPoint);
    Light& b = MakeLight(kLightPoint);
    Light& c = MakeLight(kLightSpot);
    // Collects the manager's lights anew at each call, so the result reflects the changes made
    // just before.
    auto order = [] {
        std::vector<Light*> lights;
        GetLightManager()->ForEach([&](Light& light) { lights.push_back(&light); });
        return lights;
    };
    EXPECT_EQ(order(), (std::vector<Light*>{&a, &b, &c}));
    a.SetEnabled(false);
    EXPECT_FALSE(a.IsListed());
    EXPECT_EQ(order(), (std::vector<Light*>{&b, &c}));
    // Enabling appends and does not restore the earlier place: a, b, c becomes b, c, a. Code that
    // relies on the list order must allow for that.
    a.SetEnabled(true);
    EXPECT_EQ(order(), (std::vector<Light*>{&b, &c, &a}));
    // Deactivating the game object unlists the light just as disabling the component does.
    b.GetGameObject().SetActive(false);
    EXPECT_EQ(order(), (std::vector<Light*>{&c, &a}));
    c.SetCullingMask(1u << 3);
    // Layer 35 lies past the 32 bits of a culling mask, yet the query still finds a, whose mask
    // was left as created. Light b is missing because its game object is inactive. Light c,
    // limited to layer 3, is found for 3 and not for 4.
    EXPECT_EQ(GetLightManager()->GetLights(kLightPoint, 35), (std::vector<Light*>{&a}));
    EXPECT_EQ(GetLightManager()->GetLights(kLightSpot, 3), (std::vector<Light*>{&c}));
    EXPECT_TRUE(GetLightManager()->GetLights(kLightSpot, 4).empty());
}

// Dim area lights and zero ranges gave NaN and infinite values.
TEST_F(LightTest, DerivedValuesStayFiniteForDimAreaLightsAndZeroRanges)
{
    Light& area = MakeLight(kLightArea);
    // At this intensity the range has to be exactly 0, not the NaN that a square root of a
    // negative number gives.
    area.SetIntensity(0.001f);
    EXPECT_EQ(area.GetRange(), 0.0f);
    area.SetIntensity(1.0f);
    area.SetAreaSize(Vector2f(2.0f, 4.0f));
    area.Precalc();
    // sqrt(199) * 2 is about 28.2, the range for intensity 1 and a size of 2 by 4.
    EXPECT_NEAR(area.GetRange(), std::sqrt(199.0f) * 2.0f, 1e-3f);

    Light& point = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point.SetRange(0.0f);
    // This reference is read only until the next setter. After SetRange the test asks for the data
    // again, since a setter may swap in a copy.
    const LightShaderData& shader = point.GetLightData().shaderData;
    EXPECT_TRUE(std::isfinite(shader.attenuation));
    // Attenuation is 25 over the squared range, with the square held at 1e-8 or more. Range 0
    // gives 2.5e9 instead of infinity, and range 5 below gives 25 / 25 = 1.
    EXPECT_FLOAT_EQ(shader.attenuation, 25.0f / 1e-8f);
    EXPECT_EQ((std::vector<float>(shader.position, shader.position + 4)), (std::vector<float>{1, 2, 3, 1}));
    point.SetRange(5.0f);
    EXPECT_FLOAT_EQ(point.GetLightData().shaderData.attenuation, 1.0f);
    // A point light has no cone, and its spotAngle entry is -1.
    EXPECT_EQ(point.GetLightData().shaderData.spotAngle, -1.0f);
}

TEST_F(LightTest, AnimationBindingReadsAndWritesTheThirteenPaths)
{
    Light& light = MakeLight(kLightSpot);
    LightAnimationBinding binding;
    // The values stand in the order of kLightAnimatedPaths. Index 5 is the one bool among them,
    // written and read back as 1.0.
    const float values[kLightAnimatedPropertyCount] = {0.1f, 0.2f, 0.3f, 0.4f, 7.0f, 1.0f, 3.0f,
                                                       12.0f, 0.6f, 0.5f, 0.7f, 0.3f, 45.0f};
    for (int i = 0; i < kLightAnimatedPropertyCount; ++i)
    {
        SCOPED_TRACE(kLightAnimatedPaths[i]);
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(kLightAnimatedPaths[i], false, generic));
        BoundCurve bound;
        EXPECT_EQ(binding.BindValue(light, generic, bound), i == 5 ? kBindingValueBool : kBindingValueFloat);
        // The bound curve carries the property's index, which is how later reads and writes find
        // the property without its path.
        EXPECT_EQ(GetBoundCurveHandlerWord(bound), uint32_t(i));
        binding.SetFloatValue(bound, values[i]);
        EXPECT_FLOAT_EQ(binding.GetFloatValue(bound), values[i]);
    }
    GenericBinding unknown;
    // The light's type is not among the animated paths, so no binding is made for it.
    EXPECT_FALSE(binding.GenerateBinding("m_Type", false, unknown));
    GenericBinding reference;
    reference.attribute = ComputeCRC32OfString("m_Intensity");
    // The attribute hash names a known path, but the binding is marked as an object reference
    // curve. The light binds numbers and bools, so it must be refused in spite of the matching
    // hash.
    reference.isPPtrCurve = 1;
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(light, reference, bound), kNotBound);
    EXPECT_EQ(binding.CurveAttributeToSerializedPath(reference), "");
}

// The class hook registers one handler for the light class under custom type 25, once.
class RecordingLightAnimation final : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler) override
    {
        registrations.push_back({classID, customType, handler});
    }
    struct Registration
    {
        int32_t classID;
        int32_t customType;
        CustomBindingHandler* handler;
    };
    // Kept in call order, so a test can check both how often and with what arguments the hook
    // registered.
    std::vector<Registration> registrations;
};

TEST_F(LightTest, TheAnimationBindingIsRegisteredOnceForTheLightClass)
{
    RecordingLightAnimation animation;
    // Saved so the recorder, which lives on this test's stack, can be taken out again before the
    // test returns.
    AnimationModuleInterface* previous = GetAnimationInterface();
    SetAnimationInterface(&animation);
    // Clears a registration left from earlier in the process. Without it the first call below
    // could find the handler already registered and record nothing.
    CleanupLightAnimationBinding();
    RegisterLightAnimationBinding();
    RegisterLightAnimationBinding();
    ASSERT_EQ(animation.registrations.size(), 1u);
    EXPECT_EQ(animation.registrations[0].classID, 108);
    EXPECT_EQ(animation.registrations[0].customType, 25);
    ASSERT_NE(animation.registrations[0].handler, nullptr);
    Light& light = MakeLight(kLightPoint);
    GenericBinding generic;
    // Runs the recorded handler from path to light, which shows that the registered object is a
    // working light binding and not merely a non-null pointer.
    ASSERT_TRUE(animation.registrations[0].handler->GenerateBinding("m_Range", false, generic));
    BoundCurve bound;
    EXPECT_EQ(animation.registrations[0].handler->BindValue(light, generic, bound), kBindingValueFloat);
    animation.registrations[0].handler->SetFloatValue(bound, 4.0f);
    EXPECT_FLOAT_EQ(light.GetRange(), 4.0f);
    // The handler is cleaned up while the recorder is still the current module, and only then is
    // the previous module put back.
    CleanupLightAnimationBinding();
    SetAnimationInterface(previous);
    // A module already present gets the handler back for the rest of the process.
    RegisterLightAnimationBinding();
}

// ---- Culling over exact planes: the box x, y in [-10, 10], z in [1, 100], seen by an
// orthographic view down +z from the origin; shadows reach 50.
class LightCullingTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // A point p is inside a plane when dot(normal, p) + distance is not negative. For the
        // fifth plane that is z - 1 >= 0, for the sixth 100 - z >= 0.
        const Plane planes[6] = {{Vector3f(1, 0, 0), 10},  {Vector3f(-1, 0, 0), 10}, {Vector3f(0, 1, 0), 10},
                                 {Vector3f(0, -1, 0), 10}, {Vector3f(0, 0, 1), -1},  {Vector3f(0, 0, -1), 100}};
        SetCullingPlanes(m_Results.parameters, LODParameters(), 0xFFFFFFFFu, planes, 6);
        ShadowCullData* data = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
        data->cameraToWorld.SetIdentity();
        data->worldToClip.SetIdentity();
        // Scaling x and y by 0.1 takes -10..10 to clip space -1..1. The last row stays that of the
        // identity, so w is 1 and the view is orthographic.
        data->worldToClip.Get(0, 0) = data->worldToClip.Get(1, 1) = 0.1f;
        data->cullingMask = 0xFFFFFFFFu;
        data->viewDir = Vector3f(0, 0, 1);
        data->nearClip = data->projectionNear = 1.0f;
        data->farClip = data->projectionFar = 100.0f;
        data->shadowDistance = 50.0f;
        m_Results.shadowCullData = data;
    }
    void TearDown() override
    {
        // The records hold references to light data, so they are dropped before the base class
        // destroys the lights.
        m_Results.visibleLights.Clear();
        LightTest::TearDown();
    }
    // Returns the one list inside m_Results, so a second cull changes what an earlier reference
    // shows. Tests that cull repeatedly with visible lights clear the list in between.
    const VisibleLightList& Cull(int workers = 2)
    {
        CullLights(m_Results, workers);
        return m_Results.visibleLights;
    }
    CullingResults m_Results;
};

TEST_F(LightCullingTest, TheMainLightIsTheBrightestImportantDirectionalLight)
{
    struct Described
    {
        float intensity;
        ColorRGBAf color;
        int shadows;
        int renderMode;
    };
    const ColorRGBAf white(1, 1, 1, 1);
    const struct
    {
        const char* name;
        std::vector<Described> lights;
        // Render mode 2 marks a light as not important. In the shadow row the unshadowed light is
        // 7.9 / 0.5 = 15.8 times brighter and still loses.
        int expectedMain; // index into lights, -1 for none
    } cases[] = {
        {"equal lights: the first", {{1, white, 0, 0}, {1, white, 0, 0}}, 0},
        {"not important never main", {{8, white, 0, 2}, {1, white, 0, 0}}, 1},
        {"only not important", {{8, white, 0, 2}}, -1},
        {"shadows outweigh 15.8 times brighter", {{7.9f, white, 0, 0}, {0.5f, white, 1, 0}}, 1},
        {"a black light is still main", {{1, ColorRGBAf(0, 0, 0, 1), 0, 0}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Light*> lights;
        for (const Described& d : c.lights)
        {
            Light& light = MakeLight(kLightDirectional);
            light.SetIntensity(d.intensity);
            light.SetColor(d.color);
            light.SetShadows(d.shadows);
            light.SetRenderMode(d.renderMode);
            lights.push_back(&light);
        }
        const VisibleLightList& list = Cull();
        EXPECT_EQ(list.hasMainLight, c.expectedMain >= 0);
        // A light that may not be the main one is still listed: the row with expectedMain -1 has
        // one directional record and no main light.
        ASSERT_EQ(list.directionalCount, int(c.lights.size()));
        ASSERT_EQ(list.lights.size(), c.lights.size());
        if (c.expectedMain >= 0)
        {
            // The main light is moved to the front whatever its place in the manager. In the
            // second row the light made second must come out as record 0.
            EXPECT_EQ(list.lights[0].light, lights[size_t(c.expectedMain)]->GetSharedLightData());
        }
        // One row uses shadows, and it is the one whose name starts with 's'. Renaming rows or
        // adding a shadowed one has to respect that.
        EXPECT_EQ(list.anyDirectionalShadows, c.name[0] == 's');
        for (const VisibleLight& record : list.lights)
        {
            // A directional light has no position to cull by: it fills the whole view rectangle
            // and its bounds are infinite.
            EXPECT_TRUE(record.visibleOnScreen);
            EXPECT_EQ(record.screenRects[0].width, 1.0f);
            EXPECT_TRUE(std::isinf(record.bounds.m_Extent.x));
        }
        // The next row must see just its own lights. The records go first, then the objects, and
        // m_Made is emptied so TearDown does not destroy them again.
        m_Results.visibleLights.Clear();
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        m_Made.clear();
    }
}

TEST_F(LightCullingTest, LightsJustOutsideFadeAndFartherOnesAreDropped)
{
    // Radius 2 spheres beyond the x = 10 plane by 1, 3 (1.5 radii) and 4 (2 radii).
    Light& inside = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    Light& touching = MakeLight(kLightPoint, Vector3f(11, 0, 20));
    Light& fading = MakeLight(kLightPoint, Vector3f(13, 0, 20));
    Light& dropped = MakeLight(kLightPoint, Vector3f(14, 0, 20));
    for (Light* light : {&inside, &touching, &fading, &dropped})
        light->SetRange(2.0f);
    const VisibleLightList& list = Cull();
    ASSERT_EQ(list.lights.size(), 3u);
    EXPECT_EQ(list.onScreenPointCount, 2);
    EXPECT_EQ(list.offScreenPointCount, 1);
    EXPECT_EQ(list.lights[0].light, inside.GetSharedLightData());
    EXPECT_EQ(list.lights[1].light, touching.GetSharedLightData());
    // Off-screen records follow the on-screen ones, so the fading light is last here.
    const VisibleLight& off = list.lights[2];
    EXPECT_EQ(off.light, fading.GetSharedLightData());
    EXPECT_TRUE(off.offScreen);
    // The fade falls from one radius beyond the plane to two. At distance 3 with radius 2 the
    // light is halfway between 2 and 4, which gives 0.5; at distance 4 it has reached the end and
    // is dropped.
    EXPECT_FLOAT_EQ(off.fade, 0.5f);
    // The inside light's cube covers x, y in [-0.2, 0.2] of the view.
    const Rectf& rect = list.lights[0].screenRects[0];
    // Clip space -0.2..0.2 becomes (-0.2 + 1) / 2 = 0.4 for the left edge and 0.4 / 2 = 0.2 for
    // the width.
    EXPECT_NEAR(rect.x, 0.4f, 1e-5f);
    EXPECT_NEAR(rect.width, 0.2f, 1e-5f);
    EXPECT_FALSE(list.lights[0].crossesNearPlane);
    EXPECT_TRUE(list.lights[0].withinShadowRange);
    EXPECT_EQ(list.lights[0].bounds.m_Extent.x, 2.0f);
}

TEST_F(LightCullingTest, AScreenRectIsTheBoundsOfItsVolumesCornersProjectedOneByOne)
{
    // A perspective projection, so every corner has its own w.
    ShadowCullData& data = *m_Results.shadowCullData;
    data.worldToClip.SetPerspective(74.0f, 1.0f, 0.3f, 200.0f);
    // SetPerspective builds a view down -z, while this fixture looks down +z. Negating the z
    // column turns it round, so w is positive for points in front of the camera.
    for (int row = 0; row < 4; ++row)
        data.worldToClip.Get(row, 2) = -data.worldToClip.Get(row, 2);
    // These volumes all start beyond the near plane at z 1, so no clipping comes between the
    // corners and their projection.
    const struct
    {
        int type;
        Vector3f position;
        float range;
    } cases[] = {
        {kLightPoint, Vector3f(0, 0, 20), 2.0f},  {kLightPoint, Vector3f(5, -3, 40), 6.0f},
        {kLightPoint, Vector3f(-9, 4, 12), 0.5f}, {kLightSpot, Vector3f(1, 2, 15), 8.0f},
        {kLightSpot, Vector3f(-4, -6, 30), 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at z " << c.position.z);
        Light& light = MakeLight(c.type, c.position);
        light.SetRange(c.range);
        const SharedLightData& shared = light.GetLightData();
        std::vector<Vector3f> corners;
        if (c.type == kLightSpot)
        {
            // Range over the cotangent of the half angle is range * tan(half angle), half the side
            // of the square that closes the cone at its far end. The apex is added as the fifth
            // corner.
            const float extent = c.range / shared.cotanHalfSpotAngle;
            const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& sign : signs)
                corners.push_back(shared.localToWorld.MultiplyPoint3(Vector3f(sign[0] * extent, sign[1] * extent, c.range)));
            corners.push_back(shared.GetWorldPosition());
        }
        else
            for (int bits = 0; bits < 8; ++bits)
                corners.push_back(c.position + Vector3f((bits & 1) ? c.range : -c.range, (bits & 2) ? c.range : -c.range,
                                                        (bits & 4) ? c.range : -c.range));
        // Computes the expected rectangle independently: each corner is divided by its own w, the
        // extremes are taken, and -1..1 is mapped to 0..1.
        const auto expectProjected = [&](const Matrix4x4f& m, const Rectf& rect)
        {
            float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const Vector3f& v : corners)
            {
                const float invW =
                    1.0f / (m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3));
                const float x =
                    (m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3)) * invW;
                const float y =
                    (m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3)) * invW;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            // These comparisons are exact, so the order of the sums and products above matters. An
            // algebraically equal rewrite may round differently and fail.
            EXPECT_EQ(rect.x, (minX + 1.0f) * 0.5f);
            EXPECT_EQ(rect.y, (minY + 1.0f) * 0.5f);
            EXPECT_EQ(rect.width, (maxX - minX) * 0.5f);
            EXPECT_EQ(rect.height, (maxY - minY) * 0.5f);
        };
        Rectf rects[2];
        // The result is not a count: it is 1 when rects[0] is filled and 3 when both eyes'
        // rectangles are, one bit per eye.
        ASSERT_EQ(CalculateLightScreenRects(data, shared, rects), 1);
        expectProjected(data.worldToClip, rects[0]);

        // Each eye's rectangle through its own matrix: the right eye sees the volume shifted.
        data.stereo = true;
        data.eyeWorldToClip[0] = data.worldToClip;
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(-0.7f, 0.2f, 0));
        data.eyeWorldToClip[1] = data.worldToClip;
        data.eyeWorldToClip[1] *= shift;
        ASSERT_EQ(CalculateLightScreenRects(data, shared, rects), 3);
        expectProjected(data.eyeWorldToClip[0], rects[0]);
        expectProjected(data.eyeWorldToClip[1], rects[1]);
        EXPECT_NE(rects[0].x, rects[1].x);
        // The cull data is shared by the whole loop and by the check after it, both of which
        // expect the single view.
        data.stereo = false;
    }

    // A cube through the near plane (z 1) is clipped there first: its section, x in [-2, 2] at
    // w 1, spans 2 * m00 (2.65) of the view, where projecting the corners behind the camera too
    // would give 1.77.
    Light& crossing = MakeLight(kLightPoint, Vector3f(0, 0, 0.5f));
    crossing.SetRange(2.0f);
    Rectf rects[2];
    ASSERT_EQ(CalculateLightScreenRects(data, crossing.GetLightData(), rects), 1);
    EXPECT_NEAR(rects[0].width, 2.0f * data.worldToClip.Get(0, 0), 1e-2f);
    // The section stays centred on the view, and the rectangle is not cut to it: with a width of
    // about 2.65 it runs from about -0.83 to 1.83.
    EXPECT_NEAR(rects[0].x + rects[0].width * 0.5f, 0.5f, 1e-3f);
}

TEST_F(LightCullingTest, AMixedSpotLightBeyondTheShadowDistanceIsListedOffTheScreen)
{
    Light& near = MakeLight(kLightSpot, Vector3f(0, 0, 20));
    Light& far = MakeLight(kLightSpot, Vector3f(0, 0, 70));
    Light& baked = MakeLight(kLightSpot, Vector3f(0, 0, 20));
    for (Light* light : {&near, &far})
    {
        light->SetBakedIndex(0);
        light->SetLightmapping(1);
    }
    // Lightmapping 2 with a baked index takes this light out of the list altogether, although it
    // stands where near does. That leaves two records for three lights.
    baked.SetBakedIndex(0);
    baked.SetLightmapping(2);
    const VisibleLightList& list = Cull();
    ASSERT_EQ(list.lights.size(), 2u);
    // Both mixed lights are inside the planes and count here, even though the far one is not
    // visibleOnScreen. At z 70 it is past the shadow distance of 50, so it keeps its record but
    // gets an empty rectangle.
    EXPECT_EQ(list.onScreenSpotCount, 2);
    const VisibleLight& first = list.lights[0];
    EXPECT_EQ(first.lightmapKind, kVisibleLightMixed);
    EXPECT_TRUE(first.visibleOnScreen);
    EXPECT_TRUE(first.withinShadowRange);
    EXPECT_GT(first.screenRects[0].width, 0.0f);
    const VisibleLight& second = list.lights[1];
    EXPECT_EQ(second.light, far.GetSharedLightData());
    EXPECT_FALSE(second.withinShadowRange);
    EXPECT_FALSE(second.visibleOnScreen);
    EXPECT_EQ(second.screenRects[0].width, 0.0f);
    EXPECT_EQ(second.screenRects[0].height, 0.0f);
}

TEST_F(LightCullingTest, NoLightsAndNoCallbacksLeaveTheListEmpty)
{
    const VisibleLightList& list = Cull();
    EXPECT_TRUE(list.lights.empty());
    EXPECT_FALSE(list.hasMainLight);
    // Lights the camera's layers or the rules exclude are not gathered.
    Light& masked = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    masked.SetCullingMask(0);
    Light& dark = MakeLight(kLightDirectional);
    dark.SetIntensity(0.0f);
    Light& area = MakeLight(kLightArea, Vector3f(0, 0, 20));
    (void)area;
    EXPECT_TRUE(Cull().lights.empty());
    EXPECT_FALSE(IsRealtimeLightForLayers(masked, 0xFFFFFFFFu));
    // With true the light of zero intensity is passed over, with false it is returned.
    EXPECT_EQ(FindBrightestDirectionalLight(true), nullptr);
    EXPECT_EQ(FindBrightestDirectionalLight(false), &dark);
}

TEST_F(LightCullingTest, JobCountFollowsTheLightAndWorkerCounts)
{
    const struct
    {
        // A block takes 16 lights before a second is opened, so 17 give 2. By that rule 100 lights
        // would need 7 blocks, but one worker limits them to 4 and no worker to 1. The limits of 4
        // and 8 fit twice (workers + 1); at 15 workers the result stops at 16.
        int lights, workers, jobs;
    } cases[] = {{1, 4, 1}, {16, 4, 1}, {17, 4, 2}, {100, 1, 4}, {100, 0, 1}, {1000, 3, 8}, {1000, 15, 16}, {0, 4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lights);
        JobBlockRange blocks[kMaxJobsPerSplit];
        EXPECT_EQ(SplitLightsIntoJobBlocks(blocks, c.lights, c.workers), c.jobs);
    }
}

// Static storage, because the callback is a plain function and has no argument through which a
// test could pass its own record.
struct CallbackRecord
{
    static inline std::vector<std::string> calls;
};
void RecordLightCulling(const CullingParameters* parameters, CullingResults* results, VisibleLightList* list,
                        int* counter, int type)
{
    // Writes a call as type, light count and two pointer checks, such as "0:70:params:list". A "?"
    // shows that the callback got something other than the culled results' own members.
    CallbackRecord::calls.push_back(std::to_string(type) + ":" + std::to_string(*counter) + ":" +
                                    (parameters == &results->parameters ? "params" : "?") + ":" +
                                    (list == &results->visibleLights ? "list" : "?"));
}

// Many lights in a grid, culled on real workers with several worker counts, come out in the same
// order, and the light-culling callbacks see each type once.
TEST_F(LightCullingTest, ManyLightsCullTheSameOnAnyWorkerCountAndCallbacksSeeEachType)
{
    InitializeJobSystem(3);
    for (int i = 0; i < 300; ++i)
    {
        // Rows of 30 lights run from x -15 to 14, and the ten rows stand at z 5 to 95, well inside
        // the near and far planes.
        const float x = float(i % 30) - 15.0f;
        const float z = float(i / 30) * 10.0f + 5.0f;
        MakeLight(i % 3 == 0 ? kLightSpot : kLightPoint, Vector3f(x, 0, z)).SetRange(1.0f);
    }
    std::vector<SharedLightData*> first;
    int onScreen = 0;
    for (const int workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        const VisibleLightList& list = Cull(workers);
        std::vector<SharedLightData*> order;
        for (const VisibleLight& record : list.lights)
            order.push_back(record.light);
        // The first pass, with no workers, sets the order that the passes with 1, 3 and 7 must
        // reproduce pointer for pointer. The lights keep their data alive, so these pointers
        // outlast the Clear below.
        if (first.empty())
        {
            first = order;
            onScreen = list.onScreenPointCount + list.onScreenSpotCount;
        }
        EXPECT_EQ(order, first);
        m_Results.visibleLights.Clear();
    }
    // x in [-10, 10] are inside: 21 of each 30-light row, 10 rows.
    EXPECT_EQ(onScreen, 210);
    ShutdownJobSystem();

    CallbackRecord::calls.clear();
    GetEngineEventCallbacks().lightCulling.Register(&RecordLightCulling);
    const VisibleLightList& list = Cull();
    // Unregistered straight after the cull, so later culls in the process do not add to the
    // record.
    GetEngineEventCallbacks().lightCulling.Unregister(&RecordLightCulling);
    // Spot lights, type 0, are reported before point lights, type 2, with their on-screen counts.
    // The scene has no directional light, and no call is made for that type.
    EXPECT_EQ(CallbackRecord::calls, (std::vector<std::string>{"0:" + std::to_string(list.onScreenSpotCount) + ":params:list",
                                                               "2:" + std::to_string(list.onScreenPointCount) + ":params:list"}));
}
} // namespace
