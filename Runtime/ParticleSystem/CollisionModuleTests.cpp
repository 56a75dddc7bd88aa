// The collision module: plane hits as a solid half-space and the planes' move into local space,
// the response (bounce, dampen, lifetime loss, kill speeds), the stored form with its older
// layouts and checks, the shared query budget and the voxel cache's keys, world collision
// through an analytic 3D double, and the events' sorting and grouping for scripts.
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Compares component by component. A tolerance of 0 asks for exact equality, and tests below use
// that to show that a vector was not touched at all.
void ExpectCollisionNear(const Vector3f& got, const Vector3f& want, float tolerance, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

Vector3f ParticlePosition(const ParticleModuleBuffer& b, size_t i)
{
    return Vector3f(b.particles.position[0][i], b.particles.position[1][i], b.particles.position[2][i]);
}

// Writes one size component and the non-animated part of the velocity. With size 1 and the radius
// factor 0.5 used below, the particle collides as a sphere of radius 0.5 around p.
void PlaceParticle(ParticleModuleBuffer& b, size_t i, const Vector3f& p, const Vector3f& v, float size)
{
    for (int c = 0; c < 3; ++c)
        b.particles.position[c][i] = p[c];
    b.particles.size[0][i] = size;
    b.SetVelocity(i, v);
}

// The ground y = 0 facing up. A point lies on a plane when dot(normal, point) + distance is 0, so
// a positive distance moves the plane against its normal.
const CollisionPlane kGround{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 77};

// With radius 0.5 the particle counts as touching once its centre is less than 0.5 in front of the
// plane, however deep it is and whichever way it moves. Exactly 0.5 is not a hit, so a particle
// resting or sliding on the plane is left alone.
TEST(CollisionModule, APlaneIsASolidHalfSpace)
{
    struct Case
    {
        // The wanted height is the start mirrored at the contact height 0.5: 0.2 gives 2 × 0.5 −
        // 0.2 = 0.8 and −1 gives 2. The normal part of the velocity changes sign whatever its
        // direction, so +1 becomes −1.
        float y, vy, vx;
        bool hit;
        float wantY, wantVy;
        const char* what;
    } cases[] = {
        {0.5f, 0.0f, 1.0f, false, 0.5f, 0.0f, "at radius distance moving along"},
        {0.5f, 0.0f, 0.0f, false, 0.5f, 0.0f, "at rest"},
        {0.2f, 1.0f, 0.0f, true, 0.8f, -1.0f, "within the radius moving away"},
        {-1.0f, 2.0f, 0.0f, true, 2.0f, -2.0f, "behind the plane moving away"},
        {0.4f, -5.0f, 0.0f, true, 0.6f, 5.0f, "within the radius approaching"},
        {1.0f, -5.0f, 0.0f, false, 1.0f, -5.0f, "approaching, beyond the radius"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        PlaceParticle(b, 0, Vector3f(0.0f, c.y, 0.0f), Vector3f(c.vx, c.vy, 0.0f), 1.0f);
        dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
        // Detection takes the particles as const and just fills hits; the particle moves later, in
        // ApplyCollisions. Both steps are static or public, so they run here without the rest of
        // Update.
        CollisionModule::CollidePlanes(b.particles, 0, &kGround, 1, 0.5f, hits);
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.what;
        if (!c.hit)
            continue;
        EXPECT_EQ(hits[0].colliderInstanceID, 77);
        // A plane has no separate body, so its id fills both fields of the hit.
        EXPECT_EQ(hits[0].bodyInstanceID, 77);
        // The hit's position is where the particle's centre belongs at contact, one radius in
        // front of the plane, not the point on the plane itself.
        EXPECT_NEAR(hits[0].position.y, 0.5f, 1e-6f) << c.what;
        CollisionModule module;
        // A freshly constructed module bounces at full speed without dampening, which the wanted
        // velocities rely on. The final false keeps the hits out of the voxel cache.
        module.ApplyCollisions(b.main, b.state, b.particles, hits, 0.02f, false);
        EXPECT_NEAR(ParticlePosition(b, 0).y, c.wantY, 1e-5f) << c.what;
        EXPECT_GE(ParticlePosition(b, 0).y, 0.5f - 1e-6f) << c.what << ": ends on the front side";
        EXPECT_NEAR(b.Velocity(0).y, c.wantVy, 1e-5f) << c.what;
    }
    // The first plane in order that the particle touches is the only one hit.
    const CollisionPlane two[2] = {{Vector3f(1.0f, 0.0f, 0.0f), 0.0f, 5}, {Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 6}};
    ParticleModuleBuffer b(1);
    // The centre is 0.1 from both planes and so inside the radius of each. Array order decides,
    // not depth or speed, and the plane with id 5 stands first.
    PlaceParticle(b, 0, Vector3f(0.1f, 0.1f, 0.0f), Vector3f(-1.0f, -1.0f, 0.0f), 1.0f);
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    CollisionModule::CollidePlanes(b.particles, 0, two, 2, 0.5f, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].colliderInstanceID, 5);
}

// The state's planes are rewritten in place. The test checks both halves of a plane under
// rotation, scale and translation, since the normal and the distance transform differently.
TEST(CollisionModule, ALocalSystemsPlanesMoveIntoLocalSpace)
{
    ParticleModuleBuffer b(1);
    // The system sits at y = 2, scaled by 2 and turned a quarter about +Y: world y = 0 is local
    // y = −1 with the normal still up.
    b.TurnEmitterAboutY(false);
    Matrix4x4f toLocal = b.state.worldToLocal;
    // Scaling the rotation part by 0.5 is the inverse of an emitter scale of 2. The resulting
    // normal must still come out at unit length, or distances measured along it would be wrong.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            toLocal.Get(r, c) *= 0.5f;
    // Local y is now 0.5 × world y − 1, so the emitter's own height of 2 maps to 0 and the ground
    // at world 0 maps to −1.
    toLocal.Get(1, 3) = -1.0f;
    b.state.worldToLocal = toLocal;
    CollisionPlane plane = kGround;
    plane.distance = -0.0f;
    // The state points straight at the stack variable, so the result can be read from plane
    // afterwards. Pointer and count are cleared again before the test ends, so the state never
    // keeps the address of a dead local.
    b.state.collisionPlanes = &plane;
    b.state.collisionPlaneCount = 1;
    CollisionModule module;
    module.TransformPlanesToLocal(b.main, b.state);
    ExpectCollisionNear(plane.normal, Vector3f(0.0f, 1.0f, 0.0f), 1e-6f, "normal");
    // The local plane is y = −1 with its normal up: dot(normal, point) is −1 there, so the
    // distance has to be +1 for the sum to be 0.
    EXPECT_NEAR(plane.distance, 1.0f, 1e-6f);
    EXPECT_EQ(plane.instanceID, 77);
    // World simulation leaves the planes alone.
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    module.TransformPlanesToLocal(b.main, b.state);
    EXPECT_NEAR(plane.distance, 1.0f, 1e-6f);
    b.state.collisionPlanes = nullptr;
    b.state.collisionPlaneCount = 0;
}

// A particle's motion is its own velocity plus the animated velocity set by other modules. The
// response works on the sum but stores the result in the particle's own part alone.
TEST(CollisionModule, ResponseBouncesDampensAndKeepsTheAnimatedVelocity)
{
    struct Case
    {
        // The total before the hit is (2, −4, 0) + (1, 0, 0) = (3, −4, 0). Bounce scales the
        // reversed normal part, dampen then takes its share of both parts: dampen 0.5 with bounce
        // 1 gives (1.5, 2, 0).
        float dampen, bounce;
        Vector3f wantVelocity; // total, after the hit
        const char* what;
    } cases[] = {
        {0.0f, 1.0f, Vector3f(3.0f, 4.0f, 0.0f), "mirrored at unchanged speed"},
        {0.0f, 0.0f, Vector3f(3.0f, 0.0f, 0.0f), "only the tangential part"},
        {1.0f, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), "stopped"},
        {0.5f, 1.0f, Vector3f(1.5f, 2.0f, 0.0f), "half of both parts"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        PlaceParticle(b, 0, Vector3f(0.0f, 0.3f, 0.0f), Vector3f(2.0f, -4.0f, 0.0f), 1.0f);
        b.SetAnimated(0, Vector3f(1.0f, 0.0f, 0.0f));
        CollisionModule module;
        module.m_Dampen.SetScalar(c.dampen);
        module.m_Bounce.SetScalar(c.bounce);
        dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
        CollisionModule::CollidePlanes(b.particles, 0, &kGround, 1, 0.5f, hits);
        ASSERT_EQ(hits.size(), 1u);
        // Copied before the response runs, for the comparison with the particle's final position.
        const Vector3f contact = hits[0].position;
        module.ApplyCollisions(b.main, b.state, b.particles, hits, 0.02f, false);
        // The particle's own velocity makes up for the animated part. For the stopped case it ends
        // at (−1, 0, 0), so that the sum with the animated (1, 0, 0) is zero.
        ExpectCollisionNear(b.Velocity(0) + b.Animated(0), c.wantVelocity, 1e-5f, c.what);
        ExpectCollisionNear(b.Animated(0), Vector3f(1.0f, 0.0f, 0.0f), 0.0f, c.what);
        // With dampen 1 no motion is left after the impact, so the particle is not mirrored past
        // the contact to 0.7 but rests on it.
        if (c.dampen == 1.0f)
            ExpectCollisionNear(ParticlePosition(b, 0), contact, 1e-6f, "stopped at the contact");
        EXPECT_EQ(b.particles.lifetime[0], 0.0f) << c.what;
    }
}

// The lifetime field runs upward as a percentage of life used, so a loss of 0.25 adds 25 points. A
// particle killed by an impact gets the value 100.00001, just above the end of its life.
TEST(CollisionModule, LifetimeLossAndKillSpeeds)
{
    struct Case
    {
        // The particle's velocity is (3, −4, 0), a speed of 5. A minimum of 6 or a maximum of 4
        // therefore kills it, while the range 4 to 6 leaves it alive. At full bounce the speed is
        // 5 before and after the impact.
        float startLifetime, loss, minKill, maxKill;
        float wantLifetime;
        const char* what;
    } cases[] = {
        {10.0f, 0.25f, 0.0f, 10000.0f, 35.0f, "a quarter adds 25"},
        {75.0f, 0.25f, 0.0f, 10000.0f, 100.0f, "exactly 100 does not kill"},
        {80.0f, 0.25f, 0.0f, 10000.0f, 100.00001f, "past 100 kills"},
        {0.0f, 0.0f, 6.0f, 10000.0f, 100.00001f, "slower than the minimum"},
        {0.0f, 0.0f, 0.0f, 4.0f, 100.00001f, "faster than the maximum"},
        {0.0f, 0.0f, 4.0f, 6.0f, 0.0f, "inside the range"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        PlaceParticle(b, 0, Vector3f(0.0f, 0.3f, 0.0f), Vector3f(3.0f, -4.0f, 0.0f), 1.0f);
        b.particles.lifetime[0] = c.startLifetime;
        CollisionModule module;
        module.m_EnergyLossOnCollision.SetScalar(c.loss);
        // The energy loss and the kill speeds are set together for each case; the rows on speed
        // use a loss of 0, so a changed lifetime there can come only from the speed check.
        module.minKillSpeed = c.minKill;
        module.maxKillSpeed = c.maxKill;
        dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
        CollisionModule::CollidePlanes(b.particles, 0, &kGround, 1, 0.5f, hits);
        module.ApplyCollisions(b.main, b.state, b.particles, hits, 0.02f, false);
        EXPECT_FLOAT_EQ(b.particles.lifetime[0], c.wantLifetime) << c.what;
        // Position and velocity are still updated.
        EXPECT_NEAR(b.Velocity(0).y, 4.0f, 1e-5f) << c.what;
        EXPECT_NEAR(ParticlePosition(b, 0).y, 0.7f, 1e-5f) << c.what;
    }
}

// ---- The stored form

TEST(CollisionModule, StoredFormFieldsOlderLayoutsAndChecks)
{
    CollisionModule written;
    written.type = 1;
    written.quality = 2;
    written.voxelSize = 2.0f;
    written.collidesWith = BitField(0x5u);
    StoredForm form;
    MakeStoredForm(written, form);
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 3);
    std::vector<std::string> names;
    // Walks the direct children alone, so the inner fields of the curves and of the mask are not
    // listed.
    for (TypeTreeIterator child = form.tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"enabled", "type", "collisionMode", "plane0", "plane1", "plane2", "plane3",
                                               "plane4", "plane5", "m_Dampen", "m_Bounce", "m_EnergyLossOnCollision",
                                               "minKillSpeed", "maxKillSpeed", "radiusScale", "collidesWith",
                                               "maxCollisionShapes", "quality", "voxelSize", "collisionMessages",
                                               "collidesWithDynamic", "interiorCollisions"}));
    const TypeTreeIterator mask = form.tree.Root().FindChildByPath("collidesWith");
    EXPECT_STREQ(mask.Type(), "BitField");
    // The mask carries its own version, apart from the module's. The conversion cases below depend
    // on it: version 1 of the mask had 16 layers.
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    ASSERT_FALSE(mask.Children().IsNull());
    EXPECT_STREQ(mask.Children().Name(), "m_Bits");
    EXPECT_STREQ(mask.Children().Type(), "unsigned int");
    EXPECT_TRUE(mask.Children().Next().IsNull());
    CollisionModule read;
    // Reads through the stored type tree, matching fields by their description, which is the same
    // path that the older layouts take below.
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.type, 1);
    EXPECT_EQ(read.quality, 2);
    EXPECT_EQ(read.voxelSize, 2.0f);
    EXPECT_EQ(read.collidesWith.m_Bits, 0x5u);

    struct Case
    {
        // Module version and mask version vary independently, so each row exercises one
        // conversion. A version 1 module brings dampen 0.25 from its plain float, while a version
        // 2 one is expected to give 0.
        int version;
        int32_t type, mode;
        int maskVersion;
        uint32_t mask;
        float wantBounce, wantDampen, wantRadius;
        // 0x21 has bits 0 and 5 set. Bit 5 in a 16-layer mask sets the upper 16 bits as well,
        // giving 0xFFFF0021; 0x1 lacks bit 5 and is taken over unchanged.
        uint32_t wantMask;
        const char* what;
    } cases[] = {
        {1, 0, 0, 2, 0x5u, 0.5f, 0.25f, 1.0f, 0x5u, "version 1 floats become constants"},
        {2, 1, 0, 2, 0x5u, 0.5f, 0.0f, 0.01f, 0x5u, "version 2 world 3D radius"},
        {2, 1, 1, 2, 0x5u, 0.5f, 0.0f, 1.0f, 0x5u, "version 2 world 2D keeps the radius"},
        {2, 0, 0, 2, 0x5u, 0.5f, 0.0f, 1.0f, 0x5u, "version 2 planes keep the radius"},
        {2, 0, 0, 1, 0x21u, 0.5f, 0.0f, 1.0f, 0xFFFF0021u, "a 16-layer mask with layer 5 widens"},
        {1, 0, 0, 1, 0x1u, 0.5f, 0.25f, 1.0f, 0x1u, "a 16-layer mask without layer 5 stays"},
    };
    for (const Case& c : cases)
    {
        // The fields that the row does not set keep the old layout's own values, among them the
        // bounce of 0.5 that every row expects back.
        OldCollisionLayout old;
        old.version = c.version;
        old.type = c.type;
        old.collisionMode = c.mode;
        old.collidesWith.version = c.maskVersion;
        old.collidesWith.bits = c.mask;
        StoredForm oldForm;
        MakeStoredForm(old, oldForm);
        CollisionModule converted;
        ASSERT_TRUE(SafeReadStoredForm(oldForm, converted)) << c.what;
        EXPECT_EQ(converted.m_Bounce.GetMode(), kMinMaxConstant) << c.what;
        EXPECT_EQ(converted.m_Bounce.GetScalar(), c.wantBounce) << c.what;
        EXPECT_EQ(converted.m_Dampen.GetScalar(), c.wantDampen) << c.what;
        // A version 2 module that collides with the 3D world drops to 0.01, which is also the
        // lower limit for radiusScale. Planes and 2D keep 1, so type and collisionMode must both
        // be known when the radius is converted.
        EXPECT_EQ(converted.radiusScale, c.wantRadius) << c.what;
        EXPECT_EQ(converted.collidesWith.m_Bits, c.wantMask) << c.what;
    }

    // Every field is set out of range first and then corrected by one call. Not-a-number fails
    // ordinary comparisons, so the two NaN fields show that a plain clamp would not be enough.
    CollisionModule checked;
    checked.maxKillSpeed = -5.0f;
    checked.minKillSpeed = 3.0f;
    checked.m_Bounce.SetScalar(7.0f);
    checked.m_Dampen.SetScalar(-1.0f);
    checked.m_EnergyLossOnCollision.SetScalar(std::nanf(""));
    checked.radiusScale = std::nanf("");
    checked.maxCollisionShapes = -1;
    checked.quality = 9;
    checked.CheckConsistency();
    // The two speeds depend on each other: the maximum goes from −5 to 0, and the minimum of 3 is
    // then held to that corrected maximum, so it ends at 0 as well.
    EXPECT_EQ(checked.maxKillSpeed, 0.0f);
    EXPECT_EQ(checked.minKillSpeed, 0.0f);
    EXPECT_EQ(checked.m_Bounce.GetScalar(), 2.0f);
    EXPECT_EQ(checked.m_Dampen.GetScalar(), 0.0f);
    EXPECT_EQ(checked.m_EnergyLossOnCollision.GetScalar(), 0.0f);
    // NaN goes to the default 1, not to the lower limit 0.01 that a small number would get.
    EXPECT_EQ(checked.radiusScale, 1.0f);
    EXPECT_EQ(checked.maxCollisionShapes, 0);
    EXPECT_EQ(checked.quality, 2);

    // The remap transfer sees the six plane references and nothing else.
    struct Counting : IdRemapFunctor
    {
        // Records the ids in the order in which the transfer visits them, so the test checks order
        // and number as well as values.
        std::vector<InstanceID> seen;
        InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
        {
            seen.push_back(oldID);
            // The returned id is what the transfer writes back into the reference; the offset of
            // 1000 makes a rewritten id easy to tell from an old one.
            return oldID + 1000;
        }
    } counting;
    CollisionModule referencing;
    for (int i = 0; i < 6; ++i)
        referencing.planes[i].SetInstanceID(i + 1);
    RemapTransfer remap(0, true);
    remap.SetFunctor(&counting);
    referencing.Transfer(remap);
    EXPECT_EQ(counting.seen, (std::vector<InstanceID>{1, 2, 3, 4, 5, 6}));
    // planes[3] held id 4 and was given 4 + 1000, which shows that the functor's answer is stored
    // and not merely asked for.
    EXPECT_EQ(referencing.planes[3].GetInstanceID(), 1004);
}

