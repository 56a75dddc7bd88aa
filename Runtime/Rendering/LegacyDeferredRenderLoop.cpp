/*
 * Lights a camera's opaque objects in three stages: a base pass writes a normals target, the
 * lights are blended into a light buffer, and a final pass draws the objects again with that
 * buffer bound as a global texture. DoPrePassRenderLoop drives the stages and sorts the object
 * list in place; base and final pass walk it through the indices held in PrePassRenderLoop.
 * Objects whose shader has no pre-pass sub-shader go to a forward list for the caller. The stages
 * are tied together by the camera's depth-stencil surface: the base pass writes stencil references
 * there and the light draws compare against them, so the order is fixed.
 */
#include "Runtime/Rendering/LegacyDeferredRenderLoop.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderObjectSorting.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// These values go straight into integer fields of the depth, stencil and raster descriptors below,
// so they have to agree with the device's own numbering.
constexpr uint8_t kPrePassCompareLessEqual = 4;
constexpr uint8_t kPrePassCompareGreater = 5;
constexpr uint8_t kPrePassCompareEqual = 3;
constexpr uint8_t kPrePassCompareAlways = 8;
constexpr uint8_t kPrePassStencilKeep = 0;
constexpr uint8_t kPrePassStencilZero = 1;
constexpr uint8_t kPrePassStencilReplace = 2;
constexpr int32_t kPrePassCullFront = 1;
constexpr int32_t kPrePassCullBack = 2;

// The lighting material is cached with its instance ID. The pointer does not turn null when the
// object is destroyed elsewhere, so the ID is what shows whether it still refers to a live object.
Material* s_PrePassLightingMaterial = nullptr;
InstanceID s_PrePassLightingMaterialID = 0;

struct PrePassNames
{
    FastPropertyName lightPos, lightDir, lightColor, lightAsQuad, lightTextureB0, lightBuffer, cameraDepth,
        lastCameraDepth, cameraNormals, lastCameraNormals;
};

const PrePassNames& PrePassPropertyNames()
{
    // The function-local static is filled on the first call, so the names are registered when
    // rendering first needs them and not during static initialisation.
    static const PrePassNames names = []
    {
        PrePassNames n;
        n.lightPos.Init("_LightPos");
        n.lightDir.Init("_LightDir");
        n.lightColor.Init("_LightColor");
        n.lightAsQuad.Init("_LightAsQuad");
        n.lightTextureB0.Init("_LightTextureB0");
        n.lightBuffer.Init("_LightBuffer");
        n.cameraDepth.Init("_CameraDepthTexture");
        n.lastCameraDepth.Init("_LastCameraDepthTexture");
        n.cameraNormals.Init("_CameraNormalsTexture");
        n.lastCameraNormals.Init("_LastCameraNormalsTexture");
        return n;
    }();
    return names;
}

GfxDevice& PrePassDevice()
{
    // The current device wins; the main device is the fallback when none is current.
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? *device : GetMainGfxDevice();
}

void RunPrePassCameraEvent(RenderLoopContext& context, CameraEvent event, ShaderStateContext& state)
{
    const std::vector<RenderingCommandBuffer*>& buffers = context.camera->GetCommandBuffers().Get(event);
    // Every buffer of the event is prepared before the first one executes. Merging the two loops
    // would interleave the steps, and a buffer could then execute before a later one has been
    // prepared.
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, *context.commandBufferNodeQueue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, *context.commandBufferNodeQueue);
}

void ReportPrePassTargetFailure(const Camera& camera, int format)
{
    // The fixed text takes 43 characters and an int at most 11, so with the terminator 55 of the
    // 64 bytes are the most that can be needed.
    char message[64];
    std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", format);
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, camera.GetInstanceID(), 0, 0);
}

// A point-filtered temporary target, created; null (logged) when the pool cannot make it.
RenderTexture* GetPrePassTarget(const Camera& camera, const char* name, int width, int height,
                                DepthBufferFormat depth, RenderTextureFormat format, int antiAliasing)
{
    TempBufferManager* pool = GetTempBufferManager();
    TempBufferDesc desc;
    // A size or sample count of zero or less is raised to 1, so the pool is asked for at least a
    // 1x1 target with one sample.
    desc.width = std::max(1, width);
    desc.height = std::max(1, height);
    desc.depthFormat = depth;
    desc.colorFormat = format;
    desc.readWrite = 1;
    desc.antiAliasing = std::max(1, antiAliasing);
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(desc) : nullptr;
    // The pool makes its textures; one it could not make comes back without surfaces.
    if (texture == nullptr || !texture->IsCreated())
    {
        // A texture without surfaces was still handed out by the pool, so it goes back before the
        // failure is reported. Callers see only the null and have nothing to release.
        if (texture != nullptr)
            pool->ReleaseTempBuffer(texture);
        ReportPrePassTargetFailure(camera, int(format));
        return nullptr;
    }
    texture->SetName(name);
    texture->SetFilterMode(0);
    return texture;
}

ColorRGBAf LightBufferClearColor(bool hdr)
{
    // The HDR buffer collects light by adding, so it starts at 0; the other one is multiplied
    // into, so it starts at 1. Starting a multiplied buffer at 0 would keep it at 0 whatever the
    // lights draw.
    return hdr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

bool PrePassEmptyBounds(const MinMaxAABB& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    // An untouched box is inverted, with its minimum at plus infinity and its maximum at minus
    // infinity, as the PrePassRenderLoop constructor sets it. One corner still at its start value
    // is enough to count as empty.
    return bounds.m_Min == Vector3f(inf, inf, inf) || bounds.m_Max == Vector3f(-inf, -inf, -inf);
}

uint32_t PrePassLightmapIndices(const RenderNode& node)
{
    // Both lightmap indices are packed into one word so that the final pass can detect a change
    // with a single comparison: indices 3 and 1 give 0x00010003.
    return uint32_t(node.rendererData.lightmapIndex[0]) |
           (uint32_t(node.rendererData.lightmapIndex[1]) << 16);
}

RenderSurfaceHandle CameraDepthSurface(Camera& camera, RenderTexture* cameraTarget)
{
    // A camera without a render texture draws to its own target buffers. Base pass and lights both
    // take their depth surface from here, which is how the stencil values written by the first
    // reach the second.
    return cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : camera.GetTargetDepthBuffer();
}

// Pairs the target's colour with the camera's depth-stencil surface; the targets passed in are
// made without a depth buffer of their own. The flags say which old contents may be dropped when
// binding.
void BindWithCameraDepth(RenderTexture* target, Camera& camera, RenderTexture* cameraTarget, uint32_t flags)
{
    RenderSurfaceHandle color = target->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, CameraDepthSurface(camera, cameraTarget), &target, 0, -1, 0,
                                     flags);
}

