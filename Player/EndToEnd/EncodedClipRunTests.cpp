// A game whose Assets hold a MOD module and an MP3, as a game maker adds them: the builder keeps
// each file's bytes as the subsound of its clip's bank in "sharedassets0.resource", and the
// player's 2D source plays the clip on awake for a second. The capture tap hears the module's
// sample at the note's pitch, and the MP3's tone.
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

TEST(EncodedClipRun, A2DSourcePlaysAModuleAndAnMp3ClipAtTheirPitch)
{
    const audiokit::ModFixture mod;
    const struct
    {
        const char* file;
        std::vector<unsigned char> bytes;
        double hz;
    } cases[] = {
        {"Assets/Song.mod", audiokit::ModBytes(mod), mod.ToneHz()},
        {"Assets/Song.mp3", audiokit::Mp3Bytes(440.0, 2, 44100, 88200), 440.0},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.file);
        GameScratch scratch;
        ASSERT_FALSE(scratch.Folder().empty());
        scratch.Write(entry.file, std::string(entry.bytes.begin(), entry.bytes.end()));
        scratch.Write("game.json", R"({"productName": "Encoded", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 48000}}})");
        scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript("1.0f"));
        scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Song", "m_PlayOnAwake": true}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
        std::string messages;
        ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
        const AudioRunCapture run = RunCapturingAudio(scratch);
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
        ASSERT_TRUE(run.wave.ok) << run.path;
        ASSERT_EQ(run.wave.channels, 2);
        // Half a second from 0.1 s after the first sound, both channels together (the module's
        // first channel is hard left).
        const size_t from = run.first + size_t(run.wave.rate) / 10;
        const size_t to = from + size_t(run.wave.rate) / 2;
        ASSERT_GE(run.wave.frames, to) << "the clip sounds for 0.6 s at least";
        float peak = 0.0f;
        const std::vector<float> mono = AudioRunMonoWindow(run, from, to, peak);
        EXPECT_GT(peak, 0.05f);
        EXPECT_NEAR(audiokit::DominantHz(mono, run.wave.rate, entry.hz * 0.9, entry.hz * 1.1, entry.hz / 2000.0), entry.hz,
                    entry.hz * 0.01);
    }
}
