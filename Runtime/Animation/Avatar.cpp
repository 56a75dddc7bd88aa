/*
 * Serializes an avatar and replaces its constant at run time. Transfer handles the base fields,
 * then the constant, then the path table by way of a vector of pairs. InstallConstant instead
 * copies a constant built elsewhere into the same arena, so by either route the avatar owns what
 * it points to.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/Animation/Blobs/BlobCompaction.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <type_traits>
#include <vector>

TypeRecord Avatar::s_TypeRecord;

namespace
{
// One path table entry as stored.
struct PathPair
{
    uint32_t first = 0;
    core::string second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second", kMetaFlagAlignBytes);
    }
};
// A key and an empty string.
constexpr size_t kMinPathPairBytes = 4 + 4;
} // namespace

template <typename TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        TransferAvatarConstant(transfer, m_Arena, m_Avatar, m_AvatarSize, GetName());
        std::vector<PathPair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [hash, path] : m_TOS)
                pairs.push_back({hash, path});
        // The result tells whether the data held the field; without it a read keeps the current
        // path table.
        const bool stored = TransferStdVector<kMinPathPairBytes>(transfer, pairs, "m_TOS", "map");
        if constexpr (TransferFunction::IsReading())
        {
            RefuseInvalidAvatarConstant(m_Arena, m_Avatar, GetName());
            if (stored)
            {
                // A key stored twice keeps its first text.
                m_TOS.clear();
                for (PathPair& pair : pairs)
                    m_TOS.emplace(pair.first, std::move(pair.second));
            }
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Avatar, "Avatar")

void Avatar::InstallConstant(const AvatarConstant& constant, const PathTable& paths)
{
    // Releasing first ends the life of the old constant, so pointers obtained earlier from
    // GetConstant must not be used after this call.
    m_Arena.Release();
    size_t size = 0;
    m_Avatar = CopyBlob(constant, m_Arena, size);
    m_AvatarSize = m_Avatar != nullptr ? static_cast<uint32_t>(size) : 0;
    // A caller may pass this avatar's own path table, which then needs no copy.
    if (&paths != &m_TOS)
        m_TOS = paths;
}

void RegisterAvatarClass()
{
    RegisterClassOfType<Avatar>(&NamedObject::s_TypeRecord, "", Avatar::kClassID, false, 0, "Avatar");
}
