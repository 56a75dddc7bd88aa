// A scene's ParticleSystem drawn by the player: a game folder written as a game maker writes it,
// whose script emits four red particles of size 1 at chosen places from a system that is not
// playing and captures frame 10. The player runs offscreen with the OpenGL device (SDL's dummy
// driver, EGL on Mesa); the renderer's geometry jobs write the billboards on the workers. Each
// particle's projected centre is red and the clear colour lies one particle size beside it.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// The system is listed before its renderer, as a game maker may write it: the renderer the system
// adds for itself when it is made is the listed one, so the object holds one renderer, with the
// listed material. The embers list them the other way round and emit nothing.
constexpr const char* kBillboardScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}, {"class": "BillboardProbe"}]},
    {"name": "Sparks", "components": [
        {"class": "ParticleSystem", "playOnAwake": false,
         "InitialModule": {"startLifetime": {"scalar": 100}, "startSpeed": {"scalar": 0}, "startSize": {"scalar": 1},
                           "gravityModifier": {"scalar": 0}}},
        {"class": "ParticleSystemRenderer", "m_Materials": ["ParticleColour"]}]},
    {"name": "Embers", "components": [
        {"class": "ParticleSystemRenderer", "m_Materials": ["ParticleColour"]},
        {"class": "ParticleSystem", "playOnAwake": false}]}
]})";

constexpr const char* kBillboardProbe = R"cs(using NimboEngine;

public class BillboardProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        ParticleSystem sparks = GameObject.Find("Sparks").GetComponent<ParticleSystem>();
        Vector3[] places = { new Vector3(-3, 2, 0), new Vector3(3, 2, 0), new Vector3(-3, -2, 0), new Vector3(3, -2, 5) };
        for (int i = 0; i < places.Length; ++i)
        {
            ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
            emitParams.position = places[i];
            emitParams.velocity = Vector3.zero;
            emitParams.startSize = 1;
            emitParams.startLifetime = 100;
            emitParams.startColor = new Color32(255, 0, 0, 255);
            sparks.Emit(emitParams, 1);
        }
        Renderer[] renderers = sparks.gameObject.GetComponents<Renderer>();
        Debug.Log("sparks " + sparks.particleCount + " renderers " + renderers.Length + " material " + renderers[0].sharedMaterial.name);
        Debug.Log("embers renderers " + GameObject.Find("Embers").GetComponents<Renderer>().Length);
    }

    void Update()
    {
        ++frames;
        if (frames == 10)
            Application.CaptureScreenshot("Billboards.png");
        else if (frames == 12)
            Application.Quit();
    }
}
)cs";

TEST(ParticleBillboardRun, EachEmittedParticleIsARedSquareAtItsProjectedCentreOverTheClearColour)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json",
                  R"({"productName": "Billboards", "screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/BillboardProbe.cs", kBillboardProbe);
    scratch.Write("Scenes/Main.json", kBillboardScene);
    scratch.Write("Assets/ParticleColour.mat.json",
                  R"({"shader": "Sprites/Default", "properties": {"_Color": [1, 1, 1, 1]}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(120, false), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL"), std::string::npos) << log;
    EXPECT_NE(log.find("sparks 4 renderers 1 material ParticleColour"), std::string::npos) << log;
    EXPECT_NE(log.find("embers renderers 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Billboards.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    // The camera's own projection: vertical field of view 60 degrees, 240 rows, looking down +z
    // from z = -10; rows counted from the top.
    const double pixelsPerUnit = 120.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    const double places[4][3] = {{-3, 2, 0}, {3, 2, 0}, {-3, -2, 0}, {3, -2, 5}};
    // Every pixel is red or the clear colour, and the red ones cover the four squares of side
    // 1 / depth × pixelsPerUnit.
    int red = 0, other = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x)
        {
            const unsigned char* p = frame.At(x, y);
            if (p[0] >= 252 && p[1] <= 3 && p[2] <= 3)
                ++red;
            else if (!(p[0] <= 3 && p[1] <= 3 && p[2] >= 252))
                ++other;
        }
    double area = 0.0;
    for (const auto& p : places)
        area += std::pow(pixelsPerUnit / (p[2] + 10.0), 2.0);
    EXPECT_NEAR(double(red), area, area * 0.15) << log;
    EXPECT_LE(other, 64) << "edge pixels only";
    for (const auto& p : places)
    {
        const double depth = p[2] + 10.0;
        const double cx = 160.0 + p[0] / depth * pixelsPerUnit;
        const double cy = 120.0 - p[1] / depth * pixelsPerUnit;
        const unsigned char* centre = frame.At(unsigned(cx), unsigned(cy));
        EXPECT_LE(std::abs(int(centre[0]) - 255), 3) << cx << "," << cy;
        EXPECT_LE(int(centre[1]), 3) << cx << "," << cy;
        EXPECT_LE(int(centre[2]), 3) << cx << "," << cy;
        // Half a particle size outside the quad: one whole size from the centre, left and right.
        const double reach = 1.0 / depth * pixelsPerUnit;
        for (double side : {-reach, reach})
        {
            const unsigned char* clear = frame.At(unsigned(cx + side), unsigned(cy));
            EXPECT_LE(int(clear[0]), 3) << cx + side << "," << cy;
            EXPECT_LE(int(clear[1]), 3) << cx + side << "," << cy;
            EXPECT_GE(int(clear[2]), 252) << cx + side << "," << cy;
        }
    }
}
} // namespace
