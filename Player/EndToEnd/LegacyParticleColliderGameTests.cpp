// Legacy particles bouncing off the physics world through the real player on a game folder
// written as text: an ellipsoid emitter with an animator's gravity sprinkles particles onto a
// box floor, its world collider bounces them (factor 0.5) with messages on, and the floor's
// script counts "OnParticleCollision" and reads the emitter's particles after 2 s.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The fixed capture rate makes each frame 1/50 s of game time, so the 2 s mark comes after about
// 100 frames however fast the machine runs. The logged flag keeps the report to a single line if
// Update runs again before the quit takes effect. The test cuts that line up by its literal words,
// so the wording here and the searches below must change together.
const char* const kFloorCounterScript = R"(using NimboEngine;

// Counts the particle collisions the floor is told of and, after 2 s, logs the count, the
// sender and how many of the sprinkler's particles lie below the floor's top (y = 0.5).
public class FloorCounter : MonoBehaviour
{
    int hits;
    string sender = "none";
    bool logged;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void OnParticleCollision(GameObject other)
    {
        ++hits;
        sender = other.name;
    }

    void Update()
    {
        if (logged || Time.time < 2)
            return;
        logged = true;
        Particle[] particles = GameObject.Find("Sprinkler").GetComponent<ParticleEmitter>().particles;
        int below = 0;
        foreach (Particle p in particles)
            if (p.position.y < 0.5f)
                ++below;
        Debug.Log("floor hits " + hits + " from " + sender + " particles " + particles.Length + " below " + below);
        Application.Quit();
    }
}
)";

// Particles start at y = 3 moving down at 2 and fall 2.5 units to the floor's top: 2t + 4.905t² =
// 2.5 gives t of about 0.54 s, well inside the 2 s. Their energy of 5 outlasts the run, so one
// that slipped through the floor would still be there to be counted as below.
constexpr const char* kSprinklerScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Floor", "components": [
        {"class": "BoxCollider", "m_Size": [10, 1, 10]},
        {"class": "FloorCounter"}]},
    {"name": "Sprinkler", "position": [0, 3, 0], "components": [
        {"class": "EllipsoidParticleEmitter", "minEmission": 40, "maxEmission": 40, "minEnergy": 5, "maxEnergy": 5,
         "minSize": 0.2, "maxSize": 0.2, "worldVelocity": [0, -2, 0], "m_Ellipsoid": [1, 0, 1]},
        {"class": "ParticleAnimator", "force": [0, -9.81, 0]},
        {"class": "WorldParticleCollider", "m_BounceFactor": 0.5, "m_SendCollisionMessage": true}]}
]})";

TEST(LegacyParticleColliderRun, SprinkledParticlesBounceOffTheFloorAndTellItsScript)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Sprinkler", "scenes": ["Main"]})");
    scratch.Write("Scripts/FloorCounter.cs", kFloorCounterScript);
    scratch.Write("Scenes/Main.json", kSprinklerScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    const size_t line = log.find("floor hits ");
    ASSERT_NE(line, std::string::npos) << log;
    // Skips the 11 characters of "floor hits "; atoi then stops at the space before "from".
    const int hits = std::atoi(log.c_str() + line + 11);
    // Only a lower bound, since one particle can strike the floor again after a bounce.
    EXPECT_GT(hits, 0) << log;
    EXPECT_NE(log.find(" from Sprinkler particles ", line), std::string::npos) << log;
    const size_t below = log.find(" below ", line);
    ASSERT_NE(below, std::string::npos) << log;
    EXPECT_EQ(std::atoi(log.c_str() + below + 7), 0) << log;
    // Searches the whole log, so an exception before or after the report fails the test too.
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
} // namespace