// Beyond the shadow distance: the whole of the bounds lies past it along the view axis.
bool PrePassBeyondShadowDistance(const RenderLoopContext& context, const RenderObjectData& object,
                                 const RenderNode& node, float shadowDistance)
{
    const float* m = context.worldToCamera.m_Data;
    const AABB& bounds = node.rendererData.worldAABB;
    // Elements 2, 6 and 10 form the matrix row that yields view-space z. Their absolute values
    // weighted by the extents give half the box's length along the view axis, whatever its
    // orientation.
    const float reach = std::abs(m[2]) * bounds.m_Extent.x + std::abs(m[6]) * bounds.m_Extent.y +
                        std::abs(m[10]) * bounds.m_Extent.z;
    const float d = object.viewDepth;
    // The view depth stands for the box centre. With a shadow distance of 50 and a reach of 2, a
    // depth of 51 gives a near side at 49 and is still inside, while 53 gives 51 and is beyond.
    return d > shadowDistance && shadowDistance < d - reach;
}

SharedMaterialData* PrePassMaterialOf(const RenderNode& node, const RenderObjectData& object)
{
    // Gives null when the node has no materials or the slot lies past their count, and the passes
    // then skip the object. The cast removes const because the functions that apply a pass take
    // the material data as non-const.
    return node.materials != nullptr && object.materialSlot < node.materialCount
               ? const_cast<SharedMaterialData*>(static_cast<const SharedMaterialData*>(
                     node.materials[object.materialSlot].sharedMaterialData))
               : nullptr;
}

bool PrePassDynamicBatching(const ShaderStateContext& state)
{
    const BuildSettings* build = GetBuildSettings();
    // Missing build settings count as batching enabled. With graphics jobs on, dynamic batching is
    // off whatever the settings say.
    return (build == nullptr || build->enableDynamicBatching) && !state.graphicsJobs;
}

// Adapts the three-way comparison to the less-than form a sort needs. Equal objects give false in
// both directions, which a strict ordering requires. The node array is only borrowed and has to
// stay in place while the sort runs.
struct PrePassSortLess
{
    const RenderNode* nodes;
    bool coarse;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return ComparePrePassObjects(a, b, nodes, coarse) < 0;
    }
};

void SetPrePassRasterAndDepth(GfxDevice& device, int32_t cull, uint8_t depthFunc)
{
    RasterStateDesc raster;
    raster.cullMode = cull;
    device.SetRasterState(device.CreateRasterState(raster));
    DepthStateDesc depth;
    // The bound depth surface is the camera's own. Light shapes test against it but must not write
    // to it, or the shapes themselves would hide scene surfaces from the later draws.
    depth.depthWrite = 0;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
}

// Applies one pass of the lighting material and returns the vertex channels for the draw. Null,
// which a missing shader or one without sub-shaders gives, tells the caller not to draw.
const uint32_t* ApplyPrePassLightingPass(Material& material, int pass, ShaderStateContext& passContext)
{
    const Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    return material.SetPass(pass, passContext, runtime->GetActiveSubShaderIndex(), false);
}

// State shared by all lights of one frame. The light buffer is a reference to the caller's
// pointer, so a buffer made by the first light is seen by the later ones and by
// RenderPrePassLights. The struct is filled by position, so the field order matters.
struct PrePassLightTargets
{
    RenderTexture* cameraTarget = nullptr;
    RenderTexture*& lightBuffer;
    bool hdr = false;
    // A buffer the pool could not make is asked for (and logged) once; the lights are then skipped.
    bool failed = false;
};

