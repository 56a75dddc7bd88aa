// The mixer's level math, and its five built-in effects as kit DSPs made by the plug-in layer,
// run over the real kit in its non-realtime mode (one 256-frame stereo block at 48 kHz), with
// Duck Volume's curve checked on its callbacks directly.
#include "Runtime/Audio/mixer/audiomixerruntime/MixerEffects.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace mixereffectstests
{
using namespace audiotests;

TEST(MixerLevelMath, FastPowerDecibelsAndCoefficients)
{
    // This is the fast logarithm's own result, not the exact 3.321928. MixerDecibelToLinear has
    // the same number written in, so a change to the polynomial must change both.
    EXPECT_NEAR(FastLog2(10.0f), 3.322996f, 5e-7f);
    struct Case
    {
        float dB;
        float expected;
        float tolerance;
    };
    // The first four cases allow no tolerance: at -80 dB and below, the result has to be a true
    // zero, even for minus infinity.
    for (const Case& c : {Case{-80.0f, 0.0f, 0.0f}, Case{-80.5f, 0.0f, 0.0f}, Case{-1e9f, 0.0f, 0.0f},
                          Case{-std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, Case{0.0f, 1.0f, 1e-4f},
                          Case{20.0f, 10.0f, 0.05f}, Case{-20.0f, 0.1f, 5e-4f}})
        EXPECT_NEAR(MixerDecibelToLinear(c.dB), c.expected, c.tolerance) << c.dB;
    EXPECT_EQ(MixerDecibelToLinear(-80.0f), 0.0f) << "exactly";
    // A NaN or a huge exponent stays defined (no float-to-integer overflow).
    EXPECT_EQ(FastExp2(std::numeric_limits<float>::quiet_NaN()), FastExp2(-127.0f));
    EXPECT_TRUE(std::isinf(FastExp2(1e30f)));

    MixerFaderState fader;
    fader.SetSampleRate(48000);
    EXPECT_EQ(fader.holdSamples, 96000);
    // 99 % in 0.3 s is 14400 samples, which puts the coefficient near 0.0003. The bounds catch a
    // mix-up with the multiplier form used for the peak release.
    EXPECT_GT(fader.rmsCoefficient, 0.0f);
    EXPECT_LT(fader.rmsCoefficient, 1e-3f);
    EXPECT_EQ(MixerSmoothingCoefficient(0.5f, 0.0f), 1.0f);
    EXPECT_NEAR(MixerSmoothingCoefficient(0.5f, 1.0f), 0.5f, 1e-3f) << "half a step in one sample";

    double worst = 0.0, worstAt = 0.0;
    // Runs from -79.9 to +20 dB in steps of 0.01. It starts above the cut because a result of 0
    // there would count as a 100 % error.
    for (int step = 0; step <= 9990; ++step)
    {
        const double dB = -79.9 + step * 0.01;
        const double exact = std::pow(10.0, dB / 20.0);
        const double error = std::fabs(MixerDecibelToLinear(float(dB)) - exact) / exact;
        if (error > worst)
        {
            worst = error;
            worstAt = dB;
        }
    }
    ::testing::Test::RecordProperty("MixerDecibelToLinearMaxRelativeErrorPercent", std::to_string(worst * 100.0));
    std::printf("MixerDecibelToLinear: largest relative error %.4f %% at %.2f dB\n", worst * 100.0, worstAt);
    // The quadratic for 2^f alone is 0.45 % off at f = 0.5, and the factor 3.322996 (the fast
    // log of 10, not log2(10)) adds 0.07 % at +20 dB: 0.61 % at worst, as the Part's math gives.
    EXPECT_LT(worst, 0.0065);
}

// The mixer converts its groups' volumes four at a time: every value must come out as the scalar
// conversion gives it, the clamps, the -80 dB cut and the NaN included.
TEST(MixerLevelMath, FourDecibelConversionsAtOnceAreTheScalarOnesBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // nextafter gives the first float above the cut. -764 and -765 dB fall on either side of the
    // lower exponent clamp at -127, while 770.6 and 771 lie just past the upper one at 128.
    std::vector<float> inputs = {nan, inf, -inf, -80.0f, std::nextafter(-80.0f, 0.0f), -0.0f, 0.0f, 1e30f, -1e30f,
                                 770.6f, 771.0f, -764.0f, -765.0f};
    for (int step = -40000; step <= 40000; ++step)
        inputs.push_back(float(step) * 0.01f);
    for (int k = -130; k <= 130; ++k) // whole exponents and their neighbours
    {
        // Divides by the conversion's own factor so that the exponent lands on or beside a whole
        // number, where the step down to the floor is most likely to differ between the two
        // versions.
        const float dB = float(k) / (0.05f * 3.322996f);
        inputs.insert(inputs.end(), {dB, std::nextafter(dB, -inf), std::nextafter(dB, inf)});
    }
    // The loop loads four floats at a time, so the padding keeps the last load inside the vector.
    while (inputs.size() % 4 != 0)
        inputs.push_back(0.0f);
    int mismatches = 0;
    for (size_t i = 0; i < inputs.size(); i += 4)
    {
        // _mm_store_ps needs a 16-byte aligned target; the inputs have no such promise and use the
        // unaligned load.
        alignas(16) float four[4];
        _mm_store_ps(four, MixerDecibelToLinear4(_mm_loadu_ps(&inputs[i])));
        for (size_t j = 0; j < 4; ++j)
        {
            const float scalar = MixerDecibelToLinear(inputs[i + j]);
            // Compares bytes because == would accept 0 for -0 and reject two equal NaNs. The
            // counter moves on every mismatch, but only the first five are printed.
            if (std::memcmp(&scalar, &four[j], sizeof(float)) != 0 && mismatches++ < 5)
                ADD_FAILURE() << inputs[i + j] << " dB: " << scalar << " alone, " << four[j] << " four at once";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(MixerEffectDefinitions, DuckVolumesSevenParametersFollowTheTable)
{
    const NimboAudioEffectDefinition& duck = GetMixerEffectDefinition(kMixerEffectKindDuckVolume);
    EXPECT_STREQ(duck.name, "Duck Volume");
    EXPECT_EQ(duck.flags, NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET);
    ASSERT_EQ(duck.numparameters, 7u);
    // The order matters as much as the text: a parameter is addressed by its position, which must
    // agree with the DuckVolumeParameter values.
    const char* names[] = {"Threshold", "Ratio", "Attack Time", "Release Time", "Make-up Gain", "Knee", "Sidechain Mix"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(duck.paramdefs[i].name, names[i]);
        EXPECT_STREQ(duck.paramdefs[i].description, kDuckVolumeParameters[i].description);
    }
    struct Row
    {
        int index;
        const char* unit;
        float min, max, defaultValue, scale, exponent;
    };
    // Three rows that differ in unit, range, scale and exponent, so two fields swapped while the
    // table is copied would show up.
    for (const Row& row : {Row{0, "dB", -80, 0, -10, 1, 1}, Row{6, "%", 0, 1, 1, 100, 1}, Row{2, "s", 0, 10, 0.1f, 1, 3}})
    {
        const NimboAudioParameterDefinition& p = duck.paramdefs[row.index];
        EXPECT_STREQ(p.unit, row.unit);
        EXPECT_EQ(p.min, row.min);
        EXPECT_EQ(p.max, row.max);
        EXPECT_EQ(p.defaultval, row.defaultValue);
        EXPECT_EQ(p.displayscale, row.scale);
        EXPECT_EQ(p.displayexponent, row.exponent);
    }
    struct Kind
    {
        MixerEffectKind kind;
        const char* name;
        uint32_t flags;
    };
    for (const Kind& k : {Kind{kMixerEffectKindEmbeddedFader, "EmbeddedFader", 0}, Kind{kMixerEffectKindVUFader, "VUFader", 0},
                          Kind{kMixerEffectKindSend, "Send", 0},
                          Kind{kMixerEffectKindReceive, "Receive", NIMBO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET}})
    {
        const NimboAudioEffectDefinition& definition = GetMixerEffectDefinition(k.kind);
        EXPECT_STREQ(definition.name, k.name);
        EXPECT_EQ(definition.flags, k.flags);
        // These kinds get their levels through host data and not through parameters, so the count
        // stays at the 0 that FillDefinition leaves.
        EXPECT_EQ(definition.numparameters, 0u);
        EXPECT_NE(definition.process, nullptr);
    }
}

// Duck Volume's callbacks on a state of their own: one block of interleaved stereo.
struct DuckBlock
{
    NimboAudioEffectState state{};
    std::vector<float> sideChain;

    // Creates the state first, because the setter ignores calls while hostdata is null. A
    // parameter that is not listed stays at 0 and does not take its table default: leave out the
    // threshold and it is 0 dB.
    explicit DuckBlock(std::initializer_list<std::pair<DuckVolumeParameter, float>> parameters)
    {
        state.samplerate = 48000;
        DuckVolumeCreate(&state);
        for (const auto& [index, value] : parameters)
            DuckVolumeSetFloatParameter(&state, index, value);
    }
    ~DuckBlock() { DuckVolumeRelease(&state); }
    DuckVolumeState& Duck() { return *static_cast<DuckVolumeState*>(state.hostdata); }
    std::vector<float> Process(const std::vector<float>& in)
    {
        // An empty sideChain stands for no buffer at all. Otherwise it must hold at least as many
        // samples as the input, since one is read per input sample.
        state.sidechainbuffer = sideChain.empty() ? nullptr : sideChain.data();
        std::vector<float> out(in.size());
        // The cast is harmless because the callback only reads its input and out is a separate
        // buffer. The length is in frames, hence half the sample count.
        DuckVolumeProcess(&state, const_cast<float*>(in.data()), out.data(), uint32_t(in.size() / 2), 2, 2);
        return out;
    }
};

TEST(DuckVolume, KneeRatioAndAttackShapeTheGainAsTheCurveSays)
{
    std::vector<float> in;
    for (int i = 0; i < 512; ++i)
        in.push_back(0.9f * std::sin(float(i) * 0.05f));
    {
        // Ratio 1: the slope is 0 and every sample gets the make-up gain, however loud the key.
        DuckBlock block({{kDuckThreshold, -60}, {kDuckRatio, 1}, {kDuckKnee, 0}, {kDuckMakeUpGain, 6},
                         {kDuckSidechainMix, 1}, {kDuckAttackTime, 0.01f}, {kDuckReleaseTime, 0.1f}});
        // 0.8 lies far above the -60 dB threshold, so the gain goes through the power branch and a
        // wrong slope would be seen.
        block.sideChain.assign(512, 0.8f);
        const std::vector<float> out = block.Process(in);
        // +6 dB as an amplitude is 10^(6 / 20), about 2.
        const float makeUp = std::pow(10.0f, 0.3f);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], in[i] * makeUp) << i;
    }
    {
        // Attack and release 0: the envelope is each sample's own power, so the gain of a sample
        // is the curve at that sample alone; Knee 0 puts the knee at 1: makeUp below the
        // threshold, makeUp x w^slope above it.
        DuckBlock block({{kDuckThreshold, -20}, {kDuckRatio, 4}, {kDuckKnee, 0}, {kDuckMakeUpGain, 0},
                         {kDuckSidechainMix, 0}, {kDuckAttackTime, 0}, {kDuckReleaseTime, 0}});
        const std::vector<float> out = block.Process(in);
        const float slope = (1.0f / 4.0f - 1.0f) * 0.5f;
        int ducked = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float v = in[i] * in[i] + 1e-11f;
            const float w = v * std::pow(10.0f, 2.0f);
            // Worked for a sample of 0.9: w is 81 and the gain 81^-0.375, about 0.19. The sample
            // stood 19 dB over the threshold and comes out a quarter of that over it.
            const float gain = w >= 1.0f ? std::pow(w, slope) : 1.0f;
            ducked += w >= 1.0f;
            ASSERT_NEAR(out[i], in[i] * gain, 1e-5f) << i;
        }
        // Makes sure the loop did exercise the ducking branch; a signal that stayed below the
        // threshold would pass the comparison without testing the slope.
        EXPECT_GT(ducked, 100);
        EXPECT_NEAR(block.Duck().envelope, in.back() * in.back() + 1e-11f, 1e-9f) << "the last sample's power";
        float meters[2] = {};
        DuckVolumeGetFloatBuffer(&block.state, "Metering", meters, 2);
        EXPECT_NEAR(meters[0], 10.0f * std::log10(block.Duck().envelope), 1e-4f);
    }
    {
        // A ratio of 0 (never a stored value) is kept at the parameter's minimum.
        DuckBlock block({{kDuckRatio, 0}, {kDuckThreshold, std::numeric_limits<float>::quiet_NaN()}});
        EXPECT_EQ(block.Duck().parameters[kDuckRatio].load(), 0.2f);
        EXPECT_EQ(block.Duck().parameters[kDuckThreshold].load(), -10.0f) << "NaN: the default";
        // A ratio let through as 0 would make the slope infinite, and the output would show it as
        // infinities or NaNs.
        for (float sample : block.Process(in))
            ASSERT_TRUE(std::isfinite(sample));
    }
}

class MixerEffectKitTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        drivers.Add("Speakers");
        AudioManager& audio = MakeManager();
        // Rate and block size are set before AwakeFromLoad so that the system starts with them.
        // The tests count on 256 stereo frames, which is 512 samples per block.
        audio.m_SampleRate = 48000;
        audio.m_DSPBufferSize = 256;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        // The units are released while the system that made them still exists, so this has to come
        // before the base TearDown.
        for (FMOD::DSP* dsp : m_Units)
            dsp->release();
        AudioEngineTest::TearDown();
    }
    FMOD::System* System() { return manager->GetFMODSystem(); }
    // A unit of kind after a generator of constant value, on a group of its own.
    FMOD::DSP* Chain(MixerEffectKind kind, void* hostData, float* sideChain, float value = 1.0f)
    {
        generator.value = value;
        FMOD_DSP_DESCRIPTION description = generator.Description();
        FMOD::DSP* source = nullptr;
        EXPECT_EQ(System()->createDSP(&description, &source), FMOD_OK);
        FMOD::DSP* unit = GetMixerEffectHandle(kind).CreateInstance(System(), hostData, sideChain, nullptr);
        EXPECT_NE(unit, nullptr);
        FMOD::ChannelGroup* group = nullptr;
        EXPECT_EQ(System()->createChannelGroup("Mixer effect test", &group), FMOD_OK);
        // The order of the two calls matters: the unit, added second, receives what the generator
        // puts out.
        EXPECT_EQ(group->addDSP(source, nullptr), FMOD_OK);
        EXPECT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
        m_Units.push_back(unit);
        m_Units.push_back(source);
        return unit;
    }
    std::vector<float> MixOne() { return audiokit::MixBlocksToMemory(System(), 1); }

    audiokit::TestGenerator generator;
    std::vector<FMOD::DSP*> m_Units;
};

