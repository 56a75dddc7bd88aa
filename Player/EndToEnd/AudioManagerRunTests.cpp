// A game folder whose settings hold an AudioManager, written as a game maker writes it, run by the
// player executable in batch mode over SDL's dummy audio driver with the kit's capture tap: the
// audio manager opens the output at start-up, mixes silence for the whole run and closes it at
// quit; with audio disabled nothing opens the kit.
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAudioProbe = R"(using NimboEngine;
public class AudioProbe : MonoBehaviour
{
    int frames;
    float start;
    void Start()
    {
        start = Time.realtimeSinceStartup;
        Debug.Log("supportsAudio " + SystemInfo.supportsAudio);
    }
    // Batch-mode frames do not wait for each other: after 30 of them, the script also lets half a
    // second pass, so the mixer has run for that long.
    void Update()
    {
        if (++frames >= 30 && Time.realtimeSinceStartup - start >= 0.5f)
            Application.Quit();
    }
}
)";

constexpr const char* kScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}]},
    {"name": "Probe", "components": [{"class": "AudioProbe"}]}
]})";

AudioRunCapture RunWithAudioSettings(GameScratch& scratch, const std::string& audioManager,
                              const std::function<void()>& afterBuild = {})
{
    scratch.Write("game.json",
                  R"({"productName": "Audio", "scenes": ["Main"], "settings": {"AudioManager": )" +
                      audioManager + "}}");
    scratch.Write("Scripts/AudioProbe.cs", kAudioProbe);
    scratch.Write("Scenes/Main.json", kScene);
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    if (afterBuild)
        afterBuild();
    return RunCapturingAudio(scratch);
}
} // namespace

TEST(AudioManagerRun, TheOutputMixesSilenceAtTheConfiguredFormatAndDisabledAudioOpensNothing)
{
    {
        GameScratch scratch;
        ASSERT_FALSE(scratch.Folder().empty());
        const AudioRunCapture run =
            RunWithAudioSettings(scratch, R"({"m_SampleRate": 48000, "Default Speaker Mode": 2})");
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_NE(run.log.find("\nsupportsAudio True\n"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("FMOD failed"), std::string::npos) << run.log;
        const audiokit::WaveFile& wave = run.wave;
        ASSERT_TRUE(wave.ok) << run.path;
        EXPECT_EQ(wave.format, 3);
        EXPECT_EQ(wave.rate, 48000);
        EXPECT_EQ(wave.channels, 2);
        EXPECT_GE(wave.frames, 48000u / 5) << "at least 0.2 s";
        float loudest = 0.0f;
        for (float sample : wave.samples)
            loudest = std::max(loudest, std::fabs(sample));
        EXPECT_EQ(loudest, 0.0f);
    }
    {
        GameScratch scratch;
        ASSERT_FALSE(scratch.Folder().empty());
        const AudioRunCapture run =
            RunWithAudioSettings(scratch, R"({"m_SampleRate": 48000, "m_DisableAudio": true})");
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_NE(run.log.find("\nsupportsAudio False\n"), std::string::npos) << run.log;
        EXPECT_FALSE(std::filesystem::exists(run.path));
    }
}

namespace
{
} // namespace

// A game's sounds as a game maker adds them: WAV files in Assets, one with import settings. The
// builder stores each as a clip of the first scene with its data in "sharedassets0.resource";
// the install is then damaged so that the last clip's data lies past the file's end. The player
// loads all three with the scene: the damaged one is refused once by name, the tracker asking to
// load in the background is reported once, and the good tone says nothing.
TEST(AudioManagerRun, SceneClipsLoadFromTheResourceFileAndADamagedOneIsRefusedOnce)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.5, 440.0, 22050, 44100, 2), 2, 44100));
    scratch.Write("Assets/Tracker.wav", AudioRunWaveText(AudioRunSine(0.5, 220.0, 4410, 44100, 1), 1, 44100));
    scratch.Write("Assets/Tracker.json", R"({"m_IsTrackerFormat": true, "m_LoadInBackground": true})");
    scratch.Write("Assets/Voice.wav", AudioRunWaveText(AudioRunSine(0.5, 330.0, 4410, 44100, 1), 1, 44100));
    std::string resource;
    const AudioRunCapture run = RunWithAudioSettings(scratch, R"({"m_SampleRate": 44100})", [&] {
        const std::string path = scratch.Data() + "/sharedassets0.resource";
        std::ifstream in(path, std::ios::binary);
        resource.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The clips are stored in file order: the third bank is Voice's.
        size_t third = resource.find("NBNK");
        for (int i = 0; i < 2 && third != std::string::npos; ++i)
            third = resource.find("NBNK", third + 1);
        ASSERT_NE(third, std::string::npos);
        std::filesystem::resize_file(path, third);
    });
    ASSERT_FALSE(resource.empty());
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(CountInText(run.log, "Error: Cannot create FMOD::Sound instance for resource sharedassets0.resource"), 1u)
        << run.log;
    EXPECT_EQ(CountInText(run.log, "At present background loading of tracked music files is not supported"), 1u)
        << run.log;
    EXPECT_EQ(run.log.find("Tone"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("FMOD failed"), std::string::npos) << run.log;
}

