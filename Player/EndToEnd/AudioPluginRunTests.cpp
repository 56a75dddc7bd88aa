// A game's native spatializer plug-in, shipped in its data folder's "Plugins" folder and named in
// its audio settings, processing a scene's speaker: the player loads it at start (by name, from
// that folder only), the speaker with "Spatialize" on plays through it, and the capture holds the
// clip at the plug-in's half gain.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace audiopluginrun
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

TEST(AudioPluginRun, AGamesSpatializerPluginHalvesTheSpeakersClip)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr int kFrames = 22050;
    std::vector<float> tone;
    for (int i = 0; i < kFrames; ++i)
        tone.push_back(float(0.8 * std::sin(kTwoPi * 440.0 * i / 44100.0)));
    const std::vector<unsigned char> bytes = audiokit::WaveBytes(tone, 1, 44100, 16, false);
    scratch.Write("Assets/Tone.wav", std::string(bytes.begin(), bytes.end()));
    scratch.Write("game.json", R"({"productName": "Spatial", "scenes": ["Main"],
        "preloadedPlugins": ["AudioHalfSpatializer"],
        "settings": {"AudioManager": {"m_SampleRate": 44100, "m_SpatializerPlugin": "Half Spatializer"}}})");
    scratch.Write("Scripts/Quitter.cs", kQuitter);
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true,
                                       "m_Volume": 0.5, "Spatialize": true}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    // The game's plug-in, where the player looks for it.
    std::filesystem::create_directories(scratch.Data() + "/Plugins");
    std::filesystem::copy_file(AUDIO_HALF_SPATIALIZER_PLUGIN, scratch.Data() + "/Plugins/AudioHalfSpatializer.dll",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string capture = scratch.Folder() + "/capture.wav";
    setenv("NIMBO_AUDIO_CAPTURE", capture.c_str(), 1);
    const int code = scratch.Run(60, true);
    unsetenv("NIMBO_AUDIO_CAPTURE");
    const std::string log = ReadGameText(scratch.Log());
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("spatializer"), std::string::npos) << log;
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
        // The clip at the source's volume, then the plug-in's half.
        const double sample = 0.8 * std::sin(kTwoPi * 440.0 * i / 44100.0) * 0.5 * 0.5;
        const float left = wave.samples[2 * (start + i)];
        const float right = wave.samples[2 * (start + i) + 1];
        if (std::fabs(left - sample) > 1e-4 || std::fabs(right - sample) > 1e-4)
            if (mismatches++ < 5)
                ADD_FAILURE() << "frame " << i << ": " << left << ", " << right << " for " << sample;
    }
    EXPECT_EQ(mismatches, 0);
}
} // namespace audiopluginrun
