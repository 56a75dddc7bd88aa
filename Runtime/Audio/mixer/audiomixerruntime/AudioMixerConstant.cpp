/*
 * Answers lookups inside a mixer constant, vets one that came from outside and frees one at the
 * end of its life. Searches are linear scans that give the index of the first match or -1, and
 * that index also fits the partner array sharing the same count. Names are found by walking packed
 * text, which relies on the closing NUL that the check demands, so the check belongs before any
 * name is used. The path search combines the parent links, the names and the GUIDs. Nothing here
 * keeps state outside the constant.
 */
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerConstant.h"

#include "Runtime/Core/Math/CRC32.h"

#include <cstring>

namespace
{
// Duplicate hashes resolve to the lowest index. A null array gives -1 whatever count says.
int FindHash(const OffsetPtr<uint32_t>& hashes, uint32_t count, uint32_t hash)
{
    const uint32_t* values = hashes.Get();
    if (values == nullptr)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] == hash)
            return int(i);
    return -1;
}

// Name index of a buffer of NUL-ended names, walked within its size.
const char* NameAt(const OffsetPtr<char>& buffer, uint32_t size, uint32_t index)
{
    // Takes time proportional to the text before the name. With "Master\0Music\0" (size 13), index
    // 1 stops at the NUL at 6, steps to 7 and returns "Music"; index 2 ends at 13, which is no
    // longer below size, and gives "".
    const char* names = buffer.Get();
    if (names == nullptr)
        return "";
    uint32_t position = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped)
    {
        while (position < size && names[position] != '\0')
            ++position;
        if (position >= size)
            return "";
        ++position;
    }
    // A checked buffer ends with a NUL, so the name found is ended inside it.
    return position < size ? names + position : "";
}

// An empty or null buffer passes because NameAt answers "" for it without needing a terminator.
bool NamesEnded(const OffsetPtr<char>& buffer, uint32_t size)
{
    return size == 0 || buffer.IsNull() || buffer.Get()[size - 1] == '\0';
}

// The address is read from the link before the link is cleared; once null, a second call on the
// same array does nothing.
template <typename T>
void FreeArray(OffsetPtr<T>& array, RuntimeAllocator& allocator)
{
    if (!array.IsNull())
        allocator.Deallocate(array.Get());
    array.Set(nullptr);
}
} // namespace

int AudioMixerConstant::FindSnapshot(const char* name) const
{
    // Only hashes are compared, so two names with the same CRC-32 cannot be told apart and the
    // earlier snapshot wins.
    const uint32_t hash = ComputeCRC32OfString(name);
    const SnapshotConstant* list = snapshots.Get();
    if (list == nullptr)
        return -1;
    for (uint32_t i = 0; i < snapshotCount; ++i)
        if (list[i].nameHash == hash)
            return int(i);
    return -1;
}

int AudioMixerConstant::FindExposedParameter(const char* name) const
{
    if (numExposedParameters == 0)
        return -1;
    // The result is a position in the exposed parameter arrays, not a parameter slot;
    // exposedParameterIndices has its entry at the same position.
    return FindHash(exposedParameterNames, numExposedParameters, ComputeCRC32OfString(name));
}

int AudioMixerConstant::FindGroup(const core::GUID& guid) const
{
    const core::GUID* list = groupGUIDs.Get();
    if (list == nullptr)
        return -1;
    for (uint32_t i = 0; i < groupCount; ++i)
        if (list[i] == guid)
            return int(i);
    return -1;
}

void AudioMixerConstant::FindGroupsByPath(const char* pathPart, dynamic_array<core::GUID>& out) const
{
    // Cleared before the early return, so a constant without groups leaves no stale results in
    // out.
    out.clear();
    const GroupConstant* list = groups.Get();
    const core::GUID* guids = groupGUIDs.Get();
    if (list == nullptr || guids == nullptr)
        return;
    // Depth first without recursion (a file decides the depth): each entry is a group and the
    // length of its parent's path in the shared path text.
    struct Visit
    {
        uint32_t group;
        size_t parentPathLength;
    };
    dynamic_array<Visit> pending(kMemTempAlloc);
    core::string path;
    // Scans all groups at each visit, so the whole walk is quadratic in the group count. A group
    // naming itself as parent is not pushed again.
    const auto pushChildren = [&](int32_t parent, size_t pathLength)
    {
        // Reversed, so that the children come off the stack in array order.
        for (uint32_t i = groupCount; i-- > 0;)
            if (list[i].parentConstantIndex == parent && int32_t(i) != parent)
                pending.push_back(Visit{i, pathLength});
    };
    // Parent -1 selects the roots, and there may be several; their paths start from empty text.
    pushChildren(-1, 0);
    // A group has one parent, so the walk meets each group at most once; the bound only guards
    // against a constant that was never checked.
    for (uint32_t steps = 0; !pending.empty() && steps < groupCount; ++steps)
    {
        const Visit visit = pending.back();
        pending.pop_back();
        // Cuts the shared text back to the parent before adding this group. After "/Master/Music",
        // its sibling "SFX" has parentPathLength 7, so the text becomes "/Master" and then
        // "/Master/SFX".
        path.resize(visit.parentPathLength);
        path += "/";
        path += GetGroupName(visit.group);
        // The match is case sensitive, may span slashes, and an empty pathPart matches every
        // visited group. Descendants of a match also match, since their path contains its path:
        // "Music" finds both "/Master/Music" and "/Master/Music/Drums".
        if (std::strstr(path.c_str(), pathPart) != nullptr)
            out.push_back(guids[visit.group]);
        pushChildren(int32_t(visit.group), path.size());
    }
}

