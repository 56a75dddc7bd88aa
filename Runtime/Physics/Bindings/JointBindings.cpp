// The script calls of the joints: the property rows of JointCalls.inc, and the joint base's
// connected body and current forces. A call on a managed object without its native joint raises
// the null-reference exception; the joints' setters check the values (its own body refused as the
// connected one, NaN records, limits out of range). The records cross byte for byte: their native
// sizes are the managed structs' (checked against the loaded ones by the physics class cache, and
// a record whose managed struct differs is not copied).
#include "Runtime/Physics/Bindings/JointBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

// The build stops here if a field is added to or dropped from one of these six records, before a
// copy through a script's pointer could run past the managed struct. Only the total size is
// compared, so two fields of equal size could trade places unnoticed. Vector3f and Quaternionf are
// not in this list, and their calls make no layout test either.
static_assert(sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20 && sizeof(JointSpring) == 12 &&
                  sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8 && sizeof(JointDrive) == 12,
              "the joint records cross to scripts byte for byte");

// Shared body for the kinds whose value travels in the call itself. The cast on the way out lets a
// getter return another arithmetic type or an enum, while the setter gets the script's number as
// it came. ScriptingSelf resolves the joint first and raises when there is none, so neither Getter
// nor Setter runs without a native object.
#define JOINT_FUNCTIONS_VALUE(Class, property, Value, Getter, Setter)                                       \
    Value get_##property(ScriptingObjectPtr self)                                                            \
    {                                                                                                        \
        return static_cast<Value>(ScriptingSelf<Class>(self).Getter());                                      \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, Value value)                                                \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(value);                                                            \
    }
// Shared body for structs passed by pointer. The joint is resolved before the layout test on
// purpose: a missing joint raises even when the managed struct does not match. On a mismatch
// nothing is raised; the getter leaves the caller's struct as it was and the setter leaves the
// joint unchanged, so a script sees its own old contents rather than misplaced fields.
#define JOINT_FUNCTIONS_RECORD(Class, property, Record, Getter, Setter)                                     \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Record* value)                                     \
    {                                                                                                        \
        const Class& joint = ScriptingSelf<Class>(self);                                                     \
        if (PhysicsScriptRecordFits<Record>())                                                               \
            *value = joint.Getter();                                                                         \
    }                                                                                                        \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Record* value)                               \
    {                                                                                                        \
        Class& joint = ScriptingSelf<Class>(self);                                                           \
        if (PhysicsScriptRecordFits<Record>())                                                               \
            joint.Setter(*value);                                                                            \
    }
// The bool crosses as one byte. Reading gives exactly 0 or 1, and writing takes every nonzero byte
// as true, so 2 arrives at the setter as true, the same as 1.
#define JOINT_FUNCTIONS_Bool(Class, property, Getter, Setter)                                               \
    uint8_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Getter() ? 1 : 0;                                                  \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, uint8_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(value != 0);                                                       \
    }
#define JOINT_FUNCTIONS_Int(Class, property, Getter, Setter) JOINT_FUNCTIONS_VALUE(Class, property, int32_t, Getter, Setter)
#define JOINT_FUNCTIONS_Float(Class, property, Getter, Setter) JOINT_FUNCTIONS_VALUE(Class, property, float, Getter, Setter)
// A read-only float. The Setter column is accepted so that the row keeps its five columns, but it
// is not expanded and no set_ function comes into being. The table, the declarations and the test
// each have a FloatGet variant that leaves the setter out too.
#define JOINT_FUNCTIONS_FloatGet(Class, property, Getter, Setter)                                           \
    float get_##property(ScriptingObjectPtr self)                                                            \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).Getter();                                                          \
    }
// For this kind the fourth column of a row is not a getter name but the axis handed to GetMotion
// and SetMotion, and the fifth is unused. One pair of joint methods thus serves several script
// properties, each row fixing its own axis. The motion crosses as a 32-bit integer and is passed
// on unchecked from here.
#define JOINT_FUNCTIONS_Motion(Class, property, Axis, Setter)                                               \
    int32_t get_##property(ScriptingObjectPtr self)                                                          \
    {                                                                                                        \
        return ScriptingSelf<Class>(self).GetMotion(Axis);                                                   \
    }                                                                                                        \
    void set_##property(ScriptingObjectPtr self, int32_t value)                                              \
    {                                                                                                        \
        ScriptingSelf<Class>(self).SetMotion(Axis, value);                                                   \
    }