// One light into the light buffer (made at the first light's start, before its shadow map).
void RenderPrePassLight(RenderLoopContext& context, const DeferredLightEntry& entry, Material& material,
                        int qualityShadows, int qualityShadowProjection, PrePassLightTargets& targets,
                        DeviceStencilState* defaultStencil, DeviceMatricesState& savedMatrices,
                        const Vector4f& shadowData, const LayerStencilMap& layerStencil, bool keepShadowMaps,
                        ShaderStateContext& passContext)
{
    // An entry without a light leaves before the buffer is made. If no entry has one, the buffer
    // stays null and RenderPrePassLights puts the small neutral one in its place.
    if (entry.light == nullptr || entry.light->light == nullptr)
        return;
    GfxDevice& device = PrePassDevice();
    Camera& camera = *context.camera;
    const VisibleLight& light = *entry.light;
    const SharedLightData& data = *light.light;
    const PrePassNames& names = PrePassPropertyNames();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    if (targets.failed)
        return;
    if (targets.lightBuffer == nullptr)
    {
        const RectInt size = camera.GetPixelRectInt();
        const RenderTextureFormat format = targets.hdr ? device.GetDefaultHDRRTFormat() : kRTFormatRGBA8;
        targets.lightBuffer =
            GetPrePassTarget(camera, "Light Buffer", size.width, size.height, kDepthFormatNone, format, 1);
        if (targets.lightBuffer == nullptr)
        {
            targets.failed = true;
            return;
        }
        // The old colour may be dropped because the clear below overwrites it. Depth and stencil
        // are kept by both the binding and the clear: the light draws need the scene depth and the
        // references the base pass wrote.
        BindWithCameraDepth(targets.lightBuffer, camera, targets.cameraTarget, kRTActiveDiscardColor);
        device.Clear(kGfxClearColor, LightBufferClearColor(targets.hdr), 1.0f, 0);
    }

    const DeferredLightBakingMode mode = GetDeferredLightBakingMode(data);
    SetLightKeywords(light, passContext);
    Matrix4x4f worldToLight;
    // The matrix is uploaded only when the calculation reports one.
    if (CalculateDeferredWorldToLight(data, worldToLight))
        builtins.SetMatrixParam(kShaderMatWorldToLight, worldToLight);
    SetLightCookie(data, material);
    const bool asQuad = IsDeferredLightDrawnAsQuad(light);
    passContext.properties.SetFloat(names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const Vector3f position = data.GetWorldPosition();
    const float range = data.GetRange();
    // The w component holds the inverse squared range, so a squared distance times w reaches 1 at
    // the edge of the light: a range of 10 gives 0.01. A range of zero gives 0 and avoids the
    // division.
    passContext.properties.SetVector(names.lightPos, Vector4f(position.x, position.y, position.z,
                                                              range != 0.0f ? 1.0f / (range * range) : 0.0f));
    const Vector3f direction = data.GetForward();
    passContext.properties.SetVector(names.lightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    const float* color = data.shaderData.color;
    passContext.properties.SetVector(names.lightColor, Vector4f(color[0], color[1], color[2], color[3]));
    material.SetTexture(names.lightTextureB0, GetAttenuationTexture());

    // This may render a shadow map, so it comes before the target check below. A non-null result
    // is a temporary texture that this function has to give back once the light's draws are done.
    RenderTexture* releaseAfter =
        SetupDeferredLightShadows(context, entry, qualityShadows, qualityShadowProjection, defaultStencil,
                                  keepShadowMaps, passContext, material);
    // A shadow map drawn just now left its own target bound.
    {
        RenderSurfaceHandle colorSurface = targets.lightBuffer->GetColorSurface();
        const RenderSurfaceHandle depthSurface = CameraDepthSurface(camera, targets.cameraTarget);
        // The binding is repeated only when colour or depth differs from what the lights need, or
        // whenever graphics jobs are on. The flags are 0 because the buffer already holds the
        // light of earlier entries and nothing may be discarded.
        if (passContext.graphicsJobs || device.GetActiveRenderColorSurface(0) != colorSurface ||
            device.GetActiveRenderDepthSurface() != depthSurface)
            RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, &targets.lightBuffer, 0, -1, 0,
                                             0);
    }

    const uint32_t excluded = GetLightStencilMask(light.cullingMask, layerStencil);
    const bool marked = UsesLightVolumeStencil(light, mode);
    // Dividing the three axis columns by their lengths takes the scale out of the matrix, so a
    // scaled transform does not stretch the light shape: (0, 3, 4) has length 5 and becomes (0,
    // 0.6, 0.8). A zero column is left alone to avoid dividing by zero, and the translation column
    // is not touched.
    Matrix4x4f localToWorld = data.localToWorld;
    for (int col = 0; col < 3; ++col)
    {
        const float len = std::sqrt(localToWorld.Get(0, col) * localToWorld.Get(0, col) +
                                    localToWorld.Get(1, col) * localToWorld.Get(1, col) +
                                    localToWorld.Get(2, col) * localToWorld.Get(2, col));
        if (len > 0.0f)
            for (int row = 0; row < 3; ++row)
                localToWorld.Get(row, col) /= len;
    }
    // For these lights the shape is drawn once beforehand to mark the covered pixels in the
    // stencil, and the lighting draws below then test for the mark. Colour writes are restored
    // whether or not that shape was drawn; without them the lighting draws would leave the buffer
    // unchanged.
    if (marked)
    {
        if (const uint32_t* channels =
                MarkLightVolumeStencil(passContext, excluded, kLightVolumeMarkBaseReference))
            DrawLightShape(device, camera, light, position, localToWorld, asQuad, channels);
        RestoreColorWrites(device);
    }

    // The full-screen projection is loaded only after the stencil marking and stays in force for
    // the lighting draws. The restore at the end of the function undoes it before the next light.
    if (asQuad)
        LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
    const DeferredLightStencil stencil = GetDeferredLightStencil(mode, excluded, marked);
    // When the near plane cuts the volume, its front faces may be clipped away, so the back faces
    // are drawn instead and light the surfaces lying in front of them. If the far plane cuts it as
    // well, the back faces may be missing too, and the front-face method is used.
    const bool insideVolume = (light.type == kLightPoint || light.type == kLightSpot) &&
                              light.crossesNearPlane && !light.crossesFarPlane;
    // One light can need more than one draw, each with its own stencil reference and read mask for
    // a different group of pixels.
    for (int draw = 0; draw < stencil.drawCount; ++draw)
    {
        Vector4f lightmapFade, lightShadowData;
        // The shadow strength and fade are worked out per draw, because the second draw asks for
        // different values than the first. They have to be uploaded before the material pass is
        // applied for that draw.
        GetDeferredLightDrawShadowValues(shadowData, data.shadows.m_Strength, draw == 1, lightmapFade,
                                         lightShadowData);
        builtins.SetVectorParam(kShaderVecLightShadowData, lightShadowData);
        builtins.SetVectorParam(kShaderVecLightmapFade, lightmapFade);
        // The legacy material blends by pass: 1 adds (HDR), 0 multiplies.
        const uint32_t* channels = ApplyPrePassLightingPass(material, targets.hdr ? 1 : 0, passContext);
        // For a marked light, stencil pass, stencil fail and depth fail all write zero, so a
        // covered pixel loses its mark whatever the tests give. The write mask limits this to the
        // light volume bit and leaves the base pass's bits intact. For other lights the operation
        // is keep, so the full write mask changes nothing.
        const uint8_t clearOp = marked ? kPrePassStencilZero : kPrePassStencilKeep;
        StencilStateDesc desc;
        desc.stencilEnable = 1;
        desc.readMask = uint8_t(stencil.readMask[draw]);
        desc.writeMask = uint8_t(marked ? kDeferredStencilLightVolume : 0xFF);
        desc.stencilFuncFront = desc.stencilFuncBack = kPrePassCompareEqual;
        desc.stencilPassOpFront = desc.stencilPassOpBack = clearOp;
        desc.stencilFailOpFront = desc.stencilFailOpBack = clearOp;
        desc.stencilZFailOpFront = desc.stencilZFailOpBack = clearOp;
        // The comparison is for equality under the read mask, so only pixels whose base-pass bits
        // match this draw's reference are lit.
        device.SetStencilState(device.CreateStencilState(desc), int(stencil.reference[draw]));
        if (insideVolume)
            SetPrePassRasterAndDepth(device, kPrePassCullFront, kPrePassCompareGreater);
        else
            SetPrePassRasterAndDepth(device, kPrePassCullBack, kPrePassCompareLessEqual);
        if (channels != nullptr)
            DrawLightShape(device, camera, light, position, localToWorld, asQuad, channels);
    }

    if (releaseAfter != nullptr)
    {
        static FastPropertyName shadowMapName = []
        {
            FastPropertyName n;
            n.Init("_ShadowMapTexture");
            return n;
        }();
        // The material lives longer than this temporary texture. It has to let go of the shadow
        // map before the pool gets it back, or it would still refer to a texture that the pool may
        // hand out again.
        material.SetTexture(shadowMapName, nullptr);
        if (TempBufferManager* pool = GetTempBufferManager())
            pool->ReleaseTempBuffer(releaseAfter);
    }
    // Undoes the projection and the matrices changed for this light's shape. The early returns
    // above all happen before the shape and projection work, so they have nothing to restore.
    savedMatrices.Restore();
}
} // namespace

