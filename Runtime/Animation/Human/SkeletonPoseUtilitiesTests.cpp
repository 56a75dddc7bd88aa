/*
 * Runs the skeleton and pose functions on a small four-node rig and compares the results with
 * hand-worked values, with exact equality where nothing is rounded and with tolerances elsewhere.
 * Most tests build a Rig, which fills a local pose and leaves the global pose at its defaults, so
 * a test that reads global values has to call ComputeGlobalPose first. Extra poses and matrices
 * come from the rig's own arena and are used while that rig is in scope. Several tests go on
 * changing the same poses, so the order of their steps matters.
 */
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A chain 0 <- 1 <- 2 with a branch 1 <- 3; node 2 has axes.
struct Rig
{
    // Declared first because the constructor allocates the skeleton and both poses from it.
    BlobAllocator arena;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    Rig()
    {
        skeleton = CreateSkeleton(4, 1, arena);
        const int32_t parents[] = {-1, 0, 1, 1};
        for (uint32_t i = 0; i < 4; ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            skeleton->m_ID[i] = 100 + i;
        }
        // Only node 2 gets an axes entry; the last test uses node 1 as the node without axes.
        skeleton->m_Node[2].m_AxesId = 0;
        skeleton->m_AxesArray[0].m_PostQ = Normalize(float4(0.0f, 0.0f, 0.3f, 0.95f));
        local = CreateSkeletonPose(*skeleton, arena);
        global = CreateSkeletonPose(*skeleton, arena);
        for (uint32_t i = 0; i < 4; ++i)
        {
            const float f = static_cast<float>(i);
            // Each node gets different values so that mixed-up indices show. Node 2, for example,
            // has t = (2.5, -0.5, 1) and s = (2, 1.5, 0.75). No scale lane is zero or negative,
            // which lets the round trip divide by the parent scale.
            local->m_X[i].t = float3(0.5f + f, -0.25f * f, 1.0f);
            local->m_X[i].q = Normalize(float4(0.1f * f, -0.2f, 0.3f + 0.1f * f, 0.9f));
            local->m_X[i].s = float3(1.0f + 0.5f * f, 2.0f - 0.25f * f, 0.75f);
        }
    }
};

void ExpectNearX(const xform& a, const xform& b, float tolerance)
{
    EXPECT_NEAR(a.t.x, b.t.x, tolerance);
    EXPECT_NEAR(a.t.y, b.t.y, tolerance);
    EXPECT_NEAR(a.t.z, b.t.z, tolerance);
    // q and -q are the same rotation, so the absolute dot product is compared with 1 instead of
    // the lanes with each other.
    EXPECT_NEAR(std::fabs(Dot(a.q, b.q)), 1.0f, tolerance);
    EXPECT_NEAR(a.s.x, b.s.x, tolerance);
    EXPECT_NEAR(a.s.y, b.s.y, tolerance);
    EXPECT_NEAR(a.s.z, b.s.z, tolerance);
}

