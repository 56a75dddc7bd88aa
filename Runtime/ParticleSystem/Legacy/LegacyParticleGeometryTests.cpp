/*
 * Checks the tile table and the quads written per particle against values worked out by hand. Each
 * test builds particles with At and a camera with CameraAtOrigin, changes the few fields it is
 * about, and reads the corners back from a plain vertex array. That array must have room for four
 * vertices per particle, because the generator is not told its size. Corners 0 and 2 are opposite
 * each other, so several checks take their midpoint as the particle's centre.
 */
#include "Runtime/ParticleSystem/Legacy/LegacyParticleGeometry.h"

#include "Runtime/Core/Math/Matrix3x3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Builds a resting particle at the very start of its life: energy equals startEnergy, and velocity
// stays zero from the value initialisation. The four colour bytes all differ, so a swapped or
// misplaced channel shows up.
LegacyParticle At(Vector3f position, float size = 1.0f, float rotation = 0.0f)
{
    LegacyParticle p{};
    p.position = position;
    p.size = size;
    p.rotation = rotation;
    p.energy = 1.0f;
    p.startEnergy = 1.0f;
    p.color[0] = 10;
    p.color[1] = 20;
    p.color[2] = 30;
    p.color[3] = 40;
    return p;
}

// With both matrices at identity, camera space equals world space and the view runs down −z: a
// particle at z = −5 lies 5 units in front.
LegacyParticleRenderData CameraAtOrigin()
{
    LegacyParticleRenderData data;
    data.particleToWorld.SetIdentity();
    data.worldToCamera.SetIdentity();
    data.cameraRotation = Quaternionf(0, 0, 0, 1);
    data.sizeScaleB = 1000.0f; // no limit
    return data;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(LegacyParticleGeometry, TileTableRowsRunFromTheTopAndOversizedSheetsKeepNoTable)
{
    dynamic_array<Rectf> tiles(kMemParticles);
    // A 4 × 2 sheet gives cells 0.25 wide and 0.5 high. Entries 0 and 4, the first cell of each
    // row, are enough to show the row order: the upper row starts at y = 0.5 and the lower one at
    // 0.
    int x = 4, y = 2;
    ASSERT_TRUE(GenerateLegacyParticleUVTiles(x, y, tiles));
    ASSERT_EQ(tiles.size(), 8u);
    const Rectf expected[] = {{0, 0.5f, 0.25f, 0.5f}, {0, 0, 0.25f, 0.5f}};
    for (int i = 0; i < 2; ++i)
    {
        const Rectf& tile = tiles[size_t(4 * i)];
        EXPECT_FLOAT_EQ(tile.x, expected[i].x);
        EXPECT_FLOAT_EQ(tile.y, expected[i].y);
        EXPECT_FLOAT_EQ(tile.width, expected[i].width);
        EXPECT_FLOAT_EQ(tile.height, expected[i].height);
    }
    // Half its life gone: frame 4 of 8, the second row's first cell.
    LegacyParticleRenderData data = CameraAtOrigin();
    data.totalFrames = 8;
    LegacyParticle p = At({0, 0, -5});
    p.energy = 0.5f;
    LegacyParticleVertex out[4];
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &p, 1, tiles.data(), int(tiles.size()), false, out), 1);
    // Tile 4 is {0, 0, 0.25, 0.5}. Corner 0 takes (uMin, vMax) = (0, 0.5) and corner 2 takes
    // (uMax, vMin) = (0.25, 0).
    EXPECT_FLOAT_EQ(out[0].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(out[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(out[2].uv[1], 0.0f);

    // The products matter here: 65536 × 65536 is 2^32, which would wrap to 0 in 32 bits and look
    // small, while 256 × 257 = 65792 is just above the limit of 65536. Counts below 1 are raised,
    // so {0, -3} becomes a single cell and is accepted. The vector still holds eight tiles when
    // the loop starts, so the call itself has to empty it.
    const struct
    {
        int x, y;
        bool accepted;
        int fixedX, fixedY;
    } rows[] = {{1, 1, true, 1, 1}, {0, -3, true, 1, 1}, {65536, 65536, false, 65536, 65536}, {256, 257, false, 256, 257}};
    for (const auto& row : rows)
    {
        int rx = row.x, ry = row.y;
        EXPECT_EQ(GenerateLegacyParticleUVTiles(rx, ry, tiles), row.accepted) << row.x << "x" << row.y;
        EXPECT_TRUE(tiles.empty());
        EXPECT_EQ(rx, row.fixedX);
        EXPECT_EQ(ry, row.fixedY);
    }
    // No table: the full texture, corners (uMin, vMax), (uMax, vMax), (uMax, vMin), (uMin, vMin).
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &p, 1, nullptr, 0, false, out), 1);
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[i].uv[0], uvs[i][0]);
        EXPECT_EQ(out[i].uv[1], uvs[i][1]);
    }
}

