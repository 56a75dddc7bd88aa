#pragma once
// The 2D physics module's manager, published as its interface, and the process-wide state that
// holds the one 2D world: the world, its static ground body, the contact listener and the
// contact filter. The module's initialize makes the manager; the class initialisation of
// Physics2DSettings makes the state and the world. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

struct TypeRecord;
class b2Body;
class Collider2D;
class Effector2D;
class Joint2D;
class Rigidbody2D;

inline constexpr int kPhysics2DDepthBucketCount = 64;
// States of a collider's contacts as its shapes go.
inline constexpr int kColliderContactsDead = 0;
inline constexpr int kColliderContactsChanged = 5;

class Physics2DManager : public Physics2DModuleInterface
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate() override;
    void Interpolate() override;

    // The operations other subsystems reach through the interface.
    bool RaycastForCamera(const float origin[3], const float direction[3], float distance, uint32_t layerMask,
                          void* hitBuffer) override;
    GameObject* GetHitGameObject(const void* hit) override;
    // blocks: Physics2DParticleCollisionBlock; outCollisions: dynamic_array<Physics2DParticleCollision>.
    void CollideParticles(const void* blocks, int32_t particleCount, void* outCollisions,
                          uint32_t layerMask) override;
    int32_t ResolveColliders(const int32_t* instanceIDs, Component** outColliders, int32_t count) override;
    // blocks: Physics2DParticleOverlapBlock.
    void OverlapParticles(void* blocks, Component* const* colliders, int32_t colliderCount) override;
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) override;
    bool GetUseFullKinematicContacts(const Rigidbody2D& body) override;
    // The camera's 2D mouse test: the nearest collider along the ray over all depths.
    bool Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                 Component*& outCollider) override;
    GameObject* GetColliderGameObject(Component& collider) override;

    // The world queries. The list forms of the ray and line casts and CastColliderAll append to
    // the list they are given; the shape casts, overlaps and GetRayIntersectionAll clear it
    // first. The buffer forms write at most limit hits and return how many; every form returns
    // its count. Angles are in degrees; directions need not be unit length. forceStartCheck
    // reports the colliders holding the origin whatever the settings say.
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const Physics2DQueryFilter& filter,
                bool forceStartCheck, dynamic_array<RaycastHit2D>& hits) const;
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const Physics2DQueryFilter& filter,
                bool forceStartCheck, RaycastHit2D* hits, int limit) const;
    int Linecast(const Vector2f& start, const Vector2f& end, const Physics2DQueryFilter& filter,
                 dynamic_array<RaycastHit2D>& hits) const;
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                   const Physics2DQueryFilter& filter, dynamic_array<RaycastHit2D>& hits) const;
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                const Physics2DQueryFilter& filter, dynamic_array<RaycastHit2D>& hits) const;
    int CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                    const Vector2f& direction, float distance, const Physics2DQueryFilter& filter,
                    dynamic_array<RaycastHit2D>& hits) const;
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                              dynamic_array<RaycastHit2D>& hits) const;
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                           RaycastHit2D* hits, int limit) const;
    Collider2D* OverlapPoint(const Vector2f& point, const Physics2DQueryFilter& filter) const;
    int OverlapPointAll(const Vector2f& point, const Physics2DQueryFilter& filter,
                        dynamic_array<Collider2D*>& colliders) const;
    int OverlapCircleAll(const Vector2f& centre, float radius, const Physics2DQueryFilter& filter,
                         dynamic_array<Collider2D*>& colliders) const;
    int OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const Physics2DQueryFilter& filter,
                      dynamic_array<Collider2D*>& colliders) const;
    int OverlapAreaAll(const Vector2f& pointA, const Vector2f& pointB, const Physics2DQueryFilter& filter,
                       dynamic_array<Collider2D*>& colliders) const;
    int OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, float angle,
                          const Physics2DQueryFilter& filter, dynamic_array<Collider2D*>& colliders) const;
    // The collider's own shapes moved along the direction; hits of other colliders only, each once.
    int CastColliderAll(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                        bool ignoreOwnBody, dynamic_array<RaycastHit2D>& hits) const;
    int CastCollider(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                     bool ignoreOwnBody, RaycastHit2D* hits, int limit) const;

    // Sets or clears the OnTransformChanged bit of every collider class.
    void SetColliderTransformMessages(bool on);
    bool GetTransformMessagesEnabled() const { return m_TransformMessages; }
    const dynamic_array<const TypeRecord*>& GetColliderClasses() const { return m_ColliderClasses; }

    // Files the rigidbody at the tail of the bucket of its hierarchy depth (at most 63).
    void UpdateRigidbodyDepth(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    bool IsInterpolationRebuildPending() const { return m_InterpolationRebuild; }

    // The effectors that work once per step, in the order they were added; each one with
    // contact records gets UpdateEffector after the pose write-back.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    void UpdateEffectors(float dt);

    // The joints with a finite break force or torque, checked after each step in the order they
    // were last added.
    void AddJoint(Joint2D& joint);
    void RemoveJoint(Joint2D& joint);
    bool HasListedJoints() const { return m_Joints.GetNext() != &m_Joints; }
    // Sends "OnJointBreak2D" to every overloaded joint's game object, then destroys the joint.
    void BreakJoints(float dt);

    // The contact tracking: told when a collider's shapes go or change and when a collider or
    // rigidbody goes. IsTouching is false for a null or identical pair.
    void SetColliderContactsState(Collider2D& collider, int state);
    void RemoveColliderContacts(Collider2D& collider);
    void RemoveRigidbodyContacts(Rigidbody2D& body);
    bool IsTouching(const Collider2D& collider, const Collider2D& other) const;
    bool IsTouchingLayers(const Collider2D& collider, uint32_t layerMask) const;
    // The managed Collision2D of a contact record for the side it is being delivered to.
    void* CreateCollision2D(const void* contact) override;

    // Ignored collider pairs: null or identical colliders are left alone (and never ignored);
    // a change re-filters both colliders' contacts.
    void IgnoreCollision(Collider2D* collider, Collider2D* other, bool ignore);
    bool GetIgnoreCollision(Collider2D* collider, Collider2D* other) const;
    void RemoveIgnoredPairs(Collider2D& collider);
    // The layer matrix; IgnoreLayerCollision re-filters the bodies whose rigidbody's game object
    // is on either layer, the mask setter re-filters nothing.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;

private:
    void WriteBackPose(Rigidbody2D& body, int depth);

    IntrusiveListNode m_DepthBuckets[kPhysics2DDepthBucketCount];
    IntrusiveListNode m_Effectors;
    IntrusiveListNode m_Interpolation;
    IntrusiveListNode m_Joints;
    dynamic_array<const TypeRecord*> m_ColliderClasses;
    bool m_TransformMessages = true;
    bool m_InterpolationRebuild = true;
    HashMap<Collider2DPair, int32_t, Collider2DPairHash> m_IgnoredPairs;
};

struct Physics2DGlobalState
{
    Physics2DManager* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    Physics2DContacts contacts;
    Physics2DContactFilter contactFilter;

    void CreateWorld(const b2Vec2& gravity);
    void DestroyWorld();
    // After a scene unload: a world left with only the ground body and no joints is made anew
    // with the present settings' gravity.
    static void ResetWorldIfEmpty();
};

Physics2DGlobalState* GetPhysics2DGlobalState();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
Physics2DManager* GetPhysics2DManager();

// The module's lifetime: initialize and cleanup callbacks of the module registry, and the
// settings' class initialisation and cleanup.
void CreatePhysics2DManager();
void DestroyPhysics2DManager();
void InitializePhysics2D();
void ShutdownPhysics2D();

// The player-loop hooks of slots 40 and 44.
void Physics2DFixedUpdateHook();
void Physics2DInterpolateHook();
void RegisterICalls_Physics2D();
void RegisterClasses_Physics2D();
