/*
 * Adds the visible lights of a deferred frame to the light buffer. BuildDeferredLightList notes
 * each light's cached shadow map or prepared shadow job, if it has one; RenderDeferredLights walks
 * that list with the main light last, and ReleaseDeferredLightList gives the jobs back. For one
 * light, RenderDeferredLight sets the constants, readies the shadow texture, rebinds the light
 * buffer, may mark the light's volume in the stencil and then draws the lighting. These steps
 * share device state, shader keywords and one static material, so their order matters.
 */
#include "Runtime/Rendering/DeferredLights.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Rendering/ShadowMapDrawing.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/ShadowMapSetup.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// Engine enumeration numbers of the render states this pass sets.
constexpr uint8_t kDeferredCompareLessEqual = 4;
constexpr uint8_t kDeferredCompareGreater = 5;
constexpr uint8_t kDeferredCompareEqual = 3;
constexpr uint8_t kDeferredCompareNotEqual = 6;
constexpr uint8_t kDeferredCompareAlways = 8;
constexpr uint8_t kDeferredStencilKeep = 0;
constexpr uint8_t kDeferredStencilZero = 1;
constexpr uint8_t kDeferredStencilInvert = 5;
constexpr int32_t kDeferredCullOff = 0;
constexpr int32_t kDeferredCullFront = 1;
constexpr int32_t kDeferredCullBack = 2;
// Blend factors are floats because they reach the lighting pass as material properties, not
// through a blend state description.
constexpr float kDeferredBlendOne = 1.0f;
constexpr float kDeferredBlendZero = 0.0f;
constexpr float kDeferredBlendDstColor = 2.0f;
// The device's per-eye stereo matrix kinds the eye quad sets.
constexpr int kDeferredEyeProjection = 0;
constexpr int kDeferredEyeView = 1;

struct DeferredLightNames
{
    FastPropertyName lightPos, lightDir, lightColor, lightAsQuad, lightTexture0, lightTextureB0, srcBlend, dstBlend,
        shadowMapTexture, cameraNormals, lastCameraNormals;
};

const DeferredLightNames& DeferredNames()
{
    // The lambda runs on the first call alone, so the names are initialised once and later calls
    // return the same object.
    static const DeferredLightNames names = []
    {
        DeferredLightNames n;
        n.lightPos.Init("_LightPos");
        n.lightDir.Init("_LightDir");
        n.lightColor.Init("_LightColor");
        n.lightAsQuad.Init("_LightAsQuad");
        n.lightTexture0.Init("_LightTexture0");
        n.lightTextureB0.Init("_LightTextureB0");
        n.srcBlend.Init("_SrcBlend");
        n.dstBlend.Init("_DstBlend");
        n.shadowMapTexture.Init("_ShadowMapTexture");
        n.cameraNormals.Init("_CameraNormalsTexture");
        n.lastCameraNormals.Init("_LastCameraNormalsTexture");
        return n;
    }();
    return names;
}

// Resolved by id each time: the objects may be unloaded (and tests make their own).
struct LightVolumeMeshIDs
{
    // Tells "not looked up yet" from "looked up and missing": an id of 0 with this flag set is not
    // searched for again.
    bool loaded = false;
    InstanceID icosahedron = 0;
    InstanceID icosphere = 0;
    InstanceID pyramid = 0;
};
LightVolumeMeshIDs s_LightVolumeMeshes;
InstanceID s_DeferredSpotCookie = 0;
// Keeps a missing default cookie from being looked up again for each light that has no cookie of
// its own.
bool s_DeferredSpotCookieLooked = false;
Material* s_DeferredLightingMaterial = nullptr;
// Kept beside the pointer so that a material destroyed elsewhere is noticed by comparing ids,
// without touching the dead object.
InstanceID s_DeferredLightingMaterialID = 0;

InstanceID LoadLightVolumeMesh(const char* name)
{
    return GetInstanceIDSafe(GetBuiltinResource(*TypeOf<Mesh>(), name));
}

// An id that no longer resolves to a mesh gives null, and DrawLightShape then skips its draw.
Mesh* LightVolumeMesh(InstanceID id)
{
    return id != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(id)) : nullptr;
}

// Gathers the current shadow settings anew on each call. A hook that is not set, or absent
// graphics settings, leaves that field at the default of ShadowMapQuality.
ShadowMapQuality DeferredShadowQuality()
{
    ShadowMapQuality quality;
    const ShadowQualityHooks& hooks = GetShadowQualityHooks();
    if (hooks.shadows != nullptr)
        quality.shadows = hooks.shadows();
    if (hooks.shadowDistance != nullptr)
        quality.shadowDistance = hooks.shadowDistance();
    if (hooks.shadowProjection != nullptr)
        quality.projection = hooks.shadowProjection();
    if (hooks.shadowResolution != nullptr)
        quality.resolution = hooks.shadowResolution();
    if (const GraphicsSettings* settings = GetGraphicsSettings())
        quality.useCascades = settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    return quality;
}

// Runs the camera's command buffers for one event in two passes: all of them are prepared against
// the shared node queue before the first one executes. Without a queue the event is skipped
// altogether.
void RunDeferredLightsCameraEvent(Camera& camera, CameraEvent event, ShaderStateContext& state, RenderNodeQueue* queue)
{
    if (queue == nullptr)
        return;
    const std::vector<RenderingCommandBuffer*>& buffers = camera.GetCommandBuffers().Get(event);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, *queue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, *queue);
}

// The rotation rows normalised: the light's matrices without its transform's scale.
Matrix4x4f WithoutScaleRows(const Matrix4x4f& matrix)
{
    // Suits a world-to-local matrix, where the inverse scale multiplies a whole row, translation
    // included. With scale 2 and position 3 on x, the row (0.5, 0, 0, -1.5) has length 0.5 and
    // becomes (1, 0, 0, -3), the row of an unscaled transform.
    Matrix4x4f out = matrix;
    for (int row = 0; row < 3; ++row)
    {
        const float len = std::sqrt(out.Get(row, 0) * out.Get(row, 0) + out.Get(row, 1) * out.Get(row, 1) +
                                    out.Get(row, 2) * out.Get(row, 2));
        // An axis of zero length stays as it is, which avoids a division by zero.
        if (len > 0.0f)
            for (int col = 0; col < 4; ++col)
                out.Get(row, col) /= len;
    }
    return out;
}

