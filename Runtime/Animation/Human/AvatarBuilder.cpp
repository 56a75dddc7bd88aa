/*
 * Builds an Avatar from a live transform hierarchy and a HumanDescription. BuildAvatar drives the
 * work: it validates the input, collects the transforms into a list, and then builds skeletons,
 * poses and human data in one BlobAllocator arena. A transform's position in the list is also its
 * node index in the avatar skeleton, so the list must keep its order through the build. The checks
 * report through strings, where an empty one means success. The human skeleton is a second one,
 * holding the human bones and the nodes between them, and its nodes are matched to the avatar
 * skeleton by path hash.
 */
#include "Runtime/Animation/Human/AvatarBuilder.h"

#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanSetup.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <new>

namespace
{
constexpr size_t kAvatarBuildChunkSize = 30720;
// Pi / 180: a limit of 90 degrees becomes about 1.5708 radians.
constexpr float kAvatarBuildDegreesToRadians = 0.017453292f;

// A null transform or one without a game object gives an empty name, so error messages can be
// formatted without a null check first.
const char* NameOf(const Transform* transform)
{
    const GameObject* owner = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return owner != nullptr ? owner->GetName() : "";
}

// The first HumanBone of that human name, or null.
const HumanBone* FindHumanBone(const HumanDescription& description, const core::string& humanName)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_HumanName == humanName)
            return &bone;
    return nullptr;
}

bool IsMappedTransformName(const HumanDescription& description, const core::string& name)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_BoneName == name)
            return true;
    return false;
}

// The transform of a human bone (0 to 53): its HumanBone's transform name looked up in list.
Transform* HumanBoneTransform(int bone, const HumanDescription& description, const std::vector<NamedTransform>& list)
{
    // Null has two causes here: the description has no entry for the bone, or the entry names a
    // transform that isn't in the list. Callers that must tell them apart look up the HumanBone
    // themselves.
    const HumanBone* human = FindHumanBone(description, GetHumanBoneName(bone));
    return human != nullptr ? AvatarBuilder::FindTransformByName(human->m_BoneName, list) : nullptr;
}

// Checks the description alone, before the hierarchy is read: required bones first, then repeated
// human names, then repeated transform names. The result is the first problem found, or an empty
// string. A required bone needs just an entry at this stage; whether its transform exists is
// settled in CheckHumanHierarchy.
core::string CheckDescription(const HumanDescription& description)
{
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        if (HumanTrait::RequiredBone(bone) && FindHumanBone(description, GetHumanBodyBoneName(bone)) == nullptr)
            return Format("Required human bone '%s' not found", GetHumanBodyBoneName(bone));
    const std::vector<HumanBone>& bones = description.m_Human;
    for (size_t m = 0; m < bones.size(); ++m)
    {
        if (bones[m].m_BoneName.empty())
            continue;
        for (size_t k = m + 1; k < bones.size(); ++k)
            if (bones[k].m_HumanName == bones[m].m_HumanName)
                return Format("Found duplicate human bone '%s' with transform '%s' and '%s'",
                              bones[m].m_HumanName.c_str(), bones[k].m_BoneName.c_str(), bones[m].m_BoneName.c_str());
    }
    for (size_t d = 0; d < bones.size(); ++d)
    {
        // Without this skip, two entries with no transform name would be reported as sharing one
        // transform.
        if (bones[d].m_BoneName.empty())
            continue;
        for (size_t k = d + 1; k < bones.size(); ++k)
            if (bones[k].m_BoneName == bones[d].m_BoneName)
                return Format("Found duplicate transform '%s' for human bone '%s' and '%s'",
                              bones[d].m_BoneName.c_str(), bones[k].m_HumanName.c_str(), bones[d].m_HumanName.c_str());
    }
    return core::string();
}

