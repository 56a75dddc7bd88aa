/*
 * Keeps a flat table of renderers for culling, held in three parallel arrays (node, bounds,
 * visibility) in which one index, the scene handle, addresses all three. Slots below
 * m_StaticNodeCount mirror the static objects of the occlusion data, and dynamic renderers follow
 * them. Adding appends and removing moves the last node into the hole, so handles change and
 * renderers are told their new one. While m_PreventAddRemove is above zero, adds are refused and
 * removals are queued until EndCameraRender. InvalidateStaticNodes drops the static range at once,
 * and the next BeginCameraRender rebuilds it.
 */
#include "Runtime/Rendering/RendererScene.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <algorithm>
#include <unordered_map>

RendererScene& GetRendererScene()
{
    static RendererScene s_Scene;
    return s_Scene;
}

// Each lambda looks the scene up when it is called, so installing the hooks does not itself
// construct the scene.
void InstallRendererSceneHooks()
{
    RendererSceneHooks& hooks = GetRendererSceneHooks();
    hooks.addRenderer = [](BaseRenderer& renderer) { return GetRendererScene().AddRenderer(renderer); };
    hooks.removeRenderer = [](SceneHandle handle) { GetRendererScene().RemoveRenderer(handle); };
    hooks.setBoundsDirty = [](SceneHandle handle) { GetRendererScene().SetBoundsDirty(handle); };
    hooks.getNode = [](SceneHandle handle) { return &GetRendererScene().GetRendererNode(handle); };
    hooks.getBounds = [](SceneHandle handle) { return &GetRendererScene().GetRendererAABB(handle); };
}

// The scene-wide intermediate list is made first so that it outlives the global scene, whose
// destruction empties it.
RendererScene::RendererScene()
{
    GetGlobalIntermediateRenderers();
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    ClearStaticNodes();
}

// Returns the new handle, or -1 when adding is blocked or the table could not grow. The handle is
// not stored in the renderer here, so the caller has to keep it.
SceneHandle RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (m_PreventAddRemove > 0)
    {
        ReportLogMessage(Format("Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' "
                                "will not be added.",
                                renderer.GetRendererName()),
                         0, __FILE__, __LINE__, kLogModeError, renderer.GetRendererInstanceID(), 0, 0);
        return -1;
    }
    const AABB bounds = renderer.GetWorldAABB();
    renderer.UpdatePreviousMatrix();
    return AddNode(&renderer, renderer.GetLayer(), bounds);
}

// Appends at the end, so a new node always lands after the static range: with 5 nodes present the
// handle is 5. A null renderer is accepted and makes the placeholder that RebuildStaticNodes
// needs.
SceneHandle RendererScene::AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    const size_t count = m_Nodes.size();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    // If only the third push failed, the lengths would be 6, 6 and 5, and all of them go back to
    // 5. Every loop over the table relies on equal lengths.
    if (m_Nodes.size() != count + 1 || m_Bounds.size() != count + 1 || m_Visibility.size() != count + 1) [[unlikely]]
    {
        // A growth the heap refused adds nothing: the three arrays keep one length.
        m_Nodes.resize_uninitialized(count);
        m_Bounds.resize_uninitialized(count);
        m_Visibility.resize_uninitialized(count);
        return -1;
    }
    return static_cast<SceneHandle>(count);
}

