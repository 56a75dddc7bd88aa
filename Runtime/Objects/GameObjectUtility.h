#pragma once
// Adding components to game objects under the requirement, conflict and multiplicity rules
// (native ones from ComponentRequirements, script ones from the scripting host), creating game
// objects from lists of class names, and the check made before a component is removed.
// Planning runs to completion before anything is created, so a refused request leaves the game
// object unchanged; planning never logs, only the by-name list entry does. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstdint>

class Component;
class GameObject;
class MonoScript;

struct ComponentPlanEntry
{
    int32_t classID;
    ScriptingClassPtr scriptClass;
};
using ComponentPlan = dynamic_array<ComponentPlanEntry>;

// The planning pass: appends to visited every class checked and to plan the classes to create,
// requirements before the classes that need them. A refusal writes its reason to error.
bool CanAddComponentRecursive(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                              ComponentPlan& plan, ComponentPlan& visited, core::string* error);
bool CheckScriptCanBeAdded(const MonoScript& script, core::string* error);
bool CheckDisallowMultipleScript(const GameObject& go, ScriptingClassPtr scriptClass, core::string* error);

// Produced with a new id and Reset; null (with the reason) when the class cannot be produced.
Component* CreateComponentOfClass(int32_t classID, core::string* error);
// No checks and no messages.
Component* AddComponentUnchecked(GameObject& go, int32_t classID);
Component* AddSingleComponent(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                              MonoScript* script, core::string* error);
// The component made for the requested class; null when planning refused.
Component* AddComponentWithChecks(GameObject& go, int32_t classID, ScriptingClassPtr scriptClass,
                                  core::string* error);
// Engine classes by name (an "NimboEngine." prefix is dropped), then script classes.
Component* AddComponentByName(GameObject& go, const char* name, core::string* error);
// The names end with null; failures are logged and the rest still added.
void AddComponentsByName(GameObject& go, const char* first, ...);

GameObject* CreateGameObjectWithComponents(const char* name, const char* first, ...);
GameObject* CreateGameObject(const char* name, bool activate, uint32_t hideFlags, const char* first, ...);

// replacementClassID is the class that will take the component's place, or -1.
bool CanRemoveComponent(const Component& component, int32_t replacementClassID, core::string* error);
// The class name; a script's class name followed by " (Script)".
core::string GetComponentDisplayName(const Component& component);
