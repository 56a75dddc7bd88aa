// The script calls of ConstantForce and the collider base with no native component behind them:
// each raises the null-reference exception and touches nothing.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/PhysicsComponentBindings.h"
#include "Runtime/Physics/Bindings/PhysicsScriptHits.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ConstantForceBindings
{
void INTERNAL_get_force(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_force(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_torque(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_torque(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_relativeTorque(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_relativeTorque(ScriptingObjectPtr self, const Vector3f* value);
} // namespace ConstantForceBindings

namespace ColliderComponentBindings
{
uint8_t get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, uint8_t value);
uint8_t get_isTrigger(ScriptingObjectPtr self);
void set_isTrigger(ScriptingObjectPtr self, uint8_t value);
float get_contactOffset(ScriptingObjectPtr self);
void set_contactOffset(ScriptingObjectPtr self, float value);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value);
uint8_t INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const PhysicsScriptRay* ray, RaycastHit* hit, float maxDistance);
} // namespace ColliderComponentBindings

TEST(PhysicsComponentBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    using namespace ConstantForceBindings;
    using namespace ColliderComponentBindings;
    static Vector3f v;
    static const Vector3f a(1, 2, 3);
    static AABB bounds;
    static const PhysicsScriptRay ray{Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    static RaycastHit hit;
    const std::vector<std::function<void(ScriptingObjectPtr)>> calls = {
        [](ScriptingObjectPtr s) { INTERNAL_get_force(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_force(s, &a); },
        [](ScriptingObjectPtr s) { INTERNAL_get_relativeForce(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_relativeForce(s, &a); },
        [](ScriptingObjectPtr s) { INTERNAL_get_torque(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_torque(s, &a); },
        [](ScriptingObjectPtr s) { INTERNAL_get_relativeTorque(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_relativeTorque(s, &a); },
        [](ScriptingObjectPtr s) { get_enabled(s); },
        [](ScriptingObjectPtr s) { set_enabled(s, 1); },
        [](ScriptingObjectPtr s) { get_isTrigger(s); },
        [](ScriptingObjectPtr s) { set_isTrigger(s, 1); },
        [](ScriptingObjectPtr s) { get_contactOffset(s); },
        [](ScriptingObjectPtr s) { set_contactOffset(s, 0.1f); },
        [](ScriptingObjectPtr s) { INTERNAL_get_bounds(s, &bounds); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_ClosestPointOnBounds(s, &a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_Internal_Raycast(s, &ray, &hit, 10.0f); },
    };
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetPhysicsComponentsInternalCalls(tableSize);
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
