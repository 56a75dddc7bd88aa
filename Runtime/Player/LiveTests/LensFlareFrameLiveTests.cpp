// Halos and lens flares on the player's path: a folder our builder writes whose "level0" holds a
// camera at (0, 0, -5) looking down +Z (solid black clear) with a flare layer and a halo layer,
// and a white point light at the origin drawing its halo and carrying a lens flare whose one
// element sits at position 1 (the screen centre). The graphics settings' halo and lens flare
// slots hold test shaders that add, so each source shows in a channel of its own: the halo's
// disc in red, the flare's element in green. The engine starts on it as the player does (OpenGL
// core on Mesa's llvmpipe through EGL) and runs 25 real frames through the player loop: the
// centre pixel is brighter than the background. The process ends itself after 60 seconds.
// The device runs behind its worker thread ("-force-gfx-mt"), as in the player: the halo's and the
// flare's geometry jobs write through the threaded client.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Position, colour and the first texture coordinate.
constexpr uint32_t kGlareVertexChannels = 0x0d;

// One additive pass that tests and writes no depth; fragment turns the vertex colour c and
// texture coordinate uv into the output.
ShaderBuilder::BuiltShader BuildGlareShader(const char* name, const char* fragment)
{
    const core::string glsl =
        core::string("#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                     "in vec4 in_COLOR0;\nin vec2 in_TEXCOORD0;\nout vec4 c;\nout vec2 uv;\n"
                     "void main(){c=in_COLOR0;uv=in_TEXCOORD0;gl_Position=glstate_matrix_mvp*in_POSITION0;}\n"
                     "#endif\n#ifdef FRAGMENT\nin vec4 c;\nin vec2 uv;\nout vec4 o;\nvoid main(){") +
        fragment + "}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader(name, glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, kGlareVertexChannels);
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    return built;
}

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteGlareFolder(const std::string& data)
{
    PrepareFolderWriter();
    Texture2D* texture = MakeBuilderTexture2D("GlareImage", 4, 4, kTexFormatRGBA32, false, false, 0);
    auto* flare = static_cast<Flare*>(
        Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    flare->Reset();
    flare->SetName("Glare");
    FlareElement element;
    element.m_Position = 1.0f;
    element.m_Size = 20.0f;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    flare->m_Elements = {element};
    flare->m_FlareTexture = texture;
    flare->m_TextureLayout = 2;
    flare->m_UseFog = false;

    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    // The halo's size is the range times the halo strength (0.5 by default): 1 unit, about 5.5
    // pixels at 5 units with the 60 degree view.
    description.describedComponents = {
        {0, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]})"},
        {1, R"({"class": "Light", "m_DrawHalo": true, "m_Range": 2})"},
        {0, R"({"class": "FlareLayer"})"},
        {0, R"({"class": "HaloLayer"})"},
        {1, R"({"class": "LensFlare", "m_Flare": "Glare"})"}};
    description.assets = {texture};
    description.levelObjects = {flare};
    description.shaders.push_back(BuildGlareShader(
        "Test/GlareHalo", "float f=clamp(1.0-2.0*length(uv-vec2(0.5)),0.0,1.0);o=vec4(c.r*f,0.0,0.0,1.0);"));
    description.shaders.push_back(BuildGlareShader("Test/GlareFlare", "o=vec4(0.0,c.g,0.0,1.0);"));
    description.builtinShaderSlots[kBuiltinShaderLightHalo] = {0, 1};
    description.builtinShaderSlots[kBuiltinShaderLensFlare] = {1, 1};
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(flare, true);
    DestroyObjectChecked(texture, true);
    return written;
}

} // namespace

TEST(LensFlareFrameLive, TheBuilderWrittenLightsHaloAndFlareBrightenTheScreenCentre)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-glare-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunInChildProcess([&] { return WriteGlareFolder(data); }));
    ASSERT_TRUE(StartPlayer(data, {"-force-gfx-mt"}));
    EXPECT_EQ(GetGfxThreadingMode(), 1);
    ASSERT_NE(GetHaloManager(), nullptr);
    EXPECT_EQ(GetHaloManager()->GetEntries().size(), 1u) << "the light's halo";

    GfxDevice& device = GetMainGfxDevice();
    StepPlayerFrames(25);
    const int centre = kPlayerFrameSize / 2;
    const std::vector<int> lit = ReadPixel(device, centre, centre);
    const std::vector<int> background = ReadPixel(device, 1, 1);
    EXPECT_EQ(background, (std::vector<int>{0, 0, 0}));
    EXPECT_GT(lit[0], background[0] + 50) << "the halo";
    EXPECT_GT(lit[1], background[1] + 50) << "the flare";
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
