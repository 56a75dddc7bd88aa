// A game folder whose settings hold an AudioManager, written as a game maker writes it, run by the
// player executable in batch mode over SDL's dummy audio driver with the kit's capture tap: the
// audio manager opens the output at start-up, mixes silence for the whole run and closes it at
// quit; with audio disabled nothing opens the kit.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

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

struct AudioRun
{
    int code = -1;
    std::string log;
    std::string capture;
};

AudioRun RunWithAudioSettings(GameScratch& scratch, const std::string& audioManager,
                              const std::function<void()>& afterBuild = {})
{
    AudioRun run;
    scratch.Write("game.json",
                  R"({"productName": "Audio", "scenes": ["Main"], "settings": {"AudioManager": )" +
                      audioManager + "}}");
    scratch.Write("Scripts/AudioProbe.cs", kAudioProbe);
    scratch.Write("Scenes/Main.json", kScene);
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    if (afterBuild)
        afterBuild();
    run.capture = scratch.Folder() + "/capture.wav";
    // The child inherits it: the kit writes every mixed block there.
    setenv("NIMBO_AUDIO_CAPTURE", run.capture.c_str(), 1);
    run.code = scratch.Run(60, true);
    unsetenv("NIMBO_AUDIO_CAPTURE");
    run.log = ReadGameText(scratch.Log());
    return run;
}
} // namespace

TEST(AudioManagerRun, TheOutputMixesSilenceAtTheConfiguredFormatAndDisabledAudioOpensNothing)
{
    {
        GameScratch scratch;
        ASSERT_FALSE(scratch.Folder().empty());
        const AudioRun run =
            RunWithAudioSettings(scratch, R"({"m_SampleRate": 48000, "Default Speaker Mode": 2})");
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_NE(run.log.find("\nsupportsAudio True\n"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("FMOD failed"), std::string::npos) << run.log;
        const audiokit::WaveFile wave = audiokit::WaveFile::Read(run.capture);
        ASSERT_TRUE(wave.ok) << run.capture;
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
        const AudioRun run =
            RunWithAudioSettings(scratch, R"({"m_SampleRate": 48000, "m_DisableAudio": true})");
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_NE(run.log.find("\nsupportsAudio False\n"), std::string::npos) << run.log;
        EXPECT_FALSE(std::filesystem::exists(run.capture));
    }
}

namespace
{
std::string WaveText(double hz, int channels, int frames)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(0.5 * std::sin(6.283185307179586 * hz * i / 44100.0)));
    const std::vector<unsigned char> bytes = audiokit::WaveBytes(samples, channels, 44100, 16, false);
    return std::string(bytes.begin(), bytes.end());
}

int CountOf(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}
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
    scratch.Write("Assets/Tone.wav", WaveText(440.0, 2, 22050));
    scratch.Write("Assets/Tracker.wav", WaveText(220.0, 1, 4410));
    scratch.Write("Assets/Tracker.json", R"({"m_IsTrackerFormat": true, "m_LoadInBackground": true})");
    scratch.Write("Assets/Voice.wav", WaveText(330.0, 1, 4410));
    std::string resource;
    const AudioRun run = RunWithAudioSettings(scratch, R"({"m_SampleRate": 44100})", [&] {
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
    EXPECT_EQ(CountOf(run.log, "Error: Cannot create FMOD::Sound instance for resource sharedassets0.resource"), 1)
        << run.log;
    EXPECT_EQ(CountOf(run.log, "At present background loading of tracked music files is not supported"), 1)
        << run.log;
    EXPECT_EQ(run.log.find("Tone"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("FMOD failed"), std::string::npos) << run.log;
}
