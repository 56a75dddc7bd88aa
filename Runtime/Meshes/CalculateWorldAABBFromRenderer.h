#pragma once
// The bounds of a game object's renderer in the game object's own local space, for components
// that fit themselves to what is drawn (the 2D box and circle colliders). Header-only: it answers
// from the renderer interface's lookup, so callers need not link the renderers. Found false
// (and a zero box) without a renderer. Main thread only.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Objects/GameObject.h"

inline bool CalculateWorldAABBFromRenderer(const GameObject& gameObject, AABB& out)
{
    out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const BaseRenderer* renderer = FindBaseRenderer(&gameObject.GetComponentAtIndex(i));
        if (renderer == nullptr)
            continue;
        out = renderer->GetRendererData().localAABB;
        return true;
    }
    return false;
}
