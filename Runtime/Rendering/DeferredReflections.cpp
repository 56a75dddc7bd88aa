/*
 * Collects reflections into a pooled buffer of their own and then blends that buffer into the
 * lighting target, using two passes of one material. PrepareDeferredReflectionsMaterial has to
 * succeed first, because both draw functions return without drawing when the material is null.
 * RenderDeferredReflections then fills the buffer with pass 0, and ComposeDeferredReflections
 * reads it with pass 1. Cube, box and position values travel through the device's built-in
 * parameters, the quad switch and the buffer texture through the global properties, and the blend
 * factors through the material, all set before the pass is applied. In the stencil, bit 0x80
 * limits probes to deferred geometry and bit 0x10 is a temporary mark.
 */
#include "Runtime/Rendering/DeferredReflections.h"

#include "Runtime/Core/Logging/LogAssert.h"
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
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredShadingLoop.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// Engine enumeration numbers of the render states and blend factors these draws set.
constexpr uint8_t kReflectionsCompareGreater = 5;
constexpr uint8_t kReflectionsCompareEqual = 3;
constexpr uint8_t kReflectionsCompareAlways = 8;
constexpr uint8_t kReflectionsStencilKeep = 0;
constexpr uint8_t kReflectionsStencilZero = 1;
constexpr int32_t kReflectionsCullFront = 1;
constexpr float kReflectionsBlendZero = 0.0f;
constexpr float kReflectionsBlendOne = 1.0f;
constexpr float kReflectionsBlendDstColor = 2.0f;
constexpr float kReflectionsBlendSrcAlpha = 5.0f;
constexpr float kReflectionsBlendOneMinusSrcAlpha = 10.0f;
constexpr int kReflectionsCubeDimension = 4;
// The probe volume's mark: the G-buffer's geometry bit with the free bit 0x10.
constexpr uint32_t kProbeMarkBaseReference = 128;
// Equal to 0x80 | 0x10, and compared under read mask 0x90, so a pixel needs both bits: a stencil
// of 0x80 alone fails and 0x90 passes.
constexpr uint32_t kProbeMarkedReference = 0x90;

// Shared by all cameras and kept between frames; PrepareBuiltinFeature writes it through its
// address, and ReleaseDeferredReflectionsMaterial destroys it.
Material* s_DeferredReflectionsMaterial = nullptr;
// Looking this ID up tells whether the object still exists without dereferencing a pointer that
// may dangle.
InstanceID s_DeferredReflectionsMaterialID = 0;

struct DeferredReflectionNames
{
    FastPropertyName lightAsQuad, srcBlend, dstBlend, reflectionsTexture;
};

const DeferredReflectionNames& ReflectionNames()
{
    // A function-local static: the names are initialised on the first call rather than at program
    // start, and then reused by each render.
    static const DeferredReflectionNames names = []
    {
        DeferredReflectionNames n;
        n.lightAsQuad.Init("_LightAsQuad");
        n.srcBlend.Init("_SrcBlend");
        n.dstBlend.Init("_DstBlend");
        n.reflectionsTexture.Init("_CameraReflectionsTexture");
        return n;
    }();
    return names;
}

void RunReflectionsCameraEvent(RenderLoopContext& context, CameraEvent event, ShaderStateContext& state)
{
    // Without a node queue the whole event is skipped, whatever buffers the camera holds for it.
    if (context.commandBufferNodeQueue == nullptr)
        return;
    const std::vector<RenderingCommandBuffer*>& buffers = context.camera->GetCommandBuffers().Get(event);
    // All buffers of the event are prepared before the first one executes, which is why there are
    // two loops instead of one.
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, *context.commandBufferNodeQueue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, *context.commandBufferNodeQueue);
}

// Returns -1 when there is no shader, no runtime shader or no subshader, so callers need a single
// sign test.
int ReflectionsActiveSubShader(const Material& material)
{
    const Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShaderIndex() : -1;
}

