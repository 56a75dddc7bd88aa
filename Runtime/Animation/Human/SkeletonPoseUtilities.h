#pragma once
// Operations on skeletons and skeleton poses: creation from a RuntimeAllocator, local and global
// space conversions of whole poses and of parent chains (full transforms or rotations only),
// matrix poses, copies by index or by node identifier, index maps, and the correction that keeps
// a bone's axis. A pose is always read against one skeleton: node i of the pose is node i of the
// skeleton, and parents come before their children (the whole-pose conversions rely on it).
//
// Callers pass skeletons that ValidateSkeleton accepted and poses sized like them.
#include "Runtime/Animation/Human/HumanMath.h"

// One 4-column matrix per node: columns x, y, z and translation (its fourth lane carried).
struct alignas(16) float4x4
{
    float4 m0{1.0f, 0.0f, 0.0f, 0.0f};
    float4 m1{0.0f, 1.0f, 0.0f, 0.0f};
    float4 m2{0.0f, 0.0f, 1.0f, 0.0f};
    float4 m3{0.0f, 0.0f, 0.0f, 0.0f};
};

struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<float4x4> m_X;
};

// Each returns null when the allocator refuses memory. A count of 0 stores a null OffsetPtr.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeAllocator& allocator);
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
SkeletonMatrixPose* CreateMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
// The two blocks of a pose made above, with the allocator it was made from; null accepted.
void DestroySkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator);
void DestroyMatrixPose(SkeletonMatrixPose* pose, RuntimeAllocator& allocator);

void ComputeGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void ComputeLocalPose(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void ComputeLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void PoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices);
void ComputeGlobalMatrices(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);

// Chains from node a up to its ancestor b (b = -1 or a non-ancestor: up to the root).
void ComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b);
void ComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b);
void ComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a,
                                int32_t b);
void ComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a,
                               int32_t b);

// The world rotation of node under ancestors with negative scales (not normalised).
float4 GlobalRotationWithMirroring(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

void CopyPose(const SkeletonPose& source, SkeletonPose& destination);
// destination[map[i]] = source[i] for i < count; entries of -1 are skipped.
void CopyPoseByIndexMap(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
void CopyPoseByID(const Skeleton& sourceSkeleton, const SkeletonPose& sourcePose, const Skeleton& destinationSkeleton,
                  SkeletonPose& destinationPose);
// map[i] = the first node of b with the identifier of node i of a, or -1 (a.m_Count entries).
void BuildIndexMapByID(int32_t* map, const Skeleton& a, const Skeleton& b);
int32_t FindNodeByID(const Skeleton& skeleton, uint32_t id);
// Every reverse entry -1, then reverse[map[i]] = i for i upward (the highest i wins); map entries
// outside the reverse table are skipped.
void BuildReverseIndexMap(int32_t* reverse, const int32_t* map, uint32_t mapCount, uint32_t reverseCount);
// Into a destination created with at least the source's counts.
void CopySkeleton(const Skeleton& source, Skeleton& destination);

// Turns r by the shortest arc that brings the node's bone axis back onto its direction under o;
// only the twist about the axis stays changed. A node without axes keeps r.
void KeepBoneAxis(const Skeleton& skeleton, const float4& o, float4& r, int32_t node);
void KeepBoneAxis(const Skeleton& skeleton, const SkeletonPose& old, SkeletonPose& pose, int32_t node);
