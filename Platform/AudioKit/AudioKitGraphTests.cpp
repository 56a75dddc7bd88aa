// The DSP graph as the non-realtime and the null outputs mix it: group trees, volumes, units,
// connections, the mixer thread and the lifetime of what it calls, and the group analysis.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <list>
#include <thread>

namespace
{
using audiokit::MixBlocksToMemory;
using audiokit::NonRealtimeScope;
using audiokit::TestGenerator;

// A system on the null output (stereo, 48000 Hz, blocks of 256) and the test units it plays.
struct NullOutputSystem : ::testing::Test
{
    // A list because emplace_back never moves the elements already in it. Each unit's description
    // carries a pointer to its generator, so a vector that regrew would leave the callbacks with
    // dangling pointers.
    std::list<TestGenerator> generators; // outlive the system: its release calls back into them
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        // The tests count on this block length: 8 blocks are 2048 frames of tone history, and
        // three reads on the mixer thread put the clock at 768 or more.
        ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
        ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    }
    // gtest runs this before the fixture's members are destroyed, so the generators are still
    // alive while the release calls into them.
    void TearDown() override { system->release(); }
    TestGenerator& NewGenerator() { return generators.emplace_back(); }
};

// Mixed in non-realtime mode, block by block.
struct AudioKitGraph : NullOutputSystem
{
    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so the mode
    // covers the system from creation to release.
    NonRealtimeScope nonRealtime;
    void SetUp() override { NullOutputSystem::SetUp(); }

    // The unit is created but not connected; the caller puts it into the graph with addDSP or
    // addInput. EXPECT rather than ASSERT, because a function that returns a value cannot use
    // ASSERT; a failed creation therefore comes back as null.
    FMOD::DSP* Unit(TestGenerator& generator, const char* name = "TestGenerator")
    {
        FMOD_DSP_DESCRIPTION description = generator.Description(name);
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
        return dsp;
    }
    FMOD::ChannelGroup* Group(const char* name)
    {
        FMOD::ChannelGroup* group = nullptr;
        EXPECT_EQ(system->createChannelGroup(name, &group), FMOD_OK);
        return group;
    }
    // The first sample of the next block, and that every sample of it equals it.
    float NextBlockLevel()
    {
        // Each call advances the graph by one block, so it also adds to a playing generator's call
        // count. Tests that compare counts have to include these blocks.
        const std::vector<float> block = MixBlocksToMemory(system, 1);
        for (float sample : block)
            EXPECT_EQ(sample, block[0]);
        return block[0];
    }
};

// Doubles what it reads: an effect whose bypass shows.
FMOD_RESULT Doubler(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int inChannels, int)
{
    // Samples are interleaved, so 256 stereo frames are 512 floats. Only the input channel count
    // is used, which relies on the output having as many channels. Doubling a float is exact, so
    // levels can be compared with EXPECT_EQ.
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return FMOD_OK;
}

FMOD::DSP* MakeDoubler(FMOD::System* system)
{
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Doubler");
    description.read = &Doubler;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    return dsp;
}

