// The built-in shader library end to end: the player executable (offscreen, SDL's dummy driver,
// the OpenGL device over EGL on llvmpipe) runs a builder-written folder whose materials name
// built-in shaders, the scene's script captures a frame, and the test reads it back. Every
// expected pixel comes from the scene's parameters through the shading formulas the shaders
// state (FrameCaptureTestSupport.h).
//   The scene: a 40 x 40 plane (4 vertices) at y = 0 facing up, "Standard" with albedo kAlbedo (smoothness
//   0.5, metallic 0), under an orthographic camera kEyeHeight above the origin looking straight
//   down (image right is +x, image up is +z), cleared to black, flat ambient kSceneAmbient; the lights
//   each test adds.
#include "Player/EndToEnd/FrameCaptureTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderLibrary.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace FrameCapture;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// The frame-against-frame comparisons lay their grid over a 1024 x 768 frame, where none of its
// pixels falls on a shadow's edge (at 640 x 480 a column of them does, either way by a pixel).
constexpr int kGridWindowWidth = 1024;
constexpr int kGridWindowHeight = 768;
constexpr double kEyeHeight = 10.0;
constexpr double kOrthographicSize = 10.0;
constexpr double kScenePlaneSize = 40.0;
constexpr double kAlbedo = 0.5;
constexpr double kSceneAmbient = 0.1;
constexpr double kSmoothness = 0.5;
constexpr const char* kShotName = "Frame.png";

struct SceneLight
{
    int type = 2; // 0 spot, 1 directional, 2 point
    V3 position;
    double eulerX = 0.0; // degrees about X: 90 points the light down
    double range = 10.0;
    double spotAngle = 30.0;
    double intensity = 1.0;
    int renderMode = 0;
    int shadows = 0; // 1 hard
};

// What the next folder holds; set by a test before it writes the folder.
struct SceneParameters
{
    std::vector<SceneLight> lights;
    int pixelLightCount = 4;
    int quarterCookie = 0;
    std::string findNames;
    // A unit "Standard" cube standing on the plane at the origin, casting shadows.
    bool cube = false;
    // The plane's shader and the colour it sets "_Color" to.
    std::string planeShader = "Standard";
    double planeColor[3] = {kAlbedo, kAlbedo, kAlbedo};
    // Render settings fog: 0 off, else the mode (1 linear, 2 exponential, 3 exponential squared).
    int fogMode = 0;
    double fogColor[3] = {0.5, 0.6, 0.7};
    double fogDensity = 0.1;
    double fogStart = 0.0;
    double fogEnd = 20.0;
    // A sky scene instead of the plane: the camera at the origin, perspective with a vertical
    // field of kSkyFieldOfView, turned skyYaw degrees about Y, cleared by the named sky; the
    // six-sided sky's faces solid kSkyFaceColours in its face order.
    std::string sky;
    double skyYaw = 0.0;
    int sun = -1;
    // Above 0: the script's red sprite over the plane's centre, with this alpha.
    double spriteAlpha = 0.0;
    double planeSize = kScenePlaneSize;
    int renderingPath = 1; // 0 vertex lit, 1 forward, 3 deferred shading
    // A perspective camera (60 degrees) in the orthographic one's place: the deferred path takes
    // no orthographic camera.
    bool perspective = false;
    // Every tier collects the main directional light's shadow in screen space (the graphics
    // settings' collector the builder supplies), so the base pass reads it with "SHADOWS_SCREEN".
    bool screenSpaceShadows = false;
    // The lights draw their halos (the camera gets a halo layer); the first light has a lens
    // flare of one element of kFlareTexel x kFlareElementColour at its place (the camera gets a
    // flare layer).
    bool halos = false;
    bool flare = false;
    // Above 0: the plane's "_MainTex" is kStripes (point-filtered, repeating), which the script
    // tiles this many times across u and moves by textureOffset.
    double textureTiling = 0.0;
    double textureOffset = 0.0;
    // The plane's renderer on lightmap 0 (kLightmapTexels, point-filtered, clamped) at
    // kLightmapScaleOffset.
    bool lightmapped = false;
    // Above 0: the script sets the plane's "_Metallic" and a custom default reflection of this
    // grey.
    double planeMetallic = 0.0;
    double reflectionGrey = 0.0;
    int windowWidth = kWindowWidth;
    int windowHeight = kWindowHeight;
};
// Lower left, lower right, upper left, upper right.
const ColorRGBA32 kLightmapTexels[4] = {ColorRGBA32(255, 64, 32, 255), ColorRGBA32(32, 200, 64, 255),
                                        ColorRGBA32(64, 128, 255, 255), ColorRGBA32(128, 128, 128, 255)};
const Vector4f kLightmapScaleOffset(1.0f, 1.0f, 0.25f, 0.0f);
// Two texels across u: red, then green.
const ColorRGBA32 kStripes[2] = {ColorRGBA32(204, 0, 0, 255), ColorRGBA32(0, 153, 0, 255)};
const ColorRGBA32 kFlareTexel(102, 204, 51, 255);
constexpr double kFlareElementColour[3] = {0.5, 0.5, 1.0};
constexpr double kSkyFieldOfView = 120.0;
const ColorRGBA32 kSkyFaceColours[6] = {ColorRGBA32(255, 0, 0, 255),   ColorRGBA32(0, 255, 0, 255),
                                        ColorRGBA32(0, 0, 255, 255),   ColorRGBA32(255, 255, 0, 255),
                                        ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};
SceneParameters s_Scene;

Mesh* MakeUpwardPlane(double size)
{
    Mesh* plane = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    plane->SetName("Plane");
    const float half = float(size * 0.5);
    const Vector3f positions[4] = {{-half, 0.0f, -half}, {half, 0.0f, -half}, {half, 0.0f, half}, {-half, 0.0f, half}};
    const Vector3f normals[4] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    const uint32_t indices[6] = {0, 3, 2, 0, 2, 1};
    plane->SetVertices(positions, 4);
    plane->SetNormals(normals, 4);
    plane->SetUVs(0, uvs, 2, 4);
    plane->SetUVs(1, uvs, 2, 4);
    plane->SetSubMeshCount(1, true);
    plane->SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
    plane->RecalculateBounds();
    return plane;
}

Quaternionf AboutX(double degrees)
{
    return EulerToQuaternion(Vector3f(float(Radians(degrees)), 0.0f, 0.0f));
}

void DescribeScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "LitSceneProbe");
    description.defaultScreenWidth = s_Scene.windowWidth;
    description.defaultScreenHeight = s_Scene.windowHeight;
    description.defaultIsFullScreen = false;
    description.defaultIsNativeResolution = false;
    description.displayResolutionDialog = 0;
    description.antiAliasing = 0;

    // Roots: the plane (with the script), the camera, one per light, then the cube.
    description.rootName = "Plane";
    description.rootCount = int32_t(2 + s_Scene.lights.size() + (s_Scene.cube ? 1 : 0));
    description.shadowDistance = 40.0f;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0.0f, float(kEyeHeight), 0.0f)};
    description.rootRotations = {Quaternionf::identity(), AboutX(90.0)};
    for (const SceneLight& light : s_Scene.lights)
    {
        description.rootPositions.push_back(
            Vector3f(float(light.position.x), float(light.position.y), float(light.position.z)));
        description.rootRotations.push_back(AboutX(light.eulerX));
    }

    // The shader names hold no quote or backslash: they go into the text as they are.
    description.describedComponents[0].text = Format(
        R"({"class": "LitSceneProbe", "screenshotPath": "%s", "pixelLightCount": %d, "quarterCookie": %d,
                  "findNames": "%s", "spriteAlpha": %.9g, "textureTiling": %.9g, "textureOffset": %.9g,
                  "planeMetallic": %.9g, "reflectionGrey": %.9g})",
        kShotName, int(s_Scene.pixelLightCount), int(s_Scene.quarterCookie), s_Scene.findNames.c_str(),
        double(float(s_Scene.spriteAlpha)), double(float(s_Scene.textureTiling)),
        double(float(s_Scene.textureOffset)), double(float(s_Scene.planeMetallic)),
        double(float(s_Scene.reflectionGrey)));

    // An orthographic camera clearing to black; a sky scene's camera is a perspective one clearing
    // to the skybox at the origin.
    const bool sky = !s_Scene.sky.empty();
    if (sky)
    {
        description.rootPositions[1] = Vector3f(0, 0, 0);
        description.rootRotations[1] = EulerToQuaternion(Vector3f(0.0f, float(Radians(s_Scene.skyYaw)), 0.0f));
    }
    description.describedComponents.push_back(
        {1,
         Format(
             R"({"class": "Camera", "m_ClearFlags": %d, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": %s,
                      "orthographic size": %.9g, "near clip plane": 0.3, "far clip plane": 100,
                      "m_RenderingPath": %d%s})",
             sky ? 1 : 2, s_Scene.perspective || sky ? "false" : "true", double(kOrthographicSize),
             int(s_Scene.renderingPath),
             sky ? Format(R"(, "field of view": %.9g)", double(kSkyFieldOfView)).c_str() : "")});
    for (DataFolderDescription::Tier& tier : description.tiers)
        tier.useCascadedShadowMaps = s_Scene.screenSpaceShadows;

    for (size_t i = 0; i < s_Scene.lights.size(); ++i)
    {
        const SceneLight& described = s_Scene.lights[i];
        description.describedComponents.push_back(
            {int32_t(2 + i), Format(R"({"class": "Light", "m_Type": %d, "m_Range": %.9g, "m_SpotAngle": %.9g,
                                       "m_Intensity": %.9g, "m_RenderMode": %d, "m_Shadows": {"m_Type": %d, "m_Strength": 1},
                                       "m_DrawHalo": %s})",
                                    int(described.type), float(described.range), float(described.spotAngle),
                                    float(described.intensity), int(described.renderMode), int(described.shadows),
                                    s_Scene.halos ? "true" : "false")});
    }
    if (s_Scene.halos)
        description.describedComponents.push_back({1, R"({"class": "HaloLayer"})"});
    if (s_Scene.flare && !s_Scene.lights.empty())
    {
        // The flare's one image: a solid texture; the element at the light's place, not tinted by
        // the light, at full brightness from the first frame.
        Texture2D* texture = MakeBuilderTexture2D("FlareImage", 4, 4, kTexFormatRGBA32, false, false, 0);
        const std::vector<ColorRGBA32> texels(16, kFlareTexel);
        texture->SetAllPixels32(0, texels.data(), int(texels.size()));
        auto* flare = static_cast<Flare*>(
            Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        flare->Reset();
        flare->SetName("Flare");
        FlareElement element;
        element.m_Position = 0.0f;
        element.m_Size = 20.0f;
        element.m_Color = ColorRGBAf(float(kFlareElementColour[0]), float(kFlareElementColour[1]),
                                     float(kFlareElementColour[2]), 1.0f);
        element.m_UseLightColor = false;
        element.m_Rotate = element.m_Zoom = element.m_Fade = false;
        flare->m_Elements = {element};
        flare->m_FlareTexture = texture;
        flare->m_TextureLayout = 2;
        flare->m_UseFog = false;
        description.levelObjects.push_back(texture);
        description.levelObjects.push_back(flare);
        description.describedComponents.push_back({1, R"({"class": "FlareLayer"})"});
        description.describedComponents.push_back({2, R"({"class": "LensFlare", "m_Flare": "Flare", "m_FadeSpeed": 1e6})"});
    }

    // Flat ambient light; the sun, when there is one, is light s_Scene.sun's root ("Plane <2 + sun>").
    const double ambient = double(float(kSceneAmbient));
    description.renderSettings = Format(
        R"({"m_Fog": %s, "m_FogMode": %d, "m_FogColor": [%.9g, %.9g, %.9g, 1], "m_FogDensity": %.9g,
            "m_LinearFogStart": %.9g, "m_LinearFogEnd": %.9g, "m_AmbientMode": 3,
            "m_AmbientSkyColor": [%.9g, %.9g, %.9g, 1], "m_AmbientEquatorColor": [%.9g, %.9g, %.9g, 1],
            "m_AmbientGroundColor": [%.9g, %.9g, %.9g, 1]%s})",
        s_Scene.fogMode != 0 ? "true" : "false", int(s_Scene.fogMode), double(float(s_Scene.fogColor[0])),
        double(float(s_Scene.fogColor[1])), double(float(s_Scene.fogColor[2])),
        double(float(s_Scene.fogDensity)), double(float(s_Scene.fogStart)), double(float(s_Scene.fogEnd)),
        ambient, ambient, ambient, ambient, ambient, ambient, ambient, ambient, ambient,
        s_Scene.sun >= 0 ? Format(R"(, "m_Sun": "Plane %d")", 2 + int(s_Scene.sun)).c_str() : "");

    description.assets = {MakeUpwardPlane(s_Scene.planeSize)};
    const float albedo = float(kAlbedo);
    const double* color = s_Scene.planeColor;
    // The shader names hold no quote or backslash: they go into the text as they are.
    description.materials = {
        Format(R"({"name": "Plane", "shader": "%s", "properties": {"_Color": [%.9g, %.9g, %.9g, 1]%s}})",
               s_Scene.planeShader.c_str(), double(float(color[0])), double(float(color[1])), double(float(color[2])),
               s_Scene.textureTiling > 0.0 ? R"(, "_MainTex": "Stripes")" : ""),
        Format(R"({"name": "Cube", "shader": "Standard", "properties": {"_Color": [%.9g, %.9g, %.9g, 1]}})",
               double(albedo), double(albedo), double(albedo))};
    // The plane's renderer, unless the sky is all the scene draws; lightmapped, its members name its
    // lightmap and place.
    core::string planeRenderer;
    if (s_Scene.lightmapped)
    {
        Texture2D* lightmap = MakeBuilderTexture2D("Lightmap-0", 2, 2, kTexFormatRGBA32, false, true, 0);
        lightmap->SetAllPixels32(0, kLightmapTexels, 4);
        lightmap->GetSettings().m_FilterMode = 0;
        lightmap->GetSettings().m_WrapMode = 1;
        description.assets.push_back(lightmap);
        // Mode 0: non-directional.
        description.lightmapSettings = R"({"m_Lightmaps": [{"m_Lightmap": "Lightmap-0"}], "m_LightmapsMode": 0})";
        planeRenderer = Format(R"(, "m_LightmapIndex": 0, "m_LightmapTilingOffset": [%.9g, %.9g, %.9g, %.9g])",
                               double(kLightmapScaleOffset.x), double(kLightmapScaleOffset.y),
                               double(kLightmapScaleOffset.z), double(kLightmapScaleOffset.w));
    }
    if (s_Scene.textureTiling > 0.0)
    {
        Texture2D* stripes = MakeBuilderTexture2D("Stripes", 2, 1, kTexFormatRGBA32, false, true, 0);
        stripes->SetAllPixels32(0, kStripes, 2);
        stripes->SetFilterMode(0);
        description.assets.push_back(stripes);
    }
    if (s_Scene.sky.empty())
    {
        description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Plane"})"});
        description.describedComponents.push_back(
            {0, Format(R"({"class": "MeshRenderer", "m_Materials": ["Plane"]%s})", planeRenderer.c_str())});
    }
    else
    {
        core::string faces;
        // The settings' text closes with its brace: the sky material joins its members.
        description.renderSettings->insert(description.renderSettings->size() - 1, R"(, "m_SkyboxMaterial": "Sky")");
        for (int face = 0; face < 6 && s_Scene.sky == "Skybox/6 Sided"; ++face)
        {
            const core::string name = Format("Face %d", face);
            Texture2D* texture = MakeBuilderTexture2D(name.c_str(), 4, 4, kTexFormatRGBA32, false, true, 0);
            const std::vector<ColorRGBA32> pixels(16, kSkyFaceColours[face]);
            texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
            faces += Format(R"(%s"%s": "%s")", face == 0 ? "" : ", ", ShaderBuilder::kSixSidedSkyFaces[face], name.c_str());
            description.assets.push_back(texture);
        }
        description.materials.push_back(
            Format(R"({"name": "Sky", "shader": "%s", "properties": {%s}})", s_Scene.sky.c_str(), faces.c_str()));
    }
    if (s_Scene.cube)
    {
        const int32_t root = description.rootCount - 1;
        description.rootPositions.push_back(Vector3f(0.0f, 0.5f, 0.0f));
        description.rootRotations.push_back(Quaternionf::identity());
        BuilderMeshOptions options;
        options.shape = BuilderMeshShape::kCube;
        description.assets.push_back(MakeBuilderMesh("Cube", options));
        description.describedComponents.push_back({root, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
        description.describedComponents.push_back({root, R"({"class": "MeshRenderer", "m_Materials": ["Cube"]})"});
    }
}

struct SceneRun
{
    BatchPlayerRun run;
    CapturedFrame image;
};

// Writes the folder of s_Scene, runs the player offscreen on it and reads the captured frame.
void RunScene(SceneRun& scene)
{
    std::string pattern = TemporaryPath("nimbo-builtin-shaders-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scene.run.folder = pattern;
    const std::string player = scene.run.folder + "/Probe";
    std::filesystem::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(scene.run.folder + "/Probe_Data", &DescribeScene));
    const std::string log = scene.run.folder + "/player.log";
    // Fresh preferences, so the window is the folder's.
    scene.run.exitCode = RunPlayerWithOwnPreferences(scene.run.folder, player, {"-logfile", log}, 60);
    scene.run.log = ReadWholeFile(log);
    ASSERT_EQ(scene.run.exitCode, 0) << ReadWholeFile(scene.run.folder + "/stdout.txt")
                                     << ReadWholeFile(scene.run.folder + "/stderr.txt") << scene.run.log;
    for (const std::string& line : ErrorLines(scene.run.log))
        ADD_FAILURE() << "log line: " << line;
    std::string why;
    ASSERT_TRUE(ReadPng(scene.run.folder + "/Probe_Data/" + kShotName, scene.image, why)) << why << scene.run.log;
    ASSERT_FALSE(scene.image.rgb.empty());
    EXPECT_EQ(scene.image.width, unsigned(s_Scene.windowWidth));
    EXPECT_EQ(scene.image.height, unsigned(s_Scene.windowHeight));
}

// Over a grid of step pixels from step / 2: how many channel values of b lie more than tolerance
// from a's (each reported), and how many of b's pixels read at most 14 in red (the ambient-only
// plane: a shadow). Both frames must have one size.
struct FrameDifference
{
    int differing = 0;
    int darkInSecond = 0;
};
FrameDifference CompareFrames(const CapturedFrame& a, const CapturedFrame& b, unsigned step, int tolerance)
{
    FrameDifference out;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height)
        return out;
    for (unsigned y = step / 2; y < a.height; y += step)
        for (unsigned x = step / 2; x < a.width; x += step)
        {
            const std::array<int, 3> p = a.At(int(x), int(y)), q = b.At(int(x), int(y));
            out.darkInSecond += q[0] <= 14 ? 1 : 0;
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > tolerance)
                {
                    ++out.differing;
                    std::printf("pixel (%u, %u) channel %zu: %d against %d\n", x, y, c, p[c], q[c]);
                }
        }
    return out;
}

