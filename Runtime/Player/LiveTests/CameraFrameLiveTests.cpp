// The player's own path to a visible frame: a folder our builder writes with one camera that
// clears to a solid colour; the engine starts on it as the player does (run-time set-up, engine
// without and with graphics on the OpenGL core device the build's API list picks, here Mesa's
// llvmpipe through EGL with a pbuffer as its back buffer), loads the first scene through the
// persistent manager and runs real frames through the player loop. The back buffer read after
// the second frame holds the camera's background. The process ends itself after 60 seconds.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr int kScreenSize = 32;

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

// The headless desktop: the size of the device's pbuffer back buffer.
class PbufferScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kScreenSize; }
    int GetHeight() const override { return kScreenSize; }
};

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteFolder(const std::string& data)
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    DataFolderDescription description;
    DataFolderCamera camera;
    camera.clearFlags = 2;
    camera.backgroundColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    description.cameras = {camera};
    core::string error;
    if (!WriteDataFolder(data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
} // namespace

TEST(CameraFrameLive, TwoPlayerFramesClearTheGLBackBufferToTheCamerasBackground)
{
    alarm(60);
    char pattern[] = "/tmp/nimbo-cameraframe-XXXXXX";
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

    // As the player's main routine: the software rasterizer, its command line and the OpenGL
    // device's factory, then the start-up steps.
    ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    InstallGfxDeviceGLES();
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    // The engine's clean-up deletes the screen manager it made.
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

    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    // The frame left the back buffer active; read its centre before anything presents it.
    uint8_t rgba[4] = {};
    ImageReference pixel(1, 1, 4, kTexFormatRGBA32, rgba);
    EXPECT_TRUE(device.ReadbackImage(pixel, kScreenSize / 2, kScreenSize / 2, 1, 1, 0, 0));
    EXPECT_NEAR(rgba[0], 255, 1);
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_NEAR(rgba[2], 64, 1);

    CleanupEngine();
    DestroyMainGfxDevice();
    ShutdownRuntime();
    testing::internal::GetCapturedStdout();
    fs::remove_all(root);
}
