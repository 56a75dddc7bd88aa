/*
 * Starts and stops a real player inside a test process, writes the data folders it runs on, and
 * reads pixels back from its frames. A test makes a temporary root, writes a folder in a forked
 * child through the writer helpers, starts the player on it, steps frames, reads pixels and
 * finally stops the player, which also deletes the root. File-level flags carry state between
 * these calls: whether a player has started in this process, which decides how the writer sets up
 * its classes, and whether scripting is loaded, which decides what the stop has to unload.
 */
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

LocalFileSystemHandlerInterface* MakePlayerFrameLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// mkdtemp overwrites the trailing XXXXXX of the buffer it is given, so it works on a copy of the
// pattern. A failure gives an empty string.
std::string MakePlayerFrameRoot(const std::string& pattern)
{
    std::string root = pattern;
    return mkdtemp(root.data()) != nullptr ? root : std::string();
}

// Keeps the writer's class registration and file system out of the test process: they change only
// the child's copy of memory. The callback returns 0 for success, as an exit code does; a failed
// fork, a signal or any other code gives false. The child leaves through _exit, so it runs neither
// the parent's exit handlers nor the remaining tests.
bool RunInChildProcess(const std::function<int()>& run)
{
    // What is buffered would otherwise be written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(run());
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace
{
// Static because the data folder function set in StartPlayer is a lambda without captures.
core::string s_PlayerFrameData;
bool s_PlayerFrameScripting = false;
// Set by the first start-up: from then on the process's classes are the engine's.
bool s_PlayerStartedBefore = false;

// The run-time lives as long as the process (the player shuts it down last, once): it ends
// after the process's last test.
class PlayerRuntimeEnvironment : public testing::Environment
{
public:
    void TearDown() override { ShutdownRuntime(); }
};
testing::Environment* const s_PlayerRuntimeEnvironment =
    testing::AddGlobalTestEnvironment(new PlayerRuntimeEnvironment);
} // namespace

// A forked child inherits the parent's flag, so a folder written before the first StartPlayer
// takes the second branch and one written after it takes the first.
void PrepareFolderWriter()
{
    if (s_PlayerStartedBefore)
    {
        // The classes are registered already and their set-up was taken down by the quit: the
        // engine's own start-up brings them back, as a second player start does.
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
    }
    else
        EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakePlayerFrameLocalHandler()));
}

// The result is meant as the child's exit code: 0 when the folder was written, 1 after printing
// the error.
int WriteFolderForPlayer(const std::string& data, const DataFolderDescription& description)
{
    core::string error;
    if (WriteDataFolder(data.c_str(), description, &error))
        return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}

Mesh* MakeFrameQuad()
{
    BuilderMeshOptions options;
    options.shape = BuilderMeshShape::kQuad;
    return MakeBuilderMesh("Quad", options);
}

// Root 0, at the origin, is left for the quad's components; root 1 holds the camera, one unit back
// on Z.
DataFolderDescription QuadFrameDescription(Mesh* quad)
{
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)};
    description.describedComponents = {
        {1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "orthographic": true,
               "orthographic size": 0.5})"}};
    description.assets = {quad};
    return description;
}

// The filter finds its mesh by the name "Quad" that MakeFrameQuad gives. The extra fields are raw
// JSON without a leading comma, which is added here only when they are not empty.
void AddFrameQuadRenderer(DataFolderDescription& description, const char* material, const char* rendererFields)
{
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back(
        {0, Format(R"({"class": "MeshRenderer", "m_Materials": ["%s"]%s%s})", material, *rendererFields != 0 ? ", " : "",
                   rendererFields)});
}

