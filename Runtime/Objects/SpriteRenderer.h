#pragma once
// What the object model (and the 2D physics below the meshes library) reads of sprite renderers
// and sprites, which stand above it: a SpriteRenderer component's `m_Sprite` (resolved), a
// Sprite's `m_Rect` (pixels) and `m_PixelsToUnits`, `Sprite::GetBounds` and its physics outline.
// The meshes library's SpriteRenderer class initialization (or a test double) fills in the table;
// with none installed no renderer has a sprite. Main thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class Component;
class Polygon2D;
class Sprite; // the meshes library's

inline constexpr int32_t kSpriteRendererClassID = 212;

struct SpriteRuntime
{
    // The renderer's `m_Sprite`, resolved; null for none.
    Sprite* (*rendererSprite)(Component& spriteRenderer);
    Rectf (*spriteRect)(const Sprite& sprite);
    float (*spritePixelsToUnits)(const Sprite& sprite);
    // The local bounding box from the rectangle, offset and pixels per unit.
    void (*spriteBounds)(const Sprite& sprite, Vector3f& centre, Vector3f& extents, Vector2f offset,
                         Vector2f secondOffset, bool flipX, bool flipY);
    // The sprite's physics outline (its custom physics shape when it has one) in its local units,
    // appended to paths; none without the sprite subsystem.
    void (*spritePhysicsOutline)(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection,
                                 Polygon2D& paths);
};

inline SpriteRuntime& GetSpriteRuntime()
{
    static SpriteRuntime runtime{};
    return runtime;
}

inline Sprite* GetSpriteRendererSprite(Component& spriteRenderer)
{
    const SpriteRuntime& runtime = GetSpriteRuntime();
    return runtime.rendererSprite ? runtime.rendererSprite(spriteRenderer) : nullptr;
}
inline Rectf GetSpriteRect(const Sprite& sprite)
{
    const SpriteRuntime& runtime = GetSpriteRuntime();
    return runtime.spriteRect ? runtime.spriteRect(sprite) : Rectf(0, 0, 0, 0);
}
inline float GetSpritePixelsToUnits(const Sprite& sprite)
{
    const SpriteRuntime& runtime = GetSpriteRuntime();
    return runtime.spritePixelsToUnits ? runtime.spritePixelsToUnits(sprite) : 100.0f;
}
inline void GetSpriteBounds(const Sprite& sprite, Vector3f& centre, Vector3f& extents,
                            Vector2f offset = {0, 0}, Vector2f secondOffset = {0, 0}, bool flipX = false,
                            bool flipY = false)
{
    const SpriteRuntime& runtime = GetSpriteRuntime();
    centre = Vector3f(0, 0, 0);
    extents = Vector3f(0, 0, 0);
    if (runtime.spriteBounds)
        runtime.spriteBounds(sprite, centre, extents, offset, secondOffset, flipX, flipY);
}
inline void GenerateSpritePhysicsOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance,
                                        bool holeDetection, Polygon2D& paths)
{
    const SpriteRuntime& runtime = GetSpriteRuntime();
    if (runtime.spritePhysicsOutline)
        runtime.spritePhysicsOutline(sprite, detail, alphaTolerance, holeDetection, paths);
}
