/*
 * The constructor builds a complete human in dependency order: node hierarchy and bone mapping,
 * then reference positions, then the axes and colliders derived from them. Blobs and poses are
 * allocated from the rig's own arena and are not freed one by one, so treat the pointers as
 * belonging to the rig. The poses at the end are shared working space that tests overwrite freely.
 */
#pragma once
// A code-built humanoid for the humanoid tests: node 0 the root, then one node per body bone (24)
// and the three index-finger phalanges of each hand, in a reference T-pose standing on y = 0 with
// its left side at +x, passed through SetupHuman, SetupFingerAxes and BuildHumanColliders. Options
// stretch the legs (the rest of the body raised so the feet stay on the ground) and leave optional
// bones unmapped (their nodes stay as in-between nodes without axes).
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/HumanSetup.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <initializer_list>
#include <new>
#include <vector>

struct HumanRigOptions
{
    // Multiplies the thigh and shin lengths alike.
    float legScale = 1.0f;
    // Human body bone ids. Such a bone still has a node, a parent and a reference position, so its
    // children hang where they would otherwise.
    std::vector<int> unmappedBones;
};

struct HumanRig
{
    static constexpr int kFingerNodes = 3;
    // One root, the body bones and six finger nodes: 1 + 24 + 6 = 31.
    static constexpr int kNodeCount = 1 + kHumanBodyBoneCount + 2 * kFingerNodes;
    // Finger slot within a hand's bone index array, where each finger takes kHumanPhalanxCount
    // entries.
    static constexpr int kIndexFinger = 1;

    BlobAllocator arena;
    Human* human = nullptr;
    Skeleton* skeleton = nullptr;
    // Global reference pose that the setup functions take as input; it stays available after
    // construction.
    SkeletonPose* referenceGlobal = nullptr;
    // Scratch poses for the tests.
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch[3] = {};

    // Node built for a bone whether or not it is mapped; Node() below gives the mapping instead.
    static int32_t BodyNode(int bone) { return 1 + bone; }
    static int32_t FingerNode(bool left, int phalanx)
    {
        // Fingers follow the body nodes: left 25 to 27, right 28 to 30.
        return 1 + kHumanBodyBoneCount + (left ? 0 : kFingerNodes) + phalanx;
    }

    explicit HumanRig(const HumanRigOptions& options = {})
    {
        human = new (arena.Allocate(sizeof(Human), alignof(Human))) Human();
        // One axes entry for each node but the root, hence node n uses entry n - 1.
        skeleton = CreateSkeleton(kNodeCount, kNodeCount - 1, arena);
        const auto unmapped = [&](int bone)
        {
            for (int b : options.unmappedBones)
                if (b == bone)
                    return true;
            return false;
        };
        for (int n = 0; n < kNodeCount; ++n)
        {
            skeleton->m_ID[n] = 1000u + uint32_t(n);
            skeleton->m_Node[n].m_AxesId = n == 0 ? -1 : n - 1;
        }
        skeleton->m_Node[0].m_ParentId = -1;
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        {
            const int parent = HumanTrait::GetParentBone(bone);
            // A bone without a human parent hangs under the root, which puts the hips directly
            // below node 0.
            skeleton->m_Node[BodyNode(bone)].m_ParentId = parent < 0 ? 0 : BodyNode(parent);
            if (unmapped(bone))
                skeleton->m_Node[BodyNode(bone)].m_AxesId = -1;
            else
                human->m_HumanBoneIndex[bone] = BodyNode(bone);
        }
        // The first phalanx hangs under its hand and each later one under the phalanx before it.
        for (bool left : {true, false})
            for (int p = 0; p < kFingerNodes; ++p)
                skeleton->m_Node[FingerNode(left, p)].m_ParentId =
                    p == 0 ? BodyNode(left ? kHumanBoneLeftHand : kHumanBoneRightHand) : FingerNode(left, p - 1);
        human->m_Skeleton.Set(skeleton);
        human->m_SkeletonPose.Set(CreateSkeletonPose(*skeleton, arena));
        Hand* hands[2];
        for (int side = 0; side < 2; ++side)
        {
            hands[side] = new (arena.Allocate(sizeof(Hand), alignof(Hand))) Hand();
            for (int p = 0; p < kFingerNodes; ++p)
                hands[side]->m_HandBoneIndex[kIndexFinger * kHumanPhalanxCount + p] = FingerNode(side == 0, p);
        }
        human->m_LeftHand.Set(hands[0]);
        human->m_RightHand.Set(hands[1]);
        human->m_HasLeftHand = true;
        human->m_HasRightHand = true;

        referenceGlobal = CreateSkeletonPose(*skeleton, arena);
        // Positions must be in place before the setup calls, which work from this pose.
        PlaceReference(options.legScale);
        SetupHuman(*human, *referenceGlobal);
        SetupFingerAxes(*hands[0], *skeleton, *referenceGlobal, true);
        SetupFingerAxes(*hands[1], *skeleton, *referenceGlobal, false);
        // Colliders are one per mapped bone, so they are counted first; with only the neck
        // unmapped there are 23.
        uint32_t mapped = 0;
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
            mapped += human->m_HumanBoneIndex[bone] != -1 ? 1u : 0u;
        human::Collider* colliders = static_cast<human::Collider*>(arena.Allocate(sizeof(human::Collider) * mapped, alignof(human::Collider)));
        // The arena hands out raw memory, so each collider is constructed in place before use.
        for (uint32_t i = 0; i < mapped; ++i)
            new (colliders + i) human::Collider();
        // Count and data must both be set before BuildHumanColliders runs.
        human->m_ColliderArray.count = mapped;
        human->m_ColliderArray.data.Set(colliders);
        BuildHumanColliders(*human, *referenceGlobal);

        local = CreateSkeletonPose(*skeleton, arena);
        global = CreateSkeletonPose(*skeleton, arena);
        for (SkeletonPose*& s : scratch)
            s = CreateSkeletonPose(*skeleton, arena);
    }

