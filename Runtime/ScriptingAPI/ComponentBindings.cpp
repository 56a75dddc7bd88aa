/*
 * Answers script calls on components and behaviours by resolving the managed self to its native
 * object and asking that object or its game object. Results that are objects go back through their
 * managed wrappers. Both namespaces register in the single Component table at the end.
 */
#include "Runtime/ScriptingAPI/ComponentBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ScriptingTags.h"

namespace ComponentBindings
{
ScriptingObjectPtr get_transform(ScriptingObjectPtr self)
{
    GameObject* gameObject = ScriptingSelf<Component>(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseEngineException("The component is not attached to any game object!");
    // Component 0 is taken as the transform without a type check, so this relies on the transform
    // staying first in the list. An empty list passes null on.
    return ScriptingWrapperFor(gameObject->GetComponentCount() > 0 ? &gameObject->GetComponentAtIndex(0) : nullptr);
}

ScriptingObjectPtr get_gameObject(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Component>(self).GetGameObjectPtr());
}

bool CompareTag(ScriptingObjectPtr self, ICallString tag)
{
    // Converted before self is resolved, so a bad tag raises even if the component is gone; after
    // that, tags compare as numbers.
    const int32_t number = ScriptingStringToTag(tag.string);
    const GameObject* gameObject = ScriptingSelf<Component>(self).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->GetTag() == number;
}
} // namespace ComponentBindings

namespace BehaviourBindings
{
bool get_enabled(ScriptingObjectPtr self)
{
    return ScriptingSelf<Component>(self).GetEnabled();
}

void set_enabled(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Component>(self).SetEnabled(value);
}

bool get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    // Reads manager membership, not the enabled flag: an enabled behaviour on an inactive game
    // object gives true for get_enabled and false here.
    return ScriptingSelf<Behaviour>(self).IsAddedToManager();
}
} // namespace BehaviourBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Component,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentBindings, get_transform),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentBindings, get_gameObject),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentBindings, CompareTag),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Behaviour", BehaviourBindings, get_enabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Behaviour", BehaviourBindings, set_enabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Behaviour", BehaviourBindings, get_isActiveAndEnabled))
