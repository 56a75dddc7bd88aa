#pragma once
// Sprite objects for data folders, cut out of a builder texture as a script's Sprite.Create makes
// them (a quad over the rectangle, UVs computed). The builder then writes them through their own
// transfer beside their texture. Main thread.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/Sprite.h"

class Texture2D;

// A live sprite over the texture; the caller deletes it once the file is written.
Sprite* MakeBuilderSprite(const char* name, Texture2D* texture, const Rectf& rect, const Vector2f& pivot,
                          float pixelsPerUnit, int meshShape = 0);
