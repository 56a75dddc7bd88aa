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
#include <tuple>
#include <vector>

// Named, not anonymous: the test build joins this file with the other scene tests, whose scene
// constants share these names.
namespace BuiltinShaderGameFolderScenes
{
using namespace FrameCapture;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr double kEyeHeight = 10.0;
// The camera's orthographic size, 10 unless a scene zooms in.
constexpr double kDefaultOrthographicSize = 10.0;
double s_OrthographicSize = kDefaultOrthographicSize;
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

// What a scene changes from the plain one.
struct SceneOptions
{
    // More components of the plane (JSON texts, each after a comma) and render settings fields.
    std::string planeComponents;
    std::string renderSettings;
    // A perspective camera (60 degrees) in the orthographic one's place, on a rendering path (1
    // forward, 3 deferred shading).
    bool perspective = false;
    int renderingPath = 1;
};

// The scene: flat ambient, the plane (with the capturing script), the camera and the extra objects
// (JSON object texts, comma-separated).
std::string SceneJson(const std::string& extraObjects, const SceneOptions& options = {})
{
    const std::string ambient = "[" + std::to_string(kAmbient) + ", " + std::to_string(kAmbient) + ", " +
                                std::to_string(kAmbient) + ", 1]";
    const std::string projection =
        options.perspective ? R"("orthographic": false, "field of view": 60)"
                            : R"("orthographic": true, "orthographic size": )" + std::to_string(s_OrthographicSize);
    return R"({"renderSettings": {"m_AmbientMode": 3, "m_AmbientSkyColor": )" + ambient +
           R"(, "m_AmbientEquatorColor": )" + ambient + R"(, "m_AmbientGroundColor": )" + ambient +
           R"(, "m_Sun": null)" + options.renderSettings + R"(},
  "objects": [
    {"name": "Plane", "scale": [4, 1, 4], "components": [
        {"class": "MeshFilter", "m_Mesh": "builtin:Plane"},
        {"class": "MeshRenderer", "m_Materials": ["Plane"]},
        {"class": "LitSceneProbe", "screenshotPath": "Frame.png"})" +
           options.planeComponents + R"(]},
    {"name": "Camera", "position": [0, )" +
           std::to_string(kEyeHeight) + R"(, 0], "rotation": [90, 0, 0], "components": [
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], )" +
           projection + R"(, "near clip plane": 0.3, "far clip plane": 100, "m_RenderingPath": )" +
           std::to_string(options.renderingPath) + "}]}" + (extraObjects.empty() ? "" : ",\n    " + extraObjects) +
           "]}";
}

std::string GreyMaterial(double grey, const char* shader = "Standard")
{
    const std::string g = std::to_string(grey);
    return R"({"shader": ")" + std::string(shader) + R"(", "properties": {"_Color": [)" + g + ", " + g + ", " + g +
           ", 1]}}";
}

// "Standard" in white, fully metallic: no diffuse light, the probes' reflection x its Fresnel.
const char* const kWhiteMetal = R"({"shader": "Standard", "properties": {"_Color": [1, 1, 1, 1], "_Metallic": 1}})";

// Writes the game folder (game.json, the scene, the plane's and the cube's material, grey
// "Standard" unless given, the scripts), builds it, runs the player and reads the captured frame;
// false (with failures added) otherwise.
bool RunGame(const std::string& game, const std::string& scene, CapturedFrame& frame,
             const std::string& material = GreyMaterial(kAlbedo))
{
    GameScratch scratch;
    EXPECT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", game);
    scratch.Write("Scenes/Main.json", scene);
    scratch.Write("Assets/Plane.mat.json", material);
    scratch.Write("Assets/Cube.mat.json", material);
    scratch.Write("Scripts/LitSceneProbe.cs", ReadGameText(LIT_SCENE_PROBE_SOURCE));
    scratch.Write("Scripts/ProbeCubemaps.cs", ReadGameText(PROBE_CUBEMAPS_SOURCE));
    scratch.Write("Scripts/DirectionalLightmapper.cs", ReadGameText(DIRECTIONAL_LIGHTMAPPER_SOURCE));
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
    const double perPixel = 2.0 * s_OrthographicSize / double(image.height);
    PlanePixel pixel;
    pixel.x = int(std::floor(image.width * 0.5 + x / perPixel));
    pixel.y = int(std::floor(image.height * 0.5 - z / perPixel));
    pixel.point = {(pixel.x + 0.5 - image.width * 0.5) * perPixel, 0.0,
                   (image.height * 0.5 - (pixel.y + 0.5)) * perPixel};
    return pixel;
}

// Over a grid of step pixels from (step / 2, firstRow): how many channel values of b lie more
// than tolerance from a's (the first ten reported as failures).
int DifferingValues(const CapturedFrame& a, const CapturedFrame& b, unsigned firstRow, int tolerance, const char* what,
                    unsigned step = 16)
{
    int differing = 0;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height)
        return -1;
    for (unsigned y = firstRow; y < a.height; y += step)
        for (unsigned x = step / 2; x < a.width; x += step)
        {
            const std::array<int, 3> p = a.At(int(x), int(y)), q = b.At(int(x), int(y));
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > tolerance && ++differing <= 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << p[c] << ", " << what
                                  << " " << q[c];
        }
    return differing;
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
double SunTerm(V3 p)
{
    const V3 toSun = TurnAboutX({0, 0, 1}, 40.0) * -1.0;
    return StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - p), toSun)[0];
}

