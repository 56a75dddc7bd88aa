/*
 * Adapts managed calls to the engine's object services: each function resolves its managed
 * arguments to native ones and passes them to a shared routine, which does the actual creating,
 * destroying, searching or sending. Calls on a GameObject resolve self directly, while calls on a
 * Component go through OwnerOf to reach the game object and then use the same routines. Component
 * searches by managed type differ mainly in the flags they pass for depth, inactive objects and
 * direction. The fast-path variants return through a stack slot of the caller instead of a return
 * value.
 */
#include "Runtime/ScriptingAPI/ObjectServicesBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <iterator>

namespace
{
// Nothing is held yet when these raise.
// Null for a component without a game object.
GameObject* OwnerOf(ScriptingObjectPtr self)
{
    // Two failures are kept apart: a missing native component raises, while a live component with
    // no game object returns null, which callers must test before use.
    Component* component = ScriptingObjectToNative<Component>(self);
    if (component == nullptr)
        RaiseNullReferenceException();
    return component->GetGameObjectPtr();
}

// The argument points one pointer past the slot, so index -1 steps back to it: on a 64-bit target
// an argument of 0x1008 gives the slot at 0x1000. Returning a reference lets callers write it more
// than once.
ScriptingObjectPtr& ResultSlot(void* oneFurtherThanResultSlot)
{
    return static_cast<ScriptingObjectPtr*>(oneFurtherThanResultSlot)[-1];
}
} // namespace

namespace ScriptableObjectBindings
{
ScriptingObjectPtr CreateInstance(ICallString className)
{
    // The UTF-8 temporary lives until the end of the full expression, so the c_str() pointer is
    // valid for the whole call but must not be kept after it. The same holds for the other name
    // arguments below.
    return CreateScriptableObjectByName(className.ToUTF8().c_str());
}
ScriptingObjectPtr CreateInstanceFromType(ScriptingTypePtr type)
{
    return CreateScriptableObjectFromType(type, true);
}
void Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    // The managed object already exists at this point, so it is handed over to be bound and
    // nothing is returned, unlike the two creators above.
    BindScriptableObjectCreatedWithNew(self);
}
void INTERNAL_CALL_SetDirty(ScriptingObjectPtr self)
{
    // The resolved pointer is only compared with null; a live object passes through with no
    // effect.
    if (ScriptingObjectToNative<Object>(self) == nullptr)
        RaiseNullReferenceException();
}
} // namespace ScriptableObjectBindings

namespace ObjectBindings
{
void Destroy(ScriptingObjectPtr object, float delay)
{
    // Passes the instance id and not a pointer, so a delayed request does not depend on a native
    // address that may be gone when the delay ends.
    DestroyObjectFromScripting(ScriptingObjectToInstanceID(object), delay);
}
void DestroyObject(ScriptingObjectPtr object, float delay)
{
    // Same routine and arguments as Destroy, so the two managed names behave alike; a change to
    // one belongs in the other.
    DestroyObjectFromScripting(ScriptingObjectToInstanceID(object), delay);
}
void DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets)
{
    // There is no delay to outlast here, so the native pointer itself is passed, null included
    // when the managed object has no native half.
    DestroyImmediateFromScripting(ScriptingObjectToNative<Object>(object), allowDestroyingAssets);
}
ScriptingArrayPtr FindObjectsOfType(ScriptingTypePtr type)
{
    // The four finders share one search and differ only in its scope constant. This one and
    // FindSceneObjectsOfType use the same scope and so give the same kind of result.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}
ScriptingArrayPtr FindSceneObjectsOfType(ScriptingTypePtr type)
{
    return FindAllObjectsOfType(type, kFindSceneObjects);
}
ScriptingArrayPtr FindObjectsOfTypeIncludingAssets(ScriptingTypePtr type)
{
    // A separate scope from the scene-only search above and from the one FindObjectsOfTypeAll
    // uses; keep the three constants distinct when editing.
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}
ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingTypePtr type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}
} // namespace ObjectBindings

namespace ResourcesUnloadBindings
{
void UnloadAsset(ScriptingObjectPtr asset)
{
    // A null or destroyed asset reaches UnloadAssetChecked as null, so deciding what to do with it
    // is left to that routine.
    UnloadAssetChecked(ScriptingObjectToNative<Object>(asset));
}
} // namespace ResourcesUnloadBindings

namespace GameObjectMessageBindings
{
void SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    // Self is resolved first, so a raise for a missing native half happens before the method name
    // is converted and its temporary string exists. The other calls of this namespace keep the
    // same order.
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    SendMessageToGameObject(gameObject, methodName.ToUTF8().c_str(), value);
}
void BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    BroadcastMessageToGameObject(gameObject, methodName.ToUTF8().c_str(), value);
}
void SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    SendMessageUpwardsFromGameObject(gameObject, methodName.ToUTF8().c_str(), value);
}
ScriptingObjectPtr GetComponentByName(ScriptingObjectPtr self, ICallString type)
{
    // Looks up by type name; the managed GetComponent of a GameObject that takes a type is
    // GameObjectGetComponent further down.
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    return GetComponentByTypeName(gameObject, type.ToUTF8().c_str());
}
} // namespace GameObjectMessageBindings

