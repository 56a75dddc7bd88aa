// The joint base's and HingeJoint's script calls with no native joint behind them: each raises
// the null-reference exception.
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Bindings/JointBindings.h"
#include "Runtime/Physics/HingeJoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace JointBindings
{
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self);
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body);
void INTERNAL_get_axis(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_anchor(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value);
uint8_t get_autoConfigureConnectedAnchor(ScriptingObjectPtr self);
void set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value);
float get_breakForce(ScriptingObjectPtr self);
void set_breakForce(ScriptingObjectPtr self, float value);
float get_breakTorque(ScriptingObjectPtr self);
void set_breakTorque(ScriptingObjectPtr self, float value);
uint8_t get_enableCollision(ScriptingObjectPtr self);
void set_enableCollision(ScriptingObjectPtr self, uint8_t value);
uint8_t get_enablePreprocessing(ScriptingObjectPtr self);
void set_enablePreprocessing(ScriptingObjectPtr self, uint8_t value);
void INTERNAL_get_currentForce(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_get_currentTorque(ScriptingObjectPtr self, Vector3f* value);
} // namespace JointBindings

namespace HingeJointBindings
{
void INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value);
void INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value);
void INTERNAL_get_limits(ScriptingObjectPtr self, JointLimits* value);
void INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value);
void INTERNAL_get_spring(ScriptingObjectPtr self, JointSpring* value);
void INTERNAL_set_spring(ScriptingObjectPtr self, const JointSpring* value);
uint8_t get_useMotor(ScriptingObjectPtr self);
void set_useMotor(ScriptingObjectPtr self, uint8_t value);
uint8_t get_useLimits(ScriptingObjectPtr self);
void set_useLimits(ScriptingObjectPtr self, uint8_t value);
uint8_t get_useSpring(ScriptingObjectPtr self);
void set_useSpring(ScriptingObjectPtr self, uint8_t value);
float get_velocity(ScriptingObjectPtr self);
float get_angle(ScriptingObjectPtr self);
} // namespace HingeJointBindings

TEST(JointBindings, EveryCallOfTheTableRaisesNullReferenceForANullSelf)
{
    static Vector3f v;
    static const Vector3f a(1, 2, 3);
    static JointMotor motor;
    static JointLimits limits;
    static JointSpring spring;
    const std::vector<std::function<void(ScriptingObjectPtr)>> calls = {
        [](ScriptingObjectPtr s) { JointBindings::get_connectedBody(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_connectedBody(s, nullptr); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_axis(s, &v); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_set_axis(s, &a); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_anchor(s, &v); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_set_anchor(s, &a); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_connectedAnchor(s, &v); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_set_connectedAnchor(s, &a); },
        [](ScriptingObjectPtr s) { JointBindings::get_autoConfigureConnectedAnchor(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_autoConfigureConnectedAnchor(s, 1); },
        [](ScriptingObjectPtr s) { JointBindings::get_breakForce(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_breakForce(s, 1.0f); },
        [](ScriptingObjectPtr s) { JointBindings::get_breakTorque(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_breakTorque(s, 1.0f); },
        [](ScriptingObjectPtr s) { JointBindings::get_enableCollision(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_enableCollision(s, 1); },
        [](ScriptingObjectPtr s) { JointBindings::get_enablePreprocessing(s); },
        [](ScriptingObjectPtr s) { JointBindings::set_enablePreprocessing(s, 1); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_currentForce(s, &v); },
        [](ScriptingObjectPtr s) { JointBindings::INTERNAL_get_currentTorque(s, &v); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_get_motor(s, &motor); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_set_motor(s, &motor); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_get_limits(s, &limits); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_set_limits(s, &limits); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_get_spring(s, &spring); },
        [](ScriptingObjectPtr s) { HingeJointBindings::INTERNAL_set_spring(s, &spring); },
        [](ScriptingObjectPtr s) { HingeJointBindings::get_useMotor(s); },
        [](ScriptingObjectPtr s) { HingeJointBindings::set_useMotor(s, 1); },
        [](ScriptingObjectPtr s) { HingeJointBindings::get_useLimits(s); },
        [](ScriptingObjectPtr s) { HingeJointBindings::set_useLimits(s, 1); },
        [](ScriptingObjectPtr s) { HingeJointBindings::get_useSpring(s); },
        [](ScriptingObjectPtr s) { HingeJointBindings::set_useSpring(s, 1); },
        [](ScriptingObjectPtr s) { HingeJointBindings::get_velocity(s); },
        [](ScriptingObjectPtr s) { HingeJointBindings::get_angle(s); },
    };
    size_t tableSize = 0;
    const ScriptingInternalCall* table = GetJointsInternalCalls(tableSize);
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
