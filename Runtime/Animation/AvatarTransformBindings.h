#pragma once
// The binding of an avatar's skeleton nodes to the scene's transforms, made once when an
// animator builds its bindings. In the hierarchy form the humanoid bones (and the chain above the
// hips) get their transforms so retargeted poses can be written to them; in the optimized form
// only the exposed transforms left as direct children of the animated root are bound, each to the
// skeleton node of its name (or of its skinned renderer's root bone).
//
// Every array comes from the animator's allocator. The record listens to the destruction of each
// bound transform and forgets it (the slot becomes null, indices stay), so later writes skip it.
// Main thread, except WriteSkeletonPoseToTransforms in a write pass that owns the hierarchy.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class Transform;

struct ExposedTransform
{
    Transform* transform;
    int32_t skeletonIndex; // the node whose name id is the transform's name, or -1
    int32_t skinRootIndex; // the node driving its skinned renderer, else skeletonIndex
};

struct AvatarTransformBindings
{
    uint32_t skeletonCount;
    Transform** skeletonTransforms;
    uint32_t boundFlags; // 3 once a skeleton transform is bound
    InstanceID rootGameObjectID;
    uint32_t exposedCount;
    ExposedTransform* exposedTransforms;
    SkeletonPose* defaultPose; // null in the optimized form
};

inline constexpr uint32_t kAvatarTransformsBound = 3;

bool IsHumanoidAvatar(const AvatarConstant& avatar);

AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                       RuntimeAllocator& allocator);
AvatarTransformBindings* CreateOptimizedAvatarTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                                RuntimeAllocator& allocator);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, RuntimeAllocator& allocator);

// Translation and rotation of every bound node from its transform's local values; scales stay.
void ReadSkeletonPoseFromTransforms(const AvatarTransformBindings& bindings, SkeletonPose& pose);
// Local position and rotation of every bound node (from node 1 when skipping the root node),
// without notification: the caller dispatches afterwards. Scale is never written.
void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose,
                                   bool skipRootNode);

// The root-bone name hash of the skinned renderer on a game object's, false when it has none.
class GameObject;
bool FindSkinnedRootBoneNameHash(GameObject& gameObject, uint32_t& hash);