TEST_F(AudioKitGraph, AddingAGroupMovesItAndTheParentsVolumeAndMuteScaleWhatTheChildPlays)
{
    FMOD::ChannelGroup* first = Group("First");
    FMOD::ChannelGroup* second = Group("Second");
    FMOD::ChannelGroup* child = Group("Child");
    FMOD::ChannelGroup* parent = nullptr;
    // A new group starts under the master group without being added to it.
    ASSERT_EQ(child->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, master);
    ASSERT_EQ(first->addGroup(child), FMOD_OK);
    // A group has one parent: the second addGroup takes the child out of the first group, whose
    // count drops back to 0.
    ASSERT_EQ(second->addGroup(child), FMOD_OK);
    child->getParentGroup(&parent);
    EXPECT_EQ(parent, second);
    int count = -1;
    first->getNumGroups(&count);
    EXPECT_EQ(count, 0);
    second->getNumGroups(&count);
    EXPECT_EQ(count, 1);
    FMOD::ChannelGroup* listed = nullptr;
    second->getGroup(0, &listed);
    EXPECT_EQ(listed, child);
    // The child already sits under second, so this would close the loop second, child, second.
    // Adding a group to itself and moving the master group are refused with the same error.
    EXPECT_EQ(child->addGroup(second), FMOD_ERR_INVALID_PARAM) << "a cycle";
    EXPECT_EQ(child->addGroup(child), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(first->addGroup(master), FMOD_ERR_INVALID_PARAM);

    TestGenerator& generator = NewGenerator();
    ASSERT_EQ(child->addDSP(Unit(generator), nullptr), FMOD_OK);
    EXPECT_EQ(NextBlockLevel(), 1.0f);
    ASSERT_EQ(second->setVolume(0.5f), FMOD_OK);
    EXPECT_EQ(NextBlockLevel(), 0.5f);
    // Mute makes the group's gain 0 without touching its volume, so unmuting brings the 0.5 back.
    ASSERT_EQ(second->setMute(true), FMOD_OK);
    EXPECT_EQ(NextBlockLevel(), 0.0f);
    second->setMute(false);
    // The audibility factor is stored and read back but does not scale the mix: the level stays
    // 1.0 x 0.5 = 0.5, where a factor that counted would give 0.125.
    ASSERT_EQ(child->setAudibilityFactor(0.25f), FMOD_OK);
    float factor = 0.0f;
    child->getAudibilityFactor(&factor);
    EXPECT_EQ(factor, 0.25f);
    EXPECT_EQ(NextBlockLevel(), 0.5f);
    EXPECT_EQ(second->setVolume(NAN), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(second->setVolume(-1.0f), FMOD_ERR_INVALID_PARAM);

    // A released parent leaves its child on the master group, still playing.
    ASSERT_EQ(second->release(), FMOD_OK);
    child->getParentGroup(&parent);
    EXPECT_EQ(parent, master);
    // The 0.5 left with the released group, so the level is 1.0 again. The child's audibility
    // factor of 0.25 is still set and still does not show.
    EXPECT_EQ(NextBlockLevel(), 1.0f);
    char name[16];
    child->getName(name, sizeof(name));
    EXPECT_STREQ(name, "Child");
}

TEST_F(AudioKitGraph, BypassPassesTheInputThroughBitForBitAndRemoveJoinsTheChain)
{
    TestGenerator& generator = NewGenerator();
    // 0.3 has no exact float form, so a path that rounded the samples on the way could show up in
    // the exact comparisons below. A level such as 1.0 would be more likely to hide it.
    generator.value = 0.3f;
    FMOD::ChannelGroup* group = Group("Effects");
    FMOD::DSP* source = Unit(generator);
    FMOD::DSP* doubler = MakeDoubler(system);
    ASSERT_EQ(group->addDSP(source, nullptr), FMOD_OK);
    // The unit added last becomes the head and reads the one added before it: the doubler reads
    // the source, giving 0.6.
    ASSERT_EQ(group->addDSP(doubler, nullptr), FMOD_OK);
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    EXPECT_EQ(head, doubler);
    bool bypass = true;
    doubler->getBypass(&bypass);
    EXPECT_FALSE(bypass) << "a new unit is not bypassed";
    EXPECT_EQ(NextBlockLevel(), 0.6f);
    ASSERT_EQ(doubler->setBypass(true), FMOD_OK);
    EXPECT_EQ(NextBlockLevel(), 0.3f) << "bit for bit";
    // Bypass is lifted before the removal so that the two cannot be confused: a doubler still in
    // the chain would give 0.6, while the source joined directly to what follows gives 0.3.
    doubler->setBypass(false);
    ASSERT_EQ(doubler->remove(), FMOD_OK);
    group->getDSPHead(&head);
    EXPECT_EQ(head, source);
    EXPECT_EQ(NextBlockLevel(), 0.3f);
    int outputs = -1;
    doubler->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 0);
}

TEST_F(AudioKitGraph, AnInactiveHeadStopsEveryUnitBelowIt)
{
    TestGenerator& generator = NewGenerator();
    FMOD::ChannelGroup* group = Group("Below");
    ASSERT_EQ(group->addDSP(Unit(generator), nullptr), FMOD_OK);
    // One block reads the unit once, so two blocks make two calls.
    MixBlocksToMemory(system, 2);
    EXPECT_EQ(generator.calls.load(), 2);
    FMOD::DSP* head = nullptr;
    master->getDSPHead(&head);
    // Units are pulled from the output side down, so an inactive master head means nothing beneath
    // it is asked for samples. The next four blocks, one for the level and three more, leave the
    // count at 2.
    ASSERT_EQ(head->setActive(false), FMOD_OK);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(NextBlockLevel(), 0.0f);
    MixBlocksToMemory(system, 3);
    EXPECT_EQ(generator.calls.load(), 2);
    head->setActive(true);
    EXPECT_EQ(NextBlockLevel(), 1.0f);
    EXPECT_EQ(generator.calls.load(), 3);
}

TEST_F(AudioKitGraph, MasterHeadLeadsToTheRootAndToTheChildGroupsTwoInputsDown)
{
    FMOD::ChannelGroup* fx = Group("FX_IgnoreVol");
    TestGenerator& masterEffect = NewGenerator();
    FMOD::DSP* masterDsp = Unit(masterEffect, "MasterDSP");
    ASSERT_EQ(master->addDSP(masterDsp, nullptr), FMOD_OK);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    EXPECT_EQ(head, masterDsp);
    FMOD::DSP* parent = nullptr;
    ASSERT_EQ(head->getOutput(0, &parent, nullptr), FMOD_OK);
    ASSERT_NE(parent, nullptr);
    FMOD::DSP* mixer = nullptr;
    FMOD::DSP* target = nullptr;
    // From the head downwards: the added effect, then the master group's own mixing unit, then the
    // head of the child group. Adding an effect to the master therefore puts the child groups two
    // inputs below its head.
    ASSERT_EQ(head->getInput(0, &mixer, nullptr), FMOD_OK);
    ASSERT_EQ(mixer->getInput(0, &target, nullptr), FMOD_OK);
    FMOD::DSP* fxHead = nullptr;
    fx->getDSPHead(&fxHead);
    EXPECT_EQ(target, fxHead);
    char name[32];
    mixer->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "ChannelGroup");
    // The head has a single output, so index 1 is out of range. The failed call also clears the
    // pointer, which still held the parent from the earlier query.
    EXPECT_EQ(head->getOutput(1, &parent, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(AudioKitGraph, AConnectionsMixScalesItsPathAndDisconnectingOutputsKeepsTheInputs)
{
    // The master effect passes what it reads, so the paths into the child group show.
    FMOD::ChannelGroup* fx = Group("FX");
    FMOD::DSP* fxHead = nullptr;
    fx->getDSPHead(&fxHead);
    FMOD::DSP* doubler = MakeDoubler(system);
    TestGenerator& generator = NewGenerator();
    FMOD::DSP* source = Unit(generator);
    // The path is wired by hand, source to doubler to the group's head, without addDSP. At mix 1
    // it gives 1.0 x 2 = 2.0, and at mix 0.25 it gives 0.5.
    ASSERT_EQ(doubler->addInput(source, nullptr), FMOD_OK);
    FMOD::DSPConnection* connection = nullptr;
    ASSERT_EQ(fxHead->addInput(doubler, &connection), FMOD_OK);
    FMOD::DSP* ends = nullptr;
    connection->getInput(&ends);
    EXPECT_EQ(ends, doubler);
    connection->getOutput(&ends);
    EXPECT_EQ(ends, fxHead);
    EXPECT_EQ(NextBlockLevel(), 2.0f);
    ASSERT_EQ(connection->setMix(0.25f), FMOD_OK);
    float mix = 0.0f;
    connection->getMix(&mix);
    EXPECT_EQ(mix, 0.25f);
    EXPECT_EQ(NextBlockLevel(), 0.5f);
    // The source already reaches the group's head through the doubler, so feeding the head back
    // into it would make the pull endless.
    EXPECT_EQ(source->addInput(fxHead, nullptr), FMOD_ERR_DSP_CONNECTION) << "a cycle";
    EXPECT_EQ(source->addInput(source, nullptr), FMOD_ERR_DSP_CONNECTION);

    // The arguments are inputs, then outputs: the doubler keeps the source as its input but no
    // longer feeds the group, which falls silent.
    ASSERT_EQ(doubler->disconnectAll(false, true), FMOD_OK);
    int inputs = 0, outputs = 1;
    doubler->getNumInputs(&inputs);
    doubler->getNumOutputs(&outputs);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(connection->setMix(1.0f), FMOD_ERR_INVALID_HANDLE) << "the connection went with it";
    EXPECT_EQ(NextBlockLevel(), 0.0f);
    // The input that survived is removed here; the repeated call then has no connection left to
    // find.
    EXPECT_EQ(doubler->disconnectFrom(source), FMOD_OK);
    EXPECT_EQ(doubler->disconnectFrom(source), FMOD_ERR_DSP_NOTFOUND);
}

TEST_F(AudioKitGraph, ParametersAreCheckedAgainstTheirRanges)
{
    // Static because the unit's description points to this table and the system is released in
    // TearDown, after the test's locals are gone. The value beside it is static because a lambda
    // used as a plain callback cannot capture.
    static FMOD_DSP_PARAMETERDESC parameters[] = {{0.0f, 10.0f, 2.0f, "Ratio", "%", "Ducking ratio"}};
    static float stored = 0.0f;
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Ranged");
    description.numparameters = 1;
    description.paramdesc = parameters;
    description.setparameter = [](FMOD_DSP_STATE*, int, float value) {
        stored = value;
        return FMOD_OK;
    };
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    float value = 0.0f;
    char text[16];
    // There is no get-parameter callback, so the unit answers from the values it keeps itself,
    // which begin at the default of 2.
    ASSERT_EQ(dsp->getParameter(0, &value, text, sizeof(text)), FMOD_OK);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(dsp->setParameter(0, 4.0f), FMOD_OK);
    EXPECT_EQ(stored, 4.0f);
    EXPECT_EQ(dsp->setParameter(0, 11.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->setParameter(0, NAN), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(dsp->setParameter(1, 1.0f), FMOD_ERR_INVALID_PARAM);
    // The refused 11 and NAN left the kept value at 4.
    dsp->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 4.0f);
    int count = 0;
    dsp->getNumParameters(&count);
    EXPECT_EQ(count, 1);
}

TEST_F(AudioKitGraph, WaveDataAndSpectrumOfAToneOnTheRightChannel)
{
    TestGenerator& tone = NewGenerator();
    tone.toneHz = 1000.0;
    tone.onlyChannel = 1;
    FMOD::ChannelGroup* group = Group("Tone");
    ASSERT_EQ(group->addDSP(Unit(tone), nullptr), FMOD_OK);
    // Left is filled with 1 so that the zeros expected later must have been written by the call.
    std::vector<float> right(1024), left(1024, 1.0f);
    ASSERT_EQ(group->getWaveData(right.data(), 1024, 1), FMOD_OK); // the history starts here
    for (float sample : right)
        EXPECT_EQ(sample, 0.0f);
    MixBlocksToMemory(system, 8); // 2048 frames
    ASSERT_EQ(group->getWaveData(right.data(), 1024, 1), FMOD_OK);
    ASSERT_EQ(group->getWaveData(left.data(), 1024, 0), FMOD_OK);
    for (unsigned i = 0; i < 1024; ++i)
    {
        // 2048 frames were mixed and the last 1024 are returned, so element 0 is frame 1024 of the
        // tone.
        const double frame = 1024.0 + i;
        EXPECT_NEAR(right[i], std::sin(2.0 * 3.14159265358979323846 * 1000.0 * frame / 48000.0), 1e-5) << i;
        EXPECT_EQ(left[i], 0.0f);
    }
    // Bins of 48000 / 2048 Hz: 1 kHz is bin 43 (42.7), whatever the window.
    for (int window = FMOD_DSP_FFT_WINDOW_RECT; window < FMOD_DSP_FFT_WINDOW_MAX; ++window)
    {
        // 1024 bins come from 2048 frames, and 1000 / 23.4375 = 42.67 rounds to bin 43. The tone
        // falls between two bins, so the peak's height depends on the window and is checked as a
        // range.
        std::vector<float> spectrum(1024);
        ASSERT_EQ(group->getSpectrum(spectrum.data(), 1024, 1, static_cast<FMOD_DSP_FFT_WINDOW>(window)), FMOD_OK);
        const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
        EXPECT_EQ(peak, 43) << "window " << window;
        EXPECT_GT(spectrum[43], 0.5f);
        EXPECT_LT(spectrum[43], 1.01f);
    }
    std::vector<float> spectrum(1024);
    // 1000 is not a power of two; 32 is one, but too small. Below, channel 2 is past the end of a
    // stereo group, whose channels are 0 and 1.
    EXPECT_EQ(group->getSpectrum(spectrum.data(), 1000, 1, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(group->getSpectrum(spectrum.data(), 32, 1, FMOD_DSP_FFT_WINDOW_RECT), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(group->getSpectrum(spectrum.data(), 1024, 1, FMOD_DSP_FFT_WINDOW_MAX), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(group->getWaveData(right.data(), 1024, 2), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(group->getWaveData(right.data(), 16385, 1), FMOD_ERR_INVALID_PARAM);
}

// Mixed in real time: the mixer runs on the null output's timer thread.
struct AudioKitMixerThread : NullOutputSystem
{
    FMOD::ChannelGroup* group = nullptr;

    void SetUp() override
    {
        NullOutputSystem::SetUp();
        ASSERT_EQ(system->createChannelGroup("Timed", &group), FMOD_OK);
    }

    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        // Polls every 5 ms for about two seconds at the least, and stops as soon as the condition
        // holds. The final check after the loop catches a condition that came true during the last
        // sleep.
        for (int i = 0; i < 400 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    }
};

TEST_F(AudioKitMixerThread, ReadCallbacksRunOnTheMixerThreadWithTheBlockLengthAndTheGroupsChannels)
{
    TestGenerator& generator = NewGenerator();
    FMOD_DSP_DESCRIPTION description = generator.Description();
    // With 0 channels the unit asks for no count of its own and gets the group's, which is 2 on
    // this stereo system.
    description.channels = 0;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    void* userData = nullptr;
    ASSERT_EQ(dsp->getUserData(&userData), FMOD_OK);
    EXPECT_EQ(userData, &generator);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    ASSERT_TRUE(WaitFor([&] { return generator.calls.load() >= 3; }));
    EXPECT_FALSE(pthread_equal(static_cast<pthread_t>(generator.callbackThread.load()), pthread_self()));
    EXPECT_EQ(generator.lastLength.load(), 256u);
    EXPECT_EQ(generator.lastInChannels.load(), 2);
    EXPECT_EQ(generator.lastOutChannels.load(), 2);
    EXPECT_GE(audiokit::DSPClockOf(system), 3u * 256u);
}

TEST_F(AudioKitMixerThread, ReleaseWaitsUntilTheMixerHasLeftTheReadCallback)
{
    TestGenerator& generator = NewGenerator();
    // The long callback makes it very likely that the release below arrives while the mixer is
    // still inside it.
    generator.sleepMilliseconds = 30;
    FMOD::DSP* dsp = nullptr;
    FMOD_DSP_DESCRIPTION description = generator.Description();
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    ASSERT_TRUE(WaitFor([&] { return generator.inCallback.load(); }));
    // The mixer holds the graph lock for a whole block and a graph change needs the same lock, so
    // release returns after the callback has ended.
    ASSERT_EQ(dsp->release(), FMOD_OK);
    EXPECT_FALSE(generator.inCallback.load());
    EXPECT_TRUE(generator.released.load());
    const int calls = generator.calls.load();
    // A block lasts about 5.3 ms (256 / 48000), so in 40 ms a unit still in the graph would have
    // been read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(generator.calls.load(), calls);
    FMOD::DSP* head = nullptr;
    group->getDSPHead(&head);
    // Compares the address only; the released unit must not be used through this pointer.
    EXPECT_NE(head, dsp);
}

TEST_F(AudioKitMixerThread, GraphCallsFromInsideAReadCallbackAreRefused)
{
    struct Probe
    {
        std::atomic<int> releaseAnswer{-1};
        std::atomic<int> bypassAnswer{-1};
    };
    static Probe probe;
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "SelfReleasing");
    description.read = [](FMOD_DSP_STATE* state, float*, float* out, unsigned length, int, int channels) {
        FMOD::DSP* self = state->instance;
        // The mixer thread already holds the graph lock here, so waiting for it would deadlock;
        // the call is answered with an error instead. Reading the bypass flag changes nothing in
        // the graph and is allowed.
        probe.releaseAnswer = self->release();
        bool bypass = true;
        probe.bypassAnswer = self->getBypass(&bypass);
        std::memset(out, 0, length * unsigned(channels) * sizeof(float));
        return FMOD_OK;
    };
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    // The bypass answer is stored after the release answer, so once it has changed from -1 both
    // are set.
    ASSERT_TRUE(WaitFor([&] { return probe.bypassAnswer.load() != -1; }));
    EXPECT_EQ(probe.releaseAnswer.load(), FMOD_ERR_INVALID_THREAD);
    EXPECT_EQ(probe.bypassAnswer.load(), FMOD_OK);
    // The refused release left the unit alive, so releasing it from the test's own thread
    // succeeds.
    EXPECT_EQ(dsp->release(), FMOD_OK);
}
} // namespace
