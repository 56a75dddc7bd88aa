#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstring>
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
} // namespace

// ---- Group and snapshot objects

AudioMixerGroup::AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Children(kMemDynamicArray)
{
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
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
    : NamedObject(label, mode), m_Snapshots(kMemDynamicArray), m_ConstantAllocator(label)
{
    m_Node.owner = this;
}

AudioMixer::~AudioMixer()
{
    // A mixer destroyed without its clean-up (never awoken) still owns its constant.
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

void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    if (constant == m_MixerConstant)
        return;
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
        AudioMixerConstant layout;
        transfer.Transfer(layout, "m_MixerConstant", kMetaFlagAlignBytes);
    }
    else
    {
        RuntimeAllocator* previous = transfer.GetAllocator();
        transfer.SetAllocator(&m_ConstantAllocator);
        if constexpr (TransferFunction::IsReading())
        {
            // A second read replaces the constant instead of writing over its arrays.
            SetConstant(NewEmptyConstant());
            m_ConstantAllocator.ClearFailure();
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant", kMetaFlagAlignBytes);
            const char* reason = m_ConstantAllocator.GetFailure();
            const char* field = m_ConstantAllocator.GetFailedField();
            if (reason == nullptr)
                reason = CheckAudioMixerConstant(*m_MixerConstant);
            if (reason != nullptr)
            {
                LogMixerError(Format("The audio mixer constant of '%s' is damaged (%s%s%s) and was not loaded.", GetName(),
                                     reason, field != nullptr ? " at " : "", field != nullptr ? field : ""),
                              *this);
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
        visited.push_back(current->GetInstanceID());
        for (const core::GUID& guid : guids)
            if (guid == current->m_GroupID)
                out.push_back(current->GetInstanceID());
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
    if (AudioManager* manager = GetAudioManager())
        manager->UnloadMixersRoutedTo(*this);
    m_Unloading = false;
}
