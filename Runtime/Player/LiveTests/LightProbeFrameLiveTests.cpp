// Baked light probes on the player's path: a folder our builder writes whose "level0" lightmap
// settings reference a LightProbes asset (one tetrahedron around the origin with an outer cell on
// each face, every probe carrying the same constant terms, red the largest), and a quad in front
// of a camera that fills the frame (a LightProbeGroup on the camera's object), drawn with the probe-lit test shader (albedo times the
// constant terms of "nimbo_SHAr/g/b"). The engine starts on it as the player does (OpenGL core on
// Mesa's llvmpipe through EGL) and runs real frames through the player loop: the quad reads the
// probes' colour, green and blue below red by the probes' ratios, and the quad's renderer keeps
// the tetrahedron its search ended in. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The probes' constant terms: red 0.8, green a quarter of it, blue half of it.
constexpr float kProbeConstants[3] = {0.8f, 0.2f, 0.4f};
// The quad's centre (0, 0, 0) lies inside at weights (0.4, 0.2, 0.2, 0.2).
constexpr Vector3f kProbePositions[4] = {Vector3f(-2, -2, -2), Vector3f(8, -2, -2), Vector3f(-2, 8, -2),
                                         Vector3f(-2, -2, 8)};

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteLightProbeFolder(const std::string& data)
{
    PrepareFolderWriter();
    Mesh* quad = MakeFrameQuad();
    LightProbes* probes = MakeSceneLightProbes(
        kProbePositions, MakeConstantProbeCoefficients(4, kProbeConstants[0], kProbeConstants[1], kProbeConstants[2]));
    DataFolderDescription description = QuadFrameDescription(quad);
    description.assets.push_back(probes);
    description.shaders.push_back(ShaderBuilder::BuildLightProbeTestShader());
    description.materials.push_back(R"({"name": "ProbeLit", "shader": "Test/LightProbeLit", "properties": {"_Color": [1, 1, 1, 1]}})");
    // The group that marks where the probes were placed, on the camera's object.
    description.describedComponents.push_back({1, R"({"class": "LightProbeGroup"})"});
    AddFrameQuadRenderer(description, "ProbeLit");
    description.lightmapSettings = R"({"m_LightProbes": "Scene Light Probes"})";
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    DestroyObjectChecked(probes, true);
    return written;
}
} // namespace

TEST(LightProbeFrameLive, AProbeLitQuadReadsTheProbesColour)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-lightprobes-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunInChildProcess([&] { return WriteLightProbeFolder(data); }));
    ASSERT_TRUE(StartPlayer(data));

    // The scene's lightmap settings reference the probes the builder wrote, links intact.
    LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    const LightProbes* probes = settings->GetLightProbes();
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(GetLightProbes(), probes);
    EXPECT_EQ(probes->GetProbeCount(), 4);
    EXPECT_EQ(probes->GetTetrahedraCount(), 5);
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    // The loaded group, enabled on an active object, is in the list of enabled groups.
    const LightProbeGroup* group = GetFirstEnabledLightProbeGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(GetNextEnabledLightProbeGroup(*group), nullptr);

    // The quad's renderer has searched nothing yet; its frames' node preparation stores the cell
    // it found (the inner tetrahedron 0), where its next search starts.
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MeshRenderer>(), renderers);
    ASSERT_EQ(renderers.size(), 1u);
    auto* quadRenderer = static_cast<MeshRenderer*>(renderers[0]);
    EXPECT_EQ(quadRenderer->GetRendererData().lightProbeTetIndex, -1);

    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    EXPECT_EQ(quadRenderer->GetRendererData().lightProbeTetIndex, 0);
    const int half = kPlayerFrameSize / 2;
    const std::vector<int> pixel = ReadPixel(device, half, half);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[size_t(c)], 255.0f * kProbeConstants[c], 2.0f) << "channel " << c;
    ASSERT_GT(pixel[0], 0);
    EXPECT_NEAR(float(pixel[1]) / float(pixel[0]), kProbeConstants[1] / kProbeConstants[0], 0.02f);
    EXPECT_NEAR(float(pixel[2]) / float(pixel[0]), kProbeConstants[2] / kProbeConstants[0], 0.02f);
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
