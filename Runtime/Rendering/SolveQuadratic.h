#pragma once
// Real roots of a x^2 + b x + c = 0, as the light-range fitting uses them. Header-only until the
// lighting code has a library of its own.
#include <cmath>

// Returns the number of roots written: a nearly zero a leaves the linear root -c / b (none when b
// is nearly zero too), a negative discriminant none, else both roots.
inline int SolveQuadratic(float a, float b, float c, float& root1, float& root2)
{
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(b) > 1e-5f)
        {
            root1 = -c / b;
            return 1;
        }
        return 0;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    root1 = (root - b) * (0.5f / a);
    root2 = (-root - b) * (0.5f / a);
    return 2;
}
