// The script calls of Rigidbody with no native body behind them: each raises the null-reference
// exception and touches nothing.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace RigidbodyBindings
{
// The header offers only the table, so the binding functions are declared again here to be called
// directly. The parameter lists have to match the definitions: a different one declares another
// overload, and the test no longer links.
#define RIGIDBODY_DECLARE_Bool(property)                                                                      \
    uint8_t get_##property(ScriptingObjectPtr self);                                                          \
    void set_##property(ScriptingObjectPtr self, uint8_t value);
#define RIGIDBODY_DECLARE_Int(property)                                                                       \
    int32_t get_##property(ScriptingObjectPtr self);                                                          \
    void set_##property(ScriptingObjectPtr self, int32_t value);
#define RIGIDBODY_DECLARE_Float(property)                                                                     \
    float get_##property(ScriptingObjectPtr self);                                                            \
    void set_##property(ScriptingObjectPtr self, float value);
// Only the getter, to match a kind that defines no setter.
#define RIGIDBODY_DECLARE_Vector3Get(property) void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value);
#define RIGIDBODY_DECLARE_Vector3(property)                                                                   \
    RIGIDBODY_DECLARE_Vector3Get(property) void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value);
#define RIGIDBODY_DECLARE_Quaternion(property)                                                                \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Quaternionf* value);                                \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Quaternionf* value);
// The same .inc file that defines the functions declares them here, so a new property row needs no
// edit in this test unless it brings a new Kind.
#define RIGIDBODY_PROPERTY(property, Kind, Getter, Setter) RIGIDBODY_DECLARE_##Kind(property)
#include "Runtime/Physics/RigidbodyCalls.inc"
#undef RIGIDBODY_PROPERTY
// The operations have no rows to generate them from. A new one is declared here and added to the
// list in EveryCall, at the same place it has in the table.
void INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density);
void INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode);
void INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode);
void INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode);
void INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode);
void INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode);
void INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position, float radius,
                                     float upwardsModifier, int32_t mode);
void INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value);
void INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value);
void INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value);
void INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position);
void INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation);
void INTERNAL_CALL_Sleep(ScriptingObjectPtr self);
uint8_t INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self);
void INTERNAL_CALL_WakeUp(ScriptingObjectPtr self);
void INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self);
void INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self);
uint8_t get_useConeFriction(ScriptingObjectPtr self);
void set_useConeFriction(ScriptingObjectPtr self, uint8_t value);
float get_sleepVelocity(ScriptingObjectPtr self);
void set_sleepVelocity(ScriptingObjectPtr self, float value);
float get_sleepAngularVelocity(ScriptingObjectPtr self);
void set_sleepAngularVelocity(ScriptingObjectPtr self, float value);
uint8_t INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                int32_t triggerInteraction);
ScriptingArrayPtr INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction, float maxDistance,
                                             int32_t triggerInteraction);
} // namespace RigidbodyBindings

using namespace RigidbodyBindings;

