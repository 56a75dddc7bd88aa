// Game folders written as a game maker writes them (no C++), built with --game and run by the
// player: the script reads in Start exactly the field values the text gives, and the captured frame
// shows the described objects where they project.
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/Textures/Formats/ImageConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Three cubes in a row before a camera at (0, 0, -10) looking down +Z (60 degrees of field of view,
// 320 x 240): (x, 0, 0) projects to column 160 + x / (10 tan 30 x 4 / 3) x 160 of row 120.
int ColumnOf(double x)
{
    // The field of view is vertical, so the width takes the 320 / 240 aspect: half the view at the
    // cubes' distance is 10 x 0.57735 x 4 / 3 = 7.698 units.
    const double halfWidth = 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0) * 320.0 / 240.0;
    // x = 2.5 gives 160 + 51.96, column 212, and x = -2.5 gives column 108. Nothing is clamped: x
    // must stay inside the half width, as 7.698 itself already gives 320, one past the last
    // column.
    return static_cast<int>(std::lround(160.0 + x / halfWidth * 160.0));
}

// The screen size must stay in step with ColumnOf, which has 320 x 240 written into it. The order
// of the sorting layers is the order the script's second log line is expected to give.
constexpr const char* kThreeCubesGame = R"({
    "productName": "Three Cubes",
    "screenWidth": 320,
    "screenHeight": 240,
    "sortingLayers": ["Background", "Default", "Foreground"],
    "scenes": ["Main"]
})";

// Start puts the field values on one line that the test matches word for word, so a change to its
// format has to be made in both places. The Quit in the fifth update is what ends the run with
// status 0; without it the run would be killed at its time limit and give -1.
constexpr const char* kMoverScript = R"cs(using System.Collections.Generic;
using NimboEngine;

public class Mover : MonoBehaviour
{
    public float speed;
    public Vector3 axis;
    public AnimationCurve curve;
    public List<string> names;
    public Transform target;
    public GameSettings settings;
    int frames;

    static int Milli(float value) { return Mathf.RoundToInt(value * 1000.0f); }

    void Start()
    {
        // In thousandths: the class library formats floats through its native helper, which
        // data folders do not carry yet.
        Debug.Log("Mover speed=" + Milli(speed) + " axis=" + Milli(axis.x) + "," + Milli(axis.y) + "," + Milli(axis.z) +
                  " curve=" + curve.keys.Length + ":" + Milli(curve.Evaluate(0.5f)) + ":" + Milli(curve.Evaluate(1.0f)) +
                  " names=" + string.Join("|", names.ToArray()) + " (" + names.Count + ")" +
                  " target=" + (target != null ? target.gameObject.name + "@" + Milli(target.position.x) : "null") +
                  " settings=" + (settings != null ? settings.name + ":" + settings.level + ":" + settings.title : "null"));
        string layers = "";
        foreach (SortingLayer layer in SortingLayer.layers)
            layers += (layers.Length == 0 ? "" : "|") + layer.name;
        Debug.Log("Sorting layers " + layers);
        Time.captureFramerate = 30;
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
            Application.CaptureScreenshot("Frame.png");
        else if (frames == 5)
            Application.Quit();
    }
}

public class GameSettings : ScriptableObject
{
    public int level;
    public string title;
}
)cs";

