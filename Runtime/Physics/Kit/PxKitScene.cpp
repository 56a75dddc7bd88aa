// The scene over a btDiscreteDynamicsWorld: actors and shapes in the world, the step task, pair
// filtering, material combination and the reports of the simulation-event callback.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Bullet's contact and child-pair callbacks are process-wide globals, so this counts the live
// scenes that share them. createScene installs the callbacks on the step from 0 to 1 and
// PxScene::release takes them out on the step from 1 to 0.
PxU32 g_KitSceneCount = 0;

// Builds one side of what the filter shader is told about a pair. The shape must be attached to an
// actor, since the actor supplies the static, dynamic and kinematic part of the answer.
PxFilterObjectAttributes FilterAttributes(const PxShape* shape)
{
    const PxKitActorImpl& actor = *shape->m_Impl->actor->m_Impl;
    PxFilterObjectAttributes attributes =
        actor.IsDynamic() ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (actor.IsKinematic())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if (shape->m_Impl->IsTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

constexpr PxPairFlags kTouchEvents =
    PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST;

// reportingPairCount is the number of table entries for which this holds. Code that changes
// suppressed or pairFlags, or erases an entry, must subtract the old answer first and add the new
// one afterwards, as Refilter does. BuildReports skips the manifold scan altogether when the count
// is zero.
bool IsReporting(const PxKitPair& pair)
{
    return !pair.suppressed && (pair.pairFlags & kTouchEvents) != 0;
}

// A shape with its own collision object (a trigger or query-only shape) stands in the broadphase
// by itself; a simulation shape is represented by its actor's object. The proxies stored in a pair
// come from whichever object this picks.
btCollisionObject* ObjectOf(const PxShape* shape)
{
    return shape->m_Impl->ownObject != nullptr ? shape->m_Impl->ownObject : shape->m_Impl->actor->m_Impl->object;
}

PxTriggerPair TriggerReport(const PxKitPair& pair, PxPairFlag::Enum status)
{
    // Valid only for a pair with a trigger in it: if shape 0 is not the trigger, shape 1 is taken
    // to be. The overlap filter never pairs two own objects, so the trigger side is unambiguous.
    int triggerSide = pair.shapes[0]->m_Impl->IsTrigger() ? 0 : 1;
    PxTriggerPair report;
    report.triggerShape = pair.shapes[triggerSide];
    report.triggerActor = pair.actors[triggerSide];
    report.otherShape = pair.shapes[1 - triggerSide];
    report.otherActor = pair.actors[1 - triggerSide];
    report.status = status;
    return report;
}

// The internal manifold pointer is left as the report type's default here. BuildReports fills it
// in for pairs that ask for contact points, so a touch-lost report carries none.
PxKitContactReport ContactReport(const PxKitPair& pair, PxPairFlags events)
{
    PxKitContactReport report;
    report.header.actors[0] = pair.actors[0];
    report.header.actors[1] = pair.actors[1];
    report.pair.shapes[0] = pair.shapes[0];
    report.pair.shapes[1] = pair.shapes[1];
    report.pair.events = events;
    return report;
}

// The shader's answer for a child pair, asked once while the pair's bounds overlap.
bool KitChildShapePairCallback(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    PxShape* a = PxKitShapeOf(shape0);
    PxShape* b = PxKitShapeOf(shape1);
    if (a == nullptr || b == nullptr || a->m_Impl->actor == b->m_Impl->actor)
        return false;
    // Bullet's callback receives two shapes and no world, so the scene is reached through the
    // first shape's actor. Shapes of one actor are turned away above, before the shader could be
    // asked about them.
    PxScene* scene = a->m_Impl->actor->m_Impl->scene;
    if (scene == nullptr)
        return false;
    PxKitPair* pair = scene->m_Impl->FindOrFilterPair(a, b, ObjectOf(a)->getBroadphaseHandle(),
                                                      ObjectOf(b)->getBroadphaseHandle());
    // False keeps Bullet from running the narrow phase for these two children. The suppressed pair
    // still stays in the table, which is what spares the shader the same question on the next
    // step.
    return pair != nullptr && !pair->suppressed;
}

// For 0.2 and 0.6 the modes give: minimum 0.2, multiply 0.12, maximum 0.6, and the average 0.4 for
// any other mode.
float Combine(PxCombineMode::Enum mode, float a, float b)
{
    switch (mode)
    {
    case PxCombineMode::eMIN:
        return std::min(a, b);
    case PxCombineMode::eMULTIPLY:
        return a * b;
    case PxCombineMode::eMAX:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

// Every kit object asks for this callback (CF_CUSTOM_MATERIAL_CALLBACK): friction and
// restitution of a new point from the two shapes' first materials.
bool KitContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                     const btCollisionObjectWrapper* wrapper1, int, int)
{
    const PxKitShapeImpl* s0 = PxKitShapeImplOf(wrapper0->getCollisionShape());
    const PxKitShapeImpl* s1 = PxKitShapeImplOf(wrapper1->getCollisionShape());
    // Without a kit shape on both sides there are no materials to combine, and the point keeps the
    // values Bullet gave it.
    if (s0 == nullptr || s1 == nullptr)
        return false;
    const PxMaterial& m0 = *s0->firstMaterial;
    const PxMaterial& m1 = *s1->firstMaterial;
    // When the two materials ask for different modes, the one with the larger enum value wins, so
    // the result does not depend on which body Bullet puts first. The numeric order of
    // PxCombineMode is therefore part of the behaviour.
    PxCombineMode::Enum friction = std::max(m0.getFrictionCombineMode(), m1.getFrictionCombineMode());
    PxCombineMode::Enum restitution = std::max(m0.getRestitutionCombineMode(), m1.getRestitutionCombineMode());
    // A Bullet contact point has a single sliding friction coefficient; the materials' dynamic
    // friction is what goes into it.
    point.m_combinedFriction = Combine(friction, m0.getDynamicFriction(), m1.getDynamicFriction());
    point.m_combinedRestitution = Combine(restitution, m0.getRestitution(), m1.getRestitution());
    return true;
}

// The user index tells what the user pointer is: with kPxKitShapeObject it is the shape
// implementation, otherwise the actor implementation. Setting one without the other would make
// these casts read the wrong type. On return, own is null exactly when the object is the actor's
// main one.
void ResolveObject(const btCollisionObject* object, PxKitActorImpl*& actor, PxKitShapeImpl*& own)
{
    if (object->getUserIndex() == kPxKitShapeObject)
    {
        own = static_cast<PxKitShapeImpl*>(object->getUserPointer());
        actor = own->actor->m_Impl;
    }
    else
    {
        own = nullptr;
        actor = static_cast<PxKitActorImpl*>(object->getUserPointer());
    }
}

// The part of a manifold's points that extraction reads (world positions to applied impulse).
void PrefetchManifoldPoints(const void* manifold)
{
    // Walks all the cache slots rather than the points in use: reading the count would itself
    // touch the manifold's memory, and prefetching an unused slot does no harm.
    const btPersistentManifold* m = static_cast<const btPersistentManifold*>(manifold);
    for (int i = 0; i < MANIFOLD_CACHE_SIZE; ++i)
    {
        const btManifoldPoint& point = m->getContactPoint(i);
        __builtin_prefetch(&point.m_positionWorldOnB);
        __builtin_prefetch(&point.m_appliedImpulse);
    }
}

// A null scene passes, so an actor that is in no scene can be changed at any time. Otherwise the
// call is refused from simulate until fetchResults clears the flag, because the step task reads
// and writes the same lists without a lock.
bool CheckNotSimulating(const PxScene* scene, const char* call)
{
    if (scene != nullptr && scene->m_Impl->simulating)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, call, __FILE__, __LINE__);
        return false;
    }
    return true;
}

void InstallBulletCallbacks(bool on)
{
    gContactAddedCallback = on ? &KitContactAdded : nullptr;
    gCompoundChildShapePairCallback = on ? &KitChildShapePairCallback : nullptr;
    gCompoundCompoundChildShapePairCallback = on ? &KitChildShapePairCallback : nullptr;
}
} // namespace