// ---- Budget and cache

TEST(CollisionModule, VoxelKeysFollowTheCellAndTheDominantAxis)
{
    // Hashes the 12 bytes of the three cell indices and then mixes in an axis code from 0 to 5.
    // The code only touches the lowest three bits, so the six directions of one cell always get
    // different keys.
    auto expected = [](int32_t x, int32_t y, int32_t z, uint32_t axis) {
        const int32_t cell[3] = {x, y, z};
        return MurmurHash64A(cell, 12, (uint64_t(0xdeadbeefu) << 32) | 409413374u) ^ axis;
    };
    struct Case
    {
        // Cells are rounded down, not towards zero: −0.1 / 0.5 is −0.2 and gives cell −1. In y the
        // divisor is four times the voxel size, so 1.9 / 2 gives cell 0 and 2.1 / 2 gives cell 1.
        Vector3f origin, direction;
        float voxel;
        int32_t x, y, z;
        // The codes run +x, −x, +y, −y, +z, −z. A component has to be above 0 to count as
        // positive, which is why a zero direction gets code 1.
        uint32_t axis;
        const char* what;
    } cases[] = {
        {Vector3f(0.3f, 1.9f, -0.1f), Vector3f(1, 0, 0), 0.5f, 0, 0, -1, 0, "+x; a voxel is 4 times as tall"},
        {Vector3f(0.3f, 2.1f, 0.6f), Vector3f(-1, 0.5f, 0), 0.5f, 0, 1, 1, 1, "-x"},
        {Vector3f(-3.0f, 0.0f, 0.0f), Vector3f(0, 2, 1), 1.0f, -3, 0, 0, 2, "+y"},
        {Vector3f(0, 0, 0), Vector3f(0, -2, 1), 1.0f, 0, 0, 0, 3, "-y"},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 3), 1.0f, 0, 0, 0, 4, "+z"},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 0, 0, 0, 1, "zero counts as negative, ties prefer x"},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 1.0f, 1, 0, 1, 0, "ties prefer x"},
        {Vector3f(1.2f, 0, 0), Vector3f(0, 0, -1), 0.0f, 2, 0, 0, 5, "voxel 0 counts as 0.5"},
        {Vector3f(1.2f, 0, 0), Vector3f(0, 0, -1), std::nanf(""), 2, 0, 0, 5, "NaN voxel counts as 0.5"},
        {Vector3f(1e30f, -1e30f, std::nanf("")), Vector3f(1, 0, 0), 0.5f, INT32_MIN, INT32_MIN, INT32_MIN, 0,
         "far and NaN cells saturate"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionVoxelKey(c.origin, c.direction, c.voxel), expected(c.x, c.y, c.z, c.axis)) << c.what;

}
} // namespace