// "Cubes" has no position of its own, so the x values of its children are used directly as world
// positions. "target" is a path through the hierarchy, while "settings" and the materials are
// asset names without folder or extension.
constexpr const char* kThreeCubesScene = R"({
    "objects": [
        {
            "name": "Camera",
            "position": [0, 0, -10],
            "components": [
                {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]},
                {"class": "Mover", "speed": 4.5, "axis": [0, 1, 0.25],
                 "curve": {"m_Curve": [{"time": 0, "value": 0, "inSlope": 0, "outSlope": 0},
                                       {"time": 1, "value": 2, "inSlope": 0, "outSlope": 0}]},
                 "names": ["alpha", "beta", "gamma"], "target": "Cubes/Green",
                 "settings": "Settings"}
            ]
        },
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"class": "Light", "m_Type": 1}]},
        {"name": "Cubes"},
        {
            "name": "Red", "parent": "Cubes", "position": [-2.5, 0, 0],
            "components": [{"class": "MeshFilter", "m_Mesh": "builtin:Cube"}, {"class": "MeshRenderer", "m_Materials": ["Red"]}]
        },
        {
            "name": "Green", "parent": "Cubes", "position": [0, 0, 0],
            "components": [{"class": "MeshFilter", "m_Mesh": "builtin:Cube"}, {"class": "MeshRenderer", "m_Materials": ["Green"]}]
        },
        {
            "name": "Blue", "parent": "Cubes", "position": [2.5, 0, 0],
            "components": [{"class": "MeshFilter", "m_Mesh": "builtin:Cube"}, {"class": "MeshRenderer", "m_Materials": ["Blue"]}]
        }
    ]
})";

// Rows count from the top here, and each channel may be off by 2 of 255. The frame does no bounds
// check of its own, so x and y must lie inside it and its pixels must have been read.
void ExpectColour(const GameFrame& frame, int x, int y, int r, int g, int b, const char* what)
{
    const unsigned char* pixel = frame.At(static_cast<unsigned>(x), static_cast<unsigned>(y));
    EXPECT_NEAR(pixel[0], r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[1], g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[2], b, 2) << what << " at " << x << "," << y;
}

