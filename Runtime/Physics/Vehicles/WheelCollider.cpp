// The wheel collider: its wheel slot in the body's no-drive vehicle, as WheelCollider.h describes.
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelColliderValues.h"
#include "Runtime/Physics/Vehicles/WheelGeometry.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The enabled flag's type-tree meta flags, as the other colliders'.
constexpr uint32_t kWheelEnabledMetaFlags = 0x101;
// Unit direction of suspension travel in the body's space. The force points, the wheel offsets and
// the world pose are worked out along it, so they have to share this one value.
const PxVec3 kWheelTravel(0.0f, -1.0f, 0.0f);
constexpr float kTwoPi = 6.28318530717959f;

const char* const kWheelNoBody = "WheelCollider requires an attached Rigidbody to function.";
const char* const kWheelNoActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
// The limit is written into the text, while AddWheelToBody tests kMaximumWheels, so the two have
// to change together.
const char* const kWheelTooMany = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
const char* const kWheelBadSubsteps = "Invalid configuration of vehicle substeps.";

bool IsFiniteWheelVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteWheelCurve(const WheelFrictionCurve& c)
{
    return std::isfinite(c.extremumSlip) && std::isfinite(c.extremumValue) && std::isfinite(c.asymptoteSlip) &&
           std::isfinite(c.asymptoteValue) && std::isfinite(c.stiffness);
}

// A value that is not finite becomes 0.5, the same middle position that Reset gives; others are
// clamped, so 1.7 gives 1 and -0.2 gives 0.
float WheelKeptInUnit(float value)
{
    if (!std::isfinite(value))
        return 0.5f;
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float WheelFiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

PxVec3 WheelToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

Vector3f WheelFromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Transform* WheelTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
}

// The cast relies on InitializeClass registering these callbacks for this class's type record. The
// message's data is the set of change flags.
void OnWheelTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<WheelCollider*>(receiver)->TransformChanged(data.GetData<int>());
}

void OnWheelLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->OnLayersChanged();
}

// CreateShape gives up a held slot first, so a forced recreation also searches the parents for the
// body again.
void OnWheelForceRecreate(Object* receiver, int, MessageData&)
{
    WheelCollider& wheel = *static_cast<WheelCollider*>(receiver);
    if (wheel.IsLive())
        wheel.CreateShape(nullptr);
}
} // namespace

TypeRecord WheelCollider::s_TypeRecord{};

WheelCollider::WheelCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The spring starts at 0 until Reset gives the table's values.
    m_SuspensionSpring = JointSpring();
}

WheelCollider::~WheelCollider() = default;

void WheelCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnLayersChanged, &OnWheelLayersChanged, kOnLayersChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kForceRecreateCollider, &OnWheelForceRecreate,
                                    kForceRecreateCollider.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnWheelTransformChanged,
                                    kOnTransformChanged.parameterType);
}

// Goes straight to Component::Transfer and leaves out Collider's own, so the enabled flag is
// written here, last and with the align flag. The names and their order are the stored layout;
// changing them changes what saved data is read into.
template <typename TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
    transfer.Transfer(m_Curves.forward, "m_ForwardFriction");
    transfer.Transfer(m_Curves.sideways, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", kWheelEnabledMetaFlags | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(WheelCollider, "WheelCollider")

void WheelCollider::Reset()
{
    // Sets fields only. A wheel that already has a slot gets the values through PostReset.
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring.spring = 35000.0f;
    m_SuspensionSpring.damper = 4500.0f;
    m_SuspensionSpring.targetPosition = 0.5f;
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Curves = WheelFrictionCurves();
}

// TransformChanged writes the centre offset first, and ApplyForcePoints then measures from that
// stored offset. Without a slot nothing is pushed; SetupWheel reads the fields when one is taken.
void WheelCollider::PostReset()
{
    // The table's values reach a slot the way the setters push them.
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        TransformChanged(kPositionAndRotationChanged);
        ApplySuspension(*vehicle);
        ApplyWheelData(*vehicle);
        ApplyForcePoints(*vehicle);
    }
}

void WheelCollider::CheckConsistency()
{
    Component::CheckConsistency();
    m_SuspensionSpring.targetPosition = WheelKeptInUnit(m_SuspensionSpring.targetPosition);
}

