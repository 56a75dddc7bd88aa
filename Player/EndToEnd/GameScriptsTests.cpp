// The player executable on data folders our builder writes, each with a script a game maker would
// write: the class library's everyday services (number formatting, the clock, files), components
// added from a script that rely on their defaults and the built-in primitives, in batch mode; a
// renderer built from parts, a camera command buffer and the depth-normals texture, windowed under
// SDL's dummy video driver (the OpenGL device over EGL on Mesa).
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/DataFolderBuilder/PrimitiveMeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A persistent-data home of the test's own for the run, so a script's save files stay out of the
// user's; removed with the object.
struct ScratchDataHome
{
    std::string folder;
    ScratchDataHome()
    {
        std::string pattern = TemporaryPath("nimbo-game-data-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr)
            folder = pattern;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScratchDataHome()
    {
        unsetenv("XDG_DATA_HOME");
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

void DescribeSystemLibraryScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "SystemLibraryProbe");
    description.graphicsAPIs = {4}; // the null device only
}

// Floats print and parse, formats, the clock, GUIDs and files work from a script; the thrown
// exception's trace names the script's file and line, its symbols being beside the assembly.
TEST(GameScripts, AScriptFormatsFloatsReadsTheClockAndKeepsASaveFile)
{
    ScratchDataHome home;
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-system-library-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeSystemLibraryScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string text = "\n" + run.log;
    for (const char* line :
         {"x=1.5", "pi 3.14", "parsed 4.5", "year after 2000 True", "guid length 36", "read back score 42.5",
          "collections 2 3 1,2,3"})
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << run.log;
    EXPECT_EQ(text.find("System.Native"), std::string::npos) << run.log;
    EXPECT_NE(text.find("InvalidOperationException: the probe fails on purpose"), std::string::npos)
        << run.log;
    // The first Update's throw, at line 35 of the script.
    const std::string source = SYSTEM_LIBRARY_PROBE_SOURCE;
    const size_t frame = text.find("at SystemLibraryProbe.Update () [");
    ASSERT_NE(frame, std::string::npos) << run.log;
    const std::string frameLine = text.substr(frame, text.find('\n', frame) - frame);
    EXPECT_NE(frameLine.find(" in " + source + ":35"), std::string::npos) << frameLine;
    EXPECT_NE(text.find("(Filename: " + source + " Line: 35)"), std::string::npos) << run.log;
}

void DescribePrimitiveScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "PrimitiveProbe");
    description.graphicsAPIs = {4};
}

// Each ready-made shape gets its built-in mesh, of its size, and its renderer draws it there.
TEST(GameScripts, EveryReadyMadeShapeGetsItsBuiltInMesh)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-primitives-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribePrimitiveScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string text = "\n" + run.log;
    for (const char* line : {
             "primitive Sphere mesh Sphere vertices True size (1.00, 1.00, 1.00) drawn (1.00, 1.00, 1.00)",
             "primitive Capsule mesh Capsule vertices True size (1.00, 2.00, 1.00) drawn (1.00, 2.00, 1.00)",
             "primitive Cylinder mesh Cylinder vertices True size (1.00, 2.00, 1.00) drawn (1.00, 2.00, "
             "1.00)",
             "primitive Cube mesh Cube vertices True size (1.00, 1.00, 1.00) drawn (1.00, 1.00, 1.00)",
             "primitive Plane mesh Plane vertices True size (10.00, 0.00, 10.00) drawn (10.00, 0.00, 10.00)",
             "primitive Quad mesh Quad vertices True size (1.00, 1.00, 0.00) drawn (1.00, 1.00, 0.00)",
         })
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << run.log;
    EXPECT_EQ(text.find("could not be loaded"), std::string::npos) << run.log;
}

// Meshes the builder writes, as a game maker's scene has them: each fitted collider takes the
// size the mesh's bounds give (full x and y extents for the box, the larger half for the circle).
struct FittedMesh
{
    const char* name;
    float width, height;
};
const FittedMesh kFittedMeshes[] = {
    {"Quad", 1.0f, 1.0f},
    {"Cube", 1.0f, 1.0f},
    {"Grid", 1.0f, 1.0f},
    {"Sphere", 1.0f, 1.0f},
    {"Capsule", 1.0f, 2.0f},
    // Flat on y = 0: no height, which the box raises to the least size.
    {"Plane", 10.0f, 0.0f},
};

void DescribeColliderFitScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "ColliderFitProbe");
    description.graphicsAPIs = {4};
    const int32_t count = int32_t(sizeof(kFittedMeshes) / sizeof(kFittedMeshes[0]));
    description.rootCount = count;
    description.rootPositions.clear();
    BuilderMeshOptions grid;
    grid.shape = BuilderMeshShape::kGrid;
    grid.gridSize = 3;
    BuilderMeshOptions cube;
    cube.shape = BuilderMeshShape::kCube;
    // The caller keeps the assets until the folder is written: this process ends right after.
    description.assets = {MakeBuilderMesh("Quad"),
                          MakeBuilderMesh("Cube", cube),
                          MakeBuilderMesh("Grid", grid),
                          MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh::kSphere),
                          MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh::kCapsule),
                          MakeBuiltinPrimitiveMesh(BuiltinPrimitiveMesh::kPlane)};
    description.describedComponents.clear();
    for (int32_t root = 0; root < count; ++root)
        description.describedComponents.push_back({root, R"({"class": "ColliderFitProbe"})"});
    for (int32_t root = 0; root < count; ++root)
    {
        description.describedComponents.push_back(
            {root, Format(R"({"class": "MeshFilter", "m_Mesh": "%s"})", description.assets[size_t(root)]->GetName())});
        description.describedComponents.push_back({root, R"({"class": "MeshRenderer"})"});
    }
}

// Colliders a script adds to drawn objects fit the drawn mesh, whatever mesh it is.
TEST(GameScripts, CollidersAScriptAddsFitTheMeshTheObjectDraws)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-collider-fit-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeColliderFitScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    for (const FittedMesh& mesh : kFittedMeshes)
    {
        SCOPED_TRACE(mesh.name);
        const size_t at = run.log.find(std::string("fit ") + mesh.name + " ");
        ASSERT_NE(at, std::string::npos) << run.log;
        float width = 0, height = 0, boxX = 1, boxY = 1, radius = 0, circleX = 1, circleY = 1;
        char name[32] = {};
        ASSERT_EQ(std::sscanf(run.log.c_str() + at,
                              "fit %31s box (%f, %f) offset (%f, %f) circle %f offset (%f, %f)", name, &width,
                              &height, &boxX, &boxY, &radius, &circleX, &circleY),
                  8)
            << run.log.substr(at, 120);
        EXPECT_NEAR(width, mesh.width, 1e-4f);
        EXPECT_NEAR(height, std::max(mesh.height, 0.0001f), 1e-5f);
        EXPECT_NEAR(radius, std::max(mesh.width, mesh.height) * 0.5f, 1e-4f);
        for (const float offset : {boxX, boxY, circleX, circleY})
            EXPECT_NEAR(offset, 0.0f, 1e-4f);
    }
}

// As RunBatchPlayer, but windowed under SDL's dummy video driver: the OpenGL device over EGL,
// whose cameras render.
bool RunWindowedPlayer(BatchPlayerRun& run, std::string pattern, void (*describe)(DataFolderDescription&))
{
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    run.folder = pattern;
    const std::string player = run.folder + "/Probe";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    if (!WriteDataFolderInChildProcess(run.folder + "/Probe_Data", describe))
        return false;
    const std::string log = run.folder + "/player.log";
    // Fresh preferences, so the window is the folder's.
    run.exitCode = RunPlayerWithOwnPreferences(run.folder, player, {"-logfile", log}, 120);
    run.log = ReadWholeFile(log);
    run.output = ReadWholeFile(run.folder + "/stdout.txt");
    return true;
}

