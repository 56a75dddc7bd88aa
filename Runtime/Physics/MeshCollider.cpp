/*
 * Turns a mesh and the transform's scale into a kit shape, and rebuilds or drops that shape as
 * either input changes. CreateShape is the central path: it releases the old shape, asks
 * GetKitMesh for a cooked mesh, then builds a convex or triangle geometry or queues a refusal.
 * Setters and AwakeFromLoad compare the wanted settings with the "in use" copies taken at the last
 * build, so a costly rebuild runs only where something relevant differs. Messages from the mesh
 * come in through two callbacks, one marking the collider dirty and the other releasing its shape.
 */
#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cmath>

namespace
{
constexpr int kMeshColliderVersion = 2;
// Logged at once by the setters; the two longer reports below are queued by CreateShape with the
// mesh's name appended.
constexpr const char* kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
constexpr const char* kConcaveTriggerReport =
    "Non-convex MeshCollider cannot be used as a trigger in Nimbo 5.\nIf you want to use this mesh as a trigger you have "
    "to make the MeshCollider convex.";
constexpr const char* kNonKinematicReport =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Nimbo 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";

float ClampSkinWidth(float width)
{
    // The negated test also catches NaN, which fails every comparison and so becomes the minimum;
    // a plain "width < minimum" would let it through.
    if (!(width >= kMeshColliderMinSkinWidth))
        return kMeshColliderMinSkinWidth;
    return width > kMeshColliderMaxSkinWidth ? kMeshColliderMaxSkinWidth : width;
}

void LogColliderMessage(const MeshCollider& collider, const char* text, LogMode mode)
{
    ReportLogMessage(text, 0, "", 0, mode, collider.GetInstanceID(), 0, 0);
}

// The flag must be the one the mesh was cooked with, since it picks both the liveness test and the
// type of the cast.
void ReleaseKitMesh(void* mesh, bool convex)
{
    // The physics object may have gone (and freed its meshes) since the mesh was made.
    if (convex ? PxKitIsLiveConvexMesh(mesh) : PxKitIsLiveTriangleMesh(mesh))
    {
        if (convex)
            static_cast<PxConvexMesh*>(mesh)->release();
        else
            static_cast<PxTriangleMesh*>(mesh)->release();
    }
}

// The scale fills the upper-left 3x3 of an identity matrix, so the cook gets no translation.
Matrix4x4f ToMatrix4x4(const Matrix3x3f& m)
{
    Matrix4x4f out;
    out.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = m.Get(row, column);
    return out;
}

// Only sets the flag; the shape keeps its old geometry until AwakeFromLoad, SetMesh or another
// path rebuilds it.
void OnDidModifyMeshCallback(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->MarkDirty();
}

void OnDidModifyMeshDeleteCallback(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->ReleaseShape();
}
} // namespace

TypeRecord MeshCollider::s_TypeRecord{};

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The three list nodes are members that point back at this collider, so they must be unlinked
    // before it dies; UnlinkAll does that.
    m_MeshUser.object = this;
    m_BodyLink.collider = this;
    m_Report.collider = this;
    m_Report.warning = false;
}

MeshCollider::~MeshCollider()
{
    UnlinkAll();
    ReleasePrivateKitMesh();
}

void MeshCollider::InitializeClass()
{
    Collider::InitializeClass();
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshDelete, &OnDidModifyMeshDeleteCallback,
                                    kOnDidModifyMeshDelete.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMesh, &OnDidModifyMeshCallback,
                                    kOnDidModifyMesh.parameterType);
}

void MeshCollider::CleanupClass()
{
    Collider::CleanupClass();
}

void MeshCollider::UnlinkAll()
{
    m_MeshUser.Unlink();
    m_BodyLink.Unlink();
    m_Report.Unlink();
}

// Clearing the pointer makes a second call harmless, which matters because ReleaseShape,
// CleanupOnMainThread and the destructor may all run for one collider.
void MeshCollider::ReleasePrivateKitMesh()
{
    if (m_PrivateKitMesh != nullptr)
        ReleaseKitMesh(m_PrivateKitMesh, m_PrivateKitMeshConvex);
    m_PrivateKitMesh = nullptr;
}

void MeshCollider::Reset()
{
    Collider::Reset();
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    m_Dirty = true;
    // A mesh that is already assigned survives a reset; only an empty reference is filled from the
    // MeshFilter on the same object.
    if (m_GameObject == nullptr || m_Mesh.GetInstanceID() != 0)
        return;
    if (const MeshFilter* filter = static_cast<MeshFilter*>(m_GameObject->QueryComponentByType(MeshFilter::s_TypeRecord)))
    {
        m_Mesh = filter->GetSharedMesh();
        if (IsLive())
            CreateShape(nullptr);
    }
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

template <typename TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kMeshColliderVersion);
    Collider::Transfer(transfer);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh", kMetaFlagAlignBytes);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshCollider, "MeshCollider")

