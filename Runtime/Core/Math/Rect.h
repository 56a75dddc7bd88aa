#pragma once
// Float rectangle: origin and size. Plain value type: no invariants, any thread.
#include <type_traits>

struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }
};

static_assert(sizeof(Rectf) == 16);
static_assert(std::is_trivially_copyable_v<Rectf> && std::is_standard_layout_v<Rectf>);