// The counterpart for a local-to-world matrix: there the scale sits in the first three columns, so
// those are normalised and the translation in column 3 is left untouched.
Matrix4x4f WithoutScaleColumns(const Matrix4x4f& matrix)
{
    Matrix4x4f out = matrix;
    for (int col = 0; col < 3; ++col)
    {
        const float len = std::sqrt(out.Get(0, col) * out.Get(0, col) + out.Get(1, col) * out.Get(1, col) +
                                    out.Get(2, col) * out.Get(2, col));
        if (len > 0.0f)
            for (int row = 0; row < 3; ++row)
                out.Get(row, col) /= len;
    }
    return out;
}

// Returns -1 when the material has no shader, no runtime shader or no subshader, which
// ApplyDeferredPass turns into a null result.
int ActiveSubShaderOf(Material& material)
{
    const Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShaderIndex() : -1;
}

// Applies pass 0 of the active subshader and hands back the channels the draw calls need. Null
// means nothing was applied, and callers skip the draw. Material properties have to be set before
// this call to reach the pass.
const uint32_t* ApplyDeferredPass(Material& material, ShaderStateContext& passContext)
{
    const int subShader = ActiveSubShaderOf(material);
    return subShader >= 0 ? material.SetPass(0, passContext, subShader, false) : nullptr;
}

// Front and back faces get the same function and operations, so one description serves the marking
// draw, which culls nothing, as well as lighting draws that show either side of the volume.
StencilStateDesc MakeStencilDesc(uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t pass, uint8_t fail,
                                 uint8_t zfail)
{
    StencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = readMask;
    desc.writeMask = writeMask;
    desc.stencilFuncFront = desc.stencilFuncBack = func;
    desc.stencilPassOpFront = desc.stencilPassOpBack = pass;
    desc.stencilFailOpFront = desc.stencilFailOpBack = fail;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = zfail;
    return desc;
}

void SetDeferredRasterAndDepth(GfxDevice& device, int32_t cull, uint8_t depthFunc)
{
    RasterStateDesc raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
    DepthStateDesc depth;
    // Light shapes test against the scene's depth but must not change it, since later lights test
    // against the same buffer.
    depth.depthWrite = 0;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
}

// Every stereo matrix of both eyes, kept over a shadow map drawn with its own matrices.
struct DeferredStereoMatrices
{
    Matrix4x4f matrices[2][7];
    void Save(GfxDevice& device)
    {
        for (int eye = 0; eye < 2; ++eye)
            for (int kind = 0; kind < 7; ++kind)
                device.GetStereoMatrix(eye, kind, matrices[eye][kind]);
    }
    void Restore(GfxDevice& device) const
    {
        for (int eye = 0; eye < 2; ++eye)
            for (int kind = 0; kind < 7; ++kind)
                device.SetStereoMatrix(eye, kind, matrices[eye][kind]);
    }
};

// Copies the results of a finished shadow job into the form the cache stores, so that fresh and
// cached maps take the same path afterwards. The texture is passed in separately and is not owned
// by the record.
CachedShadowMap CachedRecordOfJob(const ShadowMapJob& job, RenderTexture* texture)
{
    CachedShadowMap entry;
    entry.texture = texture;
    for (int c = 0; c < kMaxShadowCascades; ++c)
    {
        entry.worldToShadow[c] = job.worldToShadow[c];
        const ShadowCascade& cascade = job.cascades[c];
        entry.splitSphereCentersAndSquaredRadii[c][0] = cascade.sphereCentre.x;
        entry.splitSphereCentersAndSquaredRadii[c][1] = cascade.sphereCentre.y;
        entry.splitSphereCentersAndSquaredRadii[c][2] = cascade.sphereCentre.z;
        // The radius is stored squared; SetupDeferredLightShadows takes the root again, so a
        // radius of 5 is kept as 25 and handed on as 5.
        entry.splitSphereCentersAndSquaredRadii[c][3] = cascade.sphereRadius * cascade.sphereRadius;
    }
    // Cascades are bounded by one more distance than there are cascades, hence the inclusive
    // limit.
    for (int c = 0; c <= kMaxShadowCascades; ++c)
        entry.splitDistances[c] = job.layout.splitDistances[c];
    entry.cascadeCount = job.layout.cascadeCount;
    return entry;
}

// Decides where one light's shadows will come from. The cache is asked first; a job is prepared if
// it has no map, the light has a shadow record and shadows are enabled. An entry therefore has a
// cached map, a job or neither, but not both.
void PrepareDeferredLightEntry(DeferredLightEntry& entry, const VisibleLight& light, CullingResults& results,
                               ShadowMapCache* cache, const MinMaxAABB& receiverBounds,
                               const ShadowMapQuality& quality)
{
    // The entry points into the results' light list, so that list must neither move nor be freed
    // while entries are in use.
    entry.light = &light;
    entry.cachedShadowMap =
        cache != nullptr && light.light != nullptr ? cache->Find(light.light->ownerInstanceID) : nullptr;
    if (entry.cachedShadowMap != nullptr || light.shadowRecordIndex == -1 || quality.shadows == 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    entry.shadowJob = PrepareShadowMap(results, light, receiverBounds, MakeShadowMapDeviceCaps(caps), quality,
                                       caps.usesReversedZBuffer);
}
} // namespace

DeferredLightBakingMode GetDeferredLightBakingMode(const SharedLightData& light)
{
    // The cast relies on both enumerations numbering their kinds alike; a change to one has to be
    // matched in the other.
    return DeferredLightBakingMode(LightmapKindOf(light));
}

