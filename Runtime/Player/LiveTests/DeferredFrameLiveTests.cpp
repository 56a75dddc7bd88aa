// The deferred shading path on the player's path: a folder our builder writes with a camera at
// (0, 0, -5) looking down +Z (solid black clear), flat ambient 0.2, an Important white point light
// (range 10) at (0, 0, -1.5) and two unit cubes at x = -0.7 and x = +0.7 drawn with the builder's
// diffuse test shader ("Test/Diffuse", albedo (0.8, 0.4, 0.2)), whose forward passes and deferred
// pass light the same way. The engine starts on it as the player does (OpenGL core on Mesa's
// llvmpipe through EGL) and runs real frames through the player loop with the camera on the
// forward path (1) and on the deferred shading path (3): both give the same pixels within 3 per
// channel, which are albedo x (ambient + N.L x attenuation). On the deferred path the G-buffer's
// first target holds the albedo at a cube's pixel; a cube whose layer the light's culling mask
// leaves out keeps the ambient alone on both paths; and a mixed light lights the cube without a
// lightmap once and leaves the lightmapped one to its lightmap. A small light outside the camera
// marks its volume in the stencil first, an HDR camera lights into its own target, and a second
// start in the process draws the deferred frame as the first did. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/RenderSettingsBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kDeferredFrameFieldOfView = 30.0f;
constexpr float kDeferredFrameAlbedo[3] = {0.8f, 0.4f, 0.2f};
constexpr float kDeferredFrameAmbient = 0.2f;
constexpr float kDeferredFrameCubeX = 0.7f;
constexpr float kDeferredFrameLightRange = 10.0f;
const Vector3f kDeferredFrameLightPosition(0.0f, 0.0f, -1.5f);
constexpr int kExcludedLayer = 8;

// Runs in a child process: the builder registers the classes the engine's start-up registers.
int WriteDeferredFrameFolder(const std::string& data)
{
    PrepareFolderWriter();
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    cubeOptions.channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    // Single-sampled, so a forward camera may use HDR too.
    description.antiAliasing = 0;
    // Roots: the left cube, the right cube, the camera, the light.
    description.rootCount = 4;
    description.rootPositions = {Vector3f(-kDeferredFrameCubeX, 0.0f, 0.0f), Vector3f(kDeferredFrameCubeX, 0.0f, 0.0f),
                                 Vector3f(0.0f, 0.0f, -5.0f), kDeferredFrameLightPosition};
    description.describedComponents = {
        {2, Format(R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
                      "field of view": %.9g, "m_RenderingPath": 1})", double(kDeferredFrameFieldOfView))},
        {3, Format(R"({"class": "Light", "m_Type": 2, "m_Range": %.9g, "m_RenderMode": %d})",
                   float(kDeferredFrameLightRange), int(kLightRenderModeImportant))}};
    // Flat ambient light.
    const double ambient = kDeferredFrameAmbient;
    description.renderSettings =
        Format(R"({"m_AmbientMode": 3, "m_AmbientSkyColor": [%.9g, %.9g, %.9g, 1],
                   "m_AmbientEquatorColor": [%.9g, %.9g, %.9g, 1],
                   "m_AmbientGroundColor": [%.9g, %.9g, %.9g, 1]})",
               ambient, ambient, ambient, ambient, ambient, ambient, ambient, ambient, ambient);
    description.assets = {cube};
    description.shaders.push_back(ShaderBuilder::BuildDiffuseTestShader());
    description.materials.push_back(Format(R"({"name": "Albedo", "shader": "Test/Diffuse", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kDeferredFrameAlbedo[0]), double(kDeferredFrameAlbedo[1]), double(kDeferredFrameAlbedo[2]), double(1.0f)));
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Albedo"]})"});
    description.describedComponents.push_back({1, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({1, R"({"class": "MeshRenderer", "m_Materials": ["Albedo"]})"});
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(cube, true);
    return written;
}

// What the diffuse shader gives at a cube's front-face centre: the ambient, and the point light
// when it reaches the face (N = -z; the attenuation 1 / (1 + 25 d^2 / r^2)).
std::vector<float> ExpectedFaceCentre(float cubeX, bool lit)
{
    const Vector3f face(cubeX, 0.0f, -0.5f);
    const Vector3f toLight = kDeferredFrameLightPosition - face;
    const float distanceSquared = Dot(toLight, toLight);
    const float nDotL = -toLight.z / std::sqrt(distanceSquared);
    const float attenuation =
        1.0f / (1.0f + 25.0f * distanceSquared / (kDeferredFrameLightRange * kDeferredFrameLightRange));
    std::vector<float> expected;
    for (const float albedo : kDeferredFrameAlbedo)
        expected.push_back(255.0f * albedo * (kDeferredFrameAmbient + (lit ? nDotL * attenuation : 0.0f)));
    return expected;
}

void ExpectPixelNear(const std::vector<int>& pixel, const std::vector<float>& expected, float tolerance,
                     const char* what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(float(pixel[c]), expected[c], tolerance) << what << ", channel " << c;
}

std::vector<float> AsFloats(const std::vector<int>& pixel)
{
    return {float(pixel[0]), float(pixel[1]), float(pixel[2])};
}

// The scene's two cube renderers, left one first.
std::vector<MeshRenderer*> FindTheCubes()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MeshRenderer>(), found);
    std::vector<MeshRenderer*> cubes;
    for (Object* object : found)
        cubes.push_back(static_cast<MeshRenderer*>(object));
    const auto x = [](MeshRenderer* renderer)
    { return static_cast<Transform*>(renderer->GetGameObject().FindTransform())->GetPosition().x; };
    std::sort(cubes.begin(), cubes.end(), [&](MeshRenderer* a, MeshRenderer* b) { return x(a) < x(b); });
    return cubes;
}