TEST(SkeletonPoseUtilities, CreationGivesDefaultsAndNullForZeroCounts)
{
    BlobAllocator arena;
    const Skeleton* empty = CreateSkeleton(0, 0, arena);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_Count, 0u);
    EXPECT_EQ(empty->m_AxesCount, 0u);
    EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());

    const Skeleton* skeleton = CreateSkeleton(3, 2, arena);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skeleton->m_Node[i], Node());
        EXPECT_EQ(skeleton->m_ID[i], 0u);
    }
    EXPECT_EQ(skeleton->m_AxesArray[1].m_Limit.m_Min, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(skeleton->m_AxesArray[1].m_Type, 3u);
    // The axes hold four-lane SIMD vectors, so their array has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(skeleton->m_AxesArray.Get()) % 16, 0u);
    const SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    EXPECT_EQ(pose->m_Count, 3u);
    EXPECT_EQ(pose->m_X[2], xform());
    const SkeletonMatrixPose* matrices = CreateMatrixPose(*skeleton, arena);
    EXPECT_EQ(matrices->m_X[1].m0, float4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(matrices->m_X[1].m3, float4(0.0f, 0.0f, 0.0f, 0.0f));

    // A fixed block that is full refuses.
    alignas(16) char block[16];
    // Sixteen bytes cannot hold the skeleton record, four nodes and four identifiers together, so
    // creation has to give null.
    FixedBlockAllocator small(block, sizeof(block));
    EXPECT_EQ(CreateSkeleton(4, 0, small), nullptr);
}

TEST(SkeletonPoseUtilities, LocalAndGlobalPosesRoundTripWithNonUniformScales)
{
    Rig rig;
    ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    SkeletonPose* back = CreateSkeletonPose(*rig.skeleton, rig.arena);
    // Going back to local space has to undo the parent's scale as well as its rotation and
    // translation, so equal poses here cover all three.
    ComputeLocalPose(*rig.skeleton, *rig.global, *back);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNearX(back->m_X[i], rig.local->m_X[i], 1e-5f);

    // Matrices of the global pose equal the global matrices of the local pose.
    SkeletonMatrixPose* localMatrices = CreateMatrixPose(*rig.skeleton, rig.arena);
    SkeletonMatrixPose* globalMatrices = CreateMatrixPose(*rig.skeleton, rig.arena);
    SkeletonMatrixPose* direct = CreateMatrixPose(*rig.skeleton, rig.arena);
    PoseToMatrices(*rig.local, *localMatrices);
    ComputeGlobalMatrices(*rig.skeleton, *localMatrices, *globalMatrices);
    PoseToMatrices(*rig.global, *direct);
    // An xform keeps no shear: under a rotated non-uniform scale only the root's children agree.
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(globalMatrices->m_X[i].m3.x, direct->m_X[i].m3.x, 1e-5f);
        EXPECT_NEAR(globalMatrices->m_X[i].m3.y, direct->m_X[i].m3.y, 1e-5f);
        EXPECT_NEAR(globalMatrices->m_X[i].m3.z, direct->m_X[i].m3.z, 1e-5f);
    }

    // A parent scale lane below 1e-9 divides by one.
    rig.global->m_X[1].s = float3(1e-12f, 1.0f, 1.0f);
    // The parent's x lane counts as one, so the local scale is 3 / 1 = 3 exactly; dividing by
    // 1e-12 would give about 3e12.
    rig.global->m_X[2].s = float3(3.0f, 1.0f, 1.0f);
    ComputeLocalPose(*rig.skeleton, *rig.global, *back);
    EXPECT_EQ(back->m_X[2].s.x, 3.0f);
}

TEST(SkeletonPoseUtilities, ChainsRecomputeOnlyTheirNodes)
{
    Rig rig;
    ComputeGlobalPose(*rig.skeleton, *rig.local, *rig.global);
    // Taken before node 1 moves, so it can later prove that the chain calls left the sibling
    // branch alone.
    const xform before3 = rig.global->m_X[3];
    // From here the global pose is out of date for nodes 1, 2 and 3 until a chain call rewrites
    // them.
    rig.local->m_X[1].t = float3(9.0f, 9.0f, 9.0f);
    // b = a: only node 2 from its parent's current global.
    const xform parent = rig.global->m_X[1];
    ComputeGlobalChain(*rig.skeleton, *rig.local, *rig.global, 2, 2);
    // Exact equality holds because the expected value is the same product of the same inputs; node
    // 1's new translation must not show yet.
    EXPECT_EQ(rig.global->m_X[2], XFormMul(parent, rig.local->m_X[2]));
    // Up to the root: node 1 changes, node 3 (off the chain) does not.
    ComputeGlobalChain(*rig.skeleton, *rig.local, *rig.global, 2, -1);
    EXPECT_EQ(rig.global->m_X[1], XFormMul(rig.global->m_X[0], rig.local->m_X[1]));
    EXPECT_EQ(rig.global->m_X[3], before3);

    SkeletonPose* local = CreateSkeletonPose(*rig.skeleton, rig.arena);
    // b is included in the chain: nodes 2 and 1 are written and node 0 keeps its default.
    ComputeLocalChain(*rig.skeleton, *rig.global, *local, 2, 1);
    ExpectNearX(local->m_X[2], rig.local->m_X[2], 1e-5f);
    ExpectNearX(local->m_X[1], rig.local->m_X[1], 1e-5f);
    EXPECT_EQ(local->m_X[0], xform()); // stopped at b

    SkeletonPose* rotations = CreateSkeletonPose(*rig.skeleton, rig.arena);
    ComputeLocalRotations(*rig.skeleton, *rig.global, *rotations);
    // The pose named local is reused here as the output for global rotations.
    ComputeGlobalRotationChain(*rig.skeleton, *rotations, *local, 2, -1);
    EXPECT_NEAR(std::fabs(Dot(local->m_X[2].q, rig.global->m_X[2].q)), 1.0f, 1e-6f);
    // Node 3's global transform still dates from before node 1 moved, but only a translation
    // changed, so its rotation is still right.
    ComputeLocalRotationChain(*rig.skeleton, *rig.global, *rotations, 3, -1);
    EXPECT_NEAR(std::fabs(Dot(rotations->m_X[3].q, rig.local->m_X[3].q)), 1.0f, 1e-6f);
}