// A white spot light of 120 degrees and range 20 three units above the origin pointing straight
// down, casting shadows of the type: the cube's top (1 up) throws a square 0.75 wide each side.
constexpr double kSpotHeight = 3.0, kSpotAngle = 120.0, kSpotRange = 20.0;
std::string Spot(int shadowType)
{
    return R"({"name": "Spot", "position": [0, )" + std::to_string(kSpotHeight) +
           R"(, 0], "rotation": [90, 0, 0], "components": [
        {"class": "Light", "m_Type": 0, "m_Range": )" +
           std::to_string(kSpotRange) + R"(, "m_SpotAngle": )" + std::to_string(kSpotAngle) +
           R"(, "m_Intensity": 1, "m_Shadows": {"m_Type": )" + std::to_string(shadowType) + R"(, "m_Strength": 1}}]})";
}
// Its "Standard" term at plane point p: the direct light toward it times the attenuation curve at
// the squared distance over the squared range, times the built-in soft cookie (alpha falling from
// 1 at a quarter of the cone's tangent inside its edge to 0 at the edge).
double SpotTerm(V3 p)
{
    const V3 light{0, kSpotHeight, 0};
    const V3 toLight = light - p;
    const double d2 = Dot(toLight, toLight);
    const double r = std::hypot(p.x, p.z) / kSpotHeight / std::tan(Radians(kSpotAngle * 0.5));
    const double cookie = std::clamp((1.0 - r) / 0.25, 0.0, 1.0);
    return StandardDielectricDirect(Grey(kAlbedo), kSmoothness, kUp, Unit(kEye - p), Unit(toLight))[0] *
           AttenuationCurve(d2 / (kSpotRange * kSpotRange)) * cookie;
}

// The lit fraction of each pixel along the plane row z from x0 to x1: (pixel - ambient) / (the
// light's term there), red channel.
std::vector<double> LitFractions(const CapturedFrame& image, double x0, double x1, double z, double (*term)(V3))
{
    std::vector<double> fractions;
    const PlanePixel first = PixelAt(image, x0, z), last = PixelAt(image, x1, z);
    const double perPixel = 2.0 * s_OrthographicSize / double(image.height);
    for (int x = first.x; x <= last.x; ++x)
    {
        const V3 p{(x + 0.5 - image.width * 0.5) * perPixel, 0.0, first.point.z};
        fractions.push_back((image.At(x, first.y)[0] / 255.0 - kAlbedo * kAmbient) / term(p));
    }
    return fractions;
}

// A shadow edge of the cube's footprint along a row: the plane row z, the edge's x (shadow toward
// -x), and the light's scene and term.
struct ShadowEdge
{
    const char* what;
    bool screenSpace;
    double edge, rowZ;
    double orthographicSize;
    std::string (*light)(int shadowType);
    double (*term)(V3);
};

