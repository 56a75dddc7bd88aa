// Particle collision through the real player on a game folder written as text: "Bouncer" bounces
// one particle off a plane transform at y = 0 (bounce 1, dampen 0), and "Hailer" sends a particle
// a frame down onto the static 2D box "Ground" with collision messages on, so the system's and
// the box's scripts both receive "OnParticleCollision" once per frame with hits.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Setting captureFramerate to 50 makes a frame 0.02 s of game time whatever the machine's speed,
// so the 50th LateUpdate falls at 1 s. The bouncer's expected height and velocity rest on that
// count. Hailer emission stops after 40 updates, which leaves the last particles about ten frames
// to fall before the quit.
const char* const kCollisionProbeScript = R"(using NimboEngine;

// Emits one particle of size 1 at y = 1 falling at 5 into the bouncer in Start and one into the
// hailer every frame (three at once: one message a body); logs the bouncer's particle at the 50th LateUpdate, then quits.
public class CollisionProbe : MonoBehaviour
{
    public ParticleSystem bouncer;
    public ParticleSystem hailer;
    int frames;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    static ParticleSystem.EmitParams Falling(float y)
    {
        ParticleSystem.EmitParams p = new ParticleSystem.EmitParams();
        p.position = new Vector3(0, y, 0);
        p.velocity = new Vector3(0, -5, 0);
        p.startSize = 1;
        p.startLifetime = 5;
        return p;
    }

    void Start()
    {
        bouncer.Emit(Falling(1), 1);
    }

    void Update()
    {
        if (frames < 40)
            hailer.Emit(Falling(2), 3);
    }

    void LateUpdate()
    {
        if (++frames < 50)
            return;
        bouncer.GetParticles(particles);
        Debug.Log("bouncer y " + particles[0].position.y.ToString("F4") + " vy " + particles[0].velocity.y.ToString("F4"));
        Application.Quit();
    }
}
)";

// Sits on the particle system's object, so other is the body that was hit. The logged text must
// keep the form "hailer hit <name> frame <n>", because the tests search for that wording and
// FramesOf reads the number after " frame ".
const char* const kHailerListenerScript = R"(using NimboEngine;

public class HailerListener : MonoBehaviour
{
    void OnParticleCollision(GameObject other)
    {
        Debug.Log("hailer hit " + other.name + " frame " + Time.frameCount);
    }
}
)";

// The box's side of the same message: here other is the object that carries the particle system.
// Logging the frame number on both sides lets the test pair the two messages of a frame.
const char* const kGroundListenerScript = R"(using NimboEngine;

public class GroundListener : MonoBehaviour
{
    void OnParticleCollision(GameObject other)
    {
        Debug.Log("ground hit by " + other.name + " frame " + Time.frameCount);
    }
}
)";

// Emission, shape, start speed and gravity are all off or zero, so only the particles the probe
// emits exist and only the velocity it gives them moves them. The 10 by 1 box is centred on the
// origin, so its top is at y = 0.5, below the hailer's emission height of 2. The probe's fields
// refer to objects by name, so renaming one means changing both places.
constexpr const char* kCollisionScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Floor", "position": [0, 0, 0], "components": []},
    {"name": "Bouncer", "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "CollisionModule": {"enabled": true, "type": 0, "plane0": "Floor",
            "m_Bounce": {"minMaxState": 0, "scalar": 1}, "m_Dampen": {"minMaxState": 0, "scalar": 0}}}]},
    {"name": "Hailer", "position": [5, 0, 0], "components": [{"class": "ParticleSystem", "playOnAwake": false,
        "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "CollisionModule": {"enabled": true, "type": 1, "collisionMode": 1, "collisionMessages": true,
            "m_Bounce": {"minMaxState": 0, "scalar": 1}}},
        {"class": "HailerListener"}]},
    {"name": "Ground", "position": [0, 0, 0], "components": [{"class": "BoxCollider2D", "m_Size": [10, 1]},
        {"class": "GroundListener"}]},
    {"name": "Probe", "components": [{"class": "CollisionProbe", "bouncer": "Bouncer", "hailer": "Hailer"}]}
]})";

