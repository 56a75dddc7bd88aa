/*
 * Creates skeletons and poses, converts poses between local and global space, and copies
 * transforms between skeletons. Element i of a pose belongs to node i of its skeleton, and the
 * hierarchy is read only through parent indices. The whole-pose conversions need node 0 to be the
 * root and every other node to come after its parent; the chain versions work from node a up to b
 * and use the global transform of the node above b as it stands. Index maps join two skeletons by
 * node id, with -1 for a node that has no counterpart. Memory comes from the caller's allocator,
 * and a failed allocation gives null.
 */
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <new>

namespace
{
// The allocator hands out raw memory, so each element is copy-constructed in place from value.
// Null means the allocation failed.
template <typename T>
T* AllocateArray(RuntimeAllocator& allocator, uint32_t count, size_t alignment, const T& value)
{
    void* memory = allocator.Allocate(sizeof(T) * static_cast<size_t>(count), alignment);
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T(value);
    return elements;
}

int32_t ParentOf(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node[node].m_ParentId;
}

// Nodes from a up to b (inclusive) or the root, a first; at most m_Count of them.
template <typename Visit>
void WalkUp(const Skeleton& skeleton, int32_t a, int32_t b, Visit visit)
{
    int32_t n = a;
    // A well-formed chain has at most m_Count nodes, so the step limit never cuts one short; it
    // only ends the walk if the parent links form a loop. A negative a visits nothing, and a b
    // that is not above a lets the walk run to the root.
    for (uint32_t steps = 0; n >= 0 && steps < skeleton.m_Count; ++steps)
    {
        visit(n);
        if (n == b)
            return;
        n = ParentOf(skeleton, n);
    }
}

// The chain from a up to b or the root, visited root-most first: kept on the stack, or for a
// deeper chain each node found again by walking up from a.
template <typename Compute>
void WalkDown(const Skeleton& skeleton, int32_t a, int32_t b, Compute compute)
{
    // With a = 5, its parent 3 and the root 0, the upward walk keeps {5, 3, 0} and the loop below
    // computes 0, 3, 5, so each parent is ready before its child.
    constexpr uint32_t kMaxKept = 256;
    int32_t chain[kMaxKept];
    uint32_t depth = 0;
    WalkUp(skeleton, a, b,
           [&](int32_t n)
           {
               // Counting goes on past the array's end, because the full depth decides below
               // whether the kept chain is complete.
               if (depth < kMaxKept)
                   chain[depth] = n;
               ++depth;
           });
    for (uint32_t d = depth; d-- > 0;)
    {
        if (depth <= kMaxKept)
            compute(chain[d]);
        else
        {
            // Node d of the chain is d parents above a. Walking there each time makes the cost
            // grow with the square of the depth, but needs no further memory.
            int32_t n = a;
            for (uint32_t k = 0; k < d; ++k)
                n = ParentOf(skeleton, n);
            compute(n);
        }
    }
}
} // namespace

// Nodes and ids start at their default and zero values, so the caller has to fill in the parents,
// ids and axes indices. A count of zero leaves the matching arrays unset.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Skeleton), 4);
    if (memory == nullptr)
        return nullptr;
    Skeleton* skeleton = new (memory) Skeleton();
    if (nodeCount != 0)
    {
        Node* nodes = AllocateArray(allocator, nodeCount, 4, Node());
        uint32_t* ids = AllocateArray(allocator, nodeCount, 4, 0u);
        if (nodes == nullptr || ids == nullptr)
            return nullptr;
        // The count is set only once both arrays exist, so it never promises nodes that are not
        // there.
        skeleton->m_Count = nodeCount;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
    }
    if (axesCount != 0)
    {
        Axes* axes = AllocateArray(allocator, axesCount, 16, Axes());
        if (axes == nullptr)
            return nullptr;
        skeleton->m_AxesCount = axesCount;
        skeleton->m_AxesArray.Set(axes);
    }
    return skeleton;
}

