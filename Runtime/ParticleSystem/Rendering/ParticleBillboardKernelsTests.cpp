// The billboard kernels through the renderer's selection, on job records filled by hand: the
// vertex layout and the quad count, the texture sheet and flips, the size limits, alignments and
// streams, normals and the per-mode geometry, sorted order, and the job-side operations (scratch
// layout, quad indices, the last holder's release on a worker, trail point vertices).
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr int32_t kAllStreams = (1 << kParticleStreamCount) - 1;

// Five particles round up to eight quads because quads are written in groups of four, so the
// buffer must hold 8 × 4 vertices, not 5 × 4.
TEST(ParticleQuads, FiveParticlesWriteEightQuadsInTheStreamLayoutOfTheMask)
{
    EXPECT_EQ(ParticleVertexStride(kParticleStreamsBillboardDefault), 36u);
    EXPECT_EQ(ParticleVertexStride(kAllStreams), 176u);
    // Position is part of the layout whatever bit 0 says.
    EXPECT_EQ(ParticleVertexStride(kParticleStreamsBillboardDefault & ~1), 36u);

    QuadFixture f(5);
    f.Fill(kAllStreams);
    ASSERT_EQ(f.stride, 176u);
    // 32 vertices written, the spare one after them untouched.
    EXPECT_NE(f.bytes[32 * 176 - 1], 0xCD);
    for (size_t b = 32 * 176; b < f.bytes.size(); ++b)
        ASSERT_EQ(f.bytes[b], 0xCD);
    // Only the 20 vertices of real particles are checked here. Stream 6 holds the particle's
    // centre with the corner number in w: vertex 6 is corner 2 of particle 1, so it reads (1, 0,
    // 10) and 2.
    for (size_t v = 0; v < 20; ++v)
    {
        ExpectNear3(f.Vector(v, 6), Vector3f(float(v / 4), 0.0f, 10.0f));
        EXPECT_EQ(f.Stream(v, 6)[3], float(v % 4));
    }
    // The tangent comes last: unit corner 0 → corner 1, then −1.
    const float* tangent = reinterpret_cast<const float*>(f.bytes.data() + 160);
    // Byte 160 is the 176-byte stride less four floats, so this is the end of vertex 0.
    EXPECT_NEAR(tangent[0], 1.0f, 1e-5f);
    EXPECT_EQ(tangent[3], -1.0f);

    // Mask 27: position, normal, colour, UV in 36 bytes.
    f.Fill(kParticleStreamsBillboardDefault);
    // Vertex 1 starts one stride in. Its offsets follow from the sizes before them: 12 bytes of
    // position, 12 of normal and 4 of colour put the UV at 28, and its 8 bytes end at 36.
    const uint8_t* vertex1 = f.bytes.data() + 36;
    float position[3], normal[3], uv[2];
    uint32_t color;
    std::memcpy(position, vertex1, 12);
    std::memcpy(normal, vertex1 + 12, 12);
    std::memcpy(&color, vertex1 + 24, 4);
    std::memcpy(uv, vertex1 + 28, 8);
    EXPECT_NEAR(position[0], 0.5f, 1e-5f);
    EXPECT_NEAR(position[1], 0.5f, 1e-5f);
    EXPECT_EQ(normal[2], 1.0f); // the default record's normal base
    EXPECT_EQ(color, 0x11223300u);
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);
}

