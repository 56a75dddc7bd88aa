/*
 * Turns a directional light's cascaded shadow map into a screen-size texture that lit objects
 * sample afterwards. RenderScreenSpaceShadows drives the work: it gets the collector material,
 * sets the collection keywords, takes and clears a pooled target, then picks a pass and draws a
 * quad with it. The quad's normals carry view rays for the corners. The keywords live in the
 * caller's ShaderStateContext and are switched twice, once for the collection and once for the
 * lighting that follows, so the order of steps matters. The collector material is shared state
 * kept between calls until it is released explicitly.
 */
#include "Runtime/Rendering/ScreenSpaceShadows.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <cstring>

namespace
{
Material* s_CollectorMaterial = nullptr;
// Kept beside the raw pointer so that the release can ask whether the object still exists without
// touching its memory.
InstanceID s_CollectorMaterialID;
// The device's stereo matrix kinds the quad sets per eye.
constexpr int kCollectorStereoProjection = 0;
constexpr int kCollectorStereoView = 1;

FastPropertyName CollectorShadowMapName()
{
    // Initialised on the first call and reused after that, so the name is looked up once.
    static FastPropertyName name = []
    {
        FastPropertyName n;
        n.Init("_ShadowMapTexture");
        return n;
    }();
    return name;
}

void ReleaseScreenSpaceShadowMap(Camera& camera, RenderTexture* shadowMap)
{
    // A stereo camera's second eye collects the same map again.
    if (shadowMap == nullptr || camera.GetStereoEnabled())
        return;
    if (TempBufferManager* pool = GetTempBufferManager())
        pool->ReleaseTempBuffer(shadowMap);
}

// The light's buffers of one event, flattened into a queue of their own and run.
void RunScreenSpaceShadowLightEvent(const VisibleLight& light, int event, ShaderStateContext& passContext)
{
    // With no light data or no buffers for this event, return before a queue is set up.
    if (light.light == nullptr || light.light->commandBuffers.Get(event).empty())
        return;
    RenderNodeQueue queue(kMemTempJobAlloc);
    light.light->commandBuffers.PrepareEvent(event, passContext, queue);
    light.light->commandBuffers.ExecuteEvent(event, passContext, queue);
}
} // namespace

bool UseSoftScreenSpaceShadowFilter(int shadowType, bool softShadowsEnabled, int shaderLevel)
{
    return shadowType == 2 && softShadowsEnabled && shaderLevel >= 30;
}

bool NeedsInverseProjectionInPixelShader(bool explicitProjection, const Matrix4x4f& projection)
{
    // A perspective projection has a bottom row such as (0, 0, -1, 0), so element (3, 2) already
    // answers true; an orthographic one has exactly (0, 0, 0, 1) and answers false. An implicit
    // projection answers false whatever its matrix holds.
    return explicitProjection && (projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f ||
                                  projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f);
}

int FindShadowmapFilterPass(const SubShader& subShader, const char* value)
{
    // The tag ID below comes from the registry, so it is created here if nothing has done so yet.
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    ShaderTagRegistry& registry = *ShaderTagRegistry::Get();
    const int tag = registry.GetTagID("ShadowmapFilter");
    for (int p = 0; p < subShader.GetPassCount(); ++p)
    {
        const ShaderPass* pass = subShader.GetPass(p);
        if (pass == nullptr)
            continue;
        // Both the tag and its value are stored as IDs; the value's ID is turned back into text
        // for the comparison.
        const auto found = pass->GetTags().find(tag);
        if (found != pass->GetTags().end() && std::strcmp(registry.GetTagName(found->second), value) == 0)
            return p;
    }
    return -1;
}

