/*
 * Turns the stored size, centre and axis of box, sphere and capsule colliders into kit shapes.
 * Each CreateShape releases the old shape, scales the stored numbers by the transform's lossy
 * scale and hands a geometry to the base class; ScaleChanged works out the same numbers and writes
 * them into the existing shape. Setters store the value first and then bring the shape into line.
 * Stored sizes stay as given, since signs and minimum sizes are dealt with only in the GetScaled
 * methods. The box also owns two warnings that can be waiting in the physics manager's queue.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr int kBoxColliderVersion = 2;
constexpr int kSphereColliderVersion = 2;

const char* const kNegativeScaleWarning =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is "
    "likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the "
    "convex MeshCollider.";
const char* const kStaticBatchWarning =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes "
    "cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor "
    "or avoid setting the GameObject to Static.";

// A size at least the minimum; a non-finite one (from a file or a script) is the minimum too, so
// Bullet never gets a NaN or infinite shape.
float AtLeast(float value, float minimum)
{
    // A NaN would fail the comparison anyway; isfinite is what turns away positive infinity.
    return std::isfinite(value) && value > minimum ? value : minimum;
}

Vector3f ScaleEach(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

Vector3f LossyScale(const Collider& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

const Transform* ColliderTransform(const Collider& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindTransform()) : nullptr;
}

// The centre passes through the whole transform, scale included, while the rotation is taken
// alone: sizes get their scale separately in the GetScaled methods.
ColliderFrame FrameAt(const Transform& transform, const Vector3f& centre)
{
    ColliderFrame frame;
    frame.position = transform.TransformPoint(centre);
    frame.rotation = transform.GetRotation();
    return frame;
}

// The renderer bounds of the game object in its own space; false without them.
bool RendererBounds(const Collider& collider, AABB& bounds)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return gameObject != nullptr && CalculateLocalAABBFromRenderer(*gameObject, bounds);
}

const Vector3f kUnitFactor(1.0f, 1.0f, 1.0f);
} // namespace

// ---- BoxCollider

TypeRecord BoxCollider::s_TypeRecord{};

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The reports are members that point back to this collider, so they must leave the manager's
    // queue before the collider is gone; the destructor, CleanupOnMainThread and ReleaseShape see
    // to it.
    m_NegativeScaleReport.collider = this;
    m_NegativeScaleReport.message = kNegativeScaleWarning;
    m_StaticBatchReport.collider = this;
    m_StaticBatchReport.message = kStaticBatchWarning;
}

BoxCollider::~BoxCollider()
{
    UnlinkReports();
}

void BoxCollider::UnlinkReports()
{
    m_NegativeScaleReport.Unlink();
    m_StaticBatchReport.Unlink();
}

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

template <typename TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kBoxColliderVersion);
    Collider::Transfer(transfer);
    bool firstVersion = false;
    // Only SafeReadTransfer is asked for the file's version; the choice is made at compile time,
    // so other transfer types need no IsFileVersion and go straight to m_Size.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        firstVersion = transfer.IsFileVersion(1);
    if (firstVersion)
    {
        // Version 1 kept half sizes: a stored (0.5, 1, 2) becomes size (1, 2, 4). If the read
        // leaves the start value, the size is 1 on each axis.
        Vector3f extents(0.5f, 0.5f, 0.5f);
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BoxCollider, "BoxCollider")

void BoxCollider::CleanupOnMainThread()
{
    UnlinkReports();
    Collider::CleanupOnMainThread();
}

void BoxCollider::ReleaseShape()
{
    // Pending warnings are about the shape being dropped, so they go with it; CreateShape calls
    // this too, which clears them before each rebuild.
    UnlinkReports();
    Collider::ReleaseShape();
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& scaleFactor)
{
    m_NegativeScaleReport.Unlink();
    // Scale and size are multiplied before the sign is looked at: scale -2 with size 1 gives -1,
    // which counts as negative and becomes half extent 1, while scale -2 with size -1 gives a
    // plain 1 and no warning.
    const Vector3f product = ScaleEach(ScaleEach(LossyScale(*this), scaleFactor), m_Size) * 0.5f;
    // Queued only while a shape exists and a manager can take it; the corrected size is returned
    // either way.
    if (m_Shape != nullptr && (product.x < 0.0f || product.y < 0.0f || product.z < 0.0f))
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->QueueColliderWarning(m_NegativeScaleReport);
    return Vector3f(AtLeast(std::fabs(product.x), kMinimumBoxHalfExtent), AtLeast(std::fabs(product.y), kMinimumBoxHalfExtent),
                    AtLeast(std::fabs(product.z), kMinimumBoxHalfExtent));
}

void BoxCollider::CreateShape(const Rigidbody* ignoredBody)
{
    ReleaseShape();
    const Vector3f h = GetScaledHalfExtents(kUnitFactor);
    CreateShapeAndActor(PxBoxGeometry(h.x, h.y, h.z), ignoredBody);
}

void BoxCollider::ScaleChanged()
{
    PxBoxGeometry geometry;
    // The kit fills geometry only if the shape is a box, and the geometry set later must be of the
    // shape's own kind; without a box there is nothing to rescale.
    if (m_Shape == nullptr || !m_Shape->getBoxGeometry(geometry))
        return;
    const Vector3f h = GetScaledHalfExtents(kUnitFactor);
    geometry.halfExtents = PxVec3(h.x, h.y, h.z);
    m_Shape->setGeometry(geometry);
}

ColliderFrame BoxCollider::GetShapeFrame(const Transform& transform) const
{
    return FrameAt(transform, m_Center);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    // Stored unclamped, negative values included, and before StoredSizeChanged, so that whatever
    // is worked out from it there uses the new size.
    m_Size = size;
    StoredSizeChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    SetStoredCenter(m_Center, center);
}

Vector3f BoxCollider::GetWorldCenter() const
{
    return WorldPointOf(m_Center);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The setters with the stored values (which change nothing that is already applied), then
    // the pose.
    if (m_Shape != nullptr && IsLive())
    {
        SetSize(m_Size);
        TransformChanged(kColliderOwnChange | kPositionAndRotationChanged);
    }
    Collider::AwakeFromLoad(mode);
}

void BoxCollider::PostReset()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // Bounds hold half sizes: an extent of (1, 2, 0.5) gives size (2, 4, 1).
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    m_StaticBatchReport.Unlink();
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return;
    const Renderer* renderer = static_cast<const Renderer*>(m_GameObject->QueryComponentByType(Renderer::s_TypeRecord));
    if (renderer != nullptr && renderer->IsPartOfStaticBatch())
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->QueueColliderWarning(m_StaticBatchReport);
}

// ---- SphereCollider

TypeRecord SphereCollider::s_TypeRecord{};

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

SphereCollider::~SphereCollider() = default;

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

template <typename TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSphereColliderVersion);
    Collider::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SphereCollider, "SphereCollider")

float SphereCollider::GetScaledRadius(const Vector3f& scaleFactor) const
{
    const Vector3f s = ScaleEach(LossyScale(*this), scaleFactor);
    // A sphere cannot stretch unevenly, so the largest axis decides, sign ignored: radius 0.5 at
    // scale (1, -3, 2) gives 1.5.
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return AtLeast(std::fabs(m_Radius * largest), kMinimumRoundSize);
}

void SphereCollider::CreateShape(const Rigidbody* ignoredBody)
{
    ReleaseShape();
    CreateShapeAndActor(PxSphereGeometry(GetScaledRadius(kUnitFactor)), ignoredBody);
}

void SphereCollider::ScaleChanged()
{
    PxSphereGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getSphereGeometry(geometry))
        return;
    geometry.radius = GetScaledRadius(kUnitFactor);
    m_Shape->setGeometry(geometry);
}

ColliderFrame SphereCollider::GetShapeFrame(const Transform& transform) const
{
    return FrameAt(transform, m_Center);
}

AABB SphereCollider::GetWorldBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetWorldBounds();
    // Worked out from the stored radius instead of asking the shape; a ball's box does not depend
    // on rotation.
    const float r = GetScaledRadius(kUnitFactor);
    return AABB(GetWorldCenter(), Vector3f(r, r, r));
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    StoredSizeChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    SetStoredCenter(m_Center, center);
}

Vector3f SphereCollider::GetWorldCenter() const
{
    return WorldPointOf(m_Center);
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The setters with the stored values (which change nothing that is already applied), then
    // the pose.
    if (m_Shape != nullptr && IsLive())
    {
        SetRadius(m_Radius);
        TransformChanged(kColliderOwnChange | kPositionAndRotationChanged);
    }
    Collider::AwakeFromLoad(mode);
}

void SphereCollider::PostReset()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // The longest half side: extent (1, 2, 0.5) gives radius 2, which reaches the farthest
        // faces but not the corners of the bounds.
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// ---- CapsuleCollider

TypeRecord CapsuleCollider::s_TypeRecord{};

CapsuleCollider::CapsuleCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // A file can hold any number here, but the axis is used as an index into x, y and z, so a
    // value outside 0 to 2 becomes y.
    if (m_Direction < 0 || m_Direction > 2)
        m_Direction = 1;
}

template <typename TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CapsuleCollider, "CapsuleCollider")

void CapsuleCollider::GetScaledSize(const Vector3f& scaleFactor, float& radius, float& cylinderHeight) const
{
    const Vector3f s = ScaleEach(LossyScale(*this), scaleFactor);
    const int axis = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1;
    // The height covers both caps, so the cylinder is what two radii leave. Radius 0.5, height 2,
    // axis y at scale (1, 3, 2): height 6, radius 0.5 * max(2, 1) = 1, cylinder 6 - 2 = 4.
    const float height = AtLeast(std::fabs(s[axis] * m_Height), kMinimumRoundSize);
    // A negative radius is not made positive here: the floor below catches it.
    const float r = m_Radius * std::max(std::fabs(s[(axis + 1) % 3]), std::fabs(s[(axis + 2) % 3]));
    // If the caps are taller than the height, the cylinder falls to the minimum and the capsule
    // ends up longer than the height asked for: height 1 with radius 1 is about 2 long.
    cylinderHeight = AtLeast(height - 2.0f * r, kMinimumRoundSize);
    radius = AtLeast(r, kMinimumRoundSize);
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    const float half = 0.70710678f; // sin and cos of a quarter turn's half angle
    // The kit's capsule lies along its x axis, so x needs no turn; y takes a quarter turn about z,
    // and z one about y. The sign of the turn does not matter, as both ends are alike.
    switch (m_Direction)
    {
    case 1:
        return Quaternionf(0.0f, 0.0f, -half, half);
    case 2:
        return Quaternionf(0.0f, half, 0.0f, half);
    default:
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

void CapsuleCollider::CreateShape(const Rigidbody* ignoredBody)
{
    ReleaseShape();
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledSize(kUnitFactor, radius, cylinder);
    CreateShapeAndActor(PxCapsuleGeometry(radius, cylinder * 0.5f), ignoredBody);
}

void CapsuleCollider::ScaleChanged()
{
    PxCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledSize(kUnitFactor, radius, cylinder);
    geometry.radius = radius;
    geometry.halfHeight = cylinder * 0.5f;
    m_Shape->setGeometry(geometry);
}

ColliderFrame CapsuleCollider::GetShapeFrame(const Transform& transform) const
{
    ColliderFrame frame = FrameAt(transform, m_Center);
    // Multiplied on the right, so the capsule is first laid along its own axis and then turned
    // with the transform; the other order would tilt it wrongly on a rotated object.
    frame.rotation = frame.rotation * GetAxisRotation();
    return frame;
}

AABB CapsuleCollider::GetWorldBounds() const
{
    const Transform* transform = ColliderTransform(*this);
    if (m_Shape == nullptr || transform == nullptr)
        return Collider::GetWorldBounds();
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledSize(kUnitFactor, radius, cylinder);
    Vector3f axis(0.0f, 0.0f, 0.0f);
    // Half the cylinder is put straight on the chosen axis, so GetAxisRotation is not needed. The
    // rotated half axis plus the radius gives the box: half length 2 on y, turned a quarter about
    // z, with radius 1 gives extents (3, 1, 1).
    axis[m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1] = cylinder * 0.5f;
    const Vector3f turned = RotateByQuaternion(transform->GetRotation(), axis);
    return AABB(GetWorldCenter(), Vector3f(std::fabs(turned.x) + radius, std::fabs(turned.y) + radius, std::fabs(turned.z) + radius));
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    // The cylinder's length depends on the radius: both are written.
    StoredSizeChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    PxCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, cylinder = 0.0f;
    GetScaledSize(kUnitFactor, radius, cylinder);
    // Only the length is written, because the radius does not depend on the height; the volume
    // changes, so the mass is updated after.
    geometry.halfHeight = cylinder * 0.5f;
    m_Shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    // Compared after clamping, so 7 on a y capsule counts as no change.
    const int32_t clamped = direction >= 0 && direction <= 2 ? direction : 1;
    if (clamped == m_Direction)
        return;
    m_Direction = clamped;
    // The pose turns to the new axis; the sizes stay until the next scale change or re-creation.
    TransformChanged(kColliderOwnChange);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    SetStoredCenter(m_Center, center);
}

Vector3f CapsuleCollider::GetWorldCenter() const
{
    return WorldPointOf(m_Center);
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr && IsLive())
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        TransformChanged(kColliderOwnChange | kPositionAndRotationChanged);
        // The axis may have changed in loading, but SetDirection would find it equal to the stored
        // one and return, so the pose change it makes is made here directly.
        TransformChanged(kColliderOwnChange);
    }
    Collider::AwakeFromLoad(mode);
}

void CapsuleCollider::PostReset()
{
    AABB bounds;
    if (RendererBounds(*this, bounds))
    {
        // The capsule is to stand on y: the wider of x and z gives the radius and the full y side
        // the height, so extent (1, 2, 0.5) gives radius 1 and height 4.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    // Set without SetDirection, whose early return would skip the pose update if the axis were y
    // already.
    m_Direction = 1;
    TransformChanged(kColliderOwnChange);
}