    // Global positions of the reference pose; every rotation is the identity.
    void PlaceReference(float legScale)
    {
        // Hip height is 1.0 at scale 1 and 1.255 at scale 1.3.
        const float hipY = 0.15f + 0.85f * legScale; // ankles at 0.1, legs 0.85 long
        const auto at = [&](int bone, float x, float y, float z) { referenceGlobal->m_X[BodyNode(bone)].t = float3(x, y, z); };
        // How far everything above the legs is raised, 0.255 at scale 1.3. Without it the longer
        // legs would push the hips into the torso.
        const float lift = hipY - 1.0f;
        at(kHumanBoneHips, 0.0f, hipY, 0.0f);
        for (const float side : {1.0f, -1.0f})
        {
            const bool left = side > 0.0f;
            at(left ? kHumanBoneLeftUpperLeg : kHumanBoneRightUpperLeg, 0.1f * side, hipY - 0.05f, 0.0f);
            // Thigh 0.43 and shin 0.42, both times the scale: at 1.3 the knee is at 0.646, between
            // the upper leg at 1.205 and the ankle at 0.1.
            at(left ? kHumanBoneLeftLowerLeg : kHumanBoneRightLowerLeg, 0.1f * side, 0.1f + 0.42f * legScale, 0.0f);
            at(left ? kHumanBoneLeftFoot : kHumanBoneRightFoot, 0.1f * side, 0.1f, 0.0f);
            // Toes, eyes and jaw lie at positive z, so the figure faces +z.
            at(left ? kHumanBoneLeftToes : kHumanBoneRightToes, 0.1f * side, 0.02f, 0.12f);
            at(left ? kHumanBoneLeftShoulder : kHumanBoneRightShoulder, 0.05f * side, 1.5f + lift, 0.0f);
            at(left ? kHumanBoneLeftUpperArm : kHumanBoneRightUpperArm, 0.18f * side, 1.5f + lift, 0.0f);
            at(left ? kHumanBoneLeftLowerArm : kHumanBoneRightLowerArm, 0.46f * side, 1.5f + lift, 0.0f);
            at(left ? kHumanBoneLeftHand : kHumanBoneRightHand, 0.71f * side, 1.5f + lift, 0.0f);
            at(left ? kHumanBoneLeftEye : kHumanBoneRightEye, 0.03f * side, 1.72f + lift, 0.08f);
            for (int p = 0; p < kFingerNodes; ++p)
                referenceGlobal->m_X[FingerNode(left, p)].t = float3((0.78f + 0.035f * float(p)) * side, 1.5f + lift, 0.0f);
        }
        at(kHumanBoneSpine, 0.0f, 1.05f + lift, 0.0f);
        at(kHumanBoneChest, 0.0f, 1.3f + lift, 0.0f);
        at(kHumanBoneNeck, 0.0f, 1.55f + lift, 0.0f);
        at(kHumanBoneHead, 0.0f, 1.65f + lift, 0.0f);
        at(kHumanBoneJaw, 0.0f, 1.62f + lift, 0.05f);
    }

    // Gives -1 for an unmapped bone, so do not index a pose with the result unless the bone is
    // mapped.
    int32_t Node(int bone) const { return human->m_HumanBoneIndex[bone]; }
};
