// Rigid actors and their shapes over Bullet's collision objects and compound shapes.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// Creates rigid actors and their shapes and carries changes to them through to the Bullet objects
// behind them. One Bullet object per actor serves its simulation shapes, while a trigger or query
// shape without the simulation flag gets a collision object of its own. Calls that add, move or
// drop geometry check their input and whether the actor's scene is simulating, then update the
// kit's structures, and then the compound and the scene's pairs or bounds. The mass helpers add up
// volume and inertia over the simulation shapes and pass the result to the body's setters.
// Counters and dirty flags on the scene record what has changed, so an edit here has to keep them
// matched with the actors.
bool IsFinitePose(const PxTransform& t)
{
    // The squared length of the quaternion may differ from 1 by less than 0.001. A quaternion of
    // (0, 0, 0, 1) passes, while an all-zero one gives a difference of 1 and is refused, as is one
    // with a NaN or infinite component.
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

// Reports an error and returns true when the actor's own scene is in the middle of a step; the
// caller must then leave without changing anything. An actor outside a scene, or in a scene that
// is idle while another one simulates, is let through. Callers run it before their first write, so
// a refused call leaves the state as it was.
bool RefuseWhileSimulating(const PxKitActorImpl& actor, const char* call)
{
    if (pxkit::g_SimulatingSceneCount != 0 && actor.scene != nullptr && actor.scene->m_Impl->simulating)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, call, __FILE__, __LINE__);
        return true;
    }
    return false;
}

// A box's margin lies inside it: the contact offset, kept below half its smallest extent.
void ApplyContactOffset(const PxKitShapeImpl& shape, btCollisionShape& collisionShape)
{
    // Other shape types keep the margin they were created with.
    if (shape.type != PxGeometryType::eBOX)
        return;
    btBoxShape& box = static_cast<btBoxShape&>(collisionShape);
    const btVector3 h = box.getHalfExtentsWithMargin();
    // The cap is half the smallest half extent. With half extents (0.5, 0.05, 0.5) the cap is
    // 0.025, so a contact offset of 0.02 is used as it is and one of 0.1 becomes 0.025. Bullet's
    // setMargin on a box adjusts the inner core and keeps the outer size, so the box does not
    // grow.
    box.setMargin(std::min(shape.contactOffset, 0.5f * std::min(h.x(), std::min(h.y(), h.z()))));
}

// Builds the Bullet shape for a geometry, or returns null when a dimension is zero, negative, NaN
// or infinite. The caller owns the result and reports the failure, which is why nothing is
// reported here. Height fields and the remaining types are passed on to their own builders.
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
        // Bullet's capsule height is the distance between the centres of the two end spheres,
        // hence twice the half height. A radius of 0.5 with a half height of 1 gives a height of 2
        // and a total length of 3 along X.
        return new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
    }
    case PxGeometryType::eHEIGHTFIELD:
        return PxKitCreateHeightFieldShape(static_cast<const PxHeightFieldGeometry&>(geometry));
    default:
        return PxKitCreateMeshShape(geometry);
    }
}

// The shape takes a reference on the geometry's mesh (if any) and gives back the one it held.
void HoldMeshOf(PxKitShapeImpl& shape, const PxGeometry& geometry)
{
    // These stay null unless the geometry is of the matching kind, so for a box or a sphere the
    // call takes no reference and just gives back whatever the shape held.
    PxConvexMesh* convex = nullptr;
    PxTriangleMesh* triangles = nullptr;
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const PxConvexMeshGeometry& g = static_cast<const PxConvexMeshGeometry&>(geometry);
        convex = g.convexMesh;
        shape.meshScale = g.scale;
    }
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        const PxTriangleMeshGeometry& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
        triangles = g.triangleMesh;
        shape.meshScale = g.scale;
        shape.meshFlags = g.meshFlags;
    }
    PxHeightFieldGeometry field;
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        field = static_cast<const PxHeightFieldGeometry&>(geometry);
    // New references are taken before the old ones are dropped. When a shape is given the mesh it
    // already holds, the count goes up and then down again, so it cannot reach zero in between.
    if (convex != nullptr)
        convex->acquireReference();
    if (triangles != nullptr)
        triangles->acquireReference();
    if (field.heightField != nullptr)
        field.heightField->acquireReference();
    if (shape.convexMesh != nullptr)
        shape.convexMesh->release();
    if (shape.triangleMesh != nullptr)
        shape.triangleMesh->release();
    if (shape.heightField.heightField != nullptr)
        shape.heightField.heightField->release();
    // The pointers are stored even when null, which clears the entries whose references were just
    // released and keeps a later FreeShape from releasing them a second time.
    shape.convexMesh = convex;
    shape.triangleMesh = triangles;
    shape.heightField = field;
}

// The shape's own collision object while its simulation flag is clear and it is a trigger or
// a query shape.
void CreateOwnObject(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    // The compound holds this one shape at index 0, and setLocalPose and setGeometry rely on that
    // index. Because the child carries the local pose, the object itself can take the actor's
    // world transform unchanged.
    shape.ownCompound = new btCompoundShape(true, 1);
    shape.ownCompound->addChildShape(pxkit::ToBullet(shape.localPose), shape.collisionShape);
    shape.ownObject = new btCollisionObject();
    shape.ownObject->setCollisionShape(shape.ownCompound);
    // The user pointer of this object is a shape structure, while that of an actor's main object
    // is an actor structure. The user index tells the two apart, so it has to be read before the
    // pointer is cast.
    shape.ownObject->setUserPointer(&shape);
    shape.ownObject->setUserIndex(kPxKitShapeObject);
    shape.ownObject->setUserIndex2(0);
    // No contact response lets overlaps be found without pushing the other body away.
    int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // On a dynamic actor the object follows a moving body, so Bullet has to treat it as kinematic;
    // on a static actor it stays put.
    flags |= actor.IsDynamic() ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    shape.ownObject->setCollisionFlags(flags);
    // A kinematic object that fell asleep could stop taking part in overlap tests while its actor
    // still moves it.
    if (actor.IsDynamic())
        shape.ownObject->setActivationState(DISABLE_DEACTIVATION);
    shape.ownObject->setWorldTransform(PxKitActorWorldTransform(actor));
    // The scene counts actors that have own objects, not the objects themselves, so only the step
    // from 0 to 1 adds to it. An actor with three triggers adds 1, and DestroyOwnObject takes that
    // 1 back when the last of them goes.
    if (++actor.ownObjectCount == 1 && actor.scene != nullptr)
        ++actor.scene->m_Impl->ownObjectActorCount;
    if (actor.scene != nullptr)
        actor.scene->m_Impl->AddShapeObject(actor, shape);
}

// Does nothing for a shape without an object of its own, so callers need not test for it first.
void DestroyOwnObject(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (shape.ownObject == nullptr)
        return;
    // The object leaves the scene before it is deleted, since the scene would otherwise keep a
    // pointer to freed memory.
    if (actor.scene != nullptr)
        actor.scene->m_Impl->RemoveShapeObject(shape);
    // The object points at the compound, so it goes first. Deleting a Bullet compound leaves its
    // child shapes alone, and the collision shape still belongs to the shape structure.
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
    // For a simulation shape this just counts it. Putting it into the actor's compound is left to
    // the caller, as createShape and setFlags do right after this call.
    if (shape.IsSimulation())
        ++actor.simulationShapeCount;
    else if (shape.flags & (PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE))
        CreateOwnObject(actor, shape);
}

