/*
 * Builds, upgrades and validates the avatar constant, the blob that ties an avatar skeleton to its
 * human or root-motion skeleton through index maps. A constant is either assembled by
 * CreateAvatarConstant or read by the transfer, which passes older data to UpgradeAvatarConstant.
 * RefuseInvalidAvatarConstant then runs AvatarChecker over the result and drops the blob at the
 * first fault. In the tables and maps checked here, -1 stands for no entry and any other value
 * must lie inside the table it points into.
 */
#include "Runtime/Animation/Blobs/AvatarConstant.h"

#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

namespace
{
// Sum of kHumanBoneDefaultMass. The two must change together, or the default masses no longer add
// up to 1.
constexpr float kDefaultMassSum = 82.5f;
// Human bone ids of the handles (body and finger bones).
constexpr uint32_t kHumanBoneIdCount = 54;

// Gives the array count zeroed entries. The array is emptied first and its count set last, so a
// null return, for count 0 or refused memory, leaves it empty and never with a count that has no
// elements behind it. Callers fill the entries only when the result is not null.
int32_t* AllocateIndices(RuntimeAllocator& allocator, BlobArray<int32_t>& array, uint32_t count)
{
    array.count = 0;
    array.data.Set(nullptr);
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(int32_t) * static_cast<size_t>(count), 4);
    if (memory == nullptr)
        return nullptr;
    int32_t* indices = static_cast<int32_t*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = 0;
    array.data.Set(indices);
    array.count = count;
    return indices;
}

// A missing skeleton counts as one without nodes, so index checks against it accept only -1.
uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_Count : 0;
}
} // namespace

// Starts with no bone and no collider mapped. The masses become fractions of the whole body: the
// first bone gets 12 / 82.5, about 0.145.
Human::Human()
{
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_HumanBoneMass[i] = kHumanBoneDefaultMass[i] / kDefaultMassSum;
        m_ColliderIndex[i] = -1;
    }
}

// A null test alone is not enough, because a generic avatar that was read back has a Human with an
// empty skeleton.
bool IsHumanoid(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    return human != nullptr && NodeCount(human->m_Skeleton.Get()) != 0;
}

// The constant points at the given records and does not copy them. Only the root and the index
// maps are allocated here; a map whose memory is refused stays empty and the constant is still
// returned.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, RuntimeAllocator& allocator)
{
    AvatarConstant* constant = NewBlobRoot<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    // A human takes precedence: the root-motion map is built only for an avatar without one, even
    // if a root-motion bone is given.
    if (human != nullptr)
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        if (humanSkeleton != nullptr && skeleton != nullptr)
        {
            // One entry for each human node, naming its avatar node.
            if (int32_t* map = AllocateIndices(allocator, constant->m_HumanSkeletonIndexArray, humanSkeleton->m_Count))
                BuildIndexMapByID(map, *humanSkeleton, *skeleton);
        }
        // The opposite direction, one entry for each avatar node. It is built from the map above,
        // so it must come second; if that map stayed empty, the count passed here is 0.
        if (int32_t* reverse =
                AllocateIndices(allocator, constant->m_HumanSkeletonReverseIndexArray, NodeCount(skeleton)))
            BuildReverseIndexMap(reverse, constant->m_HumanSkeletonIndexArray.begin(),
                                 constant->m_HumanSkeletonIndexArray.count, NodeCount(skeleton));
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        if (int32_t* map =
                AllocateIndices(allocator, constant->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->m_Count))
            BuildIndexMapByID(map, *rootMotionSkeleton, *skeleton);
    }
    return constant;
}