int ReflectionsActivePassCount(const Material& material)
{
    const int subShader = ReflectionsActiveSubShader(material);
    if (subShader < 0)
        return 0;
    // A non-negative index already proves that the shader and its runtime exist, so neither is
    // checked again.
    return material.GetShader()->GetRuntimeShader()->GetSubShader(subShader).GetPassCount();
}

// Null means that nothing may be drawn: either no subshader is active or SetPass itself returned
// null. Callers test the result before each draw.
const uint32_t* ApplyReflectionsPass(Material& material, int pass, ShaderStateContext& passContext)
{
    const int subShader = ReflectionsActiveSubShader(material);
    return subShader >= 0 ? material.SetPass(pass, passContext, subShader, false) : nullptr;
}

void SetReflectionCube(BuiltinShaderParamValues& builtins, Texture* texture)
{
    BuiltinShaderTextureValue& value = builtins.GetWritableTextureParam(kShaderTexSpecCube0);
    // A null texture writes ID 0 instead of returning early; otherwise the probe would show the
    // cube of the one drawn before it.
    value.textureID = texture != nullptr ? texture->GetTextureID().m_ID : 0u;
    value.dimension = kReflectionsCubeDimension;
}

// One operation serves for stencil fail, depth fail and pass, on both faces, so the stencil effect
// does not depend on how the depth test ends.
StencilStateDesc ReflectionsStencil(uint8_t readMask, uint8_t writeMask, uint8_t func, uint8_t op)
{
    StencilStateDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = readMask;
    desc.writeMask = writeMask;
    desc.stencilFuncFront = desc.stencilFuncBack = func;
    desc.stencilPassOpFront = desc.stencilPassOpBack = op;
    desc.stencilFailOpFront = desc.stencilFailOpBack = op;
    desc.stencilZFailOpFront = desc.stencilZFailOpBack = op;
    return desc;
}

// Null when there is no pool or the pool cannot supply a texture. The buffer asks for no depth of
// its own, since the camera's depth surface is bound beside it.
RenderTexture* GetReflectionBuffer(const RectInt& size, RenderTextureFormat format)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    // An empty pixel rectangle still requests a 1 by 1 texture.
    desc.width = std::max(1, size.width);
    desc.height = std::max(1, size.height);
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = format;
    desc.readWrite = 0;
    desc.antiAliasing = 1;
    return pool->GetTempBuffer(desc);
}

// The cast gives null both for an absent resource and for one of another type. Only the box draws
// need the mesh; the screen quads work without it.
Mesh* LoadReflectionCube()
{
    // Looked up per render: the built-in resources log a missing mesh, and its probes draw nothing.
    return dynamic_cast<Mesh*>(GetBuiltinResource(*TypeOf<Mesh>(), "Cube.fbx"));
}
} // namespace

// An HDR request on a device without half-float targets falls through to the LDR choices. The last
// format is returned without asking the caps.
int GetDeferredReflectionsFormat(bool hdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (hdr && caps.supportsRenderTextureFormat[kRTFormatRGBAHalf])
        return kRTFormatRGBAHalf;
    if (caps.supportsRenderTextureFormat[kRTFormatRGB10A2])
        return kRTFormatRGB10A2;
    return kRTFormatRGBA8;
}

// Size is the squared length of the extents, not the volume: (3, 2, 1) gives 14 and goes before
// (1, 1, 1) with 3. Probes equal in both respects compare false either way, so std::sort may leave
// them in any order.
bool CompareReflectionProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int importanceA = a != nullptr ? a->GetImportance() : 1;
    const int importanceB = b != nullptr ? b->GetImportance() : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(a->GetBoxExtents()) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(b->GetBoxExtents()) : 0.0f;
    return sizeA > sizeB;
}

// The comparison is written so that zero, negative and NaN inputs all fail it and give 0.001.
float GetDeferredReflectionBlendDistanceValue(float blendDistance)
{
    return blendDistance > 0.001f ? blendDistance : 0.001f;
}

bool PrepareDeferredReflectionsMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return false;
    GetDeferredReflectionsMaterial(); // forgets a material destroyed since, before it is re-targeted
    const bool enabled = settings->PrepareBuiltinFeature(kBuiltinShaderDeferredReflections, &s_DeferredReflectionsMaterial);
    // The call above may have put another material behind the pointer. With a stale ID the next
    // GetDeferredReflectionsMaterial would drop a live one.
    if (s_DeferredReflectionsMaterial != nullptr)
        s_DeferredReflectionsMaterialID = s_DeferredReflectionsMaterial->GetInstanceID();
    return enabled;
}

Material* GetDeferredReflectionsMaterial()
{
    // Only while it lives: a test or shutdown may have destroyed it.
    if (s_DeferredReflectionsMaterial != nullptr &&
        Object::IDToPointer(s_DeferredReflectionsMaterialID) != s_DeferredReflectionsMaterial)
    {
        // Just the reference is forgotten; the object is already gone, so nothing is destroyed
        // here.
        s_DeferredReflectionsMaterial = nullptr;
        s_DeferredReflectionsMaterialID = 0;
    }
    return s_DeferredReflectionsMaterial;
}

void ReleaseDeferredReflectionsMaterial()
{
    // Going through the getter keeps a material that was destroyed elsewhere from being destroyed
    // twice, and makes a second call harmless.
    if (Material* material = GetDeferredReflectionsMaterial())
        DestroyObjectChecked(material, true);
    s_DeferredReflectionsMaterial = nullptr;
    s_DeferredReflectionsMaterialID = 0;
}