namespace
{
// A pose record with one default element per node of skeleton.
template <typename Pose, typename Element>
Pose* CreatePoseOf(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Pose), 4);
    if (memory == nullptr)
        return nullptr;
    Pose* pose = new (memory) Pose();
    // An empty skeleton still gets a pose record, with no element array.
    if (skeleton.m_Count != 0)
    {
        Element* elements = AllocateArray(allocator, skeleton.m_Count, 16, Element());
        if (elements == nullptr)
            return nullptr;
        pose->m_Count = skeleton.m_Count;
        pose->m_X.Set(elements);
    }
    return pose;
}
} // namespace

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    return CreatePoseOf<SkeletonPose, xform>(skeleton, allocator);
}

SkeletonMatrixPose* CreateMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    return CreatePoseOf<SkeletonMatrixPose, float4x4>(skeleton, allocator);
}

namespace
{
template <typename Pose>
void DestroyPoseOf(Pose* pose, RuntimeAllocator& allocator)
{
    // Null is accepted, so the result of a failed creation can be passed in. The allocator must be
    // the one the pose was created from.
    if (pose == nullptr)
        return;
    // The elements go first, because the pointer to them lives in the record freed next. A pose of
    // an empty skeleton has no elements to free.
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}
} // namespace

void DestroySkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator)
{
    DestroyPoseOf(pose, allocator);
}

void DestroyMatrixPose(SkeletonMatrixPose* pose, RuntimeAllocator& allocator)
{
    DestroyPoseOf(pose, allocator);
}

// Going upwards through the indices means the parent's global transform is already final when a
// child reads it. A node after the first must have a parent, since its index is used unchecked.
void ComputeGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        global.m_X[i] = XFormMul(global.m_X[ParentOf(skeleton, int32_t(i))], local.m_X[i]);
}

void ComputeLocalPose(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    // Besides having nothing to do, an empty skeleton would make m_Count - 1 wrap around in the
    // loop below.
    if (skeleton.m_Count == 0)
        return;
    // From the last node down, so local may be global itself.
    for (uint32_t i = skeleton.m_Count - 1; i >= 1; --i)
        local.m_X[i] = XFormInvMul(global.m_X[ParentOf(skeleton, int32_t(i))], global.m_X[i]);
    local.m_X[0] = global.m_X[0];
}

// Writes rotations only; the translations and scales in local stay as they were. The conjugate
// stands in for the inverse, which holds for unit rotations, so the global rotations must be
// normalised. The downward order allows local to be global itself, as in ComputeLocalPose.
void ComputeLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    if (skeleton.m_Count == 0)
        return;
    for (uint32_t n = skeleton.m_Count - 1; n >= 1; --n)
        local.m_X[n].q = Normalize(QuatMul(QuatConj(global.m_X[ParentOf(skeleton, int32_t(n))].q), global.m_X[n].q));
    local.m_X[0].q = global.m_X[0].q;
}

void PoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices)
{
    // Poses of different sizes convert only the nodes they share; matrices beyond that keep their
    // contents.
    const uint32_t count = pose.m_Count < matrices.m_Count ? pose.m_Count : matrices.m_Count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X[i];
        // Each column is a rotated unit axis times its scale: with no rotation and a scale of (2,
        // 1, 1), the first column is (2, 0, 0). The scale is applied before the rotation.
        const float3 cx = QuatMulVec(x.q, float3(1.0f, 0.0f, 0.0f)) * x.s.x;
        const float3 cy = QuatMulVec(x.q, float3(0.0f, 1.0f, 0.0f)) * x.s.y;
        const float3 cz = QuatMulVec(x.q, float3(0.0f, 0.0f, 1.0f)) * x.s.z;
        float4x4& m = matrices.m_X[i];
        m.m0 = float4(cx.x, cx.y, cx.z, 0.0f);
        m.m1 = float4(cy.x, cy.y, cy.z, 0.0f);
        m.m2 = float4(cz.x, cz.y, cz.z, 0.0f);
        // The translation's fourth lane is carried over as it is, not set to 1.
        m.m3 = float4(x.t.x, x.t.y, x.t.z, x.t.lane3);
    }
}

