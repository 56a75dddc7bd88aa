#pragma once
// The base of the 2D colliders: it turns its kind's geometry into fixtures on the body of its own
// Rigidbody2D, of the nearest ancestor's, or on the ground body, baking the Transform into the
// shapes through a shape matrix so the fixtures need no Transform until something changes. It
// owns the material and density rules, the rebuild rules of activation, transform and layer
// changes, the error state, bounds and the point test. The kinds only build their shapes.
// Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class b2Body;
class b2Fixture;
class b2Shape;
class Effector2D;
class PhysicsMaterial2D;
class Polygon2D;
class Rigidbody2D;
class Transform;
struct b2FixtureDef;
struct RaycastHit2D;

// 2·atan2(z, w) after negating q when w < 0: the angle about z in radians.
float QuaternionToZAngle(const Quaternionf& q);
// The rotation about z alone that q makes, as a quaternion.
Quaternionf ExtractZRotation(const Quaternionf& q);
// Whether the engine's polygon set would make a valid convex polygon of these points.
bool IsValidPolygonShape(const Vector2f* points, int count);

class Collider2D : public Behaviour
{
public:
    enum ErrorState : int32_t
    {
        kNoError = 0,
        kNoShapes = 1,
        kSomeShapesRemoved = 2,
    };

    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int kind) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // Each kind builds its shapes and hands them to CreateFixtures; ignored is a Rigidbody2D that
    // must not be chosen (the one going away), or null.
    virtual void CreateShapes(const Rigidbody2D* ignored) = 0;
    // Fits the collider to a list of point paths; the base does nothing.
    virtual void OnSetPolygon2D(const Polygon2D& polygon) { (void)polygon; }

    void DestroyShapes(bool recreating);
    void RecreateShapes(bool recreating, const Rigidbody2D* ignored);
    // The body the fixtures go onto and the matrix that maps the geometry into its frame.
    b2Body* GetBodyAndShapeMatrix(const Rigidbody2D* ignored, Matrix4x4f& shapeMatrix) const;
    // One fixture per shape of the list, or one from the definition's own shape without a list.
    void CreateFixtures(const Matrix4x4f& shapeMatrix, b2FixtureDef& def, b2Body* body, const b2Shape* const* shapes,
                        int shapeCount);
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    b2Body* GetShapeBody() const;
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;
    void UpdateFixtureMaterial();
    void UpdateFixtureDensity(const Rigidbody2D* rigidbody);
    void WakeTouchingBodies();
    void RefilterShapes();
    AABB GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;
    // Answered by the contact tracking; false until it exists.
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    // A ray from the collider's offset in world space, this collider left out and the colliders
    // holding the origin reported first; at most capacity hits, their count returned.
    int Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth,
                RaycastHit2D* hits, int capacity) const;
    // The collider's shapes cast along the direction against the layers its layer collides with.
    int Cast(const Vector2f& direction, float distance, bool ignoreOwnBody, RaycastHit2D* hits, int capacity) const;

    // Properties as scripts set them.
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool on);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool on) { m_UsedByEffector = on; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);
    float GetFriction() const;
    float GetBounciness() const;
    int GetShapeCount() const { return static_cast<int>(m_Fixtures.size()); }
    int32_t GetErrorState() const { return m_ErrorState; }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    Effector2D* GetEffector() const { return m_Effector; }

    void OnTransformChanged(int flags);
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);

protected:
    void SetErrorState(int32_t state) { m_ErrorState = state; }
    bool IsLive() const;
    // The geometry point mapped through a shape matrix (z = 0).
    static Vector2f MapPoint(const Matrix4x4f& m, float x, float y)
    {
        return Vector2f(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
    }

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset{0.0f, 0.0f};
    float m_Density = 1.0f;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;

private:
    void RefreshEffector();
    void SetEffector(Effector2D* effector);
    void DestroyFixturesNewestFirst(b2Body& body);

    int32_t m_ErrorState = kNoError;
    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale{0.0f, 0.0f, 0.0f};
    Effector2D* m_Effector = nullptr;
};

// The box's fitting to what the game object draws, which the capsule shares: size and offset from
// the renderer's bounds in the game object's local space (each side at least the least size);
// false, and both untouched, without a renderer or with one that draws nothing.
bool FitBoxToRenderer(const GameObject* gameObject, Vector2f& size, Vector2f& offset);

// Box: one four-corner polygon from a size and the offset.
class BoxCollider2D : public Collider2D
{
public:
    BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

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

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    Vector2f m_Size{1.0f, 1.0f};
};

// Circle: one circle whose radius follows the Transform's larger lossy scale.
class CircleCollider2D : public Collider2D
{
public:
    CircleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateShapes(const Rigidbody2D* ignored) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};
