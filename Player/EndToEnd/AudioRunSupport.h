#pragma once
// The pieces the audio game runs share: a script that quits after some real time (batch-mode frames
// do not wait, so real time is what lets the mixer play), sine clips as wave-file text, and a run
// of the built game with the kit's capture tap, read back.
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

constexpr double kAudioRunTwoPi = 6.283185307179586;

// The C# of a "Quitter" behaviour that asks the player to quit once seconds of real time passed.
inline std::string AudioRunQuitterScript(const char* seconds = "1.0f")
{
    return std::string(R"(using NimboEngine;
public class Quitter : MonoBehaviour
{
    float start;
    void Start() { start = Time.realtimeSinceStartup; }
    void Update()
    {
        if (Time.realtimeSinceStartup - start >= )") +
           seconds + R"()
            Application.Quit();
    }
}
)";
}

// The samples of a sine of amplitude at hz, frames long at rate, the same on every channel.
inline std::vector<float> AudioRunSine(double amplitude, double hz, int frames, int rate, int channels = 1)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(amplitude * std::sin(kAudioRunTwoPi * hz * i / rate)));
    return samples;
}

// The 16-bit wave file of samples, as text to write into a game's Assets.
inline std::string AudioRunWaveText(const std::vector<float>& samples, int channels, int rate)
{
    const std::vector<unsigned char> bytes = audiokit::WaveBytes(samples, channels, rate, 16, false);
    return std::string(bytes.begin(), bytes.end());
}

struct AudioRunCapture
{
    int code = -1;
    std::string log;
    std::string path;        // the capture file
    audiokit::WaveFile wave; // not ok when nothing was captured
    size_t first = 0;        // the first stereo frame that sounds (wave.frames when none does)
};

// Runs the built game (in batch mode unless it renders: then offscreen) with the kit writing every
// mixed block to a capture file in the scratch folder (the child inherits the variable), and
// reads the capture back.
inline AudioRunCapture RunCapturingAudio(GameScratch& scratch, bool batchMode = true)
{
    AudioRunCapture run;
    run.path = scratch.Folder() + "/capture.wav";
    setenv("NIMBO_AUDIO_CAPTURE", run.path.c_str(), 1);
    run.code = scratch.Run(60, batchMode);
    unsetenv("NIMBO_AUDIO_CAPTURE");
    run.log = ReadGameText(scratch.Log());
    run.wave = audiokit::WaveFile::Read(run.path);
    if (run.wave.ok && run.wave.channels == 2)
        while (run.first < run.wave.frames && run.wave.samples[2 * run.first] == 0.0f &&
               run.wave.samples[2 * run.first + 1] == 0.0f)
            ++run.first;
    return run;
}

// Both channels of a stereo capture summed over frames [from, to), with the sum's peak.
inline std::vector<float> AudioRunMonoWindow(const AudioRunCapture& run, size_t from, size_t to, float& peak)
{
    std::vector<float> mono;
    peak = 0.0f;
    for (size_t i = from; i < to; ++i)
    {
        mono.push_back(run.wave.samples[2 * i] + run.wave.samples[2 * i + 1]);
        peak = std::max(peak, std::fabs(mono.back()));
    }
    return mono;
}
