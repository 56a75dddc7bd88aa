// The physics module's IRaycast: the single ray casts go through the physics manager's queries;
// the particle operations gather the candidate shapes near their packets once per call and sweep
// each particle's sphere against those shapes alone, reading only the kit scene.
#include "Runtime/Physics/RaycastModule.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Start value of the minimum and maximum searches below, so the first real value replaces it. A
// nearest distance still at infinity means that no hit was accepted.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Axis-aligned world box kept as centre and half extents, which lets Overlaps compare a centre
// distance with a sum of extents on each axis.
struct Box
{
    Vector3f centre, extents;
};

// Boxes overlap when their centre distance stays within the summed extents on all three axes. The
// strict flag decides on boxes that only touch: centres 2 apart with extents 1 and 1 overlap when
// it is false and not when it is true. A NaN coordinate fails either comparison.
bool Overlaps(const Box& a, const Box& b, bool strict)
{
    const float dx = std::fabs(a.centre.x - b.centre.x), dy = std::fabs(a.centre.y - b.centre.y),
                dz = std::fabs(a.centre.z - b.centre.z);
    const float ex = a.extents.x + b.extents.x, ey = a.extents.y + b.extents.y, ez = a.extents.z + b.extents.z;
    return strict ? dx < ex && dy < ey && dz < ez : dx <= ex && dy <= ey && dz <= ez;
}

// Borrowed kit pointers, good for the one call that gathered them; nothing here takes a reference
// or releases one. The actor is kept beside the shape because the world pose needs both.
struct Candidate
{
    PxRigidActor* actor;
    PxShape* shape;
    Box box;
};

// The shape's world box, grown by 1e-5.
Box CandidateBox(const PxShape& shape, const PxRigidActor& actor)
{
    // The inflation factor of 1 keeps the kit from scaling the bounds, so the only growth is the
    // fixed margin added below.
    const PxBounds3 b = PxShapeExt::getWorldBounds(shape, actor, 1.0f);
    Box box;
    box.centre = Vector3f(0.5f * (b.minimum.x + b.maximum.x), 0.5f * (b.minimum.y + b.maximum.y), 0.5f * (b.minimum.z + b.maximum.z));
    box.extents = Vector3f(0.5f * (b.maximum.x - b.minimum.x) + 1e-5f, 0.5f * (b.maximum.y - b.minimum.y) + 1e-5f,
                           0.5f * (b.maximum.z - b.minimum.z) + 1e-5f);
    return box;
}

// Every start and end point of every lane, grown by the largest radius.
template <typename Packet>
Box PacketBounds(const Packet* packets, size_t count, float grow)
{
    // Starts as an inverted box that the first lane turns into a real one. With no packets it
    // would stay inverted and give a meaningless centre, so both callers return on an empty array
    // first.
    Vector3f lo(kInf, kInf, kInf), hi(-kInf, -kInf, -kInf);
    float radius = 0.0f;
    for (size_t p = 0; p < count; ++p)
        for (int k = 0; k < 4; ++k)
        {
            const Packet& q = packets[p];
            lo = Vector3f(std::min({lo.x, q.startX[k], q.endX[k]}), std::min({lo.y, q.startY[k], q.endY[k]}),
                          std::min({lo.z, q.startZ[k], q.endZ[k]}));
            hi = Vector3f(std::max({hi.x, q.startX[k], q.endX[k]}), std::max({hi.y, q.startY[k], q.endY[k]}),
                          std::max({hi.z, q.startZ[k], q.endZ[k]}));
            // One radius, the largest, pads the whole box. That is generous for smaller particles
            // but cannot cut off a larger one. Lane indices are not looked at, so unused lanes
            // widen the box too.
            radius = std::max(radius, q.radius[k]);
        }
    const float g = radius + grow;
    Box box;
    box.centre = Vector3f(0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z));
    box.extents = Vector3f(0.5f * (hi.x - lo.x) + g, 0.5f * (hi.y - lo.y) + g, 0.5f * (hi.z - lo.z) + g);
    return box;
}

