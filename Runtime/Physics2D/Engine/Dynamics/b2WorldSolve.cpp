/*
 * Advances the world by one step in two passes over its body, contact and joint lists. The
 * discrete pass grows islands of touching or jointed bodies from each awake one, solves them, then
 * refreshes proxies and contacts. The continuous pass works on the sweeps that leaves behind, so
 * it has to come second: it repeatedly picks the earliest bullet impact, moves the pair back to it
 * and solves a small island for the rest of the step. Both passes share the island flags and the
 * world's stack allocator, and each clears the flags it relies on before it starts.
 */
#include "Runtime/Physics2D/Engine/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Island.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

namespace
{
// The continuous pass's island: the impact pair and the neighbours swept along with it.
constexpr int32 b2_maxTOIBodies = 64;
// Impacts this close to the end of the step are left to the next one.
constexpr float kEndOfStep = 1.0f - 10.0f * b2_epsilon;
// Used for the sub-step in place of the position iteration count the caller's step carries.
constexpr int32 kTOIPositionIterations = 20;

bool IsSensorContact(const b2Contact* c)
{
    return c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
}

// Awake and not static: the bodies that move this step.
bool IsMoving(const b2Body* b)
{
    return b->IsAwake() && b->GetType() != b2_staticBody;
}
} // namespace

