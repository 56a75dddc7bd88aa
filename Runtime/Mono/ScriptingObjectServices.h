#pragma once
// What scripts ask of engine objects through the engine's managed API: scriptable objects made
// by name, by type or with the managed constructor; destruction, now or after a delay; unloading
// one asset; finding every object of a managed type; a component by type name; and messages by
// method name to the scripts of a game object, its children or its parents. Lookups answer null
// and refusals are logged; nothing here raises a managed exception. Main thread only.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstdint>

class Object;
class GameObject;
using InstanceID = int32_t;

ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingTypePtr type, bool awake);
// Binds a managed scriptable object that has no native object yet; warns that it was made with new.
void BindScriptableObjectCreatedWithNew(ScriptingObjectPtr object);

// The destruction is queued on the delayed-call manager; with no delay the behaviours concerned
// are disabled at once.
void DestroyObjectFromScripting(InstanceID instanceID, float delay);
// Never forced: allowDestroyingAssets is ignored.
void DestroyImmediateFromScripting(Object* object, bool allowDestroyingAssets);
// Deletes a loaded asset; its file keeps it, so the next dereference loads it again.
void UnloadAssetChecked(Object* object);

enum FindObjectsMode : int32_t
{
    kFindObjectsIncludingAssets = 0,
    kFindSceneObjects = 1,
    kFindAllObjects = 2,
};
ScriptingArrayPtr FindAllObjectsOfType(ScriptingTypePtr type, int32_t mode);

ScriptingObjectPtr GetComponentByTypeName(GameObject& gameObject, const char* typeName);

// True when some script had a method of that name.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value);
bool BroadcastMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value);
bool SendMessageUpwardsFromGameObject(GameObject& gameObject, const char* methodName, ScriptingObjectPtr value);