// Works out the stencil test that picks the pixels a light may touch. The lighting draws compare
// for equality under the read mask, so a bit in both mask and reference must be set in the pixel,
// while a bit in the mask alone must be clear.
DeferredLightStencil GetDeferredLightStencil(DeferredLightBakingMode mode, uint32_t excludedLayerBits, bool marked)
{
    DeferredLightStencil stencil;
    const uint32_t geometry = kDeferredStencilGeometry;
    const uint32_t unlit = kDeferredStencilGeometry | kDeferredStencilNotLightmappedOrProbeLit;
    switch (mode)
    {
    case kDeferredLightMixed:
        stencil.reference[0] = unlit;
        stencil.readMask[0] = unlit;
        break;
    case kDeferredLightBaked:
        // The lightmapped and unlightmapped pixels need different shadow values, so they are drawn
        // apart. A pixel with both bits set matches the first draw, one with the geometry bit
        // alone matches the second, and no pixel matches both.
        stencil.drawCount = 2;
        stencil.reference[0] = unlit;
        stencil.reference[1] = geometry;
        // Both draws read the lightmapped bit: under 0x80 alone the first would also take the
        // lightmapped pixels the second draws, and the second the unlit ones the first draws.
        stencil.readMask[0] = unlit;
        stencil.readMask[1] = unlit;
        break;
    default:
        stencil.reference[0] = geometry;
        stencil.readMask[0] = geometry;
        break;
    }
    for (int d = 0; d < stencil.drawCount; ++d)
    {
        // Excluded layer bits go into the mask but not into the reference, so a pixel carrying one
        // of them fails the comparison and stays unlit by this light.
        stencil.readMask[d] |= excludedLayerBits;
        if (marked)
        {
            // Once the volume is marked, a pixel must also carry the mark to be lit.
            stencil.reference[d] |= kDeferredStencilLightVolume;
            stencil.readMask[d] |= kDeferredStencilLightVolume;
        }
    }
    return stencil;
}

// Splits the frame's shadow values between the two constants the lighting shader reads. Strength
// is turned into the light left in full shadow: a strength of 0.8 gives 0.2. The second baked draw
// receives all of f as lightmap fade and zeros in the last two shadow components; any other draw
// receives those two components in the shadow data and zeros in the fade.
void GetDeferredLightDrawShadowValues(const Vector4f& f, float strength, bool secondBakedDraw, Vector4f& lightmapFade,
                                      Vector4f& lightShadowData)
{
    if (secondBakedDraw)
    {
        lightmapFade = f;
        lightShadowData = Vector4f(1.0f - strength, f.y, 0.0f, 0.0f);
        return;
    }
    lightmapFade = Vector4f(f.x, f.y, 0.0f, 0.0f);
    lightShadowData = Vector4f(1.0f - strength, f.y, f.z, f.w);
}

bool IsDeferredLightDrawnAsQuad(const VisibleLight& light)
{
    // A volume cut by both planes can lose front faces to the near plane and back faces to the far
    // plane, so neither side is sure to cover its pixels and a screen rectangle is drawn instead.
    return light.type == kLightDirectional || (light.crossesNearPlane && light.crossesFarPlane);
}

// Marking needs the complete volume, because a back face lost to the far plane would leave lit
// pixels unmarked. It also suits a single lighting draw: the draw clears the mark as it goes, so
// the second draw of a baked light would find none.
bool UsesLightVolumeStencil(const VisibleLight& light, DeferredLightBakingMode mode)
{
    return (light.type == kLightPoint || light.type == kLightSpot) && mode == kDeferredLightRealtime &&
           !light.crossesNearPlane && !light.crossesFarPlane;
}

// Builds the matrix that takes a world position to the light's cookie coordinates, or to plain
// light space for a point light. The factors apply from right to left, beginning with the unscaled
// world-to-light matrix. For other types it returns false and leaves the output unwritten.
bool CalculateDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f worldToLight = WithoutScaleRows(light.worldToLocal);
    Matrix4x4f offset;
    offset.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.type)
    {
    case kLightSpot:
    {
        Matrix4x4f projection;
        // The perspective scales x and y by the cotangent of the half angle, so the edge of the
        // cone lands on the border of the cookie. The later offset of 0.5 is multiplied by w and
        // survives the divide as a plain 0.5.
        projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, 0.0f, light.GetRange());
        Matrix4x4f flip;
        flip.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        out = offset;
        out *= projection;
        out *= flip;
        out *= worldToLight;
        return true;
    }
    case kLightDirectional:
    {
        // One cookie tile spans cookieSize world units centred on the light: with size 10, x = -5
        // maps to 0 and x = 5 to 1. A size of 0 gives a factor of 0, so each position reads the
        // centre of the cookie.
        const float inv = light.cookieSize != 0.0f ? 1.0f / light.cookieSize : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(inv, inv, 0.0f));
        out = offset;
        out *= scale;
        out *= worldToLight;
        return true;
    }
    case kLightPoint:
        out = worldToLight;
        return true;
    default:
        return false;
    }
}

void LoadLightVolumeMeshes()
{
    if (s_LightVolumeMeshes.loaded)
        return;
    // A missing mesh is logged by the built-in resources once; its light then draws nothing.
    s_LightVolumeMeshes.loaded = true;
    s_LightVolumeMeshes.icosahedron = LoadLightVolumeMesh("icosahedron.fbx");
    s_LightVolumeMeshes.icosphere = LoadLightVolumeMesh("icosphere.fbx");
    s_LightVolumeMeshes.pyramid = LoadLightVolumeMesh("pyramid.fbx");
}

// Resolves the stored ids on each call and returns one static structure that the next call
// overwrites. Until LoadLightVolumeMeshes has run, the ids are 0 and the three pointers are null.
const LightVolumeMeshes& GetLightVolumeMeshes()
{
    static LightVolumeMeshes meshes;
    meshes.icosahedron = LightVolumeMesh(s_LightVolumeMeshes.icosahedron);
    meshes.icosphere = LightVolumeMesh(s_LightVolumeMeshes.icosphere);
    meshes.pyramid = LightVolumeMesh(s_LightVolumeMeshes.pyramid);
    return meshes;
}

