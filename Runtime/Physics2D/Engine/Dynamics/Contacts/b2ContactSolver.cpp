/*
 * Solves the contacts of one island by sequential impulses. The constructor copies masses,
 * material values and manifold data into two parallel arrays, one for velocities and one for
 * positions, and InitializeVelocityConstraints then derives arms, effective masses and bounce
 * targets from the current poses. WarmStart applies the carried-over impulses,
 * SolveVelocityConstraints refines them over repeated calls, and StoreImpulses writes them back to
 * the manifolds. The position solvers work on the second array and change positions directly,
 * without touching velocities. All of them share the caller's position and velocity arrays,
 * indexed by island index.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2ContactSolver.h"

#include "Runtime/Physics2D/Engine/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Engine/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Fixture.h"

namespace
{
// The pose of a body from its island centre and angle.
b2Transform PoseOf(const b2Vec2& c, float a, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(a);
    // The solver tracks the centre of mass, while shapes are placed relative to the body origin,
    // so the rotated local centre is taken off. The rotation must be set first. With centre (2,
    // 3), angle 0 and local centre (0.5, 0) the origin is (1.5, 3).
    xf.p = c - b2Mul(xf.q, localCenter);
    return xf;
}

// One position iteration over every constraint. Bodies whose island index is not movable
// (when a filter is given) count as immovable.
template <typename Movable>
float SolvePositions(b2ContactPositionConstraint* constraints, int32 count, b2Position* positions, float baumgarte,
                     Movable movable)
{
    // Starting at zero means the result is never positive, and an empty list returns 0, which
    // passes both callers' tolerance tests.
    float minSeparation = 0.0f;
    for (int32 i = 0; i < count; ++i)
    {
        const b2ContactPositionConstraint* pc = constraints + i;
        const int32 indexA = pc->indexA;
        const int32 indexB = pc->indexB;
        const b2Vec2 localCenterA = pc->localCenterA;
        const b2Vec2 localCenterB = pc->localCenterB;
        // Zero inverse mass and inertia make a body immovable: it adds nothing to K, and its
        // correction below is multiplied by zero.
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        if (movable(indexA))
        {
            mA = pc->invMassA;
            iA = pc->invIA;
        }
        if (movable(indexB))
        {
            mB = pc->invMassB;
            iB = pc->invIB;
        }

        // Working copies, written back once the points are done, so a later constraint that shares
        // a body starts from the corrected pose.
        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32 j = 0; j < pc->pointCount; ++j)
        {
            // Rebuilt for each point, because correcting the previous point has already moved the
            // bodies.
            const b2Transform xfA = PoseOf(cA, aA, localCenterA);
            const b2Transform xfB = PoseOf(cB, aB, localCenterB);

            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const b2Vec2 normal = psm.normal;
            const b2Vec2 point = psm.point;
            const float separation = psm.separation;

            const b2Vec2 rA = point - cA;
            const b2Vec2 rB = point - cB;
            // Recorded before this point is corrected, so the returned depth is what the pass
            // found, not what it left behind.
            minSeparation = b2Min(minSeparation, separation);

            // Correct a part of the penetration beyond the slop, never pulling apart.
            const float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
            // K is how far the two surfaces separate along the normal per unit of impulse: the
            // linear shares plus the shares from turning about each centre.
            const float rnA = b2Cross(rA, normal);
            const float rnB = b2Cross(rB, normal);
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // C is zero or negative, so the impulse can only push. Given a factor of 0.2, a slop
            // of 0.005 and a separation of -0.025, C is 0.2 * -0.02 = -0.004, and K = 2 gives an
            // impulse of 0.002. When neither body can move, K is 0 and the test avoids the
            // division.
            const float impulse = K > 0.0f ? -C / K : 0.0f;
            const b2Vec2 P = impulse * normal;

            // The normal points from A to B, so A moves against it and B along it.
            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }

        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
} // namespace

// Rebuilds normal, contact point and separation from the body-local data, so the position pass
// sees the effect of its own corrections without running collision detection again. The index
// selects a clip point for the two face types and must be below pointCount; the circle type has a
// single point and ignores it.
void b2PositionSolverManifold::Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA,
                                          const b2Transform& xfB, int32 index)
{
    switch (pc->type)
    {
    case b2Manifold::e_circles:
    {
        const b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
        const b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
        normal = pointB - pointA;
        normal.Normalize();
        point = 0.5f * (pointA + pointB);
        // The normal has unit length here, so the dot product is the distance between the centres.
        // Centres 0.9 apart with radii of 0.5 each give -0.1, an overlap of 0.1.
        separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
        break;
    }
    case b2Manifold::e_faceA:
    {
        // The reference face belongs to A and the clip points to B. The normal is a direction, so
        // it is rotated but not translated.
        normal = b2Mul(xfA.q, pc->localNormal);
        const b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
        const b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
        separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
        point = clipPoint;
        break;
    }
    case b2Manifold::e_faceB:
    {
        normal = b2Mul(xfB.q, pc->localNormal);
        const b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
        const b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
        // Measured while the normal still points out of B's face, since the clip points now belong
        // to A. Flipping the normal before this line would reverse the sign of the distance.
        separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
        point = clipPoint;
        // The normal always points from A to B.
        normal = -normal;
        break;
    }
    }
}

// Takes a snapshot of the contacts as constraints. The bodies must already have their island
// indices, and the arrays in the definition must outlive the solver, which keeps the pointers.
// Arms, normals and effective masses remain unusable until InitializeVelocityConstraints has run.
b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    // Positions are allocated first and velocities second; the destructor relies on this order.
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32>(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * static_cast<int32>(sizeof(b2ContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;

    for (int32 i = 0; i < m_count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2Body* bodyA = contact->m_fixtureA->GetBody();
        const b2Body* bodyB = contact->m_fixtureB->GetBody();
        const b2Manifold* manifold = &contact->m_manifold;
        const int32 pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        // The count is held twice on purpose: the velocity side may later drop to one point, while
        // the position side goes on correcting both.
        pc->pointCount = pointCount;
        pc->radiusA = manifold->radiusA;
        pc->radiusB = manifold->radiusB;
        pc->type = manifold->type;

        for (int32 j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* mp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting)
            {
                // An impulse is force times time, so last step's value is rescaled when the step
                // length changes: with a ratio of 0.5, a stored impulse of 4 starts as 2.
                vcp->normalImpulse = m_step.dtRatio * mp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * mp->tangentImpulse;
            }
            else
            {
                // These fields are running totals, so without warm starting they must begin at
                // zero rather than at whatever the allocated memory holds.
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = mp->localPoint;
        }
    }
}

// A stack allocator takes blocks back in reverse order, so the velocity array, allocated last, is
// freed first.
b2ContactSolver::~b2ContactSolver()
{
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Must run before WarmStart and SolveVelocityConstraints, which read the normal, arms and masses
// set here. It also has to see the velocities before any contact impulse is applied, since the
// bounce target comes from the approach speed.
void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32 i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = &m_contacts[vc->contactIndex]->m_manifold;

        const int32 indexA = vc->indexA;
        const int32 indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float mB = vc->invMassB;
        const float iA = vc->invIA;
        const float iB = vc->invIB;

        const b2Vec2 cA = m_positions[indexA].c;
        const float aA = m_positions[indexA].a;
        const b2Vec2 vA = m_velocities[indexA].v;
        const float wA = m_velocities[indexA].w;
        const b2Vec2 cB = m_positions[indexB].c;
        const float aB = m_positions[indexB].a;
        const b2Vec2 vB = m_velocities[indexB].v;
        const float wB = m_velocities[indexB].w;

        const b2Transform xfA = PoseOf(cA, aA, pc->localCenterA);
        const b2Transform xfB = PoseOf(cB, aB, pc->localCenterB);

        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
        vc->normal = worldManifold.normal;
        // The normal turned a quarter clockwise: (0, 1) gives (1, 0). WarmStart and
        // SolveVelocityConstraints derive it in the same way, and the sign of the stored tangent
        // impulse depends on that.
        const b2Vec2 tangent = b2Cross(vc->normal, 1.0f);

        for (int32 j = 0; j < vc->pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;

            const float rnA = b2Cross(vcp->rA, vc->normal);
            const float rnB = b2Cross(vcp->rB, vc->normal);
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // The inverse of K turns a velocity error into the impulse that cancels it. It becomes
            // 0 when neither body can respond, so later impulses are zero instead of infinite.
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            const float rtA = b2Cross(vcp->rA, tangent);
            const float rtB = b2Cross(vcp->rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            // Bounce only from approach speeds above the threshold, so resting contacts stay.
            vcp->velocityBias = 0.0f;
            // Velocity of B relative to A at the contact point, along the normal; negative means
            // the bodies are approaching.
            const float vRel =
                b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            // The bias is the separating speed the normal solve aims for. An approach at 3 with
            // restitution 0.5, if above the threshold, has vRel = -3 and a bias of 1.5.
            if (vRel < -b2_velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        // With two points, an impulse at one also changes the normal velocity at the other. k12
        // holds that coupling, and the diagonal terms are the single-point K values.
        if (vc->pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            const float rn1A = b2Cross(vcp1->rA, vc->normal);
            const float rn1B = b2Cross(vcp1->rB, vc->normal);
            const float rn2A = b2Cross(vcp2->rA, vc->normal);
            const float rn2B = b2Cross(vcp2->rB, vc->normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Compares k11 squared with the determinant, which nears zero as the two rows become
            // alike. For k11 = k22 = 2 and k12 = 1 the test is 4 < 1000 * 3 and the block is kept;
            // with k12 = 2 the determinant is 0 and it is dropped. The strict comparison also
            // rejects an all-zero K, so a singular matrix is not inverted here.
            if (k11 * k11 < b2_maxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            }
            else
            {
                // Nearly redundant points: keep the first one only.
                vc->pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses once, before the first velocity iteration. The iterations treat
// the stored totals as already present in the velocities and add differences only, so skipping
// this call while the totals are nonzero would leave the two out of step. With warm starting off
// the totals are zero and the velocities do not change.
void b2ContactSolver::WarmStart()
{
    for (int32 i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32 indexA = vc->indexA;
        const int32 indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float iA = vc->invIA;
        const float mB = vc->invMassB;
        const float iB = vc->invIB;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32 j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            // Equal and opposite impulses on the two bodies, each also turning its body through
            // the arm from the centre of mass.
            wA -= iA * b2Cross(vcp->rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp->rB, P);
            vB += mB * P;
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// One velocity iteration over the island. Each contact reads the velocities left by those before
// it, so solving one can disturb another, and repeated calls let the totals settle.
void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32 i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32 indexA = vc->indexA;
        const int32 indexB = vc->indexB;
        const float mA = vc->invMassA;
        const float iA = vc->invIA;
        const float mB = vc->invMassB;
        const float iB = vc->invIB;
        const int32 pointCount = vc->pointCount;

        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        const float friction = vc->friction;
        // Captures the local velocities by reference, so the next point solved already sees the
        // change made by this one.
        auto apply = [&](const b2Vec2& P, const b2VelocityConstraintPoint* vcp)
        {
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        };

        // Friction first: its bound depends on the normal impulse, and non-penetration matters
        // more than friction, so the normal impulse gets the last word.
        for (int32 j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            // The slip is measured against the wanted surface speed, so a nonzero tangentSpeed
            // makes friction drive the bodies to that relative speed instead of to rest.
            const float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);

            const float maxFriction = friction * vcp->normalImpulse;
            // The limit applies to the running total, not to this step's change. With friction 0.5
            // and a normal impulse of 4 the bound is 2; a total of 1.5 plus a change of 1 is cut
            // to 2, so 0.5 is applied. A zero normal impulse allows no friction at all.
            const float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            apply(lambda * tangent, vcp);
        }

        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;
            const b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            const float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);

            // The total may not pull, but a single change may be negative and take back an earlier
            // push: a total of 3 with a change of -5 ends at 0, and -3 is applied.
            const float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            apply(lambda * normal, vcp);
        }
        else if (pointCount == 2)
        {
            // The two normal impulses as one linear complementarity problem: vn = K x + b with
            // x >= 0, vn >= 0 and x . vn = 0, tried case by case (both active, only the first,
            // only the second, none).
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;
            // The totals so far. Their effect is already in the velocities, so it has to be
            // removed before solving for new totals.
            const b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);

            const b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
            const b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
            const float vn1 = b2Dot(dv1, normal);
            const float vn2 = b2Dot(dv2, normal);

            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // After this, b is the velocity error there would be with no normal impulse at these
            // two points, which makes x the full new total rather than an increment.
            b -= b2Mul(vc->K, a);

            b2Vec2 x;
            bool accepted = false;

            // Both points active: setting both velocity errors to zero gives x = -inverse(K) * b.
            // It holds only if neither impulse pulls.
            x = -b2Mul(vc->normalMass, b);
            if (x.x >= 0.0f && x.y >= 0.0f)
                accepted = true;

            if (!accepted)
            {
                // First point alone: its error is set to zero and the second must not be
                // approaching. For K = (2, 1; 1, 2) and b = (-2, 1), the first case gives x =
                // (5/3, -4/3) and fails; here x.x = 1 and vn2New = 1 * 1 + 1 = 2, so it is
                // accepted.
                x.x = -cp1->normalMass * b.x;
                x.y = 0.0f;
                const float vn2New = vc->K.ex.y * x.x + b.y;
                accepted = x.x >= 0.0f && vn2New >= 0.0f;
            }
            if (!accepted)
            {
                // The mirror case: the second point carries the load and the first must not be
                // approaching.
                x.x = 0.0f;
                x.y = -cp2->normalMass * b.y;
                const float vn1New = vc->K.ey.x * x.y + b.x;
                accepted = x.y >= 0.0f && vn1New >= 0.0f;
            }
            if (!accepted)
            {
                // No impulse is needed when both points already separate at least as fast as their
                // targets.
                x.x = 0.0f;
                x.y = 0.0f;
                accepted = b.x >= 0.0f && b.y >= 0.0f;
            }

            if (accepted)
            {
                // Only the change from the old totals is applied, since those are already in the
                // velocities. If no case was accepted, velocities and totals both stay as they
                // were, so they still agree.
                const b2Vec2 d = x - a;
                const b2Vec2 P1 = d.x * normal;
                const b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Saves the totals where the constructor of a later solver reads them for warm starting. The loop
// uses the velocity side's count, so when a manifold was reduced to one point, the second manifold
// point keeps the impulses it had.
void b2ContactSolver::StoreImpulses()
{
    for (int32 i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = &m_contacts[vc->contactIndex]->m_manifold;
        for (int32 j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

// One position iteration in which every body moves according to its own inverse mass. The caller
// can stop iterating on true. If the slop is 0.005 the limit is -0.015, so a deepest separation of
// -0.012 passes.
bool b2ContactSolver::SolvePositionConstraints()
{
    const float minSeparation = SolvePositions(m_positionConstraints, m_count, m_positions, b2_baumgarte,
                                               [](int32) { return true; });
    // Allow some overlap so resting bodies do not jitter around zero separation.
    return minSeparation >= -3.0f * b2_linearSlop;
}

// The same pass with its own correction factor and a tighter limit. Other bodies in the island
// still count towards the separation but act as if they had infinite mass, so they are not
// displaced.
bool b2ContactSolver::SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB)
{
    const float minSeparation =
        SolvePositions(m_positionConstraints, m_count, m_positions, b2_toiBaumgarte,
                       [toiIndexA, toiIndexB](int32 index) { return index == toiIndexA || index == toiIndexB; });
    return minSeparation >= -1.5f * b2_linearSlop;
}