// Runs the cube under the edge's light with hard (type 1) then soft (type 2) shadows. Both read the
// ambient alone 0.4 units inside the footprint and ambient + the light's term 0.4 units outside.
// The filter is symmetric about the hard edge, so the lit fractions along a row 1.2 units across it
// add up to those of the hard step (within a pixel and a half); the soft row climbs steadily from
// shadow to light over at least three times the hard row's partly lit pixels (the hard row's own
// fade is the map's bilinear comparison, one texel; the soft one spans five texels more).
void ExpectASoftEdgeWhereTheHardOneSteps(const ShadowEdge& edge)
{
    SCOPED_TRACE(edge.what);
    constexpr double kHalfWidth = 0.6;
    // The zoom is this scene's: the suite's later tests, in the same process, see the default.
    struct Unzoom
    {
        ~Unzoom() { s_OrthographicSize = kDefaultOrthographicSize; }
    } unzoom;
    s_OrthographicSize = edge.orthographicSize;
    std::vector<double> rows[2];
    for (const int type : {1, 2})
    {
        SCOPED_TRACE(type == 1 ? "hard" : "soft");
        CapturedFrame frame;
        if (!RunGame(GameJson(edge.screenSpace), SceneJson(std::string(kCube) + ", " + edge.light(type)), frame))
            return;
        rows[type - 1] = LitFractions(frame, edge.edge - kHalfWidth, edge.edge + kHalfWidth, edge.rowZ, edge.term);
        const PlanePixel inside = PixelAt(frame, edge.edge - 0.4, edge.rowZ);
        const PlanePixel outside = PixelAt(frame, edge.edge + 0.4, edge.rowZ);
        ExpectPixel(frame, inside.x, inside.y, Grey(kAlbedo * kAmbient), 3.0, "inside the footprint");
        ExpectPixel(frame, outside.x, outside.y, Grey(kAlbedo * kAmbient + edge.term(outside.point)), 3.0,
                    "beside the footprint");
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
    EXPECT_GE(softPartial, 3 * std::max(hardPartial, 1));
}

// Soft shadows: the main directional light's, collected in screen space (the collector's filtered
// pass) and read from its map in the base pass ("SHADOWS_SOFT"), across the footprint's side edge
// x = 0.5; a spot light's in its additive pass, across the square's edge x = 0.75 beside the cube
// (z = 0.62), the camera zoomed to a size of 2.5 since the spot's map texels are finer.
TEST(BuiltinShaderGameFolder, SoftShadowsFadeAcrossTheFootprintsEdgeWhereHardOnesStep)
{
    for (const ShadowEdge& edge : {ShadowEdge{"directional, screen space", true, 0.5, 1.1, 10.0, &Sun, &SunTerm},
                                   ShadowEdge{"directional, map", false, 0.5, 1.1, 10.0, &Sun, &SunTerm},
                                   ShadowEdge{"spot", false, 0.75, 0.62, 2.5, &Spot, &SpotTerm}})
    {
        ExpectASoftEdgeWhereTheHardOneSteps(edge);
        if (HasFatalFailure())
            return;
    }
}

// A reflection probe's game object: a custom probe (the script gives its cubemap) at position with
// its box of the size, box-projected or not.
std::string Probe(const char* name, V3 position, V3 size, bool boxProjection)
{
    const auto triple = [](V3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    };
    return R"({"name": ")" + std::string(name) + R"(", "position": )" + triple(position) +
           R"(, "components": [{"class": "ReflectionProbe", "m_Mode": 2, "m_BoxSize": )" + triple(size) +
           R"(, "m_BoxProjection": )" + (boxProjection ? "true" : "false") + "}]}";
}

// The script that gives the probes their cubemaps (faces as ProbeCubemaps.cs reads them): probe A
// the first faces, probe B the second when there are any.
std::string Cubemaps(const std::string& firstFaces, const std::string& secondFaces)
{
    const std::string second =
        secondFaces.empty() ? "" : R"(, "second": "ProbeB", "secondFaces": ")" + secondFaces + "\"";
    return R"({"name": "Cubemaps", "components": [{"class": "ProbeCubemaps", "first": "ProbeA", "firstFaces": ")" +
           firstFaces + "\"" + second + "}]}";
}

// White metal's reflection weight: f0 1 makes the grazing reflectance 1 too, so the Fresnel term is
// 1 at every angle and the weight is the rough-surface reduction 1 / (a^2 + 1).
double WhiteMetalReflection()
{
    return StandardEnvironment(Grey(1.0), kSmoothness, 1.0)[0];
}

