// The script call of the contact points: a collider id's managed object.
#include "Runtime/Physics/Bindings/PhysicsContactBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace ContactPointBindings
{
// No null test: a class-level call; an id without an object gives null.
ScriptingObjectPtr ColliderFromInstanceId(int32_t instanceID)
{
    return InstanceIDToScriptingObject(instanceID, 0);
}
} // namespace ContactPointBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(PhysicsContacts,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ContactPoint", ContactPointBindings,
                                                             ColliderFromInstanceId))
