// The built-in effects and the reverb zones, heard through the non-realtime mixer: a test unit
// plays a signal on a channel of the master group, the effect sits in the group's chain, and the
// mixed samples are measured.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace
{
using audiokit::MixBlocksToMemory;
using audiokit::NonRealtimeScope;
using audiokit::TestGenerator;

constexpr double kTwoPi = 6.283185307179586;

// A unit that plays a signal function of the frame (one value on every channel).
struct SignalUnit
{
    double (*signal)(unsigned long long frame, const SignalUnit& self) = nullptr;
    double hz = 0.0;
    unsigned long long length = ~0ull; // frames before it falls silent
    unsigned long long frame = 0;

    static FMOD_RESULT Read(FMOD_DSP_STATE* state, float*, float* out, unsigned frames, int, int channels)
    {
        void* data = nullptr;
        reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
        SignalUnit& self = *static_cast<SignalUnit*>(data);
        for (unsigned i = 0; i < frames; ++i, ++self.frame)
        {
            const float v = self.frame < self.length ? float(self.signal(self.frame, self)) : 0.0f;
            for (int c = 0; c < channels; ++c)
                out[i * unsigned(channels) + unsigned(c)] = v;
        }
        return FMOD_OK;
    }
};

double Impulse(unsigned long long frame, const SignalUnit&)
{
    return frame == 0 ? 1.0 : 0.0;
}
double Sine(unsigned long long frame, const SignalUnit& self)
{
    return 0.5 * std::sin(kTwoPi * self.hz * double(frame) / 48000.0);
}
double Noise(unsigned long long frame, const SignalUnit&)
{
    unsigned long long x = frame * 6364136223846793005ull + 1442695040888963407ull;
    x ^= x >> 29;
    return double(x % 20001) / 20000.0 - 0.5;
}

struct AudioKitEffects : ::testing::Test
{
    NonRealtimeScope nonRealtime;
    std::list<SignalUnit> signals;
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
        ASSERT_EQ(system->setDSPBufferSize(1024, 4), FMOD_OK);
        ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    }
    void TearDown() override { system->release(); }

    FMOD::Channel* Play(double (*signal)(unsigned long long, const SignalUnit&), double hz = 0.0,
                        unsigned long long length = ~0ull)
    {
        SignalUnit& unit = signals.emplace_back();
        unit.signal = signal;
        unit.hz = hz;
        unit.length = length;
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "Signal");
        description.read = &SignalUnit::Read;
        description.userdata = &unit;
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, false, &channel), FMOD_OK);
        return channel;
    }

    FMOD::DSP* Effect(FMOD_DSP_TYPE type, std::initializer_list<std::pair<int, float>> parameters = {})
    {
        FMOD::DSP* dsp = nullptr;
        EXPECT_EQ(system->createDSPByType(type, &dsp), FMOD_OK);
        for (const auto& [index, value] : parameters)
            EXPECT_EQ(dsp->setParameter(index, value), FMOD_OK) << index;
        return dsp;
    }

    // The left channel's RMS over blocks, after skipping some.
    double LeftRms(unsigned skip, unsigned blocks)
    {
        MixBlocksToMemory(system, skip);
        const std::vector<float> samples = MixBlocksToMemory(system, blocks);
        double energy = 0.0;
        for (size_t i = 0; i < samples.size(); i += 2)
            energy += double(samples[i]) * samples[i];
        return std::sqrt(energy / double(samples.size() / 2));
    }
};

double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The low- and high-pass units at a 1000 Hz cutoff against a 200 Hz and a 5 kHz sine.
TEST_F(AudioKitEffects, LowAndHighPassKeepTheirBandAndCutTheOther)
{
    struct Case
    {
        FMOD_DSP_TYPE type;
        double hz;
        double minDb, maxDb; // the level against the unfiltered sine
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 200.0, -1.0, 1.0},
        {FMOD_DSP_TYPE_LOWPASS, 5000.0, -200.0, -20.0},
        {FMOD_DSP_TYPE_HIGHPASS, 5000.0, -1.0, 1.0},
        {FMOD_DSP_TYPE_HIGHPASS, 200.0, -200.0, -20.0},
    };
    const double sineRms = 0.5 / std::sqrt(2.0);
    for (const Case& c : cases)
    {
        FMOD::DSP* filter = Effect(c.type, {{0, 1000.0f}, {1, 1.0f}});
        ASSERT_EQ(master->addDSP(filter, nullptr), FMOD_OK);
        FMOD::Channel* channel = Play(&Sine, c.hz);
        const double db = Decibels(LeftRms(4, 16) / sineRms);
        EXPECT_GE(db, c.minDb) << c.type << " at " << c.hz;
        EXPECT_LE(db, c.maxDb) << c.type << " at " << c.hz;
        channel->stop();
        filter->release();
        system->update();
    }
}

