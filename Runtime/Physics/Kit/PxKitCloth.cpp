/*
 * Cooks a triangle mesh into distance constraints and tethers, then moves cloth particles over
 * them with a position-based solver. PxClothFabricCreate builds the fabric, PxCreateCloth copies
 * the starting particles and keeps a pointer to that fabric, and the scene steps its cloths in one
 * job. Velocity is not stored: it is the difference between a particle's current and previous
 * position, so whatever moves one without the other changes the speed. simulate submits the job
 * and fetchResults ends it, and between the two the job works on the cloths and the scene's list.
 * Neither the scene nor the cloth owns what it points to, so the fabric must outlive its cloths.
 */
#include "Runtime/Physics/Kit/PxKitCloth.h"

#include "Runtime/Core/Threads/JobSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <queue>
#include <utility>

namespace
{
PxVec3 ClothCross(const PxVec3& a, const PxVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float ClothLength(const PxVec3& v)
{
    return std::sqrt(v.dot(v));
}
PxVec3 ClothRotate(const PxQuat& q, const PxVec3& v)
{
    const PxVec3 u(q.x, q.y, q.z);
    const PxVec3 t = ClothCross(u, v) * 2.0f;
    return v + t * q.w + ClothCross(u, t);
}
// This is the inverse rotation for a unit quaternion only, which is what ClothToLocal relies on.
PxQuat ClothConjugate(const PxQuat& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
PxVec3 ClothToWorld(const PxTransform& pose, const PxVec3& v)
{
    return ClothRotate(pose.q, v) + pose.p;
}
// Exact inverse of ClothToWorld for a unit rotation: the translation comes off first, then the
// rotation is undone.
PxVec3 ClothToLocal(const PxTransform& pose, const PxVec3& v)
{
    return ClothRotate(ClothConjugate(pose.q), v - pose.p);
}
bool ClothFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Fabric

PxU32 PxClothFabric::getNbConstraints(PxClothFabricPhaseType::Enum phase) const
{
    return phase < PxClothFabricPhaseType::eCOUNT ? static_cast<PxU32>(m_Phases[phase].size()) : 0;
}

// An out-of-range phase falls back to the eINVALID list, which PxClothFabricCreate leaves empty,
// so a reference can be returned in every case. It refers to the fabric's own storage and ends
// with the fabric.
const std::vector<PxClothFabric::Constraint>& PxClothFabric::getConstraints(PxClothFabricPhaseType::Enum phase) const
{
    return m_Phases[phase < PxClothFabricPhaseType::eCOUNT ? phase : PxClothFabricPhaseType::eINVALID];
}

// The object must come from new, as PxClothFabricCreate makes it. Cloths hold a plain pointer to
// the fabric, so release them first.
void PxClothFabric::release()
{
    delete this;
}

PxClothFabric* PxClothFabricCreate(const PxClothMeshDesc& desc, const PxVec3& gravityDirection, bool useGeodesicTether)
{
    (void)gravityDirection; // tethers follow the mesh's edges, so the direction is not needed
    // A stride below the particle size would make neighbouring records overlap, and the copy of
    // the last one could read past the end of the array.
    if (desc.points == nullptr || desc.pointCount == 0 || desc.triangles == nullptr || desc.triangleCount == 0 ||
        desc.pointStride < sizeof(PxClothParticle))
        return nullptr;
    const PxU32 n = desc.pointCount;
    std::vector<PxClothParticle> points(n);
    const unsigned char* bytes = static_cast<const unsigned char*>(desc.points);
    for (PxU32 i = 0; i < n; ++i)
    {
        // Copying bytes puts no alignment demand on the caller's strided data, and the cooking
        // below then works on a tight array.
        std::memcpy(&points[i], bytes + static_cast<size_t>(i) * desc.pointStride, sizeof(PxClothParticle));
        if (!ClothFinite(points[i].pos))
            return nullptr;
    }

    // Edges with the triangles' far corners on either side.
    std::map<std::pair<PxU32, PxU32>, std::vector<PxU32>> edges;
    for (PxU32 t = 0; t < desc.triangleCount; ++t)
    {
        const PxU32 v[3] = {desc.triangles[t * 3], desc.triangles[t * 3 + 1], desc.triangles[t * 3 + 2]};
        // Indices are checked before anything uses them, so later lookups into points and
        // neighbours need no range test. A repeated corner would give an edge from a particle to
        // itself.
        if (v[0] >= n || v[1] >= n || v[2] >= n || v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            return nullptr;
        for (int e = 0; e < 3; ++e)
        {
            const PxU32 a = v[e], b = v[(e + 1) % 3];
            // Sorting the pair gives both triangles of a shared edge the same key, whatever their
            // winding. Triangles (0,1,2) and (0,2,3) both reach key (0,2), which then lists the
            // far corners 1 and 3; a border edge lists just one.
            edges[{std::min(a, b), std::max(a, b)}].push_back(v[(e + 2) % 3]);
        }
    }

    // Allocated only after the last early return, so a rejected mesh leaks nothing.
    PxClothFabric* fabric = new PxClothFabric;
    fabric->m_ParticleCount = n;
    auto rest = [&points](PxU32 a, PxU32 b) { return ClothLength(points[a].pos - points[b].pos); };
    std::vector<std::vector<PxU32>> neighbours(n);
    std::map<std::pair<PxU32, PxU32>, bool> shear;
    for (const auto& [edge, corners] : edges)
    {
        fabric->m_Phases[PxClothFabricPhaseType::eVERTICAL].push_back({edge.first, edge.second, rest(edge.first, edge.second)});
        // Each edge occurs once in the map, so a neighbour list has no duplicates even where
        // triangles share edges.
        neighbours[edge.first].push_back(edge.second);
        neighbours[edge.second].push_back(edge.first);
        for (size_t i = 0; i < corners.size(); ++i)
            for (size_t j = i + 1; j < corners.size(); ++j)
            {
                const PxU32 a = std::min(corners[i], corners[j]), b = std::max(corners[i], corners[j]);
                // Pairs that are already an edge are left out, as they would be constrained twice,
                // and emplace reports whether the pair is new. In the quad above, the corners 1
                // and 3 become one horizontal constraint across the diagonal 0-2.
                if (a != b && edges.count({a, b}) == 0 && shear.emplace(std::make_pair(a, b), true).second)
                    fabric->m_Phases[PxClothFabricPhaseType::eHORIZONTAL].push_back({a, b, rest(a, b)});
            }
    }
    // Bending: the ends of two edges through a particle that continue almost straight.
    std::map<std::pair<PxU32, PxU32>, bool> bending;
    // Runs after the horizontal pass because it skips pairs already held there.
    for (PxU32 m = 0; m < n; ++m)
        for (size_t i = 0; i < neighbours[m].size(); ++i)
            for (size_t j = i + 1; j < neighbours[m].size(); ++j)
            {
                const PxU32 a = std::min(neighbours[m][i], neighbours[m][j]);
                const PxU32 b = std::max(neighbours[m][i], neighbours[m][j]);
                const PxVec3 da = points[a].pos - points[m].pos, db = points[b].pos - points[m].pos;
                const float la = ClothLength(da), lb = ClothLength(db);
                // The cosine is -1 when the two edges form a straight line through m, and -0.9
                // allows a bend of about 26 degrees. The length tests come first, so coincident
                // points never cause a division by zero.
                if (la <= 0.0f || lb <= 0.0f || da.dot(db) / (la * lb) > -0.9f)
                    continue;
                if (edges.count({a, b}) == 0 && shear.count({a, b}) == 0 && bending.emplace(std::make_pair(a, b), true).second)
                    fabric->m_Phases[PxClothFabricPhaseType::eBENDING].push_back({a, b, rest(a, b)});
            }

    // Geodesic tethers: shortest paths along the edges from the fixed particles.
    bool anyFixed = false;
    for (const PxClothParticle& p : points)
        anyFixed = anyFixed || p.invWeight == 0.0f;
    // Without a fixed particle there is nothing to tie to; m_Tethers then stays empty and Step
    // skips the tether pass.
    if (useGeodesicTether && anyFixed)
    {
        std::vector<float> distance(n, FLT_MAX);
        std::vector<PxU32> anchor(n, 0);
        using Item = std::pair<float, PxU32>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        // Every fixed particle is a source at distance 0, so one search finds the nearest anchor
        // for all the others. With 0 fixed in a chain 0-1-2 of unit edges, particles 1 and 2 get
        // lengths 1 and 2, both anchored at 0.
        for (PxU32 i = 0; i < n; ++i)
            if (points[i].invWeight == 0.0f)
            {
                distance[i] = 0.0f;
                anchor[i] = i;
                open.push({0.0f, i});
            }
        while (!open.empty())
        {
            const auto [d, i] = open.top();
            open.pop();
            // A particle is pushed again whenever its distance shrinks, and the older, longer
            // entries stay queued. They are dropped here when they surface.
            if (d > distance[i])
                continue;
            for (PxU32 j : neighbours[i])
            {
                const float nd = d + rest(i, j);
                if (nd < distance[j])
                {
                    distance[j] = nd;
                    anchor[j] = anchor[i];
                    open.push({nd, j});
                }
            }
        }
        fabric->m_Tethers.resize(n);
        for (PxU32 i = 0; i < n; ++i)
            fabric->m_Tethers[i] = {anchor[i], distance[i]}; // FLT_MAX: not connected, never pulls
    }
    return fabric;
}

// ---------------------------------------------------------------------------------------------
// Cloth

PxCloth* PxCreateCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles, PxU32 flags)
{
    if (particles == nullptr)
        return nullptr;
    PxCloth* cloth = new PxCloth;
    cloth->m_Fabric = &fabric;
    // The caller's array must hold at least the fabric's particle count. Constraints, tethers and
    // the per-particle tables index m_Current directly, so its size has to match the fabric.
    cloth->m_Current.assign(particles, particles + fabric.getNbParticles());
    // Equal current and previous positions mean the cloth starts at rest.
    cloth->m_Previous = cloth->m_Current;
    cloth->m_Rest = cloth->m_Current;
    cloth->m_Pose = cloth->m_Target = pose;
    cloth->m_Flags = flags;
    return cloth;
}

// Leaving the scene first keeps its list from holding a dangling pointer that the next step would
// follow. Must not run while the scene is simulating.
void PxCloth::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    delete this;
}

// Hands out pointers into the live arrays, not copies. A write to one array alone also alters the
// implied velocity.
PxClothParticleData* PxCloth::lockParticleData()
{
    m_Lock.particles = m_Current.data();
    m_Lock.previousParticles = m_Previous.data();
    return &m_Lock;
}

// Each array given must cover all particles. Setting only the current positions turns the jump
// from the previous ones into velocity at the next step; pass the same array twice to place the
// cloth at rest.
void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    if (current != nullptr)
        std::copy(current, current + m_Current.size(), m_Current.begin());
    if (previous != nullptr)
        std::copy(previous, previous + m_Previous.size(), m_Previous.begin());
}

// Teleports the cloth. With pose and target equal, the next Step sees no frame motion, so the
// particles are carried along without inertia, unlike after setTargetPose.
void PxCloth::setGlobalPose(const PxTransform& pose)
{
    m_Pose = pose;
    m_Target = pose;
}

// Needs one entry per particle, since Step looks them up by particle index. Null turns the
// constraints off.
void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
        m_Motion.clear();
    else
        m_Motion.assign(constraints, constraints + m_Current.size());
}

bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* out) const
{
    if (m_Motion.empty() || out == nullptr)
        return false;
    std::copy(m_Motion.begin(), m_Motion.end(), out);
    return true;
}

void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Current.size());
}

bool PxCloth::getSeparationConstraints(PxClothParticleSeparationConstraint* out) const
{
    if (m_Separation.empty() || out == nullptr)
        return false;
    std::copy(m_Separation.begin(), m_Separation.end(), out);
    return true;
}

// Capsules store indices into the sphere table, so they cannot survive its replacement. Set the
// spheres first and add the capsules afterwards.
void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    m_Spheres.assign(spheres, spheres + (spheres != nullptr ? count : 0));
    m_Capsules.clear();
}

bool PxCloth::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size())
        return false;
    // Capsules lie flat as index pairs, so the entries at 2k and 2k + 1 belong to capsule k.
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
    return true;
}

void PxCloth::setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights)
{
    m_Virtual.clear();
    // The weight table is filled before the loop because each entry's fourth index is checked
    // against its size.
    m_Weights.assign(weights, weights + (weights != nullptr ? weightCount : 0));
    if (indices == nullptr)
        return;
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxU32* v = indices + i * 4;
        // An entry with an index out of range is dropped without notice, so getNbVirtualParticles
        // can be lower than count. Step relies on this test and does not check again.
        if (v[0] < m_Current.size() && v[1] < m_Current.size() && v[2] < m_Current.size() && v[3] < m_Weights.size())
            m_Virtual.insert(m_Virtual.end(), v, v + 4);
    }
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum phase, const PxClothStretchConfig& config)
{
    if (phase > PxClothFabricPhaseType::eINVALID && phase < PxClothFabricPhaseType::eCOUNT)
        m_Stretch[phase] = config;
}

