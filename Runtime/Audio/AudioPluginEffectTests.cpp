// Native audio plug-in effects with real plug-ins of ours (TestPlugins/), loaded by the player's
// plug-in loader, over the real kit in its non-realtime mode: the refresh of the definitions, the
// instances' state, the side-chain clearing and what the callbacks answer.
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerRuntime.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Player/NativePlugins.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Platform/Host/ModuleLoader.h"

#include <cstring>
#include <string>
#include <vector>

namespace audiopluginefffecttests
{
using namespace audiotests;

// The plug-ins' test record (AudioTestPlugin.c).
struct TestPluginRecord
{
    int creates;
    int releases;
    int processes;
    int failNextProcess;
    uint32_t structsize;
    uint32_t hostapiversion;
    uint32_t flags;
    int sideChainZeroAtProcess;
    NimboAudioSpatializerData* spatializerdata;
    float lastParameter;
};

struct LoadedPlugin
{
    void* module = nullptr;
    TestPluginRecord* record = nullptr;
    void (*setDefinitionCount)(int) = nullptr;
};

// The four plug-ins, loaded once per process in this order (plug-ins stay loaded).
std::vector<LoadedPlugin>& Plugins()
{
    static std::vector<LoadedPlugin> plugins = []
    {
        std::vector<LoadedPlugin> loaded;
        for (const char* name : {"AudioPassThrough", "AudioSameName", "AudioHalfSpatializer", "AudioSideChain"})
        {
            LoadedPlugin plugin;
            plugin.module = LoadPluginLibrary(core::string(AUDIO_TEST_PLUGIN_DIR) + "/" + name + ".dll");
            if (plugin.module != nullptr)
            {
                RegisterPluginEntryPoints(plugin.module);
                ModuleLoader& modules = GetModuleLoader();
                plugin.record = reinterpret_cast<TestPluginRecord* (*)()>(
                    modules.GetModuleSymbol(plugin.module, "TestPluginRecordOf"))();
                plugin.setDefinitionCount =
                    reinterpret_cast<void (*)(int)>(modules.GetModuleSymbol(plugin.module, "TestPluginSetDefinitionCount"));
            }
            loaded.push_back(plugin);
        }
        return loaded;
    }();
    return plugins;
}

class AudioPluginEffectTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        drivers.Add("Speakers");
        AudioManager& audio = MakeManager();
        audio.m_SampleRate = 48000;
        audio.m_DSPBufferSize = 256;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        for (const LoadedPlugin& plugin : Plugins())
            ASSERT_NE(plugin.record, nullptr) << "every test plug-in loads";
        SetNativeAudioPluginSource(NativeAudioPluginSource{&GetPluginCount, &GetPluginAudioEffectDefinitions});
    }
    void TearDown() override
    {
        Plugins()[0].setDefinitionCount(-1);
        AudioEngineTest::TearDown();
    }

    AudioPluginEffectHandle* Find(const char* name)
    {
        size_t count = 0;
        AudioPluginEffectHandle* handles = GetAudioPluginEffectDefinitions(count);
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(handles[i].definition->GetName(), name) == 0)
                return &handles[i];
        return nullptr;
    }
    // A unit writing 1 on every channel under the instance, on top of the master chain.
    void PlayOnesInto(FMOD::DSP* instance)
    {
        FMOD_DSP_DESCRIPTION description = generator.Description();
        FMOD::DSP* source = nullptr;
        ASSERT_EQ(manager->GetFMODSystem()->createDSP(&description, &source), FMOD_OK);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(manager->GetFMODSystem()->createChannelGroup("Plug-in test", &group), FMOD_OK);
        ASSERT_EQ(group->addDSP(source, nullptr), FMOD_OK);
        ASSERT_EQ(group->addDSP(instance, nullptr), FMOD_OK);
    }

    audiokit::TestGenerator generator;
};

