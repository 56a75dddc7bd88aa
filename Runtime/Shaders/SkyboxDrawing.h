#pragma once
// Drawing a skybox material around the eye: a unit cube centred on the view's position in
// immediate-mode quads, each face with texture coordinates over [0, 1]. Six-sided skies draw one
// face per pass; pass p faces +Z, -Z, +X, -X, +Y, -Y for p = 0 to 5. The ambient probe's
// cube-face renders use it from this level; cameras draw their sky through
// Runtime/Rendering/SkyboxDrawing.h. Passes apply against the global shader state; without it
// nothing is drawn. Main thread, on the current device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"

namespace skybox_detail
{
// The cube face a six-sided pass draws: its outward axis and the two axes across it.
struct FaceFrame
{
    Vector3f out;
    Vector3f right;
    Vector3f up;
};
inline constexpr FaceFrame kPassFaces[6] = {
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
};

inline void EmitFace(GfxDevice& device, const FaceFrame& face)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const float(&corner)[2] : corners)
    {
        const Vector3f p = face.out + corner[0] * face.right + corner[1] * face.up;
        device.ImmediateTexCoordAll((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f, 0.0f);
        device.ImmediateVertex(p.x, p.y, p.z);
    }
}

// The cube is centred on the eye: the world matrix moves it to the view's position.
inline void LoadEyeCentredWorldMatrix(GfxDevice& device)
{
    const Matrix4x4f& view = device.GetViewMatrix();
    const float t[3] = {view.m_Data[12], view.m_Data[13], view.m_Data[14]};
    float eye[3];
    for (int i = 0; i < 3; ++i)
        eye[i] = -(view.Get(0, i) * t[0] + view.Get(1, i) * t[1] + view.Get(2, i) * t[2]);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(eye[0], eye[1], eye[2]));
    device.SetWorldMatrix(world);
}

// The channels of the applied pass, or null when nothing can be drawn with it.
inline const uint32_t* ApplySkyboxPass(Material& material, int pass)
{
    ShaderStateContext* state = GetGlobalShaderState();
    Shader* shader = material.GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (state == nullptr || runtime == nullptr || pass < 0 || pass >= material.GetPassCount())
        return nullptr;
    return material.SetPass(pass, *state, runtime->GetActiveSubShaderIndex(), true);
}
} // namespace skybox_detail

inline void DrawSkyboxFacePass(Material& material, int pass)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || pass < 0 || pass >= 6)
        return;
    skybox_detail::LoadEyeCentredWorldMatrix(*device);
    const uint32_t* channels = skybox_detail::ApplySkyboxPass(material, pass);
    if (channels == nullptr)
        return;
    device->ImmediateBegin(kPrimitiveQuads, channels);
    skybox_detail::EmitFace(*device, skybox_detail::kPassFaces[pass]);
    device->ImmediateEnd();
}

inline void DrawSkybox(Material& material)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    skybox_detail::LoadEyeCentredWorldMatrix(*device);
    const int passCount = material.GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        const uint32_t* channels = skybox_detail::ApplySkyboxPass(material, pass);
        if (channels == nullptr)
            continue;
        device->ImmediateBegin(kPrimitiveQuads, channels);
        for (const skybox_detail::FaceFrame& face : skybox_detail::kPassFaces)
            skybox_detail::EmitFace(*device, face);
        device->ImmediateEnd();
    }
}
