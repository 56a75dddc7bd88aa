// Mesh particles and a trail drawn by the player: a game folder written as a game maker writes it.
// "Cubes" draws each particle as the built-in cube (render mode 4); its script emits four red
// particles of size 1. "Comet" keeps a trail: one white particle moving along +x at 2 units per
// second. Every frame lasts 1 / 30 s and frame 30 is captured, offscreen with the OpenGL device
// (SDL's dummy driver, EGL on Mesa); the geometry jobs write the cubes and the ribbon on the
// workers. The cubes' front faces are red squares; the trail is white from the particle back to
// where it was emitted and the clear colour lies beyond both ends.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kMeshTrailScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}, {"class": "MeshTrailProbe"}]},
    {"name": "Cubes", "components": [
        {"class": "ParticleSystem", "playOnAwake": false,
         "InitialModule": {"startLifetime": {"scalar": 100}, "startSpeed": {"scalar": 0}, "startSize": {"scalar": 1},
                           "gravityModifier": {"scalar": 0}}},
        {"class": "ParticleSystemRenderer", "m_RenderMode": 4, "m_Mesh": "builtin:Cube", "m_Materials": ["Red"]}]},
    {"name": "Comet", "components": [
        {"class": "ParticleSystem", "playOnAwake": false,
         "InitialModule": {"startLifetime": {"scalar": 100}, "startSpeed": {"scalar": 0}, "startSize": {"scalar": 0.3},
                           "gravityModifier": {"scalar": 0}},
         "TrailModule": {"enabled": true, "lifetime": {"scalar": 1}, "minVertexDistance": 0.1}},
        {"class": "ParticleSystemRenderer", "m_Materials": ["White", "White"]}]}
]})";

constexpr const char* kMeshTrailProbe = R"cs(using NimboEngine;

public class MeshTrailProbe : MonoBehaviour
{
    int frames;
    ParticleSystem comet;
    ParticleSystem.Particle[] particles = new ParticleSystem.Particle[1];

    void Awake()
    {
        Time.captureFramerate = 30;
    }

    void Start()
    {
        ParticleSystem cubes = GameObject.Find("Cubes").GetComponent<ParticleSystem>();
        Vector3[] places = { new Vector3(-3, 2, 0), new Vector3(3, 2, 0), new Vector3(-3, -1, 0), new Vector3(3, -1, 0) };
        foreach (Vector3 place in places)
        {
            ParticleSystem.EmitParams cube = new ParticleSystem.EmitParams();
            cube.position = place;
            cube.velocity = Vector3.zero;
            cube.startSize = 1;
            cube.startLifetime = 100;
            cube.startColor = new Color32(255, 0, 0, 255);
            cubes.Emit(cube, 1);
        }
        comet = GameObject.Find("Comet").GetComponent<ParticleSystem>();
        ParticleSystem.EmitParams head = new ParticleSystem.EmitParams();
        head.position = new Vector3(-3, -3.5f, 0);
        head.velocity = new Vector3(2, 0, 0);
        head.startSize = 0.3f;
        head.startLifetime = 100;
        head.startColor = new Color32(255, 255, 255, 255);
        comet.Emit(head, 1);
        Debug.Log("cubes " + cubes.particleCount + " comet " + comet.particleCount);
    }

    void LateUpdate()
    {
        ++frames;
        if (frames == 30)
        {
            comet.GetParticles(particles);
            Debug.Log("comet x " + particles[0].position.x.ToString("F4"));
            Application.CaptureScreenshot("MeshTrail.png");
        }
        else if (frames == 32)
            Application.Quit();
    }
}
)cs";

bool IsRed(const unsigned char* p)
{
    return std::abs(int(p[0]) - 255) <= 3 && p[1] <= 3 && p[2] <= 3;
}
bool IsClear(const unsigned char* p)
{
    return p[0] <= 3 && p[1] <= 3 && p[2] >= 252;
}
bool IsWhite(const unsigned char* p)
{
    return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
}

TEST(ParticleMeshTrailRun, CubesCoverTheirProjectedSquaresAndTheTrailRunsBackToWhereItStarted)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json",
                  R"({"productName": "MeshTrail", "screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/MeshTrailProbe.cs", kMeshTrailProbe);
    scratch.Write("Scenes/Main.json", kMeshTrailScene);
    scratch.Write("Assets/Red.mat.json", R"({"shader": "Sprites/Default", "properties": {"_Color": [1, 1, 1, 1]}})");
    scratch.Write("Assets/White.mat.json", R"({"shader": "Sprites/Default", "properties": {"_Color": [1, 1, 1, 1]}})");
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(120, false), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL"), std::string::npos) << log;
    EXPECT_NE(log.find("cubes 4 comet 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    const size_t at = log.find("comet x ");
    ASSERT_NE(at, std::string::npos) << log;
    const double headX = std::strtod(log.c_str() + at + 8, nullptr);
    EXPECT_GT(headX, -1.5) << "about 1 s at 2 units per second from x = -3";

    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/MeshTrail.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    // Vertical field of view 60 degrees over 240 rows, looking down +z from z = -10.
    const double pixelsPerUnit = 120.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    const auto column = [&](double x, double depth) { return 160.0 + x / depth * pixelsPerUnit; };
    const auto row = [&](double y, double depth) { return 120.0 - y / depth * pixelsPerUnit; };

    // Each cube's front face (z = -0.5, depth 9.5) is a red square; its sides only add to it.
    const double cubes[4][2] = {{-3, 2}, {3, 2}, {-3, -1}, {3, -1}};
    int red = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x)
            red += IsRed(frame.At(x, y)) ? 1 : 0;
    const double face = pixelsPerUnit / 9.5;
    EXPECT_GE(double(red), 4.0 * face * face * 0.95) << log;
    for (const auto& c : cubes)
    {
        int inside = 0, redInside = 0;
        for (double y = row(c[1] + 0.5, 9.5) + 2; y <= row(c[1] - 0.5, 9.5) - 2; y += 1.0)
            for (double x = column(c[0] - 0.5, 9.5) + 2; x <= column(c[0] + 0.5, 9.5) - 2; x += 1.0)
            {
                ++inside;
                redInside += IsRed(frame.At(unsigned(x), unsigned(y))) ? 1 : 0;
            }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(redInside, inside) << "cube at " << c[0] << "," << c[1];
        // One unit beside the cube: the clear colour.
        EXPECT_TRUE(IsClear(frame.At(unsigned(column(c[0] - 1.2, 10.0)), unsigned(row(c[1], 10.0)))))
            << "cube at " << c[0] << "," << c[1];
    }

    // The trail: a white band on the comet's row from x = -3 to its head, the clear colour beyond.
    const unsigned trailRow = unsigned(row(-3.5, 10.0));
    for (double x = -2.9; x < headX - 0.3; x += 0.1)
        EXPECT_TRUE(IsWhite(frame.At(unsigned(column(x, 10.0)), trailRow))) << "trail at x " << x;
    EXPECT_TRUE(IsClear(frame.At(unsigned(column(-3.6, 10.0)), trailRow))) << "behind the first point";
    EXPECT_TRUE(IsClear(frame.At(unsigned(column(headX + 0.6, 10.0)), trailRow))) << "ahead of the head";
    EXPECT_TRUE(IsClear(frame.At(unsigned(column(-2.0, 10.0)), unsigned(row(-3.0, 10.0))))) << "above the band";
}
} // namespace
