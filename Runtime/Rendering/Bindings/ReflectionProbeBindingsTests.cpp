// The reflection probe's script calls entered natively, with wrappers of a test double (a box
// holding its native object): the importance clamp and its message, the vectors and bounds, the
// textures the probe shows, a script's render request and a null self.
#include "Runtime/Rendering/Bindings/ReflectionProbeBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
// Initialising this constant runs both registrations. The texture classes are needed as well
// because a test produces a Cubemap.
const bool s_ProbeBindingClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Acts as the managed wrapper: its address travels as a ScriptingObjectPtr and the hooks in SetUp
// read native back.
struct ProbeBindingBox
{
    Object* native = nullptr;
};
// Wrappers are addresses of elements, which a deque keeps valid as more are appended at the end.
std::deque<ProbeBindingBox> s_ProbeBindingBoxes;

// Does not reuse boxes, so two wrappers of one object are unequal; comparisons go through
// ScriptingObjectToNative.
ScriptingObjectPtr WrapProbeBindingObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    s_ProbeBindingBoxes.push_back(ProbeBindingBox{object});
    return reinterpret_cast<ScriptingObjectPtr>(&s_ProbeBindingBoxes.back());
}

class ReflectionProbeBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ProbeBindingClassesAdded);
        EnsureObjectModelInitialized();
        // Comes before the game object is created, so the probe system is ready when the component
        // comes to life.
        InitializeReflectionProbes();
        // Saved by value, because the reference taken next changes the live table.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object* object) { return WrapProbeBindingObject(object); };
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) {
            return wrapper != nullptr ? reinterpret_cast<ProbeBindingBox*>(wrapper)->native : nullptr;
        };
        m_Object = CreateGameObject("Probe", true, 0, "Transform", "ReflectionProbe", nullptr);
        m_Probe = static_cast<ReflectionProbe*>(m_Object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        m_Self = WrapProbeBindingObject(m_Probe);
    }
    void TearDown() override
    {
        // The probe goes before the textures in m_Made, since it may still refer to them. The
        // hooks are restored and the boxes dropped only after that.
        DestroyObjectChecked(m_Object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_ProbeBindingBoxes.clear();
    }

    ScriptingWrapperRuntime m_PreviousWrappers{};
    GameObject* m_Object = nullptr;
    ReflectionProbe* m_Probe = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
    // Objects a test produces itself and hands over for TearDown to destroy.
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(ReflectionProbeBindingsTest, SettersStoreAndTheImportanceIsKeptPositive)
{
    using namespace ReflectionProbeBindings;
    // The value is taken as 16-bit before the sign check: 40000 wraps negative, 65537 to 1.
    struct ImportanceCase
    {
        int32_t value;
        int32_t stored;
        // Number of times the warning is expected for this one call.
        size_t logged;
    };
    // 40000 - 65536 = -25536, which is negative, so 0 is stored with a warning. 65537 - 65536 = 1
    // is stored without one. Plain 0 is accepted silently, although the message asks for a
    // positive value.
    const ImportanceCase importanceCases[] = {{-5, 0, 1}, {0, 0, 0}, {7, 7, 0}, {40000, 0, 1}, {65537, 1, 0}};
    for (const ImportanceCase& c : importanceCases)
    {
        // Created anew in each round, so a warning from an earlier case is not counted again.
        LogCapture log;
        set_importance(m_Self, c.value);
        EXPECT_EQ(get_importance(m_Self), c.stored) << c.value;
        EXPECT_EQ(log.CountContaining("Reflection Probe importance should be positive. The new value will be 0."),
                  c.logged)
            << c.value;
    }
    // Moves the probe off the origin so that the bounds show the position and the offset being
    // added.
    static_cast<Transform*>(m_Object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(1, 0, 0));
    // The negative width tells the stored size, which keeps its sign, from the bounds, which do
    // not.
    const Vector3f size(-4.0f, 2.0f, 6.0f), center(0.0f, 1.0f, 0.0f);
    INTERNAL_set_size(m_Self, &size);
    INTERNAL_set_center(m_Self, &center);
    Vector3f read;
    INTERNAL_get_size(m_Self, &read);
    EXPECT_EQ(read.x, -4.0f);
    AABB bounds;
    INTERNAL_get_bounds(m_Self, &bounds);
    // x is the position 1 plus offset 0; y is the position 0 plus offset 1.
    EXPECT_EQ(bounds.m_Center.x, 1.0f);
    EXPECT_EQ(bounds.m_Center.y, 1.0f);
    // Half of the width without its sign: 4 / 2 = 2.
    EXPECT_EQ(bounds.m_Extent.x, 2.0f);
    set_cullingMask(m_Self, -1);
    EXPECT_EQ(get_cullingMask(m_Self), -1);
    const ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1.0f);
    INTERNAL_set_backgroundColor(m_Self, &colour);
    ColorRGBAf readColour;
    INTERNAL_get_backgroundColor(m_Self, &readColour);
    EXPECT_EQ(readColour.b, 0.75f);
    EXPECT_EQ(get_minBakedCubemapResolution(), 16);
    EXPECT_EQ(get_maxBakedCubemapResolution(), 2048);
}

TEST_F(ReflectionProbeBindingsTest, TexturesShownAndRenderRequests)
{
    using namespace ReflectionProbeBindings;
    auto* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Made.push_back(cube);
    // The mode is left at its initial value, in which the probe shows its baked texture.
    set_bakedTexture(m_Self, WrapProbeBindingObject(cube));
    EXPECT_EQ(ScriptingObjectToNative<Texture>(get_texture(m_Self)), cube);
    EXPECT_EQ(ScriptingObjectToNative<Texture>(get_bakedTexture(m_Self)), cube);
    // The baked texture is still set, but a custom probe shows only its custom slot, which is
    // empty here.
    set_mode(m_Self, kReflectionProbeCustom);
    EXPECT_EQ(get_texture(m_Self), nullptr);
    {
        LogCapture log;
        // An unknown mode is stored as given. The capture spans the setter and both getters, and
        // exactly one message is expected from the three calls together.
        set_mode(m_Self, 7);
        EXPECT_EQ(get_mode(m_Self), 7);
        EXPECT_EQ(get_texture(m_Self), nullptr);
        EXPECT_EQ(log.CountContaining("Unknown probe mode: 7"), 1u);
    }

    // Switching to realtime queues the probe's full render; a script's request while it is
    // pending answers the last id.
    set_refreshMode(m_Self, kReflectionProbeRefreshViaScripting);
    // The refresh mode is already set to scripting at this point, so the pending render comes from
    // the mode switch and not from a script's request.
    set_mode(m_Self, kReflectionProbeRealtime);
    EXPECT_TRUE(m_Probe->IsRenderPending());
    const int id = RenderProbe(m_Self, nullptr);
    EXPECT_EQ(id, m_Probe->GetLastRenderID());
    // Nothing has rendered yet, so the id just handed out cannot be finished.
    EXPECT_FALSE(IsFinishedRendering(m_Self, id));
    // Null textures make the blend answer false; no exception is expected, unlike for a null self.
    EXPECT_FALSE(BlendCubemap(nullptr, nullptr, 0.5f, nullptr));
}

TEST_F(ReflectionProbeBindingsTest, ANullSelfRaisesTheNullReferenceException)
{
    try
    {
        // One of the macro's getters, so this covers the self lookup shared by the generated
        // properties.
        ReflectionProbeBindings::get_importance(nullptr);
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference);
    }
}