// Runs each case twice on the same records, once per mask, and compares the whole buffers. A
// change to one loop's arithmetic that isn't made in the other shows up here, even if it only
// moves the last bit of a float.
TEST(ParticleQuads, TheDefaultMaskLoopWritesTheSameBytesAsTheGeneralLoop)
{
    // Mask 26 lacks bit 0 only, so it has the same layout and takes the general loop.
    struct Case
    {
        uint16_t mode;
        int32_t alignment;
        Vector3f pivot;
        bool uniform;
    };
    const Case cases[] = {
        {kParticleRenderBillboard, kParticleAlignView, {0, 0, 0}, false},
        {kParticleRenderBillboard, kParticleAlignView, {0, 0, 0}, true},
        {kParticleRenderBillboard, kParticleAlignWorld, {0.3f, -0.2f, 0.1f}, false},
        {kParticleRenderBillboard, kParticleAlignFacing, {0, 0, 0}, false},
        {kParticleRenderStretch, kParticleAlignView, {0, 0, 0}, false},
        {kParticleRenderStretch, kParticleAlignView, {0.2f, 0.4f, 0}, false},
        {kParticleRenderHorizontalBillboard, kParticleAlignView, {0.1f, 0.2f, 0.3f}, false},
        {kParticleRenderVerticalBillboard, kParticleAlignView, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        QuadFixture f(7);
        // Eight entries are filled for seven particles, because the last group of four also reads
        // entry 7 and its quad is part of the byte comparison.
        for (size_t i = 0; i < 8; ++i)
        {
            f.particles.rotation[2][i] = 0.3f * float(i);
            f.particles.velocity[1][i] = 1.0f + float(i);
        }
        f.settings.renderMode = c.mode;
        f.settings.renderAlignment = c.alignment;
        f.settings.pivot = c.pivot;
        f.job.flags = c.uniform ? kParticleJobUniformRotation : 0u;
        // Must follow the choice of mode, which decides the quad axes and the normal spread. A
        // direction of 0.5 makes both the sine and the cosine about 0.707, so the base and the
        // spread of the normal both take part in the comparison.
        SetParticleJobQuadConstants(f.job, c.mode, 0.5f);
        f.Fill(kParticleStreamsBillboardDefault);
        // A copy, since the next Fill writes into the same buffer.
        const std::vector<uint8_t> fast = f.bytes;
        f.Fill(kParticleStreamsBillboardDefault & ~1);
        EXPECT_EQ(fast, f.bytes) << "mode " << c.mode << " alignment " << c.alignment;
    }
}

TEST(ParticleQuads, TheSheetFrameGivesItsRectangleAndBlendingTheNextFrameWithoutWrapping)
{
    QuadFixture f(2);
    // Four tiles across and two down, UV channels 0 and 1, with sheet values and without flipping.
    SetParticleJobSheet(f.job, 4, 2, 3, true, false);
    EXPECT_EQ(f.job.sheetFrameCount, 8.0f);
    // Sheet values are fractions of the whole sheet: 0.5 × 8 frames is frame 4.0, and 0.9375 × 8
    // is 7.5. The two zeros fill up the group of four.
    const float sheet[4] = {0.5f, 0.9375f, 0.0f, 0.0f};
    f.Evaluate(false, sheet);
    f.Fill(kParticleStreamsBillboardDefault | kParticleStreamUV2BlendAndFrame, false);
    // Frame 4: row 1, column 0; corners (uMin, vMax), (uMax, vMax), (uMax, vMin), (uMin, vMin).
    const float uv[4][2] = {{0.0f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.0f}, {0.0f, 0.0f}};
    // Frame 5 is the next tile in the same row, so only u moves, by one tile width of 0.25.
    const float next[4][2] = {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.25f, 0.0f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(f.Stream(k, 4)[0], uv[k][0], 1e-6f);
        EXPECT_NEAR(f.Stream(k, 4)[1], uv[k][1], 1e-6f);
        const float* uv2 = f.Stream(k, 5);
        EXPECT_NEAR(uv2[0], next[k][0], 1e-6f);
        EXPECT_NEAR(uv2[1], next[k][1], 1e-6f);
        // The third component is the blend towards the next frame, the fraction of the frame
        // number: 0 for 4.0 and 0.5 for 7.5. The fourth keeps the frame number with its fraction.
        EXPECT_EQ(uv2[2], 0.0f);
        EXPECT_EQ(uv2[3], 4.0f);
    }
    // The last frame (7.5): its next frame lies one row below the sheet.
    EXPECT_NEAR(f.Stream(4, 4)[0], 0.75f, 1e-6f);
    // Frame 7 is column 3 of row 1, so u starts at 3 × 0.25 and v at 1 − 1 × 0.5. Frame 8 would be
    // column 0 of row 2, whose v runs from 0 down to −0.5; it isn't wrapped back to frame 0.
    EXPECT_NEAR(f.Stream(4, 4)[1], 0.5f, 1e-6f);
    EXPECT_NEAR(f.Stream(4, 5)[1], 0.0f, 1e-6f);  // vMax of row 2
    EXPECT_NEAR(f.Stream(6, 5)[1], -0.5f, 1e-6f); // vMin
    EXPECT_NEAR(f.Stream(4, 5)[2], 0.5f, 1e-6f);
    EXPECT_EQ(f.Stream(4, 5)[3], 7.5f);
}

TEST(ParticleQuads, ASheetOfNoTilesLeavesTheRecordWithoutSheetSoItsReciprocalsAreNeverRead)
{
    // One case for each way to be refused: zero across, zero down, a negative count, and a count
    // above 4095, the largest that fits its 12 bits.
    const int cases[][2] = {{0, 2}, {4, 0}, {-1, 3}, {5000, 1}};
    for (const auto& c : cases)
    {
        QuadFixture f(1);
        SetParticleJobSheet(f.job, c[0], c[1], 3, true, true);
        // The flags must stay clear even though the call asked for both sheet values and flipping
        // on two channels.
        EXPECT_EQ(f.job.flags & (kParticleJobHasSheetValues | kParticleJobSheetFlipping | (0xFu << 24)), 0u);
        EXPECT_TRUE(std::isfinite(f.job.sheetInvTilesX));
        const float sheet[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        f.Evaluate(false, sheet);
        // Planted after the setup, so that a kernel which still multiplied by the reciprocal would
        // write NaN, and NaN fails the equality checks below.
        f.job.sheetInvTilesX = std::nanf("");
        f.Fill(kParticleStreamsBillboardDefault | kParticleStreamUV2BlendAndFrame, false);
        // Corner 0 of the whole texture is (0, 1), whatever the sheet values say. The second UV
        // set shows the whole texture as well, so its corner 1 has u 1.
        EXPECT_EQ(f.Stream(0, 4)[0], 0.0f);
        EXPECT_EQ(f.Stream(0, 4)[1], 1.0f);
        EXPECT_EQ(f.Stream(1, 5)[0], 1.0f);
    }
}

// A seed whose U flip draw is exactly 1.0 (all 23 fraction bits set).
uint32_t SeedDrawingOne()
{
    // The loop has no end test and relies on some seed reaching 1.0. The added constant must stay
    // the one the kernel uses for its U flip draw, or the seed found here no longer gives that
    // draw.
    for (uint32_t s = 0;; ++s)
        if (RandomFloatFromSeed(s + 0x294FB5C7u) == 1.0f)
            return s;
}

// A flip fraction of 1 has to flip every particle. A plain "draw < fraction" test would leave out
// a draw of exactly 1.0, which is why one particle gets a seed found for that value.
TEST(ParticleQuads, FlipsOfOneSwapTheCornersOfEveryParticleEvenForADrawOfOne)
{
    struct Case
    {
        float flipU, flipV;
        int entry[4]; // the default corner each corner takes
    };
    // Flipping U swaps corners 0 and 1 and corners 2 and 3; flipping V swaps 0 with 3 and 1 with
    // 2. With both, corner 0 takes the UV of corner 2, which is (1, 0).
    const Case cases[] = {
        {0.0f, 0.0f, {0, 1, 2, 3}},
        {1.0f, 0.0f, {1, 0, 3, 2}},
        {0.0f, 1.0f, {3, 2, 1, 0}},
        {1.0f, 1.0f, {2, 3, 0, 1}},
    };
    const float corners[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    const uint32_t one = SeedDrawingOne();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flips " << c.flipU << " " << c.flipV);
        QuadFixture f(8);
        // The last of the eight particles carries the edge-case seed; the others keep the
        // fixture's.
        f.particles.randomSeed[7] = one;
        f.uv.flipU = c.flipU;
        f.uv.flipV = c.flipV;
        // Flipping needs a valid sheet and at least one UV channel, or its flag is never set. A
        // single tile meets that and leaves the UVs at the full texture.
        SetParticleJobSheet(f.job, 1, 1, 1, false, true);
        f.Fill(kParticleStreamsBillboardDefault);
        for (size_t p = 0; p < 8; ++p)
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(f.Stream(p * 4 + k, 4)[0], corners[c.entry[k]][0]) << p << " " << k;
                EXPECT_EQ(f.Stream(p * 4 + k, 4)[1], corners[c.entry[k]][1]) << p << " " << k;
            }
    }
    // A fraction of 0.5 flips some particles and not others.
    QuadFixture f(32);
    f.uv.flipU = 0.5f;
    SetParticleJobSheet(f.job, 1, 1, 1, false, true);
    f.Fill(kParticleStreamsBillboardDefault);
    int flipped = 0;
    // Corner 0 has u 0 unflipped and u 1 flipped, so this counts the particles flipped in U.
    for (size_t p = 0; p < 32; ++p)
        flipped += f.Stream(p * 4, 4)[0] == 1.0f;
    // The bounds are wide because the draws depend on the seeds; they only rule out a fraction
    // that acts as none or as all.
    EXPECT_GT(flipped, 4);
    EXPECT_LT(flipped, 28);
}

TEST(ParticleQuads, SizesFollowTheLimitsAtTheirDepthAndDeadOrEmptyParticlesCollapse)
{
    struct Case
    {
        const char* name;
        float sizeX, sizeY, z;
        float slopeMin, offsetMin, slopeMax, offsetMax;
        float lifetime;
        float halfX, halfY; // expected
    };
    // A limit is slope × depth + offset, compared with the larger side, and both sides scale
    // together. At depth 10 a maximum slope of 0.1 gives 1, so a 4 × 2 particle becomes 1 × 0.5
    // with halves 0.5 and 0.25. A minimum of 3 turns 1 × 0.5 into 3 × 1.5. A maximum of −1 sets no
    // limit, and a lifetime of 100 counts as dead.
    const Case cases[] = {
        {"full size", 2.0f, 1.0f, 10.0f, 0, 0, 0, -1, 99.9f, 1.0f, 0.5f},
        {"dead", 2.0f, 1.0f, 10.0f, 0, 0, 0, -1, 100.0f, 0.0f, 0.0f},
        {"shrunk to the maximum", 4.0f, 2.0f, 10.0f, 0, 0, 0, 1.0f, 50.0f, 0.5f, 0.25f},
        {"perspective maximum", 4.0f, 2.0f, 10.0f, 0, 0, 0.1f, 0, 50.0f, 0.5f, 0.25f},
        {"grown to the minimum", 1.0f, 0.5f, 10.0f, 0, 3.0f, 0, -1, 50.0f, 1.5f, 0.75f},
        {"behind a perspective camera", 1.0f, 0.5f, -5.0f, 0.1f, 0, 0, -1, 50.0f, 0.0f, 0.0f},
        {"size zero", 0.0f, 0.0f, 10.0f, 0, 0, 0, -1, 50.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        QuadFixture f(1);
        // The cases have a y size that differs from x, which needs the 3D size mode.
        f.particles.SetUsesSize3D();
        f.particles.size[0][0] = c.sizeX;
        f.particles.size[1][0] = c.sizeY;
        f.particles.position[2][0] = c.z;
        f.particles.lifetime[0] = c.lifetime;
        f.job.sizeLimitSlope[0] = c.slopeMin;
        f.job.sizeLimitOffset[0] = c.offsetMin;
        f.job.sizeLimitSlope[1] = c.slopeMax;
        f.job.sizeLimitOffset[1] = c.offsetMax;
        f.settings.pivot = Vector3f(0.5f, 0.0f, 0.0f);
        f.Fill(kAllStreams);
        SCOPED_TRACE(c.name);
        // Stream 7 carries the full size after the limits, twice the expected half extents.
        EXPECT_NEAR(f.Stream(0, 7)[0], 2.0f * c.halfX, 1e-5f);
        EXPECT_NEAR(f.Stream(0, 7)[1], 2.0f * c.halfY, 1e-5f);
        // Corner 1 is (+hx, +hy) from the centre plus the pivot offset of the unclamped size.
        const Vector3f centre(0.0f, 0.0f, c.z);
        // The pivot moves the quad by the particle's own size, so limits don't shift it. In the
        // shrunk case x is 0.5 + 0.5 × 4 = 2.5, and a dead particle of width 2 collapses to a
        // point at x 1.
        ExpectNear3(f.Position(1), centre + Vector3f(c.halfX + 0.5f * c.sizeX, c.halfY, 0.0f));
        // Collapsed quads have edges of length zero, and a normalisation without a guard would put
        // NaN in the streams made from them.
        for (int k = 0; k < 4; ++k)
            for (int bit : {0, 1, 2})
                for (int i = 0; i < 3; ++i)
                    EXPECT_TRUE(std::isfinite(f.Stream(k, bit)[i])) << k << " " << bit;
    }
}

TEST(ParticleQuads, EmitterScaleStretchesWorldYByItsZAndWorldZByItsY)
{
    // Camera 1 looks along +z; camera 2 is turned 90° about x, so its up is world z.
    Matrix4x4f turned;
    // Get takes row, then column. Column 1, the camera's up, becomes (0, 0, 1), and column 2, its
    // forward, becomes (0, −1, 0).
    turned.SetIdentity();
    turned.Get(1, 1) = 0.0f;
    turned.Get(2, 1) = 1.0f;
    turned.Get(1, 2) = -1.0f;
    turned.Get(2, 2) = 0.0f;
    for (int camera = 0; camera < 2; ++camera)
    {
        QuadFixture f(1);
        // A size of 2 gives half extents of 1, so the offsets below are the scale factors
        // themselves.
        f.particles.size[0][0] = 2.0f;
        f.job.emitterScale = Vector3f(1.0f, 2.0f, 3.0f);
        if (camera == 1)
            f.job.cameraToWorld = turned;
        f.Fill(kParticleStreamsBillboardDefault);
        // Corner 0 at (−1, +1) in the quad's axes.
        const Vector3f offset = f.Position(0) - Vector3f(0.0f, 0.0f, 10.0f);
        // The scale is (1, 2, 3). The first camera's up is world y and takes the 3; the second's
        // is world z and takes the 2. World x keeps its own factor of 1.
        ExpectNear3(offset, camera == 0 ? Vector3f(-1.0f, 3.0f, 0.0f) : Vector3f(-1.0f, 0.0f, 2.0f));
    }
}

TEST(ParticleQuads, RotationCustomDataAndRandomStreams)
{
    QuadFixture f(2);
    f.particles.rotation[2][0] = 0.5f;
    f.Fill(kAllStreams);
    for (int k = 0; k < 4; ++k)
    {
        // Without 3D rotation, the one angle is repeated in all three components, bit for bit.
        ExpectNear3(f.Vector(k, 8), Vector3f(0.5f, 0.5f, 0.5f), 0.0f);
        for (int i = 0; i < 4; ++i)
        {
            // Custom data streams read as zero while the particle buffer has none.
            EXPECT_EQ(f.Stream(k, 11)[i], 0.0f);
            EXPECT_EQ(f.Stream(k, 12)[i], 0.0f);
        }
    }
    // Lifetime (age × 0.01, inverse start lifetime).
    EXPECT_NEAR(f.Stream(0, 10)[0], 0.5f, 1e-6f);
    EXPECT_EQ(f.Stream(0, 10)[1], 0.25f);
    // Custom data once the buffer has it.
    f.particles.EnsureCustomData(0);
    f.particles.customData[0][1] = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    f.Fill(kAllStreams);
    EXPECT_EQ(f.Stream(5, 11)[3], 4.0f);
    EXPECT_EQ(f.Stream(5, 12)[3], 0.0f);

    // Copied out before the next Fill overwrites the buffer they come from.
    std::vector<float> before(f.Stream(0, 13), f.Stream(0, 13) + 4);
    // About three float steps above 50. The first three random values depend on the seed alone and
    // must not move, while the fourth changes with the age, even by so little.
    f.particles.lifetime[0] = 50.00001f;
    f.Fill(kAllStreams);
    const float* after = f.Stream(0, 13);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_NE(after[3], before[3]);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(after[i], 0.0f);
        EXPECT_LE(after[i], 1.0f);
    }
}

TEST(ParticleQuads, ALocalSystemsQuadsCentreOnItsTransformedPositionsAndTurnItsVelocities)
{
    // The system turned 90° about z and moved by (1, 2, 3): local x is world y.
    QuadFixture f(1);
    f.particles.velocity[0][0] = 2.0f;
    // Column 0 becomes (0, 1, 0) and column 1 (−1, 0, 0), with the translation in column 3.
    // Positions take both, so (0, 0, 10) lands on (1, 2, 13); velocities take only the rotation,
    // so (2, 0, 0) becomes (0, 2, 0).
    Matrix4x4f& m = f.job.systemToWorld;
    m.Get(0, 0) = 0.0f;
    m.Get(1, 0) = 1.0f;
    m.Get(0, 1) = -1.0f;
    m.Get(1, 1) = 0.0f;
    m.Get(0, 3) = 1.0f;
    m.Get(1, 3) = 2.0f;
    m.Get(2, 3) = 3.0f;
    f.Fill(kAllStreams);
    const Vector3f centre(1.0f, 2.0f, 13.0f);
    ExpectNear3(f.Vector(0, 6), centre, 1e-6f);
    ExpectNear3(f.Vector(0, 9), Vector3f(0.0f, 2.0f, 0.0f), 1e-6f);
    // The corner offset isn't turned with the system: a view-aligned quad takes its axes from the
    // camera.
    ExpectNear3(f.Position(1), centre + Vector3f(0.5f, 0.5f, 0.0f));
}

TEST(ParticleQuads, ThreeDRotationWritesItsAnglesAndTurnsTheQuad)
{
    QuadFixture f(1);
    // Gives the x and y angles a meaning. Without it, stream 8 would repeat the z angle three
    // times.
    f.particles.SetUsesRotation3D();
    f.particles.rotation[0][0] = 0.1f;
    f.particles.rotation[1][0] = 0.2f;
    f.particles.rotation[2][0] = 0.3f;
    f.Fill(kAllStreams);
    ExpectNear3(f.Vector(0, 8), Vector3f(0.1f, 0.2f, 0.3f), 0.0f);
    // The uniform kernel's exact matrix and the per-particle polynomial agree closely.
    const Vector3f general = f.Position(1);
    // Selects the kernel that uses one matrix for all particles. The angles are the same, so the
    // quad has to land in the same place within the polynomial's error.
    f.job.flags = kParticleJobUniformRotation;
    f.Fill(kAllStreams);
    ExpectNear3(f.Position(1), general, 1e-5f);
    Matrix3x3f r;
    // The quad turns by the negated angles, while stream 8 above writes them with their own sign.
    EulerToMatrix(Vector3f(-0.1f, -0.2f, -0.3f), r);
    ExpectNear3(f.Position(1) - Vector3f(0.0f, 0.0f, 10.0f), r.MultiplyVector3(Vector3f(0.5f, 0.5f, 0.0f)), 1e-6f);
}

TEST(ParticleQuads, NormalsBendFromTheCameraAxisToTheCornerDirections)
{
    Matrix4x4f turned;
    turned.SetIdentity();
    // Column 2, the camera's forward, becomes (1, 0, 0), the normal expected of all four corners
    // when the direction is 1.
    turned.Get(0, 0) = 0.0f;
    turned.Get(2, 0) = -1.0f;
    turned.Get(0, 2) = 1.0f;
    turned.Get(2, 2) = 0.0f;
    QuadFixture f(1);
    f.job.cameraToWorld = turned;
    // Both matrices have to describe the same camera, so the inverse is renewed with it.
    InvertMatrix4x4Affine(turned, f.job.worldToCamera);
    SetParticleJobQuadConstants(f.job, kParticleRenderBillboard, 1.0f);
    f.Fill(kParticleStreamsBillboardDefault);
    for (int k = 0; k < 4; ++k)
        ExpectNear3(f.Vector(k, 1), Vector3f(1.0f, 0.0f, 0.0f), 1e-6f);

    // Direction 0 makes the sine 0, so the normal base vanishes and only the spread towards the
    // corners is left.
    SetParticleJobQuadConstants(f.job, kParticleRenderBillboard, 0.0f);
    f.Fill(kParticleStreamsBillboardDefault);
    const Vector3f centre(0.0f, 0.0f, 10.0f);
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f n = f.Vector(k, 1);
        // The normals aren't of unit length here: a billboard's spread at angle 0 is 1 ×
        // 0.70710677. The direction is compared separately, after dividing the length out.
        EXPECT_NEAR(Magnitude(n), 0.70710677f, 1e-5f);
        ExpectNear3(n / Magnitude(n), Normalize(f.Position(k) - centre), 1e-5f);
    }
}

