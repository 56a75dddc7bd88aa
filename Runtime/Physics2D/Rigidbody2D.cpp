/*
 * Connects a body component's stored settings with an engine body that may or may not exist.
 * EnsureBody builds the engine body from the fields and ReleaseBody takes it apart; in between,
 * the property setters keep both sides in step, and AwakeFromLoad replays them after loading.
 * Transform changes arrive as messages and become teleports or moves. MovePosition and
 * MoveRotation borrow the body's velocity and damping, and the matching Finish methods give them
 * back, so several getters and setters check the two pending flags.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Objects/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr int kRigidbody2DVersion = 4;
// The type tree's meta flags of the two enum-like fields.
constexpr uint32_t kBodyTypeMetaFlags = 0x800000;
constexpr uint32_t kConstraintsMetaFlags = 0x400000;

// NaN goes to the low end, so no setter or load hands the engine a NaN.
float Clamp(float value, float low, float high)
{
    // NaN fails every comparison, so the negated form catches it. Written as value < low, the test
    // would let NaN through to the last return.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

b2BodyType EngineType(int32_t bodyType)
{
    switch (bodyType)
    {
    case Rigidbody2D::kKinematic:
        return b2_kinematicBody;
    case Rigidbody2D::kStatic:
        return b2_staticBody;
    // Any unknown value becomes dynamic, which matters because SetBodyType does not check its
    // argument.
    default:
        return b2_dynamicBody;
    }
}

void OnTransformChangedCallback(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void OnLayersChangedCallback(Object* receiver, int, MessageData&)
{
    static_cast<Rigidbody2D*>(receiver)->OnLayersChanged();
}

void OnAnimatorMoveCallback(Object* receiver, int, MessageData& data)
{
    // A message without motion data is ignored.
    if (RootMotionData* motion = data.GetData<RootMotionData*>())
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMove(*motion);
}

// A body counts when its object is active and it is not the excluded one. The exclusion lets a
// search pass over a body that still sits on an active object.
bool UsableFor(const Rigidbody2D* body, const Rigidbody2D* excluded)
{
    if (body == nullptr || body == excluded)
        return false;
    const GameObject* owner = body->GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}
} // namespace

TypeRecord Rigidbody2D::s_TypeRecord{};

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    // Both nodes point back to this object, so code that reaches a node can get to its body.
    depthNode.owner = this;
    interpolationNode.owner = this;
}

// Routes transform, layer and animator messages for this type to the small callbacks above, which
// cast the receiver and unpack the data.
void Rigidbody2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTransformChangedCallback,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnLayersChanged, &OnLayersChangedCallback,
                                    kOnLayersChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnAnimatorMoveBuiltin, &OnAnimatorMoveCallback,
                                    kOnAnimatorMoveBuiltin.parameterType);
}

// Restores the serialized settings alone. An existing engine body, the mass overrides and the
// pending moves are not touched.
void Rigidbody2D::Reset()
{
    Component::Reset();
    m_BodyType = kDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

// Brings loaded fields into range. Enum-like values outside their range go back to the default,
// while numeric ones are clamped to the nearest limit.
void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_BodyType < kDynamic || m_BodyType > kStatic)
        m_BodyType = kDynamic;
    m_Mass = Clamp(m_Mass, kRigidbody2DMinMass, kRigidbody2DMaxValue);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, kRigidbody2DMaxValue);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kRigidbody2DMaxValue);
    m_GravityScale = Clamp(m_GravityScale, -kRigidbody2DMaxValue, kRigidbody2DMaxValue);
    if (m_Interpolate < kInterpolateNone || m_Interpolate > kExtrapolate)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode < kNeverSleep || m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

template <typename TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kRigidbody2DVersion);
    transfer.Transfer(m_BodyType, "m_BodyType", kBodyTypeMetaFlags);
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    // Three single-byte flags precede the mass; aligning after the last one puts the float on a
    // boundary.
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass", kMetaFlagAlignBytes);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsMetaFlags);
    // Old layouts are handled by the one transfer type that matches fields by name and version;
    // for the others this block is not compiled at all.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Older layouts: a fixed-angle switch, then a kinematic switch in place of the body type.
        // An absent field leaves the value as it was.
        if (transfer.IsFileVersionAtMost(1))
        {
            bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        }
        if (transfer.IsFileVersionAtMost(3))
        {
            // Seeded from the value read above. A true switch makes the body kinematic; a false
            // one turns kinematic into dynamic but leaves a static body static.
            bool isKinematic = m_BodyType == kKinematic;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            if (isKinematic)
                m_BodyType = kKinematic;
            else if (m_BodyType == kKinematic)
                m_BodyType = kDynamic;
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Rigidbody2D, "Rigidbody2D")

Transform* Rigidbody2D::GetTransformPtr() const
{
    GameObject* object = GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord))
                             : nullptr;
}

// ---- The body

void Rigidbody2D::EnsureBody()
{
    // An existing body is kept, so a repeated call changes nothing. Without a world the component
    // simply stays without a body.
    if (m_Body != nullptr)
        return;
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    const bool isStatic = m_BodyType == kStatic;
    b2BodyDef def;
    def.type = EngineType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    // For a static body the sleeping mode is overruled: even with kNeverSleep it may sleep and
    // starts asleep.
    def.allowSleep = isStatic || m_SleepingMode != kNeverSleep;
    def.awake = !isStatic && m_SleepingMode != kStartAsleep;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.active = m_Simulated;
    // Code that meets the engine body finds its component through this pointer. The point
    // effector, for instance, reads null here as a body without a Rigidbody2D.
    def.userData = this;
    def.gravityScale = m_GravityScale;
    def.owner = this;
    GameObject* owner = GetGameObjectPtr();
    Transform* transform = GetTransformPtr();
    // Without an active object and a Transform the definition keeps its default pose, and
    // transformPose stays as it was.
    if (owner != nullptr && owner->IsActive() && transform != nullptr)
    {
        // The full 3D pose is remembered, although the engine receives just x, y and the angle
        // about z.
        transform->GetPositionAndRotation(transformPose.position, transformPose.rotation);
        def.position = b2Vec2(transformPose.position.x, transformPose.position.y);
        def.angle = QuaternionToZAngle(transformPose.rotation);
    }
    m_Body = world->CreateBody(def);
    if (m_Body == nullptr)
        return;
    // The definition carries no mass, so it is worked out once the body exists.
    m_Body->ResetMassData();
    // Copies transformPose, so it must follow the block that fills it.
    ResetPoses(true);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->UpdateRigidbodyDepth(*this);
}

// Takes the body apart from the outside in: colliders, contacts, freeze joints, component joints,
// then the body itself. Each step still needs m_Body, so it is cleared only after the engine has
// destroyed it. A kind of 1 or 2 is passed on to the joints as a flag.
void Rigidbody2D::ReleaseBody(int kind)
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetFixtureList() != nullptr)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        // Collected first, because rebuilding or destroying shapes changes the fixture list that a
        // direct walk would be following.
        GetAttachedColliders(colliders);
        const GameObject* owner = GetGameObjectPtr();
        const bool active = owner != nullptr && owner->IsActive();
        for (Collider2D* collider : colliders)
        {
            // Passing this body as the one to ignore lets the shapes attach elsewhere, for example
            // to a body on a parent. On an inactive object the shapes are just removed.
            if (active)
                collider->RecreateShapes(false, this);
            else
                collider->DestroyShapes(false);
        }
    }
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager != nullptr)
        manager->RemoveRigidbodyContacts(*this);
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    b2World* world = m_Body->GetWorld();
    // The engine destroys the joints still attached when a body goes, which would leave these two
    // pointers dangling, so they are destroyed and cleared beforehand.
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
    {
        if (*joint != nullptr)
            world->DestroyJoint(*joint);
        *joint = nullptr;
    }
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    // Gathered before any is destroyed, since DestroyJoint unlinks the edge the loop would step
    // from. Engine joints without a component have no user data and are skipped.
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* joint = static_cast<Joint2D*>(edge->joint->GetUserData()))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(kind == 1 || kind == 2);
    world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (manager != nullptr)
        manager->RemoveRigidbody(*this);
}

// Lists each collider on the body once and returns the count; without a body the list is emptied
// and the result is 0. The order follows memory addresses, so callers must not read meaning into
// it.
int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    out.clear();
    if (m_Body == nullptr)
        return 0;
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
            out.push_back(collider);
    // A collider can own several fixtures, one per polygon piece for example. Three pieces plus
    // one box are 4 fixtures but 2 colliders. std::unique drops neighbours only, hence the sort.
    std::sort(out.begin(), out.end());
    out.resize_uninitialized(static_cast<size_t>(std::unique(out.begin(), out.end()) - out.begin()));
    return static_cast<int>(out.size());
}

void Rigidbody2D::WakeBody()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

void Rigidbody2D::RefilterAndWake()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // With no colliders there is nothing to refilter, and the body is not woken either.
    if (GetAttachedColliders(colliders) == 0)
        return;
    for (Collider2D* collider : colliders)
    {
        // Disabled colliders, those used by an effector and those without shapes are left out.
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetShapeCount() == 0)
            continue;
        collider->RefilterShapes();
        // A static body does not respond to contacts itself, so the bodies touching it are woken
        // to react to the change.
        if (m_BodyType == kStatic)
            collider->WakeTouchingBodies();
    }
    WakeBody();
}

// Brings the engine body in line with m_Constraints. The old freeze joints are always removed
// first, so a repeated call cannot stack them. Because new ones are anchored at the current centre
// of mass, this has to run again after a teleport. With onlyRemoveFreezeJoints set, just the
// rotation lock is refreshed and no joint is made.
void Rigidbody2D::ApplyConstraints(bool onlyRemoveFreezeJoints)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    b2World* world = m_Body->GetWorld();
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
    {
        if (*joint != nullptr)
            world->DestroyJoint(*joint);
        *joint = nullptr;
    }
    if (onlyRemoveFreezeJoints || m_BodyType == kStatic)
        return;
    b2Body* ground = GetPhysics2DGroundBody();
    if (ground == nullptr)
        return;
    // A frozen coordinate is a wheel joint from the ground body at the world centre of mass whose
    // line runs along the other axis: no spring, no motor, so the body still turns.
    auto freeze = [&](const b2Vec2& axis) {
        b2WheelJointDef def;
        def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), axis);
        // Joined bodies normally stop colliding with each other; this keeps contacts with the
        // ground body alive.
        def.collideConnected = true;
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        def.enableMotor = false;
        return world->CreateJoint(def);
    };
    // Freezing x leaves the y axis as the free line, and the other way round. With both bits set,
    // the two joints together pin the centre, yet the body can still turn unless kFreezeRotation
    // is set as well.
    if ((m_Constraints & kFreezePositionX) != 0)
        m_FreezeXJoint = freeze(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY) != 0)
        m_FreezeYJoint = freeze(b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::RecreateAttachedJoints()
{
    if (m_Body == nullptr)
        return;
    // Collected before the rebuild because ReCreate changes the body's joint list. The freeze
    // joints carry no user data and are passed over; ApplyConstraints looks after those.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* joint = static_cast<Joint2D*>(edge->joint->GetUserData()))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->ReCreate(false);
}

// ---- Motion state

void Rigidbody2D::FinishMovePosition()
{
    // Ends what MovePosition began by handing back the saved velocity and the stored drag. Without
    // a pending move it does nothing, so callers need not check.
    if (!movePositionPending)
        return;
    // Cleared before the body is tested, so the flag cannot outlive a body that has gone.
    movePositionPending = false;
    if (m_Body == nullptr)
        return;
    // The body may have become static since the move began, and then has no velocity to restore.
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetLinearVelocity(b2Vec2(savedVelocity.x, savedVelocity.y));
    // Read from the field, because SetDrag only stores its value while a move is pending.
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::FinishMoveRotation()
{
    // The angular twin of FinishMovePosition. Saved spin is dropped if rotation has been locked in
    // the meantime, but the damping is restored either way.
    if (!moveRotationPending)
        return;
    moveRotationPending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(savedAngularVelocity);
    m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::ResetPoses(bool copy)
{
    // Interpolation is switched off until it has valid poses again. With copy set, the previous
    // and current poses also become equal, so no blend can show movement that did not happen.
    interpolationValid = false;
    if (!copy)
        return;
    previousPose = transformPose;
    currentPose = transformPose;
}

void Rigidbody2D::ResetNonFinitePose()
{
    if (m_Body == nullptr)
        return;
    // Puts the body back at the origin, at rest, when its pose can no longer be used. The joints
    // are rebuilt last, against the new pose.
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    RecreateAttachedJoints();
}

// ---- Properties

Vector2f Rigidbody2D::GetPosition() const
{
    // The engine pose comes first; the Transform answers just while no body exists.
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    // Without a body the call is dropped; the Transform is not written instead.
    if (m_Body == nullptr)
        return;
    const b2Vec2 p(Clamp(position.x, -kRigidbody2DMaxValue, kRigidbody2DMaxValue),
                   Clamp(position.y, -kRigidbody2DMaxValue, kRigidbody2DMaxValue));
    // A teleport that keeps the angle. A pending MovePosition is then ended, which restores the
    // earlier velocity, and interpolation is invalidated so that the jump is not smoothed out.
    m_Body->SetTransform(p, m_Body->GetAngle());
    WakeBody();
    FinishMovePosition();
    interpolationValid = false;
}

float Rigidbody2D::GetRotationDegrees() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kPhysics2DRadiansToDegrees;
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? QuaternionToZAngle(transform->GetRotation()) * kPhysics2DRadiansToDegrees : 0.0f;
}

void Rigidbody2D::SetRotationDegrees(float degrees)
{
    if (m_Body == nullptr)
        return;
    // The limit applies to degrees, before the conversion to radians.
    const float angle = Clamp(degrees, -kRigidbody2DMaxValue, kRigidbody2DMaxValue) * kPhysics2DDegreesToRadians;
    m_Body->SetTransform(m_Body->GetPosition(), angle);
    WakeBody();
    FinishMoveRotation();
    interpolationValid = false;
}

void Rigidbody2D::SetUseAutoMass(bool on)
{
    m_UseAutoMass = on;
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetMass(float mass)
{
    // With automatic mass the stored value stays unchanged. AwakeFromLoad branches on the same
    // flag, which keeps this warning from appearing on each load.
    if (m_UseAutoMass)
    {
        ReportLogMessage("Mass cannot be set on the rigid-body when it is using auto-mass.", 0, "", 0,
                         kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    m_Mass = Clamp(mass, kRigidbody2DMinMass, kRigidbody2DMaxValue);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    // The list is empty without a body, so the material is then merely stored.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->UpdateFixtureMaterial();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetLocalCenter().x, m_Body->GetLocalCenter().y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    // From here on GetCenterOfMassOverride reports this value. The flag is set before the mass is
    // recomputed so that the new centre can be picked up.
    m_CenterOfMassOverride = center;
    m_CenterOfMassOverrideSet = true;
    m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetWorldCenter().x, m_Body->GetWorldCenter().y);
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    // The value that was set is returned as given, rather than what the engine made of it.
    return m_InertiaOverrideSet ? m_InertiaOverride : m_Body->GetInertia();
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_InertiaOverride = Clamp(inertia, kRigidbody2DMinMass, kRigidbody2DMaxValue);
    m_InertiaOverrideSet = true;
    m_Body->ResetMassData();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = Clamp(drag, 0.0f, kRigidbody2DMaxValue);
    // While MovePosition is pending the engine damping is held at 0; the new drag is stored and
    // FinishMovePosition applies it.
    if (m_Body != nullptr && !movePositionPending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = Clamp(drag, 0.0f, kRigidbody2DMaxValue);
    if (m_Body != nullptr && !moveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = Clamp(scale, -kRigidbody2DMaxValue, kRigidbody2DMaxValue);
    // Compares with the engine's value, not with the former field. AwakeFromLoad passes the field
    // itself, so a comparison with the field would skip the update every time.
    if (m_Body == nullptr || std::fabs(m_GravityScale - m_Body->GetGravityScale()) <= 0.000001f)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // A sleeping body has to notice gravity that now pulls on it. At scale 0 nothing new acts, so
    // it may go on sleeping.
    if (m_GravityScale != 0.0f)
        WakeBody();
}

// Does its full work even when the type is unchanged, which AwakeFromLoad uses to push a loaded
// type into the engine. The field is set first because the later steps read it.
void Rigidbody2D::SetBodyType(int32_t type)
{
    m_BodyType = type;
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
    m_Body->SetType(EngineType(type));
    if (m_BodyType == kStatic)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    // These steps follow the type change on purpose: the Finish calls restore velocity only if the
    // engine body is not static by now, and ApplyConstraints makes no freeze joints for a static
    // type.
    ResetPoses(true);
    FinishMovePosition();
    FinishMoveRotation();
    ApplyConstraints(false);
    RefilterAndWake();
}

void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    // Switches the engine body alone. m_BodyType stays dynamic, so the second call passes the same
    // test and can switch back.
    if (m_Body != nullptr && m_BodyType == kDynamic)
        m_Body->SetType(dragged ? b2_kinematicBody : b2_dynamicBody);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool on)
{
    // Stored before the shapes are rebuilt, so that the rebuild sees the new setting.
    m_UseFullKinematicContacts = on;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
    RefilterAndWake();
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    // An unchanged value is not worth destroying and remaking the freeze joints.
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        ApplyConstraints(false);
    // This is only a warning: the value is already stored, and takes effect if the body later
    // stops being static.
    if (constraints != 0 && m_BodyType == kStatic)
        ReportLogMessage("Cannot use 'constraints' on a static body.", 0, "", 0, kLogModeWarning, GetInstanceID(), 0,
                         0);
}

bool Rigidbody2D::IsSleeping() const
{
    // Without a body the answer is false, the same as for an awake one.
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::Sleep()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(false);
}

void Rigidbody2D::SetSimulated(bool on)
{
    m_Simulated = on;
    if (m_Body != nullptr)
        m_Body->SetActive(on);
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    m_Interpolate = mode;
    ResetPoses(true);
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    // Only kNeverSleep alters a live body here. The start modes are read when the body is created
    // and when its object is activated.
    m_Body->SetSleepingAllowed(mode != kNeverSleep);
}

void Rigidbody2D::SetCollisionDetection(int32_t mode)
{
    m_CollisionDetection = mode;
    // A bullet body gets continuous collision against other moving bodies too, at extra cost, so
    // that it does not pass through them at speed.
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    // During a pending move the engine's velocity is the artificial one that carries the body to
    // its target, so the saved one is reported.
    if (movePositionPending)
        return savedVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kStatic)
    {
        ReportLogMessage("Cannot use 'velocity' on a static body.", 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    if (m_Body == nullptr)
        return;
    // Writing to the engine now would spoil the move in progress. The saved velocity is replaced
    // instead and takes over when the move ends.
    if (movePositionPending)
        savedVelocity = velocity;
    else if (m_Body->GetType() != b2_staticBody)
        m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocityRadians() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    return moveRotationPending ? savedAngularVelocity : m_Body->GetAngularVelocity();
}

bool Rigidbody2D::GetInertiaOverride(float* inertia) const
{
    // The output is written only when the result is true.
    if (!m_InertiaOverrideSet)
        return false;
    *inertia = m_InertiaOverride;
    return true;
}

bool Rigidbody2D::GetCenterOfMassOverride(b2Vec2* center) const
{
    if (!m_CenterOfMassOverrideSet)
        return false;
    *center = b2Vec2(m_CenterOfMassOverride.x, m_CenterOfMassOverride.y);
    return true;
}

// ---- Loading and messages

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    const GameObject* owner = GetGameObjectPtr();
    // The body has to exist before the settings below are applied, as many setters only store
    // their value without one.
    if (owner != nullptr && owner->IsActive() && m_Body == nullptr)
        EnsureBody();
    const int bits = static_cast<int>(mode);
    if ((bits & (1 | 2 | 4)) == 0)
    {
        if (m_Body != nullptr)
            m_Body->SetActive(m_Simulated);
        // Runs before the drag setters because it ends pending moves; otherwise SetDrag and
        // SetAngularDrag would store their values without passing them to the engine.
        SetBodyType(m_BodyType);
        SetUseFullKinematicContacts(m_UseFullKinematicContacts);
        if (m_UseAutoMass)
        {
            if (m_Body != nullptr)
                m_Body->ResetMassData();
        }
        else
            SetMass(m_Mass);
        SetDrag(m_LinearDrag);
        SetAngularDrag(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        SetInterpolation(m_Interpolate);
        if (m_Body != nullptr)
        {
            m_Body->SetBullet(m_CollisionDetection == 1);
            m_Body->SetSleepingAllowed(m_SleepingMode != kNeverSleep);
            // A body that may never sleep has to be awake at once. For the other modes the start
            // state is applied on activation alone, so an ordinary reload does not wake or stop a
            // body.
            if (m_SleepingMode == kNeverSleep)
                WakeBody();
            else if ((bits & kActivateAwakeFromLoad) != 0)
            {
                if (m_SleepingMode == kStartAsleep)
                    m_Body->SetAwake(false);
                else
                    WakeBody();
            }
        }
    }
    // Colliders on this object and its children may now belong to this body, so their shapes are
    // rebuilt and can find it.
    if ((bits & kDidLoadFromCode) != 0 && owner != nullptr)
    {
        dynamic_array<Component*> colliders(kMemTempAlloc);
        owner->GetComponentsInChildren(false, Collider2D::s_TypeRecord, colliders);
        for (Component* component : colliders)
        {
            Collider2D* collider = static_cast<Collider2D*>(component);
            if (collider->GetEnabled())
                collider->RecreateShapes(false, nullptr);
        }
    }
    if (bits == 0 || (bits & kDidLoadFromCode) != 0 || (bits & 16) != 0)
    {
        SetSharedMaterial(m_Material);
        RefilterAndWake();
    }
}

void Rigidbody2D::OnTransformChanged(int flags)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    // Without a manager, messages count as enabled.
    const bool messagesOn = manager == nullptr || manager->GetTransformMessagesEnabled();
    // During the manager's write-back only what the engine does not drive follows its Transform.
    if (!messagesOn && (writingTransform || m_BodyType == kStatic ||
                        (m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake())))
        return;
    if ((flags & kParentChanged) != 0 && manager != nullptr)
        manager->UpdateRigidbodyDepth(*this);
    // With this flag bit the change becomes a move over the next step, with velocity, instead of a
    // teleport. Static bodies are always teleported.
    const bool asMove = (flags & 32) != 0 && m_Body->GetType() != b2_staticBody;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const bool moved = (flags & kPositionChanged) != 0;
    const bool turned = (flags & kRotationChanged) != 0;
    // A change of parent or scale alone leaves the pose as it is. Scale still rebuilds the joints,
    // as their set-up may depend on it.
    if (!moved && !turned)
    {
        if ((flags & kScaleChanged) != 0 && !asMove)
            RecreateAttachedJoints();
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    bool positionChanged = moved;
    // While interpolating, a shift of at most 0.0001 per axis counts as no movement, so it does
    // not reset the poses. From x = 2, a change to 2.00005 is ignored and one to 2.001 is taken.
    // The comparison needs the old transformPose, so this stands before the assignment.
    if (moved && interpolationValid && m_Interpolate == kInterpolate &&
        std::fabs(position.x - transformPose.position.x) <= 0.0001f &&
        std::fabs(position.y - transformPose.position.y) <= 0.0001f)
        positionChanged = false;
    transformPose = Physics2DPose{position, rotation};
    // Whichever part did not change is taken from the engine, so turning an object does not also
    // shift its body.
    const b2Vec2 target = moved ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
    const float angle = turned ? QuaternionToZAngle(rotation) : m_Body->GetAngle();
    if (positionChanged || turned)
    {
        if (asMove)
        {
            // Returns early: the rebuilding and resetting below suits a jump, not a motion that
            // has yet to run.
            MoveTo(Vector2f(target.x, target.y), angle);
            return;
        }
        m_Body->SetTransform(target, angle);
        RefilterAndWake();
        // Freeze joints are anchored at the old centre and would drag the body back, so they are
        // made anew here.
        ApplyConstraints(false);
    }
    // A real teleport ends pending moves and restarts interpolation. The manager's own write-back,
    // when messages are off, must not do so.
    if (!asMove && messagesOn)
    {
        if (positionChanged)
            ResetPoses(true);
        if (moved)
            FinishMovePosition();
        if (turned)
            FinishMoveRotation();
    }
    if (!asMove)
        RecreateAttachedJoints();
}

void Rigidbody2D::MoveTo(const Vector2f& target, float angle)
{
    // A static body is turned away quietly here, ahead of the warnings the two calls below would
    // log.
    if (m_Body == nullptr || m_BodyType == kStatic)
        return;
    MovePosition(target);
    // The angle arrives in radians, while MoveRotation expects degrees.
    MoveRotation(angle * kPhysics2DRadiansToDegrees);
}

// ---- Motion calls

namespace
{
float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

b2Vec2 ToB2(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f FromB2(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}
} // namespace

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_BodyType == kStatic)
    {
        ReportLogMessage("Cannot use 'MovePosition' on a static body.", 0, "", 0, kLogModeWarning, GetInstanceID(), 0,
                         0);
        return;
    }
    if (m_Body == nullptr)
        return;
    const float inverse = 1.0f / FixedDeltaTime();
    // The velocity that covers the distance in one fixed step: from x = 1 to x = 3 with a step of
    // 0.02 s it is 2 * 50 = 100 units per second.
    const b2Vec2 velocity((target.x - m_Body->GetPosition().x) * inverse,
                          (target.y - m_Body->GetPosition().y) * inverse);
    // Saved on the first call only. A second call before the move ends would otherwise save the
    // artificial velocity and lose the real one.
    if (!movePositionPending)
        savedVelocity = FromB2(m_Body->GetLinearVelocity());
    // The engine wakes the body for a non-zero velocity and leaves a static one alone.
    m_Body->SetLinearVelocity(velocity);
    // Damping would slow the body and leave it short of the target.
    m_Body->SetLinearDamping(0.0f);
    movePositionPending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kStatic)
    {
        ReportLogMessage("Cannot use 'MoveRotation' on a static body.", 0, "", 0, kLogModeWarning, GetInstanceID(), 0,
                         0);
        return;
    }
    if (m_Body == nullptr)
        return;
    const float delta = degrees * kPhysics2DDegreesToRadians - m_Body->GetAngle();
    // The short way round: (-pi, pi].
    const float wrapped = std::atan2(std::sin(delta), std::cos(delta));
    if (!moveRotationPending)
        savedAngularVelocity = m_Body->GetAngularVelocity();
    // With locked rotation no spin is set, but the move still counts as pending, so
    // FinishMoveRotation later restores the damping cleared below.
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(wrapped / FixedDeltaTime());
    m_Body->SetAngularDamping(0.0f);
    moveRotationPending = true;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_BodyType == kStatic)
    {
        ReportLogMessage("Cannot use 'angularVelocity' on a static body.", 0, "", 0, kLogModeWarning, GetInstanceID(),
                         0, 0);
        return;
    }
    if (m_Body == nullptr)
        return;
    const float radians = degreesPerSecond * kPhysics2DDegreesToRadians;
    // As in SetVelocity, a pending move receives the value through the saved copy, already in
    // radians.
    if (moveRotationPending)
        savedAngularVelocity = radians;
    else if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(radians);
}

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    // Mode 0 is a force that acts over the coming step; any other mode is an impulse that changes
    // the velocity immediately. Both act at the centre of mass, so neither causes spin.
    if (mode == 0)
        m_Body->ApplyForceToCenter(ToB2(force));
    else
        m_Body->ApplyLinearImpulse(ToB2(force), m_Body->GetWorldCenter());
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int32_t mode)
{
    if (m_Body == nullptr)
        return;
    // Only the rotation is applied, as a force has a direction but no place. AddForce then rejects
    // bodies that are not dynamic.
    AddForce(FromB2(b2Mul(m_Body->GetTransform().q, ToB2(force))), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    // A point away from the centre of mass also makes the body turn.
    if (mode == 0)
        m_Body->ApplyForce(ToB2(force), ToB2(position));
    else
        m_Body->ApplyLinearImpulse(ToB2(force), ToB2(position));
}

void Rigidbody2D::AddTorque(float torque, int32_t mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    if (mode == 0)
        m_Body->ApplyTorque(torque);
    else
        m_Body->ApplyAngularImpulse(torque);
}

Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    // Applies the inverse transform, world to local. For a body at (2, 0) turned 90 degrees, the
    // world point (2, 3) becomes (3, 0).
    return m_Body != nullptr ? FromB2(b2MulT(m_Body->GetTransform(), ToB2(worldPoint))) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    return m_Body != nullptr ? FromB2(b2Mul(m_Body->GetTransform(), ToB2(localPoint))) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    // Rotation alone, so the body's position has no influence: at 90 degrees the world vector (2,
    // 3) becomes (3, -2).
    return m_Body != nullptr ? FromB2(b2MulT(m_Body->GetTransform().q, ToB2(worldVector))) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    return m_Body != nullptr ? FromB2(b2Mul(m_Body->GetTransform().q, ToB2(localVector))) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    const float w = m_Body->GetAngularVelocity();
    const b2Vec2& c = m_Body->GetWorldCenter();
    // Linear velocity plus the part due to spin about the centre of mass. With v = (1, 0), w = 2
    // and a point 3 units to the right of the centre, the result is (1, 6). The engine's
    // velocities are used even during a pending move, unlike in GetVelocity.
    return Vector2f(v.x - w * (worldPoint.y - c.y), v.y + w * (worldPoint.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    return GetPointVelocity(GetRelativePoint(localPoint));
}

bool Rigidbody2D::IsTouching(const Collider2D* collider) const
{
    if (collider == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (own->IsTouching(collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // The first collider that matches settles the answer; a body without colliders touches
    // nothing.
    for (const Collider2D* own : colliders)
        if (own->IsTouchingLayers(layerMask))
            return true;
    return false;
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* own : colliders)
        if (own->OverlapPoint(point))
            return true;
    return false;
}

int Rigidbody2D::Cast(const Vector2f& direction, float distance, dynamic_array<RaycastHit2D>& hits) const
{
    // Cleared before the early return, so a caller never sees results from an earlier cast.
    hits.clear();
    const Physics2DManager* manager = GetPhysics2DManager();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (manager == nullptr || GetAttachedColliders(colliders) == 0)
        return 0;
    for (const Collider2D* collider : colliders)
    {
        const GameObject* owner = collider->GetGameObjectPtr();
        // Each collider is cast with the collision mask of its own layer. If settings or owner are
        // missing, all layers count.
        const uint32_t mask = settings != nullptr && owner != nullptr
                                  ? settings->GetLayerCollisionMask(static_cast<int32_t>(owner->GetLayer()))
                                  : 0xFFFFFFFFu;
        manager->CastColliderAll(*collider, direction, distance, mask, true, hits);
    }
    // The hits are gathered collider by collider, so one sort puts the nearest first across the
    // whole body.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    return static_cast<int>(hits.size());
}

namespace
{
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // Conjugate stands in for the inverse, which holds for unit quaternions only.
    const Quaternionf turned = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    return Vector3f(turned.x, turned.y, turned.z);
}
} // namespace

void Rigidbody2D::OnAnimatorMove(RootMotionData& motion)
{
    // didApply marks motion that has already been used, so the same step is not applied twice.
    if (m_Body == nullptr || m_BodyType == kStatic || motion.didApply)
        return;
    if (m_BodyType == kKinematic)
    {
        const b2Vec2& position = m_Body->GetPosition();
        // Position advances by the animation's delta, while rotation is set to the absolute
        // target.
        m_Body->SetTransform(b2Vec2(position.x + motion.deltaPosition.x, position.y + motion.deltaPosition.y),
                             QuaternionToZAngle(motion.targetRotation));
    }
    else
    {
        const Transform* transform = GetTransformPtr();
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
        const Quaternionf inverse = Conjugate(rotation);
        const Vector2f velocity = GetVelocity();
        // Both velocities are brought into the object's own frame, because the blend below treats
        // its y axis separately.
        const Vector3f localVelocity = Rotate(inverse, Vector3f(velocity.x, velocity.y, 0.0f));
        const TimeManager* time = GetTimeManager();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        Vector3f animated = Rotate(inverse, Vector3f(motion.deltaPosition.x * inverseDelta,
                                                     motion.deltaPosition.y * inverseDelta,
                                                     motion.deltaPosition.z * inverseDelta));
        const float weight = motion.gravityWeight;
        // Weight 1 keeps the body's own vertical speed, weight 0 takes the animation's. With 2
        // from the animation, -4 from the body and weight 0.25 the result is 1.5 - 1 = 0.5.
        animated.y = (1.0f - weight) * animated.y + weight * localVelocity.y;
        if (m_GravityScale > 0.0f)
        {
            const Physics2DSettings* settings = GetPhysics2DSettings();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
            // Cancels the share of gravity that the animation takes over. For mass 2, gravity
            // scale 1, weight 0 and gravity (0, -9.81) the force is (0, 19.62), which balances
            // gravity fully; at weight 1 it is zero.
            const float scale = m_GravityScale * m_Mass * -(1.0f - weight);
            // The engine wakes the body and adds the force to a dynamic body only.
            m_Body->ApplyForceToCenter(b2Vec2(gravity.x * scale, gravity.y * scale));
        }
        const Vector3f worldVelocity = Rotate(rotation, animated);
        m_Body->SetLinearVelocity(b2Vec2(worldVelocity.x, worldVelocity.y));
        MoveRotation(QuaternionToZAngle(motion.targetRotation) * kPhysics2DRadiansToDegrees);
    }
    WakeBody();
    motion.didApply = true;
}

// Finds the nearest usable body, first on the object itself, then on its ancestors. An excluded
// body or one on an inactive object does not end the search, which goes on upwards; null means
// there is none.
Rigidbody2D* FindRigidbody2DForCollider(GameObject* gameObject, const Rigidbody2D* excluded)
{
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody2D* own = static_cast<Rigidbody2D*>(gameObject->QueryComponentByType(Rigidbody2D::s_TypeRecord));
    if (UsableFor(own, excluded))
        return own;
    const Transform* transform =
        static_cast<const Transform*>(gameObject->QueryComponentByType(Transform::s_TypeRecord));
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* object = parent->GetGameObjectPtr();
        Rigidbody2D* body =
            object != nullptr ? static_cast<Rigidbody2D*>(object->QueryComponentByType(Rigidbody2D::s_TypeRecord))
                              : nullptr;
        if (UsableFor(body, excluded))
            return body;
    }
    return nullptr;
}