// Undoes PlaceShape by looking at the flags the shape has now. It must therefore run before new
// flags are stored; otherwise the simulation count would be lowered for a shape that never raised
// it, or left too high.
void UnplaceShape(PxKitActorImpl& actor, PxKitShapeImpl& shape)
{
    if (shape.IsSimulation())
        --actor.simulationShapeCount;
    DestroyOwnObject(actor, shape);
}

// A shape and its structure share one block.
struct PxKitShapeBlock
{
    PxShape shape;
    PxKitShapeImpl impl;
};

// Frees the collision shape, gives back the mesh, height field and material references, and then
// frees the block. The shape must already be out of the compound and have no object of its own,
// because Bullet objects would still point at the collision shape deleted here.
void FreeShape(PxShape* shape)
{
    PxKitShapeImpl* impl = shape->m_Impl;
    delete impl->collisionShape;
    if (impl->convexMesh != nullptr)
        impl->convexMesh->release();
    if (impl->triangleMesh != nullptr)
        impl->triangleMesh->release();
    if (impl->heightField.heightField != nullptr)
        impl->heightField.heightField->release();
    // One reference goes back per entry of the material list. A material listed twice was counted
    // twice in createShape, so it is also released twice.
    for (PxU32 i = 0; i < impl->MaterialCount(); ++i)
        impl->Material(i)->RemoveShapeReference();
    // The structure lives in this block, so nothing may be read through impl after this line.
    pxkit::Delete(reinterpret_cast<PxKitShapeBlock*>(shape));
}

// An actor, its structure and (for a dynamic one) its Bullet body share one block: the per-call
// paths from the actor to its body touch one allocation.
struct PxKitDynamicBlock
{
    PxRigidDynamic actor;
    PxKitActorImpl impl;
    alignas(16) unsigned char body[sizeof(btRigidBody)];
};
// The same layout with a plain collision object, because a static actor needs no mass or velocity.
struct PxKitStaticBlock
{
    PxRigidStatic actor;
    PxKitActorImpl impl;
    alignas(16) unsigned char object[sizeof(btCollisionObject)];
};

// Picks the block type from the actor type at compile time; whatever is not PxRigidDynamic gets
// the static block.
template <typename T>
using PxKitActorBlock = std::conditional_t<std::is_same_v<T, PxRigidDynamic>, PxKitDynamicBlock, PxKitStaticBlock>;