TEST(ParticleQuads, HorizontalStretchedAndFacingQuadsTakeTheirOwnCorners)
{
    {
        // A horizontal billboard at zero rotation: corners along ±(a + b)/√2 and ±(b − a)/√2.
        QuadFixture f(1);
        f.particles.SetUsesSize3D();
        f.particles.size[0][0] = 2.0f;
        f.particles.size[1][0] = 1.0f;
        f.settings.renderMode = kParticleRenderHorizontalBillboard;
        // Computes the axes this mode lies along; they are not taken from the camera as a plain
        // billboard's are.
        SetParticleJobQuadConstants(f.job, kParticleRenderHorizontalBillboard, 1.0f);
        f.Fill(kParticleStreamsBillboardDefault);
        const Vector3f centre(0.0f, 0.0f, 10.0f);
        // The world axes −x and +z scaled by the half sizes 1 and 0.5. Corner 0 is then (−1, 0,
        // 0.5) × 0.7071, about (−0.707, 0, 0.354).
        const Vector3f a(-1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.5f);
        const float root = std::sqrt(0.5f);
        ExpectNear3(f.Position(0) - centre, (a + b) * root);
        ExpectNear3(f.Position(1) - centre, (b - a) * root);
        ExpectNear3(f.Position(2) - centre, -(a + b) * root);
        EXPECT_NEAR(Magnitude(f.Position(0) - centre), std::sqrt(1.0f + 0.25f) * root, 1e-5f);
    }
    {
        // Stretched along +x: the head at the particle (u 0), the tail behind it (u 1).
        QuadFixture f(1);
        f.particles.velocity[0][0] = 3.0f;
        f.settings.renderMode = kParticleRenderStretch;
        f.Fill(kParticleStreamsBillboardDefault);
        const Vector3f centre(0.0f, 0.0f, 10.0f);
        // Corners 0 and 3 are the head's edge, corners 1 and 2 the tail's. Midpoints are compared
        // so that the check doesn't depend on which way the width points.
        ExpectNear3((f.Position(0) + f.Position(3)) * 0.5f, centre);
        ExpectNear3((f.Position(1) + f.Position(2)) * 0.5f, centre - Vector3f(2.0f, 0.0f, 0.0f), 2e-3f);
        // Stretching leaves the width at the particle's size of 1.
        EXPECT_NEAR(Magnitude(f.Position(0) - f.Position(3)), 1.0f, 1e-5f);
        EXPECT_EQ(f.Stream(0, 4)[0], 0.0f);
        EXPECT_EQ(f.Stream(1, 4)[0], 1.0f);
        // No motion: no length.
        f.particles.velocity[0][0] = 0.0f;
        f.Fill(kParticleStreamsBillboardDefault);
        // Head and tail coincide, so the quad has no area and nothing is drawn for it.
        ExpectNear3(f.Position(0), f.Position(1));
    }
    {
        // Facing: a particle at the camera takes the forward (0, 0, 1); one straight above it has
        // no side from the camera's up and takes (1, 0, 0).
        QuadFixture f(2);
        // Both particles are placed where the facing axes can't be worked out the normal way, and
        // where dividing by a zero length would give NaN.
        f.particles.position[0][0] = 0.0f;
        f.particles.position[2][0] = 0.0f;
        f.particles.position[0][1] = 0.0f;
        f.particles.position[1][1] = 5.0f;
        f.particles.position[2][1] = 0.0f;
        f.settings.renderAlignment = kParticleAlignFacing;
        f.Fill(kParticleStreamsBillboardDefault);
        ExpectNear3(f.Position(1), Vector3f(0.5f, 0.5f, 0.0f));
        // Right (1, 0, 0), up = forward × right = (0, 0, −1).
        ExpectNear3(f.Position(5), Vector3f(0.5f, 5.0f, -0.5f));
    }
}

