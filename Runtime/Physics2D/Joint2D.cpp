/*
 * Ties a joint component's life to an engine joint between its own body and a connected body, or
 * the ground when there is none. Loading, enabling and most setters follow one path: destroy the
 * old joint, then call the kind's CreateJoint if the component is active and enabled. The kind
 * fills in a definition, and FinishCreateJoint adds the bodies and stores the result in m_Joint,
 * which is null whenever no joint exists. Breakable joints are also entered in the manager's list.
 * The second half adds anchors in the bodies' local space, which can be derived from the current
 * pose, and the rest angle that outlives a recreation.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace
{
// AnchoredJoint2D::Transfer tells older data by a version of 3 or less, so this number and that
// check belong together.
constexpr int kJoint2DVersion = 4;

bool s_ClassInitialized = false;

Transform* TransformOf(const GameObject* object)
{
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord))
                             : nullptr;
}

Rigidbody2D* RigidbodyOf(const GameObject* object)
{
    return object != nullptr ? static_cast<Rigidbody2D*>(object->QueryComponentByType(Rigidbody2D::s_TypeRecord))
                             : nullptr;
}

bool IsFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Negative break values are stored as 0; +infinity stays.
float NonNegative(float value)
{
    return value < 0.0f ? 0.0f : value;
}

void WarnOnJoint(const core::string& message, const Joint2D& joint)
{
    ReportLogMessage(message, 0, "", 0, kLogModeWarning, joint.GetInstanceID(), 0, 0);
}
} // namespace

TypeRecord Joint2D::s_TypeRecord{};
TypeRecord AnchoredJoint2D::s_TypeRecord{};

Joint2D::Joint2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Lets code walking the joint list get from a node back to its joint.
    m_JointListNode.owner = this;
}

Joint2D::~Joint2D()
{
    // A node still linked after this would leave the list pointing into freed memory.
    m_JointListNode.Unlink();
}

void Joint2D::CleanupOnMainThread()
{
    m_JointListNode.Unlink();
    Behaviour::CleanupOnMainThread();
}

void Joint2D::InitializeClass()
{
    // The kinds inherit this hook; the rename reaches every kind from the base.
    if (s_ClassInitialized)
        return;
    s_ClassInitialized = true;
    // Data stored under m_CollideConnected is read into m_EnableCollision. The guard above keeps
    // this to one registration however many kinds run the hook.
    RegisterRenamedFieldForDescendants("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::CleanupClass()
{
    // Allows a later InitializeClass to register the rename again.
    s_ClassInitialized = false;
}

void Joint2D::Reset()
{
    Behaviour::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    // Cleared together with the reference, since AwakeFromLoad compares the two to detect a
    // changed connection.
    m_PreviousConnectedRigidBody = 0;
    m_EnableCollision = false;
    m_BreakForce = kJoint2DInfinity;
    m_BreakTorque = kJoint2DInfinity;
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_BreakForce = NonNegative(m_BreakForce);
    m_BreakTorque = NonNegative(m_BreakTorque);
}

template <typename TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kJoint2DVersion);
    // A kind without a connected body keeps both fields, hidden.
    const uint32_t hidden = HasConnectedBody() ? 0u : static_cast<uint32_t>(kMetaFlagHideInEditor);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", kMetaFlagAlignBytes | hidden);
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", hidden);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Joint2D, "Joint2D")

bool Joint2D::IsActiveAndEnabled() const
{
    // Stricter than CanCreateJoint, which does not look at the enabled flag. Callers here test
    // this first and CreateJoint then checks the connected side.
    const GameObject* object = GetGameObjectPtr();
    return object != nullptr && object->IsActive() && GetEnabled();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    const int bits = static_cast<int>(mode);
    if (bits == 0 || (bits & kDidLoadFromCode) != 0)
    {
        // Cleared here as well because DestroyJoint returns early, leaving the flag as it was,
        // when there is no joint.
        m_AutoConfigured = false;
        // The rest angle is forgotten only if the load changed the connected body, as it describes
        // the pose relative to the old one.
        DestroyJoint(m_ConnectedRigidBody.GetInstanceID() != m_PreviousConnectedRigidBody);
        if (IsActiveAndEnabled())
            CreateJoint();
    }
    // Updated after the comparison above; doing it earlier would hide every change of body.
    m_PreviousConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
    if (bits == 0)
    {
        // Contacts that already exist between the two bodies follow the collision flag.
        if (Rigidbody2D* own = RigidbodyOf(GetGameObjectPtr()))
            own->RefilterAndWake();
        if (Rigidbody2D* connected = GetConnectedRigidbody())
            connected->RefilterAndWake();
    }
}

void Joint2D::AddToManager()
{
    // Destroying first means that a second call cannot leave two engine joints behind one
    // component.
    DestroyJoint(false);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    // Keeps the rest angle, so disabling and enabling a joint does not redefine its zero.
    DestroyJoint(false);
}

void Joint2D::Deactivate(int operation)
{
    m_AutoConfigured = false;
    // Operations 1 and 2 drop the saved rest angle; any other value keeps it for the next
    // creation.
    DestroyJoint(operation == 1 || operation == 2);
    Behaviour::Deactivate(operation);
}

void Joint2D::DestroyJoint(bool forgetReferenceAngle)
{
    (void)forgetReferenceAngle;
    if (m_Joint == nullptr)
        return;
    // Lets the next creation derive the connected anchor from the current pose again.
    m_AutoConfigured = false;
    // Without a world there is nothing to hand the joint back to, so only the pointer is dropped.
    if (b2World* world = GetPhysics2DWorld())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
}

void Joint2D::ReCreate(bool forgetReferenceAngle)
{
    DestroyJoint(forgetReferenceAngle);
    if (IsActiveAndEnabled())
        CreateJoint();
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    return m_ConnectedRigidBody;
}

b2Body* Joint2D::GetOwnEngineBody() const
{
    Rigidbody2D* own = RigidbodyOf(GetGameObjectPtr());
    if (own == nullptr)
        return nullptr;
    // The joint may be created before the body component has built its engine body, so it is
    // requested here. The result can still be null, and callers check for that.
    own->EnsureBody();
    return own->GetBody();
}

b2Body* Joint2D::GetConnectedEngineBody() const
{
    Rigidbody2D* connected = GetConnectedRigidbody();
    // No connected body means the joint is attached to the world, which the ground body stands
    // for.
    if (connected == nullptr)
        return GetPhysics2DGroundBody();
    connected->EnsureBody();
    return connected->GetBody();
}

bool Joint2D::CanCreateJoint() const
{
    const GameObject* object = GetGameObjectPtr();
    if (object == nullptr || !object->IsActive())
        return false;
    // A missing connected body is fine because the ground takes its place, but one on an inactive
    // object blocks creation.
    const Rigidbody2D* connected = GetConnectedRigidbody();
    if (connected == nullptr)
        return true;
    const GameObject* other = connected->GetGameObjectPtr();
    return other != nullptr && other->IsActive();
}

// Each early return leaves m_Joint as it was, so callers destroy the old joint beforehand and find
// null after a failed creation.
void Joint2D::FinishCreateJoint(b2JointDef& def)
{
    GameObject* object = GetGameObjectPtr();
    if (object == nullptr || !object->IsActive())
        return;
    b2Body* own = GetOwnEngineBody();
    if (own == nullptr)
        return;
    b2Body* other = GetConnectedEngineBody();
    b2World* world = GetPhysics2DWorld();
    if (other == nullptr || world == nullptr)
        return;
    // A body cannot be joined to itself. This happens when the connected body is set to the one on
    // the joint's own object.
    if (own == other)
    {
        WarnOnJoint(Format("Cannot create 2D joint on '%s' as it connects to itself.\n", object->GetName()), *this);
        return;
    }
    def.bodyA = own;
    def.bodyB = other;
    // By default the own body is A. Kinds that answer true here need it as B, and their
    // definitions must be filled to match.
    if (OwnBodyIsBodyB())
        std::swap(def.bodyA, def.bodyB);
    def.collideConnected = m_EnableCollision;
    // Leads from the engine joint back to this component.
    def.userData = this;
    m_Joint = world->CreateJoint(def);
    // The engine's creation wakes neither body; a static one stays asleep.
    own->SetAwake(true);
    other->SetAwake(true);
    UpdateJointList();
    // While playing, an anchor derived once stays fixed for the life of this joint. Outside play
    // the flag stays false, so the anchor can be derived again at any time.
    m_AutoConfigured = IsApplicationPlaying();
}

void Joint2D::UpdateJointList()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return;
    // Only joints that can break need an entry. Called after creation and after each change of a
    // break value, so the list follows both.
    if (IsBreakable())
        manager->AddJoint(*this);
    else
        manager->RemoveJoint(*this);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    // The negated test rejects NaN as well as steps that are too short to invert.
    if (m_Joint == nullptr || !(timeStep >= kJoint2DMinTimeStep))
        return Vector2f(0.0f, 0.0f);
    // The engine expects the inverse step: 0.02 s is passed as 50.
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= kJoint2DMinTimeStep))
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

void Joint2D::SetConnectedBody(InstanceID id)
{
    if (!HasConnectedBody())
    {
        WarnOnJoint(Format("The connected body for the '%s' type cannot be set.", GetTypeRecord()->className), *this);
        return;
    }
    m_ConnectedRigidBody.SetInstanceID(id);
    // Recorded at once, so that a following AwakeFromLoad does not take this for another change
    // and forget the rest angle again.
    m_PreviousConnectedRigidBody = id;
    // The old rest angle was measured against the previous body and means nothing for the new one.
    DestroyJoint(true);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool flag)
{
    if (!HasConnectedBody())
    {
        WarnOnJoint(Format("The enable collision flag for the '%s' type cannot be changed.",
                           GetTypeRecord()->className),
                    *this);
        return;
    }
    m_EnableCollision = flag;
    // The engine takes this flag from the definition at creation, so changing it needs a new
    // joint. The bodies stay the same and the rest angle is kept.
    DestroyJoint(false);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetBreakForce(float force)
{
    // Break values live in the component and not in the definition, so no recreation is needed;
    // only the list entry may change.
    m_BreakForce = NonNegative(force);
    UpdateJointList();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = NonNegative(torque);
    UpdateJointList();
}

// A saved angle wins over measuring, so a body turned while the joint was gone is pulled back
// towards its old zero if limits demand it. Otherwise the result is the other angle minus the own
// one: 0.5 and 1.0 rad give -0.5.
float Joint2DReferenceAngle::ForCreation(const Joint2D& joint) const
{
    if (m_HasSavedReferenceAngle)
        return m_SavedReferenceAngle;
    const b2Body* own = joint.GetOwnEngineBody();
    const b2Body* other = joint.GetConnectedEngineBody();
    return own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f;
}

void Joint2DReferenceAngle::BeforeDestroy(bool forget, bool hasJoint, float liveAngle)
{
    // Forgetting takes priority, even with a live joint. With neither a request to forget nor a
    // joint, the saved angle stays, so destroying twice in a row does not lose it.
    if (forget)
        m_HasSavedReferenceAngle = false;
    else if (hasJoint)
    {
        m_SavedReferenceAngle = liveAngle;
        m_HasSavedReferenceAngle = true;
    }
}

// ---- AnchoredJoint2D

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One NaN or infinite coordinate resets both, so (NaN, 1) becomes (0, 0).
    if (!IsFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFinite(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

template <typename TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kMetaFlagAlignBytes);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    // Only the tolerant reader deals with stored data of older versions; for other transfer types
    // the check is compiled out. It must follow the field's own transfer to override what was
    // read.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        // Joints stored before auto-configuration existed keep the connected anchor they had.
        if (transfer.IsFileVersionAtMost(3))
            m_AutoConfigureConnectedAnchor = false;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AnchoredJoint2D, "AnchoredJoint2D")

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // Without a live joint the value is just stored and waits for the next creation.
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool flag)
{
    m_AutoConfigureConnectedAnchor = flag;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// Produces both anchors in body space with the objects' scale applied, since engine bodies carry
// no scale. An anchor of (0.5, -0.5) on an object scaled by 2 becomes (1, -1). May also overwrite
// m_ConnectedAnchor, so it is not a pure query.
void AnchoredJoint2D::CalculateLocalAnchors(Vector2f& localAnchorA, Vector2f& localAnchorB)
{
    const Transform* own = TransformOf(GetGameObjectPtr());
    const Vector3f scaleA = own != nullptr ? own->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    localAnchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);

    Rigidbody2D* connected = GetConnectedRigidbody();
    const Transform* other = connected != nullptr ? connected->GetTransformPtr() : nullptr;
    const Vector3f scaleB = other != nullptr ? other->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);

    if (m_AutoConfigureConnectedAnchor && !m_AutoConfigured)
    {
        const b2Body* ownBody = GetOwnEngineBody();
        const b2Vec2 anchorA(localAnchorA.x, localAnchorA.y);
        // Places the own anchor in the world, so that the connected anchor can be put on the same
        // point.
        const b2Vec2 world = ownBody != nullptr ? b2Mul(ownBody->GetTransform(), anchorA) : anchorA;
        const b2Body* otherBody = connected != nullptr ? GetConnectedEngineBody() : nullptr;
        if (otherBody != nullptr)
        {
            const b2Vec2 local = b2MulT(otherBody->GetTransform(), world);
            // Stored without scale, while the engine gets the scaled value. A local x of 3 at
            // scale 2 is stored as 1.5, and the multiplication at the end of this method turns it
            // back into 3.
            m_ConnectedAnchor = Vector2f(local.x / scaleB.x, local.y / scaleB.y);
            localAnchorB = Vector2f(local.x, local.y);
        }
        else
        {
            // The ground body sits at the origin, unrotated.
            m_ConnectedAnchor = Vector2f(world.x, world.y);
            localAnchorB = m_ConnectedAnchor;
        }
        return;
    }
    localAnchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}

// Measures how far apart the two anchors lie in the world at the bodies' current poses. Expects
// anchors with scale already applied, as CalculateLocalAnchors returns them, and gives 0 if either
// body is missing.
float AnchoredJoint2D::GetWorldAnchorDistance(const Vector2f& localAnchorA, const Vector2f& localAnchorB) const
{
    const b2Body* own = GetOwnEngineBody();
    const b2Body* other = GetConnectedEngineBody();
    if (own == nullptr || other == nullptr)
        return 0.0f;
    const b2Vec2 a = b2Mul(own->GetTransform(), b2Vec2(localAnchorA.x, localAnchorA.y));
    const b2Vec2 b = b2Mul(other->GetTransform(), b2Vec2(localAnchorB.x, localAnchorB.y));
    return (b - a).Length();
}