namespace ComponentMessageBindings
{
void SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    // The name is converted only when there is an owner to send to. OwnerOf has by then raised for
    // a missing native component, so a null here means just a component without a game object.
    if (GameObject* gameObject = OwnerOf(self))
        SendMessageToGameObject(*gameObject, methodName.ToUTF8().c_str(), value);
}
void BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    if (GameObject* gameObject = OwnerOf(self))
        BroadcastMessageToGameObject(*gameObject, methodName.ToUTF8().c_str(), value);
}
void SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t)
{
    if (GameObject* gameObject = OwnerOf(self))
        SendMessageUpwardsFromGameObject(*gameObject, methodName.ToUTF8().c_str(), value);
}
ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ICallString type)
{
    GameObject* gameObject = OwnerOf(self);
    // Without an owner the answer is null, the same answer managed code sees when nothing matches.
    return gameObject != nullptr ? GetComponentByTypeName(*gameObject, type.ToUTF8().c_str()) : nullptr;
}
} // namespace ComponentMessageBindings

namespace ComponentQueryBindings
{
ScriptingObjectPtr GameObjectGetComponent(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    // The trailing arguments are recursive, include inactive and direction: false, true, 0 keeps
    // the search on this object and counts it even when it is inactive.
    return FindComponentByManagedType(ScriptingSelf<GameObject>(self), type, false, true, 0);
}
void GameObjectGetComponentFastPath(ScriptingObjectPtr self, ScriptingTypePtr type, void* oneFurtherThanResultSlot)
{
    ScriptingObjectPtr& result = ResultSlot(oneFurtherThanResultSlot);
    // The slot is cleared before self is resolved because ScriptingSelf may raise and not come
    // back here; otherwise the caller's slot would keep whatever it held before.
    result = nullptr;
    GameObject& gameObject = ScriptingSelf<GameObject>(self);
    result = GetComponentFastPath(gameObject, type);
}
ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingTypePtr type, bool includeInactive)
{
    // Recursive with direction 0 walks down the hierarchy; the caller decides whether inactive
    // objects count.
    return FindComponentByManagedType(ScriptingSelf<GameObject>(self), type, true, includeInactive, 0);
}
ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingTypePtr type)
{
    // Recursive with direction 1 walks up through the parents; the false is what skips inactive
    // objects.
    return FindComponentByManagedType(ScriptingSelf<GameObject>(self), type, true, false, 1);
}
ScriptingObjectPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingTypePtr type, bool typedResult, bool recursive,
                                         bool includeInactive, bool reverse, ScriptingObjectPtr resultList)
{
    // The general form of the search: the managed arguments are copied one to one into the query,
    // except reverse, which becomes a direction. For example, recursive = true with reverse = true
    // gives direction 1, the upward walk of GetComponentInParent, but collecting every match.
    ComponentQuery query;
    // The query keeps a plain pointer to the game object, which is enough because it is used up
    // within this call.
    query.gameObject = &ScriptingSelf<GameObject>(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    query.direction = reverse ? 1 : 0;
    query.typedResult = typedResult;
    return FindComponentsByManagedType(query);
}
void ComponentGetComponentFastPath(ScriptingObjectPtr self, ScriptingTypePtr type, void* oneFurtherThanResultSlot)
{
    ScriptingObjectPtr& result = ResultSlot(oneFurtherThanResultSlot);
    // Besides covering a raise in OwnerOf, this null is the final result for a component without a
    // game object, as the branch below is then skipped.
    result = nullptr;
    if (GameObject* gameObject = OwnerOf(self))
        result = GetComponentFastPath(*gameObject, type);
}
void GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingTypePtr type, ScriptingObjectPtr resultList)
{
    GameObject* gameObject = OwnerOf(self);
    // Returns before a query is built, so the caller's list is not touched, not even emptied.
    if (gameObject == nullptr)
        return;
    ComponentQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.resultList = resultList;
    // Inactive objects are included to match the single look-up by type; fields not set here keep
    // the defaults of ComponentQuery.
    query.includeInactive = true;
    FindComponentsByManagedType(query);
}
} // namespace ComponentQueryBindings

// The plain macro takes the managed method's name from the function's own name, so renaming a
// function breaks its binding. The named form spells out the managed name where the two differ:
// both GameObject and Component have a GetComponentFastPath, and their functions share one
// namespace here and so need different names.
DEFINE_SCRIPTING_INTERNAL_CALLS(ObjectServices,
    SCRIPTING_INTERNAL_CALL("NimboEngine.ScriptableObject", ScriptableObjectBindings, CreateInstance),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ScriptableObject", ScriptableObjectBindings, CreateInstanceFromType),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ScriptableObject", ScriptableObjectBindings, Internal_CreateScriptableObject),
    SCRIPTING_INTERNAL_CALL("NimboEngine.ScriptableObject", ScriptableObjectBindings, INTERNAL_CALL_SetDirty),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, Destroy),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, DestroyObject),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, DestroyImmediate),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, FindObjectsOfType),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, FindSceneObjectsOfType),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, FindObjectsOfTypeIncludingAssets),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Object", ObjectBindings, FindObjectsOfTypeAll),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Resources", ResourcesUnloadBindings, UnloadAsset),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", GameObjectMessageBindings, SendMessage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", GameObjectMessageBindings, BroadcastMessage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", GameObjectMessageBindings, SendMessageUpwards),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", GameObjectMessageBindings, GetComponentByName),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentMessageBindings, SendMessage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentMessageBindings, BroadcastMessage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentMessageBindings, SendMessageUpwards),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentMessageBindings, GetComponent),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GameObject::GetComponent", ComponentQueryBindings::GameObjectGetComponent),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.GameObject::GetComponentFastPath", ComponentQueryBindings::GameObjectGetComponentFastPath),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", ComponentQueryBindings, GetComponentInChildren),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", ComponentQueryBindings, GetComponentInParent),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GameObject", ComponentQueryBindings, GetComponentsInternal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Component::GetComponentFastPath", ComponentQueryBindings::ComponentGetComponentFastPath),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Component", ComponentQueryBindings, GetComponentsForListInternal))