// Destroys the material if its id still leads to the same object; otherwise something else has
// already destroyed it. Resetting the ids and flags makes the next frame look up the meshes and
// the default cookie again.
void ReleaseDeferredLightResources()
{
    if (s_DeferredLightingMaterial != nullptr &&
        Object::IDToPointer(s_DeferredLightingMaterialID) == s_DeferredLightingMaterial)
        DestroyObjectChecked(s_DeferredLightingMaterial, true);
    s_DeferredLightingMaterial = nullptr;
    s_DeferredLightingMaterialID = 0;
    s_LightVolumeMeshes = LightVolumeMeshIDs();
    s_DeferredSpotCookie = 0;
    s_DeferredSpotCookieLooked = false;
}

Mesh* ChoosePointLightMesh(const VisibleLight& light)
{
    const LightVolumeMeshes& meshes = GetLightVolumeMeshes();
    // The rectangle's height is a fraction of the viewport. A light covering 0.3 of it gets the
    // icosphere, while one at exactly 0.25 or below gets the icosahedron. In stereo the first
    // eye's rectangle decides for both eyes.
    return light.screenRects[0].height > 0.25f ? meshes.icosphere : meshes.icosahedron;
}

// A texture is set on every call, even a null one, because the material is shared: skipping it
// would leave the previous light's cookie bound.
void SetLightCookie(const SharedLightData& light, Material& material)
{
    if (Texture* cookie = light.GetCookie())
    {
        material.SetTexture(DeferredNames().lightTexture0, cookie);
        return;
    }
    if (!s_DeferredSpotCookieLooked)
    {
        // Set before the search, so a failed lookup is remembered until
        // ReleaseDeferredLightResources clears it.
        s_DeferredSpotCookieLooked = true;
        if (const RenderSettings* settings = GetRenderSettings())
            s_DeferredSpotCookie = GetInstanceIDSafe(settings->GetSpotCookie());
    }
    // The id is resolved for each light, so a default cookie that has been unloaded gives null and
    // not a stale pointer.
    auto* spotCookie =
        s_DeferredSpotCookie != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(s_DeferredSpotCookie)) : nullptr;
    material.SetTexture(DeferredNames().lightTexture0, spotCookie);
}

// Draws a viewport rectangle whose normals carry the camera-space position of each corner at the
// given depth, from which a shader can rebuild view rays. Eye 0 or 1 sets up its own projection;
// any other value draws with the matrices already on the device, so the caller must have loaded a
// full-screen orthographic projection.
void DrawLightQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& viewport, float depth,
                   int eye)
{
    const float x0 = viewport.x, y0 = viewport.y;
    const float x1 = viewport.x + viewport.width, y1 = viewport.y + viewport.height;
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    Vector3f normals[4];
    const bool perEye = eye == 0 || eye == 1;
    if (perEye)
    {
        // Saved because the eye matrices below replace those the following draws rely on; the
        // matching restore comes after the quad.
        device.SaveConstantBufferState();
        // The mask has one bit per eye: eye 0 gives 1 and eye 1 gives 2.
        device.SetStereoTargetEyeMask(1 << eye);
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetStereoMatrix(eye, kDeferredEyeProjection, projection);
        device.SetStereoMatrix(eye, kDeferredEyeView, identity);
        device.SetWorldMatrix(identity);
        // The four results are paired with the corners by index, so both have to run in the same
        // order, starting at the lower left and going up first.
        camera.CalculateFrustumCorners(viewport, depth, eye, normals);
    }
    else
    {
        for (int c = 0; c < 4; ++c)
            normals[c] = camera.ViewportToCameraPoint(Vector3f(corners[c][0], corners[c][1], depth));
    }
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int c = 0; c < 4; ++c)
    {
        // The normal is issued before its vertex, because in immediate mode a vertex takes the
        // attributes current at that moment.
        device.ImmediateNormal(normals[c].x, normals[c].y, normals[c].z);
        device.ImmediateVertex(corners[c][0], corners[c][1], 0.0f);
    }
    device.ImmediateEnd();
    if (perEye)
    {
        device.RestoreConstantBufferState();
        // Both bits set: later draws go to both eyes again.
        device.SetStereoTargetEyeMask(3);
    }
}

// Covers the same rectangle in both eyes under single-pass stereo, whereas DrawLightShape gives
// each eye its own light rectangle.
void DrawFullScreenLightQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& viewport,
                             float depth)
{
    if (device.GetSinglePassStereo() == 0)
    {
        DrawLightQuad(device, camera, channels, viewport, depth, Camera::kStereoEyeMono);
        return;
    }
    DrawLightQuad(device, camera, channels, viewport, depth, 0);
    DrawLightQuad(device, camera, channels, viewport, depth, 1);
}

// Draws the geometry that covers a light: a scaled mesh for point and spot lights, otherwise the
// light's screen rectangle. The marking pass and the lighting pass both call it with the same
// arguments, so their pixels coincide. A missing mesh draws nothing; there is no fallback to the
// rectangle.
void DrawLightShape(GfxDevice& device, Camera& camera, const VisibleLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightLocalToWorld, bool asQuad, const uint32_t* channels)
{
    const SharedLightData& data = *light.light;
    const float range = data.GetRange();
    // Slightly beyond the near plane, so a near distance of 0.3 gives 0.3003. It affects the
    // corner rays alone, since the vertices themselves lie at z = 0.
    const float quadDepth = camera.GetNear() * 1.001f;
    if (!asQuad && light.type == kLightPoint)
    {
        Matrix4x4f world;
        world.SetTranslate(lightPosition);
        // The mesh is treated as having unit size, so scaling by the range makes it reach as far
        // as the light does.
        world.Scale(Vector3f(range, range, range));
        if (Mesh* mesh = ChoosePointLightMesh(light))
            DrawMeshWithMatrix(channels, *mesh, world, 0, 0);
        return;
    }
    if (!asQuad && light.type == kLightSpot)
    {
        // Range divided by the cotangent is the half width of the cone at its far end: range 10
        // and cotangent 2 give 5. A cotangent of 0 is replaced by 1 to avoid dividing by zero.
        const float cotan = data.cotanHalfSpotAngle != 0.0f ? data.cotanHalfSpotAngle : 1.0f;
        Matrix4x4f world = lightLocalToWorld;
        // The incoming matrix must be free of transform scale, or that scale would multiply the
        // light's range.
        world.Scale(Vector3f(range / cotan, range / cotan, range));
        if (Mesh* mesh = GetLightVolumeMeshes().pyramid)
            DrawMeshWithMatrix(channels, *mesh, world, 0, 0);
        return;
    }
    if (device.GetSinglePassStereo() == 0)
    {
        DrawLightQuad(device, camera, channels, light.screenRects[0], quadDepth, Camera::kStereoEyeMono);
        return;
    }
    for (int eye = 0; eye < 2; ++eye)
        DrawLightQuad(device, camera, channels, light.screenRects[eye], quadDepth, eye);
}

