// The script calls of CharacterController, registered with the module's internal calls. A call on
// a managed object without its native component raises the null-reference exception; the values
// a script passes are checked by the component's own setters and moves.
#include "Runtime/Physics/Bindings/CharacterControllerBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/CharacterController.h"

namespace CharacterControllerBindings
{
using Controller = CharacterController;

int32_t INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion)
{
    return ScriptingSelf<Controller>(self).Move(*motion);
}
uint8_t INTERNAL_CALL_SimpleMove(ScriptingObjectPtr self, const Vector3f* speed)
{
    return ScriptingSelf<Controller>(self).SimpleMove(*speed) ? 1 : 0;
}
uint8_t get_isGrounded(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).IsGrounded() ? 1 : 0;
}
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Controller>(self).GetVelocity();
}
int32_t get_collisionFlags(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetCollisionFlags();
}
float get_radius(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetRadius();
}
void set_radius(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Controller>(self).SetRadius(value);
}
float get_height(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetHeight();
}
void set_height(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Controller>(self).SetHeight(value);
}
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Controller>(self).GetCenter();
}
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<Controller>(self).SetCenter(*value);
}
float get_slopeLimit(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetSlopeLimit();
}
void set_slopeLimit(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Controller>(self).SetSlopeLimit(value);
}
float get_stepOffset(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetStepOffset();
}
void set_stepOffset(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Controller>(self).SetStepOffset(value);
}
float get_skinWidth(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetSkinWidth();
}
void set_skinWidth(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Controller>(self).SetSkinWidth(value);
}
uint8_t get_detectCollisions(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetDetectCollisions() ? 1 : 0;
}
void set_detectCollisions(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Controller>(self).SetDetectCollisions(value != 0);
}
uint8_t get_enableOverlapRecovery(ScriptingObjectPtr self)
{
    return ScriptingSelf<Controller>(self).GetEnableOverlapRecovery() ? 1 : 0;
}
void set_enableOverlapRecovery(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Controller>(self).SetEnableOverlapRecovery(value != 0);
}
} // namespace CharacterControllerBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    CharacterController,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CharacterController", CharacterControllerBindings, INTERNAL_CALL_Move,
                                 INTERNAL_CALL_SimpleMove, get_isGrounded, INTERNAL_get_velocity, get_collisionFlags,
                                 get_radius, set_radius, get_height, set_height, INTERNAL_get_center, INTERNAL_set_center,
                                 get_slopeLimit, set_slopeLimit, get_stepOffset, set_stepOffset, get_skinWidth,
                                 set_skinWidth, get_detectCollisions, set_detectCollisions, get_enableOverlapRecovery,
                                 set_enableOverlapRecovery))
