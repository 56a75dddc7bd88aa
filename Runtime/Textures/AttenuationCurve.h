#pragma once
// The light attenuation curve of the built-in attenuation texture and the forward light setup:
// 1 / (1 + 25 t), faded linearly to 0 between t = 0.64 and t = 1, 0 above 1. The constants are
// the single-precision values the attenuation texture is generated with. Any thread.

inline float AttenuationCurve(float t)
{
    float a = 1.0f / (1.0f + 25.0f * t);
    const float kFadeStart = 0.64000005f;
    if (t >= kFadeStart)
        a = t > 1.0f ? 0.0f : a * (1.0f - (t - kFadeStart) / 0.35999995f);
    return a;
}
