#pragma once
// The built-in soft spot cookie ("Soft.psd" of the built-in resource file), which the render
// settings give spot lights without a cookie of their own: white, its alpha the spot cone's
// fall-off over the cookie's disc. With r the distance from the centre over the half width (1 at
// the cone's edge), alpha = clamp((1 - r) / (1 - kSoftSpotCookieInner), 0, 1): full inside
// kSoftSpotCookieInner, falling linearly to 0 at the edge, each texel at its centre's r, the border
// texels 0. 64 x 64 RGBA32, bilinear, clamped.
#include "Runtime/Textures/Texture2D.h"

inline constexpr const char* kSoftSpotCookieName = "Soft.psd";
inline constexpr int64_t kSoftSpotCookieLocalIdentifier = 10001;
inline constexpr int kSoftSpotCookieSize = 64;
inline constexpr float kSoftSpotCookieInner = 0.75f;

// A live texture; the caller deletes it once the file is written.
Texture2D* MakeSoftSpotCookie();
