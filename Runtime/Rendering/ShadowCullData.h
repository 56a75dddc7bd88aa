#pragma once
// The camera's shadow-relevant state of one cull, captured once when the cull takes lights:
// what light culling and, later, the shadow casters read. Allocated from job-temporary memory
// and owned by the culling results. Filled on the main thread; jobs only read it.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class Camera;
struct CullingParameters;

// The quality level's shadow settings, which live above this library: installed by the quality
// settings at start-up; null reads as shadows off and no distance limit.
struct ShadowQualityHooks
{
    int (*shadows)() = nullptr;
    float (*shadowDistance)() = nullptr;
    // The quality level's pixel light count for the forward loop; null reads as 4.
    int (*pixelLightCount)() = nullptr;
    // 0 close fit, 1 stable fit; null reads as stable fit.
    int (*shadowProjection)() = nullptr;
    // The quality level's shadow resolution 0..3; null reads as 1.
    int (*shadowResolution)() = nullptr;
};
inline ShadowQualityHooks& GetShadowQualityHooks()
{
    static ShadowQualityHooks s_Hooks;
    return s_Hooks;
}

struct alignas(16) ShadowCullData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    // The camera's own world-to-clip when its frustum starts at the eye; else the standard
    // projection of its clip planes, so oblique and hand-made projections cull casters normally.
    Matrix4x4f cullingWorldToClip;
    Matrix4x4f worldToClip;
    Matrix4x4f eyeWorldToClip[2];
    Matrix4x4f projection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask = 0;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f viewDir{0.0f, 0.0f, 0.0f};
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    bool stereo = false;
    bool orthographic = false;
    float orthoSize = 0.0f;
    float pixelHeightWhole = 0.0f;
    float viewPlaneOffset = 0.0f;
    Plane cameraPlanes[6] = {};
    Plane shadowPlanes[6] = {};
    Vector3f sphereCenter{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    float sphereRadiusSq = 0.0f;
    bool useSphere = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 0.0f;
    float aspect = 1.0f;
    float shadowDistanceRatio = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // The quality level's shadow projection at setup (0 close fit, 1 stable fit).
    int shadowProjection = 1;
    const void* replacementShader = nullptr;
    int replacementTag = -1;
    const CullingParameters* cullingParameters = nullptr;
};

// The camera's values into record; the shadow distance is min(quality distance, far clip).
void SetupShadowCullData(Camera& camera, const void* replacementShader, int replacementTag,
                         const CullingParameters& parameters, ShadowCullData& record);
