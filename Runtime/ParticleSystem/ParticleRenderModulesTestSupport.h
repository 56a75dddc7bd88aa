#pragma once
// What the render-time module tests share: a buffer of opaque white particles of size 1 at
// chosen ages and speeds, their managed records, and curves and gradients made the way a game
// maker draws them.
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"

#include <vector>

struct RenderModuleBuffer : ParticleModuleBuffer
{
    explicit RenderModuleBuffer(size_t n, bool size3D = false) : ParticleModuleBuffer(n)
    {
        if (size3D)
            particles.SetUsesSize3D();
        const size_t padded = (n + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
        {
            particles.color[i] = 0xFFFFFFFFu;
            for (int c = 0; c < (size3D ? 3 : 1); ++c)
                particles.size[c][i] = 1.0f + float(c);
        }
        colors.assign(padded, 0);
        for (auto& axis : sizes)
            axis.assign(padded, 0.0f);
        frames.assign(padded, -1.0f);
    }
    // The age in percent and a start lifetime of 2 s.
    void SetAge(size_t i, float percent)
    {
        particles.lifetime[i] = percent;
        particles.inverseStartLifetime[i] = 0.5f;
    }
    // The buffer's colours and sizes copied out, as the render-time evaluation starts.
    ParticleRenderValues CopyOut()
    {
        const size_t padded = colors.size();
        for (size_t i = 0; i < padded; ++i)
        {
            colors[i] = particles.color[i];
            for (int c = 0; c < 3; ++c)
                sizes[c][i] = particles.usesSize3D || c == 0 ? particles.size[c][i] : 0.0f;
        }
        ParticleRenderValues out;
        out.colors = colors.data();
        for (int c = 0; c < 3; ++c)
            out.sizes[c] = sizes[c].data();
        out.frames = frames.data();
        return out;
    }
    ParticleSystemParticle Record(size_t i) const
    {
        ParticleSystemParticle record{};
        particles.CopyToScriptParticles(&record, 1, i);
        return record;
    }

    std::vector<uint32_t> colors;
    std::vector<float> sizes[3];
    std::vector<float> frames;
};

// Two keys (0, from) and (1, to) with the slope between them, scalar 1; the fast form rebuilt, or
// left unbuilt so the keyframe path evaluates it.
inline void SetLinearCurve(MinMaxCurve& curve, float from, float to, bool keepKeyframePath = false)
{
    curve = MinMaxCurve();
    Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
    keys[0].outSlope = keys[1].inSlope = to - from;
    keys[0].inSlope = keys[1].outSlope = 0.0f;
    curve.GetMaxCurve().Assign(keys, keys + 2);
    curve.SetMode(kMinMaxCurve);
    if (!keepKeyframePath)
        curve.SetScalar(1.0f);
}

// Colour keys of one colour, alpha keys from a0 at 0 to a1 at 1.
inline void SetFadingGradient(Gradient& gradient, const ColorRGBAf& color, float a0, float a1)
{
    const Gradient::ColorKey colorKeys[2] = {{color, 0.0f}, {color, 1.0f}};
    const Gradient::AlphaKey alphaKeys[2] = {{a0, 0.0f}, {a1, 1.0f}};
    gradient.SetKeys(colorKeys, 2, alphaKeys, 2);
}
// Opaque black at 0 to opaque white at 1.
inline void SetBlackToWhiteGradient(Gradient& gradient)
{
    const Gradient::ColorKey colorKeys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const Gradient::AlphaKey alphaKeys[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colorKeys, 2, alphaKeys, 2);
}
