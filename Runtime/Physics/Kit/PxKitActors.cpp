// Rigid actors and their shapes over Bullet's collision objects and compound shapes.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <algorithm>
#include <cmath>

namespace
{
bool IsFinitePose(const PxTransform& t)
{
    return std::isfinite(t.p.x) && std::isfinite(t.p.y) && std::isfinite(t.p.z) && std::isfinite(t.q.x) &&
           std::isfinite(t.q.y) && std::isfinite(t.q.z) && std::isfinite(t.q.w) &&
           std::fabs(t.q.x * t.q.x + t.q.y * t.q.y + t.q.z * t.q.z + t.q.w * t.q.w - 1.0f) < 1e-3f;
}

bool IsPositiveFinite(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

bool InScene(const PxKitActorImpl& actor)
{
    return actor.scene != nullptr;
}

bool RefuseWhileSimulating(const PxKitActorImpl& actor, const char* call)
{
    if (actor.scene != nullptr && actor.scene->m_Impl->simulating)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, call, __FILE__, __LINE__);
        return true;
    }
    return false;
}

btCollisionShape* CreateCollisionShape(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        if (!IsPositiveFinite(h.x) || !IsPositiveFinite(h.y) || !IsPositiveFinite(h.z))
            return nullptr;
        btBoxShape* box = new btBoxShape(btVector3(h.x, h.y, h.z));
        // The margin lies inside the box; small boxes keep it below half their smallest extent.
        float smallest = std::min(h.x, std::min(h.y, h.z));
        if (box->getMargin() > 0.5f * smallest)
            box->setMargin(0.5f * smallest);
        return box;
    }
    case PxGeometryType::eSPHERE:
    {
        float r = static_cast<const PxSphereGeometry&>(geometry).radius;
        return IsPositiveFinite(r) ? new btSphereShape(r) : nullptr;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        if (!IsPositiveFinite(capsule.radius) || !IsPositiveFinite(capsule.halfHeight))
            return nullptr;
        return new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
    }
    default:
        return nullptr;
    }
}

// The shape's own collision object while its simulation flag is clear and it is a trigger or
// a query shape.
void CreateOwnObject(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    shape.ownCompound = new btCompoundShape(true, 1);
    shape.ownCompound->addChildShape(pxkit::ToBullet(shape.localPose), shape.collisionShape);
    shape.ownObject = new btCollisionObject();
    shape.ownObject->setCollisionShape(shape.ownCompound);
    shape.ownObject->setUserPointer(&shape);
    shape.ownObject->setUserIndex(kPxKitShapeObject);
    shape.ownObject->setUserIndex2(0);
    int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= actor.IsDynamic() ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    shape.ownObject->setCollisionFlags(flags);
    if (actor.IsDynamic())
        shape.ownObject->setActivationState(DISABLE_DEACTIVATION);
    shape.ownObject->setWorldTransform(actor.object->getWorldTransform());
    if (++actor.ownObjectCount == 1 && actor.scene != nullptr)
        ++actor.scene->m_Impl->ownObjectActorCount;
    if (actor.scene != nullptr)
        actor.scene->m_Impl->AddShapeObject(actor, shape);
}

void DestroyOwnObject(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (shape.ownObject == nullptr)
        return;
    if (actor.scene != nullptr)
        actor.scene->m_Impl->RemoveShapeObject(shape);
    delete shape.ownObject;
    delete shape.ownCompound;
    shape.ownObject = nullptr;
    shape.ownCompound = nullptr;
    if (--actor.ownObjectCount == 0 && actor.scene != nullptr)
        --actor.scene->m_Impl->ownObjectActorCount;
}

// Puts the shape where its flags say: a compound child, its own object, or nowhere.
void PlaceShape(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (shape.IsSimulation())
        ++actor.simulationShapeCount;
    else if (shape.flags & (PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE))
        CreateOwnObject(actor, shape);
}

