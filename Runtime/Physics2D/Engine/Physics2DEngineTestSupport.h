#pragma once
// Helpers of the 2D engine's tests: readable vectors in failure messages, and a guard that
// restores the polygon radius tunable a test changes.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

#include <ostream>

inline void PrintTo(const b2Vec2& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ")";
}

class ScopedPolygonRadius
{
public:
    explicit ScopedPolygonRadius(float radius) : m_Saved(b2_polygonRadius) { b2_polygonRadius = radius; }
    ~ScopedPolygonRadius() { b2_polygonRadius = m_Saved; }
    ScopedPolygonRadius(const ScopedPolygonRadius&) = delete;
    ScopedPolygonRadius& operator=(const ScopedPolygonRadius&) = delete;

private:
    float m_Saved;
};

inline b2AABB MakeAABB(float x0, float y0, float x1, float y1)
{
    b2AABB box;
    box.lowerBound.Set(x0, y0);
    box.upperBound.Set(x1, y1);
    return box;
}

inline b2Transform MakeTransform(float x, float y, float angle = 0.0f)
{
    return b2Transform(b2Vec2(x, y), b2Rot(angle));
}