// Two probes blend by their overlap with the renderer: probe A's box (x from -3 to 0.3) overlaps
// the unit cube by 0.8, probe B's (x from 0.1 to 2) by 0.4, at equal importance and neither box
// inside the other, so the cube's first probe is A with the factor 0.8 / (0.8 + 0.4) and its top
// reflects 2/3 A + 1/3 B. The flat plane's overlaps are both the least volume, equal, so B (whose
// centre is nearer the plane's) comes first with the factor 1/2: the plane reflects their mean.
TEST(BuiltinShaderGameFolder, TwoReflectionProbesBlendByTheirOverlapWithTheRenderer)
{
    const double a[3] = {0.8, 0.2, 0.1}, b[3] = {0.1, 0.3, 0.9};
    const auto colour = [](const double c[3]) {
        return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    };
    const std::string objects = std::string(kCube) + ", " + Probe("ProbeA", {-1.35, 1, 0}, {3.3, 4, 4}, false) +
                                ", " + Probe("ProbeB", {1.05, 1, 0}, {1.9, 4, 4}, false) + ", " +
                                Cubemaps(colour(a), colour(b));
    CapturedFrame frame;
    if (!RunGame(GameJson(false), SceneJson(objects), frame, kWhiteMetal))
        return;
    const double weight = WhiteMetalReflection();
    for (const auto& [x, z, first, what] : {std::tuple{0.0, 0.0, 2.0 / 3.0, "cube top"},
                                            std::tuple{0.3, -0.3, 2.0 / 3.0, "cube top"},
                                            std::tuple{-5.0, 3.0, 0.5, "plane"}, std::tuple{6.0, -4.0, 0.5, "plane"}})
    {
        const PlanePixel pixel = PixelAt(frame, x, z);
        std::array<double, 3> expected{};
        for (size_t c = 0; c < 3; ++c)
            expected[c] = (first * a[c] + (1.0 - first) * b[c]) * weight;
        ExpectPixel(frame, pixel.x, pixel.y, expected, 3.0, what);
    }
}

// Box projection: one probe at (0, 1, 0) whose box spans the plane and y from 0 to 2, with a colour
// per cube face. A plane point p reflects the eye's ray r = reflect(p - eye, up); box-projected, the
// probe is read toward where r leaves the box (its top, y = 2) from the probe's place, so points
// past 1.25 units out read the side face they lean to, those nearer the top face; unprojected, all
// of them read the top face (r leans less than the face's edge).
TEST(BuiltinShaderGameFolder, ABoxProjectedProbeReflectsTheWallTheRayMeetsFromTheProbesPlace)
{
    const double faces[6][3] = {{0.9, 0.1, 0.1}, {0.1, 0.9, 0.1}, {0.1, 0.1, 0.9},
                                {0.9, 0.9, 0.1}, {0.1, 0.9, 0.9}, {0.9, 0.1, 0.9}};
    std::string text;
    for (int face = 0; face < 6; ++face)
        text += (face > 0 ? "|" : "") + std::to_string(faces[face][0]) + " " + std::to_string(faces[face][1]) + " " +
                std::to_string(faces[face][2]);
    const V3 probe{0, 1, 0}, box{40, 2, 40};
    // The face a direction reads: its largest component's axis and sign.
    const auto faceOf = [](V3 d) {
        const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        if (ax >= ay && ax >= az)
            return d.x > 0 ? 0 : 1;
        if (ay >= az)
            return d.y > 0 ? 2 : 3;
        return d.z > 0 ? 4 : 5;
    };
    for (const bool projected : {true, false})
    {
        SCOPED_TRACE(projected ? "box-projected" : "not projected");
        CapturedFrame frame;
        if (!RunGame(GameJson(false), SceneJson(Probe("ProbeA", probe, box, projected) + ", " + Cubemaps(text, "")),
                     frame, kWhiteMetal))
            return;
        for (const auto& [x, z] : {std::pair{0.0, 0.0}, std::pair{6.0, 0.5}, std::pair{-6.0, -0.5},
                                   std::pair{0.5, 6.0}, std::pair{-0.5, -6.0}, std::pair{0.6, 0.4}})
        {
            const PlanePixel pixel = PixelAt(frame, x, z);
            const V3 r = Unit(pixel.point - kEye);
            const V3 reflected{r.x, -r.y, r.z};
            V3 direction = reflected;
            if (projected)
            {
                const double t = (probe.y + box.y * 0.5 - pixel.point.y) / reflected.y;
                direction = pixel.point + reflected * t - probe;
            }
            const double* c = faces[faceOf(direction)];
            const double weight = WhiteMetalReflection();
            ExpectPixel(frame, pixel.x, pixel.y, {c[0] * weight, c[1] * weight, c[2] * weight}, 3.0,
                        "face " + std::to_string(faceOf(direction)));
        }
    }
}

