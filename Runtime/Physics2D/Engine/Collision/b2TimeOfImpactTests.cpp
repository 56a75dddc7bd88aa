/*
 * Runs the impact search on shapes whose motion can be worked out by hand and checks the state and
 * fraction it returns. Where the exact fraction is known it is compared directly. For touching
 * results in the table, the sweeps are placed at the returned fraction and the gap is measured
 * with a separate distance query, so the check rests on geometry and not on a stored time.
 */
#include "Runtime/Physics2D/Engine/Collision/b2TimeOfImpact.h"

#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Physics2DEngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
b2Sweep Sweep(b2Vec2 from, b2Vec2 to, float a0 = 0.0f, float a = 0.0f)
{
    b2Sweep sweep;
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = a0;
    sweep.a = a;
    return sweep;
}

b2Sweep Still(b2Vec2 at)
{
    return Sweep(at, at);
}

// The distance between the cores (no radii) at fraction t of the sweeps.
float CoreDistanceAt(const b2TOIInput& input, float t)
{
    b2DistanceInput distance;
    distance.proxyA = input.proxyA;
    distance.proxyB = input.proxyB;
    input.sweepA.GetTransform(&distance.transformA, t);
    input.sweepB.GetTransform(&distance.transformB, t);
    // The search also leaves radii out, so this result compares directly with its target.
    distance.useRadii = false;
    b2SimplexCache cache;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &distance);
    return output.distance;
}
} // namespace

TEST(b2TimeOfImpact, OutcomesOfTheSearch)
{
    const ScopedPolygonRadius skin(0.01f);
    b2PolygonShape thinBox;
    thinBox.SetAsBox(0.05f, 1.0f);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CircleShape smallCircle;
    smallCircle.m_radius = 0.05f;

    struct Case
    {
        const char* name;
        const b2Shape* a;
        b2Sweep sweepA;
        const b2Shape* b;
        b2Sweep sweepB;
        b2TOIOutput::State state;
        float t; // expected t, or < 0 to check the distance at t instead
    };
    // The last case touches only because the box turns. Unrotated, its right face would end at 0.8
    // + 1 = 1.8, short of the wall's face at 1.95; turned by 45 degrees, its corner reaches about
    // 0.8 + 1.414 = 2.214.
    const Case cases[] = {
        {"overlapping at the start", &box, Still(b2Vec2(0.0f, 0.0f)), &box,
         Sweep(b2Vec2(0.5f, 0.5f), b2Vec2(5.0f, 0.0f)), b2TOIOutput::e_overlapped, 0.0f},
        {"never closer than the target", &box, Still(b2Vec2(0.0f, 0.0f)), &smallCircle,
         Sweep(b2Vec2(-5.0f, 3.0f), b2Vec2(5.0f, 3.0f)), b2TOIOutput::e_separated, 1.0f},
        {"moving apart", &box, Still(b2Vec2(0.0f, 0.0f)), &smallCircle,
         Sweep(b2Vec2(2.0f, 0.0f), b2Vec2(9.0f, 0.0f)), b2TOIOutput::e_separated, 1.0f},
        {"a small fast circle through a thin box", &thinBox, Still(b2Vec2(0.0f, 0.0f)), &smallCircle,
         Sweep(b2Vec2(-5.0f, 0.2f), b2Vec2(5.0f, 0.2f)), b2TOIOutput::e_touching, -1.0f},
        {"a spinning box against a wall", &thinBox, Still(b2Vec2(2.0f, 0.0f)), &box,
         Sweep(b2Vec2(0.0f, 0.0f), b2Vec2(0.8f, 0.0f), 0.0f, 0.25f * b2_pi), b2TOIOutput::e_touching, -1.0f},
    };
    for (const Case& c : cases)
    {
        b2TOIInput input;
        input.proxyA.Set(c.a, 0);
        input.proxyB.Set(c.b, 0);
        input.sweepA = c.sweepA;
        input.sweepB = c.sweepB;
        input.tMax = 1.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        // A wrong state ends the whole test here, since t has no meaning to check without it;
        // later cases do not run.
        ASSERT_EQ(output.state, c.state) << c.name;
        if (c.t >= 0.0f)
        {
            // Exact comparison works because the search assigns 0 or tMax unchanged in these
            // outcomes.
            EXPECT_EQ(output.t, c.t) << c.name;
            continue;
        }
        const float totalRadius = input.proxyA.m_radius + input.proxyB.m_radius;
        // Repeats the search's own formula with a slop of 0.005, so the two must change together.
        // Box and circle give 0.01 + 0.05 - 0.015 = 0.045; two boxes give 0.02 - 0.015 = 0.005,
        // which is also the lower limit.
        const float target = b2Max(0.005f, totalRadius - 0.015f);
        EXPECT_GT(output.t, 0.0f) << c.name;
        EXPECT_LT(output.t, 1.0f) << c.name;
        EXPECT_NEAR(CoreDistanceAt(input, output.t), target, 0.00125f) << c.name;
        EXPECT_GT(CoreDistanceAt(input, 0.5f * output.t), target) << c.name << ": nothing earlier touches";
    }
}

// The circle is clear of the box at both ends of its 10-unit path, so only a search inside the
// step finds the hit, at about t = (5 - 0.095) / 10 = 0.4905.
TEST(b2TimeOfImpact, TheFastCircleIsStoppedAtTheNearFace)
{
    const ScopedPolygonRadius skin(0.01f);
    b2PolygonShape thinBox;
    thinBox.SetAsBox(0.05f, 1.0f);
    b2CircleShape circle;
    circle.m_radius = 0.05f;

    b2TOIInput input;
    input.proxyA.Set(&thinBox, 0);
    input.proxyB.Set(&circle, 0);
    input.sweepA = Still(b2Vec2(0.0f, 0.0f));
    input.sweepB = Sweep(b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f));
    input.tMax = 1.0f;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    ASSERT_EQ(output.state, b2TOIOutput::e_touching);
    // The centre stops target = 0.045 short of the face at x = -0.05.
    EXPECT_NEAR(-5.0f + 10.0f * output.t, -0.05f - 0.045f, 0.00125f * 1.01f);

    // A shorter interval that ends before the impact reports the interval's end.
    input.tMax = 0.4f;
    // At 0.4 the centre has only reached x = -1, which is 0.95 from the face. Reusing output is
    // fine, as the search overwrites both fields.
    b2TimeOfImpact(&output, &input);
    EXPECT_EQ(output.state, b2TOIOutput::e_separated);
    EXPECT_EQ(output.t, 0.4f);
}
