#pragma once
// Tessellation of closed 2D contours into triangles or convex polygons, over the system's GLU
// tessellator (CPU only: it needs no display and no GL context). Contours are added one by one
// and tessellated together under a winding rule, so a contour inside another one is a hole under
// the odd rule. GLU gives triangles only: for polygons of more than three vertices, neighbouring
// triangles are merged across their shared inner edges, longest edges first, for as long as the
// merged piece stays convex (counter-clockwise) and within the vertex limit.
//
// Output: vertices (the added points, then the points made where contours cross) and elements of
// exactly polygonSize indices each, a shorter element ended by kUndefinedIndex. Coincident points
// share one index. A contour holding a non-finite coordinate is left out. One tessellation at a
// time per object; any thread, no shared state.
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Tessellator
{
public:
    enum WindingRule
    {
        kWindingOdd,
        kWindingNonZero,
    };
    static constexpr int kUndefinedIndex = -1;

    // Count points of two floats each, strideBytes apart.
    void AddContour(const float* xy, size_t strideBytes, size_t count);
    void AddContour(const Vector2f* points, size_t count)
    {
        AddContour(points != nullptr ? &points->x : nullptr, sizeof(Vector2f), count);
    }
    // Elements of polygonSize indices: triangles for 3, merged convex pieces of at most
    // min(polygonSize, 8) vertices above. False when GLU reports an error (no elements then) or
    // polygonSize is below 3. Contours stay added: a second call tessellates them again.
    bool Tessellate(WindingRule rule, int polygonSize);

    const std::vector<Vector2f>& GetVertices() const { return m_Vertices; }
    size_t GetElementCount() const { return m_PolygonSize > 0 ? m_Elements.size() / size_t(m_PolygonSize) : 0; }
    // GetElementCount() × polygon size indices.
    const std::vector<int>& GetElements() const { return m_Elements; }

    // Internal to the GLU callbacks.
    struct Pass;

private:
    void MergeToConvexPolygons(const std::vector<int>& triangles, int polygonSize);

    std::vector<Vector2f> m_Input;
    std::vector<uint32_t> m_ContourEnds;
    std::vector<Vector2f> m_Vertices;
    std::vector<int> m_Elements;
    int m_PolygonSize = 0;
};