// The fourth column is the selector given to GetDrive and SetDrive, and the fifth is unused. The
// parameter named Drive replaces only that whole word, so JointDrive, GetDrive and SetDrive stay
// intact in the body. As with the other records, the joint is resolved first and a layout mismatch
// skips the copy silently.
#define JOINT_FUNCTIONS_Drive(Class, property, Drive, Setter)                                               \
    void INTERNAL_get_##property(ScriptingObjectPtr self, JointDrive* value)                                 \
    {                                                                                                        \
        const Class& joint = ScriptingSelf<Class>(self);                                                     \
        if (PhysicsScriptRecordFits<JointDrive>())                                                           \
            *value = joint.GetDrive(Drive);                                                                  \
    }                                                                                                        \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const JointDrive* value)                           \
    {                                                                                                        \
        Class& joint = ScriptingSelf<Class>(self);                                                           \
        if (PhysicsScriptRecordFits<JointDrive>())                                                           \
            joint.SetDrive(Drive, *value);                                                                   \
    }
// Vectors go through a pointer like the records but without the PhysicsScriptRecordFits test, so
// the copy always happens once the joint is resolved. When the joint is missing, the exception
// leaves before anything is written to the caller's vector.
#define JOINT_FUNCTIONS_Vector3(Class, property, Getter, Setter)                                            \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Vector3f* value)                                   \
    {                                                                                                        \
        *value = ScriptingSelf<Class>(self).Getter();                                                        \
    }                                                                                                        \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Vector3f* value)                             \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(*value);                                                           \
    }
// Same shape as the vector kind, for rotations: a pointer in each direction and no layout test.
// The value reaches the joint's setter just as the script gave it, with no normalizing here.
#define JOINT_FUNCTIONS_Quaternion(Class, property, Getter, Setter)                                         \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Quaternionf* value)                                \
    {                                                                                                        \
        *value = ScriptingSelf<Class>(self).Getter();                                                        \
    }                                                                                                        \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Quaternionf* value)                          \
    {                                                                                                        \
        ScriptingSelf<Class>(self).Setter(*value);                                                           \
    }
// A row names its kind with a single word that is pasted onto JOINT_FUNCTIONS_, so each record
// type needs a macro of its own name. These do nothing but hand that type on to the common record
// body.
#define JOINT_FUNCTIONS_JointMotor(Class, property, Getter, Setter) JOINT_FUNCTIONS_RECORD(Class, property, JointMotor, Getter, Setter)
#define JOINT_FUNCTIONS_JointLimits(Class, property, Getter, Setter) JOINT_FUNCTIONS_RECORD(Class, property, JointLimits, Getter, Setter)
#define JOINT_FUNCTIONS_JointSpring(Class, property, Getter, Setter) JOINT_FUNCTIONS_RECORD(Class, property, JointSpring, Getter, Setter)
#define JOINT_FUNCTIONS_SoftJointLimit(Class, property, Getter, Setter)                                     \
    JOINT_FUNCTIONS_RECORD(Class, property, SoftJointLimit, Getter, Setter)
#define JOINT_FUNCTIONS_SoftJointLimitSpring(Class, property, Getter, Setter)                               \
    JOINT_FUNCTIONS_RECORD(Class, property, SoftJointLimitSpring, Getter, Setter)

// Turns each row into function definitions. Kind picks the generator by token pasting, so a kind
// without a JOINT_FUNCTIONS_ macro does not compile. For example, a row (HingeJoint, x,
// JointMotor, G, S) defines HingeJointBindings::INTERNAL_get_x and INTERNAL_set_x, which call G
// and S. The namespace is reopened for every row, which lets two joint classes have properties of
// the same name. The macro is undefined after the include because the table below reads the same
// rows with another meaning.
#define JOINT_PROPERTY(Class, property, Kind, Getter, Setter)                                                \
    namespace Class##Bindings                                                                                \
    {                                                                                                        \
    JOINT_FUNCTIONS_##Kind(Class, property, Getter, Setter)                                                  \
    }
#include "Runtime/Physics/JointCalls.inc"
#undef JOINT_PROPERTY

