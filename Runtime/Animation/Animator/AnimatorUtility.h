#pragma once
// Taking an animated character's bone transforms away and putting them back. Optimizing keeps
// only the transforms the game exposes (flattened under the avatar root by their last name),
// those carrying other components, and what hangs under bones without being one (a weapon under
// its hand); the Animator then evaluates the skeleton without transforms. Restoring makes one
// transform per skeleton node again at the avatar's default pose, reusing the kept ones by name,
// and points the skinned meshes back at them. Both do nothing unless the game object has an
// Animator with a valid avatar in the other form. Main thread: they change the scene hierarchy.
#include "Runtime/Core/Containers/String.h"

#include <vector>

class GameObject;

void OptimizeTransformHierarchy(GameObject& gameObject, const std::vector<core::string>& exposedTransforms);
void DeoptimizeTransformHierarchy(GameObject& gameObject);
