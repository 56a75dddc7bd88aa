// A lens flare hidden by a collider, end to end: the player executable runs windowed on an X
// server (Xvfb, started by the test) with the OpenGL device on llvmpipe, over a builder-written
// folder: a camera with a flare layer at the origin looking along +z, a directional light 10
// ahead with a positional lens flare (one element, kOccludedFlareTexel x kOccludedFlareColour), and a box
// collider 5 ahead on a root of its own that the scene's script moves aside at frame 20. The
// flare's visibility rays run on the job workers through the physics raycast interface: frame
// 15 has no flare at the centre (the ray meets the box, fade 0), frame 40 has it.
#include "Player/EndToEnd/FrameCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace FrameCapture;

constexpr int kOcclusionWidth = 320;
constexpr int kOcclusionHeight = 240;
const ColorRGBA32 kOccludedFlareTexel(102, 204, 51, 255);
constexpr double kOccludedFlareColour[3] = {0.5, 0.5, 1.0};

void DescribeFlareScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "FlareOcclusionProbe");
    description.defaultScreenWidth = kOcclusionWidth;
    description.defaultScreenHeight = kOcclusionHeight;
    description.defaultIsFullScreen = false;
    description.defaultIsNativeResolution = false;
    description.displayResolutionDialog = 0;
    description.antiAliasing = 0;
    description.rootCount = 4;
    description.rootNames = {"Probe", "Camera", "Sun", "Blocker"};
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 10), Vector3f(0, 0, 5)};

    Texture2D* texture = MakeBuilderTexture2D("FlareImage", 4, 4, kTexFormatRGBA32, false, false, 0);
    const std::vector<ColorRGBA32> texels(16, kOccludedFlareTexel);
    texture->SetAllPixels32(0, texels.data(), int(texels.size()));
    auto* flare = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    flare->Reset();
    flare->SetName("Flare");
    FlareElement element;
    element.m_Position = 0.0f;
    element.m_Size = 20.0f;
    element.m_Color = ColorRGBAf(float(kOccludedFlareColour[0]), float(kOccludedFlareColour[1]), float(kOccludedFlareColour[2]), 1.0f);
    element.m_UseLightColor = false;
    element.m_Rotate = element.m_Zoom = element.m_Fade = false;
    flare->m_Elements = {element};
    flare->m_FlareTexture = texture;
    flare->m_TextureLayout = 2;
    flare->m_UseFog = false;
    description.levelObjects = {texture, flare};

    description.describedComponents.push_back(
        {1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "field of view": 60,
                "near clip plane": 0.3, "far clip plane": 100, "m_RenderingPath": 1})"});
    description.describedComponents.push_back({1, R"({"class": "FlareLayer"})"});
    description.describedComponents.push_back({2, R"({"class": "Light", "m_Type": 1, "m_Intensity": 1})"});
    // A directional entry's viewport point lies along its direction and its ray along the
    // opposite one, so one box cannot stand between the camera and a flare it sees: the flare
    // of this light is positional.
    description.describedComponents.push_back({2, R"({"class": "LensFlare", "m_Flare": "Flare", "m_FadeSpeed": 1e6})"});
    description.describedComponents.push_back({3, R"({"class": "BoxCollider", "m_Size": [4, 4, 1]})"});
}

TEST(FlareOcclusionWindowed, TheFlareIsHiddenWhileTheBoxBlocksItsRayAndShowsOnceTheScriptMovesTheBox)
{
    std::string pattern = TemporaryPath("nimbo-flare-occlusion-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    struct Remove
    {
        std::string folder;
        ~Remove()
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    } remove{folder};

    if (std::getenv("FLARE_OCCLUSION_X11_INNER") == nullptr)
    {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no xvfb-run";
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        const std::string command = std::string("FLARE_OCCLUSION_X11_INNER=1 xvfb-run -a -s '-screen 0 1024x768x24' '") + self +
                                    "' --gtest_filter=FlareOcclusionWindowed.* > '" + folder + "/inner.txt' 2>&1";
        const int status = std::system(command.c_str());
        const std::string inner = ReadWholeFile(folder + "/inner.txt");
        std::printf("%s", inner.c_str());
        EXPECT_EQ(status, 0) << inner;
        return;
    }

    const std::string player = folder + "/Probe";
    std::filesystem::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(folder + "/Probe_Data", &DescribeFlareScene));
    const std::string log = folder + "/player.log";
    const int status = RunPlayerAsUser(folder, player, {"-logfile", log},
                                       {{"SDL_VIDEODRIVER", nullptr},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"WAYLAND_DISPLAY", nullptr},
                                        {"NIMBO_LOG_FILE", nullptr},
                                        {"HOME", folder.c_str()},
                                        {"XDG_CONFIG_HOME", (folder + "/config").c_str()}},
                                       60);
    const std::string text = ReadWholeFile(log);
    ASSERT_EQ(status, 0) << ReadWholeFile(folder + "/stdout.txt") << ReadWholeFile(folder + "/stderr.txt") << text;
    EXPECT_NE(text.find("moved Blocker at frame 20"), std::string::npos) << text;
    for (const std::string& line : ErrorLines(text))
        ADD_FAILURE() << "log line: " << line;

    CapturedFrame blocked, clear;
    std::string why;
    ASSERT_TRUE(ReadPng(folder + "/Probe_Data/Blocked.png", blocked, why)) << why << text;
    ASSERT_TRUE(ReadPng(folder + "/Probe_Data/Clear.png", clear, why)) << why << text;
    ASSERT_EQ(int(blocked.width), kOcclusionWidth);
    ASSERT_EQ(int(blocked.height), kOcclusionHeight);
    ASSERT_EQ(clear.width, blocked.width);
    const std::array<double, 3> black{0.0, 0.0, 0.0};
    std::array<double, 3> flared{};
    const uint8_t texel[3] = {kOccludedFlareTexel.r, kOccludedFlareTexel.g, kOccludedFlareTexel.b};
    for (int c = 0; c < 3; ++c)
        flared[size_t(c)] = texel[c] / 255.0 * kOccludedFlareColour[c];
    ExpectPixel(blocked, kOcclusionWidth / 2, kOcclusionHeight / 2, black, 2.0, "flare hidden by the box");
    ExpectPixel(clear, kOcclusionWidth / 2, kOcclusionHeight / 2, flared, 4.0, "flare once the box is gone");
    // Away from the flare both frames are the clear colour.
    ExpectPixel(clear, 4, 4, black, 2.0, "corner");
}
} // namespace
