// A shadow on the player's path: a folder our builder writes with a camera at (0, 0, -5) looking
// down +Z (black clear), a white directional light turned 30 degrees about Y, a unit quad "wall"
// at the origin facing the camera and a unit quad occluder one unit in front of it covering x in
// [-1, 0]. Both draw with a test shader whose "FORWARDBASE" pass writes albedo x "_LightColor0" x
// N.L x the shadow term it samples from "_ShadowMapTexture" through "nimbo_WorldToShadow0"
// (faded by "_LightShadowData".x), and whose "SHADOWCASTER" pass writes depth only. The occluder's
// shadow falls on the wall's visible right half, which reads black with hard shadows of strength
// 1, lit with the light's shadows off or at strength 0. With its "SHADOWS_SCREEN" variant the pass
// reads the term from the screen-space texture instead: a second folder makes every tier cascade
// its directional shadows and names a collector shader of our own, which finds each pixel's wall
// point along the quad's view ray (the wall is the plane z = 0) and looks it up in the map. The
// engine starts as the player does (OpenGL core on Mesa's llvmpipe through EGL) and runs real
// frames through the player loop.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr int kScreenSize = 32;
constexpr float kFieldOfView = 30.0f;
constexpr float kLightAngle = 30.0f;
constexpr float kAlbedo[3] = {0.8f, 0.4f, 0.2f};

LocalFileSystemHandlerInterface* MakeLocalHandler()
{
    return NIMBO_NEW(LocalFileSystemHandler, kMemFile);
}

class PbufferScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kScreenSize; }
    int GetHeight() const override { return kScreenSize; }
};

Quaternionf RotationAboutY(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}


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

// The built-in collector: the wall point behind each pixel along the quad's view ray, looked up
// in the map through "nimbo_WorldToShadow0" and faded by "_LightShadowData".x.
ShaderBuilder::BuiltShader BuildCollectorShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
        "out vec3 ray;\nvoid main(){gl_Position=glstate_matrix_mvp*in_POSITION0;ray=in_NORMAL0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform mat4 nimbo_CameraToWorld;\nuniform mat4 nimbo_WorldToShadow0;\n"
        "uniform vec4 _LightShadowData;\nuniform sampler2DShadow _ShadowMapTexture;\nin vec3 ray;\nout vec4 o;\n"
        "void main(){vec3 eye=nimbo_CameraToWorld[3].xyz;vec3 d=(nimbo_CameraToWorld*vec4(ray,0.0)).xyz;"
        "vec3 p=eye+d*(-eye.z/d.z);vec4 s=nimbo_WorldToShadow0*vec4(p,1.0);"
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

// Runs in a child process: the builder registers the classes the engine's start-up registers.
// With screenSpace every tier collects directional shadows with the collector above.
int WriteShadowFolder(const std::string& data, bool screenSpace)
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    Mesh* quad = MakeBuilderMesh("Quad", BuilderMeshOptions());
    DataFolderDescription description;
    description.rootCount = 4;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f),
                                 Vector3f(0.0f, 3.0f, -3.0f), Vector3f(-0.5f, 0.0f, -1.0f)};
    description.rootRotations = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), RotationAboutY(kLightAngle),
                                 Quaternionf(0, 0, 0, 1)};
    DataFolderCamera camera;
    camera.root = 1;
    camera.clearFlags = 2;
    camera.backgroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    camera.fieldOfView = kFieldOfView;
    description.cameras = {camera};
    DataFolderLight light;
    light.root = 2;
    light.type = 1;
    light.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    light.intensity = 1.0f;
    light.shadowType = 1;
    light.shadowStrength = 1.0f;
    light.shadowNormalBias = 0.0f;
    light.shadowCustomResolution = 1024;
    description.lights = {light};
    description.assets = {quad};
    description.shaders.push_back(BuildShadowedShader());
    if (screenSpace)
    {
        description.shaders.push_back(BuildCollectorShader());
        description.builtinShaderSlots[3].shader = 1;
        for (DataFolderDescription::Tier& tier : description.tiers)
            tier.useCascadedShadowMaps = true;
    }
    description.materials.push_back({"Albedo", 0, {{"_Color", ColorRGBAf(kAlbedo[0], kAlbedo[1], kAlbedo[2], 1.0f)}}});
    description.meshRenderers.push_back({0, 0, {0}});
    description.meshRenderers.push_back({3, 0, {0}});
    core::string error;
    const bool written = WriteDataFolder(data.c_str(), description, &error);
    DestroyObjectChecked(quad, true);
    if (!written)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