namespace
{
// The 3D particle query over spheres as the physics side answers it: colliders on a layer
// outside the mask and triggers are skipped, at most maxShapes colliders are examined, a sweep
// that starts inside a collider hits at its start only with interior collisions on, and the
// contact is the surface point + normal × (radius + 0.000001).
class AnalyticRaycast : public IRaycast
{
public:
    // A collider and its body have separate ids so that a test can see which of the two ends up in
    // which field of an event.
    struct Sphere
    {
        Vector3f centre;
        float radius;
        int32_t layer, colliderID, bodyID;
        bool trigger;
    };
    std::vector<Sphere> spheres;
    // Counts the queries, so a test can tell an answer taken from the cache from one that asked
    // the world again.
    int calls = 0;

    // Each particle is a sphere swept from its start to its end. The nearest collider along the
    // way wins, and a particle adds at most one hit to the output.
    void SweepParticles(const dynamic_array<ParticlePacket>& packets, uint32_t particleCount,
                        dynamic_array<ParticleWorldHit>& out, uint32_t layerMask, bool, int32_t maxCandidateShapes,
                        int32_t, bool interiorCollisions) override
    {
        ++calls;
        for (const ParticlePacket& packet : packets)
            for (int lane = 0; lane < 4; ++lane)
            {
                // A packet always has four lanes. Lanes without a particle are marked by an index
                // at or beyond the particle count and must be passed over, as with the three spare
                // lanes when there is one particle.
                if (packet.index[lane] >= particleCount)
                    continue;
                const Vector3f s(packet.startX[lane], packet.startY[lane], packet.startZ[lane]);
                const Vector3f e(packet.endX[lane], packet.endY[lane], packet.endZ[lane]);
                const float r = packet.radius[lane];
                const Vector3f d = e - s;
                // Valid sweep times lie in 0 to 1, so 2 means that nothing has been found yet; the
                // check after the loop relies on that.
                float best = 2.0f;
                ParticleWorldHit hit{};
                int32_t examined = 0;
                for (const Sphere& sphere : spheres)
                {
                    // Colliders ruled out by trigger or layer are passed over before the count
                    // goes up, so they do not use up the limit. A limit of 0 stops the loop from
                    // examining anything.
                    if (sphere.trigger || (layerMask & (1u << sphere.layer)) == 0 || examined >= maxCandidateShapes)
                        continue;
                    ++examined;
                    // Sweeping a sphere of radius r against a sphere is the same as sweeping a
                    // point against one enlarged by r, for example 1 + 0.5 = 1.5.
                    const float reach = sphere.radius + r;
                    const Vector3f m = s - sphere.centre;
                    float t;
                    // Strictly inside only; a start exactly at the reach goes through the equation
                    // below instead.
                    if (SqrMagnitude(m) < reach * reach)
                    {
                        if (!interiorCollisions)
                            continue;
                        t = 0.0f;
                    }
                    else
                    {
                        // Solves |m + t × d|² = reach² for t, with b as half the linear
                        // coefficient, so the factors 2 and 4 drop out of the usual formula.
                        const float a = SqrMagnitude(d), b = Dot(m, d), c = SqrMagnitude(m) - reach * reach;
                        const float disc = b * b - a * c;
                        // A sweep of zero length would divide by zero, and a negative discriminant
                        // means that the line passes the sphere without touching it.
                        if (a == 0.0f || disc < 0.0f)
                            continue;
                        // The smaller root is where the sweep enters the sphere; the larger one is
                        // where it would leave on the far side.
                        t = (-b - std::sqrt(disc)) / a;
                        if (t < 0.0f || t > 1.0f)
                            continue;
                    }
                    // A later collider at the same distance does not replace the earlier one, so
                    // list order settles ties.
                    if (t >= best)
                        continue;
                    best = t;
                    const Vector3f n = Normalize(s + d * t - sphere.centre);
                    // The direction is normalised only above a small length; a particle that
                    // hardly moves reports a zero direction instead of dividing by almost nothing.
                    const float length = Magnitude(d);
                    hit = ParticleWorldHit{packet.index[lane],
                                           s,
                                           length > 1e-6f ? d / length : Vector3f(0, 0, 0),
                                           n,
                                           sphere.centre + n * sphere.radius + n * (r + 0.000001f),
                                           sphere.colliderID,
                                           sphere.bodyID};
                }
                if (best <= 1.0f)
                    out.push_back(hit);
            }
    }
    // The other queries of the interface find nothing; the double answers particle sweeps alone.
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>&, Component* const*, int32_t) override {}
    bool Raycast(const Ray&, float, uint32_t, int32_t, RaycastHit&) override { return false; }
    void RaycastAll(const Ray&, float, uint32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

// Publishes the double for one test.
struct RaycastSlot
{
    // The member initialiser reads the current interface before the body replaces it. The
    // destructor puts it back even when a failed ASSERT leaves the test early.
    explicit RaycastSlot(IRaycast* raycast) : previous(GetRaycastInterface()) { SetRaycastInterface(raycast); }
    ~RaycastSlot() { SetRaycastInterface(previous); }
    IRaycast* previous;
};

// One world step of the module over the buffer.
void WorldStep(CollisionModule& module, ParticleModuleBuffer& b, float dt)
{
    // The step goes into all four lanes, since Update takes it as a vector. Starting at index 0
    // covers the whole buffer.
    module.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(dt));
}

TEST(CollisionModule, WorldCollisionThroughThe3DQueries)
{
    AnalyticRaycast world;
    world.spheres = {{Vector3f(0, 0, 0), 1.0f, 0, 11, 21, false}, {Vector3f(10, 0, 0), 1.0f, 0, 12, 22, true}};
    // Declared after the double so that it is destroyed first, and the global slot never points at
    // a dead object.
    RaycastSlot slot(&world);
    struct Case
    {
        // Update runs after the particles have moved, so the sweep goes from position − velocity ×
        // step to the position. A fall at 10 ending at 1.3 starts at 1.3 + 0.2 = 1.5, just where a
        // radius of 0.5 touches the unit sphere.
        Vector3f position, velocity;
        bool interior, local;
        bool hit;
        const char* what;
    } cases[] = {
        {Vector3f(0, 1.3f, 0), Vector3f(0, -10, 0), true, false, true, "falling onto the sphere"},
        {Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), false, false, false, "inside with interior collisions off"},
        {Vector3f(0, 0.2f, 0), Vector3f(0, -1, 0), true, false, true, "inside with interior collisions on"},
        {Vector3f(10, 1.3f, 0), Vector3f(0, -10, 0), true, false, false, "a trigger is skipped"},
        {Vector3f(0, 1.3f, 0), Vector3f(0, 0, -10), true, true, true, "a local system's hit in local space"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        Vector3f position = c.position, velocity = c.velocity;
        if (c.local)
        {
            // Local +z is world −y... the emitter turned: local = worldToLocal × world.
            b.TurnEmitterAboutY(false);
            // The matrix makes world y equal to local z and world z equal to −local y. World (0,
            // 1.3, 0) is therefore local (0, 0, 1.3), and a world velocity of (0, −10, 0) is local
            // (0, 0, −10).
            b.state.localToWorld.SetIdentity();
            b.state.localToWorld.Get(1, 1) = 0.0f, b.state.localToWorld.Get(2, 2) = 0.0f;
            b.state.localToWorld.Get(1, 2) = 1.0f, b.state.localToWorld.Get(2, 1) = -1.0f;
            // Both directions have to agree: the sweep goes out to the world through localToWorld
            // and the hit comes back through worldToLocal.
            InvertMatrix4x4Affine(b.state.localToWorld, b.state.worldToLocal);
            position = b.state.worldToLocal.MultiplyPoint3(c.position);
            velocity = b.state.worldToLocal.MultiplyVector3(Vector3f(0, -10, 0));
        }
        PlaceParticle(b, 0, position, velocity, 1.0f);
        CollisionModule module;
        module.type = 1;
        module.interiorCollisions = c.interior;
        module.collisionMessages = true;
        WorldStep(module, b, 0.02f);
        ASSERT_EQ(b.particles.collisionEvents.size(), c.hit ? 1u : 0u) << c.what;
        if (!c.hit)
        {
            // A miss must leave the velocity bit for bit as it was, hence the tolerance of 0.
            ExpectCollisionNear(b.Velocity(0), velocity, 0.0f, c.what);
            continue;
        }
        const ParticleCollisionEventRecord& event = b.particles.collisionEvents[0];
        EXPECT_EQ(event.event.colliderInstanceID, 11) << c.what;
        EXPECT_EQ(event.bodyInstanceID, 21) << c.what;
        ExpectCollisionNear(event.event.normal, Vector3f(0, 1, 0), 1e-5f, c.what);
        // The particle that starts inside moves at 1, not 10, so the velocities expected below do
        // not apply to it.
        if (c.interior && c.position.y < 1.0f)
            continue;
        // Events are in world space whatever the simulation space; the particle bounced up.
        ExpectCollisionNear(event.event.intersection, Vector3f(0, 1.5f, 0), 1e-4f, c.what);
        // The event holds the velocity at impact, from before the bounce, while the particle
        // itself already moves at +10.
        ExpectCollisionNear(event.event.velocity, Vector3f(0, -10, 0), 1e-4f, c.what);
        const Vector3f worldVelocity = c.local ? b.state.localToWorld.MultiplyVector3(b.Velocity(0)) : b.Velocity(0);
        ExpectCollisionNear(worldVelocity, Vector3f(0, 10, 0), 1e-4f, c.what);
    }
    // Layers outside the mask and a maximum of 0 shapes find nothing.
    for (int variant = 0; variant < 2; ++variant)
    {
        ParticleModuleBuffer b(1);
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        PlaceParticle(b, 0, Vector3f(0, 1.3f, 0), Vector3f(0, -10, 0), 1.0f);
        CollisionModule module;
        module.type = 1;
        // Clears bit 0, the layer both spheres are on, and leaves the other 31 set.
        if (variant == 0)
            module.collidesWith = BitField(~1u);
        else
            module.maxCollisionShapes = 0;
        WorldStep(module, b, 0.02f);
        EXPECT_EQ(b.Velocity(0).y, -10.0f) << variant;
    }
}

// The module outlives both particle buffers, and the cache belongs to the module. A hit found in
// the first step can therefore answer for other particles in the second, without a query.
TEST(CollisionModule, CachedQualitiesAnswerFromFilledVoxelsOnly)
{
    AnalyticRaycast world;
    world.spheres = {{Vector3f(0, 0, 0), 1.0f, 0, 11, 21, false}};
    RaycastSlot slot(&world);
    CollisionModule module;
    module.type = 1;
    module.quality = 1;
    module.voxelSize = 0.5f;
    module.collisionMessages = true;
    // A first frame with budget: the query runs and fills the particle's voxel.
    {
        ParticleModuleBuffer b(1);
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        PlaceParticle(b, 0, Vector3f(0.1f, 1.3f, 0.1f), Vector3f(0, -10, 0), 1.0f);
        // Enough budget for the one particle, so it goes to the world query and not to the cache.
        b.state.queryBudget = 4;
        WorldStep(module, b, 0.02f);
        EXPECT_EQ(world.calls, 1);
        EXPECT_EQ(b.particles.collisionEvents.size(), 1u);
        EXPECT_EQ(b.state.queryBudget, 4); // 4 − 1 rounded up to a multiple of 4
        // The cursor stands at a whole batch of four although there is just one particle.
        EXPECT_EQ(b.state.queryCursor, 4);
        EXPECT_EQ(module.GetVoxelCache().GetMap().size(), 1u);
    }
    // No budget left: only the filled voxel answers; a particle that did not move is skipped.
    ParticleModuleBuffer b(3);
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    // Repeats the motion of the first step exactly, so it forms the same key and finds the stored
    // hit.
    PlaceParticle(b, 0, Vector3f(0.1f, 1.3f, 0.1f), Vector3f(0, -10, 0), 1.0f);
    // Moves the same way but at x = 3.1, which is cell 3.1 / 0.5 = 6 instead of 0. Its voxel was
    // never filled, so it falls on without a hit even though the cache is in use.
    PlaceParticle(b, 1, Vector3f(3.1f, 1.3f, 0.1f), Vector3f(0, -10, 0), 1.0f);
    // In the filled cell but without motion, so it has no sweep to answer for and must not pick up
    // the stored hit.
    PlaceParticle(b, 2, Vector3f(0.1f, 1.3f, 0.1f), Vector3f(0, 0, 0), 1.0f);
    b.state.queryBudget = 0;
    WorldStep(module, b, 0.02f);
    // Still 1: with the budget used up no query goes out, even for the particle whose voxel is
    // empty.
    EXPECT_EQ(world.calls, 1);
    ASSERT_EQ(b.particles.collisionEvents.size(), 1u);
    EXPECT_EQ(b.particles.collisionEvents[0].bodyInstanceID, 21);
    EXPECT_GT(b.Velocity(0).y, 0.0f);
    EXPECT_EQ(b.Velocity(1).y, -10.0f);
    EXPECT_EQ(b.Velocity(2).y, 0.0f);
}

// Scripts receive one message per body, which requires the events of a body to stand next to each
// other. Bodies 30, 10, 20, 10, 30 have to become 10, 10, 20, 30, 30.
TEST(CollisionModule, EventsSortByBodyAndGroupForScripts)
{
    ParticleModuleBuffer b(1);
    const int32_t bodies[5] = {30, 10, 20, 10, 30};
    for (int i = 0; i < 5; ++i)
    {
        ParticleCollisionEventRecord record{};
        record.event.colliderInstanceID = 100 + i;
        record.bodyInstanceID = bodies[i];
        b.particles.collisionEvents.push_back(record);
    }
    SortCollisionEvents(b.particles);
    // Checks the order between neighbours only; nothing is expected about the order of events
    // within one body.
    for (size_t i = 1; i < b.particles.collisionEvents.size(); ++i)
        EXPECT_LE(b.particles.collisionEvents[i - 1].bodyInstanceID, b.particles.collisionEvents[i].bodyInstanceID);
    // Ids that name no live component give nothing.
    ParticleCollisionEvent out[4];
    EXPECT_EQ(CopyCollisionEventsForGameObject(b.particles, 12345, out, 4), 0);
    // Switching the events off empties the list.
    b.particles.SetUsesCollisionEvents(false);
    EXPECT_TRUE(b.particles.collisionEvents.empty());
}
} // namespace