// A scene's speaker as a game maker writes it: a half-second 440 Hz tone in Assets, an AudioSource
// that plays it on awake at half volume panned half left, and a script that quits after a second.
// The capture holds the tone from its first frame on, scaled by the volume and the kit's balance
// (the near side whole, the far side 1 - |pan|), then silence.
TEST(AudioManagerRun, AScenesAudioSourcePlaysItsClipOnAwakeWithItsVolumeAndPan)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr int kFrames = 22050;
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.8, 440.0, kFrames, 44100), 1, 44100));
    scratch.Write("game.json", R"({"productName": "Speaker", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 44100}}})");
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript());
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true,
                                       "m_Volume": 0.5, "Pan2D": -0.5}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    const std::string& log = run.log;
    const audiokit::WaveFile& wave = run.wave;
    ASSERT_EQ(run.code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    ASSERT_TRUE(wave.ok) << run.path;
    ASSERT_EQ(wave.channels, 2);
    ASSERT_EQ(wave.rate, 44100);
    const size_t first = run.first;
    ASSERT_LT(first, wave.frames) << "the tone is heard";
    // The tone's first sample is 0: its second is the first that sounds.
    ASSERT_GE(first, 1u);
    const size_t start = first - 1;
    ASSERT_GE(wave.frames, start + kFrames + 4410) << "the run outlasts the tone by 0.1 s";
    int mismatches = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        const double sample = 0.8 * std::sin(kAudioRunTwoPi * 440.0 * i / 44100.0) * 0.5;
        const float left = wave.samples[2 * (start + i)];
        const float right = wave.samples[2 * (start + i) + 1];
        if (std::fabs(left - sample) > 1e-4 || std::fabs(right - sample * 0.5) > 1e-4)
        {
            if (mismatches++ < 5)
                ADD_FAILURE() << "frame " << i << ": " << left << ", " << right << " for " << sample;
        }
    }
    EXPECT_EQ(mismatches, 0);
    float after = 0.0f;
    for (size_t i = 2 * (start + kFrames); i < wave.samples.size(); ++i)
        after = std::max(after, std::fabs(wave.samples[i]));
    EXPECT_EQ(after, 0.0f) << "silence after the tone";
}

namespace
{
constexpr const char* kMover = R"(using NimboEngine;
public class Mover : MonoBehaviour
{
    float start;
    bool moved;
    void Start() { start = Time.realtimeSinceStartup; }
    // Half a second on the right, then the speaker goes to the left; the game ends after a second.
    void Update()
    {
        float elapsed = Time.realtimeSinceStartup - start;
        if (!moved && elapsed >= 0.5f)
        {
            transform.position = new Vector3(-5f, 0f, 0f);
            moved = true;
        }
        if (elapsed >= 1.0f)
            Application.Quit();
    }
}
)";

struct SideEnergies
{
    double left = 0.0, right = 0.0;
    size_t frames = 0;
};
SideEnergies EnergiesBetween(const audiokit::WaveFile& wave, size_t from, size_t to)
{
    SideEnergies energies;
    for (size_t i = from; i < to && i < wave.frames; ++i, ++energies.frames)
    {
        energies.left += double(wave.samples[2 * i]) * wave.samples[2 * i];
        energies.right += double(wave.samples[2 * i + 1]) * wave.samples[2 * i + 1];
    }
    return energies;
}
} // namespace

// A 3D speaker beside the camera's listener: a looping 440 Hz tone on a source five units to the
// right (fully 3D, logarithmic rolloff from 1), which a script moves five units to the left after
// half a second. The capture is loud on the right, then on the left, at 1/5 of the tone's level.
TEST(AudioManagerRun, AListenedSpeakerIsHeardOnItsSideAtTheRolloffLevel)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.8, 440.0, 44100, 44100), 1, 44100));
    scratch.Write("game.json", R"({"productName": "Listener", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 44100}}})");
    scratch.Write("Scripts/Mover.cs", kMover);
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "position": [5, 0, 0], "components": [
        {"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true, "Loop": true, "DopplerLevel": 0,
         "MinDistance": 1, "MaxDistance": 500, "rolloffMode": 0,
         "panLevelCustomCurve": {"m_Curve": [{"time": 0, "value": 1, "inSlope": 0, "outSlope": 0}]}},
        {"class": "Mover"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    const std::string& log = run.log;
    const audiokit::WaveFile& wave = run.wave;
    ASSERT_EQ(run.code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    ASSERT_TRUE(wave.ok) << run.path;
    ASSERT_EQ(wave.channels, 2);
    const size_t first = run.first;
    size_t last = wave.frames;
    while (last > first && wave.samples[2 * (last - 1)] == 0.0f && wave.samples[2 * (last - 1) + 1] == 0.0f)
        --last;
    ASSERT_GT(last, first + 22050) << "the tone sounds for more than half a second";
    // Windows inside each half, away from the move.
    const size_t length = last - first;
    const SideEnergies before = EnergiesBetween(wave, first + length / 10, first + length * 4 / 10);
    const SideEnergies after = EnergiesBetween(wave, first + length * 6 / 10, first + length * 9 / 10);
    EXPECT_GT(before.right, 4.0 * before.left);
    EXPECT_GT(after.left, 4.0 * after.right);
    // The tone's level is 0.8 / sqrt(2); on the near side, min / d = 1 / 5 of it.
    const double expected = 0.8 / std::sqrt(2.0) / 5.0;
    EXPECT_NEAR(std::sqrt(before.right / double(before.frames)), expected, expected * 0.05);
    EXPECT_NEAR(std::sqrt(after.left / double(after.frames)), expected, expected * 0.05);
}