TEST(ParticleQuads, ASortedSystemWritesInPairOrderAndItsPaddingRepeatsTheLast)
{
    QuadFixture f(5);
    // Evaluates first, so that the sort pairs exist and can be overwritten. Fill is then called
    // with false and works from the scratch as it stands.
    f.Evaluate(true);
    // Five real entries, then the last one, 2, repeated to fill the second group of four. The
    // padding quads therefore lie exactly on a real one.
    const uint32_t order[8] = {3, 1, 4, 0, 2, 2, 2, 2};
    for (int i = 0; i < 8; ++i)
    {
        f.scratch.sortPairs[i * 2] = order[i];
        // The second word of a pair is the sort key. Garbage here shows that writing the vertices
        // reads only the index.
        f.scratch.sortPairs[i * 2 + 1] = 0xDEAD;
    }
    f.Fill(kAllStreams, false);
    for (int q = 0; q < 8; ++q)
    {
        ExpectNear3(f.Vector(q * 4, 6), Vector3f(float(order[q]), 0.0f, 10.0f));
        uint32_t color;
        // The colour comes from the scratch, not from the particles, and has to follow the same
        // order as the centre. Its low byte is the particle's index.
        std::memcpy(&color, f.Stream(q * 4 + 2, 3), 4);
        EXPECT_EQ(color, 0x11223300u + order[q]);
    }
}

