#pragma once
// The base of the 2D joint components. A joint sits on a game object with a Rigidbody2D and owns
// at most one engine joint between that rigidbody's body and the connected rigidbody's body, or
// the world's ground body when none is connected. Every (re)creation destroys first, so values
// that auto-configure are measured again from the bodies' current poses. Each kind fills its
// engine definition in CreateJoint and hands it to FinishCreateJoint. Joints with a finite break
// force or torque sit in the manager's joint list, which breaks them after each step.
// Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <limits>

class b2Body;
class b2Joint;
class Joint2D;
class Rigidbody2D;
struct b2JointDef;

// A node of the manager's joint list that knows its joint.
struct Joint2DListNode : IntrusiveListNode
{
    Joint2D* owner = nullptr;
};

// A motor as the joints store it: speed in degrees (or units) per second and its force limit.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
    static const char* GetTypeString() { return "JointMotor2D"; }
};

// An angle range in degrees.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
};

inline constexpr float kJoint2DInfinity = std::numeric_limits<float>::infinity();
// Reaction queries below this step answer zero.
inline constexpr float kJoint2DMinTimeStep = 0.0001f;
// The AwakeFromLoad bit of a write by the animation system: the kinds push the animated values
// into the live engine joint instead of recreating it.
inline constexpr int kJoint2DAnimatedAwakeFromLoad = 16;
// The upper end of the joints' forces, torques, frequencies and motor values.
inline constexpr float kJoint2DMaxValue = 1000000.0f;

// The joints' setters and loaded-data checks hold a value to its range; NaN goes to the low end.
inline float Joint2DClamp(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// A motor held to its ranges: the speed to [-1000000, 1000000], the force to [0, 1000000].
inline JointMotor2D Joint2DClampMotor(const JointMotor2D& motor)
{
    JointMotor2D out;
    out.m_MotorSpeed = Joint2DClamp(motor.m_MotorSpeed, -kJoint2DMaxValue, kJoint2DMaxValue);
    out.m_MaximumMotorForce = Joint2DClamp(motor.m_MaximumMotorForce, 0.0f, kJoint2DMaxValue);
    return out;
}

// The animated-values path of the kinds with a motor and limits (hinge, slider): the setters push
// the animated values into the live joint, switching both on; then the animated switches win and
// reach the live joint too.
template <typename Kind>
void Joint2DPushAnimatedMotorAndLimits(Kind& kind)
{
    const bool useMotor = kind.GetUseMotor();
    const bool useLimits = kind.GetUseLimits();
    kind.SetMotor(kind.GetMotor());
    kind.SetLimits(kind.GetLimits());
    kind.SetUseMotor(useMotor);
    kind.SetUseLimits(useLimits);
}

class Joint2D : public Behaviour
{
public:
    Joint2D(MemoryLabel label, ObjectCreationMode mode);
    ~Joint2D() override;
    // Leaves the manager's list of breakable joints on the main thread: a destroyed joint's memory
    // is freed on the deletion thread while the main thread walks that list.
    void CleanupOnMainThread() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // Fills the kind's definition and calls FinishCreateJoint; creates nothing when the kind's
    // preconditions fail.
    virtual void CreateJoint() = 0;
    // Destroys the engine joint; kinds that keep a reference angle drop it when told to forget.
    virtual void DestroyJoint(bool forgetReferenceAngle);
    virtual bool OwnBodyIsBodyB() const { return false; }
    virtual bool HasConnectedBody() const { return true; }

    void FinishCreateJoint(b2JointDef& def);
    void ReCreate(bool forgetReferenceAngle);
    // The own rigidbody's body (made when missing), or null without a Rigidbody2D.
    b2Body* GetOwnEngineBody() const;
    // The connected rigidbody's body (made when missing), or the ground body.
    b2Body* GetConnectedEngineBody() const;
    // The connected Rigidbody2D when it names a live one, else null.
    Rigidbody2D* GetConnectedRigidbody() const;
    b2Joint* GetEngineJoint() const { return m_Joint; }
    bool IsActiveAndEnabled() const;

    // The reaction on body B for a step; zero without engine joint or for a step below 0.0001.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

    PPtr<Rigidbody2D> GetConnectedBody() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(InstanceID id);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool flag);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    // A finite break value keeps the joint in the manager's list.
    bool IsBreakable() const { return m_BreakForce != kJoint2DInfinity || m_BreakTorque != kJoint2DInfinity; }

    Joint2DListNode m_JointListNode;

protected:
    // The shared preconditions of the kinds: an active own game object, and a connected body
    // that, when it resolves, has an active game object.
    bool CanCreateJoint() const;
    void UpdateJointList();

    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    float m_BreakForce = kJoint2DInfinity;
    float m_BreakTorque = kJoint2DInfinity;

    bool m_AutoConfigured = false;
    InstanceID m_PreviousConnectedRigidBody = 0;
    b2Joint* m_Joint = nullptr;
};

// The rest angle a hinge or a fixed joint keeps across recreations: measured at a creation
// without a saved one, saved when the engine joint is destroyed, dropped when told to forget
// (the connected body changed, or the joint is about to be destroyed).
struct Joint2DReferenceAngle
{
    // The saved angle, else the connected (or ground) body's angle minus the own body's.
    float ForCreation(const Joint2D& joint) const;
    // Before the engine joint goes: a live joint's rest angle is saved unless told to forget.
    void BeforeDestroy(bool forget, bool hasJoint, float liveAngle);

    bool m_HasSavedReferenceAngle = false;
    float m_SavedReferenceAngle = 0.0f;
};

// The base of the kinds that pin an anchor on each body.
class AnchoredJoint2D : public Joint2D
{
public:
    AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool flag);

    // The anchors scaled into each body's frame; auto-configures the connected anchor when on.
    void CalculateLocalAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB);
    // The kinds' last step of creation: the local anchors into the definition, then
    // FinishCreateJoint.
    template <typename Definition>
    void FinishCreateAnchoredJoint(Definition& def)
    {
        SetLocalAnchors(def);
        FinishCreateJoint(def);
    }
    // The local anchors of CalculateLocalAnchors into a definition.
    template <typename Definition>
    void SetLocalAnchors(Definition& def)
    {
        Vector2f anchorA, anchorB;
        CalculateLocalAnchors(anchorA, anchorB);
        def.localAnchorA.Set(anchorA.x, anchorA.y);
        def.localAnchorB.Set(anchorB.x, anchorB.y);
    }
    float GetWorldAnchorDistance(const Vector2f& localAnchorA, const Vector2f& localAnchorB) const;

protected:
    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor{0.0f, 0.0f};
    Vector2f m_ConnectedAnchor{0.0f, 0.0f};
};
