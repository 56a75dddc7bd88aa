#pragma once
// Collecting a directional light's cascaded shadow map into a screen-size texture: the pass the
// collector draws with, its keywords, the collected target ("Screenspace ShadowMap", cleared to
// (1, 0, 1, 0) before the pass) and the full-screen quad whose normals carry each corner's view
// ray. Lit objects then sample the collected texture with "SHADOWS_SCREEN". Main thread, inside
// the render loop.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
class SubShader;
struct ShaderStateContext;
struct VisibleLight;

// Soft filtering: shadow type 2, soft shadows enabled and shader level 30 or more.
bool UseSoftScreenSpaceShadowFilter(int shadowType, bool softShadowsEnabled, int shaderLevel);
// An explicitly set projection whose bottom row is not (0, 0, 0, 1) (a perspective one) needs the
// inverse projection in the pixel shader.
bool NeedsInverseProjectionInPixelShader(bool explicitProjection, const Matrix4x4f& projection);
// The pass whose "ShadowmapFilter" tag names the filter: "PCF_5x5_FORCE_INV_PROJECTION_IN_PS"
// (soft, inverse projection, when the shader has it) else "PCF_5x5" (soft);
// "HardShadow_FORCE_INV_PROJECTION_IN_PS" (hard, inverse projection); pass 0 otherwise or when
// the tag lookup finds nothing.
int ChooseScreenSpaceShadowPass(const SubShader& subShader, bool soft, bool inverseProjection);
// The pass index of the first pass with that "ShadowmapFilter" value, or -1.
int FindShadowmapFilterPass(const SubShader& subShader, const char* value);

// Keywords while the collector draws, and after it for the lighting passes.
void SetScreenSpaceCollectionKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode);
void SetScreenSpaceLightingKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode);

// The current tier's directional shadows are cascaded and collected in screen space.
bool TierUsesScreenSpaceShadows();

// The collector material of the graphics settings' built-in shader of kind 3, made on first use;
// null (with "Screenspace cascaded shadow map support is disabled in graphics settings" logged
// once) without one.
Material* GetScreenSpaceShadowCollectorMaterial();
// Takes the screen-size target, names it and clears it to (1, 0, 1, 0) (colour only); null when
// the pool has none.
RenderTexture* BeginScreenSpaceShadowTarget(GfxDevice& device);
// Drops the collector material (graphics shutdown, or a test that made its own).
void ReleaseScreenSpaceShadowCollectorMaterial();

// The view ray (x, y, z with z forward positive) to the far distance behind each viewport corner,
// in the order (0,0), (1,0), (1,1), (0,1); eye is -1 outside single-pass stereo.
void CalculateScreenSpaceShadowViewRays(Camera& camera, int eye, Vector3f rays[4]);
// One quad over the unit square at depth 0.1 with each corner's texture coordinate and view ray
// (as its normal); once per eye with single-pass stereo.
void DrawScreenSpaceShadowQuad(GfxDevice& device, Camera& camera, const uint32_t* channels);

// Collects the directional light's shadow map into the screen-size target with the collector's
// pass for the filter and projection, and leaves the lighting keywords set. The shadow map goes
// back to the pool (kept for a stereo camera's second eye). Null without a collector shader or a
// target.
RenderTexture* RenderScreenSpaceShadows(GfxDevice& device, Camera& camera, const VisibleLight& light,
                                        RenderTexture* shadowMap, int shadowType, int projectionMode,
                                        bool softShadowsEnabled, ShaderStateContext& passContext);