void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A file's values may be anything: what reaches the slot is finite and within the floors.
    m_SuspensionSpring.targetPosition = WheelKeptInUnit(m_SuspensionSpring.targetPosition);
    m_SuspensionSpring.spring = WheelFiniteOrZero(m_SuspensionSpring.spring);
    m_SuspensionSpring.damper = WheelFiniteOrZero(m_SuspensionSpring.damper);
    m_Mass = RaiseWheelValue(m_Mass, kWheelMinimumLength);
    m_WheelDampingRate = RaiseWheelValue(m_WheelDampingRate, kWheelMinimumDampingRate);
    if (!IsFiniteWheelVector(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    const WheelFrictionCurves defaults;
    // One bad number replaces the whole curve, so the five values of a curve stay a matching set.
    if (!IsFiniteWheelCurve(m_Curves.forward))
        m_Curves.forward = defaults.forward;
    if (!IsFiniteWheelCurve(m_Curves.sideways))
        m_Curves.sideways = defaults.sideways;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        // Every stored value through its slot, as the setters push them.
        TransformChanged(kPositionAndRotationChanged);
        ApplySuspension(*vehicle);
        ApplyWheelData(*vehicle);
        ApplyForcePoints(*vehicle);
    }
    // Last, so that the base class goes on with the values already put right.
    Collider::AwakeFromLoad(mode);
}

void WheelCollider::CleanupOnMainThread()
{
    // The slot's user data points at this object, and the module follows it when it refreshes
    // sprung masses. The slot has to be given up before the object goes.
    ReleaseShape();
    Collider::CleanupOnMainThread();
}

// ---- The body and the slot

Rigidbody* WheelCollider::Body() const
{
    // Looks the body up by id on each call instead of keeping a pointer, so a body that has been
    // destroyed yields null. The type check covers an id that names some other object.
    if (m_BodyID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(m_BodyID);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<Rigidbody>()) ? static_cast<Rigidbody*>(object) : nullptr;
}

// Gives the body found at the last attachment, not a fresh search of the parents. It is also set
// for a wheel that was refused a slot, for instance at the wheel limit.
Rigidbody* WheelCollider::GetAttachedRigidbody() const
{
    return Body();
}

// The gate for the setters and queries. A result that is not null means that the body, its actor
// and its vehicle exist and that m_Slot is in range, so callers then use Body() and m_Slot
// unchecked.
PxVehicleNoDrive* WheelCollider::SlotVehicle() const
{
    if (m_Slot < 0)
        return nullptr;
    Rigidbody* body = Body();
    if (body == nullptr || body->GetKitActor() == nullptr)
        return nullptr;
    PxVehicleNoDrive* vehicle = body->GetVehicle();
    return vehicle != nullptr && static_cast<PxU32>(m_Slot) < vehicle->getNbWheels() ? vehicle : nullptr;
}

// Only the y scale sizes the wheel. Without a transform the lengths stay unscaled.
float WheelCollider::LossyScaleY() const
{
    const Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetLossyScale().y : 1.0f;
}

float WheelCollider::GetScaledRadius() const
{
    return ScaledWheelLength(m_Radius, LossyScaleY());
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    return ScaledWheelLength(m_SuspensionDistance, LossyScaleY());
}

float WheelCollider::GetScaledForceAppPointDistance() const
{
    return ScaledForceAppPointDistance(m_ForceAppPointDistance, LossyScaleY());
}

void WheelCollider::LogWithContext(const char* message, int mode) const
{
    ReportLogMessage(message, 0, "", 0, mode, GetInstanceID(), 0, 0);
}

void WheelCollider::WakeBody() const
{
    Rigidbody* body = Body();
    PxRigidDynamic* actor = body != nullptr ? body->GetKitActor() : nullptr;
    // The kit allows wakeUp only on a body that is in a scene and is not kinematic, so other
    // bodies are left as they are.
    if (actor != nullptr && actor->getScene() != nullptr && (actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
        actor->wakeUp();
}

// Starts at the wheel's own object and climbs, so the nearest body wins. The ignored body is
// passed over and the search goes on above it, which finds the next owner while that body is still
// in the hierarchy.
Rigidbody* WheelCollider::FindAttachedBody(const Rigidbody* ignoredBody) const
{
    for (Transform* transform = GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::s_TypeRecord));
        if (body != nullptr && body != ignoredBody)
            return body;
    }
    return nullptr;
}

void WheelCollider::CreateShapeIfNeeded()
{
    if (m_Slot == -1 && IsLive())
        CreateShape(nullptr);
}