// "Root" the camera at z = -3 with the script, "Root 1" the template far to the side (a red cube),
// "Root 2" at the origin with nothing yet.
void DescribeAddedRendererScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "AddedRendererProbe");
    description.rootCount = 3;
    description.rootPositions = {Vector3f(0, 0, -3), Vector3f(100, 0, 0), Vector3f(0, 0, 0)};
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
    BuilderMeshOptions cube;
    cube.shape = BuilderMeshShape::kCube;
    description.assets = {MakeBuilderMesh("Cube", cube)};
    // Both faces drawn: the test looks at what is drawn, not at which way it is wound.
    description.shaders = {ShaderBuilder::BuildLightmapTestShader()};
    description.materials = {R"({"name": "Red", "shader": "Test/Lightmapped", "properties": {"_Color": [1, 0, 0, 1]}})"};
    description.describedComponents.push_back({1, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({1, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
}

// A MeshRenderer added after its MeshFilter takes the filter's mesh at once: its bounds are the
// mesh's where it stands, and the next frames draw it in the middle of the view.
TEST(GameScripts, ARendererAddedAfterItsMeshFilterDrawsTheFiltersMesh)
{
    BatchPlayerRun run;
    ASSERT_TRUE(
        RunWindowedPlayer(run, TemporaryPath("nimbo-added-renderer-XXXXXX"), &DescribeAddedRendererScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string data = run.folder + "/Probe_Data";
    EXPECT_NE(run.log.find("\nadded renderer bounds (0.00, 0.00, 0.00) (1.00, 1.00, 1.00)\n"),
              std::string::npos)
        << run.log;
    GameFrame image;
    std::string why;
    ASSERT_TRUE(ReadGameFrame(data + "/AddedRenderer.png", image, &why)) << why << run.log;
    ASSERT_FALSE(image.rgb.empty()) << "an 8-bit RGB capture";
    const unsigned char* centre = image.At(image.width / 2, image.height / 2);
    EXPECT_GE(centre[0], 250) << "red";
    EXPECT_LE(centre[1], 5);
    EXPECT_LE(centre[2], 5);
    // The corner keeps the camera's background.
    const unsigned char* corner = image.At(0, 0);
    EXPECT_NEAR(corner[0], 49, 2);
    EXPECT_NEAR(corner[1], 77, 2);
    EXPECT_NEAR(corner[2], 121, 2);
}

void DescribeCameraVelocityScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "CameraVelocityProbe");
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
}

// A moving camera's velocity, read by its script after each render, is the step it made since the
// last render per second of the frame: (0.03, 0.01, -0.02) each 0.02 s frame is (1.5, 0.5, -1).
TEST(GameScripts, AMovingCamerasVelocityIsItsStepPerSecond)
{
    BatchPlayerRun run;
    ASSERT_TRUE(
        RunWindowedPlayer(run, TemporaryPath("nimbo-camera-velocity-XXXXXX"), &DescribeCameraVelocityScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    std::istringstream lines(run.log);
    int renders = 0;
    for (std::string line; std::getline(lines, line);)
    {
        float v[3], step[3], frame = 0;
        if (std::sscanf(line.c_str(), "camera velocity (%f, %f, %f) step (%f, %f, %f) frame %f", &v[0], &v[1], &v[2],
                        &step[0], &step[1], &step[2], &frame) != 7)
            continue;
        ++renders;
        SCOPED_TRACE(line);
        ASSERT_NEAR(frame, 0.02f, 1e-4f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], step[i] / frame, 2e-3f) << i;
        EXPECT_NEAR(v[0], 1.5f, 2e-3f);
        EXPECT_NEAR(v[1], 0.5f, 2e-3f);
        EXPECT_NEAR(v[2], -1.0f, 2e-3f);
    }
    EXPECT_EQ(renders, 5) << run.log;
}

void DescribeCommandBufferScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "CommandBufferProbe");
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
}

// A camera's command buffer takes its temporary at every event it runs at, the image-effect one
// included, and gives it back at the end of each render: the pool does not grow over 90 frames.
TEST(GameScripts, ACameraCommandBuffersTemporaryIsTakenAtEachEventAndGivenBackEachFrame)
{
    BatchPlayerRun run;
    ASSERT_TRUE(
        RunWindowedPlayer(run, TemporaryPath("nimbo-command-buffer-XXXXXX"), &DescribeCommandBufferScene));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    int early = -1, late = -2;
    const size_t at10 = run.log.find("render textures at frame 10: ");
    const size_t at100 = run.log.find("render textures at frame 100: ");
    ASSERT_NE(at10, std::string::npos) << run.log;
    ASSERT_NE(at100, std::string::npos) << run.log;
    ASSERT_EQ(std::sscanf(run.log.c_str() + at10, "render textures at frame 10: %d", &early), 1);
    ASSERT_EQ(std::sscanf(run.log.c_str() + at100, "render textures at frame 100: %d", &late), 1);
    EXPECT_GT(early, 0) << "the buffer's temporary";
    EXPECT_EQ(late, early) << run.log;
    EXPECT_EQ(run.log.find("not found"), std::string::npos) << run.log;
    // What the pool lent goes back to it, not to a pool that has let it go at the quit.
    EXPECT_EQ(run.log.find("Attempting to release RenderTexture"), std::string::npos) << run.log;
}

// "Root" the camera at z = -3 with the script; "Root 1" at the origin a cube turned 45 degrees
// about y, whose material's shader is tagged opaque; the graphics settings' depth-normals slot
// holds the depth-normals shader.
void DescribeDepthNormalsScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GAME_SCRIPTS_ASSEMBLY_PATH, "DepthNormalsProbe");
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0, 0, -3), Vector3f(0, 0, 0)};
    description.rootRotations = {Quaternionf(0, 0, 0, 1), EulerToQuaternion(Vector3f(0, kPI / 4, 0))};
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
    BuilderMeshOptions cube;
    cube.shape = BuilderMeshShape::kCube;
    description.assets = {MakeBuilderMesh("Cube", cube)};
    ShaderBuilder::BuiltShader opaque = ShaderBuilder::BuildLightmapTestShader();
    ShaderBuilder::AddSubShaderTag(opaque, "RenderType", "Opaque");
    description.shaders = {opaque, ShaderBuilder::BuildDepthNormalsShader()};
    description.builtinShaderSlots[kBuiltinShaderDepthNormals].shader = 1;
    description.materials = {R"({"name": "Grey", "shader": "Test/Lightmapped", "properties": {"_Color": [0.5, 0.5, 0.5, 1]}})"};
    description.describedComponents.push_back({1, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({1, R"({"class": "MeshRenderer", "m_Materials": ["Grey"]})"});
}

// The same scene under a deferred shading camera: the cube's shader has no deferred pass, so the
// cube is one of the path's leftovers, drawn forward.
void DescribeDeferredDepthNormalsScene(DataFolderDescription& description)
{
    DescribeDepthNormalsScene(description);
    description.describedComponents[1].text = R"({"class": "Camera", "m_RenderingPath": 3})";
}

// A forward camera asked for depth-normals gets "_CameraDepthNormalsTexture": where the cube is
// drawn, the normal of the face seen there (turned 45 degrees from the view: x of the stereographic
// code off the middle); elsewhere the flat far normal it is cleared to.
// Under the deferred camera the leftovers drawn forward are added to the path's texture.
TEST(GameScripts, ACameraAskedForDepthNormalsGetsTheNormalsOfWhatItDrawsForwardOrDeferred)
{
    for (void (*describe)(DataFolderDescription&) :
         {&DescribeDepthNormalsScene, &DescribeDeferredDepthNormalsScene})
    {
        SCOPED_TRACE(describe == &DescribeDepthNormalsScene ? "forward" : "deferred");
        BatchPlayerRun run;
        ASSERT_TRUE(RunWindowedPlayer(run, TemporaryPath("nimbo-depth-normals-XXXXXX"), describe));
        EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
        const size_t at = run.log.find("depth normals ");
        ASSERT_NE(at, std::string::npos) << run.log;
        int centre[4] = {}, corner[4] = {};
        // The forward camera's own texture, or the deferred path's.
        const std::string name =
            describe == &DescribeDepthNormalsScene ? "Camera DepthNormalsTexture" : "Camera DepthNormals";
        ASSERT_EQ(run.log.compare(at, 14 + name.size() + 8, "depth normals " + name + " centre "), 0)
            << run.log.substr(at, 160);
        ASSERT_EQ(std::sscanf(run.log.c_str() + at + 14 + name.size(),
                              " centre %d %d %d %d corner %d %d %d %d", &centre[0], &centre[1], &centre[2],
                              &centre[3], &corner[0], &corner[1], &corner[2], &corner[3]),
                  8)
            << run.log.substr(at, 160);
        // The view-space normal of either visible face: x = +-sin 45, z = cos 45 towards the viewer,
        // coded as x / (z + 1) / 1.7777 * 0.5 + 0.5.
        const double code = 0.70710678 / (1.70710678) / 1.7777 * 0.5;
        EXPECT_NEAR(std::fabs(centre[0] / 255.0 - 0.5), code, 0.02) << run.log.substr(at, 160);
        EXPECT_NEAR(centre[1], 128, 2);
        // In front of the far plane: a depth below 1 in its first part.
        EXPECT_LT(centre[2], 255);
        const int far[4] = {128, 128, 255, 255};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(corner[i], far[i], 1) << i;
    }
}
} // namespace
