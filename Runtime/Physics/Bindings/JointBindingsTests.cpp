// The joints' script calls with no native joint behind them, generated from the same property
// rows as the table: each raises the null-reference exception.
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/JointBindings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One static record of each kind for the calls to read into and write from.
template <typename Record>
Record& Scratch()
{
    // Zeroed on first use and then shared by every call of that record type. Being static, it can
    // be reached from lambdas that capture nothing. Its contents do not matter, as the calls are
    // expected to raise before touching it.
    static Record record{};
    return record;
}
} // namespace

TEST(JointBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    // Lambdas without captures convert to plain function pointers, so calls with different
    // signatures fit in one list.
    std::vector<void (*)(ScriptingObjectPtr)> calls;
// The getter goes in before the setter, as in the table. The literal 1 converts to each value type
// in use: a byte, a 32-bit integer or a float.
#define JOINT_CALLS_VALUE(Class, property)                                                                    \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::get_##property(s); });                        \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::set_##property(s, 1); });
#define JOINT_CALLS_RECORD(Class, property, Record)                                                           \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_get_##property(s, &Scratch<Record>()); }); \
    calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::INTERNAL_set_##property(s, &Scratch<Record>()); });
#define JOINT_CALLS_Bool(Class, property) JOINT_CALLS_VALUE(Class, property)
#define JOINT_CALLS_Int(Class, property) JOINT_CALLS_VALUE(Class, property)
#define JOINT_CALLS_Motion(Class, property) JOINT_CALLS_VALUE(Class, property)
#define JOINT_CALLS_Float(Class, property) JOINT_CALLS_VALUE(Class, property)
// A single call, or the count would exceed the table's by one for each read-only row.
#define JOINT_CALLS_FloatGet(Class, property) calls.push_back([](ScriptingObjectPtr s) { Class##Bindings::get_##property(s); });
#define JOINT_CALLS_Vector3(Class, property) JOINT_CALLS_RECORD(Class, property, Vector3f)
#define JOINT_CALLS_Quaternion(Class, property) JOINT_CALLS_RECORD(Class, property, Quaternionf)
#define JOINT_CALLS_JointMotor(Class, property) JOINT_CALLS_RECORD(Class, property, JointMotor)
#define JOINT_CALLS_JointLimits(Class, property) JOINT_CALLS_RECORD(Class, property, JointLimits)
#define JOINT_CALLS_JointSpring(Class, property) JOINT_CALLS_RECORD(Class, property, JointSpring)
#define JOINT_CALLS_SoftJointLimit(Class, property) JOINT_CALLS_RECORD(Class, property, SoftJointLimit)
#define JOINT_CALLS_SoftJointLimitSpring(Class, property) JOINT_CALLS_RECORD(Class, property, SoftJointLimitSpring)
#define JOINT_CALLS_Drive(Class, property) JOINT_CALLS_RECORD(Class, property, JointDrive)
#define JOINT_PROPERTY(Class, property, Kind, Getter, Setter) JOINT_CALLS_##Kind(Class, property)
#include "Runtime/Physics/JointCalls.inc"
#undef JOINT_PROPERTY
    // The joint base's calls come last and in the table's order, so that index i means the same
    // call in both lists.
    calls.push_back([](ScriptingObjectPtr s) { JointBindings::get_connectedBody(s); });
    calls.push_back([](ScriptingObjectPtr s) { JointBindings::set_connectedBody(s, nullptr); });
    calls.push_back([](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_currentForce(s, &Scratch<Vector3f>()); });
    calls.push_back([](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_currentTorque(s, &Scratch<Vector3f>()); });
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetJointsInternalCalls(tableSize);
    // Stops the test on a mismatch, since the loop indexes the table with positions from the list.
    // It also catches a call present in only one of the two.
    ASSERT_EQ(calls.size(), tableSize);
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // Stays false when the call returns normally or raises a scripting exception of another
        // kind; both count as failures. Failing one call does not end the loop, so a single run
        // reports every offender by name.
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