// Runs s_Scene as it is, then on the deferred shading path.
void RunForwardThenDeferred(SceneRun& forward, SceneRun& deferred)
{
    RunScene(forward);
    if (::testing::Test::HasFatalFailure())
        return;
    s_Scene.renderingPath = 3;
    RunScene(deferred);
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
    pixel.point = {(pixel.x + 0.5 - image.width * 0.5) * perPixel, 0.0, (image.height * 0.5 - (pixel.y + 0.5)) * perPixel};
    return pixel;
}

const V3 kUp{0, 1, 0};
const V3 kEye{0, kEyeHeight, 0};

std::array<double, 3> Grey(double value)
{
    return {value, value, value};
}

// A white local light's "Standard" term at plane point p: the direct light toward it times the
// attenuation curve at the squared distance over the squared range, times mask (the cookie).
double LocalLightTerm(const SceneLight& light, V3 p, double mask)
{
    const V3 toLight = light.position - p;
    const double d2 = Dot(toLight, toLight);
    const std::array<double, 3> direct =
        StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - p), Unit(toLight));
    return direct[0] * light.intensity * AttenuationCurve(d2 / (light.range * light.range)) * mask;
}

// The built-in soft cookie of a spot light pointing straight down, at plane point p: r is the
// tangent of the angle off the axis over the tangent of half the spot angle (1 at the cone's
// edge); alpha falls linearly from 1 at r = 0.75 to 0 at r = 1.
double SoftCookie(const SceneLight& spot, V3 p)
{
    const V3 d = p - spot.position;
    const double r = std::hypot(d.x, d.z) / -d.y / std::tan(Radians(spot.spotAngle * 0.5));
    return std::clamp((1.0 - r) / 0.25, 0.0, 1.0);
}

SceneLight PointLight(V3 position, double range, int renderMode = 0)
{
    SceneLight light;
    light.type = 2;
    light.position = position;
    light.range = range;
    light.renderMode = renderMode;
    return light;
}

SceneLight DownwardSun(double degrees)
{
    SceneLight sun;
    sun.type = 1;
    sun.eulerX = degrees;
    return sun;
}
// Toward the light: its forward (+z turned about X) reversed.
V3 TowardSun(const SceneLight& sun)
{
    return TurnAboutX({0, 0, 1}, sun.eulerX) * -1.0;
}

SceneLight DownwardSpot()
{
    SceneLight spot;
    spot.type = 0;
    spot.position = {0, 8, 0};
    spot.eulerX = 90.0;
    spot.range = 20.0;
    spot.spotAngle = 30.0;
    return spot;
}
} // namespace

