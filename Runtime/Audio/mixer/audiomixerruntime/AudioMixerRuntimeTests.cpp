// The mixer runtime on the kit in non-realtime mode: routing and cycles, mute and solo, levels,
// dry paths and bypass, effects that cannot be made, snapshot transitions and their laws, the
// exposed parameters, and suspension. Constants are written here by hand, the way the load
// would leave them.
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace audiotests;
using namespace mixertests;

// Master, Music and SFX; "Loud" at 0 dB, "Quiet" with Music at -20 dB; Music's volume exposed.
MixerSpec ThreeGroups()
{
    // Each group owns two consecutive parameter slots, group g taking 2g and 2g+1, so Music (index
    // 1) has slots 2 and 3. That is why the exposed name points at slot 2 and "Quiet" puts its -20
    // in the third place. The number after a group's name is its parent's index, -1 for the root.
    MixerSpec spec;
    spec.groups = {{"Master", -1}, {"Music", 0}, {"SFX", 0}};
    spec.effects = {{kMixerEffectEmbeddedFader, 1}};
    spec.snapshots = {{"Loud", {0, 1, 0, 1, 0, 1}, {}}, {"Quiet", {0, 1, -20, 1, 0, 1}, {}}};
    spec.exposed = {{"MusicVol", 2}};
    return spec;
}

FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    // A failed call is recorded without ending the test; the answer is then still null, so a
    // comparison with a real group fails too.
    FMOD::ChannelGroup* parent = nullptr;
    EXPECT_EQ(group->getParentGroup(&parent), FMOD_OK);
    return parent;
}

// Gives each test an audio manager with a live kit system and keeps a list of what the test makes,
// so that TearDown can release it in dependency order. Build makes a bare runtime from a constant,
// joined to no output; MakeMixer goes through the mixer object, which makes its own runtime and
// connects it. Tests must not destroy what these helpers return.
class AudioMixerRuntimeTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        AudioManager& audio = MakeManager();
        // The suspension test counts on these numbers: a second is 48000 samples, mixed in blocks
        // of 1024.
        audio.m_SampleRate = 48000;
        audio.m_DSPBufferSize = 1024;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        // A fatal failure here skips the test's body but not TearDown, which then finds its lists
        // empty.
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        system = audio.GetFMODSystem();
    }
    void TearDown() override
    {
        // Runtimes go first, because destroying one still reads its constant and needs the system.
        // Constants follow, and the base class's TearDown comes last.
        for (AudioMixerRuntime* runtime : runtimes)
            AudioMixerRuntime::DestroyDSPGraph(runtime, *runtime->constant, system, allocator);
        for (AudioMixerConstant* constant : constants)
            DestroyAudioMixerConstant(constant, allocator);
        for (Object* object : objects)
            DestroyObjectChecked(object, true);
        AudioEngineTest::TearDown();
    }
    AudioMixerRuntime* Build(const MixerSpec& spec, int start = 0, bool suspend = false)
    {
        // The constant is listed before the build and stays listed when the build answers null, so
        // it is released either way. Tests rely on constants.back() being the constant of the
        // latest Build.
        constants.push_back(MakeConstant(allocator, spec));
        EXPECT_EQ(CheckAudioMixerConstant(*constants.back()), nullptr);
        AudioMixerRuntime* runtime =
            AudioMixerRuntime::BuildDSPGraph(*constants.back(), system, allocator, start, suspend);
        // TearDown reads runtime->constant from each entry, so a null must not get into the list.
        if (runtime != nullptr)
            runtimes.push_back(runtime);
        return runtime;
    }
    template <typename T>
    T& Make()
    {
        auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        objects.push_back(object);
        return *object;
    }
    // A mixer object on a constant of spec, with a group object per group, awoken.
    AudioMixer& MakeMixer(const MixerSpec& spec, const char* name, std::vector<AudioMixerGroup*>* groups = nullptr)
    {
        // The constant comes from the mixer's own allocator, not the fixture's, and is not entered
        // in the constants list: TearDown does not destroy it directly. Group objects are appended
        // in the spec's order, so with a vector that starts empty, groups[i] stands for group i of
        // the runtime.
        AudioMixer& mixer = Make<AudioMixer>();
        mixer.SetName(name);
        AudioMixerConstant* constant = MakeConstant(mixer.GetConstantAllocator(), spec);
        mixer.SetConstant(constant);
        for (uint32_t i = 0; i < constant->groupCount; ++i)
        {
            AudioMixerGroup& group = Make<AudioMixerGroup>();
            group.SetName(spec.groups[i].name);
            group.m_AudioMixer = &mixer;
            // The GUID is what ties the group object to its group in the constant;
            // GetGroupChannelGroup is asked by it, not by name or index.
            group.m_GroupID = constant->groupGUIDs[i];
            if (groups != nullptr)
                groups->push_back(&group);
            if (i == 0)
                mixer.m_MasterGroup = &group;
        }
        // Waking comes last, once the constant and the master group are in place.
        mixer.AwakeFromLoad(kDefaultAwakeFromLoad);
        return mixer;
    }

    FMOD::System* system = nullptr;
    LabelAllocator allocator{AudioMixer::kConstantLabel};
    std::vector<AudioMixerConstant*> constants;
    std::vector<AudioMixerRuntime*> runtimes;
    std::vector<Object*> objects;
};