// The held slot goes first, so when physics is absent or no body is found the wheel ends without
// slot and body id, and CreateShapeIfNeeded can try again later.
void WheelCollider::CreateShape(const Rigidbody* ignoredBody)
{
    if (m_Slot != -1)
        ReleaseShape();
    if (GetPhysicsSDK() == nullptr || GetPhysicsScene() == nullptr)
        return;
    if (FindAttachedBody(ignoredBody) == nullptr)
    {
        m_BodyID = 0;
        LogWithContext(kWheelNoBody, kLogModeWarning);
        return;
    }
    AttachToBody(ignoredBody);
}

void WheelCollider::AttachToBody(const Rigidbody* ignoredBody)
{
    Rigidbody* body = FindAttachedBody(ignoredBody);
    if (body == nullptr)
        return;
    // Create must run before the actor is asked for, as the vehicle is built on that actor.
    body->Create(true);
    // Stored before any slot work, because SetupWheel and UpdateWheelGeometry find the body
    // through this id.
    m_BodyID = body->GetInstanceID();
    if (body->GetKitActor() == nullptr)
    {
        LogWithContext(kWheelNoActor, kLogModeError);
        return;
    }
    if (PxVehicleNoDrive* vehicle = body->GetVehicle())
    {
        const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        // A slot left by a released wheel is used again before the vehicle grows. On a four-wheel
        // car that lost wheel 2, the new wheel takes slot 2 and the vehicle itself stays, so the
        // other wheels are not rebuilt.
        for (PxU32 w = 0; w < sim.getNbWheels(); ++w)
            if (sim.getIsWheelDisabled(w))
            {
                SetupWheel(static_cast<int>(w));
                if (IVehicles* vehicles = GetVehiclesModule(); vehicles != nullptr && body->GetVehicleIndex() >= 0)
                    vehicles->MarkVehicleDirty(static_cast<uint32_t>(body->GetVehicleIndex()));
                return;
            }
    }
    AddWheelToBody(*body);
}

// A kit vehicle has a fixed number of wheels, so a wheel is added by building a vehicle of n + 1,
// carrying the old wheels over, registering the new one, then removing and freeing the old. The
// new wheel gets slot n, and the old wheels keep their slot numbers, on which their own m_Slot
// depends.
void WheelCollider::AddWheelToBody(Rigidbody& body)
{
    PxVehicleNoDrive* old = body.GetVehicle();
    const PxU32 n = old != nullptr ? old->getNbWheels() : 0u;
    if (n >= static_cast<PxU32>(kMaximumWheels))
    {
        LogWithContext(kWheelTooMany, kLogModeError);
        return;
    }
    PxRigidDynamic* actor = body.GetKitActor();
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(n + 1);
    PxWheelQueryResult* results = AllocateWheelQueryResults(n + 1);
    // Nothing of the body has been touched yet, so a failure here leaves the old vehicle working
    // and the wheel without a slot.
    if (vehicle == nullptr || results == nullptr || actor == nullptr)
    {
        if (vehicle != nullptr)
            vehicle->free();
        FreeWheelQueryResults(results);
        return;
    }
    // Copied before the body is given the new array, since the old one is the body's to release.
    // The record of the new wheel stays fresh, in the air.
    if (old != nullptr && body.GetWheelQueryResults() != nullptr)
        std::memcpy(static_cast<void*>(results), body.GetWheelQueryResults(), sizeof(PxWheelQueryResult) * n);
    body.SetWheelQueryResults(results);
    const int32_t oldIndex = body.GetVehicleIndex();
    VehicleRegistry& registry = GetVehicleRegistry();
    const uint32_t index = registry.AddVehicle(vehicle, n + 1, results);
    // The vehicle and its index must be on the body before SetupWheel runs, which reads both from
    // there to find the slot's data and to form the vehicle id.
    body.SetVehicle(vehicle);
    body.SetVehicleIndex(static_cast<int32_t>(index));
    m_Slot = static_cast<int>(n);

    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    PxVehicleWheelsDynData& dyn = vehicle->mWheelsDynData;
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        sim = old->mWheelsSimData;
        for (PxU32 w = 0; w < n; ++w)
        {
            sim.copy(old->mWheelsSimData, w, w);
            dyn.setUserData(w, old->mWheelsDynData.getUserData(w));
            PxFilterData filter = old->mWheelsSimData.getSceneQueryFilterData(w);
            // The old vehicle's id is replaced and the low 16 bits kept: at index 2 the high half
            // becomes 3. Should the removal below move the vehicle to another index, the registry
            // queues it and refreshes the id.
            filter.word2 = (filter.word2 & 0xffffu) | ((index + 1u) << 16);
            sim.setSceneQueryFilterData(w, filter);
        }
    }
    // Slot n has to be filled before setup, which takes the wheel data as its input.
    SetupWheel(static_cast<int>(n));
    vehicle->setup(GetPhysicsSDK(), actor, sim);
    vehicle->setToRestState();
    // After setToRestState, which zeroes wheel motion: copied any earlier, the spin of the wheels
    // already on a moving car would be lost. For a first vehicle the loop does not run.
    for (PxU32 w = 0; old != nullptr && w < n; ++w)
    {
        dyn.setWheelRotationSpeed(w, old->mWheelsDynData.getWheelRotationSpeed(w));
        dyn.setWheelRotationAngle(w, old->mWheelsDynData.getWheelRotationAngle(w));
        dyn.setTireForceShaderData(w, old->mWheelsDynData.getTireForceShaderData(w));
    }
    // The kit keeps this address and hands it to the shader, so later changes to the curves need
    // no push, and the curves must not move while the slot is held.
    dyn.setTireForceShaderData(n, &m_Curves);
    dyn.setTireForceShaderFunction(&WheelTireForceShader);
    if (old != nullptr)
    {
        if (oldIndex >= 0)
        {
            // Removed only after the new vehicle is in. With three vehicles and the old one at 0,
            // the new one is added at 3 and then moves down to 0.
            registry.RemoveVehicle(old, static_cast<uint32_t>(oldIndex));
            // The new vehicle may have moved into the old one's place; a vehicle the kit refused to
            // set up has no actor through which the registry could tell the body.
            const uint32_t moved = static_cast<uint32_t>(oldIndex);
            if (moved < registry.GetVehicleCount() && registry.GetVehicle(moved) == vehicle)
                body.SetVehicleIndex(oldIndex);
        }
        // Freed last: the copies above read from it, and the registry held its pointer until the
        // removal.
        old->free();
    }
}

