#pragma once
// The collider scripts drive by calls: a capsule that forces never move, moved by Move, SimpleMove
// and animator root motion through the kit's capsule controller (PxKitController.h), sliding along
// what it meets, climbing steps and slopes up to its limits and reporting its hits as
// "OnControllerColliderHit". Its kinematic actor's one shape is the collider's shape, so bodies
// collide with it like with any collider. The sizes are stored unscaled; the kit gets them
// through the transform's lossy scale. A move with no hit and no handler allocates nothing. Main
// thread only; the kit calls the hit queue and the filters inside the move.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Kit/PxKit.h"

class CharacterController;

// One hit of a move, queued for "OnControllerColliderHit".
struct ControllerHitRecord
{
    Collider* otherCollider = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f moveDirection{0.0f, 0.0f, 0.0f};
    float moveLength = 0.0f;
};

// The scene query filter of one controller's moves: its own shape, layers and collider pairs set
// to ignore each other, and colliders on the character itself or its children are not met.
class ControllerQueryFilter final : public PxQueryFilterCallback
{
public:
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override;
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

    const PxShape* ownShape = nullptr;
    const CharacterController* owner = nullptr;
};

// The scaled capsule the kit gets.
struct ScaledCapsule
{
    float radius = 0.0f;
    float cylinderHeight = 0.0f;
};

class CharacterController final : public Collider
{
public:
    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    ~CharacterController() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    bool SupportsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    AABB GetWorldBounds() const override;
    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    void TransformChanged(int flags) override;

    ScaledCapsule GetScaledCapsule() const;
    bool CreateController();
    bool ValidateSettings() const;
    void UpdateCapsuleSize();
    void ReleaseController();
    // The kit's collision flags (1 sides, 2 above, 4 below); 0 without a controller or for a
    // displacement that is not finite.
    int Move(const Vector3f& displacement);
    // Grounded after the move.
    bool SimpleMove(const Vector3f& speed);
    void OnAnimatorMove(RootMotionData& motion);

    bool IsGrounded() const { return (m_CollisionFlags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return m_CollisionFlags; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float limit);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    void SetEnableOverlapRecovery(bool enable);

    // Test seam: the value as a loaded file stores it, past the setter's clamps.
    void SetStoredStepOffsetForTests(float offset) { m_StepOffset = offset; }
    PxController* GetKitController() const { return m_Controller; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    Transform* GetOwnTransform() const { return GetTransform(); }

private:
    void PushCapsuleSize();
    void LogError(const char* message) const;

    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_SkinWidth = 0.08f;
    float m_MinMoveDistance = 0.001f;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};

    PxController* m_Controller = nullptr;
    ControllerQueryFilter m_QueryFilter;
    bool m_DetectCollisions = true;
    bool m_EnableOverlapRecovery = true;
    int m_CollisionFlags = 0;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    float m_VerticalSpeed = 0.0f;
    float m_HorizontalSpeedX = 0.0f;
    float m_HorizontalSpeedZ = 0.0f;
    double m_LastMoveTime = 0.0;
};

// The one controller manager on the physics scene: made when the physics manager's class starts,
// made again on a new scene, released at its cleanup (before the scene).
void CreateControllerManager();
void RecreateControllerManager();
void ReleaseControllerManager();
PxControllerManager* GetControllerManager();
