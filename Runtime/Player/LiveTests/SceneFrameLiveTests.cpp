// A loaded scene is visible: a folder our builder writes with a camera at (0, 0, -5) looking
// down +Z (solid black clear) and a unit cube MeshRenderer at the origin, drawn with an unlit
// colour shader of the shader builder in a red material. The engine starts on it as the player
// does (OpenGL core on Mesa's llvmpipe through EGL), loads the first scene and runs real frames
// through the player loop: culling, the render-loop entry and the forward loop's render jobs.
// After the second frame the back buffer is red inside the cube's projected square and black
// outside it. The process ends itself after 60 seconds.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr int kScreenSize = 32;
constexpr float kFieldOfView = 30.0f;

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

class PbufferScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kScreenSize; }
    int GetHeight() const override { return kScreenSize; }
};

// The model-view-projection alone places the cube; the material's colour fills it.
ShaderBuilder::BuiltShader BuildUnlitColorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/UnlitColor", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteFolder(const std::string& data)
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f)};
    DataFolderCamera camera;
    camera.root = 1;
    camera.clearFlags = 2;
    camera.backgroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    camera.fieldOfView = kFieldOfView;
    description.cameras = {camera};
    description.assets = {cube};
    description.shaders.push_back(BuildUnlitColorShader());
    description.materials.push_back({"Red", 0, {{"_Color", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)}}});
    description.meshRenderers.push_back({0, 0, {0}});
    core::string error;
    const bool written = WriteDataFolder(data.c_str(), description, &error);
    DestroyObjectChecked(cube, true);
    if (!written)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

struct PixelSquare
{
    float x0, y0, x1, y1;
};

// The screen rectangle of the cube's eight corners through the camera's matrices.
PixelSquare ProjectUnitCube(Camera& camera)
{
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    const float* m = viewProjection.m_Data;
    PixelSquare square{1e9f, 1e9f, -1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner)
    {
        const float x = corner & 1 ? 0.5f : -0.5f, y = corner & 2 ? 0.5f : -0.5f, z = corner & 4 ? 0.5f : -0.5f;
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        const float px = (cx / cw * 0.5f + 0.5f) * kScreenSize;
        const float py = (cy / cw * 0.5f + 0.5f) * kScreenSize;
        square.x0 = std::min(square.x0, px);
        square.x1 = std::max(square.x1, px);
        square.y0 = std::min(square.y0, py);
        square.y1 = std::max(square.y1, py);
    }
    return square;
}
} // namespace

TEST(SceneFrameLive, TwoPlayerFramesDrawTheBuilderWrittenCubeRedInsideItsProjectedSquare)
{
    alarm(60);
    char pattern[] = "/tmp/nimbo-sceneframe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string data = root + "/Game_Data";
    std::fflush(stdout);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
        _exit(WriteFolder(data));
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    InstallGfxDeviceGLES();
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new PbufferScreen); };

    testing::internal::CaptureStdout();
    InitializeRuntime();
    const core::string folder = data.c_str();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder, folder));
    ASSERT_TRUE(PlayerInitEngineGraphics(0));
    GfxDevice& device = GetMainGfxDevice();
    EXPECT_EQ(device.GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(StartFirstScene(false), nullptr);
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    Camera& camera = *GetRenderManager().GetOnscreenCameras()[0];

    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    uint8_t rgba[kScreenSize * kScreenSize * 4] = {};
    ImageReference image(kScreenSize, kScreenSize, kScreenSize * 4, kTexFormatRGBA32, rgba);
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kScreenSize, kScreenSize, 0, 0));
    const std::string log = testing::internal::GetCapturedStdout();

    // The cube is centred on the view axis, so its square is centred on the screen whichever way
    // rows are numbered.
    const PixelSquare square = ProjectUnitCube(camera);
    EXPECT_GT(square.x1 - square.x0, 8.0f);
    const auto at = [&](float x, float y)
    {
        const int px = int(std::floor(x)), py = int(std::floor(y));
        const uint8_t* p = rgba + (size_t(py) * kScreenSize + size_t(px)) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red = {255, 0, 0}, black = {0, 0, 0};
    for (const auto& [x, y] : {std::pair{square.x0 + 2, square.y0 + 2}, std::pair{square.x1 - 2, square.y0 + 2},
                               std::pair{square.x0 + 2, square.y1 - 2}, std::pair{square.x1 - 2, square.y1 - 2}})
        EXPECT_EQ(at(x, y), red) << "inside at " << x << ", " << y;
    const float cx = (square.x0 + square.x1) / 2, cy = (square.y0 + square.y1) / 2;
    for (const auto& [x, y] : {std::pair{square.x0 - 2, cy}, std::pair{square.x1 + 2, cy}, std::pair{cx, square.y0 - 2},
                               std::pair{cx, square.y1 + 2}, std::pair{square.x0 - 2, square.y0 - 2},
                               std::pair{square.x1 + 2, square.y1 + 2}})
        EXPECT_EQ(at(x, y), black) << "outside at " << x << ", " << y;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    CleanupEngine();
    DestroyMainGfxDevice();
    ShutdownRuntime();
    fs::remove_all(root);
}
