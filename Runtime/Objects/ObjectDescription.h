#pragma once
// Text that names an object for people: the description scripts get from ToString, and the
// slash-separated path of a game object in its scene hierarchy that error messages quote.
// Never fails: no object gives "null" or empty text. Main thread only.
#include "Runtime/Core/Containers/String.h"

class Object;

// "null" for no object; else "name (type)", the type being a script's full class name for a
// script component and "NimboEngine." with the class name for everything else.
core::string GetObjectDescription(const Object* object);
// Names of the game object's transform and every one above it, root first, joined by "/";
// empty when the object has no transform to start from.
core::string GetHierarchyPath(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is.
core::string GetSceneHierarchyPathText(Object* object);
