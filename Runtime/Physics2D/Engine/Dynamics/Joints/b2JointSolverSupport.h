#pragma once
// Pieces the joint kinds share inside their solver calls: the effective masses of a point
// constraint (with or without the angle) between two arms, the bodies' step cache, the island
// velocities and positions with the impulses applied to them, the soft-constraint terms of a
// spring, and the capped solve of the joints that resist with a bounded force and torque.
// Inline, allocation-free, on the thread that steps the world.
#include "Runtime/Physics2D/Engine/Common/b2Math.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2TimeStep.h"

// The point constraint's 2x2 mass matrix (not inverted).
inline b2Mat22 b2PointMass(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K;
}

// The point and angle constraints together: the symmetric 3x3 matrix, K33 = iA + iB.
inline b2Mat33 b2PointAngleMass(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}

// 1 / (iA + iB), or 0 without rotational inertia.
inline float b2AngularMass(float iA, float iB)
{
    const float sum = iA + iB;
    return sum > 0.0f ? 1.0f / sum : 0.0f;
}

// What a two-body joint caches of its bodies at the start of each step: their island indices,
// local centres of mass, inverse masses and inverse rotational inertias.
struct b2JointBodies
{
    void Cache(const b2Body& bodyA, const b2Body& bodyB)
    {
        indexA = bodyA.GetIslandIndex();
        indexB = bodyB.GetIslandIndex();
        localCenterA = bodyA.GetLocalCenter();
        localCenterB = bodyB.GetLocalCenter();
        mA = bodyA.GetInvMass();
        mB = bodyB.GetInvMass();
        iA = bodyA.GetInvInertia();
        iB = bodyB.GetInvInertia();
    }

    int32 indexA = 0;
    int32 indexB = 0;
    b2Vec2 localCenterA;
    b2Vec2 localCenterB;
    float mA = 0.0f;
    float mB = 0.0f;
    float iA = 0.0f;
    float iB = 0.0f;
};

// Both bodies' velocities, read from the island arrays, changed by impulses and written back.
struct b2JointVelocities
{
    b2JointVelocities(const b2SolverData& data, const b2JointBodies& bodies)
        : vA(data.velocities[bodies.indexA].v), wA(data.velocities[bodies.indexA].w),
          vB(data.velocities[bodies.indexB].v), wB(data.velocities[bodies.indexB].w)
    {
    }

    // A linear impulse P at the arms and an angular impulse L: against body A, with body B.
    void Apply(const b2JointBodies& bodies, const b2Vec2& rA, const b2Vec2& rB, const b2Vec2& P, float L)
    {
        vA -= bodies.mA * P;
        wA -= bodies.iA * (b2Cross(rA, P) + L);
        vB += bodies.mB * P;
        wB += bodies.iB * (b2Cross(rB, P) + L);
    }

    // The relative velocity of the two anchor points.
    b2Vec2 PointVelocity(const b2Vec2& rA, const b2Vec2& rB) const
    {
        return vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA);
    }

    void Store(const b2SolverData& data, const b2JointBodies& bodies) const
    {
        data.velocities[bodies.indexA].v = vA;
        data.velocities[bodies.indexA].w = wA;
        data.velocities[bodies.indexB].v = vB;
        data.velocities[bodies.indexB].w = wB;
    }

    b2Vec2 vA;
    float wA;
    b2Vec2 vB;
    float wB;
};

// Both bodies' centres and angles, read from the island arrays, moved by a position step's
// impulse and written back.
struct b2JointPositions
{
    b2JointPositions(const b2SolverData& data, const b2JointBodies& bodies)
        : cA(data.positions[bodies.indexA].c), aA(data.positions[bodies.indexA].a),
          cB(data.positions[bodies.indexB].c), aB(data.positions[bodies.indexB].a)
    {
    }

    // The arms of two local anchors at the current angles.
    void Arms(const b2JointBodies& bodies, const b2Vec2& localAnchorA, const b2Vec2& localAnchorB, b2Vec2& rA,
              b2Vec2& rB) const
    {
        rA = b2Mul(b2Rot(aA), localAnchorA - bodies.localCenterA);
        rB = b2Mul(b2Rot(aB), localAnchorB - bodies.localCenterB);
    }

    // A linear impulse P with the angular impulses LA on body A and LB on body B.
    void Apply(const b2JointBodies& bodies, const b2Vec2& P, float LA, float LB)
    {
        cA -= bodies.mA * P;
        aA -= bodies.iA * LA;
        cB += bodies.mB * P;
        aB += bodies.iB * LB;
    }

