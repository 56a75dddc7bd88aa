// The geometry job's draw order: keys by sort mode, descending as unsigned words, padded to a
// multiple of 4 with the last pair; and a sorted job's quads following it.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Three particles are too few for the counting passes, so these orders come from the comparison
// sort. The pair list holds four because SortParticles rounds 3 up to a multiple of 4 and writes
// that slot too.
TEST(ParticleSort, ModesOrderByDistanceAndAgeAndThePairsArePaddedWithTheLast)
{
    struct Case
    {
        const char* name;
        int mode;
        float depth[3]; // view z (the camera looks down −z)
        float age[3];   // elapsed life, %
        uint32_t order[3];
    };
    // Keys are floats compared as unsigned words, where a negative float of larger magnitude is
    // the larger word. Depths -2, 3 and -10 become keys -2, about -1.2e-7 (clamped, being behind
    // the camera) and -10, so the order is 2, 0, 1. For oldest in front, ages 10, 90 and 50 give
    // keys 90, 10 and 50: the oldest is drawn last and so ends up on top.
    const Case cases[] = {
        {"by distance, the one behind last", kParticleSortByDistance, {-2.0f, 3.0f, -10.0f}, {0, 0, 0}, {2, 0, 1}},
        {"oldest in front", kParticleSortOldestInFront, {0, 0, 0}, {10.0f, 90.0f, 50.0f}, {0, 2, 1}},
        {"youngest in front", kParticleSortYoungestInFront, {0, 0, 0}, {10.0f, 90.0f, 50.0f}, {1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        QuadFixture f(3);
        for (int i = 0; i < 3; ++i)
        {
            f.particles.position[2][i] = c.depth[i];
            f.particles.lifetime[i] = c.age[i];
        }
        std::vector<ParticleSortPair> pairs(4);
        SortParticles(pairs.data(), f.particles, f.job.systemToCamera, c.mode);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pairs[i].index, c.order[i]) << c.name << " " << i;
        EXPECT_EQ(pairs[3].index, c.order[2]) << c.name << ": padding repeats the last";
    }
    // A moved camera: the distance is measured from it.
    QuadFixture f(5);
    Matrix4x4f cameraToSystem;
    cameraToSystem.SetIdentity();
    // The shift is sideways, so the view axis stays (0, 0, 1) and the camera's offset along it is
    // 0. The keys are then the z values alone, -1 to -5, and particle 4 comes first.
    cameraToSystem.Get(0, 3) = 3.0f;
    InvertMatrix4x4Affine(cameraToSystem, f.job.systemToCamera);
    for (int i = 0; i < 5; ++i)
        f.particles.position[2][i] = -1.0f - float(i);
    // Five particles round up to eight pairs, so the last three slots repeat the pair of particle
    // 0.
    std::vector<ParticleSortPair> pairs(8);
    SortParticles(pairs.data(), f.particles, f.job.systemToCamera, kParticleSortByDistance);
    const uint32_t expected[8] = {4, 3, 2, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pairs[i].index, expected[i]) << i;
}

// Past a few hundred particles the order comes from counting passes: the same keys as the
// comparison sort's, each particle once, for every mode, with ties, one shared digit (all keys of
// one sign and exponent) and a spread over both signs of depth.
TEST(ParticleSort, ManyParticlesGiveTheComparisonSortsOrderOfKeys)
{
    // 255 and 256 sit on either side of the switch from the comparison sort to the counting
    // passes. 1001 needs three padding pairs, while 20000 needs none.
    const size_t counts[] = {255, 256, 1001, 20000};
    for (size_t count : counts)
        for (int mode : {int(kParticleSortByDistance), int(kParticleSortOldestInFront), int(kParticleSortYoungestInFront)})
        {
            ParticleSystemParticles particles;
            particles.Reserve(count);
            particles.Resize(count);
            // The start value depends only on the count, so a failure repeats exactly on the next
            // run.
            uint32_t state = 12345u + uint32_t(count);
            for (size_t i = 0; i < count; ++i)
            {
                state = state * 1664525u + 1013904223u;
                particles.position[0][i] = particles.position[1][i] = 0.0f;
                // A few repeated depths, some in front of the camera and some behind.
                particles.position[2][i] = i % 7 == 0 ? -4.0f : float(int(state >> 8) % 4000) * 0.01f - 30.0f;
                // Lifetimes run from 64 to just under 127, one float exponent, so the
                // youngest-in-front keys share their top bits. For oldest in front, each lifetime
                // above 100 clamps to key 0, which adds many ties.
                particles.lifetime[i] = i % 5 == 0 ? 64.0f : 64.0f + float(state >> 20) / 4096.0f * 63.0f;
            }
            Matrix4x4f systemToCamera;
            systemToCamera.SetIdentity();
            const size_t padded = (count + 3) & ~size_t(3);
            std::vector<ParticleSortPair> pairs(padded);
            SortParticles(pairs.data(), particles, systemToCamera, mode);
            // Only keys are compared with this reference, because neither sort promises an order
            // among equal keys and the indices may differ there.
            std::vector<ParticleSortPair> reference(padded);
            ComputeSortKeys(reference.data(), particles, systemToCamera, mode);
            std::sort(reference.begin(), reference.begin() + count, CompareSortKeysDescending);
            std::vector<bool> seen(count, false);
            for (size_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(pairs[i].key, reference[i].key) << count << " mode " << mode << " at " << i;
                // This has to stop the test on failure, since the index is used to address `seen`
                // next.
                ASSERT_LT(pairs[i].index, count);
                EXPECT_FALSE(seen[pairs[i].index]) << "drawn twice";
                seen[pairs[i].index] = true;
            }
            for (size_t i = count; i < padded; ++i)
                EXPECT_EQ(pairs[i].index, pairs[count - 1].index);
        }
}

TEST(ParticleSort, ASortedGeometryJobWritesItsQuadsFarthestFirst)
{
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(2);
    ParticleGeometryJobData job;
    ParticleSystemParticles* particles = NIMBO_NEW(ParticleSystemParticles, kMemParticles);
    particles->Reserve(32);
    particles->Resize(3);
    const float depths[4] = {-5.0f, -20.0f, -1.0f, -1.0f};
    // Slot 3 lies past the three live particles but within the reserved 32. It is filled as well
    // because the job puts out four quads.
    for (size_t i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            particles->velocity[c][i] = 0.0f;
            particles->animatedVelocity[c][i] = 0.0f;
        }
        particles->position[0][i] = float(i);
        particles->position[1][i] = 0.0f;
        particles->position[2][i] = depths[i];
        particles->size[0][i] = 1.0f;
        particles->rotation[2][i] = 0.0f;
        particles->color[i] = 0xFFFFFFFFu;
        particles->randomSeed[i] = uint32_t(i);
        particles->lifetime[i] = 0.0f;
        particles->inverseStartLifetime[i] = 1.0f;
    }
    // The job gives up one of these two references when it ends, which the check for 1 after the
    // call relies on.
    particles->referenceCount = 2; // the system's and the job's
    job.buffer.particles = particles;
    job.rendererData.sortMode = kParticleSortByDistance;
    job.rendererData.effectiveStreamMask = kParticleStreamsBillboardDefault | kParticleStreamCenterAndVertexID;
    const uint32_t stride = ParticleVertexStride(job.rendererData.effectiveStreamMask);
    // Four quads of four vertices: three particles rounded up to a multiple of 4.
    std::vector<uint8_t> vertices(16 * stride, 0xCD);
    job.vertices = vertices.data();
    ExecuteParticleGeometryJob(job);
    EXPECT_EQ(particles->referenceCount.load(), 1);
    // Depths -5, -20 and -1 put particle 1 first, then 0, then 2, and the padding quad repeats 2.
    const float order[4] = {1.0f, 0.0f, 2.0f, 2.0f};
    for (int q = 0; q < 4; ++q)
    {
        float centre;
        // Stream 6 starts with the centre's x, which was set to the particle's index and so tells
        // whose quad this is.
        std::memcpy(&centre, vertices.data() + q * 4 * stride + ParticleStreamOffset(job.rendererData.effectiveStreamMask, 6), 4);
        EXPECT_EQ(centre, order[q]) << q;
    }
    // Gives back the remaining reference, the one counted for the system.
    ParticleRenderReference own;
    own.particles = particles;
    ParticleSystem::ReleaseRenderReference(own);
}
} // namespace
