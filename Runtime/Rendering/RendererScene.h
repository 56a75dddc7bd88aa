#pragma once
// The renderer scene: every registered renderer's node, world bounds and visibility byte, which
// cameras cull. A handle is the node's index; static (occlusion-baked) nodes come first. While
// rendering callbacks run (the prevent-add-remove counter is above 0) additions are refused and
// removals are queued until EndCameraRender. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"

#include <cstdint>
#include <cstring>

enum SceneVisibility : uint8_t
{
    kSceneVisibleNow = 1 << 0,
    kSceneVisiblePreviousFrame = 1 << 1,
    kSceneBecameVisibleSent = 1 << 2,
};

class RendererScene
{
public:
    RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;
    ~RendererScene();

    // The handle, or -1 while rendering callbacks run (or when the heap refuses to grow the table,
    // which the memory manager has reported).
    SceneHandle AddRenderer(BaseRenderer& renderer);
    SceneHandle AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // The renderer the node held; null for a bad handle.
    BaseRenderer* RemoveRenderer(SceneHandle handle)
    {
        // Inline for the common case, a dynamic node removed outside rendering: a scene of many
        // renderers misses the cache on every array a removal touches, and a call's own work kept
        // fewer removals in flight at once.
        if (handle < m_StaticNodeCount || handle >= GetRendererCount() || m_PreventAddRemove > 0)
            return RemoveRendererOtherwise(handle);
        BaseRenderer* removed = m_Nodes[handle].renderer;
        const SceneHandle last = GetRendererCount() - 1;
        // The moved node is read from the end, which is in cache; the freed slot is only written.
        const SceneNode& moved = m_Nodes[last];
        if (handle != last && moved.renderer != nullptr)
        {
            // The whole node is copied straight from the array. Copied through a local, its fields
            // were reloaded from two stores just made, and such a load waits until every earlier
            // store (each a cache miss in a large scene) has reached the cache.
            // The freed slot's bounds lie in another line not in cache: asked for now, its miss
            // overlaps the node's.
            __builtin_prefetch(&m_Bounds[handle], 1);
            std::memcpy(static_cast<void*>(&m_Nodes[handle]), &moved, sizeof(SceneNode));
            m_Bounds[handle] = m_Bounds[last];
            m_Visibility[handle] = m_Visibility[last];
            if (moved.flags & kSceneNodeBoundsDirty)
                m_DirtyList.push_back(handle);
            moved.renderer->SetSceneHandle(handle);
        }
        m_Nodes.pop_back();
        m_Bounds.pop_back();
        m_Visibility.pop_back();
        return removed;
    }
    void SetBoundsDirty(SceneHandle handle)
    {
        SceneNode& node = m_Nodes[handle];
        if (node.flags & kSceneNodeBoundsDirty)
            return;
        m_DirtyList.push_back(handle);
        node.flags |= kSceneNodeBoundsDirty;
    }
    void SetNodeDirty(SceneHandle handle) { SetBoundsDirty(handle); }
    void UpdateDirtyBounds();

    void BeginCameraRender();
    // Performs the removals queued during the camera, highest handle first.
    void EndCameraRender();
    // True raises the counter, false lowers it.
    void SetPreventAddRemove(bool prevent) { m_PreventAddRemove += prevent ? 1 : -1; }
    bool IsAddRemovePrevented() const { return m_PreventAddRemove > 0; }

    // Culling's visible lists: static node indices, and dynamic ones counted from the first
    // dynamic node.
    void NotifyVisible(const int* staticVisible, int staticCount, const int* dynamicVisible, int dynamicCount);
    void NotifyInvisible();
    void UpdatePreviousMatrices();
    void ClearIntermediateRenderers();

    void InvalidateStaticNodes();
    void ClearStaticNodes();
    void RebuildStaticNodes();
    // Forwards a bound portal's open state to the occlusion data's portal state buffer.
    void SetOcclusionPortalOpen(int portal, bool open);

    int GetRendererCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticNodeCount() const { return m_StaticNodeCount; }
    int GetDynamicNodeCount() const { return GetRendererCount() - m_StaticNodeCount; }
    SceneNode& GetRendererNode(SceneHandle handle) { return m_Nodes[handle]; }
    AABB& GetRendererAABB(SceneHandle handle) { return m_Bounds[handle]; }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[handle]; }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticNodeCount; }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticNodeCount; }
    const void* GetOcclusionData() const { return m_OcclusionData; }
    const uint8_t* GetPortalStates() const { return m_PortalStates; }
    int GetDirtyCount() const { return static_cast<int>(m_DirtyList.size()); }
    int GetDirtyCapacity() const { return static_cast<int>(m_DirtyList.capacity()); }
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }

private:
    // A bad handle, a removal while rendering (queued) or a static node (kept as a placeholder).
    BaseRenderer* RemoveRendererOtherwise(SceneHandle handle);

    // Every array carries the dynamic-array label, so the scene's memory shows under it.
    dynamic_array<SceneHandle> m_PendingRemovals{kMemDynamicArray};
    dynamic_array<SceneNode> m_Nodes{kMemDynamicArray};
    dynamic_array<AABB> m_Bounds{kMemDynamicArray};
    dynamic_array<uint8_t> m_Visibility{kMemDynamicArray};
    dynamic_array<SceneHandle> m_DirtyList{kMemDynamicArray};
    uint8_t* m_PortalStates = nullptr;
    const void* m_OcclusionData = nullptr;
    int m_StaticNodeCount = 0;
    int32_t m_PreventAddRemove = 0;
    bool m_RebuildStaticNodes = false;
};

RendererScene& GetRendererScene();
// Points the renderers' scene calls at this scene; run at start-up.
void InstallRendererSceneHooks();