    void Store(const b2SolverData& data, const b2JointBodies& bodies) const
    {
        data.positions[bodies.indexA].c = cA;
        data.positions[bodies.indexA].a = aA;
        data.positions[bodies.indexB].c = cB;
        data.positions[bodies.indexB].a = aB;
    }

    b2Vec2 cA;
    float aA;
    b2Vec2 cB;
    float aB;
};

// A damped spring's softness and velocity bias for one step: a frequency in Hz and damping
// ratio on a constraint of effective mass m with position error C over a step of length h.
// Gamma is inverted when it is not 0, or only when it is above 0 where the kind says so.
struct b2SoftTerms
{
    float gamma = 0.0f;
    float bias = 0.0f;
};
inline b2SoftTerms b2SoftConstraint(float m, float frequencyHz, float dampingRatio, float h, float C,
                                    bool invertOnlyPositive = false)
{
    const float omega = 2.0f * b2_pi * frequencyHz;
    const float d = 2.0f * m * dampingRatio * omega;
    const float k = m * omega * omega;
    b2SoftTerms terms;
    terms.gamma = h * (d + h * k);
    if (invertOnlyPositive ? terms.gamma > 0.0f : terms.gamma != 0.0f)
        terms.gamma = 1.0f / terms.gamma;
    terms.bias = C * h * k * terms.gamma;
    return terms;
}

// An accumulated vector impulse held to a length: scaled down along its own direction, so the
// force keeps its direction while its size is capped.
inline b2Vec2 b2CapLength(b2Vec2 impulse, float maxLength)
{
    if (impulse.LengthSquared() > maxLength * maxLength)
    {
        impulse.Normalize();
        impulse *= maxLength;
    }
    return impulse;
}

// The solve the friction and motor joints share: a relative angular velocity and a relative
// velocity at two arms driven towards a bias (zero for friction, the fed-back error for the
// motor) with sequential impulses, the accumulated angular impulse clamped to dt x maxTorque and
// the accumulated linear impulse's length capped at dt x maxForce. Holds the step's cache and the
// accumulated impulses that warm-start the next step.
struct b2CappedPairSolver
{
    // With the bodies cached and the arms set: the masses, then the warm start (or the reset of
    // both impulses).
    void InitMassesAndWarmStart(const b2SolverData& data)
    {
        linearMass = b2PointMass(rA, rB, bodies.mA, bodies.mB, bodies.iA, bodies.iB).GetInverse();
        angularMass = b2AngularMass(bodies.iA, bodies.iB);

        b2JointVelocities velocities(data, bodies);
        if (data.step.warmStarting)
        {
            linearImpulse *= data.step.dtRatio;
            angularImpulse *= data.step.dtRatio;
            velocities.Apply(bodies, rA, rB, linearImpulse, angularImpulse);
        }
        else
        {
            linearImpulse.SetZero();
            angularImpulse = 0.0f;
        }
        velocities.Store(data, bodies);
    }

    // The angular part first, then the linear one at the arms.
    void Solve(const b2SolverData& data, float maxForce, float maxTorque, float angularBias,
               const b2Vec2& linearBias)
    {
        b2JointVelocities velocities(data, bodies);
        const float h = data.step.dt;
        {
            const float Cdot = velocities.wB - velocities.wA + angularBias;
            const float impulse = -angularMass * Cdot;
            const float oldImpulse = angularImpulse;
            const float maxImpulse = h * maxTorque;
            angularImpulse = b2Clamp(angularImpulse + impulse, -maxImpulse, maxImpulse);
            velocities.Apply(bodies, rA, rB, b2Vec2(0.0f, 0.0f), angularImpulse - oldImpulse);
        }
        {
            const b2Vec2 Cdot = velocities.PointVelocity(rA, rB) + linearBias;
            const b2Vec2 impulse = -b2Mul(linearMass, Cdot);
            const b2Vec2 oldImpulse = linearImpulse;
            linearImpulse = b2CapLength(linearImpulse + impulse, h * maxForce);
            velocities.Apply(bodies, rA, rB, linearImpulse - oldImpulse, 0.0f);
        }
        velocities.Store(data, bodies);
    }

    b2JointBodies bodies;
    b2Vec2 rA;
    b2Vec2 rB;
    b2Mat22 linearMass;
    float angularMass = 0.0f;
    b2Vec2 linearImpulse = b2Vec2(0.0f, 0.0f);
    float angularImpulse = 0.0f;
};