void PxKitAddCollisionObject(btCollisionWorld& world, btCollisionObject& object)
{
    // Static objects never pair with each other: the broadphase's own group test says so before
    // the filter below resolves either side.
    if (object.isStaticObject())
        world.addCollisionObject(&object, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    else
        world.addCollisionObject(&object);
}

// Bullet asks this when the bounds of two objects begin to overlap. The cheap rejections come
// first and the shader last, so the pair table gets no entries for objects that could never
// interact. A false answer keeps the pair out of Bullet's pair cache.
bool PxKitOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
        (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
        return false;
    PxKitActorImpl *a0, *a1;
    PxKitShapeImpl *own0, *own1;
    ResolveObject(static_cast<const btCollisionObject*>(proxy0->m_clientObject), a0, own0);
    ResolveObject(static_cast<const btCollisionObject*>(proxy1->m_clientObject), a1, own1);
    if (a0 == nullptr || a1 == nullptr || a0 == a1)
        return false;
    // Query-only shapes take part in no pair; trigger shapes never pair with each other.
    if ((own0 != nullptr && !own0->IsTrigger()) || (own1 != nullptr && !own1->IsTrigger()) ||
        (own0 != nullptr && own1 != nullptr))
        return false;
    // An actor without simulation shapes still has its main object in the world, carrying the
    // shared empty compound. Such an object is turned away here, while the actor's trigger objects
    // are judged by the tests above.
    if ((own0 == nullptr && a0->simulationShapeCount == 0) || (own1 == nullptr && a1->simulationShapeCount == 0))
        return false;
    // At least one of the two actors has to be simulated. This holds for trigger shapes as well,
    // which pair with the main object of another actor.
    if (!a0->IsSimulated() && !a1->IsSimulated())
        return false;
    // Two objects whose shape is one kit shape each: the shader decides here. Compound pairs are
    // decided per child pair by the compound algorithms' callback.
    const btCollisionShape* s0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject)->getCollisionShape();
    const btCollisionShape* s1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject)->getCollisionShape();
    if (s0->isCompound() || s1->isCompound())
        return true;
    // Both objects hold a plain kit shape at this point, so the shapes map directly to one table
    // entry, and the proxies Bullet passed in are the ones the entry remembers.
    PxKitPair* pair = a0->scene->m_Impl->FindOrFilterPair(PxKitShapeOf(s0), PxKitShapeOf(s1), proxy0, proxy1);
    return pair != nullptr && !pair->suppressed;
}

const btCollisionShape* PxKitChildShape(const btCollisionObject* object, int childIndex)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (!shape->isCompound())
        return shape;
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
    // Contact points do not always carry a usable child index. With a single child there is only
    // one possible answer, so that child is returned; with several the child is unknown and null
    // tells the caller to skip the manifold.
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return compound->getNumChildShapes() == 1 ? compound->getChildShape(0) : nullptr;
    return compound->getChildShape(childIndex);
}

namespace
{
bool IsIdentity(const PxTransform& t)
{
    // An exact comparison on purpose of use: a pose that is merely close to identity, or the equal
    // rotation (0, 0, 0, −1), counts as not identity. The caller then uses a compound, which is
    // correct for any pose, just slower.
    return t.p.x == 0.0f && t.p.y == 0.0f && t.p.z == 0.0f && t.q.x == 0.0f && t.q.y == 0.0f && t.q.z == 0.0f &&
           t.q.w == 1.0f;
}
} // namespace

namespace
{
void UpdateActorBounds(PxKitActorImpl& actor)
{
    // An object without a broadphase handle is not in the world yet, and its bounds are computed
    // when it is added. For a static actor the change is also flagged, so that the next step lets
    // sleeping bodies notice it.
    if (actor.scene != nullptr && actor.object->getBroadphaseHandle() != nullptr)
    {
        actor.scene->m_Impl->world->updateSingleAabb(actor.object);
        actor.scene->m_Impl->staticsChanged |= !actor.IsDynamic();
    }
}
} // namespace

// Adds one shape without rebuilding the rest. False means nothing was changed and the caller needs
// PxKitRebuildCompound, because the object currently shows the empty compound or a lone shape. The
// object can stay in the world: its shape type does not change, and Bullet's compound algorithms
// notice a new child list by the compound's revision.
bool PxKitAddCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (actor.compound == nullptr || actor.object->getCollisionShape() != actor.compound)
        return false;
    actor.compound->addChildShape(PxKitChildTransform(actor, shape.localPose), shape.collisionShape);
    UpdateActorBounds(actor);
    return true;
}

bool PxKitRemoveCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    // Called while the shape still counts; with one shape left the actor may go back to that
    // shape alone: a rebuild decides.
    if (actor.compound == nullptr || actor.object->getCollisionShape() != actor.compound || actor.simulationShapeCount < 3)
        return false;
    actor.compound->removeChildShape(shape.collisionShape);
    UpdateActorBounds(actor);
    return true;
}

bool PxKitMoveCompoundChild(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (actor.compound == nullptr || actor.object->getCollisionShape() != actor.compound)
        return false;
    btCompoundShape& compound = *actor.compound;
    for (int i = compound.getNumChildShapes() - 1; i >= 0; --i)
        if (compound.getChildShape(i) == shape.collisionShape)
        {
            // The last argument makes the compound recompute its local bounds, which the
            // broadphase update on the next line then reads.
            compound.updateChildTransform(i, PxKitChildTransform(actor, shape.localPose), true);
            UpdateActorBounds(actor);
            return true;
        }
    return false;
}