// Changes a copy of the slot's record and writes it back, so sprung mass and camber stay. The
// target splits the travel: a distance of 0.3 with target 0.25 gives 0.225 of compression and
// 0.075 of droop, and the two add up to the distance.
void WheelCollider::ApplySuspension(PxVehicleNoDrive& vehicle) const
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    PxVehicleSuspensionData suspension = sim.getSuspensionData(slot);
    const float distance = GetScaledSuspensionDistance();
    const float target = WheelKeptInUnit(m_SuspensionSpring.targetPosition);
    suspension.mSpringStrength = WheelFiniteOrZero(m_SuspensionSpring.spring);
    suspension.mSpringDamperRate = WheelFiniteOrZero(m_SuspensionSpring.damper);
    suspension.mMaxCompression = (1.0f - target) * distance;
    suspension.mMaxDroop = target * distance;
    sim.setSuspensionData(slot, suspension);
}

void WheelCollider::ApplyWheelData(PxVehicleNoDrive& vehicle) const
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    PxVehicleWheelData wheel = sim.getWheelData(slot);
    wheel.mRadius = GetScaledRadius();
    wheel.mMass = RaiseWheelValue(m_Mass, kWheelMinimumLength);
    // Moment of a solid cylinder about its axle: mass 20 and radius 0.5 give 0.5 * 20 * 0.25 =
    // 2.5. It depends on mass and radius, so a change of either comes through here.
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    // A huge stored radius or mass must not overflow into the kit.
    if (!std::isfinite(wheel.mMOI))
        wheel.mMOI = std::numeric_limits<float>::max();
    wheel.mDampingRate = RaiseWheelValue(m_WheelDampingRate, kWheelMinimumDampingRate);
    sim.setWheelData(slot, wheel);
}

void WheelCollider::ApplyForcePoints(PxVehicleNoDrive& vehicle) const
{
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    const PxVec3 centre = sim.getWheelCentreOffset(slot);
    const PxVec3 point = centre + kWheelTravel * (GetScaledRadius() - GetScaledForceAppPointDistance());
    sim.setSuspForceAppPointOffset(slot, point);
    sim.setTireForceAppPointOffset(slot, point);
}

