#pragma once
// The binding of an animation set's values to one concrete hierarchy and the writers that put
// evaluated values back: each transform binding finds the transform at its path, each float and
// object-reference binding its target through the binding registry; the scene's values at
// binding time become the value array's defaults, and constant transform values that already
// match the scene are dropped from the value array and never written. A hierarchy form works on
// transforms; the optimized form (exposed transforms only) on the avatar's skeleton.
//
// The header and its arrays are one block from the animator's allocator (alignment 64), carved
// in order. Each bound object is listened to: its destruction clears what refers to it, so the
// writers skip it. Transforms are written without notification; the caller dispatches once per
// hierarchy. Building, teardown and the float and object-reference writers are main-thread only.
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarTransformBindings.h"

#include <cstdint>

struct ControllerConstant;
class Transform;

struct TransformBindingEntry
{
    uint32_t attribute; // 1 position, 2 quaternion, 3 scale, 4 Euler
    Transform* transform;
};

struct SkeletonValueIndices
{
    int32_t position;
    int32_t rotation;
    int32_t scale;
};

struct ControllerBindingMemory
{
    ValueArrayConstant* valueConstant;
    ValueArray* defaultValues;
    uint32_t skeletonNodeCount;
    SkeletonValueIndices* skeletonValueIndices;
    uint32_t layerCount;
    uint8_t* layerRootMotion; // null without controller
    const AvatarConstant* avatar;
    const ControllerConstant* controller;
    const AnimationSet* animationSet;
};

inline constexpr uint32_t kAnimatedTransformChanges = 3;         // position and rotation
inline constexpr uint32_t kAnimatedTransformChangesWithScale = 11; // and scale

struct AnimatorGenericBindings
{
    uint32_t transformCount;
    TransformBindingEntry* transformEntries;
    uint32_t floatCount;
    BoundCurve* floatCurves;
    uint32_t pptrCount;
    BoundCurve* pptrCurves;
    uint32_t exposedCount;
    uint8_t* exposedScaleFlags; // optimized form only
    uint32_t changeFlags;
    ControllerBindingMemory* controllerBindings;
    uint32_t allConstantsSkipped;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;
    uint32_t blockSize; // bytes of the block, for its owner's checks
};

// The block's size for these counts: the header and each array at its alignment, plus slack.
size_t AnimatorGenericBindingsBlockSize(uint32_t transforms, uint32_t floats, uint32_t pptrs, uint32_t exposed);

AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& setBindings, Transform& root,
                                                       const AvatarConstant* avatar,
                                                       const ControllerConstant* controller,
                                                       bool allowConstantSkipping, RuntimeAllocator& allocator);
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& setBindings,
                                                                Transform& root, const AvatarConstant& avatar,
                                                                const ControllerConstant* controller,
                                                                const AvatarTransformBindings& avatarBindings,
                                                                bool allowConstantSkipping,
                                                                RuntimeAllocator& allocator);
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, RuntimeAllocator& allocator);

// The number of leading transform bindings to write: the varying ones and every constant one up
// to the last whose constant differs (beyond 1e-5) from the current value. transforms holds the
// transform found for each binding (null skips it).
uint32_t CountTransformBindingsToWrite(const AnimationSetBindings& setBindings, Transform* const* transforms);
// The optimized form: current values from the avatar's skeleton pose at each path's node.
uint32_t CountTransformBindingsToWrite(const AnimationSetBindings& setBindings, const AvatarConstant& avatar);

void WriteFloatBindings(const AnimatorGenericBindings& bindings, const ValueArray& values);
void WritePPtrBindings(const AnimatorGenericBindings& bindings, const ValueArray& values);
void WriteTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values,
                            const Transform* skip);
void WriteRootTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root,
                                bool skipPositionAndRotation);
// The stores of WriteRootTransformBindings without its dispatch: the changes stay pending on root
// until its SendPendingChanges.
void StoreRootTransformBindings(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root,
                                bool skipPositionAndRotation);
bool HasRootTransformBindings(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation);
void DispatchAnimatedTransformChanges(Transform& root);