// Slot 0 holds the defaults, because setStretchConfig refuses eINVALID; phases past the end get
// the defaults as well.
PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum phase) const
{
    return phase < PxClothFabricPhaseType::eCOUNT ? m_Stretch[phase] : PxClothStretchConfig();
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~static_cast<PxU32>(flag));
}

void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~static_cast<PxU32>(flag));
}

// The counter has to restart too. It stays at its limit during sleep, and a single slow step would
// otherwise put the cloth straight back to sleep.
void PxCloth::wakeUp()
{
    m_Sleeping = false;
    m_SleepSteps = 0;
}

PxBounds3 PxCloth::getWorldBounds(float inflation) const
{
    // Starting from an inverted box lets the first particle set both corners.
    PxBounds3 bounds{PxVec3(FLT_MAX), PxVec3(-FLT_MAX)};
    for (const PxClothParticle& p : m_Current)
    {
        const PxVec3 w = ClothToWorld(m_Pose, p.pos);
        bounds.minimum = {std::min(bounds.minimum.x, w.x), std::min(bounds.minimum.y, w.y), std::min(bounds.minimum.z, w.z)};
        bounds.maximum = {std::max(bounds.maximum.x, w.x), std::max(bounds.maximum.y, w.y), std::max(bounds.maximum.z, w.z)};
    }
    if (m_Current.empty())
        return {PxVec3(), PxVec3()};
    const PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    // Inflation is a factor on the half size, not a margin: a side from 0 to 2 with 1.5 becomes
    // -0.5 to 2.5, and 1 keeps the tight box.
    const PxVec3 extent = (bounds.maximum - bounds.minimum) * (0.5f * inflation);
    return {centre - extent, centre + extent};
}