// Data of version 1 arrives with both flags set and passes through both steps. A damaged avatar
// skeleton ends the upgrade early, before its node counts are used for allocation or copying; the
// reason is dropped here, since the later validation finds the fault again.
void UpgradeAvatarConstant(AvatarConstant& constant, bool fromVersion1, bool fromVersion2, RuntimeAllocator& allocator)
{
    // The upgrade runs before the validation: it reads only what is whole (the validation then
    // refuses the rest).
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    core::string reason;
    if (avatarSkeleton != nullptr && !ValidateSkeleton(*avatarSkeleton, "the avatar skeleton", reason))
        return;
    if (fromVersion1 && constant.m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr)
    {
        // Old generic avatars moved their root through the avatar skeleton itself.
        Skeleton* skeleton = CreateSkeleton(avatarSkeleton->m_Count, avatarSkeleton->m_AxesCount, allocator);
        // A refused skeleton also leaves pose null, so the single test below covers both
        // allocations.
        SkeletonPose* pose = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
        if (pose == nullptr)
        {
            allocator.Fail("the blob allocator refused its memory", "m_RootMotionSkeleton");
            return;
        }
        CopySkeleton(*avatarSkeleton, *skeleton);
        // The pose is copied only if it fits the avatar skeleton. Otherwise the new pose keeps the
        // values it was created with.
        const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get();
        if (avatarPose != nullptr && ValidateSkeletonPose(*avatarPose, avatarSkeleton, "the avatar skeleton", reason))
            CopyPose(*avatarPose, *pose);
        constant.m_RootMotionSkeleton.Set(skeleton);
        constant.m_RootMotionSkeletonPose.Set(pose);
        // The new skeleton has the same nodes in the same order, so each maps to itself: three
        // nodes give 0, 1, 2.
        if (int32_t* map = AllocateIndices(allocator, constant.m_RootMotionSkeletonIndexArray, avatarSkeleton->m_Count))
            for (uint32_t i = 0; i < avatarSkeleton->m_Count; ++i)
                map[i] = int32_t(i);
    }
    const BlobArray<int32_t>& map = constant.m_HumanSkeletonIndexArray;
    // A map with a count but no elements is passed over, as building from it would read through a
    // null pointer. An empty map is fine and still yields a reverse map with an entry per avatar
    // node.
    if (fromVersion2 && IsHumanoid(constant) && (map.count == 0 || !map.data.IsNull()))
    {
        const uint32_t avatarCount = NodeCount(avatarSkeleton);
        if (int32_t* reverse = AllocateIndices(allocator, constant.m_HumanSkeletonReverseIndexArray, avatarCount))
            BuildReverseIndexMap(reverse, constant.m_HumanSkeletonIndexArray.begin(),
                                 constant.m_HumanSkeletonIndexArray.count, avatarCount);
    }
}