void UnplaceShape(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (shape.IsSimulation())
        --actor.simulationShapeCount;
    DestroyOwnObject(actor, shape);
}

void FreeShape(PxShape* shape)
{
    PxKitShapeImpl* impl = shape->m_Impl;
    delete impl->collisionShape;
    for (PxMaterial* material : impl->materials)
        material->RemoveShapeReference();
    pxkit::Delete(impl);
    pxkit::Delete(shape);
}

template <typename T>
T* CreateActor(PxPhysics& physics, const PxTransform& pose, PxActorType::Enum type, const char* name)
{
    if (!IsFinitePose(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics: invalid actor pose", __FILE__, __LINE__);
        return nullptr;
    }
    T* actor = pxkit::New<T>(name);
    PxKitActorImpl* impl = pxkit::New<PxKitActorImpl>(name);
    if (actor == nullptr || impl == nullptr)
    {
        pxkit::Delete(actor);
        pxkit::Delete(impl);
        return nullptr;
    }
    actor->m_Impl = impl;
    impl->actor = actor;
    impl->type = type;
    impl->physics = &physics;
    btTransform transform = pxkit::ToBullet(pose);
    if (type == PxActorType::eRIGID_DYNAMIC)
    {
        btRigidBody::btRigidBodyConstructionInfo info(impl->mass, nullptr, physics.m_Impl->emptyShape, impl->inertia);
        info.m_startWorldTransform = transform;
        impl->body = new btRigidBody(info);
        impl->object = impl->body;
        impl->object->setCollisionFlags(impl->object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    else
    {
        impl->object = new btCollisionObject();
        impl->object->setCollisionShape(physics.m_Impl->emptyShape);
        impl->object->setWorldTransform(transform);
        impl->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                        btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    impl->object->setUserPointer(impl);
    impl->object->setUserIndex(kPxKitActorObject);
    impl->object->setUserIndex2(0); // the id of its one shape while that is the object's shape
    PxKitPhysicsImpl& owner = *physics.m_Impl;
    impl->indexInPhysics = static_cast<PxU32>(owner.actors.size());
    owner.actors.push_back(actor);
    return actor;
}
} // namespace

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    return CreateActor<PxRigidDynamic>(*this, pose, PxActorType::eRIGID_DYNAMIC, "PxRigidDynamic");
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    return CreateActor<PxRigidStatic>(*this, pose, PxActorType::eRIGID_STATIC, "PxRigidStatic");
}

// ---------------------------------------------------------------------------------------------
// Actor

PxActorType::Enum PxActor::getType() const
{
    return m_Impl->type;
}

PxScene* PxActor::getScene() const
{
    return m_Impl->scene;
}

void PxActor::release()
{
    PxKitActorImpl* impl = m_Impl;
    if (impl->scene != nullptr)
    {
        if (RefuseWhileSimulating(*impl, "PxActor::release: not allowed while the scene simulates"))
            return;
        impl->scene->removeActor(*this, true);
    }
    for (PxShape* shape : impl->shapes)
    {
        DestroyOwnObject(*impl, *shape->m_Impl);
        FreeShape(shape);
    }
    impl->shapes.clear();
    delete impl->object;
    delete impl->compound;
    PxKitPhysicsImpl& owner = *impl->physics->m_Impl;
    PxRigidActor* last = owner.actors.back();
    owner.actors[impl->indexInPhysics] = last;
    last->m_Impl->indexInPhysics = impl->indexInPhysics;
    owner.actors.pop_back();
    bool dynamic = impl->IsDynamic();
    pxkit::Delete(impl);
    if (dynamic)
        pxkit::Delete(static_cast<PxRigidDynamic*>(this));
    else
        pxkit::Delete(static_cast<PxRigidStatic*>(this));
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    PxKitActorImpl& impl = *m_Impl;
    PxActorFlags before = impl.actorFlags;
    impl.actorFlags = value ? (before | flag) : (before & ~static_cast<PxActorFlags>(flag));
    if (impl.actorFlags == before)
        return;
    if (flag == PxActorFlag::eDISABLE_GRAVITY && impl.body != nullptr)
    {
        int bodyFlags = impl.body->getFlags();
        impl.body->setFlags(value ? (bodyFlags | BT_DISABLE_WORLD_GRAVITY) : (bodyFlags & ~BT_DISABLE_WORLD_GRAVITY));
        btVector3 gravity(0, 0, 0);
        if (!value && impl.scene != nullptr)
            gravity = pxkit::ToBullet(impl.scene->getGravity());
        impl.body->setGravity(gravity);
    }
    if (flag == PxActorFlag::eSEND_SLEEP_NOTIFIES && impl.scene != nullptr)
    {
        PxU32& count = impl.scene->m_Impl->sleepNotifyActorCount;
        count = value ? count + 1 : count - 1;
    }
}

PxActorFlags PxActor::getActorFlags() const
{
    return m_Impl->actorFlags;
}

// ---------------------------------------------------------------------------------------------
// Rigid actor

PxTransform PxRigidActor::getGlobalPose() const
{
    return pxkit::FromBullet(m_Impl->object->getWorldTransform());
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    PxKitActorImpl& impl = *m_Impl;
    if (!IsFinitePose(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: invalid pose", __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(impl, "PxRigidActor::setGlobalPose: not allowed while the scene simulates"))
        return;
    btTransform transform = pxkit::ToBullet(pose);
    impl.object->setWorldTransform(transform);
    if (impl.body != nullptr)
    {
        impl.body->setInterpolationWorldTransform(transform);
        if (autowake)
            impl.body->activate(true);
    }
    if (InScene(impl))
    {
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        scene.world->updateSingleAabb(impl.object);
        scene.PoseShapeObjects(impl);
        for (PxShape* shape : impl.shapes)
            if (shape->m_Impl->ownObject != nullptr)
                scene.world->updateSingleAabb(shape->m_Impl->ownObject);
    }
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                                   PxShapeFlags flags)
{
    PxKitActorImpl& impl = *m_Impl;
    if (materials == nullptr || materialCount == 0 || std::find(materials, materials + materialCount, nullptr) != materials + materialCount)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: a shape needs at least one material",
                      __FILE__, __LINE__);
        return nullptr;
    }
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) && (flags & PxShapeFlag::eTRIGGER_SHAPE))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidActor::createShape: a shape cannot be a simulation shape and a trigger", __FILE__, __LINE__);
        return nullptr;
    }
    if (RefuseWhileSimulating(impl, "PxRigidActor::createShape: not allowed while the scene simulates"))
        return nullptr;
    btCollisionShape* collisionShape = CreateCollisionShape(geometry);
    if (collisionShape == nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: invalid geometry", __FILE__, __LINE__);
        return nullptr;
    }
    PxShape* shape = pxkit::New<PxShape>("PxShape");
    PxKitShapeImpl* shapeImpl = pxkit::New<PxKitShapeImpl>("PxShape");
    if (shape == nullptr || shapeImpl == nullptr)
    {
        delete collisionShape;
        pxkit::Delete(shape);
        pxkit::Delete(shapeImpl);
        return nullptr;
    }
    shape->m_Impl = shapeImpl;
    shapeImpl->shape = shape;
    shapeImpl->actor = this;
    shapeImpl->id = impl.physics->m_Impl->nextShapeId++;
    shapeImpl->type = geometry.getType();
    shapeImpl->collisionShape = collisionShape;
    shapeImpl->flags = flags;
    collisionShape->setUserPointer(shapeImpl);
    collisionShape->setUserIndex(static_cast<int>(shapeImpl->id));
    for (PxU16 i = 0; i < materialCount; ++i)
    {
        materials[i]->AddShapeReference();
        shapeImpl->materials.push_back(materials[i]);
    }
    shapeImpl->firstMaterial = materials[0];
    impl.shapes.push_back(shape);
    PlaceShape(impl, *shapeImpl);
    if (shapeImpl->IsSimulation())
        PxKitRebuildCompound(impl);
    return shape;
}

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    PxKitActorImpl& impl = *m_Impl;
    auto found = std::find(impl.shapes.begin(), impl.shapes.end(), &shape);
    if (found == impl.shapes.end())
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::detachShape: the shape is not attached to this actor",
                      __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(impl, "PxRigidActor::detachShape: not allowed while the scene simulates"))
        return;
    if (InScene(impl))
    {
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        scene.ForgetShapePairs(&shape, true, false);
        if (wakeOnLostTouch)
            scene.WakeTouching(shape.m_Impl->ownObject != nullptr ? shape.m_Impl->ownObject : impl.object);
    }
    bool simulation = shape.m_Impl->IsSimulation();
    UnplaceShape(impl, *shape.m_Impl);
    impl.shapes.erase(found);
    if (simulation)
        PxKitRebuildCompound(impl);
    FreeShape(&shape);
}