PrePassRenderLoop::PrePassRenderLoop(RenderLoopContext& ctx, dynamic_array<RenderObjectData>& list)
    : context(&ctx), objects(&list)
{
    // The indices start out as 0, 1, 2 and so on, one for each object in the list at this moment.
    // The passes loop over the list's size and read an index for each step, so the list must not
    // grow afterwards.
    indices.resize_uninitialized(list.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int(i);
    const float inf = std::numeric_limits<float>::infinity();
    // With the box inverted, the first Encapsulate call replaces both corners with those of the
    // first receiver. Starting at zero would pull the world origin into the bounds.
    receiverBounds = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

// The deferred ordering decides first. Ties are broken by the node's sub-order as an unsigned
// 16-bit value, higher first: 5 against 2 gives -1, so the object with 5 is drawn earlier. Zero
// means that the two are equal for sorting.
int ComparePrePassObjects(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
                          bool coarseDistance)
{
    if (const int order = CompareDeferredObjects(a, b, nodes, coarseDistance))
        return order;
    const uint16_t subA = uint16_t(nodes[a.nodeIndex].subOrder);
    const uint16_t subB = uint16_t(nodes[b.nodeIndex].subOrder);
    if (subA != subB)
        return subA > subB ? -1 : 1;
    return 0;
}

// An index already stored on the object is used as it is, and only -1 leads to a lookup in the
// shader. If that gives -1 as well, the base pass sends the object to the forward list and the
// final pass skips it.
int PrePassSubShaderOf(const RenderObjectData& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetRenderPathSubShader(kRenderPathPrePass) : -1;
}

Material* GetPrePassLightingMaterial()
{
    // If the stored ID no longer leads to this object, the material was destroyed elsewhere. The
    // pointer is dropped before its address is passed on below, so no dangling value is handed
    // over; it is only compared here, not dereferenced.
    if (s_PrePassLightingMaterial != nullptr &&
        Object::IDToPointer(s_PrePassLightingMaterialID) != s_PrePassLightingMaterial)
        s_PrePassLightingMaterial = nullptr;
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr ||
        !settings->PrepareBuiltinFeature(kBuiltinShaderLegacyDeferredLighting, &s_PrePassLightingMaterial))
        return nullptr;
    // The call above receives the pointer's address and can replace it, so the ID is recorded
    // again each time to keep the pair matching.
    s_PrePassLightingMaterialID = GetInstanceIDSafe(s_PrePassLightingMaterial);
    return s_PrePassLightingMaterial;
}

void ReleasePrePassMaterials()
{
    // The material is destroyed only while its ID still leads to the same object, which prevents
    // destroying it a second time. Clearing both values makes the next request start afresh.
    if (s_PrePassLightingMaterial != nullptr &&
        Object::IDToPointer(s_PrePassLightingMaterialID) == s_PrePassLightingMaterial)
        DestroyObjectChecked(s_PrePassLightingMaterial, true);
    s_PrePassLightingMaterial = nullptr;
    s_PrePassLightingMaterialID = 0;
}

// Draws the pre-pass objects into a normals target, collects the rest in the forward list and
// grows the bounds around everything that receives shadows. Null means that the target could not
// be made; the return then comes before any object is visited, so the list and the bounds are
// unchanged.
RenderTexture* RenderPrePassBase(PrePassRenderLoop& loop, RenderTexture* cameraTarget,
                                 dynamic_array<RenderObjectData>& forwardList,
                                 bool& forwardObjectsReceiveShadows, MinMaxAABB& receiverBounds)
{
    GfxDevice& device = PrePassDevice();
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    ShaderStateContext& state = *GetGlobalShaderState();
    const dynamic_array<RenderObjectData>& objects = *loop.objects;

    device.SetFrontFaceFlipped(false);
    StencilStateDesc stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    stencilDesc.writeMask = kDeferredStencilWriteMask;
    // The stencil test always passes and the reference is written only where the depth test passes
    // too. Each pixel therefore ends up with the reference of the last object that became visible
    // there, limited to the bits in the write mask.
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = kPrePassCompareAlways;
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = kPrePassStencilReplace;
    stencilDesc.stencilFailOpFront = stencilDesc.stencilFailOpBack = kPrePassStencilKeep;
    stencilDesc.stencilZFailOpFront = stencilDesc.stencilZFailOpBack = kPrePassStencilKeep;
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);

    const RectInt size = camera.GetPixelRectInt();
    // The sample count follows the camera target because both are bound together, and colour and
    // depth surfaces in one binding need matching sample counts.
    RenderTexture* normals =
        GetPrePassTarget(camera, "Deferred NormalsSpec", size.width, size.height, kDepthFormatNone,
                         kRTFormatRGBA8, cameraTarget != nullptr ? cameraTarget->GetAntiAliasing() : 1);
    if (normals == nullptr)
        return nullptr;
    // A camera set not to clear keeps the depth already in its target. The same flag steers the
    // discard and the clear below, and the two have to agree: discarding depth without clearing it
    // would leave it undefined for the depth test.
    const bool keepDepth = camera.GetClearFlags() == Camera::kDontClear;
    BindWithCameraDepth(normals, camera, cameraTarget,
                        kRTActiveDiscardColor | (keepDepth ? 0u : uint32_t(kRTActiveDiscardDepth)));
    // The slot is set before the command buffers of the event below run, so they can already refer
    // to this target.
    context.owner->SetBuiltinTexture(kBuiltinSlotPrePassNormalsSpec, normals);
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    RunPrePassCameraEvent(context, kCameraEventBeforeGBuffer, state);

    RenderNodeQueue& queue = *context.nodeQueue;
    BatchRenderer batcher(state, queue, PrePassDynamicBatching(state), true);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    ReflectionProbeRunState reflectionProbes(batcher, loop.reflectionProbes.defaultSampleData);
    ReflectionProbeSampleData probeRecord;
    // Makes room for one object in sixteen going to the forward list: 1600 objects reserve 100
    // more places. This only saves reallocations, as the list still grows if more arrive.
    forwardList.reserve(forwardList.size() + objects.size() / 16);

    DeferredPassRun run;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[size_t(loop.indices[i])];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const bool inside = !PrePassBeyondShadowDistance(context, object, node, loop.shadowDistance);
        // An object counts as a receiver only if its renderer has the flag and part of its bounds
        // lies within the shadow distance. This keeps distant objects from widening the bounds
        // from which the light list is built.
        const bool receives = inside && (node.rendererData.rendererFlags & kRendererReceiveShadows) != 0;
        const int subShader = PrePassSubShaderOf(object);
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (subShader == -1)
        {
            // Forward objects are shaded later but may use the same shadow maps, so their bounds
            // count here too. The flag makes the light stage keep those maps.
            forwardList.push_back(object);
            if (receives)
            {
                receiverBounds.Encapsulate(MinMaxAABB(node.rendererData.worldAABB));
                forwardObjectsReceiveShadows = true;
            }
            continue;
        }
        SharedMaterialData* material = PrePassMaterialOf(node, object);
        // An object without usable material data, or with a sub-shader index past the shader's
        // count, is left out before the index is used. It is not added to the forward list.
        if (material == nullptr || runtime == nullptr || subShader >= runtime->GetSubShaderCount())
            continue;
        lodFade.Set(node.lodFade);
        GetRenderNodeReflectionProbeData(loop.reflectionProbes, node, loop.reflectionProbes.defaultSampleData,
                                         probeRecord);
        ApplyReflectionProbes(reflectionProbes, probeRecord);

        const bool probeLit = IsDeferredObjectProbeLit(node, loop.environment);
        // The key gathers the per-object values whose change forces a new pass setup. Neighbours
        // in the sorted list often share it, and that is what lets them go into one batch.
        const DeferredDrawKey key = MakeDeferredDrawKey(node, subShader, probeLit, inside, loop.layerStencil);

        const SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kPassLightPrePassBase)
                continue;
            if (run.NeedsPass(material, object.shader, pass, key, batcher, node))
            {
                // Draws already collected belong to the old state, so they must go out before the
                // keywords, the transform sign or the pass change.
                batcher.Flush();
                SetLODFadeKeywords(state, key.fadeMode);
                SetMirroredTransformSign(device, key.mirrored);
                batcher.ApplyPass(state, *material, object.shader, pass, p, key.nodeFlags, false, nullptr);
                // The reference includes the device's current pass index, so it is built after the
                // pass has been applied. The two are joined by OR and cut to 8 bits: a key value
                // of 0xC0 with pass index 1 gives 0xC1.
                device.SetStencilState(stencil,
                                       int((key.stencilRef | uint32_t(device.GetCurrentPassIndex())) & 0xFFu));
            }
            batcher.Add(object.nodeIndex, object.subMeshIndex);
            // A sub-shader with several base passes adds the same box again, which leaves the
            // bounds unchanged.
            if (receives)
                receiverBounds.Encapsulate(MinMaxAABB(node.rendererData.worldAABB));
        }
    }
    // The last batch is still pending when the loop ends. It has to be drawn before the instancing
    // keyword is switched off and before the event's command buffers run.
    batcher.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
    RunPrePassCameraEvent(context, kCameraEventAfterGBuffer, state);
    return normals;
}

