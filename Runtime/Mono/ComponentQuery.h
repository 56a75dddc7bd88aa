#pragma once
// Component queries by managed System.Type: one component or all of them, on a game object, in
// its children (depth first, pre-order, child order) or in its parents, with or without inactive
// objects, into a new array or an existing list. The type may be an engine component class
// (matched by the native type range its class carries as user data), a script class (a
// behaviour whose script class is it or derives from it) or an interface (a script class or the
// engine class of a component that implements it). Main thread only (called from scripts).
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class GameObject;

struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    ScriptingTypePtr type = nullptr; // must not be null
    ScriptingObjectPtr resultList = nullptr; // a List`1 to fill, or null for a new array
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    int32_t direction = 0; // 0 children, 1 parents
    bool typedResult = false; // element class: the searched class, else "Component"
};

enum ComponentQueryKind : int
{
    kComponentQueryNativeType = 0,
    kComponentQueryScriptClass = 1,
    kComponentQueryInterface = 2,
};

// The wrapper of the found component or null (single); a new array of the found wrappers (several,
// no list); null after filling the list (several, with list). A null type raises ArgumentException
// "Type cannot be null." (nothing is held then).
ScriptingObjectPtr FindComponentsByManagedType(const ComponentQuery& query);

// A single, typed query: the wrapper of the first match or null.
ScriptingObjectPtr FindComponentByManagedType(GameObject& gameObject, ScriptingTypePtr type, bool recursive,
                                              bool includeInactive, int32_t direction);

// The first component of the type on the game object: through QueryComponentByType for an engine
// class, else as a single, non-recursive, inactive-including, typed query.
ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingTypePtr type);
