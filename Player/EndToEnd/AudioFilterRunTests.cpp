// Effect filters and reverb zones as a game maker sets them up in a scene, heard through the
// player's capture tap: a 2D source plays a clip of a 200 Hz and a 5 kHz sine, with or without a
// low-pass filter component at 1000 Hz on its game object; and a short clip with or without a
// reverb zone around the camera's listener.
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiofilterrun
{
constexpr int kRate = 48000;

// Runs a scene whose speaker plays "Clip" (frames of the two sines, or of one burst) with the
// extra components.
AudioRunCapture RunScene(const std::vector<float>& clip, const std::string& speakerExtras, const std::string& cameraExtras)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("Assets/Clip.wav", AudioRunWaveText(clip, 1, kRate));
    scratch.Write("game.json", R"({"productName": "Filters", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 48000}}})");
    // A second and a half lets the clip and its tail play.
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript("1.5f"));
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"})" +
                                          cameraExtras + R"(]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Clip", "m_PlayOnAwake": true})" +
                                          speakerExtras + R"(]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    return RunCapturingAudio(scratch);
}

// The energy of the left channel at one frequency over frames [from, to) (Goertzel).
double EnergyAt(const audiokit::WaveFile& wave, size_t from, size_t to, double hz)
{
    const double coefficient = 2.0 * std::cos(kAudioRunTwoPi * hz / wave.rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to && i < wave.frames; ++i)
    {
        const double s = wave.samples[2 * i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

std::vector<float> TwoSines()
{
    std::vector<float> clip;
    for (int i = 0; i < kRate; ++i)
        clip.push_back(float(0.4 * std::sin(kAudioRunTwoPi * 200.0 * i / kRate) + 0.4 * std::sin(kAudioRunTwoPi * 5000.0 * i / kRate)));
    return clip;
}

// The cutoff curve's one key for 1000 Hz: (1000 - 10) / 21990.
constexpr const char* kLowPass1000 = R"(, {"class": "AudioLowPassFilter", "m_LowpassResonanceQ": 1,
    "lowpassLevelCustomCurve": {"m_Curve": [{"time": 0, "value": 0.045020464, "inSlope": 0, "outSlope": 0}]}})";

TEST(AudioFilterRun, ALowPassFilterOnTheSpeakerCutsTheHighSineAndLeavesTheLowOne)
{
    struct Case
    {
        const char* extras;
        double minDb, maxDb; // 5 kHz energy against 200 Hz energy
    };
    const Case cases[] = {{"", -1.0, 1.0}, {kLowPass1000, -200.0, -20.0}};
    for (const Case& c : cases)
    {
        const AudioRunCapture run = RunScene(TwoSines(), c.extras, "");
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
        ASSERT_TRUE(run.wave.ok);
        ASSERT_EQ(run.wave.rate, kRate);
        ASSERT_GE(run.wave.frames, run.first + size_t(kRate)) << "the clip plays whole";
        // A window inside the clip, past the filter's settling.
        const size_t from = run.first + 4800, to = run.first + 4800 + 24000;
        const double low = EnergyAt(run.wave, from, to, 200.0);
        const double high = EnergyAt(run.wave, from, to, 5000.0);
        ASSERT_GT(low, 0.0);
        const double db = 10.0 * std::log10(high / low);
        EXPECT_GE(db, c.minDb) << (c.extras[0] ? "filtered" : "plain");
        EXPECT_LE(db, c.maxDb) << (c.extras[0] ? "filtered" : "plain");
    }
}

TEST(AudioFilterRun, AReverbZoneAroundTheListenerLeavesADecayingTailAfterTheClip)
{
    // A quarter second of noise.
    std::vector<float> burst;
    unsigned seed = 12345;
    for (int i = 0; i < kRate / 4; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        burst.push_back(float(int(seed >> 9) % 20001 - 10000) / 25000.0f);
    }
    struct Case
    {
        const char* cameraExtras;
        bool tail;
    };
    const Case cases[] = {
        {"", false},
        {R"(, {"class": "AudioReverbZone", "m_MinDistance": 10, "m_MaxDistance": 15, "m_ReverbPreset": 1})", true},
    };
    for (const Case& c : cases)
    {
        const AudioRunCapture run = RunScene(burst, "", c.cameraExtras);
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
        ASSERT_TRUE(run.wave.ok);
        const size_t end = run.first + burst.size();
        ASSERT_GE(run.wave.frames, end + size_t(kRate) / 5) << "the run outlasts the clip by 0.2 s";
        double energy = 0.0;
        for (size_t i = 2 * end; i < 2 * (end + kRate / 5); ++i)
            energy += double(run.wave.samples[i]) * run.wave.samples[i];
        const double rms = std::sqrt(energy / double(2 * (kRate / 5)));
        if (c.tail)
        {
            EXPECT_GT(20.0 * std::log10(rms), -60.0) << "a tail after the clip";
            // It decays: the second tenth of a second is quieter than the first.
            double first = 0.0, second = 0.0;
            for (size_t i = 2 * end; i < 2 * (end + kRate / 10); ++i)
                first += double(run.wave.samples[i]) * run.wave.samples[i];
            for (size_t i = 2 * (end + kRate / 10); i < 2 * (end + kRate / 5); ++i)
                second += double(run.wave.samples[i]) * run.wave.samples[i];
            EXPECT_LT(second, first);
        }
        else
        {
            EXPECT_EQ(rms, 0.0) << "silence after the clip";
        }
    }
}
} // namespace audiofilterrun
