#pragma once
// The joint base the world links into its lists, and the definition records of every kind. A
// caller fills a definition (the b2JointDef head, then the kind's fields) and hands it to
// b2World::CreateJoint; b2Joint::Create builds the kind it names in the world's block allocator
// and yields null for a kind it does not know. The island solver drives the three solver calls;
// the components read the reaction force and torque to break joints. The engine takes no locks:
// everything runs on the thread that steps the world.
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

class b2BlockAllocator;

// Of a fixed type, so a kind read from outside that no enumerator names is a value, not undefined.
enum b2JointType : int
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

enum b2LimitState
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    // Handed back by the joint; the engine never reads it.
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    // False: the two bodies' fixtures never collide while the joint exists.
    bool collideConnected = false;
};

// The kinds' records. Anchors and axes are in the named body's frame, angles in radians, speeds
// per second, frequencies in Hz; referenceAngle is angle B minus angle A at rest.
struct b2RevoluteJointDef : b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

struct b2PrismaticJointDef : b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

struct b2DistanceJointDef : b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct b2PulleyJointDef : b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }
    // World points.
    b2Vec2 groundAnchorA;
    b2Vec2 groundAnchorB;
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 0.0f;
};

struct b2MouseJointDef : b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }
    // A world point; the anchor is in body B's frame.
    b2Vec2 target;
    b2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2Joint;

struct b2GearJointDef : b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }
    // Revolute or prismatic joints.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 0.0f;
};

struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // Both bodies, the world anchor in each body's frame and the world axis in body A's, from
    // the bodies' current transforms; the other fields stay as set.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct b2WeldJointDef : b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float referenceAngle = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct b2FrictionJointDef : b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

struct b2RopeJointDef : b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    float maxLength = 0.0f;
};

struct b2MotorJointDef : b2JointDef
{
    b2MotorJointDef() { type = e_motorJoint; }
    b2Vec2 linearOffset;
    float angularOffset = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
};

class b2Joint
{
public:
    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    const b2Joint* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool GetCollideConnected() const { return m_collideConnected; }

    // World anchor points on body A and body B.
    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    // The last step's accumulated impulses on body B times inv_dt.
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    // The definition as C++ text on standard output, bodies and joints by their index fields.
    virtual void Dump();
    // Moves world-space data when the world origin moves.
    virtual void ShiftOrigin(const b2Vec2& newOrigin) { (void)newOrigin; }

protected:
    friend class b2World;
    friend class b2Island;
    friend class b2GearJoint; // dumps the coupled joints' index fields
    friend struct b2WorldTestAccess;

    explicit b2Joint(const b2JointDef* def);
    virtual ~b2Joint() = default;

    // The island solver's calls, in island order: once per step, once per velocity iteration,
    // once per position iteration (true when within the slops).
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    // The kind the definition names, in the allocator's memory; null for an unknown kind.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    // Runs the destructor and returns the kind's block; an unknown kind's block is not freed.
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    // The setters' wake of both bodies (a static one stays asleep).
    void WakeBodies()
    {
        m_bodyA->SetAwake(true);
        m_bodyB->SetAwake(true);
    }

    // The dump's shared lines: the kind's header, both bodies and collideConnected; and the
    // closing creation line.
    void DumpHead(const char* header) const;
    void DumpTail() const;
    // A field line: "  jd.name.Set(x, y);" or "  jd.name = value;".
    static void DumpVector(const char* name, const b2Vec2& value);
    static void DumpFloat(const char* name, float value);
    // "  jd.name = bool(0 or 1);".
    static void DumpBool(const char* name, bool value);

    b2JointType m_type;
    b2Joint* m_prev;
    b2Joint* m_next;
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    int32 m_index;
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;
};
