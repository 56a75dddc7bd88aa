/*
 * Converts points between world space and viewport pixels for perspective and orthographic
 * cameras. Both directions go through a clip matrix, but depth is measured along the camera's
 * normalised forward axis instead of being read from clip z, so the z written by one function can
 * be passed back to the other.
 */
#include "Runtime/Rendering/CameraUtils.h"

#include "Runtime/Core/Math/Vector4.h"

namespace
{
Vector4f MultiplyPoint4(const Matrix4x4f& m, const Vector3f& p, float w)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3) * w,
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3) * w,
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3) * w,
                    m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3) * w);
}

Vector3f CameraPosition(const Matrix4x4f& cameraToWorld)
{
    return Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
}

// Cameras look down their negative z axis; a scaled camera transform still measures depth in
// world units.
Vector3f CameraForward(const Matrix4x4f& cameraToWorld)
{
    const Vector3f axis(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float length = Magnitude(axis);
    return length > 0.0f ? axis / length : axis;
}
} // namespace

bool WorldToScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                        const Rectf& pixelViewport, Vector3f& outPoint)
{
    const Vector4f clip = MultiplyPoint4(worldToClip, point, 1.0f);
    if (std::fabs(clip.w) <= 0.0000001f)
    {
        outPoint = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // Maps -1..1 to pixels: at x 20 and width 640, a ratio of 0 gives 1 * 640 * 0.5 + 20 = 340.
    outPoint.x = (clip.x / clip.w + 1.0f) * pixelViewport.width * 0.5f + pixelViewport.x;
    outPoint.y = (clip.y / clip.w + 1.0f) * pixelViewport.height * 0.5f + pixelViewport.y;
    // Negative behind the camera, still with a true result. point is read again after x and y are
    // written, so outPoint must be a separate object.
    outPoint.z = Dot(point - CameraPosition(cameraToWorld), CameraForward(cameraToWorld));
    return true;
}

bool ScreenToWorldPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                        const Rectf& pixelViewport, Vector3f& outPoint)
{
    // The fixed clip depth only picks some point on the pixel's ray; point.z is applied at the
    // end. Width and height must not be 0.
    const Vector3f normalized((point.x - pixelViewport.x) * 2.0f / pixelViewport.width - 1.0f,
                              (point.y - pixelViewport.y) * 2.0f / pixelViewport.height - 1.0f, 0.95f);
    const Vector4f unprojected = MultiplyPoint4(clipToWorld, normalized, 1.0f);
    const Vector3f position = CameraPosition(cameraToWorld);
    const Vector3f forward = CameraForward(cameraToWorld);
    Vector3f world(unprojected.x, unprojected.y, unprojected.z);
    if (unprojected.w != 0.0f)
        world /= unprojected.w;
    const Vector3f offset = world - position;
    const float depth = Dot(offset, forward);
    // A zero w also lands here: the point is at infinity, not in front of the camera.
    if (unprojected.w == 0.0f || std::fabs(depth) < 0.000001f)
    {
        outPoint = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const bool perspective = clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f ||
                             clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // Perspective rays meet at the camera, so the offset is scaled: depth 5 and z 10 double it.
    // Orthographic rays are parallel, so the point slides along forward: depth 5 and z 7 move it 2
    // units ahead.
    if (perspective)
        outPoint = position + offset * (point.z / depth);
    else
        outPoint = world - forward * (depth - point.z);
    return true;
}
