#pragma once
// The avatar asset as far as the animation bindings need it: a named object owning, in an arena,
// the avatar constant (skeleton, poses, node name ids, the optional human) and the table from
// path hash to path text. Stored as "m_Name", "m_AvatarSize", "m_Avatar", "m_TOS"; a read
// refuses a constant whose indices leave their tables. The animator's own avatar (users,
// queries, muscle settings) builds on this. Main thread.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>
#include <map>

class Avatar : public NamedObject
{
public:
    static constexpr int32_t kClassID = 90;
    // The arena's chunk size when no recorded size tells it.
    static constexpr size_t kArenaChunkSize = 4096;

    Avatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Arena(kArenaChunkSize) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    using PathTable = std::map<uint32_t, core::string>;

    const AvatarConstant* GetConstant() const { return m_Avatar; }
    uint32_t GetConstantSize() const { return m_AvatarSize; }
    const PathTable& GetPathTable() const { return m_TOS; }
    bool IsValid() const { return m_Avatar != nullptr; }
    bool IsHuman() const { return m_Avatar != nullptr && IsHumanoid(*m_Avatar); }

    // Replaces the constant by a compact copy of constant (which must live in another arena) in
    // the avatar's arena, its size becoming the recorded size, and the path table by paths.
    void InstallConstant(const AvatarConstant& constant, const PathTable& paths);

    static TypeRecord s_TypeRecord;

private:
    BlobAllocator m_Arena;
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    PathTable m_TOS;
};

void RegisterAvatarClass();
