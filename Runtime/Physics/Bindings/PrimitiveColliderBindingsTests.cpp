// The collider kinds' script calls with no native collider behind them, generated from the
// same property rows as the table: each raises the null-reference exception.
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Physics/Bindings/PrimitiveColliderBindings.h"

#include <gtest/gtest.h>

#include <vector>

// Calls every function of the table with a null self and expects the null-reference exception from
// each. The property rows build the list of calls in table order, the mesh pair is added by hand,
// and the loop then runs the list beside the table so that a failure prints the name of its call.
TEST(PrimitiveColliderBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    // Static storage lets the lambdas use these without capturing; a lambda with a capture would
    // not convert to the plain function pointer stored in calls.
    static Vector3f v;
    static const Vector3f a(1, 2, 3);
    std::vector<void (*)(ScriptingObjectPtr)> calls;
// The literal 1 converts to int32_t, float and uint8_t alike, so Float and Bool reuse this macro.
#define COLLIDER_CALLS_Int(Class, property)                                                                   \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::get_##property(s); });                        \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::set_##property(s, 1); });
#define COLLIDER_CALLS_Float(Class, property) COLLIDER_CALLS_Int(Class, property)
#define COLLIDER_CALLS_Bool(Class, property) COLLIDER_CALLS_Int(Class, property)
#define COLLIDER_CALLS_Vector3(Class, property)                                                               \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_get_##property(s, &v); });           \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_set_##property(s, &a); });
#define COLLIDER_PROPERTY(Class, property, Kind, Accessor) COLLIDER_CALLS_##Kind(Class, property)
#include "Runtime/Physics/PrimitiveColliderCalls.inc"
#undef COLLIDER_PROPERTY
    // These come last, getter first, to match their place in the table.
    calls.push_back([](ScriptingObjectPtr s) { MeshColliderBindings::get_sharedMesh(s); });
    calls.push_back([](ScriptingObjectPtr s) { MeshColliderBindings::set_sharedMesh(s, nullptr); });
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetPrimitiveCollidersInternalCalls(tableSize);
    // A fatal check, because the loop indexes both lists with one i.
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
            raised = exception.GetKind() == ScriptingExceptionKind::kNullReference;
        }
        EXPECT_TRUE(raised) << table[i].name;
    }
}
