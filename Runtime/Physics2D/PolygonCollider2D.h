#pragma once
// Polygon: closed paths of points, possibly concave, overlapping or inside one another, cut into
// convex pieces of at most 8 vertices under the odd winding rule (a path inside another is a
// hole), one fixture per piece. Pieces too small for the engine are dropped (error state 2); no
// usable outline at all is error state 1. Every change of the paths flattens non-finite points
// to (0, 0) and rebuilds. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cstddef>
#include <vector>

class b2PolygonShape;

class PolygonCollider2D : public Collider2D
{
public:
    PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    void CreateShapes(const Rigidbody2D* ignored) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    const Polygon2D& GetPolygon() const { return m_Points; }
    // The paths become one path of these points.
    void SetPoints(const Vector2f* points, size_t count);
    void SetPathCount(size_t count);
    // Index 0 on a collider without paths makes the first; any other index outside the list
    // logs and changes nothing (the shapes are rebuilt either way).
    void SetPath(size_t index, const Vector2f* points, size_t count);
    // Fewer than 3 sides or a scale axis not above 0: logged, nothing changes.
    bool CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset);

    // The convex pieces of the paths mapped through the matrix, appended to pieces; answers
    // whether a degenerate piece was dropped.
    bool Decompose(const Matrix4x4f& shapeMatrix, std::vector<b2PolygonShape>& pieces) const;

private:
    void PathsChanged();

    Polygon2D m_Points;
};
