#pragma once
// The avatar asset, as far as the animation bindings and the data-folder builder need it until
// the animator's own avatar lands ("OnDidModifyAvatar", the queries, the muscle settings; the user
// list and the root-motion, scale and feet queries the Animator reads are the least of them): a
// named object owning, in an arena, the avatar constant (skeleton, poses, node name
// ids, the optional human) and the table from path hash to path text. Stored as "m_Name",
// "m_AvatarSize", "m_Avatar", "m_TOS"; a read refuses a constant whose indices leave their
// tables, and a path hash stored twice keeps its first text. Main thread.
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
    static constexpr int32_t kClassID = 90;
    // The arena's chunk size when no recorded size tells it.
    static constexpr size_t kArenaChunkSize = 4096;

    Avatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Arena(kArenaChunkSize) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    using PathTable = std::map<uint32_t, core::string>;

    const AvatarConstant* GetConstant() const { return m_Avatar; }
    uint32_t GetConstantSize() const { return m_AvatarSize; }
    const PathTable& GetPathTable() const { return m_TOS; }
    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const { return m_Avatar != nullptr && IsHumanoid(*m_Avatar); }
    // The animators that play the avatar (each a single link).
    UserList& GetUserList() { return m_UserList; }
    bool HasRootMotion() const { return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1; }
    float GetHumanScale() const { return 1.0f; }
    float GetLeftFeetBottomHeight() const { return 0.0f; }
    float GetRightFeetBottomHeight() const { return 0.0f; }

    // Replaces the constant by a compact copy of constant (which must live in another arena) in
    // the avatar's arena, its size becoming the recorded size, and the path table by paths.
    void InstallConstant(const AvatarConstant& constant, const PathTable& paths)
    {
        m_Arena.Release();
        size_t size = 0;
        m_Avatar = CopyBlob(constant, m_Arena, size);
        m_AvatarSize = m_Avatar != nullptr ? static_cast<uint32_t>(size) : 0;
        if (&paths != &m_TOS)
            m_TOS = paths;
    }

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

    BlobAllocator m_Arena;
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    PathTable m_TOS;
    UserList m_UserList{this};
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
            RefuseInvalidAvatarConstant(m_Arena, m_Avatar, GetName());
            if (stored)
            {
                m_TOS.clear();
                for (PathPair& pair : pairs)
                    m_TOS.emplace(pair.first, std::move(pair.second));
            }
        }
    }
}

inline void RegisterAvatarClass()
{
    RegisterClassOfType<Avatar>(&NamedObject::s_TypeRecord, "", Avatar::kClassID, false, 0, "Avatar");
}
