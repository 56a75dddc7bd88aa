#pragma once
// The code-built humanoid rig as a game maker's hierarchy and human description: "Root", then one
// node per rig node named after its human bone (the index fingers as "Left Index Proximal" ...),
// each at its local reference pose, every bone mapped to the node of its name and every node in
// the description's skeleton (the first entry standing for the root).
#include "Runtime/Animation/Human/AvatarBuilder.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"
#include "Runtime/Animation/Human/HumanTrait.h"

#include <cstdint>
#include <vector>

struct HumanoidRigNode
{
    core::string name;
    int32_t parent = -1;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct HumanoidRigDescription
{
    std::vector<HumanoidRigNode> nodes; // parents before children; node 0 "Root"
    HumanDescription description;
};

inline core::string HumanoidRigNodeName(int node)
{
    if (node == 0)
        return "Root";
    const int bone = node - 1;
    if (bone < kHumanBodyBoneCount)
        return GetHumanBodyBoneName(bone);
    const int finger = bone - kHumanBodyBoneCount;
    const bool left = finger < HumanRig::kFingerNodes;
    return GetHumanFingerBoneName(HumanRig::kIndexFinger * kHumanPhalanxCount + finger % HumanRig::kFingerNodes, left);
}

inline HumanoidRigDescription MakeHumanoidRigDescription(const HumanRigOptions& options = {})
{
    HumanRig rig(options);
    SkeletonPose* local = CreateSkeletonPose(*rig.skeleton, rig.arena);
    ComputeLocalPose(*rig.skeleton, *rig.referenceGlobal, *local);
    HumanoidRigDescription made;
    for (int n = 0; n < HumanRig::kNodeCount; ++n)
    {
        HumanoidRigNode node;
        node.name = HumanoidRigNodeName(n);
        node.parent = rig.skeleton->m_Node[n].m_ParentId;
        const xform& x = local->m_X[n];
        node.position = Vector3f(x.t.x, x.t.y, x.t.z);
        node.rotation = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
        made.nodes.push_back(node);

        SkeletonBone bone;
        bone.m_Name = node.name;
        bone.m_ParentName = node.parent >= 0 ? HumanoidRigNodeName(node.parent) : core::string();
        bone.m_Position = node.position;
        bone.m_Rotation = node.rotation;
        made.description.m_Skeleton.push_back(bone);
        const bool unmapped = n > 0 && n - 1 < kHumanBodyBoneCount && rig.human->m_HumanBoneIndex[n - 1] == -1;
        if (n > 0 && !unmapped)
        {
            HumanBone human;
            human.m_BoneName = node.name;
            human.m_HumanName = node.name;
            made.description.m_Human.push_back(human);
        }
    }
    return made;
}
