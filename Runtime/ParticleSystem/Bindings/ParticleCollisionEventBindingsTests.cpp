// The collision-event calls entered through their table with wrappers of a test double: an id
// turns back into a collider only when its object is one, into a component whatever it is; a null
// list or system raises the null-reference exception with no message before anything is read.
// (Lists and the arrays they grow need the managed runtime: the player run covers them.)
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleCollisionEventBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Stands in for a managed object: the box's address, cast to ScriptingObjectPtr, is the wrapper
// the calls receive. Nothing but this fixture's callbacks and helpers may look inside it.
struct WrapperBox
{
    Object* native = nullptr;
};
// A deque because push_back leaves earlier elements where they are. Wrappers are raw addresses of
// these boxes, so a container that moves its elements would leave earlier wrappers dangling.
std::deque<WrapperBox> s_Boxes;

// Looks the call up by its full "Class::Method" name. The cast is unchecked, so Function has to
// match the bound function's signature exactly. A missing name records a failure and returns null
// without ending the test.
template <typename Function>
Function CollisionEventCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleCollisionEventInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (std::string(name) == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    ADD_FAILURE() << "no call " << name;
    return nullptr;
}
using Self = ScriptingObjectPtr;
using ToObject = Self (*)(int32_t);

class ParticleCollisionEventBindingsTest : public ParticleSystemTest
{
protected:
    // The runtime is saved whole, so replacing single callbacks below needs no separate undo.
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        m_Previous = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object* object)
        {
            s_Boxes.push_back(WrapperBox{object});
            return reinterpret_cast<Self>(&s_Boxes.back());
        };
        // Null passes through as a null native object, which lets the tests hand null systems and
        // game objects to the calls.
        wrappers.getWrapperNativeObject = [](Self wrapper)
        { return wrapper != nullptr ? reinterpret_cast<WrapperBox*>(wrapper)->native : nullptr; };
        wrappers.attachWrapper = nullptr;
    }
    void TearDown() override
    {
        // Runs before the base teardown because it reads each box's native object, so an object
        // wrapped by a test must still be alive here. The comparison clears only a cached wrapper
        // that is this very box.
        for (WrapperBox& box : s_Boxes)
            if (box.native != nullptr && box.native->GetCachedScriptingObject() == reinterpret_cast<Self>(&box))
                box.native->SetCachedScriptingObject(nullptr);
        ParticleSystemTest::TearDown();
        // The test callbacks stay installed through the base teardown, and the boxes go last
        // because those callbacks read them.
        GetScriptingWrapperRuntime() = m_Previous;
        s_Boxes.clear();
    }
    static Object* Unwrapped(Self wrapper)
    {
        return wrapper != nullptr ? reinterpret_cast<WrapperBox*>(wrapper)->native : nullptr;
    }
    Self Wrap(Object* object) { return ScriptingWrapperFor(object); }

    ScriptingWrapperRuntime m_Previous;
};

TEST_F(ParticleCollisionEventBindingsTest, AnIdGivesAColliderOnlyForAColliderAndAComponentWhateverItIs)
{
    ParticleSystem* system = MakeSystem("Hit");
    Transform* transform = TransformOf(*system);
    const auto collider = CollisionEventCall<ToObject>("NimboEngine.ParticleCollisionEvent::InstanceIDToCollider");
    const auto component =
        CollisionEventCall<ToObject>("NimboEngine.ParticleCollisionEvent::InstanceIDToColliderComponent");
    ASSERT_NE(collider, nullptr);
    ASSERT_NE(component, nullptr);

    // The transform and the system both exist, so null here comes from the type check in
    // InstanceIDToCollider. The component call has no such check and wraps the same ids.
    EXPECT_EQ(collider(transform->GetInstanceID()), nullptr);
    EXPECT_EQ(Unwrapped(component(transform->GetInstanceID())), transform);
    EXPECT_EQ(collider(system->GetInstanceID()), nullptr);
    EXPECT_EQ(Unwrapped(component(system->GetInstanceID())), system);
    // 0 and an id whose object is gone resolve to nothing in either form.
    const int32_t gone = MakeSystem("Gone")->GetGameObject().GetInstanceID();
    // The id was read beforehand, since the object can't be asked once destroyed. Popping the
    // entry keeps the fixture's list from holding a dead object.
    DestroyObjectChecked(objects.back(), true);
    objects.pop_back();
    for (int32_t id : {0, gone, -123456})
    {
        EXPECT_EQ(collider(id), nullptr) << id;
        EXPECT_EQ(component(id), nullptr) << id;
    }
}

