#pragma once
// Real roots of a t^2 + b t + c = 0 in single precision, shared by light-range fitting, the
// bounds code and the sprite outline decimation (hence in the core, header-only). Pure, any thread.
#include <cmath>

// Returns how many roots were written. A nearly zero a makes the equation linear: one root -c / b,
// or none when b is nearly zero too. Otherwise a negative discriminant gives none, and any other
// gives two, (s - b) / 2a and (-s - b) / 2a, equal when the discriminant is 0. Roots not counted
// are left unwritten.
inline int SolveQuadratic(float a, float b, float c, float& root1, float& root2)
{
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) > 0.00001f)
        {
            root1 = -c / b;
            return 1;
        }
        return 0;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float s = std::sqrt(discriminant);
    const float k = 0.5f / a;
    root1 = (s - b) * k;
    root2 = (-s - b) * k;
    return 2;
}
