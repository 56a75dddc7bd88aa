// A game folder whose settings hold an AudioManager, written as a game maker writes it, run by the
// player executable in batch mode over SDL's dummy audio driver with the kit's capture tap: the
// audio manager opens the output at start-up, mixes silence for the whole run and closes it at
// quit; with audio disabled nothing opens the kit.
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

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

AudioRun RunWithAudioSettings(GameScratch& scratch, const std::string& audioManager)
{
    AudioRun run;
    scratch.Write("game.json",
                  R"({"productName": "Audio", "scenes": ["Main"], "settings": {"AudioManager": )" +
                      audioManager + "}}");
    scratch.Write("Scripts/AudioProbe.cs", kAudioProbe);
    scratch.Write("Scenes/Main.json", kScene);
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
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
