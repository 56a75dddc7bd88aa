// The buoyancy effector: the submerged-area routines on their own, then floating bodies through
// the manager's fixed step (the force of a submerged box, hovering, shapes that never float, the
// surface that neither turns nor ignores the scale, the drag's limit).
#include "Runtime/Physics2D/Effector2DTestSupport.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"

#include <cmath>

namespace
{
// Covers the branches of the circle routine in turn: the segment formula, the bare touch, dry and
// wholly under.
TEST(BuoyancySubmergedArea, CircleAtTheSurfaceHalfBelowAndTouchingFromAbove)
{
    b2Transform xf;
    xf.SetIdentity();
    const float r = 0.5f;
    // Starts far from the expected result, so a centroid left unwritten would fail the checks
    // below.
    b2Vec2 centroid(99, 99);
    EXPECT_NEAR(ComputeSubmergedCircleArea(xf, 0.0f, b2Vec2(0, 0), r, centroid), 0.5f * 3.1415927f * r * r, 1e-6f);
    EXPECT_NEAR(centroid.y, -4.0f * r / (3.0f * 3.1415927f), 1e-5f);
    EXPECT_FLOAT_EQ(centroid.x, 0.0f);
    b2Vec2 untouched;
    // A bare touch isn't caught by the early return and goes through the segment formula, where
    // rounding may leave a trace of area; hence a bound and not equality with zero.
    EXPECT_LT(ComputeSubmergedCircleArea(xf, -r, b2Vec2(0, 0), r, untouched), 1.1920929e-7f) << "touching from above";
    EXPECT_EQ(ComputeSubmergedCircleArea(xf, -r - 0.01f, b2Vec2(0, 0), r, untouched), 0.0f);
    EXPECT_NEAR(ComputeSubmergedCircleArea(xf, 2.0f, b2Vec2(0, 0), r, centroid), 3.1415927f * r * r, 1e-6f);
    EXPECT_FLOAT_EQ(centroid.y, 0.0f) << "wholly under: its own centre";
}

TEST(BuoyancySubmergedArea, PolygonsWholeHalfOrOneCornerUnderAndCapsules)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2MassData mass;
    box.ComputeMass(&mass, 1.0f);
    b2Transform xf;
    xf.SetIdentity();
    b2Vec2 centroid;
    // The mass data serves only this wholly submerged case; the partial cases below are computed
    // from the vertices.
    EXPECT_FLOAT_EQ(ComputeSubmergedPolygonArea(xf, 1.0f, box.m_count, box.m_vertices, mass, centroid), mass.area);
    EXPECT_EQ(ComputeSubmergedPolygonArea(xf, -1.0f, box.m_count, box.m_vertices, mass, centroid), 0.0f);
    EXPECT_NEAR(ComputeSubmergedPolygonArea(xf, 0.0f, box.m_count, box.m_vertices, mass, centroid), 0.5f, 1e-5f);
    EXPECT_NEAR(centroid.y, -0.25f, 1e-5f);
    // Turned by 45 degrees with the surface 0.25 above its lowest corner: a right triangle of
    // legs 0.25·√2 whose centroid is a third of its height below the surface.
    xf.Set(b2Vec2(0, 0), 0.7853982f);
    const float corner = -0.5f * std::sqrt(2.0f);
    const float area = ComputeSubmergedPolygonArea(xf, corner + 0.25f, box.m_count, box.m_vertices, mass, centroid);
    EXPECT_NEAR(area, 0.0625f, 1e-5f);
    EXPECT_NEAR(centroid.y, corner + 0.25f * 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(centroid.x, 0.0f, 1e-5f);

    // A capsule wholly under reports its mass data's area; half under, the rectangle's half.
    b2MassData capsuleMass;
    // Differs from the rectangle's 0.5 × 1.5 = 0.75, so the result shows which of the two areas
    // was returned.
    capsuleMass.area = 1.2f;
    capsuleMass.center = b2Vec2(0, 0);
    xf.SetIdentity();
    EXPECT_FLOAT_EQ(ComputeSubmergedCapsuleArea(xf, 5.0f, b2Vec2(0, -0.5f), b2Vec2(0, 0.5f), 0.25f, capsuleMass, centroid), 1.2f);
    EXPECT_NEAR(ComputeSubmergedCapsuleArea(xf, 0.0f, b2Vec2(0, -0.5f), b2Vec2(0, 0.5f), 0.25f, capsuleMass, centroid),
                0.5f * 0.5f * 1.5f, 1e-5f);
}

class BuoyancyEffectorTest : public Effector2DTest
{
protected:
    // A pool of water 20 wide whose surface is at y = 0 unless the effector moves or scales.
    BuoyancyEffector2D* MakePool(const Vector3f& position = Vector3f(0, -5, 0))
    {
        BuoyancyEffector2D* pool = MakeEffector<BuoyancyEffector2D>("pool", position, Vector2f(20, 10));
        // The level is an offset from the transform's y, so the negated position cancels it: -5 +
        // 5 = 0.
        pool->SetSurfaceLevel(-position.y);
        return pool;
    }
};

// Drag is switched off so that the force read back is buoyancy alone: density × area 1 × 9.81.
TEST_F(BuoyancyEffectorTest, ASubmergedUnitBoxRisesAtDensityTwoAndHoversAtOne)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    for (float density : {2.0f, 1.0f})
    {
        BuoyancyEffector2D* pool = MakePool();
        pool->SetDensity(density);
        pool->SetLinearDrag(0.0f);
        pool->SetAngularDrag(0.0f);
        Rigidbody2D* box = MakeBody("box", Vector3f(0, -3, 0));
        Step();
        EXPECT_NEAR(Engine(box).GetForce().y, 9.81f * density, 1e-4f) << density;
        EXPECT_NEAR(Engine(box).GetForce().x, 0.0f, 1e-6f);
        // Taken after the first step, because the push computed in a step shows in the velocity
        // only from the next one. From then on density 1 balances the weight and the speed must
        // hold.
        const float before = Engine(box).GetLinearVelocity().y;
        Step(10);
        if (density == 2.0f)
            EXPECT_GT(Engine(box).GetLinearVelocity().y, 0.0f) << "rises";
        else
            EXPECT_NEAR(Engine(box).GetLinearVelocity().y, before, 1e-4f) << "no net vertical force";
        // The first pool has to go before the second density is tried, or both would push the new
        // box. Clearing the list drops the pointers to the destroyed objects.
        for (GameObject* made : objects)
            DestroyObjectChecked(made, true);
        objects.clear();
    }
}

