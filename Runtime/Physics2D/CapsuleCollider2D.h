#pragma once
// Capsule: a rectangle of a size whose short ends are rounded, standing (direction 0) or lying
// (any other direction) in the GameObject's local space; one capsule shape whose radius and length
// follow the mapped side midpoints, so scale and shear of the Transform shape it. A capsule not
// longer than it is wide is practically a disc. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cstdint>

class CapsuleCollider2D : public Collider2D
{
public:
    enum Direction : int32_t
    {
        kVertical = 0,
        kHorizontal = 1,
    };

    CapsuleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShapes(const Rigidbody2D* ignored) override;

    const Vector2f& GetSize() const { return m_Size; }
    // As the box's: no change within a squared distance of 1e-10, components at least 0.0001.
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    // Any value is stored; every value but 0 builds a horizontal capsule.
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size{0.5f, 1.0f};
    int32_t m_Direction = kVertical;
};
