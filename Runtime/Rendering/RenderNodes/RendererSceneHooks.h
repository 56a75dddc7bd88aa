#pragma once
// The renderer scene's node as renderers see it, and the scene calls a renderer makes. The scene
// itself lives in the rendering library above this one, which installs these calls at start-up;
// with none installed a renderer simply stays out of the scene. Main thread only.
#include "Runtime/Core/Math/AABB.h"

#include <cstdint>

class BaseRenderer;

enum SceneNodeFlags : uint8_t
{
    kSceneNodeWillRender = 1 << 0, // the game object's component flags carry bit 4 (value 16)
    kSceneNodeBoundsDirty = 1 << 1,
    kSceneNodeRemovalQueued = 1 << 2,
};

struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodSystemIndex = 0;
    uint16_t lodGroupIndex = 0; // 0 = none
    uint32_t lodMask = 0;
    uint8_t flags = 0;
};

using SceneHandle = int;

struct RendererSceneHooks
{
    // The new handle, or -1 when the scene refuses the renderer.
    SceneHandle (*addRenderer)(BaseRenderer& renderer) = nullptr;
    void (*removeRenderer)(SceneHandle handle) = nullptr;
    void (*setBoundsDirty)(SceneHandle handle) = nullptr;
    // The node and its world bounds of a valid handle.
    SceneNode* (*getNode)(SceneHandle handle) = nullptr;
    AABB* (*getBounds)(SceneHandle handle) = nullptr;
};

inline RendererSceneHooks& GetRendererSceneHooks()
{
    static RendererSceneHooks s_Hooks;
    return s_Hooks;
}
