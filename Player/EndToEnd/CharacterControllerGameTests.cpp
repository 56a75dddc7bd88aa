// Character controllers through the real player on game folders written as text. One folder
// stores a step offset above the capsule: the controller is refused with the settings' message.
// The other has a walker a script drives with SimpleMove and Move, logging its flags, heights and
// hits, and a still controller a dynamic box falls onto and rests on.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kWalkerScript = R"(using NimboEngine;

// Walks the controller it sits on with SimpleMove until it lands, then pushes it into the wall
// with Move, logs what each call answered, logs each collider it hit once, and quits after 3 s.
public class Walker : MonoBehaviour
{
    public Transform box;
    CharacterController controller;
    int frames;
    bool landedLogged;
    bool quitting;
    string seen = "";

    void Awake()
    {
        Time.captureFramerate = 50;
        controller = GetComponent<CharacterController>();
    }

    void Update()
    {
        ++frames;
        if (frames <= 60)
        {
            bool grounded = controller.SimpleMove(new Vector3(0, 0, 2));
            if (grounded && !landedLogged)
            {
                landedLogged = true;
                Debug.Log("landed at frame " + frames + " height " + transform.position.y.ToString("F3") + " flags " + (int)controller.collisionFlags);
            }
        }
        else if (frames == 61)
        {
            CollisionFlags wall = controller.Move(new Vector3(3, 0, 0));
            Debug.Log("wall flags " + (int)wall + " x " + transform.position.x.ToString("F3") + " grounded " + controller.isGrounded);
            CollisionFlags nan = controller.Move(new Vector3(float.NaN, 0, 0));
            Debug.Log("nan flags " + (int)nan + " x " + transform.position.x.ToString("F3"));
            controller.stepOffset = 5;
            Debug.Log("step offset " + controller.stepOffset.ToString("F3") + " radius " + controller.radius.ToString("F3"));
        }
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (seen.Contains("[" + hit.gameObject.name + "]"))
            return;
        seen += "[" + hit.gameObject.name + "]";
        Debug.Log("hit " + hit.gameObject.name + " by " + hit.controller.name + " normal " + hit.normal.x.ToString("F3") + " " +
                  hit.normal.y.ToString("F3") + " length " + hit.moveLength.ToString("F3"));
    }

    void FixedUpdate()
    {
        if (box == null)
            return;
        Debug.Log("box height " + box.position.y.ToString("F3"));
        if (Time.fixedTime >= 3.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

// The ground's top is at 0. The still controller's capsule (height 2, radius 0.5) spans 0..2 at x
// = 5; the walker starts in the air at x = 0 with a wall whose face is at x = 2.
const char* const kWalkScene = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [40, 1, 40]}]},
    {"name": "Wall", "position": [2.5, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [1, 4, 40]}]},
    {"name": "Still", "position": [5, 1, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5, "m_StepOffset": 0.3}]},
    {"name": "Box", "position": [5, 5, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}]},
    {"name": "Player", "position": [0, 3, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5, "m_StepOffset": 0.3}, {"class": "Walker", "box": "Box"}]}
]})";

const char* const kQuitScript = R"(using NimboEngine;

public class QuitSoon : MonoBehaviour
{
    int frames;
    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
)";

const char* const kRefusedScene = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Player", "position": [0, 1, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5, "m_StepOffset": 5}]},
    {"name": "Quit", "components": [{"class": "QuitSoon"}]}
]})";

size_t Occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::vector<double> BoxHeights(const std::string& log)
{
    std::vector<double> heights;
    std::istringstream lines(log);
    const std::string prefix = "box height ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            heights.push_back(std::atof(line.c_str() + prefix.size()));
    return heights;
}

TEST(CharacterControllerGame, AStepOffsetAboveTheCapsuleIsRefusedWithTheSettingsMessage)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Refused", "scenes": ["Main"]})");
    scratch.Write("Scripts/QuitSoon.cs", kQuitScript);
    scratch.Write("Scenes/Main.json", kRefusedScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(Occurrences(log, "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"), 1u) << log;
    EXPECT_EQ(log.find("Uncaught error"), std::string::npos) << log;
    EXPECT_EQ(log.find("class doesn't exist"), std::string::npos) << log;
}

TEST(CharacterControllerGame, AScriptWalksFallsHitsAWallAndABoxRestsOnAStillController)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Walk", "scenes": ["Main"]})");
    scratch.Write("Scripts/Walker.cs", kWalkerScript);
    scratch.Write("Scenes/Main.json", kWalkScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    // It fell without taking the air speed and landed on the ground with its skin below it.
    EXPECT_NE(log.find(" height 1.080 flags 4"), std::string::npos) << log;
    EXPECT_NE(log.find("hit Ground by Player normal 0.000 1.000"), std::string::npos) << log;
    // The wall stops it a skin and a radius short of its face.
    EXPECT_NE(log.find("hit Wall by Player normal -1.000 0.000 length 3.000"), std::string::npos) << log;
    EXPECT_NE(log.find("wall flags 1 x 1.420 grounded False"), std::string::npos) << log;
    EXPECT_NE(log.find("nan flags 0 x 1.420"), std::string::npos) << log;
    EXPECT_NE(log.find("step offset 2.000 radius 0.500"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "Step offset can't be greater than the height of the character controller"), 1u) << log;
    // The box fell onto the still controller's kinematic capsule and rests on its top.
    const std::vector<double> heights = BoxHeights(log);
    ASSERT_GE(heights.size(), 100u) << log;
    EXPECT_NEAR(heights.back(), 2.5, 0.05) << log;
}
} // namespace
