/*
 * Compares vectors, matrices and rotations within a tolerance and builds small matrices for the
 * math tests. The comparisons return a gtest AssertionResult, so a test wraps them in EXPECT_TRUE
 * and a failure prints the values that differed. Nothing here keeps state.
 */
#pragma once
// Comparison helpers for the math tests: element-wise closeness with the failing element named.
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <gtest/gtest.h>

#include <initializer_list>

inline constexpr float kDeg = kPI / 180.0f;

inline testing::AssertionResult Vector3Near(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    // Negating <= rather than testing > makes a NaN fail, because NaN <= tolerance is false.
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return testing::AssertionFailure()
                   << "component " << i << ": (" << actual.x << ", " << actual.y << ", " << actual.z
                   << ") vs (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
    return testing::AssertionSuccess();
}

template <typename Matrix>
testing::AssertionResult MatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    // Counted by size, 36 bytes giving 9 for Matrix3x3f, so Matrix must hold nothing but floats.
    constexpr int kCount = sizeof(Matrix) / sizeof(float);
    for (int i = 0; i < kCount; ++i)
        if (!(std::abs(actual[i] - expected[i]) <= tolerance))
            return testing::AssertionFailure()
                   << "element " << i << ": " << actual[i] << " vs " << expected[i];
    return testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions this is the cosine of half the angle between the rotations, so a
    // tolerance of 1e-6 still accepts about 0.0028 radians.
    const float d = std::abs(Dot(a, b));
    if (std::abs(d - 1.0f) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "|a.b| = " << d << " for (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") and ("
           << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline Matrix4x4f MakeMatrix(std::initializer_list<float> columnMajor)
{
    Matrix4x4f m;
    int i = 0;
    // Values arrive in storage order: the first four fill column 0.
    for (float value : columnMajor)
        m[i++] = value;
    return m;
}

inline Matrix4x4f Identity4x4()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
