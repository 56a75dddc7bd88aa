// The managed Object class's clone and instantiate calls over the object model's duplication.
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace CloneObjectBindings
{
// Covers the calls without a parent or pose. ScriptingSelf turns the managed object into its
// native one before anything is duplicated, and the copy goes back as a managed wrapper.
ScriptingObjectPtr Internal_CloneSingle(ScriptingObjectPtr data)
{
    return ScriptingWrapperFor(DuplicateObject(ScriptingSelf<Object>(data)));
}

ScriptingObjectPtr Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent,
                                                  bool worldPositionStays)
{
    // The parent is resolved with ScriptingSelf as well, so a missing one raises instead of giving
    // a clone without a parent. Resolving it in its own statement puts this check ahead of the one
    // on data.
    Transform& nativeParent = ScriptingSelf<Transform>(parent);
    return ScriptingWrapperFor(
        DuplicateObjectUnderParent(ScriptingSelf<Object>(data), &nativeParent, worldPositionStays));
}

ScriptingObjectPtr INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f& position,
                                                            const Quaternionf& rotation)
{
    return ScriptingWrapperFor(DuplicateObjectAt(ScriptingSelf<Object>(data), position, rotation));
}

// There is no worldPositionStays flag here, since the caller supplies the position and rotation.
ScriptingObjectPtr INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptingObjectPtr data,
                                                                      ScriptingObjectPtr parent,
                                                                      const Vector3f& position,
                                                                      const Quaternionf& rotation)
{
    Transform& nativeParent = ScriptingSelf<Transform>(parent);
    return ScriptingWrapperFor(
        DuplicateObjectUnderParentAt(ScriptingSelf<Object>(data), &nativeParent, position, rotation));
}
} // namespace CloneObjectBindings

// Ties each function to its managed class. A new binding must be listed here too, or managed code
// can't reach it.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    CloneObject,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Object", CloneObjectBindings, Internal_CloneSingle,
                                 Internal_CloneSingleWithParent, INTERNAL_CALL_Internal_InstantiateSingle,
                                 INTERNAL_CALL_Internal_InstantiateSingleWithParent))