// Directional lightmaps: the plane's script puts it on a 2 x 2 lightmap with a direction texture
// (both point-filtered; the plane's texture coordinates as lightmap coordinates, so the quarter of
// the plane a point lies in picks the texel). With no light, "Standard" and "Legacy Shaders/Diffuse"
// read albedo x the texel's colour, rescaled in the combined directional mode by (0.5 d.N + 0.5) /
// alpha (d the direction texel x 2 - 1, N up) and left as it is in the non-directional mode.
TEST(BuiltinShaderGameFolder, ADirectionalLightmapRescalesTheBakedLightByTheNormalsTermOverTheBakedOne)
{
    // Lower left, lower right, upper left, upper right.
    const int colours[4][4] = {{200, 100, 50, 255}, {60, 180, 90, 255}, {90, 120, 240, 255}, {250, 250, 250, 255}};
    const int directions[4][4] = {{128, 255, 128, 255}, {255, 128, 128, 200}, {128, 191, 191, 255}, {128, 40, 128, 160}};
    const auto texels = [](const int (&t)[4][4]) {
        std::string text;
        for (int i = 0; i < 4; ++i)
            text += (i > 0 ? "|" : "") + std::to_string(t[i][0]) + " " + std::to_string(t[i][1]) + " " +
                    std::to_string(t[i][2]) + " " + std::to_string(t[i][3]);
        return text;
    };
    for (const auto& [shader, mode] : {std::pair{"Standard", 1}, std::pair{"Standard", 0},
                                       std::pair{"Legacy Shaders/Diffuse", 1}})
    {
        SCOPED_TRACE(std::string(shader) + (mode == 1 ? ", combined directional" : ", non-directional"));
        const std::string lightmapper = R"(, {"class": "DirectionalLightmapper", "colourTexels": ")" + texels(colours) +
                                        R"(", "directionTexels": ")" + texels(directions) +
                                        R"(", "lightmapsMode": )" + std::to_string(mode) + "}";
        CapturedFrame frame;
        SceneOptions options;
        options.planeComponents = lightmapper;
        if (!RunGame(GameJson(false), SceneJson("", options), frame, GreyMaterial(kAlbedo, shader)))
            return;
        for (const auto& [x, z, texel] :
             {std::tuple{-8.0, -6.0, 0}, std::tuple{7.0, -5.0, 1}, std::tuple{-6.0, 8.0, 2}, std::tuple{5.0, 6.0, 3}})
        {
            const PlanePixel pixel = PixelAt(frame, x, z);
            const double up = directions[texel][1] / 255.0 * 2.0 - 1.0;
            const double rescale = mode == 1 ? (0.5 * up + 0.5) / (directions[texel][3] / 255.0) : 1.0;
            std::array<double, 3> expected{};
            for (size_t c = 0; c < 3; ++c)
                expected[c] = kAlbedo * colours[texel][c] / 255.0 * rescale;
            ExpectPixel(frame, pixel.x, pixel.y, expected, 3.0, "texel " + std::to_string(texel));
        }
    }
}

// The deferred path's reflections as the forward path's: a "Standard" plane (white metal, so the
// reflection is most of its colour) lit by a directional light, reflecting a box-projected probe whose box holds the whole plane (so the
// forward renderer takes it alone and the deferred pass draws it over the default reflection at
// full weight), under each fog mode, seen by a perspective camera straight down: the deferred frame
// is the forward one within 4 over a grid.
TEST(BuiltinShaderGameFolder, TheDeferredPathReflectsAndFogsTheProbeAsTheForwardPathDoes)
{
    const std::string faces = "0.9 0.1 0.1|0.1 0.9 0.1|0.1 0.1 0.9|0.9 0.9 0.1|0.1 0.9 0.9|0.9 0.1 0.9";
    const std::string objects = Probe("ProbeA", {0, 1, 0}, {40, 2, 40}, true) + ", " + Cubemaps(faces, "") + ", " +
                                R"({"name": "Sun", "rotation": [60, 30, 0], "components": [{"class": "Light", "m_Type": 1}]})";
    for (const char* fog : {"", R"(, "m_Fog": true, "m_FogMode": 1, "m_LinearFogStart": 5, "m_LinearFogEnd": 25)",
                            R"(, "m_Fog": true, "m_FogMode": 2, "m_FogDensity": 0.06)",
                            R"(, "m_Fog": true, "m_FogMode": 3, "m_FogDensity": 0.06)"})
    {
        SCOPED_TRACE(*fog == '\0' ? "no fog" : fog);
        CapturedFrame frames[2];
        for (const int path : {1, 3})
        {
            SceneOptions options;
            options.perspective = true;
            options.renderingPath = path;
            options.renderSettings = std::string(fog) + R"(, "m_FogColor": [0.5, 0.6, 0.7, 1])";
            if (!RunGame(GameJson(false), SceneJson(objects, options), frames[path == 1 ? 0 : 1], kWhiteMetal))
                return;
        }
        // The grid keeps 3 pixels off the image's diagonals, where the projected reflection
        // crosses between cube faces: there the G-buffer's 8-bit normal may tip it to the other.
        EXPECT_EQ(DifferingValues(frames[0], frames[1], 5, 4, "deferred"), 0);
    }
}
} // namespace BuiltinShaderGameFolderScenes

