#pragma once
// The light pass of a deferred shading render: every light of the deferred light list is drawn
// into the light buffer (G-buffer target 3) as one or two draws of pass 0 of the deferred-shading
// material, over a shape that covers the pixels it can reach: a sphere mesh for point lights, a
// pyramid mesh for spot lights and a quad over the light's screen rectangle for directional and
// area lights and for volumes that cross both clip planes. Each draw is restricted by the stencil
// marks of the G-buffer pass (deferred geometry, lightmapped or probe-lit, beyond the shadow
// distance, excluded layers); small realtime point and spot lights first mark the pixels inside
// their volume in bit 0x10 and clear the mark again as they light them. A light's shadow map is
// rendered from its prepared job, or taken from the camera's shadow-map cache, just before the
// light is drawn.
//
// Main thread, inside one camera render; the calls draw on the current device. The light-volume
// meshes and the spot cookie are looked up once and kept for the process.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Rendering/DeferredShading.h"

#include <cstdint>

class Camera;
class DeviceMatricesState;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class SharedLightData;
struct DeviceStencilState;
struct ShaderStateContext;

// Which pixels a light lights, derived from how it is baked (the visible-light lightmap kind).
enum DeferredLightBakingMode : int
{
    kDeferredLightRealtime = 0,
    kDeferredLightMixed = 1,
    kDeferredLightBaked = 2,
};
DeferredLightBakingMode GetDeferredLightBakingMode(const SharedLightData& light);

// The reference the volume mark is drawn with (or-ed with the light's excluded-layer bits).
inline constexpr uint32_t kLightVolumeMarkBaseReference = 192;

// The lighting draws of one light: how many, each one's stencil reference and read mask.
struct DeferredLightStencil
{
    int drawCount = 1;
    uint32_t reference[2] = {kDeferredStencilGeometry, 0};
    uint32_t readMask[2] = {kDeferredStencilGeometry, 0};
};
// excludedLayerBits from GetLightStencilMask; marked adds the volume bit to every reference and
// read mask. A baked light's first draw reads under 0xC0: under 0x80 alone it would also take the
// lightmapped and probe-lit pixels that its second draw lights.
DeferredLightStencil GetDeferredLightStencil(DeferredLightBakingMode mode, uint32_t excludedLayerBits, bool marked);

// "nimbo_LightmapFade" and "_LightShadowData" of one draw, from the camera's shadow data vector
// (made for strength 1) and the light's shadow strength.
void GetDeferredLightDrawShadowValues(const Vector4f& shadowData, float shadowStrength, bool secondBakedDraw,
                                      Vector4f& lightmapFade, Vector4f& lightShadowData);

// Directional lights, and lights whose volume crosses both the near and the far plane.
bool IsDeferredLightDrawnAsQuad(const VisibleLight& light);
// A realtime point or spot light whose volume crosses neither plane.
bool UsesLightVolumeStencil(const VisibleLight& light, DeferredLightBakingMode mode);

// "nimbo_WorldToLight" of the light: the cookie (spot, directional) or attenuation (point)
// lookup from world space; area lights keep the device's value (false).
bool CalculateDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out);

// The three built-in meshes, null where the built-in resources have none (they log it).
struct LightVolumeMeshes
{
    Mesh* icosahedron = nullptr;
    Mesh* icosphere = nullptr;
    Mesh* pyramid = nullptr;
};
// Looks the meshes up on the first call (and again after ReleaseDeferredLightResources).
void LoadLightVolumeMeshes();
const LightVolumeMeshes& GetLightVolumeMeshes();
// Destroys the deferred-shading material and forgets the meshes and the spot cookie (graphics
// shutdown through ReleaseDeferredShadingMaterials, or a test that made its own).
void ReleaseDeferredLightResources();

// The point light's mesh: the finer sphere once its screen rectangle is more than a quarter of
// the view high.
Mesh* ChoosePointLightMesh(const VisibleLight& light);

// "_LightTexture0" of the material: the light's cookie, else the render settings' spot cookie.
void SetLightCookie(const SharedLightData& light, Material& material);

// The light's volume (as a mesh) or screen rectangle (as a quad) with the applied pass.
void DrawLightShape(GfxDevice& device, Camera& camera, const VisibleLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightLocalToWorld, bool asQuad, const uint32_t* channels);
// One quad over the viewport rectangle; eye 0 or 1 draws for that eye of single-pass stereo, 2 a
// mono quad whose normals are its corners in camera space at the depth.
void DrawLightQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& viewport, float depth,
                   int eye);
void DrawFullScreenLightQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& viewport,
                             float depth);

// Applies the stencil-write material's pass 0 with the marking states (no colour on target 0,
// no culling, depth tested not written, depth-fail inverts bit 0x10); null when it cannot.
const uint32_t* MarkLightVolumeStencil(ShaderStateContext& passContext, uint32_t excludedLayerBits,
                                       uint32_t baseReference);
// All eight targets write every channel with blending 1 / 0.
void RestoreColorWrites(GfxDevice& device);

// The deferred-shading material of the graphics settings (built-in shader kind 0, 2 passes), the
// one the lights and the deferred loop's final pass draw with; null without one.
Material* GetDeferredLightingMaterial();

// One light of the list (steps of the light pass); the deferred loop calls RenderDeferredLights.
void RenderDeferredLight(RenderLoopContext& context, const DeferredLightEntry& entry, int qualityShadows,
                         int qualityShadowProjection, RenderTexture* lightTarget, RenderTexture* cameraTarget,
                         DeviceStencilState* defaultStencil, DeviceMatricesState& savedMatrices,
                         const Vector4f& shadowData, const LayerStencilMap& layerStencil, bool keepShadowMaps,
                         ShaderStateContext& passContext);

// Steps 3 and 4 of one light, shared with the light pre-pass: the shadow keywords, matrices and
// "_ShadowMapTexture" of the material from the light's cached map or one rendered now (without a
// map the keywords are cleared). Returns the texture to give back to the pool after the light.
RenderTexture* SetupDeferredLightShadows(RenderLoopContext& context, const DeferredLightEntry& entry, int qualityShadows,
                                         int qualityShadowProjection, DeviceStencilState* defaultStencil,
                                         bool keepShadowMaps, ShaderStateContext& passContext, Material& material);