// One RGBA pixel of a render texture, rows numbered from the bottom.
std::vector<int> ReadRenderTexturePixel(GfxDevice& device, RenderTexture& texture, int x, int y)
{
    std::vector<uint8_t> rgba(4);
    RenderTexture::SetActive(&texture);
    ImageReference image(1, 1, 4, kTexFormatRGBA32, rgba.data());
    EXPECT_TRUE(device.ReadbackImage(image, x, y, 1, 1, 0, 0));
    RenderTexture::SetActive(nullptr);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

class DeferredFrameLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alarm(60);
        m_Root = MakePlayerFrameRoot(TemporaryPath("nimbo-deferredframe-XXXXXX"));
        ASSERT_FALSE(m_Root.empty());
        const std::string data = m_Root + "/Game_Data";
        ASSERT_TRUE(RunInChildProcess([&] { return WriteDeferredFrameFolder(data); }));
        testing::internal::CaptureStdout();
        m_Capturing = true;
        ASSERT_TRUE(StartPlayer(data));
        m_Started = true;
        m_Camera = GetRenderManager().GetOnscreenCameras()[0];
        m_Light = FindTheSceneLight();
        ASSERT_NE(m_Light, nullptr);
        m_Cubes = FindTheCubes();
        ASSERT_EQ(m_Cubes.size(), 2u);
        ASSERT_TRUE(GetGraphicsCaps().supportsDeferredShading) << "the player's device start derives it";
        const Vector2f left = ScreenPosition(*m_Camera, Vector3f(-kDeferredFrameCubeX, 0.0f, -0.5f));
        const Vector2f right = ScreenPosition(*m_Camera, Vector3f(kDeferredFrameCubeX, 0.0f, -0.5f));
        m_LeftPixel = {int(std::floor(left.x)), int(std::floor(left.y))};
        m_RightPixel = {int(std::floor(right.x)), int(std::floor(right.y))};
    }
    void TearDown() override
    {
        const std::string log = m_Capturing ? testing::internal::GetCapturedStdout() : std::string();
        if (HasFailure())
            std::fprintf(stderr, "%s\n", log.c_str());
        if (m_Started)
            StopPlayer(m_Root);
    }

    struct Frame
    {
        std::vector<int> left, right, background;
    };
    // One frame through the player loop on the given path.
    Frame RenderOn(int path)
    {
        m_Camera->SetRenderingPath(path);
        PlayerLoop();
        const std::vector<uint8_t> rgba = ReadBackBuffer(GetMainGfxDevice());
        return {PixelAt(rgba, m_LeftPixel[0], m_LeftPixel[1]), PixelAt(rgba, m_RightPixel[0], m_RightPixel[1]),
                PixelAt(rgba, kPlayerFrameSize / 2, 1)};
    }

    std::string m_Root;
    bool m_Capturing = false;
    bool m_Started = false;
    Camera* m_Camera = nullptr;
    Light* m_Light = nullptr;
    std::vector<MeshRenderer*> m_Cubes;
    std::array<int, 2> m_LeftPixel = {};
    std::array<int, 2> m_RightPixel = {};
};
} // namespace