// Keeps what carries a mapped human bone and everything above it in the list.
void PruneCheckList(const HumanDescription& description, std::vector<NamedTransform>& list)
{
    // Runs from the end because children follow their parents in pre-order: by the time a
    // transform is examined, its children have been kept or erased. Erasing entry i shifts just
    // the entries already visited. With Root > Hips > Spine, a Prop under Root, and Hips and Spine
    // mapped, Prop goes first, Spine and Hips stay as mapped, and Root stays because its child
    // Hips is still listed.
    for (size_t i = list.size(); i-- > 0;)
    {
        const Transform& transform = *list[i].m_Transform;
        bool leadsToListed = false;
        for (int c = 0; c < transform.GetChildrenCount() && !leadsToListed; ++c)
        {
            // Looking at direct children is enough, since a child that leads to a mapped bone has
            // itself been kept. The search starts at i because children can't come earlier in the
            // list.
            const char* childName = NameOf(&transform.GetChild(c));
            for (size_t j = i; j < list.size(); ++j)
                if (list[j].m_Name == childName)
                {
                    leadsToListed = true;
                    break;
                }
        }
        if (!leadsToListed && !IsMappedTransformName(description, list[i].m_Name))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Compares pointers rather than names, so two transforms with the same name aren't confused.
bool IsListed(const Transform* transform, const std::vector<NamedTransform>& list)
{
    for (const NamedTransform& entry : list)
        if (entry.m_Transform == transform)
            return true;
    return false;
}

// Expects the pruned list and a description that CheckDescription has accepted. The checks run
// from missing transforms to wrong ancestry to gaps in the list, and the later ones rely on the
// earlier ones.
core::string CheckHumanHierarchy(const HumanDescription& description, const Transform& rootTransform,
                                 const std::vector<NamedTransform>& list)
{
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        const HumanBone* human = FindHumanBone(description, GetHumanBodyBoneName(bone));
        // An optional bone with no entry passes, but once it has an entry its transform must be in
        // the list.
        if (human != nullptr && AvatarBuilder::FindTransformByName(human->m_BoneName, list) == nullptr)
            return Format("Transform '%s' for human bone '%s' not found", human->m_BoneName.c_str(),
                          GetHumanBodyBoneName(bone));
    }
    if (const Transform* hips = HumanBoneTransform(kHumanBoneHips, description, list))
    {
        // The hips need a listed parent because BuildHuman makes node 0 of the human skeleton
        // stand for it.
        const Transform* parent = hips->GetParent();
        if (parent == nullptr)
            return Format("Hips bone '%s' must have a parent", NameOf(hips));
        if (AvatarBuilder::FindTransformByName(NameOf(parent), list) == nullptr)
            return Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton", NameOf(parent));
    }
    for (int bone = 0; bone < kHumanBoneTotal; ++bone)
    {
        const Transform* t = HumanBoneTransform(bone, description, list);
        if (t == nullptr)
            continue;
        int ancestor = HumanTrait::GetParentBone(bone);
        // Skips optional ancestors, which may have no transform, and stops at the nearest required
        // one. The bone's transform then has to lie somewhere below that ancestor's transform;
        // other transforms may sit between them.
        while (ancestor != -1 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParentBone(ancestor);
        if (ancestor == -1)
            continue;
        const Transform* above = HumanBoneTransform(ancestor, description, list);
        if (!Transform::IsChildOf(t, above))
            return Format("Transform '%s' is not an ancestor of '%s'", NameOf(above), NameOf(t));
    }
    for (const NamedTransform& entry : list)
    {
        const Transform* parent = entry.m_Transform->GetParent();
        // The root and its direct children are exempt, so the root object itself may be absent
        // from the list. Deeper down, a gap would cut a node off from its parent, since
        // BuildSkeleton looks for parents in the list.
        if (entry.m_Transform == &rootTransform || parent == &rootTransform)
            continue;
        if (!IsListed(parent, list))
            return Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                          entry.m_Name.c_str(), NameOf(parent));
    }
    if (description.m_ValidateSkeletonNames)
        for (const NamedTransform& entry : list)
        {
            const Transform* parent = entry.m_Transform->GetParent();
            // A transform without a parent is the root, whose name isn't compared with the
            // description.
            if (parent == nullptr)
                continue;
            const SkeletonBone* bone = nullptr;
            for (const SkeletonBone& candidate : description.m_Skeleton)
                if (candidate.m_Name == entry.m_Name)
                {
                    bone = &candidate;
                    break;
                }
            if (bone == nullptr)
                return Format("Transform '%s' not found in HumanDescription.", entry.m_Name.c_str());
            // An empty parent name means the description doesn't record one, so there is nothing
            // to compare.
            if (bone->m_ParentName.empty())
                continue;
            const core::string actual = NameOf(parent);
            // The first skeleton entry stands for the root object, which may have been renamed. If
            // that entry is "Model" and the object is now called "Model(Clone)", a bone whose
            // recorded parent is "Model" gets the actual name as its expected one and passes.
            // Calling front() is valid because the search above found an entry.
            const core::string expected =
                bone->m_ParentName == description.m_Skeleton.front().m_Name ? actual : bone->m_ParentName;
            if (actual != expected)
                return Format("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead "
                              "of '%s'.",
                              entry.m_Name.c_str(), actual.c_str(), expected.c_str());
        }
    return core::string();
}

xform LocalXformOf(const Transform& transform)
{
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    xform x;
    x.t = float3(t.x, t.y, t.z);
    x.q = float4(q.x, q.y, q.z, q.w);
    x.s = float3(s.x, s.y, s.z);
    return x;
}

xform XformOfBone(const SkeletonBone& bone)
{
    xform x;
    x.t = float3(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z);
    x.q = float4(bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w);
    x.s = float3(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z);
    return x;
}

// Returns a pointer into path, so path must outlive the result. "Hips/Spine" gives "Spine", and a
// path without a slash is returned whole.
const char* LastPathComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string::npos ? path.c_str() : path.c_str() + slash + 1;
}