// Fills the light buffer, entry by entry, and hands it back through the reference parameter. The
// buffer stays null if the lighting material or the buffer itself cannot be had;
// RenderPrePassFinal then uses a plain texture instead.
void RenderPrePassLights(PrePassRenderLoop& loop, DeferredLightList& lights, RenderTexture* cameraTarget,
                         RenderTexture* depthTexture, RenderTexture* normalsTarget,
                         RenderTexture*& lightBuffer, const Vector4f& shadowData,
                         const LayerStencilMap& layerStencil, bool forwardObjectsReceiveShadows)
{
    lightBuffer = nullptr;
    GfxDevice& device = PrePassDevice();
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    ShaderStateContext& passContext = *GetGlobalShaderState();
    const PrePassNames& names = PrePassPropertyNames();

    // Both hooks are optional, and a quality value stays 0 when its hook is not set.
    int qualityShadows = 0;
    int qualityProjection = 0;
    const ShadowQualityHooks& hooks = GetShadowQualityHooks();
    if (hooks.shadows != nullptr)
        qualityShadows = hooks.shadows();
    if (hooks.shadowProjection != nullptr)
        qualityProjection = hooks.shadowProjection();
    Material* material = GetPrePassLightingMaterial();
    // This exit comes before the wireframe mode and the matrices are touched, so nothing needs
    // restoring. The command buffers of the two lighting events do not run in this case.
    if (material == nullptr)
        return;
    LoadLightVolumeMeshes();

    if (GetGraphicsCaps().hasDepthTexture && depthTexture != nullptr)
    {
        SetGlobalTexture(names.cameraDepth.index, depthTexture);
        SetGlobalTexture(names.lastCameraDepth.index, depthTexture);
    }
    if (normalsTarget != nullptr)
    {
        SetTextureFromTextureBare(passContext.properties, names.cameraNormals, normalsTarget);
        SetTextureFromTextureBare(passContext.properties, names.lastCameraNormals, normalsTarget);
    }

    const bool wireframe = device.GetWireframe();
    // Light shapes have to fill the pixels they cover, and in wireframe only their edges would be
    // lit. The earlier setting is put back at the end.
    device.SetWireframe(false);
    device.SetFrontFaceFlipped(false);
    StencilStateDesc off;
    off.stencilEnable = 0;
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = kPrePassCompareAlways;
    DeviceStencilState* defaultStencil = device.CreateStencilState(off);
    // The matrices are captured before the world matrix is replaced. Each light restores from this
    // one copy, so it has to stay alive until the last light is done.
    DeviceMatricesState saved(device);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    RunPrePassCameraEvent(context, kCameraEventBeforeLighting, passContext);

    const bool hdr = camera.IsHDRInUse();
    PrePassLightTargets targets{cameraTarget, lightBuffer, hdr};
    // The forward-receiver flag is passed on as the request to keep shadow maps, because the
    // forward draws that come later still read them. The main light is drawn separately, after
    // this loop.
    for (const DeferredLightEntry& entry : lights.entries)
        RenderPrePassLight(context, entry, *material, qualityShadows, qualityProjection, targets,
                           defaultStencil, saved, shadowData, layerStencil, forwardObjectsReceiveShadows,
                           passContext);
    if (lights.main.light != nullptr)
        RenderPrePassLight(context, lights.main, *material, qualityShadows, qualityProjection, targets,
                           defaultStencil, saved, shadowData, layerStencil, forwardObjectsReceiveShadows,
                           passContext);

    // The keywords and the fade vector still hold what the last light set. Both are reset here so
    // that the following passes do not inherit one light's shadow settings.
    ClearShadowKeywords(passContext.keywords);
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightmapFade,
                                                  Vector4f(shadowData.x, shadowData.y, 1.0f, 1.0f));
    device.SetStencilState(defaultStencil, 0);

    if (lightBuffer == nullptr)
    {
        // No light drew: a small buffer of the neutral light value stands in.
        lightBuffer = GetPrePassTarget(camera, "Fake Light Buffer", kFakeLightBufferSize,
                                       kFakeLightBufferSize, kDepthFormatNone, kRTFormatRGBA8, 1);
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            // Black or white is the value of a buffer that no light has touched, so the final pass
            // can read this one like a full-size buffer. Both values fit the 8-bit format, which
            // is why HDR needs no other format here.
            device.Clear(kGfxClearColor, LightBufferClearColor(hdr), 1.0f, 0);
            device.ClearSurfaceLoadFlag(CameraDepthSurface(camera, cameraTarget));
        }
    }
    context.owner->SetBuiltinTexture(kBuiltinSlotLightBuffer, lightBuffer);

    // These command buffers run before the matrices and the wireframe setting are put back, so
    // they still see the state of the lighting stage.
    RunPrePassCameraEvent(context, kCameraEventAfterLighting, passContext);
    saved.Restore();
    device.SetWireframe(wireframe);
}

