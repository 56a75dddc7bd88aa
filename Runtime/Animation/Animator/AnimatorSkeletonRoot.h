#pragma once
// The avatar root search the Animator binds from: among its transform and all descendants, the
// transform under which the most skeleton nodes are found at their recorded paths (without a
// transform hierarchy, by the names of direct children); null when none matches a node.
// nameIDs holds one name hash per skeleton node (null: none known). Main thread.
#include <cstdint>

struct Skeleton;
class Transform;

Transform* SearchSkeletonRoot(const Skeleton& skeleton, const uint32_t* nameIDs, Transform& searchRoot,
                              bool hasTransformHierarchy);