// Makes the actor and its Bullet object in one block and lists it with the physics object. It
// returns null for an invalid pose or a failed allocation, and in both cases nothing has been
// registered yet. The new actor is in no scene and has no shapes.
template <typename T>
T* CreateActor(PxPhysics& physics, const PxTransform& pose, PxActorType::Enum type, const char* name)
{
    if (!IsFinitePose(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics: invalid actor pose", __FILE__, __LINE__);
        return nullptr;
    }
    PxKitActorBlock<T>* block = pxkit::New<PxKitActorBlock<T>>(name);
    if (block == nullptr)
        return nullptr;
    T* actor = &block->actor;
    PxKitActorImpl* impl = &block->impl;
    actor->m_Impl = impl;
    impl->actor = actor;
    impl->type = type;
    impl->physics = &physics;
    btTransform transform = pxkit::ToBullet(pose);
    if constexpr (std::is_same_v<T, PxRigidDynamic>)
    {
        // The body starts with the structure's initial mass and inertia and the physics object's
        // empty shape, which fills the place of a collision shape until the actor has shapes. The
        // null argument means that there is no motion state, so poses are read from the body
        // itself.
        btRigidBody::btRigidBodyConstructionInfo info(impl->mass, nullptr, physics.m_Impl->emptyShape, impl->inertia);
        info.m_startWorldTransform = transform;
        impl->body = ::new (block->body) btRigidBody(info);
        // For a dynamic actor, object and body are the same Bullet object. Code for both kinds of
        // actor uses object, and code for dynamic ones tests or uses body.
        impl->object = impl->body;
        // Where the inline read by handle finds the velocity: Bullet's layout, the same in every body.
        // It reads the three components as floats, which Bullet's vector holds only in single precision.
        static_assert(std::is_same_v<btScalar, float>, "the velocity read by handle reads floats");
        pxkit::g_BodyHandleReads.linearVelocityOffset =
            static_cast<PxU32>(reinterpret_cast<const unsigned char*>(&impl->body->getLinearVelocity()) -
                               reinterpret_cast<const unsigned char*>(impl->body));
        // The flag makes Bullet call the contact-added callback for this object's contacts.
        impl->object->setCollisionFlags(impl->object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    else
    {
        impl->object = ::new (block->object) btCollisionObject();
        impl->object->setCollisionShape(physics.m_Impl->emptyShape);
        impl->object->setWorldTransform(transform);
        impl->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                        btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    impl->object->setUserPointer(impl);
    impl->object->setUserIndex(kPxKitActorObject);
    impl->object->setUserIndex2(0); // the id of its one shape while that is the object's shape
    PxKitPhysicsImpl& owner = *physics.m_Impl;
    // The index lets release take the actor out of the list without a search. It equals the
    // actor's position in the list and must be updated whenever an entry moves.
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

// Takes the actor out of its scene and joints, frees its shapes, destroys the Bullet object and
// finally frees the block. The call is refused while the scene simulates, and then the actor stays
// valid. After a release that went through, the actor, its shapes and its body handle are all
// gone.
void PxActor::release()
{
    PxKitActorImpl* impl = m_Impl;
    if (impl->scene != nullptr)
    {
        if (RefuseWhileSimulating(*impl, "PxActor::release: not allowed while the scene simulates"))
            return;
        impl->scene->removeActor(*this, true);
    }
    // Joints are dealt with while the body still exists, since a joint may refer to it.
    PxKitForgetActorJoints(*impl);
    for (PxShape* shape : impl->shapes)
    {
        DestroyOwnObject(*impl, *shape->m_Impl);
        FreeShape(shape);
    }
    impl->shapes.clear();
    // The Bullet object was built in place inside the block, so its destructor is called directly
    // and delete must not be used on it. The compound follows, as the object may still point at it
    // until then.
    if (impl->body != nullptr)
        impl->body->~btRigidBody();
    else
        impl->object->~btCollisionObject();
    delete impl->compound;
    PxKitPhysicsImpl& owner = *impl->physics->m_Impl;
    // The last actor moves into the gap, which keeps removal independent of the list's length.
    // With actors A, B, C, D and B released, D takes index 1 and the list becomes A, D, C. When
    // the released actor is itself the last, it is written onto itself and then popped.
    PxRigidActor* last = owner.actors.back();
    owner.actors[impl->indexInPhysics] = last;
    last->m_Impl->indexInPhysics = impl->indexInPhysics;
    owner.actors.pop_back();
    if (impl->IsDynamic())
        pxkit::Delete(reinterpret_cast<PxKitDynamicBlock*>(static_cast<PxRigidDynamic*>(this)));
    else
        pxkit::Delete(reinterpret_cast<PxKitStaticBlock*>(static_cast<PxRigidStatic*>(this)));
}

void PxActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    PxKitActorImpl& impl = *m_Impl;
    PxActorFlags before = impl.actorFlags;
    impl.actorFlags = value ? (before | flag) : (before & ~static_cast<PxActorFlags>(flag));
    // Leaving early on an unchanged flag keeps the sleep notify count right: setting the flag
    // twice must not count the actor twice.
    if (impl.actorFlags == before)
        return;
    if (flag == PxActorFlag::eDISABLE_GRAVITY && impl.body != nullptr)
    {
        // The body flag stops Bullet from handing out the world's gravity to this body, but a
        // value given earlier would stay on it. So the body's gravity is also set directly: zero
        // when disabled, or the scene's gravity when enabled again. Outside a scene there is none
        // to take, and it is zero in both cases.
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
    // Bullet stores the pose of the mass frame, which can differ from the actor's frame, so the
    // pose is converted back rather than read straight from the object.
    return pxkit::FromBullet(PxKitActorWorldTransform(*m_Impl));
}

// Teleports the actor. The pose is turned into the one of the Bullet object, bounds are refreshed
// at once so that queries see the new place, and the shapes' own objects follow. Velocities are
// left as they were.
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
    btTransform transform = PxKitObjectTransform(impl, pxkit::ToBullet(pose));
    impl.object->setWorldTransform(transform);
    if (impl.body != nullptr)
    {
        // Bullet works out a kinematic body's velocity from the difference between the
        // interpolation transform and the world transform. Setting both keeps a teleport from
        // turning into a large velocity.
        impl.body->setInterpolationWorldTransform(transform);
        if (autowake)
            impl.body->activate(true);
    }
    if (InScene(impl))
    {
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        scene.world->updateSingleAabb(impl.object);
        // A sleeping body moved stays asleep: its pairs with the statics are looked at once more.
        scene.staticsChanged |= !impl.IsDynamic() || (impl.body != nullptr && !impl.body->isActive());
        // The own objects must have their new transforms before their bounds are computed in the
        // loop below, because the bounds come from the transform.
        scene.PoseShapeObjects(impl);
        for (PxShape* shape : impl.shapes)
            if (shape->m_Impl->ownObject != nullptr)
                scene.world->updateSingleAabb(shape->m_Impl->ownObject);
    }
}

// Checks all arguments before anything is allocated, so a refused call needs no clean-up. It then
// builds the collision shape and the block, takes the mesh and material references and places the
// shape. The actor owns the result, which goes away through detachShape, PxShape::release or the
// actor's own release.
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                                   PxShapeFlags flags, const PxTransform& localPose)
{
    PxKitActorImpl& impl = *m_Impl;
    // The list must be non-empty and free of null entries, since one reference is taken through
    // each pointer further down.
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
    if (!IsFinitePose(localPose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::createShape: invalid local pose", __FILE__, __LINE__);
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
    PxKitShapeBlock* block = pxkit::New<PxKitShapeBlock>("PxShape");
    if (block == nullptr)
    {
        // No block exists yet to own the collision shape, so it is deleted here.
        delete collisionShape;
        return nullptr;
    }
    PxShape* shape = &block->shape;
    PxKitShapeImpl* shapeImpl = &block->impl;
    shape->m_Impl = shapeImpl;
    shapeImpl->shape = shape;
    shapeImpl->actor = this;
    shapeImpl->id = impl.physics->m_Impl->nextShapeId++;
    shapeImpl->type = geometry.getType();
    shapeImpl->collisionShape = collisionShape;
    HoldMeshOf(*shapeImpl, geometry);
    shapeImpl->flags = flags;
    shapeImpl->localPose = localPose;
    shapeImpl->localTransform = pxkit::ToBullet(localPose);
    shapeImpl->localIdentity = PxKitIsIdentityPose(localPose);
    PxKitTagCollisionShape(*collisionShape, *shapeImpl);
    for (PxU16 i = 0; i < materialCount; ++i)
    {
        // A reference is taken for every entry, including duplicates. The first material is kept
        // in its own field and the rest go into moreMaterials, so a shape with one material leaves
        // that list empty.
        materials[i]->AddShapeReference();
        if (i > 0)
            shapeImpl->moreMaterials.push_back(materials[i]);
    }
    shapeImpl->firstMaterial = materials[0];
    ApplyContactOffset(*shapeImpl, *collisionShape);
    // The shape is listed and fully filled in before it is placed, because placing it reads its
    // flags, local pose and collision shape.
    impl.shapes.push_back(shape);
    PlaceShape(impl, *shapeImpl);
    // Adding one child is tried first, and the whole compound is rebuilt when that does not
    // succeed. A trigger or query shape skips both, as its own object already exists.
    if (shapeImpl->IsSimulation() && !PxKitAddCompoundChild(impl, *shapeImpl))
        PxKitRebuildCompound(impl);
    return shape;
}

// Removes the shape and frees it, so the reference passed in is dangling once the call succeeds. A
// shape of another actor is reported and left alone.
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
    // Pairs are dropped and touching bodies woken while the shape still has its objects in the
    // scene. Afterwards there would be nothing left to find the neighbours by.
    if (InScene(impl))
    {
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        scene.ForgetShapePairs(&shape, true, false);
        // A shape with its own object is looked up by that object; a simulation shape is part of
        // the actor's main one.
        if (wakeOnLostTouch)
            scene.WakeTouching(shape.m_Impl->ownObject != nullptr ? shape.m_Impl->ownObject : impl.object);
    }
    // Remembered here because the decision to rebuild comes after the shape has been unplaced and
    // taken off the list.
    bool simulation = shape.m_Impl->IsSimulation();
    const bool removedAlone = simulation && PxKitRemoveCompoundChild(impl, *shape.m_Impl);
    UnplaceShape(impl, *shape.m_Impl);
    impl.shapes.erase(found);
    // When the child could not be taken out alone, the compound is rebuilt without it. This has to
    // come before FreeShape, which deletes the collision shape the old compound still refers to.
    if (simulation && !removedAlone)
        PxKitRebuildCompound(impl);
    FreeShape(&shape);
}

PxU32 PxRigidActor::getNbShapes() const
{
    return static_cast<PxU32>(m_Impl->shapes.size());
}

// Copies up to bufferSize pointers from startIndex on and returns how many it wrote. With 5
// shapes, a buffer of 2 and a start of 4, it writes 1; a start at or past the end writes 0.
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
    // While contacts are being reported, the velocity from the start of the step is returned, not
    // the one the solver has already changed. A value set during the report goes to the body and
    // does not show up here until the report is over.
    if (m_Impl->scene != nullptr && m_Impl->scene->m_Impl->reportingContacts)
        return pxkit::FromBullet(m_Impl->stepStartVelocity);
    return pxkit::FromBullet(m_Impl->body->getLinearVelocity());
}

void PxRigidBody::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    m_Impl->body->setLinearVelocity(pxkit::ToBullet(velocity));
    if (autowake)
        pxkit::WakeBody(*m_Impl->body);
}

// The handle is the address of the Bullet body inside the actor's block. It stays the same for the
// actor's whole life and becomes invalid when the actor is released.
PxKitBody* PxRigidBody::getBodyHandle() const
{
    return reinterpret_cast<PxKitBody*>(m_Impl->body);
}

// The short path from a handle to the body. It leaves out the tests that addForce makes, so the
// caller must pass a live handle, a finite force and a body that can take it.
void PxRigidBody::addForceByHandle(PxKitBody* handle, const PxVec3& force, bool impulse)
{
    btRigidBody& body = *reinterpret_cast<btRigidBody*>(handle);
    // As soon as some scene simulates, the call goes through addForce, which finds out whether it
    // is this body's scene and refuses the force if so. The actor is found through the user
    // pointer set in CreateActor.
    if (pxkit::g_SimulatingSceneCount != 0)
    {
        PxKitActorImpl& impl = *static_cast<PxKitActorImpl*>(body.getUserPointer());
        static_cast<PxRigidBody*>(impl.actor)->addForce(force, impulse ? PxForceMode::eIMPULSE : PxForceMode::eFORCE, true);
        return;
    }
    if (impulse)
        body.applyCentralImpulse(pxkit::ToBullet(force));
    else
        body.applyCentralForce(pxkit::ToBullet(force));
    pxkit::WakeBody(body);
}

void PxRigidBody::setLinearVelocityByHandle(PxKitBody* handle, const PxVec3& velocity)
{
    btRigidBody& body = *reinterpret_cast<btRigidBody*>(handle);
    body.setLinearVelocity(pxkit::ToBullet(velocity));
    pxkit::WakeBody(body);
}

// Goes from the body back to its actor and uses the ordinary getter, so that the step's starting
// velocity is returned during a contact report.
PxVec3 PxRigidBody::getLinearVelocityByHandleWhileReporting(const PxKitBody* handle)
{
    const btRigidBody& body = *reinterpret_cast<const btRigidBody*>(handle);
    const PxKitActorImpl& impl = *static_cast<const PxKitActorImpl*>(body.getUserPointer());
    return static_cast<const PxRigidBody*>(impl.actor)->getLinearVelocity();
}

PxVec3 PxRigidBody::getAngularVelocity() const
{
    return pxkit::FromBullet(m_Impl->body->getAngularVelocity());
}

void PxRigidBody::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    m_Impl->body->setAngularVelocity(pxkit::ToBullet(velocity));
    if (autowake)
        pxkit::WakeBody(*m_Impl->body);
}

void PxRigidBody::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    PxRigidBodyFlags flags = m_Impl->bodyFlags;
    setRigidBodyFlags(value ? (flags | flag) : (flags & ~static_cast<PxRigidBodyFlags>(flag)));
}