TEST_F(ParticleCollisionEventBindingsTest, NullListsAndSystemsRaiseWithAnEmptyMessage)
{
    ParticleSystem* system = MakeSystem("Lists");
    const Self self = Wrap(system);
    const Self go = Wrap(&system->GetGameObject());
    const char* const kImpl = "NimboEngine.ParticleSystemExtensionsImpl::";
    // Returns a temporary string, so c_str() is valid only until the end of the full expression,
    // which covers the lookup.
    const auto name = [kImpl](const char* call) { return std::string(kImpl) + call; };
    const auto getEvents = CollisionEventCall<int32_t (*)(Self, Self, Self)>(name("GetCollisionEvents").c_str());
    const auto getTriggered = CollisionEventCall<int32_t (*)(Self, int32_t, Self)>(name("GetTriggerParticles").c_str());
    const auto setTriggered =
        CollisionEventCall<void (*)(Self, int32_t, Self, int32_t, int32_t)>(name("SetTriggerParticles").c_str());
    const auto eventSize = CollisionEventCall<int32_t (*)(Self)>(name("GetSafeCollisionEventSize").c_str());
    const auto triggerSize = CollisionEventCall<int32_t (*)(Self, int32_t)>(name("GetSafeTriggerParticlesSize").c_str());
    const auto deprecated =
        CollisionEventCall<int32_t (*)(Self, Self, ScriptingArrayPtr)>(name("GetCollisionEventsDeprecated").c_str());

    // The list is checked first in the list calls: a trigger write with a count of 0 still raises
    // on a null list instead of returning early. In the deprecated entries the null system or go
    // raises, not the null array.
    const std::vector<std::pair<const char*, std::function<void()>>> raising = {
        {"events, null list", [&] { getEvents(self, go, nullptr); }},
        {"events, null list and system", [&] { getEvents(nullptr, go, nullptr); }},
        {"trigger read, null list", [&] { getTriggered(self, 0, nullptr); }},
        {"trigger write, null list", [&] { setTriggered(self, 0, nullptr, 0, 0); }},
        {"trigger write, null list, negative offset", [&] { setTriggered(self, 0, nullptr, -1, 5); }},
        {"event count, null system", [&] { eventSize(nullptr); }},
        {"trigger count, null system", [&] { triggerSize(nullptr, 0); }},
        {"deprecated, null system", [&] { deprecated(nullptr, go, nullptr); }},
        {"deprecated, null go", [&] { deprecated(self, nullptr, nullptr); }},
    };
    for (const auto& [what, call] : raising)
    {
        // The failure line is reached only if the call returns normally. Any other exception type
        // escapes this handler.
        try
        {
            call();
            ADD_FAILURE() << what << " raises";
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << what;
            EXPECT_STREQ(raised.GetMessage().c_str(), "") << what;
        }
    }
    // With a system and no events or lists collected everything counts 0.
    EXPECT_EQ(eventSize(self), 0);
    // The binding passes the type on unfiltered, so 4 and -1 reach the system too and must also
    // count 0.
    for (int32_t type : {0, 1, 2, 3, 4, -1})
        EXPECT_EQ(triggerSize(self, type), 0) << type;
    // The null array gives length 0, Elements then returns null, and the system is asked for at
    // most 0 records.
    EXPECT_EQ(deprecated(self, go, nullptr), 0);
}
} // namespace