namespace
{
// The calls of the table, each with plain arguments, generated from the same property rows.
std::vector<void (*)(ScriptingObjectPtr)> EveryCall()
{
    // These are static so that the lambdas below can use them without a capture. Only a lambda
    // that captures nothing converts to the plain function pointer the vector holds.
    static Vector3f v;
    static Quaternionf q;
    // This vector also serves as the direction of both sweeps, so it must have a usable length.
    // With (0, 0, 0) the sweeps would answer before testing self, and their two entries would not
    // raise.
    static const Vector3f a(1, 2, 3);
    static const Quaternionf r(0, 0, 0, 1);
    static RaycastHit hit;
    std::vector<void (*)(ScriptingObjectPtr)> calls;
// Two entries for each property, getter first, as in the rows of the table. The literal 1 converts
// to uint8_t, int32_t and float alike, which is why the Int and Float kinds can reuse this macro.
#define RIGIDBODY_CALLS_Bool(property)                                                                        \
    calls.push_back([](ScriptingObjectPtr s) { get_##property(s); });                                        \
    calls.push_back([](ScriptingObjectPtr s) { set_##property(s, 1); });
#define RIGIDBODY_CALLS_Int(property) RIGIDBODY_CALLS_Bool(property)
#define RIGIDBODY_CALLS_Float(property) RIGIDBODY_CALLS_Bool(property)
// A single entry, since the table holds only one for this kind. A second would shift the entries
// after it against the table.
#define RIGIDBODY_CALLS_Vector3Get(property) calls.push_back([](ScriptingObjectPtr s) { INTERNAL_get_##property(s, &v); });
#define RIGIDBODY_CALLS_Vector3(property)                                                                     \
    RIGIDBODY_CALLS_Vector3Get(property) calls.push_back([](ScriptingObjectPtr s) { INTERNAL_set_##property(s, &a); });
// Written out and not shared with Vector3, because the getter needs q and the setter r.
#define RIGIDBODY_CALLS_Quaternion(property)                                                                  \
    calls.push_back([](ScriptingObjectPtr s) { INTERNAL_get_##property(s, &q); });                           \
    calls.push_back([](ScriptingObjectPtr s) { INTERNAL_set_##property(s, &r); });
// Expands to push_back statements inside the function body, one or two for each row.
#define RIGIDBODY_PROPERTY(property, Kind, Getter, Setter) RIGIDBODY_CALLS_##Kind(property)
#include "Runtime/Physics/RigidbodyCalls.inc"
#undef RIGIDBODY_PROPERTY
    // These stand in the order of the table's own list, from INTERNAL_CALL_SetDensity to
    // INTERNAL_CALL_SweepTestAll. The arguments are ordinary values, so that nothing but the null
    // self can be the cause of an exception.
    const std::vector<void (*)(ScriptingObjectPtr)> operations = {
        [](ScriptingObjectPtr s) { INTERNAL_CALL_SetDensity(s, 1.0f); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddForce(s, &a, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddRelativeForce(s, &a, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddTorque(s, &a, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddRelativeTorque(s, &a, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddForceAtPosition(s, &a, &a, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_AddExplosionForce(s, 1.0f, &a, 1.0f, 0.0f, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_ClosestPointOnBounds(s, &a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_GetRelativePointVelocity(s, &a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_GetPointVelocity(s, &a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_MovePosition(s, &a); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_MoveRotation(s, &r); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_Sleep(s); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_IsSleeping(s); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_WakeUp(s); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_ResetCenterOfMass(s); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_ResetInertiaTensor(s); },
        [](ScriptingObjectPtr s) { get_useConeFriction(s); },
        [](ScriptingObjectPtr s) { set_useConeFriction(s, 1); },
        [](ScriptingObjectPtr s) { get_sleepVelocity(s); },
        [](ScriptingObjectPtr s) { set_sleepVelocity(s, 1.0f); },
        [](ScriptingObjectPtr s) { get_sleepAngularVelocity(s); },
        [](ScriptingObjectPtr s) { set_sleepAngularVelocity(s, 1.0f); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_SweepTest(s, &a, &hit, 10.0f, 0); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_SweepTestAll(s, &a, 10.0f, 0); },
    };
    // Appended after the properties, since the table too places the properties first.
    calls.insert(calls.end(), operations.begin(), operations.end());
    return calls;
}
} // namespace

// Pairs the generated list with the real table, so that a call added to one but not the other is
// noticed, and so that each failure can be named.
TEST(RigidbodyBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    const std::vector<void (*)(ScriptingObjectPtr)> calls = EveryCall();
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetRigidbodyInternalCalls(tableSize);
    // An assertion and not an expectation: the loop reads table[i] for each call, and with a
    // longer list than the table it would run past the last entry. It compares only counts, so a
    // swapped order shows up merely as a wrong name in a message.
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
            // An exception of another kind leaves raised false and fails below, and so does a call
            // that returns normally.
            raised = exception.GetKind() == ScriptingExceptionKind::kNullReference;
        }
        // The name comes from the table, at the same index as the call.
        EXPECT_TRUE(raised) << table[i].name;
    }
}

// A sweep without a direction answers before self is tested.
TEST(RigidbodyBindings, ASweepWithoutADirectionFindsNothingWithoutTestingSelf)
{
    // Three ways to lack a direction: no length at all, a length of 0.000001 that is too short to
    // normalise, and a NaN, which an ordinary less-than comparison would let through.
    for (const Vector3f direction : {Vector3f(0, 0, 0), Vector3f(1e-6f, 0, 0), Vector3f(NAN, 0, 0)})
    {
        RaycastHit hit;
        // Self is null here, so the absence of an exception proves the order: had self been tested
        // first, the call would have raised. A real record is passed, so a missing one cannot be
        // the reason for the 0.
        EXPECT_NO_THROW(EXPECT_EQ(INTERNAL_CALL_SweepTest(nullptr, &direction, &hit, 10.0f, 0), 0));
        // Only the absence of an exception is checked; the returned array is not looked at.
        EXPECT_NO_THROW(INTERNAL_CALL_SweepTestAll(nullptr, &direction, 10.0f, 0));
    }
}
