// 3D joints through the real player on a game folder written as text: a body hangs from the
// world on a fixed joint that breaks at its first step under its weight (break force 5 against
// about 9.81), its script logs the force and, two frames later, whether the joint is still
// there; a second body on a stiff spring joint, released 2 units below its world anchor, logs
// its height while the spring lifts it and it settles at the anchor. Quits after 4 s. A door on a
// hinge joint with a motor and limits logs its turn while the motor opens it to the limit.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kJointWatcherScript = R"(using NimboEngine;

// Logs whether its object has a fixed joint at the start, the joint break it hears and, two
// frames on, whether the fixed joint is left; with spring set, logs the height every 10 fixed
// steps. The quitter ends the game after 4 s.
public class JointWatcher : MonoBehaviour
{
    public bool spring;
    public bool quitter;
    int framesSinceBreak = -1;
    int steps;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        if (!spring)
            Debug.Log(GetComponent("FixedJoint") != null ? "joint at start" : "no joint at start");
    }

    void OnJointBreak(float force)
    {
        Debug.Log("joint break " + gameObject.name + " " + force.ToString("F5"));
        framesSinceBreak = 0;
    }

    void Update()
    {
        if (framesSinceBreak < 0)
            return;
        framesSinceBreak++;
        if (framesSinceBreak == 2)
            Debug.Log(GetComponent("FixedJoint") == null ? "joint gone" : "joint still there");
    }

    void FixedUpdate()
    {
        steps++;
        if (spring && steps % 10 == 0)
            Debug.Log("spring height " + transform.position.y.ToString("F5"));
        if (quitter && Time.fixedTime >= 4.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

const char* const kJointScene = R"({"objects": [
    {"name": "Hanger", "position": [0, 5, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "FixedJoint", "m_BreakForce": 5}, {"class": "JointWatcher", "quitter": true}]},
    {"name": "Bob", "position": [3, 3, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "SpringJoint", "m_AutoConfigureConnectedAnchor": false, "m_ConnectedAnchor": [3, 5, 0], "m_Spring": 1000, "m_Damper": 40}, {"class": "JointWatcher", "spring": true}]}
]})";

const char* const kDoorWatcherScript = R"(using NimboEngine;

// Logs the door's turn about the world's up axis at every fixed step and ends the game after 3 s.
public class DoorWatcher : MonoBehaviour
{
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void FixedUpdate()
    {
        Debug.Log("door " + Time.fixedTime.ToString("F3") + " " + transform.rotation.eulerAngles.y.ToString("F3"));
        if (Time.fixedTime >= 3.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

// A door hung on its left edge, turning about the world's up axis under its motor until the limit.
const char* const kDoorScene = R"({"objects": [
    {"name": "Door", "position": [0, 1, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1},
        {"class": "BoxCollider", "m_Size": [1, 2, 0.1]},
        {"class": "HingeJoint", "m_Anchor": [-0.5, 0, 0], "m_Axis": [0, 1, 0],
         "m_UseLimits": true, "m_Limits": {"min": -45, "max": 45},
         "m_UseMotor": true, "m_Motor": {"targetVelocity": 90, "force": 50}},
        {"class": "DoorWatcher"}]}
]})";

const char* const kLimbWatcherScript = R"(using NimboEngine;

// Logs its object's angle from the vertical (limb) or its x (slider) at every fixed step; the
// quitter ends the game after 3 s.
public class LimbWatcher : MonoBehaviour
{
    public bool slider;
    public bool quitter;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void FixedUpdate()
    {
        if (slider)
            Debug.Log("slider " + transform.position.x.ToString("F3"));
        else
            Debug.Log("limb " + Vector3.Angle(transform.up, Vector3.up).ToString("F3"));
        if (quitter && Time.fixedTime >= 3.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

// A two-box limb: the upper box fixed to the world, the lower one on a character joint with swing
// limits of 40 and pushed sideways harder than its weight (it would hang at about 64 degrees); a
// slider on a configurable joint (X limited to 1, everything else locked) pushed along X.
const char* const kLimbScene = R"({"objects": [
    {"name": "Upper", "position": [5, 3, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider", "m_Size": [0.3, 1, 0.3]},
        {"class": "FixedJoint"}]},
    {"name": "Lower", "position": [5, 2, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider", "m_Size": [0.3, 1, 0.3]},
        {"class": "CharacterJoint", "m_ConnectedBody": "Upper", "m_Anchor": [0, 0.5, 0],
         "m_LowTwistLimit": {"limit": -20}, "m_HighTwistLimit": {"limit": 70},
         "m_Swing1Limit": {"limit": 40}, "m_Swing2Limit": {"limit": 40}},
        {"class": "ConstantForce", "m_Force": [20, 0, 0]},
        {"class": "LimbWatcher", "quitter": true}]},
    {"name": "Slider", "position": [0, 1, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider", "m_Size": [0.5, 0.5, 0.5]},
        {"class": "ConfigurableJoint", "m_XMotion": 1, "m_YMotion": 0, "m_ZMotion": 0,
         "m_AngularXMotion": 0, "m_AngularYMotion": 0, "m_AngularZMotion": 0, "m_LinearLimit": {"limit": 1}},
        {"class": "ConstantForce", "m_Force": [5, 0, 0]},
        {"class": "LimbWatcher", "slider": true}]}
]})";