// Everything the constant is made of, in the build's arena.
struct BuiltSkeleton
{
    Skeleton* skeleton = nullptr;
    SkeletonPose* currentPose = nullptr;
    // Taken from the description where it has an entry, and from the live pose elsewhere.
    SkeletonPose* referencePose = nullptr;
    // Working space with one xform for each avatar skeleton node; BuildHuman puts the global
    // reference pose in it.
    SkeletonPose* scratchPose = nullptr;
    // Hashes of the last path component, in node order; the skeleton's own IDs hash the full path.
    uint32_t* nameIDs = nullptr;
};

// Turns list entry j into node j, and fills the path table along with the poses. No axes are
// created here, so the nodes get an axes index of -1; joint axes belong to the human skeleton.
BuiltSkeleton BuildSkeleton(const std::vector<NamedTransform>& list, const HumanDescription& description,
                            BlobAllocator& arena, Avatar::PathTable& paths)
{
    BuiltSkeleton built;
    const uint32_t n = static_cast<uint32_t>(list.size());
    built.skeleton = CreateSkeleton(n, 0, arena);
    Skeleton& skeleton = *built.skeleton;
    built.nameIDs = static_cast<uint32_t*>(arena.Allocate(sizeof(uint32_t) * (n == 0 ? 1 : n), alignof(uint32_t)));
    for (uint32_t j = 0; j < n; ++j)
    {
        const Transform* parent = list[j].m_Transform->GetParent();
        int32_t parentIndex = -1;
        // A parent that isn't in the list leaves the index at -1, which makes the node a root.
        // Otherwise the index is smaller than j, because the list is in pre-order.
        for (uint32_t k = 0; k < n && parent != nullptr; ++k)
            if (list[k].m_Transform == parent)
            {
                parentIndex = int32_t(k);
                break;
            }
        skeleton.m_Node[j].m_ParentId = parentIndex;
        skeleton.m_Node[j].m_AxesId = -1;
        // Hashing the full path keeps equal names in different branches apart: "LeftArm/Hand" and
        // "RightArm/Hand" have different inputs here but the same input for nameIDs.
        skeleton.m_ID[j] = ComputeCRC32OfString(list[j].m_Path.c_str());
        paths.emplace(skeleton.m_ID[j], list[j].m_Path);
        built.nameIDs[j] = ComputeCRC32OfString(LastPathComponent(list[j].m_Path));
    }
    built.currentPose = CreateSkeletonPose(skeleton, arena);
    for (uint32_t j = 0; j < n; ++j)
        built.currentPose->m_X[j] = LocalXformOf(*list[j].m_Transform);
    built.referencePose = CreateSkeletonPose(skeleton, arena);
    // Starting from the current pose gives a defined value to transforms that m_Skeleton doesn't
    // mention; the loop below overwrites the others.
    CopyPose(*built.currentPose, *built.referencePose);
    for (size_t b = 0; b < description.m_Skeleton.size() && n != 0; ++b)
    {
        const SkeletonBone& bone = description.m_Skeleton[b];
        // The first entry goes to node 0 without a name comparison, and the search for later
        // entries starts at node 1, so none of them can replace the root's pose.
        if (b == 0)
        {
            built.referencePose->m_X[0] = XformOfBone(bone);
            continue;
        }
        for (uint32_t j = 1; j < n; ++j)
            if (list[j].m_Name == bone.m_Name)
            {
                built.referencePose->m_X[j] = XformOfBone(bone);
                break;
            }
    }
    built.scratchPose = CreateSkeletonPose(skeleton, arena);
    return built;
}

