#pragma once
// Stand-in of the renderer base as command buffers reach it, until the meshes subsystem exists:
// a renderer runs its will-render callbacks and fills a render node for itself. Renderers are not
// components of this player yet, so the object behind an instance id is turned into its renderer
// by a lookup the subsystem (or a test double) installs; without one no object is a renderer.
// Main thread only.
class Object;
class RenderNodeQueue;

// Where the renderer's node goes.
struct RenderNodeInfo
{
    int nodeIndex = -1;
};

class BaseRenderer
{
public:
    BaseRenderer() = default;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;
    virtual ~BaseRenderer() = default;

    // The scripts' OnWillRenderObject calls of the renderer's game object.
    virtual void InvokeWillRenderCallbacks() {}
    // Fills the node at info.nodeIndex and answers its index, -1 for no node.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeInfo& info) = 0;
};

using BaseRendererLookup = BaseRenderer* (*)(Object& object);
inline BaseRendererLookup& GetBaseRendererLookup()
{
    static BaseRendererLookup s_Lookup = nullptr;
    return s_Lookup;
}
inline BaseRenderer* FindBaseRenderer(Object* object)
{
    return object != nullptr && GetBaseRendererLookup() != nullptr ? GetBaseRendererLookup()(*object) : nullptr;
}
