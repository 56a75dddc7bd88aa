// The tire curves and the tire force callback: the curve's three pieces, a curve already at its
// extremum at zero slip, the friction ellipse, and flat curves that must not reach the body as
// inf or NaN; the wheel's scaled lengths, floors and steer range; its offsets and world pose.
#include "Runtime/Physics/Vehicles/WheelColliderValues.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"
#include "Runtime/Physics/Vehicles/WheelGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ShaderOut
{
    float torque = -1.0f, longForce = -1.0f, latForce = -1.0f, align = -1.0f;
};

ShaderOut RunShader(const WheelFrictionCurves& curves, float longSlip, float latSlip, float radius, float load)
{
    ShaderOut out;
    WheelTireForceShader(&curves, 1.0f, longSlip, latSlip, 0.0f, 0.0f, radius, 1.0f / radius, load, 1.0f, load, 9.81f,
                         1.0f / 9.81f, out.torque, out.longForce, out.latForce, out.align);
    return out;
}

TEST(WheelFrictionCurveTest, RisesToTheExtremumEasesToTheAsymptoteAndStaysFlatWithAZeroExtremumSlipAtItsPeak)
{
    const WheelFrictionCurve curve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    EXPECT_FLOAT_EQ(curve.Evaluate(0.0f), 0.0f);
    // t = 0.5: 0.5 + 0.25 - 0.125.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.2f), 0.625f);
    EXPECT_FLOAT_EQ(curve.Evaluate(-0.2f), 0.625f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.4f), 1.0f);
    // t = 0.5 between the extremum and the asymptote: 1 - 0.5 × 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.6f), 0.75f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.8f), 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(5.0f), 0.5f);

    const WheelFrictionCurve atPeak{0.0f, 2.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_FLOAT_EQ(atPeak.Evaluate(0.0f), 2.0f);
    EXPECT_FLOAT_EQ(atPeak.Evaluate(0.5f), 1.5f);
    // Extremum and asymptote at one slip: a step, no division by the zero span.
    const WheelFrictionCurve step{0.5f, 1.0f, 0.5f, 0.25f, 1.0f};
    EXPECT_FLOAT_EQ(step.Evaluate(0.5f), 0.25f);
}

TEST(WheelTireForceShaderTest, TheDefaultsStartFromTheTable)
{
    const WheelFrictionCurves curves;
    EXPECT_FLOAT_EQ(curves.forward.extremumSlip, 0.4f);
    EXPECT_FLOAT_EQ(curves.forward.asymptoteValue, 0.5f);
    EXPECT_FLOAT_EQ(curves.sideways.extremumSlip, 0.2f);
    EXPECT_FLOAT_EQ(curves.sideways.asymptoteSlip, 0.5f);
    EXPECT_FLOAT_EQ(curves.sideways.asymptoteValue, 0.75f);
}

TEST(WheelTireForceShaderTest, ForcesFollowTheCurvesWithinTheFrictionEllipseAndFlatAxesGiveNoForce)
{
    const WheelFrictionCurve forward{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
    const WheelFrictionCurve sideways{0.2f, 1.0f, 0.5f, 0.75f, 0.5f};
    const WheelFrictionCurve flat{0.4f, 0.0f, 0.8f, 0.5f, 1.0f};
    const WheelFrictionCurve negative{0.4f, -1.0f, 0.8f, 0.5f, 1.0f};
    const float inv2 = 1.0f / std::sqrt(2.0f);
    struct Case
    {
        const char* name;
        WheelFrictionCurve forward, sideways;
        float longSlip, latSlip;
        float longForce, latForce; // before stiffness and load
    };
    const Case cases[] = {
        {"inside the ellipse", forward, sideways, 0.2f, 0.0f, 0.625f, 0.0f},
        {"lateral force opposes the slip", forward, sideways, 0.0f, 0.1f, 0.0f, -0.625f},
        {"negative slips", forward, sideways, -0.2f, -0.1f, -0.625f, 0.625f},
        // Both at their extremum: v = 2, each divided by sqrt(2).
        {"on the ellipse's edge both shrink", forward, sideways, 0.4f, 0.2f, inv2, -inv2},
        {"forward flat", flat, sideways, 0.6f, 0.2f, 0.0f, -1.0f},
        {"sideways flat, ellipse over forward alone", forward, flat, 0.4f, 0.3f, 1.0f, 0.0f},
        {"negative extremum is flat", negative, sideways, 0.4f, 0.1f, 0.0f, -0.625f},
        {"both flat", flat, flat, 0.5f, 0.5f, 0.0f, 0.0f},
    };
    const float load = 4000.0f, radius = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WheelFrictionCurves curves{c.forward, c.sideways};
        const ShaderOut out = RunShader(curves, c.longSlip, c.latSlip, radius, load);
        ASSERT_TRUE(std::isfinite(out.longForce) && std::isfinite(out.latForce) && std::isfinite(out.torque));
        EXPECT_NEAR(out.longForce, c.longForce * c.forward.stiffness * load, 1e-3f * load);
        EXPECT_NEAR(out.latForce, c.latForce * c.sideways.stiffness * load, 1e-3f * load);
        EXPECT_FLOAT_EQ(out.torque, -out.longForce * radius);
        EXPECT_EQ(out.align, 0.0f);
    }
}

