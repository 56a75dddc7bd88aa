/*
 * Adds, subtracts, scales and compares pairs of floats, component by component, and pins their
 * memory layout with compile-time checks.
 */
#pragma once
// Two-component float vector. Plain value type: no invariants, no allocation, any thread.
#include <type_traits>

struct Vector2f
{
    float x, y;

    // Defaulted, so a plain "Vector2f v;" leaves x and y unset; Vector2f{} gives zeros.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // i must be 0 or 1 and is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    friend constexpr bool operator==(const Vector2f& a, const Vector2f& b)
    {
        return a.x == b.x && a.y == b.y;
    }

    friend constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b)
    {
        return {a.x + b.x, a.y + b.y};
    }
    friend constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b)
    {
        return {a.x - b.x, a.y - b.y};
    }
    friend constexpr Vector2f operator*(const Vector2f& v, float s) { return {v.x * s, v.y * s}; }
};

static_assert(sizeof(Vector2f) == 8);
static_assert(std::is_trivially_copyable_v<Vector2f> && std::is_standard_layout_v<Vector2f>);
