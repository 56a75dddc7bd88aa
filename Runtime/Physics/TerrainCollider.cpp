/*
 * Turns a terrain's height field into a collision shape and, when enabled, adds box, sphere and
 * capsule shapes for its trees. Building starts in CreateShape: it drops what exists, makes the
 * geometry, creates the field's shape, links the collider to its data and then makes the trees,
 * which copy their flags, offsets and filter data from the new shape. Releasing undoes all three
 * parts together, also when the data announces its destruction. Tree offsets are stored in the
 * shapes' local poses, so a moved terrain only needs new actor poses, not new shapes.
 */
#include "Runtime/Physics/TerrainCollider.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/TerrainColliderGeometry.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <cmath>

namespace
{
constexpr const char* kTerrainTriggerWarning = "TerrainColliders can no longer act as triggers since Nimbo 5.0";
// Logged when a cell's static actor cannot be created; the next text, which differs only in a
// capital letter, is for a shape that cannot be created on such an actor.
constexpr const char* kTreeActorError = "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
constexpr const char* kTreeShapeError = "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";

void OnTerrainChangedCallback(Object* receiver, int, MessageData& data)
{
    // The height field belongs to the data's heightmap, so the shape that uses it has to go before
    // the data does. The value is compared whole, not as a bit mask; other change values leave the
    // shape alone.
    if (static_cast<int32_t>(data.data) == kTerrainChangedWillBeDestroyed)
        static_cast<TerrainCollider*>(receiver)->ReleaseShape();
}

// The terrain's pose: its world position, no rotation.
PxTransform TerrainActorPose(const Transform* transform)
{
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    return PxTransform(PxVec3(position.x, position.y, position.z));
}

// Looks at the position only: the terrain's own pose has no rotation, and CreateTrees checks the
// rotation of a tree shape separately.
bool TerrainPoseIsFinite(const PxTransform& pose)
{
    return std::isfinite(pose.p.x) && std::isfinite(pose.p.y) && std::isfinite(pose.p.z);
}

// Active with all its parents by the prefab's own flags (a prefab is never in the scene).
bool PrefabObjectActive(const GameObject& gameObject)
{
    const Transform* transform = static_cast<const Transform*>(gameObject.FindTransform());
    // Without a transform there are no parents to ask, so the object's own flag decides.
    if (transform == nullptr)
        return gameObject.IsSelfActive();
    // One inactive ancestor is enough to rule the object out, as is a transform without a game
    // object.
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsSelfActive())
            return false;
    }
    return true;
}

// The object's own colliders, then its children's, depth first.
void CollectPrefabColliders(GameObject& gameObject, dynamic_array<Collider*>& found, int depth)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        // Collects colliders of any derived type; CollectTreeColliderRecords sorts out the
        // unsupported ones, so that it can warn about them.
        if (component.IsDerivedFrom(Collider::s_TypeRecord))
            found.push_back(static_cast<Collider*>(&component));
    }
    // A transform hierarchy read from a file is bounded by its own checks; the depth keeps a
    // broken one from recursing without end.
    const Transform* transform = static_cast<const Transform*>(gameObject.FindTransform());
    // Past the limit the object's own colliders are still collected, but its children are not
    // visited.
    if (transform == nullptr || depth > 1000)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            CollectPrefabColliders(*child, found, depth + 1);
}

// Covers the values that go into a tree's shape poses and sizes. The prototype index is not looked
// at here; CreateTrees checks it against the record ranges.
bool TreeValuesAreFinite(const TreeInstance& tree)
{
    return std::isfinite(tree.position.x) && std::isfinite(tree.position.y) && std::isfinite(tree.position.z) &&
           std::isfinite(tree.widthScale) && std::isfinite(tree.heightScale);
}
} // namespace

TypeRecord TerrainCollider::s_TypeRecord{};

TerrainCollider::TerrainCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode), m_TreeActors(kMemPhysics)
{
    // The link is a member, so it points back to this collider for the collider's whole life; only
    // its node enters and leaves the data's list.
    m_HeightmapLink.owner = this;
}

TerrainCollider::~TerrainCollider()
{
    // The node lies inside this object, so a node left in the data's list would point to freed
    // memory. Unlinking happens at several points of the collider's life and has to work on a node
    // that is already out.
    m_HeightmapLink.node.Unlink();
}

