#pragma once
// The avatar asset: a named object owning, in an arena, the avatar constant (skeleton, poses, node
// name ids, the optional human) and the table from path hash to path text, and the list of the
// objects that use it (Animators), told "OnDidModifyAvatar" (last registered first) when it loads,
// goes away or gets a new constant. Stored as "m_Name", "m_AvatarSize", "m_Avatar", "m_TOS"; a read
// refuses a constant whose indices leave their tables and rebuilds a human index map of the wrong
// size, and a path hash stored twice keeps its first text. The queries answer neutral values when
// there is no constant or no human. Main thread.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobCompaction.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

class Avatar : public NamedObject
{
public:
    static constexpr int32_t kClassID = AnimationClassPersistentID("Avatar");
    // The arena's chunk size when no recorded size tells it.
    static constexpr size_t kArenaChunkSize = 4096;

    Avatar(MemoryLabel label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_Arena(kArenaChunkSize), m_UserList(this)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    using PathTable = std::map<uint32_t, core::string>;

    const AvatarConstant* GetConstant() const { return m_Avatar; }
    uint32_t GetConstantSize() const { return m_AvatarSize; }
    const PathTable& GetPathTable() const { return m_TOS; }
    UserList& GetUserList() { return m_UserList; }

    // Replaces the constant by a compact copy of constant (which must live in another arena) in
    // the avatar's arena, its size becoming the recorded size, and the path table by paths; then
    // tells the users.
    void InstallConstant(const AvatarConstant& constant, const PathTable& paths);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    // Rebuilds the human-to-avatar node map when its size is not the human skeleton's.
    void CheckConsistency() override;

    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const { return m_Avatar != nullptr && IsHumanoid(*m_Avatar); }
    bool HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // The human-skeleton node of a human bone id (0..53: body bones, then left and right
    // fingers), or -1.
    int32_t GetHumanBoneIndex(int humanBoneId) const;
    bool HasCollider(int humanBoneId) const;
    // Twists, stretches and feet spacing by id 0..6; other ids change nothing.
    void SetParameter(int parameterId, float value);
    // The limit of the muscle's degree of freedom, in degrees; every user sees it at once.
    void SetMuscleMinMax(int muscleId, float minDegrees, float maxDegrees);
    float GetAxisLength(int humanBoneId) const;
    float4 GetPreRotation(int humanBoneId) const;
    float4 GetPostRotation(int humanBoneId) const;
    float3 GetLimitSign(int humanBoneId) const;
    // The rotation muscle values give in the bone's axes frame (limits and signs, no pre or post
    // rotation).
    float4 GetZYRoll(int humanBoneId, const float3& muscles) const;
    // rotation under parentRotation with the bone's twist removed, post rotation applied.
    float4 GetZYPostQ(int humanBoneId, const float4& parentRotation, const float4& rotation) const;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "Avatar"); }

    static inline TypeRecord s_TypeRecord{};

private:
    // One path table entry as stored; the smallest is a key and an empty string.
    struct PathPair
    {
        uint32_t first = 0;
        core::string second;
        static constexpr size_t kStoredBytesAtLeast = 4 + 4;
        static const char* GetTypeString() { return "pair"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second", kMetaFlagAlignBytes);
        }
    };

    // The axes of a human bone's node, or null when the bone has none.
    const Axes* FindBoneAxes(int humanBoneId) const;
    void NotifyUsers();
    void RepairHumanIndexMap();

    BlobAllocator m_Arena;
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    PathTable m_TOS;
    UserList m_UserList;
};

template <typename TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // No field of its own refers to another object.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        TransferAvatarConstant(transfer, m_Arena, m_Avatar, m_AvatarSize, GetName());
        std::vector<PathPair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [hash, path] : m_TOS)
                pairs.push_back({hash, path});
        const bool stored = TransferStdVector<PathPair::kStoredBytesAtLeast>(transfer, pairs, "m_TOS", "map");
        if constexpr (TransferFunction::IsReading())
        {
            if (RefuseInvalidAvatarConstant(m_Arena, m_Avatar, GetName()))
                RepairHumanIndexMap();
            if (stored)
            {
                m_TOS.clear();
                for (PathPair& pair : pairs)
                    m_TOS.emplace(pair.first, std::move(pair.second));
            }
        }
    }
}


