#pragma once
// Edge: an open polyline of points made one chain shape, so the collider has at most one fixture
// whose children are the segments. Points are kept as given (non-finite ones as (0, 0)); welding
// of points closer than the welding distance only affects the built chain. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cstddef>

class EdgeCollider2D : public Collider2D
{
public:
    EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShapes(const Rigidbody2D* ignored) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    // False, changing nothing, for fewer than 2 points; otherwise stores them and rebuilds.
    bool SetPoints(const Vector2f* points, size_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    int GetEdgeCount() const { return GetPointCount() - 1; }

private:
    void SetDefaultPoints();

    dynamic_array<Vector2f> m_Points{kMemDynamicArray};
};