TEST_F(AudioMixerRuntimeTest, TheMasterWaitsUnderTheMuteGroupUntilConnectedAndCyclesAreRefused)
{
    AudioMixerRuntime* runtime = Build(ThreeGroups());
    ASSERT_NE(runtime, nullptr);
    // Nothing has connected this runtime to an output, so its root hangs under a muted group and
    // cannot be heard yet.
    EXPECT_EQ(ParentOf(runtime->groups[0]), runtime->muteGroup);
    EXPECT_EQ(ParentOf(runtime->groups[1]), runtime->groups[0]);
    bool muted = false;
    runtime->muteGroup->getMute(&muted);
    EXPECT_TRUE(muted);

    // Through the mixer object: a null output connects it to "FX_UseVol".
    std::vector<AudioMixerGroup*> aGroups, bGroups;
    AudioMixer& a = MakeMixer(ThreeGroups(), "A", &aGroups);
    AudioMixer& b = MakeMixer(ThreeGroups(), "B", &bGroups);
    ASSERT_TRUE(a.EnsureRuntime());
    EXPECT_EQ(ParentOf(a.GetRuntime()->groups[0]), manager->GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(a.GetGroupChannelGroup(aGroups[1]->m_GroupID), a.GetRuntime()->groups[1]);
    EXPECT_EQ(a.GetGroupChannelGroup(core::GUID::Create()), nullptr);

    // B into A's Music; then A into its own group or into B are both circular.
    b.SetOutputGroup(aGroups[1]);
    // A's runtime already exists here, so B's master can be hung directly under A's Music channel
    // group.
    ASSERT_TRUE(b.EnsureRuntime());
    EXPECT_EQ(ParentOf(b.GetRuntime()->groups[0]), a.GetRuntime()->groups[1]);
    // SFX would feed A back into itself. B's Music closes a longer loop, A to B to A's Music. A
    // refusal must leave the output empty, as it was before, and the capture is renewed per target
    // so that the first message cannot satisfy the second check.
    for (AudioMixerGroup* target : {aGroups[2], bGroups[1]})
    {
        LogCapture log;
        a.SetOutputGroup(target);
        EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: A, creates curcular routing.")) << target->GetName();
        EXPECT_EQ(a.m_OutputGroup.GetInstanceID(), 0);
    }
}

TEST_F(AudioMixerRuntimeTest, SoloSilencesWhatIsNeitherSoloedNorBelowASoloAndMuteCountsOnlyWithoutSolo)
{
    // Master, A, A1 (under A), B, B1 (under B).
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, char>> flags; // group, 'm' mute or 's' solo
        std::vector<int> silenced;
    };
    // Results are listed as Master, A, A1, B, B1. A mute reaches down the tree: muting B silences
    // B1. A solo reaches down but not up: with A1 soloed, its parents A and Master are marked
    // silenced. The fourth case has the same result as the third, since the mute on A1 is ignored
    // while a solo is set.
    const std::vector<Case> cases = {
        {"nothing", {}, {0, 0, 0, 0, 0}},
        {"mute B", {{3, 'm'}}, {0, 0, 0, 1, 1}},
        {"solo A", {{1, 's'}}, {1, 0, 0, 1, 1}},
        {"solo A, mute A1 under it", {{1, 's'}, {2, 'm'}}, {1, 0, 0, 1, 1}},
        {"solo A1 and B", {{2, 's'}, {3, 's'}}, {1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        MixerSpec spec;
        spec.groups = {{"Master", -1}, {"A", 0}, {"A1", 1}, {"B", 0}, {"B1", 3}};
        // Ten values are two for each of the five groups; the levels play no part in this test.
        spec.snapshots = {{"S", std::vector<float>(10, 0.0f), {}}};
        for (const auto& [group, flag] : c.flags)
            (flag == 'm' ? spec.groups[group].mute : spec.groups[group].solo) = true;
        std::vector<AudioMixerGroup*> groups;
        AudioMixer& mixer = MakeMixer(spec, c.what, &groups);
        ASSERT_TRUE(mixer.EnsureRuntime()) << c.what;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(mixer.GetRuntime()->silenced[i], c.silenced[i]) << c.what << ", group " << i;
            // Silencing shows in the channel group handed out: a silenced group answers the shared
            // mute group instead of its own.
            FMOD::ChannelGroup* expected = c.silenced[i] ? mixer.GetRuntime()->muteGroup : mixer.GetRuntime()->groups[i];
            EXPECT_EQ(mixer.GetGroupChannelGroup(groups[i]->m_GroupID), expected) << c.what;
        }
    }
}

TEST_F(AudioMixerRuntimeTest, WetLevelsSetTheDryPathAndEffectsThatCannotBeMadeAreSaidAndSkipped)
{
    // Effect entries read as type, group, wet level slot and target effect. The two groups take
    // slots 0 to 3, which leaves slot 4 for the low-pass and slot 5 for the Send, whose target 1
    // is the Duck Volume.
    MixerSpec spec;
    spec.groups = {{"Master", -1}, {"Music", 0}};
    // A kit low-pass with a wet level (slot 4), a Duck Volume without a side-chain buffer and a
    // Send aimed at it, an unknown plug-in, and a type-0 effect (a plug-in with no name).
    spec.effects = {{3, 1, 4}, {kMixerEffectDuckVolume, 1}, {kMixerEffectSend, 0, 5, 1}, {1000, 1}, {0, 1}};
    spec.plugins = {"Nowhere"};
    spec.snapshots = {{"Wet", {0, 1, 0, 1, 0, 0}, {}}, {"Dry", {0, 1, 0, 1, -80, 0}, {}}};
    // The messages are logged during the build, so the capture has to start before it.
    LogCapture log;
    AudioMixerRuntime* runtime = Build(spec);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(log.CountContaining("Audio effect Nowhere could not be found."), 1u);
    EXPECT_EQ(log.CountContaining("Audio effect  could not be found."), 1u) << "type 0 is not found, not read";
    EXPECT_EQ(log.CountContaining("Instantiation of DSP effect"), 0u);
    // The Duck Volume still gets its unit without a buffer; it is the Send that is left out,
    // having nowhere to write.
    EXPECT_EQ(runtime->effects[1].sideChainBuffer, nullptr);
    EXPECT_NE(runtime->effects[1].dsp, nullptr);
    EXPECT_EQ(runtime->effects[2].dsp, nullptr) << "a Send to a target without a buffer gets no unit";
    EXPECT_EQ(runtime->effects[3].dsp, nullptr);

    MixerEffectSlot& lowpass = runtime->effects[0];
    ASSERT_NE(lowpass.wetConnection, nullptr);
    ASSERT_NE(lowpass.dryConnection, nullptr);
    // The starting values differ from every expected result, so a getter that wrote nothing would
    // fail the checks.
    float wet = -1, dry = -1;
    bool bypass = true;
    lowpass.wetConnection->getMix(&wet);
    lowpass.dryConnection->getMix(&dry);
    lowpass.dsp->getBypass(&bypass);
    EXPECT_FLOAT_EQ(wet, 1.0f);
    EXPECT_FLOAT_EQ(dry, 0.0f);
    EXPECT_FALSE(bypass);

    // The transition sets the target; the Update after it carries the values to the connections.
    // Slot 4 goes from 0 dB to -80 dB, which swaps the mix from wet 1, dry 0 to wet 0, dry 1.
    AudioMixerRuntime::TransitionToSnapshot(*runtime, 1, 0.0f);
    AudioMixerRuntime::Update(*constants.back(), *runtime, 0.016f, system, 0.0f);
    lowpass.wetConnection->getMix(&wet);
    lowpass.dryConnection->getMix(&dry);
    lowpass.dsp->getBypass(&bypass);
    EXPECT_FLOAT_EQ(wet, 0.0f);
    EXPECT_FLOAT_EQ(dry, 1.0f);
    EXPECT_TRUE(bypass) << "a kit effect at -80 dB is bypassed";
}

TEST_F(AudioMixerRuntimeTest, AConstantWithoutSnapshotsBuildsNothingAndTheMixerSaysSo)
{
    MixerSpec spec;
    spec.groups = {{"Master", -1}};
    // Build also expects the load check to pass, so a constant without snapshots is valid to load
    // and is turned down by the graph build alone.
    EXPECT_EQ(Build(spec), nullptr);
    AudioMixer& mixer = MakeMixer(spec, "Empty");
    LogCapture log;
    // The name "x" is not exposed either, yet the message is about the missing runtime: that is
    // tested before the name is looked up.
    EXPECT_FALSE(mixer.SetFloat("x", 1.0f));
    EXPECT_TRUE(log.Contains("Mixer is not initialized"));
    dynamic_array<InstanceID> found(kMemTempAlloc);
    mixer.FindMatchingGroups("Master", found);
    EXPECT_TRUE(found.empty());
}

TEST_F(AudioMixerRuntimeTest, TransitionsFollowTheirTimesWeightsAndLaws)
{
    // Slot 2 (Music's volume) goes from 0 to -20 in "Quiet", the other slots stay.
    MixerSpec spec = ThreeGroups();
    // With the changes below, "Quiet" ends as {-10, 1, -20, 3, 8, 5} against "Loud" at {0, 1, 0,
    // 1, 0, 1}. Slot 1 is the one that is equal in both.
    spec.snapshots[1].values = {0, 1, -20, 1, 8, 1};
    // The pairs are law first, slot second: law 4 for slot 3, law 5 for slot 5, law 1 for slot 0.
    // Slots not listed, such as slot 2, move linearly.
    spec.snapshots[1].transitions = {{4, 3}, {5, 5}, {1, 0}};
    spec.snapshots[1].values[3] = 3;
    spec.snapshots[1].values[5] = 5;
    spec.snapshots[1].values[0] = -10;
    AudioMixerRuntime* runtime = Build(spec);
    ASSERT_NE(runtime, nullptr);
    const AudioMixerConstant& constant = *constants.back();
    const auto step = [&](float dt) { AudioMixerRuntime::Update(constant, *runtime, dt, system, 0.0f); };

    AudioMixerRuntime::TransitionToSnapshot(*runtime, 1, 2.0f);
    struct Row
    {
        float t, linear, jump4, jump5, smooth;
    };
    // Steps of 0.5 s in a 2 s transition advance the position by 0.25. Law 4 has reached its
    // target at the first step, law 5 holds its start until position 1, and law 1 follows 3t²-2t³,
    // giving -1.5625 at 0.25. The repeated last row checks that the position stops at 1.
    const Row rows[] = {{0.25f, -5, 3, 1, -10 * (3 * 0.0625f - 2 * 0.015625f)},
                        {0.5f, -10, 3, 1, -5},
                        {0.75f, -15, 3, 1, -10 * (3 * 0.5625f - 2 * 0.421875f)},
                        {1, -20, 3, 5, -10},
                        {1, -20, 3, 5, -10}};
    for (const Row& row : rows)
    {
        step(0.5f);
        EXPECT_FLOAT_EQ(runtime->transitionPosition, row.t);
        EXPECT_FLOAT_EQ(runtime->currentValues[2], row.linear) << row.t;
        EXPECT_FLOAT_EQ(runtime->currentValues[3], row.jump4) << row.t;
        EXPECT_FLOAT_EQ(runtime->currentValues[5], row.jump5) << row.t;
        EXPECT_NEAR(runtime->currentValues[0], row.smooth, 1e-5) << row.t;
    }

    // A repeated transition to the target keeps its progress; time 0 lands at once.
    AudioMixerRuntime::TransitionToSnapshot(*runtime, 0, 4.0f);
    step(1.0f);
    AudioMixerRuntime::TransitionToSnapshot(*runtime, 0, 4.0f);
    step(1.0f);
    EXPECT_FLOAT_EQ(runtime->transitionPosition, 0.5f);
    AudioMixerRuntime::TransitionToSnapshot(*runtime, 1, 0.0f);
    // A step of no time in a transition of no duration must still land on the target.
    step(0.0f);
    EXPECT_FLOAT_EQ(runtime->currentValues[2], -20.0f);

    // Weights 1 and 3 blend 1:3; weights all <= 0 head for 0.
    const int both[] = {0, 1};
    // Weights are shares of their sum: slot 2 gets (1·0 + 3·-20) / 4 = -15 and slot 4 gets (1·0 +
    // 3·8) / 4 = 6.
    const float oneThree[] = {1, 3};
    AudioMixerRuntime::TransitionToWeightedSnapshots(constant, *runtime, both, oneThree, 2, 0.0f);
    step(0.0f);
    EXPECT_FLOAT_EQ(runtime->currentValues[2], -15.0f);
    EXPECT_FLOAT_EQ(runtime->currentValues[4], 6.0f);
    // The -2 is clamped to 0, so no weight is left and every target becomes 0 rather than the
    // result of a division by zero. Halfway there, slot 2 has gone from -15 to -7.5 and slot 1
    // from 1 to 0.5.
    const float none[] = {0, -2};
    AudioMixerRuntime::TransitionToWeightedSnapshots(constant, *runtime, both, none, 2, 1.0f);
    step(0.5f);
    EXPECT_FLOAT_EQ(runtime->currentValues[2], -7.5f);
    EXPECT_FLOAT_EQ(runtime->currentValues[1], 0.5f);
    // NaN and infinite script weights: NaN counts as 0, infinity as the largest float.
    const float odd[] = {std::nanf(""), INFINITY};
    AudioMixerRuntime::TransitionToWeightedSnapshots(constant, *runtime, both, odd, 2, 0.0f);
    step(0.0f);
    EXPECT_FLOAT_EQ(runtime->currentValues[2], -20.0f);
    // Null arrays are allowed with a count of 0 and act like weights that are all 0.
    AudioMixerRuntime::TransitionToWeightedSnapshots(constant, *runtime, nullptr, nullptr, 0, 0.0f);
    step(0.0f);
    EXPECT_FLOAT_EQ(runtime->currentValues[1], 0.0f);

    // The laws on their own, other laws giving 0.
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(2, 0, 10, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(3, 0, 10, 0.25f), 5.0f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(4, 0, 10, 1e-10f), 0.0f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(4, 0, 10, 1e-8f), 10.0f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(5, 0, 10, 0.999f), 0.0f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(9, 4, 10, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(AudioMixerRuntime::Interpolate(9, 4, 4, 0.5f), 4.0f);
}

TEST_F(AudioMixerRuntimeTest, AnExposedValueHoldsThroughTransitionsUntilCleared)
{
    std::vector<AudioMixerGroup*> groups;
    AudioMixer& mixer = MakeMixer(ThreeGroups(), "Exposed", &groups);
    AudioMixerSnapshot& quiet = Make<AudioMixerSnapshot>();
    quiet.SetName("Quiet");
    quiet.m_AudioMixer = &mixer;
    // 42 is neither end of the volume's range of values here, so reading 0 proves that GetFloat
    // wrote the output.
    float value = 42.0f;
    ASSERT_TRUE(mixer.GetFloat("MusicVol", value));
    EXPECT_FLOAT_EQ(value, 0.0f);

    ASSERT_TRUE(mixer.SetFloat("MusicVol", -6.0f));
    // The override can be read back at once, before an update has applied it.
    ASSERT_TRUE(mixer.GetFloat("MusicVol", value));
    EXPECT_FLOAT_EQ(value, -6.0f);
    mixer.TransitionToSnapshot(quiet, 0.0f);
    mixer.Update(0.1f);
    // The snapshot's target for this slot is -20, but the override wins in the current values, and
    // the fader of Music (group 1) receives it as a linear gain.
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->currentValues[2], -6.0f);
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->faderStates[1].targetGain.load(), MixerDecibelToLinear(-6.0f));

    ASSERT_TRUE(mixer.ClearFloat("MusicVol"));
    ASSERT_TRUE(mixer.GetFloat("MusicVol", value));
    EXPECT_FLOAT_EQ(value, -6.0f) << "the last update's value until the next";
    // The transition to "Quiet" finished while the override hid it, so the first update after
    // clearing goes straight to -20.
    mixer.Update(0.1f);
    ASSERT_TRUE(mixer.GetFloat("MusicVol", value));
    EXPECT_FLOAT_EQ(value, -20.0f);

    // A script's NaN and +inf are refused; an unknown name warns and leaves the output alone.
    EXPECT_FALSE(mixer.SetFloat("MusicVol", std::nanf("")));
    EXPECT_FALSE(mixer.SetFloat("MusicVol", INFINITY));
    LogCapture log;
    value = 7.0f;
    EXPECT_FALSE(mixer.GetFloat("Nope", value));
    EXPECT_FALSE(mixer.SetFloat("Nope", 1.0f));
    EXPECT_FLOAT_EQ(value, 7.0f);
    // One warning comes from GetFloat and one from SetFloat; the capture began after the refused
    // values, so they cannot add to the count.
    EXPECT_EQ(log.CountContaining("Exposed name does not exist: Nope"), 2u);
}

TEST_F(AudioMixerRuntimeTest, AnIdleMixerSuspendsOnlyWhenAllowedAndOnceItsCounterRanOut)
{
    for (bool allowed : {false, true})
    {
        AudioMixerRuntime* runtime = Build(ThreeGroups(), 0, allowed);
        ASSERT_NE(runtime, nullptr);
        const AudioMixerConstant& constant = *constants.back();
        // There is no mixer object here to connect the runtime, so its master is moved out of the
        // mute group by hand.
        manager->GetChannelGroup_FX_UseVolume()->addGroup(runtime->groups[0]);
        FMOD::DSP* head = nullptr;
        ASSERT_EQ(runtime->groups[0]->getDSPHead(&head), FMOD_OK);
        // Nothing played yet: the counter is 0 and the build's update suspended it at once.
        bool active = true;
        head->getActive(&active);
        EXPECT_EQ(active, !allowed);
        // Resume wakes a suspended head; a second one, finding it awake, holds it for a second
        // of samples: not suspended again until that was mixed.
        AudioMixerRuntime::Resume(*runtime);
        // When suspension is not allowed, the head is already awake at the first Resume, so both
        // calls find it awake. The counter still reads 48000 and not 96000: it is set, not added
        // to.
        head->getActive(&active);
        EXPECT_TRUE(active);
        AudioMixerRuntime::Resume(*runtime);
        EXPECT_EQ(runtime->meterStates[0].wakeCounter.load(), 48000);
        // 10 to the power of -8 is -80 dB as a power ratio; 0 goes with a runtime that may not
        // suspend.
        const float threshold = allowed ? FastPow(10.0f, -80.0f * 0.1f) : 0.0f;
        // No block has been mixed since Resume, so the counter is still full and the silent mixer
        // must stay awake.
        AudioMixerRuntime::Update(constant, *runtime, 0.0f, system, threshold);
        head->getActive(&active);
        EXPECT_TRUE(active);
        // The division gives 46, so 48 blocks or 49152 samples are mixed, enough to run out a
        // counter of 48000. The 46 blocks alone would stop at 47104.
        audiokit::MixBlocksToMemory(system, 48000 / 1024 + 2);
        AudioMixerRuntime::Update(constant, *runtime, 0.0f, system, threshold);
        head->getActive(&active);
        EXPECT_EQ(active, !allowed) << allowed;
    }
}
} // namespace