// Covers the removals that cannot simply take the node out. Returns the renderer the node held, or
// null for a bad handle or an already emptied node.
BaseRenderer* RendererScene::RemoveRendererOtherwise(SceneHandle handle)
{
    if (handle < 0 || handle >= GetRendererCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_Nodes[handle];
    BaseRenderer* removed = node.renderer;
    if (m_PreventAddRemove > 0)
    {
        // The node keeps its slot and its renderer pointer for now, because moving nodes would
        // invalidate indices in use during rendering. The flag tells the other loops not to touch
        // that pointer.
        m_PendingRemovals.push_back(handle);
        node.flags |= kSceneNodeRemovalQueued;
        return removed;
    }
    if (handle < m_StaticNodeCount)
    {
        // The static range must keep matching the occlusion data.
        m_Visibility[handle] = 0;
        node.flags &= ~kSceneNodeBoundsDirty;
        node.renderer = nullptr;
        return removed;
    }
    // A dynamic node outside rendering: the inline path.
    return RemoveRenderer(handle);
}

void RendererScene::UpdateDirtyBounds()
{
    // Dirty nodes lie anywhere in the table and their renderers anywhere in memory. The node of
    // an entry a few steps ahead is fetched first, then (once it is in) that entry's renderer and
    // bounds slot, so the misses of several entries overlap.
    constexpr size_t kNodeAhead = 16;
    // At i = 0 the node of entry 16 is requested; at i = 8 that node is read to find its renderer,
    // by which time it should have arrived.
    constexpr size_t kRendererAhead = 8;
    const size_t dirtyCount = m_DirtyList.size();
    for (size_t i = 0; i < dirtyCount; ++i)
    {
        if (i + kNodeAhead < dirtyCount && m_DirtyList[i + kNodeAhead] < GetRendererCount())
            __builtin_prefetch(&m_Nodes[m_DirtyList[i + kNodeAhead]]);
        if (i + kRendererAhead < dirtyCount && m_DirtyList[i + kRendererAhead] < GetRendererCount())
        {
            const SceneHandle ahead = m_DirtyList[i + kRendererAhead];
            if (const BaseRenderer* renderer = m_Nodes[ahead].renderer)
                __builtin_prefetch(&renderer->GetRendererData().worldAABB);
            __builtin_prefetch(&m_Bounds[ahead], 1);
        }
        const SceneHandle handle = m_DirtyList[i];
        // Stale entries (moved or removed nodes) no longer carry the flag and are skipped.
        if (handle >= GetRendererCount() || !(m_Nodes[handle].flags & kSceneNodeBoundsDirty))
            continue;
        // An emptied static node keeps its old bounds and only loses the flag.
        if (m_Nodes[handle].renderer != nullptr)
            m_Bounds[handle] = m_Nodes[handle].renderer->GetWorldAABB();
        m_Nodes[handle].flags &= ~kSceneNodeBoundsDirty;
    }
    m_DirtyList.clear();
}

// The rebuild is deferred to this point, so several invalidations between two cameras cost one
// rebuild.
void RendererScene::BeginCameraRender()
{
    if (!m_RebuildStaticNodes)
        return;
    m_RebuildStaticNodes = false;
    RebuildStaticNodes();
}

void RendererScene::EndCameraRender()
{
    if (m_PendingRemovals.empty())
        return;
    dynamic_array<SceneHandle> pending(kMemDynamicArray);
    // Swapping into a local list leaves the member empty before any removal runs.
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    const SceneHandle* const first = pending.begin();
    // Highest first, so that swap-with-last never moves a node that is itself pending.
    for (const SceneHandle* it = std::unique(pending.begin(), pending.end()); it != first;)
    {
        // With six nodes and 2 and 5 pending, 5 goes first and then node 4 fills slot 2. The other
        // way round, node 5 would move into slot 2 and survive, since handle 5 would then be out
        // of range. Duplicates are dropped first, as a second removal of the same handle would hit
        // whichever node had moved in.
        const SceneHandle handle = *--it;
        if (handle >= GetRendererCount())
            continue;
        // Removing a static node only empties it, and ClearStaticNodes skips empty nodes that
        // still carry this flag, so it has to be cleared first.
        m_Nodes[handle].flags &= ~kSceneNodeRemovalQueued;
        RemoveRenderer(handle);
    }
}

// Static indices address the table directly, while dynamic ones count from the end of the static
// range: with 100 static nodes, dynamic index 3 is node 103. Indices outside the table are
// ignored.
void RendererScene::NotifyVisible(const int* staticVisible, int staticCount, const int* dynamicVisible,
                                  int dynamicCount)
{
    const int count = GetRendererCount();
    for (int i = 0; i < staticCount; ++i)
        if (staticVisible[i] >= 0 && staticVisible[i] < count)
            m_Visibility[staticVisible[i]] |= kSceneVisibleNow;
    for (int i = 0; i < dynamicCount; ++i)
    {
        const int index = dynamicVisible[i] + m_StaticNodeCount;
        if (dynamicVisible[i] >= 0 && index < count)
            m_Visibility[index] |= kSceneVisibleNow;
    }
    // The callbacks may try to add or remove renderers; blocking that keeps the table still while
    // it is walked.
    SetPreventAddRemove(true);
    for (int i = 0; i < GetRendererCount(); ++i)
    {
        // A node whose removal is queued may hold a renderer that is already gone.
        if (m_Visibility[i] != kSceneVisibleNow || m_Nodes[i].renderer == nullptr ||
            (m_Nodes[i].flags & kSceneNodeRemovalQueued))
            continue;
        // The test above wants the visible-now bit alone. This bit stops a second camera in the
        // same frame from notifying again, and the previous-frame bit does the same for a node
        // that was already visible.
        m_Visibility[i] |= kSceneBecameVisibleSent;
        m_Nodes[i].renderer->RendererBecameVisible();
    }
    SetPreventAddRemove(false);
}

// Closes the frame's visibility. A node seen in frame 1 ends it with only the previous-frame bit;
// if nothing sees it in frame 2, that lone bit triggers the callback and the state drops to 0.
void RendererScene::NotifyInvisible()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const uint8_t visibility = m_Visibility[i];
        if (visibility == kSceneVisiblePreviousFrame && m_Nodes[i].renderer != nullptr &&
            !(m_Nodes[i].flags & kSceneNodeRemovalQueued))
            m_Nodes[i].renderer->RendererBecameInvisible();
        // The notification may remove nodes; the table is re-read each step.
        if (i < m_Visibility.size())
            m_Visibility[i] = (visibility & kSceneVisibleNow) ? kSceneVisiblePreviousFrame : 0;
    }
}