bool StartPlayer(const std::string& data, std::initializer_list<const char*> arguments, size_t onscreenCameras)
{
    // The command line keeps the array it is given.
    static std::vector<const char*> s_Arguments;
    s_Arguments = {"player"};
    s_Arguments.insert(s_Arguments.end(), arguments.begin(), arguments.end());
    // Mesa reads this when the driver loads, so it has to be set before the graphics device is
    // made.
    EXPECT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
    SetupCommandLine(int(s_Arguments.size()), s_Arguments.data());
    ParseGfxDeviceOptions();
    InstallGfxDeviceGLES();
    SetLocalFileSystemHandlerFactory(&MakePlayerFrameLocalHandler);
    // The engine's clean-up deletes the screen manager it made.
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new PbufferScreen); };
    InitializeRuntime();
    s_PlayerStartedBefore = true;
    const core::string folder = data.c_str();
    s_PlayerFrameScripting = std::filesystem::exists(data + "/Mono/mono.dll");
    if (s_PlayerFrameScripting)
    {
        // The player finds its data folder beside its executable; this one is the test's.
        s_PlayerFrameData = folder;
        SetScriptingDataFolderFunction([] { return s_PlayerFrameData; });
        const bool runtime = LoadScriptingRuntime({folder + "/Managed", folder + "/Mono"}, folder + "/Mono/etc",
                                                  folder + "/Mono/mono.dll");
        EXPECT_TRUE(runtime) << "the managed runtime";
        if (!runtime)
        {
            // Cleared so that StopPlayer does not unload a runtime that failed to load.
            s_PlayerFrameScripting = false;
            return false;
        }
    }
    const bool engine = PlayerInitEngineNoGraphics(folder, folder) && PlayerInitEngineGraphics(0);
    EXPECT_TRUE(engine) << "the engine's start-up";
    if (!engine)
        return false;
    EXPECT_EQ(GetMainGfxDevice().GetRenderer(), kGfxRendererOpenGLCore);
    // StartFirstScene returns null on success and an error otherwise.
    const bool scene = StartFirstScene(false) == nullptr;
    EXPECT_TRUE(scene) << "the first scene";
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), onscreenCameras);
    return scene && GetRenderManager().GetOnscreenCameras().size() == onscreenCameras;
}

void StepPlayerFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
        PlayerLoop();
}

// The quit comes first because its clean-up still needs the device. The runtime stays up for a
// later start; the test environment's TearDown ends it.
void StopPlayer(const std::string& root)
{
    // The player's quit: its quit event lets go of what the engine keeps from destruction until
    // then (the renderers' identity transform), so the clean-up after it destroys everything.
    EXPECT_TRUE(QuitApplication(true));
    DestroyMainGfxDevice();
    if (s_PlayerFrameScripting)
        UnloadScriptingRuntime();
    s_PlayerFrameScripting = false;
    if (!root.empty())
        std::filesystem::remove_all(root);
}

std::vector<uint8_t> ReadBackBuffer(GfxDevice& device)
{
    std::vector<uint8_t> rgba(size_t(kPlayerFrameSize) * kPlayerFrameSize * 4);
    ImageReference image(kPlayerFrameSize, kPlayerFrameSize, kPlayerFrameSize * 4, kTexFormatRGBA32, rgba.data());
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kPlayerFrameSize, kPlayerFrameSize, 0, 0));
    return rgba;
}

// Row 0 is the bottom of the frame. Alpha is dropped.
std::vector<int> PixelAt(const std::vector<uint8_t>& rgba, int x, int y)
{
    const uint8_t* p = rgba.data() + (size_t(y) * kPlayerFrameSize + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

// Each call reads the whole frame back; for many pixels, call ReadBackBuffer once and use PixelAt.
std::vector<int> ReadPixel(GfxDevice& device, int x, int y)
{
    return PixelAt(ReadBackBuffer(device), x, y);
}

// Multiplies by the column-major view-projection, skipping the depth row, then maps -1..1 to
// 0..kPlayerFrameSize, so a point on the camera's axis lands at half the size. The point must not
// lie in the camera's plane, where cw is 0 under perspective.
Vector2f ScreenPosition(Camera& camera, const Vector3f& point)
{
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    const float* m = viewProjection.m_Data;
    const float cx = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
    const float cy = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
    const float cw = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
    return Vector2f((cx / cw * 0.5f + 0.5f) * kPlayerFrameSize, (cy / cw * 0.5f + 0.5f) * kPlayerFrameSize);
}

Quaternionf RotationAboutY(float degrees)
{
    // Half the angle in radians: 90 degrees gives 0.785, so the quaternion is about (0, 0.707, 0,
    // 0.707).
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// A wrong count fails the test but does not stop it: with no light the result is null, with
// several it is the last one visited.
Light* FindTheSceneLight()
{
    EXPECT_EQ(GetLightManager()->GetLightCount(), 1);
    Light* light = nullptr;
    GetLightManager()->ForEach([&](Light& l) { light = &l; });
    return light;
}