TEST_F(AudioKitEffects, EchoRepeatsAnImpulseAfterItsDelayScaledByTheDecay)
{
    FMOD::DSP* echo = Effect(FMOD_DSP_TYPE_ECHO, {{FMOD_DSP_ECHO_DELAY, 100.0f}, {FMOD_DSP_ECHO_DECAYRATIO, 0.4f},
                                                  {FMOD_DSP_ECHO_DRYMIX, 1.0f}, {FMOD_DSP_ECHO_WETMIX, 1.0f}});
    ASSERT_EQ(master->addDSP(echo, nullptr), FMOD_OK);
    Play(&Impulse);
    const std::vector<float> samples = MixBlocksToMemory(system, 10);
    size_t first = 0;
    while (first < samples.size() / 2 && samples[2 * first] == 0.0f)
        ++first;
    ASSERT_LT(first, samples.size() / 2);
    EXPECT_FLOAT_EQ(samples[2 * first], 1.0f);
    EXPECT_NEAR(samples[2 * (first + 4800)], 0.4f, 1e-6f);
    EXPECT_NEAR(samples[2 * (first + 9600)], 0.16f, 1e-6f);
    for (size_t i = first + 1; i < first + 4800; ++i)
        ASSERT_EQ(samples[2 * i], 0.0f) << i;
}

TEST_F(AudioKitEffects, DistortionAndChorusShapeTheSignalAndUnknownTypesAreRefused)
{
    // Level 0 is a straight line; a high level flattens the peaks towards full scale.
    FMOD::DSP* distortion = Effect(FMOD_DSP_TYPE_DISTORTION, {{0, 0.0f}});
    ASSERT_EQ(master->addDSP(distortion, nullptr), FMOD_OK);
    FMOD::Channel* channel = Play(&Sine, 440.0);
    EXPECT_NEAR(LeftRms(1, 8), 0.5 / std::sqrt(2.0), 1e-3);
    ASSERT_EQ(distortion->setParameter(0, 0.9f), FMOD_OK);
    EXPECT_GT(LeftRms(1, 8), 0.6);
    // Bypassed, it passes the sine unchanged.
    ASSERT_EQ(distortion->setBypass(true), FMOD_OK);
    EXPECT_NEAR(LeftRms(1, 8), 0.5 / std::sqrt(2.0), 1e-3);
    distortion->release();

    // The chorus with its taps muted is its dry mix; with them it adds delayed copies.
    FMOD::DSP* chorus = Effect(FMOD_DSP_TYPE_CHORUS, {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}});
    ASSERT_EQ(master->addDSP(chorus, nullptr), FMOD_OK);
    EXPECT_NEAR(LeftRms(1, 8), 0.5 / std::sqrt(2.0), 1e-3);
    ASSERT_EQ(chorus->setParameter(1, 1.0f), FMOD_OK);
    EXPECT_GT(std::fabs(LeftRms(1, 8) - 0.5 / std::sqrt(2.0)), 0.01);
    EXPECT_EQ(chorus->setParameter(4, 200.0f), FMOD_ERR_INVALID_PARAM); // past the delay range
    EXPECT_EQ(chorus->setParameter(4, NAN), FMOD_ERR_INVALID_FLOAT);
    channel->stop();

    FMOD::DSP* refused = reinterpret_cast<FMOD::DSP*>(this);
    for (int type : {0, 2, 4, 7, 13, 16, 18, 1000, -1})
    {
        EXPECT_EQ(system->createDSPByType(FMOD_DSP_TYPE(type), &refused), FMOD_ERR_UNSUPPORTED) << type;
        EXPECT_EQ(refused, nullptr);
    }
    FMOD::DSP* mixer = nullptr;
    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &mixer), FMOD_OK);
    int parameters = -1;
    EXPECT_EQ(mixer->getNumParameters(&parameters), FMOD_OK);
    EXPECT_EQ(parameters, 0);
}