void RenderPrePassFinal(PrePassRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                        bool hdr)
{
    GfxDevice& device = PrePassDevice();
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    ShaderStateContext& state = *GetGlobalShaderState();
    const dynamic_array<RenderObjectData>& objects = *loop.objects;

    device.SetFrontFaceFlipped(false);
    RenderTexture::SetActive(cameraTarget);
    camera.Clear(false);
    Texture* lightTexture = lightBuffer != nullptr ? static_cast<Texture*>(lightBuffer)
                            : hdr                  ? static_cast<Texture*>(GetBlackTexture())
                                                   : static_cast<Texture*>(GetWhiteTexture());
    SetGlobalTexture(PrePassPropertyNames().lightBuffer.index, lightTexture);
    RunPrePassCameraEvent(context, kCameraEventBeforeFinalPass, state);

    RenderNodeQueue& queue = *context.nodeQueue;
    BatchRenderer batcher(state, queue, PrePassDynamicBatching(state), true);
    LightmapSTSetter lightmapST;
    lightmapST.Init(batcher, device);
    LODFadeSetter lodFade;
    lodFade.Init(batcher, device);
    ProbeVolumeSetter probeVolume;
    probeVolume.Init(batcher, device);
    SHSetter sh;
    sh.Init(batcher, device);
    SphericalHarmonicsL2 ambient;
    // The probe coefficients are copied as raw bytes, so the build stops if the two layouts ever
    // differ in size.
    static_assert(sizeof(ambient) == sizeof(loop.environment.ambientProbe));
    std::memcpy(static_cast<void*>(&ambient), loop.environment.ambientProbe, sizeof(ambient));
    const bool lightProbesPresent = (loop.environment.flags & LightingEnvironment::kLightProbesPresent) != 0;

    // These values describe the pass applied last. The flag is needed because zero is also a
    // possible state word, so the first object must count as new without any comparison.
    bool hasPrevious = false;
    const SharedObject* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    const ShaderPass* lastPass = nullptr;
    uint32_t lastWord = 0;
    uint32_t lastLightmaps = 0;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[size_t(loop.indices[i])];
        const int subShader = PrePassSubShaderOf(object);
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // Objects that the base pass sent to the forward list have the sub-shader index -1 and
        // drop out here, so they are not drawn by both paths.
        if (subShader < 0 || runtime == nullptr || subShader >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        SharedMaterialData* material = PrePassMaterialOf(node, object);
        if (material == nullptr)
            continue;
        const bool probeLit = IsDeferredObjectProbeLit(node, loop.environment);
        lightmapST.Set(node);
        lodFade.Set(node.lodFade);
        if (lightProbesPresent)
            probeVolume.SetNode(loop.proxyVolumeRecords, node.lightProbeProxyVolumeIndex);
        SetNodeProbeLighting(sh, ambient, node, probeLit);

        const bool mirrored = (node.rendererData.transformType & kTransformMirror) != 0;
        const LODFadeKeywordMode fadeMode = GetLODFadeKeywordMode(node.lodFade);
        // Packs three values into one word: the sub-shader in the low 15 bits, mirroring in bit 15
        // and the fade mode plus one from bit 16 up. Sub-shader 2, mirrored, with fade mode 0
        // gives 0x18002. Adding one keeps a mode of -1 from setting all the upper bits.
        const uint32_t word =
            (uint32_t(subShader) & 0x7FFFu) | ((mirrored ? 1u : 0u) << 15) | (uint32_t(fadeMode + 1) << 16);
        const uint32_t lightmaps = PrePassLightmapIndices(node);
        uint32_t nodeFlags = node.batchingFlags;
        // Probe-lit nodes get their lighting individually through the setter above, so the
        // instancing flag is taken off the copy of the flags used for batching. The node itself is
        // not changed.
        if (probeLit)
            nodeFlags &= ~uint32_t(kRenderNodeBatchInstanced);

        const SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kPassLightPrePassFinal)
                continue;
            // A new pass setup is needed when the material, shader, pass, packed word or lightmaps
            // differ from the last draw, or when the batcher refuses the node. The first object
            // gets one in any case.
            const bool newState = !hasPrevious || material != lastMaterial || object.shader != lastShader ||
                                  pass != lastPass || word != lastWord || lightmaps != lastLightmaps ||
                                  !batcher.CanBatch(node, nodeFlags);
            if (newState)
            {
                batcher.Flush();
                hasPrevious = true;
                lastMaterial = material;
                lastShader = object.shader;
                lastPass = pass;
                lastWord = word;
                lastLightmaps = lightmaps;
                SetLODFadeKeywords(state, fadeMode);
                SetMirroredTransformSign(device, mirrored);
                batcher.ApplyPass(state, *material, object.shader, pass, p, nodeFlags, false, nullptr);
            }
            batcher.Add(object.nodeIndex, object.subMeshIndex);
        }
    }
    batcher.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
    RunPrePassCameraEvent(context, kCameraEventAfterFinalPass, state);
}

