// A game folder written as text whose script destroys breakable 2D joints, built with --game and
// run by the player's main routine in this process (the host's process, console and dialogs
// faked, everything else the player's own), so the sanitizer builds run it as well. A joint the
// script destroys leaves the 2D manager's list of breakable joints on the main thread: left to its
// destructor on the deletion thread, the unlink raced the fixed step's walk of that list, which
// could then read the freed joint. The race is narrow, so a run without the fix mostly passes;
// Joint2DTests checks the list itself.
#include "Player/EndToEnd/InProcessGameSupport.h"

#include <string>

namespace
{
constexpr const char* kGame = R"({
    "productName": "Breakable Joints",
    "scenes": ["Main"]
})";

// A static anchor; a rope end hinged to it and a lamp held by a distance joint and a hinge, every
// joint breakable but far stronger than the weight it holds, so only the script takes them away.
constexpr const char* kScene = R"({
    "objects": [
        {"name": "Anchor", "position": [0, 5, 0], "components": [{"class": "Rigidbody2D", "m_BodyType": 2}]},
        {"name": "Rope", "position": [0, 3, 0], "components": [
            {"class": "Rigidbody2D"}, {"class": "CircleCollider2D", "m_Radius": 0.5},
            {"class": "HingeJoint2D", "m_ConnectedRigidBody": "Anchor", "m_BreakForce": 1000}]},
        {"name": "Lamp", "position": [3, 3, 0], "components": [
            {"class": "Rigidbody2D"}, {"class": "BoxCollider2D", "m_Size": [1, 1]},
            {"class": "DistanceJoint2D", "m_ConnectedRigidBody": "Anchor", "m_BreakForce": 1000, "m_BreakTorque": 500},
            {"class": "HingeJoint2D", "m_ConnectedRigidBody": "Anchor", "m_BreakTorque": 1000}]},
        {"name": "Cutter", "components": [{"class": "JointCutter", "rope": "Rope", "lamp": "Lamp"}]}
    ]
})";

constexpr const char* kCutterScript = R"cs(using NimboEngine;

// In the third frame destroys the rope's game object and the lamp's distance joint alone, says a
// frame later what is left, and quits ten fixed steps after the cut.
public class JointCutter : MonoBehaviour
{
    public GameObject rope;
    public GameObject lamp;
    int frames;
    int stepsAfterCut = -1;

    void Awake()
    {
        Time.captureFramerate = 50; // one fixed step a frame
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
        {
            Destroy(rope);
            Destroy(lamp.GetComponent<DistanceJoint2D>());
            stepsAfterCut = 0;
            Debug.Log("Cut the rope and the lamp's distance joint");
        }
        else if (frames == 4)
        {
            Debug.Log("A frame after the cut: rope " + (rope == null ? "gone" : "still there") + ", distance joint " +
                      (lamp.GetComponent<DistanceJoint2D>() == null ? "gone" : "still there") + ", hinge " +
                      (lamp.GetComponent<HingeJoint2D>() != null ? "holds" : "gone"));
        }
    }

    void FixedUpdate()
    {
        if (stepsAfterCut < 0 || ++stepsAfterCut != 10)
            return;
        Debug.Log("10 fixed steps after the cut the lamp hangs at y " + Mathf.RoundToInt(lamp.transform.position.y * 10.0f) +
                  " tenths");
        Application.Quit();
    }
}
)cs";

class BreakableJointGame : public InProcessGameFixture
{
};
} // namespace

TEST_F(BreakableJointGame, AScriptDestroysBreakableJointsAndThePlayerStepsOnAndQuitsWithZero)
{
    const std::string game = PathOf("Breakable Joints");
    WriteGame(game, kGame, kScene, {{"JointCutter.cs", kCutterScript}});
    std::string log;
    ASSERT_NO_FATAL_FAILURE(BuildAndRunGame(game, log));
    ExpectLinesInOrder(log, {"Cut the rope and the lamp's distance joint",
                             "A frame after the cut: rope gone, distance joint gone, hinge holds",
                             "10 fixed steps after the cut the lamp hangs at y 30 tenths"});
}
