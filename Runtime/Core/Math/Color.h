#pragma once
// Float RGBA colour record. Plain value type: no invariants, any thread. The packed colour
// and the colour operations live with the gradient code.
#include <type_traits>

struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
};

static_assert(sizeof(ColorRGBAf) == 16);
static_assert(std::is_trivially_copyable_v<ColorRGBAf> && std::is_standard_layout_v<ColorRGBAf>);
