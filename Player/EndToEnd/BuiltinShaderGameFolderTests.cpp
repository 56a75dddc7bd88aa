// The built-in shader library in game folders written as text, as a game maker writes them: the
// builder's --game makes the data folder, the player executable runs it offscreen (the OpenGL
// device over EGL on llvmpipe), the scene's script captures a frame, and the test reads it back.
// Every expected pixel comes from the scene's parameters through the formulas the shaders state
// (FrameCaptureTestSupport.h).
//   The scenes: a "builtin:Plane" scaled to 40 x 40 at y = 0 facing up, "Standard" of albedo kAlbedo
//   (smoothness 0.5, metallic 0), under an orthographic camera kEyeHeight above the origin looking
//   straight down (image right is +x, image up is +z), cleared to black, flat ambient kAmbient.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Named, not anonymous: the test build joins this file with the other scene tests, whose scene
// constants share these names.
namespace BuiltinShaderGameFolderScenes
{
using namespace FrameCapture;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr double kEyeHeight = 10.0;
constexpr double kOrthographicSize = 10.0;
constexpr double kAlbedo = 0.5;
constexpr double kAmbient = 0.1;
constexpr double kSmoothness = 0.5;
const V3 kUp{0, 1, 0};
const V3 kEye{0, kEyeHeight, 0};

std::array<double, 3> Grey(double value)
{
    return {value, value, value};
}

// game.json: the window, and every quality level with shadows on (2: hard and soft) out to 40
// units, no anti-aliasing; with screenSpace every tier collects the main directional light's
// cascaded shadow in screen space.
std::string GameJson(bool screenSpace)
{
    std::string levels;
    for (int level = 0; level < 6; ++level)
        levels += std::string(level > 0 ? ", " : "") + R"({"antiAliasing": 0, "shadows": 2, "shadowResolution": 0, "shadowCascades": 1, "shadowDistance": 40})";
    const std::string cascades = screenSpace ? "true" : "false";
    return R"({"productName": "Shaders", "screenWidth": )" + std::to_string(kWindowWidth) + R"(, "screenHeight": )" +
           std::to_string(kWindowHeight) + R"(, "scenes": ["Main"], "settings": {"QualitySettings": {"m_QualitySettings": [)" +
           levels + R"(]}, "GraphicsSettings": {"m_TierSettings_Tier1": {"useCascadedShadowMaps": )" + cascades +
           R"(}, "m_TierSettings_Tier2": {"useCascadedShadowMaps": )" + cascades +
           R"(}, "m_TierSettings_Tier3": {"useCascadedShadowMaps": )" + cascades + "}}}}";
}

// The scene: flat ambient, the plane (with the capturing script), the camera and the extra objects
// (JSON object texts, comma-separated).
std::string SceneJson(const std::string& extraObjects)
{
    const std::string ambient = "[" + std::to_string(kAmbient) + ", " + std::to_string(kAmbient) + ", " +
                                std::to_string(kAmbient) + ", 1]";
    return R"({"renderSettings": {"m_AmbientMode": 3, "m_AmbientSkyColor": )" + ambient +
           R"(, "m_AmbientEquatorColor": )" + ambient + R"(, "m_AmbientGroundColor": )" + ambient +
           R"(, "m_Sun": null},
  "objects": [
    {"name": "Plane", "scale": [4, 1, 4], "components": [
        {"class": "MeshFilter", "m_Mesh": "builtin:Plane"},
        {"class": "MeshRenderer", "m_Materials": ["Plane"]},
        {"class": "LitSceneProbe", "screenshotPath": "Frame.png"}]},
    {"name": "Camera", "position": [0, )" +
           std::to_string(kEyeHeight) + R"(, 0], "rotation": [90, 0, 0], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": true,
         "orthographic size": )" +
           std::to_string(kOrthographicSize) + R"(, "near clip plane": 0.3, "far clip plane": 100, "m_RenderingPath": 1}]},
    )" + extraObjects + "]}";
}

std::string GreyMaterial(double grey)
{
    const std::string g = std::to_string(grey);
    return R"({"shader": "Standard", "properties": {"_Color": [)" + g + ", " + g + ", " + g + ", 1]}}";
}

// Writes the game folder (game.json, the scene, the plane's and the cube's materials, the script),
// builds it, runs the player and reads the captured frame; false (with failures added) otherwise.
bool RunGame(const std::string& game, const std::string& scene, CapturedFrame& frame)
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", game);
    scratch.Write("Scenes/Main.json", scene);
    scratch.Write("Assets/Plane.mat.json", GreyMaterial(kAlbedo));
    scratch.Write("Assets/Cube.mat.json", GreyMaterial(kAlbedo));
    scratch.Write("Scripts/LitSceneProbe.cs", ReadGameText(LIT_SCENE_PROBE_SOURCE));
    std::string messages;
    if (!scratch.Build(scratch.Game(), messages))
    {
        ADD_FAILURE() << messages;
        return false;
    }
    const int status = scratch.Run(60);
    const std::string log = ReadGameText(scratch.Log());
    if (status != 0)
    {
        ADD_FAILURE() << "exit " << status << "\n" << ReadGameText(scratch.Folder() + "/stdout.txt") << log;
        return false;
    }
    for (const std::string& line : ErrorLines(log))
        ADD_FAILURE() << "log line: " << line;
    std::string why;
    if (!ReadPng(scratch.Data() + "/Frame.png", frame, why))
    {
        ADD_FAILURE() << why << log;
        return false;
    }
    return true;
}

