/*
 * Turns a short description of a mixer into the linked constant that the runtime reads, with all
 * its memory taken from one allocator. MakeConstant walks the description in turn: groups,
 * effects, snapshots, plug-in names, then exposed parameters. Each array is made by Block, and
 * each list of names is packed into one buffer by Names. References between groups, effects and
 * slots are indices copied as given, with no check here.
 */
#pragma once
// Mixer constants written by hand, the way a load leaves them, for the runtime's tests and
// benchmarks: group i takes the volume slot 2i and the pitch slot 2i + 1.
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerConstant.h"
#include "Runtime/Core/Math/CRC32.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace mixertests
{
struct SpecGroup
{
    const char* name;
    int32_t parent;
    bool mute = false;
    bool solo = false;
};
struct SpecEffect
{
    int32_t type;
    uint32_t group;
    // These three default to kMixerNoIndex, so a type and a group are enough to describe an effect
    // that uses none of them.
    uint32_t wetSlot = kMixerNoIndex;
    uint32_t sendTarget = kMixerNoIndex;
    uint32_t previous = kMixerNoIndex;
};
struct SpecSnapshot
{
    const char* name;
    // One value per slot: with two groups, slots 0 and 1 belong to the first and 2 and 3 to the
    // second. The length is not compared with the number of groups.
    std::vector<float> values;
    std::vector<std::pair<uint32_t, uint32_t>> transitions; // (law, slot)
};
struct MixerSpec
{
    std::vector<SpecGroup> groups; // group i: volume in slot 2i, pitch in 2i + 1
    std::vector<SpecEffect> effects;
    std::vector<SpecSnapshot> snapshots;
    std::vector<std::pair<const char*, uint32_t>> exposed;
    std::vector<const char*> plugins;
    uint32_t sideChains = 0;
};

// Allocates count items, constructs each one in the raw memory and points the offset pointer at
// the first. T() leaves plain numbers at zero, so an entry that is not filled in later still has a
// defined value.
template <typename T>
inline T* Block(RuntimeAllocator& allocator, OffsetPtr<T>& pointer, size_t count)
{
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * count, 16));
    for (size_t i = 0; i < count; ++i)
        new (items + i) T();
    pointer.Set(items);
    return items;
}

// Packs the names back to back, each with its own terminator: "A" and "BC" give the five
// characters A, 0, B, C, 0. An empty list gives size 0 and leaves the buffer pointer untouched.
inline void Names(RuntimeAllocator& allocator, uint32_t& size, OffsetPtr<char>& buffer, const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += name + '\0';
    size = uint32_t(joined.size());
    if (size > 0)
        std::memcpy(Block(allocator, buffer, size), joined.data(), size);
}

// Names and values are copied, so spec may go away after the call, while the result lives only as
// long as the allocator's memory.
inline AudioMixerConstant* MakeConstant(RuntimeAllocator& allocator, const MixerSpec& spec)
{
    AudioMixerConstant* c = NewBlobRoot<AudioMixerConstant>(allocator);
    c->groupCount = uint32_t(spec.groups.size());
    GroupConstant* groups = Block(allocator, c->groups, spec.groups.size());
    core::GUID* guids = Block(allocator, c->groupGUIDs, spec.groups.size());
    std::vector<std::string> groupNames;
    for (size_t i = 0; i < spec.groups.size(); ++i)
    {
        groups[i].parentConstantIndex = spec.groups[i].parent;
        groups[i].volumeIndex = uint32_t(2 * i);
        groups[i].pitchIndex = uint32_t(2 * i + 1);
        groups[i].mute = spec.groups[i].mute;
        groups[i].solo = spec.groups[i].solo;
        // Made here and not taken from spec, so a test has to read a group's GUID back from the
        // constant.
        guids[i] = core::GUID::Create();
        groupNames.push_back(spec.groups[i].name);
    }
    Names(allocator, c->groupNameBufferSize, c->groupNameBuffer, groupNames);
    c->effectCount = uint32_t(spec.effects.size());
    if (!spec.effects.empty())
    {
        EffectConstant* effects = Block(allocator, c->effects, spec.effects.size());
        Block(allocator, c->effectGUIDs, spec.effects.size());
        for (size_t e = 0; e < spec.effects.size(); ++e)
        {
            effects[e].type = spec.effects[e].type;
            effects[e].groupConstantIndex = spec.effects[e].group;
            effects[e].wetMixLevelIndex = spec.effects[e].wetSlot;
            effects[e].sendTargetEffectIndex = spec.effects[e].sendTarget;
            effects[e].prevEffectIndex = spec.effects[e].previous;
        }
    }
    c->numSideChainBuffers = spec.sideChains;
    c->snapshotCount = uint32_t(spec.snapshots.size());
    std::vector<std::string> snapshotNames;
    if (!spec.snapshots.empty())
    {
        SnapshotConstant* snapshots = Block(allocator, c->snapshots, spec.snapshots.size());
        Block(allocator, c->snapshotGUIDs, spec.snapshots.size());
        for (size_t s = 0; s < spec.snapshots.size(); ++s)
        {
            const SpecSnapshot& described = spec.snapshots[s];
            // The hash here and the text pushed to snapshotNames below share the index s, so both
            // must keep the order of spec.
            snapshots[s].nameHash = ComputeCRC32OfString(described.name);
            snapshots[s].values.count = uint32_t(described.values.size());
            std::memcpy(Block(allocator, snapshots[s].values.data, described.values.size()), described.values.data(),
                        sizeof(float) * described.values.size());
            snapshots[s].transitionCount = uint32_t(described.transitions.size());
            if (!described.transitions.empty())
            {
                // The (law, slot) pairs are split into two parallel arrays: entry k of each
                // belongs to transition k.
                uint32_t* laws = Block(allocator, snapshots[s].transitionTypes, described.transitions.size());
                uint32_t* slots = Block(allocator, snapshots[s].transitionIndices, described.transitions.size());
                for (size_t k = 0; k < described.transitions.size(); ++k)
                {
                    laws[k] = described.transitions[k].first;
                    slots[k] = described.transitions[k].second;
                }
            }
            snapshotNames.push_back(described.name);
        }
    }
    Names(allocator, c->snapshotNameBufferSize, c->snapshotNameBuffer, snapshotNames);
    std::vector<std::string> plugins(spec.plugins.begin(), spec.plugins.end());
    Names(allocator, c->pluginEffectNameBufferSize, c->pluginEffectNameBuffer, plugins);
    c->numExposedParameters = uint32_t(spec.exposed.size());
    if (!spec.exposed.empty())
    {
        uint32_t* names = Block(allocator, c->exposedParameterNames, spec.exposed.size());
        uint32_t* slots = Block(allocator, c->exposedParameterIndices, spec.exposed.size());
        for (size_t j = 0; j < spec.exposed.size(); ++j)
        {
            names[j] = ComputeCRC32OfString(spec.exposed[j].first);
            slots[j] = spec.exposed[j].second;
        }
    }
    return c;
}

} // namespace mixertests
