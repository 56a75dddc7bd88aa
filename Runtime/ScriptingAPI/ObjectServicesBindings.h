#pragma once
// The internal calls of the managed "ScriptableObject", "Object", "Resources", "GameObject" and
// "Component" that create scriptable objects, destroy, unload and find objects, look components
// up by name or by managed type and send messages by method name. A message or component call on an object whose
// native half is gone raises the managed NullReferenceException. Main thread.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstddef>

namespace ScriptableObjectBindings
{
ScriptingObjectPtr CreateInstance(ICallString className);
ScriptingObjectPtr CreateInstanceFromType(ScriptingTypePtr type);
void Internal_CreateScriptableObject(ScriptingObjectPtr self);
// Nothing in the player, after the self check.
void INTERNAL_CALL_SetDirty(ScriptingObjectPtr self);
} // namespace ScriptableObjectBindings

namespace ObjectBindings
{
void Destroy(ScriptingObjectPtr object, float delay);
void DestroyObject(ScriptingObjectPtr object, float delay);
void DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets);
ScriptingArrayPtr FindObjectsOfType(ScriptingTypePtr type);
ScriptingArrayPtr FindSceneObjectsOfType(ScriptingTypePtr type);
ScriptingArrayPtr FindObjectsOfTypeIncludingAssets(ScriptingTypePtr type);
ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingTypePtr type);
} // namespace ObjectBindings

namespace ResourcesUnloadBindings
{
void UnloadAsset(ScriptingObjectPtr asset);
} // namespace ResourcesUnloadBindings

// The options argument (require a receiver or not) has no effect: a message nobody receives is
// dropped without a word.
namespace GameObjectMessageBindings
{
void SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
void BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
void SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
ScriptingObjectPtr GetComponentByName(ScriptingObjectPtr self, ICallString type);
} // namespace GameObjectMessageBindings

// A component without a game object sends nothing and finds nothing.
namespace ComponentMessageBindings
{
void SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
void BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
void SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value, int32_t options);
ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ICallString type);
} // namespace ComponentMessageBindings

// Queries by System.Type (a null type raises ArgumentException "Type cannot be null.").
namespace ComponentQueryBindings
{
// Single, on the object only, inactive included.
ScriptingObjectPtr GameObjectGetComponent(ScriptingObjectPtr self, ScriptingTypePtr type);
// Writes the result (or null) into the pointer-sized slot just before oneFurtherThanResultSlot,
// a slot of the managed caller's stack; a null or destroyed self writes null there, then raises.
void GameObjectGetComponentFastPath(ScriptingObjectPtr self, ScriptingTypePtr type, void* oneFurtherThanResultSlot);
ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingTypePtr type, bool includeInactive);
// Inactive objects are skipped.
ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingTypePtr type);
// An array, or null after filling resultList; reverse searches the parents.
ScriptingObjectPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingTypePtr type, bool typedResult, bool recursive,
                                         bool includeInactive, bool reverse, ScriptingObjectPtr resultList);
void ComponentGetComponentFastPath(ScriptingObjectPtr self, ScriptingTypePtr type, void* oneFurtherThanResultSlot);
// Fills the list with the components of the owner, typed "Component"; leaves it alone for a
// component without a game object.
void GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingTypePtr type, ScriptingObjectPtr resultList);
} // namespace ComponentQueryBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ObjectServices);