#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

namespace
{
class CollisionBudgetTest : public ParticleSystemTest
{
protected:
    // Makes a system that collides with the world. The number of particles is what it would ask of
    // the budget, so the tests control each system's demand through it.
    ParticleSystem* WorldSystem(const char* name, int32_t quality, size_t particles)
    {
        ParticleSystem* system = MakeSystem(name);
        CollisionModule& module = system->GetCollisionModule();
        module.SetEnabled(true);
        module.type = 1;
        module.quality = quality;
        system->GetParticles().Reserve(32);
        system->GetParticles().Resize(particles);
        return system;
    }
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // The hook is global, so the installed one is kept and put back in TearDown; otherwise the
        // budget of 10 would leak into other tests.
        previous = GetParticleCollisionQualityHooks().particleRaycastBudget;
        // A lambda without captures converts to the plain function pointer that the hook needs.
        GetParticleCollisionQualityHooks().particleRaycastBudget = [] { return 10; };
    }
    void TearDown() override
    {
        GetParticleCollisionQualityHooks().particleRaycastBudget = previous;
        ParticleSystemTest::TearDown();
    }
    int (*previous)() = nullptr;
};

// High quality stands outside the sharing and always gets its full 7. Without the low-quality
// system, 10 / 3 gives 3 each: "a" needs just 2, "b" and "d" take 3, and the remaining 2 go to
// "b", which ends with 5.
TEST_F(CollisionBudgetTest, TheQualityBudgetIsSharedInListOrderAndLowQualitySkipsFrames)
{
    ParticleSystem* systems[5] = {WorldSystem("high", 0, 7), WorldSystem("a", 1, 2), WorldSystem("b", 1, 8),
                                  WorldSystem("c", 2, 8), WorldSystem("d", 1, 8)};
    // The low-quality one joins only on its fifth frame; the others share 10: 3 each (2 for the
    // system of 2), then the 2 left to the first that wants more.
    std::vector<int> lowFrames;
    for (int frame = 1; frame <= 10; ++frame)
    {
        ParticleSystem::DistributeCollisionBudget(systems, 5);
        if (frame == 1)
        {
            // The countdown starts at 4 and has already gone down once in this call. It reaches 0
            // on the fourth frame, the system takes part on the fifth, and the cycle begins again,
            // giving frames 5 and 10.
            EXPECT_EQ(systems[3]->collisionSkipCountdown, 3) << "a new low-quality system starts at 4";
        }
        EXPECT_EQ(systems[0]->collisionBudget, 7) << frame;
        if (systems[3]->collisionBudget != 0)
            lowFrames.push_back(frame);
        if (frame == 1)
        {
            EXPECT_EQ(systems[1]->collisionBudget, 2);
            EXPECT_EQ(systems[2]->collisionBudget, 5);
            EXPECT_EQ(systems[4]->collisionBudget, 3);
        }
    }
    EXPECT_EQ(lowFrames, (std::vector<int>{5, 10}));
    // A disabled or plane module gets nothing.
    systems[1]->GetCollisionModule().SetEnabled(false);
    systems[2]->GetCollisionModule().type = 0;
    ParticleSystem::DistributeCollisionBudget(systems, 5);
    EXPECT_EQ(systems[1]->collisionBudget, 0);
    EXPECT_EQ(systems[2]->collisionBudget, 0);
    // This is the eleventh call, in which the low-quality system sits out. "d" is the only one
    // sharing and gets its full 8 of the 10; with the low-quality system taking part its share
    // would be smaller.
    EXPECT_EQ(systems[4]->collisionBudget, 8);
}

