// Colour and size over lifetime through the real player on a game folder written as text:
// "Fading" fades its particles from opaque white to transparent white and shrinks them from their
// start size to 0 over a 2 s life. A script emits one particle and, at half its life (50 frames
// of 0.02 s), logs the colour and size the system gives it now through the particle's
// current-colour and current-size calls, and the stored start values beside them.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char* const kFadingProbeScript = R"(using NimboEngine;

// Emits one particle in Start; at the 50th LateUpdate logs its current colour and size, then quits.
public class FadingProbe : MonoBehaviour
{
    public ParticleSystem fading;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        fading.Emit(1);
    }

    void LateUpdate()
    {
        if (++frames < 50)
            return;
        int count = fading.GetParticles(particles);
        Color32 color = particles[0].GetCurrentColor(fading);
        float size = particles[0].GetCurrentSize(fading);
        Debug.Log("fading count " + count + " alpha " + color.a + " rgb " + color.r + " " + color.g + " " + color.b +
                  " size " + size.ToString("F4") + " start " + particles[0].startSize.ToString("F4") +
                  " startAlpha " + particles[0].startColor.a + " remaining " + particles[0].remainingLifetime.ToString("F4"));
        Application.Quit();
    }
}
)";

// Gradient keys are packed colours (r in the lowest byte): key 1 is white with alpha 0.
constexpr const char* kFadingScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Fading", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 2}, "startSize": {"scalar": 1}, "startSpeed": {"scalar": 0},
                          "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "ColorModule": {"enabled": true, "gradient": {"minMaxState": 1, "maxGradient": {"key1": [16777215]}}},
        "SizeModule": {"enabled": true, "curve": {"minMaxState": 1, "scalar": 1, "maxCurve": {"m_Curve": [
            {"time": 0, "value": 1, "inSlope": 0, "outSlope": -1}, {"time": 1, "value": 0, "inSlope": -1, "outSlope": 0}]}}}}]},
    {"name": "Probe", "components": [{"class": "FadingProbe", "fading": "Fading"}]}
]})";

// The number logged after key, or −1 when the key is missing.
float LoggedAfter(const std::string& log, const std::string& key)
{
    const size_t at = log.find(key);
    return at == std::string::npos ? -1.0f : std::strtof(log.c_str() + at + key.size(), nullptr);
}

TEST(ParticleFadingRun, AtHalfLifeTheParticleIsHalfTransparentAndHalfItsStartSize)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Fading", "scenes": ["Main"]})");
    scratch.Write("Scripts/FadingProbe.cs", kFadingProbeScript);
    scratch.Write("Scenes/Main.json", kFadingScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(LoggedAfter(log, "fading count "), 1.0f) << log;
    EXPECT_NEAR(LoggedAfter(log, " remaining "), 1.0f, 1e-3f) << log;
    EXPECT_NEAR(LoggedAfter(log, " alpha "), 127.0f, 1.0f) << log;
    EXPECT_NE(log.find(" rgb 255 255 255 "), std::string::npos) << log;
    EXPECT_NEAR(LoggedAfter(log, " size "), 0.5f, 0.001f) << log;
    // The stored values stay the start ones.
    EXPECT_NE(log.find(" start 1.0000 startAlpha 255 "), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