// Chooses what the actor's object collides with from its simulation shapes, and swaps it in if it
// differs from the present one. It is the general path behind the add, remove and move shortcuts
// above, and it may be called whether or not the actor is in a scene.
void PxKitRebuildCompound(PxKitActorImpl& actor)
{
    PxKitShapeImpl* single = nullptr;
    // Ends up with the last simulation shape found. It is used as the lone shape only when
    // simulationShapeCount is 1, and then it is the only candidate; the count must therefore agree
    // with the list.
    for (PxShape* shape : actor.shapes)
        if (shape->m_Impl->IsSimulation())
            single = shape->m_Impl;
    // No simulation shape: the physics object's shared empty compound. One at the actor's origin:
    // the object's shape itself, so Bullet runs its direct pair algorithms (box-box, ...).
    // Otherwise the actor's own compound, made when first needed.
    btCollisionShape* wanted = actor.physics->m_Impl->emptyShape;
    // The centre of mass must be at the origin too: the object's transform is that of the mass
    // centre, and a bare collision shape has no child transform to make up an offset.
    if (actor.simulationShapeCount == 1 && IsIdentity(single->localPose) && actor.cmassIdentity)
        wanted = single->collisionShape;
    else if (actor.simulationShapeCount > 0)
    {
        if (actor.compound == nullptr)
            actor.compound = new btCompoundShape(true, static_cast<int>(actor.simulationShapeCount));
        btCompoundShape& compound = *actor.compound;
        // Children are taken from the end and added again in full, so the result does not depend
        // on what the compound held before. The collision shapes themselves are not deleted here;
        // the compound only refers to them.
        while (compound.getNumChildShapes() > 0)
            compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
        for (PxShape* shape : actor.shapes)
            if (shape->m_Impl->IsSimulation())
                compound.addChildShape(PxKitChildTransform(actor, shape->m_Impl->localPose), shape->m_Impl->collisionShape);
        wanted = &compound;
    }
    // A lone shape's id goes on the object so BuildReports can name the pair without touching the
    // shape. For a compound or empty shape it is 0, which sends BuildReports to the contact
    // point's child index. A stale id here would credit contacts to the wrong shape.
    actor.object->setUserIndex2(single != nullptr && wanted == single->collisionShape ? static_cast<int>(single->id) : 0);
    PxKitSceneImpl* scene = actor.scene != nullptr ? actor.scene->m_Impl : nullptr;
    if (scene != nullptr)
        scene->staticsChanged |= !actor.IsDynamic();
    if (wanted != actor.object->getCollisionShape())
    {
        // Bullet picks a pair's algorithm by shape type when the pair appears: the object leaves
        // and re-enters the world with its new shape.
        if (scene != nullptr)
        {
            // Must come before the object leaves the world, since the table entries hold its
            // broadphase proxies and removal destroys them. Both flags are false: a touching pair
            // gets a touch-lost report, but neither the shape nor the actor is marked as removed.
            for (PxShape* shape : actor.shapes)
                scene->ForgetShapePairs(shape, false, false);
            if (actor.body != nullptr)
                scene->world->removeRigidBody(actor.body);
            else
                scene->world->removeCollisionObject(actor.object);
        }
        actor.object->setCollisionShape(wanted);
        if (scene != nullptr)
        {
            if (actor.body != nullptr)
            {
                // Adding a body gives it the world's gravity, so an actor with gravity disabled
                // has to be set back to zero after this call, not before.
                scene->world->addRigidBody(actor.body);
                if (actor.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
                    actor.body->setGravity(btVector3(0, 0, 0));
            }
            else
                PxKitAddCollisionObject(*scene->world, *actor.object);
        }
    }
    else if (scene != nullptr && actor.object->getBroadphaseHandle() != nullptr)
        scene->world->updateSingleAabb(actor.object);
    // Deleted only now, when the object no longer points at it. The comparison also protects the
    // physics object's shared empty compound, which is never owned by an actor.
    if (actor.compound != nullptr && wanted != actor.compound)
    {
        delete actor.compound;
        actor.compound = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Filtering and reports

void PxKitSceneImpl::FilterPair(PxShape* a, PxShape* b, PxKitPair& pair) const
{
    // Asks the shader and stores its answer with the shapes in the order given. The key, the
    // proxies and the touching state are left alone, so Refilter can call this on a live pair
    // without losing track of a touch in progress.
    PxPairFlags pairFlags = 0;
    PxFilterFlags filterFlags =
        desc.filterShader(FilterAttributes(a), a->m_Impl->simulationFilter, FilterAttributes(b),
                          b->m_Impl->simulationFilter, pairFlags, desc.filterShaderData, desc.filterShaderDataSize);
    pair.shapes[0] = a;
    pair.shapes[1] = b;
    pair.firstShapeId = a->m_Impl->id;
    pair.actors[0] = a->m_Impl->actor;
    pair.actors[1] = b->m_Impl->actor;
    pair.filterFlags = filterFlags;
    pair.pairFlags = pairFlags;
    // Kill and suppress are treated alike: the entry stays in the table as a remembered refusal
    // and is dropped by BuildReports once the bounds part.
    pair.suppressed = (filterFlags & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
    pair.trigger = a->m_Impl->IsTrigger() || b->m_Impl->IsTrigger();
}

// Linear probing that returns either the key's slot or the empty slot where it would go. Key 0
// marks an empty slot, so no real pair may have it. The mask needs a power-of-two table, and the
// loop ends only because Insert keeps at least half of the slots empty.
size_t PxKitPairTable::FindSlot(uint64_t key) const
{
    size_t mask = m_Slots.size() - 1;
    for (size_t slot = SlotOf(key);; slot = (slot + 1) & mask)
        if (m_Slots[slot].key == key || m_Slots[slot].key == 0)
            return slot;
}

// The pointer goes straight into the pair array. Treat it as good only until the next Insert or
// EraseAt, since growth may move the pairs and an erase moves the last pair into the gap.
PxKitPair* PxKitPairTable::Find(uint64_t key)
{
    if (m_Slots.empty())
        return nullptr;
    const Slot& slot = m_Slots[FindSlot(key)];
    return slot.key == key ? &m_Pairs[slot.index] : nullptr;
}

void PxKitPairTable::Grow()
{
    size_t size = m_Slots.empty() ? 64 : m_Slots.size() * 2;
    // The old slots can be thrown away because each pair carries its own key; the slots are
    // rebuilt from the pair array and pair indices do not change.
    m_Slots.assign(size, Slot{0, 0});
    for (PxU32 i = 0; i < m_Pairs.size(); ++i)
        m_Slots[FindSlot(m_Pairs[i].key)] = Slot{m_Pairs[i].key, i};
}

// The key must not be in the table yet; FindOrFilterPair looks first. A duplicate would leave two
// pairs for one slot, and the older one could no longer be found.
PxKitPair& PxKitPairTable::Insert(uint64_t key)
{
    // Grows before the table would be more than half full. The first insert makes 64 slots; the
    // 32nd pair still fits (32 * 2 = 64), and the 33rd gives 66 > 64 and doubles the table to 128.
    if ((m_Pairs.size() + 1) * 2 > m_Slots.size())
        Grow();
    m_Slots[FindSlot(key)] = Slot{key, static_cast<PxU32>(m_Pairs.size())};
    m_Pairs.emplace_back();
    m_Pairs.back().key = key;
    return m_Pairs.back();
}

void PxKitPairTable::EraseAt(PxU32 index)
{
    size_t mask = m_Slots.size() - 1;
    // The slot is looked up while the pair still holds its key, so the slot side has to be
    // repaired before the pair array is touched.
    size_t hole = FindSlot(m_Pairs[index].key);
    // Backward shift: later members of the probe run move up into the hole.
    for (size_t next = (hole + 1) & mask; m_Slots[next].key != 0; next = (next + 1) & mask)
    {
        size_t home = SlotOf(m_Slots[next].key);
        // An entry may move only if its home slot is not after the hole, otherwise a search from
        // its home would miss it. With the hole at 10 and an entry at 12: home 9 gives 3 >= 2 and
        // it moves, home 11 gives 1 >= 2 and it stays. The mask keeps the distances right when the
        // run wraps past the end.
        if (((next - home) & mask) >= ((next - hole) & mask))
        {
            m_Slots[hole] = m_Slots[next];
            hole = next;
        }
    }
    m_Slots[hole] = Slot{0, 0};
    PxU32 last = static_cast<PxU32>(m_Pairs.size() - 1);
    if (index != last)
    {
        // The last pair fills the gap to keep the array dense, and its slot is pointed at the new
        // index. Loops that erase while iterating must look at the same index again, because it
        // now holds a pair they have not visited.
        m_Pairs[index] = m_Pairs[last];
        m_Slots[FindSlot(m_Pairs[index].key)].index = index;
    }
    m_Pairs.pop_back();
}

PxKitPair* PxKitSceneImpl::FindOrFilterPair(PxShape* a, PxShape* b, const btBroadphaseProxy* proxyA,
                                            const btBroadphaseProxy* proxyB)
{
    // Reached both from the overlap filter and from the compound child callback, so the shader is
    // asked once however the pair is met. The shape order of the first meeting is kept for the
    // life of the entry, whatever order later manifolds use.
    uint64_t key = PxKitPairKey(a, b);
    if (PxKitPair* found = pairs.Find(key))
        return found;
    PxKitPair& pair = pairs.Insert(key);
    FilterPair(a, b, pair);
    pair.proxies[0] = proxyA;
    pair.proxies[1] = proxyB;
    reportingPairCount += IsReporting(pair);
    return &pair;
}

void PxKitSceneImpl::Refilter()
{
    staticsChanged = true;
    for (PxU32 i = 0; i < pairs.Size(); ++i)
    {
        PxKitPair& pair = pairs.At(i);
        // One changed shape is enough to ask again. The flags are cleared only after the whole
        // table has been walked, because a shape can be part of many pairs.
        if (!pair.shapes[0]->m_Impl->filterDirty && !pair.shapes[1]->m_Impl->filterDirty)
            continue;
        // Subtracted before FilterPair overwrites the flags and added after it; in any other order
        // the count would drift away from the table.
        reportingPairCount -= IsReporting(pair);
        FilterPair(pair.shapes[0], pair.shapes[1], pair);
        reportingPairCount += IsReporting(pair);
        // A pair of two plain objects was kept by Bullet's pair cache: a suppressed one leaves it.
        btCollisionObject* o0 = ObjectOf(pair.shapes[0]);
        btCollisionObject* o1 = ObjectOf(pair.shapes[1]);
        // Compounds need no removal from the cache: their children are put to
        // KitChildShapePairCallback, which finds the new answer in the table. Objects outside the
        // broadphase have no cached pair to remove.
        if (pair.suppressed && !o0->getCollisionShape()->isCompound() && !o1->getCollisionShape()->isCompound() &&
            o0->getBroadphaseHandle() != nullptr && o1->getBroadphaseHandle() != nullptr)
            broadphase->getOverlappingPairCache()->removeOverlappingPair(o0->getBroadphaseHandle(),
                                                                          o1->getBroadphaseHandle(), dispatcher);
    }
    for (PxRigidActor* actor : actors)
        for (PxShape* shape : actor->m_Impl->shapes)
            shape->m_Impl->filterDirty = false;
    anyFilterDirty = false;
}

// Drops the shape's table entries and queues the touch-lost reports that BuildReports could no
// longer produce. They go into separate lists because BuildReports clears its own at each step,
// while these must last until fetchResults delivers them. Call it before the shape's object leaves
// the world.
void PxKitSceneImpl::ForgetShapePairs(PxShape* shape, bool removed, bool actorRemoved)
{
    for (PxU32 i = 0; i < pairs.Size();)
    {
        PxKitPair& pair = pairs.At(i);
        if (pair.shapes[0] != shape && pair.shapes[1] != shape)
        {
            ++i;
            continue;
        }
        if (pair.touching && !pair.suppressed && (pair.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
        {
            int side = pair.shapes[0] == shape ? 0 : 1;
            if (pair.trigger)
            {
                PxTriggerPair report = TriggerReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST);
                if (removed)
                    report.flags = report.triggerShape == shape ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                                                                : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
                removedTriggerReports.push_back(report);
            }
            else
            {
                PxKitContactReport report = ContactReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST);
                if (actorRemoved)
                    report.header.flags =
                        side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1;
                if (removed)
                    report.pair.flags = side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
                removedContactReports.push_back(report);
            }
        }
        reportingPairCount -= IsReporting(pair);
        // No increment after an erase: the former last pair now sits at i and still has to be
        // checked.
        pairs.EraseAt(i);
    }
}

// Wakes the bodies that rest on or against the object, which would otherwise stay asleep with
// their support gone. It reads Bullet's manifolds, so it has to run while the object is still in
// the world. Manifolds without contact points are bounds overlaps only and wake nothing.
void PxKitSceneImpl::WakeTouching(btCollisionObject* object)
{
    for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* other = nullptr;
        if (manifold->getBody0() == object)
            other = manifold->getBody1();
        else if (manifold->getBody1() == object)
            other = manifold->getBody0();
        if (other != nullptr && manifold->getNumContacts() > 0)
            if (btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(other)))
                if (!body->isStaticOrKinematicObject())
                    body->activate(true);
    }
}

// One step, run by the step task while the scene is marked as simulating. Changes collected since
// the last step (filters, kinematic targets, trigger poses, speed caps) are applied first, then
// Bullet advances, then joints and reports are worked out from the result. Nothing is delivered
// here; fetchResults does that on the caller's thread.
void PxKitSceneImpl::Step()
{
    // Advanced first, so that a pair's touchedStep equals it only if the pair was seen touching in
    // this very step.
    ++stepIndex;
    if (anyFilterDirty)
        Refilter();
    // A kinematic body's target becomes its pose for the step: Bullet derives its velocity from
    // the pose it had before.
    if (anyKinematicTarget)
    {
        for (PxRigidActor* actor : actors)
        {
            PxKitActorImpl& impl = *actor->m_Impl;
            if (!impl.hasKinematicTarget)
                continue;
            impl.body->setWorldTransform(PxKitObjectTransform(impl, pxkit::ToBullet(impl.kinematicTarget)));
            impl.hasKinematicTarget = false;
        }
        anyKinematicTarget = false;
    }
    // Trigger and query-only objects do not move with Bullet's bodies, so they are placed at their
    // actor's pose here. They keep that pose during the step.
    if (ownObjectActorCount > 0)
        for (PxRigidActor* actor : actors)
            if (actor->m_Impl->ownObjectCount > 0)
                PoseShapeObjects(*actor->m_Impl);
    // Bullet has one solver count for the world: the largest a body asked for. Angular speeds
    // above a body's cap are cut down to it before the step.
    if (anyBodySolverSettings)
    {
        PxU32 iterations = 0;
        for (PxRigidActor* actor : actors)
        {
            PxKitActorImpl& impl = *actor->m_Impl;
            if (!impl.IsSimulated())
                continue;
            if (impl.solverCountsSet)
                iterations = std::max(iterations, impl.positionIterations);
            if (impl.maxAngularVelocitySet)
            {
                const btVector3 w = impl.body->getAngularVelocity();
                const float speed = w.length();
                // Scaling the vector keeps the axis: a speed of 20 with a cap of 5 is multiplied
                // by 0.25. The test against zero guards the division when the cap is negative and
                // the body does not spin.
                if (speed > impl.maxAngularVelocity && speed > 0.0f)
                    impl.body->setAngularVelocity(w * (impl.maxAngularVelocity / speed));
            }
        }
        // Zero means no simulated body set a count, and the solver keeps the number it has.
        if (iterations > 0)
            world->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    }
    for (PxRigidActor* actor : actors)
        if (actor->m_Impl->IsDynamic())
            actor->m_Impl->stepStartVelocity = actor->m_Impl->body->getLinearVelocity();
    // Bullet skips a pair when both of its objects are inactive, so a sleeping body would not
    // collide with a static that was added or moved beside it. Statics count as active for this
    // one step and are put back to sleep right after, which keeps ordinary steps cheap.
    const bool wakeStatics = staticsChanged;
    staticsChanged = false;
    if (wakeStatics)
        SetStaticsAwake(true);
    // With zero substeps allowed, Bullet advances once by exactly stepTime instead of splitting
    // the time into fixed steps and interpolating.
    world->stepSimulation(stepTime, 0);
    if (wakeStatics)
        SetStaticsAwake(false);
    if (!joints.empty())
        BreakJoints();
    BuildReports();
}

void PxKitSceneImpl::SetStaticsAwake(bool awake)
{
    const int state = awake ? ACTIVE_TAG : ISLAND_SLEEPING;
    for (PxRigidActor* actor : actors)
    {
        PxKitActorImpl& impl = *actor->m_Impl;
        if (impl.IsDynamic())
            continue;
        // The forced variant is needed because the ordinary setter leaves some activation states
        // unchanged.
        impl.object->forceActivationState(state);
        for (PxShape* shape : impl.shapes)
            if (btCollisionObject* own = shape->m_Impl->ownObject)
                own->forceActivationState(state);
    }
}

// Turns Bullet's manifolds into events in three passes: touching pairs become found or persists,
// pairs not seen this step become lost or are forgotten, and then sleep changes are collected. The
// second pass relies on the touchedStep marks the first one leaves.
void PxKitSceneImpl::BuildReports()
{
    contactReports.clear();
    triggerReports.clear();
    woken.clear();
    slept.clear();

    if (reportingPairCount > 0)
    {
        for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i)
        {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
            int count = manifold->getNumContacts();
            if (count == 0)
                continue;
            // An object whose shape is one kit shape holds that shape's id (user index 2); others
            // name their shapes through the first point's child indices. No kit object is touched
            // to find the pair.
            int index0 = manifold->getBody0()->getUserIndex2();
            int index1 = manifold->getBody1()->getUserIndex2();
            PxU32 id0 = static_cast<PxU32>(index0), id1 = static_cast<PxU32>(index1);
            // If either object lacks an id, both are resolved again through their shapes. That
            // works for the plain side too, since PxKitChildShape returns a non-compound shape
            // itself.
            if (index0 <= 0 || index1 <= 0)
            {
                const btManifoldPoint& first = manifold->getContactPoint(0);
                const btCollisionShape* c0 = PxKitChildShape(manifold->getBody0(), first.m_index0);
                const btCollisionShape* c1 = PxKitChildShape(manifold->getBody1(), first.m_index1);
                if (c0 == nullptr || c1 == nullptr)
                    continue;
                id0 = static_cast<PxU32>(c0->getUserIndex());
                id1 = static_cast<PxU32>(c1->getUserIndex());
            }
            PxKitPair* found = pairs.Find(PxKitPairKey(id0, id1));
            if (found == nullptr)
                continue;
            PxKitPair& pair = *found;
            // Two objects can have several manifolds for the same pair of shapes; the step mark
            // limits the pair to one event per step, taken from the first manifold that counts.
            if (!IsReporting(pair) || pair.touchedStep == stepIndex)
                continue;
            if (pair.trigger)
            {
                // Bullet keeps contact points while the surfaces are still slightly apart. A
                // trigger counts as entered only if some point has a distance of zero or less:
                // points at 0.01 and 0.004 are not a touch, 0.01 and −0.002 are.
                bool inside = false;
                for (int j = 0; j < count && !inside; ++j)
                    inside = manifold->getContactPoint(j).getDistance() <= 0.0f;
                if (!inside)
                    continue;
            }
            PxPairFlags event = pair.touching ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
            // Recorded before checking whether the event is wanted. A pair that asks only for
            // touch-lost gets no report now, but must be known as touching for the loss to be
            // noticed later.
            pair.touching = true;
            pair.touchedStep = stepIndex;
            if (!(pair.pairFlags & event))
                continue;
            if (pair.trigger)
            {
                // Triggers get found and lost events only; a persisting overlap ends here without
                // a report even if the shader asked for it.
                if (event == PxPairFlag::eNOTIFY_TOUCH_FOUND)
                    triggerReports.push_back(TriggerReport(pair, PxPairFlag::eNOTIFY_TOUCH_FOUND));
                continue;
            }
            PxKitContactReport report = ContactReport(pair, event);
            if (pair.pairFlags & PxPairFlag::eNOTIFY_CONTACT_POINTS)
            {
                // Bullet's normal points from body 1 towards body 0; the report's from shape 1 to 0.
                report.pair.internalManifold = manifold;
                // The manifold may list the two bodies in the opposite order to the pair. If body
                // 0 is the pair's first shape the normal is used as it is, otherwise
                // extractContacts has to reverse it.
                report.pair.internalNormalSign = id0 == pair.firstShapeId ? 1.0f : -1.0f;
                report.pair.contactCount = static_cast<PxU16>(count);
                report.pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
            }
            contactReports.push_back(report);
        }
    }

    // Pairs that stopped touching, then pairs whose actors' bounds parted (filtered anew when
    // they meet again).
    for (PxU32 i = 0; i < pairs.Size();)
    {
        // Lost and erase are separate decisions: a pair can stop touching while its bounds still
        // overlap, and then the entry stays so that the shader's answer is not asked for again.
        PxKitPair& pair = pairs.At(i);
        if (pair.touchedStep == stepIndex)
        {
            ++i;
            continue;
        }
        if (pair.touching)
        {
            pair.touching = false;
            if (IsReporting(pair) && (pair.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            {
                if (pair.trigger)
                    triggerReports.push_back(TriggerReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST));
                else
                    contactReports.push_back(ContactReport(pair, PxPairFlag::eNOTIFY_TOUCH_LOST));
            }
        }
        const btBroadphaseProxy* p0 = pair.proxies[0];
        const btBroadphaseProxy* p1 = pair.proxies[1];
        if (!pair.touching &&
            (p0 == nullptr || p1 == nullptr ||
             !TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax)))
        {
            // The count is corrected while the entry can still be read; after EraseAt the
            // reference shows a different pair or none.
            reportingPairCount -= IsReporting(pair);
            pairs.EraseAt(i);
        }
        else
            ++i;
    }

    if (sleepNotifyActorCount > 0)
    {
        for (PxRigidActor* actor : actors)
        {
            PxKitActorImpl& impl = *actor->m_Impl;
            if (!impl.IsDynamic() || !(impl.actorFlags & PxActorFlag::eSEND_SLEEP_NOTIFIES))
                continue;
            bool sleeping = impl.body->getActivationState() == ISLAND_SLEEPING;
            // Only a change since the last recorded state is reported. A body that falls asleep
            // and wakes within one step leaves no trace.
            if (sleeping != impl.reportedSleeping)
                (sleeping ? slept : woken).push_back(actor);
            impl.reportedSleeping = sleeping;
        }
    }
}

// Reads Bullet's live manifold, not a copy, so it belongs inside the onContact call that delivered
// the pair; the next step rewrites the points. Lost touches and pairs that did not ask for contact
// points have no manifold and give 0.
PxU32 PxContactPair::extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
{
    const btPersistentManifold* manifold = static_cast<const btPersistentManifold*>(internalManifold);
    if (manifold == nullptr)
        return 0;
    // The smallest of three limits: the count when the report was made, the points the manifold
    // has now, and the caller's room. With 3, 3 and a buffer of 2, two points are written.
    PxU32 count = std::min<PxU32>(std::min<PxU32>(contactCount, static_cast<PxU32>(manifold->getNumContacts())), bufferSize);
    for (PxU32 i = 0; i < count; ++i)
    {
        const btManifoldPoint& point = manifold->getContactPoint(static_cast<int>(i));
        PxContactPairPoint& out = userBuffer[i];
        // The midpoint of the two surface points, so a penetrating or slightly separated contact
        // is placed between the shapes.
        out.position = pxkit::FromBullet((point.m_positionWorldOnA + point.m_positionWorldOnB) * 0.5f);
        out.separation = point.getDistance();
        out.normal = pxkit::FromBullet(point.m_normalWorldOnB) * internalNormalSign;
        out.internalFaceIndex0 = 0;
        // Only the impulse along the normal; the friction impulses Bullet keeps for the point are
        // not included.
        out.impulse = out.normal * point.m_appliedImpulse;
        out.internalFaceIndex1 = 0;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Step task

void PxKitStepTask::run()
{
    m_Scene.Step();
}

void PxKitStepTask::release()
{
    // The reference is taken before the base class releases the task, so the last line needs no
    // member of it. The release store pairs with the acquire load in checkResults: a thread that
    // sees the flag also sees everything Step wrote.
    PxKitSceneImpl& scene = m_Scene;
    PxLightCpuTask::release();
    // Last touch of the task: fetchResults may return as soon as it sees the flag.
    scene.stepDone.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Scene

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER,
                      "PxPhysics::createScene: the scene description needs a filter shader and a CPU dispatcher",
                      __FILE__, __LINE__);
        return nullptr;
    }
    PxScene* scene = pxkit::New<PxScene>("PxScene");
    PxKitSceneImpl* impl = pxkit::New<PxKitSceneImpl>("PxScene", desc);
    if (scene == nullptr || impl == nullptr)
    {
        pxkit::Delete(scene);
        pxkit::Delete(impl);
        return nullptr;
    }
    scene->m_Impl = impl;
    scene->userData = desc.userData;
    impl->scene = scene;
    impl->physics = this;
    impl->configuration = pxkit::New<btDefaultCollisionConfiguration>("btDefaultCollisionConfiguration");
    impl->dispatcher = pxkit::New<btCollisionDispatcher>("btCollisionDispatcher", impl->configuration);
    impl->broadphase = pxkit::New<btDbvtBroadphase>("btDbvtBroadphase");
    impl->solver = pxkit::New<btSequentialImpulseConstraintSolver>("btSequentialImpulseConstraintSolver");
    impl->world = pxkit::New<btDiscreteDynamicsWorld>("btDiscreteDynamicsWorld", impl->dispatcher, impl->broadphase,
                                                      impl->solver, impl->configuration);
    // The filter lives inside the scene implementation, so the implementation has to outlive the
    // world; PxScene::release deletes it last.
    impl->world->getPairCache()->setOverlapFilterCallback(&impl->overlapFilter);
    impl->world->setGravity(pxkit::ToBullet(desc.gravity));
    impl->world->getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    if (g_KitSceneCount++ == 0)
        InstallBulletCallbacks(true);
    m_Impl->scenes.push_back(scene);
    return scene;
}

void PxScene::release()
{
    PxKitSceneImpl* impl = m_Impl;
    // A running step still uses the world, so it is waited for and its events are delivered as in
    // a normal fetch before anything is taken apart.
    if (impl->simulating)
        fetchResults(true);
    PxKitRemoveSceneJoints(*impl);
    // Actors are detached, not destroyed: they can be added to another scene afterwards. The pair
    // table is not cleaned up, so a touch that ends this way is not reported.
    while (!impl->actors.empty())
    {
        PxKitActorImpl& actor = *impl->actors.back()->m_Impl;
        impl->RemoveObjects(actor);
        actor.scene = nullptr;
        impl->actors.pop_back();
    }
    // Reverse order of creation. The world uses the broadphase and the dispatcher while it is
    // destroyed, and the dispatcher uses the configuration.
    pxkit::Delete(impl->world);
    pxkit::Delete(impl->solver);
    pxkit::Delete(impl->broadphase);
    pxkit::Delete(impl->dispatcher);
    pxkit::Delete(impl->configuration);
    auto& scenes = impl->physics->m_Impl->scenes;
    scenes.erase(std::find(scenes.begin(), scenes.end(), this));
    if (--g_KitSceneCount == 0)
        InstallBulletCallbacks(false);
    pxkit::Delete(impl);
    pxkit::Delete(this);
}

void PxKitSceneImpl::AddShapeObject(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    // The pose comes first because adding the object computes its broadphase bounds from the
    // transform it has at that moment.
    shape.ownObject->setWorldTransform(PxKitActorWorldTransform(actor));
    PxKitAddCollisionObject(*world, *shape.ownObject);
    staticsChanged |= !actor.IsDynamic();
}

void PxKitSceneImpl::RemoveShapeObject(PxKitShapeImpl& shape)
{
    world->removeCollisionObject(shape.ownObject);
}

void PxKitSceneImpl::AddObjects(PxKitActorImpl& actor)
{
    if (actor.body != nullptr)
        world->addRigidBody(actor.body);
    else
        PxKitAddCollisionObject(*world, *actor.object);
    for (PxShape* shape : actor.shapes)
        if (shape->m_Impl->ownObject != nullptr)
            AddShapeObject(actor, *shape->m_Impl);
    // Both counters let a step skip a walk over all actors. RemoveObjects subtracts by the same
    // conditions, so code that changes ownObjectCount or the sleep flag while the actor is in the
    // scene must adjust them itself.
    ownObjectActorCount += actor.ownObjectCount > 0;
    sleepNotifyActorCount += (actor.actorFlags & PxActorFlag::eSEND_SLEEP_NOTIFIES) != 0;
    staticsChanged |= !actor.IsDynamic();
}

void PxKitSceneImpl::RemoveObjects(PxKitActorImpl& actor)
{
    for (PxShape* shape : actor.shapes)
        if (shape->m_Impl->ownObject != nullptr)
            RemoveShapeObject(*shape->m_Impl);
    if (actor.body != nullptr)
        world->removeRigidBody(actor.body);
    else
        world->removeCollisionObject(actor.object);
    ownObjectActorCount -= actor.ownObjectCount > 0;
    sleepNotifyActorCount -= (actor.actorFlags & PxActorFlag::eSEND_SLEEP_NOTIFIES) != 0;
}

void PxKitSceneImpl::PoseShapeObjects(PxKitActorImpl& actor)
{
    for (PxShape* shape : actor.shapes)
        if (shape->m_Impl->ownObject != nullptr)
            shape->m_Impl->ownObject->setWorldTransform(PxKitActorWorldTransform(actor));
}

void PxScene::addActor(PxActor& actor)
{
    PxKitActorImpl& impl = *actor.m_Impl;
    if (impl.scene != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is already in a scene", __FILE__,
                      __LINE__);
        return;
    }
    if (!CheckNotSimulating(this, "PxScene::addActor: not allowed while the scene simulates"))
        return;
    impl.scene = this;
    if (impl.solverCountsSet || impl.maxAngularVelocitySet)
        m_Impl->anyBodySolverSettings = true;
    // The actor remembers its place in the list so that removal does not have to search for it.
    impl.indexInScene = static_cast<PxU32>(m_Impl->actors.size());
    m_Impl->actors.push_back(impl.actor);
    if (impl.body != nullptr && (impl.actorFlags & PxActorFlag::eDISABLE_GRAVITY))
        impl.body->setGravity(btVector3(0, 0, 0));
    m_Impl->AddObjects(impl);
    // Starts from the state the body arrives with, so an actor added asleep is not announced as
    // just having fallen asleep.
    impl.reportedSleeping = impl.body != nullptr && impl.body->getActivationState() == ISLAND_SLEEPING;
    if (!impl.joints.empty())
        PxKitPlaceActorJoints(impl);
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    PxKitActorImpl& impl = *actor.m_Impl;
    if (impl.scene != this)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: the actor is not in this scene",
                      __FILE__, __LINE__);
        return;
    }
    if (!CheckNotSimulating(this, "PxScene::removeActor: not allowed while the scene simulates"))
        return;
    PxKitSceneImpl& scene = *m_Impl;
    // The order matters from here on: the pairs need the broadphase proxies and the wake-up needs
    // the manifolds, and RemoveObjects ends the life of both.
    for (PxShape* shape : impl.shapes)
        scene.ForgetShapePairs(shape, true, true);
    if (wakeOnLostTouch)
    {
        scene.WakeTouching(impl.object);
        for (PxShape* shape : impl.shapes)
            if (shape->m_Impl->ownObject != nullptr)
                scene.WakeTouching(shape->m_Impl->ownObject);
    }
    scene.RemoveObjects(impl);
    // The last actor takes the freed place, so removal costs the same for any scene size but
    // changes the order getActors returns. If the actor is itself the last, it is written over
    // itself and then popped.
    PxRigidActor* last = scene.actors.back();
    scene.actors[impl.indexInScene] = last;
    last->m_Impl->indexInScene = impl.indexInScene;
    scene.actors.pop_back();
    impl.scene = nullptr;
    if (!impl.joints.empty())
        PxKitPlaceActorJoints(impl);
}