// Fills a whole slot, for a new vehicle and for a reused slot alike, so nothing of an earlier
// wheel's tuning remains. The body must already hold the vehicle and its index.
void WheelCollider::SetupWheel(int slot)
{
    Rigidbody* body = Body();
    PxVehicleNoDrive* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    if (vehicle == nullptr || slot < 0 || static_cast<PxU32>(slot) >= vehicle->getNbWheels())
        return;
    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const PxU32 s = static_cast<PxU32>(slot);
    sim.enableWheel(s);
    // This setting belongs to the vehicle, not the slot: 5 sub-steps below a speed of 5 and 1
    // above it. Setting up any wheel puts these values back.
    sim.setSubStepCount(5.0f, 5, 1);
    // Set before the calls below, which find their slot through it.
    m_Slot = slot;

    PxVehicleSuspensionData suspension;
    // A starting value only; the split among the enabled wheels at the end replaces it.
    suspension.mSprungMass = body->GetMass();
    suspension.mCamberAtRest = suspension.mCamberAtMaxCompression = suspension.mCamberAtMaxDroop = 0.0f;
    // Stored first because ApplySuspension reads the record back and changes just the spring and
    // travel. The wheel data below follows the same pattern.
    sim.setSuspensionData(s, suspension);
    ApplySuspension(*vehicle);

    PxVehicleWheelData wheel;
    wheel.mWidth = 0.1f;
    wheel.mMaxBrakeTorque = 1500.0f;
    wheel.mMaxHandBrakeTorque = wheel.mMaxSteer = wheel.mToeAngle = 0.0f;
    sim.setWheelData(s, wheel);
    ApplyWheelData(*vehicle);

    sim.setTireData(s, PxVehicleTireData());
    sim.setSuspTravelDirection(s, kWheelTravel);
    UpdateWheelGeometry();

    // Stored as a Collider pointer because readers cast the untyped pointer back to Collider;
    // another pointer type here would make that cast wrong.
    vehicle->mWheelsDynData.setUserData(s, static_cast<Collider*>(this));
    // -1 tells the kit that the wheel has no shape of its own on the actor to move.
    sim.setWheelShapeMapping(s, -1);
    const PxU32 layer = m_GameObject != nullptr ? m_GameObject->GetLayer() : 0u;
    // A body without an index (-1) gives id 0, which the pre-filter treats as no vehicle; index 2
    // gives 3 in the high half of word 2.
    const PxU32 vehicleId = static_cast<PxU32>(body->GetVehicleIndex() + 1);
    sim.setSceneQueryFilterData(s, PxFilterData(layer, static_cast<PxU32>(GetInstanceID()), vehicleId << 16, 0));
    // Covers the vehicle's other enabled wheels too, since one more wheel changes everyone's
    // share. The centre offset must be in place by now, as the split is worked out from it.
    UpdateWheelSprungMasses(vehicle, body->GetMass());
    vehicle->mWheelsDynData.setTireForceShaderData(s, &m_Curves);
}

void WheelCollider::UpdateWheelGeometry()
{
    Rigidbody* body = Body();
    PxVehicleNoDrive* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    const Transform* own = GetTransform();
    const Transform* bodyTransform = body != nullptr ? WheelTransformOf(*body) : nullptr;
    PxRigidDynamic* actor = body != nullptr ? body->GetKitActor() : nullptr;
    if (vehicle == nullptr || own == nullptr || bodyTransform == nullptr || actor == nullptr || m_Slot < 0 ||
        static_cast<PxU32>(m_Slot) >= vehicle->getNbWheels())
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    // The offsets are taken relative to the body's centre of mass, so they go stale when the
    // wheel, the body's transform or its mass centre moves against the others.
    const WheelOffsets offsets =
        ComputeWheelOffsets(bodyPosition, Normalize(bodyRotation), WheelFromPx(actor->getCMassLocalPose().p),
                            own->TransformPoint(m_Center), WheelFromPx(kWheelTravel),
                            WheelKeptInUnit(m_SuspensionSpring.targetPosition), GetScaledSuspensionDistance(), GetScaledRadius(),
                            GetScaledForceAppPointDistance());
    // A transform that is not finite keeps the last offsets the kit can use.
    if (!IsFiniteWheelVector(offsets.centre) || !IsFiniteWheelVector(offsets.forceApp))
        return;
    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    sim.setWheelCentreOffset(slot, WheelToPx(offsets.centre));
    sim.setSuspForceAppPointOffset(slot, WheelToPx(offsets.forceApp));
    sim.setTireForceAppPointOffset(slot, WheelToPx(offsets.forceApp));
}

