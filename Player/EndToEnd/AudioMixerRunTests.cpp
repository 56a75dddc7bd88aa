// A game folder with an audio mixer asset (Master with the children Music and SFX, a snapshot
// and an exposed parameter) and a speaker routed to its "Music" group, written as a game maker
// writes it and run by the player in batch mode with the kit's capture tap. The mixer, its
// groups and its snapshot load with their constant and no error, the speaker plays through the
// mixer's "Music" group at 0 dB, and the capture holds the clip at the speaker's volume. The
// script runs move the mixer between snapshots and hold an exposed volume.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/AudioRunSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiomixerrun
{
constexpr const char* kMixer = R"({
    "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}, {"name": "SFX", "parent": "Master"}],
    "effects": [{"type": -2, "group": "Music"}, {"type": -2, "group": "SFX"}],
    "snapshots": [{"name": "Snapshot", "values": [0, 1, 0, 1, 0, 1]}],
    "exposedParameters": [{"name": "MusicVolume", "slot": 2}]
})";

TEST(AudioMixerRun, ASpeakerRoutedToAMixersGroupPlaysThroughItAtUnity)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr int kFrames = 22050;
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.8, 440.0, kFrames, 44100), 1, 44100));
    scratch.Write("Assets/Mix.mixer.json", kMixer);
    scratch.Write("game.json", R"({"productName": "Mixed", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 44100}}})");
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript());
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true,
                                       "m_Volume": 0.5, "OutputAudioMixerGroup": "Mix/Music"}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    const std::string& log = run.log;
    const audiokit::WaveFile& wave = run.wave;
    ASSERT_EQ(run.code, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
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
        // The clip at the speaker's volume, the mixer's 0 dB changing nothing.
        const double sample = 0.8 * std::sin(kAudioRunTwoPi * 440.0 * i / 44100.0) * 0.5;
        const float left = wave.samples[2 * (start + i)];
        const float right = wave.samples[2 * (start + i) + 1];
        if (std::fabs(left - sample) > 1e-4 || std::fabs(right - sample) > 1e-4)
            if (mismatches++ < 5)
                ADD_FAILURE() << "frame " << i << ": " << left << ", " << right << " for " << sample;
    }
    EXPECT_EQ(mismatches, 0);
}

// The mixer of the script runs: "Music" at -6.0206 dB (x0.5) in the start snapshot, at -80 dB
// (silent) in "Silent", its volume exposed as "MusicVol"; its fader applies the volume.
constexpr const char* kSnapshotMixer = R"({
    "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master"}],
    "effects": [{"type": -2, "group": "Music"}],
    "snapshots": [{"name": "Start", "values": [0, 1, -6.0206, 1]}, {"name": "Silent", "values": [0, 1, -80, 1]}],
    "exposedParameters": [{"name": "MusicVol", "slot": 2}],
    "startSnapshot": "Start"
})";

// A game maker's fader: optionally holds "MusicVol" at 0 dB from the start, moves to "Silent"
// over 0.5 s at 0.5 s, and quits at 1.5 s.
std::string FaderScript(bool holdVolume)
{
    return std::string(R"(using NimboEngine;
using NimboEngine.Audio;
public class Fader : MonoBehaviour
{
    public AudioMixer mixer;
    float start;
    bool moved;
    void Start()
    {
        start = Time.realtimeSinceStartup;
)") + (holdVolume ? R"(        if (!mixer.SetFloat("MusicVol", 0.0f))
            Debug.LogError("SetFloat refused");
        float read;
        if (!mixer.GetFloat("MusicVol", out read) || read != 0.0f)
            Debug.LogError("GetFloat after SetFloat: " + read);
)" : "") + R"(        float missing = 7.0f;
        if (mixer.GetFloat("NoSuchName", out missing) || missing != 7.0f)
            Debug.LogError("GetFloat of an unexposed name answered");
    }
    void Update()
    {
        float now = Time.realtimeSinceStartup - start;
        if (!moved && now >= 0.5f)
        {
            moved = true;
            AudioMixerSnapshot silent = mixer.FindSnapshot("Silent");
            if (silent == null || silent.audioMixer != mixer)
                Debug.LogError("no Silent snapshot of the mixer");
            else
                silent.TransitionTo(0.5f);
        }
        if (now >= 1.5f)
            Application.Quit();
    }
}
)";
}

// The RMS of the left channel over [from, to) seconds after the first sounding frame.
double WindowRms(const AudioRunCapture& run, double from, double to)
{
    const size_t a = run.first + size_t(from * 44100.0);
    const size_t b = std::min<size_t>(run.wave.frames, run.first + size_t(to * 44100.0));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += double(run.wave.samples[2 * i]) * run.wave.samples[2 * i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

AudioRunCapture RunFader(bool holdVolume)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(0.8, 441.0, 44100 * 3, 44100), 1, 44100));
    scratch.Write("Assets/Mix.mixer.json", kSnapshotMixer);
    scratch.Write("game.json", R"({"productName": "Faded", "scenes": ["Main"],
        "settings": {"AudioManager": {"m_SampleRate": 44100}}})");
    scratch.Write("Scripts/Fader.cs", FaderScript(holdVolume));
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": true,
                                       "m_Volume": 0.5, "OutputAudioMixerGroup": "Mix/Music"}]},
    {"name": "Fader", "components": [{"class": "Fader", "mixer": "Mix"}]}
]})");
    std::string messages;
    EXPECT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    return RunCapturingAudio(scratch);
}

