#pragma once
// A rigid body of the world: its pose, its motion over the step, its mass and its lists of
// fixtures, joints and contacts. Two rules hold everywhere: a dynamic body takes its final mass
// from its owner (the fixtures only shape the centre and the inertia), and a static body is
// never awake (waking one puts it to sleep).
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

class b2Body;
class b2Contact;
class b2Joint;
class b2World;

enum b2BodyType
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

// What the mass rules read from the component that owns a body, and the one request they make
// of it. The engine never sees the component itself; a body without an owner uses auto mass with
// no overrides and no constraints.
class b2BodyOwner
{
public:
    virtual ~b2BodyOwner() = default;

    virtual bool GetUseAutoMass() const = 0;
    virtual float GetMass() const = 0;
    // The mass computed in auto mode, written back to the owner.
    virtual void SetAutoMass(float mass) = 0;
    // True with the override in *inertia when the owner fixes the inertia.
    virtual bool GetInertiaOverride(float* inertia) const = 0;
    // True with the local point in *center when the owner fixes the centre of mass.
    virtual bool GetCenterOfMassOverride(b2Vec2* center) const = 0;
    // Re-create the owner's constraints after a mass change. May call back into
    // b2Body::SetFixedRotation and may create and destroy joints.
    virtual void ReapplyConstraints() = 0;
};

// Both ends of a joint keep an edge in their body's joint list; other is the far body.
struct b2JointEdge
{
    b2Body* other = nullptr;
    b2Joint* joint = nullptr;
    b2JointEdge* prev = nullptr;
    b2JointEdge* next = nullptr;
};

struct b2ContactEdge
{
    b2Body* other = nullptr;
    b2Contact* contact = nullptr;
    b2ContactEdge* prev = nullptr;
    b2ContactEdge* next = nullptr;
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    void* userData = nullptr;
    float gravityScale = 1.0f;
    // Read by the mass rules; null for the default owner.
    b2BodyOwner* owner = nullptr;
};

class b2Body
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020
    };

    // Null while the world is locked. With resetMass and a positive density the mass is reset.
    b2Fixture* CreateFixture(const b2FixtureDef& def, bool resetMass = true);
    // Ignored while the world is locked.
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    void ResetMassData();

    // Teleports without waking; ignored while the world is locked.
    void SetTransform(const b2Vec2& position, float angle);
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const b2Sweep& GetSweep() const { return m_sweep; }

    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    // Static bodies keep zero velocities; a non-zero velocity wakes the body.
    void SetLinearVelocity(const b2Vec2& v)
    {
        if (m_type == b2_staticBody)
            return;
        if (b2Dot(v, v) > 0.0f)
            SetAwake(true);
        m_linearVelocity = v;
    }
    void SetAngularVelocity(float w)
    {
        if (m_type == b2_staticBody)
            return;
        if (w * w > 0.0f)
            SetAwake(true);
        m_angularVelocity = w;
    }
    const b2Vec2& GetForce() const { return m_force; }
    float GetTorque() const { return m_torque; }

    // Dynamic bodies only; each wakes a sleeping body first.
    void ApplyForceToCenter(const b2Vec2& force);
    void ApplyForce(const b2Vec2& force, const b2Vec2& point);
    void ApplyTorque(float torque);
    void ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point);
    void ApplyAngularImpulse(float impulse);

    float GetMass() const { return m_mass; }
    float GetInvMass() const { return m_invMass; }
    float GetInertia() const { return m_I; }
    float GetInvInertia() const { return m_invI; }

    b2BodyType GetType() const { return m_type; }
    // Ignored while locked or when unchanged.
    void SetType(b2BodyType type);

    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    // The awake rule: waking a static body puts it to sleep.
    void SetAwake(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    void SetActive(bool flag);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    void SetFixedRotation(bool flag);
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetBullet(bool flag)
    {
        if (flag)
            m_flags |= e_bulletFlag;
        else
            m_flags &= ~e_bulletFlag;
    }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    // Forbidding sleep wakes the body (the awake rule holds: a static one sleeps).
    void SetSleepingAllowed(bool flag)
    {
        if (flag)
            m_flags |= e_autoSleepFlag;
        else
        {
            m_flags &= ~e_autoSleepFlag;
            SetAwake(true);
        }
    }
    float GetSleepTime() const { return m_sleepTime; }
    // Starts the sleep timer again (a body kept awake from outside the step).
    void ResetSleepTime() { m_sleepTime = 0.0f; }

    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float damping) { m_linearDamping = damping; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float damping) { m_angularDamping = damping; }
    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }

    b2Fixture* GetFixtureList() { return m_fixtureList; }
    const b2Fixture* GetFixtureList() const { return m_fixtureList; }
    int32 GetFixtureCount() const { return m_fixtureCount; }
    b2JointEdge* GetJointList() { return m_jointList; }
    const b2JointEdge* GetJointList() const { return m_jointList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    const b2ContactEdge* GetContactList() const { return m_contactList; }
    b2Body* GetNext() { return m_next; }
    const b2Body* GetNext() const { return m_next; }
    b2World* GetWorld() { return m_world; }
    const b2World* GetWorld() const { return m_world; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    b2BodyOwner* GetOwner() const { return m_owner; }
    // The body's place in the island last solved; the joints' solver arrays and dumps use it.
    int32 GetIslandIndex() const { return m_islandIndex; }

    // Whether contacts may exist between this body and other.
    bool ShouldCollide(const b2Body* other) const;

    // The transform from the sweep's current centre and angle.
    void SynchronizeTransform();
    // Moves every proxy to cover the motion from (c0, a0) to the current pose.
    void SynchronizeFixtures();
    // Continuous collision: advances the sweep to alpha and takes that pose.
    void Advance(float alpha);

private:
    friend class b2World;
    friend class b2ContactManager;
    friend class b2Contact;
    friend class b2Fixture;
    friend class b2Island;
    friend class b2ContactSolver;
    friend struct b2WorldTestAccess;

    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body() = default;

    // Destroys every contact of the body through the contact manager.
    void DestroyContacts();

    b2BodyType m_type;
    uint16 m_flags;
    int32 m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32 m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    void* m_userData;
    b2BodyOwner* m_owner;
};
