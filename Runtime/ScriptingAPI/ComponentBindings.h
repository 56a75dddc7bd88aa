#pragma once
// The internal calls of the managed "Component" that reach its game object, transform and tag,
// and of "Behaviour" that switch it on and off. A component without a game object raises
// NimboException for its transform, answers null for its game object and false for CompareTag.
// A call on a component whose native half is gone raises the managed NullReferenceException.
// Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace ComponentBindings
{
ScriptingObjectPtr get_transform(ScriptingObjectPtr self);
ScriptingObjectPtr get_gameObject(ScriptingObjectPtr self);
// The tag is tested first: a null or unknown tag raises as for GameObject.CompareTag.
bool CompareTag(ScriptingObjectPtr self, ICallString tag);
} // namespace ComponentBindings

namespace BehaviourBindings
{
bool get_enabled(ScriptingObjectPtr self);
// Joins or leaves the behaviour's manager when its game object is active.
void set_enabled(ScriptingObjectPtr self, bool value);
// True only while enabled on a game object active in the hierarchy.
bool get_isActiveAndEnabled(ScriptingObjectPtr self);
} // namespace BehaviourBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Component);