// Disables the slot instead of shrinking the vehicle, so the other wheels keep their numbers and
// AttachToBody can hand the slot out again. The vehicle is dropped with its last enabled wheel. A
// second call does nothing.
void WheelCollider::ReleaseShape()
{
    if (m_Slot == -1)
        return;
    Rigidbody* body = Body();
    PxVehicleNoDrive* vehicle = body != nullptr ? body->GetVehicle() : nullptr;
    if (vehicle != nullptr && static_cast<PxU32>(m_Slot) < vehicle->getNbWheels())
    {
        const PxU32 slot = static_cast<PxU32>(m_Slot);
        PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        // From here on the module finds no collider in this slot and cannot reach this object
        // through it.
        vehicle->mWheelsDynData.setUserData(slot, nullptr);
        sim.disableWheel(slot);
        // With all words zero the ray has no instance id, and the pre-filter lets such a ray hit
        // nothing.
        sim.setSceneQueryFilterData(slot, PxFilterData());
        // The next wheel to take the slot starts without this one's torques.
        vehicle->setDriveTorque(slot, 0.0f);
        vehicle->setBrakeTorque(slot, 0.0f);
        vehicle->setSteerAngle(slot, 0.0f);
        bool anyEnabled = false;
        for (PxU32 w = 0; w < sim.getNbWheels() && !anyEnabled; ++w)
            anyEnabled = !sim.getIsWheelDisabled(w);
        if (!anyEnabled)
        {
            // The registry lets go first, while the vehicle still exists. The body forgets its
            // pointer in any case, even when the physics object is gone and free is not called.
            if (body->GetVehicleIndex() >= 0)
                GetVehicleRegistry().RemoveVehicle(vehicle, static_cast<uint32_t>(body->GetVehicleIndex()));
            if (GetPhysicsSDK() != nullptr)
                vehicle->free();
            body->ForgetVehicle();
        }
    }
    // Done even when the body or vehicle was not found, so the wheel never keeps a slot number for
    // a vehicle that is gone.
    m_Slot = -1;
    m_BodyID = 0;
}

void WheelCollider::TransformChanged(int flags)
{
    if ((flags & kParentChanged) != 0)
    {
        // A new parent matters only if it leads to another body. Moving the wheel between two
        // children of the same car finds the same body and keeps the slot.
        if (Body() == FindAttachedBody(nullptr))
            return;
        if (IsLive())
            CreateShape(nullptr);
        return;
    }
    PxVehicleNoDrive* vehicle = SlotVehicle();
    if (vehicle == nullptr)
        return;
    UpdateWheelGeometry();
    // Moving one wheel shifts the load on the others, so the split is redone for the vehicle,
    // after this wheel's new offsets are in.
    UpdateWheelSprungMasses(vehicle, Body()->GetMass());
    // Radius and suspension lengths follow the scale; a plain move leaves them as they are, so
    // they are pushed here only.
    if ((flags & kScaleChanged) != 0)
    {
        ApplyWheelData(*vehicle);
        ApplySuspension(*vehicle);
    }
    WakeBody();
}

void WheelCollider::OnLayersChanged()
{
    PxVehicleNoDrive* vehicle = SlotVehicle();
    if (vehicle == nullptr || m_GameObject == nullptr)
        return;
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    PxFilterData filter = vehicle->mWheelsSimData.getSceneQueryFilterData(slot);
    // Only the layer word changes; the instance id and vehicle id stay. The next raycast uses it,
    // with no filter refresh queued.
    filter.word0 = m_GameObject->GetLayer();
    vehicle->mWheelsSimData.setSceneQueryFilterData(slot, filter);
}

// ---- Setters

void WheelCollider::SetCenter(const Vector3f& center)
{
    // An equal or non-finite value ends here, before the slot is touched, so repeating a value
    // does not wake a sleeping body. The other geometry setters keep the same rule.
    if (!IsFiniteWheelVector(center) || center == m_Center)
        return;
    m_Center = center;
    if (SlotVehicle() != nullptr)
        TransformChanged(kPositionAndRotationChanged);
}