// Nodes queued for removal are passed over, since their renderer pointer may no longer be valid.
void RendererScene::UpdatePreviousMatrices()
{
    for (const SceneNode& node : m_Nodes)
        if (node.renderer != nullptr && !(node.flags & kSceneNodeRemovalQueued))
            node.renderer->UpdatePreviousMatrix();
}

void RendererScene::ClearIntermediateRenderers()
{
    GetGlobalIntermediateRenderers().Clear();
}

// The old data is let go immediately, so no pointer into it outlives this call; until the rebuild
// every node counts as dynamic.
void RendererScene::InvalidateStaticNodes()
{
    ClearStaticNodes();
    m_RebuildStaticNodes = true;
}

void RendererScene::ClearStaticNodes()
{
    NIMBO_FREE(kMemCulling, m_PortalStates);
    m_PortalStates = nullptr;
    m_OcclusionData = nullptr;
    // Must be zero before the loop below: RemoveRendererOtherwise only empties a node inside the
    // static range, so the placeholders would otherwise never leave the table.
    m_StaticNodeCount = 0;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    for (SceneHandle i = 0; i < GetRendererCount();)
    {
        if (m_Nodes[i].renderer == nullptr && !(m_Nodes[i].flags & kSceneNodeRemovalQueued))
        {
            // A removal that was queued instead of carried out leaves the count unchanged;
            // stepping on then avoids looping on the same index forever.
            const int before = GetRendererCount();
            RemoveRenderer(i);
            if (GetRendererCount() < before)
                continue; // the same index holds the moved node now
        }
        ++i;
    }
}

