#pragma once
// The mixer's constant: everything the player needs to build and run a mixer, as counted arrays
// addressed through OffsetPtrs (a count, then the distance to the first element; count 0 goes
// with a null pointer). Parallel arrays share one count. Every array is a block of its own from
// the owning mixer's allocator and is freed through it by DestroyAudioMixerConstant.
//
// The constant is outside data: a read checks every count against the bytes left before it
// allocates (the blob transfers), and CheckAudioMixerConstant refuses a constant whose parallel
// arrays disagree, whose links point outside their arrays, whose snapshots differ in their value
// counts or whose name buffers are not ended,
// so the runtime never meets one. Lookups never read past an array. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Serialization/BlobTransfer.h"

#include <cstdint>

inline constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

// Effect types of EffectConstant::type below 0 that the mixer implements itself.
enum MixerEffectType : int32_t
{
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectSend = -3,
    kMixerEffectReceive = -4,
    kMixerEffectDuckVolume = -5,
    kMixerEffectFirstPlugin = 1000, // 1000 + n: the n-th name of the plug-in name buffer
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1; // -1: the root
    uint32_t volumeIndex = 0;         // parameter slots
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 16;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex; // a Send's send level
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    BlobArray<uint32_t> parameterIndices; // parameter j's slot

    static const char* GetTypeString() { return "EffectConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 28;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;                 // CRC-32 of the snapshot's name
    BlobArray<float> values;               // one per parameter slot
    uint32_t transitionCount = 0;          // shared by the two arrays below
    OffsetPtr<uint32_t> transitionTypes;   // the law slot transitionIndices[k] moves with
    OffsetPtr<uint32_t> transitionIndices;
    uint32_t defaultTransitionType = 0;    // every other slot; not stored (0: linear)

    static const char* GetTypeString() { return "SnapshotConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 16;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups; // index 0 is the master group
    OffsetPtr<core::GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects; // within a group, in processing order
    OffsetPtr<core::GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<core::GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer; // NUL-ended names, in group order
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames; // CRC-32 of each name
    OffsetPtr<uint32_t> exposedParameterIndices;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Index of the first snapshot / exposed parameter whose hash is the CRC-32 of name, else -1.
    int FindSnapshot(const char* name) const;
    int FindExposedParameter(const char* name) const;
    // Index of the first group with that GUID, else -1.
    int FindGroup(const core::GUID& guid) const;
    // The GUIDs of the groups whose path ("/Master/Music") holds pathPart, depth first from the
    // roots, children in array order; out is cleared first.
    void FindGroupsByPath(const char* pathPart, dynamic_array<core::GUID>& out) const;
    // Name i of a name buffer; "" when the buffer holds fewer names.
    const char* GetGroupName(uint32_t index) const;
    const char* GetSnapshotName(uint32_t index) const;
    const char* GetPluginEffectName(uint32_t index) const;
};

// Why a constant read from outside cannot be used (parallel arrays of different lengths, a
// parent, group, send target or previous effect outside its array, snapshots of different value
// counts, a name buffer not ended by a NUL), else null.
const char* CheckAudioMixerConstant(const AudioMixerConstant& constant);

// Frees every array of the constant, then the record, through allocator; null arrays are skipped.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator);

// ---- Transfers

namespace mixer_constant_detail
{
// Two arrays sharing count: a read keeps the first array's count and notes a second one that
// differs (the constant is then refused); a write stores the count before each.
template <typename TransferFunction, typename A, typename B>
void TransferParallelArrays(TransferFunction& transfer, uint32_t& count, OffsetPtr<A>& first, const char* firstName,
                            OffsetPtr<B>& second, const char* secondName)
{
    if constexpr (TransferFunction::IsReading())
    {
        TransferBlobArray(transfer, count, first, firstName);
        uint32_t secondCount = 0;
        TransferBlobArray(transfer, secondCount, second, secondName);
        if (secondCount != count)
            if (RuntimeAllocator* allocator = transfer.GetAllocator())
                allocator->Fail("a parallel array's count differs from its partner's", secondName);
    }
    else
    {
        TransferBlobArray(transfer, count, first, firstName);
        TransferBlobArray(transfer, count, second, secondName);
    }
}
} // namespace mixer_constant_detail

template <typename TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    TransferBlob(transfer, parentConstantIndex, "parentConstantIndex");
    TransferBlob(transfer, volumeIndex, "volumeIndex");
    TransferBlob(transfer, pitchIndex, "pitchIndex");
    TransferBlob(transfer, mute, "mute");
    TransferBlob(transfer, solo, "solo");
    TransferBlob(transfer, bypassEffects, "bypassEffects");
    transfer.Align();
}

template <typename TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    TransferBlob(transfer, type, "type");
    TransferBlob(transfer, groupConstantIndex, "groupConstantIndex");
    TransferBlob(transfer, sendTargetEffectIndex, "sendTargetEffectIndex");
    TransferBlob(transfer, wetMixLevelIndex, "wetMixLevelIndex");
    TransferBlob(transfer, prevEffectIndex, "prevEffectIndex");
    TransferBlob(transfer, bypass, "bypass");
    transfer.Align();
    TransferBlob(transfer, parameterIndices, "parameterIndices");
}

template <typename TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    TransferBlob(transfer, nameHash, "nameHash");
    TransferBlob(transfer, values, "values");
    mixer_constant_detail::TransferParallelArrays(transfer, transitionCount, transitionTypes, "transitionTypes",
                                                  transitionIndices, "transitionIndices");
}

template <typename TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    using mixer_constant_detail::TransferParallelArrays;
    TransferParallelArrays(transfer, groupCount, groups, "groups", groupGUIDs, "groupGUIDs");
    TransferParallelArrays(transfer, effectCount, effects, "effects", effectGUIDs, "effectGUIDs");
    TransferBlob(transfer, numSideChainBuffers, "numSideChainBuffers");
    TransferParallelArrays(transfer, snapshotCount, snapshots, "snapshots", snapshotGUIDs, "snapshotGUIDs");
    TransferBlobArray(transfer, groupNameBufferSize, groupNameBuffer, "groupNameBuffer");
    transfer.Align();
    TransferBlobArray(transfer, snapshotNameBufferSize, snapshotNameBuffer, "snapshotNameBuffer");
    transfer.Align();
    TransferBlobArray(transfer, pluginEffectNameBufferSize, pluginEffectNameBuffer, "pluginEffectNameBuffer");
    transfer.Align();
    TransferParallelArrays(transfer, numExposedParameters, exposedParameterNames, "exposedParameterNames",
                           exposedParameterIndices, "exposedParameterIndices");
}