void TerrainCollider::InitializeClass()
{
    Collider::InitializeClass();
    // Lets data stored with the earlier field name still set m_EnableTreeColliders.
    RegisterRenamedField("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnTerrainChanged, &OnTerrainChangedCallback,
                                                kOnTerrainChanged.parameterType);
}

void TerrainCollider::CleanupClass()
{
    Collider::CleanupClass();
}

template <typename TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    // The flag pads the stream after the one-byte bool, so that whatever follows starts aligned.
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TerrainCollider, "TerrainCollider")

void TerrainCollider::CleanupOnMainThread()
{
    m_HeightmapLink.node.Unlink();
    Collider::CleanupOnMainThread();
}

// Never passes the value on to the base class: true gives a warning, false does nothing, and the
// collider stays a non-trigger either way.
void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        ReportLogMessage(kTerrainTriggerWarning, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
}

void TerrainCollider::SetTerrainData(TerrainData* data)
{
    // Compared by instance ID, with 0 standing for null, so assigning the same data again keeps
    // the shape and does not ask for the height field. A caller that needs a rebuild for unchanged
    // data has to call CreateShape.
    if (m_TerrainData.GetInstanceID() == (data != nullptr ? data->GetInstanceID() : InstanceID(0)))
        return;
    m_TerrainData = data;
    // Also runs for null: CreateShape releases the old shape first and then stops because there is
    // no data.
    CreateShape(nullptr);
}

ColliderFrame TerrainCollider::GetShapeFrame(const Transform& transform) const
{
    // Rotation and scale keep the frame's defaults, which is how the transform's own values get
    // ignored.
    ColliderFrame frame;
    frame.position = transform.GetPosition();
    return frame;
}

// Rebuilds from nothing. Each early return leaves the collider without shape, trees or link,
// because the release comes before the first check.
void TerrainCollider::CreateShape(const Rigidbody* ignoredBody)
{
    ReleaseShape();
    TerrainData* data = m_TerrainData;
    if (data == nullptr || !IsLive())
        return;
    TerrainModuleInterface* terrain = GetTerrainModule();
    if (terrain == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    PxHeightFieldGeometry geometry;
    // Writes m_InverseTerrainSize as soon as there is a height field, even if the size then proves
    // unusable. With a null field it keeps its earlier value.
    if (!MakeTerrainColliderGeometry(terrain->GetHeightField(heightmap), heightmap.m_Scale, terrain->GetTerrainSize(heightmap),
                                     geometry, m_InverseTerrainSize))
        return;
    if (!CreateShapeAndActor(geometry, ignoredBody) || m_Shape == nullptr)
        return;
    // Linked only once the shape exists, so the data's collider count covers colliders that really
    // use its field. The trees come last because CreateTrees reads its settings from m_Shape.
    data->AddCollider(m_HeightmapLink);
    if (m_EnableTreeColliders)
        CreateTrees();
}

// Callable at any time, also with nothing built: the list of trees may be empty and the node
// unlinked.
void TerrainCollider::ReleaseShape()
{
    Collider::ReleaseShape();
    ReleaseTreeActors();
    m_HeightmapLink.node.Unlink();
}

void TerrainCollider::ReleaseTreeActors()
{
    // Without the physics object its actors went with it.
    if (GetPhysicsSDK() != nullptr)
        for (PxRigidStatic* actor : m_TreeActors)
            if (actor != nullptr)
                actor->release();
    // Cleared even when nothing was released, so no pointer to a vanished actor stays behind. In
    // PhysX, releasing an actor also takes it out of its scene and frees the shapes created on it.
    m_TreeActors.clear();
}

void TerrainCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    // On a body the base moved the shape; the trees stay static actors of their own.
    if (m_Shape != nullptr && GetAttachedRigidbody() != nullptr)
    {
        // Trees never join the body's actor, so they have to be moved here by hand. A non-finite
        // position leaves them at their last pose.
        const PxTransform pose = TerrainActorPose(GetTransform());
        if (TerrainPoseIsFinite(pose))
            for (PxRigidStatic* actor : m_TreeActors)
                if (actor != nullptr)
                    actor->setGlobalPose(pose, true);
    }
}

