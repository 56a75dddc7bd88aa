// A game's native spatializer plug-in, shipped in its data folder's "Plugins" folder and named in
// its audio settings, processing a scene's speaker: the player loads it at start (by name, from
// that folder only), the speaker with "Spatialize" on plays through it, and the capture holds the
// clip at the plug-in's half gain.
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace audiopluginrun
{
TEST(AudioPluginRun, AGamesSpatializerPluginHalvesTheSpeakersClip)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr int kFrames = 22050;
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.8, 440.0, kFrames, 44100), 1, 44100));
    scratch.Write("game.json", R"({"productName": "Spatial", "scenes": ["Main"],
        "preloadedPlugins": ["AudioHalfSpatializer"],
        "settings": {"AudioManager": {"m_SampleRate": 44100, "m_SpatializerPlugin": "Half Spatializer"}}})");
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript());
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
    const AudioRunCapture run = RunCapturingAudio(scratch);
    const std::string& log = run.log;
    const audiokit::WaveFile& wave = run.wave;
    ASSERT_EQ(run.code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("spatializer"), std::string::npos) << log;
    ASSERT_TRUE(wave.ok) << run.path;
    ASSERT_EQ(wave.channels, 2);
    const size_t first = run.first;
    ASSERT_LT(first, wave.frames) << "the tone is heard";
    ASSERT_GE(first, 1u);
    const size_t start = first - 1;
    ASSERT_GE(wave.frames, start + kFrames);
    int mismatches = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        // The clip at the source's volume, then the plug-in's half.
        const double sample = 0.8 * std::sin(kAudioRunTwoPi * 440.0 * i / 44100.0) * 0.5 * 0.5;
        const float left = wave.samples[2 * (start + i)];
        const float right = wave.samples[2 * (start + i) + 1];
        if (std::fabs(left - sample) > 1e-4 || std::fabs(right - sample) > 1e-4)
            if (mismatches++ < 5)
                ADD_FAILURE() << "frame " << i << ": " << left << ", " << right << " for " << sample;
    }
    EXPECT_EQ(mismatches, 0);
}
} // namespace audiopluginrun