// Bounds of one moving sphere: the midpoint of the path, with half the absolute movement plus the
// radius on each axis. A lane going from y 3 to y 0 with radius 0.1 gets centre 1.5 and extent
// 1.6, which covers -0.1 to 3.1.
template <typename Packet>
Box LaneBox(const Packet& q, int k)
{
    const Vector3f d(q.endX[k] - q.startX[k], q.endY[k] - q.startY[k], q.endZ[k] - q.startZ[k]);
    Box box;
    box.centre = Vector3f(q.startX[k] + 0.5f * d.x, q.startY[k] + 0.5f * d.y, q.startZ[k] + 0.5f * d.z);
    box.extents = Vector3f(q.radius[k] + std::fabs(0.5f * d.x), q.radius[k] + std::fabs(0.5f * d.y), q.radius[k] + std::fabs(0.5f * d.z));
    return box;
}

// Answers for the packet as a whole: one lane near one candidate is enough, and the callers then
// still test each lane by itself. In the collider test this also decides whether the packet's
// results are written.
template <typename Packet>
bool AnyLaneNear(const Packet& q, const std::vector<Candidate>& candidates)
{
    for (int k = 0; k < 4; ++k)
    {
        const Box lane = LaneBox(q, k);
        for (const Candidate& c : candidates)
            if (Overlaps(lane, c.box, false))
                return true;
    }
    return false;
}

// The shapes that pass the query filter, gathered from its pre-filter: the kit reports nothing.
class ShapeCollectFilter final : public QueryFilter
{
public:
    // The output vector is held by reference, so it must outlive the filter.
    ShapeCollectFilter(uint32_t layerMask, bool hitTriggers, size_t maximum, std::vector<Candidate>& out)
        : QueryFilter(PxQueryHitType::eTOUCH, nullptr, layerMask, hitTriggers), m_Maximum(maximum), m_Out(out)
    {
    }
    // Uses the kit's filter callback as a visitor: the base filter decides whether a shape is
    // admitted, the shape is noted, and the kit is then told to drop it. The box stays unfilled
    // here and is set once the query has ended.
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        // Once the limit is reached further shapes are dropped, so which ones are kept follows the
        // order of the kit's visits and not their distance.
        if (QueryFilter::preFilter(data, shape, actor, flags) != PxQueryHitType::eNONE && m_Out.size() < m_Maximum)
            m_Out.push_back({const_cast<PxRigidActor*>(actor), const_cast<PxShape*>(shape), Box()});
        return PxQueryHitType::eNONE;
    }

private:
    size_t m_Maximum;
    std::vector<Candidate>& m_Out;
};

// The manager's query resolves the setting. Without a manager only an explicit request to collide
// includes triggers.
bool HitTriggers(int32_t triggerInteraction)
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetQuery().HitTriggers(triggerInteraction) : triggerInteraction == kTriggerInteractionCollide;
}

// Actor pose × shape local pose: the quaternion product and the rotated translation.
PxTransform Compose(const PxTransform& a, const PxTransform& b)
{
    // The order matters: b is applied first and a second, so the shape's local offset is turned by
    // the actor's rotation before the actor's position is added.
    const PxQuat& q = a.q;
    const PxQuat& r = b.q;
    const PxQuat product(q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y, q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
                         q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w, q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z);
    // v' = v + 2w (u × v) + 2 u × (u × v), u the vector part.
    const PxVec3 v = b.p;
    // t is 2 (u × v), which leaves v + w t + u × t for the next step. A quarter turn about Z (z =
    // w = 0.7071) on v = (1, 0, 0) gives t = (0, 1.4142, 0) and the rotated vector (0, 1, 0).
    const PxVec3 t(2.0f * (q.y * v.z - q.z * v.y), 2.0f * (q.z * v.x - q.x * v.z), 2.0f * (q.x * v.y - q.y * v.x));
    const PxVec3 rotated(v.x + q.w * t.x + (q.y * t.z - q.z * t.y), v.y + q.w * t.y + (q.z * t.x - q.x * t.z),
                         v.z + q.w * t.z + (q.x * t.y - q.y * t.x));
    return PxTransform(PxVec3(a.p.x + rotated.x, a.p.y + rotated.y, a.p.z + rotated.z), product);
}