void RendererScene::RebuildStaticNodes()
{
    // The dirty list stores handles, and the removals and swaps below move nodes, so pending
    // bounds are settled while those handles still match.
    UpdateDirtyBounds();
    ClearStaticNodes();
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    const OcclusionCullingSettings* settings = GetOcclusionCullingSettings();
    const OcclusionCullingData* data = settings != nullptr ? settings->m_OcclusionCullingData : nullptr;
    // Without usable data the static count stays 0 and all renderers remain dynamic.
    if (occlusion == nullptr || data == nullptr || data->GetBlob() == nullptr)
        return;
    const void* blob = data->GetBlob();

    // Renderer instance ids by user id, from every loaded scene whose settings use this data. Only
    // the ids the static objects ask for are kept: the ranges come from files.
    const int staticCount = occlusion->GetOcclusionStaticObjectCount(blob);
    const uint32_t tableSize = uint32_t(data->GetStaticRendererTotal());
    std::unordered_map<uint32_t, InstanceID> table;
    for (int i = 0; i < staticCount; ++i)
    {
        const uint32_t user = uint32_t(occlusion->GetOcclusionObjectUserId(blob, i));
        if (user < tableSize)
            table.emplace(user, 0);
    }
    SceneManager* scenes = GetSceneManager();
    for (int s = 0; scenes != nullptr && s < scenes->GetSceneCount(); ++s)
    {
        Object* manager = scenes->GetSceneAt(s)->GetLevelManager(kManagerOcclusionCullingSettings);
        if (manager == nullptr || !manager->IsDerivedFrom(OcclusionCullingSettings::s_TypeRecord))
            continue;
        const auto& other = *static_cast<const OcclusionCullingSettings*>(manager);
        if (other.m_OcclusionCullingData.GetInstanceID() != data->GetInstanceID())
            continue;
        const OcclusionScene* entry = data->FindScene(other.m_SceneGUID);
        if (entry == nullptr || entry->indexRenderers < 0)
            continue;
        // The shorter of the two lengths wins and a negative size counts as 0: a recorded size of
        // 10 with 8 renderers in the scene reads 8.
        const size_t size = std::min<size_t>(size_t(std::max(entry->sizeRenderers, 0)), other.m_StaticRenderers.size());
        for (size_t j = 0; j < size; ++j)
        {
            // User ids index one range shared by all scenes: a scene starting at 40 maps its
            // renderer 2 to user id 42. The 64-bit sum cannot wrap before it is compared with the
            // table size.
            const uint64_t slot = uint64_t(entry->indexRenderers) + j;
            auto found = slot < tableSize ? table.find(uint32_t(slot)) : table.end();
            if (found != table.end())
                found->second = other.m_StaticRenderers[j].GetInstanceID();
        }
    }

    for (int i = 0; i < staticCount; ++i)
    {
        const auto found = table.find(uint32_t(occlusion->GetOcclusionObjectUserId(blob, i)));
        Object* object = found != table.end() ? Object::IDToPointer(found->second) : nullptr;
        Renderer* renderer = object != nullptr && object->IsDerivedFrom(Renderer::s_TypeRecord)
                                 ? static_cast<Renderer*>(object)
                                 : nullptr;
        const SceneHandle handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        // The handle is trusted only if its node really holds this renderer and no earlier static
        // object has claimed it. Two objects resolving to one renderer therefore give the second a
        // placeholder.
        if (handle >= 0 && handle < GetRendererCount() && m_Nodes[handle].staticIndex == -1 &&
            m_Nodes[handle].renderer == static_cast<BaseRenderer*>(renderer))
        {
            m_Nodes[handle].staticIndex = i;
            continue;
        }
        // Every static object keeps a node, so the static range always matches the data.
        const SceneHandle placeholder = AddNode(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        m_Nodes[placeholder].staticIndex = i;
    }
    // Node i must hold static object i: swap each node to its static index.
    for (SceneHandle i = 0; i < GetRendererCount(); ++i)
    {
        // Each swap puts one node in its final slot, so the loop ends. Static indices -1, 0, 1 in
        // slots 0 to 2 become 0, -1, 1 and then 0, 1, -1, which pushes the dynamic node behind the
        // static ones.
        while (m_Nodes[i].staticIndex != -1 && m_Nodes[i].staticIndex != i)
        {
            const SceneHandle target = m_Nodes[i].staticIndex;
            std::swap(m_Nodes[i], m_Nodes[target]);
            std::swap(m_Bounds[i], m_Bounds[target]);
            std::swap(m_Visibility[i], m_Visibility[target]);
            // A moved renderer must learn its new slot, or its later removal or bounds update
            // would hit another node.
            if (m_Nodes[i].renderer != nullptr)
                m_Nodes[i].renderer->SetSceneHandle(i);
            if (m_Nodes[target].renderer != nullptr)
                m_Nodes[target].renderer->SetSceneHandle(target);
        }
    }
    m_OcclusionData = blob;
    // Set only once the order is final, because visibility and removal treat every slot below this
    // count as static.
    m_StaticNodeCount = staticCount;
    // The scene owns this block, and ClearStaticNodes frees it under kMemCulling.
    m_PortalStates = occlusion->BindOcclusionPortals(blob);
}

// The state is written to the block bound by the last rebuild; ClearStaticNodes frees that block,
// and nothing here copies its values into the next one.
void RendererScene::SetOcclusionPortalOpen(int portal, bool open)
{
    if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
        occlusion->SetOcclusionPortalOpen(m_OcclusionData, m_PortalStates, portal, open);
}