// Stores the flags, sets up continuous collision, and switches the body between kinematic and
// dynamic if that flag changed. The switch takes the body out of the world and puts it back, so it
// costs much more than the other flags.
void PxRigidBody::setRigidBodyFlags(PxRigidBodyFlags flags)
{
    PxKitActorImpl& impl = *m_Impl;
    if (RefuseWhileSimulating(impl, "PxRigidBody::setRigidBodyFlags: not allowed while the scene simulates"))
        return;
    // Read before the new flags are stored, since IsKinematic is compared with it further down to
    // see whether the kind has changed.
    bool wasKinematic = impl.IsKinematic();
    impl.bodyFlags = flags;
    btRigidBody& body = *impl.body;
    if (flags & PxRigidBodyFlag::eENABLE_CCD)
    {
        btVector3 center;
        // Without simulation shapes the radius stays 0, and a threshold of 0 turns Bullet's
        // continuous collision off. With a bounding radius of 1, both the threshold and the swept
        // sphere become 0.5: the sweep starts once the body moves more than that in one step.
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
        // Pairs are forgotten before the body leaves the world, while its objects are still known
        // there.
        PxKitSceneImpl& scene = *impl.scene->m_Impl;
        for (PxShape* shape : impl.shapes)
            scene.ForgetShapePairs(shape, false, false);
        scene.world->removeRigidBody(&body);
    }
    if (impl.IsKinematic())
    {
        // A kinematic body gets zero mass and no velocity, so forces and contacts cannot move it.
        // The mass and inertia held by the actor are untouched and come back in the other branch.
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        // The plain setter would not be enough for the way back: Bullet's setActivationState
        // ignores a change when the state is DISABLE_DEACTIVATION. The forced variant is used in
        // both directions.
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
        // Entering the world can give the body the world's gravity, so an actor with gravity
        // disabled has it cleared again after the add.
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
    // Bullet's intermediate state, in which a body merely wants to sleep, does not count. A
    // kinematic body is kept in DISABLE_DEACTIVATION and so reports false.
    return m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PxRigidDynamic::wakeUp()
{
    if (!m_Impl->IsKinematic())
        pxkit::WakeBody(*m_Impl->body);
}

// Clears both velocities before the body is put to sleep, so it does not resume its old motion
// when it is woken later.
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

// Moves the shape within its actor. The new pose is stored in three forms that must agree: the
// pose itself, the Bullet transform and the identity flag. Then either the shape's own compound or
// the actor's compound is updated, depending on where the shape lives.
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
    const PxTransform& old = impl.localPose;
    // An exact comparison: a pose that is equal in every component costs no update of the bounds
    // or the compound.
    if (old.p == pose.p && old.q.x == pose.q.x && old.q.y == pose.q.y && old.q.z == pose.q.z && old.q.w == pose.q.w)
        return;
    impl.localPose = pose;
    impl.localTransform = pxkit::ToBullet(pose);
    impl.localIdentity = PxKitIsIdentityPose(pose);
    if (impl.ownCompound != nullptr)
    {
        impl.ownCompound->updateChildTransform(0, pxkit::ToBullet(pose));
        if (InScene(actor))
        {
            actor.scene->m_Impl->world->updateSingleAabb(impl.ownObject);
            // A moved static shape may touch bodies that rest or sleep nearby, so the scene is
            // told to look at the statics again.
            actor.scene->m_Impl->staticsChanged |= !actor.IsDynamic();
        }
    }
    // Moving one child is tried first; the full rebuild is the fallback.
    if (impl.IsSimulation() && !PxKitMoveCompoundChild(actor, impl))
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
    // These three flags decide which Bullet object the shape belongs to. A change to other flags
    // alone is just stored and leaves the objects and pairs alone.
    constexpr PxShapeFlags kPlacement =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    if ((flags & kPlacement) == (impl.flags & kPlacement))
    {
        impl.flags = flags;
        return;
    }
    // Existing pairs were made under the old flags and have to go while the shape is still in its
    // old place.
    if (InScene(actor))
        actor.scene->m_Impl->ForgetShapePairs(m_Impl->shape, false, false);
    bool wasSimulation = impl.IsSimulation();
    // The order matters: unplacing reads the old flags and placing reads the new ones. Going from
    // simulation to trigger lowers the simulation count, then stores the flags, then creates the
    // shape's own object.
    UnplaceShape(actor, impl);
    impl.flags = flags;
    PlaceShape(actor, impl);
    // A change between trigger and query shape does not touch the actor's compound, so no rebuild
    // is needed for it.
    if (wasSimulation || impl.IsSimulation())
        PxKitRebuildCompound(actor);
}

// Goes through setFlags and so obeys its rules. A simulation shape cannot be made a trigger by one
// call that sets the trigger flag; clear the simulation flag first, or pass both changes to
// setFlags at once.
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

// Reads the size back from the Bullet shape. The half extents include the margin, which lies
// inside the box, so they match the size the box was made with whatever the contact offset is. For
// a shape of another type the output is left untouched.
bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eBOX)
        return false;
    geometry.halfExtents = pxkit::FromBullet(static_cast<const btBoxShape*>(m_Impl->collisionShape)->getHalfExtentsWithMargin());
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eSPHERE)
        return false;
    geometry.radius = static_cast<const btSphereShape*>(m_Impl->collisionShape)->getRadius();
    return true;
}

bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eCONVEXMESH)
        return false;
    geometry.convexMesh = m_Impl->convexMesh;
    geometry.scale = m_Impl->meshScale;
    return true;
}

// The mesh pointer is handed out without an extra reference, so a caller who keeps it beyond the
// life of the shape has to take one.
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry.triangleMesh = m_Impl->triangleMesh;
    geometry.scale = m_Impl->meshScale;
    geometry.meshFlags = m_Impl->meshFlags;
    return true;
}

bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = m_Impl->heightField;
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Impl->type != PxGeometryType::eCAPSULE)
        return false;
    const btCapsuleShapeX& capsule = *static_cast<const btCapsuleShapeX*>(m_Impl->collisionShape);
    geometry.radius = capsule.getRadius();
    geometry.halfHeight = capsule.getHalfHeight();
    return true;
}

// Replaces the collision shape with one of the same type. The replacement is built first, so
// invalid geometry leaves the shape as it was. The type has to stay the same because the getters
// and the mass code cast the collision shape by the stored type.
void PxShape::setGeometry(const PxGeometry& geometry)
{
    PxKitShapeImpl& impl = *m_Impl;
    PxKitActorImpl& actor = *impl.actor->m_Impl;
    if (geometry.getType() != impl.type)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: the geometry type cannot change", __FILE__,
                      __LINE__);
        return;
    }
    if (RefuseWhileSimulating(actor, "PxShape::setGeometry: not allowed while the scene simulates"))
        return;
    btCollisionShape* replacement = CreateCollisionShape(geometry);
    if (replacement == nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: invalid geometry", __FILE__, __LINE__);
        return;
    }
    // The new collision shape carries none of the old one's settings, so the tag and the margin
    // are applied again.
    PxKitTagCollisionShape(*replacement, impl);
    ApplyContactOffset(impl, *replacement);
    btCollisionShape* old = impl.collisionShape;
    impl.collisionShape = replacement;
    HoldMeshOf(impl, geometry);
    if (impl.ownCompound != nullptr)
    {
        // Removing the one child and adding the new one puts it back at index 0, where
        // setLocalPose expects it.
        impl.ownCompound->removeChildShapeByIndex(0);
        impl.ownCompound->addChildShape(pxkit::ToBullet(impl.localPose), replacement);
        if (InScene(actor))
        {
            actor.scene->m_Impl->world->updateSingleAabb(impl.ownObject);
            actor.scene->m_Impl->staticsChanged |= !actor.IsDynamic();
        }
    }
    // The rebuild also swaps a body whose own collision shape was the old one.
    if (impl.IsSimulation())
        PxKitRebuildCompound(actor);
    // The old shape is deleted last, after both the shape's own compound and the actor's have let
    // go of it.
    delete old;
}

// The contact offset must stay strictly above the rest offset, and setRestOffset keeps the same
// rule from the other side. To go from rest 0 and contact 0.02 to rest 0.03 and contact 0.05, set
// the contact offset first; the other order is refused. For a box the new value also changes the
// margin.
void PxShape::setContactOffset(float offset)
{
    PxKitShapeImpl& impl = *m_Impl;
    if (!std::isfinite(offset) || !(offset > impl.restOffset))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: must be finite and above the rest offset",
                      __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(*impl.actor->m_Impl, "PxShape::setContactOffset: not allowed while the scene simulates"))
        return;
    impl.contactOffset = offset;
    ApplyContactOffset(impl, *impl.collisionShape);
}

float PxShape::getContactOffset() const
{
    return m_Impl->contactOffset;
}

void PxShape::setRestOffset(float offset)
{
    PxKitShapeImpl& impl = *m_Impl;
    if (offset == impl.restOffset)
        return;
    if (!std::isfinite(offset) || !(offset < impl.contactOffset))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setRestOffset: must be finite and below the contact offset",
                      __FILE__, __LINE__);
        return;
    }
    impl.restOffset = offset;
}

float PxShape::getRestOffset() const
{
    return m_Impl->restOffset;
}

// Replaces the whole material list, with the same demands on it as in createShape. An invalid list
// leaves the old materials in place.
void PxShape::setMaterials(PxMaterial* const* materials, PxU16 materialCount)
{
    PxKitShapeImpl& impl = *m_Impl;
    if (materials == nullptr || materialCount == 0 || std::find(materials, materials + materialCount, nullptr) != materials + materialCount)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: a shape needs at least one material",
                      __FILE__, __LINE__);
        return;
    }
    // New references come before the old ones are dropped, so a material that is in both lists
    // does not lose its last reference on the way.
    for (PxU16 i = 0; i < materialCount; ++i)
        materials[i]->AddShapeReference();
    for (PxU32 i = 0; i < impl.MaterialCount(); ++i)
        impl.Material(i)->RemoveShapeReference();
    // The first material is kept apart, so the list starts at the second one. It ends up empty
    // when there is just one material.
    impl.moreMaterials.assign(materials + 1, materials + materialCount);
    impl.firstMaterial = materials[0];
}

PxU32 PxShape::getNbMaterials() const
{
    return m_Impl->MaterialCount();
}

// Fills the buffer with as many materials as fit and returns that number, which can be smaller
// than getNbMaterials.
PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    PxU32 count = std::min<PxU32>(bufferSize, m_Impl->MaterialCount());
    for (PxU32 i = 0; i < count; ++i)
        buffer[i] = m_Impl->Material(i);
    return count;
}

// Releasing a shape means detaching it from its actor, which also frees it. If the scene is
// simulating, the detach is refused and the shape lives on.
void PxShape::release()
{
    m_Impl->actor->detachShape(*this);
}

// ---------------------------------------------------------------------------------------------
// Mass, damping and forces

namespace
{
// A zero component stays zero in place of dividing by it: an inertia of (2, 0, 4) gives (0.5, 0,
// 0.25), and the body then does not turn about its Y axis.
btVector3 InverseOf(const btVector3& inertia)
{
    return btVector3(inertia.x() != 0 ? 1.0f / inertia.x() : 0.0f, inertia.y() != 0 ? 1.0f / inertia.y() : 0.0f,
                     inertia.z() != 0 ? 1.0f / inertia.z() : 0.0f);
}

void ApplyMassProps(PxKitActorImpl& impl)
{
    // A kinematic body must keep zero mass in Bullet. The new values are already stored in the
    // actor and reach the body when setRigidBodyFlags makes it dynamic again.
    if (impl.IsKinematic())
        return;
    btRigidBody& body = *impl.body;
    body.setMassProps(impl.mass, impl.inertia);
    // Bullet derives the inverse inertia from the inertia itself, so a zero component stays zero
    // (infinite inertia) as the kit means it.
    body.setInvInertiaDiagLocal(InverseOf(impl.inertia));
    // The inverse inertia in world space is derived from the local one and the orientation, so it
    // has to be refreshed after the change.
    body.updateInertiaTensor();
}

// One branch: the largest magnitude's bits stay below the infinite exponent.
inline bool IsFiniteVector(const PxVec3& v)
{
    uint32_t bits[3];
    std::memcpy(bits, &v.x, sizeof(bits));
    return std::max(std::max(bits[0] & 0x7fffffffu, bits[1] & 0x7fffffffu), bits[2] & 0x7fffffffu) < 0x7f800000u;
}
} // namespace