// The log checks the values that went through text, builder and player; the frame checks placement
// and materials. Steps that later ones depend on use ASSERT, so a failed build or run stops the
// test there.
TEST(GameFolderRun, ScriptReadsItsFieldsAsWrittenAndTheCubesShowTheirColours)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", kThreeCubesGame);
    scratch.Write("Scripts/Mover.cs", kMoverScript);
    scratch.Write("Scenes/Main.json", kThreeCubesScene);
    // The class is the ScriptableObject declared in Mover.cs, and the file's stem becomes the
    // object's name: the script logs it as "Settings:7:Hard".
    scratch.Write("Assets/Settings.json", R"({"class": "GameSettings", "level": 7, "title": "Hard"})");
    // Unlit shaders keep the scene's light out of the result, so a colour of 1 or 0 can be
    // expected as 255 or 0 exactly where a cube projects.
    scratch.Write("Assets/Materials/Red.mat.json", R"({"shader": "Unlit/Color", "properties": {"_Color": [1, 0, 0, 1]}})");
    scratch.Write("Assets/Materials/Green.mat.json", R"({"shader": "Unlit/Color", "properties": {"_Color": [0, 1, 0, 1]}})");
    scratch.Write("Assets/Materials/Blue.mat.json", R"({"shader": "Unlit/Color", "properties": {"_Color": [0, 0, 1, 1]}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // Values are in thousandths: speed 4.5 reads 4500. The curve has flat slopes at both keys, so
    // halfway it stands at 2 x (3 x 0.25 - 2 x 0.125) = 1, logged as 1000, and at its end at 2000.
    EXPECT_NE(log.find("Mover speed=4500 axis=0,1000,250 curve=2:1000:2000 names=alpha|beta|gamma (3) target=Green@0 "
                       "settings=Settings:7:Hard"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Sorting layers Background|Default|Foreground"), std::string::npos) << log;
    GameFrame frame;
    // ReadGameFrame also succeeds on a PNG that is not 8-bit RGB but leaves the pixels empty, so
    // both conditions must hold before a pixel is looked up.
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    // Row 120 is the height y = 0, through the middle of all three cubes; the columns are 108, 160
    // and 212.
    ExpectColour(frame, ColumnOf(-2.5), 120, 255, 0, 0, "the red cube");
    ExpectColour(frame, ColumnOf(0.0), 120, 0, 255, 0, "the green cube");
    ExpectColour(frame, ColumnOf(2.5), 120, 0, 0, 255, "the blue cube");
    // Row 30 lies 90 / 120 of the half height up, about 4.3 units at the cubes' distance, well
    // above the row of cubes.
    ExpectColour(frame, 160, 30, 0, 0, 0, "the clear colour");
}

// A 4 x 4 checker of two colours through the engine's own PNG writer; texel (x, y) from the bottom.
std::string TwoColourCheckerPNG()
{
    unsigned char pixels[4 * 4 * 3];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The bottom left texel is even. With four texels a side, mirroring one axis swaps the
            // two colours everywhere, so an image shown upside down fails the test.
            const bool odd = (x + y) % 2 != 0;
            unsigned char* pixel = pixels + (y * 4 + x) * 3;
            // The three channels differ within each colour, so exchanged channels would show too.
            pixel[0] = odd ? 250 : 20;
            pixel[1] = odd ? 200 : 40;
            pixel[2] = odd ? 30 : 220;
        }
    dynamic_array<uint8_t> png(kMemTempAlloc);
    // Rows are packed without padding: 12 bytes from one to the next, 3 bytes a pixel.
    EncodeImageToPNG(pixels, 4, 4, 4 * 3, 3, png);
    // PNG data holds zero bytes; building the string from a range keeps them, where a C string
    // would end at the first.
    return std::string(png.begin(), png.end());
}

// The pattern is made here and computed again from its parity rule below, so the expected colours
// do not depend on the engine decoding its own file.
TEST(GameFolderRun, ATextureOnAQuadShowsItsTexels)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/Capture.cs", R"(using NimboEngine;
public class Capture : MonoBehaviour
{
    int frames;
    void Update()
    {
        if (++frames == 3) Application.CaptureScreenshot("Frame.png");
        else if (frames == 5) Application.Quit();
    }
}
)");
    // The quad fills most of the view: 8 units across at 10 from the camera (11.5 visible across).
    scratch.Write("Scenes/Main.json", R"({"objects": [
        {"name": "Camera", "position": [0, 0, -10],
         "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]}, {"class": "Capture"}]},
        {"name": "Board", "scale": [8, 8, 1],
         "components": [{"class": "MeshFilter", "m_Mesh": "builtin:Quad"}, {"class": "MeshRenderer", "m_Materials": ["Board"]}]}
    ]})");
    scratch.Write("Assets/Checker.png", TwoColourCheckerPNG());
    // This file shares its stem with the image and sets how it is sampled. Point filtering keeps
    // each texel one flat colour over its 2 x 2 units, without blends toward its neighbours.
    scratch.Write("Assets/Checker.json", R"({"filter": "point", "wrap": "clamp"})");
    scratch.Write("Assets/Board.mat.json", R"({"shader": "Unlit/Texture", "properties": {"_MainTex": "Checker"}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << ReadGameText(scratch.Log());
    // Texel (tx, ty) covers x from -4 + 2 tx to -2 + 2 tx, y likewise; the image's row 0 is the top.
    const double halfHeight = 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0);
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
        {
            // The middle of the texel, farthest from its edges: tx = 0 gives -3 and tx = 3 gives
            // 3.
            const double x = -3.0 + 2.0 * tx, y = -3.0 + 2.0 * ty;
            const int column = ColumnOf(x);
            // y grows upward and rows grow downward, hence the minus: y = -3 gives 120 + 62.35,
            // row 182.
            const int row = static_cast<int>(std::lround(120.0 - y / halfHeight * 120.0));
            // The same parity rule as in TwoColourCheckerPNG; the two must change together.
            const bool odd = (tx + ty) % 2 != 0;
            ExpectColour(frame, column, row, odd ? 250 : 20, odd ? 200 : 40, odd ? 30 : 220, "a checker texel");
        }
}
} // namespace

