#pragma once
// Float constants and helpers shared by the math value types. Pure functions, any thread.
#include <cmath>

// The single-precision pi every angle conversion in the math code uses.
inline constexpr float kPI = 3.14159265358979323846f;

// Thresholds given as "1 - epsilon" are compared in double so that the float epsilon is not
// rounded away against 1.
inline constexpr double OneMinusEpsilonInDouble(float epsilon)
{
    return 1.0 - static_cast<double>(epsilon);
}