TEST(LegacyParticleGeometry, VerticesFaceTheCameraAndSwapColoursWhenAsked)
{
    LegacyParticleRenderData data = CameraAtOrigin();
    // A camera turned 90 degrees about y: its back vector is the inverse view's third column.
    Matrix3x3f turn;
    QuaternionToMatrix3x3(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), turn);
    // The inverse of a rotation is its transpose, hence the exchanged indices. The third column of
    // turn is then the camera's back vector, here +x, which puts the particle at x = −5 five units
    // in front. cameraRotation stays at identity, so the expected normal can come only from
    // worldToCamera.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            data.worldToCamera.Get(r, c) = turn.Get(c, r);
    const LegacyParticle p = At({-5, 0, 0}, 2.0f);
    LegacyParticleVertex out[4];
    for (bool swap : {false, true})
    {
        ASSERT_EQ(GenerateLegacyParticleGeometry(data, &p, 1, nullptr, 0, swap, out), 1);
        for (const LegacyParticleVertex& v : out)
        {
            ExpectNear(v.normal, Vector3f(turn.Get(0, 2), turn.Get(1, 2), turn.Get(2, 2)));
            EXPECT_EQ(v.color[0], swap ? 30 : 10);
            EXPECT_EQ(v.color[2], swap ? 10 : 30);
            EXPECT_EQ(v.color[3], 40);
        }
        // A square of edge 2 around the particle, in the camera's plane.
        EXPECT_NEAR(Magnitude(out[1].position - out[0].position), 2.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(out[2].position - out[1].position), 2.0f, 1e-5f);
        ExpectNear((out[0].position + out[2].position) * 0.5f, p.position);
    }
}

TEST(LegacyParticleGeometry, PerspectiveLimitAndTinyRotations)
{
    LegacyParticleRenderData data = CameraAtOrigin();
    // At depth 10 the view is 8 units wide: far width / far = 0.8; the limit is a quarter of it.
    data.sizeScaleA = -(0.8f * 0.25f);
    // With no constant part, the cap depends on depth alone: −0.2 × −10 = 2, so a particle of size
    // 100 comes out 2 units wide.
    data.sizeScaleB = 0.0f;
    const LegacyParticle big = At({0, 0, -10}, 100.0f);
    LegacyParticleVertex out[4];
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &big, 1, nullptr, 0, false, out), 1);
    EXPECT_NEAR(out[1].position.x - out[0].position.x, 2.0f, 1e-5f);

    data = CameraAtOrigin();
    // A rotation of 1e-30 is not zero, yet its square underflows to 0 in float. A path that treats
    // it as a real rotation must still give finite corners equal to the unrotated ones. Modes 1
    // and 3, which stretch, have their own test below.
    for (int mode : {0, 2, 4, 5})
    {
        data.stretchMode = mode;
        const LegacyParticle still = At({1, 2, -6}, 1.5f, 0.0f);
        const LegacyParticle tiny = At({1, 2, -6}, 1.5f, 1e-30f);
        LegacyParticleVertex a[4], b[4];
        ASSERT_EQ(GenerateLegacyParticleGeometry(data, &still, 1, nullptr, 0, false, a), 1);
        ASSERT_EQ(GenerateLegacyParticleGeometry(data, &tiny, 1, nullptr, 0, false, b), 1);
        for (int i = 0; i < 4; ++i)
            ExpectNear(a[i].position, b[i].position);
    }
}

