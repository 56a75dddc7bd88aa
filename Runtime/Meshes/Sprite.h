#pragma once
// Least form of Sprite until meshes and sprites land. What the engine asks of a sprite so far:
// its rectangle in pixels and its render data (the texture it lies in and the texel rectangle it
// occupies there), and that every live sprite rebuilds its texture-dependent data after the
// master texture limit changed. The class is not registered yet: sprites come from the
// resource loaders of their own subsystem, which replace this one, and callers reach them
// through plain object pointers. The refresh request reaches nobody and is counted so that tests
// see it made. Main thread.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

struct SpriteRenderData
{
    PPtr<Object> texture; // a Texture
    Rectf textureRect{0.0f, 0.0f, 0.0f, 0.0f};
};

class Sprite : public NamedObject
{
public:
    static constexpr int kPersistentTypeID = 213;

    Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const SpriteRenderData& GetRenderData() const { return m_RenderData; }
    SpriteRenderData& GetRenderData() { return m_RenderData; }

    // Sets the refresh flag of every live sprite.
    static void SetRefreshFlagOnAllSprites() { ++RefreshRequestCount(); }
    static int& RefreshRequestCount()
    {
        static int s_Count = 0;
        return s_Count;
    }

private:
    Rectf m_Rect{0.0f, 0.0f, 0.0f, 0.0f};
    SpriteRenderData m_RenderData;
};