const char* AudioMixerConstant::GetGroupName(uint32_t index) const
{
    return NameAt(groupNameBuffer, groupNameBufferSize, index);
}

const char* AudioMixerConstant::GetSnapshotName(uint32_t index) const
{
    return NameAt(snapshotNameBuffer, snapshotNameBufferSize, index);
}

const char* AudioMixerConstant::GetPluginEffectName(uint32_t index) const
{
    return NameAt(pluginEffectNameBuffer, pluginEffectNameBufferSize, index);
}

// Stops at the first problem and returns a literal the caller must not free. Null arrays are
// skipped.
const char* CheckAudioMixerConstant(const AudioMixerConstant& constant)
{
    if (const GroupConstant* groups = constant.groups.Get())
        for (uint32_t i = 0; i < constant.groupCount; ++i)
        {
            // With 3 groups, group 1 may have parent -1, 0 or 2; 1 would be itself and 3 is past
            // the end.
            const int32_t parent = groups[i].parentConstantIndex;
            if (parent < -1 || parent >= int32_t(constant.groupCount) || parent == int32_t(i))
                return "a group's parent index is outside the groups";
        }
    // kMixerNoIndex is a legitimate "no link" here, while the group index below gets no such
    // exception: an effect must belong to a group.
    const auto effectLink = [&](uint32_t index) { return index == kMixerNoIndex || index < constant.effectCount; };
    if (const EffectConstant* effects = constant.effects.Get())
        for (uint32_t i = 0; i < constant.effectCount; ++i)
        {
            if (effects[i].groupConstantIndex >= constant.groupCount)
                return "an effect's group index is outside the groups";
            if (!effectLink(effects[i].sendTargetEffectIndex) || !effectLink(effects[i].prevEffectIndex))
                return "an effect's send target or previous effect is outside the effects";
        }
    // Every snapshot stores a value for each parameter slot: as many as the first.
    if (const SnapshotConstant* snapshots = constant.snapshots.Get())
        for (uint32_t i = 1; i < constant.snapshotCount; ++i)
            if (snapshots[i].values.count != snapshots[0].values.count)
                return "a snapshot's value count differs from the first snapshot's";
    if (!NamesEnded(constant.groupNameBuffer, constant.groupNameBufferSize) ||
        !NamesEnded(constant.snapshotNameBuffer, constant.snapshotNameBufferSize) ||
        !NamesEnded(constant.pluginEffectNameBuffer, constant.pluginEffectNameBufferSize))
        return "a name buffer does not end with a NUL";
    return nullptr;
}

// Inner arrays go before the array of records that holds their links, because freeing the records
// first would lose the only way to reach them.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeArray(constant->groups, allocator);
    if (EffectConstant* effects = constant->effects.Get())
        for (uint32_t i = 0; i < constant->effectCount; ++i)
            FreeArray(effects[i].parameterIndices.data, allocator);
    FreeArray(constant->effects, allocator);
    FreeArray(constant->effectGUIDs, allocator);
    FreeArray(constant->groupGUIDs, allocator);
    // The same order as for the effects: each snapshot's values and transition arrays are released
    // while the snapshot records can still be read.
    if (SnapshotConstant* snapshots = constant->snapshots.Get())
        for (uint32_t i = 0; i < constant->snapshotCount; ++i)
        {
            FreeArray(snapshots[i].values.data, allocator);
            FreeArray(snapshots[i].transitionTypes, allocator);
            FreeArray(snapshots[i].transitionIndices, allocator);
        }
    FreeArray(constant->snapshots, allocator);
    FreeArray(constant->groupNameBuffer, allocator);
    FreeArray(constant->pluginEffectNameBuffer, allocator);
    FreeArray(constant->exposedParameterNames, allocator);
    FreeArray(constant->exposedParameterIndices, allocator);
    FreeArray(constant->snapshotNameBuffer, allocator);
    FreeArray(constant->snapshotGUIDs, allocator);
    // The record's memory belongs to allocator, so it is destroyed and released in two steps
    // rather than with delete, and last, since all the links above live in it.
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}