// Sets up the state that marks pixels whose surface lies inside a light volume, and returns the
// channels for drawing the shape, or null if it cannot be drawn. Each face hidden behind the scene
// flips the mark. A surface inside hides the back face alone, one flip, and is marked; a surface
// in front hides both faces and flips back to 0; a surface behind the volume hides neither.
const uint32_t* MarkLightVolumeStencil(ShaderStateContext& passContext, uint32_t excludedLayerBits,
                                       uint32_t baseReference)
{
    GfxDevice* device = GetCurrentGfxDevice();
    Material* material = Material::GetStencilWriteMaterial();
    if (device == nullptr || material == nullptr)
        return nullptr;
    // Applied first, so that the blend, raster, depth and stencil states set below replace those
    // of the pass.
    const uint32_t* channels = ApplyDeferredPass(*material, passContext);
    BlendStateDesc blend;
    // The marking draw must leave the light buffer unchanged; RestoreColorWrites undoes this
    // afterwards.
    blend.renderTargets[0].colorWriteMask = 0;
    device->SetBlendState(device->CreateBlendState(blend));
    SetDeferredRasterAndDepth(*device, kDeferredCullOff, kDeferredCompareLessEqual);
    // The write mask is limited to the mark, so inverting cannot disturb the geometry and layer
    // bits in the same stencil byte. Both faces must be drawn for the flips to cancel, which is
    // why culling is off.
    const StencilStateDesc desc =
        MakeStencilDesc(0xFF, uint8_t(kDeferredStencilLightVolume),
                        excludedLayerBits == 0 ? kDeferredCompareAlways : kDeferredCompareNotEqual,
                        kDeferredStencilKeep, kDeferredStencilKeep, kDeferredStencilInvert);
    device->SetStencilState(device->CreateStencilState(desc), int(excludedLayerBits | baseReference));
    return channels;
}

// Has to run after the marking draw, since a colour mask of 0 left in place could stop the
// lighting from being written.
void RestoreColorWrites(GfxDevice& device)
{
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()));
}

// Returns the shared lighting material, or null when the graphics settings or the built-in shader
// are not available. A pointer whose object has been destroyed is dropped first, so the settings
// are not handed a dead material to reuse.
Material* GetDeferredLightingMaterial()
{
    if (s_DeferredLightingMaterial != nullptr &&
        Object::IDToPointer(s_DeferredLightingMaterialID) != s_DeferredLightingMaterial)
        s_DeferredLightingMaterial = nullptr;
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    if (!settings->PrepareBuiltinFeature(kBuiltinShaderDeferredShading, &s_DeferredLightingMaterial))
        return nullptr;
    s_DeferredLightingMaterialID = GetInstanceIDSafe(s_DeferredLightingMaterial);
    return s_DeferredLightingMaterial;
}

// Collects the on-screen lights and starts their shadow preparation ahead of the lighting pass.
// Clearing the list does not go through ReleaseShadowMapJob, so a list that still holds jobs has
// to pass through ReleaseDeferredLightList first.
void BuildDeferredLightList(DeferredLightList& list, CullingResults& results, ShadowMapCache* cache,
                            const MinMaxAABB& receiverBounds)
{
    const VisibleLightList& lights = results.visibleLights;
    const ShadowMapQuality quality = DeferredShadowQuality();
    list.entries.clear();
    list.main = DeferredLightEntry();
    // The main light gets its own slot: one directional main light, three spots and four points
    // reserve 1 + 3 + 4 - 1 = 7 entries.
    const int capacity = lights.directionalCount + lights.onScreenSpotCount + lights.onScreenPointCount -
                         (lights.hasMainLight ? 1 : 0);
    list.entries.reserve(size_t(std::max(capacity, 0)));
    // The main light, when there is one, sits at index 0 and is skipped here so that it is not lit
    // twice.
    const size_t first = lights.hasMainLight ? 1 : 0;
    for (size_t i = first; i < lights.lights.size(); ++i)
    {
        const VisibleLight& light = lights.lights[i];
        if (!light.visibleOnScreen)
            continue;
        PrepareDeferredLightEntry(list.entries.emplace_back(), light, results, cache, receiverBounds, quality);
    }
    if (lights.hasMainLight && !lights.lights.empty())
        PrepareDeferredLightEntry(list.main, lights.lights[0], results, cache, receiverBounds, quality);
}

// Gives back the shadow jobs, used or not, and then the list's memory. The pointers are cleared so
// that a released job cannot be reached through the list.
void ReleaseDeferredLightList(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
    {
        ReleaseShadowMapJob(entry.shadowJob);
        entry.shadowJob = nullptr;
    }
    ReleaseShadowMapJob(list.main.shadowJob);
    list.main = DeferredLightEntry();
    list.entries.clear();
    list.entries.shrink_to_fit();
}

