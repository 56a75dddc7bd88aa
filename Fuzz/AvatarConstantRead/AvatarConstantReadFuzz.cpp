// An avatar constant as its owner stores it ("m_AvatarSize", then the constant), read into a
// fresh arena with the stream reader, the byte-swapping reader or the tolerant reader over a
// stored tree (in either byte order; a stored version of 1 or 2 runs the upgrades). The recorded
// size and every count and index come from the input. A constant that is kept has passed the
// validation pass: it is then walked the way the evaluation walks it (poses along their
// skeletons, the human's bone, hand and collider tables, the index maps into their skeletons,
// the root-motion bone) and written back.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, 2 tree blob and
// then little-endian data, 3 tree blob and then big-endian data.
#include "Fuzz/Common/BlobReadFuzzing.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
volatile float g_Sink;

struct Walker
{
    float sum = 0.0f;

    void Pose(const Skeleton* skeleton, const SkeletonPose* pose)
    {
        if (skeleton == nullptr || pose == nullptr || pose->m_Count == 0)
            return;
        BlobAllocator scratch;
        SkeletonPose* global = CreateSkeletonPose(*skeleton, scratch);
        ComputeGlobalPose(*skeleton, *pose, *global);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        {
            sum += global->m_X[i].t.x;
            const int32_t axes = skeleton->m_Node[i].m_AxesId;
            if (axes != -1)
                sum += skeleton->m_AxesArray[axes].m_Length;
        }
        if (skeleton->m_Count != 0)
            sum += GlobalRotationWithMirroring(*skeleton, *pose, int32_t(skeleton->m_Count - 1)).w;
    }

    void Map(const BlobArray<int32_t>& map, const Skeleton* target)
    {
        for (int32_t index : map)
            if (index != -1)
                sum += static_cast<float>(target->m_ID[index]);
    }

    void Walk(const AvatarConstant& constant)
    {
        const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
        Pose(avatar, constant.m_AvatarSkeletonPose.Get());
        Pose(avatar, constant.m_DefaultPose.Get());
        Map(constant.m_HumanSkeletonIndexArray, avatar);
        Map(constant.m_RootMotionSkeletonIndexArray, avatar);
        if (constant.m_RootMotionBoneIndex != -1)
            sum += static_cast<float>(avatar->m_Node[constant.m_RootMotionBoneIndex].m_ParentId);
        Pose(constant.m_RootMotionSkeleton.Get(), constant.m_RootMotionSkeletonPose.Get());
        const Human* human = constant.m_Human.Get();
        if (human == nullptr)
            return;
        const Skeleton* skeleton = human->m_Skeleton.Get();
        Pose(skeleton, human->m_SkeletonPose.Get());
        Map(constant.m_HumanSkeletonReverseIndexArray, skeleton);
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
        {
            if (human->m_HumanBoneIndex[bone] != -1)
                sum += static_cast<float>(skeleton->m_Node[human->m_HumanBoneIndex[bone]].m_AxesId);
            if (human->m_ColliderIndex[bone] != -1)
                sum += human->m_ColliderArray[human->m_ColliderIndex[bone]].m_MaxLimitY;
        }
        for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
            if (hand != nullptr)
                for (int i = 0; i < kHandBoneCount; ++i)
                    if (hand->m_HandBoneIndex[i] != -1)
                        sum += static_cast<float>(skeleton->m_ID[hand->m_HandBoneIndex[i]]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    AvatarConstantHolder holder;
    FuzzReadBlobHolder(holder, data[0], data + 1, data + size);
    if (holder.constant != nullptr)
    {
        Walker walker;
        walker.Walk(*holder.constant);
        g_Sink = walker.sum;
        g_Sink = static_cast<float>(WriteBlob(holder).size());
    }
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    struct Seed
    {
        const char* name;
        int kind;        // 0 empty, 1 generic with root motion, 2 humanoid
        int16_t version; // of the stored tree
    };
    for (const Seed& seed : {Seed{"empty", 0, 3}, Seed{"generic", 1, 3}, Seed{"humanoid", 2, 3},
                             Seed{"generic-v1", 1, 1}, Seed{"humanoid-v2", 2, 2}})
    {
        for (uint8_t mode : {0, 1, 2, 3})
        {
            if (seed.version != 3 && mode < 2)
                continue;
            AvatarConstantHolder holder;
            if (seed.kind == 1)
                holder.constant = BuildTestGenericConstant(holder.arena);
            else if (seed.kind == 2)
                holder.constant = BuildTestHumanoidConstant(holder.arena);
            if (holder.constant != nullptr)
                holder.recordedSize = MeasuredBlobSize(*holder.constant);
            static const char* const kModes[] = {"-stream", "-swapped", "-tree", "-tree-swapped"};
            TypeTree tree;
            GenerateBlobTypeTree<AvatarConstantHolder>(tree);
            for (size_t i = 0; i < tree.GetNodeCount(); ++i)
                if (std::strcmp(tree.GetString(tree.GetNode(i).m_TypeOffset), "AvatarConstant") == 0)
                    tree.GetNode(i).m_Version = seed.version;
            WriteSeedFile(folder, std::string(seed.name) + kModes[mode], BlobHolderFuzzInput(mode, holder, tree));
        }
    }
}
