// The three mixer classes as asset files store them, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree. Bits 0-1 of the first byte pick the reader,
// the next ones the class (mixer, group, snapshot). A mixer's constant is read into the mixer's
// own allocator: every count is checked against the bytes left before anything is allocated,
// and a constant whose parallel arrays disagree or whose links leave their arrays is refused.
// What a read keeps must then hold: every lookup and walk stays inside its arrays, and the
// unload frees the constant. A kept constant is then built into a runtime on the kit's
// non-realtime output and advanced by 10 updates: slots, parents and side-chain counts that pass
// the load checks but reach past the runtime's arrays are refused without a crash or an unbounded
// allocation. The seeds are the builder's mixers.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tools/DataFolderBuilder/AudioMixerBuilder.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
Object* Produce(int kind)
{
    const TypeRecord* types[] = {TypeOf<AudioMixer>(), TypeOf<AudioMixerGroup>(), TypeOf<AudioMixerSnapshot>()};
    Object* made = Object::Produce(types[kind], 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (made != nullptr)
        made->Reset();
    return made;
}

// Touches every element a kept constant claims, so a count larger than its array shows.
void Walk(const AudioMixerConstant& c)
{
    if (CheckAudioMixerConstant(c) != nullptr)
        std::abort(); // a refused constant is never kept
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        sink = sink + uint32_t(c.groups[i].parentConstantIndex) + c.groupGUIDs[i].data[3];
        sink = sink + uint32_t(std::strlen(c.GetGroupName(i)));
    }
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        for (uint32_t j = 0; j < c.effects[i].parameterIndices.count; ++j)
            sink = sink + c.effects[i].parameterIndices[j];
        sink = sink + c.effectGUIDs[i].data[0] + uint32_t(std::strlen(c.GetPluginEffectName(i)));
    }
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
    {
        const SnapshotConstant& s = c.snapshots[i];
        for (uint32_t j = 0; j < s.values.count; ++j)
            sink = sink + uint32_t(s.values[j] != 0.0f);
        for (uint32_t k = 0; k < s.transitionCount; ++k)
            sink = sink + s.transitionTypes[k] + s.transitionIndices[k];
        sink = sink + c.snapshotGUIDs[i].data[1] + uint32_t(std::strlen(c.GetSnapshotName(i)));
    }
    for (uint32_t i = 0; i < c.numExposedParameters; ++i)
        sink = sink + c.exposedParameterNames[i] + c.exposedParameterIndices[i];
    dynamic_array<core::GUID> found(kMemTempAlloc);
    c.FindGroupsByPath("", found);
    if (found.size() > c.groupCount)
        std::abort();
    sink = sink + uint32_t(c.FindSnapshot("Snapshot") + c.FindExposedParameter("MusicVolume"));
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    AudioMixerDescription withPlugin = MasterMusicSFXMixer();
    withPlugin.pluginEffectNames = {"Half Spatializer", "Pass Through"};
    withPlugin.effects.push_back({1001, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, {0, 1}});
    AudioMixerDescription empty;
    for (const auto& [name, description] : {std::pair{"mix", MasterMusicSFXMixer()}, {"plugin", withPlugin}, {"empty", empty}})
    {
        BuiltAudioMixer built = BuildAudioMixer(description);
        WriteObjectFuzzSeeds(folder, std::string(name) + "-mixer", *built.mixer, sizeof(AudioMixer), 0 << 2);
        if (!built.groups.empty())
            WriteObjectFuzzSeeds(folder, std::string(name) + "-group", *built.groups[0], sizeof(AudioMixerGroup), 1 << 2);
        if (!built.snapshots.empty())
            WriteObjectFuzzSeeds(folder, std::string(name) + "-snapshot", *built.snapshots[0], sizeof(AudioMixerSnapshot),
                                 2 << 2);
        DestroyBuiltAudioMixer(built);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    InitializeObjectModelForFuzzing();
    const int kind = (data[0] >> 2) % 3;
    Object* read = Produce(kind);
    if (read == nullptr)
        return 0;
    FuzzReadObjectEitherOrder(*read, data[0] & 3, data + 1, data + size);
    read->CheckConsistency();
    if (auto* mixer = dynamic_cast<AudioMixer*>(read))
    {
        if (const AudioMixerConstant* constant = mixer->GetConstant())
        {
            Walk(*constant);
            if (audiotests::OpenAudioManagerOnce(true) != nullptr && mixer->EnsureRuntime())
                for (int i = 0; i < 10; ++i)
                    mixer->Update(0.1f);
        }
        if (AudioMixerGroup* master = mixer->m_MasterGroup)
        {
            dynamic_array<core::GUID> guids(kMemTempAlloc);
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            mixer->CollectGroupsByGUID(master, guids, ids);
        }
        mixer->UnloadRuntime();
        if (mixer->GetConstant() != nullptr)
            std::abort();
    }
    DestroyObjectChecked(read, true);
    return 0;
}