// Check 1 and check 10: one point light of range 10 one unit above the origin; the pixel under it
// and those 2, 5 and 9 units away read ambient + its term, 11 units away ambient alone. The
// script's Shader.Find finds each library name, a legacy name through the renames, and answers
// null for an unknown name without logging an error.
TEST(BuiltinShaderScene, APointLightLightsTheStandardPlaneByItsRangeAndShaderFindFindsTheLibrary)
{
    const SceneLight light = PointLight({0, 1, 0}, 10.0);
    s_Scene = SceneParameters();
    s_Scene.lights = {light};
    const std::vector<std::string> library = {"Standard",
                                              "Legacy Shaders/Diffuse",
                                              "Legacy Shaders/Specular",
                                              "Legacy Shaders/Bumped Diffuse",
                                              "Legacy Shaders/Transparent/Diffuse",
                                              "Legacy Shaders/Transparent/Cutout/Diffuse",
                                              "Legacy Shaders/Self-Illumin/Diffuse",
                                              "Legacy Shaders/VertexLit",
                                              "Legacy Shaders/Bumped Specular",
                                              "Unlit/Color",
                                              "Unlit/Texture",
                                              "Diffuse"};
    for (const std::string& name : library)
        s_Scene.findNames += name + "|";
    s_Scene.findNames += "Nimbo/No Such Shader";
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    for (const std::string& name : library)
        EXPECT_NE(scene.run.log.find("Shader.Find '" + name + "': found"), std::string::npos) << name;
    EXPECT_NE(scene.run.log.find("Shader.Find 'Nimbo/No Such Shader': null"), std::string::npos) << scene.run.log;

    for (const double distance : {0.0, 2.0, 5.0, 9.0, 11.0})
    {
        const PlanePixel pixel = PixelAt(scene.image, distance, 0.0);
        const double expected = kAlbedo * kSceneAmbient + LocalLightTerm(light, pixel.point, 1.0);
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(expected), 3.0,
                    "point light, " + std::to_string(int(distance)) + " units");
    }
    const PlanePixel beyond = PixelAt(scene.image, 11.0, 0.0);
    ExpectPixel(scene.image, beyond.x, beyond.y, Grey(kAlbedo * kSceneAmbient), 1.0, "beyond the range");
}

// Check 2: a 30 degree spot light 8 units up pointing down: inside the cone, in the soft
// cookie's fall-off band and outside the cone; then the script's cookie, dark over positive u and
// v (+x and +z here), masks that quarter and lights the others in full.
TEST(BuiltinShaderScene, ASpotLightLightsItsConeThroughTheSoftCookieAndAScriptCookieMasksAQuarter)
{
    const SceneLight spot = DownwardSpot();
    const double tanHalf = std::tan(Radians(spot.spotAngle * 0.5));
    s_Scene = SceneParameters();
    s_Scene.lights = {spot};
    {
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const auto& [r, what] : {std::pair{0.2, "inside the cone"}, std::pair{0.875, "in the fall-off band"},
                                      std::pair{1.3, "outside the cone"}})
        {
            const PlanePixel pixel = PixelAt(scene.image, r * tanHalf * spot.position.y, 0.0);
            const double expected =
                kAlbedo * kSceneAmbient + LocalLightTerm(spot, pixel.point, SoftCookie(spot, pixel.point));
            ExpectPixel(scene.image, pixel.x, pixel.y, Grey(expected), 3.0, what);
        }
    }
    s_Scene.quarterCookie = 1;
    SceneRun masked;
    RunScene(masked);
    if (HasFatalFailure())
        return;
    const double offset = 0.5 * tanHalf * spot.position.y;
    for (const auto& [x, z, mask, what] :
         {std::tuple{offset, offset, 0.0, "masked quarter"}, std::tuple{-offset, -offset, 1.0, "open quarter"},
          std::tuple{offset, -offset, 1.0, "open quarter +x"}, std::tuple{-offset, offset, 1.0, "open quarter +z"}})
    {
        const PlanePixel pixel = PixelAt(masked.image, x, z);
        const double expected = kAlbedo * kSceneAmbient + LocalLightTerm(spot, pixel.point, mask);
        ExpectPixel(masked.image, pixel.x, pixel.y, Grey(expected), 3.0, what);
    }
}

// The main directional light's cookie in the base pass: the script's quarter cookie on a light
// pointing straight down at the origin maps plane point (x, z) to (x / 10 + 0.5, z / 10 + 0.5)
// (the default cookie size 10), so the quarter x > 0, z > 0 gets the ambient alone.
TEST(BuiltinShaderScene, TheMainDirectionalLightsCookieMasksTheBasePass)
{
    const SceneLight sun = DownwardSun(90.0);
    s_Scene = SceneParameters();
    s_Scene.lights = {sun};
    s_Scene.quarterCookie = 1;
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    for (const auto& [x, z, mask, what] :
         {std::tuple{3.0, 3.0, 0.0, "masked quarter"}, std::tuple{-3.0, -3.0, 1.0, "open quarter"},
          std::tuple{3.0, -3.0, 1.0, "open quarter +x"}, std::tuple{-3.0, 3.0, 1.0, "open quarter +z"}})
    {
        const PlanePixel pixel = PixelAt(scene.image, x, z);
        const double direct =
            StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - pixel.point), TowardSun(sun))[0];
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(kAlbedo * kSceneAmbient + mask * direct), 3.0, what);
    }
}

// Check 3: with the pixel light limit at 2, two important point lights draw additive passes and a
// not-important one is a vertex light of the base pass: the sum is ambient + both pixel terms +
// albedo x its N.L / (1 + 25 d^2 / r^2).
TEST(BuiltinShaderScene, TwoPixelLightsAndAVertexLightAddUp)
{
    const SceneLight left = PointLight({-4, 1, 0}, 8.0, 1);
    const SceneLight right = PointLight({4, 1, 0}, 8.0, 1);
    const SceneLight vertex = PointLight({0, 1, 3}, 8.0, 2);
    s_Scene = SceneParameters();
    s_Scene.lights = {left, right, vertex};
    s_Scene.pixelLightCount = 2;
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    for (const auto& [x, z] : {std::pair{-4.0, 0.0}, std::pair{4.0, 0.0}, std::pair{0.0, 3.0}, std::pair{0.0, 0.0},
                               std::pair{2.0, 1.5}, std::pair{-6.0, -2.0}})
    {
        const PlanePixel pixel = PixelAt(scene.image, x, z);
        const V3 toVertexLight = vertex.position - pixel.point;
        const double d2 = Dot(toVertexLight, toVertexLight);
        const double vertexTerm =
            kAlbedo * std::max(0.0, Dot(kUp, Unit(toVertexLight))) / (1.0 + d2 * 25.0 / (vertex.range * vertex.range));
        const double expected = kAlbedo * kSceneAmbient + LocalLightTerm(left, pixel.point, 1.0) +
                                LocalLightTerm(right, pixel.point, 1.0) + vertexTerm;
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(expected), 4.0,
                    "three lights at (" + std::to_string(x) + ", " + std::to_string(z) + ")");
    }
}

namespace
{
// A plane point, whether the cube's shadow covers it there, and what it is.
struct ShadowProbe
{
    double x, z, shadow;
    const char* what;
};

// Check 4's scene under a hard directional light turned 40 degrees down toward +z: footprint
// pixels the cube does not hide read the ambient alone, lit plane pixels the light's term.
void ExpectTheDirectionalShadow()
{
    SceneLight sun = DownwardSun(40.0);
    sun.shadows = 1;
    s_Scene.lights = {sun};
    s_Scene.cube = true;
    SceneRun scene;
    RunScene(scene);
    if (::testing::Test::HasFatalFailure())
        return;
    const V3 toLight = TowardSun(sun);
    for (const ShadowProbe& probe : {ShadowProbe{0.0, 1.1, 0.0, "directional footprint"},
                                     ShadowProbe{0.3, 1.4, 0.0, "directional footprint"},
                                     ShadowProbe{0.0, -2.0, 1.0, "lit before the cube"},
                                     ShadowProbe{2.5, 1.2, 1.0, "lit beside the shadow"}})
    {
        const PlanePixel pixel = PixelAt(scene.image, probe.x, probe.z);
        const double direct =
            StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - pixel.point), toLight)[0];
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(kAlbedo * kSceneAmbient + probe.shadow * direct), 3.0, probe.what);
    }
}

