// The demo scene end to end: the folder our builder's --game writes from Examples/Demo, run by the player executable
// as a child (windowed on an X server under xvfb-run, and offscreen under SDL's dummy driver with
// the OpenGL device over EGL, on Mesa's llvmpipe), and the frame its script captures read back with
// libpng. Every expected value comes from the game folder's description (its game.json, scene and
// materials, read here): the camera's projection, the cube's turn at the capture frame, the light's
// direction and "Standard"'s formula (albedo x the flat ambient + its direct light x shadow,
// FrameCaptureTestSupport.h). The scene with its camera on the deferred shading and legacy
// deferred paths draws the cube's lit faces as the forward frame does.
#include "Player/EndToEnd/FrameCaptureTestSupport.h"
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace FrameCapture;

std::string ReadDescriptionText(const std::string& relative)
{
    std::ifstream in(std::string(EXAMPLES_FOLDER) + "/Demo/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's values as its description gives them; a value that is missing reads as zero, and the
// test then fails on the frame.
struct DemoDescription
{
    int screenWidth = 0, screenHeight = 0;
    Vector3f cameraPosition, cameraEulerDegrees;
    float fieldOfViewDegrees = 0.0f;
    ColorRGBAf clearColor;
    Vector3f lightEulerDegrees;
    ColorRGBAf lightColor;
    float lightIntensity = 0.0f;
    Vector3f cubePosition;
    ColorRGBAf cubeAlbedo, planeAlbedo, ambient;
    float cubeSmoothness = 0.0f, planeSmoothness = 0.0f, cubeMetallic = 0.0f, planeMetallic = 0.0f;
    int captureFrame = 0, captureFramerate = 1;
    float spinDegreesPerSecond = 0.0f;
    std::string screenshotFileName;
};

float Number(const rapidjson::Value* value)
{
    return value != nullptr && value->IsNumber() ? value->GetFloat() : 0.0f;
}
const rapidjson::Value* Member(const rapidjson::Value* object, const char* name)
{
    if (object == nullptr || !object->IsObject())
        return nullptr;
    const auto found = object->FindMember(name);
    return found != object->MemberEnd() ? &found->value : nullptr;
}
Vector3f Vector(const rapidjson::Value* value)
{
    Vector3f out(0.0f, 0.0f, 0.0f);
    if (value != nullptr && value->IsArray() && value->Size() == 3)
        out = Vector3f(Number(&(*value)[0]), Number(&(*value)[1]), Number(&(*value)[2]));
    return out;
}
ColorRGBAf Colour(const rapidjson::Value* value)
{
    ColorRGBAf out(0.0f, 0.0f, 0.0f, 0.0f);
    if (value != nullptr && value->IsArray() && value->Size() == 4)
        out = ColorRGBAf(Number(&(*value)[0]), Number(&(*value)[1]), Number(&(*value)[2]), Number(&(*value)[3]));
    return out;
}
// The scene's object of that name, and its component of that class.
const rapidjson::Value* SceneObject(const rapidjson::Document& scene, const char* name)
{
    const rapidjson::Value* objects = Member(&scene, "objects");
    if (objects != nullptr && objects->IsArray())
        for (const rapidjson::Value& object : objects->GetArray())
            if (const rapidjson::Value* found = Member(&object, "name"); found != nullptr && found->IsString() &&
                                                                         std::strcmp(found->GetString(), name) == 0)
                return &object;
    return nullptr;
}
const rapidjson::Value* ComponentOf(const rapidjson::Value* object, const char* className)
{
    const rapidjson::Value* components = Member(object, "components");
    if (components != nullptr && components->IsArray())
        for (const rapidjson::Value& component : components->GetArray())
            if (const rapidjson::Value* found = Member(&component, "class"); found != nullptr && found->IsString() &&
                                                                             std::strcmp(found->GetString(), className) == 0)
                return &component;
    return nullptr;
}
// A material's "_Color", "_Glossiness" (smoothness) and "_Metallic".
struct DemoMaterial
{
    ColorRGBAf colour;
    float smoothness = 0.0f, metallic = 0.0f;
};
DemoMaterial ReadMaterial(const char* name)
{
    rapidjson::Document material;
    material.Parse(ReadDescriptionText(std::string("Assets/") + name + ".mat.json").c_str());
    const rapidjson::Value* properties = Member(&material, "properties");
    return {Colour(Member(properties, "_Color")), Number(Member(properties, "_Glossiness")),
            Number(Member(properties, "_Metallic"))};
}

DemoDescription ReadDemoDescription()
{
    DemoDescription demo;
    rapidjson::Document game, scene;
    game.Parse(ReadDescriptionText("game.json").c_str());
    scene.Parse(ReadDescriptionText("Scenes/Main.json").c_str());
    demo.screenWidth = int(Number(Member(&game, "screenWidth")));
    demo.screenHeight = int(Number(Member(&game, "screenHeight")));
    const rapidjson::Value* camera = SceneObject(scene, "Camera");
    demo.cameraPosition = Vector(Member(camera, "position"));
    demo.cameraEulerDegrees = Vector(Member(camera, "rotation"));
    demo.fieldOfViewDegrees = Number(Member(ComponentOf(camera, "Camera"), "field of view"));
    demo.clearColor = Colour(Member(ComponentOf(camera, "Camera"), "m_BackGroundColor"));
    const rapidjson::Value* light = SceneObject(scene, "Light");
    demo.lightEulerDegrees = Vector(Member(light, "rotation"));
    demo.lightColor = Colour(Member(ComponentOf(light, "Light"), "m_Color"));
    demo.lightIntensity = Number(Member(ComponentOf(light, "Light"), "m_Intensity"));
    const rapidjson::Value* cube = SceneObject(scene, "Cube");
    demo.cubePosition = Vector(Member(cube, "position"));
    const DemoMaterial cubeMaterial = ReadMaterial("Cube"), planeMaterial = ReadMaterial("Plane");
    demo.cubeAlbedo = cubeMaterial.colour;
    demo.cubeSmoothness = cubeMaterial.smoothness;
    demo.cubeMetallic = cubeMaterial.metallic;
    demo.planeAlbedo = planeMaterial.colour;
    demo.planeSmoothness = planeMaterial.smoothness;
    demo.planeMetallic = planeMaterial.metallic;
    demo.ambient = Colour(Member(Member(&scene, "renderSettings"), "m_AmbientSkyColor"));
    const rapidjson::Value* spinner = ComponentOf(cube, "DemoSpinner");
    demo.captureFrame = int(Number(Member(spinner, "captureFrame")));
    demo.captureFramerate = std::max(1, int(Number(Member(spinner, "captureFramerate"))));
    demo.spinDegreesPerSecond = Number(Member(spinner, "degreesPerSecond"));
    if (const rapidjson::Value* path = Member(spinner, "screenshotPath"); path != nullptr && path->IsString())
        demo.screenshotFileName = path->GetString();
    return demo;
}

const DemoDescription kDemo = ReadDemoDescription();
const int kScreenWidth = kDemo.screenWidth;
const int kScreenHeight = kDemo.screenHeight;
const Vector3f kCameraPosition = kDemo.cameraPosition;
const float kFieldOfViewDegrees = kDemo.fieldOfViewDegrees;
const ColorRGBAf kClearColor = kDemo.clearColor;
const Vector3f kLightEulerDegrees = kDemo.lightEulerDegrees;
const ColorRGBAf kLightColor = kDemo.lightColor;
const float kLightIntensity = kDemo.lightIntensity;
const Vector3f kCubePosition = kDemo.cubePosition;
const ColorRGBAf kCubeAlbedo = kDemo.cubeAlbedo;
const ColorRGBAf kPlaneAlbedo = kDemo.planeAlbedo;
const ColorRGBAf kAmbient = kDemo.ambient;
const int kCaptureFrame = kDemo.captureFrame;
const std::string kScreenshotFileName = kDemo.screenshotFileName;
// The built-in cube and plane: the unit cube, the 10 x 10 plane.
constexpr float kCubeSize = 1.0f;
constexpr float kPlaneSize = 10.0f;

// The cube's turn when the capture is taken: one fixed frame time per update.
double CaptureSpinDegrees()
{
    return double(kDemo.spinDegreesPerSecond) * double(kDemo.captureFrame) / double(kDemo.captureFramerate);
}

// SDL's dummy video driver offers one fixed display, and the screen manager keeps a window within
// the virtual screen.
constexpr int kDummyDisplayWidth = 1024;
constexpr int kDummyDisplayHeight = 768;
constexpr int kPlayerTimeLimitSeconds = 60;

V3 FromParameter(const Vector3f& v) { return {v.x, v.y, v.z}; }

// The direction toward the light: its forward axis turned by its Euler angles (Z, then X, then Y).
V3 TowardTheLight()
{
    const V3 forward = TurnAboutY(TurnAboutX(TurnAboutZ({0, 0, 1}, kLightEulerDegrees.z), kLightEulerDegrees.x),
                                  kLightEulerDegrees.y);
    return Unit(forward * -1.0);
}

struct P2
{
    double x = 0, y = 0;
};

// The camera of the scene over an image of the given size; rows counted from the top.
struct DemoCamera
{
    int width = kScreenWidth, height = kScreenHeight;
    V3 eye = FromParameter(kCameraPosition);
    V3 forward = Unit(TurnAboutY(TurnAboutX(TurnAboutZ({0, 0, 1}, kDemo.cameraEulerDegrees.z), kDemo.cameraEulerDegrees.x),
                                 kDemo.cameraEulerDegrees.y));
    V3 right = Unit(Cross({0, 1, 0}, forward));
    V3 up = Cross(forward, right);

    P2 Project(V3 point) const
    {
        const V3 d = point - eye;
        const double depth = Dot(d, forward);
        const double halfHeight = std::tan(Radians(kFieldOfViewDegrees) * 0.5);
        const double aspect = double(width) / double(height);
        const double nx = Dot(d, right) / (depth * halfHeight * aspect);
        const double ny = Dot(d, up) / (depth * halfHeight);
        return {(nx + 1.0) * 0.5 * width, (1.0 - ny) * 0.5 * height};
    }
};

// Andrew's monotone chain, counter-clockwise in the image's own orientation.
std::vector<P2> ConvexHull(std::vector<P2> points)
{
    std::sort(points.begin(), points.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P2> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i)
    {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

double HullArea(const std::vector<P2>& hull)
{
    double twice = 0;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const P2 a = hull[i], b = hull[(i + 1) % hull.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5;
}

// Signed distance to a convex hull's boundary: positive inside.
double InsideDistance(const std::vector<P2>& hull, P2 p)
{
    double inside = 1e30;
    double twice = 0;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const P2 a = hull[i], b = hull[(i + 1) % hull.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    const double sign = twice > 0 ? 1.0 : -1.0;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const P2 a = hull[i], b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double cross = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * sign / length;
        inside = std::min(inside, cross);
    }
    return inside;
}

// The cube's eight corners at the capture frame's turn.
std::vector<V3> CubeCorners()
{
    std::vector<V3> corners;
    const double h = kCubeSize * 0.5;
    for (int i = 0; i < 8; ++i)
        corners.push_back(FromParameter(kCubePosition) +
                          TurnAboutY({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h}, CaptureSpinDegrees()));
    return corners;
}

// "Standard" on a surface of the given material at point p with normal n, seen from the camera:
// diffuse x the flat ambient + the direct light x the light's colour and intensity x shadow.
std::array<double, 3> Lit(const ColorRGBAf& albedo, float smoothness, float metallic, V3 n, V3 p, double shadow)
{
    const std::array<double, 3> colour = {albedo.r, albedo.g, albedo.b};
    std::array<double, 3> diffuse{}, f0{};
    for (size_t c = 0; c < 3; ++c)
    {
        diffuse[c] = colour[c] * (1.0 - metallic);
        f0[c] = 0.04 + (colour[c] - 0.04) * metallic;
    }
    const std::array<double, 3> direct =
        StandardDirect(diffuse, f0, smoothness, n, Unit(FromParameter(kCameraPosition) - p), TowardTheLight());
    const double light[3] = {kLightColor.r * kLightIntensity * shadow, kLightColor.g * kLightIntensity * shadow,
                             kLightColor.b * kLightIntensity * shadow};
    const double ambient[3] = {kAmbient.r, kAmbient.g, kAmbient.b};
    std::array<double, 3> out{};
    for (size_t c = 0; c < 3; ++c)
        out[c] = 255.0 * std::min(1.0, diffuse[c] * ambient[c] + direct[c] * light[c]);
    return out;
}
std::array<double, 3> LitCube(V3 normal, V3 p)
{
    return Lit(kCubeAlbedo, kDemo.cubeSmoothness, kDemo.cubeMetallic, normal, p, 1.0);
}
std::array<double, 3> LitPlane(V3 p, double shadow)
{
    return Lit(kPlaneAlbedo, kDemo.planeSmoothness, kDemo.planeMetallic, {0, 1, 0}, p, shadow);
}

struct Image : GameFrame
{
    std::array<int, 3> At(int x, int y) const
    {
        const unsigned char* pixel = GameFrame::At(unsigned(x), unsigned(y));
        return {pixel[0], pixel[1], pixel[2]};
    }
};

bool ReadPng(const std::string& path, Image& image, std::string& why)
{
    return ReadGameFrame(path, image, &why);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the player run as this process's child reads as its processor count.
int ProcessorsOfThisProcess()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

enum class DemoMode
{
    kWindowed,  // on the X server of DISPLAY
    kOffscreen, // SDL's dummy driver, the OpenGL device over EGL without X
};

struct DemoRun
{
    int status = -1;
    double seconds = 0;
    std::string log;
    std::string png; // the capture's bytes
};

// Each test runs on its own copy of the demo's data folder, which the builder writes once for the
// suite (its run compiles the game's scripts; the copy is the same bytes).
class DemoScenePlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = TemporaryPath("nimbo-demo-scene-built-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        s_Built = pattern;
        s_BuiltOk = RunBuilder(std::string(EXAMPLES_FOLDER) + "/Demo", s_Built + "/Demo_Data", s_Built + "/builder.txt");
    }
    static void TearDownTestSuite()
    {
        std::error_code error;
        if (!s_Built.empty())
            fs::remove_all(s_Built, error);
        s_Built.clear();
    }
    void SetUp() override
    {
        std::string pattern = TemporaryPath("nimbo-demo-scene-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_Player = m_Folder + "/Demo";
        m_Data = m_Folder + "/Demo_Data";
        fs::copy_file(PLAYER_EXECUTABLE, m_Player);
        ASSERT_FALSE(s_Built.empty());
        ASSERT_TRUE(s_BuiltOk) << ReadText(s_Built + "/builder.txt");
        std::error_code error;
        fs::copy(s_Built + "/Demo_Data", m_Data, fs::copy_options::recursive, error);
        ASSERT_FALSE(error) << "copying the built folder: " << error.message();
    }
    // The builder's --game on the game folder into data, its messages into messages.
    static bool RunBuilder(const std::string& game, const std::string& data, const std::string& messages)
    {
        const std::string command = std::string("'") + DATA_FOLDER_BUILDER_TOOL + "' --game '" + game + "' '" + data +
                                    "' > '" + messages + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }
    void Build(const std::string& game)
    {
        ASSERT_TRUE(RunBuilder(game, m_Data, m_Folder + "/builder.txt")) << ReadText(m_Folder + "/builder.txt");
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    // One run of the player on the folder; oneWorker restricts it to two processors (the host
    // layer's processor count reads the affinity), so its job system makes one worker.
    DemoRun Run(DemoMode mode, bool oneWorker = false)
    {
        DemoRun run;
        const std::string shot = m_Data + "/" + kScreenshotFileName;
        fs::remove(shot);
        const std::string log = m_Folder + "/player.log";
        const auto start = std::chrono::steady_clock::now();
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
        {
            if (chdir(m_Folder.c_str()) != 0 || !freopen((m_Folder + "/stdout.txt").c_str(), "w", stdout))
                _exit(100);
            if (oneWorker)
            {
                cpu_set_t allowed;
                CPU_ZERO(&allowed);
                if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
                    _exit(102);
                cpu_set_t two;
                CPU_ZERO(&two);
                for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
                    if (CPU_ISSET(cpu, &allowed))
                    {
                        CPU_SET(cpu, &two);
                        ++kept;
                    }
                if (sched_setaffinity(0, sizeof(two), &two) != 0)
                    _exit(103);
            }
            if (mode == DemoMode::kOffscreen)
            {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                unsetenv("DISPLAY");
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Fresh preferences: the first run's window is the one the player settings give.
            setenv("XDG_CONFIG_HOME", (m_Folder + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (m_Folder + "/data").c_str(), 1);
            setenv("HOME", m_Folder.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("NIMBO_LOG_FILE");
            const char* argv[] = {m_Player.c_str(), "-logfile", log.c_str(), nullptr};
            execv(m_Player.c_str(), const_cast<char**>(argv));
            _exit(101);
        }
        int status = 0;
        for (int waited = 0; waited < kPlayerTimeLimitSeconds * 100; ++waited)
        {
            if (waitpid(child, &status, WNOHANG) == child)
            {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            usleep(10000);
        }
        if (run.status == -1)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.log = ReadText(log);
        run.png = ReadText(shot);
        return run;
    }

    // Checks 1 to 6 on one run: a clean exit in time, the scene loaded, the frame's size and format,
    // its corners, the most camera-facing face, a shadowed and a lit plane pixel and the silhouette.
    void ExpectTheDemoFrame(const DemoRun& run, int width, int height)
    {
        ASSERT_EQ(run.status, 0) << ReadText(m_Folder + "/stdout.txt") << run.log;
        EXPECT_LT(run.seconds, double(kPlayerTimeLimitSeconds));
        EXPECT_NE(run.log.find("Demo scene loaded on " + std::to_string(ProcessorsOfThisProcess()) +
                               " processors: capturing frame " + std::to_string(kCaptureFrame) + " into " +
                               kScreenshotFileName),
                  std::string::npos)
            << run.log;
        for (const std::string& line : ErrorLines(run.log))
            ADD_FAILURE() << "log line: " << line;

        Image image;
        std::string why;
        ASSERT_TRUE(ReadPng(m_Data + "/" + kScreenshotFileName, image, why)) << why << run.log;
        EXPECT_EQ(image.width, unsigned(width));
        EXPECT_EQ(image.height, unsigned(height));
        EXPECT_EQ(image.bitDepth, 8);
        ASSERT_EQ(image.colourType, PNG_COLOR_TYPE_RGB);
        ASSERT_FALSE(image.rgb.empty());
        DemoCamera camera;
        camera.width = int(image.width);
        camera.height = int(image.height);

        const std::array<double, 3> clear = {255.0 * kClearColor.r, 255.0 * kClearColor.g, 255.0 * kClearColor.b};
        for (const int x : {0, camera.width - 1})
        {
            const std::array<int, 3> corner = image.At(x, 0);
            std::printf("corner (%d, 0): %d %d %d, expected %.2f %.2f %.2f\n", x, corner[0], corner[1], corner[2],
                        clear[0], clear[1], clear[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(corner[size_t(c)], clear[size_t(c)], 1.0) << "top corner x " << x << ", channel " << c;
        }

        // The face turned most toward the camera; at a turn of 45 degrees two faces tie, and both
        // are checked.
        const V3 toLight = TowardTheLight();
        const V3 centre = FromParameter(kCubePosition);
        std::vector<std::pair<double, V3>> faces;
        for (const V3 axis : {V3{1, 0, 0}, V3{-1, 0, 0}, V3{0, 1, 0}, V3{0, -1, 0}, V3{0, 0, 1}, V3{0, 0, -1}})
        {
            const V3 normal = TurnAboutY(axis, CaptureSpinDegrees());
            const V3 faceCentre = centre + normal * (kCubeSize * 0.5);
            faces.push_back({Dot(normal, Unit(camera.eye - faceCentre)), normal});
        }
        const double best = std::max_element(faces.begin(), faces.end(), [](const auto& a, const auto& b) {
                                return a.first < b.first;
                            })->first;
        for (const auto& [facing, normal] : faces)
        {
            if (facing < best - 1e-6)
                continue;
            const P2 at = camera.Project(centre + normal * (kCubeSize * 0.5));
            const std::array<int, 3> pixel = image.At(int(at.x), int(at.y));
            const std::array<double, 3> expected = LitCube(normal, centre + normal * (kCubeSize * 0.5));
            std::printf("cube face (%.3f, %.3f, %.3f) at (%d, %d): %d %d %d, expected %.2f %.2f %.2f\n", normal.x,
                        normal.y, normal.z, int(at.x), int(at.y), pixel[0], pixel[1], pixel[2], expected[0],
                        expected[1], expected[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[size_t(c)], expected[size_t(c)], 3.0) << "cube face, channel " << c;
        }

        // The silhouette's hull in the image, and the shadow's on the plane (the corners moved
        // along the light onto y = 0, in plane coordinates x, z).
        std::vector<P2> projected, shadowed;
        for (const V3 corner : CubeCorners())
        {
            projected.push_back(camera.Project(corner));
            const V3 ground = corner - toLight * (corner.y / toLight.y);
            shadowed.push_back({ground.x, ground.z});
        }
        const std::vector<P2> silhouette = ConvexHull(projected);
        const std::vector<P2> shadow = ConvexHull(shadowed);

        // The cube's centre moved along the light falls under the cube itself in this view: the
        // shadowed pixel is the visible plane point deepest in the shadow, at least 4 pixels off
        // the silhouette; the lit one the plane point nearest the image centre that lies half a
        // unit outside the shadow and 10 pixels outside the silhouette.
        const double half = kPlaneSize * 0.5;
        double deepest = 0.0, nearest = 1e30;
        P2 inShadow{}, inLight{};
        V3 shadowPoint{}, lightPoint{};
        bool foundShadow = false, foundLight = false;
        for (double x = -half + 0.25; x <= half - 0.25; x += 0.05)
            for (double z = -half + 0.25; z <= half - 0.25; z += 0.05)
            {
                const P2 at = camera.Project({x, 0, z});
                if (at.x < 1 || at.y < 1 || at.x >= camera.width - 1 || at.y >= camera.height - 1)
                    continue;
                const double offSilhouette = -InsideDistance(silhouette, at);
                const double inside = InsideDistance(shadow, {x, z});
                if (inside > deepest && offSilhouette >= 4.0)
                {
                    deepest = inside;
                    inShadow = at;
                    shadowPoint = {x, 0, z};
                    foundShadow = true;
                }
                const double fromCentre = std::hypot(at.x - camera.width * 0.5, at.y - camera.height * 0.5);
                if (inside < -0.5 && offSilhouette >= 10.0 && fromCentre < nearest)
                {
                    nearest = fromCentre;
                    inLight = at;
                    lightPoint = {x, 0, z};
                    foundLight = true;
                }
            }
        ASSERT_TRUE(foundShadow && foundLight) << "no visible shadowed or lit plane point";
        EXPECT_GE(deepest, 0.1) << "the visible shadow is too thin to sample";
        for (const auto& [at, point, shadowTerm, what] : {std::tuple{inShadow, shadowPoint, 0.0, "shadowed plane"},
                                                          std::tuple{inLight, lightPoint, 1.0, "lit plane"}})
        {
            const std::array<int, 3> pixel = image.At(int(at.x), int(at.y));
            const std::array<double, 3> expected = LitPlane(point, shadowTerm);
            std::printf("%s at (%d, %d): %d %d %d, expected %.2f %.2f %.2f\n", what, int(at.x), int(at.y), pixel[0],
                        pixel[1], pixel[2], expected[0], expected[1], expected[2]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[size_t(c)], expected[size_t(c)], 3.0) << what << ", channel " << c;
        }

        // Pixels that are neither the clear colour nor the grey plane (lit or shadowed) are the
        // cube's.
        size_t cubePixels = 0;
        for (int y = 0; y < camera.height; ++y)
            for (int x = 0; x < camera.width; ++x)
            {
                const std::array<int, 3> p = image.At(x, y);
                bool isClear = true;
                for (int c = 0; c < 3; ++c)
                    isClear = isClear && std::fabs(p[size_t(c)] - clear[size_t(c)]) <= 3.0;
                const bool isPlane = std::abs(p[0] - p[1]) <= 3 && std::abs(p[1] - p[2]) <= 3;
                if (!isClear && !isPlane)
                    ++cubePixels;
            }
        const double hullArea = HullArea(silhouette);
        std::printf("silhouette: %zu pixels, hull %.1f (%.2f%%)\n", cubePixels, hullArea,
                    100.0 * (double(cubePixels) - hullArea) / hullArea);
        EXPECT_NEAR(double(cubePixels), hullArea, 0.03 * hullArea);
    }

    // Check 7: a second run and a run with one job worker write the same bytes.
    void ExpectTheSameBytes(DemoMode mode, const DemoRun& first)
    {
        const DemoRun again = Run(mode);
        ASSERT_EQ(again.status, 0) << again.log;
        EXPECT_FALSE(again.png.empty());
        EXPECT_TRUE(again.png == first.png) << "two runs wrote different frames";
        const DemoRun oneWorker = Run(mode, true);
        ASSERT_EQ(oneWorker.status, 0) << oneWorker.log;
        EXPECT_NE(oneWorker.log.find("Demo scene loaded on 2 processors"), std::string::npos) << oneWorker.log;
        EXPECT_TRUE(oneWorker.png == first.png) << "the one-worker run wrote another frame";
    }

    std::string m_Folder;
    std::string m_Player;
    std::string m_Data;

private:
    static inline std::string s_Built;
    static inline bool s_BuiltOk = false;
};

// On an X server (Xvfb, larger than the scene's window): the window and the frame have the scene's
// size.
TEST_F(DemoScenePlayer, TheWindowedPlayerDrawsTheSceneItsParametersDescribe)
{
    if (std::getenv("DEMO_SCENE_X11_INNER") == nullptr)
    {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string command = std::string("DEMO_SCENE_X11_INNER=1 xvfb-run -a -s '-screen 0 1920x1080x24' '") +
                                    self + "' --gtest_filter=DemoScenePlayer.TheWindowedPlayerDrawsTheSceneItsParametersDescribe > '" +
                                    m_Folder + "/inner.txt' 2>&1";
        const int status = std::system(command.c_str());
        const std::string inner = ReadText(m_Folder + "/inner.txt");
        std::printf("%s", inner.c_str());
        EXPECT_EQ(status, 0) << inner;
        return;
    }
    const DemoRun run = Run(DemoMode::kWindowed);
    ExpectTheDemoFrame(run, kScreenWidth, kScreenHeight);
    ExpectTheSameBytes(DemoMode::kWindowed, run);
}

// The same scene with its camera on the deferred shading path ("m_RenderingPath" 3), and on the
// legacy deferred path ("m_RenderingPath" 2), offscreen:
// the faces of the cube turned most toward the camera read what the forward frame reads there
// (which is what the scene's parameters give), within 3 per channel; the plane's shadow is not
// compared here (the built-in shader scenes compare deferred shadows with forward ones).
TEST_F(DemoScenePlayer, TheOffscreenDeferredPlayerDrawsTheCubeAsTheForwardOneDoes)
{
    const DemoRun forward = Run(DemoMode::kOffscreen);
    ASSERT_EQ(forward.status, 0) << forward.log;
    Image forwardImage;
    std::string why;
    ASSERT_TRUE(ReadPng(m_Data + "/" + kScreenshotFileName, forwardImage, why)) << why;
    // The deferred shading path, then the legacy deferred (light pre-pass) one.
    // The demo's game folder with its camera on the other path, as a game maker would edit it.
    const std::string game = m_Folder + "/DemoGame";
    fs::copy(std::string(EXAMPLES_FOLDER) + "/Demo", game, fs::copy_options::recursive);
    const std::string scene = ReadText(game + "/Scenes/Main.json");
    const std::string forwardPath = "\"m_RenderingPath\": 1";
    ASSERT_NE(scene.find(forwardPath), std::string::npos);
    for (const std::string path : {"3", "2"})
    {
        SCOPED_TRACE("m_RenderingPath " + path);
        std::string edited = scene;
        edited.replace(edited.find(forwardPath), forwardPath.size(), "\"m_RenderingPath\": " + path);
        std::ofstream(game + "/Scenes/Main.json", std::ios::binary) << edited;
        Build(game);
        const DemoRun deferred = Run(DemoMode::kOffscreen);
        ASSERT_EQ(deferred.status, 0) << ReadText(m_Folder + "/stdout.txt") << deferred.log;
        for (const std::string& line : ErrorLines(deferred.log))
            ADD_FAILURE() << "log line: " << line;
        Image image;
        ASSERT_TRUE(ReadPng(m_Data + "/" + kScreenshotFileName, image, why)) << why << deferred.log;
        ASSERT_EQ(image.width, forwardImage.width);
        ASSERT_EQ(image.height, forwardImage.height);
        ASSERT_FALSE(image.rgb.empty());
        DemoCamera camera;
        camera.width = int(image.width);
        camera.height = int(image.height);

        const V3 centre = FromParameter(kCubePosition);
        std::vector<std::pair<double, V3>> faces;
        for (const V3 axis :
             {V3{1, 0, 0}, V3{-1, 0, 0}, V3{0, 1, 0}, V3{0, -1, 0}, V3{0, 0, 1}, V3{0, 0, -1}})
        {
            const V3 normal = TurnAboutY(axis, CaptureSpinDegrees());
            faces.push_back({Dot(normal, Unit(camera.eye - (centre + normal * (kCubeSize * 0.5)))), normal});
        }
        const double best = std::max_element(faces.begin(), faces.end(),
                                             [](const auto& a, const auto& b) { return a.first < b.first; })
                                ->first;
        for (const auto& [facing, normal] : faces)
        {
            if (facing < best - 1e-6)
                continue;
            const P2 at = camera.Project(centre + normal * (kCubeSize * 0.5));
            const std::array<int, 3> shown = image.At(int(at.x), int(at.y));
            const std::array<int, 3> reference = forwardImage.At(int(at.x), int(at.y));
            const std::array<double, 3> expected = LitCube(normal, centre + normal * (kCubeSize * 0.5));
            std::printf("deferred cube face (%.3f, %.3f, %.3f) at (%d, %d): %d %d %d, forward %d %d %d\n",
                        normal.x, normal.y, normal.z, int(at.x), int(at.y), shown[0], shown[1], shown[2],
                        reference[0], reference[1], reference[2]);
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(shown[size_t(c)], reference[size_t(c)], 3)
                    << "against the forward frame, channel " << c;
                EXPECT_NEAR(shown[size_t(c)], expected[size_t(c)], 3.0)
                    << "against the parameters, channel " << c;
            }
        }
        // The background is the camera's clear colour on both paths.
        const std::array<int, 3> corner = image.At(0, 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(corner[size_t(c)], 255.0 * (&kClearColor.r)[c], 1.0) << "top corner, channel " << c;
    }
}

// Offscreen, with no X server: the dummy driver's one display is 1024 x 768, and the window (so
// the frame) is kept within it.
TEST_F(DemoScenePlayer, TheOffscreenPlayerDrawsTheSceneItsParametersDescribe)
{
    const DemoRun run = Run(DemoMode::kOffscreen);
    ExpectTheDemoFrame(run, std::min(kScreenWidth, kDummyDisplayWidth), std::min(kScreenHeight, kDummyDisplayHeight));
    ExpectTheSameBytes(DemoMode::kOffscreen, run);
}
} // namespace
