#include "Runtime/Rendering/ShadowMapSetup.h"

#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A device with this much video memory takes the larger maps.
constexpr float kLargeShadowMapVideoMemoryMB = 480.0f;

bool ShadowFormatRenderable(const ShadowMapDeviceCaps& caps, int format)
{
    return format >= 0 && format < ShadowMapDeviceCaps::kFormatCount && caps.renderable[format];
}
} // namespace

ShadowMapDeviceCaps MakeShadowMapDeviceCaps(const GraphicsCaps& caps)
{
    ShadowMapDeviceCaps out;
    out.videoMemoryMB = caps.videoMemoryMB;
    out.maxRenderTextureSize = caps.maxRenderTextureSize;
    out.maxCubeMapSize = caps.maxCubeMapSize;
    out.nativeShadowMaps = caps.hasNativeShadowMap;
    out.pointLightShadows = caps.supportsRenderToCubemap;
    out.pointShadowsIn8BitColor = false;
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount && i < ShadowMapDeviceCaps::kFormatCount; ++i)
        out.renderable[i] = caps.supportsRenderTextureFormat[i];
    return out;
}

int NextPowerOfTwo(int x)
{
    int p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

int CalculateShadowMapSize(const ShadowMapSizeInput& input, const ShadowMapDeviceCaps& caps)
{
    const bool large = caps.videoMemoryMB >= kLargeShadowMapVideoMemoryMB;
    int minimum = 16;
    int maximum = 128;
    switch (input.lightType)
    {
    case kLightSpot:
        maximum = std::min(large ? 2048 : 1024, caps.maxRenderTextureSize);
        break;
    case kLightDirectional:
        minimum = 32;
        maximum = std::min(large ? 4096 : 2048, caps.maxRenderTextureSize);
        break;
    case kLightPoint:
        maximum = std::min(large ? 1024 : 512, caps.maxCubeMapSize);
        break;
    default:
        return 128;
    }
    int size;
    if (input.customResolution > 0)
        size = NextPowerOfTwo(input.customResolution);
    else
    {
        const float w = input.pixelWidth;
        const float h = input.pixelHeight;
        const float screen = std::max(w * input.screenX, h * input.screenY);
        float wanted = screen;
        if (input.lightType == kLightSpot)
            wanted = 2.0f * screen;
        else if (input.lightType == kLightDirectional)
            wanted = 3.8f * std::trunc(std::max(w, h));
        const int shift = std::clamp(input.resolutionShift, 0, 30);
        size = NextPowerOfTwo(static_cast<int>(std::min(std::trunc(wanted), 1e9f))) >> shift;
    }
    return std::min(std::max(size, minimum), std::max(maximum, minimum));
}

int GetShadowResolutionLevel(int lightResolution, int qualityResolution)
{
    return std::clamp(lightResolution == -1 ? qualityResolution : lightResolution, 0, 3);
}

bool ChooseShadowMapFormat(int lightType, const ShadowMapDeviceCaps& caps, int& format)
{
    if (lightType != kLightPoint)
    {
        format = caps.nativeShadowMaps ? kRTFormatShadowMap : kRTFormatDepth;
        return true;
    }
    if (!caps.pointLightShadows)
        return false;
    if (caps.pointShadowsIn8BitColor)
    {
        format = kRTFormatRGBA8;
        return ShadowFormatRenderable(caps, kRTFormatRGBA8);
    }
    for (int candidate : {int(kRTFormatRFloat), int(kRTFormatRGFloat), int(kRTFormatRHalf)})
        if (ShadowFormatRenderable(caps, candidate))
        {
            format = candidate;
            return true;
        }
    return false;
}

float GetPointLightShadowNearPlane(float range)
{
    return std::min(0.01f * range, 0.1f);
}

void CalculateCascadeSplits(float* fractions, int count, float nearDistance, float farDistance, float* distances,
                            float cascade2Split, const Vector3f& cascade4Split)
{
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = cascade2Split;
    else if (count == 4)
    {
        fractions[1] = cascade4Split.x;
        fractions[2] = cascade4Split.y;
        fractions[3] = cascade4Split.z;
    }
    for (int i = 0; i <= count; ++i)
        distances[i] = nearDistance + fractions[i] * (farDistance - nearDistance);
}

void InitShadowMapLayout(const ShadowMapLayoutInput& input, int size, ShadowMapLayout& out)
{
    out = ShadowMapLayout();
    out.width = out.height = size;
    if (input.lightType == kLightDirectional && !input.orthographicCamera)
    {
        const int wanted = input.useCascades ? input.qualityCascades : 1;
        out.cascadeCount = wanted == 2 || wanted == 4 ? wanted : 1;
        CalculateCascadeSplits(out.splitFractions, out.cascadeCount, input.nearClip, input.shadowDistance,
                               out.splitDistances, input.cascade2Split, input.cascade4Split);
    }
    else
    {
        out.cascadeCount = 1;
        out.splitDistances[0] = input.nearClip;
        out.splitDistances[1] = input.shadowDistance;
        out.splitFractions[0] = 0.0f;
        out.splitFractions[1] = 1.0f;
    }
    // Past the cascades the splits keep growing so a lookup past the last one stays ordered.
    for (int i = out.cascadeCount + 1; i <= kMaxShadowCascades; ++i)
    {
        out.splitFractions[i] = out.splitFractions[i - 1] * 1.01f;
        out.splitDistances[i] = out.splitDistances[i - 1] * 1.01f;
    }
    if (input.lightType == kLightDirectional && out.cascadeCount == 2)
        out.height = size / 2;
    out.cascadeColumns = out.cascadeCount >= 2 ? 2 : 1;
    out.cascadeRows = out.cascadeCount == 4 ? 2 : 1;
    out.cascadeWidth = out.width / out.cascadeColumns;
    out.cascadeHeight = out.height / out.cascadeRows;
}

void CalculatePointLightFaceView(int face, const Vector3f& lightPosition, Matrix4x4f& view, Vector3f& direction)
{
    static const Vector3f kFaceAxes[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    };
    const int f = std::clamp(face, 0, 5);
    Matrix4x4f axes;
    axes.SetIdentity();
    axes.SetAxes(kFaceAxes[f][0], kFaceAxes[f][1], kFaceAxes[f][2]);
    Matrix4x4f translate;
    translate.SetTranslate(-lightPosition);
    view = axes;
    view *= translate;
    direction = -kFaceAxes[f][2];
}

namespace
{
bool CasterBoundsEmpty(const MinMaxAABB& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
           (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf);
}

// x, y, z to [0, 1]: the shadow lookup's texture space.
Matrix4x4f ShadowTextureSpace()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.5f;
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.5f;
    return m;
}

Matrix4x4f ShadowMultiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out *= b;
    return out;
}
} // namespace