namespace
{
// Moves two particles towards a distance between rest and rest × limit, weighted by inverse mass.
// One distance constraint of a phase whose stiffness (at most 1) and stretch-limit factor (at
// least 1) the caller has taken from its config. The length error is taken in its first-order
// form (t^2 - l^2) / (t^2 + l^2), which matches (t - l) / l near the rest length and needs no
// square root, so a projection costs one division.
inline void ClothProject(PxClothParticle& a, PxClothParticle& b, float rest, float stiffness, float limitFactor)
{
    // A zero sum means both particles are fixed; leaving here also avoids the division by w below.
    const float w = a.invWeight + b.invWeight;
    if (w <= 0.0f)
        return;
    const PxVec3 d = b.pos - a.pos;
    const float length2 = d.dot(d);
    // Lengths from rest up to this limit are left alone. Shorter ones are pushed out to rest,
    // longer ones pulled in to the limit.
    const float limit = rest * limitFactor;
    float target2;
    if (length2 > limit * limit)
        target2 = limit * limit;
    else if (length2 < rest * rest)
        target2 = rest * rest;
    else
        return;
    const float sum = target2 + length2;
    if (sum <= 1e-18f)
        return;
    // With rest 1, length 1.1, both inverse weights 1 and stiffness 1, the factor is -0.21 / (2.21
    // * 2) = -0.0475. Each particle moves about 0.052 inwards and the new length is about 0.995.
    const PxVec3 correction = d * ((target2 - length2) / (sum * w) * stiffness);
    a.pos += correction * -a.invWeight;
    b.pos += correction * b.invWeight;
}

// The push that takes p out of the sphere (centre, radius); zero outside.
PxVec3 ClothSpherePush(const PxVec3& p, const PxVec3& centre, float radius)
{
    const PxVec3 d = p - centre;
    const float length = ClothLength(d);
    if (length >= radius)
        return PxVec3();
    // At the centre no direction can be derived, so the push goes along +y of the cloth's frame.
    if (length <= 1e-9f)
        return PxVec3(0.0f, radius, 0.0f);
    // With radius 1 and p at distance 0.6, the push is 0.4 long and ends exactly on the surface.
    return d * ((radius - length) / length);
}

// The push out of the capsule between two spheres (radii interpolated along the axis).
PxVec3 ClothCapsulePush(const PxVec3& p, const PxClothCollisionSphere& s0, const PxClothCollisionSphere& s1)
{
    const PxVec3 axis = s1.pos - s0.pos;
    const float axis2 = axis.dot(axis);
    float t = axis2 > 0.0f ? (p - s0.pos).dot(axis) / axis2 : 0.0f;
    // Clamping gives the capsule its round ends. Coinciding centres leave t at 0, so only the
    // first sphere counts.
    t = std::clamp(t, 0.0f, 1.0f);
    return ClothSpherePush(p, s0.pos + axis * t, s0.radius + (s1.radius - s0.radius) * t);
}
} // namespace

