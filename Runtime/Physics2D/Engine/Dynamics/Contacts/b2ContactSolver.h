#pragma once
// Sequential impulses for the contacts of one island: friction and normal impulses per velocity
// iteration (a block solve for two-point manifolds that are well conditioned), warm starting
// from the impulses stored in the manifolds, and a direct position correction per position
// iteration. All arrays come from the step's stack allocator.
#include "Runtime/Physics2D/Engine/Collision/b2Collision.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

class b2Contact;
class b2StackAllocator;

// Beyond this condition number the two-point block solve is unreliable; such a manifold is
// solved through its first point only.
constexpr float b2_maxConditionNumber = 1000.0f;

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts = nullptr;
    int32 count = 0;
    b2Position* positions = nullptr;
    b2Velocity* velocities = nullptr;
    b2StackAllocator* allocator = nullptr;
};

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    // Inverse of K.
    b2Mat22 normalMass;
    // The two-point block matrix.
    b2Mat22 K;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32 pointCount;
    int32 contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    b2Manifold::Type type;
    float radiusA, radiusB;
    int32 pointCount;
};

// One point of a position constraint at the current poses.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB,
                    int32 index);

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};

class b2ContactSolver
{
public:
    explicit b2ContactSolver(const b2ContactSolverDef* def);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();

    // True when the deepest penetration is within 3 linear slops.
    bool SolvePositionConstraints();
    // Moves only the two impact bodies; true within 1.5 linear slops.
    bool SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int m_count;
};