TEST_F(DeferredFrameLive, ThePointLitDiffuseCubesLookTheSameOnTheForwardAndTheDeferredPath)
{
    StepPlayerFrames(2);
    const Frame forward = RenderOn(Camera::kRenderPathForward);
    const Frame deferred = RenderOn(Camera::kRenderPathDeferred);
    ExpectPixelNear(forward.left, ExpectedFaceCentre(-kDeferredFrameCubeX, true), 3.0f, "forward, left");
    ExpectPixelNear(forward.right, ExpectedFaceCentre(kDeferredFrameCubeX, true), 3.0f, "forward, right");
    ExpectPixelNear(deferred.left, AsFloats(forward.left), 3.0f, "deferred against forward, left");
    ExpectPixelNear(deferred.right, AsFloats(forward.right), 3.0f, "deferred against forward, right");
    EXPECT_EQ(deferred.background, (std::vector<int>{0, 0, 0})) << "background";

    // The G-buffer's first target, still published after the frame, holds the albedo.
    FastPropertyName gbuffer0;
    gbuffer0.Init("_CameraGBufferTexture0");
    auto* albedoTarget = dynamic_cast<RenderTexture*>(GetGlobalTexture(gbuffer0.index));
    ASSERT_NE(albedoTarget, nullptr);
    EXPECT_STREQ(albedoTarget->GetName(), "Deferred GBuffer");
    const std::vector<int> albedo =
        ReadRenderTexturePixel(GetMainGfxDevice(), *albedoTarget, m_LeftPixel[0], m_LeftPixel[1]);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(albedo[c], 255.0f * kDeferredFrameAlbedo[c], 1.0f) << "G-buffer albedo, channel " << c;
}

// An HDR camera lights into its own target (the light buffer adds up as it is) and skips the final
// pass: the same pixels again.
TEST_F(DeferredFrameLive, AnHDRCameraShowsTheSameCubesOnBothPaths)
{
    m_Camera->SetHDR(true);
    StepPlayerFrames(2);
    ASSERT_TRUE(m_Camera->IsHDRInUse());
    const Frame forward = RenderOn(Camera::kRenderPathForward);
    const Frame deferred = RenderOn(Camera::kRenderPathDeferred);
    ExpectPixelNear(forward.left, ExpectedFaceCentre(-kDeferredFrameCubeX, true), 3.0f, "forward, left");
    ExpectPixelNear(deferred.left, AsFloats(forward.left), 3.0f, "deferred against forward, left");
    ExpectPixelNear(deferred.right, AsFloats(forward.right), 3.0f, "deferred against forward, right");
    EXPECT_EQ(deferred.background, (std::vector<int>{0, 0, 0})) << "background";
}

TEST_F(DeferredFrameLive, ACubeOfALayerTheLightLeavesOutKeepsTheAmbientAloneOnBothPaths)
{
    m_Cubes[1]->GetGameObject().SetLayer(kExcludedLayer);
    m_Light->SetCullingMask(~(1u << kExcludedLayer));
    StepPlayerFrames(2);
    for (const int path : {Camera::kRenderPathForward, Camera::kRenderPathDeferred})
    {
        SCOPED_TRACE(path);
        const Frame frame = RenderOn(path);
        ExpectPixelNear(frame.left, ExpectedFaceCentre(-kDeferredFrameCubeX, true), 3.0f, "lit cube");
        ExpectPixelNear(frame.right, ExpectedFaceCentre(kDeferredFrameCubeX, false), 3.0f, "left-out cube");
    }
}

// With a range of 2.5 the camera is outside the light's volume, so the deferred light first marks
// the pixels inside its sphere in the stencil (skipping those of the left-out layer) and then
// lights the marked ones: the lit cube as on the forward path, the left-out one not at all.
TEST_F(DeferredFrameLive, ALightVolumeMarkedInTheStencilLightsAsTheForwardPathDoes)
{
    m_Light->SetRange(2.5f);
    m_Cubes[1]->GetGameObject().SetLayer(kExcludedLayer);
    m_Light->SetCullingMask(~(1u << kExcludedLayer));
    StepPlayerFrames(2);
    const Frame forward = RenderOn(Camera::kRenderPathForward);
    const Frame deferred = RenderOn(Camera::kRenderPathDeferred);
    const std::vector<float> ambient = ExpectedFaceCentre(-kDeferredFrameCubeX, false);
    EXPECT_GT(float(forward.left[0]), ambient[0] + 10.0f) << "the small light reaches the left cube";
    ExpectPixelNear(deferred.left, AsFloats(forward.left), 3.0f, "deferred against forward, lit cube");
    ExpectPixelNear(deferred.right, ExpectedFaceCentre(kDeferredFrameCubeX, false), 3.0f, "left-out cube");
    ExpectPixelNear(forward.right, ExpectedFaceCentre(kDeferredFrameCubeX, false), 3.0f, "left-out cube, forward");
    EXPECT_EQ(deferred.background, (std::vector<int>{0, 0, 0})) << "background";
}

