#pragma once
// The internal calls of the managed "GameObject" that make primitives, find game objects by path
// and by tag, and read and set the transform, layer, activation, static flag, tag and scene.
// Tag names cross as managed strings and are looked up in the TagManager; the finders and
// CompareTag raise on a null or unknown tag, set_tag logs instead. A call on a game object whose
// native half is gone raises the managed NullReferenceException. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace GameObjectAPIBindings
{
// Type 0 to 5 (sphere, capsule, cylinder, cube, plane, quad); null for any other.
ScriptingObjectPtr CreatePrimitive(int32_t type);
ScriptingObjectPtr Find(ICallString name);
ScriptingObjectPtr FindGameObjectWithTag(ICallString tag);
// Empty, never null, when no active game object has the tag.
ScriptingArrayPtr FindGameObjectsWithTag(ICallString tag);
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
int32_t get_layer(ScriptingObjectPtr self);
void set_layer(ScriptingObjectPtr self, int32_t layer);
// Active in the hierarchy (get_active is its old name).
bool get_active(ScriptingObjectPtr self);
bool get_activeInHierarchy(ScriptingObjectPtr self);
// The game object's own flag (set_active is the old name of SetActive).
void set_active(ScriptingObjectPtr self, bool value);
void SetActive(ScriptingObjectPtr self, bool value);
bool get_activeSelf(ScriptingObjectPtr self);
void SetActiveRecursively(ScriptingObjectPtr self, bool state);
// Static batching is an editor matter: false, and setting does nothing.
bool get_isStatic(ScriptingObjectPtr self);
bool get_isStaticBatchable(ScriptingObjectPtr self);
void set_isStatic(ScriptingObjectPtr self, bool value);
// Raises NimboException "GameObject has undefined tag!" for a tag number without a name.
ScriptingStringPtr get_tag(ScriptingObjectPtr self);
// Logs a null or unknown tag as an error with the game object as context and returns; only
// then is self tested.
void set_tag(ScriptingObjectPtr self, ICallString value);
bool CompareTag(ScriptingObjectPtr self, ICallString tag);
// The handle of the scene holding the game object's root, 0 for none, as the managed Scene.
void INTERNAL_get_scene(ScriptingObjectPtr self, int32_t* sceneHandle);
} // namespace GameObjectAPIBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(GameObjectAPI);
