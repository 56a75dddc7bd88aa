/*
 * Declares, for each row of the shared property list, the functions a script reaches that property
 * through. The kind in the row decides the signature, and the joint class decides the namespace.
 * The source file expands the same rows into definitions and then into a name table, and the test
 * expands them into calls, so one added row reaches all of them together. Whoever includes the
 * list defines JOINT_PROPERTY first and undefines it afterwards.
 */
#pragma once
// The script calls of the joints: the property rows of JointCalls.inc and the joint base's
// connected body and current forces, with the declarations of their functions.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"

#include <cstddef>
#include <cstdint>

// A value kind crosses as itself (a bool as a byte), a record through a pointer.
#define JOINT_DECLARE_VALUE(property, Value)                                                                  \
    Value get_##property(ScriptingObjectPtr self);                                                            \
    void set_##property(ScriptingObjectPtr self, Value value);
// The getter fills the caller's struct and the setter only reads it, hence the const. The
// INTERNAL_ prefix is part of the name entered in the table.
#define JOINT_DECLARE_RECORD(property, Record)                                                                \
    void INTERNAL_get_##property(ScriptingObjectPtr self, Record* value);                                     \
    void INTERNAL_set_##property(ScriptingObjectPtr self, const Record* value);
#define JOINT_DECLARE_Bool(property) JOINT_DECLARE_VALUE(property, uint8_t)
#define JOINT_DECLARE_Int(property) JOINT_DECLARE_VALUE(property, int32_t)
// A motion crosses as a plain 32-bit integer, so no enum type appears in the signature.
#define JOINT_DECLARE_Motion(property) JOINT_DECLARE_VALUE(property, int32_t)
#define JOINT_DECLARE_Float(property) JOINT_DECLARE_VALUE(property, float)
// Read-only: no setter is declared, matching the definitions and the table.
#define JOINT_DECLARE_FloatGet(property) float get_##property(ScriptingObjectPtr self);
#define JOINT_DECLARE_Vector3(property) JOINT_DECLARE_RECORD(property, Vector3f)
#define JOINT_DECLARE_Quaternion(property) JOINT_DECLARE_RECORD(property, Quaternionf)
#define JOINT_DECLARE_JointMotor(property) JOINT_DECLARE_RECORD(property, JointMotor)
#define JOINT_DECLARE_JointLimits(property) JOINT_DECLARE_RECORD(property, JointLimits)
#define JOINT_DECLARE_JointSpring(property) JOINT_DECLARE_RECORD(property, JointSpring)
#define JOINT_DECLARE_SoftJointLimit(property) JOINT_DECLARE_RECORD(property, SoftJointLimit)
#define JOINT_DECLARE_SoftJointLimitSpring(property) JOINT_DECLARE_RECORD(property, SoftJointLimitSpring)
#define JOINT_DECLARE_Drive(property) JOINT_DECLARE_RECORD(property, JointDrive)
// Only the class, the property and the kind matter for a declaration; the last two columns are
// ignored.
#define JOINT_PROPERTY(Class, property, Kind, Getter, Setter)                                                 \
    namespace Class##Bindings                                                                                 \
    {                                                                                                         \
    JOINT_DECLARE_##Kind(property)                                                                            \
    }
#include "Runtime/Physics/JointCalls.inc"
#undef JOINT_PROPERTY

namespace JointBindings
{
// Null when no body is connected; passing null to the setter disconnects.
ScriptingObjectPtr get_connectedBody(ScriptingObjectPtr self);
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body);
void INTERNAL_get_currentForce(ScriptingObjectPtr self, Vector3f* value);
void INTERNAL_get_currentTorque(ScriptingObjectPtr self, Vector3f* value);
} // namespace JointBindings

// Sets count to the number of callable entries, without the closing one.
const ScriptingInternalCall* GetJointsInternalCalls(size_t& count);
void RegisterJointsInternalCalls();
