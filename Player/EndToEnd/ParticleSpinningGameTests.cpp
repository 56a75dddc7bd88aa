// Rotation over lifetime through the real player on a game folder written as text: "Spinning"
// has the rotation module at its defaults (a quarter pi a second about z) with every particle's
// direction reversed ("randomizeRotationDirection" 1). A script emits one particle at the origin
// and logs its rotation after 50 frames of 0.02 s.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char* const kSpinProbeScript = R"(using NimboEngine;

// Emits one particle in Start; at the 50th LateUpdate logs its rotation in radians, then quits.
public class SpinProbe : MonoBehaviour
{
    public ParticleSystem spinning;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        spinning.Emit(1);
    }

    void LateUpdate()
    {
        if (++frames < 50)
            return;
        int count = spinning.GetParticles(particles);
        Vector3 r = particles[0].rotation3D * Mathf.Deg2Rad;
        Debug.Log("spinning count " + count + " rotation z " + r.z.ToString("F4") + " x " + r.x.ToString("F4"));
        Application.Quit();
    }
}
)";

constexpr const char* kSpinScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Spinning", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0},
                          "randomizeRotationDirection": 1},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "RotationModule": {"enabled": true}}]},
    {"name": "Probe", "components": [{"class": "SpinProbe", "spinning": "Spinning"}]}
]})";

TEST(ParticleSpinningRun, ADefaultRotationModuleTurnsAReversedParticleAQuarterPiInASecond)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Spinning", "scenes": ["Main"]})");
    scratch.Write("Scripts/SpinProbe.cs", kSpinProbeScript);
    scratch.Write("Scenes/Main.json", kSpinScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    const std::string key = " rotation z ";
    const size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NEAR(std::strtof(log.c_str() + at + key.size(), nullptr), -0.7854f, 0.001f) << log;
    EXPECT_NE(log.find("spinning count 1 "), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
