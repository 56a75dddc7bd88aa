// A shadow on the player's path: a folder our builder writes with a camera at (0, 0, -5) looking
// down +Z (black clear), a white directional light turned 30 degrees about Y, a unit quad "wall"
// at the origin facing the camera and a unit quad occluder one unit in front of it covering x in
// [-1, 0]. Both draw with a test shader whose "FORWARDBASE" pass writes albedo x "_LightColor0" x
// N.L x the shadow term it samples from "_ShadowMapTexture" through "nimbo_WorldToShadow0"
// (faded by "_LightShadowData".x), and whose "SHADOWCASTER" pass writes depth only. The occluder's
// shadow falls on the wall's visible right half, which reads black with hard shadows of strength
// 1, lit with the light's shadows off or at strength 0. With the occluder moved half a unit left,
// the shadow's edge crosses the wall where the analytic projection puts it, at the quality
// level's lowest and highest shadow resolutions alike. With its "SHADOWS_SCREEN" variant the pass
// reads the term from the screen-space texture instead: a folder that makes every tier cascade its
// directional shadows names a collector shader of our own, which reconstructs each pixel's point
// from the camera's depth texture along the quad's view ray and looks it up in the map. The engine
// starts as the player does (OpenGL core on Mesa's llvmpipe through EGL) and runs real frames
// through the player loop.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kShadowFieldOfView = 30.0f;
constexpr float kLightAngle = 30.0f;
constexpr float kShadowAlbedo[3] = {0.8f, 0.4f, 0.2f};

ShaderBuilder::BuiltShader BuildShadowedShader()
{
    const core::string base =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
        "uniform mat4 nimbo_WorldToShadow0;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\nout vec4 s;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;"
        "s=nimbo_WorldToShadow0*(nimbo_ObjectToWorld*in_POSITION0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _LightShadowData;\nuniform sampler2DShadow _ShadowMapTexture;\nin vec3 n;\nin vec4 s;\n"
        "out vec4 o;\nvoid main(){float t=texture(_ShadowMapTexture,s.xyz/s.w);"
        "float a=mix(t,1.0,_LightShadowData.x);"
        "o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz))*a,1.0);}\n"
        "#endif\n";
    const core::string caster =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(0.0);}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Test/ShadowedForwardBase", base, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 1));
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    // The screen-space variant samples the collected term at its own pixel.
    const core::string screen =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 n;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _ScreenParams;\nuniform sampler2D _ShadowMapTexture;\nin vec3 n;\nout vec4 o;\n"
        "void main(){float a=texture(_ShadowMapTexture,gl_FragCoord.xy/_ScreenParams.xy).r;"
        "o=vec4(_Color.rgb*_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz))*a,1.0);}\n"
        "#endif\n";
    std::vector<std::vector<uint8_t>> entries = ShaderBuilder::MakeGLPassEntries(base, {}, (1u << 0) | (1u << 1));
    for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(caster, {}, 1u << 0))
        entries.push_back(std::move(entry));
    for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(screen, {"SHADOWS_SCREEN"}, (1u << 0) | (1u << 1)))
        entries.push_back(std::move(entry));
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, ShaderBuilder::MakeSubProgram(4, ShaderBuilder::kGLSLProgramType));
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotFragment, ShaderBuilder::MakeSubProgram(5, ShaderBuilder::kGLSLProgramType));
    const std::vector<uint8_t> blob = ShaderBuilder::BuildProgramBlob(entries);
    built.container = ShaderBuilder::CompressProgramBlobs({{ShaderBuilder::kOpenGLCorePlatform, blob}, {4, blob}});
    SerializedPass casterPass = ShaderBuilder::MakeGLPass("", 2, 3);
    casterPass.m_State = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    casterPass.m_State.m_Tags = SerializedTagMap();
    ShaderBuilder::AddTag(casterPass.m_State.m_Tags, "LightMode", "ShadowCaster");
    built.parsedForm.m_SubShaders[0].m_Passes.push_back(std::move(casterPass));
    return built;
}