std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

TEST(JointGame, AFixedJointBreaksOnceUnderItsWeightAndIsGoneAndASpringLiftsItsBodyToTheAnchor)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Joints", "scenes": ["Main"]})");
    scratch.Write("Scripts/JointWatcher.cs", kJointWatcherScript);
    scratch.Write("Scenes/Main.json", kJointScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to find"), std::string::npos) << log;

    const std::vector<std::string> breaks = LinesStartingWith(log, "joint break ");
    ASSERT_EQ(breaks.size(), 1u) << log;
    ASSERT_EQ(breaks[0].compare(0, 7, "Hanger "), 0) << breaks[0];
    const double force = std::strtod(breaks[0].c_str() + 7, nullptr);
    EXPECT_NEAR(force, 9.81, 0.981) << log;
    // The lookup finds the joint while it lives, so its absence later means it was destroyed.
    EXPECT_EQ(LinesStartingWith(log, "joint at start").size(), 1u) << log;
    EXPECT_EQ(LinesStartingWith(log, "joint gone").size(), 1u) << log;
    EXPECT_TRUE(LinesStartingWith(log, "joint still there").empty()) << log;

    // The bob rises from 3 towards the anchor at 5 and stays within 0.05 below it for the last second.
    const std::vector<std::string> heights = LinesStartingWith(log, "spring height ");
    ASSERT_GE(heights.size(), 15u) << log;
    EXPECT_GT(std::strtod(heights.front().c_str(), nullptr), 3.0) << log;
    for (size_t i = heights.size() - 5; i < heights.size(); ++i)
        EXPECT_NEAR(std::strtod(heights[i].c_str(), nullptr), 5.0, 0.05) << i << "\n" << log;
}
// The motor turns the door at about 90 degrees per second until the limit holds it at 45.
TEST(JointGame, AHingedDoorTurnsUnderItsMotorAndStopsAtItsLimit)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Door", "scenes": ["Main"]})");
    scratch.Write("Scripts/DoorWatcher.cs", kDoorWatcherScript);
    scratch.Write("Scenes/Main.json", kDoorScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    std::vector<std::pair<double, double>> turns; // (time, degrees)
    for (const std::string& line : LinesStartingWith(log, "door "))
    {
        char* end = nullptr;
        const double time = std::strtod(line.c_str(), &end);
        turns.emplace_back(time, std::strtod(end, nullptr));
    }
    ASSERT_GE(turns.size(), 140u) << log;
    auto at = [&](double time) {
        for (const auto& [t, degrees] : turns)
            if (t >= time - 1e-3)
                return degrees;
        return -1.0;
    };
    // Rising at about 90 degrees per second on the way.
    EXPECT_NEAR((at(0.4) - at(0.1)) / 0.3, 90.0, 6.0) << log;
    EXPECT_GT(at(0.25), 10.0) << log;
    EXPECT_LT(at(0.25), 35.0) << log;
    // Held at the limit from 1 s on, never well past it.
    for (const auto& [t, degrees] : turns)
    {
        if (t >= 1.0)
        {
            EXPECT_NEAR(degrees, 45.0, 2.0) << t << "\n" << log;
        }
        EXPECT_LT(degrees, 47.0) << t;
    }
}
// The limb never swings past its cone and the slider stops at its limit.
TEST(JointGame, ACharacterJointHoldsALimbInItsConeAndAConfigurableJointStopsASliderAtItsLimit)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Limb", "scenes": ["Main"]})");
    scratch.Write("Scripts/LimbWatcher.cs", kLimbWatcherScript);
    scratch.Write("Scenes/Main.json", kLimbScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    const std::vector<std::string> limb = LinesStartingWith(log, "limb ");
    const std::vector<std::string> slider = LinesStartingWith(log, "slider ");
    ASSERT_GE(limb.size(), 140u) << log;
    ASSERT_GE(slider.size(), 140u) << log;
    double largest = 0.0;
    for (const std::string& line : limb)
        largest = std::max(largest, std::strtod(line.c_str(), nullptr));
    EXPECT_GT(largest, 35.0) << log; // pushed out to the cone
    EXPECT_LE(largest, 42.0) << log;
    for (size_t i = slider.size() - 50; i < slider.size(); ++i)
        EXPECT_NEAR(std::strtod(slider[i].c_str(), nullptr), 1.0, 0.05) << i << "\n" << log;
}
} // namespace