void RegisterAvatarConstantRenamedFields()
{
    RegisterRenamedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterRenamedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

namespace
{
// The first fault found; the walk stops there.
class AvatarChecker
{
public:
    explicit AvatarChecker(core::string& reason) : m_Reason(reason) {}

    // The skeletons are checked before the maps that use their node counts as limits. Optional
    // parts may be null or empty; what is present has to fit.
    bool Check(const AvatarConstant& constant)
    {
        const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
        const uint32_t avatarCount = NodeCount(avatarSkeleton);
        if (!CheckSkeleton(avatarSkeleton, constant.m_AvatarSkeletonPose.Get(), "the avatar skeleton") ||
            !CheckPose(constant.m_DefaultPose.Get(), avatarSkeleton, "the default pose"))
            return false;
        // An empty name array is accepted, since CreateAvatarConstant leaves it so.
        if (!constant.m_SkeletonNameIDArray.empty() && constant.m_SkeletonNameIDArray.count != avatarCount)
            return Fault(Format("m_SkeletonNameIDArray has %u entries for %u nodes", constant.m_SkeletonNameIDArray.count,
                                avatarCount));
        // Stays 0 without a human, and then the reverse map may hold nothing but -1.
        uint32_t humanCount = 0;
        if (const Human* human = constant.m_Human.Get())
        {
            if (!CheckHuman(*human))
                return false;
            humanCount = NodeCount(human->m_Skeleton.Get());
        }
        // The limits cross over: the forward map holds avatar nodes, the reverse map human nodes.
        if (!CheckIndices(constant.m_HumanSkeletonIndexArray, avatarCount, "m_HumanSkeletonIndexArray") ||
            !CheckIndices(constant.m_HumanSkeletonReverseIndexArray, humanCount, "m_HumanSkeletonReverseIndexArray"))
            return false;
        // The evaluation skips the avatar nodes the human drives by this map: one entry per node.
        if (humanCount != 0 && constant.m_HumanSkeletonReverseIndexArray.count != avatarCount)
            return Fault(Format("m_HumanSkeletonReverseIndexArray has %u entries for %u nodes",
                                constant.m_HumanSkeletonReverseIndexArray.count, avatarCount));
        // With 5 avatar nodes, -1 and 0 to 4 pass, while 5 and -2 are refused.
        if (constant.m_RootMotionBoneIndex != -1 &&
            (constant.m_RootMotionBoneIndex < 0 || uint32_t(constant.m_RootMotionBoneIndex) >= avatarCount))
            return Fault(Format("m_RootMotionBoneIndex %d is out of range", constant.m_RootMotionBoneIndex));
        const Skeleton* rootMotionSkeleton = constant.m_RootMotionSkeleton.Get();
        if (!CheckSkeleton(rootMotionSkeleton, constant.m_RootMotionSkeletonPose.Get(), "the root-motion skeleton") ||
            !CheckIndices(constant.m_RootMotionSkeletonIndexArray, avatarCount, "m_RootMotionSkeletonIndexArray"))
            return false;
        // The values of this map were checked against the avatar skeleton above; its length
        // follows the root-motion skeleton, one entry per node.
        if (!constant.m_RootMotionSkeletonIndexArray.empty() &&
            constant.m_RootMotionSkeletonIndexArray.count != NodeCount(rootMotionSkeleton))
            return Fault(Format("m_RootMotionSkeletonIndexArray has %u entries for %u nodes",
                                constant.m_RootMotionSkeletonIndexArray.count, NodeCount(rootMotionSkeleton)));
        return true;
    }

private:
    // Returns false so that a check can record its reason and leave in one statement.
    bool Fault(const core::string& text)
    {
        m_Reason = text;
        return false;
    }

    // A null skeleton passes, but a pose stored without one still goes to the pose check.
    bool CheckSkeleton(const Skeleton* skeleton, const SkeletonPose* pose, const char* what)
    {
        if (skeleton != nullptr && !ValidateSkeleton(*skeleton, what, m_Reason))
            return false;
        return CheckPose(pose, skeleton, what);
    }

    bool CheckPose(const SkeletonPose* pose, const Skeleton* skeleton, const char* what)
    {
        if (pose == nullptr)
            return true;
        // The formatted name is a temporary that lives until the call returns, so its c_str() must
        // not be kept beyond it.
        return ValidateSkeletonPose(*pose, skeleton, Format("the pose of %s", what).c_str(), m_Reason);
    }

    // Serves both fixed tables and blob arrays. The caller guarantees that count entries can be
    // read. The sign is tested before the cast to unsigned.
    template <typename Indices>
    bool CheckIndexTable(const Indices& indices, uint32_t count, uint32_t tableSize, const char* field)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (indices[i] != -1 && (indices[i] < 0 || uint32_t(indices[i]) >= tableSize))
                return Fault(Format("entry %u (%d) of %s is out of range", i, int32_t(indices[i]), field));
        return true;
    }

    // The null test has to come before the walk, which would otherwise read through the missing
    // pointer.
    bool CheckIndices(const BlobArray<int32_t>& array, uint32_t tableSize, const char* field)
    {
        if (array.count != 0 && array.data.IsNull())
            return Fault(Format("%s is missing", field));
        return CheckIndexTable(array, array.count, tableSize, field);
    }

    // Bone and hand indices refer to the human skeleton's nodes, collider indices to the human's
    // own collider array. The skeleton is checked first because its node count is the limit for
    // the others.
    bool CheckHuman(const Human& human)
    {
        const Skeleton* skeleton = human.m_Skeleton.Get();
        const uint32_t nodeCount = NodeCount(skeleton);
        if (!CheckSkeleton(skeleton, human.m_SkeletonPose.Get(), "the human skeleton"))
            return false;
        if (!CheckIndexTable(human.m_HumanBoneIndex, kHumanBoneCount, nodeCount, "m_HumanBoneIndex") ||
            !CheckIndexTable(human.m_ColliderIndex, kHumanBoneCount, human.m_ColliderArray.count, "m_ColliderIndex"))
            return false;
        if ((human.m_Handles.count != 0 && human.m_Handles.data.IsNull()) ||
            (human.m_ColliderArray.count != 0 && human.m_ColliderArray.data.IsNull()))
            return Fault("the handles or colliders of the human are missing");
        // 0xFFFFFFFF is a handle's default and means no parent. Otherwise ids 0 to 53 are
        // accepted, a wider range than the 24 entries of the body bone tables.
        for (const Handle& handle : human.m_Handles)
            if (handle.m_ParentHumanIndex != 0xFFFFFFFF && handle.m_ParentHumanIndex >= kHumanBoneIdCount)
                return Fault(Format("m_ParentHumanIndex %u of a handle is out of range", handle.m_ParentHumanIndex));
        // Either hand may be absent.
        for (const Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
            if (hand != nullptr && !CheckIndexTable(hand->m_HandBoneIndex, kHandBoneCount, nodeCount, "m_HandBoneIndex"))
                return false;
        return true;
    }

    core::string& m_Reason;
};
} // namespace

bool ValidateAvatarConstant(const AvatarConstant& constant, core::string& reason)
{
    return AvatarChecker(reason).Check(constant);
}

// A null constant counts as success. On refusal the whole arena is released, not just the
// constant, so the caller's pointer is cleared with it and other pointers into the arena must not
// be used afterwards.
bool RefuseInvalidAvatarConstant(BlobAllocator& arena, AvatarConstant*& constant, const char* ownerName)
{
    if (constant == nullptr)
        return true;
    core::string reason;
    if (ValidateAvatarConstant(*constant, reason))
        return true;
    ReportRefusedBlob("avatar constant", ownerName, reason.c_str(), nullptr);
    arena.Release();
    constant = nullptr;
    return false;
}

INSTANTIATE_BLOB_ROOT_TRANSFERS(AvatarConstant)