// A local light 3 units straight above the cube (whose top, 1 up, throws a square 1.5 wide each
// side from the origin): footprint and lit pixels beside the cube read ambient + shadow x the
// light's term (through the soft cookie for a spot light).
void ExpectTheLocalShadow(const SceneLight& light)
{
    s_Scene.lights = {light};
    s_Scene.cube = true;
    SceneRun scene;
    RunScene(scene);
    if (::testing::Test::HasFatalFailure())
        return;
    for (const ShadowProbe& probe :
         {ShadowProbe{0.62, 0.0, 0.0, "footprint"}, ShadowProbe{0.0, -0.65, 0.0, "footprint"},
          ShadowProbe{-0.7, 0.0, 0.0, "footprint"}, ShadowProbe{1.2, 0.0, 1.0, "lit"},
          ShadowProbe{0.0, -1.1, 1.0, "lit"}})
    {
        const PlanePixel pixel = PixelAt(scene.image, probe.x, probe.z);
        const double mask = light.type == 0 ? SoftCookie(light, pixel.point) : 1.0;
        const double expected = kAlbedo * kSceneAmbient + probe.shadow * LocalLightTerm(light, pixel.point, mask);
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(expected), 3.0,
                    std::string(light.type == 0 ? "spot " : "point ") + probe.what);
    }
}
} // namespace

// Check 4: a "Standard" cube on the plane casts a hard shadow under a directional light and under
// a spot light straight above it.
TEST(BuiltinShaderScene, AStandardCubeShadowsThePlaneUnderHardDirectionalAndSpotLights)
{
    s_Scene = SceneParameters();
    ExpectTheDirectionalShadow();
    if (HasFatalFailure())
        return;
    SceneLight spot = DownwardSpot();
    spot.position = {0, 3, 0};
    spot.spotAngle = 60.0;
    spot.shadows = 1;
    ExpectTheLocalShadow(spot);
}

// The directional shadow collected in screen space: the graphics settings' collector writes the
// cascaded map's result per pixel and the base pass reads it ("SHADOWS_SCREEN"), with the values
// the map gives the pass directly; under a perspective camera (whose depth the collector
// linearises differently) the frame is the map-sampling frame within 3 over a grid, shadow included.
TEST(BuiltinShaderScene, TheScreenSpaceCollectedDirectionalShadowDarkensTheSameFootprint)
{
    s_Scene = SceneParameters();
    s_Scene.windowWidth = kGridWindowWidth;
    s_Scene.windowHeight = kGridWindowHeight;
    s_Scene.screenSpaceShadows = true;
    ExpectTheDirectionalShadow();
    if (HasFatalFailure())
        return;
    SceneRun frames[2];
    for (const bool screenSpace : {false, true})
    {
        s_Scene.perspective = true;
        s_Scene.screenSpaceShadows = screenSpace;
        RunScene(frames[screenSpace ? 1 : 0]);
        if (HasFatalFailure())
            return;
    }
    const FrameDifference difference = CompareFrames(frames[0].image, frames[1].image, 16, 3);
    EXPECT_EQ(difference.differing, 0);
    EXPECT_GT(difference.darkInSecond, 0) << "the perspective frame shows no shadow";
}

// "_MainTex_ST": the script tiles the plane's two-texel texture 3 times across u and moves it by
// 0.1, so the plane point at x shows texel floor(2 frac(3 u + 0.1)), u = (x + 20) / 40, in
// "Unlit/Texture" as it is and in "Standard" lit by a directional light.
TEST(BuiltinShaderScene, TheMainTexturesScaleAndOffsetTileTheAlbedo)
{
    const SceneLight sun = DownwardSun(60.0);
    for (const char* shader : {"Unlit/Texture", "Standard"})
    {
        SCOPED_TRACE(shader);
        s_Scene = SceneParameters();
        s_Scene.planeShader = shader;
        s_Scene.planeColor[0] = s_Scene.planeColor[1] = s_Scene.planeColor[2] = 1.0;
        s_Scene.textureTiling = 3.0;
        s_Scene.textureOffset = 0.1;
        const bool lit = std::string(shader) == "Standard";
        if (lit)
            s_Scene.lights = {sun};
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const double x : {-10.0, -6.0, 0.0, 3.0})
        {
            const PlanePixel pixel = PixelAt(scene.image, x, 0.0);
            const double u = s_Scene.textureTiling * (pixel.point.x + kScenePlaneSize * 0.5) / kScenePlaneSize + s_Scene.textureOffset;
            const double f = u - std::floor(u);
            ASSERT_GT(std::min({f, std::fabs(f - 0.5), 1.0 - f}), 0.02) << "the probe lies on a texel edge";
            const ColorRGBA32& texel = kStripes[f < 0.5 ? 0 : 1];
            const std::array<double, 3> albedo = {texel.r / 255.0, texel.g / 255.0, texel.b / 255.0};
            std::array<double, 3> expected = albedo;
            if (lit)
            {
                const std::array<double, 3> direct =
                    StandardDielectricDirect(albedo, kSmoothness, kUp, Unit(kEye - pixel.point), TowardSun(sun));
                for (size_t c = 0; c < 3; ++c)
                    expected[c] = albedo[c] * kSceneAmbient + direct[c];
            }
            ExpectPixel(scene.image, pixel.x, pixel.y, expected, 3.0, std::string(shader) + " at " + std::to_string(x));
        }
    }
}

// Lightmaps: the plane's renderer on a 2 x 2 lightmap at scale 1 and offset (0.25, 0) takes its
// indirect light from the texel its second texture coordinates fall on (u + 0.25, v; u = (x + 20)
// / 40), in the SH's place: "Standard" under a realtime directional light (drawn as an additive
// pass on a lightmapped object) reads albedo x texel + the direct light, "Legacy Shaders/Diffuse"
// albedo x (texel + N.L).
TEST(BuiltinShaderScene, ALightmappedPlaneTakesItsIndirectLightFromTheLightmap)
{
    const SceneLight sun = DownwardSun(60.0);
    for (const char* shader : {"Standard", "Legacy Shaders/Diffuse"})
    {
        SCOPED_TRACE(shader);
        s_Scene = SceneParameters();
        s_Scene.planeShader = shader;
        s_Scene.lights = {sun};
        s_Scene.lightmapped = true;
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const auto& [x, z] : {std::pair{-12.0, -5.0}, std::pair{-5.0, -5.0}, std::pair{-12.0, 5.0},
                                   std::pair{5.0, 5.0}})
        {
            const PlanePixel pixel = PixelAt(scene.image, x, z);
            const double u = (pixel.point.x + kScenePlaneSize * 0.5) / kScenePlaneSize * kLightmapScaleOffset.x + kLightmapScaleOffset.z;
            const double v = (pixel.point.z + kScenePlaneSize * 0.5) / kScenePlaneSize * kLightmapScaleOffset.y + kLightmapScaleOffset.w;
            const ColorRGBA32& texel = kLightmapTexels[(v < 0.5 ? 0 : 2) + (u < 0.5 ? 0 : 1)];
            const double baked[3] = {texel.r / 255.0, texel.g / 255.0, texel.b / 255.0};
            const double direct =
                std::string(shader) == "Standard"
                    ? StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - pixel.point), TowardSun(sun))[0]
                    : kAlbedo * Dot(kUp, TowardSun(sun));
            std::array<double, 3> expected{};
            for (size_t c = 0; c < 3; ++c)
                expected[c] = kAlbedo * baked[c] + direct;
            ExpectPixel(scene.image, pixel.x, pixel.y, expected, 3.0, std::string(shader) + " lightmapped");
        }
    }
}