void PxRigidBody::setMass(float mass)
{
    // Written as a negated comparison so that NaN is refused too. Zero is accepted and gives the
    // body an inverse mass of zero.
    if (!(mass >= 0.0f) || !std::isfinite(mass))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMass: invalid mass", __FILE__, __LINE__);
        return;
    }
    m_Impl->mass = mass;
    ApplyMassProps(*m_Impl);
}

float PxRigidBody::getMass() const
{
    return m_Impl->mass;
}

void PxRigidBody::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!IsFiniteVector(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: invalid inertia",
                      __FILE__, __LINE__);
        return;
    }
    m_Impl->inertia = pxkit::ToBullet(inertia);
    ApplyMassProps(*m_Impl);
}

PxVec3 PxRigidBody::getMassSpaceInertiaTensor() const
{
    return pxkit::FromBullet(m_Impl->inertia);
}

// Moves the mass frame within the actor without moving the actor. Since the Bullet object sits in
// the mass frame, its transform, the shapes in the compound and the joints are all placed again
// relative to the new frame.
void PxRigidBody::setCMassLocalPose(const PxTransform& pose)
{
    if (!IsFinitePose(pose))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setCMassLocalPose: invalid pose", __FILE__,
                      __LINE__);
        return;
    }
    PxKitActorImpl& impl = *m_Impl;
    if (RefuseWhileSimulating(impl, "PxRigidBody::setCMassLocalPose: not allowed while the scene simulates"))
        return;
    // The actor keeps its pose: its object moves to the new frame, and the shapes with it.
    const btTransform actorPose = PxKitActorWorldTransform(impl);
    impl.cmassLocalPose = pose;
    impl.cmassIdentity = pose.p.x == 0.0f && pose.p.y == 0.0f && pose.p.z == 0.0f && pose.q.x == 0.0f &&
                         pose.q.y == 0.0f && pose.q.z == 0.0f && pose.q.w == 1.0f;
    const btTransform transform = PxKitObjectTransform(impl, actorPose);
    impl.object->setWorldTransform(transform);
    impl.body->setInterpolationWorldTransform(transform);
    PxKitRebuildCompound(impl);
    if (InScene(impl))
        impl.scene->m_Impl->PoseShapeObjects(impl);
    if (!impl.joints.empty())
        PxKitPlaceActorJoints(impl);
}

PxTransform PxRigidBody::getCMassLocalPose() const
{
    return m_Impl->cmassLocalPose;
}

void PxRigidBody::setLinearDamping(float damping)
{
    // Negative, NaN and infinite values become 0. Bullet sets both dampings in one call, so the
    // angular one is passed along unchanged.
    m_Impl->linearDamping = damping < 0.0f || !std::isfinite(damping) ? 0.0f : damping;
    m_Impl->body->setDamping(m_Impl->linearDamping, m_Impl->angularDamping);
}

float PxRigidBody::getLinearDamping() const
{
    return m_Impl->linearDamping;
}

void PxRigidBody::setAngularDamping(float damping)
{
    m_Impl->angularDamping = damping < 0.0f || !std::isfinite(damping) ? 0.0f : damping;
    m_Impl->body->setDamping(m_Impl->linearDamping, m_Impl->angularDamping);
}

float PxRigidBody::getAngularDamping() const
{
    return m_Impl->angularDamping;
}

void PxRigidBody::setMaxAngularVelocity(float velocity)
{
    PxKitActorImpl& impl = *m_Impl;
    // Negative and NaN become 0, while infinity is kept and so means no limit.
    impl.maxAngularVelocity = velocity < 0.0f || std::isnan(velocity) ? 0.0f : velocity;
    impl.maxAngularVelocitySet = true;
    // Tells the scene that at least one body has settings of its own, next to the mark on the
    // actor itself.
    if (impl.scene != nullptr)
        impl.scene->m_Impl->anyBodySolverSettings = true;
}

float PxRigidBody::getMaxAngularVelocity() const
{
    return m_Impl->maxAngularVelocity;
}

void PxRigidBody::setMaxDepenetrationVelocity(float velocity)
{
    m_Impl->maxDepenetrationVelocity = velocity;
}

float PxRigidBody::getMaxDepenetrationVelocity() const
{
    return m_Impl->maxDepenetrationVelocity;
}

// Applies a force through the centre of mass, so it causes no rotation. Impulses and velocity
// changes act on the velocity at once, while forces and accelerations are gathered by Bullet for
// the coming step.
void PxRigidBody::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    PxKitActorImpl& impl = *m_Impl;
    if (impl.IsKinematic() || !InScene(impl) || !IsFiniteVector(force))
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION,
                      "PxRigidBody::addForce: only a dynamic body in a scene takes a finite force", __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(impl, "PxRigidBody::addForce: not allowed while the scene simulates"))
        return;
    btRigidBody& body = *impl.body;
    const btVector3 f = pxkit::ToBullet(force);
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        body.applyCentralImpulse(f);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body.setLinearVelocity(body.getLinearVelocity() + f);
        break;
    case PxForceMode::eACCELERATION:
        // Multiplying by the mass makes the result independent of it: an acceleration of 3 on a
        // body of mass 2 is applied as a force of 6.
        body.applyCentralForce(f * impl.mass);
        break;
    default:
        body.applyCentralForce(f);
        break;
    }
    if (autowake)
        pxkit::WakeBody(body);
}

// The rotational counterpart of addForce, with the same conditions and the same split between what
// acts at once and what waits for the step.
void PxRigidBody::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    PxKitActorImpl& impl = *m_Impl;
    if (impl.IsKinematic() || !InScene(impl) || !IsFiniteVector(torque))
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION,
                      "PxRigidBody::addTorque: only a dynamic body in a scene takes a finite torque", __FILE__, __LINE__);
        return;
    }
    if (RefuseWhileSimulating(impl, "PxRigidBody::addTorque: not allowed while the scene simulates"))
        return;
    btRigidBody& body = *impl.body;
    const btVector3 t = pxkit::ToBullet(torque);
    switch (mode)
    {
    case PxForceMode::eIMPULSE:
        body.applyTorqueImpulse(t);
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body.setAngularVelocity(body.getAngularVelocity() + t);
        break;
    case PxForceMode::eACCELERATION:
    {
        // The world inertia times the angular acceleration.
        const btMatrix3x3& basis = body.getWorldTransform().getBasis();
        // A vector times the basis is the same as the transposed basis times the vector, so this
        // turns the acceleration into the body's mass frame. There the inertia is diagonal and
        // multiplies by component, and the line below turns the product back into world space.
        const btVector3 local = t * basis;
        body.applyTorque(basis * (local * impl.inertia));
        break;
    }
    default:
        body.applyTorque(t);
        break;
    }
    if (autowake)
        pxkit::WakeBody(body);
}

// Records where the body should go; the body itself has not moved when the call returns. A second
// call before the target is used replaces the first.
void PxRigidDynamic::setKinematicTarget(const PxTransform& destination)
{
    PxKitActorImpl& impl = *m_Impl;
    if (!impl.IsKinematic() || !InScene(impl) || !IsFinitePose(destination))
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION,
                      "PxRigidDynamic::setKinematicTarget: only a kinematic body in a scene takes a target", __FILE__,
                      __LINE__);
        return;
    }
    impl.kinematicTarget = destination;
    impl.hasKinematicTarget = true;
    impl.scene->m_Impl->anyKinematicTarget = true;
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!m_Impl->hasKinematicTarget)
        return false;
    target = m_Impl->kinematicTarget;
    return true;
}