void PxCloth::Step(float dt, const PxVec3& gravity)
{
    if (m_Sleeping || dt <= 0.0f || m_Current.empty())
        return;
    const PxU32 n = static_cast<PxU32>(m_Current.size());
    // At 120 Hz a step of 0.02 s gives 2.4, rounded up to 3 iterations of 0.0067 s. The upper
    // bound caps the cost of a very long step.
    const int iterations = std::clamp(static_cast<int>(std::ceil(m_SolverFrequency * dt)), 1, 1000);
    const float h = dt / static_cast<float>(iterations);

    // The frame moves from the pose to the target over the step; the particles keep
    // (1 - inertia scale) of that motion in world space.
    const PxTransform from = m_Pose, to = m_Target;
    const float inertia = std::clamp(m_InertiaScale, 0.0f, 1.0f);
    const bool frameMoved = !(from.p == to.p) || from.q.x != to.q.x || from.q.y != to.q.y || from.q.z != to.q.z ||
                            from.q.w != to.q.w;
    for (PxU32 i = 0; frameMoved && inertia > 0.0f && i < n; ++i)
    {
        // Fixed particles keep their local position and so follow the frame rigidly.
        if (m_Current[i].invWeight <= 0.0f)
            continue;
        // c is the local position that would leave the particle where it was in the world. If the
        // frame moves by 1 along x with inertia 0.25, c lies 1 behind, the particle shifts by
        // -0.25 locally and ends 0.75 further in the world.
        const PxVec3 c = ClothToLocal(to, ClothToWorld(from, m_Current[i].pos));
        const PxVec3 p = ClothToLocal(to, ClothToWorld(from, m_Previous[i].pos));
        m_Current[i].pos = m_Current[i].pos + (c - m_Current[i].pos) * inertia;
        // The previous position is shifted in the same way; otherwise the frame's motion would
        // show up as particle velocity.
        m_Previous[i].pos = m_Previous[i].pos + (p - m_Previous[i].pos) * inertia;
    }
    m_Pose = to;

    PxVec3 acceleration = m_ExternalAcceleration;
    // Gravity is given in world space and turned into the cloth's frame using the new pose, so
    // m_Pose must be updated first. The external acceleration is added as it is, in the cloth's
    // frame.
    if (!getActorFlag(PxActorFlag::eDISABLE_GRAVITY))
        acceleration += ClothRotate(ClothConjugate(m_Pose.q), gravity);
    // Damping acts once per iteration and per axis: 0.1 over 3 iterations leaves 0.9 * 0.9 * 0.9 =
    // 0.729 of the velocity.
    const PxVec3 keep(1.0f - std::clamp(m_Damping.x, 0.0f, 1.0f), 1.0f - std::clamp(m_Damping.y, 0.0f, 1.0f),
                      1.0f - std::clamp(m_Damping.z, 0.0f, 1.0f));
    const float friction = std::clamp(m_Friction, 0.0f, 1.0f);
    const float massScale = std::max(m_CollisionMassScale, 0.0f);
    float maxSpeed = 0.0f;
    std::vector<PxVec3> stepStart(n);
    // Taken after the inertia shift, so the sleep test measures movement within the frame and not
    // the frame's own.
    for (PxU32 i = 0; i < n; ++i)
        stepStart[i] = m_Current[i].pos;

    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        for (PxU32 i = 0; i < n; ++i)
        {
            PxClothParticle& c = m_Current[i];
            const PxVec3 velocity = c.pos - m_Previous[i].pos;
            // Done for fixed particles as well, before they are skipped, so a fixed particle moved
            // by setParticles carries no leftover velocity.
            m_Previous[i].pos = c.pos;
            if (c.invWeight <= 0.0f)
                continue;
            c.pos += PxVec3(velocity.x * keep.x, velocity.y * keep.y, velocity.z * keep.z) + acceleration * (h * h);
        }
        for (PxU32 phase = PxClothFabricPhaseType::eVERTICAL; phase < PxClothFabricPhaseType::eCOUNT; ++phase)
        {
            const float stiffness = std::min(m_Stretch[phase].stiffness, 1.0f);
            // The negated test also skips a NaN stiffness, which would otherwise spread to every
            // position.
            if (!(stiffness > 0.0f))
                continue;
            const float limitFactor = std::max(m_Stretch[phase].stretchLimit, 1.0f);
            PxClothParticle* particles = m_Current.data();
            // Constraints are solved one after another in place, so each sees the corrections made
            // before it, and the order of the lists affects the result.
            for (const PxClothFabric::Constraint& k : m_Fabric->m_Phases[phase])
                ClothProject(particles[k.a], particles[k.b], k.rest, stiffness, limitFactor);
        }
        if (!m_Fabric->m_Tethers.empty() && m_Tether.stiffness > 0.0f)
            for (PxU32 i = 0; i < n; ++i)
            {
                PxClothParticle& c = m_Current[i];
                const PxClothFabric::Tether& t = m_Fabric->m_Tethers[i];
                if (c.invWeight <= 0.0f || t.length == FLT_MAX)
                    continue;
                // Only the particle moves, never its anchor, which was fixed when the fabric was
                // cooked. With path length 2, stretch limit 1.1 and distance 2.5, the limit is 2.2
                // and full stiffness pulls it back by 0.3.
                const PxVec3 d = c.pos - m_Current[t.anchor].pos;
                const float length = ClothLength(d), limit = t.length * std::max(m_Tether.stretchLimit, 1.0f);
                if (length > limit)
                    c.pos += d * (-(length - limit) / length * std::min(m_Tether.stiffness, 1.0f));
            }
        for (PxU32 i = 0; i < n; ++i)
        {
            PxClothParticle& c = m_Current[i];
            if (c.invWeight <= 0.0f)
                continue;
            // The order sets the priority: separation can undo the motion constraint, and
            // collision, coming last, can undo both.
            if (!m_Motion.empty())
            {
                const PxClothParticleMotionConstraint& m = m_Motion[i];
                const PxVec3 d = c.pos - m.pos;
                const float length = ClothLength(d), radius = std::max(m.radius, 0.0f);
                if (length > radius)
                    c.pos = length > 0.0f ? m.pos + d * (radius / length) : m.pos;
            }
            if (!m_Separation.empty())
                c.pos += ClothSpherePush(c.pos, m_Separation[i].pos, m_Separation[i].radius);
            // All pushes are measured from the same position and summed, then applied once.
            PxVec3 push;
            for (const PxClothCollisionSphere& s : m_Spheres)
                push += ClothSpherePush(c.pos, s.pos, s.radius);
            for (size_t k = 0; k + 1 < m_Capsules.size(); k += 2)
                push += ClothCapsulePush(c.pos, m_Spheres[m_Capsules[k]], m_Spheres[m_Capsules[k + 1]]);
            if (!(push == PxVec3()))
            {
                c.pos += push;
                // Friction takes away part of the motion along the surface.
                const float l2 = push.dot(push);
                const PxVec3 motion = c.pos - m_Previous[i].pos;
                // Removes the part of the motion along the push. With push (0, 1, 0) and motion
                // (3, 1, 0) the tangent is (3, 0, 0); friction 0.5 moves the previous position by
                // 1.5, so half the sliding is left for the next iteration.
                const PxVec3 tangent = motion - push * (motion.dot(push) / l2);
                m_Previous[i].pos += tangent * friction;
            }
        }
        // Virtual particles: each triangle's weighted point is pushed out too, shared by its three
        // particles (heavier in collisions with the mass scale).
        for (size_t k = 0; k + 4 <= m_Virtual.size(); k += 4)
        {
            PxClothParticle* v[3] = {&m_Current[m_Virtual[k]], &m_Current[m_Virtual[k + 1]], &m_Current[m_Virtual[k + 2]]};
            const PxVec3& w = m_Weights[m_Virtual[k + 3]];
            const PxVec3 point = v[0]->pos * w.x + v[1]->pos * w.y + v[2]->pos * w.z;
            PxVec3 push;
            for (const PxClothCollisionSphere& s : m_Spheres)
                push += ClothSpherePush(point, s.pos, s.radius);
            for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
                push += ClothCapsulePush(point, m_Spheres[m_Capsules[c]], m_Spheres[m_Capsules[c + 1]]);
            if (push == PxVec3())
                continue;
            const float weights[3] = {w.x, w.y, w.z};
            float norm = 0.0f;
            // Dividing by this sum makes the weighted point move by exactly the push when the mass
            // scale is 0. With weights of 1/3 and inverse weights of 1, norm is 1/3 and each
            // corner gets the full push; a mass scale of 1 halves it.
            for (int j = 0; j < 3; ++j)
                norm += weights[j] * weights[j] * v[j]->invWeight;
            // Zero when the corners that carry weight are all fixed, so nothing can move.
            if (norm <= 0.0f)
                continue;
            for (int j = 0; j < 3; ++j)
                v[j]->pos += push * (weights[j] * v[j]->invWeight / norm / (1.0f + massScale));
        }
    }
    for (PxU32 i = 0; i < n; ++i)
        maxSpeed = std::max(maxSpeed, ClothLength(m_Current[i].pos - stepStart[i]) / dt);
    // Sleep after a run of slow steps.
    m_SleepSteps = maxSpeed < m_SleepVelocity ? m_SleepSteps + 1 : 0;
    if (m_SleepSteps >= 10)
        m_Sleeping = true;
}