// Adds to into the mass of a missing optional bone, in double precision.
void MoveMissingMass(Human& human, int missing, int into)
{
    // An index of -1 marks a missing bone. A present bone keeps its mass, so these calls can be
    // made unconditionally.
    if (human.m_HumanBoneIndex[missing] != -1)
        return;
    human.m_HumanBoneMass[into] =
        static_cast<float>(double(human.m_HumanBoneMass[into]) + double(human.m_HumanBoneMass[missing]));
    // Clearing the source keeps the total mass unchanged, as its share now sits in the other bone.
    human.m_HumanBoneMass[missing] = 0.0f;
}

// Replaces the limits of a node's joint axes, converting degrees to radians: -40 to 80 becomes
// about -0.698 to 1.396. A node index of -1, or a node without axes, is ignored, so callers may
// pass the index of an unmapped bone.
void ApplyLimit(Skeleton& skeleton, int32_t node, const HumanLimit& limit)
{
    if (node < 0 || uint32_t(node) >= skeleton.m_Count)
        return;
    const int32_t axes = skeleton.m_Node[node].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton.m_AxesCount)
        return;
    Limit& target = skeleton.m_AxesArray[axes].m_Limit;
    target.m_Min = float3(limit.m_Min.x * kAvatarBuildDegreesToRadians, limit.m_Min.y * kAvatarBuildDegreesToRadians,
                          limit.m_Min.z * kAvatarBuildDegreesToRadians);
    target.m_Max = float3(limit.m_Max.x * kAvatarBuildDegreesToRadians, limit.m_Max.y * kAvatarBuildDegreesToRadians,
                          limit.m_Max.z * kAvatarBuildDegreesToRadians);
}