// Collects memory events for the tests below. The lock is needed because the observer is also
// called on job workers.
struct QuadAllocationLog
{
    std::mutex lock;
    std::vector<MemoryTestEvent> events;
    static void Observe(void* self, const MemoryTestEvent& event)
    {
        auto* log = static_cast<QuadAllocationLog*>(self);
        std::lock_guard<std::mutex> hold(log->lock);
        log->events.push_back(event);
    }
};

TEST(ParticleQuads, TheScratchBlockIsOneAlignedTempJobAllocLaidOutInOrder)
{
    struct Case
    {
        bool sheet, size3D, sorted;
        size_t bytes;
    };
    // Five particles round up to 8 entries, so a column of four-byte values takes 32 bytes.
    // Colours and one size make 64; 3D sizes add 64, sheet values 32 and sort pairs 64. All
    // together: 128 + 32 + 64 = 224.
    const Case cases[] = {{false, false, false, 64}, {true, false, true, 160}, {false, true, false, 128},
                          {true, true, true, 224}};
    for (const Case& c : cases)
    {
        QuadAllocationLog log;
        SetMemoryTestObserver(&QuadAllocationLog::Observe, &log);
        ParticleRenderScratch scratch;
        scratch.Allocate(5, c.sheet, c.size3D, c.sorted);
        // Removed before the log is read and before it goes out of scope, as the observer holds
        // its address.
        SetMemoryTestObserver(nullptr, nullptr);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].size, c.bytes);
        EXPECT_EQ(log.events[0].label, kMemTempJobAlloc);
        EXPECT_EQ(log.events[0].alignment, 16);
        auto* block = reinterpret_cast<uint8_t*>(scratch.colors);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(scratch.sizeX), block + 32);
        // Without 3D sizes all three pointers share one column, so a reader can use y and z
        // without asking which case it is.
        EXPECT_EQ(scratch.sizeY, c.size3D ? scratch.sizeX + 8 : scratch.sizeX);
        EXPECT_EQ(scratch.sizeZ, c.size3D ? scratch.sizeX + 16 : scratch.sizeX);
        uint8_t* next = block + (c.size3D ? 128 : 64);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(scratch.sheetValue), c.sheet ? next : nullptr);
        next += c.sheet ? 32 : 0;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(scratch.sortPairs), c.sorted ? next : nullptr);
        scratch.Free();
    }
    ParticleRenderScratch empty;
    // A count of zero allocates nothing, whatever columns are asked for, and leaves the pointers
    // null.
    empty.Allocate(0, true, true, true);
    EXPECT_EQ(empty.colors, nullptr);
    EXPECT_EQ(empty.sizeX, nullptr);
    EXPECT_EQ(empty.sortPairs, nullptr);
}

