// The camera's motion-vector texture in the player's frames on OpenGL core: a folder our builder
// writes with a camera at (0, 0, -5) looking down +Z and a unit cube at the origin (an unlit
// shader without a motion-vector pass), the built-in motion-vectors shader in the graphics
// settings' kind 5. The camera asks for depth and motion vectors; after its render the texture
// of slot 15 is read back as floats. With nothing moving it is (0, 0) everywhere; when the camera
// moves sideways after the frame started (where a script's OnPreRender would move it), every
// background pixel holds the same vector, the far plane's shift through the previous and the
// current view-projection; when the cube moves between frames under a still camera, its face
// holds its own motion and the background none. The process ends itself after 60 seconds.
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/LiveTests/PlayerFrameTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraMotionVectors.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float kMotionFarClip = 20.0f;
constexpr float kMotionStep = 1.0f;

ShaderBuilder::BuiltShader BuildMotionFrameUnlitShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/MotionFrameUnlit", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

int WriteMotionFrameFolder(const std::string& data)
{
    PrepareFolderWriter();
    BuilderMeshOptions cubeOptions;
    cubeOptions.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeOptions);
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f)};
    description.describedComponents = {
        {1, R"({"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
               "field of view": 30})"}};
    description.assets = {cube};
    description.shaders.push_back(BuildMotionFrameUnlitShader());
    description.materials.push_back(R"({"name": "Red", "shader": "Test/MotionFrameUnlit", "properties": {"_Color": [1, 0, 0, 1]}})");
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Red"]})"});
    description.builtinShaderSlots[kBuiltinShaderMotionVectors].shader = DataFolderDescription::kBuiltinFileShader;
    const int written = WriteFolderForPlayer(data, description);
    DestroyObjectChecked(cube, true);
    return written;
}

// What the camera's render left in the motion texture, read back after its loop.
struct MotionReadback
{
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
    Matrix4x4f previousViewProjection;
    Matrix4x4f viewProjection;
};
MotionReadback s_MotionReadback;

void ReadMotionTextureAfterRender(Camera& camera, void*)
{
    RenderTexture* texture = camera.GetRenderLoop().GetBuiltinTexture(kBuiltinSlotMotionVectors);
    s_MotionReadback = MotionReadback();
    if (texture == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(texture);
    s_MotionReadback.width = texture->GetWidth();
    s_MotionReadback.height = texture->GetHeight();
    s_MotionReadback.rgba.resize(size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * 4);
    ImageReference image(texture->GetWidth(), texture->GetHeight(), texture->GetWidth() * 16, kTexFormatRGBAFloat,
                         s_MotionReadback.rgba.data());
    EXPECT_TRUE(GetMainGfxDevice().ReadbackImage(image, 0, 0, texture->GetWidth(), texture->GetHeight(), 0, 0));
    RenderTexture::SetActive(previous);
    s_MotionReadback.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
    s_MotionReadback.viewProjection = GetNonJitteredViewProjection(camera);
}

// Moves the camera once, after the frame recorded its previous view-projection.
bool s_MoveOnNextRender = false;
void MoveCameraBeforeRender(Camera* camera)
{
    if (!s_MoveOnNextRender)
        return;
    s_MoveOnNextRender = false;
    Transform& transform = *static_cast<Transform*>(camera->GetGameObject().FindTransform());
    transform.SetPosition(transform.GetPosition() + Vector3f(kMotionStep, 0.0f, 0.0f));
}

Vector4f MotionTransform(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.m_Data;
    return Vector4f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14], e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15]);
}
} // namespace

