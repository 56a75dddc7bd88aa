/*
 * Gives a game object a PhysX capsule controller that scripts and root motion can push through the
 * scene. One static controller manager serves every component, and each component keeps its own
 * settings, kit controller and fall speed. Creation turns the settings and the transform into a
 * kit description, then marks the new shape with the words that the filters read back. A move runs
 * through those filters, collects hits in a shared queue, sends them as messages and finally
 * writes the new position to the transform. Since handlers can run arbitrary script in the middle
 * of a move, the controller pointer has to be tested again after each message.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/AnimatorMoveHandlers.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
constexpr int kCharacterControllerVersion = 2;
PxControllerManager* s_ControllerManager = nullptr;
// The scene the manager was made on: a scene made again outside the manager's own path is noticed.
const PxScene* s_ControllerScene = nullptr;
// Kept outside the manager so that the choice survives a release: CreateControllerManager applies
// it to each manager it makes.
bool s_OverlapRecovery = true;

// The components that hold a kit controller, so a released manager leaves none of them dangling.
std::vector<CharacterController*>& LiveControllers()
{
    static std::vector<CharacterController*> live;
    return live;
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The kit's hit report named in every description: it queues a record for each shape or
// controller hit of a controller whose game object handles "OnControllerColliderHit". Shared by
// all controllers; a move takes the whole list before it sends anything.
class ControllerHitQueue final : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Queue(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Queue(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->getUserData()) : nullptr);
    }
    void onObstacleHit(const PxControllerObstacleHit&) override {}

    std::vector<ControllerHitRecord> records;

private:
    // Records are filled while the kit is still inside its move, so nothing is sent from here.
    // Hits of a mover without a game object, or whose game object has no handler, are dropped at
    // once, which spares the later conversion to a managed object. A null other collider is still
    // recorded.
    void Queue(const PxControllerHit& hit, Collider* other)
    {
        CharacterController* mover = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->getUserData()) : nullptr;
        GameObject* gameObject = mover != nullptr ? mover->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return;
        ControllerHitRecord record;
        record.otherCollider = other;
        record.point = Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y), static_cast<float>(hit.worldPos.z));
        record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        record.moveDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        record.moveLength = hit.length;
        records.push_back(record);
    }
};

ControllerHitQueue& GetControllerHitQueue()
{
    static ControllerHitQueue queue;
    return queue;
}

// True when the two shapes should pass through each other. The low 8 bits of word0 hold the layer
// and word1 holds the collider's instance ID, as CreateController writes them. The pair is looked
// up in both orders, so it doesn't matter which collider was named first when it was ignored.
// Without a physics manager nothing is ignored, not even a listed pair.
bool FilterDataIgnored(const PxFilterData& a, const PxFilterData& b)
{
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return false;
    return manager->GetIgnoreLayerCollision(static_cast<int32_t>(a.word0 & 0xff), static_cast<int32_t>(b.word0 & 0xff)) ||
           ColliderPairIgnored(a.word1, b.word1) || ColliderPairIgnored(b.word1, a.word1);
}

// Controllers against controllers: the layer matrix for the game objects, then the shapes' words.
class ControllerPairFilter final : public PxControllerFilterCallback
{
public:
    // True lets the two controllers collide. If either side lacks a component, game object or
    // shape, there is nothing to filter by and the collision stands.
    bool filter(const PxController& a, const PxController& b) override
    {
        const CharacterController* first = static_cast<const CharacterController*>(a.getUserData());
        const CharacterController* second = static_cast<const CharacterController*>(b.getUserData());
        const PhysicsManager* manager = GetPhysicsManager();
        if (first == nullptr || second == nullptr || first->GetGameObjectPtr() == nullptr || second->GetGameObjectPtr() == nullptr)
            return true;
        // The layers come from the game objects as they are now, while FilterDataIgnored below
        // uses the layers stored in the shapes' words.
        if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(first->GetGameObjectPtr()->GetLayer()),
                                                                   static_cast<int32_t>(second->GetGameObjectPtr()->GetLayer())))
            return false;
        const PxShape* shapeA = first->GetShape();
        const PxShape* shapeB = second->GetShape();
        if (shapeA == nullptr || shapeB == nullptr)
            return true;
        return !FilterDataIgnored(shapeA->getQueryFilterData(), shapeB->getQueryFilterData());
    }
};

ControllerPairFilter& GetControllerPairFilter()
{
    static ControllerPairFilter filter;
    return filter;
}

} // namespace

// ---- Manager

void CreateControllerManager()
{
    if (s_ControllerManager != nullptr)
        return;
    if (PxScene* scene = GetPhysicsScene())
    {
        s_ControllerManager = PxCreateControllerManager(*scene);
        s_ControllerScene = scene;
        if (s_ControllerManager != nullptr)
            s_ControllerManager->setOverlapRecoveryModule(s_OverlapRecovery);
    }
}

// The loop ends because ReleaseController takes its component off the live list. That relies on a
// rule kept by CreateController: a component is on the list exactly while its m_Controller is set.
// An entry without a controller would return early from ReleaseController and stay on the list
// forever.
void ReleaseControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    // The components release their controllers first.
    while (!LiveControllers().empty())
        LiveControllers().back()->ReleaseController();
    s_ControllerManager->release();
    s_ControllerManager = nullptr;
    s_ControllerScene = nullptr;
}

// Neither step makes the components' controllers again. A component released here gets a new one
// at its next CreateController.
void RecreateControllerManager()
{
    ReleaseControllerManager();
    CreateControllerManager();
}

PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}

// ---- Query filter

PxQueryHitType::Enum ControllerQueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*,
                                                      PxHitFlags&)
{
    // The capsule starts every sweep inside its own shape, so without this test it would block
    // itself.
    if (shape == ownShape)
        return PxQueryHitType::eNONE;
    if (shape == nullptr)
        return PxQueryHitType::eBLOCK;
    if (FilterDataIgnored(filterData, shape->getQueryFilterData()))
        return PxQueryHitType::eNONE;
    // Walks from the candidate's transform up through its parents and ignores the candidate if the
    // owner's transform is met. This covers colliders on the same game object and on its
    // descendants: for a blade under a hand under the character, the walk goes blade, hand,
    // character and stops there. Colliders on the owner's parents still block.
    const Collider* candidate = static_cast<const Collider*>(shape->userData);
    const Transform* own = owner != nullptr ? owner->GetOwnTransform() : nullptr;
    const GameObject* candidateObject = candidate != nullptr ? candidate->GetGameObjectPtr() : nullptr;
    if (own != nullptr && candidateObject != nullptr)
        for (const Transform* t = static_cast<Transform*>(candidateObject->FindTransform()); t != nullptr; t = t->GetParent())
            if (t == own)
                return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

// ---- Component

TypeRecord CharacterController::s_TypeRecord{};

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The filter needs its owner to find the transform for the parent walk in preFilter; ownShape
    // is filled in later, once a controller exists.
    m_QueryFilter.owner = this;
}

CharacterController::~CharacterController() = default;

void CharacterController::InitializeClass()
{
    RegisterAnimatorMoveHandler<CharacterController>(s_TypeRecord);
}

// Writes the fields directly rather than through the setters, so an existing kit controller isn't
// touched here. PostReset then replaces radius and height through setters that do push them.
void CharacterController::Reset()
{
    Collider::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

template <typename TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCharacterControllerVersion);
    Collider::Transfer(transfer);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    // Data of version 1 has its slope limit capped at 45 on reading: a stored 60 becomes 45, a
    // stored 30 stays 30. Data of version 2 keeps its value.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(1))
            m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CharacterController, "CharacterController")

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The collider's awake creates the controller (through CreateShape) when the game object is
    // active and the component enabled, once: a refused creation logs its causes once.
    Collider::AwakeFromLoad(mode);
}

void CharacterController::PostReset()
{
    AABB bounds;
    if (m_GameObject != nullptr && CalculateLocalAABBFromRenderer(*m_GameObject, bounds))
    {
        // Sizes are measured from the local origin to the far side of the bounds, so an off-centre
        // mesh widens the capsule. With centre x 0.1 and extent x 0.4 the reach is 0.5; the larger
        // of the x and z reach becomes the radius.
        const float x = bounds.m_Center.x + bounds.m_Extent.x;
        const float z = bounds.m_Center.z + bounds.m_Extent.z;
        SetRadius(z > x ? z : x);
        SetHeight(2.0f * (bounds.m_Center.y + bounds.m_Extent.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::LogError(const char* message) const
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

// Splits the scaled height into the kit's form, a cylinder plus two round caps. Height 2 and
// radius 0.3 at scale 1 give a cylinder of 1.4, which with both caps is 2.0 again. At scale (1, 2,
// 3) the height is 4, the radius 0.9 from the larger horizontal scale, and the cylinder 2.2. A
// radius of half the height or more leaves a cylinder of the minimum size, so the capsule is then
// close to a sphere.
ScaledCapsule CharacterController::GetScaledCapsule() const
{
    const Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    float h = std::fabs(m_Height * s.y);
    if (!(h >= kMinimumRoundSize))
        h = kMinimumRoundSize;
    const float r = m_Radius * (std::fabs(s.z) > std::fabs(s.x) ? std::fabs(s.z) : std::fabs(s.x));
    ScaledCapsule capsule;
    capsule.cylinderHeight = h - 2.0f * r;
    // Written so that NaN takes the floor too.
    if (!(capsule.cylinderHeight >= kMinimumRoundSize))
        capsule.cylinderHeight = kMinimumRoundSize;
    capsule.radius = r >= kMinimumRoundSize ? r : kMinimumRoundSize;
    // A non-finite size is passed on as such: the kit's check refuses it.
    if (!std::isfinite(r) || !std::isfinite(h))
        capsule.radius = capsule.cylinderHeight = std::numeric_limits<float>::quiet_NaN();
    return capsule;
}

bool CharacterController::CreateController()
{
    PxCapsuleControllerDesc desc;
    // The kit wants the cosine of the steepest walkable angle: 45 degrees gives about 0.707. Past
    // 90 degrees the cosine turns negative, for example -0.5 at 120, and is raised to 0.
    const float slope = std::cos(m_SlopeLimit * 3.14159265358979f / 180.0f);
    desc.slopeLimit = slope < 0.0f ? 0.0f : slope;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.userData = this;
    const ScaledCapsule capsule = GetScaledCapsule();
    desc.radius = capsule.radius;
    desc.height = capsule.cylinderHeight;
    const Vector3f centre = WorldPointOf(m_Center);
    desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
    const PhysicsManager* manager = GetPhysicsManager();
    desc.material = manager != nullptr ? manager->GetDefaultMaterial() : nullptr;
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
    desc.reportCallback = &GetControllerHitQueue();
    desc.registerDeletionListener = true;

    // The old controller goes before the manager is looked at, because the check below asks for a
    // manager with no controllers and this component's own one would count. It also means that a
    // failure from here on leaves the component with no controller.
    ReleaseController();
    // A scene made again outside the manager's own path (nothing of the old one is left).
    if (s_ControllerManager != nullptr && s_ControllerScene != GetPhysicsScene() && s_ControllerManager->getNbControllers() == 0)
        RecreateControllerManager();
    if (s_ControllerManager == nullptr)
        return false;
    if (!desc.isValid())
    {
        if (!ValidateSettings())
            return false;
        LogError("Uncaught error");
        return false;
    }
    m_Controller = s_ControllerManager->createController(desc);
    if (m_Controller == nullptr)
        return false;
    PxShape* shape = nullptr;
    // The controller's own actor must supply a shape, since that shape stands in as this
    // collider's m_Shape. On failure the controller is released directly, as the component hasn't
    // joined the live list yet.
    if (m_Controller->getActor() == nullptr || m_Controller->getActor()->getShapes(&shape, 1) != 1 || shape == nullptr)
    {
        m_Controller->release();
        m_Controller = nullptr;
        return false;
    }
    LiveControllers().push_back(this);
    m_Shape = shape;
    m_Shape->userData = this;
    // The layer replaces the low 8 bits of word0 and the other bits stay: 0x100 with layer 8
    // becomes 0x108. Simulation and query data get the same word0 and word1, so contacts and
    // sweeps identify the shape alike.
    const PxU32 layer = m_GameObject != nullptr ? (m_GameObject->GetLayer() & 0xffu) : 0u;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    simulation.word0 = query.word0 = (simulation.word0 & ~0xffu) | layer;
    simulation.word1 = query.word1 = static_cast<PxU32>(GetInstanceID());
    simulation.word2 = 2u; // on a dynamic (kinematic) actor
    simulation.word3 = query.word3 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    // m_DetectCollisions outlives the controller, so the setting has to be applied again to each
    // new shape.
    SetNoCollisionsBit(!m_DetectCollisions);
    m_QueryFilter.ownShape = m_Shape;
    return true;
}

// Called once the kit has refused a description, to tell the user why. It checks everything
// instead of stopping at the first problem, so one attempt logs all causes. When it finds none it
// returns true, and CreateController logs its general error.
bool CharacterController::ValidateSettings() const
{
    bool ok = true;
    if (m_SlopeLimit > 90.0f)
    {
        LogError("Slope Limit must be smaller than 90 degrees.");
        ok = false;
    }
    if (m_SlopeLimit < 0.0f)
        ReportLogMessage("Slope Limit should be positive or zero, clamping to zero.", 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    // The negated comparison also catches NaN, which a plain "<= 0" would let through.
    if (!(m_SkinWidth > 0.0f))
    {
        LogError("Skin Width must be positive.");
        ok = false;
    }
    if (!(m_StepOffset > 0.0f))
    {
        LogError("Step Offset must be positive.");
        ok = false;
    }
    const ScaledCapsule capsule = GetScaledCapsule();
    // The limit is the full scaled height, caps included: 0.3 * 2 + 1.4 = 2.0 with the default
    // sizes at scale 1. A NaN capsule makes the comparison false, so it isn't reported here.
    if (m_StepOffset > capsule.radius * 2.0f + capsule.cylinderHeight)
    {
        LogError("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2");
        ok = false;
    }
    return ok;
}

// The rigidbody is not used, because the kit gives the controller an actor of its own.
void CharacterController::CreateShape(const Rigidbody*)
{
    CreateController();
}

void CharacterController::ReleaseController()
{
    if (m_Controller == nullptr)
        return;
    // The fields are cleared and the list entry removed before the kit's release, so code reached
    // from that release finds no controller here. A second call returns at once. When the SDK is
    // gone, the pointer is just dropped.
    PxController* controller = m_Controller;
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_QueryFilter.ownShape = nullptr;
    auto& live = LiveControllers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (GetPhysicsSDK() != nullptr)
        controller->release();
}

void CharacterController::ReleaseShape()
{
    ReleaseController();
}

void CharacterController::PushCapsuleSize()
{
    if (m_Controller == nullptr)
        return;
    // The kit's height is the cylinder alone, so m_Height must not be passed directly. Without a
    // controller the sizes wait in the fields until CreateController reads them.
    const ScaledCapsule capsule = GetScaledCapsule();
    m_Controller->setRadius(capsule.radius);
    m_Controller->setHeight(capsule.cylinderHeight);
}

void CharacterController::UpdateCapsuleSize()
{
    PushCapsuleSize();
}

void CharacterController::ScaleChanged()
{
    UpdateCapsuleSize();
}

void CharacterController::TransformChanged(int flags)
{
    if (m_Controller == nullptr)
        return;
    if ((flags & kScaleChanged) != 0)
        PushCapsuleSize();
    // A position set from outside is a teleport: the capsule is placed without a sweep and the
    // fall speed starts again from zero. Move switches this notification off for its own transform
    // write, otherwise gravity could not build up from one move to the next.
    if ((flags & kPositionChanged) != 0)
    {
        const Vector3f centre = WorldPointOf(m_Center);
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
        m_VerticalSpeed = 0.0f;
    }
}

AABB CharacterController::GetWorldBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetWorldBounds();
    // The box is upright whatever the transform's rotation, like the capsule itself. Its half
    // height is half the cylinder plus one cap: 1.4 * 0.5 + 0.3 = 1.0.
    const ScaledCapsule capsule = GetScaledCapsule();
    return AABB(WorldPointOf(m_Center),
                Vector3f(capsule.radius, capsule.cylinderHeight * 0.5f + capsule.radius, capsule.radius));
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        LogError("A Character Controller cannot be a trigger.");
    m_IsTrigger = false;
}

// ---- Moves

int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    // A script's NaN or infinity moves nothing and keeps the last move's state.
    if (!IsFiniteVector(displacement))
        return 0;
    const PxExtendedVec3 oldKit = m_Controller->getPosition();
    const Vector3f oldPosition(static_cast<float>(oldKit.x), static_cast<float>(oldKit.y), static_cast<float>(oldKit.z));
    // Drops the geometry the kit cached around the capsule, so this move queries the scene as it
    // is now.
    m_Controller->invalidateCache();

    // The filters keep pointers, so ownData has to live until the move returns. ePREFILTER is what
    // makes the kit call m_QueryFilter; without it the capsule could hit its own shape and its
    // children.
    PxFilterData ownData = m_Shape != nullptr ? m_Shape->getQueryFilterData() : PxFilterData();
    PxControllerFilters filters;
    filters.mFilterData = &ownData;
    filters.mFilterCallback = &m_QueryFilter;
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    filters.mCCTFilterCallback = &GetControllerPairFilter();

    // Measured on the fixed clock between moves: moves at 1.00 and 1.02 give 0.02. The first move,
    // and a second one at the same fixed time, pass 0.
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetFixedTime() : 0.0;
    const float elapsed = m_LastMoveTime > 0.0 ? static_cast<float>(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;

    const int flags = m_Controller->move(PxVec3(displacement.x, displacement.y, displacement.z), m_MinMoveDistance, elapsed, filters);

    // Handlers may not destroy components immediately while this method is still running on one.
    // The old mask has to be put back on both ways out.
    const uint32_t previousMask = SetRestrictedOperations(GetRestrictedOperations() | kRestrictComponentDestroyImmediate);
    std::vector<ControllerHitRecord> records;
    // Swapping empties the shared queue before any handler runs. A handler that moves a controller
    // then fills and sends its own list and can't disturb this loop.
    records.swap(GetControllerHitQueue().records);
    for (const ControllerHitRecord& record : records)
    {
        ScriptingObjectPtr hit = ConvertControllerHitToManaged(*this, record.otherCollider, record.point, record.normal,
                                                               record.moveDirection, record.moveLength);
        MessageData data;
        data.SetData(hit, kOnControllerColliderHit.parameterType);
        if (m_GameObject != nullptr)
            m_GameObject->SendMessageAny(kOnControllerColliderHit, data);
        // A handler may have caused this controller to be released. Everything below needs it, so
        // the move ends here and the stored flags, velocity and transform are left alone.
        if (m_Controller == nullptr)
        {
            SetRestrictedOperations(previousMask);
            return flags;
        }
    }
    records.clear();
    SetRestrictedOperations(previousMask);

    // Stored after the messages, so while handlers run m_CollisionFlags and m_Velocity still hold
    // the previous values. Landing clears a downward speed, so the next fall starts from rest.
    m_CollisionFlags = flags;
    if ((flags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const PxExtendedVec3 newKit = m_Controller->getPosition();
    const Vector3f newPosition(static_cast<float>(newKit.x), static_cast<float>(newKit.y), static_cast<float>(newKit.z));
    // Uses the distance really covered, not the one asked for: 0.02 units with an inverse delta
    // time of 50 is a speed of 1, and a capsule stopped by a wall gets 0.
    m_Velocity = (newPosition - oldPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);

    if (Transform* transform = GetTransform())
    {
        MessageHandler& handler = GetMessageHandler();
        handler.SetMessageCallbackBit(kOnTransformChanged.messageID, s_TypeRecord.runtimeTypeIndex, false);
        transform->SetPositionWithLocalOffset(newPosition, m_Center);
        handler.SetMessageCallbackBit(kOnTransformChanged.messageID, s_TypeRecord.runtimeTypeIndex, true);
    }
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    const float gravity = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Gravity is added on the ground too, which presses the capsule down a little so that the move
    // can report ground contact. From rest at -9.81 and 0.02 s the speed is -0.1962 and the step
    // about -0.0039. In the air the last horizontal speed carries on, and speed.y is ignored
    // throughout.
    m_VerticalSpeed += gravity * dt;
    // Script speeds that are not finite are not stored.
    if (IsGrounded() && std::isfinite(speed.x) && std::isfinite(speed.z))
    {
        m_HorizontalSpeedX = speed.x;
        m_HorizontalSpeedZ = speed.z;
    }
    Move(Vector3f(m_HorizontalSpeedX * dt, m_VerticalSpeed * dt, m_HorizontalSpeedZ * dt));
    return IsGrounded();
}

void CharacterController::OnAnimatorMove(RootMotionData& motion)
{
    if (!CharacterControllerTakesAnimatorMove(GetEnabled()))
        return;
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : -9.81f) * dt;
    // The weight blends the fall with the animation's own vertical motion. With a weight of 0.25,
    // a fall step of -0.01 and an animated step of 0.04, the result is -0.0025 + 0.03 = 0.0275. A
    // weight that isn't finite counts as 0, which leaves height to the animation.
    const float w = std::clamp(std::isfinite(motion.gravityWeight) ? motion.gravityWeight : 0.0f, 0.0f, 1.0f);
    Move(Vector3f(motion.deltaPosition.x, m_VerticalSpeed * dt * w + (1.0f - w) * motion.deltaPosition.y, motion.deltaPosition.z));
    if (Transform* transform = GetTransform())
        transform->SetRotation(motion.targetRotation);
    motion.didApply = true;
}

// ---- Setters

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    PushCapsuleSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    PushCapsuleSize();
}

// The slope limit takes effect by building the controller again. If the new description is
// refused, the component is left without a controller and Move returns 0.
void CharacterController::SetSlopeLimit(float limit)
{
    m_SlopeLimit = limit;
    if (m_Controller != nullptr)
        CreateController();
}

// Clamps to between 0 and the unscaled m_Height: with height 2, an offset of 3 is stored as 2. NaN
// is rejected first because it would pass both comparisons.
void CharacterController::SetStepOffset(float offset)
{
    if (std::isnan(offset))
        return;
    if (offset < 0.0f)
    {
        LogError("Step offset can't be negative");
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        LogError("Step offset can't be greater than the height of the character controller");
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (std::isnan(width))
        return;
    if (width < 0.0f)
    {
        LogError("Skin Width must be positive.");
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetMinMoveDistance(float distance)
{
    // Nothing is pushed to the kit, since Move passes the distance with each call.
    if (!std::isnan(distance))
        m_MinMoveDistance = distance;
}

void CharacterController::SetCenter(const Vector3f& center)
{
    if (!IsFiniteVector(center))
        return;
    m_Center = center;
    if (m_Controller != nullptr)
    {
        // Moves the capsule to the new centre without a sweep. Unlike a position change in
        // TransformChanged, this keeps the fall speed.
        const Vector3f centre = WorldPointOf(m_Center);
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
    }
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller != nullptr && m_Shape != nullptr)
        SetNoCollisionsBit(!detect);
}

// The kit holds this setting per manager, so the latest call on any component decides for all
// controllers, while m_EnableOverlapRecovery records what this component asked for.
void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
    s_OverlapRecovery = enable;
    if (s_ControllerManager != nullptr)
        s_ControllerManager->setOverlapRecoveryModule(enable);
}
