/*
 * Turns a serialized mixer constant into a live DSP graph and steers it. Transfer loads or writes
 * the constant; EnsureRuntime builds the runtime from it on the first call that needs one, and
 * Update, reached through the mixer's list node, advances it. The runtime reads the constant for
 * as long as it lives, so it is destroyed first, and a runtime implies a constant. Mixers may
 * output into groups of other mixers, and since those links come from files, walks along them
 * guard against loops.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

TypeRecord AudioMixer::s_TypeRecord{};
TypeRecord AudioMixerGroup::s_TypeRecord{};
TypeRecord AudioMixerSnapshot::s_TypeRecord{};

namespace
{
void LogMixerError(const core::string& message, const Object& context)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, context.GetInstanceID(), 0, 0);
}


// The audio manager when it plays audio, else null.
AudioManager* PlayingAudioManager()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->m_DisableAudio && manager->GetFMODSystem() != nullptr ? manager : nullptr;
}

// Called through the list node, whose owner the constructor sets to the mixer. Mode 0 follows
// scaled game time, so it stands still when that does; other modes use the unscaled delta. Without
// a time manager the step is 0.
void MixerFrameUpdate(void* owner)
{
    auto* mixer = static_cast<AudioMixer*>(owner);
    const TimeManager* time = GetTimeManager();
    float delta = 0.0f;
    if (time != nullptr)
        delta = mixer->m_UpdateMode == 0 ? time->GetDeltaTime() : float(time->GetUnscaledDeltaTime());
    mixer->Update(delta);
}
} // namespace

// ---- Group and snapshot objects

AudioMixerGroup::AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Children(kMemDynamicArray)
{
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // A group created from code gets a fresh id; one read from a file keeps its stored id, by
    // which the group is found in the constant.
    if ((mode & kDidLoadFromCode) != 0)
        m_GroupID = core::GUID::Create();
}

template <typename TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioMixerGroup, "AudioMixerGroup")

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    if ((mode & kDidLoadFromCode) != 0)
        m_SnapshotID = core::GUID::Create();
}

template <typename TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioMixerSnapshot, "AudioMixerSnapshot")

// ---- The mixer

AudioMixer::AudioMixer(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Snapshots(kMemDynamicArray), m_ConstantAllocator(kConstantLabel)
{
    // The node is a member, so it lives as long as the mixer and must leave the manager's list
    // before the mixer goes.
    m_Node.owner = this;
    m_Node.update = &MixerFrameUpdate;
}

AudioMixer::~AudioMixer()
{
    // A mixer destroyed without its clean-up (never awoken) still owns its constant.
    DestroyRuntime();
    DestroyAudioMixerConstant(m_MixerConstant, m_ConstantAllocator);
    m_MixerConstant = nullptr;
    m_Node.Unlink();
}

void AudioMixer::CleanupOnMainThread()
{
    UnloadRuntime();
    if (m_Node.IsInList())
        if (AudioManager* manager = GetAudioManager())
            manager->RemoveAudioMixer(m_Node);
    m_Node.Unlink();
    NamedObject::CleanupOnMainThread();
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // The newest member: the manager advances its mixers from the oldest on.
    if (AudioManager* manager = GetAudioManager())
        manager->AddAudioMixer(m_Node);
}

void AudioMixer::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::Reset()
{
    NamedObject::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

AudioMixerConstant* AudioMixer::NewEmptyConstant()
{
    return NewBlobRoot<AudioMixerConstant>(m_ConstantAllocator);
}

// Takes ownership of constant, which must come from m_ConstantAllocator, since that allocator
// later frees it. The same pointer again is ignored; otherwise it would be freed and then kept.
void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    if (constant == m_MixerConstant)
        return;
    // The runtime reads the constant it was built from.
    DestroyRuntime();
    DestroyAudioMixerConstant(m_MixerConstant, m_ConstantAllocator);
    m_MixerConstant = constant;
}

template <typename TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // the constant holds no object references
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        // A type tree needs the layout and no data, so a default constant on the stack serves and
        // the mixer's own is left alone.
        AudioMixerConstant layout;
        transfer.Transfer(layout, "m_MixerConstant", kMetaFlagAlignBytes);
    }
    else
    {
        // Arrays read into the constant have to come from the allocator that later frees them. The
        // transfer's earlier allocator is put back at the end, so that later fields do not land in
        // this one.
        RuntimeAllocator* previous = transfer.GetAllocator();
        transfer.SetAllocator(&m_ConstantAllocator);
        if constexpr (TransferFunction::IsReading())
        {
            // A second read replaces the constant instead of writing over its arrays.
            SetConstant(NewEmptyConstant());
            // The allocator records failures while the arrays are read, so the record is cleared
            // first: a leftover one would condemn this constant. It is cleared again at the end
            // for the next user.
            m_ConstantAllocator.ClearFailure();
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant", kMetaFlagAlignBytes);
            const char* reason = m_ConstantAllocator.GetFailure();
            const char* field = m_ConstantAllocator.GetFailedField();
            // The content check runs if the allocator reported nothing, so it does not walk arrays
            // that failed to allocate.
            if (reason == nullptr)
                reason = CheckAudioMixerConstant(*m_MixerConstant);
            if (reason != nullptr)
            {
                LogMixerError(Format("The audio mixer constant of '%s' is damaged (%s%s%s) and was not loaded.", GetName(),
                                     reason, field != nullptr ? " at " : "", field != nullptr ? field : ""),
                              *this);
                // Dropping it leaves m_MixerConstant null, so EnsureRuntime turns to BuildConstant
                // instead of building a graph from damaged data.
                SetConstant(nullptr);
            }
            m_ConstantAllocator.ClearFailure();
        }
        else
        {
            if (m_MixerConstant == nullptr)
                m_MixerConstant = BuildConstant();
            if (m_MixerConstant == nullptr)
            {
                LogMixerError(
                    Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()),
                    *this);
                // An empty constant keeps the written field layout complete even when no data
                // could be built.
                m_MixerConstant = NewEmptyConstant();
            }
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant", kMetaFlagAlignBytes);
        }
        transfer.SetAllocator(previous);
    }
}

template <typename TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    // One function serves reading, writing and type trees, so the order and alignment of these
    // calls define the stored layout. Changing them changes how existing data is read.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend", kMetaFlagAlignBytes);
    transfer.Transfer(m_UpdateMode, "m_UpdateMode", kMetaFlagAlignBytes);
    TransferConstant(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioMixer, "AudioMixer")

int AudioMixer::GetStartSnapshotIndex()
{
    AudioMixerSnapshot* start = m_StartSnapshot;
    return start != nullptr ? GetSnapshotIndex(*start) : 0;
}

// Looks the snapshot up by name in the constant, building that if needed. A missing constant or
// unknown name gives index 0, so a caller cannot tell failure from the first snapshot;
// TransitionToSnapshots calls the constant's FindSnapshot itself to see the -1.
int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot& snapshot)
{
    if (m_MixerConstant == nullptr)
        m_MixerConstant = BuildConstant();
    if (m_MixerConstant == nullptr)
        return 0;
    const int index = m_MixerConstant->FindSnapshot(snapshot.GetName());
    if (index == -1)
    {
        LogMixerError(Format("Snapshot name does not exist: %s", snapshot.GetName()), *this);
        return 0;
    }
    return index;
}

PPtr<AudioMixerSnapshot> AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& pointer : m_Snapshots)
    {
        AudioMixerSnapshot* snapshot = pointer;
        if (snapshot != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return pointer;
    }
    return PPtr<AudioMixerSnapshot>();
}

void AudioMixer::CollectGroupsByGUID(AudioMixerGroup* group, const dynamic_array<core::GUID>& guids,
                                     dynamic_array<InstanceID>& out) const
{
    // Pre-order without recursion, and each group object once: the children lists come from a
    // file and may loop.
    dynamic_array<AudioMixerGroup*> pending(kMemTempAlloc);
    dynamic_array<InstanceID> visited(kMemTempAlloc);
    if (group != nullptr)
        pending.push_back(group);
    while (!pending.empty())
    {
        AudioMixerGroup* current = pending.back();
        pending.pop_back();
        bool seen = false;
        for (InstanceID id : visited)
            seen = seen || id == current->GetInstanceID();
        if (seen)
            continue;
        // Marked when taken off the stack, not when pushed, so one group may wait there several
        // times under different parents.
        visited.push_back(current->GetInstanceID());
        for (const core::GUID& guid : guids)
            if (guid == current->m_GroupID)
                out.push_back(current->GetInstanceID());
        // Children go on in reverse so that the first is taken off next: for children A and B, B
        // is pushed, then A, and A's subtree is finished before B.
        for (size_t i = current->m_Children.size(); i-- > 0;)
            if (AudioMixerGroup* child = current->m_Children[i])
                pending.push_back(child);
    }
}

void AudioMixer::UnloadRuntime()
{
    // Mixers routed into each other in a loop reach this one again: once is enough.
    if (m_Unloading)
        return;
    m_Unloading = true;
    DestroyRuntime();
    SetConstant(nullptr);
    // Mixers that output into this one were connected to a channel group of the graph just
    // destroyed, so they are unloaded as well.
    if (AudioManager* manager = GetAudioManager())
        manager->UnloadMixersRoutedTo(*this);
    m_Unloading = false;
}

// ---- The runtime

void AudioMixer::DestroyRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManager();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    AudioMixerRuntime* runtime = m_Runtime;
    // Cleared before the teardown, so a call that comes back here meanwhile finds no runtime and
    // returns.
    m_Runtime = nullptr;
    // The constant is dereferenced here, which holds because a runtime is built from a constant
    // and SetConstant destroys the runtime before replacing it.
    AudioMixerRuntime::DestroyDSPGraph(runtime, *m_MixerConstant, system, m_ConstantAllocator);
}

// Builds the runtime once, on demand. It answers false when audio is not playing, even if a
// runtime exists, and when no constant or graph can be made. A failure is not remembered, so the
// next call tries again.
bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = PlayingAudioManager();
    if (manager == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_MixerConstant == nullptr)
        m_MixerConstant = BuildConstant();
    if (m_MixerConstant == nullptr)
        return false;
    m_Runtime = AudioMixerRuntime::BuildDSPGraph(*m_MixerConstant, manager->GetFMODSystem(), m_ConstantAllocator,
                                                 GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    OnRuntimeBuilt();
    // m_Runtime has to be set by now. UpdateMuteSolo goes on to ConnectToOutput, which calls
    // EnsureRuntime again and returns at the early test instead of building a second graph. On the
    // way it may build the output mixer's runtime too.
    UpdateMuteSolo();
    UpdateBypass();
    return true;
}

namespace
{
// EnsureRuntime, saying so when it fails.
bool EnsureRuntimeOrLog(AudioMixer& mixer)
{
    if (mixer.EnsureRuntime())
        return true;
    LogMixerError("Mixer is not initialized", mixer);
    return false;
}
} // namespace

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const core::GUID& groupGUID)
{
    if (!EnsureRuntime())
        return nullptr;
    return AudioMixerRuntime::GetGroupChannelGroup(*m_MixerConstant, *m_Runtime, groupGUID);
}

void AudioMixer::UpdateMuteSolo()
{
    if (PlayingAudioManager() == nullptr || m_Runtime == nullptr)
        return;
    const AudioMixerConstant& constant = *m_MixerConstant;
    // One solo changes the rule for the whole mixer: mutes are then ignored, and a group is left
    // on if it or an ancestor is solo. Without a solo, a group is silenced if it or an ancestor is
    // muted.
    bool anySolo = false;
    for (uint32_t i = 0; i < constant.groupCount; ++i)
        anySolo = anySolo || constant.groups[i].solo;
    for (uint32_t i = 0; i < constant.groupCount; ++i)
    {
        // The load checks end every parent walk; the step bound keeps that true here.
        bool met = false;
        int32_t g = int32_t(i);
        for (uint32_t steps = 0; g >= 0 && uint32_t(g) < constant.groupCount && steps <= constant.groupCount; ++steps)
        {
            const GroupConstant& group = constant.groups[g];
            // With Music muted and Drums below it, the walk from Drums reaches Music, so Drums is
            // silenced too, while their parent Master stays on.
            if (anySolo ? group.solo : group.mute)
            {
                met = true;
                break;
            }
            g = group.parentConstantIndex;
        }
        AudioMixerRuntime::SetGroupSilenced(constant, *m_Runtime, i, anySolo ? !met : met);
    }
    AudioMixerGroup* output = m_OutputGroup;
    if (output == nullptr || m_OutputGroup.GetInstanceID() == 0)
    {
        ConnectToOutput();
        return;
    }
    // The output mixer is connected first, so that this one joins a graph that is itself already
    // wired.
    if (AudioMixer* outputMixer = output->m_AudioMixer)
        if (outputMixer != this)
            outputMixer->ConnectToOutput();
    ConnectToOutput();
}

void AudioMixer::UpdateBypass()
{
    if (PlayingAudioManager() == nullptr || m_Runtime == nullptr)
        return;
    AudioMixerRuntime::UpdateBypass(*m_MixerConstant, *m_Runtime);
}

void AudioMixer::ConnectToOutput()
{
    AudioManager* manager = PlayingAudioManager();
    if (manager == nullptr || !EnsureRuntimeOrLog(*this))
        return;
    FMOD::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = m_OutputGroup)
    {
        // Mixers loaded routed into each other in a loop are not joined into one.
        AudioMixer* outputMixer = output->m_AudioMixer;
        FMOD::ChannelGroup* group = outputMixer != nullptr && !CreatesCycle(output)
                                        ? outputMixer->GetGroupChannelGroup(output->m_GroupID)
                                        : nullptr;
        if (group != nullptr)
            target = group;
        else
            LogMixerError(
                Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()),
                *this);
    }
    AudioMixerRuntime::ConnectGroupToOutput(*m_Runtime, target);
    manager->RerouteSourcesOfMixer(*this);
}

// Follows the output mixers from group on and answers whether the chain comes back to this mixer.
// If A outputs into B and B is to output into A, B's check starts at A's group, goes on to B and
// answers true. A loop among other mixers answers false, as it does not pass this one.
bool AudioMixer::CreatesCycle(AudioMixerGroup* group) const
{
    // A chain of mixers from files may loop without passing this one: each mixer once.
    dynamic_array<const AudioMixer*> seen(kMemTempAlloc);
    while (group != nullptr)
    {
        const AudioMixer* mixer = group->m_AudioMixer;
        if (mixer == this)
            return true;
        if (mixer == nullptr)
            return false;
        for (const AudioMixer* visited : seen)
            if (visited == mixer)
                return false;
        seen.push_back(mixer);
        group = mixer->m_OutputGroup;
    }
    return false;
}

void AudioMixer::SetOutputGroup(AudioMixerGroup* group)
{
    if (PlayingAudioManager() == nullptr)
        return;
    const InstanceID id = group != nullptr ? group->GetInstanceID() : 0;
    if (id == m_OutputGroup.GetInstanceID())
        return;
    // Tested before storing, so a refused group leaves the old routing in place. Null passes the
    // test and routes to the manager's own group.
    if (CreatesCycle(group))
    {
        LogMixerError(Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()), *this);
        return;
    }
    m_OutputGroup = group;
    ConnectToOutput();
}

void AudioMixer::Update(float deltaTime)
{
    AudioManager* manager = PlayingAudioManager();
    if (manager == nullptr || !EnsureRuntimeOrLog(*this))
        return;
    // Decibels to a power ratio: -80 gives 10 to the power -8, or 0.00000001. With suspension off
    // the threshold is 0.
    const float threshold = m_EnableSuspend ? FastPow(10.0f, m_SuspendThreshold * 0.1f) : 0.0f;
    AudioMixerRuntime::Update(*m_MixerConstant, *m_Runtime, deltaTime, manager->GetFMODSystem(), threshold);
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot& snapshot, float time)
{
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this) || !IsRuntimeControllable())
        return;
    const int index = GetSnapshotIndex(snapshot);
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, index, time);
    OnSnapshotTransition(&snapshot);
}

void AudioMixer::TransitionToSnapshots(const InstanceID* snapshots, const float* weights, uint32_t count, float time)
{
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this) || !IsRuntimeControllable())
        return;
    // Names are resolved before the transition starts, so one unknown snapshot abandons the whole
    // blend and leaves the runtime as it was.
    dynamic_array<int> indices(kMemTempAlloc);
    indices.resize_uninitialized(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        PPtr<AudioMixerSnapshot> pointer;
        pointer.SetInstanceID(snapshots[k]);
        AudioMixerSnapshot* snapshot = pointer;
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        indices[k] = m_MixerConstant->FindSnapshot(name);
        if (indices[k] == -1)
        {
            LogMixerError(Format("Snapshot name does not exist: %s", name), *this);
            return;
        }
    }
    AudioMixerRuntime::TransitionToWeightedSnapshots(*m_MixerConstant, *m_Runtime, indices.data(), weights, count,
                                                     time);
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime == nullptr)
        return;
    // Once a parameter is marked as not set, GetFloat answers the runtime's current value for it.
    for (uint32_t j = 0; j < m_Runtime->exposedCount; ++j)
        m_Runtime->exposedValues[j] = kMixerValueNotSet;
}

void AudioMixer::ResetToStartSnapshot()
{
    // Overrides are cleared first, and even when audio is not playing, so no script value outlives
    // the reset. The transition itself takes 0 seconds.
    ClearAllFloats();
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this))
        return;
    AudioMixerSnapshot* start = m_StartSnapshot;
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, start != nullptr ? GetSnapshotIndex(*start) : 0, 0.0f);
    OnSnapshotTransition(start);
}

namespace
{
// The exposed parameter's index, warning (with the mixer as context) when name is not exposed.
int FindExposed(const AudioMixer& mixer, const AudioMixerConstant& constant, const char* name)
{
    const int index = constant.FindExposedParameter(name);
    if (index == -1)
        ReportLogMessage(Format("Exposed name does not exist: %s", name), 0, "", 0, kLogModeWarning,
                         mixer.GetInstanceID(), 0, 0);
    return index;
}
} // namespace

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this) || !IsRuntimeControllable())
        return false;
    const int j = FindExposed(*this, *m_MixerConstant, name);
    if (j == -1)
        return false;
    // A script's NaN and +inf are refused (an infinite gain); negative infinity means "not set",
    // so a script's -inf holds the lowest float instead.
    if (std::isnan(value) || value == std::numeric_limits<float>::infinity())
        return false;
    m_Runtime->exposedValues[j] = value == kMixerValueNotSet ? -std::numeric_limits<float>::max() : value;
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this))
        return false;
    const int j = FindExposed(*this, *m_MixerConstant, name);
    if (j == -1)
        return false;
    m_Runtime->exposedValues[j] = kMixerValueNotSet;
    return true;
}

bool AudioMixer::GetFloat(const char* name, float& value)
{
    if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*this))
        return false;
    const int j = FindExposed(*this, *m_MixerConstant, name);
    if (j == -1)
        return false;
    // A value set by script wins. Otherwise j, an index among the exposed parameters, is
    // translated into the parameter's index in currentValues. If that is not set either, value is
    // left untouched and the answer is false.
    float v = m_Runtime->exposedValues[j];
    if (v == kMixerValueNotSet)
        v = m_Runtime->currentValues[m_MixerConstant->exposedParameterIndices[j]];
    if (v == kMixerValueNotSet)
        return false;
    value = v;
    return true;
}

void AudioMixer::ResumeProcessing()
{
    // Each mixer of the output chain once, though the chain came from files.
    dynamic_array<AudioMixer*> seen(kMemTempAlloc);
    for (AudioMixer* mixer = this; mixer != nullptr;)
    {
        for (AudioMixer* visited : seen)
            if (visited == mixer)
                return;
        seen.push_back(mixer);
        if (PlayingAudioManager() == nullptr || !EnsureRuntimeOrLog(*mixer))
            return;
        // The mixers further along the output chain are resumed too, because this one's sound
        // passes through them.
        AudioMixerRuntime::Resume(*mixer->m_Runtime);
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? static_cast<AudioMixer*>(output->m_AudioMixer) : nullptr;
    }
}

// The path is matched against the constant, which yields GUIDs; the group objects are then found
// by walking the tree from the master group. Results therefore come in tree order, not in match
// order. Without a runtime, out is left as it was.
void AudioMixer::FindMatchingGroups(const char* pathPart, dynamic_array<InstanceID>& out)
{
    if (!EnsureRuntime())
        return;
    dynamic_array<core::GUID> guids(kMemTempAlloc);
    m_MixerConstant->FindGroupsByPath(pathPart, guids);
    CollectGroupsByGUID(m_MasterGroup, guids, out);
}
