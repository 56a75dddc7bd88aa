// A game that downloads its sound: the batch-mode player on a builder-written folder, a script
// that fetches a WAV from a loopback server with WWW, plays it as a streamed 2D clip once it is
// ready and asks for the microphones (the player grants their use from the start, so it lists
// what SDL's dummy driver offers to record from). The capture holds the file's samples.
#include "Player/EndToEnd/AudioRunSupport.h"
#include "Runtime/Networking/LoopbackHttpServerTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiodownloadrun
{
constexpr int kRate = 48000;

// The recording devices SDL's dummy audio driver lists, the driver the player runs on here.
int DummyDriverCaptureDevices()
{
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int count = -1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
    {
        count = SDL_GetNumAudioDevices(1);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (saved != nullptr)
        setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    return count;
}

TEST(AudioDownloadRun, ADownloadedWaveStreamsIntoTheCaptureAndTheDriversMicrophonesAreListed)
{
    const std::vector<float> tone = AudioRunSine(0.5, 440.0, kRate / 2, kRate);
    LoopbackHttpServer server(
        LoopbackHttpServer::Response("200 OK", "Content-Type: audio/wav\r\n", AudioRunWaveText(tone, 1, kRate)));
    // The player inherits it; the script reads where to download from it.
    setenv("AUDIO_DOWNLOAD_URL", server.URL("/tone.wav").c_str(), 1);

    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json",
                  R"({"productName": "Download", "scenes": ["Main"], "settings": {"AudioManager": {"m_SampleRate": 48000}}})");
    scratch.Write("Scripts/Fetcher.cs", R"(using NimboEngine;
public class Fetcher : MonoBehaviour
{
    WWW www;
    AudioClip clip;
    bool played;
    float start;
    void Start()
    {
        start = Time.realtimeSinceStartup;
        www = new WWW(System.Environment.GetEnvironmentVariable("AUDIO_DOWNLOAD_URL"));
        clip = www.GetAudioClip(false, true, AudioType.WAV);
        Debug.Log("microphones " + Microphone.devices.Length);
    }
    void Update()
    {
        if (!played && clip != null && clip.isReadyToPlay)
        {
            played = true;
            AudioSource source = GetComponent<AudioSource>();
            source.clip = clip;
            source.Play();
            Debug.Log("playing");
            start = Time.realtimeSinceStartup;
        }
        if (Time.realtimeSinceStartup - start >= (played ? 1.0f : 10.0f))
            Application.Quit();
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_PlayOnAwake": false},
                                       {"class": "Fetcher"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    unsetenv("AUDIO_DOWNLOAD_URL");
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    const int microphones = DummyDriverCaptureDevices();
    ASSERT_GE(microphones, 0);
    EXPECT_NE(run.log.find("microphones " + std::to_string(microphones)), std::string::npos) << run.log;
    ASSERT_NE(run.log.find("playing"), std::string::npos) << run.log;

    const audiokit::WaveFile& wave = run.wave;
    ASSERT_TRUE(wave.ok) << run.path;
    ASSERT_EQ(wave.channels, 2);
    ASSERT_LT(run.first, wave.frames) << "the download is heard";
    // The first sounding frame is the file's first non-zero sample.
    size_t offset = 0;
    while (offset < tone.size() && std::fabs(tone[offset]) < 1e-4f)
        ++offset;
    ASSERT_GE(wave.frames, run.first + tone.size() - offset);
    double worst = 0.0;
    for (size_t i = offset; i < tone.size(); ++i)
    {
        // The file is 16-bit: its samples are the tone rounded to 1/32768.
        const double expected = std::round(double(tone[i]) * 32767.0) / 32767.0;
        const size_t frame = run.first + i - offset;
        worst = std::max(worst, std::fabs(double(wave.samples[2 * frame]) - expected));
    }
    EXPECT_LT(worst, 1e-4) << "the capture holds the file's samples";
}
} // namespace audiodownloadrun