TEST(WheelColliderValuesTest, LengthsScaleByTheMagnitudeOfYAndNeverReachTheKitBelowTheirFloorOrAsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, scaleY, length, forceAppDistance;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 0.5f, 0.5f},     {0.5f, 2.0f, 1.0f, 1.0f},          {0.5f, -2.0f, 1.0f, 1.0f},
        {-0.3f, 1.0f, 0.3f, -0.3f},   {0.0f, 1.0f, kWheelMinimumLength, 0.0f},
        {0.5f, 0.0f, kWheelMinimumLength, 0.0f},
        {nan, 1.0f, kWheelMinimumLength, 0.0f}, {inf, 1.0f, kWheelMinimumLength, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " at scale " << c.scaleY);
        EXPECT_FLOAT_EQ(ScaledWheelLength(c.value, c.scaleY), c.length);
        EXPECT_FLOAT_EQ(ScaledForceAppPointDistance(c.value, c.scaleY), c.forceAppDistance);
    }
    EXPECT_FLOAT_EQ(RaiseWheelValue(20.0f, kWheelMinimumLength), 20.0f);
    EXPECT_FLOAT_EQ(RaiseWheelValue(-1.0f, kWheelMinimumDampingRate), kWheelMinimumDampingRate);
    EXPECT_FLOAT_EQ(RaiseWheelValue(nan, kWheelMinimumDampingRate), kWheelMinimumDampingRate);
}

TEST(WheelColliderValuesTest, SteerAnglesStayWithinAFullTurnAndNonFiniteOrTinyAnglesAreStraight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {{30.0f, 30.0f}, {400.0f, 360.0f}, {-400.0f, -360.0f}, {nan, 0.0f},
                          {inf, 0.0f},    {-inf, 0.0f},     {0.000001f, 0.0f},  {-45.0f, -45.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ClampWheelSteerAngle(c.in), c.out) << c.in;
    // The slot stores radians; the getter reads degrees back.
    EXPECT_NEAR(WheelSteerRadiansToDegrees(WheelSteerDegreesToRadians(ClampWheelSteerAngle(400.0f))), 360.0f, 1e-3f);
    EXPECT_NEAR(WheelSteerDegreesToRadians(90.0f), 1.5707963f, 1e-6f);
}
void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(WheelGeometryTest, OffsetsAreAboutTheCentreOfMassInTheBodysFrameAtTheRestPoint)
{
    // A body at (10, 1, 0) turned 90 degrees about +Y (its +X points to world -Z), its centre of
    // mass 0.5 forward; the wheel's compressed centre 1 to the body's right and 0.2 below.
    const float h = std::sqrt(0.5f);
    const Quaternionf turn(0.0f, h, 0.0f, h);
    const Vector3f body(10.0f, 1.0f, 0.0f);
    const Vector3f com(0.0f, 0.0f, 0.5f);
    const Vector3f wheelWorld = body + RotateByQuaternion(turn, Vector3f(1.0f, -0.2f, 0.0f));
    const Vector3f down(0.0f, -1.0f, 0.0f);
    // Travel 0.3 at target 0.5: the rest point 0.15 below; radius 0.5, force height 0.1.
    const WheelOffsets offsets = ComputeWheelOffsets(body, turn, com, wheelWorld, down, 0.5f, 0.3f, 0.5f, 0.1f);
    ExpectNear(offsets.centre, Vector3f(1.0f, -0.35f, -0.5f));
    ExpectNear(offsets.forceApp, Vector3f(1.0f, -0.75f, -0.5f));
}

TEST(WheelGeometryTest, TheWorldPoseFollowsTheJounceTheSteerAndTheRotation)
{
    const Vector3f body(0.0f, 2.0f, 0.0f);
    const Quaternionf still(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f com(0.0f, 0.0f, 0.0f);
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const float pi = 3.14159265f;
    WheelWorldPose pose = ComputeWheelWorldPose(body, still, com, Vector3f(1.0f, -0.5f, 1.0f), down, 0.0f, 0.0f, 0.0f);
    ExpectNear(pose.position, Vector3f(1.0f, 1.5f, 1.0f));
    // A jounce of 0.1 lifts the wheel along the travel.
    pose = ComputeWheelWorldPose(body, still, com, Vector3f(1.0f, -0.5f, 1.0f), down, 0.1f, pi / 2.0f, 0.0f);
    ExpectNear(pose.position, Vector3f(1.0f, 1.6f, 1.0f));
    // Steered a quarter turn the wheel's forward (+Z) points along +X.
    ExpectNear(RotateByQuaternion(pose.rotation, Vector3f(0.0f, 0.0f, 1.0f)), Vector3f(1.0f, 0.0f, 0.0f));
    // Rolled a quarter turn unsteered its up (+Y) turns to +Z.
    pose = ComputeWheelWorldPose(body, still, com, Vector3f(0.0f, 0.0f, 0.0f), down, 0.0f, 0.0f, pi / 2.0f);
    ExpectNear(RotateByQuaternion(pose.rotation, Vector3f(0.0f, 1.0f, 0.0f)), Vector3f(0.0f, 0.0f, 1.0f));
}
} // namespace