// The lookup goes from the body id in an event to that component and on to its game object, so
// real components are needed here. Transforms serve as the bodies.
TEST_F(CollisionBudgetTest, EventsOfTwoCollidersOnOneBodyComeBackTogether)
{
    ParticleSystem* system = MakeSystem("system");
    ParticleSystem* bodySystem = MakeSystem("body");
    Transform* body = TransformOf(*bodySystem);
    ParticleSystemParticles& particles = system->GetParticles();
    particles.SetUsesCollisionEvents(true);
    // The other body stands between the two events of the body that is looked up, so they are
    // adjacent only after sorting.
    const int32_t bodyIDs[3] = {body->GetInstanceID(), TransformOf(*system)->GetInstanceID(), body->GetInstanceID()};
    for (int i = 0; i < 3; ++i)
    {
        ParticleCollisionEventRecord record{};
        record.event.colliderInstanceID = 500 + i;
        record.bodyInstanceID = bodyIDs[i];
        particles.collisionEvents.push_back(record);
    }
    // Has to come before the copy, which expects the events of one body side by side.
    SortCollisionEvents(particles);
    ParticleCollisionEvent out[4];
    const int32_t n = CopyCollisionEventsForGameObject(particles, body->GetGameObject().GetInstanceID(), out, 4);
    ASSERT_EQ(n, 2);
    // Either event may come first, so the sum is compared: colliders 500 and 502 belong to the
    // body and 501 to the other one.
    EXPECT_EQ(out[0].colliderInstanceID + out[1].colliderInstanceID, 500 + 502);
    // A capacity below the number of matches cuts the copy short, and the result is the number
    // written, not the number found.
    EXPECT_EQ(CopyCollisionEventsForGameObject(particles, body->GetGameObject().GetInstanceID(), out, 1), 1);
    EXPECT_EQ(CopyCollisionEventsForGameObject(particles, 0, out, 4), 0);
    particles.collisionEvents.clear();
}
} // namespace

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// The 2D path has to supply what 2D physics does not know, the depth, and has to keep collider and
// body apart, since the box here hangs on a rigidbody of its own.
TEST_F(ParticleSystemTest, AParticleFallingOntoA2DBoxHitsItWithTheBoxAndBodyIds)
{
    ASSERT_NE(GetPhysics2DModule(), nullptr);
    // The settings are produced, reset and placed in the manager slot before the body and the
    // collider are created.
    auto* settings = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
    GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", nullptr);
    objects.push_back(ground);
    AddComponentsByName(*ground, "Rigidbody2D", nullptr);
    AddComponentsByName(*ground, "BoxCollider2D", nullptr);
    auto* body = static_cast<Rigidbody2D*>(ground->QueryComponentByType(*TypeOf<Rigidbody2D>()));
    auto* box = static_cast<BoxCollider2D*>(ground->QueryComponentByType(*TypeOf<BoxCollider2D>()));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(box, nullptr);
    // A kinematic body is not moved by gravity or forces, so the box stays at the origin.
    body->SetBodyType(Rigidbody2D::kKinematic);
    // Half the height puts the top face at y = 0.5, and the width covers x from −5 to 5, well
    // around the particle at 0.5.
    box->SetSize(Vector2f(10.0f, 1.0f));

    ParticleModuleBuffer b(1);
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    // The sweep runs from 0.95 + 0.2 = 1.15 down to 0.95. The particle's radius of 0.5 meets the
    // top face when its centre is at y = 1, the height expected below.
    PlaceParticle(b, 0, Vector3f(0.5f, 0.95f, 2.0f), Vector3f(0, -10, 0), 1.0f);
    CollisionModule module;
    module.type = 1;
    // Mode 1 sends the queries to the 2D physics; type 1 alone would mean the 3D world.
    module.collisionMode = 1;
    module.collisionMessages = true;
    WorldStep(module, b, 0.02f);
    ASSERT_EQ(b.particles.collisionEvents.size(), 1u);
    const ParticleCollisionEventRecord& event = b.particles.collisionEvents[0];
    ExpectCollisionNear(event.event.normal, Vector3f(0, 1, 0), 1e-4f, "normal");
    EXPECT_EQ(event.event.intersection.z, 2.0f) << "the origin's z";
    EXPECT_NEAR(event.event.intersection.y, 1.0f, 0.02f);
    EXPECT_EQ(event.event.colliderInstanceID, box->GetInstanceID());
    EXPECT_EQ(event.bodyInstanceID, body->GetInstanceID());
    EXPECT_GT(b.Velocity(0).y, 0.0f);
    b.particles.collisionEvents.clear();
    // The slot is emptied before the settings object is deleted, so it never points at freed
    // memory. The ground leaves the fixture's list as well, because it has already been destroyed
    // here.
    GetManagerContext().SetManager(kManagerPhysics2DSettings, nullptr);
    DestroyObjectChecked(ground, true);
    objects.pop_back();
    DeleteObjectImmediate(settings);
}
} // namespace