PxU32 PxScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
    for (PxRigidActor* actor : m_Impl->actors)
        count += ((1u << actor->m_Impl->type) & types) != 0;
    return count;
}

// startIndex counts matching actors, not list places. For a list S, D0, D1, D2 with only dynamics
// selected, startIndex 1 and a buffer of 1, D0 is skipped, D1 is written and the result is 1.
// Paging is consistent only while no actor is added or removed between calls.
PxU32 PxScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 seen = 0, written = 0;
    for (PxRigidActor* actor : m_Impl->actors)
    {
        if (!((1u << actor->m_Impl->type) & types))
            continue;
        if (seen++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = actor;
    }
    return written;
}

bool PxScene::simulate(float elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    PxKitSceneImpl& impl = *m_Impl;
    if (impl.simulating)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate: the previous step was not fetched",
                      __FILE__, __LINE__);
        return false;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative times;
    // the second test refuses infinity.
    if (!(elapsedTime > 0.0f) || !std::isfinite(elapsedTime))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: the elapsed time must be positive",
                      __FILE__, __LINE__);
        return false;
    }
    ++PxKitGetCallCounts().simulate;
    impl.simulating = true;
    ++pxkit::g_SimulatingSceneCount;
    // The flag, the step time and the simulating mark must all be set before the task's reference
    // is dropped, because the step may then start at once on another thread.
    impl.stepDone.store(false, std::memory_order_relaxed);
    impl.stepTime = elapsedTime;
    impl.stepTask.setContinuation(impl.taskManager, completionTask);
    impl.stepTask.removeReference();
    return true;
}

