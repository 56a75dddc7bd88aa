#include "Runtime/ScriptingAPI/RandomBindings.h"

#include <gtest/gtest.h>

namespace
{
// The process-wide state, put back after each test.
class RandomBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = GetScriptingRandom(); }
    void TearDown() override { GetScriptingRandom() = m_Saved; }
    // A state whose next step's low 23 bits are all ones (value 1) or all zeros (value 0).
    static void NextValueIs(bool one) { GetScriptingRandom() = Rand{0, 0, 0, one ? 0x7FFFF0u : 0u}; }
    Rand m_Saved{};
};

TEST_F(RandomBindingsTest, SeedingAndTheSeedWord)
{
    RandomBindings::InitState(0);
    Rand state;
    RandomBindings::INTERNAL_get_state(&state);
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
    RandomBindings::set_seed(-77);
    EXPECT_EQ(RandomBindings::get_seed(), -77);
    RandomBindings::get_value();
    EXPECT_NE(RandomBindings::get_seed(), -77);
    const Rand written{1, 2, 3, 4};
    RandomBindings::INTERNAL_set_state(&written);
    RandomBindings::INTERNAL_get_state(&state);
    EXPECT_EQ(state.x, 1u);
    EXPECT_EQ(state.w, 4u);
}

TEST_F(RandomBindingsTest, RangeEndsTable)
{
    struct Case
    {
        bool drawIsOne;
        float min, max, expected;
    };
    const Case cases[] = {{false, 0, 10, 10}, {true, 0, 10, 0}, {false, 10, 0, 0}, {true, -3, 5, -3}};
    for (const Case& c : cases)
    {
        NextValueIs(c.drawIsOne);
        EXPECT_EQ(RandomBindings::Range(c.min, c.max), c.expected) << c.min << " " << c.max << " " << c.drawIsOne;
    }
    NextValueIs(true);
    EXPECT_EQ(RandomBindings::get_value(), 1.0f);
    NextValueIs(false);
    EXPECT_EQ(RandomBindings::get_value(), 0.0f);
}

// (1 - v) x max + v x min is rounded to float once: each product rounded on its own gives another
// value for some draws, so a seed would give another sequence than the one the rule reads.
TEST_F(RandomBindingsTest, FloatRangesRoundOnce)
{
    struct Case
    {
        float min, max;
    };
    for (const Case& c : {Case{0.1f, 123.456f}, Case{-7.3f, 2.9f}, Case{1e-3f, 3e4f}})
    {
        RandomBindings::InitState(1234);
        Rand reference = GetScriptingRandom();
        int differs = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const float v = static_cast<float>((reference.Get() & 0x7FFFFFu) * 1.1920930376163597e-07);
            const float once = static_cast<float>((1.0 - double(v)) * double(c.max) + double(v) * double(c.min));
            const float each = (1.0f - v) * c.max + v * c.min;
            differs += once != each;
            ASSERT_EQ(RandomBindings::Range(c.min, c.max), once) << i;
        }
        EXPECT_GT(differs, 0) << "the table should hold draws where the two roundings part";
    }
}

TEST_F(RandomBindingsTest, IntRangesUseUnsignedDifferences)
{
    RandomBindings::InitState(99);
    Rand before = GetScriptingRandom();
    EXPECT_EQ(RandomBindings::RandomRangeInt(5, 5), 5);
    EXPECT_EQ(GetScriptingRandom().w, before.w) << "an empty range draws nothing";

    // The full span: min + word mod 4294967295.
    Rand reference = GetScriptingRandom();
    const uint32_t word = reference.Get();
    EXPECT_EQ(RandomBindings::RandomRangeInt(INT32_MIN, INT32_MAX),
              static_cast<int32_t>(0x80000000u + word % 4294967295u));
    // max below min: min - word mod (min - max), in (max, min].
    reference = GetScriptingRandom();
    const uint32_t next = reference.Get();
    EXPECT_EQ(RandomBindings::RandomRangeInt(3, -2), static_cast<int32_t>(3u - next % 5u));
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_EQ(RandomBindings::RandomRangeInt(0, 1), 0);
        const int32_t r = RandomBindings::RandomRangeInt(3, -2);
        EXPECT_TRUE(r > -2 && r <= 3) << r;
    }
    const Rand zero{0, 0, 0, 0};
    RandomBindings::INTERNAL_set_state(&zero);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RandomBindings::RandomRangeInt(0, 1000), 0);
}

TEST_F(RandomBindingsTest, PointsAndRotations)
{
    RandomBindings::InitState(7);
    for (int i = 0; i < 300; ++i)
    {
        Vector3f p;
        RandomBindings::INTERNAL_get_onUnitSphere(&p);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-5f);
        RandomBindings::INTERNAL_get_insideUnitSphere(&p);
        EXPECT_LE(Magnitude(p), 1.0f + 1e-5f);
        Vector2f c;
        RandomBindings::GetRandomUnitCircle(&c);
        EXPECT_LE(c.x * c.x + c.y * c.y, 1.0f + 1e-5f);
        Quaternionf q;
        RandomBindings::INTERNAL_get_rotation(&q);
        EXPECT_GE(q.w, 0.0f);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
        RandomBindings::INTERNAL_get_rotationUniform(&q);
        EXPECT_GE(q.w, 0.0f);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-5f);
    }
    // Four draws that are all 0.5-ish cannot be near zero length; an all-zero state gives
    // components of 1, normalized to 0.5 each.
    const Rand zero{0, 0, 0, 0};
    RandomBindings::INTERNAL_set_state(&zero);
    Quaternionf q;
    RandomBindings::INTERNAL_get_rotation(&q);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.w, 0.5f);
}
} // namespace
