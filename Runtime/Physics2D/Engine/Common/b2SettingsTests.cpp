/*
 * Pins the tunable globals to their starting values, the fixed constants to theirs, and b2Log to
 * printf formatting on standard output. The tunables are mutable and read live, so the first test
 * holds only while nothing in the process has written them.
 */
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(b2Settings, TunablesStartAtTheSettingsDefaults)
{
    struct Case
    {
        const char* name;
        float value;
        float expected;
    };
    // The array copies each tunable beside its name, so a failure in the loop says which one
    // differs.
    const Case cases[] = {
        {"b2_polygonRadius", b2_polygonRadius, 0.01f},
        {"b2_velocityThreshold", b2_velocityThreshold, 1.0f},
        {"b2_maxLinearCorrection", b2_maxLinearCorrection, 0.2f},
        {"b2_maxAngularCorrection", b2_maxAngularCorrection, 0.13962634f},
        {"b2_maxTranslation", b2_maxTranslation, 100.0f},
        {"b2_maxTranslationSquared", b2_maxTranslationSquared, 10000.0f},
        {"b2_maxRotation", b2_maxRotation, 6.2831855f},
        {"b2_maxRotationSquared", b2_maxRotationSquared, 6.2831855f * 6.2831855f},
        {"b2_baumgarte", b2_baumgarte, 0.2f},
        {"b2_toiBaumgarte", b2_toiBaumgarte, 0.75f},
        {"b2_timeToSleep", b2_timeToSleep, 0.5f},
        {"b2_linearSleepTolerance", b2_linearSleepTolerance, 0.01f},
        {"b2_angularSleepTolerance", b2_angularSleepTolerance, 0.034906585f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name; // bit for bit: the settings write the same float products
}

TEST(b2Settings, FixedConstants)
{
    EXPECT_EQ(b2_epsilon, 1.1920929e-7f);
    EXPECT_EQ(b2_pi, 3.14159274f);
    EXPECT_EQ(b2_linearSlop, 0.005f);
    // Derived in float as 2 / 180 * b2_pi, so it is compared within a few units in the last place,
    // not exactly.
    EXPECT_FLOAT_EQ(b2_angularSlop, 0.0349066f);
    EXPECT_EQ(b2_maxPolygonVertices, 8);
    EXPECT_EQ(b2_aabbExtension, 0.1f);
    EXPECT_EQ(b2_aabbMultiplier, 2.0f);
}

TEST(b2Log, FormatsToStandardOutput)
{
    testing::internal::CaptureStdout();
    b2Log("  jd.bodyA = bodies[%d];\n", 3);
    // The conversion is %.15le; the f after it is literal text and ends the printed number as a
    // float literal.
    b2Log("  jd.referenceAngle = %.15lef;\n", 0.5);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  jd.bodyA = bodies[3];\n  jd.referenceAngle = 5.000000000000000e-01f;\n");
}