namespace JointBindings
{
// Gives the script the managed wrapper of the connected body, or null when the joint reports none.
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self)
{
    Rigidbody* body = ScriptingSelf<Joint>(self).GetConnectedBody();
    return body != nullptr ? ScriptingWrapperFor(body) : nullptr;
}
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // Resolving the joint comes before any look at the body, so a missing joint raises whatever
    // the second argument is.
    Joint& joint = ScriptingSelf<Joint>(self);
    // The joint takes the body as an instance ID, not as a pointer. A null body is sent as ID 0,
    // which is how a script disconnects the joint.
    joint.SetConnectedBody(body != nullptr ? ScriptingObjectToInstanceID(body) : 0);
}
// The joint reports force and torque together, force first. This call lets the force land directly
// in the caller's vector and drops the torque in a local.
void INTERNAL_get_currentForce(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f torque;
    ScriptingSelf<Joint>(self).GetCurrentForces(*value, torque);
}
// The mirror of the force call: here the first output is dropped and the second goes to the
// caller. Both outputs are Vector3f, so swapping the arguments would still compile and return the
// wrong quantity.
void INTERNAL_get_currentTorque(ScriptingObjectPtr self, Vector3f* value)
{
    Vector3f force;
    ScriptingSelf<Joint>(self).GetCurrentForces(force, *value);
}
} // namespace JointBindings

// Two table entries for a property with plain get_ and set_ functions. The string literals join at
// compile time, so class HingeJoint gives "NimboEngine.HingeJoint". The trailing comma is part of
// the macro because rows follow one another directly inside the array initializer.
#define JOINT_ROWS_VALUE(Class, property)                                                                    \
    SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, get_##property),                        \
        SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, set_##property),
// The same pair for functions that carry the INTERNAL_ prefix, which are the ones passing their
// value by pointer.
#define JOINT_ROWS_RECORD(Class, property)                                                                   \
    SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, INTERNAL_get_##property),               \
        SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, INTERNAL_set_##property),
// Each kind must map to the row shape whose function names its JOINT_FUNCTIONS_ macro produces:
// plain names for values, INTERNAL_ names for pointers. A new kind needs an entry in both groups,
// and in the header and the test as well.
#define JOINT_ROWS_Bool(Class, property) JOINT_ROWS_VALUE(Class, property)
#define JOINT_ROWS_Int(Class, property) JOINT_ROWS_VALUE(Class, property)
#define JOINT_ROWS_Motion(Class, property) JOINT_ROWS_VALUE(Class, property)
#define JOINT_ROWS_Float(Class, property) JOINT_ROWS_VALUE(Class, property)
// One entry only, since this kind defines no setter to register.
#define JOINT_ROWS_FloatGet(Class, property) SCRIPTING_INTERNAL_CALL("NimboEngine." #Class, Class##Bindings, get_##property),
#define JOINT_ROWS_Vector3(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_Quaternion(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_JointMotor(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_JointLimits(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_JointSpring(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_SoftJointLimit(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_SoftJointLimitSpring(Class, property) JOINT_ROWS_RECORD(Class, property)
#define JOINT_ROWS_Drive(Class, property) JOINT_ROWS_RECORD(Class, property)

namespace
{
// Entries stand in the order of the property rows, getter before setter, followed by the four
// calls of the joint base. The test builds its own list in this order and uses the index to name a
// failing call, so a change of order here must be made there too. The end entry must stay last.
const ScriptingInternalCall kJointsInternalCalls[] = {
#define JOINT_PROPERTY(Class, property, Kind, Getter, Setter) JOINT_ROWS_##Kind(Class, property)
#include "Runtime/Physics/JointCalls.inc"
#undef JOINT_PROPERTY
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Joint", JointBindings, get_connectedBody, set_connectedBody,
                                 INTERNAL_get_currentForce, INTERNAL_get_currentTorque),
    SCRIPTING_INTERNAL_CALLS_END};
} // namespace

// The count leaves out the end entry. With three two-way rows and one read-only row, the array
// would hold 7 + 4 + 1 = 12 entries and count would be 11. The array is static, so the pointer
// stays valid and the caller does not free it.
const ScriptingInternalCall* GetJointsInternalCalls(size_t& count)
{
    count = std::size(kJointsInternalCalls) - 1;
    return kJointsInternalCalls;
}

// Hands over the whole array without a count; the end entry closes it.
void RegisterJointsInternalCalls()
{
    ScriptingRegisterInternalCalls(kJointsInternalCalls);
}