// The sphere from s along u over L against one candidate's shape at its global pose.
bool SweepSphereAgainstShape(const Candidate& c, const Vector3f& s, const Vector3f& u, float length, float radius, PxHitFlags flags,
                             PxSweepHit& hit)
{
    const PxTransform pose = Compose(c.actor->getGlobalPose(), c.shape->getLocalPose());
    const PxSphereGeometry sphere(radius);
    const PxTransform start(PxVec3(s.x, s.y, s.z));
    const PxVec3 dir(u.x, u.y, u.z);
    PxBoxGeometry box;
    PxSphereGeometry ball;
    PxCapsuleGeometry capsule;
    // Each getter succeeds only for its own geometry type, so this chain is the type dispatch, and
    // the sweep runs against the geometry the getter has just filled in.
    if (c.shape->getBoxGeometry(box))
        return PxGeometryQuery::sweep(dir, length, sphere, start, box, pose, hit, flags);
    if (c.shape->getSphereGeometry(ball))
        return PxGeometryQuery::sweep(dir, length, sphere, start, ball, pose, hit, flags);
    if (c.shape->getCapsuleGeometry(capsule))
        return PxGeometryQuery::sweep(dir, length, sphere, start, capsule, pose, hit, flags);
    // A shape of another geometry counts as not hit, and the hit record is left unwritten.
    return false;
}

// A collider type that does not support triggers counts as solid whatever its flag says.
bool IsTrigger(const Collider& collider)
{
    return collider.SupportsTrigger() && collider.GetIsTrigger();
}

// The particle operations narrow the work in steps: one box round all packets selects the
// candidates, a packet with no lane near a candidate is skipped, and a lane is swept only against
// candidates whose box it meets. Each step must be at least as generous as the next, or hits would
// be lost.
class PhysicsRaycast final : public IRaycast
{
public:
    // Appends at most one record per lane, in packet and then lane order, and does not clear the
    // output first. A candidate limit below 1 ends the call before any query.
    void SweepParticles(const dynamic_array<ParticlePacket>& packets, uint32_t particleCount, dynamic_array<ParticleWorldHit>& out,
                        uint32_t layerMask, bool dynamicColliders, int32_t maxCandidateShapes, int32_t triggerInteraction,
                        bool interiorCollisions) override
    {
        PxScene* scene = GetPhysicsScene();
        if (maxCandidateShapes < 1 || scene == nullptr || packets.empty())
            return;
        const Box bounds = PacketBounds(packets.begin(), packets.size(), 1e-5f);
        std::vector<Candidate> candidates;
        // The limit may come from a script: room for the usual limit at most, more as shapes are found.
        candidates.reserve(std::min<size_t>(static_cast<size_t>(maxCandidateShapes), 256));
        ShapeCollectFilter filter(layerMask, HitTriggers(triggerInteraction), static_cast<size_t>(maxCandidateShapes), candidates);
        // One slot is enough because the filter rejects every shape; the candidates arrive through
        // the filter and the buffer is not read afterwards.
        PxOverlapHit touch;
        PxOverlapBuffer result(&touch, 1);
        // The pre-filter flag is essential: without it the kit would not call the filter and no
        // candidate would be gathered. Shapes of dynamic actors take part only on request.
        const PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | (dynamicColliders ? PxQueryFlag::eDYNAMIC : 0);
        scene->overlap(PxBoxGeometry(bounds.extents.x, bounds.extents.y, bounds.extents.z),
                       PxTransform(PxVec3(bounds.centre.x, bounds.centre.y, bounds.centre.z)), result, PxQueryFilterData(PxFilterData(), flags),
                       &filter);
        if (candidates.empty())
            return;
        // The filter stored empty boxes, so they have to be filled in before the packet and lane
        // tests read them.
        for (Candidate& c : candidates)
            c.box = CandidateBox(*c.shape, *c.actor);
        for (const ParticlePacket& q : packets)
        {
            if (!AnyLaneNear(q, candidates))
                continue;
            for (int k = 0; k < 4; ++k)
            {
                // Lanes whose index is at or past the particle count are padding. With 6 particles
                // the second packet uses indices 4 and 5 and skips 6 and 7.
                if (q.index[k] >= particleCount)
                    continue;
                const Vector3f s(q.startX[k], q.startY[k], q.startZ[k]);
                const Vector3f d(q.endX[k] - s.x, q.endY[k] - s.y, q.endZ[k] - s.z);
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // A particle that hardly moves gets a zero direction, which avoids dividing by a
                // tiny length; its record then carries that zero direction.
                const Vector3f u = length > 1e-6f ? Vector3f(d.x / length, d.y / length, d.z / length) : Vector3f(0, 0, 0);
                ParticleWorldHit record{};
                record.particleIndex = q.index[k];
                if (SweepSphereAgainstCandidates(s, u, LaneBox(q, k), length, q.radius[k], candidates, interiorCollisions, record))
                    out.push_back(record);
            }
        }
    }

