// The trigger and sub-emitter modules through the real player on a game folder written as text:
// "Crossing" kills its particles as they cross the trigger box "Gate" at x = 2, and its script
// receives "OnParticleTrigger" once per frame while the system runs; the particles of "Parent"
// die after 0.5 s and each starts one burst of 3 to 5 particles in its death sub-emitter "Child".
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kTriggerProbeScript = R"(using NimboEngine;

// Emits 4 particles at the origin moving right at 5 into the crossing and 2 into the parent in
// Start; logs the crossing's and the child's particle counts at the 30th LateUpdate (0.6 s), then
// quits.
public class TriggerProbe : MonoBehaviour
{
    public ParticleSystem crossing;
    public ParticleSystem parent;
    public ParticleSystem child;
    int frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        ParticleSystem.EmitParams p = new ParticleSystem.EmitParams();
        p.position = new Vector3(0, 0, 0);
        p.velocity = new Vector3(5, 0, 0);
        p.startSize = 0.1f;
        p.startLifetime = 5;
        crossing.Emit(p, 4);
        // The parent's particles keep their system's own lifetime.
        ParticleSystem.EmitParams q = new ParticleSystem.EmitParams();
        q.position = new Vector3(0, 0, 0);
        q.velocity = new Vector3(5, 0, 0);
        parent.Emit(q, 2);
    }

    void LateUpdate()
    {
        ++frames;
        if (frames == 20)
            Debug.Log("child count before the deaths " + child.particleCount);
        if (frames < 30)
            return;
        Debug.Log("crossing count " + crossing.particleCount);
        Debug.Log("child count " + child.particleCount);
        Debug.Log("parent count " + parent.particleCount);
        Application.Quit();
    }
}
)";

const char* const kTriggerListenerScript = R"(using NimboEngine;

public class TriggerListener : MonoBehaviour
{
    int calls;
    void OnParticleTrigger()
    {
        ++calls;
        Debug.Log("trigger call " + calls + " frame " + Time.frameCount);
    }
}
)";

constexpr const char* kTriggerScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Gate", "position": [2, 0, 0], "components": [{"class": "BoxCollider2D", "m_IsTrigger": true,
        "m_Size": [0.2, 4]}]},
    {"name": "Crossing", "components": [{"class": "ParticleSystem", "playOnAwake": false, "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "TriggerModule": {"enabled": true, "inside": 1, "collisionShape0": "Gate"}},
        {"class": "TriggerListener"}]},
    {"name": "Parent", "components": [{"class": "ParticleSystem", "playOnAwake": false, "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 0.5}, "startSpeed": {"scalar": 0}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false}, "EmissionModule": {"enabled": false},
        "SubModule": {"enabled": true, "subEmitters": [{"emitter": "Child", "type": 2, "properties": 0}]}}]},
    {"name": "Child", "components": [{"class": "ParticleSystem", "playOnAwake": false, "moveWithTransform": 1,
        "InitialModule": {"startLifetime": {"scalar": 5}, "startSpeed": {"scalar": 1}, "gravityModifier": {"scalar": 0}},
        "ShapeModule": {"enabled": false},
        "EmissionModule": {"rateOverTime": {"scalar": 0}, "m_BurstCount": 1, "time0": 0, "cnt0": 3, "cntmax0": 5}}]},
    {"name": "Probe", "components": [{"class": "TriggerProbe", "crossing": "Crossing", "parent": "Parent",
        "child": "Child"}]}
]})";

// The number after text on the last line of log that holds text, or -1.
int LoggedCount(const std::string& log, const std::string& text)
{
    int count = -1;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        if (const size_t at = line.find(text); at != std::string::npos)
            count = std::atoi(line.c_str() + at + text.size());
    return count;
}

TEST(ParticleTriggerRun, ParticlesCrossingA2DTriggerDieAndDyingParentsStartTheirChildsBurst)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Trigger", "scenes": ["Main"]})");
    scratch.Write("Scripts/TriggerProbe.cs", kTriggerProbeScript);
    scratch.Write("Scripts/TriggerListener.cs", kTriggerListenerScript);
    scratch.Write("Scenes/Main.json", kTriggerScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("crossing count 0"), std::string::npos) << log;
    // Both parents die in one step after 0.5 s and draw one count between them: 6, 8 or 10.
    EXPECT_EQ(LoggedCount(log, "child count before the deaths "), 0) << log;
    const int children = LoggedCount(log, "child count ");
    // (the line before the deaths says "child count before the deaths 0" and comes first)
    EXPECT_TRUE(children == 6 || children == 8 || children == 10) << log;
    EXPECT_EQ(LoggedCount(log, "parent count "), 0) << log;
    // One call a frame: the frames are distinct and follow one another while particles live
    // (they reach the gate after 0.4 s, 20 frames).
    std::vector<int> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t at = line.find("trigger call ");
        const size_t frame = at == std::string::npos ? std::string::npos : line.find(" frame ", at);
        if (frame != std::string::npos)
            frames.push_back(std::atoi(line.c_str() + frame + 7));
    }
    ASSERT_GE(frames.size(), 20u) << log;
    EXPECT_EQ(std::set<int>(frames.begin(), frames.end()).size(), frames.size()) << log;
    for (size_t i = 1; i < 20; ++i)
        EXPECT_EQ(frames[i], frames[i - 1] + 1) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}
} // namespace