bool PxScene::checkResults(bool block)
{
    PxKitSceneImpl& impl = *m_Impl;
    // False also means that no step was started, so a blocking call without a preceding simulate
    // returns immediately instead of waiting forever.
    if (!impl.simulating)
        return false;
    while (!impl.stepDone.load(std::memory_order_acquire))
    {
        if (!block)
            return false;
        // The waiting thread runs a job itself when it can and yields only when there was none to
        // run, so waiting does not take a thread away from the job system.
        if (!ExecuteOneJob())
            std::this_thread::yield();
    }
    return true;
}

bool PxScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    if (!checkResults(block))
        return false;
    PxKitSceneImpl& impl = *m_Impl;
    // Cleared before the first callback, so that callbacks may add and remove actors. A call that
    // returned false above leaves the scene simulating and can be repeated.
    impl.simulating = false;
    --pxkit::g_SimulatingSceneCount;
    PxSimulationEventCallback* callback = impl.desc.simulationEventCallback;
    // A callback that removes actors adds removal reports for the next fetch: only these are delivered.
    const size_t removedContacts = impl.removedContactReports.size();
    const size_t removedTriggers = impl.removedTriggerReports.size();
    if (callback != nullptr)
    {
        for (size_t i = 0; i < removedContacts; ++i)
        {
            // A copy, not a reference: a callback that removes an actor appends to this same list
            // and may move its storage while the report is in use. The triggers below are copied
            // for the same reason.
            PxKitContactReport report = impl.removedContactReports[i];
            callback->onContact(report.header, &report.pair, 1);
        }
        if (removedTriggers > 0)
        {
            pxkit::Vector<PxTriggerPair> triggers(impl.removedTriggerReports.begin(),
                                                  impl.removedTriggerReports.begin() + removedTriggers);
            callback->onTrigger(triggers.data(), static_cast<PxU32>(removedTriggers));
        }
        if (!impl.brokenJoints.empty())
            callback->onConstraintBreak(impl.brokenJoints.data(), static_cast<PxU32>(impl.brokenJoints.size()));
        if (!impl.woken.empty())
            callback->onWake(impl.woken.data(), static_cast<PxU32>(impl.woken.size()));
        if (!impl.slept.empty())
            callback->onSleep(impl.slept.data(), static_cast<PxU32>(impl.slept.size()));
        // The step may have run on another core: the points a callback extracts are fetched a few
        // pairs ahead.
        constexpr size_t kPrefetchAhead = 4;
        impl.reportingContacts = true;
        ++pxkit::g_BodyHandleReads.reportingSceneCount;
        for (size_t i = 0, n = impl.contactReports.size(); i < n; ++i)
        {
            if (i + kPrefetchAhead < n)
                if (const void* ahead = impl.contactReports[i + kPrefetchAhead].pair.internalManifold)
                    PrefetchManifoldPoints(ahead);
            // A reference is enough here, since this list is rebuilt by the step and not appended
            // to by removals.
            PxKitContactReport& report = impl.contactReports[i];
            callback->onContact(report.header, &report.pair, 1);
        }
        impl.reportingContacts = false;
        --pxkit::g_BodyHandleReads.reportingSceneCount;
        if (!impl.triggerReports.empty())
            callback->onTrigger(impl.triggerReports.data(), static_cast<PxU32>(impl.triggerReports.size()));
    }
    // Emptied even when no callback is set, otherwise undelivered reports would pile up. Only the
    // removal reports counted at the start are erased; those added by the callbacks stay at the
    // front for the next fetch.
    impl.brokenJoints.clear();
    impl.removedContactReports.erase(impl.removedContactReports.begin(),
                                     impl.removedContactReports.begin() + removedContacts);
    impl.removedTriggerReports.erase(impl.removedTriggerReports.begin(),
                                     impl.removedTriggerReports.begin() + removedTriggers);
    return true;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    ++PxKitGetCallCounts().setGravity;
    m_Impl->desc.gravity = gravity;
    m_Impl->world->setGravity(pxkit::ToBullet(gravity));
    // Bullet hands the new gravity only to awake bodies; sleeping ones need it too.
    for (PxRigidActor* actor : m_Impl->actors)
        if (actor->m_Impl->body != nullptr && !(actor->m_Impl->actorFlags & PxActorFlag::eDISABLE_GRAVITY))
            actor->m_Impl->body->setGravity(pxkit::ToBullet(gravity));
}