TEST(ParticleQuads, TheIndexJobWritesTwoTrianglesPerQuad)
{
    ParticleGeometryJobData job;
    std::vector<uint16_t> indices(14, 0xFFFF);
    job.indices = indices.data();
    // The thirteenth index belongs to no whole quad (13 / 6 = 2), so it must keep its 0xFFFF, as
    // must the spare one behind it.
    job.indexCount = 13; // two whole quads
    ExecuteParticleGeometryJob(job);
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0xFFFF, 0xFFFF};
    EXPECT_EQ(indices, expected);
}

TEST(ParticleQuads, AGeometryJobHoldingTheLastReferenceFreesTheModulesInOrderOnAWorker)
{
    // Another test may have started the job system already; it is started only if no queue exists.
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(2);
    ParticleGeometryJobData job;
    ParticleRenderModules& m = job.buffer.modules;
    m.initialModule = NIMBO_NEW(InitialModule, kMemParticles);
    m.sizeModule = NIMBO_NEW(SizeModule, kMemParticles);
    m.rotationModule = NIMBO_NEW(RotationModule, kMemParticles);
    m.colorModule = NIMBO_NEW(ColorModule, kMemParticles);
    m.uvModule = NIMBO_NEW(UVModule, kMemParticles);
    m.sizeBySpeedModule = NIMBO_NEW(SizeBySpeedModule, kMemParticles);
    m.rotationBySpeedModule = NIMBO_NEW(RotationBySpeedModule, kMemParticles);
    m.colorBySpeedModule = NIMBO_NEW(ColorBySpeedModule, kMemParticles);
    m.trailModule = NIMBO_NEW(TrailModule, kMemParticles);
    // The order in which the modules must be freed. It differs from the order of allocation above,
    // so a match can't come about by chance, and it is noted before the job runs, because the job
    // releases them.
    const void* expected[9] = {m.colorModule,  m.colorBySpeedModule, m.initialModule,
                               m.rotationModule, m.rotationBySpeedModule, m.sizeModule,
                               m.sizeBySpeedModule, m.uvModule, m.trailModule};
    ParticleSystemParticles* particles = NIMBO_NEW(ParticleSystemParticles, kMemParticles);
    particles->Reserve(32);
    particles->Resize(3);
    // Three particles but four entries, since the kernel reads a whole group of four.
    for (size_t i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            particles->position[c][i] = 0.0f;
            particles->velocity[c][i] = 0.0f;
            particles->animatedVelocity[c][i] = 0.0f;
        }
        particles->size[0][i] = 1.0f;
        particles->rotation[2][i] = 0.0f;
        particles->color[i] = 0xFFFFFFFFu;
        particles->randomSeed[i] = uint32_t(i);
        particles->lifetime[i] = 0.0f;
        particles->inverseStartLifetime[i] = 1.0f;
    }
    job.buffer.particles = particles; // the system is gone: the job is the only holder
    // Three particles give one group of four quads, which is 16 vertices of 36 bytes.
    std::vector<uint8_t> vertices(16 * 36, 0xCD);
    job.vertices = vertices.data();

    QuadAllocationLog log;
    // Installed only now, so that the allocations of the setup stay out of the log.
    SetMemoryTestObserver(&QuadAllocationLog::Observe, &log);
    JobGroupFence fence;
    SubmitJob(fence, [](void* data) { ExecuteParticleGeometryJob(*static_cast<ParticleGeometryJobData*>(data)); },
              &job);
    // The job and the log both live on this stack, so the worker has to be finished before either
    // is read or goes away.
    WaitForFence(fence);
    SetMemoryTestObserver(nullptr, nullptr);

    EXPECT_EQ(job.buffer.particles, nullptr);
    std::vector<const void*> freed;
    // Other blocks are freed under the same label, such as the particles themselves, so only the
    // module pointers are kept, in the order seen.
    for (const MemoryTestEvent& e : log.events)
        if (e.kind == MemoryTestEvent::kFree && e.label == kMemParticles)
            for (const void* module : expected)
                if (e.ptr == module)
                    freed.push_back(e.ptr);
    EXPECT_EQ(freed, std::vector<const void*>(expected, expected + 9));
    // The scratch came and went with "TempJobAlloc"; the vertices were written.
    size_t scratchEvents = 0;
    for (const MemoryTestEvent& e : log.events)
        scratchEvents += e.label == kMemTempJobAlloc;
    // One allocation and one free.
    EXPECT_EQ(scratchEvents, 2u);
    EXPECT_NE(vertices[0], 0xCD);
}