    // Needs no scene query, as the caller names the colliders. Results are written only for
    // packets near a candidate; the others, and all packets on an early return, keep their old
    // values, so the caller has to preset them.
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>& packets, Component* const* colliders, int32_t count) override
    {
        if (packets.empty() || colliders == nullptr || count <= 0)
            return;
        const Box bounds = PacketBounds(packets.begin(), packets.size(), 1e-5f);
        std::vector<Candidate> candidates;
        candidates.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            // The cast is unchecked: each entry must be null or really a Collider.
            const Collider* collider = static_cast<const Collider*>(colliders[i]);
            const GameObject* object = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
            PxShape* shape = collider != nullptr ? collider->GetShape() : nullptr;
            // Inactive objects and colliders without a shape are passed over, and so is a shape
            // without an actor, because its world pose could not be formed.
            if (object == nullptr || !object->IsActive() || shape == nullptr || shape->getActor() == nullptr)
                continue;
            Candidate c{shape->getActor(), shape, CandidateBox(*shape, *shape->getActor())};
            // The strict comparison drops boxes that merely touch. Both boxes already carry a
            // margin of 1e-5, which leaves some slack for shapes in bare contact with a particle.
            if (Overlaps(c.box, bounds, true))
                candidates.push_back(c);
        }
        if (candidates.empty())
            return;
        for (ParticleTestPacket& q : packets)
        {
            if (!AnyLaneNear(q, candidates))
                continue;
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f s(q.startX[k], q.startY[k], q.startZ[k]);
                const Vector3f d(q.endX[k] - s.x, q.endY[k] - s.y, q.endZ[k] - s.z);
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // A resting particle gets an arbitrary unit direction here, unlike the zero vector
                // in SweepParticles; no record reports it.
                const Vector3f u = length > 1e-5f ? Vector3f(d.x / length, d.y / length, d.z / length) : Vector3f(0, 1, 0);
                const Box lane = LaneBox(q, k);
                bool touches = false;
                for (const Candidate& c : candidates)
                {
                    PxSweepHit hit;
                    // No hit details are requested since only yes or no matters, and the first
                    // touching candidate settles the lane. Triggers count as well: IsTrigger is
                    // not asked here.
                    if (Overlaps(lane, c.box, false) && SweepSphereAgainstShape(c, s, u, length, q.radius[k], 0, hit))
                    {
                        touches = true;
                        break;
                    }
                }
                // Every lane of a near packet gets 0 or 1, even one that is far from all
                // candidates itself.
                q.result[k] = touches ? 1 : 0;
            }
        }
    }

    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerInteraction, RaycastHit& out) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        return manager != nullptr && manager->Raycast(ray.origin, ray.direction, maxDistance, out, layerMask, triggerInteraction);
    }

    // Adds to what the caller's array already holds; without a manager the array stays as it was.
    void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& out) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        const dynamic_array<RaycastHit>& hits = manager->RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggerInteraction);
        out.reserve(out.size() + hits.size());
        for (const RaycastHit& hit : hits)
            out.push_back(hit);
    }

    // A collider attached to a body answers with the body's object, so all parts of a compound
    // body name the same one. Without a body the collider's own object is returned.
    GameObject* GetHitGameObject(const RaycastHit& hit) override
    {
        if (hit.collider == nullptr)
            return nullptr;
        if (Rigidbody* body = hit.collider->GetAttachedRigidbody())
            return body->GetGameObjectPtr();
        return hit.collider->GetGameObjectPtr();
    }