// Builds the human skeleton from the mapped nodes, creates the Human with its colliders and hands,
// and sets up the axes from the reference pose. The order matters: bone indices come before the
// masses are moved, and custom limits come last.
Human* BuildHuman(const std::vector<NamedTransform>& list, const HumanDescription& description,
                  BuiltSkeleton& built, BlobAllocator& arena)
{
    const Skeleton& avatarSkeleton = *built.skeleton;
    const uint32_t n = avatarSkeleton.m_Count;
    // Indexed by avatar node, these hold the human bone that the node carries, or -1.
    // m_HumanBoneIndex and m_HandBoneIndex, filled further down, are the inverse, from human bone
    // to human skeleton node.
    std::vector<int32_t> bodyOf(n, -1), leftOf(n, -1), rightOf(n, -1);
    const auto mapBone = [&](const core::string& humanName, int index, std::vector<int32_t>& map)
    {
        const HumanBone* human = FindHumanBone(description, humanName);
        if (human == nullptr)
            return;
        for (uint32_t j = 0; j < n; ++j)
            if (list[j].m_Name == human->m_BoneName)
                map[j] = index;
    };
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        mapBone(GetHumanBodyBoneName(b), b, bodyOf);
    // Left and right fingers share the index range 0 to kHandBoneCount - 1, which is why they need
    // separate maps.
    for (int k = 0; k < kHandBoneCount; ++k)
    {
        mapBone(GetHumanFingerBoneName(k, true), k, leftOf);
        mapBone(GetHumanFingerBoneName(k, false), k, rightOf);
    }
    bool hasLeft = false, hasRight = false;
    int32_t hips = -1;
    for (uint32_t j = 0; j < n; ++j)
    {
        hasLeft = hasLeft || leftOf[j] != -1;
        hasRight = hasRight || rightOf[j] != -1;
        if (bodyOf[j] == kHumanBoneHips)
            hips = int32_t(j);
    }

    // The human skeleton: every node with a human bone and its chain up to the hips, in skeleton
    // order, under a node 0 standing for the hips' parent.
    std::vector<uint8_t> marked(n, 0);
    uint32_t axesCount = 0;
    for (uint32_t j = 0; j < n; ++j)
    {
        if (bodyOf[j] == -1 && leftOf[j] == -1 && rightOf[j] == -1)
            continue;
        // Counts nodes that carry a human bone. The same number sizes the axes array and the
        // collider array.
        ++axesCount;
        // Marks the nodes between a bone and the hips too, even those without a human bone, so
        // that the parent chain has no holes. Stopping at the hips keeps the nodes above them out,
        // as node 0 covers that place.
        for (int32_t node = int32_t(j); node != -1; node = avatarSkeleton.m_Node[node].m_ParentId)
        {
            marked[node] = 1;
            if (node == hips)
                break;
        }
    }
    uint32_t markedCount = 0;
    for (uint8_t m : marked)
        markedCount += m;
    // The extra node is node 0. For Root > Hips > Spine > Extra > Chest, with Hips, Spine and
    // Chest mapped, axesCount is 3 and markedCount is 4, so there are 5 nodes with axes indices
    // -1, 0, 1, -1 and 2.
    Skeleton* humanSkeleton = CreateSkeleton(markedCount + 1, axesCount, arena);
    const int32_t hipsParent = hips != -1 ? avatarSkeleton.m_Node[hips].m_ParentId : -1;
    // Taking the ID of the hips' parent lets the parent lookup below resolve the hips to node 0.
    humanSkeleton->m_ID[0] = hipsParent != -1 ? avatarSkeleton.m_ID[hipsParent] : 0;
    humanSkeleton->m_Node[0].m_ParentId = -1;
    humanSkeleton->m_Node[0].m_AxesId = -1;
    uint32_t next = 1;
    int32_t nextAxes = 0;
    for (uint32_t j = 0; j < n; ++j)
    {
        if (marked[j] == 0)
            continue;
        humanSkeleton->m_ID[next] = avatarSkeleton.m_ID[j];
        const int32_t parent = avatarSkeleton.m_Node[j].m_ParentId;
        // Looked up among the nodes placed so far: a parent comes before its children.
        humanSkeleton->m_Count = next;
        humanSkeleton->m_Node[next].m_ParentId =
            parent != -1 ? FindNodeByID(*humanSkeleton, avatarSkeleton.m_ID[parent]) : -1;
        // The full count has to be restored, because the poses and lookups after the loop use this
        // skeleton as a whole.
        humanSkeleton->m_Count = markedCount + 1;
        const bool bone = bodyOf[j] != -1 || leftOf[j] != -1 || rightOf[j] != -1;
        // Axes indices are handed out in node order to bone nodes, so they run from 0 to axesCount
        // - 1.
        humanSkeleton->m_Node[next].m_AxesId = bone ? nextAxes++ : -1;
        ++next;
    }

    SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, arena);
    SkeletonPose* humanGlobal = CreateSkeletonPose(*humanSkeleton, arena);
    Human* human = new (arena.Allocate(sizeof(Human), 16)) Human();
    human->m_Skeleton.Set(humanSkeleton);
    human->m_SkeletonPose.Set(humanPose);
    // Arena memory is raw, so the colliders are constructed in place. Room for one is reserved
    // even when the count is 0, but none is constructed then.
    human::Collider* colliders = static_cast<human::Collider*>(arena.Allocate(sizeof(human::Collider) * (axesCount == 0 ? 1 : axesCount), 16));
    for (uint32_t i = 0; i < axesCount; ++i)
        new (colliders + i) human::Collider();
    human->m_ColliderArray.count = axesCount;
    human->m_ColliderArray.data.Set(colliders);
    Hand* leftHand = nullptr;
    Hand* rightHand = nullptr;
    // A hand exists once at least one finger bone on its side is mapped; otherwise its pointer
    // stays null, and the steps below skip it.
    if (hasLeft)
    {
        leftHand = new (arena.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        human->m_LeftHand.Set(leftHand);
        human->m_HasLeftHand = true;
    }
    if (hasRight)
    {
        rightHand = new (arena.Allocate(sizeof(Hand), alignof(Hand))) Hand();
        human->m_RightHand.Set(rightHand);
        human->m_HasRightHand = true;
    }
    // Bone indices refer to the human skeleton, not to the avatar skeleton, so avatar node j is
    // translated through its path hash first.
    for (uint32_t j = 0; j < n; ++j)
    {
        const int32_t humanNode = FindNodeByID(*humanSkeleton, avatarSkeleton.m_ID[j]);
        if (bodyOf[j] != -1)
            human->m_HumanBoneIndex[bodyOf[j]] = humanNode;
        if (leftOf[j] != -1 && leftHand != nullptr)
            leftHand->m_HandBoneIndex[leftOf[j]] = humanNode;
        if (rightOf[j] != -1 && rightHand != nullptr)
            rightHand->m_HandBoneIndex[rightOf[j]] = humanNode;
    }
    human->m_ArmTwist = description.m_ArmTwist;
    human->m_ForeArmTwist = description.m_ForeArmTwist;
    human->m_UpperLegTwist = description.m_UpperLegTwist;
    human->m_LegTwist = description.m_LegTwist;
    human->m_ArmStretch = description.m_ArmStretch;
    human->m_LegStretch = description.m_LegStretch;
    human->m_FeetSpacing = description.m_FeetSpacing;
    human->m_HasTDoF = description.m_HasTranslationDoF;

    // Works from the reference pose, not the current one, so the joint setup doesn't depend on how
    // described transforms are posed at build time.
    ComputeGlobalPose(avatarSkeleton, *built.referencePose, *built.scratchPose);
    CopyPoseByID(avatarSkeleton, *built.scratchPose, *humanSkeleton, *humanGlobal);
    // Has to follow the copy, which can fill node 0 through its ID; the hips' parent then has a
    // default xform.
    humanGlobal->m_X[0] = xform();

    // The chest comes after the neck and shoulders because it may pass on what it has just
    // received. With masses of 2 for the neck, 3 for the chest and 4 for the spine, and the first
    // two bones missing, the chest becomes 5 and the spine then 9. The reverse order would strand
    // the neck's 2 on a missing chest.
    MoveMissingMass(*human, kHumanBoneNeck, kHumanBoneChest);
    MoveMissingMass(*human, kHumanBoneLeftShoulder, kHumanBoneChest);
    MoveMissingMass(*human, kHumanBoneRightShoulder, kHumanBoneChest);
    MoveMissingMass(*human, kHumanBoneChest, kHumanBoneSpine);
    MoveMissingMass(*human, kHumanBoneLeftToes, kHumanBoneLeftFoot);
    MoveMissingMass(*human, kHumanBoneRightToes, kHumanBoneRightFoot);

    SetupHuman(*human, *humanGlobal);
    BuildHumanColliders(*human, *humanGlobal);
    if (leftHand != nullptr)
        SetupFingerAxes(*leftHand, *humanSkeleton, *humanGlobal, true);
    if (rightHand != nullptr)
        SetupFingerAxes(*rightHand, *humanSkeleton, *humanGlobal, false);

    // Limits marked as modified are written after the setup calls, so those calls can't overwrite
    // them. Bones with an unmodified limit keep what the setup left.
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        const HumanBone* bone = FindHumanBone(description, GetHumanBodyBoneName(b));
        if (bone != nullptr && bone->m_Limit.m_Modified)
            ApplyLimit(*humanSkeleton, human->m_HumanBoneIndex[b], bone->m_Limit);
    }
    // Runs the same loop for both sides; the flag picks the finger names that belong to the hand.
    for (const auto& [hand, left] : {std::pair<Hand*, bool>(leftHand, true), std::pair<Hand*, bool>(rightHand, false)})
    {
        if (hand == nullptr)
            continue;
        for (int k = 0; k < kHandBoneCount; ++k)
        {
            const HumanBone* bone = FindHumanBone(description, GetHumanFingerBoneName(k, left));
            if (bone != nullptr && bone->m_Limit.m_Modified)
                ApplyLimit(*humanSkeleton, hand->m_HandBoneIndex[k], bone->m_Limit);
        }
    }
    return human;
}
} // namespace