#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/RaycastModule.h"

namespace
{
// The same world steps against the physics module's own queries over real colliders: a
// physics manager in its slot, sphere colliders in the kit scene and the module's IRaycast.
class CollisionRealPhysicsTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        ASSERT_NE(GetPhysicsSDK(), nullptr);
        // The manager goes into its slot before it is awakened, and the physics queries take the
        // place of the previous interface after that.
        manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        manager->Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        previous = GetRaycastInterface();
        SetRaycastInterface(&GetPhysicsRaycastObject());
    }
    void TearDown() override
    {
        SetRaycastInterface(previous);
        // The base class cleans up while the physics manager is still in its slot; only afterwards
        // is the slot cleared and the manager deleted.
        ParticleSystemTest::TearDown();
        GetManagerContext().SetManager(kManagerPhysicsManager, nullptr);
        DeleteObjectImmediate(manager);
    }
    // Layer and position are set before the collider is added, so it is created in its final
    // place. The object goes into the fixture's list, and the returned reference is good only as
    // long as that object lives.
    SphereCollider& AddSphere(const char* name, const Vector3f& centre, int layer = 0, bool trigger = false)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        objects.push_back(object);
        object->SetLayer(layer);
        static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(centre);
        auto& sphere = *static_cast<SphereCollider*>(AddComponentByName(*object, "SphereCollider", nullptr));
        sphere.SetRadius(1.0f);
        sphere.SetIsTrigger(trigger);
        return sphere;
    }

    PhysicsManager* manager = nullptr;
    IRaycast* previous = nullptr;
};