// Negative, NaN and infinite thresholds become 0.
void PxRigidDynamic::setSleepThreshold(float threshold)
{
    PxKitActorImpl& impl = *m_Impl;
    impl.sleepThreshold = threshold < 0.0f || !std::isfinite(threshold) ? 0.0f : threshold;
    // A mass-normalised kinetic energy e is a speed of sqrt(2 e).
    const float speed = std::sqrt(2.0f * impl.sleepThreshold);
    impl.body->setSleepingThresholds(speed, speed);
}

float PxRigidDynamic::getSleepThreshold() const
{
    return m_Impl->sleepThreshold;
}

void PxRigidDynamic::setSolverIterationCounts(PxU32 minPositionIterations, PxU32 minVelocityIterations)
{
    PxKitActorImpl& impl = *m_Impl;
    // Both counts are kept within 1 to 255: 0 becomes 1 and 300 becomes 255. The getter returns
    // the limited values, not the ones passed in.
    impl.positionIterations = std::clamp<PxU32>(minPositionIterations, 1, 255);
    impl.velocityIterations = std::clamp<PxU32>(minVelocityIterations, 1, 255);
    impl.solverCountsSet = true;
    if (impl.scene != nullptr)
        impl.scene->m_Impl->anyBodySolverSettings = true;
}

void PxRigidDynamic::getSolverIterationCounts(PxU32& minPositionIterations, PxU32& minVelocityIterations) const
{
    minPositionIterations = m_Impl->positionIterations;
    minVelocityIterations = m_Impl->velocityIterations;
}

// ---------------------------------------------------------------------------------------------
// Mass helpers

