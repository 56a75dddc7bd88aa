/*
 * Holds four packed floats that can be read by name or index and compared exactly, component by
 * component.
 */
#pragma once
// Four-component float vector. Plain value type: no invariants, no allocation, any thread.
#include <type_traits>

struct Vector4f
{
    float x, y, z, w;

    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // i runs from 0 to 3 and is not checked; indexing relies on the members lying in order from x.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Vector4f& a, const Vector4f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

static_assert(sizeof(Vector4f) == 16);
static_assert(std::is_trivially_copyable_v<Vector4f> && std::is_standard_layout_v<Vector4f>);