void MeshCollider::CleanupOnMainThread()
{
    UnlinkAll();
    Collider::CleanupOnMainThread();
    ReleasePrivateKitMesh();
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // The fields may have been overwritten by a load, so the shape itself is asked which kind
        // it was built as.
        const bool shapeConvex = m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
        if (shapeConvex != m_Convex)
            SetConvex(m_Convex);
        // The shape is tested again because SetConvex may have rebuilt it and ended without one.
        // After a successful rebuild the mesh ids match and the dirty flag is clear, so no second
        // build follows.
        if (m_Shape != nullptr && (m_Mesh.GetInstanceID() != m_MeshInUse.GetInstanceID() || m_Dirty))
            RecreateIfLive();
        // Clamped before the comparison, because the width in use was a clamped one.
        m_SkinWidth = ClampSkinWidth(m_SkinWidth);
        if (m_Shape != nullptr && m_Convex && m_InflateMesh && m_SkinWidth != m_SkinWidthInUse)
            RecreateIfLive();
    }
    Collider::AwakeFromLoad(mode);
}

void MeshCollider::RecreateIfLive()
{
    if (IsLive())
        CreateShape(nullptr);
}

// ---- The kit mesh for the transform

void* MeshCollider::GetKitMesh(PxVec3& meshScale)
{
    Mesh* mesh = m_Mesh;
    Transform* transform = GetTransform();
    if (mesh == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const uint32_t type = transform->GetTransformType();
    const Matrix3x3f scale = transform->GetWorldScale();
    // Inflation only shapes a hull.
    const bool inflate = m_Convex && m_InflateMesh;
    // Remembered so that later width changes can be compared with what was really cooked.
    if (inflate)
        m_SkinWidthInUse = m_SkinWidth;
    bool bake = false;
    if ((type & kNonUniformScaleTransform) != 0)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const float value = scale.Get(row, column);
                // Off-diagonal terms are skew, with 0.01 tolerated; a negative diagonal is
                // mirroring. A diagonal of (2, 1, 1) needs no bake, while (-2, 1, 1) or a skew of
                // 0.02 does.
                if (row != column ? std::fabs(value) > 0.01f : value < 0.0f)
                    bake = true;
            }
    void* made = nullptr;
    if (inflate || bake || mesh->GetForcePrivateCollisionMesh())
    {
        if (!mesh->GetIsReadable())
        {
            LogColliderMessage(*this,
                               "This MeshCollider requires the mesh to be marked as readable in order to be usable with "
                               "the given transform.",
                               kLogModeError);
            return nullptr;
        }
        made = CreateKitMeshFromMesh(*mesh, m_Convex, inflate, ToMatrix4x4(scale), type, m_SkinWidth);
        // The scale matrix already went into the cook, so applying it again on the shape would
        // double it.
        meshScale = PxVec3(1.0f, 1.0f, 1.0f);
        if (made == nullptr)
            return nullptr;
        // The old mesh is let go only after the new cook succeeded, so a failure leaves the
        // collider's current one in place.
        ReleasePrivateKitMesh();
        m_PrivateKitMesh = made;
        m_PrivateKitMeshConvex = m_Convex;
        m_UsesSharedKitMesh = false;
        return made;
    }
    // Only the diagonal is used here, so skew within the tolerance above is dropped.
    meshScale = PxVec3(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
    // The kit takes no mesh scale with a zero or non-finite axis.
    if (!std::isfinite(meshScale.x) || !std::isfinite(meshScale.y) || !std::isfinite(meshScale.z) || meshScale.x == 0.0f ||
        meshScale.y == 0.0f || meshScale.z == 0.0f)
        return nullptr;
    made = m_Convex ? mesh->GetSharedConvexMesh() : mesh->GetSharedTriangleMesh();
    if (made == nullptr)
        return nullptr;
    ReleasePrivateKitMesh();
    m_UsesSharedKitMesh = true;
    return made;
}

// ---- Life of the shape

void MeshCollider::CreateShape(const Rigidbody* ignoredBody)
{
    // Starts from nothing: links, shape and private mesh are gone before the new inputs are
    // recorded, even if no shape follows.
    ReleaseShape();
    m_MeshInUse = m_Mesh;
    m_InflateInUse = m_InflateMesh;
    PxVec3 scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
        return;
    Mesh* mesh = m_Mesh;
    m_MeshUser.Unlink();
    // Joined only once a kit mesh exists, so a collider whose cook failed is not among the mesh's
    // users.
    mesh->AddObjectUser(m_MeshUser);
    const PxMeshScale meshScale(scale, PxQuat());
    if (m_Convex)
        CreateShapeAndActor(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), meshScale), ignoredBody);
    else
    {
        m_Report.Unlink();
        Rigidbody* body = FindAttachedRigidbody(ignoredBody);
        // Linked before the checks below, so the body also knows a concave collider that is
        // refused a shape.
        if (body != nullptr)
            body->LinkConcaveCollider(m_BodyLink);
        PhysicsManager* manager = GetPhysicsManager();
        // Triangles need no body or a kinematic one, and no trigger flag. On a non-kinematic body
        // the body report is queued, whether or not the collider is a trigger.
        if (body == nullptr || body->GetIsKinematic())
        {
            if (m_IsTrigger)
            {
                m_Report.message = core::string(kConcaveTriggerReport) + " " + GetMeshAssetAndNameForLog(*mesh);
                if (manager != nullptr)
                    manager->QueueColliderWarning(m_Report);
            }
            else
                CreateShapeAndActor(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), meshScale), ignoredBody);
        }
        else
        {
            m_Report.message = core::string(kNonKinematicReport) + " " + GetMeshAssetAndNameForLog(*mesh);
            if (manager != nullptr)
                manager->QueueColliderWarning(m_Report);
        }
    }
    // A private cook no shape took is given back at once.
    if (m_Shape == nullptr)
        ReleasePrivateKitMesh();
    m_Dirty = false;
}