void b2World::Solve(const b2TimeStep& step)
{
    // Sized for the worst case, one island holding every body, contact and joint, so Add cannot
    // run out of room and the same arrays serve each island in turn.
    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator,
                    m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= ~b2Body::e_islandFlag;
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    // A body is flagged when it is pushed, so it enters the stack at most once per island and
    // m_bodyCount slots are enough.
    const int32 stackSize = m_bodyCount;
    // The stack allocator releases in reverse order. This block comes after the island's arrays,
    // so it has to be freed before the island goes out of scope.
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * static_cast<int32>(sizeof(b2Body*))));
    for (b2Body* seed = m_bodyList; seed; seed = seed->m_next)
    {
        if (seed->m_flags & b2Body::e_islandFlag)
            continue;
        // Sleeping and static bodies start no island, but the search may still reach them from an
        // awake neighbour.
        if (!seed->IsAwake() || !seed->IsActive() || seed->m_type == b2_staticBody)
            continue;

        island.Clear();
        int32 stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        // Depth first over solid contacts and joints.
        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // One awake body wakes every sleeping body its island reaches, otherwise part of a
            // touching group would be solved as if at rest.
            b->SetAwake(true);

            // Static bodies end the search, so one ground does not join every island on it.
            if (b->m_type == b2_staticBody)
                continue;

            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                // A contact sits in the edge lists of both its bodies. The flag keeps it from
                // being added a second time from the other side.
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (IsSensorContact(contact))
                    continue;
                // Contacts without a dynamic body exist for the reports only.
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody &&
                    contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;

                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;

                b2Body* other = ce->other;
                // The contact is added even when its other body is already in; only the push is
                // skipped. Three bodies touching in a ring give three contacts but three pushes,
                // not more.
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je; je = je->next)
            {
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                // A joint to an inactive body is left out and stays unflagged, as that body takes
                // no part in the step.
                if (!other->IsActive())
                    continue;

                island.Add(je->joint);
                je->joint->m_islandFlag = true;

                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        island.Solve(step, m_gravity, true);

        // Static bodies give their flag back so that the next island can include them too: two
        // piles on one ground are two islands, each with the ground in it. The others keep the
        // flag, which stops them from being seeds again.
        for (int32 i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->m_type == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }
    m_stackAllocator.Free(stack);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        // A flag still set here means the body was solved in this step. Bodies left asleep did not
        // move, so their proxies still fit.
        if ((b->m_flags & b2Body::e_islandFlag) == 0 || b->m_type == b2_staticBody)
            continue;
        b->SynchronizeFixtures();
    }

    // Has to follow the loop above, since new pairs are found from the refreshed proxies.
    m_contactManager.FindNewContacts();
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    // The joint capacity is zero: joints are not solved in this pass.
    b2Island island(b2_maxTOIBodies, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_flags &= ~b2Body::e_islandFlag;
        // Zero makes each sweep span the whole step again, from the pose before the discrete solve
        // to the pose after it.
        b->m_sweep.alpha0 = 0.0f;
    }
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
    {
        c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        c->m_toiCount = 0;
        c->m_toi = 1.0f;
    }

    for (;;)
    {
        // The earliest impact among the contacts that take part.
        b2Contact* minContact = nullptr;
        // Starting at 1 with a strict comparison below means that a contact without an impact,
        // whose alpha is 1, is not picked. Between equal times the first in the list wins.
        float minAlpha = 1.0f;
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            // The count is compared before it is raised, so a contact can have b2_maxSubSteps + 1
            // impacts in a step and is then ignored. This bounds the work for a body bouncing in a
            // narrow gap.
            if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps)
                continue;

            float alpha = 1.0f;
            // The time is reused until one of the bodies moves, which clears the flag; only
            // contacts around the last impact are computed again.
            if (c->m_flags & b2Contact::e_toiFlag)
            {
                alpha = c->m_toi;
            }
            else
            {
                if (IsSensorContact(c))
                    continue;

                b2Fixture* fA = c->m_fixtureA;
                b2Fixture* fB = c->m_fixtureB;
                b2Body* bA = fA->m_body;
                b2Body* bB = fB->m_body;
                if (!IsMoving(bA) && !IsMoving(bB))
                    continue;
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;

                // Both sweeps from the same start.
                float alpha0 = bA->m_sweep.alpha0;
                // A body already moved to an earlier impact starts later than its partner. The one
                // behind is advanced, which changes the start of its sweep and not its end pose.
                if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
                {
                    alpha0 = bB->m_sweep.alpha0;
                    bA->m_sweep.Advance(alpha0);
                }
                else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
                {
                    alpha0 = bA->m_sweep.alpha0;
                    bB->m_sweep.Advance(alpha0);
                }

                // The sweep test works on one child of each shape. The radii are overwritten with
                // those in the manifold.
                b2TOIInput input;
                input.proxyA.Set(fA->GetShape(), c->m_indexA);
                input.proxyA.m_radius = c->m_manifold.radiusA;
                input.proxyB.Set(fB->GetShape(), c->m_indexB);
                input.proxyB.m_radius = c->m_manifold.radiusB;
                input.sweepA = bA->m_sweep;
                input.sweepB = bB->m_sweep;
                input.tMax = 1.0f;

                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);

                // The result t is a fraction of what is left of the step, so it is rescaled to the
                // whole: with alpha0 = 0.5 and t = 0.5 the impact is at 0.75. Other outcomes,
                // overlap at the start included, count as no impact.
                if (output.state == b2TOIOutput::e_touching)
                    alpha = b2Min(alpha0 + (1.0f - alpha0) * output.t, 1.0f);
                else
                    alpha = 1.0f;

                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }

            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        if (minContact == nullptr || minAlpha > kEndOfStep)
            break;

        b2Body* bA = minContact->m_fixtureA->m_body;
        b2Body* bB = minContact->m_fixtureB->m_body;
        // Advance replaces the end pose of a sweep with the pose at the impact, so the discrete
        // result has to be saved before it.
        const b2Sweep backupA = bA->m_sweep;
        const b2Sweep backupB = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        minContact->Update(m_contactManager.m_contactListener);
        // A listener may deactivate a body from its callbacks, which destroys the body's
        // contacts, this one included: then only the bodies are left to restore.
        const bool contactGone = !bA->IsActive() || !bB->IsActive();
        // contactGone is tested first because the contact may no longer exist and must not be
        // read.
        if (contactGone || !minContact->IsEnabled() || !minContact->IsTouching())
        {
            if (!contactGone)
            {
                // Without the enabled flag the scan passes over this contact, so the loop goes on
                // to the next impact instead of finding the same one again.
                minContact->m_flags &= ~(b2Contact::e_enabledFlag | b2Contact::e_toiFlag);
                ++minContact->m_toiCount;
            }
            bA->m_sweep = backupA;
            bB->m_sweep = backupB;
            // The transform is derived from the sweep and has to be rebuilt after the restore.
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }
        minContact->m_flags &= ~b2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        bA->SetAwake(true);
        bB->SetAwake(true);

        island.Clear();
        // The pair goes in first, so the capacity checks further down concern neighbours only.
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        // Static, kinematic and bullet neighbours of the pair move back with it; other dynamic
        // bodies keep their discrete result.
        b2Body* bodies[2] = {bA, bB};
        for (b2Body* body : bodies)
        {
            if (body->m_type != b2_dynamicBody)
                continue;

            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            {
                // When the island is full the remaining neighbours are left out, and the impact is
                // solved without them.
                if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                    break;

                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;

                b2Body* other = ce->other;
                // One bullet on either side is enough, so around a bullet body its dynamic
                // neighbours qualify as well.
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (IsSensorContact(contact))
                    continue;

                const b2Sweep backup = other->m_sweep;
                // A neighbour already in the island stands at minAlpha and must not be advanced
                // again.
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);

                // Touching is decided anew at the impact poses; the discrete end poses may give
                // another answer.
                contact->Update(m_contactManager.m_contactListener);

                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }

                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);

                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                other->m_flags |= b2Body::e_islandFlag;
                if (other->m_type != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        // Only the time after the impact is simulated: an impact at 0.25 of a 1/60 step leaves
        // 0.0125. The end-of-step test above keeps the fraction above zero, which the division
        // below needs.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kTOIPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        // The contacts start from zero impulses and not from those accumulated over the discrete
        // step.
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        // Whatever moved needs new impact times and new proxies.
        for (int32 i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= ~b2Body::e_islandFlag;
            if (body->m_type != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            // Cached times of these contacts were computed for the old path, including those with
            // bodies outside the island.
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        // The moved proxies may overlap new ones, and contacts made here take part in the next
        // scan.
        m_contactManager.FindNewContacts();
    }
}