namespace BuiltinShaderGameFolderScenes
{
// The legacy deferred path's specular: "Legacy Shaders/Specular" (grey, specular colour grey 0.5,
// shininess 0.078) under a white directional and a white point light, seen by a perspective
// camera straight down; the pre-pass gathers each light's highlight beside its diffuse light and
// the final pass adds it by the specular colour and gloss, so the frame is the forward path's
// (Blinn-Phong per light) within 4 over a grid, highlights included.
TEST(BuiltinShaderGameFolder, TheLegacyDeferredPathAddsTheGatheredHighlightsAsTheForwardPathDoes)
{
    const std::string objects =
        R"({"name": "Sun", "rotation": [55, 20, 0], "components": [{"class": "Light", "m_Type": 1}]}, )"
        R"({"name": "Lamp", "position": [2, 1.5, -1], "components": [{"class": "Light", "m_Type": 2, "m_Range": 8}]})";
    const std::string material = R"({"shader": "Legacy Shaders/Specular", "properties": {"_Color": [0.5, 0.5, 0.5, 1],
        "_SpecColor": [0.5, 0.5, 0.5, 1], "_Shininess": 0.078}})";
    CapturedFrame frames[2];
    for (const int path : {1, 2})
    {
        SceneOptions options;
        options.perspective = true;
        options.renderingPath = path;
        if (!RunGame(GameJson(false), SceneJson(objects, options), frames[path == 1 ? 0 : 1], material))
            return;
    }
    int highlighted = 0;
    for (unsigned y = 8; y < frames[0].height; y += 16)
        for (unsigned x = 8; x < frames[0].width; x += 16)
            highlighted += frames[0].At(int(x), int(y))[0] > 200 ? 1 : 0;
    EXPECT_EQ(DifferingValues(frames[0], frames[1], 8, 4, "legacy deferred"), 0);
    EXPECT_GT(highlighted, 0) << "the scene shows no highlight";
}

// The deferred paths filter a soft spot light's map as the forward path does: the cube under the
// soft spot light of the soft-shadow test, seen by a perspective camera straight down, gives the
// forward frame within 4 at every other pixel on the deferred shading path (grey "Standard") and on the
// legacy deferred path (grey "Legacy Shaders/Diffuse", whose light is all diffuse).
TEST(BuiltinShaderGameFolder, TheDeferredPathsSoftenASpotLightsShadowAsTheForwardPathDoes)
{
    for (const auto& [shader, path] : {std::pair{"Standard", 3}, std::pair{"Legacy Shaders/Diffuse", 2}})
    {
        SCOPED_TRACE(shader);
        CapturedFrame frames[2];
        for (const int run : {1, path})
        {
            SceneOptions options;
            options.perspective = true;
            options.renderingPath = run;
            if (!RunGame(GameJson(false), SceneJson(std::string(kCube) + ", " + Spot(2), options),
                         frames[run == 1 ? 0 : 1], GreyMaterial(kAlbedo, shader)))
                return;
        }
        // Every other pixel: the penumbra is a few pixels wide.
        EXPECT_EQ(DifferingValues(frames[0], frames[1], 1, 4, path == 3 ? "deferred shading" : "legacy deferred", 2), 0);
    }
}
} // namespace BuiltinShaderGameFolderScenes