// Draws the base passes once more into a depth texture of its own, which the lights can then read.
// It uses no batcher: each pass is applied and drawn at once through the node's callback. Null
// means that the target could not be made. On success this target stays bound, and the lights bind
// their own.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                   const dynamic_array<int>& indices, ShaderStateContext& passContext)
{
    GfxDevice& device = PrePassDevice();
    Camera& camera = *context.camera;
    const RectInt size = camera.GetPixelRectInt();
    RenderTexture* depth = GetPrePassTarget(camera, "Deferred BasePassDepth", size.width, size.height,
                                            kDepthFormat24, kRTFormatDepth, 1);
    if (depth == nullptr)
        return nullptr;
    RenderTexture::SetActive(depth);
    context.owner->SetBuiltinTexture(kBuiltinSlotPrePassDepth, depth);
    device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    RenderNodeQueue& queue = *context.nodeQueue;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const RenderObjectData& object = objects[size_t(indices[i])];
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        const int subShader = runtime != nullptr ? runtime->GetRenderPathSubShader(kRenderPathPrePass) : -1;
        // A missing runtime shader gives -1 above, so the first test ends the condition before the
        // pointer is used.
        if (subShader < 0 || subShader >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        SharedMaterialData* material = PrePassMaterialOf(node, object);
        if (material == nullptr)
            continue;
        SetLODFadeAndKeywords(device, passContext, node.lodFade);
        SetMirroredTransformSign(device, (node.rendererData.transformType & kTransformMirror) != 0);
        const SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            ShaderPass* pass = sub.GetPass(p);
            if (pass == nullptr || pass->GetLightMode() != kPassLightPrePassBase)
                continue;
            const uint32_t* channels =
                ApplyMaterialPass(*material, passContext, object.shader, pass, true, nullptr, nullptr);
            // Without vertex channels the pass could not be set up, and a node may have no draw
            // callback; either way this pass is skipped and the loop goes on.
            if (channels != nullptr && node.drawCallback != nullptr)
                node.drawCallback(queue, object.nodeIndex, channels, object.subMeshIndex);
        }
    }
    return depth;
}

