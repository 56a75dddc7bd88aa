// The primitive shapes placed into a real particle buffer (offsets, directions, the alignment and
// rotation-axis outputs), the fast 4-lane math against its stated accuracy, the bounds, and the
// module's stored form through the real transfer classes with the checks after a read.
#include "Runtime/ParticleSystem/ParticleFastMath.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Runs the shape module on a small particle buffer and compares the offsets, directions, rotations
// and bounds it yields with values worked out by hand. Most placement tests follow one path: a
// ShapeModule is set up, PlacedParticles supplies a buffer with known starting values, Place runs
// the module over it, and the loop reads each particle back through Position and Velocity. The
// fast math is checked both against the standard library and against a scalar copy of its
// polynomial. The last tests send the module through a stored form and an id remapper instead of a
// buffer.
constexpr size_t kPlaced = 256;

// A buffer of n particles at the origin moving along +z at speed 2.
struct PlacedParticles
{
    ParticleSystemParticles particles;
    explicit PlacedParticles(size_t n = kPlaced, bool rotation3D = false)
    {
        // The switch is set before the buffer is sized, and the loop below touches the rotation
        // arrays only when it is on.
        if (rotation3D)
            particles.SetUsesRotation3D();
        particles.Reserve(n + 32);
        particles.Resize(n);
        // Fills up to the capacity, not just the n live particles, so that code working in groups
        // of four finds defined values past the count as well.
        for (size_t i = 0; i < particles.array_capacity(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = 0.0f;
                particles.velocity[c][i] = c == 2 ? 2.0f : 0.0f;
            }
            if (rotation3D)
                for (int c = 0; c < 3; ++c)
                    particles.rotation[c][i] = 0.0f;
        }
    }
    Vector3f Position(size_t i) const
    {
        return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
    }
    Vector3f Velocity(size_t i) const
    {
        return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]);
    }
};