ShadowMapJob* PrepareShadowMap(CullingResults& results, const VisibleLight& light, const MinMaxAABB& casterBounds,
                               const ShadowMapDeviceCaps& caps, const ShadowMapQuality& quality, bool reversedZ)
{
    if (CasterBoundsEmpty(casterBounds) || light.light == nullptr || results.shadowCullData == nullptr)
        return nullptr;
    const LightShadowCullRecord* record = nullptr;
    if (light.shadowRecordIndex >= 0 && light.shadowRecordIndex < int(results.shadowCullRecords.size()))
    {
        LightShadowCullRecord* own = results.shadowCullRecords[size_t(light.shadowRecordIndex)];
        WaitForFence(own->fences.fence);
        GetEngineEventCallbacks().cullingFinished.InvokeWithTwoArgs(own->lists, results.parameters.renderers);
        record = own;
    }
    const SharedLightData& data = *light.light;
    int format = kRTFormatShadowMap;
    if (!ChooseShadowMapFormat(data.type, caps, format))
        return nullptr;

    ShadowMapJob* job = NIMBO_NEW(ShadowMapJob, kMemTempJobAlloc);
    const ShadowCullData& cull = *results.shadowCullData;
    job->casterBounds = &casterBounds;
    job->light = light;
    job->light.light = nullptr; // the job reads the copied fields below, never the shared record
    job->casterRecord = record;
    job->cullData = cull;
    job->cullData.cullingParameters = nullptr;
    job->customResolution = data.shadows.m_CustomResolution;
    job->resolutionShift = 3 - GetShadowResolutionLevel(data.shadows.m_Resolution, quality.resolution);
    job->projectionMode = quality.projection;
    if (quality.projection == 1)
    {
        job->stableProjection = cull.projection;
        job->stableCameraToWorld = cull.cameraToWorld;
    }
    job->nearPlaneOffset = quality.nearPlaneOffset;
    job->qualityShadows = quality.shadows;
    job->qualityShadowDistance = quality.shadowDistance;
    job->format = format;
    job->cube = data.type == kLightPoint;
    job->reversedZ = reversedZ;
    job->lightType = data.type;
    job->range = data.GetRange();
    job->lightNearPlane = data.shadows.m_NearPlane;
    job->lightPosition = data.GetWorldPosition();
    job->lightDirection = data.GetForward();
    job->lightWorldToLocal = data.worldToLocal;
    job->spotAngle = data.spotAngle;

    // In stereo the larger eye's rectangle per axis.
    float sx = light.screenRects[0].width;
    float sy = light.screenRects[0].height;
    if (light.stereo)
    {
        sx = std::max(sx, light.screenRects[1].width);
        sy = std::max(sy, light.screenRects[1].height);
    }
    ShadowMapSizeInput size;
    size.pixelWidth = cull.pixelWidth;
    size.pixelHeight = cull.pixelHeight;
    size.lightType = data.type;
    size.screenX = sx;
    size.screenY = sy;
    size.resolutionShift = job->resolutionShift;
    size.customResolution = job->customResolution;
    ShadowMapLayoutInput layout;
    layout.lightType = data.type;
    layout.orthographicCamera = cull.orthographic;
    layout.useCascades = quality.useCascades;
    layout.qualityCascades = quality.cascades;
    layout.nearClip = cull.nearClip;
    layout.shadowDistance = cull.shadowDistance;
    layout.cascade2Split = quality.cascade2Split;
    layout.cascade4Split = quality.cascade4Split;
    InitShadowMapLayout(layout, CalculateShadowMapSize(size, caps), job->layout);

    SubmitJob(job->setupFence, ShadowMapSetupJob, job);
    return job;
}

