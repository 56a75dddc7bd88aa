// A game folder with a one-shot legacy ellipsoid emitter, written as a game maker writes it: the
// builder's --game writes the emitter through its own Transfer, and the player executable runs it
// in batch mode, the emitter updated from the legacy particle module's player-loop slot and the
// script reading and assigning particles through the emitter's script calls; windowed, the
// renderer draws the burst.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kLegacyScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"class": "Camera"}]},
    {"name": "Puff", "components": [
        {"class": "EllipsoidParticleEmitter", "m_OneShot": true, "minEmission": 20000, "maxEmission": 20000,
         "minEnergy": 5, "maxEnergy": 5},
        {"class": "LegacyParticleProbe"}]}
]})";

TEST(LegacyParticlesRun, OneShotBurstHoldsTheLimitAndAScriptAssignmentIsCut)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "LegacyParticles", "scenes": ["Main"]})");
    scratch.Write("Scripts/LegacyParticleProbe.cs", ReadGameText(LEGACY_PARTICLE_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kLegacyScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    const size_t second = log.find("burst 16250");
    ASSERT_NE(second, std::string::npos) << log;
    const size_t third = log.find("burst 16250", second + 1);
    const size_t error = log.find("You are assigning more than 16250 particles");
    const size_t assigned = log.find("assigned 16250");
    ASSERT_NE(third, std::string::npos) << log;
    ASSERT_NE(error, std::string::npos) << log;
    ASSERT_NE(assigned, std::string::npos) << log;
    EXPECT_LT(third, error);
    EXPECT_LT(error, assigned);
    EXPECT_NE(log.find("read back 16250 start energy 2.0"), std::string::npos) << log;
    EXPECT_NE(log.find("cleared 0 read 0"), std::string::npos) << log;
    // One particle by hand: angles back in degrees, colour channels clamped to bytes and back.
    EXPECT_NE(log.find("emitted rotation 90.0 spin 45.0 color 1.00 0.50 0.00 energy 4.0 at 2.0"), std::string::npos)
        << log;
    // A step of no time still bursts a one-shot emitter that holds nothing.
    EXPECT_NE(log.find("simulated 16250"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

constexpr const char* kAnimatorScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [
        {"class": "Camera"}, {"class": "LegacyAnimatorProbe"}]},
    {"name": "Flash", "components": [
        {"class": "EllipsoidParticleEmitter", "m_OneShot": true, "minEmission": 10, "maxEmission": 10,
         "minEnergy": 0.5, "maxEnergy": 0.5},
        {"class": "ParticleAnimator", "autodestruct": true, "damping": 7, "force": [0, 2, 0]}]}
]})";

TEST(LegacyParticlesRun, AnimatorColoursTheBurstAndDestroysItsObjectOnceTheBurstIsGone)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "LegacyAnimator", "scenes": ["Main"]})");
    scratch.Write("Scripts/LegacyAnimatorProbe.cs", ReadGameText(LEGACY_ANIMATOR_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kAnimatorScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    // A stored damping above 1 is clamped on load; a script's is kept.
    EXPECT_NE(log.find("animator autodestruct True damping 1.00 force 2.0 keys 5 alpha 1.00"), std::string::npos) << log;
    EXPECT_NE(log.find("four colors: NimboException: Array needs to contain exactly 5 Colors for colorAnimation.|"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("null colors: (null)"), std::string::npos) << log;
    EXPECT_NE(log.find("script damping 3.0"), std::string::npos) << log;
    EXPECT_NE(log.find("animated 10 color 0.00 1.00 0.00"), std::string::npos) << log;
    EXPECT_NE(log.find("flash gone at frame"), std::string::npos) << log;
    EXPECT_EQ(log.find("flash never went"), std::string::npos) << log;
}
// Windowed under SDL's dummy driver, the OpenGL device over EGL on llvmpipe: a one-shot burst of
// 50 particles (energy 10, at rest in an ellipsoid of radius 1 at the origin) coloured green by its
// animator and drawn by a legacy renderer with the unlit vertex-colour sprite material, seen by a
// camera at (0, 0, -10) looking down +Z (60 degrees, 320 x 240) over a blue clear colour. The
// script also drives the renderer's script calls and captures frame 5.
constexpr const char* kLegacyDrawScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}, {"class": "LegacyDrawProbe"}]},
    {"name": "Burst", "components": [
        {"class": "EllipsoidParticleEmitter", "m_OneShot": true, "minEmission": 50, "maxEmission": 50,
         "minEnergy": 10, "maxEnergy": 10, "minSize": 0.5, "maxSize": 0.5, "m_Ellipsoid": [1, 1, 1]},
        {"class": "ParticleAnimator", "colorAnimation[0]": [4278255360], "colorAnimation[1]": [4278255360]},
        {"class": "ParticleRenderer", "m_Materials": ["VertexColour"]}]}
]})";

