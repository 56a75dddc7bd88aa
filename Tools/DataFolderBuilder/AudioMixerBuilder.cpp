#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"

#include <algorithm>
#include <cstring>

namespace
{
template <typename T>
T* MakeByCode()
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    object->AwakeFromLoad(kDidLoadFromCode);
    return object;
}

// n default elements in place of array's, from the mixer's allocator (none for 0).
template <typename T>
T* Fill(RuntimeAllocator& allocator, uint32_t& count, OffsetPtr<T>& array, uint32_t n)
{
    T* elements = n != 0 ? blob_transfer_detail::ConstructElements<T>(
                               allocator.Allocate(sizeof(T) * size_t(n), blob_transfer_detail::ElementAlignment<T>()), n)
                         : nullptr;
    array.Set(elements);
    count = n;
    return elements;
}

template <typename T>
void FillValues(RuntimeAllocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    T* elements = array.Resize(allocator, uint32_t(values.size()));
    std::copy(values.begin(), values.end(), elements);
}

void FillNames(RuntimeAllocator& allocator, uint32_t& size, OffsetPtr<char>& buffer, const std::vector<core::string>& names)
{
    core::string joined;
    for (const core::string& name : names)
    {
        joined += name;
        joined.push_back('\0');
    }
    char* bytes = Fill(allocator, size, buffer, uint32_t(joined.size()));
    if (bytes != nullptr)
        std::memcpy(bytes, joined.data(), joined.size());
}
} // namespace

std::vector<Object*> BuiltAudioMixer::Objects() const
{
    std::vector<Object*> objects{mixer};
    objects.insert(objects.end(), groups.begin(), groups.end());
    objects.insert(objects.end(), snapshots.begin(), snapshots.end());
    return objects;
}