// Swaps the geometry inside the existing shape instead of recreating it; when no kit mesh can be
// had, the shape keeps its previous scale.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    PxVec3 scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
    {
        LogColliderMessage(*this, "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                           kLogModeWarning);
        return;
    }
    const PxMeshScale meshScale(scale, PxQuat());
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    // The getter succeeds only for a shape of its own kind. The cast needs m_Convex to agree with
    // that kind, since GetKitMesh chose the mesh by m_Convex.
    if (m_Shape->getConvexMeshGeometry(convex))
    {
        convex.scale = meshScale;
        convex.convexMesh = static_cast<PxConvexMesh*>(kitMesh);
        // GetKitMesh may already have released the collider's reference to the previous private
        // mesh; the shape's own reference keeps it alive until this call replaces it.
        m_Shape->setGeometry(convex);
    }
    else if (m_Shape->getTriangleMeshGeometry(triangles))
    {
        triangles.scale = meshScale;
        triangles.triangleMesh = static_cast<PxTriangleMesh*>(kitMesh);
        m_Shape->setGeometry(triangles);
    }
}

void MeshCollider::ReleaseShape()
{
    UnlinkAll();
    Collider::ReleaseShape();
    // Comes after the base class has dropped the shape, so the collider's reference outlasts the
    // shape's use of the mesh.
    ReleasePrivateKitMesh();
    m_Dirty = false;
}

void MeshCollider::TransformChanged(int flags)
{
    // A collider that failed to get a shape retries on every change of its transform.
    if (m_Shape == nullptr)
    {
        if (IsLive())
            CreateShape(nullptr);
        return;
    }
    Collider::TransformChanged(flags);
}

// ---- Setters

void MeshCollider::SetIsTrigger(bool trigger)
{
    // Refused before the base class sees it, so the trigger flag stays as it was.
    if (trigger && !m_Convex)
    {
        LogColliderMessage(*this, kConcaveTriggerError, kLogModeError);
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetMesh(Mesh* mesh)
{
    const InstanceID id = mesh != nullptr ? mesh->GetInstanceID() : 0;
    // Compared with the mesh last built from, not with m_Mesh. Assigning the same mesh again after
    // its data changed still rebuilds, because the dirty flag is set.
    const bool unchanged = id == m_MeshInUse.GetInstanceID() && !m_Dirty;
    m_Mesh = mesh;
    if (!unchanged)
        RecreateIfLive();
}

// Rebuilds even when the value is unchanged; AwakeFromLoad relies on this when it passes m_Convex
// back in.
void MeshCollider::SetConvex(bool convex)
{
    if (!convex && m_IsTrigger)
    {
        LogColliderMessage(*this, kConcaveTriggerError, kLogModeError);
        return;
    }
    m_Convex = convex;
    RecreateIfLive();
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    // Inflation has no effect on triangles, so a concave collider just stores the flag for a later
    // convex build.
    if (m_Convex && inflate != m_InflateInUse)
        RecreateIfLive();
}

void MeshCollider::SetSkinWidth(float width)
{
    // A width of 0 is stored as 1e-20, so the getter can return something other than what was set.
    m_SkinWidth = ClampSkinWidth(width);
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_SkinWidthInUse)
        RecreateIfLive();
}