TEST_F(CollisionRealPhysicsTest, WorldCollisionThroughThePhysicsModulesQueries)
{
    const SphereCollider& ball = AddSphere("Ball", Vector3f(0, 0, 0));
    AddSphere("Zone", Vector3f(10, 0, 0), 0, true);
    AddSphere("Other", Vector3f(-10, 0, 0), 8);
    struct Case
    {
        // At a speed of 20 the sweep runs from 1.3 + 0.4 = 1.7 to 1.3, so it starts clear of the
        // touching distance of 1.5. That lets the first case hit with interior collisions off.
        Vector3f position, velocity;
        bool interior, local;
        // The sphere at x = −10 is on layer 8. The same fall is tried with that bit cleared and
        // with it set, so the mask is the only difference between the two results.
        uint32_t mask;
        bool hit;
        const char* what;
    } cases[] = {
        {Vector3f(0, 1.3f, 0), Vector3f(0, -20, 0), false, false, ~0u, true, "falling onto the sphere"},
        {Vector3f(0, 0.8f, 0), Vector3f(0, -1, 0), false, false, ~0u, false, "inside with interior collisions off"},
        {Vector3f(0, 0.8f, 0), Vector3f(0, -1, 0), true, false, ~0u, true, "inside with interior collisions on"},
        {Vector3f(10, 1.3f, 0), Vector3f(0, -20, 0), true, false, ~0u, false, "a trigger is skipped"},
        {Vector3f(-10, 1.3f, 0), Vector3f(0, -20, 0), true, false, ~(1u << 8), false, "a layer outside the mask"},
        {Vector3f(-10, 1.3f, 0), Vector3f(0, -20, 0), true, false, ~0u, true, "the same layer inside the mask"},
        {Vector3f(0, 1.3f, 0), Vector3f(0, -20, 0), false, true, ~0u, true, "a turned and scaled local system"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        Vector3f position = c.position, velocity = c.velocity;
        if (c.local)
        {
            // Local +z is world −y at twice the size: the hit comes back through worldToLocal and
            // its normal through the orthonormal basis, so the bounce is the world one.
            b.TurnEmitterAboutY(false);
            b.state.localToWorld.SetIdentity();
            // World y is twice local z, and world z is −2 × local y. World (0, 1.3, 0) becomes
            // local (0, 0, 0.65) and a fall at 20 becomes local (0, 0, −10).
            b.state.localToWorld.Get(0, 0) = 2.0f;
            b.state.localToWorld.Get(1, 1) = 0.0f, b.state.localToWorld.Get(2, 2) = 0.0f;
            b.state.localToWorld.Get(1, 2) = 2.0f, b.state.localToWorld.Get(2, 1) = -2.0f;
            InvertMatrix4x4Affine(b.state.localToWorld, b.state.worldToLocal);
            position = b.state.worldToLocal.MultiplyPoint3(c.position);
            velocity = b.state.worldToLocal.MultiplyVector3(c.velocity);
        }
        // Size 1 is a collision radius of 0.5, swept as it is in the world.
        PlaceParticle(b, 0, position, velocity, 1.0f);
        CollisionModule module;
        module.type = 1;
        module.interiorCollisions = c.interior;
        module.collisionMessages = true;
        module.collidesWith = BitField(c.mask);
        WorldStep(module, b, 0.02f);
        ASSERT_EQ(b.particles.collisionEvents.size(), c.hit ? 1u : 0u) << c.what;
        if (!c.hit)
        {
            ExpectCollisionNear(b.Velocity(0), velocity, 0.0f, c.what);
            continue;
        }
        const ParticleCollisionEventRecord& event = b.particles.collisionEvents[0];
        // Only the ball at x = 0 has its ids checked; the hit on the sphere at −10 is checked
        // through its normal, contact and velocity.
        if (c.position.x == 0.0f)
        {
            EXPECT_EQ(event.event.colliderInstanceID, ball.GetInstanceID()) << c.what;
            EXPECT_EQ(event.bodyInstanceID, ball.GetInstanceID()) << "no rigidbody: the collider is its own body";
        }
        if (c.interior && c.position.y < 1.0f)
            continue;
        // Events are in world space (the normal through the 3 × 3 part, so scaled with it).
        ExpectCollisionNear(Normalize(event.event.normal), Vector3f(0, 1, 0), 1e-3f, c.what);
        // All falls end at y = 1.3, so adding 0.2 gives 1.5, the sphere's radius 1 plus the
        // particle's 0.5. The wider tolerance leaves room for the physics engine's own precision.
        ExpectCollisionNear(event.event.intersection, c.position + Vector3f(0, 0.2f, 0), 0.02f, c.what);
        ExpectCollisionNear(event.event.velocity, c.velocity, 1e-3f, c.what);
        // Taking the local velocity back through the scaled matrix restores the full 20; the
        // bounce must not gain or lose speed through the scale.
        const Vector3f worldVelocity = c.local ? b.state.localToWorld.MultiplyVector3(b.Velocity(0)) : b.Velocity(0);
        ExpectCollisionNear(worldVelocity, Vector3f(0, 20, 0), 1e-2f, c.what);
        b.particles.collisionEvents.clear();
    }
    // At most 0 shapes examined finds nothing.
    ParticleModuleBuffer b(1);
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    PlaceParticle(b, 0, Vector3f(0, 1.3f, 0), Vector3f(0, -20, 0), 1.0f);
    CollisionModule module;
    module.type = 1;
    module.maxCollisionShapes = 0;
    WorldStep(module, b, 0.02f);
    // Exactly the starting speed, although the same fall hits in the first case, so the limit on
    // shapes alone makes the difference.
    EXPECT_EQ(b.Velocity(0).y, -20.0f);
}
} // namespace
