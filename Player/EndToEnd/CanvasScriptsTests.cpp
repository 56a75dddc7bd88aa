// The player executable in batch mode on a builder-written folder with canvases: an overlay canvas
// and a camera canvas, driven by the canvas pass each frame, and the script's count of the
// will-render event.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Root 0 the camera (60 degrees) with the probe, root 1 "Overlay" (overlay canvas), root 2
// "CameraCanvas" (camera canvas on root 0's camera at plane distance 100).
void DescribeCanvasScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "CanvasProbe");
    description.rootCount = 3;
    description.rootNames = {"Main Camera", "Overlay", "CameraCanvas"};
    description.rootPositions = {Vector3f(0.0f, 1.0f, -10.0f)};
    description.describedComponents.push_back({0, R"({"class": "Camera", "field of view": 60})"});
    description.describedComponents.push_back({1, R"({"class": "RectTransform"})"});
    description.describedComponents.push_back({1, R"({"class": "Canvas", "m_RenderMode": 0})"});
    description.describedComponents.push_back({2, R"({"class": "RectTransform"})"});
    description.describedComponents.push_back(
        {2, R"({"class": "Canvas", "m_RenderMode": 1, "m_Camera": "Main Camera", "m_PlaneDistance": 100})"});
}

std::string CanvasFixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

// Each test starts from its own batch-mode run of the player on the folder.
class CanvasScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunBatchPlayer(m_Run, TemporaryPath("nimbo-canvas-scripts-XXXXXX"), PLAYER_EXECUTABLE,
                                   &DescribeCanvasScene));
    }
    BatchPlayerRun m_Run;
};
} // namespace

TEST_F(CanvasScripts, TheCanvasPassDrivesBothCanvasesAndRaisesWillRenderOnceAFrame)
{
    ASSERT_EQ(m_Run.exitCode, 0) << m_Run.output << m_Run.log;
    const std::string& text = m_Run.log;
    int width = 0;
    int height = 0;
    const size_t screen = text.find("\nscreen ");
    ASSERT_NE(screen, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + screen + 1, "screen %d %d", &width, &height), 2) << text;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const std::string overlay = "overlay size " + CanvasFixed(width) + " " + CanvasFixed(height) + " anchored " + CanvasFixed(width / 2.0) +
                                " " + CanvasFixed(height / 2.0) + " position " + CanvasFixed(width / 2.0) + " " +
                                CanvasFixed(height / 2.0) + " 0.0000 scale 1.0000";
    EXPECT_NE(text.find("\n" + overlay + "\n"), std::string::npos) << overlay << "\n" << text;
    const double scale = std::tan(30.0 / 180.0 * M_PI) * 200.0 / height;
    const std::string onCamera = "camera canvas scale " + CanvasFixed(scale) + " distance 100.0000";
    EXPECT_NE(text.find("\n" + onCamera + "\n"), std::string::npos) << onCamera << "\n" << text;
    EXPECT_NE(text.find("\nwill render 5\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to find method"), std::string::npos) << text;
    // The builder's canvas roots load with every component they list.
    EXPECT_EQ(text.find("Component could not be loaded"), std::string::npos) << text;
}
