// The light's script calls entered natively, with wrappers of a test double (a box holding its
// native object): the enum checks, the clamps the managed setters add and the baked flag.
#include "Runtime/Rendering/Bindings/LightBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace
{
// The comma expression runs the registrar during static initialization and leaves true behind, so
// the rendering classes are listed before any SetUp reaches EnsureObjectModelInitialized.
const bool s_LightBindingClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

struct LightBox
{
    Object* native = nullptr;
};
// A deque because a wrapper is the address of its box: push_back on a deque leaves earlier
// elements where they are, while a vector would move them as it grows.
std::deque<LightBox> s_LightBoxes;

// Two calls for one object give two boxes, so wrapper pointers must not be compared to find out
// whether they stand for the same object.
ScriptingObjectPtr WrapLight(Object* object)
{
    s_LightBoxes.push_back(LightBox{object});
    return reinterpret_cast<ScriptingObjectPtr>(&s_LightBoxes.back());
}

// Turns a raise into a value the tests can compare. If the call returns normally, the result is
// kEngine with "nothing raised", which matches none of the kinds expected here, so a missing
// exception fails the test. The message is copied into a string because the exception object ends
// with the handler.
std::pair<ScriptingExceptionKind, std::string> LightCallRaised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        return {raised.GetKind(), raised.GetMessage().c_str()};
    }
    return {ScriptingExceptionKind::kEngine, "nothing raised"};
}

// Replaces two hooks of the process-wide wrapper runtime for one test and puts the old ones back,
// so the bindings resolve m_Self through a LightBox without a managed runtime.
class LightBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightBindingClassesAdded);
        EnsureObjectModelInitialized();
        // Copied by value before the hooks change; the reference taken next writes straight into
        // the shared runtime.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object* object) { return WrapLight(object); };
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) {
            return wrapper != nullptr ? reinterpret_cast<LightBox*>(wrapper)->native : nullptr;
        };
        m_Object = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
        m_Light = static_cast<Light*>(m_Object->QueryComponentByType(*TypeOf<Light>()));
        m_Self = WrapLight(m_Light);
    }
    void TearDown() override
    {
        // The object goes first, while the test hooks are still in place. The boxes go last, since
        // wrappers, m_Self among them, point into them.
        DestroyObjectChecked(m_Object, true);
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_LightBoxes.clear();
    }

    ScriptingWrapperRuntime m_PreviousWrappers{};
    GameObject* m_Object = nullptr;
    Light* m_Light = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
};

TEST_F(LightBindingsTest, InvalidEnumValuesRaiseArgumentExceptions)
{
    // Each case lies one step outside its range: 3 is above 2 for shadows, 4 and -2 enclose -1..3
    // for shadowResolution, and 3 and -1 enclose 0..2 for renderMode.
    const struct
    {
        std::function<void(ScriptingObjectPtr)> call;
        const char* message;
    } cases[] = {
        {[](ScriptingObjectPtr self) { LightBindings::set_shadows(self, 3); }, "Invalid value for shadows"},
        {[](ScriptingObjectPtr self) { LightBindings::set_shadowResolution(self, 4); }, "Invalid value for shadowResolution"},
        {[](ScriptingObjectPtr self) { LightBindings::set_shadowResolution(self, -2); }, "Invalid value for shadowResolution"},
        {[](ScriptingObjectPtr self) { LightBindings::set_renderMode(self, 3); }, "Invalid value for renderMode"},
        {[](ScriptingObjectPtr self) { LightBindings::set_renderMode(self, -1); }, "Invalid value for renderMode"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const auto raised = LightCallRaised([&] { c.call(m_Self); });
        EXPECT_EQ(raised.first, ScriptingExceptionKind::kArgument);
        EXPECT_EQ(raised.second, c.message);
    }
    // The rejected 3 has not reached the light, so the check runs before the store. The value 2,
    // the highest allowed, then goes through.
    EXPECT_EQ(m_Light->GetShadows(), kShadowNone);
    LightBindings::set_shadows(m_Self, 2);
    EXPECT_EQ(LightBindings::get_shadows(m_Self), 2);
    EXPECT_EQ(LightCallRaised([] { LightBindings::get_range(nullptr); }).first, ScriptingExceptionKind::kNullReference);
}

TEST_F(LightBindingsTest, ManagedSettersClampAndTheBakedFlagStoresMinusOne)
{
    // The lower limits differ: an angle of 0 is raised to 1, while a range of -3 is raised only to
    // 0.
    LightBindings::set_spotAngle(m_Self, 0.0f);
    EXPECT_EQ(LightBindings::get_spotAngle(m_Self), 1.0f);
    LightBindings::set_range(m_Self, -3.0f);
    EXPECT_EQ(LightBindings::get_range(m_Self), 0.0f);
    {
        LogCapture log;
        LightBindings::set_shadowStrength(m_Self, 2.0f);
        EXPECT_EQ(LightBindings::get_shadowStrength(m_Self), 1.0f);
        // The warning quotes the value the script passed, 2.000000, and not the 1.0 that was
        // stored.
        EXPECT_TRUE(log.Contains("Shadow strength 2.000000 was clamped to 0..1 range."));
    }
    // Stored files carry the index: true stores -1, which reads back as not baked.
    LightBindings::set_alreadyLightmapped(m_Self, true);
    EXPECT_EQ(m_Light->GetBakedIndex(), -1);
    EXPECT_FALSE(LightBindings::get_alreadyLightmapped(m_Self));
    EXPECT_FALSE(LightBindings::get_isBaked(m_Self));
    LightBindings::set_alreadyLightmapped(m_Self, false);
    // Read from the native index, because the getter already gave false after true was set and so
    // could not show that this call changed anything.
    EXPECT_EQ(m_Light->GetBakedIndex(), -2);
}
} // namespace
