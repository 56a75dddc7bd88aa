// The script calls of ConstantForce, the collider base, PhysicMaterial and CharacterController
// with no native object behind them, generated from the same property rows as the table: each
// raises the null-reference exception and touches nothing.
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"

#include <gtest/gtest.h>

#include <vector>

// Expands the property list into one call per table entry, runs each with a null self and expects
// the null-reference exception. A new property row is thus covered without a change here.
TEST(PhysicsComponentBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    // These are static because the lambdas become plain function pointers and cannot capture; a
    // lambda may still name a static local.
    static Vector3f v;
    static const Vector3f a(1, 2, 3);
    static AABB bounds;
    static const PhysicsScriptRay ray{Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    static RaycastHit hit;
    std::vector<void (*)(ScriptingObjectPtr)> calls;
// The literal 1 converts to uint8_t, int32_t and float alike, so this pair serves the Int and
// Float kinds too. The getter comes first, as in the table.
#define PHYSICS_COMPONENT_CALLS_Bool(Class, property)                                                         \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::get_##property(s); });                        \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::set_##property(s, 1); });
#define PHYSICS_COMPONENT_CALLS_Int(Class, property) PHYSICS_COMPONENT_CALLS_Bool(Class, property)
#define PHYSICS_COMPONENT_CALLS_Float(Class, property) PHYSICS_COMPONENT_CALLS_Bool(Class, property)
#define PHYSICS_COMPONENT_CALLS_BoolGet(Class, property) calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::get_##property(s); });
#define PHYSICS_COMPONENT_CALLS_IntGet(Class, property) PHYSICS_COMPONENT_CALLS_BoolGet(Class, property)
#define PHYSICS_COMPONENT_CALLS_Vector3Get(Class, property)                                                   \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_get_##property(s, &v); });
#define PHYSICS_COMPONENT_CALLS_Vector3(Class, property)                                                      \
    PHYSICS_COMPONENT_CALLS_Vector3Get(Class, property)                                                       \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_set_##property(s, &a); });
#define PHYSICS_COMPONENT_PROPERTY(Class, property, Kind, Getter, Setter) PHYSICS_COMPONENT_CALLS_##Kind(Class, property)
#include "Runtime/Physics/PhysicsComponentCalls.inc"
#undef PHYSICS_COMPONENT_PROPERTY
    // The three handwritten calls stand last and in the table's order, since a failure is named by
    // index.
    calls.push_back([](ScriptingObjectPtr s) { ColliderComponentBindings::INTERNAL_get_bounds(s, &bounds); });
    calls.push_back([](ScriptingObjectPtr s) { ColliderComponentBindings::INTERNAL_CALL_ClosestPointOnBounds(s, &a, &v); });
    // The ray, its length and the hit are usable, so the null self is the only thing wrong with
    // the call.
    calls.push_back([](ScriptingObjectPtr s) { ColliderComponentBindings::INTERNAL_CALL_Internal_Raycast(s, &ray, &hit, 10.0f); });
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetPhysicsComponentsInternalCalls(tableSize);
    // A handwritten table entry without a call here ends the test before the loop could pair names
    // wrongly.
    ASSERT_EQ(calls.size(), tableSize);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        bool raised = false;
        try
        {
            calls[i](nullptr);
        }
        catch (const ScriptingExceptionRaised& exception)
        {
            // Only the null-reference kind counts; a call that returns normally or raises another
            // kind fails under its table name.
            raised = exception.GetKind() == ScriptingExceptionKind::kNullReference;
        }
        EXPECT_TRUE(raised) << table[i].name;
    }
}