void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget,
                               RenderTexture*& reflectionBuffer)
{
    // Cleared before any check, so each early return leaves the caller with null and not with an
    // old buffer.
    reflectionBuffer = nullptr;
    GfxDevice* devicePointer = GetCurrentGfxDevice();
    ShaderStateContext* statePointer = GetGlobalShaderState();
    Material* material = GetDeferredReflectionsMaterial();
    if (devicePointer == nullptr || statePointer == nullptr || material == nullptr || loop.context == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ShaderStateContext& passContext = *statePointer;
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    const DeferredReflectionNames& names = ReflectionNames();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    // 1-2: the buffer, cleared, with the camera's depth and stencil.
    const int format = GetDeferredReflectionsFormat(camera.IsHDRInUse());
    RenderTexture* buffer = GetReflectionBuffer(camera.GetPixelRectInt(), RenderTextureFormat(format));
    if (buffer == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d", format);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, camera.GetInstanceID(), 0, 0);
        return;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(0);
    buffer->Create();
    // Registered before the first camera event runs, and only once the buffer exists; a failed
    // creation leaves the slot untouched.
    context.owner->SetBuiltinTexture(kBuiltinSlotReflections, buffer);
    reflectionBuffer = buffer;
    RenderSurfaceHandle color = buffer->GetColorSurface();
    // The probe draws test against the depth and stencil the G-buffer pass left. Without a target
    // texture, the camera's own depth buffer holds them.
    const RenderSurfaceHandle depth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : camera.GetTargetDepthBuffer();
    RenderTexture::SetActiveSurfaces(1, &color, depth, &buffer, 0, -1, 0, 0);
    // Clearing depth or stencil too would erase the geometry bit and the depths that the probe
    // volumes are tested against.
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetFrontFaceFlipped(false);

    // 3.
    RunReflectionsCameraEvent(context, kCameraEventBeforeReflections, passContext);

    // 4: the planes the probe volumes are tested against, along the view direction.
    const float nearDepth = camera.GetNear() * 1.001f;
    // Both planes are pulled inwards by a thousandth, so a volume that barely touches one counts
    // as crossing it. Near 0.3 and far 1000 become 0.3003 and 999.
    const float farDepth = camera.GetFar() * 0.999f;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The third column is the camera's z axis in world space and points away from the view, hence
    // the negation below. Dividing by the length removes any scale, and a degenerate axis becomes
    // zero instead of dividing by nearly nothing.
    Vector3f direction(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(direction);
    direction = length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    direction = -direction;
    // Makes Dot(direction, p) + planeDistance the depth of p in front of the camera. Looking along
    // +z from z = 5 gives -5, so a centre at z = 20 has depth 15.
    const float planeDistance = -Dot(direction, context.cameraPosition);

    // 5: the states.
    RasterStateDesc rasterDesc;
    // For boxes that the near plane cuts into: their front faces may be clipped away, so the back
    // faces are drawn instead, with the Greater test.
    rasterDesc.cullMode = kReflectionsCullFront;
    DeviceRasterState* frontCulled = device.CreateRasterState(rasterDesc);
    DepthStateDesc greaterDesc;
    greaterDesc.depthWrite = 0;
    greaterDesc.depthFunc = kReflectionsCompareGreater;
    DeviceDepthState* depthGreater = device.CreateDepthState(greaterDesc);
    DepthStateDesc alwaysDesc;
    alwaysDesc.depthWrite = 0;
    alwaysDesc.depthFunc = kReflectionsCompareAlways;
    DeviceDepthState* depthAlways = device.CreateDepthState(alwaysDesc);
    StencilStateDesc offDesc;
    offDesc.stencilEnable = 0;
    offDesc.readMask = offDesc.writeMask = 0xFF;
    offDesc.stencilFuncFront = offDesc.stencilFuncBack = kReflectionsCompareAlways;
    DeviceStencilState* stencilOff = device.CreateStencilState(offDesc);
    device.SetStencilState(stencilOff, 0);
    // Passes wherever bit 0x80 is set, whatever the other bits hold. Its operations are all Keep,
    // so the full write mask changes nothing.
    DeviceStencilState* probeStencil = device.CreateStencilState(
        ReflectionsStencil(0x80, 0xFF, kReflectionsCompareEqual, kReflectionsStencilKeep));
    // Passes on 0x90 and zeroes just bit 0x10, turning 0x90 back into 0x80. The mark is thus
    // removed by the draw that uses it, and the next probe starts without it.
    DeviceStencilState* markedStencil = device.CreateStencilState(
        ReflectionsStencil(0x90, 0x10, kReflectionsCompareEqual, kReflectionsStencilZero));
    Mesh* cube = LoadReflectionCube();

    // 6: the default reflection over the whole screen, unless there is none.
    ReflectionProbes* manager = GetReflectionProbes();
    // Decides two things below: the decode values are requested for null instead of the substitute
    // texture, and the quad is skipped, which leaves the buffer at zero.
    bool fellBack = true;
    Texture* defaultTexture =
        ResolveProbeTextureOrBlack(manager != nullptr ? manager->GetDefaultReflection() : PPtr<Texture>(), fellBack);
    const float infinity = std::numeric_limits<float>::infinity();
    SetReflectionCube(builtins, defaultTexture);
    builtins.SetVectorParam(kShaderVecSpecCube0HDR,
                            manager != nullptr ? manager->GetDefaultReflectionDecodeValues(fellBack ? nullptr
                                                                                                    : defaultTexture)
                                               : kNeutralReflectionDecodeValues);
    // An infinite box puts each point inside it, so the default reflection is never cut off by
    // bounds.
    builtins.SetVectorParam(kShaderVecSpecCube0BoxMin, Vector4f(-infinity, -infinity, -infinity, 1.0f));
    builtins.SetVectorParam(kShaderVecSpecCube0BoxMax, Vector4f(infinity, infinity, infinity, 1.0f));
    // The w components carry the box-projection flag and the blend distance, as for the probes
    // below: here projection is off and the distance is 1.
    builtins.SetVectorParam(kShaderVecSpecCube0ProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    builtins.SetVectorParam(kShaderVecSpecCube1ProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    passContext.properties.SetFloat(names.lightAsQuad, 1.0f);
    // One and Zero replace the buffer's content, as this is the first layer.
    material->SetFloat(names.srcBlend, kReflectionsBlendOne);
    material->SetFloat(names.dstBlend, kReflectionsBlendZero);
    if (!fellBack)
    {
        DeviceMatricesState saved(device);
        LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
        const uint32_t* channels = ApplyReflectionsPass(*material, 0, passContext);
        // Set after the pass is applied, so that the pass's own depth state does not replace it.
        // The probe states below follow the same order.
        device.SetDepthState(depthAlways);
        if (channels != nullptr)
            DrawFullScreenLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearDepth);
        saved.Restore();
    }

    // 7: the probes, blended over in order.
    std::vector<ReflectionProbe*> probes;
    // A copy is sorted, so the manager's own list keeps its order.
    if (manager != nullptr)
        probes.assign(manager->GetEnabledProbes().begin(), manager->GetEnabledProbes().end());
    std::sort(probes.begin(), probes.end(), CompareReflectionProbesForDeferred);
    // Later probes cover earlier ones by their alpha: at alpha 0.25 a pixel becomes a quarter new
    // probe and three quarters of what was there. The most important probe therefore ends on top.
    material->SetFloat(names.srcBlend, kReflectionsBlendSrcAlpha);
    material->SetFloat(names.dstBlend, kReflectionsBlendOneMinusSrcAlpha);

    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        // 8.1: the box grown by the blend distance; the cube spans -0.5..0.5.
        const AABB bounds = probe->GetBounds();
        const float blend = probe->GetBlendDistance();
        const Vector3f centre = bounds.m_Center;
        const Vector3f extents = bounds.m_Extent;
        const Vector3f grown = extents + Vector3f(blend, blend, blend);
        Matrix4x4f world;
        world.SetTranslate(centre);
        // The cube is one unit wide, so its scale is twice the half-size. Extents (3, 2, 1) with a
        // blend distance of 0.5 give (7, 5, 3).
        world.Scale(grown * 2.0f);

        // 8.2: the probe's values.
        Texture* texture = probe->GetTextureObject();
        SetReflectionCube(builtins, texture);
        builtins.SetVectorParam(kShaderVecSpecCube0HDR, probe->GetDecodeValues());
        // The shader gets the box without the blend margin; only the drawn cube is grown.
        const Vector3f boxMin = centre - extents;
        const Vector3f boxMax = centre + extents;
        builtins.SetVectorParam(kShaderVecSpecCube0BoxMin, Vector4f(boxMin.x, boxMin.y, boxMin.z, 1.0f));
        builtins.SetVectorParam(kShaderVecSpecCube0BoxMax, Vector4f(boxMax.x, boxMax.y, boxMax.z, 1.0f));
        const Vector3f position = probe->GetPosition();
        builtins.SetVectorParam(kShaderVecSpecCube0ProbePosition,
                                Vector4f(position.x, position.y, position.z, probe->GetBoxProjection() ? 1.0f : 0.0f));
        builtins.SetVectorParam(kShaderVecSpecCube1ProbePosition,
                                Vector4f(0.0f, 0.0f, 0.0f, GetDeferredReflectionBlendDistanceValue(blend)));

        // 8.3: where the volume lies against the clip planes.
        DeviceMatricesState saved(device);
        // A bounding sphere of the grown box, so the plane test errs towards crossing: half-sizes
        // (1, 1, 1) give a radius of about 1.73.
        const float radius = Magnitude(grown);
        const float distance = Dot(direction, centre) + planeDistance;
        // Also true for a volume entirely behind the near plane, which then takes the unmarked
        // near-plane draw.
        const bool crossesNear = nearDepth >= distance - radius;
        const bool crossesFar = distance + radius >= farDepth;

        if (crossesNear && crossesFar)
        {
            // 8.4: over the whole screen.
            passContext.properties.SetFloat(names.lightAsQuad, 1.0f);
            LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
            const uint32_t* channels = ApplyReflectionsPass(*material, 0, passContext);
            // Deferred geometry only, as the boxes: not whatever stencil the previous probe left.
            device.SetStencilState(probeStencil, int(kProbeMarkBaseReference));
            if (channels != nullptr)
                DrawFullScreenLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearDepth);
            // The orthographic matrices must go before the next probe, whose box needs the
            // camera's. Both ways out of an iteration restore them.
            saved.Restore();
            continue;
        }

        // 8.5: a volume clear of both planes marks its pixels first.
        passContext.properties.SetFloat(names.lightAsQuad, 0.0f);
        const bool marked = !crossesNear && !crossesFar;
        if (marked)
        {
            if (const uint32_t* channels = MarkLightVolumeStencil(passContext, 0, kProbeMarkBaseReference))
                if (cube != nullptr)
                    DrawMeshWithMatrix(channels, *cube, world, 0, 0);
            // Runs even when nothing was marked. The mark draws with colour writes off, and the
            // probe's own draw needs them on.
            RestoreColorWrites(device);
        }

        // 8.6: the probe's draw.
        const uint32_t* channels = ApplyReflectionsPass(*material, 0, passContext);
        if (crossesNear)
        {
            device.SetRasterState(frontCulled);
            device.SetDepthState(depthGreater);
        }
        // If the mark could not be drawn, the marked state finds no 0x10 bit and the probe leaves
        // the buffer unchanged.
        if (marked)
            device.SetStencilState(markedStencil, int(kProbeMarkedReference));
        else
            device.SetStencilState(probeStencil, int(kProbeMarkBaseReference));
        if (channels != nullptr && cube != nullptr)
            DrawMeshWithMatrix(channels, *cube, world, 0, 0);

        // 8.7.
        saved.Restore();
    }

    // 9.
    device.SetStencilState(stencilOff, 0);
    // The stencil test is already off here, so the event's buffers do not inherit the last probe's
    // limits.
    RunReflectionsCameraEvent(context, kCameraEventAfterReflections, passContext);
}

void ComposeDeferredReflections(DeferredRenderLoop& loop, RenderTexture* reflectionBuffer,
                                RenderTexture* lightingTarget)
{
    Material* material = GetDeferredReflectionsMaterial();
    GfxDevice* devicePointer = GetCurrentGfxDevice();
    ShaderStateContext* statePointer = GetGlobalShaderState();
    // The composite is pass 1, so a shader with a single pass has none and the light buffer stays
    // as it was. A null reflectionBuffer is not a reason to return.
    if (material == nullptr || ReflectionsActivePassCount(*material) <= 1 || devicePointer == nullptr ||
        statePointer == nullptr || loop.context == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ShaderStateContext& passContext = *statePointer;
    Camera& camera = *loop.context->camera;
    const DeferredReflectionNames& names = ReflectionNames();
    const bool hdr = camera.IsHDRInUse();
    // HDR adds (One, One) and LDR multiplies source by destination (DstColor, Zero): with 0.5 on
    // both sides the results are 1.0 and 0.25.
    material->SetFloat(names.srcBlend, hdr ? kReflectionsBlendOne : kReflectionsBlendDstColor);
    material->SetFloat(names.dstBlend, hdr ? kReflectionsBlendOne : kReflectionsBlendZero);
    SetTextureFromTextureBare(passContext.properties, names.reflectionsTexture, reflectionBuffer);
    passContext.properties.SetFloat(names.lightAsQuad, 1.0f);
    RenderTexture::SetActive(lightingTarget);
    DeviceMatricesState saved(device);
    LoadFullScreenOrtho(device, 0.0f, camera.GetFar());
    if (const uint32_t* channels = ApplyReflectionsPass(*material, 1, passContext))
        DrawFullScreenLightQuad(device, camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetNear() * 1.001f);
    saved.Restore();
}