// A mixed light (baked index 0, light-mapping mode 1) is drawn once, under the stencil mark of
// pixels that are neither lightmapped nor probe-lit: the cube without a lightmap takes it once, as
// a realtime light lights it, and the lightmapped cube is left to its lightmap (none is drawn
// here, so it keeps the ambient). A baked light (mode 2) is not a visible light at all, so its
// two draws never reach a frame; their stencil tests are checked on the recording device.
TEST_F(DeferredFrameLive, AMixedLightLightsTheCubeWithoutALightmapOnceAndSkipsTheLightmappedOne)
{
    StepPlayerFrames(2);
    const Frame realtime = RenderOn(Camera::kRenderPathDeferred);
    m_Light->SetBakedIndex(0);
    m_Light->SetLightmapping(1);
    m_Cubes[1]->SetLightmapIndex(0, 0);
    const Frame mixed = RenderOn(Camera::kRenderPathDeferred);
    ExpectPixelNear(mixed.left, AsFloats(realtime.left), 1.0f, "the cube without a lightmap, lit once");
    ExpectPixelNear(mixed.right, ExpectedFaceCentre(kDeferredFrameCubeX, false), 3.0f, "the lightmapped cube");
    const Frame forward = RenderOn(Camera::kRenderPathForward);
    ExpectPixelNear(forward.left, AsFloats(mixed.left), 3.0f, "forward against deferred, the cube without a lightmap");
    ExpectPixelNear(forward.right, AsFloats(mixed.right), 3.0f, "forward against deferred, the lightmapped cube");
}

// The engine quit and started again in one process draws the deferred frame as the first start
// did: the quit lets go of the deferred-shading material, the light-volume meshes and the cookie
// the first start's frames kept, so the second start looks them up among its own objects.
TEST(DeferredFrameRestartLive, ASecondStartInTheProcessDrawsTheDeferredFrameAsTheFirstDid)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-deferredframe-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteDeferredFrameFolder(data); }));
    std::vector<std::vector<uint8_t>> frames;
    for (int start = 0; start < 2; ++start)
    {
        testing::internal::CaptureStdout();
        const bool started = StartPlayer(data);
        if (started)
        {
            GetRenderManager().GetOnscreenCameras()[0]->SetRenderingPath(Camera::kRenderPathDeferred);
            StepPlayerFrames(2);
            frames.push_back(ReadBackBuffer(GetMainGfxDevice()));
        }
        StopPlayer();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started) << "start " << start << "\n" << log;
    }
    const std::vector<float> lit = ExpectedFaceCentre(-kDeferredFrameCubeX, true);
    const int y = kPlayerFrameSize / 2;
    bool found = false;
    for (int x = 0; x < kPlayerFrameSize / 2 && !found; ++x)
    {
        const std::vector<int> pixel = PixelAt(frames[0], x, y);
        found = std::abs(float(pixel[0]) - lit[0]) <= 3.0f && std::abs(float(pixel[1]) - lit[1]) <= 3.0f;
    }
    EXPECT_TRUE(found) << "the first start's left cube is not lit";
    EXPECT_TRUE(frames[1] == frames[0]) << "the second start's frame differs from the first's";
    std::filesystem::remove_all(root);
}

// The legacy deferred path (2) draws the same scene through its light pre-pass: the normals, the
// point light into the light buffer (multiplied in as exp2(-light) for an LDR camera, added for an
// HDR one), and the final pass that reads it back; the cubes come out as on the forward path.
TEST_F(DeferredFrameLive, TheLegacyDeferredPathShowsTheCubesAsTheForwardPathDoes)
{
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        StepPlayerFrames(2);
        ASSERT_EQ(m_Camera->IsHDRInUse(), hdr);
        const Frame forward = RenderOn(Camera::kRenderPathForward);
        const Frame legacy = RenderOn(Camera::kRenderPathPrePass);
        ExpectPixelNear(forward.left, ExpectedFaceCentre(-kDeferredFrameCubeX, true), 3.0f, "forward, left");
        ExpectPixelNear(legacy.left, AsFloats(forward.left), 3.0f, "legacy deferred against forward, left");
        ExpectPixelNear(legacy.right, AsFloats(forward.right), 3.0f, "legacy deferred against forward, right");
        EXPECT_EQ(legacy.background, (std::vector<int>{0, 0, 0})) << "background";
    }
    // The light buffer of the last frame is the camera-sized one, not the stand-in.
    FastPropertyName lightBuffer;
    lightBuffer.Init("_LightBuffer");
    auto* buffer = dynamic_cast<RenderTexture*>(GetGlobalTexture(lightBuffer.index));
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->GetName(), "Light Buffer");
}