TEST(MotionVectorsFrameLive, StillFramesGiveNoMotionAMovedCameraTheFarPlaneShiftAndAMovedCubeItsOwnMotion)
{
    alarm(60);
    const std::string root = MakePlayerFrameRoot(TemporaryPath("nimbo-motionframe-XXXXXX"));
    ASSERT_FALSE(root.empty());
    const std::string data = root + "/Game_Data";
    ASSERT_TRUE(RunInChildProcess([&] { return WriteMotionFrameFolder(data); }));

    ASSERT_TRUE(StartPlayer(data));
    ASSERT_TRUE(IsMotionVectorRenderingSupported());
    Camera& camera = *GetRenderManager().GetOnscreenCameras()[0];
    camera.SetFar(kMotionFarClip);
    camera.SetDepthTextureMode(Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit);
    camera.AddPostRenderCallback(&ReadMotionTextureAfterRender, nullptr);
    GetEngineEventCallbacks().cameraPreRender.Register(&MoveCameraBeforeRender);

    StepPlayerFrames(2);
    ASSERT_EQ(s_MotionReadback.width, kPlayerFrameSize);
    ASSERT_EQ(s_MotionReadback.height, kPlayerFrameSize);
    int nonZero = 0;
    for (size_t i = 0; i < s_MotionReadback.rgba.size(); i += 4)
        nonZero += s_MotionReadback.rgba[i] != 0.0f || s_MotionReadback.rgba[i + 1] != 0.0f;
    EXPECT_EQ(nonZero, 0) << "a static scene and camera";

    s_MoveOnNextRender = true;
    StepPlayerFrames(1);
    ASSERT_FALSE(s_MotionReadback.rgba.empty());
    // A background pixel's far-plane point through both view-projections, in uv units.
    const Matrix4x4f& now = s_MotionReadback.viewProjection;
    const Matrix4x4f& before = s_MotionReadback.previousViewProjection;
    const Vector3f farPoint = camera.ViewportToWorldPoint(Vector3f(0.5f / kPlayerFrameSize, 0.5f / kPlayerFrameSize,
                                                                   kMotionFarClip));
    const Vector4f a = MotionTransform(now, farPoint), b = MotionTransform(before, farPoint);
    const float expectedX = (a.x / a.w - b.x / b.w) * 0.5f, expectedY = (a.y / a.w - b.y / b.w) * 0.5f;
    EXPECT_GT(std::fabs(expectedX), 0.01f);
    int checked = 0;
    for (int y = 0; y < kPlayerFrameSize; ++y)
        for (int x = 0; x < kPlayerFrameSize; ++x)
        {
            // The cube covers the middle; its pixels are not background.
            if (x > 6 && x < 25 && y > 6 && y < 25)
                continue;
            const float* p = &s_MotionReadback.rgba[(size_t(y) * kPlayerFrameSize + size_t(x)) * 4];
            EXPECT_NEAR(p[0], expectedX, 1e-3f) << x << ", " << y;
            EXPECT_NEAR(p[1], expectedY, 1e-3f) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 0);
    GetEngineEventCallbacks().cameraPreRender.Unregister(&MoveCameraBeforeRender);

    // The cube moved between two frames under a still camera: its pixels hold its own motion,
    // drawn by the motion-vectors shader's object pass (its shader has none of its own).
    StepPlayerFrames(1);
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MeshRenderer>(), renderers);
    ASSERT_EQ(renderers.size(), 1u);
    Transform& cube = *static_cast<Transform*>(static_cast<MeshRenderer*>(renderers[0])->GetGameObject().FindTransform());
    cube.SetPosition(Vector3f(kMotionStep, 0.0f, 0.0f));
    StepPlayerFrames(1);
    ASSERT_FALSE(s_MotionReadback.rgba.empty());
    const Vector4f faceNow = MotionTransform(s_MotionReadback.viewProjection, Vector3f(kMotionStep, 0.0f, -0.5f));
    const Vector4f faceBefore = MotionTransform(s_MotionReadback.previousViewProjection, Vector3f(0.0f, 0.0f, -0.5f));
    const float cubeX = (faceNow.x / faceNow.w - faceBefore.x / faceBefore.w) * 0.5f;
    EXPECT_GT(cubeX, 0.1f);
    const int centre = kPlayerFrameSize / 2;
    const float* p = &s_MotionReadback.rgba[(size_t(centre) * kPlayerFrameSize + size_t(centre)) * 4];
    EXPECT_NEAR(p[0], cubeX, 1e-3f) << "the cube's face";
    EXPECT_NEAR(p[1], 0.0f, 1e-3f) << "the cube's face";
    const float* corner = &s_MotionReadback.rgba[0];
    EXPECT_EQ(corner[0], 0.0f) << "the background under a still camera";
    EXPECT_EQ(corner[1], 0.0f) << "the background under a still camera";
    StopPlayer(root);
}
