#pragma once
// The six cube faces in face order (+X, -X, +Y, -Y, +Z, -Z): the axis the image columns run along
// (U), the one the rows run along (V) and F, the columns of the face's view matrix; the face looks
// along -F. Shared by everything that renders into or reads cube faces.
#include "Runtime/Core/Math/Vector3.h"

struct CubeFaceAxis
{
    Vector3f u;
    Vector3f v;
    Vector3f f;
};

inline constexpr CubeFaceAxis kCubeFaceAxes[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