void WheelCollider::SetRadius(float radius)
{
    if (!std::isfinite(radius) || radius == m_Radius)
        return;
    m_Radius = radius;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        // The radius sets how far below the centre the force points lie, so they move along with
        // the wheel data.
        ApplyForcePoints(*vehicle);
        ApplyWheelData(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    // Each part is judged alone: a spring that is not a number keeps the old spring, while a good
    // damper in the same call is still taken.
    JointSpring kept;
    kept.spring = std::isfinite(spring.spring) ? spring.spring : m_SuspensionSpring.spring;
    kept.damper = std::isfinite(spring.damper) ? spring.damper : m_SuspensionSpring.damper;
    kept.targetPosition =
        std::isfinite(spring.targetPosition) ? WheelKeptInUnit(spring.targetPosition) : m_SuspensionSpring.targetPosition;
    if (kept.spring == m_SuspensionSpring.spring && kept.damper == m_SuspensionSpring.damper &&
        kept.targetPosition == m_SuspensionSpring.targetPosition)
        return;
    m_SuspensionSpring = kept;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        // The target position enters the wheel's offsets as well as the split of the travel, so
        // both are written again.
        UpdateWheelGeometry();
        ApplySuspension(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (!std::isfinite(distance) || distance == m_SuspensionDistance)
        return;
    m_SuspensionDistance = distance;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        UpdateWheelGeometry();
        ApplySuspension(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    if (!std::isfinite(distance) || distance == m_ForceAppPointDistance)
        return;
    m_ForceAppPointDistance = distance;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        ApplyForcePoints(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetMass(float mass)
{
    // Compared after raising, so two calls with values below the floor store it once and the
    // second one changes nothing.
    const float kept = RaiseWheelValue(mass, kWheelMinimumLength);
    if (kept == m_Mass)
        return;
    m_Mass = kept;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        ApplyWheelData(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    const float kept = RaiseWheelValue(rate, kWheelMinimumDampingRate);
    if (kept == m_WheelDampingRate)
        return;
    m_WheelDampingRate = kept;
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
    {
        ApplyWheelData(*vehicle);
        WakeBody();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // The vehicle reads the curves in place at its next update.
    if (IsFiniteWheelCurve(curve))
        m_Curves.forward = curve;
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (IsFiniteWheelCurve(curve))
        m_Curves.sideways = curve;
}

void WheelCollider::SetMotorTorque(float torque)
{
    PxVehicleNoDrive* vehicle = SlotVehicle();
    // Torque and steer live in the kit vehicle and not in a field here, so a call without a slot
    // is dropped and not applied later.
    if (vehicle == nullptr || !std::isfinite(torque))
        return;
    vehicle->setDriveTorque(static_cast<PxU32>(m_Slot), torque);
    WakeBody();
}

void WheelCollider::SetBrakeTorque(float torque)
{
    PxVehicleNoDrive* vehicle = SlotVehicle();
    if (vehicle == nullptr || !std::isfinite(torque))
        return;
    vehicle->setBrakeTorque(static_cast<PxU32>(m_Slot), torque);
    WakeBody();
}

void WheelCollider::SetSteerAngle(float degrees)
{
    PxVehicleNoDrive* vehicle = SlotVehicle();
    if (vehicle == nullptr)
        return;
    // Clamped in degrees first, then converted, as the kit takes radians.
    vehicle->setSteerAngle(static_cast<PxU32>(m_Slot), WheelSteerDegreesToRadians(ClampWheelSteerAngle(degrees)));
    WakeBody();
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(speedThreshold > 0.0f) || !std::isfinite(speedThreshold) || stepsBelow <= 0 || stepsAbove <= 0)
    {
        LogWithContext(kWheelBadSubsteps, kLogModeError);
        return;
    }
    // Applies to the vehicle and so to its other wheels as well; the last call wins.
    if (PxVehicleNoDrive* vehicle = SlotVehicle())
        vehicle->mWheelsSimData.setSubStepCount(speedThreshold, static_cast<PxU32>(stepsBelow), static_cast<PxU32>(stepsAbove));
}

// ---- Queries

float WheelCollider::GetMotorTorque() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(static_cast<PxU32>(m_Slot)) : 0.0f;
}

float WheelCollider::GetBrakeTorque() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(static_cast<PxU32>(m_Slot)) : 0.0f;
}

float WheelCollider::GetSteerAngle() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    return vehicle != nullptr ? WheelSteerRadiansToDegrees(vehicle->getSteerAngle(static_cast<PxU32>(m_Slot))) : 0.0f;
}

bool WheelCollider::IsGrounded() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    const PxWheelQueryResult* results = vehicle != nullptr ? Body()->GetWheelQueryResults() : nullptr;
    // Answers from the record of the last vehicle update, or from a contact cleared since then
    // when the touched shape was released.
    return results != nullptr && !results[m_Slot].isInAir;
}

float WheelCollider::GetSprungMass() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(static_cast<PxU32>(m_Slot)).mSprungMass : 0.0f;
}

bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    const PxWheelQueryResult* results = vehicle != nullptr ? Body()->GetWheelQueryResults() : nullptr;
    // Tests the shape rather than isInAir, because the shape's user data is read below. On false
    // the caller's hit is left unchanged.
    if (results == nullptr || results[m_Slot].tireContactShape == nullptr)
        return false;
    const PxWheelQueryResult& result = results[m_Slot];
    hit.point = WheelFromPx(result.tireContactPoint);
    hit.normal = WheelFromPx(result.tireContactNormal);
    hit.forwardDir = WheelFromPx(result.tireLongitudinalDir);
    hit.sidewaysDir = WheelFromPx(result.tireLateralDir);
    hit.force = result.suspSpringForce;
    hit.forwardSlip = result.longitudinalSlip;
    hit.sidewaysSlip = result.lateralSlip;
    hit.collider = static_cast<Collider*>(result.tireContactShape->userData);
    return true;
}