// The built-in collector: the point behind each pixel, from "_CameraDepthTexture" linearised by
// "_ZBufferParams" along the quad's view ray (which reaches the far plane), looked up in the map
// through "nimbo_WorldToShadow0" and faded by "_LightShadowData".x. The depth texture is a global
// texture: a material property of that name would hide it, so the collector declares none.
ShaderBuilder::BuiltShader BuildCollectorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 ray;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;ray=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform mat4 nimbo_CameraToWorld;\nuniform mat4 nimbo_WorldToShadow0;\n"
        "uniform vec4 _ZBufferParams;\nuniform vec4 _LightShadowData;\nuniform sampler2DShadow _ShadowMapTexture;\n"
        "uniform sampler2D _CameraDepthTexture;\nin vec3 ray;\nout vec4 o;\n"
        "void main(){float z=texelFetch(_CameraDepthTexture,ivec2(gl_FragCoord.xy),0).r;"
        "float l=1.0/(_ZBufferParams.x*z+_ZBufferParams.y);vec4 p=nimbo_CameraToWorld*vec4(ray*l,1.0);"
        "vec4 s=nimbo_WorldToShadow0*p;"
        "float t=texture(_ShadowMapTexture,s.xyz/s.w);o=vec4(vec3(mix(t,1.0,_LightShadowData.x)),1.0);}\n"
        "#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Hidden/ScreenSpaceShadowsTest", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4}, (1u << 0) | (1u << 1));
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeTextureProperty("_ShadowMapTexture", "Shadow map", "white", 2)};
    SerializedShaderState& state = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    state.zTest = SerializedShaderFloatValue(8.0f);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    state.culling = SerializedShaderFloatValue(0.0f);
    return built;
}

// Where the occluder's centre sits on x, and the light's own map size (-1: the quality level's).
struct ShadowSceneLayout
{
    float occluderX = -0.5f;
    int customResolution = 1024;
    // Every tier collects directional shadows in screen space with the collector above.
    bool screenSpace = false;
};

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteShadowFolder(const std::string& data, const ShadowSceneLayout& layout)
{
    PrepareFolderWriter();
    Mesh* quad = MakeBuilderMesh("Quad", BuilderMeshOptions());
    DataFolderDescription description;
    description.rootCount = 4;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f),
                                 Vector3f(0.0f, 3.0f, -3.0f), Vector3f(layout.occluderX, 0.0f, -1.0f)};
    description.rootRotations = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), RotationAboutY(kLightAngle),
                                 Quaternionf(0, 0, 0, 1)};
    description.describedComponents = {
        {1, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                      "field of view": %.9g})",
                   double(kShadowFieldOfView))},
        {2, Format(R"({"class": "Light", "m_Type": 1, "m_Color": [1, 1, 1, 1], "m_Intensity": 1,
                      "m_Shadows": {"m_Type": 1, "m_Strength": 1, "m_NormalBias": 0, "m_CustomResolution": %d}})",
                   int(layout.customResolution))}};
    description.assets = {quad};
    description.shaders.push_back(BuildShadowedShader());
    if (layout.screenSpace)
    {
        description.shaders.push_back(BuildCollectorShader());
        description.builtinShaderSlots[3].shader = 1;
        for (DataFolderDescription::Tier& tier : description.tiers)
            tier.useCascadedShadowMaps = true;
    }
    description.materials.push_back(Format(
        R"({"name": "Albedo", "shader": "Test/ShadowedForwardBase", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
        double(kShadowAlbedo[0]), double(kShadowAlbedo[1]), double(kShadowAlbedo[2]), double(1.0f)));
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Albedo"]})"});
    description.describedComponents.push_back({3, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
    description.describedComponents.push_back({3, R"({"class": "MeshRenderer", "m_Materials": ["Albedo"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(quad, true);
    return written;
}

// Writes the folder in a child process and starts the engine on it as the player does; the
// scene's one light comes back.
Light* StartShadowPlayerOn(const std::string& data, const ShadowSceneLayout& layout = ShadowSceneLayout())
{
    if (!RunInChildProcess([&] { return WriteShadowFolder(data, layout); }) || !StartPlayer(data))
        return nullptr;
    return FindTheSceneLight();
}
} // namespace

TEST(ShadowsLive, TheOccludersShadowDarkensTheWallByTheLightsContribution)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-shadows-XXXXXX"));
    ASSERT_FALSE(root.empty());
    testing::internal::CaptureStdout();
    Light* light = StartShadowPlayerOn(root + "/Game_Data");
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    // The wall at x = 0.25: in the shadow, and seen past the occluder's edge.
    const int x = kPlayerFrameSize / 2 + 3;
    const int y = kPlayerFrameSize / 2;
    const float contribution = std::cos(kLightAngle * 3.14159265f / 180.0f);

    // A short shadow distance keeps the map's texels small against the unit quads.
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetShadowDistance(10.0f);
    StepPlayerFrames(2);
    const std::vector<int> shadowed = ReadPixel(device, x, y);

    light->SetShadows(0);
    PlayerLoop();
    const std::vector<int> lit = ReadPixel(device, x, y);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(lit[size_t(c)], 255.0f * kShadowAlbedo[c] * contribution, 3.0f) << "lit, channel " << c;
        EXPECT_NEAR(lit[size_t(c)] - shadowed[size_t(c)], 255.0f * kShadowAlbedo[c] * contribution, 3.0f)
            << "shadowed, channel " << c;
    }

    light->SetShadows(1);
    light->SetShadowStrength(0.0f);
    PlayerLoop();
    const std::vector<int> faded = ReadPixel(device, x, y);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(faded[size_t(c)], lit[size_t(c)], 1) << "strength 0, channel " << c;
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}