// ---------------------------------------------------------------------------------------------
// Scene

PxClothScene* PxCreateClothScene(const PxVec3& gravity)
{
    PxClothScene* scene = new PxClothScene;
    scene->m_Gravity = gravity;
    return scene;
}

// A cloth belongs to one scene at a time. Adding it again does nothing, which keeps it from being
// listed and stepped twice.
void PxClothScene::addActor(PxCloth& cloth)
{
    if (cloth.m_Scene == this)
        return;
    if (cloth.m_Scene != nullptr)
        cloth.m_Scene->removeActor(cloth);
    m_Cloths.push_back(&cloth);
    cloth.m_Scene = this;
}

void PxClothScene::removeActor(PxCloth& cloth)
{
    auto it = std::find(m_Cloths.begin(), m_Cloths.end(), &cloth);
    // A cloth that is not in this list keeps its m_Scene, so the call cannot detach it from
    // another scene.
    if (it == m_Cloths.end())
        return;
    m_Cloths.erase(it);
    cloth.m_Scene = nullptr;
}

namespace
{
// Steps the cloths one after another and walks m_Cloths directly, so actors must not be added or
// removed until fetchResults.
void ClothSceneStepJob(void* data)
{
    PxClothScene& scene = *static_cast<PxClothScene*>(data);
    for (PxCloth* cloth : scene.m_Cloths)
        cloth->Step(scene.m_StepDt, scene.m_Gravity);
}
} // namespace

void PxClothScene::simulate(float dt)
{
    // A second call before fetchResults is ignored, and the negated comparison turns away a NaN dt
    // too.
    if (m_Simulating || !(dt > 0.0f))
        return;
    // Stored before the submit, because the job may start at once and reads it.
    m_StepDt = dt;
    m_Simulating = true;
    SubmitJob(m_Fence, &ClothSceneStepJob, this);
}

bool PxClothScene::fetchResults(bool block)
{
    if (!m_Simulating)
        return false;
    // Polling leaves m_Simulating set, so the caller can try again; simulate is accepted only
    // after a fetch has returned true.
    if (!block && !IsFenceComplete(m_Fence))
        return false;
    WaitForFence(m_Fence);
    m_Simulating = false;
    return true;
}

PxClothScene::~PxClothScene()
{
    // The job uses this scene and its list, so it must finish before either is destroyed.
    fetchResults(true);
    // Clears the back pointers, so that a later release of a cloth does not call into a destroyed
    // scene.
    for (PxCloth* cloth : m_Cloths)
        cloth->m_Scene = nullptr;
}

void PxClothScene::release()
{
    delete this;
}
