#pragma once
// The animation module's interface object: created and published in the module interface slot
// at module initialization (with the skinning callback in the skinned-mesh code's slot),
// destroyed and unpublished at module clean-up. Other modules register their custom binding
// handlers through it (forwarded to the binding registry), check a skinned renderer's bones
// against an optimized animator's avatar and reach the animator's job fence.
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>

class Animator;

void CreateAnimationModuleInterface();
void DestroyAnimationModuleInterface();

// The index of each bone hash among the avatar skeleton's node ids, in order. False for an
// animator with real bone transforms or without an avatar skeleton; at the first missing bone
// its index is 0xFFFF, the error naming the avatar ("NULL" without one) is logged and the
// answer is false. Zero bones answer true.
bool CheckOptimizedAnimatorBones(const Animator& animator, const uint32_t* boneHashes, int boneCount,
                                 uint16_t* outSkeletonIndices);

// The skinning callback over an OptimizedSkinningJob* (a job after the animator's fence): fills
// the output matrices from the animator's evaluated skeleton (identity and the logged error
// without one), drops one reference of the bind poses and frees the record.
void SkinFromOptimizedAnimator(void* job);