TEST(ShadowsLive, TheShadowEdgeLiesAtTheAnalyticEdgeAtLowAndHighQualityResolutions)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-shadow-edge-XXXXXX"));
    ASSERT_FALSE(root.empty());
    testing::internal::CaptureStdout();
    ShadowSceneLayout layout;
    layout.occluderX = -1.0f; // covers x in [-1.5, -0.5]: the whole wall stays in view
    layout.customResolution = -1;
    Light* light = StartShadowPlayerOn(root + "/Game_Data", layout);
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    // The occluder's right edge (x = -0.5, one unit before the wall) along the light's direction
    // lands on the wall at x = -0.5 + tan(30 degrees); the camera five units back maps wall x to
    // the pixel column (x / (5 tan(fov / 2)) + 1) x size / 2.
    const float pi = 3.14159265f;
    const float edgeX = -0.5f + std::tan(kLightAngle * pi / 180.0f);
    const float halfHeight = 5.0f * std::tan(kShadowFieldOfView * pi / 360.0f);
    const float analytic = (edgeX / halfHeight + 1.0f) * 0.5f * float(kPlayerFrameSize);
    const int wallLeft = int(std::ceil((-0.5f / halfHeight + 1.0f) * 0.5f * float(kPlayerFrameSize)));
    const int wallRight = int((0.5f / halfHeight + 1.0f) * 0.5f * float(kPlayerFrameSize)) - 1;
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetShadowDistance(6.0f);
    for (int resolution : {0, 3})
    {
        GetQualitySettings()->SetShadowResolution(resolution);
        for (int frame = 0; frame < 2; ++frame)
            PlayerLoop();
        // The first wall pixel of the middle row that reads lit (over half the lit red) after a
        // shadowed one.
        const float litRed = 255.0f * kShadowAlbedo[0] * std::cos(kLightAngle * pi / 180.0f);
        int edge = -1;
        bool seenShadow = false;
        for (int x = wallLeft; x <= wallRight && edge < 0; ++x)
        {
            const bool lit = float(ReadPixel(device, x, kPlayerFrameSize / 2)[0]) > 0.5f * litRed;
            seenShadow = seenShadow || !lit;
            if (lit && seenShadow)
                edge = x;
        }
        ASSERT_GE(edge, 0) << "no edge at resolution " << resolution;
        // The first lit pixel's centre lies within a pixel past the analytic edge, give or take
        // the map's texels.
        EXPECT_NEAR(float(edge) + 0.5f, analytic, 3.0f) << "resolution " << resolution;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}

TEST(ShadowsLive, TheScreenSpaceCollectionShadowsTheWallAsTheMapDoes)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-shadows-XXXXXX"));
    ASSERT_FALSE(root.empty());
    testing::internal::CaptureStdout();
    ShadowSceneLayout layout;
    layout.screenSpace = true;
    Light* light = StartShadowPlayerOn(root + "/Game_Data", layout);
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    const int x = kPlayerFrameSize / 2 + 3;
    const int y = kPlayerFrameSize / 2;
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetShadowDistance(10.0f);
    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    const std::vector<int> collected = ReadPixel(device, x, y);

    // The same frame sampling the map itself.
    ASSERT_NE(GetGraphicsSettings(), nullptr);
    TierGraphicsSettings& tier = GetGraphicsSettings()->GetTierSettings(GetGraphicsCaps().activeTier);
    tier.useCascadedShadowMaps = false;
    PlayerLoop();
    const std::vector<int> direct = ReadPixel(device, x, y);
    // Through the collection again at strength 0: the term is 1 and the wall reads lit.
    tier.useCascadedShadowMaps = true;
    light->SetShadowStrength(0.0f);
    PlayerLoop();
    const std::vector<int> lit = ReadPixel(device, x, y);
    const float contribution = std::cos(kLightAngle * 3.14159265f / 180.0f);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(collected[size_t(c)], direct[size_t(c)], 3.0f) << "shadowed, channel " << c;
        EXPECT_NEAR(lit[size_t(c)], 255.0f * kShadowAlbedo[c] * contribution, 3.0f) << "lit, channel " << c;
        EXPECT_NEAR(lit[size_t(c)] - collected[size_t(c)], 255.0f * kShadowAlbedo[c] * contribution, 3.0f)
            << "shadowed, channel " << c;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
