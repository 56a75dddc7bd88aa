#pragma once
// Small pieces of camera math shared by the camera, culling, shadows and probes: rounding to
// whole pixels, the viewport of a float rectangle, and projecting points between world and
// screen. Pure unless a device is given; any thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>
#include <cstdint>

// The largest integer not above x. Computed with floor rather than by truncating x minus just
// under 1, which gives -2 for -1 in single precision and 0 for tiny negative values.
inline int FloorToInt(float x)
{
    return static_cast<int>(std::floor(x));
}

// Halves go up: -0.5 gives 0, 0.5 gives 1.
inline int RoundToInt(float x)
{
    return FloorToInt(x + 0.5f);
}

// Integer part of x + 0.5 (towards zero, so only the same as RoundToInt for x >= -0.5).
inline int TruncateHalfUp(float x)
{
    return static_cast<int>(x + 0.5f);
}

inline float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Whole pixels: the left and bottom edges rounded, the size such that the right and top edges
// round the same way, so that neighbouring rectangles share their edges.
inline RectInt RoundToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = RoundToInt(rect.x);
    result.y = RoundToInt(rect.y);
    result.width = RoundToInt(rect.x + rect.width) - result.x;
    result.height = RoundToInt(rect.y + rect.height) - result.y;
    return result;
}

inline void SetViewportFromRect(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RoundToRectInt(rect));
}

// Screen position in pixels of a world point: x and y within the pixel viewport, z its depth in
// front of the camera. False, with (0, 0, 0), for a point on the camera plane (clip w of 0).
bool WorldToScreenPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                        const Rectf& pixelViewport, Vector3f& outPoint);

// The inverse: the world point at pixel (x, y) and depth z in front of the camera. False, with
// (0, 0, 0), when the unprojected point lies on the camera plane.
bool ScreenToWorldPoint(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                        const Rectf& pixelViewport, Vector3f& outPoint);
