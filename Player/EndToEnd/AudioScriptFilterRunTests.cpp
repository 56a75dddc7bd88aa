// A script that makes sound in OnAudioFilterRead, as a game maker writes one: a source without a
// clip plays the behaviour's filter as its generator, heard through the player's capture tap. A
// variant throws on every block: the player runs on to its quit and logs the exception.
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace audioscriptfilterrun
{
constexpr int kRate = 48000;

AudioRunCapture RunTone(const std::string& toneBody)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Tone", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 48000}}})");
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript("1.0f"));
    scratch.Write("Scripts/Tone.cs", R"(using NimboEngine;
public class Tone : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
)" + toneBody + R"(
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_PlayOnAwake": true}, {"class": "Tone"}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    return RunCapturingAudio(scratch);
}

TEST(AudioScriptFilterRun, ASourceWithoutAClipPlaysWhatOnAudioFilterReadWrites)
{
    const AudioRunCapture run = RunTone("        for (int i = 0; i < data.Length; ++i) data[i] = 0.25f;");
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    ASSERT_TRUE(run.wave.ok);
    ASSERT_EQ(run.wave.channels, 2);
    ASSERT_LT(run.first, run.wave.frames) << "the script's samples are heard";
    ASSERT_GE(run.wave.frames, run.first + size_t(kRate / 2)) << "half a second of them";
    size_t off = 0;
    for (size_t i = run.first; i < run.first + size_t(kRate / 2); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::fabs(run.wave.samples[2 * i + c] - 0.25f) > 1e-6f)
                ++off;
    EXPECT_EQ(off, 0u);
}

TEST(AudioScriptFilterRun, AScriptThrowingOnEveryBlockLeavesThePlayerRunningToItsQuit)
{
    const AudioRunCapture run = RunTone("        throw new System.InvalidOperationException(\"tone broke\");");
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_NE(run.log.find("tone broke"), std::string::npos) << run.log;
    ASSERT_TRUE(run.wave.ok);
    EXPECT_GE(run.wave.frames, size_t(kRate / 2)) << "the mixer ran on";
}
} // namespace audioscriptfilterrun
