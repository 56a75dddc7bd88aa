#pragma once
// The 2D physics module's manager, published as its interface, and the process-wide state that
// holds the one 2D world: the world, its static ground body, the contact listener and the
// contact filter. The module's initialize makes the manager; the class initialisation of
// Physics2DSettings makes the state and the world. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"

struct TypeRecord;
class b2Body;
class Rigidbody2D;

inline constexpr int kPhysics2DDepthBucketCount = 64;

class Physics2DManager : public Physics2DModuleInterface
{
public:
    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate() override;
    void Interpolate() override;

    // The camera's ray test answers no hit until the colliders exist.
    bool Raycast(const Vector2f&, const Vector2f&, float, uint32_t, Component*& outCollider) override
    {
        outCollider = nullptr;
        return false;
    }
    GameObject* GetColliderGameObject(Component&) override { return nullptr; }

    // Sets or clears the OnTransformChanged bit of every collider class.
    void SetColliderTransformMessages(bool on);
    bool GetTransformMessagesEnabled() const { return m_TransformMessages; }
    const dynamic_array<const TypeRecord*>& GetColliderClasses() const { return m_ColliderClasses; }

    // Files the rigidbody at the tail of the bucket of its hierarchy depth (at most 63).
    void UpdateRigidbodyDepth(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    bool IsInterpolationRebuildPending() const { return m_InterpolationRebuild; }

private:
    void WriteBackPose(Rigidbody2D& body, int depth);

    IntrusiveListNode m_DepthBuckets[kPhysics2DDepthBucketCount];
    IntrusiveListNode m_Interpolation;
    dynamic_array<const TypeRecord*> m_ColliderClasses;
    bool m_TransformMessages = true;
    bool m_InterpolationRebuild = true;
};

// A contact listener and a filter that leave every pair to the engine until the colliders exist.
class Physics2DContacts : public b2ContactListener
{
};
class Physics2DContactFilter : public b2ContactFilter
{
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