// Every left sample of [from, to) seconds is the clip at gain, within 1e-3.
int Mismatches(const AudioRunCapture& run, double from, double to, double gain)
{
    int mismatches = 0;
    for (size_t i = size_t(from * 44100.0); i < size_t(to * 44100.0) && run.first + i < run.wave.frames; ++i)
    {
        // The first sounding frame is the clip's frame 1 (frame 0 is the sine's zero).
        const double sample = 0.8 * std::sin(kAudioRunTwoPi * 441.0 * double(i + 1) / 44100.0) * gain;
        const float left = run.wave.samples[2 * (run.first + i)];
        if (std::fabs(left - sample) > 1e-3 && mismatches++ < 5)
            ADD_FAILURE() << "frame " << i << ": " << left << " for " << sample;
    }
    return mismatches;
}

TEST(AudioMixerRun, AScriptedSnapshotTransitionFadesTheGroupToSilence)
{
    const AudioRunCapture run = RunFader(false);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    ASSERT_TRUE(run.wave.ok) << run.path;
    ASSERT_LT(run.first, run.wave.frames) << "the tone is heard";
    // Before the call: the clip at the speaker's 0.5 and the start snapshot's 0.5.
    EXPECT_EQ(Mismatches(run, 0.1, 0.4, 0.25), 0);
    // During the transition the level falls, and after it the group is silent.
    const double before = WindowRms(run, 0.1, 0.4);
    const double early = WindowRms(run, 0.65, 0.75);
    const double late = WindowRms(run, 0.85, 0.95);
    EXPECT_LT(early, before * 0.95);
    EXPECT_LT(late, early);
    const size_t silentFrom = run.first + size_t(1.2 * 44100.0);
    ASSERT_LT(silentFrom, run.wave.frames) << "the run lasts past the transition";
    size_t loud = 0;
    for (size_t i = silentFrom; i < run.wave.frames; ++i)
        loud += run.wave.samples[2 * i] != 0.0f || run.wave.samples[2 * i + 1] != 0.0f;
    EXPECT_EQ(loud, 0u);
}

TEST(AudioMixerRun, AnExposedVolumeSetByScriptHoldsThroughTheTransition)
{
    const AudioRunCapture run = RunFader(true);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Exposed name does not exist: NoSuchName"), std::string::npos) << run.log;
    ASSERT_TRUE(run.wave.ok) << run.path;
    ASSERT_LT(run.first, run.wave.frames) << "the tone is heard";
    // 0 dB held: the clip at the speaker's level before, during and after the transition.
    EXPECT_EQ(Mismatches(run, 0.1, 1.3, 0.5), 0);
}

// A game maker's script trying the mixer calls with good and bad arguments, logging what came
// back; the player runs it on the real managed runtime.
constexpr const char* kCallsScript = R"(using System;
using NimboEngine;
using NimboEngine.Audio;
public class Caller : MonoBehaviour
{
    public AudioMixer mixer;
    public AudioMixer other;
    int frame;
    void Try(string what, Action call)
    {
        try { call(); Debug.Log(what + ": no exception"); }
        catch (ArgumentException e) { Debug.Log(what + ": " + e.Message); }
    }
    void Update()
    {
        ++frame;
        if (frame == 1)
        {
            AudioMixerSnapshot start = mixer.FindSnapshot("Start");
            AudioMixerSnapshot silent = mixer.FindSnapshot("Silent");
            AudioMixerSnapshot foreign = other.FindSnapshot("Start");
            Try("count", () => mixer.TransitionToSnapshots(new[] {start, silent}, new float[] {1, 2, 3}, 0));
            Try("foreign", () => mixer.TransitionToSnapshots(new[] {start, foreign}, new float[] {1, 1}, 0));
            Try("null", () => mixer.TransitionToSnapshots(new[] {start, null}, new float[] {1, 1}, 0));
            float value = 5;
            Debug.Log("unchanged " + mixer.GetFloat("MusicVol", out value) + " " + value);
            float missing = 7;
            Debug.Log("unexposed " + mixer.GetFloat("Nothing", out missing) + " " + missing);
            AudioMixerGroup[] music = mixer.FindMatchingGroups("Music");
            Debug.Log("groups " + music.Length + " " + music[0].name + " " + (music[0].audioMixer == mixer));
            Debug.Log("snapshot of " + start.audioMixer.name);
            mixer.outputAudioMixerGroup = music[0];
            Debug.Log("output " + (mixer.outputAudioMixerGroup == null));
            mixer.updateMode = AudioMixerUpdateMode.UnscaledTime;
            Debug.Log("mode " + mixer.updateMode);
            Try("empty", () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[0], new float[0], 0));
        }
        else if (frame == 3)
        {
            float value = 5;
            Debug.Log("after empty " + mixer.GetFloat("MusicVol", out value) + " " + value);
            Application.Quit();
        }
    }
}
)";

TEST(AudioMixerRun, TheMixerCallsRefuseBadArgumentsBeforeAnyChange)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("Assets/Mix.mixer.json", kSnapshotMixer);
    scratch.Write("Assets/Other.mixer.json", kSnapshotMixer);
    scratch.Write("game.json", R"({"productName": "Calls", "scenes": ["Main"]})");
    scratch.Write("Scripts/Caller.cs", kCallsScript);
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Caller", "components": [{"class": "Caller", "mixer": "Mix", "other": "Other"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0);
    const std::string log = ReadGameText(scratch.Log());
    for (const char* line :
         {"count: Number of items in name and weight lists don't match!",
          "foreign: Snapshot 'Start' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'Mix'",
          "null: null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Mix'",
          "unchanged True -6.0206", "unexposed False 7", "Exposed name does not exist: Nothing",
          "groups 1 Music True", "snapshot of Mix",
          "Cannot set Output Mixer for AudioMixer: Mix, creates curcular routing.", "output True",
          "mode UnscaledTime", "empty: no exception", "after empty True 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
} // namespace audiomixerrun