private:
    // The candidate whose hit point is nearest the start names the record. The normal is asked of
    // the kit in both modes: a hit past the start under the interior flag needs it too.
    static bool SweepSphereAgainstCandidates(const Vector3f& s, const Vector3f& u, const Box& lane, float length, float radius,
                                             const std::vector<Candidate>& candidates, bool interior, ParticleWorldHit& record)
    {
        // The eMTD flag makes a sweep that starts in overlap report its penetration as a distance
        // of zero or less, which the interior mode relies on.
        const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eMTD;
        // With interior collisions a start overlap less than 1 unit deep is accepted: a distance
        // of -0.4 passes. Without them the distance must be above zero, so a sphere already
        // touching at its start is ignored.
        const float accepted = interior ? -1.0f : 0.0f;
        float best = kInf;
        for (const Candidate& c : candidates)
        {
            if (!Overlaps(lane, c.box, false))
                continue;
            PxSweepHit hit;
            if (!SweepSphereAgainstShape(c, s, u, length, radius, flags, hit) || !(hit.distance > accepted))
                continue;
            const Vector3f p(hit.position.x, hit.position.y, hit.position.z);
            // Squared distance from the start to the contact point, not the sweep distance, so
            // hits with a negative distance can be ranked as well. A start at y 3 over a contact
            // at y 0.5 gives 6.25.
            const float q = (s.x - p.x) * (s.x - p.x) + (s.y - p.y) * (s.y - p.y) + (s.z - p.z) * (s.z - p.z);
            const Collider* collider = static_cast<const Collider*>(c.shape->userData);
            // Rejected hits leave the best value alone, so a trigger in front does not hide a
            // solid collider behind it. On a tie the earlier candidate stays.
            if (!(q < best) || collider == nullptr || IsTrigger(*collider))
                continue;
            Vector3f n(hit.normal.x, hit.normal.y, hit.normal.z);
            // For a start overlap the kit's normal is replaced by the direction from the contact
            // point to the start, or by straight up when the two nearly coincide.
            if (!(hit.distance > 0.0f))
            {
                const Vector3f away(s.x - p.x, s.y - p.y, s.z - p.z);
                const float m = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
                n = m > 1e-6f ? Vector3f(away.x / m, away.y / m, away.z / m) : Vector3f(0, 1, 0);
            }
            const Rigidbody* body = collider->GetAttachedRigidbody();
            record.colliderInstanceID = collider->GetInstanceID();
            // A collider without a body gives its own ID in place of the body's.
            record.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
            record.start = s;
            record.direction = u;
            record.normal = n;
            const float lift = radius + 1e-6f;
            // Moves from the contact point to where the sphere's centre rests, plus a tiny gap.
            // Contact at y 0.5, normal up and radius 0.1 give about 0.6.
            record.position = Vector3f(p.x + n.x * lift, p.y + n.y * lift, p.z + n.z * lift);
            best = q;
        }
        return best < kInf;
    }
};

PhysicsRaycast s_Raycast;
} // namespace

IRaycast& GetPhysicsRaycastObject()
{
    return s_Raycast;
}

// The queries hold no state, so the one object serves every start-up and nothing is left to free
// when a process (a tool, a fuzz target) never cleans its classes up.
void CreateRaycastInterface()
{
    SetRaycastInterface(&s_Raycast);
}

// Withdraws the interface only while the slot still holds this object, so another one published in
// the meantime stays in place.
void DestroyRaycastInterface()
{
    if (GetRaycastInterface() == &s_Raycast)
        SetRaycastInterface(nullptr);
}