int ChooseScreenSpaceShadowPass(const SubShader& subShader, bool soft, bool inverseProjection)
{
    // Stays -1 until a lookup succeeds. A soft request tries the inverse-projection pass, then the
    // plain 5x5 one, and does not try the hard one. A hard request without inverse projection does
    // no lookup and ends at pass 0.
    int pass = -1;
    if (soft)
    {
        if (inverseProjection)
            pass = FindShadowmapFilterPass(subShader, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        if (pass < 0)
            pass = FindShadowmapFilterPass(subShader, "PCF_5x5");
    }
    else if (inverseProjection)
        pass = FindShadowmapFilterPass(subShader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

namespace
{
// The five keywords the collection switches; the single-cascade keyword stays as the cascade
// parameters set it.
void ClearScreenSpaceShadowKeywords(ShaderKeywordSet& keywords)
{
    // Relies on the keyword constants being consecutive: a keyword inserted between these two
    // would be cleared as well.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
        keywords.Disable(k);
}
} // namespace

void SetScreenSpaceCollectionKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode)
{
    // Clearing first keeps a keyword from an earlier light or phase from surviving into this one.
    ClearScreenSpaceShadowKeywords(keywords);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    // No soft keyword is set here, because the collector's filter is selected by the pass and not
    // by a keyword.
    keywords.Enable(kKeywordShadowsDepth);
}

void SetScreenSpaceLightingKeywords(ShaderKeywordSet& keywords, int shadowType, int projectionMode)
{
    ClearScreenSpaceShadowKeywords(keywords);
    // Looks at the shadow type alone; shader level and the soft shadow setting affect just the
    // choice of collector pass.
    if (shadowType == 2)
        keywords.Enable(kKeywordShadowsSoft);
    if (shadowType != 0 && projectionMode == 1)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    keywords.Enable(kKeywordShadowsScreen);
}

bool TierUsesScreenSpaceShadows()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    // Without graphics settings the answer is false.
    return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
}

Material* GetScreenSpaceShadowCollectorMaterial()
{
    if (const GraphicsSettings* settings = GetGraphicsSettings())
    {
        // Receives the addresses of both statics, so the pointer and its ID are filled in together
        // and later calls find the same material.
        settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows)
            .EnsureMaterial(&s_CollectorMaterial, &s_CollectorMaterialID, 1);
    }
    if (s_CollectorMaterial == nullptr)
        ReportLogMessageOnce("Screenspace cascaded shadow map support is disabled in graphics settings", kLogModeLog, 0);
    return s_CollectorMaterial;
}

RenderTexture* BeginScreenSpaceShadowTarget(GfxDevice& device)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    // Sizes of -1 ask the pool for the current camera's pixel size, so that camera has to be set
    // before this call.
    desc.width = -1;
    desc.height = -1;
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = kRTFormatRGBA8;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Screenspace ShadowMap");
    // The clear acts on the active target, so the texture has to be made active first.
    RenderTexture::SetActive(texture, 0, -1);
    // With the colour flag alone, the depth and stencil arguments have no effect.
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    return texture;
}

void ReleaseScreenSpaceShadowCollectorMaterial()
{
    // At shutdown every object may already be gone with the others.
    if (s_CollectorMaterial != nullptr && s_CollectorMaterialID != InstanceID() &&
        Object::IDToPointer(s_CollectorMaterialID) == s_CollectorMaterial)
        DestroyObjectChecked(s_CollectorMaterial, true);
    // Both are reset even when nothing was destroyed, so the next request starts from an empty
    // pair.
    s_CollectorMaterial = nullptr;
    s_CollectorMaterialID = InstanceID();
}

void CalculateScreenSpaceShadowViewRays(Camera& camera, int eye, Vector3f rays[4])
{
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const float far = camera.GetProjectionFar();
    // Outside single-pass stereo, each far corner goes from viewport to world and back into view
    // space. View space looks down negative z, hence the sign change that makes forward positive.
    if (eye < 0)
    {
        const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
        for (int c = 0; c < 4; ++c)
        {
            const Vector3f world = camera.ViewportToWorldPoint(Vector3f(kCorners[c][0], kCorners[c][1], far));
            const Vector3f view = worldToCamera.MultiplyPoint3(world);
            rays[c] = Vector3f(view.x, view.y, -view.z);
        }
        return;
    }
    if (camera.IsImplicitProjectionMatrix())
    {
        // Half the view's height at the far distance. With a 60 degree field of view, far 100 and
        // aspect 2, y is about 57.7 and x about 115.5.
        const float y = std::tan(camera.GetFieldOfView() * 0.5f * 3.14159265358979f / 180.0f) * far;
        const float x = camera.GetAspect() * y;
        rays[0] = Vector3f(-x, -y, far);
        rays[1] = Vector3f(x, -y, far);
        rays[2] = Vector3f(x, y, far);
        rays[3] = Vector3f(-x, y, far);
        return;
    }
    // An explicit stereo projection may be off-centre, so the corners are taken back through this
    // eye's own inverse projection.
    Matrix4x4f clipToView;
    InvertMatrix4x4Full(camera.GetStereoProjectionMatrix(eye), clipToView);
    for (int c = 0; c < 4; ++c)
    {
        // Maps a corner from 0..1 to clip space -1..1. The depth of 0.95 picks a point to aim
        // through; its distance is replaced below.
        const float clip[4] = {kCorners[c][0] * 2.0f - 1.0f, kCorners[c][1] * 2.0f - 1.0f, 0.95f, 1.0f};
        float view[4];
        for (int r = 0; r < 4; ++r)
            view[r] = clipToView.Get(r, 0) * clip[0] + clipToView.Get(r, 1) * clip[1] +
                      clipToView.Get(r, 2) * clip[2] + clipToView.Get(r, 3) * clip[3];
        // A w this close to zero cannot be divided by, so the corner gets a zero ray.
        if (std::fabs(view[3]) < 1e-7f)
        {
            rays[c] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f point(view[0] / view[3], view[1] / view[3], -view[2] / view[3]);
        // Stretches the ray until its z equals far: with far 100, (1, 2, 50) becomes (2, 4, 100).
        // A z of zero has no such scale and is left alone.
        if (point.z != 0.0f)
            point = point * (far / point.z);
        rays[c] = point;
    }
}

void DrawScreenSpaceShadowQuad(GfxDevice& device, Camera& camera, const uint32_t* channels)
{
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const int stereoMode = device.GetSinglePassStereo();
    const int eyes = stereoMode != 0 ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        float uBegin = 0.0f;
        float uScale = 1.0f;
        if (eyes == 2)
        {
            // In mode 1 the eyes share one texture side by side: eye 0 reads u from 0 to 0.5 and
            // eye 1 from 0.5 to 1. Other stereo modes keep the full range.
            if (stereoMode == 1)
            {
                uBegin = 0.5f * float(eye);
                uScale = 0.5f;
            }
            Matrix4x4f projection;
            // Each eye gets its own matrices that map the unit square onto its whole view; the
            // range -1 to 100 contains the quad's depth of 0.1.
            projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
            Matrix4x4f identity;
            identity.SetIdentity();
            device.SetStereoMatrix(eye, kCollectorStereoProjection, projection);
            device.SetStereoMatrix(eye, kCollectorStereoView, identity);
            device.SetWorldMatrix(identity);
            // Mask bit 1 is the first eye and bit 2 the second, so each quad reaches one eye.
            device.SetStereoTargetEyeMask(eye == 0 ? 1 : 2);
        }
        Vector3f rays[4];
        CalculateScreenSpaceShadowViewRays(camera, eyes == 2 ? eye : -1, rays);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int c = 0; c < 4; ++c)
        {
            device.ImmediateTexCoord(0, uBegin + kCorners[c][0] * uScale, kCorners[c][1], 0.0f);
            device.ImmediateNormal(rays[c].x, rays[c].y, rays[c].z);
            device.ImmediateVertex(kCorners[c][0], kCorners[c][1], 0.1f);
        }
        device.ImmediateEnd();
    }
    // Gives later draws both eyes again.
    if (eyes == 2)
        device.SetStereoTargetEyeMask(3);
}

