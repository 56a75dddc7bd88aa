#include "Runtime/Core/Containers/ParticleCollisionCache.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace
{
TEST(ParticleCollisionCache, FloatToInt32SaturatesOutOfRangeValuesToIntMin)
{
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{3.4028235e38f, INT_MIN},
                 {-3.4028235e38f, INT_MIN},
                 {2147483648.0f, INT_MIN},
                 {-2147483648.0f, INT_MIN},
                 {std::numeric_limits<float>::infinity(), INT_MIN},
                 {std::numeric_limits<float>::quiet_NaN(), INT_MIN},
                 {2147483520.0f, 2147483520},
                 {-7.9f, -7},
                 {7.9f, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(FloatToInt32Saturating(c.value), c.expected) << c.value;
}

TEST(ParticleCollisionCache, KeyDependsOnTheCellAndTheDominantDirectionOnly)
{
    const float size = 2.0f;
    const Vector3f up(0.1f, 1.0f, -0.2f), down(0.1f, -1.0f, -0.2f);
    // Cells are 2 wide and 8 tall: these all lie in cell (1, 0, -1).
    const uint64_t key = ParticleCollisionCache::ComputeCellKey(Vector3f(2.0f, 0.0f, -2.0f), up, size);
    EXPECT_EQ(ParticleCollisionCache::ComputeCellKey(Vector3f(3.99f, 7.99f, -0.01f), up, size), key);
    EXPECT_EQ(ParticleCollisionCache::ComputeCellKey(Vector3f(2.5f, 4.0f, -1.0f), Vector3f(0, 9, 0), size),
              key);
    EXPECT_NE(ParticleCollisionCache::ComputeCellKey(Vector3f(2.5f, 4.0f, -1.0f), down, size), key);
    EXPECT_NE(ParticleCollisionCache::ComputeCellKey(Vector3f(2.5f, 8.0f, -1.0f), up, size), key)
        << "next cell up";
    EXPECT_NE(ParticleCollisionCache::ComputeCellKey(Vector3f(4.0f, 4.0f, -1.0f), up, size), key);

    // The six directions give six keys; ties go to x before y, and to y before z.
    const Vector3f p(0.5f, 0.5f, 0.5f);
    const uint64_t base = ParticleCollisionCache::ComputeCellKey(p, Vector3f(1, 0, 0), 1.0f);
    const struct
    {
        Vector3f direction;
        uint64_t offset;
    } directions[] = {{{1, 1, 1}, 0},  {{-1, 0, 0}, 1}, {{0, 0, 0}, 1},          {{0, 1, 1}, 2},
                      {{0, -1, 1}, 3}, {{0, 0, 1}, 4},  {{0.1f, 0.2f, -0.3f}, 5}};
    for (const auto& d : directions)
        EXPECT_EQ(ParticleCollisionCache::ComputeCellKey(p, d.direction, 1.0f), base ^ d.offset)
            << d.direction.x << " " << d.direction.y << " " << d.direction.z;
}

TEST(ParticleCollisionCache, StoreOverwritesAndFindReturnsTheFields)
{
    ParticleCollisionCache cache;
    const Vector3f position(10.5f, -3.0f, 7.25f), direction(0, 0, -1);
    Vector3f first, second;
    int32_t third = 0, fourth = 0;
    EXPECT_FALSE(cache.Find(position, direction, 1.0f, first, second, third, fourth));

    EXPECT_TRUE(cache.Store(position, direction, Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7, 8, 1.0f));
    EXPECT_TRUE(cache.Store(position, direction, Vector3f(9, 9, 9), Vector3f(0, 1, 0), -1, 2, 1.0f));
    EXPECT_EQ(cache.GetMap().size(), 1u);
    ASSERT_TRUE(cache.Find(Vector3f(10.0f, -4.0f, 7.9f), direction, 1.0f, first, second, third, fourth));
    EXPECT_EQ(first, Vector3f(9, 9, 9));
    EXPECT_EQ(second, Vector3f(0, 1, 0));
    EXPECT_EQ(third, -1);
    EXPECT_EQ(fourth, 2);

    // Many cells: the map grows through its resize step and keeps every entry.
    for (int i = 1; i <= 200; ++i) // cell 0 along +x is reserved, see below
        ASSERT_TRUE(cache.Store(Vector3f(float(i), 0, 0), Vector3f(1, 0, 0), Vector3f(float(i), 0, 0),
                                Vector3f(), i, 0, 1.0f));
    EXPECT_GE(cache.GetMap().bucket_count(), 512u);
    ASSERT_TRUE(cache.Find(Vector3f(123.5f, 0, 0), Vector3f(1, 0, 0), 1.0f, first, second, third, fourth));
    EXPECT_EQ(third, 123);
}

TEST(ParticleCollisionCache, CellsThatCollideWithTheReservedKeysAreNotCached)
{
    ParticleCollisionCache cache;
    const Vector3f huge(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    const Vector3f origin(0.25f, 0.25f, 0.25f), positiveX(1, 0, 0);
    Vector3f first, second;
    int32_t third, fourth;
    // Cell (0, 0, 0) moving along +x has the deleted key; any out-of-range cell along +x the empty key.
    EXPECT_FALSE(cache.Store(origin, positiveX, Vector3f(), Vector3f(), 1, 1, 1.0f));
    EXPECT_FALSE(cache.Store(huge, positiveX, Vector3f(), Vector3f(), 1, 1, 0.5f));
    EXPECT_FALSE(cache.Find(origin, positiveX, 1.0f, first, second, third, fourth));
    EXPECT_TRUE(cache.GetMap().empty());
    // The same cell in any other direction is an ordinary key.
    EXPECT_TRUE(cache.Store(origin, Vector3f(-1, 0, 0), Vector3f(), Vector3f(), 1, 1, 1.0f));
    EXPECT_TRUE(cache.Find(origin, Vector3f(-1, 0, 0), 1.0f, first, second, third, fourth));
}
} // namespace