// Reflection-probe specular: with a grey custom default reflection, a "Standard" plane under a
// directional light adds reflection x StandardEnvironment(f0, smoothness, N.V) to its direct and
// ambient light, dielectric (f0 0.04) and metallic (f0 the albedo, no diffuse).
TEST(BuiltinShaderScene, StandardReflectsTheDefaultReflectionByItsFresnel)
{
    const SceneLight sun = DownwardSun(60.0);
    const double grey = 0.8;
    for (const double metallic : {0.0, 1.0})
    {
        SCOPED_TRACE(metallic);
        s_Scene = SceneParameters();
        s_Scene.lights = {sun};
        s_Scene.reflectionGrey = grey;
        s_Scene.planeMetallic = metallic;
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        const double diffuse = kAlbedo * (1.0 - metallic);
        const double f0 = 0.04 + (kAlbedo - 0.04) * metallic;
        for (const auto& [x, z] : {std::pair{0.0, 0.0}, std::pair{-8.0, 6.0}, std::pair{12.0, -9.0}})
        {
            const PlanePixel pixel = PixelAt(scene.image, x, z);
            const V3 v = Unit(kEye - pixel.point);
            const double direct = StandardDirect(Grey(diffuse), Grey(f0), kSmoothness, kUp, v, TowardSun(sun))[0];
            const double reflected = grey * StandardEnvironment(Grey(f0), kSmoothness, Dot(kUp, v))[0];
            ExpectPixel(scene.image, pixel.x, pixel.y, Grey(diffuse * kSceneAmbient + direct + reflected), 3.0,
                        "reflection, metallic " + std::to_string(metallic));
        }
    }
}

// The hidden glare shaders: a point light's halo adds its colour (the light's colour x intensity
// x the render settings' halo strength 0.5 in gamma space) x the halo falloff 1 - (d / size)^2
// around the light, the size the range x 0.5; a lens flare element adds its texture x its colour
// where it lies, over the light.
TEST(BuiltinShaderScene, AHaloAndALensFlareAddTheirLightOverTheLitPlane)
{
    SceneLight point = PointLight({0, 2, 0}, 4.0);
    point.intensity = 0.5;
    s_Scene = SceneParameters();
    s_Scene.lights = {point};
    s_Scene.halos = true;
    const double size = point.range * 0.5;
    const double haloColour = std::round(255.0 * point.intensity * 0.735356983) / 255.0;
    const auto plane = [&](V3 p) { return kAlbedo * kSceneAmbient + LocalLightTerm(point, p, 1.0); };
    {
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const double d : {0.0, 0.8, 1.6, 2.4})
        {
            const PlanePixel pixel = PixelAt(scene.image, d, 0.0);
            const double falloff = std::max(0.0, 1.0 - (d / size) * (d / size));
            ExpectPixel(scene.image, pixel.x, pixel.y, Grey(plane(pixel.point) + haloColour * falloff), 3.0,
                        "halo at " + std::to_string(d));
        }
    }
    s_Scene.halos = false;
    s_Scene.flare = true;
    SceneRun flared;
    RunScene(flared);
    if (HasFatalFailure())
        return;
    const PlanePixel under = PixelAt(flared.image, 0.0, 0.0);
    std::array<double, 3> expected{};
    const uint8_t texel[3] = {kFlareTexel.r, kFlareTexel.g, kFlareTexel.b};
    for (int c = 0; c < 3; ++c)
        expected[size_t(c)] = plane(under.point) + texel[c] / 255.0 * kFlareElementColour[c];
    ExpectPixel(flared.image, under.x, under.y, expected, 3.0, "flare over the light");
    const PlanePixel beside = PixelAt(flared.image, 8.0, 0.0);
    ExpectPixel(flared.image, beside.x, beside.y, Grey(plane(beside.point)), 2.0, "beside the flare");
}

// A point light's shadow: its cube map of distances, read by the additive pass ("SHADOWS_CUBE").
TEST(BuiltinShaderScene, APointLightsCubeShadowDarkensTheFootprintAroundTheCube)
{
    s_Scene = SceneParameters();
    SceneLight point = PointLight({0, 3, 0}, 20.0);
    point.shadows = 1;
    ExpectTheLocalShadow(point);
}

// Check 7, first half: "Legacy Shaders/Diffuse" under a directional light and a point light is
// Lambert, albedo x (ambient + N.L + the point light's N.L x attenuation); "Unlit/Color" draws
// its colour as it is.
TEST(BuiltinShaderScene, LegacyDiffuseIsLambertAndUnlitColorIsItsColour)
{
    const SceneLight sun = DownwardSun(50.0);
    const SceneLight point = PointLight({3, 1, 0}, 6.0);
    s_Scene = SceneParameters();
    s_Scene.lights = {sun, point};
    s_Scene.planeShader = "Legacy Shaders/Diffuse";
    {
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const auto& [x, z] : {std::pair{-5.0, 0.0}, std::pair{3.0, 0.0}, std::pair{4.0, 2.0}})
        {
            const PlanePixel pixel = PixelAt(scene.image, x, z);
            const V3 toPoint = point.position - pixel.point;
            const double d2 = Dot(toPoint, toPoint);
            const double light = kSceneAmbient + std::max(0.0, Dot(kUp, TowardSun(sun))) +
                                 std::max(0.0, Dot(kUp, Unit(toPoint))) * AttenuationCurve(d2 / (point.range * point.range));
            ExpectPixel(scene.image, pixel.x, pixel.y, Grey(kAlbedo * light), 3.0, "legacy diffuse");
        }
    }
    s_Scene.planeShader = "Unlit/Color";
    s_Scene.planeColor[0] = 0.2;
    s_Scene.planeColor[1] = 0.4;
    s_Scene.planeColor[2] = 0.6;
    SceneRun unlit;
    RunScene(unlit);
    if (HasFatalFailure())
        return;
    for (const auto& [x, z] : {std::pair{-5.0, 0.0}, std::pair{3.0, 0.0}})
    {
        const PlanePixel pixel = PixelAt(unlit.image, x, z);
        ExpectPixel(unlit.image, pixel.x, pixel.y, {0.2, 0.4, 0.6}, 2.0, "unlit colour");
    }
}

// Check 5: each fog mode of the render settings blends the plane (10 units from the camera) toward
// the fog colour by its factor: linear (end - z) / (end - start), exponential e^(-density z),
// exponential squared e^(-(density z)^2).
TEST(BuiltinShaderScene, EachFogModeBlendsTowardTheFogColourByItsFactor)
{
    const SceneLight sun = DownwardSun(50.0);
    const double z = kEyeHeight;
    for (const auto& [mode, factor] : {std::pair{1, (20.0 - z) / (20.0 - 0.0)}, std::pair{2, std::exp(-0.1 * z)},
                                       std::pair{3, std::exp(-(0.1 * z) * (0.1 * z))}})
    {
        SCOPED_TRACE(mode);
        s_Scene = SceneParameters();
        s_Scene.lights = {sun};
        s_Scene.fogMode = mode;
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        const PlanePixel pixel = PixelAt(scene.image, -6.0, 3.0);
        const double direct =
            StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - pixel.point), TowardSun(sun))[0];
        const double lit = kAlbedo * kSceneAmbient + direct;
        std::array<double, 3> expected{};
        for (int c = 0; c < 3; ++c)
            expected[size_t(c)] = s_Scene.fogColor[c] + (lit - s_Scene.fogColor[c]) * factor;
        ExpectPixel(scene.image, pixel.x, pixel.y, expected, 3.0, "fog mode " + std::to_string(mode));
    }
}