// The camera's pixel nearest the plane point (x, 0, z), and that pixel centre's plane point.
struct PlanePixel
{
    int x = 0, y = 0;
    V3 point;
};
PlanePixel PixelAt(const CapturedFrame& image, double x, double z)
{
    const double perPixel = 2.0 * kOrthographicSize / double(image.height);
    PlanePixel pixel;
    pixel.x = int(std::floor(image.width * 0.5 + x / perPixel));
    pixel.y = int(std::floor(image.height * 0.5 - z / perPixel));
    pixel.point = {(pixel.x + 0.5 - image.width * 0.5) * perPixel, 0.0,
                   (image.height * 0.5 - (pixel.y + 0.5)) * perPixel};
    return pixel;
}

// A unit "Standard" cube standing on the plane at the origin, casting.
const char* const kCube = R"({"name": "Cube", "position": [0, 0.5, 0], "components": [
        {"class": "MeshFilter", "m_Mesh": "builtin:Cube"},
        {"class": "MeshRenderer", "m_Materials": ["Cube"]}]})";

// A white directional light turned 40 degrees down toward +z, casting shadows of the type.
std::string Sun(int shadowType)
{
    return R"({"name": "Sun", "rotation": [40, 0, 0], "components": [
        {"class": "Light", "m_Type": 1, "m_Intensity": 1, "m_Shadows": {"m_Type": )" +
           std::to_string(shadowType) + R"(, "m_Strength": 1}}]})";
}

// The lit fraction of each pixel along the plane row z from x0 to x1: (pixel - ambient) / (the
// sun's term there), red channel.
std::vector<double> LitFractions(const CapturedFrame& image, double x0, double x1, double z)
{
    const V3 toSun = TurnAboutX({0, 0, 1}, 40.0) * -1.0;
    std::vector<double> fractions;
    const PlanePixel first = PixelAt(image, x0, z), last = PixelAt(image, x1, z);
    for (int x = first.x; x <= last.x; ++x)
    {
        const double perPixel = 2.0 * kOrthographicSize / double(image.height);
        const V3 p{(x + 0.5 - image.width * 0.5) * perPixel, 0.0, first.point.z};
        const double direct = StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - p), toSun)[0];
        fractions.push_back((image.At(x, first.y)[0] / 255.0 - kAlbedo * kAmbient) / direct);
    }
    return fractions;
}

// Soft shadows through the screen-space collector: the cube's shadow under a soft directional
// light (type 2) fades across the footprint's side edge (x = 0.5, shadow toward -x) where the hard
// light's shadow steps. The filter is symmetric about the edge, so the lit fractions along a row
// across it add up to those of the hard step (within a pixel and a half); the soft row climbs
// steadily from shadow to light over at least three times the hard row's partly lit pixels; and
// both read the ambient alone 0.4 units inside the footprint and the lit value 0.4 units outside.
TEST(BuiltinShaderGameFolder, ASoftDirectionalShadowFadesAcrossTheFootprintsEdgeAsTheHardOneSteps)
{
    constexpr double kEdge = 0.5, kHalfWidth = 0.6, kRowZ = 1.1;
    std::vector<double> rows[2];
    for (const int type : {1, 2})
    {
        SCOPED_TRACE(type == 1 ? "hard" : "soft");
        CapturedFrame frame;
        if (!RunGame(GameJson(true), SceneJson(std::string(kCube) + ", " + Sun(type)), frame))
            return;
        rows[type - 1] = LitFractions(frame, kEdge - kHalfWidth, kEdge + kHalfWidth, kRowZ);
        const PlanePixel inside = PixelAt(frame, kEdge - 0.4, kRowZ), outside = PixelAt(frame, kEdge + 0.4, kRowZ);
        const V3 toSun = TurnAboutX({0, 0, 1}, 40.0) * -1.0;
        ExpectPixel(frame, inside.x, inside.y, Grey(kAlbedo * kAmbient), 3.0, "inside the footprint");
        const double direct =
            StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - outside.point), toSun)[0];
        ExpectPixel(frame, outside.x, outside.y, Grey(kAlbedo * kAmbient + direct), 3.0, "beside the footprint");
    }
    const std::vector<double>& hard = rows[0];
    const std::vector<double>& soft = rows[1];
    ASSERT_EQ(hard.size(), soft.size());
    double hardSum = 0.0, softSum = 0.0;
    int hardPartial = 0, softPartial = 0;
    for (size_t i = 0; i < soft.size(); ++i)
    {
        hardSum += hard[i];
        softSum += soft[i];
        hardPartial += hard[i] > 0.1 && hard[i] < 0.9 ? 1 : 0;
        softPartial += soft[i] > 0.1 && soft[i] < 0.9 ? 1 : 0;
        if (i > 0)
        {
            EXPECT_GE(soft[i], soft[i - 1] - 0.03) << "the soft edge falls back at pixel " << i;
        }
    }
    EXPECT_NEAR(softSum, hardSum, 1.5);
    // The hard row's own fade is the map's bilinear comparison (one texel); the soft one spans
    // five texels more.
    EXPECT_GE(softPartial, 3 * std::max(hardPartial, 1));
}
} // namespace BuiltinShaderGameFolderScenes
