#include "Runtime/Rendering/CameraCulling.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/SceneCulling.h"

#include <memory>

namespace
{
std::unique_ptr<CullingResults>& LastResults()
{
    static std::unique_ptr<CullingResults> s_Results;
    return s_Results;
}

void PrepareCameraParameters(Camera& camera, CullingParameters& parameters)
{
    LODParameters lod;
    lod.isOrthographic = camera.GetOrthographic() ? 1 : 0;
    lod.cameraPosition = camera.GetPosition();
    lod.fieldOfView = camera.GetFieldOfView();
    lod.orthoSize = camera.GetOrthographicSize();
    Plane planes[kPlaneFrustumNum];
    const Matrix4x4f cullingMatrix = camera.GetCullingMatrix();
    ExtractProjectionPlanes(cullingMatrix, planes);
    SetCullingPlanes(parameters, lod, camera.GetCullingMask(), planes, kPlaneFrustumNum);
    parameters.worldToClipMatrix = cullingMatrix;
    parameters.position = lod.cameraPosition;
    parameters.cameraType = int(camera.GetCameraType());
    parameters.renderPath = camera.GetRenderingPath();
    parameters.valid = 1;

    const float* distances = camera.GetLayerCullDistances();
    bool anyDistance = false;
    for (int i = 0; i < kCullingLayerCount; ++i)
        anyDistance = anyDistance || distances[i] > 0.0f;
    if (!anyDistance)
        return;
    if (camera.GetLayerCullSpherical())
    {
        parameters.layerCullMode = kLayerCullSpherical;
        for (int i = 0; i < kCullingLayerCount; ++i)
            parameters.layerCullDistances[i] = distances[i];
        return;
    }
    // Planar: each distance as the plane distance of a plane with the far plane's normal; no
    // distance keeps the far plane.
    parameters.layerCullMode = kLayerCullPlanar;
    const Plane& farPlane = planes[kPlaneFrustumFar];
    for (int i = 0; i < kCullingLayerCount; ++i)
        parameters.layerCullDistances[i] =
            distances[i] > 0.0f ? distances[i] - Dot(farPlane.normal, lod.cameraPosition) : farPlane.distance;
}
} // namespace

void CullCameraWithDefaults(Camera& camera)
{
    // The previous camera's render is done once the next camera is culled.
    std::unique_ptr<CullingResults>& results = LastResults();
    results.reset();
    results = std::make_unique<CullingResults>();
    PrepareCameraParameters(camera, results->parameters);
    SceneCullRequest request;
    request.scene = &GetRendererScene();
    request.camera = &camera;
    CullScene(request, *results);
    ScheduleRendererCulling(*results, JobGroupFence());
    // The frame's cull takes lights: the camera's shadow state, then the visible lights.
    results->parameters.cullLights = 1;
    results->shadowCullData = NIMBO_NEW(ShadowCullData, kMemTempJobAlloc);
    SetupShadowCullData(camera, nullptr, -1, results->parameters, *results->shadowCullData);
    GatherCallbackRenderers(*results);
    if (!GetEngineEventCallbacks().lightCulling.IsEmpty())
        WaitForFence(results->gatherFence);
    CullLights(*results);
    InvokeCullingCallbacks(*results, &camera, camera.GetWorldToCameraMatrix());
    results->culled = 1;
}

CullingResults* GetLastCameraCullingResults()
{
    return LastResults().get();
}

void ReleaseCameraCullingResults()
{
    LastResults().reset();
}
