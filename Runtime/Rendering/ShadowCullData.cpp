#include "Runtime/Rendering/ShadowCullData.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingParameters.h"

#include <algorithm>
#include <cmath>

void SetupShadowCullData(Camera& camera, const void* replacementShader, int replacementTag,
                         const CullingParameters& parameters, ShadowCullData& record)
{
    record.replacementShader = replacementShader;
    record.replacementTag = replacementTag;
    record.cameraToWorld = camera.GetCameraToWorldMatrix();
    record.worldToClip = camera.GetWorldToClipMatrix();
    record.stereo = parameters.stereo != 0;
    if (record.stereo)
        for (int eye = 0; eye < 2; ++eye)
            record.eyeWorldToClip[eye] = camera.GetStereoWorldToClipMatrix(eye);
    record.cullingMask = camera.GetCullingMask();
    record.position = camera.GetPosition();
    const Vector3f back(record.cameraToWorld.Get(0, 2), record.cameraToWorld.Get(1, 2), record.cameraToWorld.Get(2, 2));
    const float length = std::sqrt(Dot(back, back));
    record.viewDir = length > 1e-5f ? back * (-1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    record.orthographic = camera.GetOrthographic();
    record.viewPlaneOffset = Dot(record.position, record.viewDir);
    record.nearClip = camera.GetNear();
    record.farClip = camera.GetFar();
    record.projectionNear = camera.GetProjectionNear();
    record.projectionFar = camera.GetProjectionFar();
    const ShadowQualityHooks& quality = GetShadowQualityHooks();
    const float qualityDistance = quality.shadowDistance != nullptr ? quality.shadowDistance() : record.farClip;
    record.shadowDistance = std::min(qualityDistance, record.farClip);
    // The stable-fit sphere belongs to the shadow maps, which are not built yet.
    record.useSphere = false;
    record.sphereRadius = record.sphereRadiusSq = 0.0f;
    record.cullingParameters = &parameters;
}