// Places with default main settings, a fresh state and an identity matrix, so positions come back
// in the shape's own space and can be compared directly with its radius or box size.
void Place(ShapeModule& shape, PlacedParticles& placed)
{
    ParticleSystemMainSettings main;
    ParticleSystemState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.PlaceParticles(main, state, placed.particles, identity, 0, false);
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST(ShapeModule, DefaultConeSpreadsFromTheUnitDiscUpToItsAngleAtTheRim)
{
    ShapeModule shape;
    shape.ResetSeed(5);
    PlacedParticles placed;
    Place(shape, placed);
    const float sinA = std::sin(25.0f * 3.14159265f / 180.0f);
    for (size_t i = 0; i < kPlaced; ++i)
    {
        const Vector3f p = placed.Position(i);
        const Vector3f v = placed.Velocity(i);
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_LE(r, 1.0f + 1e-5f);
        // The square root of 0.005 is about 0.0707: the fraction behind the radius starts at 0.005
        // instead of 0, which keeps particles off the exact centre.
        EXPECT_GE(r, std::sqrt(0.005f) - 1e-4f);
        EXPECT_NEAR(Length(v), 2.0f, 1e-3f) << "the speed is kept";
        // The sideways part of the unit direction is sin(angle) times the distance from the centre.
        const float sideways = std::sqrt(v.x * v.x + v.y * v.y) / Length(v);
        // The direction before normalising is sinA * r sideways and cosA along z, with cosA
        // squared written as 1 - sinA * sinA. At r = 1 this gives sinA, about 0.423; at r = 0.5 it
        // gives 0.2113 / 0.9306, about 0.227.
        const float expected = sinA * r / std::sqrt(sinA * sinA * r * r + (1.0f - sinA * sinA));
        EXPECT_NEAR(sideways, expected, 2e-3f) << i;
        EXPECT_GE(v.x * p.x + v.y * p.y, -1e-5f) << "tilted outwards";
    }
}

TEST(ShapeModule, SphereVolumeFractionsStartAtTheCubeRootOfTheInnerBound)
{
    ShapeModule shape;
    shape.type = kShapeSphereVolume;
    shape.radius = 2.0f;
    PlacedParticles placed;
    Place(shape, placed);
    float smallest = 10.0f;
    for (size_t i = 0; i < kPlaced; ++i)
    {
        const float fraction = Length(placed.Position(i)) / 2.0f;
        smallest = std::min(smallest, fraction);
        // One percent of slack, because the fast cube root is approximate; its own test below
        // allows a relative error of 0.0055.
        EXPECT_LE(fraction, 1.0f + 0.01f);
        // Radial: the direction is the offset's.
        const Vector3f p = placed.Position(i), v = placed.Velocity(i);
        // The dot product over both lengths is the cosine of the angle between offset and
        // velocity, so 1 means they are parallel whatever the speed.
        EXPECT_NEAR((p.x * v.x + p.y * v.y + p.z * v.z) / (Length(p) * Length(v)), 1.0f, 1e-3f);
    }
    // 0.171 is the cube root of 0.005, the smallest fraction of the radius a particle may sit at.
    EXPECT_GE(smallest, 0.171f * 0.995f);
}

TEST(ShapeModule, PrimitiveShapesPlaceAsTheirTableSays)
{
    // One row of the table. The lambdas convert to plain function pointers, so they can't capture
    // anything: a row has to spell out its numbers again in check, which runs once per particle.
    struct Case
    {
        const char* name;
        int32_t type;
        void (*setUp)(ShapeModule&);
        void (*check)(const PlacedParticles&, size_t);
    };
    const Case cases[] = {
        {"circle rim with arc 0", kShapeCircleRim, [](ShapeModule& s) { s.arc = 0.0f; s.radius = 3.0f; },
         [](const PlacedParticles& placed, size_t i) {
             // An arc of 0 pins every particle to angle 0, so all land on (3, 0) and move outwards
             // along +x at the unchanged speed of 2.
             EXPECT_NEAR(placed.Position(i).x, 3.0f, 1e-5f);
             EXPECT_NEAR(placed.Position(i).y, 0.0f, 1e-5f);
             EXPECT_NEAR(placed.Velocity(i).x, 2.0f, 1e-3f);
         }},
        {"zero box surface", kShapeBoxSurface, [](ShapeModule& s) { s.boxX = s.boxY = s.boxZ = 0.0f; },
         [](const PlacedParticles& placed, size_t i) {
             EXPECT_EQ(Length(placed.Position(i)), 0.0f);
             EXPECT_NEAR(placed.Velocity(i).z, 2.0f, 1e-4f);
         }},
        {"spherical box volume", kShapeBoxVolume, [](ShapeModule& s) { s.sphericalDirectionAmount = 1.0f; },
         [](const PlacedParticles& placed, size_t i) {
             const Vector3f p = placed.Position(i), v = placed.Velocity(i);
             // Close to the centre the offset is too short to give a reliable direction, and at
             // zero length the division would fail.
             if (Length(p) > 0.01f)
             {
                 EXPECT_NEAR((p.x * v.x + p.y * v.y + p.z * v.z) / (Length(p) * Length(v)), 1.0f, 1e-3f);
             }
         }},
        {"unclamped zero radius sphere", kShapeSphereSurface, [](ShapeModule& s) { s.radius = 0.0f; },
         [](const PlacedParticles& placed, size_t i) {
             // CheckConsistency isn't called here, so the radius stays 0 and there is no offset to
             // take a direction from.
             EXPECT_EQ(Length(placed.Position(i)), 0.0f);
             EXPECT_NEAR(placed.Velocity(i).x, 2.0f, 1e-4f) << "the fallback direction is +x";
         }},
        {"box surface on a face", kShapeBoxSurface, [](ShapeModule& s) { s.boxX = 2.0f; s.boxY = 4.0f; s.boxZ = 6.0f; },
         [](const PlacedParticles& placed, size_t i) {
             const Vector3f p = placed.Position(i);
             // The box sizes are full widths, so the faces lie at half of them: 1, 2 and 3 from
             // the centre.
             const bool onFace = std::fabs(std::fabs(p.x) - 1.0f) < 1e-5f || std::fabs(std::fabs(p.y) - 2.0f) < 1e-5f ||
                                 std::fabs(std::fabs(p.z) - 3.0f) < 1e-5f;
             EXPECT_TRUE(onFace);
         }},
        {"box edges", kShapeBoxEdges, [](ShapeModule& s) { s.boxX = 2.0f; s.boxY = 4.0f; s.boxZ = 6.0f; },
         [](const PlacedParticles& placed, size_t i) {
             const Vector3f p = placed.Position(i);
             // Each comparison adds 0 or 1. An edge is where two faces meet, and a corner counts
             // 3, hence at least 2.
             const int onFaces = (std::fabs(std::fabs(p.x) - 1.0f) < 1e-5f) + (std::fabs(std::fabs(p.y) - 2.0f) < 1e-5f) +
                                 (std::fabs(std::fabs(p.z) - 3.0f) < 1e-5f);
             EXPECT_GE(onFaces, 2);
         }},
        {"line segment", kShapeLineSegment, [](ShapeModule& s) { s.radius = 2.0f; },
         [](const PlacedParticles& placed, size_t i) {
             // The radius is half the segment's length: x runs from -2 to 2, and the direction is
             // +y.
             EXPECT_LE(std::fabs(placed.Position(i).x), 2.0f);
             EXPECT_EQ(placed.Position(i).y, 0.0f);
             EXPECT_NEAR(placed.Velocity(i).y, 2.0f, 1e-4f);
         }},
        {"hemisphere", kShapeHemisphereVolume, [](ShapeModule&) {},
         [](const PlacedParticles& placed, size_t i) { EXPECT_GE(placed.Position(i).z, 0.0f); }},
        {"unknown type places nothing", 17, [](ShapeModule&) {},
         [](const PlacedParticles& placed, size_t i) {
             // Exact comparisons, since the buffer must still hold the values PlacedParticles
             // wrote.
             EXPECT_EQ(Length(placed.Position(i)), 0.0f);
             EXPECT_EQ(placed.Velocity(i).z, 2.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape;
        shape.type = c.type;
        c.setUp(shape);
        PlacedParticles placed;
        Place(shape, placed);
        for (size_t i = 0; i < kPlaced; ++i)
            c.check(placed, i);
    }
}

TEST(ShapeModule, CircleAreaIsUniformInTheDistanceNotTheArea)
{
    ShapeModule shape;
    shape.type = kShapeCircleArea;
    shape.radius = 1.0f;
    PlacedParticles placed(4096);
    Place(shape, placed);
    int inner = 0, outer = 0;
    for (size_t i = 0; i < 4096; ++i)
    {
        const float r = Length(placed.Position(i));
        inner += r < 0.25f;
        outer += r > 0.75f;
    }
    // Both bands cover a quarter of the radius, so each should get about 1024 of the 4096
    // particles. A spread uniform in area would give 1/16 against 7/16, a ratio near 0.14.
    EXPECT_NEAR(double(inner) / double(outer), 1.0, 0.15);
}

TEST(ShapeModule, AlignToDirectionAddsTheDirectionsAnglesAndTheSameSeedRepeats)
{
    ShapeModule shape;
    shape.type = kShapeBoxVolume;
    shape.alignToDirection = true;
    PlacedParticles placed(64, true);
    Place(shape, placed);
    for (size_t i = 0; i < 64; ++i)
    {
        // The box sends particles along +z, and the rotations start at 0, so the added angles can
        // be read directly: 0 in the first component and pi in the second.
        EXPECT_NEAR(placed.particles.rotation[0][i], 0.0f, 1e-6f);
        EXPECT_NEAR(placed.particles.rotation[1][i], 3.14159265f, 1e-5f);
    }

    ShapeModule a, b;
    a.type = b.type = kShapeConeVolume;
    // A partly random direction makes the velocities depend on the seed too, so the comparison
    // covers more than the positions.
    a.randomDirectionAmount = b.randomDirectionAmount = 0.5f;
    a.ResetSeed(99);
    b.ResetSeed(99);
    PlacedParticles first, second;
    Place(a, first);
    Place(b, second);
    for (size_t i = 0; i < kPlaced; ++i)
    {
        EXPECT_EQ(first.Position(i).x, second.Position(i).x);
        EXPECT_EQ(first.Velocity(i).z, second.Velocity(i).z);
    }
}

// The sine and cosine formula one lane at a time, in single precision.
float SinCosFormula(float x, float offset)
{
    float t = x / 6.2831855f + offset;
    t = t - std::nearbyint(t);
    const float c = 0.25f - std::fabs(t);
    const float s = c * c;
    return c * (6.283185f + s * (-41.34166f + s * (81.60182f + s * (-76.56862f + s * 39.657032f))));
}

TEST(ParticleFastMath, SineCosineAndCubeRootFollowTheirFormulasAndStayClose)
{
    float worstTrig = 0.0f;
    float worstFormula = 0.0f;
    for (int i = 0; i <= 40000; ++i)
    {
        const float x = -20.0f + 40.0f * float(i) / 40000.0f;
        // _mm_store_ps needs a 16-byte aligned address. All four lanes hold the same input, so
        // lane 0 is enough to check.
        alignas(16) float s[4], c[4];
        _mm_store_ps(s, particle_math::Sin4(_mm_set1_ps(x)));
        _mm_store_ps(c, particle_math::Cos4(_mm_set1_ps(x)));
        worstTrig = std::max({worstTrig, std::fabs(s[0] - float(std::sin(double(x)))),
                              std::fabs(c[0] - float(std::cos(double(x))))});
        // Measured apart from the true error: this one shows whether the 4-lane code still
        // computes the same polynomial, the other how good that polynomial is.
        worstFormula = std::max({worstFormula, std::fabs(s[0] - SinCosFormula(x, -0.25f)),
                                 std::fabs(c[0] - SinCosFormula(x, 0.0f))});
    }
    EXPECT_LT(worstFormula, 1e-7f);
    // The single-precision reduction of x / 2pi dominates away from 0.
    EXPECT_LT(worstTrig, 2e-6f);
    float worstRoot = 0.0f;
    for (int i = 0; i <= 10000; ++i)
    {
        // Covers 0.005 to 1, the range of fractions the sphere volume test expects.
        const float s = 0.005f + 0.995f * float(i) / 10000.0f;
        alignas(16) float r[4];
        _mm_store_ps(r, particle_math::Cbrt4(_mm_set1_ps(s)));
        worstRoot = std::max(worstRoot, std::fabs(r[0] / std::cbrt(s) - 1.0f));
    }
    EXPECT_LT(worstRoot, 0.0055f);
    alignas(16) float angles[4];
    // _mm_setr_ps lists lane 0 first; y comes before x. The lanes cover three quadrants and the
    // negative x axis, where the answer must be +pi.
    _mm_store_ps(angles, particle_math::Atan2_4(_mm_setr_ps(1.0f, 1.0f, -1.0f, 0.0f), _mm_setr_ps(1.0f, -1.0f, -1.0f, -1.0f)));
    EXPECT_NEAR(angles[0], 0.78539816f, 1e-5f);
    EXPECT_NEAR(angles[1], 2.3561945f, 1e-5f);
    EXPECT_NEAR(angles[2], -2.3561945f, 1e-5f);
    EXPECT_NEAR(angles[3], 3.14159265f, 1e-5f);
}

TEST(ShapeModule, BoundsGrowByTheExtentThenTheDirectionRange)
{
    ShapeModule shape;
    shape.type = kShapeBoxVolume;
    shape.boxX = 2.0f;
    shape.boxY = 4.0f;
    shape.boxZ = 6.0f;
    MinMaxAABB box;
    // The vector scales the half extents (1, 2, 3) to (1, 2, 6). The largest distance, 3, then
    // extends only +z, giving 9, while the lower side stays at -6 because the box must still hold
    // the starting points.
    shape.CalculateBounds(box, Vector3f(1.0f, 1.0f, 2.0f), 1.0f, 3.0f);
    EXPECT_EQ(box.m_Min, Vector3f(-1.0f, -2.0f, -6.0f));
    EXPECT_EQ(box.m_Max, Vector3f(1.0f, 2.0f, 9.0f));
    // A random direction makes the range a full cube and the distances absolute.
    shape.randomDirectionAmount = 0.5f;
    MinMaxAABB random;
    // The larger absolute distance is 2, added on every side of the half extents: 1 + 2, 2 + 2 and
    // 3 + 2.
    shape.CalculateBounds(random, Vector3f(1.0f, 1.0f, 1.0f), -1.0f, -2.0f);
    EXPECT_EQ(random.m_Min, Vector3f(-3.0f, -4.0f, -5.0f));
    EXPECT_EQ(random.m_Max, Vector3f(3.0f, 4.0f, 5.0f));
}

// ---- The stored form

TEST(ShapeModule, ReadsClampAndConvertTheOldRandomDirectionSwitch)
{
    // NaN belongs in the list because it fails every ordered comparison: a plain "less than the
    // minimum" test would let it through, yet it must end at 0.01 too.
    for (float radius : {0.0f, 0.01f, std::nanf("")})
    {
        // Only the radius is set, so the other expectations below rest on the default values of
        // OldShapeLayout.
        OldShapeLayout old;
        old.radius = radius;
        StoredForm form;
        MakeStoredForm(old, form);
        ShapeModule read;
        // ASSERT ends the test here, since the fields mean nothing after a failed read.
        ASSERT_TRUE(SafeReadStoredForm(form, read));
        read.CheckConsistency();
        EXPECT_EQ(read.radius, 0.01f);
        EXPECT_EQ(read.angle, 90.0f);
        EXPECT_EQ(read.type, 16);
        EXPECT_EQ(read.placementMode, 0);
        // The old on/off switch turns into the full amount.
        EXPECT_EQ(read.randomDirectionAmount, 1.0f);
    }

    ShapeModule written;
    written.type = kShapeSphereVolume;
    written.arc = 90.0f;
    StoredForm form;
    MakeStoredForm(written, form);
    // Pins the version written to the type tree, so a change to it has to be made here as well.
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 3);
    ShapeModule read;
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.type, kShapeSphereVolume);
    EXPECT_EQ(read.arc, 90.0f);
}

// Counts the references offered to it and returns each id unchanged, so the remap leaves the
// module as it was.
struct CountingShapeRemapper : IdRemapFunctor
{
    int visits = 0;
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
    {
        ++visits;
        return oldID;
    }
};

TEST(ShapeModule, RemapVisitsTheThreeMeshReferencesOnly)
{
    ShapeModule shape;
    CountingShapeRemapper remapper;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&remapper);
    shape.Transfer(remap);
    // The test assigns no mesh, so references are counted whether or not they have been set.
    EXPECT_EQ(remapper.visits, 3);
}
} // namespace