namespace
{
// The image pixel a camera of the sky scene (at the origin, yaw 0) sees direction d through.
std::pair<int, int> SkyPixel(const CapturedFrame& image, V3 d)
{
    const double t = std::tan(Radians(kSkyFieldOfView * 0.5));
    const double aspect = double(image.width) / double(image.height);
    const double nx = d.x / d.z / (t * aspect), ny = d.y / d.z / t;
    return {int((nx + 1.0) * 0.5 * image.width), int((1.0 - ny) * 0.5 * image.height)};
}
} // namespace

// Check 8: a six-sided sky of six solid colours fills the cleared background with each face's
// colour in its direction (+Z, +X, -X, +Y, -Y looking along +Z; -Z turned half round); the
// procedural sky shows its horizon and zenith colours and the sun's disc where the sun is.
TEST(BuiltinShaderScene, TheSkiesFillTheBackgroundEachFaceInItsDirection)
{
    s_Scene = SceneParameters();
    s_Scene.sky = "Skybox/6 Sided";
    const auto faceColour = [](int face)
    {
        const ColorRGBA32& c = kSkyFaceColours[face];
        return std::array<double, 3>{c.r / 255.0, c.g / 255.0, c.b / 255.0};
    };
    {
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        // Face order +Z, -Z, +X, -X, +Y, -Y.
        for (const auto& [face, direction] : {std::pair{0, V3{0, 0, 1}}, std::pair{2, V3{2.2, 0, 1}},
                                              std::pair{3, V3{-2.2, 0, 1}}, std::pair{4, V3{0, 1.6, 1}},
                                              std::pair{5, V3{0, -1.6, 1}}})
        {
            const auto [x, y] = SkyPixel(scene.image, direction);
            ExpectPixel(scene.image, x, y, faceColour(face), 2.0, "sky face " + std::to_string(face));
        }
    }
    s_Scene.skyYaw = 180.0;
    {
        SceneRun behind;
        RunScene(behind);
        if (HasFatalFailure())
            return;
        ExpectPixel(behind.image, int(behind.image.width / 2), int(behind.image.height / 2), faceColour(1), 2.0,
                    "sky face 1");
    }

    // The sun 20 degrees above the horizon straight ahead (its light turned 160 degrees about X).
    SceneLight sun = DownwardSun(160.0);
    s_Scene = SceneParameters();
    s_Scene.sky = "Skybox/Procedural";
    s_Scene.lights = {sun};
    s_Scene.sun = 0;
    SceneRun procedural;
    RunScene(procedural);
    if (HasFatalFailure())
        return;
    const double exposure = 1.3, tint = 0.5;
    const double horizon = (tint + 1.0) * 0.5;
    const V3 up = Unit({0, 1.2, 1});
    const double upColour = (horizon + (tint - horizon) * std::sqrt(up.y)) * exposure;
    const auto [ux, uy] = SkyPixel(procedural.image, up);
    ExpectPixel(procedural.image, ux, uy, Grey(upColour), 3.0, "procedural sky above");
    const auto [gx, gy] = SkyPixel(procedural.image, Unit({0, -1.2, 1}));
    ExpectPixel(procedural.image, gx, gy, {0.369 * exposure, 0.349 * exposure, 0.341 * exposure}, 3.0,
                "procedural ground");
    const auto [sx, sy] = SkyPixel(procedural.image, TowardSun(sun));
    ExpectPixel(procedural.image, sx, sy, Grey(1.0), 2.0, "the sun's disc");
}

// Check 9: a sprite added by the script takes the sprite renderers' default material and blends
// its colour (red, alpha a) over the unlit plane as src x a + dst x (1 - a).
TEST(BuiltinShaderScene, ADefaultMaterialSpriteBlendsItsVertexColourOverTheBackground)
{
    s_Scene = SceneParameters();
    s_Scene.spriteAlpha = 0.5;
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    const double a = s_Scene.spriteAlpha, background = kAlbedo * kSceneAmbient;
    for (const auto& [x, z] : {std::pair{0.0, 0.0}, std::pair{1.5, -1.5}})
    {
        const PlanePixel pixel = PixelAt(scene.image, x, z);
        ExpectPixel(scene.image, pixel.x, pixel.y, {1.0 * a + background * (1.0 - a), background * (1.0 - a),
                                                    background * (1.0 - a)},
                    2.0, "sprite over the plane");
    }
    const PlanePixel outside = PixelAt(scene.image, 3.0, 0.0);
    ExpectPixel(scene.image, outside.x, outside.y, Grey(background), 1.0, "plane beside the sprite");
}

// Check 7, second half: on the vertex-lit path "Legacy Shaders/VertexLit" lights each vertex of a
// 10 x 10 plane by a point light (albedo x (twice the legacy ambient, half the sky colour, + N.L /
// (1 + 25 d^2 / r^2))) and interpolates: the pixels at the corners read their vertex's value, the
// centre (on the shared diagonal) the mean of the diagonal's two corners.
TEST(BuiltinShaderScene, VertexLitOnTheVertexLitPathInterpolatesPerVertexLight)
{
    const SceneLight point = PointLight({4, 1, 4}, 12.0);
    s_Scene = SceneParameters();
    s_Scene.lights = {point};
    s_Scene.planeShader = "Legacy Shaders/VertexLit";
    s_Scene.planeSize = 10.0;
    s_Scene.renderingPath = 0;
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    const auto vertexValue = [&](V3 v)
    {
        const V3 toLight = point.position - v;
        const double d2 = Dot(toLight, toLight);
        const double range2 = point.range * point.range;
        const double lit = d2 > range2 ? 0.0 : std::max(0.0, Dot(kUp, Unit(toLight))) / (1.0 + 25.0 * d2 / range2);
        return kAlbedo * (2.0 * 0.5 * kSceneAmbient + lit);
    };
    const double half = 5.0;
    const double perPixel = 2.0 * kOrthographicSize / double(scene.image.height);
    for (const auto& [sx, sz] : {std::pair{-1.0, -1.0}, std::pair{1.0, -1.0}, std::pair{1.0, 1.0}, std::pair{-1.0, 1.0}})
    {
        // The pixel just inside the corner.
        const PlanePixel pixel = PixelAt(scene.image, sx * (half - perPixel), sz * (half - perPixel));
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(vertexValue({sx * half, 0, sz * half})), 3.0, "vertex pixel");
    }
    const PlanePixel centre = PixelAt(scene.image, 0.0, 0.0);
    ExpectPixel(scene.image, centre.x, centre.y,
                Grey(0.5 * (vertexValue({-half, 0, -half}) + vertexValue({half, 0, half}))), 3.0,
                "centre, interpolated along the diagonal");
}

namespace
{
// The perspective camera's (60 degrees, at kEye looking straight down) pixel nearest the plane
// point (x, 0, z), and that pixel centre's plane point.
PlanePixel PerspectivePixelAt(const CapturedFrame& image, double x, double z)
{
    const double t = std::tan(Radians(30.0)) * kEyeHeight;
    const double aspect = double(image.width) / double(image.height);
    PlanePixel pixel;
    pixel.x = int(std::floor((x / (t * aspect) + 1.0) * 0.5 * image.width));
    pixel.y = int(std::floor((1.0 - z / t) * 0.5 * image.height));
    pixel.point = {((pixel.x + 0.5) / image.width * 2.0 - 1.0) * t * aspect, 0.0,
                   (1.0 - (pixel.y + 0.5) / image.height * 2.0) * t};
    return pixel;
}
} // namespace