namespace
{
// The parent's 3x3 part times column c (its fourth lane kept from c).
float4 Apply3x3(const float4x4& p, const float4& c)
{
    return float4(p.m0.x * c.x + p.m1.x * c.y + p.m2.x * c.z, p.m0.y * c.x + p.m1.y * c.y + p.m2.y * c.z,
                  p.m0.z * c.x + p.m1.z * c.y + p.m2.z * c.z, c.w);
}
} // namespace

void ComputeGlobalMatrices(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        // The parent is copied, and each column of the local matrix is read before the same column
        // of the global one is written, so global may be local itself.
        const float4x4 p = global.m_X[ParentOf(skeleton, int32_t(i))];
        const float4x4& l = local.m_X[i];
        float4x4& g = global.m_X[i];
        g.m0 = Apply3x3(p, l.m0);
        g.m1 = Apply3x3(p, l.m1);
        g.m2 = Apply3x3(p, l.m2);
        const float4 t = Apply3x3(p, l.m3);
        // Only the translation column adds the parent's position; its fourth lane comes from the
        // local matrix.
        g.m3 = float4(t.x + p.m3.x, t.y + p.m3.y, t.z + p.m3.z, l.m3.w);
    }
}

// Updates only the nodes from a up to b. The global transform of b's parent must already be right,
// because the root-most node is built on it; siblings and children of the chain are not refreshed.
void ComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a, int32_t b)
{
    WalkDown(skeleton, a, b,
             [&](int32_t n)
             {
                 const int32_t parent = ParentOf(skeleton, n);
                 global.m_X[n] = parent < 0 ? local.m_X[n] : XFormMul(global.m_X[parent], local.m_X[n]);
             });
}

void ComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a, int32_t b)
{
    // Child first, so a parent is still global when its child is converted and local may be global
    // itself.
    WalkUp(skeleton, a, b,
           [&](int32_t n)
           {
               const int32_t parent = ParentOf(skeleton, n);
               local.m_X[n] = parent < 0 ? global.m_X[n] : XFormInvMul(global.m_X[parent], global.m_X[n]);
           });
}

// Like ComputeGlobalChain for rotations alone. Scale plays no part, so a mirrored ancestor is not
// accounted for here; GlobalRotationWithMirroring does that.
void ComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t a,
                                int32_t b)
{
    WalkDown(skeleton, a, b,
             [&](int32_t n)
             {
                 const int32_t parent = ParentOf(skeleton, n);
                 global.m_X[n].q =
                     parent < 0 ? local.m_X[n].q : Normalize(QuatMul(global.m_X[parent].q, local.m_X[n].q));
             });
}

// Like ComputeLocalChain for rotations alone, with unit global rotations expected because the
// conjugate is used as the inverse.
void ComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t a,
                               int32_t b)
{
    WalkUp(skeleton, a, b,
           [&](int32_t n)
           {
               const int32_t parent = ParentOf(skeleton, n);
               local.m_X[n].q = parent < 0 ? global.m_X[n].q
                                           : Normalize(QuatMul(QuatConj(global.m_X[parent].q), global.m_X[n].q));
           });
}

// Expects a local pose. Only the signs of the ancestors' scales matter; the node's own scale is
// not used, and the result is not normalised again.
float4 GlobalRotationWithMirroring(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    float4 c = pose.m_X[node].q;
    int32_t e = ParentOf(skeleton, node);
    for (uint32_t steps = 0; e >= 0 && steps < skeleton.m_Count; ++steps)
    {
        const float3& s = pose.m_X[e].s;
        // Moving a rotation through a mirror flips a component when the other two scales have
        // opposite signs. A scale of (-1, 1, 1) keeps x and negates y and z, while (-1, -1, -1)
        // flips nothing because the products are positive. The flip must come before the
        // multiplication, as the scale acts beneath that ancestor's own rotation.
        if (s.y * s.z < 0.0f)
            c.x = -c.x;
        if (s.x * s.z < 0.0f)
            c.y = -c.y;
        if (s.x * s.y < 0.0f)
            c.z = -c.z;
        c = QuatMul(pose.m_X[e].q, c);
        e = ParentOf(skeleton, e);
    }
    return c;
}