namespace
{
// The examples as a game maker gets them: built from Examples/ with --game and run.
TEST(GameFolderExamples, Lights3DSpawnsCopiesAndDestroysAnObject)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    std::string messages;
    // The example's folder is built in place of the scratch's own "Game", while the player and its
    // data still go to the scratch's "Out".
    ASSERT_TRUE(scratch.Build(std::string(EXAMPLES_FOLDER) + "/Lights3D", messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("Spawned 3 copies of Template"), std::string::npos) << log;
    EXPECT_NE(log.find("Doomed is gone"), std::string::npos) << log;
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << log;
    // The copies in a row through the origin, 2.5 apart, lit orange by "Standard" under the point
    // and spot lights; the destroyed cube stood above the middle.
    for (const double x : {-2.5, 0.0, 2.5})
    {
        const unsigned char* pixel = frame.At(static_cast<unsigned>(ColumnOf(x)), 120u);
        // Shading makes exact values impractical, so only a floor and the order of the channels
        // are checked. The floor of 40 lies above the background's 26, and a grey background would
        // also fail the strict red > green > blue.
        EXPECT_GT(pixel[0], 40) << "a spawned cube at " << x;
        EXPECT_GT(pixel[0], pixel[1]) << "orange at " << x;
        EXPECT_GT(pixel[1], pixel[2]) << "orange at " << x;
    }
    const double halfHeight = 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0);
    // A height of 2.5 is 51.96 rows above the middle, row 68. Finding the background there shows
    // that the object is gone from the picture as well as from the log.
    ExpectColour(frame, 160, static_cast<int>(std::lround(120.0 - 2.5 / halfHeight * 120.0)), 26, 26, 26,
                 "where the destroyed cube stood");
}

TEST(GameFolderExamples, Physics2DBodiesFallOntoTheGroundAndTheJointHolds)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    std::string messages;
    ASSERT_TRUE(scratch.Build(std::string(EXAMPLES_FOLDER) + "/Physics2D", messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("Ground material Bouncy: bounciness 25%"), std::string::npos) << log;
    EXPECT_NE(log.find("First contact with the ground: "), std::string::npos) << log;
    EXPECT_NE(log.find("Ground touches after 60 steps: some"), std::string::npos) << log;
    // Lengths are logged as whole tenths, so this is a distance of 3 units, which the joint has to
    // keep while the body swings.
    EXPECT_NE(log.find("Pendulum at 30 tenths from its anchor"), std::string::npos) << log;
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << log;
    // An orthographic camera 8 high at y = 3: the ground (y = -4, 1 high) near the bottom, the
    // view's top clear once everything has fallen.
    ExpectColour(frame, 160, static_cast<int>(std::lround(120.0 + 7.0 / 8.0 * 120.0)), 77, 204, 77, "the ground");
    // Row 5 is about y = 10.7, near the top edge; a body still up there would cover the background
    // colour.
    ExpectColour(frame, 160, 5, 13, 13, 26, "the sky once the bodies fell");
}

TEST(GameFolderExamples, AnimatorSwitchesStatesOnTheScriptsParameter)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    std::string messages;
    ASSERT_TRUE(scratch.Build(std::string(EXAMPLES_FOLDER) + "/Animator", messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // "Idle" plays the clip holding the body on the left until the script sets "Moving"; "Move"'s
    // clip holds it on the right.
    EXPECT_NE(log.find("Frame 3: Idle, body at x -25 tenths"), std::string::npos) << log;
    // The same body moves from -2.5 to 2.5 units between the two logged frames, so both states and
    // the switch between them are covered.
    EXPECT_NE(log.find("Frame 6: Move, body at x 25 tenths"), std::string::npos) << log;
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame.png", frame) && !frame.rgb.empty()) << log;
    ExpectColour(frame, ColumnOf(2.5), 120, 255, 217, 26, "the body, moved to the right");
    // Together with the check above, this shows that the captured frame comes after the switch and
    // that nothing is still drawn at the old place, column 108.
    ExpectColour(frame, ColumnOf(-2.5), 120, 13, 13, 26, "where the body stood in Idle");
}
} // namespace