float WheelCollider::GetRpm() const
{
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    // From radians per second to turns per minute: 10 rad/s is 10 / 6.2832 * 60, about 95.5.
    return vehicle != nullptr ? vehicle->mWheelsDynData.getWheelRotationSpeed(static_cast<PxU32>(m_Slot)) / kTwoPi * 60.0f
                              : 0.0f;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    Rigidbody* body = Body();
    const Transform* bodyTransform = body != nullptr ? WheelTransformOf(*body) : nullptr;
    // Without a body the caller's position and rotation are left as they were, so they should be
    // set before the call.
    if (bodyTransform == nullptr)
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    const PxVehicleNoDrive* vehicle = SlotVehicle();
    const PxWheelQueryResult* results = vehicle != nullptr ? body->GetWheelQueryResults() : nullptr;
    if (results == nullptr)
    {
        // A body but no slot (the wheel limit): the wheel's centre, no travel.
        position = WorldPointOf(m_Center);
        rotation = bodyRotation;
        return;
    }
    const PxU32 slot = static_cast<PxU32>(m_Slot);
    const PxRigidDynamic* actor = body->GetKitActor();
    // Joins the body's current transform with the suspension travel and steer angle of the last
    // update and the wheel's spin angle. The actor needs no check, since SlotVehicle returned a
    // vehicle.
    const WheelWorldPose pose = ComputeWheelWorldPose(
        bodyPosition, Normalize(bodyRotation), WheelFromPx(actor->getCMassLocalPose().p),
        WheelFromPx(vehicle->mWheelsSimData.getWheelCentreOffset(slot)), WheelFromPx(kWheelTravel), results[slot].suspJounce,
        results[slot].steerAngle, vehicle->mWheelsDynData.getWheelRotationAngle(slot));
    position = pose.position;
    rotation = pose.rotation;
}

// ---- The module's halves

void UpdateWheelSprungMasses(PxVehicleNoDrive* vehicle, float mass)
{
    // Every enabled wheel refreshes its offsets before the masses are split, because the split
    // weighs them together and one stale centre would skew all the shares.
    if (vehicle == nullptr)
        return;
    const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    for (PxU32 w = 0; w < sim.getNbWheels(); ++w)
    {
        if (sim.getIsWheelDisabled(w))
            continue;
        Collider* owner = static_cast<Collider*>(vehicle->mWheelsDynData.getUserData(w));
        // A slot may have no owner, as on a vehicle made directly on the kit; it keeps its offsets
        // and still takes part in the split.
        if (owner != nullptr && owner->IsDerivedFrom(*TypeOf<WheelCollider>()))
            static_cast<WheelCollider*>(owner)->UpdateWheelGeometry();
    }
    UpdateVehicleSprungMasses(vehicle, mass);
}

void RegisterClasses_Vehicles()
{
// Each ENGINE_CLASS line of the included list becomes one registration call. The macro is
// undefined afterwards so that another list can define it its own way.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Physics/Vehicles/VehiclesClasses.inc"
#undef ENGINE_CLASS
}