TEST_F(MixerEffectKitTest, ASendRampsItsLevelPerSampleIntoTheSideChainAndPassesItsInput)
{
    MixerEffectInstance send;
    send.level = 1.0f; // from 0 (the last block's) to 1 within this block
    // Starts at zero so that what is found afterwards is the Send's contribution alone.
    std::vector<float> sideChain(512, 0.0f);
    Chain(kMixerEffectKindSend, &send, sideChain.data());
    const std::vector<float> out = MixOne();
    ASSERT_EQ(out.size(), 512u);
    for (size_t i = 0; i < 512; ++i)
    {
        // The input is 1, so the buffer shows the ramp itself: sample 0 still has the old level 0,
        // and each interleaved sample adds 1/512.
        ASSERT_NEAR(sideChain[i], float(i) / 512.0f, 1e-6f) << i;
        ASSERT_EQ(out[i], 1.0f) << "passed on unchanged";
    }
    EXPECT_NEAR(sideChain[511], 511.0f / 512.0f, 1e-6f);
    // The end of the ramp is kept, so a further block at the same level would be practically flat.
    EXPECT_NEAR(send.previousLevel, 1.0f, 1e-5f);
}

TEST_F(MixerEffectKitTest, AFaderAtUnityCopiesAndItsNextRampStartsFromTheStaleGain)
{
    MixerFaderState fader;
    fader.SetSampleRate(48000);
    fader.flags = kFaderApplyGain | kFaderMeter | kFaderSuspendLevel;
    fader.currentGain = 0.25f;
    // Within 0.001 of 1, so the block is copied although currentGain stands at 0.25.
    fader.targetGain = 1.0005f;
    fader.wakeCounter = 300;
    Chain(kMixerEffectKindVUFader, &fader, nullptr, 0.5f);
    std::vector<float> out = MixOne();
    for (float sample : out)
        ASSERT_EQ(sample, 0.5f) << "copied";
    EXPECT_EQ(fader.currentGain, 0.25f) << "unchanged";
    EXPECT_EQ(fader.wakeCounter.load(), 44) << "300 less the block";
    EXPECT_GT(fader.suspendLevel.load(), 0.0f);
    // Exact equality holds because a peak rises at once, with no smoothing; the RMS and the
    // suspend level would still be on their way up.
    EXPECT_EQ(fader.meters[0].peak, 0.5f);
    EXPECT_EQ(fader.maxPeak, 0.5f);

    fader.targetGain = 0.75f;
    out = MixOne();
    EXPECT_EQ(out[0], 0.5f * 0.25f) << "from the stale gain";
    // Samples 0 and 1 are the two channels of the first frame and share its gain.
    EXPECT_EQ(out[1], 0.5f * 0.25f);
    // Sample 510 is the first channel of frame 255. After 255 steps of 0.5 / 256 the gain is about
    // 0.748, one step short of the target.
    EXPECT_NEAR(out[510], 0.5f * (0.25f + 255.0f * 0.5f / 256.0f), 1e-6f);
    EXPECT_NEAR(fader.currentGain, 0.75f, 1e-5f);
    // 44 were left and the block has 256 frames, so the count stops at 0.
    EXPECT_EQ(fader.wakeCounter.load(), 0) << "not below 0";
}

