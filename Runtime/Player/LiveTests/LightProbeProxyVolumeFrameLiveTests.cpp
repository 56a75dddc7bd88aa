// A light probe proxy volume on the player's path: a folder our builder writes whose "level0"
// lightmap settings reference a LightProbes asset (one tetrahedron: a red probe at x = -0.6, three
// blue ones on the face at x = +0.6), and a quad that fills the frame of an orthographic camera,
// lit through a proxy volume on its own object (light probe usage 2; a custom 1 x 1 x 1 box and a
// custom 3 x 1 x 1 grid, whose texture is 12 texels wide) with the proxy-volume test shader, which
// samples the volume's 3D SH texture. The engine starts on it as the player does (OpenGL core on
// Mesa's llvmpipe through EGL) and runs real frames through the player loop: the quad reads red
// at its left end and blue at its right. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Red's weight across the volume is (0.6 - x) / 1.2: the quad's cells at x = -0.5, 0 and 0.5.
constexpr Vector3f kProxyProbePositions[4] = {Vector3f(-0.6f, 0, 0), Vector3f(0.6f, -10, -10), Vector3f(0.6f, 10, -10),
                                              Vector3f(0.6f, 0, 10)};

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteProxyVolumeFolder(const std::string& data)
{
    PrepareFolderWriter();
    Mesh* quad = MakeFrameQuad();
    LightProbes* probes = MakeSceneLightProbes(kProxyProbePositions, MakeRedToBlueProbeCoefficients());
    DataFolderDescription description = QuadFrameDescription(quad);
    description.assets.push_back(probes);
    description.shaders.push_back(ShaderBuilder::BuildProxyVolumeTestShader());
    description.materials.push_back(R"({"name": "ProxyVolumeLit", "shader": "Test/ProxyVolumeLit", "properties": {"_Color": [1, 1, 1, 1]}})");
    description.describedComponents.push_back(
        {0, Format(R"({"class": "LightProbeProxyVolume", "m_BoundingBoxMode": %d, "m_BoundingBoxSize": [1, 1, 1],
                      "m_ResolutionMode": %d, "m_ResolutionX": 3, "m_ResolutionY": 1, "m_ResolutionZ": 1})",
                   int(LightProbeProxyVolume::kCustom), int(LightProbeProxyVolume::kResolutionCustom))});
    AddFrameQuadRenderer(description, "ProxyVolumeLit", R"("m_LightProbeUsage": 2)");
    description.lightmapSettings = R"({"m_LightProbes": "Scene Light Probes"})";
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    DestroyObjectChecked(probes, true);
    return written;
}
} // namespace

TEST(LightProbeProxyVolumeFrameLive, APlaneThroughTheVolumeReadsRedAtOneEndAndBlueAtTheOther)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-proxyvolume-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunInChildProcess([&] { return WriteProxyVolumeFolder(data); }));
    ASSERT_TRUE(StartPlayer(data));
    // The device takes the volumes, in texture format 20 (the shader reads that layout: the
    // constant term first), as it has no format 6.
    ASSERT_TRUE(LightProbeProxyVolume::IsFeatureSupported());
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat]);
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat]);

    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(2);
    ASSERT_EQ(GetLightProbeProxyVolumeManager().GetVolumeCount(), 1);
    const LightProbeProxyVolume& volume = *GetLightProbeProxyVolumeManager().GetVolumes()[0];
    const Texture3D* texture = volume.GetTexture(volume.GetCurrentTextureIndex());
    ASSERT_NE(texture, nullptr) << "a grid that is not a power of two still gets its texture";
    EXPECT_EQ(texture->GetDataWidth(), 12);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBAFloat);
    ASSERT_EQ(GetLightProbeProxyVolumeManager().GetRecords().size(), 1u);
    EXPECT_NE(GetLightProbeProxyVolumeManager().GetRecords()[0].textureID, 0);

    // Columns 5 and 26 of 32 on the middle row, at x = -/+0.328: red's weight (0.6 - x) / 1.2 is
    // 0.773 and 0.227 there, blue's the rest; the grid's three cells interpolate it linearly.
    const int row = kPlayerFrameSize / 2;
    struct Column
    {
        int x;
        float red;
    } columns[] = {{5, 0.7734f}, {26, 0.2266f}};
    for (const Column& column : columns)
    {
        const std::vector<int> pixel = ReadPixel(device, column.x, row);
        EXPECT_NEAR(pixel[0], 255.0f * column.red, 3.0f) << "column " << column.x;
        EXPECT_LE(pixel[1], 1) << "column " << column.x;
        EXPECT_NEAR(pixel[2], 255.0f * (1.0f - column.red), 3.0f) << "column " << column.x;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