BuiltAudioMixer BuildAudioMixer(const AudioMixerDescription& d)
{
    BuiltAudioMixer built;
    built.mixer = MakeByCode<AudioMixer>();
    AudioMixer& mixer = *built.mixer;
    mixer.SetName(d.name.c_str());
    mixer.m_SuspendThreshold = d.suspendThreshold;
    mixer.m_EnableSuspend = d.enableSuspend;
    mixer.m_UpdateMode = d.updateMode;
    for (const AudioMixerDescription::Group& group : d.groups)
    {
        AudioMixerGroup* object = MakeByCode<AudioMixerGroup>();
        object->SetName(group.name.c_str());
        object->m_AudioMixer = &mixer;
        built.groups.push_back(object);
    }
    for (size_t i = 0; i < d.groups.size(); ++i)
        if (d.groups[i].parent >= 0 && size_t(d.groups[i].parent) < built.groups.size())
            built.groups[size_t(d.groups[i].parent)]->m_Children.push_back(built.groups[i]);
    if (!built.groups.empty())
        mixer.m_MasterGroup = built.groups[0];
    for (const AudioMixerDescription::Snapshot& snapshot : d.snapshots)
    {
        AudioMixerSnapshot* object = MakeByCode<AudioMixerSnapshot>();
        object->SetName(snapshot.name.c_str());
        object->m_AudioMixer = &mixer;
        built.snapshots.push_back(object);
        mixer.m_Snapshots.push_back(object);
    }
    if (d.startSnapshot >= 0 && size_t(d.startSnapshot) < built.snapshots.size())
        mixer.m_StartSnapshot = built.snapshots[size_t(d.startSnapshot)];

    RuntimeAllocator& allocator = mixer.GetConstantAllocator();
    AudioMixerConstant* constant = NewBlobRoot<AudioMixerConstant>(allocator);
    const uint32_t groupCount = uint32_t(d.groups.size());
    GroupConstant* groups = Fill(allocator, constant->groupCount, constant->groups, groupCount);
    core::GUID* groupGUIDs = Fill(allocator, constant->groupCount, constant->groupGUIDs, groupCount);
    std::vector<core::string> groupNames;
    for (uint32_t i = 0; i < groupCount; ++i)
    {
        const AudioMixerDescription::Group& group = d.groups[i];
        groups[i].parentConstantIndex = group.parent;
        groups[i].volumeIndex = group.volumeIndex;
        groups[i].pitchIndex = group.pitchIndex;
        groups[i].mute = group.mute;
        groups[i].solo = group.solo;
        groups[i].bypassEffects = group.bypassEffects;
        groupGUIDs[i] = built.groups[i]->m_GroupID;
        groupNames.push_back(group.name);
    }
    const uint32_t effectCount = uint32_t(d.effects.size());
    EffectConstant* effects = Fill(allocator, constant->effectCount, constant->effects, effectCount);
    core::GUID* effectGUIDs = Fill(allocator, constant->effectCount, constant->effectGUIDs, effectCount);
    for (uint32_t i = 0; i < effectCount; ++i)
    {
        const AudioMixerDescription::Effect& effect = d.effects[i];
        effects[i].type = effect.type;
        effects[i].groupConstantIndex = effect.group;
        effects[i].sendTargetEffectIndex = effect.sendTarget;
        effects[i].wetMixLevelIndex = effect.wetMixLevelIndex;
        effects[i].prevEffectIndex = effect.prevEffect;
        effects[i].bypass = effect.bypass;
        FillValues(allocator, effects[i].parameterIndices, effect.parameterIndices);
        effectGUIDs[i] = core::GUID::Create();
    }
    constant->numSideChainBuffers = d.numSideChainBuffers;
    const uint32_t snapshotCount = uint32_t(d.snapshots.size());
    SnapshotConstant* snapshots = Fill(allocator, constant->snapshotCount, constant->snapshots, snapshotCount);
    core::GUID* snapshotGUIDs = Fill(allocator, constant->snapshotCount, constant->snapshotGUIDs, snapshotCount);
    std::vector<core::string> snapshotNames;
    for (uint32_t i = 0; i < snapshotCount; ++i)
    {
        const AudioMixerDescription::Snapshot& snapshot = d.snapshots[i];
        snapshots[i].nameHash = ComputeCRC32OfString(snapshot.name.c_str());
        FillValues(allocator, snapshots[i].values, snapshot.values);
        const uint32_t transitions = uint32_t(snapshot.transitions.size());
        uint32_t* types = Fill(allocator, snapshots[i].transitionCount, snapshots[i].transitionTypes, transitions);
        uint32_t* indices = Fill(allocator, snapshots[i].transitionCount, snapshots[i].transitionIndices, transitions);
        for (uint32_t k = 0; k < transitions; ++k)
        {
            types[k] = snapshot.transitions[k].first;
            indices[k] = snapshot.transitions[k].second;
        }
        snapshotGUIDs[i] = built.snapshots[i]->m_SnapshotID;
        snapshotNames.push_back(snapshot.name);
    }
    FillNames(allocator, constant->groupNameBufferSize, constant->groupNameBuffer, groupNames);
    FillNames(allocator, constant->snapshotNameBufferSize, constant->snapshotNameBuffer, snapshotNames);
    FillNames(allocator, constant->pluginEffectNameBufferSize, constant->pluginEffectNameBuffer, d.pluginEffectNames);
    const uint32_t exposed = uint32_t(d.exposedParameters.size());
    uint32_t* names = Fill(allocator, constant->numExposedParameters, constant->exposedParameterNames, exposed);
    uint32_t* indices = Fill(allocator, constant->numExposedParameters, constant->exposedParameterIndices, exposed);
    for (uint32_t i = 0; i < exposed; ++i)
    {
        names[i] = ComputeCRC32OfString(d.exposedParameters[i].first.c_str());
        indices[i] = d.exposedParameters[i].second;
    }
    mixer.SetConstant(constant);
    return built;
}

void DestroyBuiltAudioMixer(BuiltAudioMixer& built)
{
    for (Object* object : built.Objects())
        if (object != nullptr)
            DestroyObjectChecked(object, true);
    built = BuiltAudioMixer{};
}

AudioMixerDescription MasterMusicSFXMixer()
{
    AudioMixerDescription d;
    d.name = "Mix";
    d.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}, {"SFX", 0, 4, 5}};
    // Music: its fader, then Duck Volume (parameters in slots 6..12, wet level none); SFX: its
    // fader, then a Send into the Duck Volume at the send level in slot 13.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    AudioMixerDescription::Effect musicFader{-2, 1, kNone, kNone, kNone, false, {}};
    AudioMixerDescription::Effect duck{-5, 1, kNone, kNone, 0, false, {6, 7, 8, 9, 10, 11, 12}};
    AudioMixerDescription::Effect sfxFader{-2, 2, kNone, kNone, kNone, false, {}};
    AudioMixerDescription::Effect send{-3, 2, 1, 13, 2, false, {}};
    d.effects = {musicFader, duck, sfxFader, send};
    d.numSideChainBuffers = 1;
    const std::vector<float> loud = {0, 1, 0, 1, 0, 1, -10, 2, 0.1f, 0.3f, 0, 10, 1, 0};
    std::vector<float> quiet = loud;
    quiet[2] = -20.0f;
    d.snapshots = {{"Snapshot", loud, {}}, {"Quiet", quiet, {{1, 2}}}};
    d.exposedParameters = {{"MusicVolume", 2}};
    return d;
}
