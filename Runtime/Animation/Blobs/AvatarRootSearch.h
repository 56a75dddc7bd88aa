#pragma once
// The search for an avatar's root below an Animator: among the Animator's transform and all its
// descendants, the transform under which the most skeleton nodes are found at their recorded paths
// (node ids are the CRC-32 of the paths below the root, names joined by "/"), or, for an Animator
// without a transform hierarchy, whose direct children carry the most node names. Ties keep the
// earlier transform in pre-order; the search ends as soon as no later transform could win. Reads
// the skeleton and the hierarchy only; its one temporary array is freed before it returns. Main
// thread.
#include "Runtime/Animation/Blobs/Skeleton.h"

#include <cstddef>
#include <cstdint>

class Transform;

// The running path hash after name: "/" first unless the register is still the start value
// 0xFFFFFFFF; compare the complement with a node id.
uint32_t AppendPathCrc(uint32_t crcRegister, const char* name);

// The best transform, or null when no candidate matches any node. nameIds holds the CRC-32 of
// each node's own name (the avatar constant's m_SkeletonNameIDArray). scored, when given, learns
// how many candidates were scored before the search ended.
Transform* SearchSkeletonRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIds, Transform& searchRoot,
                              bool hasTransformHierarchy, size_t* scored = nullptr);