TEST(LegacyParticleGeometry, StretchedParticlesAtRestAndSortedOrder)
{
    LegacyParticleRenderData data = CameraAtOrigin();
    const LegacyParticle rest = At({0, 0, -5}, 1.0f);
    LegacyParticleVertex out[8];
    data.stretchMode = 1;
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &rest, 1, nullptr, 0, false, out), 1);
    // A segment along the camera's y axis of the particle's size: no area.
    ExpectNear(out[0].position, out[1].position);
    ExpectNear(out[2].position, out[3].position);
    EXPECT_NEAR(out[0].position.y - out[3].position.y, 1.0f, 1e-5f);
    // Without velocity there is no side direction in this mode, so the particle is skipped and the
    // count is 0, whereas mode 1 above still writes a quad without area.
    data.stretchMode = 3;
    EXPECT_EQ(GenerateLegacyParticleGeometry(data, &rest, 1, nullptr, 0, false, out), 0);
    LegacyParticle moving = rest;
    moving.velocity = Vector3f(1, 0, 0);
    // lengthScale keeps its default of 2 and velocityScale is 0, so the tail is 2 × size 1 long
    // and ends at x = −2.
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &moving, 1, nullptr, 0, false, out), 1);
    // The tail runs back along the velocity by lengthScale × size.
    EXPECT_NEAR(out[1].position.x, -2.0f, 1e-4f);

    // Sorted: the farthest first, whichever way the camera looks.
    data.stretchMode = 2;
    // At angle 0 the depths are −2, 4 and −1, so the expected order is first, third, second. The
    // one at 4 lies behind the camera and is still sorted and written.
    const LegacyParticle three[3] = {At({0, 0, -2}), At({3, -1, 4}), At({-4, 2, -1})};
    for (float angle : {0.0f, 1.0f, 2.5f, -2.0f})
    {
        // The axis (0.6, 0.8, 0) has length 1, which keeps the quaternion normalised at every
        // angle.
        Matrix3x3f r;
        QuaternionToMatrix3x3(Quaternionf(std::sin(angle * 0.5f) * 0.6f, std::sin(angle * 0.5f) * 0.8f, 0,
                                          std::cos(angle * 0.5f)),
                              r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                data.worldToCamera.Get(i, j) = r.Get(j, i);
        LegacyParticleVertex sorted[12];
        ASSERT_EQ(GenerateLegacyParticleGeometry(data, three, 3, nullptr, 0, false, sorted), 3);
        float previous = -1e30f;
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f center = (sorted[4 * k].position + sorted[4 * k + 2].position) * 0.5f;
            const float depth = data.worldToCamera.MultiplyPoint3(center).z;
            // Depth is recomputed from rotated corners, so neighbours may differ by rounding; the
            // slack covers that and no more.
            EXPECT_GE(depth, previous - 1e-4f) << angle;
            previous = depth;
        }
    }
}
// More particles than the stack keys hold, depths of both signs and one NaN from a script: every
// particle is drawn, the finite ones farthest first.
TEST(LegacyParticleGeometry, ManySortedParticlesKeepTheOrderAndANaNDepthBreaksNothing)
{
    LegacyParticleRenderData data = CameraAtOrigin();
    data.stretchMode = 2;
    std::vector<LegacyParticle> particles;
    XorshiftRandom random(11);
    // Draws lie in 0 to 1, so depths spread over −20 to 20, on both sides of the camera.
    for (int i = 0; i < 600; ++i)
        particles.push_back(At({0, 0, random.GetFloat() * 40.0f - 20.0f}, 0.1f));
    particles[17].position.z = std::nanf("");
    std::vector<LegacyParticleVertex> out(4 * particles.size());
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, particles.data(), int(particles.size()), nullptr, 0, false,
                                             out.data()),
              int(particles.size()));
    float previous = -1e30f;
    int nans = 0;
    for (size_t k = 0; k < particles.size(); ++k)
    {
        // Under the identity view a quad's opposite corners average to the particle's own z, which
        // is also its depth.
        const float depth = (out[4 * k].position.z + out[4 * k + 2].position.z) * 0.5f;
        if (std::isnan(depth))
        {
            // A NaN fails every ordered comparison, so it is counted and passed over. previous is
            // left as it was, which means the finite depths before and after it are still compared
            // with each other.
            ++nans;
            continue;
        }
        EXPECT_GE(depth, previous) << k;
        previous = depth;
    }
    // One NaN went in, so one must come out: it was neither dropped nor written twice.
    EXPECT_EQ(nans, 1);
}
} // namespace