void TerrainCollider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr)
        return;
    const PxTransform pose = TerrainActorPose(GetTransform());
    // PhysX does not accept a non-finite pose, so the field and the trees keep the last good one.
    if (!TerrainPoseIsFinite(pose))
        return;
    // An actor with user data is left where it is; the tree actors below move in both cases.
    if (m_Shape->getActor()->userData == nullptr)
        m_Shape->getActor()->setGlobalPose(pose, true);
    for (PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

// Builds one flat list of records plus the start of each prototype's range. Prototypes with 2, 0
// and 1 usable colliders give first = {0, 2, 2, 3}: the second range, 2 up to 2, is empty. It
// works per prototype, so 65 trees of one prefab still give one warning for an unsupported
// collider.
void TerrainCollider::CollectTreeColliderRecords(const TerrainData& data, dynamic_array<TreeColliderRecord>& out,
                                                 dynamic_array<uint32_t>& first)
{
    out.clear();
    first.clear();
    for (const TreePrototype& prototype : data.GetTreePrototypes())
    {
        // Pushed before the null check, so a prototype without a prefab still has an entry and
        // later indexes do not shift.
        first.push_back(static_cast<uint32_t>(out.size()));
        GameObject* prefab = prototype.prefab;
        if (prefab == nullptr)
            continue;
        const Transform* root = static_cast<const Transform*>(prefab->FindTransform());
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        CollectPrefabColliders(*prefab, colliders, 0);
        for (Collider* collider : colliders)
        {
            GameObject* owner = collider->GetGameObjectPtr();
            // Tested before the type, so a disabled or inactive collider is dropped without a
            // warning even when its type is unsupported.
            if (!collider->GetEnabled() || owner == nullptr || !PrefabObjectActive(*owner))
                continue;
            const TypeRecord* type = collider->GetTypeRecord();
            // Compares the exact type, not derivation. CreateTrees relies on this when it treats
            // whatever is neither box nor capsule as a sphere.
            if (type != &BoxCollider::s_TypeRecord && type != &SphereCollider::s_TypeRecord && type != &CapsuleCollider::s_TypeRecord)
            {
                const core::string message =
                    Format("TerrainCollider: %s is not supported on terrain at the moment.", collider->GetClassName());
                ReportLogMessage(message, 0, "", 0, kLogModeWarning, prefab->GetInstanceID(), 0, 0);
                continue;
            }
            TreeColliderRecord record;
            record.type = type;
            record.collider = collider;
            // Kept even when the pose is not finite, as the prefab gives it.
            if (root == nullptr || !collider->ComputeLocalPose(*root, record.localPose))
                record.localPose = PxTransform();
            // The layer of the object that holds the collider, which may be a child with another
            // layer than the prefab's root.
            record.layer = owner->GetLayer();
            out.push_back(record);
        }
    }
    // The closing entry gives the last prototype an end as well, so first has one entry more than
    // there are prototypes.
    first.push_back(static_cast<uint32_t>(out.size()));
}

// Needs m_Shape, whose settings the tree shapes copy. Each tree picks a grid cell, whose actor is
// created on first use, and adds one shape per record of its prototype. If creating an actor or a
// shape fails, all trees are dropped while the height field stays.
void TerrainCollider::CreateTrees()
{
    TerrainData* data = m_TerrainData;
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    TerrainModuleInterface* terrain = GetTerrainModule();
    if (data == nullptr || physics == nullptr || scene == nullptr || terrain == nullptr || m_Shape == nullptr)
        return;
    dynamic_array<TreeColliderRecord> records(kMemTempAlloc);
    dynamic_array<uint32_t> first(kMemTempAlloc);
    CollectTreeColliderRecords(*data, records, first);
    const dynamic_array<TreeInstance>& trees = data->GetTreeInstances();
    if (records.empty() || trees.empty())
        return;

    const int32_t g = TreeGridCellsPerSide(trees.size());
    // Slots start as null and stay so for cells without trees, hence the null checks wherever the
    // list is walked. With 65 trees g is 2 and there are 4 slots.
    m_TreeActors.resize_initialized(static_cast<size_t>(g) * static_cast<size_t>(g), nullptr);
    const PxTransform cellPose = TerrainActorPose(GetTransform());
    PxMaterial* material = KitMaterial();
    if (material == nullptr || !TerrainPoseIsFinite(cellPose))
        return;
    const Vector3f size = terrain->GetTerrainSize(data->GetHeightmap());
    const PxShapeFlags flags = m_Shape->getFlags();
    const float contactOffset = m_Shape->getContactOffset();
    const float restOffset = m_Shape->getRestOffset();
    const PxFilterData simulation = m_Shape->getSimulationFilterData();
    const PxFilterData query = m_Shape->getQueryFilterData();
    const PxShapeFlags treeFlags = static_cast<PxShapeFlags>(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                            PxShapeFlag::eVISUALIZATION);

    for (const TreeInstance& tree : trees)
    {
        // A reference into the list, so a new actor is stored in its slot directly. It holds
        // because the loop never resizes the list; ReleaseTreeActors empties it, which is why both
        // failure paths return at once.
        PxRigidStatic*& actor = m_TreeActors[static_cast<size_t>(TreeGridCell(g, tree.position))];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(cellPose);
            if (actor == nullptr)
            {
                ReportLogMessage(kTreeActorError, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
                ReleaseTreeActors();
                return;
            }
            actor->userData = nullptr;
            scene->addActor(*actor);
        }
        // With one prototype first has 2 entries: index 0 gives 1 >= 2 and passes, index 1 gives 2
        // >= 2 and is skipped. The sign test comes first, because a negative index would turn into
        // a huge unsigned one.
        if (tree.index < 0 || static_cast<size_t>(tree.index) + 1 >= first.size() || !TreeValuesAreFinite(tree))
            continue;
        // Tree positions are fractions of the terrain size: 0.25 on an axis of 100 lies 25 from
        // the corner.
        const Vector3f local(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z);
        // Width scales both x and z. The factor applies to the collider's offset as well as its
        // size, so a centre 2 above the root moves to 3 at a height scale of 1.5.
        const Vector3f factor(tree.widthScale, tree.heightScale, tree.widthScale);
        for (uint32_t r = first[static_cast<size_t>(tree.index)]; r < first[static_cast<size_t>(tree.index) + 1]; ++r)
        {
            const TreeColliderRecord& record = records[r];
            PxShape* shape = nullptr;
            PxTransform pose;
            pose.q = record.localPose.q;
            pose.p = PxVec3(local.x + record.localPose.p.x * factor.x, local.y + record.localPose.p.y * factor.y,
                            local.z + record.localPose.p.z * factor.z);
            // A tree far past the terrain, or a prefab with a non-finite pose, gets no shape.
            if (!TerrainPoseIsFinite(pose) || !std::isfinite(pose.q.x) || !std::isfinite(pose.q.y) || !std::isfinite(pose.q.z) ||
                !std::isfinite(pose.q.w))
                continue;
            if (record.type == &BoxCollider::s_TypeRecord)
            {
                const Vector3f h = static_cast<BoxCollider*>(record.collider)->GetScaledHalfExtents(factor);
                shape = actor->createShape(PxBoxGeometry(h.x, h.y, h.z), &material, 1, treeFlags, pose);
            }
            else if (record.type == &CapsuleCollider::s_TypeRecord)
            {
                float radius = 0.0f, cylinder = 0.0f;
                static_cast<CapsuleCollider*>(record.collider)->GetScaledSize(factor, radius, cylinder);
                // PxCapsuleGeometry takes half the length between the caps, so a cylinder of 3 is
                // passed as 1.5.
                shape = actor->createShape(PxCapsuleGeometry(radius, cylinder * 0.5f), &material, 1, treeFlags, pose);
            }
            else
            {
                const float radius = static_cast<SphereCollider*>(record.collider)->GetScaledRadius(factor);
                shape = actor->createShape(PxSphereGeometry(radius), &material, 1, treeFlags, pose);
            }
            if (shape == nullptr)
            {
                ReportLogMessage(kTreeShapeError, 0, "", 0, kLogModeError, 0, 0, 0);
                ReleaseTreeActors();
                return;
            }
            // Replaces the flags given at creation with the field's. Trees on a terrain whose
            // field is query-only therefore become query-only too.
            shape->setFlags(flags);
            // Set before the rest offset, because PhysX wants the contact offset positive and
            // larger than the rest offset.
            if (contactOffset > 0.0f && std::isfinite(contactOffset))
                shape->setContactOffset(contactOffset);
            shape->setRestOffset(restOffset);
            shape->userData = this;
            const PxU32 layer = static_cast<PxU32>(record.layer) & 0xffu;
            // The low byte of word0 holds the layer and the rest comes from the terrain: 0x1203
            // with layer 9 becomes 0x1209.
            shape->setSimulationFilterData(PxFilterData((simulation.word0 & ~0xffu) | layer, simulation.word1, simulation.word2, simulation.word3));
            shape->setQueryFilterData(PxFilterData((query.word0 & ~0xffu) | layer, query.word1, query.word2, query.word3));
        }
    }
}
