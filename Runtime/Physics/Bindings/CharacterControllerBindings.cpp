// The moves of CharacterController, registered with the module's internal calls (its property rows
// are in PhysicsComponentCalls.inc). A call on a managed object without its native component
// raises the null-reference exception; the moves check the motions a script passes.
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
} // namespace CharacterControllerBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    CharacterController,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CharacterController", CharacterControllerBindings, INTERNAL_CALL_Move,
                                 INTERNAL_CALL_SimpleMove))
