#pragma once
// Line and trail geometry: a polyline extruded into a camera-facing or transform-facing ribbon,
// written as a triangle strip of 24-byte vertices straight into a mapped dynamic buffer. Runs on
// job worker threads: it only reads the parameters and points and writes only its output range.
// The particle renderers reuse PrepareLinePoints, CalculateLineNormal and WriteLineVertex.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstddef>

class LineParameters;

struct LineVertex
{
    Vector3f position; // output space
    ColorRGBA32 color; // R, G, B, A, or B, G, R, A when the device asks for that order
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24);

// Per-call scratch of the builder, all in one "TempAlloc" block.
struct LineBuildData
{
    Vector4f* positions = nullptr; // build space
    float* lengths = nullptr;      // entry i: the segment arriving at point i; entry 0 is 0
    Vector2f* normals = nullptr;
    Vector2f* joins = nullptr; // entry j belongs to point j + 1
    int cornerVertexCount = 0;
    int capVertexCount = 0;
    int pointCount = 0;
    float totalLength = 0.0f;
    void* block = nullptr;
};

bool AllocateLineBuildData(LineBuildData& data, int pointCount, int cornerVertices, int capVertices);
void FreeLineBuildData(LineBuildData& data);

// Build-space positions, segment lengths, normals and joins of the points (count >= 2).
void PrepareLinePoints(LineBuildData& data, const Matrix4x4f& buildMatrix, const Vector3f* points);
// The extrusion direction in the build space's x-y plane for a point and its segment direction.
// A segment along the view ray from the origin has none; it then uses the build space's first
// axis, (1, 0), which is the camera's own when the ribbon faces the camera.
Vector2f CalculateLineNormal(const Vector4f& position, const Vector4f& direction);
// The join of two negated normals: their miter point, blended back to 'a' for straight runs and
// full reversals.
Vector2f CalculateLineMiter(const Vector2f& a, const Vector2f& b);

// What the emitters of one point share.
struct LinePointContext
{
    LineVertex* cursor;
    const Matrix4x4f* outputMatrix;
    const LineBuildData* data;
    const LineParameters* parameters;
    ColorRGBA32 color;
    float u;
    float halfWidth;
    int index;
};

void WriteLineVertex(LineVertex*& cursor, const Matrix4x4f& outputMatrix, const Vector3f& position,
                     ColorRGBA32 color, float u, float v);
void EmitLinePoint(LinePointContext& point, bool colorsBGRA);
void EmitLineCorner(LinePointContext& point);
void EmitLineCap(LinePointContext& point, bool end);

// The vertices BuildLineGeometry writes for these counts: what a renderer reserves.
size_t GetLineVertexCount(int pointCount, int cornerVertices, int capVertices);

// Writes the strip of 'pointCount' (>= 2) points at 'cursor' and advances it past the last vertex.
// Vertex colours follow the device's byte order (GraphicsCaps::vertexColorsBGRA).
void BuildLineGeometry(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& buildMatrix,
                       const Matrix4x4f& outputMatrix, const Vector3f* points, int pointCount);

// The polynomial forms the builder uses: sine and cosine by an odd degree-9 polynomial on the
// angle reduced to [-pi/2, pi/2], arctangent by an odd degree-13 polynomial with the reciprocal
// for ratios above 1.
float LineSin(float angle);
float LineCos(float angle);
float LineAtan2(float y, float x);
Vector2f RotateVector2(const Vector2f& v, float angle);