std::vector<int> ReadPixel(GfxDevice& device, int x, int y)
{
    uint8_t rgba[kScreenSize * kScreenSize * 4] = {};
    ImageReference image(kScreenSize, kScreenSize, kScreenSize * 4, kTexFormatRGBA32, rgba);
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, kScreenSize, kScreenSize, 0, 0));
    const uint8_t* p = rgba + (size_t(y) * kScreenSize + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

// Writes the folder in a child process and starts the engine on it as the player does; the
// scene's one light comes back.
Light* StartPlayerOn(const std::string& data, bool screenSpace = false)
{
    std::fflush(stdout);
    const pid_t writer = fork();
    EXPECT_GE(writer, 0);
    if (writer == 0)
        _exit(WriteShadowFolder(data, screenSpace));
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, 0), writer);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return nullptr;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    static const char* arguments[] = {"player"};
    SetupCommandLine(1, arguments);
    ParseGfxDeviceOptions();
    InstallGfxDeviceGLES();
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new PbufferScreen); };
    InitializeRuntime();
    const core::string folder = data.c_str();
    if (!PlayerInitEngineNoGraphics(folder, folder) || !PlayerInitEngineGraphics(0))
        return nullptr;
    EXPECT_EQ(GetMainGfxDevice().GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(StartFirstScene(false), nullptr);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    EXPECT_EQ(GetLightManager()->GetLightCount(), 1);
    Light* light = nullptr;
    GetLightManager()->ForEach([&](Light& l) { light = &l; });
    return light;
}

void StopPlayer(const std::string& root)
{
    CleanupEngine();
    DestroyMainGfxDevice();
    ShutdownRuntime();
    fs::remove_all(root);
}
} // namespace

TEST(ShadowsLive, TheOccludersShadowDarkensTheWallByTheLightsContribution)
{
    alarm(60);
    char pattern[] = "/tmp/nimbo-shadows-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    testing::internal::CaptureStdout();
    Light* light = StartPlayerOn(root + "/Game_Data");
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    // The wall at x = 0.25: in the shadow, and seen past the occluder's edge.
    const int x = kScreenSize / 2 + 3;
    const int y = kScreenSize / 2;
    const float contribution = std::cos(kLightAngle * 3.14159265f / 180.0f);

    // A short shadow distance keeps the map's texels small against the unit quads.
    ASSERT_NE(GetQualitySettings(), nullptr);
    GetQualitySettings()->SetShadowDistance(10.0f);
    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    const std::vector<int> shadowed = ReadPixel(device, x, y);

    light->SetShadows(0);
    PlayerLoop();
    const std::vector<int> lit = ReadPixel(device, x, y);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(lit[size_t(c)], 255.0f * kAlbedo[c] * contribution, 3.0f) << "lit, channel " << c;
        EXPECT_NEAR(lit[size_t(c)] - shadowed[size_t(c)], 255.0f * kAlbedo[c] * contribution, 3.0f)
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

TEST(ShadowsLive, TheScreenSpaceCollectionShadowsTheWallAsTheMapDoes)
{
    alarm(60);
    char pattern[] = "/tmp/nimbo-shadows-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    testing::internal::CaptureStdout();
    Light* light = StartPlayerOn(root + "/Game_Data", true);
    ASSERT_NE(light, nullptr);
    GfxDevice& device = GetMainGfxDevice();
    const int x = kScreenSize / 2 + 3;
    const int y = kScreenSize / 2;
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
        EXPECT_NEAR(lit[size_t(c)], 255.0f * kAlbedo[c] * contribution, 3.0f) << "lit, channel " << c;
        EXPECT_NEAR(lit[size_t(c)] - collected[size_t(c)], 255.0f * kAlbedo[c] * contribution, 3.0f)
            << "shadowed, channel " << c;
    }
    const std::string log = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::fprintf(stderr, "%s\n", log.c_str());
    StopPlayer(root);
}
