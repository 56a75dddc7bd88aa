#pragma once
// Drawing a sky material around a camera. Six-sided sky shaders (exactly six passes in the active
// subshader and no lit pass anywhere) draw one cube face per pass, +Z, -Z, +X, -X, +Y, -Y for
// passes 0 to 5; every other sky shader draws its "ALWAYS", "VERTEX" and "FORWARDBASE" passes
// on a subdivided unit sphere. The sky sits at the far plane whatever the camera's far distance.
// The two meshes are device vertex buffers shared by all cameras, made on first use and remade
// when their contents are lost or the current device changes. The draw leaves the device's
// transforms as it found them. Main thread, on the current device.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Camera;
class GfxBuffer;
class GfxDevice;
class Material;

// Nothing for a null material.
void RenderSkybox(Material* material, Camera& camera);

// The shared meshes: 36 vertices of 24 bytes (position, colour, uv) for the cube, triangles of
// 28-byte vertices (position, colour, direction) for the sphere; null without a device buffer.
GfxBuffer* GetSkyboxCubeBuffer(GfxDevice& device);
GfxBuffer* GetSkyboxSphereBuffer(GfxDevice& device, uint32_t& vertexCount);
// Deletes both on the device that made them; called when that device lets its buffers go.
void ReleaseSkyboxBuffers();

// Positions of the sphere's triangles (3 per triangle), as the sphere buffer holds them.
void BuildSkyboxSpherePositions(std::vector<Vector3f>& out);

// The sun the sky is lit by; present is false without one.
struct SkyboxSun
{
    bool present = false;
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f direction{0.0f, 0.0f, -1.0f};
};

// Where the sky reads the scene: the render settings' skybox material and sun. The one place that
// does, so the render settings can change under it.
Material* GetSceneSkyboxMaterial();
SkyboxSun GetSceneSkyboxSun();

// Set by the reflection probe render while it draws a cubemap: the sky then has no sun colour.
void SetSkyboxRenderingReflectionProbe(bool rendering);
