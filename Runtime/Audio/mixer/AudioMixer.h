#pragma once
// The three classes of an audio mixer asset: the mixer (its group tree, snapshots and exposed
// parameters as one constant, with the links to its group and snapshot objects), and the group
// and snapshot objects, which carry only their identity (a GUID) and their links; the mixer finds
// a group in the constant by GUID and a snapshot by the hash of its name.
//
// The constant and every one of its arrays come from the mixer's own allocator, under the mixer
// object's memory label; a constant read from a file that fails its checks is refused (logged)
// and the mixer has none. The playing graph (the runtime) is built on first use (a source
// playing into a group, a script call, the mixer's frame update) and lives until the runtime or
// the constant is unloaded; a mixer whose runtime cannot be built says "Mixer is not
// initialized" and its sources play through the audio manager's groups. Main thread.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerRuntime.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;

class AudioMixerGroup : public NamedObject
{
public:
    AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // A group made by code gets a new GUID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    PPtr<AudioMixer> m_AudioMixer;
    core::GUID m_GroupID;
    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
};

class AudioMixerSnapshot : public NamedObject
{
public:
    AudioMixerSnapshot(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // A snapshot made by code gets a new GUID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    PPtr<AudioMixer> m_AudioMixer;
    core::GUID m_SnapshotID;
};

class AudioMixer : public NamedObject
{
public:
    AudioMixer(MemoryLabel label, ObjectCreationMode mode);
    ~AudioMixer() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // The mixer's own operations, in slot order.
    virtual void OnSnapshotTransition(AudioMixerSnapshot*) {}
    virtual bool IsRuntimeControllable() const { return true; }
    virtual void EditorHook() {}
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeBuilt() {}
    // Clears every exposed-parameter override of the runtime; nothing without one.
    virtual void ClearAllFloats();
    // A constant from editing data: none in the player.
    virtual AudioMixerConstant* BuildConstant() { return nullptr; }
    // Holds the exposed parameter name at value from the next update on; false (warned) for a
    // name that is not exposed.
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    // Clears the overrides and jumps to the start snapshot.
    virtual void ResetToStartSnapshot();

    // Builds the runtime when there is none; false while audio is disabled or when it cannot be
    // built.
    bool EnsureRuntime();
    // The override when set, else the value of the last update; false (output untouched) for a
    // name that is not exposed or a value never computed.
    bool GetFloat(const char* name, float& value);
    // Advances the snapshot transition by deltaTime and applies what changed.
    void Update(float deltaTime);
    void TransitionToSnapshot(AudioMixerSnapshot& snapshot, float time);
    // Snapshot instance ids with their weights; a snapshot missing from the constant stops the
    // call before any change.
    void TransitionToSnapshots(const InstanceID* snapshots, const float* weights, uint32_t count, float time);
    void UpdateMuteSolo();
    void UpdateBypass();
    // Moves the master group under the output group's channel group ("FX_UseVol" without one).
    void ConnectToOutput();
    // Refuses (logged) an output that would route the mixer into itself.
    void SetOutputGroup(AudioMixerGroup* group);
    bool CreatesCycle(AudioMixerGroup* group) const;
    // Wakes this mixer and each mixer down its output chain.
    void ResumeProcessing();
    // The instance ids of the groups whose path holds pathPart; empty without a runtime.
    void FindMatchingGroups(const char* pathPart, dynamic_array<InstanceID>& out);
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }

    // The constant's index of snapshot (by its name's hash); 0, logged, when it is not there.
    int GetSnapshotIndex(const AudioMixerSnapshot& snapshot);
    // The first of "m_Snapshots" named exactly name; null when none.
    PPtr<AudioMixerSnapshot> FindSnapshot(const char* name) const;
    // The instance ids of the group objects whose GUID is in guids, in pre-order of the group
    // object tree from group (children in "m_Children" order); out is appended to.
    void CollectGroupsByGUID(AudioMixerGroup* group, const dynamic_array<core::GUID>& guids,
                             dynamic_array<InstanceID>& out) const;
    // The channel group of the group with that GUID in the runtime (built first), "MuteGroup"
    // for a silenced group; null while audio is disabled, without a runtime or for a GUID that is
    // not one of the mixer's groups.
    FMOD::ChannelGroup* GetGroupChannelGroup(const core::GUID& groupGUID);

    // Destroys the runtime and frees the constant, then does the same for every mixer routed
    // into this one (through the audio manager).
    void UnloadRuntime();
    // Destroys the runtime only; the next use builds a new one from the kept constant.
    void DestroyRuntime();

    const AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    RuntimeAllocator& GetConstantAllocator() { return m_ConstantAllocator; }
    // The constant's arrays find each other through 32-bit offsets, so they come from the one
    // reserved range of the memory manager (the "Animation" label's, as loaded animation blobs
    // do): separate heap blocks can lie further apart than an offset reaches.
    static constexpr MemoryLabel kConstantLabel = kMemAnimation;
    // Takes constant (made from this mixer's allocator), freeing the one it held.
    void SetConstant(AudioMixerConstant* constant);
    AudioListNode& GetMixerNode() { return m_Node; }

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;

private:
    template <typename TransferFunction>
    void TransferConstant(TransferFunction& transfer);
    AudioMixerConstant* NewEmptyConstant();

    AudioMixerConstant* m_MixerConstant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    LabelAllocator m_ConstantAllocator;
    AudioListNode m_Node;
    bool m_Unloading = false;
};