constexpr const char* kLegacyDrawProbe = R"cs(using NimboEngine;

public class LegacyDrawProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        ++frames;
        if (frames == 1)
        {
            ParticleRenderer renderer = GameObject.Find("Burst").GetComponent<ParticleRenderer>();
            Debug.Log("renderer mode " + renderer.particleRenderMode + " max size " + renderer.maxParticleSize.ToString("F2") +
                      " length " + renderer.lengthScale.ToString("F1") + " tiles " + renderer.uvTiles.Length);
            renderer.uvAnimationXTile = 4;
            renderer.uvAnimationYTile = 2;
            Rect[] tiles = renderer.uvTiles;
            Debug.Log("sheet " + tiles.Length + " tile 4 " + tiles[4].x.ToString("F2") + " " + tiles[4].y.ToString("F2") + " " +
                      tiles[4].width.ToString("F2") + " " + tiles[4].height.ToString("F2"));
            try { renderer.uvTiles = null; }
            catch (System.NullReferenceException e) { Debug.Log("null tiles: " + e.Message); }
            renderer.uvAnimationCycles = -3;
            renderer.uvAnimationXTile = 0;
            renderer.uvAnimationYTile = 1;
            Debug.Log("reset " + renderer.uvAnimationXTile + " x " + renderer.uvAnimationYTile + " cycles " +
                      renderer.uvAnimationCycles.ToString("F1") + " tiles " + renderer.uvTiles.Length);
        }
        else if (frames == 5)
        {
            GameObject burst = GameObject.Find("Burst");
            Renderer renderer = burst.GetComponent<ParticleRenderer>();
            Debug.Log("burst " + burst.GetComponent<ParticleEmitter>().particleCount + " visible " + renderer.isVisible +
                      " material " + renderer.sharedMaterial.shader.name);
            Application.CaptureScreenshot("LegacyDraw.png");
        }
        else if (frames == 7)
            Application.Quit();
    }
}
)cs";

TEST(LegacyParticlesRun, AGreenBurstIsDrawnInsideItsProjectedEllipsoidOverTheClearColour)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json",
                  R"({"productName": "LegacyDraw", "screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/LegacyDrawProbe.cs", kLegacyDrawProbe);
    scratch.Write("Scenes/Main.json", kLegacyDrawScene);
    scratch.Write("Assets/VertexColour.mat.json", R"({"shader": "Sprites/Default", "properties": {"_Color": [1, 1, 1, 1]}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(120, false), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL"), std::string::npos) << log;
    EXPECT_NE(log.find("renderer mode 0 max size 0.25 length 2.0 tiles 0"), std::string::npos) << log;
    EXPECT_NE(log.find("sheet 8 tile 4 0.00 0.00 0.25 0.50"), std::string::npos) << log;
    EXPECT_NE(log.find("null tiles: (null)"), std::string::npos) << log;
    EXPECT_NE(log.find("reset 1 x 1 cycles 0.0 tiles 0"), std::string::npos) << log;
    EXPECT_NE(log.find("burst 50 visible True material Sprites/Default"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/LegacyDraw.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    // The nearest particle is 9 away; a point of the ellipsoid plus a quad's half diagonal
    // (0.25 * sqrt 2) lies within (1 + 0.354) / 9 of the axis, times 120 / tan 30 pixels per unit.
    const double pixelsPerUnit = 120.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    const double reach = (1.0 + 0.25 * std::sqrt(2.0)) / 9.0 * pixelsPerUnit + 1.5;
    int green = 0, stray = 0, wrong = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x)
        {
            const unsigned char* p = frame.At(x, y);
            const bool clear = p[0] <= 3 && p[1] <= 3 && p[2] >= 252;
            if (clear)
                continue;
            const bool isGreen = p[0] <= 3 && p[1] >= 252 && p[2] <= 3;
            const double dx = x + 0.5 - 160.0, dy = y + 0.5 - 120.0;
            if (std::sqrt(dx * dx + dy * dy) > reach)
                ++stray;
            else if (isGreen)
                ++green;
            else if (++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(wrong, 0);
    // 50 squares of about 11 pixels a side, overlapping: well over a thousand pixels.
    EXPECT_GT(green, 1000) << log;
}
} // namespace