// Makes one light's shadow texture ready and bound, taking it from the cache or rendering it now,
// and sets the matching keywords. The returned texture must stay alive through the light's draws
// and be released by the caller; null means there is nothing to release. It may change the render
// target and device states, so the caller rebinds the light buffer afterwards.
RenderTexture* SetupDeferredLightShadows(RenderLoopContext& context, const DeferredLightEntry& entry, int qualityShadows,
                                         int qualityShadowProjection, DeviceStencilState* defaultStencil,
                                         bool keepShadowMaps, ShaderStateContext& passContext, Material& materialRef)
{
    GfxDevice& device = *GetCurrentGfxDevice();
    Camera& camera = *context.camera;
    const VisibleLight& light = *entry.light;
    const SharedLightData& data = *light.light;
    const DeferredLightNames& names = DeferredNames();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    Material* material = &materialRef;
    const Vector3f position = data.GetWorldPosition();
    RenderTexture* shadowTexture = nullptr;
    RenderTexture* releaseAfter = nullptr;
    const bool stereo = camera.GetStereoEnabled();
    if ((entry.shadowJob != nullptr || entry.cachedShadowMap != nullptr) && qualityShadows != 0)
    {
        ViewProjectionState viewProjection(device);
        const ShadowMapQuality quality = DeferredShadowQuality();
        const bool soft = AreSoftShadowsEnabled(quality.shadows, quality.shadowDistance);
        // A quality of 1 reduces soft shadows to hard ones, while a light without shadows keeps
        // its type.
        int shadowType = data.shadows.m_Type;
        if (qualityShadows == 1 && shadowType != kShadowNone)
            shadowType = kShadowHard;
        // A directional light is always sampled through its screen-space collection (a cached one
        // outside stereo already is one).
        SetShadowKeywords(passContext.keywords, light.type, shadowType, qualityShadowProjection,
                          light.type == kLightDirectional, soft);
        device.SetViewMatrix(context.worldToCamera);
        // The previous light's stencil test is still active here and would otherwise apply to the
        // shadow drawing.
        device.SetStencilState(defaultStencil, 0);

        CachedShadowMap record;
        bool fresh = false;
        if (entry.cachedShadowMap != nullptr)
        {
            // A copy, so that changes to the record below do not reach the cache's own entry.
            record = *entry.cachedShadowMap;
            if (light.type == kLightPoint)
                builtins.SetVectorParam(kShaderVecLightPositionRange,
                                        Vector4f(position.x, position.y, position.z,
                                                 data.range != 0.0f ? 1.0f / data.range : 0.0f));
        }
        else
        {
            const GraphicsCaps& caps = GetGraphicsCaps();
            ShadowMapRenderState state;
            state.passContext = &passContext;
            state.workerCount = GetRenderJobWorkerCount();
            state.shaderLevel = caps.shaderCaps;
            state.tierUsesCascades = quality.useCascades;
            state.softShadowsEnabled = soft;
            state.openGLTextureCoords = caps.usesOpenGLTextureCoords;
            // Dynamic batching is turned off when graphics jobs are in use.
            state.dynamicBatching = !passContext.graphicsJobs;
            state.shadowType = shadowType;
            state.bias = data.shadows.m_Bias;
            state.normalBias = data.shadows.m_NormalBias;
            state.lightCommandBuffers = &light.light->commandBuffers;
            DeferredStereoMatrices stereoMatrices;
            if (stereo)
                stereoMatrices.Save(device);
            RenderTexture* map = RenderShadowMap(*entry.shadowJob, state);
            if (stereo)
                stereoMatrices.Restore(device);
            // Taken after rendering, so the record pairs the job's matrices and splits with the
            // map just drawn.
            record = CachedRecordOfJob(*entry.shadowJob, map);
            fresh = true;
        }
        shadowTexture = record.texture;
        if (shadowTexture == nullptr)
            ClearShadowKeywords(passContext.keywords);
        else
        {
            if (light.type == kLightDirectional)
            {
                builtins.SetMatrixParam(kShaderMatWorldToShadow0, record.worldToShadow[0]);
                Vector4f spheres[kMaxShadowCascades];
                for (int c = 0; c < kMaxShadowCascades; ++c)
                {
                    const float* sphere = record.splitSphereCentersAndSquaredRadii[c];
                    // The square root turns the stored squared radius back into a radius; the
                    // clamp keeps a negative value from giving a NaN.
                    spheres[c] = Vector4f(sphere[0], sphere[1], sphere[2], std::sqrt(std::max(sphere[3], 0.0f)));
                }
                SetCascadedShadowParams(device, record.worldToShadow, record.cascadeCount, record.splitDistances,
                                        spheres, passContext.keywords);
                // In stereo the cache holds the light's own map, so the screen-space collection is
                // made again even on a cache hit. Outside stereo a cached texture is already the
                // collection and is used directly.
                if (fresh || stereo)
                {
                    device.SetViewMatrix(context.worldToCamera);
                    RenderTexture* collected = RenderScreenSpaceShadows(device, camera, light, shadowTexture,
                                                                        shadowType, qualityShadowProjection, soft,
                                                                        passContext);
                    // Outside stereo the map went back to the pool and the collection stands in for it.
                    if (!stereo)
                        record.texture = collected;
                    else if (collected != nullptr)
                        releaseAfter = collected;
                    // From here on the lighting samples the collection, not the light's map. If it
                    // could not be made, the keywords are cleared and the light is drawn without
                    // shadows.
                    shadowTexture = collected;
                    if (collected == nullptr)
                        ClearShadowKeywords(passContext.keywords);
                }
            }
            else if (light.type == kLightSpot)
                builtins.SetMatrixParam(kShaderMatWorldToShadow0, record.worldToShadow[0]);

            if (fresh)
            {
                const bool directionalWithoutCascades = light.type == kLightDirectional && !quality.useCascades;
                ShadowMapCache* cache = camera.GetShadowMapCache();
                // In stereo a new map is kept whenever the camera has a cache. Otherwise it is
                // kept on request, except for a directional light without cascades.
                const bool keep = cache != nullptr && (stereo || (keepShadowMaps && !directionalWithoutCascades));
                if (keep && record.texture != nullptr)
                    cache->Insert(record, data.ownerInstanceID);
                else if (record.texture != nullptr && record.texture != releaseAfter)
                {
                    // Released after this light; a stereo collection already is.
                    if (releaseAfter == nullptr)
                        releaseAfter = record.texture;
                    else if (TempBufferManager* pool = GetTempBufferManager())
                        pool->ReleaseTempBuffer(record.texture);
                }
            }
            // Half-texel offsets towards the four neighbours: for a width of 1024, w is 0.5 /
            // 1024, about 0.00049. They describe the texture actually sampled, so they are
            // computed after a collection may have replaced the map.
            if (shadowTexture != nullptr)
            {
                const float w = shadowTexture->GetWidth() > 0 ? 0.5f / float(shadowTexture->GetWidth()) : 0.0f;
                const float h = shadowTexture->GetHeight() > 0 ? 0.5f / float(shadowTexture->GetHeight()) : 0.0f;
                builtins.SetVectorParam(kShaderVecShadowOffsets0, Vector4f(-w, -h, 0.0f, 0.0f));
                builtins.SetVectorParam(kShaderVecShadowOffsets1, Vector4f(w, -h, 0.0f, 0.0f));
                builtins.SetVectorParam(kShaderVecShadowOffsets2, Vector4f(-w, h, 0.0f, 0.0f));
                builtins.SetVectorParam(kShaderVecShadowOffsets3, Vector4f(w, h, 0.0f, 0.0f));
            }
            material->SetTexture(names.shadowMapTexture, shadowTexture);
        }
    }
    else
        ClearShadowKeywords(passContext.keywords);

    // Null after a cache hit outside stereo or when the new texture went into the cache; the cache
    // then keeps it beyond this light.
    return releaseAfter;
}

