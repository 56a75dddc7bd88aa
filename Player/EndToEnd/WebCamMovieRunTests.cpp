// A game that asks for the camera and plays a movie, as a game maker writes it: its script makes a
// webcam texture (on a machine with no capture device the real back end finds none), plays the
// movie and its sound on a source, and after 0.55 s blits the movie into a render texture and
// logs the centre pixel. The player runs it offscreen on the OpenGL device with the kit's capture
// tap; the movie is a 10-frame, 10 fps one with a colour per frame and a 440 Hz tone.
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"
#include "Player/EndToEnd/AudioRunSupport.h"
#include "Runtime/Audio/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr const char* kWebCamMovieScript = R"(using System.Collections;
using NimboEngine;
public class WebCamMovie : MonoBehaviour
{
    public MovieTexture movie;
    float started;
    bool shown;

    void Start()
    {
        WebCamTexture camera = new WebCamTexture();
        Debug.Log("camera " + camera.deviceName);
        camera.Play();
        AudioSource source = GetComponent<AudioSource>();
        source.clip = movie.audioClip;
        movie.Play();
        source.Play();
        started = Time.realtimeSinceStartup;
    }

    void Update()
    {
        if (shown || Time.realtimeSinceStartup - started < 0.55f)
            return;
        shown = true;
        StartCoroutine(ShowCentre());
    }

    // At the end of the frame, once this frame's movie picture is in the texture.
    IEnumerator ShowCentre()
    {
        yield return new WaitForEndOfFrame();
        RenderTexture target = new RenderTexture(64, 48, 0, RenderTextureFormat.ARGB32);
        target.Create();
        Graphics.Blit(movie, target);
        RenderTexture.active = target;
        Texture2D read = new Texture2D(64, 48, TextureFormat.RGBA32, false);
        read.ReadPixels(new Rect(0, 0, 64, 48), 0, 0);
        RenderTexture.active = null;
        Color32 centre = read.GetPixel(32, 24);
        Debug.Log("centre " + centre.r + " " + centre.g + " " + centre.b + " after " + (Time.realtimeSinceStartup - started));
        target.Release();
        Application.Quit();
    }
}
)";

TEST(WebCamMovieRun, WithoutACameraTheMovieShowsItsFramesAndSoundsItsToneThroughASource)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "WebCamMovie", "screenWidth": 320, "screenHeight": 240,
        "scenes": ["Main"], "settings": {"AudioManager": {"m_SampleRate": 48000}}})");
    scratch.Write("Scripts/WebCamMovie.cs", kWebCamMovieScript);
    scratch.Write("Scenes/Main.json", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"class": "Camera"}, {"class": "AudioListener"}]},
    {"name": "Show", "components": [{"class": "AudioSource", "m_PlayOnAwake": false},
                                    {"class": "WebCamMovie", "movie": "Intro"}]}
]})");
    movietests::MovieSpec spec;
    for (int frame = 0; frame < spec.frames; ++frame)
        spec.colours.push_back({uint8_t(20 + 20 * frame), uint8_t(200 - 15 * frame), 100});
    spec.audio = true;
    spec.toneHz = 440.0;
    spec.audioSeconds = 3.0;
    const std::vector<uint8_t> movie = movietests::EncodeTestMovie(spec);
    scratch.Write("Assets/Intro.ogv", std::string(movie.begin(), movie.end()));
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;

    const AudioRunCapture run = RunCapturingAudio(scratch, false);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_NE(run.log.find("camera no camera available."), std::string::npos) << run.log;
    EXPECT_EQ(CountInText(run.log, "Cannot find webcam device no camera available.."), 1u) << run.log;

    const size_t at = run.log.find("\ncentre ");
    ASSERT_NE(at, std::string::npos) << run.log;
    int centre[3] = {};
    float after = 0.0f;
    ASSERT_EQ(std::sscanf(run.log.c_str() + at, "\ncentre %d %d %d after %f", &centre[0], &centre[1], &centre[2], &after),
              4);
    // 0.55 s is in the fifth frame's time: index 4, as a frame shows from the end of its own
    // tenth of a second (the decoder's granule time) until the next one's. With its sound playing
    // the movie keeps to what the channel has played, so the picture is the one the sound is at.
    // A loaded machine may read it only past 0.6 s: then the frame of the read's own time (or the
    // one before, decoded earlier in that frame) is the one to show.
    std::vector<int> expected{4};
    if (after >= 0.6f)
    {
        const int due = std::min(int(after * 10.0f) - 1, spec.frames - 1);
        expected = {due - 1, due};
    }
    const auto matches = [&](int index) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(centre[i] - int(spec.colours[size_t(index)][i])) > 4)
                return false;
        return true;
    };
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), matches))
        << centre[0] << " " << centre[1] << " " << centre[2] << " read after " << after << " s\n"
        << run.log;

    // The tone from 0.05 s after the first sound, for 0.25 s, both channels together (the game
    // quits about half a second after the movie started).
    ASSERT_TRUE(run.wave.ok) << run.path;
    ASSERT_EQ(run.wave.channels, 2);
    const size_t from = run.first + size_t(run.wave.rate) / 20;
    const size_t to = from + size_t(run.wave.rate) / 4;
    ASSERT_GE(run.wave.frames, to) << "the movie sounds for 0.3 s at least";
    float peak = 0.0f;
    const std::vector<float> mono = AudioRunMonoWindow(run, from, to, peak);
    EXPECT_GT(peak, 0.05f);
    EXPECT_NEAR(audiokit::DominantHz(mono, run.wave.rate, 400.0, 480.0, 0.1), 440.0, 2.0);
}
} // namespace