TEST(SkeletonPoseUtilities, MirroringNegatesTheLanesOfAMirroredParent)
{
    Rig rig;
    rig.local->m_X[0].s = float3(-1.0f, 1.0f, 1.0f);
    rig.local->m_X[0].q = QuatIdentity();
    const float4 child = rig.local->m_X[1].q;
    // A mirror along x keeps a quaternion's x and w and flips y and z. Before normalising, node 1
    // holds (0.1, -0.2, 0.4, 0.9), which becomes (0.1, 0.2, -0.4, 0.9).
    const float4 mirrored = GlobalRotationWithMirroring(*rig.skeleton, *rig.local, 1);
    EXPECT_EQ(mirrored, float4(child.x, -child.y, -child.z, child.w));
}

TEST(SkeletonPoseUtilities, MapsAndCopiesByIndexAndByIdentifier)
{
    int32_t reverse[4];
    const int32_t map[] = {2, -1, 2};
    // Entries 0 and 2 both name slot 2, so reverse[2] is first 0 and then 2; entry 1 is skipped
    // and the other slots stay -1.
    BuildReverseIndexMap(reverse, map, 3, 4);
    EXPECT_EQ(std::vector<int32_t>(reverse, reverse + 4), (std::vector<int32_t>{-1, -1, 2, -1}));

    Rig a;
    Rig b;
    b.skeleton->m_ID[0] = 103;
    b.skeleton->m_ID[1] = 101;
    b.skeleton->m_ID[2] = 101; // duplicate: the lower index is found
    b.skeleton->m_ID[3] = 7;
    EXPECT_EQ(FindNodeByID(*b.skeleton, 101), 1);
    EXPECT_EQ(FindNodeByID(*b.skeleton, 55), -1);
    int32_t byID[4];
    // Rig a has the identifiers 100 to 103. In b, 101 is first found at node 1 and 103 at node 0,
    // while 100 and 102 are absent.
    BuildIndexMapByID(byID, *a.skeleton, *b.skeleton);
    EXPECT_EQ(std::vector<int32_t>(byID, byID + 4), (std::vector<int32_t>{-1, 1, -1, 0}));

    CopyPoseByID(*a.skeleton, *a.local, *b.skeleton, *b.global);
    EXPECT_EQ(b.global->m_X[1], a.local->m_X[1]);
    EXPECT_EQ(b.global->m_X[0], a.local->m_X[3]);
    // Node 2 of b repeats identifier 101, but the copy goes to the first match only, so it keeps
    // the default.
    EXPECT_EQ(b.global->m_X[2], xform());

    // Slot 2 is written twice, from source 0 and then from source 2, and the later write stays.
    CopyPoseByIndexMap(*a.local, *a.global, 3, map);
    EXPECT_EQ(a.global->m_X[2], a.local->m_X[2]);
    CopyPose(*a.local, *b.local);
    EXPECT_EQ(b.local->m_X[3], a.local->m_X[3]);

    Skeleton* copy = CreateSkeleton(4, 1, a.arena);
    CopySkeleton(*a.skeleton, *copy);
    EXPECT_EQ(copy->m_Node[3], a.skeleton->m_Node[3]);
    EXPECT_EQ(copy->m_ID[2], 102u);
    EXPECT_EQ(copy->m_AxesArray[0], a.skeleton->m_AxesArray[0]);
}

TEST(SkeletonPoseUtilities, KeepBoneAxisRestoresTheAxisAndKeepsTheTwist)
{
    Rig rig;
    const float4 o = Normalize(float4(0.2f, 0.1f, -0.3f, 0.9f));
    float4 same = o;
    // With r equal to o the axis has not moved, so the correcting arc is zero and r must come back
    // unchanged.
    KeepBoneAxis(*rig.skeleton, o, same, 2);
    EXPECT_NEAR(Dot(same, o), 1.0f, 1e-6f);

    float4 r = Normalize(float4(-0.4f, 0.5f, 0.1f, 0.7f));
    KeepBoneAxis(*rig.skeleton, o, r, 2);
    const float4 post = rig.skeleton->m_AxesArray[0].m_PostQ;
    // The bone axis is the x axis turned by the node's rotation times m_PostQ, so both rotations
    // need that factor before they are compared.
    const float3 axisO = QuatMulVec(QuatMul(o, post), float3(1.0f, 0.0f, 0.0f));
    const float3 axisR = QuatMulVec(QuatMul(r, post), float3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Dot(axisO, axisR), 1.0f, 1e-5f);

    float4 untouched = r;
    KeepBoneAxis(*rig.skeleton, o, untouched, 1); // no axes
    EXPECT_EQ(untouched, r);
}
} // namespace