namespace AvatarBuilder
{
// Recurses through the children even when the transform itself is filtered out, so a listed
// transform may have an unlisted parent. Names and paths are copied into the list, while the
// transforms are just pointed to and must outlive it.
void CollectTransforms(Transform& transform, core::string& path, const std::vector<core::string>& filter,
                       std::vector<NamedTransform>& out)
{
    const char* name = NameOf(&transform);
    bool take = filter.empty();
    for (size_t i = 0; i < filter.size() && !take; ++i)
        take = filter[i] == name;
    if (take)
        out.push_back({name, path, &transform});
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        Transform& child = transform.GetChild(c);
        const size_t length = path.size();
        // No separator after an empty path, so a child of the root is "Hips", not "/Hips". From
        // "Hips", length 4, the path grows to "Hips/Spine" for the child and is cut back to 4 for
        // the next sibling.
        if (!path.empty())
            path += "/";
        path += NameOf(&child);
        CollectTransforms(child, path, filter, out);
        path.resize(length);
    }
}

// With repeated names the first entry wins, which is the earliest in depth-first order. Null means
// that no entry has the name.
Transform* FindTransformByName(const core::string& name, const std::vector<NamedTransform>& list)
{
    for (const NamedTransform& entry : list)
        if (entry.m_Name == name)
            return entry.m_Transform;
    return nullptr;
}