void CopyPose(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// The map runs from source index to destination index. Only -1 is skipped, so other entries must
// be valid in the destination, and count must not exceed the source pose or the map. If two
// entries name the same node, the later one wins.
void CopyPoseByIndexMap(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] != -1)
            destination.m_X[map[i]] = source.m_X[i];
}

// A linear search; with duplicate ids the first node wins.
int32_t FindNodeByID(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == id)
            return int32_t(i);
    return -1;
}

// Gives the same result as BuildIndexMapByID followed by CopyPoseByIndexMap over the source nodes,
// but searches the ids again on every call. Destination nodes without a match keep their
// transforms.
void CopyPoseByID(const Skeleton& sourceSkeleton, const SkeletonPose& sourcePose, const Skeleton& destinationSkeleton,
                  SkeletonPose& destinationPose)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_Count; ++i)
    {
        const int32_t d = FindNodeByID(destinationSkeleton, sourceSkeleton.m_ID[i]);
        if (d != -1)
            destinationPose.m_X[d] = sourcePose.m_X[i];
    }
}

// The map needs room for a.m_Count entries and leads from a to b. Each entry costs a search
// through b, so a map kept for repeated copies saves that work.
void BuildIndexMapByID(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        map[i] = FindNodeByID(b, a.m_ID[i]);
}

void BuildReverseIndexMap(int32_t* reverse, const int32_t* map, uint32_t mapCount, uint32_t reverseCount)
{
    for (uint32_t i = 0; i < reverseCount; ++i)
        reverse[i] = -1;
    // A map of {1, -1, 0} with three reverse entries gives {2, 0, -1}. Entries outside the reverse
    // range are passed over, and if several nodes map to one target the last is kept.
    for (uint32_t i = 0; i < mapCount; ++i)
        if (map[i] >= 0 && uint32_t(map[i]) < reverseCount)
            reverse[map[i]] = int32_t(i);
}

// Copies into arrays the destination already owns and allocates nothing, so they must hold at
// least the source's node and axes counts.
void CopySkeleton(const Skeleton& source, Skeleton& destination)
{
    destination.m_Count = source.m_Count;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        destination.m_Node[i] = source.m_Node[i];
        destination.m_ID[i] = source.m_ID[i];
    }
    destination.m_AxesCount = source.m_AxesCount;
    for (uint32_t i = 0; i < source.m_AxesCount; ++i)
        destination.m_AxesArray[i] = source.m_AxesArray[i];
}

// Turns r by the shortest arc that brings the bone's x axis back to where o had it, leaving the
// rest of r's change, the twist about that axis, in place. Both rotations must be in the same
// space. A node without axes is left alone.
void KeepBoneAxis(const Skeleton& skeleton, const float4& o, float4& r, int32_t node)
{
    const int32_t axesIndex = skeleton.m_Node[node].m_AxesId;
    if (axesIndex == -1)
        return;
    const float4& post = skeleton.m_AxesArray[axesIndex].m_PostQ;
    const float3 xo = QuatMulVec(QuatMul(o, post), float3(1.0f, 0.0f, 0.0f));
    const float3 xr = QuatMulVec(QuatMul(r, post), float3(1.0f, 0.0f, 0.0f));
    const float3 axis = Cross(xr, xo);
    // The cross product and this w form a quaternion of half the angle without trigonometry. For
    // unit axes 90 degrees apart the cross product has length 1 and w is 1 + 0, which normalises
    // to a 90 degree turn; for equal axes it is the identity.
    const float4 arc = Normalize(float4(axis.x, axis.y, axis.z, Length(xr) * Length(xo) + Dot(xr, xo)));
    // The arc multiplies from the left because it was measured between directions already rotated
    // by o and r.
    r = Normalize(QuatMul(arc, r));
}

// Corrects the node's rotation in pose itself; the nodes below it are not updated.
void KeepBoneAxis(const Skeleton& skeleton, const SkeletonPose& old, SkeletonPose& pose, int32_t node)
{
    KeepBoneAxis(skeleton, old.m_X[node].q, pose.m_X[node].q, node);
}
