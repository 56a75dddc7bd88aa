// The forward loop's opaque and transparent passes in the player's frames: a folder our builder
// writes with a camera at (0, 0, -5) clearing to solid blue, an opaque red quad on the left with
// two more of its material above and below the middle (consecutive nodes of one state, drawn
// through the batch renderer without applying the pass again), and on the right two overlapping
// half-transparent quads at different depths (green behind, red in front) whose shader tests no
// depth, so only the back-to-front order makes the right colour. All use shader-builder shaders
// with one "Always" pass. Built twice, with the player setting "graphicsJobs" off and on
// (GRAPHICS_JOBS); each run starts the engine as the player does on OpenGL core (llvmpipe through
// EGL) and reads the back buffer after the second frame. The graphics-jobs build also runs the
// same scene with graphics jobs off in a child process first: both frames must be identical.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Unlit colour through the model-view-projection, one "Always" pass that tests no depth and culls
// nothing; the transparent one blends by source alpha in the transparent queue.
ShaderBuilder::BuiltShader BuildPassColorShader(const char* name, bool transparent)
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader(name, glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedSubShader& subShader = built.parsedForm.m_SubShaders[0];
    SerializedPass& pass = subShader.m_Passes[0];
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "Always");
    if (transparent)
    {
        ShaderBuilder::AddTag(subShader.m_Tags, "Queue", "Transparent");
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(5.0f);  // source alpha
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(10.0f); // one minus source alpha
    }
    return built;
}

const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBAf kFarColor(0.0f, 1.0f, 0.0f, 0.5f);
const ColorRGBAf kNearColor(1.0f, 0.0f, 0.0f, 0.5f);
const Vector3f kUpperQuad(0.0f, 1.1f, 0.0f);
const Vector3f kLowerQuad(0.0f, -1.1f, 0.0f);