core::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                         AvatarBuildKind kind, bool useSkeletonNames)
{
    // Puts the game object's name in front of a reason; it is used for the refusals below.
    const auto refuse = [&](const core::string& reason)
    { return Format("AvatarBuilder '%s': %s", gameObject.GetName(), reason.c_str()); };
    if (kind == kAvatarBuildHumanoid)
        if (core::string reason = CheckDescription(description); !reason.empty())
            return refuse(reason);

    Transform* rootTransform = static_cast<Transform*>(gameObject.FindTransform());
    if (rootTransform == nullptr)
        return refuse("The game object has no Transform.");
    const Transform* top = rootTransform->GetRoot();
    // The object must be the top of its hierarchy, so that the collected paths start at the real
    // root.
    if (top != rootTransform)
        return refuse(Format("Transform '%s' must be the top most parent, found '%s'.", NameOf(rootTransform),
                             NameOf(top)));
    if (kind == kAvatarBuildGeneric && !description.m_RootMotionBoneName.empty())
    {
        std::vector<NamedTransform> all;
        core::string path;
        // Collected without a filter, so this asks whether the transform exists anywhere under the
        // root, not whether it will be part of the skeleton.
        CollectTransforms(*rootTransform, path, {}, all);
        if (FindTransformByName(description.m_RootMotionBoneName, all) == nullptr)
            return refuse(Format("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str()));
    }

    // Stays empty when skeleton names aren't used, and CollectTransforms then takes the whole
    // hierarchy.
    std::vector<core::string> filter;
    if (useSkeletonNames)
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    std::vector<NamedTransform> list;
    core::string path;
    CollectTransforms(*rootTransform, path, filter, list);
    if (kind == kAvatarBuildHumanoid)
    {
        // The check needs a list of its own, because pruning erases entries. The build goes on
        // with the unpruned list, so transforms without a human bone still become avatar nodes.
        // path can be reused since the first collection left it empty again.
        std::vector<NamedTransform> checkList;
        CollectTransforms(*rootTransform, path, filter, checkList);
        PruneCheckList(description, checkList);
        if (core::string reason = CheckHumanHierarchy(description, *rootTransform, checkList); !reason.empty())
            return refuse(reason);
    }
    // The filter may match nothing. Past this point there is at least one transform, so node 0
    // exists.
    if (list.empty())
        return refuse(Format("Transform '%s' is not part of the HumanDescription Skeleton.", NameOf(rootTransform)));

    BlobAllocator arena(kAvatarBuildChunkSize);
    Avatar::PathTable paths;
    BuiltSkeleton built = BuildSkeleton(list, description, arena, paths);
    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    int32_t rootMotionIndex = -1;
    xform rootMotionX;
    if (kind == kAvatarBuildHumanoid)
        human = BuildHuman(list, description, built, arena);
    else
    {
        // The index stays -1 when no name is given or the filtered list lacks it, and no root
        // motion skeleton is made then.
        for (size_t j = 0; j < list.size() && rootMotionIndex == -1; ++j)
            if (!description.m_RootMotionBoneName.empty() && list[j].m_Name == description.m_RootMotionBoneName)
                rootMotionIndex = int32_t(j);
        if (rootMotionIndex != -1)
        {
            const Quaternionf& q = description.m_RootMotionBoneRotation;
            rootMotionX.q = float4(q.x, q.y, q.z, q.w);
            std::vector<uint32_t> chain;
            // Walks from the bone up to its topmost ancestor, inserting at the front so that the
            // chain reads from the top down. For node 4 with parent 1, whose parent is 0, the
            // chain is 0, 1, 4.
            for (int32_t node = rootMotionIndex; node != -1; node = built.skeleton->m_Node[node].m_ParentId)
                chain.insert(chain.begin(), uint32_t(node));
            rootMotionSkeleton = CreateSkeleton(uint32_t(chain.size()), 0, arena);
            for (uint32_t k = 0; k < chain.size(); ++k)
            {
                // The chain has no branches, so the parent is simply the previous node; node 0
                // gets -1.
                rootMotionSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
                rootMotionSkeleton->m_Node[k].m_AxesId = -1;
                rootMotionSkeleton->m_ID[k] = built.skeleton->m_ID[chain[k]];
            }
        }
    }
    // A generic build passes a null human, and a humanoid one passes a null root motion skeleton
    // with index -1.
    AvatarConstant* constant = CreateAvatarConstant(built.skeleton, built.referencePose, built.currentPose, human,
                                                    rootMotionSkeleton, rootMotionIndex, rootMotionX, arena);
    const uint32_t n = built.skeleton->m_Count;
    uint32_t* names = constant->m_SkeletonNameIDArray.Resize(arena, n);
    for (uint32_t j = 0; j < n; ++j)
        names[j] = built.nameIDs[j];
    // The one place where avatar changes, which is why the refusals above leave it as it was. The
    // constant lives in the arena, a local of this function, so this call has to come before the
    // return.
    avatar.InstallConstant(*constant, paths);
    return core::string();
}
} // namespace AvatarBuilder