PxU32 PxRigidActor::getNbShapes() const
{
    return static_cast<PxU32>(m_Impl->shapes.size());
}

PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    const auto& shapes = m_Impl->shapes;
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < shapes.size() && written < bufferSize; ++i)
        buffer[written++] = shapes[i];
    return written;
}

// ---------------------------------------------------------------------------------------------
// Rigid body

PxVec3 PxRigidBody::getLinearVelocity() const
{
    return pxkit::FromBullet(m_Impl->body->getLinearVelocity());
}

void PxRigidBody::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    m_Impl->body->setLinearVelocity(pxkit::ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

PxVec3 PxRigidBody::getAngularVelocity() const
{
    return pxkit::FromBullet(m_Impl->body->getAngularVelocity());
}

void PxRigidBody::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    m_Impl->body->setAngularVelocity(pxkit::ToBullet(velocity));
    if (autowake)
        m_Impl->body->activate(true);
}

void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = m_Impl->bodyFlags;
    setRigidBodyFlags(value ? (flags | flag) : (flags & ~static_cast<PxRigidBodyFlags>(flag)));
}

void PxRigidBody::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    PxKitActorImpl& impl = *m_Impl;
    if (RefuseWhileSimulating(impl, "PxRigidBody::setRigidBodyFlags: not allowed while the scene simulates"))
        return;
    bool wasKinematic = impl.IsKinematic();
    impl.bodyFlags = flags;
    btRigidBody& body = *impl.body;
    if (flags & PxRigidBodyFlag::eENABLE_CCD)
    {
        btVector3 center;
        btScalar radius = 0;
        if (impl.simulationShapeCount > 0)
            impl.object->getCollisionShape()->getBoundingSphere(center, radius);
        body.setCcdMotionThreshold(radius * 0.5f);
        body.setCcdSweptSphereRadius(radius * 0.5f);
    }
    else
    {
        body.setCcdMotionThreshold(0);
        body.setCcdSweptSphereRadius(0);
    }
    if (wasKinematic == impl.IsKinematic())
        return;
    // Bullet takes a body's kind when it enters the world: the body leaves and re-enters, and its
    // pairs are filtered anew with the new kind.
    if (InScene(impl))
    {
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        for (PxShape* shape : impl.shapes)
            scene.ForgetShapePairs(shape, false, false);
        scene.world->removeRigidBody(&body);
    }
    if (impl.IsKinematic())
    {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(impl.mass, impl.inertia);
        body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    body.updateInertiaTensor();
    if (InScene(impl))
    {
        impl.scene->m_Impl->world->addRigidBody(&body);
        if (impl.actorFlags & PxActorFlag::eDISABLE_GRAVITY)
            body.setGravity(btVector3(0, 0, 0));
    }
}

