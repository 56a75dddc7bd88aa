// The player's own path to a visible frame: a folder our builder writes with one camera that
// clears to a solid colour; the engine starts on it as the player does (run-time set-up, engine
// without and with graphics on the OpenGL core device the build's API list picks, here Mesa's
// llvmpipe through EGL with a pbuffer as its back buffer), loads the first scene through the
// persistent manager and runs real frames through the player loop. The back buffer read after
// the second frame holds the camera's background. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteCameraFolder(const std::string& data)
{
    PrepareFolderWriter();
    DataFolderDescription description;
    description.describedComponents = {
        {0, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [1, 0.5, 0.25, 1]})"}};
    return WriteFolderForPlayer(data, description);
}
} // namespace

TEST(CameraFrameLive, TwoPlayerFramesClearTheGLBackBufferToTheCamerasBackground)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-cameraframe-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteCameraFolder(data); }));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));

    StepPlayerFrames(2);
    // The frame left the back buffer active; read its centre before anything presents it.
    const std::vector<int> centre = ReadPixel(GetMainGfxDevice(), kPlayerFrameSize / 2, kPlayerFrameSize / 2);
    EXPECT_NEAR(centre[0], 255, 1);
    EXPECT_NEAR(centre[1], 128, 1);
    EXPECT_NEAR(centre[2], 64, 1);

    StopPlayer(root);
    // The quit destroys every object without the object system refusing one of them.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("is not allowed at this time."), std::string::npos) << log;
}