// The frames of every line that starts with prefix; duplicates counted in repeats.
std::multiset<int> FramesOf(const std::string& log, const std::string& prefix)
{
    // A multiset keeps repeated frames, which a set would hide: hits logged on frames 12, 12 and
    // 13 stay three entries.
    std::multiset<int> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        // The prefix may stand anywhere in the line, so text logged ahead of it does not matter.
        const size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        // The search starts at the match, so an earlier " frame " in the line is not taken. The
        // marker is 7 characters long, hence the offset below: "ground hit by Hailer frame 12"
        // gives 12. A matching line without the marker is left out.
        const size_t frame = line.find(" frame ", at);
        if (frame != std::string::npos)
            frames.insert(std::atoi(line.c_str() + frame + 7));
    }
    return frames;
}

TEST(ParticleCollisionRun, APlaneBouncesTheParticleAndA2DBoxSendsOnParticleCollisionToBothObjects)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Collision", "scenes": ["Main"]})");
    scratch.Write("Scripts/CollisionProbe.cs", kCollisionProbeScript);
    scratch.Write("Scripts/HailerListener.cs", kHailerListenerScript);
    scratch.Write("Scripts/GroundListener.cs", kGroundListenerScript);
    scratch.Write("Scenes/Main.json", kCollisionScene);
    std::string messages;
    // Stops the test here when the build fails, with the build's messages as the failure text,
    // since there would be no game to run.
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // Touches the plane at y = 0.5 after 0.1 s and rises at 5 for the remaining 0.9 s.
    EXPECT_NEAR(LoggedNumberAfter(log, "bouncer y ", "bouncer y "), 5.0f, 0.1f) << log;
    EXPECT_NEAR(LoggedNumberAfter(log, "bouncer y ", " vy "), 5.0f, 0.1f) << log;
    // Tighter than the two tolerance checks above: the logged text must match to four decimals.
    // Those checks accept 4.95, this one does not.
    EXPECT_NE(log.find("bouncer y 5.0000 vy 5.0000"), std::string::npos) << log;
    const std::multiset<int> ground = FramesOf(log, "ground hit by Hailer");
    const std::multiset<int> hailer = FramesOf(log, "hailer hit Ground");
    // Without this check, two empty multisets would compare equal below and a run with no
    // collisions would pass.
    EXPECT_FALSE(ground.empty()) << log;
    // Equality covers repeats as well as frame numbers, so a message that reached only one of the
    // two objects fails here.
    EXPECT_EQ(ground, hailer) << log;
    // Once per body per frame, however many particles hit it.
    EXPECT_EQ(std::set<int>(ground.begin(), ground.end()).size(), ground.size()) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// A handler that destroys its own game object immediately is refused: the message goes out under
// the restricted-operations mask.
const char* const kGroundBreakerScript = R"(using NimboEngine;

public class GroundBreaker : MonoBehaviour
{
    bool tried;
    void OnParticleCollision(GameObject other)
    {
        if (tried)
            return;
        tried = true;
        DestroyImmediate(gameObject);
        Debug.Log("ground still here " + (gameObject != null));
    }
}
)";

// Runs the first test's scene with the box's listener swapped for the breaker. The hailer's
// listener stays, because its log shows whether the box is still being hit: more than one hit must
// be logged, so the first one, where the destroy is tried, is not enough.
TEST(ParticleCollisionRun, AHandlersDestroyImmediateIsRefused)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Collision", "scenes": ["Main"]})");
    scratch.Write("Scripts/CollisionProbe.cs", kCollisionProbeScript);
    scratch.Write("Scripts/HailerListener.cs", kHailerListenerScript);
    scratch.Write("Scripts/GroundBreaker.cs", kGroundBreakerScript);
    std::string scene = kCollisionScene;
    // The search includes the quotes, so it matches the whole class name as written in the scene
    // text.
    const size_t listener = scene.find("\"GroundListener\"");
    // Guards the replace below, which throws std::out_of_range when given npos as its position.
    ASSERT_NE(listener, std::string::npos);
    scene.replace(listener, std::strlen("\"GroundListener\""), "\"GroundBreaker\"");
    scratch.Write("Scenes/Main.json", scene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("Destroying GameObjects immediately is not permitted"), std::string::npos) << log;
    // C# writes a bool as "True" or "False", so the capital matters. The line is logged right
    // after the destroy call, in the same handler, and so shows the object's state at that moment.
    EXPECT_NE(log.find("ground still here True"), std::string::npos) << log;
    // The ground keeps being hit on later frames.
    EXPECT_GT(FramesOf(log, "hailer hit Ground").size(), 1u) << log;
}
} // namespace