PxRigidBodyFlags PxRigidBody::getRigidBodyFlags() const
{
    return m_Impl->bodyFlags;
}

bool PxRigidDynamic::isSleeping() const
{
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    if (!m_Impl->IsKinematic())
        m_Impl->body->activate(true);
}

void PxRigidDynamic::putToSleep()
{
    if (m_Impl->IsKinematic())
        return;
    btRigidBody& body = *m_Impl->body;
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setActivationState(ISLAND_SLEEPING);
}

// ---------------------------------------------------------------------------------------------
// Shape

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    ++PxKitGetCallCounts().setSimulationFilterData;
    m_Impl->simulationFilter = data;
    PxScene* scene = m_Impl->actor->m_Impl->scene;
    if (scene != nullptr)
    {
        // Written even unchanged: the shape's pairs are filtered again at the next step.
        m_Impl->filterDirty = true;
        scene->m_Impl->anyFilterDirty = true;
    }
}

PxFilterData PxShape::getSimulationFilterData() const
{
    return m_Impl->simulationFilter;
}

void PxShape::setQueryFilterData(const PxFilterData& data)
{
    m_Impl->queryFilter = data;
}

PxFilterData PxShape::getQueryFilterData() const
{
    return m_Impl->queryFilter;
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    PxKitShapeImpl& impl = *m_Impl;
    PxKitActorImpl& actor = *impl.actor->m_Impl;
    if (!IsFinitePose(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setLocalPose: invalid pose", __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(actor, "PxShape::setLocalPose: not allowed while the scene simulates"))
        return;
    impl.localPose = pose;
    if (impl.ownCompound != nullptr)
    {
        impl.ownCompound->updateChildTransform(0, pxkit::ToBullet(pose));
        if (InScene(actor))
            actor.scene->m_Impl->world->updateSingleAabb(impl.ownObject);
    }
    if (impl.IsSimulation())
        PxKitRebuildCompound(actor);
}

PxTransform PxShape::getLocalPose() const
{
    return m_Impl->localPose;
}

void PxShape::setFlags(PxShapeFlags flags)
{
    PxKitShapeImpl& impl = *m_Impl;
    PxKitActorImpl& actor = *impl.actor->m_Impl;
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) && (flags & PxShapeFlag::eTRIGGER_SHAPE))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setFlags: a shape cannot be a simulation shape and a trigger",
                      __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(actor, "PxShape::setFlags: not allowed while the scene simulates"))
        return;
    constexpr PxShapeFlags kPlacement =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    if ((flags & kPlacement) == (impl.flags & kPlacement))
    {
        impl.flags = flags;
        return;
    }
    if (InScene(actor))
        actor.scene->m_Impl->ForgetShapePairs(m_Impl->shape, false, false);
    bool wasSimulation = impl.IsSimulation();
    UnplaceShape(actor, impl);
    impl.flags = flags;
    PlaceShape(actor, impl);
    if (wasSimulation || impl.IsSimulation())
        PxKitRebuildCompound(actor);
}

void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    PxShapeFlags flags = m_Impl->flags;
    setFlags(value ? static_cast<PxShapeFlags>(flags | flag) : static_cast<PxShapeFlags>(flags & ~flag));
}

PxShapeFlags PxShape::getFlags() const
{
    return m_Impl->flags;
}

PxRigidActor* PxShape::getActor() const
{
    return m_Impl->actor;
}

PxGeometryType::Enum PxShape::getGeometryType() const
{
    return m_Impl->type;
}

PxU32 PxShape::getNbMaterials() const
{
    return static_cast<PxU32>(m_Impl->materials.size());
}

PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    PxU32 count = std::min<PxU32>(bufferSize, static_cast<PxU32>(m_Impl->materials.size()));
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = m_Impl->materials[i];
    return count;
}

void PxShape::release()
{
    m_Impl->actor->detachShape(*this);
}