TEST_F(MixerEffectKitTest, AReceiveAddsItsBufferAndWithoutOnePassesTheInput)
{
    std::vector<float> sideChain(512, 0.0f);
    Chain(kMixerEffectKindReceive, nullptr, sideChain.data(), 0.5f);
    MixOne(); // the first block after creation clears the side-chain before processing
    // A different value for each sample, so that a shifted or swapped channel could not pass.
    for (size_t i = 0; i < 512; ++i)
        sideChain[i] = float(i) * 0.001f;
    const std::vector<float> out = MixOne();
    for (size_t i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.5f + float(i) * 0.001f) << i;
    EXPECT_EQ(sideChain[7], 0.0f) << "cleared after the block by the plug-in layer";

    // A zeroed state has neither a buffer nor host data, which shows that Receive needs no
    // instance to pass its input on.
    NimboAudioEffectState alone{};
    std::vector<float> in(512, 0.25f), passed(512, 0.0f);
    MixerReceiveProcess(&alone, in.data(), passed.data(), 256, 2, 2);
    EXPECT_EQ(passed, in);
}

TEST_F(MixerEffectKitTest, DuckVolumeRunsAsAKitUnitWithItsParameters)
{
    std::vector<float> sideChain(512, 0.0f);
    FMOD::DSP* duck = Chain(kMixerEffectKindDuckVolume, nullptr, sideChain.data(), 0.5f);
    // Set through the unit and not the callback, so the path through the plug-in layer is covered
    // as well. Ratio 1 makes the slope 0, which leaves only the make-up gain: 0.5 comes out as
    // about 0.25.
    for (auto [index, value] : {std::pair{kDuckRatio, 1.0f}, {kDuckMakeUpGain, -6.0f}, {kDuckKnee, 0.0f}})
        ASSERT_EQ(duck->setParameter(index, value), FMOD_OK);
    const std::vector<float> out = MixOne();
    for (float sample : out)
        ASSERT_FLOAT_EQ(sample, 0.5f * std::pow(10.0f, -0.3f));
}
} // namespace mixereffectstests