RenderTexture* RenderScreenSpaceShadows(GfxDevice& device, Camera& camera, const VisibleLight& light,
                                        RenderTexture* shadowMap, int shadowType, int projectionMode,
                                        bool softShadowsEnabled, ShaderStateContext& passContext)
{
    Material* material = GetScreenSpaceShadowCollectorMaterial();
    if (material == nullptr)
    {
        ReleaseScreenSpaceShadowMap(camera, shadowMap);
        return nullptr;
    }
    // Set ahead of the light's event and SetPass, which both receive this context.
    SetScreenSpaceCollectionKeywords(passContext.keywords, shadowType, projectionMode);
    RenderTexture* target = BeginScreenSpaceShadowTarget(device);
    if (target == nullptr)
    {
        ReleaseScreenSpaceShadowMap(camera, shadowMap);
        return nullptr;
    }
    LoadFullScreenOrtho(device, -1.0f, 100.0f);
    material->SetTexture(CollectorShadowMapName(), shadowMap);
    // Event 2 runs after the clear and before the quad, so the light's buffers work on a bound,
    // cleared target.
    RunScreenSpaceShadowLightEvent(light, 2, passContext);

    const bool soft = UseSoftScreenSpaceShadowFilter(shadowType, softShadowsEnabled, GetGraphicsCaps().shaderCaps);
    const bool inverseProjection =
        NeedsInverseProjectionInPixelShader(!camera.IsImplicitProjectionMatrix(), camera.GetProjectionMatrix());
    const Shader* shader = material->GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // If there is no usable sub-shader, or SetPass yields no channels, the quad is skipped and the
    // target keeps its clear colour, plus whatever the light's buffers drew.
    if (runtime != nullptr && runtime->GetSubShaderCount() > 0)
    {
        const int subShader = runtime->GetActiveSubShaderIndex();
        const int pass = ChooseScreenSpaceShadowPass(runtime->GetSubShader(subShader), soft, inverseProjection);
        if (const uint32_t* channels = material->SetPass(pass, passContext, subShader, false))
            DrawScreenSpaceShadowQuad(device, camera, channels);
    }

    // Has to come after the draw, which still samples the map.
    ReleaseScreenSpaceShadowMap(camera, shadowMap);
    // The material outlives this call while the pool may hand the map to someone else, so the
    // binding is dropped.
    material->SetTexture(CollectorShadowMapName(), nullptr);
    // Switched before event 3, so the light's buffers there already see the lighting keywords.
    SetScreenSpaceLightingKeywords(passContext.keywords, shadowType, projectionMode);
    RunScreenSpaceShadowLightEvent(light, 3, passContext);
    // Not returned to the pool here; the caller now holds it.
    return target;
}
