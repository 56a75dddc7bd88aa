// Force over lifetime through the real player on a game folder written as text: "Pushed" pulls
// its particle down at 9.81 by its force module alone (no start speed, no shape, no gravity), and
// "Gusty" draws a new force in y in every step from its own generator under a fixed random seed
// (its three axes all random: an axis beside a constant one would follow its max alone).
// A script emits one particle at the origin into each and logs their velocity and position after
// 50 frames of 0.02 s; a second run of the same folder logs the same values.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char* const kForceProbeScript = R"(using NimboEngine;

// Emits one particle into each system in Start and logs their y velocity and position at the 50th
// LateUpdate (after the frame's particle update), then quits.
public class ForceProbe : MonoBehaviour
{
    public ParticleSystem pushed;
    public ParticleSystem gusty;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        pushed.Emit(1);
        gusty.Emit(1);
    }

    void LateUpdate()
    {
        if (++frames < 50)
            return;
        Report("force", pushed);
        Report("gusty", gusty);
        Application.Quit();
    }

    void Report(string name, ParticleSystem system)
    {
        system.GetParticles(particles);
        Debug.Log(name + " vy " + particles[0].velocity.y.ToString("F4") + " y " + particles[0].position.y.ToString("F4"));
    }
}
)";

constexpr const char* kForceScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Pushed", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "ForceModule": {"enabled": true, "y": {"minMaxState": 0, "scalar": -9.81}}}]},
    {"name": "Gusty", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "autoRandomSeed": false, "randomSeed": 77,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "ForceModule": {"enabled": true, "randomizePerFrame": true,
            "x": {"minMaxState": 3, "scalar": 1, "minCurve": {"m_Curve": [{"time": 0, "value": 0}]},
                  "maxCurve": {"m_Curve": [{"time": 0, "value": 0}]}},
            "y": {"minMaxState": 3, "scalar": 1, "minCurve": {"m_Curve": [{"time": 0, "value": -20}]},
                  "maxCurve": {"m_Curve": [{"time": 0, "value": 0}]}},
            "z": {"minMaxState": 3, "scalar": 1, "minCurve": {"m_Curve": [{"time": 0, "value": 0}]},
                  "maxCurve": {"m_Curve": [{"time": 0, "value": 0}]}}}}]},
    {"name": "Probe", "components": [{"class": "ForceProbe", "pushed": "Pushed", "gusty": "Gusty"}]}
]})";

// The line that starts with "<name> vy ", or empty.
std::string LoggedLine(const std::string& log, const char* name)
{
    const std::string key = std::string(name) + " vy ";
    const size_t at = log.find(key);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// The number after word in line, or NaN.
float NumberAfter(const std::string& line, const char* word)
{
    const size_t at = line.find(word);
    return at == std::string::npos ? std::nanf("") : std::strtof(line.c_str() + at + std::strlen(word), nullptr);
}

TEST(ParticleForceRun, AForceOverLifetimeAcceleratesTheParticleAndAPerStepRandomForceRepeatsFromItsSeed)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Force", "scenes": ["Main"]})");
    scratch.Write("Scripts/ForceProbe.cs", kForceProbeScript);
    scratch.Write("Scenes/Main.json", kForceScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    std::string gusty[2];
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
        const std::string log = ReadGameText(scratch.Log());
        // 50 steps of 0.02: v = −9.81, y = −9.81 × 0.02² × (50 × 51 / 2).
        const std::string force = LoggedLine(log, "force");
        EXPECT_NEAR(NumberAfter(force, " vy "), -9.81f, 0.01f) << log;
        EXPECT_NEAR(NumberAfter(force, " y "), -5.0031f, 0.01f) << log;
        EXPECT_EQ(force, "force vy -9.8100 y -5.0031") << log;
        gusty[run] = LoggedLine(log, "gusty");
        EXPECT_FALSE(gusty[run].empty()) << log;
        // Fifty steps of draws between −20 and 0: far from either end.
        const float vy = NumberAfter(gusty[run], " vy ");
        EXPECT_LT(vy, -1.0f) << log;
        EXPECT_GT(vy, -19.0f) << log;
        EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
    EXPECT_EQ(gusty[0], gusty[1]);
}
} // namespace