TEST(ParticleQuads, TrailPointsWriteTheirTwoSidesAndDoubleTheEnds)
{
    const ParticleTrailPoint points[3] = {{{0.0f, 0.0f, 1.0f, 0.0f}}, {{1.0f, 0.0f, 2.0f, 0.0f}},
                                          {{2.0f, 0.0f, 3.0f, 0.0f}}};
    const Vector2f inner[2] = {{0.0f, 1.0f}, {0.0f, 1.0f}};
    // The first point reads entry 1 and the last point entry 2. Entry 0 has another length, so
    // using it by mistake would move the first point.
    const Vector2f ends[3] = {{0.0f, 2.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
    Matrix4x4f identity;
    identity.SetIdentity();
    // The capability is global, so it is saved here and put back after the last call, for the
    // tests that follow.
    const bool bgra = GetGraphicsCaps().vertexColorsBGRA;
    GetGraphicsCaps().vertexColorsBGRA = false;
    LineVertex vertices[8];
    LineVertex* cursor = vertices;
    // Half of it, (1, 2), multiplies a direction per component: (0, 1) becomes (0, 2), and (1, 0)
    // becomes (1, 0).
    const Vector2f width(2.0f, 4.0f);
    // Each call moves the cursor past what it wrote: three vertices for an end, two for an inner
    // point, so 3 + 2 + 3 = 8.
    EmitTrailPointVertices(cursor, identity, points, inner, ends, 3, 0, 0xFF332211u, width, 0.0f);
    EmitTrailPointVertices(cursor, identity, points, inner, ends, 3, 1, 0xFF332211u, width, 0.5f);
    GetGraphicsCaps().vertexColorsBGRA = true;
    EmitTrailPointVertices(cursor, identity, points, inner, ends, 3, 2, 0xFF332211u, width, 1.0f);
    GetGraphicsCaps().vertexColorsBGRA = bgra;
    ASSERT_EQ(cursor - vertices, 8);
    // First point: d = end direction of point 1 × half width = (0, 2): p + d twice, then p − d.
    ExpectNear3(vertices[0].position, Vector3f(0.0f, 2.0f, 1.0f));
    ExpectNear3(vertices[1].position, Vector3f(0.0f, 2.0f, 1.0f));
    ExpectNear3(vertices[2].position, Vector3f(0.0f, -2.0f, 1.0f));
    EXPECT_EQ(vertices[0].uv.y, 1.0f);
    EXPECT_EQ(vertices[2].uv.y, 0.0f);
    // Inner point: d = inner direction of point 0 × half width = (0, 2): p − d (across 1), p + d.
    ExpectNear3(vertices[3].position, Vector3f(1.0f, -2.0f, 2.0f));
    ExpectNear3(vertices[4].position, Vector3f(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(vertices[3].uv.y, 1.0f);
    EXPECT_EQ(vertices[4].uv.y, 0.0f);
    EXPECT_EQ(vertices[4].uv.x, 0.5f);
    // Last point: d = end direction of point 2 × half width = (1, 0): p + d, then p − d twice,
    // with red and blue swapped.
    ExpectNear3(vertices[5].position, Vector3f(3.0f, 0.0f, 3.0f));
    ExpectNear3(vertices[6].position, Vector3f(1.0f, 0.0f, 3.0f));
    ExpectNear3(vertices[7].position, Vector3f(1.0f, 0.0f, 3.0f));
    // Red is the lowest byte of 0xFF332211. With BGRA on, as for the last point, red and blue
    // trade places and it reads 0x33.
    EXPECT_EQ(vertices[0].color.r, 0x11);
    EXPECT_EQ(vertices[5].color.r, 0x33);
    EXPECT_EQ(vertices[5].color.b, 0x11);
}
} // namespace