TEST_F(AudioPluginEffectTest, TheFirstPluginsDefinitionOfANameIsUsedAndAVanishedOneIsDroppedWhileItsInstanceRuns)
{
    size_t count = 0;
    GetAudioPluginEffectDefinitions(count);
    EXPECT_EQ(count, 4u) << "two of the same name count once";
    EXPECT_GE(manager->GetPluginEffectHandles().capacity(), 1024u);
    // The 32-byte name without a NUL is found under its 32 characters.
    AudioPluginEffectHandle* unterminated = Find("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    ASSERT_NE(unterminated, nullptr);
    AudioPluginEffectHandle* pass = Find("Pass Through");
    ASSERT_NE(pass, nullptr);
    // The first plug-in's process (gain 1), not the second's (gain 0).
    FMOD::DSP* instance = pass->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    PlayOnesInto(instance);
    const std::vector<float> mixed = audiokit::MixBlocksToMemory(manager->GetFMODSystem(), 2);
    EXPECT_EQ(mixed.back(), 1.0f);
    EXPECT_EQ(Plugins()[1].record->creates, 0);

    // The unterminated definition leaves its plug-in's list: dropped at the next refresh, alive
    // for its instance.
    FMOD::DSP* kept = unterminated->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, nullptr);
    ASSERT_NE(kept, nullptr);
    Plugins()[0].setDefinitionCount(1);
    GetAudioPluginEffectDefinitions(count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Find("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), nullptr);
    EXPECT_EQ(kept->setParameter(0, 2.0f), FMOD_OK);
    EXPECT_EQ(Plugins()[0].record->lastParameter, 2.0f);
    const int releases = Plugins()[0].record->releases;
    EXPECT_EQ(kept->release(), FMOD_OK);
    EXPECT_EQ(Plugins()[0].record->releases, releases + 1);
    EXPECT_EQ(instance->release(), FMOD_OK);
    EXPECT_EQ(pass->definition->GetReferenceCount(), 1) << "the handle's reference alone";
}

TEST_F(AudioPluginEffectTest, AnInstanceSeesItsStateAndItsSideChainIsClearedAroundProcessing)
{
    TestPluginRecord& sideChainRecord = *Plugins()[3].record;
    AudioPluginEffectHandle* target = Find("Side Chain Target");
    ASSERT_NE(target, nullptr);
    std::vector<float> sideChain(256 * 2, 0.0f);
    int hostData = 0;
    FMOD::DSP* instance = target->CreateInstance(manager->GetFMODSystem(), &hostData, sideChain.data(), nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(sideChainRecord.structsize, 80u);
    EXPECT_EQ(sideChainRecord.hostapiversion, 0x10300u);
    EXPECT_NE(sideChainRecord.flags & NIMBO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET, 0u);
    PlayOnesInto(instance);
    struct Step
    {
        bool bypassBefore; // a block in which the instance does not run
        bool zeroAtProcess;
    };
    // The first block after the creation counts as skipped too: the tick the state holds is the
    // creation's, and the master DSP advances it only after the groups below it were mixed.
    for (const Step& step : {Step{false, true}, Step{false, false}, Step{true, true}, Step{false, false}})
    {
        if (step.bypassBefore)
        {
            instance->setBypass(true);
            audiokit::MixBlocks(manager->GetFMODSystem(), 1, nullptr);
            instance->setBypass(false);
        }
        sideChain[0] = 1.0f;
        audiokit::MixBlocks(manager->GetFMODSystem(), 1, nullptr);
        EXPECT_EQ(sideChainRecord.sideChainZeroAtProcess != 0, step.zeroAtProcess);
        EXPECT_EQ(sideChain[0], 0.0f) << "cleared, before or after";
    }
    EXPECT_EQ(instance->release(), FMOD_OK);

    // A spatializer's data block: both matrices identity.
    AudioPluginEffectHandle* spatializer = Find("Half Spatializer");
    ASSERT_NE(spatializer, nullptr);
    NimboAudioSpatializerData* data = nullptr;
    FMOD::DSP* spatial = spatializer->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, &data);
    ASSERT_NE(spatial, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Plugins()[2].record->spatializerdata, data);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(data->listenermatrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(data->sourcematrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(data->spatialblend, 0.0f);
    EXPECT_EQ(spatial->release(), FMOD_OK);
    dynamic_array<AudioPluginEffectHandle*> spatializers(kMemTempAlloc);
    GetAudioSpatializerDefinitions(spatializers);
    ASSERT_EQ(spatializers.size(), 1u);
    EXPECT_EQ(manager->FindSpatializerDefinition("Half Spatializer"), spatializers[0]);
    EXPECT_EQ(manager->FindSpatializerDefinition("Half Spatializ"), nullptr);
    EXPECT_EQ(manager->FindSpatializerDefinition("Pass Through"), nullptr) << "not a spatializer";
}

TEST_F(AudioPluginEffectTest, AMissingCallbackSucceedsAPluginFailureAnswers80AndAMissingState36)
{
    AudioPluginEffectHandle* pass = Find("Pass Through");
    ASSERT_NE(pass, nullptr);
    FMOD::DSP* instance = pass->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, nullptr);
    ASSERT_NE(instance, nullptr);
    {
        // The trace's own strings would count as live blocks below: it ends with this block.
        audiokit::CallTraceRecorder trace;
        EXPECT_EQ(instance->reset(), FMOD_OK) << "no reset callback";
        float value = -1.0f;
        EXPECT_EQ(instance->getParameter(0, &value, nullptr, 0), FMOD_OK) << "no get callback";
        EXPECT_EQ(instance->setParameter(0, 5.0f), FMOD_OK);
        EXPECT_EQ(instance->setParameter(0, 15.0f), FMOD_ERR_UNSUPPORTED) << "the plug-in refused";
        void* state = nullptr;
        ASSERT_EQ(instance->getUserData(&state), FMOD_OK);
        ASSERT_EQ(instance->setUserData(nullptr), FMOD_OK);
        EXPECT_EQ(instance->setParameter(0, 5.0f), FMOD_ERR_INVALID_HANDLE);
        ASSERT_EQ(instance->setUserData(state), FMOD_OK);
        const std::vector<std::string> calls = trace.CallsStartingWith({"DSP::setParameter("});
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1], "DSP::setParameter(0, 15) = 80");
        EXPECT_EQ(calls[2], "DSP::setParameter(0, 5) = 36");
    }
    // The release frees the state and drops the definition's reference.
    const int references = pass->definition->GetReferenceCount();
    EXPECT_EQ(instance->release(), FMOD_OK);
    EXPECT_EQ(pass->definition->GetReferenceCount(), references - 1);

    // A whole instance's life, spatializer block included, gives back every block it took.
    AudioPluginEffectHandle* spatializer = Find("Half Spatializer");
    ASSERT_NE(spatializer, nullptr);
    Allocator* allocator = GetMemoryManager().GetAllocator(kMemAudio);
    ASSERT_NE(allocator, nullptr);
    const int before = allocator->GetAllocationCount();
    NimboAudioSpatializerData* data = nullptr;
    FMOD::DSP* made = spatializer->CreateInstance(manager->GetFMODSystem(), nullptr, nullptr, &data);
    const bool madeIt = made != nullptr && data != nullptr;
    const int during = allocator->GetAllocationCount();
    const FMOD_RESULT released = made != nullptr ? made->release() : FMOD_ERR_INVALID_HANDLE;
    const int after = allocator->GetAllocationCount();
    EXPECT_TRUE(madeIt);
    EXPECT_EQ(released, FMOD_OK);
    EXPECT_GT(during, before);
    EXPECT_EQ(after, before);
}

TEST_F(AudioPluginEffectTest, ASpatializingSourceRunsTheNamedSpatializerAndFeedsItsDataBlock)
{
    manager->m_SpatializerPlugin = "Half Spatializer";
    GameObject* object = CreateGameObject("Speaker", true, 0, "Transform", "AudioSource", nullptr);
    auto& source = *static_cast<AudioSource*>(object->QueryComponentByType(AudioSource::s_TypeRecord));
    source.SetSpatialize(true);
    source.SetSpatialBlend(0.5f);
    source.SetSpread(90.0f);
    source.SetPanStereo(-0.25f);
    source.Play(0.0);
    FMOD::DSP* spatializer = source.GetSpatializerDSP();
    ASSERT_NE(spatializer, nullptr);
    ASSERT_NE(source.GetSpatializerData(), nullptr);
    // Before the effects it sits in the dry group, after them in the wet group.
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(source.GetDryGroup()->getDSPHead(&head), FMOD_OK);
    EXPECT_EQ(head, spatializer);
    source.SetSpatializePostEffects(true);
    ASSERT_EQ(source.GetWetGroup()->getDSPHead(&head), FMOD_OK);
    EXPECT_EQ(head, spatializer);
    source.Update();
    const NimboAudioSpatializerData& data = *source.GetSpatializerData();
    EXPECT_EQ(data.spatialblend, 0.5f);
    EXPECT_EQ(data.spread, 90.0f);
    EXPECT_EQ(data.stereopan, -0.25f);
    // The plug-in's distance law answers 0: its value is the attenuation.
    EXPECT_EQ(source.GetAttenuation(), 0.25f);
    // Turned off, the instance goes (its release callback runs).
    const int releases = Plugins()[2].record->releases;
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    EXPECT_EQ(Plugins()[2].record->releases, releases + 1);
    DestroyObjectChecked(object, true);

    // A name no definition has.
    manager->m_SpatializerPlugin = "No Such Spatializer";
    GameObject* other = CreateGameObject("Other", true, 0, "Transform", "AudioSource", nullptr);
    auto& plain = *static_cast<AudioSource*>(other->QueryComponentByType(AudioSource::s_TypeRecord));
    plain.SetSpatialize(true);
    Logged().clear();
    plain.Play(0.0); // each attempt to make the spatializer logs once
    EXPECT_EQ(plain.GetSpatializerDSP(), nullptr);
    EXPECT_EQ(CountLogged("Audio source failed to initialize audio spatializer. An audio spatializer is specified in "
                          "the audio project settings, but the associated plugin was not found or initialized "
                          "properly. Please make sure that the selected spatializer is compatible with the target."),
              1);
    DestroyObjectChecked(other, true);
}

// Plug-in effects in a mixer: found by name, the side-chain target given its slice, and each
// instance told through its state flags (bit 2) when its group is silenced.
TEST_F(AudioPluginEffectTest, AMixersPlugInEffectsAreMadeByNameAndHearOfTheirGroupsSilence)
{
    mixertests::MixerSpec spec;
    spec.groups = {{"Master", -1}, {"Music", 0}};
    spec.plugins = {"Pass Through", "Side Chain Target"};
    spec.effects = {{1000, 1}, {1001, 1}};
    spec.sideChains = 1;
    spec.snapshots = {{"S", {0, 1, 0, 1}, {}}};
    LabelAllocator allocator(AudioMixer::kConstantLabel);
    AudioMixerConstant* constant = mixertests::MakeConstant(allocator, spec);
    FMOD::System* system = manager->GetFMODSystem();
    AudioMixerRuntime* runtime = AudioMixerRuntime::BuildDSPGraph(*constant, system, allocator, 0, false);
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(runtime->effects[0].dsp, nullptr);
    ASSERT_NE(runtime->effects[1].dsp, nullptr);
    EXPECT_EQ(runtime->effects[0].sideChainBuffer, nullptr);
    EXPECT_NE(runtime->effects[1].sideChainBuffer, nullptr);
    const auto flags = [&](int e)
    {
        void* user = nullptr;
        runtime->effects[e].dsp->getUserData(&user);
        return static_cast<AudioPluginEffectInstance*>(user)->state.flags;
    };
    const uint32_t before = flags(0);
    AudioMixerRuntime::SetGroupSilenced(*constant, *runtime, 1, true);
    EXPECT_EQ(flags(0), before | 4u);
    EXPECT_EQ(flags(1) & 4u, 4u);
    AudioMixerRuntime::SetGroupSilenced(*constant, *runtime, 1, false);
    EXPECT_EQ(flags(0), before & ~4u);

    // A failing kit call is printed with this runtime's file and line, and the work goes on: the
    // first unit released behind the runtime's back.
    ASSERT_EQ(runtime->effects[0].dsp->release(), FMOD_OK);
    testing::internal::CaptureStdout();
    AudioMixerRuntime::UpdateBypass(*constant, *runtime);
    AudioMixerRuntime::DestroyDSPGraph(runtime, *constant, system, allocator);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("FMOD error in "), std::string::npos) << printed;
    EXPECT_NE(printed.find("AudioMixerRuntime.cpp line "), std::string::npos) << printed;
    EXPECT_NE(printed.find(": code="), std::string::npos) << printed;
    DestroyAudioMixerConstant(constant, allocator);
}
} // namespace audiopluginefffecttests
