// Trails through the real player on a game folder written as text: "Streak" lives 0.5 s and keeps
// a trail whose points last as long, with dieWithParticles off. A script emits one particle moving
// along +x and logs the live count at 0.8 s (the dead particle waits for its trail) and at 1.1 s
// (the trail has faded, the particle is gone), with the trail's frozen position in between.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const char* const kStreakProbeScript = R"(using NimboEngine;

// Emits one particle in Start, then logs how many particles the system holds at 0.8 s and 1.1 s.
public class StreakProbe : MonoBehaviour
{
    public ParticleSystem streak;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
        emit.velocity = new Vector3(2, 0, 0);
        streak.Emit(emit, 1);
    }

    void LateUpdate()
    {
        ++frames;
        if (frames == 40 || frames == 45)
        {
            int count = streak.GetParticles(particles);
            Debug.Log("streak count " + count + " at frame " + frames + " x " + (count > 0 ? particles[0].position.x.ToString("F4") : "none"));
        }
        if (frames == 55)
        {
            Debug.Log("streak count " + streak.GetParticles(particles) + " late");
            Application.Quit();
        }
    }
}
)";

constexpr const char* kStreakScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Streak", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 0.5}, "startSize": {"scalar": 0.2}, "startSpeed": {"scalar": 0},
                          "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "TrailModule": {"enabled": true, "lifetime": {"scalar": 1}, "dieWithParticles": false}}]},
    {"name": "Probe", "components": [{"class": "StreakProbe", "streak": "Streak"}]}
]})";

float StreakLoggedAfter(const std::string& log, const std::string& key)
{
    const size_t at = log.find(key);
    return at == std::string::npos ? -1.0f : std::strtof(log.c_str() + at + key.size(), nullptr);
}

TEST(ParticleStreakRun, ADeadParticleWaitsFrozenForItsTrailAndGoesWhenTheTrailHasFaded)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Streak", "scenes": ["Main"]})");
    scratch.Write("Scripts/StreakProbe.cs", kStreakProbeScript);
    scratch.Write("Scenes/Main.json", kStreakScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("streak count 1 at frame 40"), std::string::npos) << log;
    EXPECT_NE(log.find("streak count 1 at frame 45"), std::string::npos) << log;
    // Frozen where it died: 2 per second for its 0.5 s of life.
    const float x40 = StreakLoggedAfter(log, "at frame 40 x ");
    EXPECT_NEAR(x40, 1.0f, 0.05f) << log;
    EXPECT_EQ(StreakLoggedAfter(log, "at frame 45 x "), x40) << log;
    EXPECT_NE(log.find("streak count 0 late"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
