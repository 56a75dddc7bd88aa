#pragma once
// The internal calls of the managed "ScriptableObject", "Object", "Resources", "GameObject" and
// "Component" that create scriptable objects, destroy, unload and find objects, look components
// up by name and send messages by method name. A message or component call on an object whose
// native half is gone raises the managed NullReferenceException. Main thread.
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClass.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <cstddef>

namespace ScriptableObjectBindings
{
ScriptingObjectPtr CreateInstance(ICallString className);
ScriptingObjectPtr CreateInstanceFromType(ScriptingTypePtr type);
void Internal_CreateScriptableObject(ScriptingObjectPtr self);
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

namespace GameObjectMessageBindings
{
bool SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
bool BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
bool SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
ScriptingObjectPtr GetComponentByName(ScriptingObjectPtr self, ICallString type);
} // namespace GameObjectMessageBindings

namespace ComponentMessageBindings
{
bool SendMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
bool BroadcastMessage(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
bool SendMessageUpwards(ScriptingObjectPtr self, ICallString methodName, ScriptingObjectPtr value);
ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ICallString type);
} // namespace ComponentMessageBindings

const ScriptingInternalCall* GetObjectServicesInternalCalls(size_t& count);
