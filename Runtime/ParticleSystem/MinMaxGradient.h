#pragma once
// `MinMaxGradient`: a particle module's colour parameter, one colour, a gradient at a normalized
// input, or a per-particle random choice between two colours, between two gradients or along
// one gradient. Colours are packed 8-bit RGBA (r in the lowest byte); all blending is integer
// arithmetic on four packed colours at a time.
//
// The blend/fixed choice of the two gradients is made once per call by a variant (template
// arguments: the max gradient's mode, then the min gradient's), never per lane. Evaluation only
// reads, from any thread; writers run on the main thread after the particle jobs were waited
// for. Keyed forms (`OptimizedGradient`) are built per evaluation pass on the caller's stack.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"

#include <cstdint>
#include <emmintrin.h>

enum MinMaxGradientMode : int16_t
{
    kGradientColor = 0,        // maxColor
    kGradientGradient = 1,     // maxGradient at t
    kGradientTwoColors = 2,    // lerp of minColor and maxColor by r
    kGradientTwoGradients = 3, // lerp of the two gradients at t by r
    kGradientRandomColor = 4,  // maxGradient at r; also every value outside 0..3
};

// The managed MinMaxGradient struct of the particle scripting layer, as its bindings pass it.
struct MonoMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr minGradient; // managed Gradient or null
    ScriptingObjectPtr maxGradient;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
};

// Four packed colours: per channel a + (((b − a) × f + 128) >> 8) with f = trunc(255 × r), f
// kept to 0..255.
__m128i LerpColors4(__m128i a, __m128i b, __m128 r);
// A gradient at four inputs in its own mode.
__m128i EvaluateGradientByMode4(const Gradient& gradient, __m128 x);

template <GradientMode kMode>
__m128i EvaluateGradient4(const Gradient& gradient, __m128 x);
template <GradientMode kMode>
__m128i EvaluateOptimizedGradient4(const OptimizedGradient& gradient, __m128 t)
{
    return kMode == kGradientModeFixed ? gradient.EvaluateFixed4(t) : gradient.EvaluateBlend4(t);
}

// lerp(min keyed(t), max keyed(t), r), the keyed forms in the variant's modes.
template <GradientMode kMaxMode, GradientMode kMinMode>
__m128i LerpTwoOptimizedGradients4(const OptimizedGradient& minGradient, const OptimizedGradient& maxGradient,
                                   __m128 t, __m128 r)
{
    return LerpColors4(EvaluateOptimizedGradient4<kMinMode>(minGradient, t),
                       EvaluateOptimizedGradient4<kMaxMode>(maxGradient, t), r);
}

class MinMaxGradient
{
public:
    // Both gradients default (white, blend), both colours opaque white, mode 0.
    MinMaxGradient();

    // The variant chosen from the two gradients' modes.
    __m128i Evaluate4(__m128 t, __m128 r) const;
    template <GradientMode kMaxMode, GradientMode kMinMode>
    __m128i Evaluate4(__m128 t, __m128 r) const;
    // One particle: t and r in every lane, lane 0 returned.
    ColorRGBA32 Evaluate(float t, float r) const;

    __m128i LerpTwoColors4(__m128 r) const;
    template <GradientMode kMaxMode, GradientMode kMinMode>
    __m128i LerpTwoGradients4(__m128 t, __m128 r) const
    {
        return LerpColors4(EvaluateGradient4<kMinMode>(minGradient, t), EvaluateGradient4<kMaxMode>(maxGradient, t), r);
    }

    // The max gradient's keyed form into maxOut and, in mode 3 only, the min one's into minOut.
    void BuildOptimized(OptimizedGradient& maxOut, OptimizedGradient& minOut) const;

    MinMaxGradientMode GetMode() const { return static_cast<MinMaxGradientMode>(minMaxState); }

    // The particle scripting layer's assignment and read-back (main thread, the particle jobs
    // waited for).
    void SetFromScript(const MonoMinMaxGradient& script);
    void GetForScript(MonoMinMaxGradient& script) const;

    // Version 2: colours stored as four floats; a tolerant read of version 1 data takes the
    // packed colours as they are.
    static constexpr const char* GetTypeString() { return "MinMaxGradient"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        TransferColor(transfer, minColor, "minColor");
        TransferColor(transfer, maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;

private:
    template <typename TransferFunction>
    static void TransferColor(TransferFunction& transfer, ColorRGBA32& color, const char* name)
    {
        if constexpr (requires { transfer.IsFileVersionAtMost(1); })
            if (transfer.IsFileVersionAtMost(1))
            {
                transfer.Transfer(color, name);
                return;
            }
        // A field the data lacks keeps its value: byte / 255 converts back to the same byte.
        ColorRGBAf value(float(color.r / 255.0), float(color.g / 255.0), float(color.b / 255.0), float(color.a / 255.0));
        transfer.Transfer(value, name);
        if constexpr (TransferFunction::IsReading())
            color = ColorRGBA32(NormalizedFloatToByte(value.r), NormalizedFloatToByte(value.g),
                                NormalizedFloatToByte(value.b), NormalizedFloatToByte(value.a));
    }
};