// Both bodies lie at y = -3, well under the surface, so one that wasn't skipped would show an
// upward force. The shape switch has no area routine for an edge, and a trigger is passed over as
// a sensor.
TEST_F(BuoyancyEffectorTest, EdgesNeverFloatAndSensorsNeither)
{
    settings->SetGravity(Vector2f(0, -9.81f));
    MakePool();
    GameObject* object = Make("edge", Vector3f(0, -3, 0));
    Rigidbody2D* edge = Add<Rigidbody2D>(*object);
    Add<EdgeCollider2D>(*object);
    Rigidbody2D* sensor = MakeBody("sensor", Vector3f(3, -3, 0));
    Get<BoxCollider2D>(*sensor->GetGameObjectPtr())->SetIsTrigger(true);
    Step(2);
    EXPECT_EQ(Engine(edge).GetForce().y, 0.0f);
    EXPECT_EQ(Engine(edge).GetTorque(), 0.0f);
    EXPECT_EQ(Engine(sensor).GetForce().y, 0.0f);
}

TEST_F(BuoyancyEffectorTest, TheSurfaceStaysLevelWhenTurnedAndFollowsTheYScale)
{
    // The ball sinks a little in the step before the push: the water's weight is taken at the
    // place it reached.
    const float r = 0.5f;
    // Recomputes the expected push from where the ball is after the step, with the effector's
    // default density of 2.
    const auto displaced = [r](const b2Body& body, float surface) {
        b2Vec2 centroid;
        return 2.0f * 9.81f * ComputeSubmergedCircleArea(body.GetTransform(), surface, b2Vec2(0, 0), r, centroid);
    };
    settings->SetGravity(Vector2f(0, -9.81f));
    BuoyancyEffector2D* pool = MakeEffector<BuoyancyEffector2D>("pool", Vector3f(0, 0, 0), Vector2f(10, 10));
    pool->SetLinearDrag(0.0f);
    pool->SetAngularDrag(0.0f);
    pool->SetSurfaceLevel(1.0f);
    Transform* transform = TransformOf(*pool->GetGameObjectPtr());
    // A quaternion holds the sine and cosine of half the angle, so π/8 here turns the pool by 45
    // degrees about z. Had the level turned with it, the surface would be at about 0.71.
    transform->SetRotation(Quaternionf(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    Rigidbody2D* ball = MakeBody("ball", Vector3f(0, 1, 0), 0, r);
    Step();
    EXPECT_NEAR(Engine(ball).GetForce().y, displaced(Engine(ball), 1.0f), 1e-4f) << "turned 45 degrees, still y = 1";
    // An independent check on the size of the force, about 7.7; the wide tolerance allows for the
    // ball having sunk a little.
    EXPECT_NEAR(Engine(ball).GetForce().y, 2.0f * 9.81f * 0.5f * 3.1415927f * r * r, 0.2f) << "about half under";
    EXPECT_NEAR(Engine(ball).GetForce().x, 0.0f, 1e-4f);
    transform->SetRotation(Quaternionf(0, 0, 0, 1));
    transform->SetLocalScale(Vector3f(1, 2, 1));
    // The ball is moved to the new surface height and its speed cleared, so it is again about half
    // under.
    ball->SetPosition(Vector2f(0, 2));
    ball->SetVelocity(Vector2f(0, 0));
    Step();
    EXPECT_NEAR(Engine(ball).GetForce().y, displaced(Engine(ball), 2.0f), 1e-4f) << "a y scale of 2 puts it at 2";
}

// Density 0 removes the buoyancy, leaving drag as the effector's only push. Its factor of
// 1,000,000 is far above the cap of 1 / 0.02 = 50, so the cap decides the force.
TEST_F(BuoyancyEffectorTest, TheLinearDragNeverExceedsMassOverTheStep)
{
    BuoyancyEffector2D* pool = MakePool();
    pool->SetDensity(0.0f);
    pool->SetLinearDrag(1000000.0f);
    pool->SetAngularDrag(0.0f);
    Rigidbody2D* box = MakeBody("box", Vector3f(0, -3, 0));
    Engine(box).SetLinearVelocity(b2Vec2(100, 0));
    Step();
    // Read after the step, since the drag is computed from the velocity the body has by then. At
    // 100 the force is -5000, which takes off 5000 × 0.02 = 100 in the next step.
    const float v = Engine(box).GetLinearVelocity().x;
    EXPECT_NEAR(Engine(box).GetForce().x, -1.0f / 0.02f * v, 1e-2f);
    Step();
    EXPECT_NEAR(Engine(box).GetLinearVelocity().x, 0.0f, 1e-3f) << "stopped, not reversed";
}

TEST_F(BuoyancyEffectorTest, TheDensitySetterWakesTheFloatingBodies)
{
    BuoyancyEffector2D* pool = MakePool();
    Rigidbody2D* box = MakeBody("box", Vector3f(0, -3, 0));
    // The step records the contact; without it the setter would have no body to wake.
    Step();
    Engine(box).SetAwake(false);
    pool->SetDensity(3.0f);
    EXPECT_TRUE(Engine(box).IsAwake());
    // A negative density is clamped to zero.
    pool->SetDensity(-1.0f);
    EXPECT_EQ(pool->GetDensity(), 0.0f);
}
} // namespace
