// Velocity over lifetime and the velocity limit through the real player on a game folder written
// as text: "Drift" moves its particles along x at 2 units a second by its velocity module alone
// (no start speed, no shape, no gravity); "Limited" is the same with a limit of 1 that dampens at
// once. A script emits one particle at the origin into each and logs where they are after 50
// frames of 0.02 s.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char* const kVelocityProbeScript = R"(using NimboEngine;

// Emits one particle into each system in Start and logs both positions at the 50th LateUpdate
// (after the frame's particle update), then quits.
public class VelocityProbe : MonoBehaviour
{
    public ParticleSystem drift;
    public ParticleSystem limited;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        drift.Emit(1);
        limited.Emit(1);
    }

    void LateUpdate()
    {
        if (++frames < 50)
            return;
        Report("drift", drift);
        Report("limited", limited);
        Application.Quit();
    }

    void Report(string name, ParticleSystem system)
    {
        int count = system.GetParticles(particles);
        Vector3 p = particles[0].position;
        Debug.Log(name + " x " + p.x.ToString("F4") + " y " + p.y.ToString("F4") + " z " + p.z.ToString("F4") +
                  " count " + count);
    }
}
)";

constexpr const char* kVelocityScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Drift", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "VelocityModule": {"enabled": true, "x": {"minMaxState": 0, "scalar": 2}}}]},
    {"name": "Limited", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "VelocityModule": {"enabled": true, "x": {"minMaxState": 0, "scalar": 2}},
        "ClampVelocityModule": {"enabled": true, "magnitude": {"minMaxState": 0, "scalar": 1}, "dampen": 1}}]},
    {"name": "Probe", "components": [{"class": "VelocityProbe", "drift": "Drift", "limited": "Limited"}]}
]})";

// The number logged after "<name> x ", or NaN when the line is missing.
float LoggedX(const std::string& log, const char* name)
{
    const std::string key = std::string(name) + " x ";
    const size_t at = log.find(key);
    return at == std::string::npos ? std::nanf("") : std::strtof(log.c_str() + at + key.size(), nullptr);
}

TEST(ParticleVelocityRun, VelocityOverLifetimeMovesTheParticleAndTheLimitHoldsItToOneUnitASecond)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Velocity", "scenes": ["Main"]})");
    scratch.Write("Scripts/VelocityProbe.cs", kVelocityProbeScript);
    scratch.Write("Scenes/Main.json", kVelocityScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // One second of travel, within one frame's: 2 units alone, 1 under the limit.
    EXPECT_NEAR(LoggedX(log, "drift"), 2.0f, 0.05f) << log;
    EXPECT_NEAR(LoggedX(log, "limited"), 1.0f, 0.05f) << log;
    EXPECT_NE(log.find("drift x 2.0000 y 0.0000 z 0.0000 count 1"), std::string::npos) << log;
    EXPECT_NE(log.find("limited x 1.0000 y 0.0000 z 0.0000 count 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