void ReleaseShadowMapJob(ShadowMapJob* job)
{
    if (job == nullptr)
        return;
    WaitForFence(job->setupFence);
    NIMBO_DELETE(job, kMemTempJobAlloc);
}

void ShadowMapSetupJob(void* data)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(data);
    for (Matrix4x4f& m : job.worldToShadow)
    {
        std::fill_n(m.m_Data, 16, 0.0f);
        if (job.reversedZ)
            m.Get(2, 3) = 1.0f;
    }
    if (job.lightType == kLightPoint)
    {
        const float nearPlane = std::max(GetPointLightShadowNearPlane(job.range), job.lightNearPlane);
        for (int f = 0; f < 6; ++f)
        {
            CalculatePointLightFaceView(f, job.lightPosition, job.faceView[f], job.faceDirection[f]);
            job.faceProjection[f].SetPerspective(90.0f, 1.0f, nearPlane, job.range * 1.01f);
        }
        return;
    }
    if (job.lightType == kLightDirectional)
    {
        // Cascades without casters in view stay invalid and draw nothing.
        for (int k = 0; k < job.layout.cascadeCount; ++k)
        {
            ShadowCascade& cascade = job.cascades[k];
            cascade.valid = false;
            cascade.lightToWorld.SetIdentity();
            cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        }
        return;
    }
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    job.spotView = ShadowMultiply(mirror, job.lightWorldToLocal);
    const float halfAngle = job.spotAngle * 0.5f * 3.14159265f / 180.0f;
    const float nearPlane = std::max(std::min(0.01f * job.range, 0.1f), job.lightNearPlane);
    job.spotProjection.SetPerspectiveCotan(1.0f / std::tan(halfAngle), nearPlane, job.range);
    Matrix4x4f projection = job.spotProjection;
    if (job.reversedZ)
        for (int c = 0; c < 4; ++c)
            projection.Get(2, c) = -projection.Get(2, c);
    job.worldToShadow[0] = ShadowMultiply(ShadowTextureSpace(), ShadowMultiply(projection, job.spotView));
}
