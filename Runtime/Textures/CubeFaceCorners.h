#pragma once
// The six cube faces in face order (+X, -X, +Y, -Y, +Z, -Z). kCubeFaceCorners holds, per face,
// the directions through the face's corners at the quad corners (0, 0), (1, 0), (1, 1), (0, 1):
// drawing a quad with them as texture coordinates fills that face. kCubeFaceAxes follows from
// them: the axis the image columns run along (U), the one the rows run along (V) and F, the
// columns of the face's view matrix; the face looks along -F. Shared by everything that renders
// into or reads cube faces.
#include "Runtime/Core/Math/Vector3.h"

inline constexpr Vector3f kCubeFaceCorners[6][4] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     // +X
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, // -X
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     // +Y
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, // -Y
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     // +Z
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, // -Z
};

struct CubeFaceAxis
{
    Vector3f u;
    Vector3f v;
    Vector3f f;
};

namespace CubeFaceCornersDetail
{
constexpr CubeFaceAxis AxisOf(const Vector3f (&corners)[4])
{
    return {(corners[1] - corners[0]) * 0.5f, (corners[3] - corners[0]) * 0.5f,
            (corners[0] + corners[2]) * -0.5f};
}
} // namespace CubeFaceCornersDetail

inline constexpr CubeFaceAxis kCubeFaceAxes[6] = {
    CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[0]), CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[1]),
    CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[2]), CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[3]),
    CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[4]), CubeFaceCornersDetail::AxisOf(kCubeFaceCorners[5]),
};
