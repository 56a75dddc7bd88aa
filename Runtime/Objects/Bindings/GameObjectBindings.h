#pragma once
// The managed internal calls of "NimboEngine.GameObject" that add components and create game
// objects. Names arrive as managed strings and are read as UTF-8; a call on
// a managed object without a native game object raises the managed null-reference exception.
// Refusals are logged with the game object as context and answer null; results come back as
// managed wrappers. Main thread only, like every script call.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstddef>

class GameObject;

namespace GameObjectBindings
{
ScriptingObjectPtr AddComponentInternal(ScriptingObjectPtr self, ICallString className);
ScriptingObjectPtr Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingTypePtr type);
// The constructor of a managed game object (self): a new active game object with a Transform,
// named name ("New Game Object" for null), bound to self as its wrapper.
void Internal_CreateGameObject(ScriptingObjectPtr self, ICallString name);
} // namespace GameObjectBindings

// Native halves of the calls above, for callers that hold the game object.
class Component;
Component* AddComponentInternal(GameObject& go, const char* className);
Component* AddComponentWithType(GameObject& go, ScriptingTypePtr type);
GameObject* CreateGameObjectForScript(const char* name);

// The calls above under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(GameObject);
