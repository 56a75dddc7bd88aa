#pragma once
// The engine logo that the start-up splash draws, made by the builder for the built-in resource
// file: a cube seen from above one corner, its top, left and right faces in three greys on a
// transparent square (drawn here, pixel by pixel). Main thread.
#include "Runtime/Core/Math/Color.h"

class Sprite;
class Texture2D;

inline constexpr int kSplashLogoSize = 128;
inline constexpr const char* kSplashLogoName = "NimboSplash-cube.png";

// The logo's pixel at (x, y), row 0 at the bottom as the texture stores it.
ColorRGBA32 SplashLogoPixel(int x, int y);
// A live readable RGBA texture of kSplashLogoSize square holding the logo, bilinear and clamped;
// the caller deletes it once the file is written.
Texture2D* MakeSplashLogoTexture();
// A live sprite over the whole texture, pivot at its centre; the caller deletes it.
Sprite* MakeSplashLogoSprite(Texture2D* texture);
