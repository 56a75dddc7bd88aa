#pragma once
// The box, sphere and capsule colliders: each turns its stored, unscaled sizes and the transform's
// lossy scale into a kit geometry (never below the minimum sizes, never non-finite), rewrites it
// in place when the scale or a size changes, and places the shape frame at its centre (the capsule
// also along its axis: 0 X, 1 Y, 2 Z; the kit capsule lies along its local X). Main thread only.
#include "Runtime/Physics/Collider.h"

struct Matrix4x4f;

// Half extents below this become it: the kit refuses a box without volume.
inline constexpr float kMinimumBoxHalfExtent = 1.1920929e-7f;
// Sphere and capsule sizes below this become it.
inline constexpr float kMinimumRoundSize = 0.00001f;

class BoxCollider : public Collider
{
public:
    BoxCollider(MemoryLabel label, ObjectCreationMode mode);
    ~BoxCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void PostReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    ColliderFrame GetShapeFrame(const Transform& transform) const override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // |lossy scale x factor x size / 2| per axis, at least kMinimumBoxHalfExtent; with a shape, a
    // negative product queues the negative-scale warning (once per offending change).
    Vector3f GetScaledHalfExtents(const Vector3f& scaleFactor);
    Vector3f GetWorldCenter() const;
    const PhysicsColliderReport& GetNegativeScaleReport() const { return m_NegativeScaleReport; }
    const PhysicsColliderReport& GetStaticBatchReport() const { return m_StaticBatchReport; }

private:
    void UnlinkReports();

    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    PhysicsColliderReport m_NegativeScaleReport;
    PhysicsColliderReport m_StaticBatchReport;
};

class SphereCollider : public Collider
{
public:
    SphereCollider(MemoryLabel label, ObjectCreationMode mode);
    ~SphereCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void PostReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    ColliderFrame GetShapeFrame(const Transform& transform) const override;
    AABB GetWorldBounds() const override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledRadius(const Vector3f& scaleFactor) const;
    Vector3f GetWorldCenter() const;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};

class CapsuleCollider : public Collider
{
public:
    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode);
    ~CapsuleCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void PostReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    ColliderFrame GetShapeFrame(const Transform& transform) const override;
    AABB GetWorldBounds() const override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int32_t GetDirection() const { return m_Direction; }
    // Values outside 0..2 become 1 (the default axis, Y).
    void SetDirection(int32_t direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The scaled radius and the cylinder part's height, each at least kMinimumRoundSize.
    void GetScaledSize(const Vector3f& scaleFactor, float& radius, float& cylinderHeight) const;
    Vector3f GetWorldCenter() const;
    Quaternionf GetAxisRotation() const;

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};