// Draws one light from start to finish. Shadows come before the render target and stencil setup
// because drawing a map replaces both. The checks at the top return before device state is
// changed, so the early exit has nothing to restore.
void RenderDeferredLight(RenderLoopContext& context, const DeferredLightEntry& entry, int qualityShadows,
                         int qualityShadowProjection, RenderTexture* lightTarget, RenderTexture* cameraTarget,
                         DeviceStencilState* defaultStencil, DeviceMatricesState& savedMatrices,
                         const Vector4f& shadowData, const LayerStencilMap& layerStencil, bool keepShadowMaps,
                         ShaderStateContext& passContext)
{
    GfxDevice* devicePointer = GetCurrentGfxDevice();
    Material* material = GetDeferredLightingMaterial();
    if (entry.light == nullptr || entry.light->light == nullptr || devicePointer == nullptr || material == nullptr ||
        context.camera == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    const VisibleLight& light = *entry.light;
    const SharedLightData& data = *light.light;
    const DeferredLightNames& names = DeferredNames();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    // 1-2: the light's constants.
    const DeferredLightBakingMode mode = GetDeferredLightBakingMode(data);
    SetLightKeywords(light, passContext);
    Matrix4x4f worldToLight;
    // For a type without a light matrix the previous value stays in place.
    if (CalculateDeferredWorldToLight(data, worldToLight))
        builtins.SetMatrixParam(kShaderMatWorldToLight, worldToLight);
    SetLightCookie(data, *material);
    const bool asQuad = IsDeferredLightDrawnAsQuad(light);
    passContext.properties.SetFloat(names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const Vector3f position = data.GetWorldPosition();
    const float range = data.GetRange();
    // w holds the inverse squared range: range 10 gives 0.01, so a squared distance of 25 scales
    // to 0.25 and reaches 1 at the edge of the light. A range of 0 gives 0 and avoids the
    // division.
    passContext.properties.SetVector(names.lightPos, Vector4f(position.x, position.y, position.z,
                                                              range != 0.0f ? 1.0f / (range * range) : 0.0f));
    const Vector3f direction = data.GetForward();
    passContext.properties.SetVector(names.lightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    const float* color = data.shaderData.color;
    passContext.properties.SetVector(names.lightColor, Vector4f(color[0], color[1], color[2], color[3]));
    material->SetTexture(names.lightTextureB0, GetAttenuationTexture());

    // 3-4: shadows.
    RenderTexture* releaseAfter = SetupDeferredLightShadows(context, entry, qualityShadows, qualityShadowProjection,
                                                            defaultStencil, keepShadowMaps, passContext, *material);

    // 5: back to the light buffer with the camera's depth.
    if (lightTarget != nullptr)
    {
        RenderSurfaceHandle colorSurface = lightTarget->GetColorSurface();
        // The camera's own depth surface carries the depth and stencil that the tests below read;
        // without a camera target it is the back buffer's.
        RenderSurfaceHandle depthSurface =
            cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
        // Rebinding is skipped when the right surfaces are still active, as after a light without
        // shadows. With graphics jobs the surfaces are set regardless of what the device reports.
        if (passContext.graphicsJobs || device.GetActiveRenderColorSurface(0) != colorSurface ||
            device.GetActiveRenderDepthSurface() != depthSurface)
            RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, &lightTarget, 0, -1, 0, 0);
    }

    // 6: the volume mark.
    const uint32_t excluded = GetLightStencilMask(light.cullingMask, layerStencil);
    const bool marked = UsesLightVolumeStencil(light, mode);
    // The range alone sets the size of the volume, so the transform's scale is removed before the
    // shape is drawn.
    const Matrix4x4f localToWorld = WithoutScaleColumns(data.localToWorld);
    if (marked)
    {
        // A null result skips the marking draw, but colour writes are restored either way, since
        // the states may already have been changed.
        if (const uint32_t* channels = MarkLightVolumeStencil(passContext, excluded, kLightVolumeMarkBaseReference))
            DrawLightShape(device, camera, light, position, localToWorld, asQuad, channels);
        RestoreColorWrites(device);
    }

    // 7-8: the lighting draws.
    if (asQuad)
        LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
    const DeferredLightStencil stencil = GetDeferredLightStencil(mode, excluded, marked);
    const bool hdr = camera.GetHDR();
    // With the near plane inside the volume, front faces may be clipped away, so back faces are
    // drawn instead. When the far plane cuts it as well, the light is a screen rectangle and this
    // does not apply.
    const bool insideVolume = (light.type == kLightPoint || light.type == kLightSpot) && light.crossesNearPlane &&
                              !light.crossesFarPlane;
    for (int draw = 0; draw < stencil.drawCount; ++draw)
    {
        // With HDR the light is added to the buffer. Without it the result is source times
        // destination, so a draw giving 0.5 over a stored 0.5 leaves 0.25. Both factors are set
        // before the pass is applied, because it takes them from the material.
        material->SetFloat(names.srcBlend, hdr ? kDeferredBlendOne : kDeferredBlendDstColor);
        material->SetFloat(names.dstBlend, hdr ? kDeferredBlendOne : kDeferredBlendZero);
        Vector4f lightmapFade, lightShadowData;
        // The second draw exists for baked lights alone, so the draw index is enough to select the
        // values for lightmapped pixels.
        GetDeferredLightDrawShadowValues(shadowData, data.shadows.m_Strength, draw == 1, lightmapFade,
                                         lightShadowData);
        builtins.SetVectorParam(kShaderVecLightShadowData, lightShadowData);
        builtins.SetVectorParam(kShaderVecLightmapFade, lightmapFade);
        const uint32_t* channels = ApplyDeferredPass(*material, passContext);
        // A marked light clears its mark whether the stencil test passes, fails or the depth test
        // fails, so the next light starts from 0. The write mask confines this to the mark bit; an
        // unmarked light keeps the stencil as it is.
        const uint8_t clearOp = marked ? kDeferredStencilZero : kDeferredStencilKeep;
        const StencilStateDesc desc = MakeStencilDesc(
            uint8_t(stencil.readMask[draw]), uint8_t(marked ? kDeferredStencilLightVolume : 0xFF),
            kDeferredCompareEqual, clearOp, clearOp, clearOp);
        // Set after the pass has been applied, so that these states take the place of those the
        // pass brings.
        device.SetStencilState(device.CreateStencilState(desc), int(stencil.reference[draw]));
        // Back faces with "greater" light the surfaces lying in front of the far side of the
        // volume; front faces with "less or equal" light those lying behind its near side.
        if (insideVolume)
            SetDeferredRasterAndDepth(device, kDeferredCullFront, kDeferredCompareGreater);
        else
            SetDeferredRasterAndDepth(device, kDeferredCullBack, kDeferredCompareLessEqual);
        if (channels != nullptr)
            DrawLightShape(device, camera, light, position, localToWorld, asQuad, channels);
    }

    // 9.
    if (releaseAfter != nullptr)
    {
        // The shared material must let go of the texture before the pool can hand it to someone
        // else.
        material->SetTexture(names.shadowMapTexture, nullptr);
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseTempBuffer(releaseAfter);
    }
    // Brings back the matrices captured before the first light, undoing the orthographic setup of
    // a rectangle light before the next one draws.
    savedMatrices.Restore();
}

// Lights the frame from a list made by BuildDeferredLightList. Device state that all lights share
// is set up first, then the camera's before-lighting commands run, then the lights, then the
// after-lighting commands. The list stays intact; its jobs are released separately.
void RenderDeferredLights(RenderLoopContext& context, DeferredLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const* gbuffer, int gbufferCount, const Vector4f& shadowData,
                          const LayerStencilMap& layerStencil, const MinMaxAABB& receiverBounds,
                          bool forwardObjectsReceiveShadows)
{
    (void)receiverBounds; // the maps were prepared over them when the list was built
    GfxDevice* devicePointer = GetCurrentGfxDevice();
    ShaderStateContext* passContext = GetGlobalShaderState();
    if (devicePointer == nullptr || passContext == nullptr || context.camera == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;

    const ShadowMapQuality quality = DeferredShadowQuality();
    LoadLightVolumeMeshes();
    // Entry 3 of the G-buffer receives the light and entry 2 supplies the normals. With fewer than
    // four entries no target is set, and the lights draw into whatever is active.
    RenderTexture* lightTarget = gbufferCount > 3 ? gbuffer[3] : nullptr;
    if (gbufferCount > 2 && gbuffer[2] != nullptr)
    {
        // Both names get this frame's normals, so a shader reading either of them sees the same
        // texture.
        SetTextureFromTextureBare(passContext->properties, DeferredNames().cameraNormals, gbuffer[2]);
        SetTextureFromTextureBare(passContext->properties, DeferredNames().lastCameraNormals, gbuffer[2]);
    }

    // Light volumes and rectangles must be filled to reach their pixels, so wireframe is off
    // during the pass and restored at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetFrontFaceFlipped(false);
    StencilStateDesc off;
    off.stencilEnable = 0;
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = kDeferredCompareAlways;
    // A disabled stencil test, used while shadow maps are drawn and again once the last light is
    // done.
    DeviceStencilState* defaultStencil = device.CreateStencilState(off);
    // Captured before the world matrix is replaced, so it holds the caller's matrices; the lights
    // restore from this one copy again and again.
    DeviceMatricesState saved(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    RunDeferredLightsCameraEvent(camera, kCameraEventBeforeLighting, *passContext, context.commandBufferNodeQueue);

    // The last flag is passed on as keepShadowMaps: when forward objects receive shadows, new maps
    // go into the camera's cache and not back to the pool after their light.
    for (const DeferredLightEntry& entry : list.entries)
        RenderDeferredLight(context, entry, quality.shadows, quality.projection, lightTarget, cameraTarget,
                            defaultStencil, saved, shadowData, layerStencil, forwardObjectsReceiveShadows,
                            *passContext);
    if (list.main.light != nullptr)
        RenderDeferredLight(context, list.main, quality.shadows, quality.projection, lightTarget, cameraTarget,
                            defaultStencil, saved, shadowData, layerStencil, forwardObjectsReceiveShadows,
                            *passContext);

    // The last light's keywords and stencil test are removed first, so the after-lighting commands
    // do not draw with them.
    ClearShadowKeywords(passContext->keywords);
    device.SetStencilState(defaultStencil, 0);
    RunDeferredLightsCameraEvent(camera, kCameraEventAfterLighting, *passContext, context.commandBufferNodeQueue);
    // Comes after the event, whose command buffers may have changed the matrices.
    saved.Restore();
    device.SetWireframe(wireframe);
}
