// A game folder with an audio mixer asset (Master with the children Music and SFX, a snapshot
// and an exposed parameter) and a speaker routed to its "Music" group, written as a game maker
// writes it and run by the player in batch mode with the kit's capture tap. The mixer, its
// groups and its snapshot load with their constant and no error; until the mixer's runtime is
// built its groups have no channel group of their own, so the speaker plays through the audio
// manager's "FX_UseVol" group and the capture holds the clip at the speaker's volume.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiomixerrun
{
constexpr double kTwoPi = 6.283185307179586;

constexpr const char* kQuitter = R"(using NimboEngine;
public class Quitter : MonoBehaviour
{
    float start;
    void Start() { start = Time.realtimeSinceStartup; }
    void Update()
    {
        if (Time.realtimeSinceStartup - start >= 1.0f)
            Application.Quit();
    }
}
)";

constexpr const char* kMixer = R"({
    "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master"}],
    "effects": [{"type": -2, "group": "Music"}, {"type": -2, "group": "SFX"}],
    "snapshots": [{"name": "Snapshot", "values": [0, 1, -6, 1, 0, 1]}],
    "exposedParameters": [{"name": "MusicVolume", "slot": 2}]
})";

TEST(AudioMixerRun, ASpeakerRoutedToAMixersGroupLoadsItAndPlaysThroughTheManagersGroup)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr int kFrames = 22050;
    std::vector<float> tone;
    for (int i = 0; i < kFrames; ++i)
        tone.push_back(float(0.8 * std::sin(kTwoPi * 440.0 * i / 44100.0)));
    const std::vector<unsigned char> bytes = audiokit::WaveBytes(tone, 1, 44100, 16, false);
    scratch.Write("Assets/Tone.wav", std::string(bytes.begin(), bytes.end()));
    scratch.Write("Assets/Mix.mixer.json", kMixer);
    scratch.Write("game.json", R"({"productName": "Mixed", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 44100}}})");
    scratch.Write("Scripts/Quitter.cs", kQuitter);
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true,
                                       "m_Volume": 0.5, "OutputAudioMixerGroup": "Mix/Music"}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const std::string capture = scratch.Folder() + "/capture.wav";
    setenv("NIMBO_AUDIO_CAPTURE", capture.c_str(), 1);
    const int code = scratch.Run(60, true);
    unsetenv("NIMBO_AUDIO_CAPTURE");
    const std::string log = ReadGameText(scratch.Log());
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    const audiokit::WaveFile wave = audiokit::WaveFile::Read(capture);
    ASSERT_TRUE(wave.ok) << capture;
    ASSERT_EQ(wave.channels, 2);
    size_t first = 0;
    while (first < wave.frames && wave.samples[2 * first] == 0.0f && wave.samples[2 * first + 1] == 0.0f)
        ++first;
    ASSERT_LT(first, wave.frames) << "the tone is heard";
    ASSERT_GE(first, 1u);
    const size_t start = first - 1;
    ASSERT_GE(wave.frames, start + kFrames);
    int mismatches = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        // The clip at the speaker's volume, the mixer's -6 dB not applied yet.
        const double sample = 0.8 * std::sin(kTwoPi * 440.0 * i / 44100.0) * 0.5;
        const float left = wave.samples[2 * (start + i)];
        const float right = wave.samples[2 * (start + i) + 1];
        if (std::fabs(left - sample) > 1e-4 || std::fabs(right - sample) > 1e-4)
            if (mismatches++ < 5)
                ADD_FAILURE() << "frame " << i << ": " << left << ", " << right << " for " << sample;
    }
    EXPECT_EQ(mismatches, 0);
}
} // namespace audiomixerrun
