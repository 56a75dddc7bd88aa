// Character controllers through the real player on game folders written as text. One folder
// stores a step offset above the capsule: the controller is refused with the settings' message.
// The other has a walker a script drives with SimpleMove and Move, logging its flags, heights and
// hits, and a still controller a dynamic box falls onto and rests on. A third has characters
// whose hit handlers count what the moves deliver and cost, and destroy or deactivate the
// character in the middle of a move's deliveries.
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
    public int frames = 3;
    int counted;
    void Update()
    {
        if (++counted == frames)
            Application.Quit();
    }
}
)";

const char* const kRefusedScene = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}]},
    {"name": "Player", "position": [0, 1, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5, "m_StepOffset": 5}]},
    {"name": "Quit", "components": [{"class": "QuitSoon"}]}
]})";

// Counts the hits its moves deliver and the managed heap's growth across them (read at the heap's
// own granularity, so over many moves): on the ground in the open, where nothing is met, and into
// the wall, where each move meets the wall and the ground. Its mode says what the handler does at
// the first hit of one wall move: 0 nothing, 1 DestroyImmediate its controller, 2 Destroy it, 3
// deactivate the game object.
const char* const kHitCounterScript = R"(using NimboEngine;

public class HitCounter : MonoBehaviour
{
    public int mode;
    CharacterController controller;
    int frames;
    int hits;
    bool acting;

    void Awake()
    {
        controller = GetComponent<CharacterController>();
    }

    // Moves count times by motion, every other time back when asked; the hits and the heap's growth.
    string Moves(int count, Vector3 motion, bool back)
    {
        hits = 0;
        int collections = System.GC.CollectionCount(0);
        long before = System.GC.GetTotalMemory(false);
        for (int i = 0; i < count; ++i)
            controller.Move(back && i % 2 == 1 ? new Vector3(-motion.x, motion.y, -motion.z) : motion);
        long bytes = System.GC.GetTotalMemory(false) - before;
        return "hits " + hits + " bytes " + bytes + " collections " + (System.GC.CollectionCount(0) - collections);
    }

    void Update()
    {
        ++frames;
        if (frames == 2)
        {
            controller.Move(new Vector3(0, -0.1f, 0));
            // Along the ground with no downward part nothing is met (the first moves warm up).
            Moves(10, new Vector3(0.01f, 0, 0), true);
            Debug.Log(name + " open " + Moves(1000, new Vector3(0.01f, 0, 0), true));
        }
        else if (frames == 3)
        {
            hits = 0;
            acting = true;
            float x = transform.position.x;
            CollisionFlags flags = controller.Move(new Vector3(1, -0.1f, 0));
            acting = false;
            Debug.Log(name + " wall hits " + hits + " flags " + (int)flags + " moved " + (transform.position.x != x) +
                      " stored " + (int)controller.collisionFlags);
        }
        else if (frames == 4)
        {
            Debug.Log(name + " after controller " + (controller != null));
            if (mode == 0)
                Debug.Log(name + " many " + Moves(500, new Vector3(1, -0.01f, 0), false));
        }
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        ++hits;
        if (!acting || hits != 1)
            return;
        if (mode == 1)
            DestroyImmediate(controller);
        else if (mode == 2)
            Destroy(controller);
        else if (mode == 3)
            gameObject.SetActive(false);
    }
}
)";

// Four characters resting on the ground at z 0, 3, 6 and 9, a wall's face at x = 1.2 before them.
const char* const kHitScene = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [40, 1, 40]}]},
    {"name": "Wall", "position": [1.7, 2, 0], "components": [{"class": "BoxCollider", "m_Size": [1, 4, 40]}]},
    {"name": "Keeps", "position": [0, 1.1, 0], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}, {"class": "HitCounter", "mode": 0}]},
    {"name": "Immediate", "position": [0, 1.1, 3], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}, {"class": "HitCounter", "mode": 1}]},
    {"name": "Deferred", "position": [0, 1.1, 6], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}, {"class": "HitCounter", "mode": 2}]},
    {"name": "Deactivated", "position": [0, 1.1, 9], "components": [{"class": "CharacterController", "m_Height": 2, "m_Radius": 0.5}, {"class": "HitCounter", "mode": 3}]},
    {"name": "Quit", "components": [{"class": "QuitSoon", "frames": 6}]}
]})";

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
    EXPECT_EQ(CountInText(log, "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"), 1u) << log;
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
    EXPECT_EQ(CountInText(log, "Step offset can't be greater than the height of the character controller"), 1u) << log;
    // The box fell onto the still controller's kinematic capsule and rests on its top.
    const std::vector<double> heights = LoggedNumbers(log, "box height ");
    ASSERT_GE(heights.size(), 100u) << log;
    EXPECT_NEAR(heights.back(), 2.5, 0.05) << log;
}

// The number after "<piece>" on the log line that holds it, or -1.
long WholeNumberAfter(const std::string& log, const std::string& piece)
{
    const size_t at = log.find(piece);
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + piece.size());
}

TEST(CharacterControllerGame, HitsCostOneManagedObjectEachAndAHandlerDeactivatingTheCharacterEndsTheMovesDeliveries)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Hits", "scenes": ["Main"]})");
    scratch.Write("Scripts/HitCounter.cs", kHitCounterScript);
    scratch.Write("Scripts/QuitSoon.cs", kQuitScript);
    scratch.Write("Scenes/Main.json", kHitScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    // A handler but nothing met: no hit object is made.
    for (const char* name : {"Keeps", "Immediate", "Deferred", "Deactivated"})
        EXPECT_NE(log.find(std::string(name) + " open hits 0 bytes 0 collections 0"), std::string::npos) << name << "\n" << log;
    // Into the wall, the wall then the ground: the heap grows by one hit object a hit and nothing
    // else. The heap is read in 4 KB blocks, so over 1000 hits each is within 4 bytes of the
    // object's 80 (a 16-byte header and the fields, 60 bytes with 8-byte references, aligned); a
    // second object per hit would pass 88.
    const long hits = WholeNumberAfter(log, "Keeps many hits ");
    const long bytes = WholeNumberAfter(log, "Keeps many hits " + std::to_string(hits) + " bytes ");
    EXPECT_EQ(hits, 1000) << log;
    EXPECT_NE(log.find("Keeps many hits 1000 bytes " + std::to_string(bytes) + " collections 0"), std::string::npos) << log;
    EXPECT_GE(bytes, 1000 * 72) << log;
    EXPECT_LE(bytes, 1000 * 88) << log;
    EXPECT_NE(log.find("Keeps wall hits 2 flags 5 moved True stored 5"), std::string::npos) << log;
    // DestroyImmediate is refused during the deliveries, which go on.
    EXPECT_NE(log.find("Destroying components immediately is not permitted"), std::string::npos) << log;
    EXPECT_NE(log.find("Immediate wall hits 2 flags 5 moved True"), std::string::npos) << log;
    EXPECT_NE(log.find("Immediate after controller True"), std::string::npos) << log;
    // Destroy waits for the frame's end: the move delivers both hits, the next frame has no controller.
    EXPECT_NE(log.find("Deferred wall hits 2 flags 5 moved True"), std::string::npos) << log;
    EXPECT_NE(log.find("Deferred after controller False"), std::string::npos) << log;
    // Deactivating releases the kit controller: the move's other hit is dropped and it returns the
    // kit's flags without storing them or moving the transform.
    EXPECT_NE(log.find("Deactivated wall hits 1 flags 5 moved False stored 0"), std::string::npos) << log;
}
} // namespace