// The legacy deferred path: the opaque library shaders' "PrepassBase" and "PrepassFinal" passes
// give the gathered diffuse light (the pre-pass lighting's colour x N.L x attenuation, no
// specular) plus the ambient, times the diffuse colour, for "Standard" and "Legacy
// Shaders/Diffuse" alike, under a directional and a point light.
TEST(BuiltinShaderScene, TheLegacyDeferredPathLightsTheLibraryByTheGatheredDiffuseLight)
{
    const SceneLight sun = DownwardSun(55.0);
    const SceneLight point = PointLight({2, 1, -1}, 6.0);
    for (const char* shader : {"Standard", "Legacy Shaders/Diffuse"})
    {
        SCOPED_TRACE(shader);
        s_Scene = SceneParameters();
        s_Scene.planeShader = shader;
        s_Scene.lights = {sun, point};
        s_Scene.perspective = true;
        s_Scene.renderingPath = 2;
        SceneRun scene;
        RunScene(scene);
        if (HasFatalFailure())
            return;
        for (const auto& [x, z] : {std::pair{2.0, -1.0}, std::pair{3.0, 0.5}, std::pair{-3.0, 2.0}})
        {
            const PlanePixel pixel = PerspectivePixelAt(scene.image, x, z);
            const V3 toPoint = point.position - pixel.point;
            const double light = kSceneAmbient + Dot(kUp, TowardSun(sun)) +
                                 std::max(0.0, Dot(kUp, Unit(toPoint))) *
                                     AttenuationCurve(Dot(toPoint, toPoint) / (point.range * point.range));
            ExpectPixel(scene.image, pixel.x, pixel.y, Grey(kAlbedo * light), 3.0, std::string(shader) + " pre-pass");
        }
    }
}

// Fog on the deferred shading path: each light pass scales its light by the fog factor and the
// G-buffer's ambient blends toward the fog colour, so a fogged "Standard" scene reads what the
// forward path reads, within 4 over a grid, for linear and exponential squared fog.
TEST(BuiltinShaderScene, TheDeferredPathFogsAsTheForwardPathDoes)
{
    for (const int mode : {1, 3})
    {
        SCOPED_TRACE(mode);
        s_Scene = SceneParameters();
        s_Scene.windowWidth = kGridWindowWidth;
        s_Scene.windowHeight = kGridWindowHeight;
        s_Scene.lights = {DownwardSun(50.0), PointLight({3, 1, -1}, 8.0)};
        s_Scene.perspective = true;
        s_Scene.fogMode = mode;
        SceneRun forward, deferred;
        RunForwardThenDeferred(forward, deferred);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(CompareFrames(forward.image, deferred.image, 48, 4).differing, 0);
        // The fog shows: the centre is the fog blend of the lit plane, not the plane alone.
        const PlanePixel centre = PerspectivePixelAt(forward.image, -4.0, 3.0);
        const double factor = mode == 1 ? (20.0 - kEyeHeight) / 20.0 : std::exp(-(0.1 * kEyeHeight) * (0.1 * kEyeHeight));
        const double lit = kAlbedo * kSceneAmbient +
                           StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - centre.point),
                                                    TowardSun(DownwardSun(50.0)))[0] +
                           LocalLightTerm(PointLight({3, 1, -1}, 8.0), centre.point, 1.0);
        std::array<double, 3> expected{};
        for (size_t c = 0; c < 3; ++c)
            expected[c] = s_Scene.fogColor[c] + (lit - s_Scene.fogColor[c]) * factor;
        ExpectPixel(deferred.image, centre.x, centre.y, expected, 4.0, "deferred fog");
    }
}

// Shadows on the deferred shading path: the light pass reads a directional light's screen-space
// collection, a spot light's map and a point light's cube, so the cube's shadow on the plane is
// where the forward frame has it, within 4 over a grid, for each light type.
TEST(BuiltinShaderScene, TheDeferredPathShadowsAsTheForwardPathDoes)
{
    SceneLight sun = DownwardSun(40.0);
    SceneLight spot = DownwardSpot();
    spot.position = {0, 3, 0};
    spot.spotAngle = 60.0;
    SceneLight point = PointLight({0, 3, 0}, 20.0);
    for (SceneLight light : {sun, spot, point})
    {
        SCOPED_TRACE(light.type);
        light.shadows = 1;
        s_Scene = SceneParameters();
        s_Scene.windowWidth = kGridWindowWidth;
        s_Scene.windowHeight = kGridWindowHeight;
        s_Scene.lights = {light};
        s_Scene.cube = true;
        s_Scene.perspective = true;
        SceneRun forward, deferred;
        RunForwardThenDeferred(forward, deferred);
        if (HasFatalFailure())
            return;
        const FrameDifference difference = CompareFrames(forward.image, deferred.image, 8, 4);
        // A few pixels along the shadow's edge may fall either way.
        EXPECT_LE(difference.differing, 12);
        EXPECT_GT(difference.darkInSecond, 0) << "the deferred frame shows no shadow";
    }
}

// Shadows on the legacy deferred path: the pre-pass light reads the directional light's
// screen-space collection, so a "Legacy Shaders/Diffuse" plane under the "Standard" cube reads the
// ambient alone in the footprint and albedo x (ambient + N.L) beside it.
TEST(BuiltinShaderScene, TheLegacyDeferredPathShadowsThePlane)
{
    SceneLight sun = DownwardSun(40.0);
    sun.shadows = 1;
    s_Scene = SceneParameters();
    s_Scene.lights = {sun};
    s_Scene.cube = true;
    s_Scene.planeShader = "Legacy Shaders/Diffuse";
    s_Scene.perspective = true;
    s_Scene.renderingPath = 2;
    SceneRun scene;
    RunScene(scene);
    if (HasFatalFailure())
        return;
    for (const auto& [x, z, shadow, what] :
         {std::tuple{0.0, 1.1, 0.0, "pre-pass footprint"}, std::tuple{0.3, 1.4, 0.0, "pre-pass footprint"},
          std::tuple{0.0, -2.0, 1.0, "pre-pass lit"}, std::tuple{2.5, 1.2, 1.0, "pre-pass lit"}})
    {
        const PlanePixel pixel = PerspectivePixelAt(scene.image, x, z);
        ExpectPixel(scene.image, pixel.x, pixel.y, Grey(kAlbedo * (kSceneAmbient + shadow * Dot(kUp, TowardSun(sun)))), 3.0,
                    what);
    }
}

// Check 6: the same "Standard" scene (a directional light turned 50 degrees down, a point light and
// a spot light) on the deferred shading path reads what the forward path reads, within 4 per
// channel, over a grid of the frame.
TEST(BuiltinShaderScene, TheDeferredPathDrawsStandardAsTheForwardPathDoes)
{
    SceneLight spot = DownwardSpot();
    spot.position = {-4, 6, 2};
    s_Scene = SceneParameters();
    s_Scene.windowWidth = kGridWindowWidth;
    s_Scene.windowHeight = kGridWindowHeight;
    s_Scene.lights = {DownwardSun(50.0), PointLight({3, 1, -1}, 8.0), spot};
    s_Scene.perspective = true;
    SceneRun forward, deferred;
    RunForwardThenDeferred(forward, deferred);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CompareFrames(forward.image, deferred.image, 48, 4).differing, 0);
    // The frames are lit, not both empty.
    const PlanePixel under = PixelAt(forward.image, 0.0, 0.0);
    EXPECT_GT(forward.image.At(under.x, under.y)[0], 40);
}
