// The audio script calls in games as their makers write them, run by the batch-mode player on a
// builder-written folder: a script that plays a scene's source faster and quieter and watches the
// output clock, a script-made clip fed by its reader, and a game with audio disabled asking for
// the output settings.
#include "Player/EndToEnd/AudioRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace audioscriptcallsrun
{
constexpr int kRate = 48000;

std::string Game(const std::string& settings)
{
    return R"({"productName": "Calls", "scenes": ["Main"], "settings": {"AudioManager": )" + settings + "}}";
}

// Lines of the log that start with the piece (after the log's own prefix, if any).
std::vector<std::string> LinesWith(const std::string& log, const std::string& piece)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(piece) != std::string::npos)
            lines.push_back(line.substr(line.find(piece) + piece.size()));
    return lines;
}

// A scene's source with "m_PlayOnAwake" off; at its first Update the script sets the volume to
// 0.25 and the pitch to 2, plays it and logs the output rate; every frame whose DSP clock moved it
// logs the clock and whether the source plays, and it quits at 1.5 s. The capture holds the
// half-second 440 Hz tone at a quarter of its level, at 880 Hz for a quarter second.
TEST(AudioScriptCallsRun, AScriptPlaysItsSourceQuieterAndTwiceAsFastAndWatchesTheOutputClock)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    constexpr double kAmplitude = 0.8;
    scratch.Write("Assets/Tone.wav", AudioRunWaveText(AudioRunSine(kAmplitude, 440.0, kRate / 2, kRate), 1, kRate));
    scratch.Write("game.json", Game(R"({"m_SampleRate": 48000})"));
    scratch.Write("Scripts/Player.cs", R"(using NimboEngine;
public class Player : MonoBehaviour
{
    AudioSource source;
    bool started;
    double lastDsp = -1;
    float start;
    void Start() { source = GetComponent<AudioSource>(); start = Time.realtimeSinceStartup; }
    void Update()
    {
        if (!started)
        {
            started = true;
            source.volume = 0.25f;
            source.pitch = 2.0f;
            source.Play();
            Debug.Log("rate " + AudioSettings.outputSampleRate);
        }
        double dsp = AudioSettings.dspTime;
        if (dsp != lastDsp)
        {
            lastDsp = dsp;
            Debug.Log("dsp " + dsp.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " playing " + source.isPlaying);
        }
        if (Time.realtimeSinceStartup - start >= 1.5f)
            Application.Quit();
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_audioClip": "Tone", "m_PlayOnAwake": false},
                                       {"class": "Player"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    EXPECT_EQ(LinesWith(run.log, "rate "), std::vector<std::string>{"48000"}) << run.log;

    // The clock rises; the source plays, then stops for good once the clip ends.
    const std::vector<std::string> frames = LinesWith(run.log, "dsp ");
    ASSERT_GE(frames.size(), 10u) << run.log;
    double last = -1.0;
    int playing = 0, stopped = 0;
    for (const std::string& frame : frames)
    {
        std::istringstream in(frame);
        double dsp = 0.0;
        std::string word, state;
        in >> dsp >> word >> state;
        EXPECT_GT(dsp, last) << frame;
        last = dsp;
        if (state == "True")
        {
            EXPECT_EQ(stopped, 0) << "plays again after it stopped: " << frame;
            ++playing;
        }
        else
        {
            EXPECT_EQ(state, "False") << frame;
            ++stopped;
        }
    }
    EXPECT_GT(playing, 0) << run.log;
    EXPECT_GT(stopped, 0) << run.log;

    const audiokit::WaveFile& wave = run.wave;
    ASSERT_TRUE(wave.ok) << run.path;
    ASSERT_EQ(wave.channels, 2);
    ASSERT_LT(run.first, wave.frames) << "the tone is heard";
    size_t end = wave.frames;
    while (end > run.first && wave.samples[2 * (end - 1)] == 0.0f)
        --end;
    const double seconds = double(end - run.first) / kRate;
    EXPECT_NEAR(seconds, 0.25, 1024.0 / kRate) << "half a second of clip at double speed";
    float peak = 0.0f;
    int crossings = 0;
    for (size_t i = run.first; i < end; ++i)
    {
        peak = std::max(peak, std::fabs(wave.samples[2 * i]));
        EXPECT_EQ(wave.samples[2 * i], wave.samples[2 * i + 1]) << "a centred mono source";
        if (i > run.first && (wave.samples[2 * (i - 1)] < 0.0f) != (wave.samples[2 * i] < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(peak, kAmplitude * 0.25, 0.01);
    EXPECT_NEAR(crossings / 2.0 / seconds, 880.0, 2.0);
}

// A clip the script makes with AudioClip.Create, streamed from its reader: what the reader writes
// is what the capture holds, from its first sounding frame on for half a second.
TEST(AudioScriptCallsRun, AScriptMadeClipPlaysWhatItsReaderWrites)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", Game(R"({"m_SampleRate": 48000})"));
    scratch.Write("Scripts/Quitter.cs", AudioRunQuitterScript("1.0f"));
    scratch.Write("Scripts/Feeder.cs", R"(using NimboEngine;
public class Feeder : MonoBehaviour
{
    static int reads;
    int logged;
    void Start()
    {
        AudioSource source = GetComponent<AudioSource>();
        source.clip = AudioClip.Create("Fed", 10 * 48000, 1, 48000, true, OnRead, OnPosition);
        source.Play();
    }
    void OnRead(float[] data)
    {
        ++reads;
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.25f;
    }
    void OnPosition(int position) {}
    void Update()
    {
        if (logged == 0 && reads > 0)
        {
            logged = reads;
            Debug.Log("reader called");
        }
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Speaker", "components": [{"class": "AudioSource", "m_PlayOnAwake": false}, {"class": "Feeder"}]},
    {"name": "Quitter", "components": [{"class": "Quitter"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    const AudioRunCapture run = RunCapturingAudio(scratch);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("reader called"), std::string::npos) << run.log;
    ASSERT_TRUE(run.wave.ok);
    ASSERT_LT(run.first, run.wave.frames) << "the reader's samples are heard";
    ASSERT_GE(run.wave.frames, run.first + size_t(kRate / 2));
    size_t off = 0;
    for (size_t i = run.first; i < run.first + size_t(kRate / 2); ++i)
        for (int c = 0; c < 2; ++c)
            off += std::fabs(run.wave.samples[2 * i + c] - 0.25f) > 1e-6f;
    EXPECT_EQ(off, 0u);
}

// A game whose audio is disabled in its project settings: the output settings answer zeros, the
// two that cannot be asked say so, and the configuration is all zeros without a word.
TEST(AudioScriptCallsRun, WithAudioDisabledTheOutputSettingsAnswerZeros)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", Game(R"({"m_DisableAudio": true})"));
    scratch.Write("Scripts/Asker.cs", R"(using NimboEngine;
public class Asker : MonoBehaviour
{
    void Start()
    {
        int length = -1, count = -1;
        AudioSettings.GetDSPBufferSize(out length, out count);
        AudioConfiguration c = AudioSettings.GetConfiguration();
        Debug.Log("rate " + AudioSettings.outputSampleRate + " buffer " + length + " " + count + " config " +
                  (int)c.speakerMode + " " + c.dspBufferSize + " " + c.sampleRate + " " + c.numRealVoices + " " + c.numVirtualVoices);
        Application.Quit();
    }
}
)");
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}]},
    {"name": "Asker", "components": [{"class": "Asker"}]}
]})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0);
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(LinesWith(log, "rate "), std::vector<std::string>{"0 buffer -1 -1 config 0 0 0 0 0"}) << log;
    EXPECT_EQ(CountInText(log, "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please "
                               "check the audio project settings."),
              1u)
        << log;
    EXPECT_EQ(CountInText(log, "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please "
                               "check the audio project settings."),
              1u)
        << log;
}
} // namespace audioscriptcallsrun