int WritePassesFolder(const std::string& data, bool graphicsJobs)
{
    PrepareFolderWriter();
    Mesh* quad = MakeBuilderMesh("Quad");
    DataFolderDescription description;
    description.graphicsJobs = graphicsJobs;
    description.rootCount = 6;
    // The camera, the opaque quad, then the near and far transparent quads (the near one is
    // listed first, so list order alone would draw it first), then the two other opaque quads.
    description.rootPositions = {Vector3f(0.0f, 0.0f, -5.0f),
                                 Vector3f(-0.7f, 0.0f, 0.0f),
                                 Vector3f(0.7f, 0.0f, 0.0f),
                                 Vector3f(0.7f, 0.0f, 1.0f),
                                 kUpperQuad,
                                 kLowerQuad};
    description.describedComponents = {
        {0, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [%.9g, %.9g, %.9g, %.9g],
                      "field of view": 30})", kBackground.r, kBackground.g, kBackground.b, kBackground.a)}};
    description.assets = {quad};
    description.shaders.push_back(BuildPassColorShader("Test/OpaqueColor", false));
    description.shaders.push_back(BuildPassColorShader("Test/TransparentColor", true));
    description.materials.push_back(R"({"name": "Red", "shader": "Test/OpaqueColor", "properties": {"_Color": [1, 0, 0, 1]}})");
    description.materials.push_back(Format(R"({"name": "Near", "shader": "Test/TransparentColor", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kNearColor.r), double(kNearColor.g), double(kNearColor.b), double(kNearColor.a)));
    description.materials.push_back(Format(R"({"name": "Far", "shader": "Test/TransparentColor", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kFarColor.r), double(kFarColor.g), double(kFarColor.b), double(kFarColor.a)));
    description.describedComponents.push_back({1, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({1, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    description.describedComponents.push_back({2, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({2, R"({"class": "MeshRenderer", "m_Materials": ["Near"]})"});
    description.describedComponents.push_back({3, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({3, R"({"class": "MeshRenderer", "m_Materials": ["Far"]})"});
    description.describedComponents.push_back({4, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({4, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    description.describedComponents.push_back({5, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({5, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    return written;
}

// Source-alpha blending as the 8-bit target stores it.
std::vector<int> Blend(const ColorRGBAf& source, const std::vector<int>& destination)
{
    const float s[3] = {source.r, source.g, source.b};
    std::vector<int> out(3);
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = int(std::lround(s[c] * 255.0f * source.a + float(destination[size_t(c)]) * (1.0f - source.a)));
    return out;
}

// One player run: start-up on the folder in this process, two frames through the player loop,
// the back buffer read after the second, and the pixels of the points asked for; then the
// engine is shut down. False (with the log on stderr) when a step failed.
struct PlayerFrame
{
    std::vector<uint8_t> rgba;
    bool graphicsJobs = false;
    std::vector<std::pair<int, int>> points;
    std::string log;
};

bool RunPlayerFrames(const std::string& data, const std::vector<Vector3f>& worldPoints, PlayerFrame& frame)
{
    testing::internal::CaptureStdout();
    const bool ok = StartPlayer(data);
    if (ok)
    {
        Camera& camera = *GetRenderManager().GetOnscreenCameras()[0];
        frame.graphicsJobs = GetGlobalShaderState()->graphicsJobs;
        StepPlayerFrames(2);
        frame.rgba = ReadBackBuffer(GetMainGfxDevice());
        for (const Vector3f& p : worldPoints)
        {
            const Vector2f pixel = ScreenPosition(camera, p);
            frame.points.push_back({int(std::floor(pixel.x)), int(std::floor(pixel.y))});
        }
    }
    frame.log = testing::internal::GetCapturedStdout();
    if (!ok)
        std::fprintf(stderr, "%s\n", frame.log.c_str());
    StopPlayer();
    return ok;
}
} // namespace

// One name per build, so both runs are listed.
#if GRAPHICS_JOBS
#define FORWARD_PASSES_SUITE ForwardPassesGraphicsJobsLive
#else
#define FORWARD_PASSES_SUITE ForwardPassesLive
#endif
TEST(FORWARD_PASSES_SUITE, OpaqueOverTheClearAndTransparentQuadsBlendedBackToFront)
{
    alarm(120);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-forwardpasses-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WritePassesFolder(data, GRAPHICS_JOBS != 0); }));
#if GRAPHICS_JOBS
    // The same scene with graphics jobs off, in a child of its own (one engine per process).
    const std::string serialData = root + "/Serial_Data";
    const std::string serialImage = root + "/serial.rgba";
    ASSERT_TRUE(RunInChildProcess([&] { return WritePassesFolder(serialData, false); }));
    ASSERT_TRUE(RunInChildProcess(
        [&]
        {
            PlayerFrame serial;
            if (!RunPlayerFrames(serialData, {}, serial) || serial.graphicsJobs)
                return 1;
            FILE* file = std::fopen(serialImage.c_str(), "wb");
            const bool written = file != nullptr && std::fwrite(serial.rgba.data(), 1, serial.rgba.size(),
                                                                file) == serial.rgba.size();
            return (file != nullptr && std::fclose(file) == 0 && written) ? 0 : 1;
        }));
#endif

    const std::vector<Vector3f> points = {Vector3f(-0.7f, 0.0f, 0.0f), Vector3f(0.7f, 0.0f, 0.5f), kUpperQuad,
                                          kLowerQuad};
    PlayerFrame frame;
    ASSERT_TRUE(RunPlayerFrames(data, points, frame));
    EXPECT_EQ(frame.graphicsJobs, GRAPHICS_JOBS != 0);
    const auto at = [&](int x, int y) { return PixelAt(frame.rgba, x, y); };
    const auto near = [](const std::vector<int>& a, const std::vector<int>& b)
    {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > 2)
                return false;
        return true;
    };
    const std::vector<int> blue = {0, 0, 255}, red = {255, 0, 0};
    const int middle = kPlayerFrameSize / 2;
    const auto [opaqueX, opaqueY] = frame.points[0];
    EXPECT_EQ(at(opaqueX, opaqueY), red) << "opaque quad centre";
    EXPECT_EQ(at(opaqueX, 1), blue) << "beside the opaque quad, at one edge";
    EXPECT_EQ(at(opaqueX, kPlayerFrameSize - 2), blue) << "beside the opaque quad, at the other edge";
    EXPECT_EQ(at(middle, middle), blue) << "between the quads";
    EXPECT_EQ(at(frame.points[2].first, frame.points[2].second), red) << "upper quad of the same material";
    EXPECT_EQ(at(frame.points[3].first, frame.points[3].second), red) << "lower quad of the same material";
    // Where both transparent quads cover the pixel: the far one over the clear, then the near one.
    const auto [overlapX, overlapY] = frame.points[1];
    const std::vector<int> expected = Blend(kNearColor, Blend(kFarColor, blue));
    EXPECT_TRUE(near(at(overlapX, overlapY), expected))
        << at(overlapX, overlapY)[0] << "," << at(overlapX, overlapY)[1] << "," << at(overlapX, overlapY)[2]
        << " vs " << expected[0] << "," << expected[1] << "," << expected[2];

#if GRAPHICS_JOBS
    std::vector<uint8_t> serial(frame.rgba.size());
    FILE* file = std::fopen(serialImage.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(serial.data(), 1, serial.size(), file), serial.size());
    std::fclose(file);
    int differing = 0;
    for (size_t i = 0; i < serial.size(); i += 4)
        differing += std::memcmp(&serial[i], &frame.rgba[i], 3) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels that differ from the frame drawn with graphics jobs off";
#endif
    if (HasFailure())
        std::fprintf(stderr, "%s\n", frame.log.c_str());
    std::filesystem::remove_all(root);
}