PxVec3 PxScene::getGravity() const
{
    return m_Impl->desc.gravity;
}

void PxScene::setBounceThresholdVelocity(float velocity)
{
    // The description answers the getter and the solver setting drives the simulation; both are
    // written so that they cannot disagree.
    m_Impl->desc.bounceThresholdVelocity = velocity;
    m_Impl->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

float PxScene::getBounceThresholdVelocity() const
{
    return m_Impl->desc.bounceThresholdVelocity;
}

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback)
{
    m_Impl->desc.simulationEventCallback = callback;
}

PxSimulationEventCallback* PxScene::getSimulationEventCallback() const
{
    return m_Impl->desc.simulationEventCallback;
}

void PxScene::getSimulationStatistics(PxSimulationStatistics& statistics) const
{
    statistics = PxSimulationStatistics();
    for (PxRigidActor* actor : m_Impl->actors)
    {
        const PxKitActorImpl& impl = *actor->m_Impl;
        statistics.nbShapes += static_cast<PxU32>(impl.shapes.size());
        if (!impl.IsDynamic())
        {
            ++statistics.nbStaticBodies;
            continue;
        }
        // Kinematic bodies are counted as dynamic too, but their activity is counted apart. One
        // static, one awake kinematic and one sleeping dynamic give 2 dynamic bodies, 1 kinematic,
        // 1 active kinematic and 0 active dynamic.
        ++statistics.nbDynamicBodies;
        bool active = impl.body->getActivationState() != ISLAND_SLEEPING;
        if (impl.IsKinematic())
        {
            ++statistics.nbKinematicBodies;
            statistics.nbActiveKinematicBodies += active;
        }
        else
            statistics.nbActiveDynamicBodies += active;
    }
}

PxSceneFlags PxScene::getFlags() const
{
    return m_Impl->desc.flags;
}

PxTaskManager* PxScene::getTaskManager() const
{
    return &m_Impl->taskManager;
}

PxPhysics& PxScene::getPhysics() const
{
    return *m_Impl->physics;
}