namespace
{
// Mass properties of one shape before its share of the mass is known. The inertia is per unit of
// mass, so it can be scaled once that share has been worked out.
struct ShapeMass
{
    float volume = 0.0f;
    btVector3 unitInertia{0, 0, 0}; // about the shape's centre, in its frame, per unit mass
    // A hull's: its centroid in the shape's frame and its full tensor there (primitives: centre
    // at the origin, the diagonal above).
    btVector3 centre{0, 0, 0};
    bool hasTensor = false;
    btMatrix3x3 unitTensor;
};

// Exact volume and inertia of the three primitives (a capsule lies along its local X axis).
ShapeMass MassOfShape(const PxKitShapeImpl& shape)
{
    constexpr float kPi = 3.14159265358979f;
    ShapeMass out;
    switch (shape.type)
    {
    case PxGeometryType::eBOX:
    {
        const btVector3 h = static_cast<const btBoxShape*>(shape.collisionShape)->getHalfExtentsWithMargin();
        // Half extents of (1, 2, 3) give a volume of 48 and, per unit mass, an inertia of 13/3,
        // 10/3 and 5/3 about X, Y and Z.
        out.volume = 8.0f * h.x() * h.y() * h.z();
        out.unitInertia = btVector3(h.y() * h.y() + h.z() * h.z(), h.x() * h.x() + h.z() * h.z(),
                                    h.x() * h.x() + h.y() * h.y()) /
                          3.0f;
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        const float r = static_cast<const btSphereShape*>(shape.collisionShape)->getRadius();
        out.volume = 4.0f / 3.0f * kPi * r * r * r;
        out.unitInertia = btVector3(1, 1, 1) * (0.4f * r * r);
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        const btCapsuleShape* capsule = static_cast<const btCapsuleShape*>(shape.collisionShape);
        const float r = capsule->getRadius();
        const float h = capsule->getHalfHeight();
        const float cylinder = kPi * r * r * 2.0f * h;
        // The two half spheres together make one full sphere.
        const float caps = 4.0f / 3.0f * kPi * r * r * r;
        out.volume = cylinder + caps;
        const float axial = cylinder * r * r * 0.5f + caps * 0.4f * r * r;
        const float across =
            cylinder * (r * r * 0.25f + h * h / 3.0f) + caps * (0.4f * r * r + h * h + 0.75f * h * r);
        out.unitInertia = btVector3(axial, across, across) / out.volume;
        break;
    }
    case PxGeometryType::eCONVEXMESH:
        // A hull brings its own centroid and full tensor. If they cannot be computed, the volume
        // is set to 0 and the hull has no share in the mass.
        if (shape.convexMesh != nullptr &&
            PxKitConvexMass(*shape.convexMesh, shape.meshScale.scale, out.volume, out.centre, out.unitTensor))
            out.hasTensor = true;
        else
            out.volume = 0.0f;
        break;
    // Triangle meshes and height fields keep a volume of 0 and add nothing.
    default:
        break;
    }
    return out;
}

// Works out mass, centre and inertia from the simulation shapes, treating them as one material of
// even density, and passes them to the body. A negative mass means that it is to be computed from
// the density. A given massLocalPose replaces the computed centre, and the inertia is then taken
// about that point.
bool SetMassFromShapes(PxRigidBody& body, float mass, float density, const PxVec3* massLocalPose)
{
    PxKitActorImpl& impl = *body.m_Impl;
    float volume = 0.0f;
    btVector3 centroid(0, 0, 0);
    for (PxShape* shape : impl.shapes)
        if (shape->m_Impl->IsSimulation())
        {
            const ShapeMass part = MassOfShape(*shape->m_Impl);
            volume += part.volume;
            // Centres are weighted by volume here and divided by the total volume below.
            centroid += (pxkit::ToBullet(shape->m_Impl->localPose) * part.centre) * part.volume;
        }
    if (!(volume > 0.0f))
    {
        body.setMass(mass >= 0.0f ? mass : 0.0f);
        body.setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        body.setCMassLocalPose(PxTransform());
        return false;
    }
    if (mass < 0.0f)
        mass = volume * density;
    centroid /= volume;
    const btVector3 centre = massLocalPose != nullptr ? pxkit::ToBullet(*massLocalPose) : centroid;
    // Each shape's inertia turned into the actor frame and moved to the common centre.
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (PxShape* shape : impl.shapes)
    {
        if (!shape->m_Impl->IsSimulation())
            continue;
        const ShapeMass part = MassOfShape(*shape->m_Impl);
        // Each shape receives mass in proportion to its volume, whether the mass was given or
        // computed.
        const float m = mass * part.volume / volume;
        const btTransform pose = pxkit::ToBullet(shape->m_Impl->localPose);
        const btMatrix3x3& r = pose.getBasis();
        btMatrix3x3 local;
        if (part.hasTensor)
            local = part.unitTensor.scaled(btVector3(m, m, m));
        else
            local.setValue(part.unitInertia.x() * m, 0, 0, 0, part.unitInertia.y() * m, 0, 0, 0, part.unitInertia.z() * m);
        // Turns the shape's tensor from its own frame into the actor's frame.
        tensor = tensor + r * local * r.transpose();
        const btVector3 d = pose * part.centre - centre;
        const float d2 = d.length2();
        // The parallel axis theorem. Two cubes with sides of 1 at x = -1 and x = 1, with a mass of
        // 1 each, have d of length 1 along X, so each adds (0, 1, 1) to its own 1/6 per axis. The
        // sum is 1/3 about X and 7/3 about Y and Z.
        btMatrix3x3 shift(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(),
                          -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
        tensor = tensor + shift.scaled(btVector3(m, m, m));
    }
    btMatrix3x3 rotation;
    rotation.setIdentity();
    btMatrix3x3 diagonal = tensor;
    // The body takes its inertia as three numbers, so the tensor is brought into diagonal form.
    // The rotation that comes out leads from the principal axes to the actor's frame, and it
    // becomes the orientation of the mass frame below.
    diagonal.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(PxVec3(diagonal[0][0], diagonal[1][1], diagonal[2][2]));
    body.setCMassLocalPose(PxTransform(pxkit::FromBullet(centre), PxQuat(q.x(), q.y(), q.z(), q.w())));
    return true;
}

// The mass frame's position is stored relative to the actor, so the actor's pose takes it into
// world space.
PxVec3 WorldCentreOfMass(const PxRigidBody& body)
{
    const btTransform pose = pxkit::ToBullet(body.getGlobalPose());
    return pxkit::FromBullet(pose * pxkit::ToBullet(body.getCMassLocalPose().p));
}

PxVec3 Cross(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

// Negative masses are raised to 0, because SetMassFromShapes would take them as a request to use
// the density.
bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* massLocalPose)
{
    return SetMassFromShapes(body, mass < 0.0f ? 0.0f : mass, 0.0f, massLocalPose);
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* massLocalPose)
{
    // The mass of -1 selects the computation from the density.
    return SetMassFromShapes(body, -1.0f, density < 0.0f ? 0.0f : density, massLocalPose);
}

// Splits a force at a world position into a force through the centre of mass and a torque, both
// applied in the same mode. A force of (0, 10, 0) acting 1 to the right of the centre along X
// gives a torque of (0, 0, 10).
void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
                                   PxForceMode::Enum mode, bool wakeup)
{
    const PxVec3 torque = Cross(position - WorldCentreOfMass(body), force);
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
                                             PxForceMode::Enum mode, bool wakeup)
{
    const btTransform pose = pxkit::ToBullet(body.getGlobalPose());
    // The force is a direction and is just rotated, while the position is rotated and shifted as
    // well.
    const PxVec3 worldForce = pxkit::FromBullet(pose.getBasis() * pxkit::ToBullet(force));
    const PxVec3 worldPosition = pxkit::FromBullet(pose * pxkit::ToBullet(position));
    addForceAtPos(body, worldForce, worldPosition, mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& position)
{
    // The speed of the body's centre plus the part that comes from turning about it.
    return body.getLinearVelocity() + Cross(body.getAngularVelocity(), position - WorldCentreOfMass(body));
}

PxBounds3 PxShapeExt::getWorldBounds(const PxShape& shape, const PxRigidActor& actor, float inflation)
{
    const btTransform world = pxkit::ToBullet(actor.getGlobalPose()) * pxkit::ToBullet(shape.m_Impl->localPose);
    btVector3 minimum, maximum;
    shape.m_Impl->collisionShape->getAabb(world, minimum, maximum);
    const btVector3 centre = 0.5f * (minimum + maximum);
    // The inflation is a factor, not a distance: 1 leaves the bounds as they are, and 1.01 turns a
    // half size of 2 into 2.02. The centre stays where it is.
    const btVector3 half = 0.5f * (maximum - minimum) * inflation;
    PxBounds3 bounds;
    bounds.minimum = pxkit::FromBullet(centre - half);
    bounds.maximum = pxkit::FromBullet(centre + half);
    return bounds;
}

namespace
{
// Whether a point in the shape's own frame lies inside it (margins included).
bool ContainsLocalPoint(const PxKitShapeImpl& shape, const btVector3& p)
{
    switch (shape.type)
    {
    case PxGeometryType::eBOX:
    {
        const btVector3 h = static_cast<const btBoxShape*>(shape.collisionShape)->getHalfExtentsWithMargin();
        return std::fabs(p.x()) <= h.x() && std::fabs(p.y()) <= h.y() && std::fabs(p.z()) <= h.z();
    }
    case PxGeometryType::eSPHERE:
    {
        const float r = static_cast<const btSphereShape*>(shape.collisionShape)->getRadius();
        return p.length2() <= r * r;
    }
    case PxGeometryType::eCAPSULE:
    {
        const btCapsuleShapeX& capsule = *static_cast<const btCapsuleShapeX*>(shape.collisionShape);
        const float h = capsule.getHalfHeight(), r = capsule.getRadius();
        // The nearest point on the capsule's axis. With a half height of 1 and a radius of 0.5,
        // the point (1.3, 0.3, 0) is clamped to (1, 0, 0); the squared distance is 0.18, below
        // 0.25, so it lies inside.
        const btVector3 axis(std::max(-h, std::min(h, p.x())), 0, 0);
        return (p - axis).length2() <= r * r;
    }
    default:
        // Hulls, meshes and height fields are not tested, so a ray starting inside one of them
        // goes on to the ordinary ray test.
        return false;
    }
}
} // namespace

// Tests a ray against this shape alone, placed by the pose of the actor passed in. It writes at
// most one hit, the closest, however large the buffer is, and returns 0 or 1. An infinite distance
// is allowed, but a NaN or negative one finds nothing.
PxU32 PxShapeExt::raycast(const PxShape& shape, const PxRigidActor& actor, const PxVec3& rayOrigin, const PxVec3& rayDir,
                          float maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits)
{
    if (maxHits == 0 || rayHits == nullptr || !IsFiniteVector(rayOrigin) || !IsFiniteVector(rayDir) || std::isnan(maxDist) ||
        maxDist < 0.0f)
        return 0;
    const PxKitShapeImpl& impl = *shape.m_Impl;
    const btTransform world = pxkit::ToBullet(actor.getGlobalPose()) * pxkit::ToBullet(impl.localPose);
    const btVector3 from = pxkit::ToBullet(rayOrigin);
    PxRaycastHit hit;
    hit.actor = const_cast<PxRigidActor*>(&actor);
    hit.shape = const_cast<PxShape*>(&shape);
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV);
    // A ray that starts inside a box, sphere or capsule hits at once: the distance is 0 and the
    // normal points back along the ray.
    if (ContainsLocalPoint(impl, world.invXform(from)))
    {
        hit.distance = 0.0f;
        hit.position = rayOrigin;
        hit.normal = PxVec3(-rayDir.x, -rayDir.y, -rayDir.z);
        rayHits[0] = hit;
        return 1;
    }
    // Bullet's ray test wants a finite end: a longer ray than the float range would overflow.
    const float length = std::min(maxDist, 1e18f);
    const btVector3 to = from + pxkit::ToBullet(rayDir) * length;
    // A temporary object that is not added to a world. It gives Bullet's test the object it asks
    // for, without the actor's other shapes taking part.
    btCollisionObject object;
    object.setCollisionShape(impl.collisionShape);
    object.setWorldTransform(world);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
    btCollisionWorld::rayTestSingle(fromTransform, toTransform, &object, impl.collisionShape, world, result);
    if (!result.hasHit())
        return 0;
    // The fraction is relative to the tested length: a fraction of 0.25 on a ray of length 100 is
    // a distance of 25. This is a true world distance when the direction has a length of 1.
    hit.distance = result.m_closestHitFraction * length;
    hit.position = pxkit::FromBullet(result.m_hitPointWorld);
    hit.normal = pxkit::FromBullet(result.m_hitNormalWorld.normalized());
    rayHits[0] = hit;
    return 1;
}
