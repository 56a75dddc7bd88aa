// The player's own start-up and frames on OpenGL core (Mesa's llvmpipe through EGL) over a data
// folder our builder writes: "level0" holds one camera clearing to blue whose script draws a
// green GL quad over the middle of the picture after the camera renders, and blits the folder's
// resource texture into a render texture of its size. The back buffer shows the quad inside and
// the clear colour outside; the render texture holds the source's texels.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kQuadSourceSize = 8;

// The material's "_Color" over whatever the matrices place, testing and writing no depth.
ShaderBuilder::BuiltShader BuildGLQuadColorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/GLQuadColor", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

// Runs in the writer's child process, which keeps the texture until it exits.
void DescribeGLQuadScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(GL_QUAD_PLAYER_PROBE_ASSEMBLY_PATH, "GLQuadPlayerProbe");
    description.rootCount = 1;
    description.describedComponents.push_back(
        {0, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]})"});
    description.shaders.push_back(BuildGLQuadColorShader());
    Texture2D* source = MakeBuilderTexture2D("source", kQuadSourceSize, kQuadSourceSize, kTexFormatRGBA32, false,
                                             true, 41);
    description.resources = {{"blit/source", source}};
}

template <typename T>
T* FindNamed(const char* name)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<T>(), found);
    for (Object* object : found)
        if (std::string(static_cast<T*>(object)->GetName()) == name)
            return static_cast<T*>(object);
    return nullptr;
}

TEST(GLQuadPlayer, TheScriptsGLQuadCoversTheMiddleAndItsBlitCopiesTheSourceTexels)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-glquad-player-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeGLQuadScene));

    testing::internal::CaptureStdout();
    ASSERT_TRUE(StartPlayer(data));
    StepPlayerFrames(2);
    GfxDevice& device = GetMainGfxDevice();
    const std::vector<uint8_t> rgba = ReadBackBuffer(device);

    const std::vector<int> green = {0, 255, 0}, blue = {0, 0, 255};
    for (const auto& [x, y] : {std::pair{16, 16}, {9, 9}, {22, 22}})
        EXPECT_EQ(PixelAt(rgba, x, y), green) << x << "," << y;
    for (const auto& [x, y] : {std::pair{1, 1}, {30, 16}, {16, 30}, {5, 5}})
        EXPECT_EQ(PixelAt(rgba, x, y), blue) << x << "," << y;

    RenderTexture* target = FindNamed<RenderTexture>("BlitTarget");
    Texture2D* source = FindNamed<Texture2D>("source");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    uint8_t texels[kQuadSourceSize * kQuadSourceSize * 4] = {};
    ImageReference image(kQuadSourceSize, kQuadSourceSize, kQuadSourceSize * 4, kTexFormatRGBA32, texels);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, kQuadSourceSize, kQuadSourceSize, 0, 0));
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The source keeps its default bilinear filtering: a same-size copy samples texel centres, so
    // every texel comes through unblended.
    EXPECT_EQ(source->GetSettings().m_FilterMode, 1);
    for (int y = 0; y < kQuadSourceSize; ++y)
        for (int x = 0; x < kQuadSourceSize; ++x)
        {
            const ColorRGBAf expected = source->GetPixel(0, x, y);
            const uint8_t* texel = texels + (size_t(y) * kQuadSourceSize + size_t(x)) * 4;
            EXPECT_NEAR(texel[0], std::lround(expected.r * 255.0f), 1) << x << "," << y;
            EXPECT_NEAR(texel[1], std::lround(expected.g * 255.0f), 1) << x << "," << y;
            EXPECT_NEAR(texel[2], std::lround(expected.b * 255.0f), 1) << x << "," << y;
        }

    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("blit: 8x8"), std::string::npos) << log;
    EXPECT_EQ(log.find("quad: no pass"), std::string::npos) << log;
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());

    StopPlayer(root);
}
} // namespace
