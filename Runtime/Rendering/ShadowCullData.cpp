/*
 * Copies the camera values that shadow culling needs into one record, then derives from them the
 * view direction, a culling matrix, two sets of frustum planes and a cull sphere. The order
 * matters: the view direction feeds the plane offset, both feed the planes, and the culling matrix
 * must be chosen before its inverse and the planes are taken. The quality hooks supply the shadow
 * distance and the fit mode, with fallbacks for hooks that are null.
 */
#include "Runtime/Rendering/ShadowCullData.h"

#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>

namespace
{
// The frustum planes with near and far facing along the view direction at the given distances.
void ShadowFrustumPlanes(const ShadowCullData& record, float nearDistance, float farDistance, Plane out[6])
{
    ExtractProjectionPlanes(record.cullingWorldToClip, out);
    // Both planes face inward, so a point between them has a positive signed distance to each.
    // With the camera at z = 10 looking along +z, viewPlaneOffset is 10; a near distance of 0.5
    // and a far distance of 100 put the planes at z = 10.5 and z = 110.
    out[4] = Plane(record.viewDir, -(record.viewPlaneOffset + nearDistance));
    out[5] = Plane(-record.viewDir, record.viewPlaneOffset + farDistance);
}
} // namespace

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
    // The camera looks along the negative third column, so the axis is negated; dividing by its
    // length removes any scale. A collapsed axis yields a zero vector instead of a division by
    // zero.
    record.viewDir = length > 1e-5f ? back * (-1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    record.orthographic = camera.GetOrthographic();
    record.orthoSize = camera.GetOrthographicSize();
    record.viewPlaneOffset = Dot(record.position, record.viewDir);
    record.nearClip = camera.GetNear();
    record.farClip = camera.GetFar();
    record.fieldOfView = camera.GetFieldOfView();
    record.aspect = camera.GetAspect();
    record.projectionNear = camera.GetProjectionNear();
    record.projectionFar = camera.GetProjectionFar();
    const Rectf pixels = camera.GetPixelRect();
    record.pixelWidth = pixels.width;
    record.pixelHeight = pixels.height;
    record.pixelHeightWhole = std::trunc(pixels.height);
    record.projection =
        camera.CalculateProjectionMatrix(record.projectionNear, record.projectionFar, record.fieldOfView, record.aspect);
    record.cullingMatrix = camera.GetCullingMatrix();

    Matrix4x4f inverse;
    InvertMatrix4x4Full(record.worldToClip, inverse);
    const float ratio = record.projectionNear != 0.0f ? record.projectionFar / record.projectionNear : 1.0f;
    if (IsFrustumFromEye(inverse, record.position, ratio))
        record.cullingWorldToClip = record.worldToClip;
    else
    {
        record.cullingWorldToClip =
            camera.CalculateProjectionMatrix(record.nearClip, record.farClip, record.fieldOfView, record.aspect);
        record.cullingWorldToClip *= camera.GetWorldToCameraMatrix();
    }
    // Inverts the matrix used for culling, which can differ from worldToClip, so this has to
    // follow the choice above.
    InvertMatrix4x4Full(record.cullingWorldToClip, record.clipToWorld);

    const ShadowQualityHooks& quality = GetShadowQualityHooks();
    const float qualityDistance = quality.shadowDistance != nullptr ? quality.shadowDistance() : record.farClip;
    record.shadowDistance = std::min(qualityDistance, record.farClip);
    record.shadowDistanceRatio = record.projectionFar != 0.0f ? record.shadowDistance / record.projectionFar : 0.0f;
    record.shadowProjection = quality.shadowProjection != nullptr ? quality.shadowProjection() : 1;
    ShadowFrustumPlanes(record, record.nearClip, record.farClip, record.cameraPlanes);
    ShadowFrustumPlanes(record, record.nearClip, record.shadowDistance, record.shadowPlanes);
    std::copy_n(camera.GetLayerCullDistances(), 32, record.layerCullDistances);
    record.layerCullSpherical = camera.GetLayerCullSpherical();

    float distance = record.shadowDistance;
    record.useSphere = CalculateStableFitCullSphere(record.shadowProjection, record.position, record.viewDir,
                                                    record.orthographic, record.fieldOfView, record.sphereCenter,
                                                    distance);
    if (!record.useSphere)
        distance = 1e15f;
    // Without a sphere the radius is huge rather than zero, so a distance test against it passes;
    // its square, 1e30, still fits in a float.
    record.sphereRadius = distance;
    record.sphereRadiusSq = distance * distance;
    // Only the address is kept, so parameters must outlive the use of this record.
    record.cullingParameters = &parameters;
}