// Runs the whole loop for one camera. The opaque list is reordered in place, the forward list
// receives what still has to be drawn, and the three outputs are reset first so that they are
// valid on the early returns too.
void DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardList, CullingResults& results,
                         RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture,
                         bool& depthResolved)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthResolved = false;
    ShaderStateContext* statePtr = GetGlobalShaderState();
    if (statePtr == nullptr)
        return;
    ShaderStateContext& state = *statePtr;
    GfxDevice& device = PrePassDevice();
    Camera& camera = *context.camera;

    // 1: the list sorted in place.
    PrePassRenderLoop loop(context, opaque);
    const bool coarse = UseCoarseDistanceSort(camera.GetOpaqueSortMode(), GetGraphicsCaps().gles.isPowerVR);
    PrePassSortLess less{context.nodeQueue->GetNodes().data(), coarse};
    // The loop object has already built its indices. They are positions and not objects, so after
    // this sort they simply follow the new order.
    IntroSort(opaque.begin(), opaque.end(), less);
    // Without shadow culling data the distance is 0, so an object lying wholly in front of the
    // camera counts as beyond it and is not treated as a receiver.
    loop.shadowDistance = results.shadowCullData != nullptr ? results.shadowCullData->shadowDistance : 0.0f;
    loop.environment.Set();
    if (const ReflectionProbes* probes = GetReflectionProbes())
        loop.reflectionProbes = probes->GetContext();
    else
    {
        const RenderSettings* renderSettings = GetRenderSettings();
        // Without reflection probes a single default record is used for all objects, taken from
        // the render settings' reflection texture or, if there is none, from the black cube.
        const Texture* reflection =
            renderSettings != nullptr ? renderSettings->GetDefaultReflection() : nullptr;
        loop.reflectionProbes.defaultSampleData = BuildDefaultReflectionProbeSampleData(
            reflection != nullptr ? reflection->GetTextureID().m_ID : GetBlackCubeTextureID().m_ID);
    }

    // 2: shadow fade, shadow data and ambient; the camera's target exists.
    const Vector4f shadowData = SetDeferredShadowFadeAndAmbient(device, camera, results);
    RenderTexture* cameraTarget = camera.GetCurrentRenderTexture();
    // The target needs its surfaces before the base pass binds its depth surface.
    if (cameraTarget != nullptr)
        cameraTarget->Create();

    // 3.
    const VisibleLightList& lights = results.visibleLights;
    loop.layerStencil = BuildLayerStencilMap(GetLightsExcludedLayers(lights));
    // The flag stays false while the base pass and the lights set the stencil state themselves.
    // Both ways out of this stretch have to set it to true again: the failure branch below and the
    // point after the lights.
    state.stencilEnabled = false;
    // The base pass mixes this index into its stencil references, so it has to start from 0 for
    // each run.
    device.SetCurrentPassIndex(0);

    // 4: the base pass; its target is the first depth output.
    RenderTexture* normals = RenderPrePassBase(loop, cameraTarget, forwardList,
                                               loop.forwardObjectsReceiveShadows, loop.receiverBounds);
    if (normals == nullptr)
    {
        // Without the target nothing was drawn: the objects still get their forward draw.
        state.stencilEnabled = true;
        // The list is replaced, not appended to, so each opaque object appears in it once.
        forwardList.assign(opaque.begin(), opaque.end());
        return;
    }
    depthTexture = normals;
    MinMaxAABB& bounds = loop.receiverBounds;
    // The padding gives flat receivers some thickness: a floor with y from 0 to 0 becomes -0.01 to
    // 0.01. Empty bounds stay as they are, so they can still be recognised as empty.
    if (!PrePassEmptyBounds(bounds))
    {
        bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList lightList;
    // The list depends on the receiver bounds, so it can only be built once the base pass has
    // visited all objects.
    BuildDeferredLightList(lightList, results, context.shadowMapCache, bounds);

    // 5-7: the depth the lights read.
    const bool gles2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    RenderTexture* baseDepth = nullptr;
    if (gles2)
    {
        baseDepth = RenderBasePassDepth(context, opaque, loop.indices, state);
        if (baseDepth != nullptr)
        {
            // The separate depth texture takes the place of the normals target as the depth
            // output. If it could not be made, the output stays as it was and the resolved flag
            // stays false.
            depthTexture = baseDepth;
            depthResolved = true;
        }
    }
    const bool depthTextureRequested = (camera.GetDepthTextureMode() & Camera::kDepthTexDepthBit) != 0;
    if (GetGraphicsCaps().hasDepthTexture)
    {
        const VisibleLight* main = lightList.main.light;
        const bool shadowedDirectional = main != nullptr && main->type == kLightDirectional &&
                                         main->light != nullptr && main->light->shadows.m_Type != 0;
        // Forward objects were not drawn by the base pass and are still missing from the depth.
        // They are added when the main light is a directional light with shadows or when the
        // camera asks for a depth texture, so that readers of the depth find them too.
        if (shadowedDirectional || depthTextureRequested)
        {
            RenderTexture* colorOwner = baseDepth != nullptr ? baseDepth : normals;
            const RenderSurfaceHandle depthSurface = baseDepth != nullptr
                                                         ? baseDepth->GetDepthSurface()
                                                         : CameraDepthSurface(camera, cameraTarget);
            const RectInt size = camera.GetPixelRectInt();
            RenderForwardObjectsDepth(context, cameraTarget, forwardList, colorOwner->GetColorSurface(),
                                      depthSurface, size.width, size.height, depthTextureRequested);
        }
    }
    // The lights read the separate depth texture if there is one, otherwise the camera target. A
    // successful resolve below replaces this choice.
    RenderTexture* lightsDepth = baseDepth != nullptr ? baseDepth : cameraTarget;
    if (!gles2)
    {
        RenderTexture* resolved = nullptr;
        bool didResolve = false;
        ResolveDeferredDepth(device, *context.owner,
                             cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24,
                             resolved, didResolve);
        if (didResolve)
        {
            depthTexture = resolved;
            depthResolved = true;
            lightsDepth = resolved;
        }
    }

    // 8: the lights.
    RenderTexture* lightBuffer = nullptr;
    RenderPrePassLights(loop, lightList, cameraTarget, lightsDepth, normals, lightBuffer, shadowData,
                        loop.layerStencil, loop.forwardObjectsReceiveShadows);
    state.stencilEnabled = true;
    // The stencil references have served their purpose once the lights are done. Only the stencil
    // is cleared, because the final pass still needs the depth.
    if (camera.GetClearStencilAfterLightingPass())
    {
        RenderTexture::SetActive(cameraTarget);
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }

    // 9: the final pass; the light buffer's contents are no longer needed.
    RenderPrePassFinal(loop, cameraTarget, lightBuffer, camera.IsHDRInUse());
    if (lightBuffer != nullptr)
    {
        device.SetSurfaceFlags(lightBuffer->GetColorSurface(), 0, uint32_t(-4));
        device.SetSurfaceFlags(lightBuffer->GetDepthSurface(), 0, uint32_t(-4));
    }

    // 10.
    if ((camera.GetDepthTextureMode() & Camera::kDepthTexDepthNormalsBit) != 0)
    {
        depthNormalsTexture = CombineDepthNormals(context);
        // The combine step may leave another target bound, so the camera's target is made active
        // again for whatever is drawn next.
        RenderTexture::SetActive(cameraTarget);
    }

    // 11.
    device.SetViewMatrix(context.worldToCamera);
    device.SetFrontFaceFlipped(false);
    // The list is released only after the last stage that could use its contents. The early
    // returns above come before it is built and have nothing to release.
    ReleaseDeferredLightList(lightList);
}