TEST_F(AudioKitEffects, TheFirstReverbMakesOneSFXReverbUnitOnTheRoot)
{
    FMOD::DSP* head = nullptr;
    FMOD::DSP* root = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(head->getOutput(0, &root, nullptr), FMOD_OK);
    const auto reverbUnits = [&]
    {
        int inputs = 0, found = 0;
        root->getNumInputs(&inputs);
        for (int i = 0; i < inputs; ++i)
        {
            FMOD::DSP* input = nullptr;
            char name[32] = {};
            root->getInput(i, &input, nullptr);
            input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            found += std::strcmp(name, "SFX Reverb") == 0;
        }
        return found;
    };
    EXPECT_EQ(reverbUnits(), 0);
    FMOD::Reverb* first = nullptr;
    FMOD::Reverb* second = nullptr;
    ASSERT_EQ(system->createReverb(&first), FMOD_OK);
    ASSERT_EQ(system->createReverb(&second), FMOD_OK);
    EXPECT_EQ(reverbUnits(), 1);
    // The kit's own unit: a caller may move it but not release it.
    for (int i = 0; i < 2; ++i)
    {
        FMOD::DSP* input = nullptr;
        char name[32] = {};
        root->getInput(i, &input, nullptr);
        input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        if (std::strcmp(name, "SFX Reverb") == 0)
        {
            EXPECT_EQ(input->release(), FMOD_ERR_INVALID_PARAM);
        }
    }
    const FMOD_VECTOR origin = {0, 0, 0};
    EXPECT_EQ(first->set3DAttributes(&origin, 5.0f, 2.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(first->set3DAttributes(&origin, NAN, 2.0f), FMOD_ERR_INVALID_FLOAT);
    FMOD_REVERB_PROPERTIES properties = {};
    properties.DecayTime = NAN;
    EXPECT_EQ(first->setProperties(&properties), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(first->release(), FMOD_OK);
    EXPECT_EQ(first->setActive(true), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(second->release(), FMOD_OK);
}

// A burst of noise heard with a zone around the listener: a tail after it, which falls off with
// the listener's distance and the channel's send.
TEST_F(AudioKitEffects, AZoneAroundTheListenerAddsATailWeighedByDistanceAndSend)
{
    FMOD_REVERB_PROPERTIES room = {0, 2, 1.0f, -1000, -454, 0, 0.4f, 0.83f, 1.0f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.0f,
                                   5000.0f, 250.0f, 100.0f, 100.0f, 0x3f};
    FMOD::Reverb* zone = nullptr;
    ASSERT_EQ(system->createReverb(&zone), FMOD_OK);
    ASSERT_EQ(zone->setProperties(&room), FMOD_OK);
    ASSERT_EQ(zone->setActive(true), FMOD_OK);
    struct Case
    {
        float listenerX;
        int room;
        double minTail, maxTail; // RMS of the 0.2 s after the burst
    };
    const Case cases[] = {
        {0.0f, 0, 1e-3, 1.0},      // inside the minimum: the whole reverb
        {12.5f, 0, 1e-4, 1.0},     // halfway to the maximum: half the level
        {20.0f, 0, 0.0, 1e-9},      // past the maximum: none (what is left is the last tail's end)
        {0.0f, -10000, 0.0, 1e-9},  // the channel sends nothing
    };
    double tails[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        const Case& c = cases[i];
        const FMOD_VECTOR centre = {0, 0, 0};
        ASSERT_EQ(zone->set3DAttributes(&centre, 10.0f, 15.0f), FMOD_OK);
        const FMOD_VECTOR listener = {c.listenerX, 0, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), FMOD_OK);
        FMOD::Channel* channel = Play(&Noise, 0.0, 4096);
        FMOD_REVERB_CHANNELPROPERTIES send = {0, c.room, 0};
        ASSERT_EQ(channel->setReverbProperties(&send), FMOD_OK);
        ASSERT_EQ(system->update(), FMOD_OK);
        MixBlocksToMemory(system, 5); // the burst and a block of the tail
        const std::vector<float> tail = MixBlocksToMemory(system, 9);
        double energy = 0.0;
        for (float v : tail)
            energy += double(v) * v;
        tails[i] = std::sqrt(energy / double(tail.size()));
        EXPECT_GE(tails[i], c.minTail) << i;
        EXPECT_LE(tails[i], c.maxTail) << i;
        channel->stop();
        system->update();
        // Let the tail die before the next case.
        const FMOD_VECTOR away = {1000, 0, 0};
        system->set3DListenerAttributes(0, &away, nullptr, nullptr, nullptr);
        system->update();
        MixBlocksToMemory(system, 200);
    }
    EXPECT_NEAR(tails[1], 0.5 * tails[0], 0.01 * tails[0]);
    // A zone that is not active adds nothing either.
    ASSERT_EQ(zone->setActive(false), FMOD_OK);
    const FMOD_VECTOR listener = {0, 0, 0};
    system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
    Play(&Noise, 0.0, 4096);
    system->update();
    MixBlocksToMemory(system, 5);
    const std::vector<float> tail = MixBlocksToMemory(system, 9);
    for (float v : tail)
        ASSERT_LT(std::fabs(v), 1e-9f);
}

// The SFX reverb as a unit of its own: its dry level passes the sound, its room level the tail.
TEST_F(AudioKitEffects, TheSFXReverbUnitMixesItsDryLevelAndItsTail)
{
    FMOD::DSP* reverb = Effect(FMOD_DSP_TYPE_SFXREVERB, {{FMOD_DSP_SFXREVERB_ROOM, -1000.0f},
                                                         {FMOD_DSP_SFXREVERB_DECAYTIME, 2.0f},
                                                         {FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL, -1000.0f}});
    ASSERT_EQ(master->addDSP(reverb, nullptr), FMOD_OK);
    Play(&Impulse);
    const std::vector<float> samples = MixBlocksToMemory(system, 60);
    EXPECT_FLOAT_EQ(samples[0], 1.0f); // dry level 0 mB
    double early = 0.0, late = 0.0;
    for (size_t i = 2 * 4800; i < 2 * 9600; i += 2)
        early += double(samples[i]) * samples[i];
    for (size_t i = 2 * 48000; i < 2 * 52800; i += 2)
        late += double(samples[i]) * samples[i];
    EXPECT_GT(early, 0.0);
    // Two seconds' decay: a second later the tail is about 30 dB down, still there.
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early * 0.01);
    for (float v : samples)
        ASSERT_TRUE(std::isfinite(v));
}
} // namespace
