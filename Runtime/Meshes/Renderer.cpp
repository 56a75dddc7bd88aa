/*
 * Keeps each renderer's scene entry, cached bounds and sorting key in step with its game object,
 * and fills render nodes from that cached state. Entering the scene is delayed: a renderer links
 * itself into a pending list, and ProcessPendingRenderers later drains the list through
 * UpdateSceneRegistration. Leaving the scene happens at once. Moves and bounds changes just set
 * dirty bytes, which UpdateTransformInfo resolves when the data is needed. The scene itself is
 * reached through hooks, and a scene handle of -1 means the renderer is not in it.
 */
#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <new>

namespace
{
// Sentinel heads of the two renderer lists; a renderer is in at most one of them.
IntrusiveListNode& PendingRenderers()
{
    // An empty list is a head linked to itself, which is the condition the loops in
    // ProcessPendingRenderers test for. The first call links it; later calls find it already in a
    // list and leave it alone.
    static IntrusiveListNode s_Head;
    if (!s_Head.IsInList())
        s_Head.InitializeAsListHead();
    return s_Head;
}
IntrusiveListNode& DeferredRenderers()
{
    static IntrusiveListNode s_Head;
    if (!s_Head.IsInList())
        s_Head.InitializeAsListHead();
    return s_Head;
}

// Never destroyed: renderers may outlive the statics at exit.
std::vector<Renderer*>& LiveRendererList()
{
    static std::vector<Renderer*>* s_List = new std::vector<Renderer*>();
    return *s_List;
}

// Used by GetRenderingTransform for a statically batched renderer that has no batch root.
// PostInitializeClass sets both and CleanupClass clears both.
PPtr<Transform> s_IdentityTransform;
GameObject* s_IdentityGameObject = nullptr;

// Tree components contribute this bit to the game object's combined flags.
constexpr uint32_t kTreeComponentFlag = 16;
constexpr int kMaxLightmapIndex = 65535;

// The unchecked cast relies on InitializeClass registering this callback against the type record
// of Renderer. The same holds for the layer callback below.
void OnTransformChangedCallback(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->SetTransformDirty();
}

void OnLayersChangedCallback(Object* receiver, int, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    // A renderer outside the scene has no node to patch, and UpdateSceneNode copies the layer when
    // it enters.
    if (renderer.IsInScene() && GetRendererSceneHooks().getNode != nullptr)
        GetRendererSceneHooks().getNode(renderer.GetSceneHandle())->layer = renderer.GetLayer();
}

BaseRenderer* LookUpRenderer(Object& object)
{
    // The type test must come before the cast, because the conversion from Renderer to its second
    // base BaseRenderer may shift the pointer and is valid only for a real Renderer.
    return object.IsDerivedFrom(*TypeOf<Renderer>()) ? static_cast<Renderer*>(&object) : nullptr;
}

// GameObject.CreatePrimitive sets the default material through this.
void SetMaterialOfRenderer(Component& component, Object* material, int index)
{
    if (!component.IsDerivedFrom(*TypeOf<Renderer>()))
        return;
    Renderer& renderer = static_cast<Renderer&>(component);
    // Slots are added up to the index: index 2 on a renderer with one material gives three slots.
    if (index >= renderer.GetMaterialCount())
        renderer.SetMaterialCount(index + 1);
    // An object that is not a Material is treated like null, so the slot is emptied rather than
    // left as it was.
    Material* typed = material != nullptr && material->IsDerivedFrom(*TypeOf<Material>()) ? static_cast<Material*>(material)
                                                                                          : nullptr;
    renderer.SetMaterial(PPtr<Material>(typed), index);
}

// Runs as the engine's quit callback. The null test covers a quit before PostInitializeClass has
// made the object or after CleanupClass has dropped it.
void HideIdentityTransformBeforeTeardown()
{
    if (s_IdentityGameObject != nullptr)
        s_IdentityGameObject->SetHideFlags(61);
}
} // namespace

TypeRecord Renderer::s_TypeRecord;

Renderer::Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), BaseRenderer(type), m_Materials(label)
{
    // ProcessPendingRenderers walks bare list nodes and gets back to the renderer through this
    // pointer.
    m_ListNode.owner = this;
    // The loader makes its objects on the loading thread and registers them later: those join
    // the list at their first awake, on the main thread.
    if (mode != ObjectCreationMode::RegisterLater)
        AddToLiveRenderers();
}

Renderer::~Renderer()
{
    // After CleanupOnMainThread the live index and scene handle are -1 and the group is null, so
    // the steps down to the group removal find nothing to do. The scene hook is called directly
    // instead of through RemoveFromScene, so no became-invisible message leaves a half-destroyed
    // object.
    RemoveFromLiveRenderers();
    // A renderer deleted without its clean-up must not stay behind in the scene or its group.
    if (m_SceneHandle != -1 && GetRendererSceneHooks().removeRenderer != nullptr)
        GetRendererSceneHooks().removeRenderer(m_SceneHandle);
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    ReleaseCustomProperties();
}

void Renderer::CleanupOnMainThread()
{
    RemoveFromLiveRenderers();
    m_ListNode.Unlink();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    m_LODGroup = nullptr;
    RemoveFromScene();
}

const char* Renderer::GetRendererName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : "<null>";
}

uint32_t Renderer::GetLayer() const
{
    return m_GameObject != nullptr ? m_GameObject->GetLayer() : 0;
}

// ---- Scene registration

void Renderer::SetSceneUpdatePending(bool pending)
{
    // Clearing the flag unlinks the node from whichever of the two lists holds it.
    if (!pending)
    {
        m_ListNode.Unlink();
        return;
    }
    // Linking before the first element puts the renderer at the front, which keeps it out of a
    // walk already in progress. One that waits in the deferred list counts as linked and stays
    // there.
    if (!m_ListNode.IsInList())
        m_ListNode.InsertBefore(*PendingRenderers().GetNext());
}

// Compares where the renderer should be with where it is. Leaving takes effect immediately, while
// entering only queues it for the next ProcessPendingRenderers.
void Renderer::SetRenderable(bool renderable)
{
    m_IsRenderable = renderable ? 1 : 0;
    const bool belongs = m_Enabled != 0 && m_IsRenderable != 0 && m_GameObject != nullptr && m_GameObject->IsActive();
    // A renderer that was queued and then disabled before processing also returns here and stays
    // linked. That does no harm, since UpdateSceneRegistration tests the same conditions again.
    if (belongs == IsInScene())
        return;
    if (!belongs)
    {
        RemoveFromScene();
        m_ListNode.Unlink();
        InvokeEvent(1);
    }
    else if (!m_ListNode.IsInList())
        m_ListNode.InsertBefore(*PendingRenderers().GetNext());
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    // Passing the current value back changes nothing in that flag but makes SetRenderable weigh
    // the new enabled state.
    SetRenderable(m_IsRenderable != 0);
}

// Decides from the state at processing time, not from the state that caused the queueing, so
// several changes between two passes collapse into one result.
void Renderer::UpdateSceneRegistration()
{
    const bool belongs = m_Enabled != 0 && m_IsRenderable != 0 && m_GameObject != nullptr && m_GameObject->IsActive();
    if (belongs)
    {
        // Does nothing if the renderer is already in the scene, in which case the next call merely
        // refreshes its node. If the scene refuses it, the handle stays -1 and the refresh returns
        // early.
        AddToScene();
        UpdateSceneNode();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    if (m_SceneHandle != -1)
        return;
    // Without a scene installed the renderer stays out of it.
    if (GetRendererSceneHooks().addRenderer == nullptr)
        return;
    m_SceneHandle = GetRendererSceneHooks().addRenderer(*this);
    // Refused while a camera renders: queued again, so that it waits in the deferred list for
    // the next processing that takes it rather than staying out of the scene.
    if (m_SceneHandle == -1)
        SetSceneUpdatePending(true);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    // Visibility has to be read while the handle is still valid. The notification follows after
    // the handle is reset, so a handler already sees the renderer as out of the scene.
    const bool wasVisible = IsVisibleInScene();
    GetRendererSceneHooks().removeRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::UpdateSceneNode()
{
    if (m_SceneHandle == -1)
        return;
    *GetRendererSceneHooks().getBounds(m_SceneHandle) = GetWorldAABB();
    SceneNode& node = *GetRendererSceneHooks().getNode(m_SceneHandle);
    // The bounds were written just above, so the node no longer needs them recomputed.
    node.flags &= ~kSceneNodeBoundsDirty;
    // The flag is set or cleared explicitly, because the node may have been filled earlier when
    // the game object's components were different.
    const bool tree = m_GameObject != nullptr && (m_GameObject->GetComponentFlags() & kTreeComponentFlag) != 0;
    node.flags = tree ? (node.flags | kSceneNodeWillRender) : (node.flags & ~kSceneNodeWillRender);
    node.layer = GetLayer();
    UpdateSceneNodeLOD();
}

void Renderer::UpdateSceneNodeLOD()
{
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = *GetRendererSceneHooks().getNode(m_SceneHandle);
    uint32_t index = 0;
    uint32_t mask = 0;
    // Without a group both values stay 0, which overwrites whatever an earlier group left in the
    // node.
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    node.lodSystemIndex = 0;
    node.lodGroupIndex = uint16_t(index);
    node.lodMask = mask;
}

// Carries a component change straight to the node. Outside the scene it can be ignored, because
// UpdateSceneNode reads the combined flags afresh on entry.
void Renderer::OnComponentFlagsChanged(uint32_t flags)
{
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = *GetRendererSceneHooks().getNode(m_SceneHandle);
    node.flags = (flags & kTreeComponentFlag) ? (node.flags | kSceneNodeWillRender) : (node.flags & ~kSceneNodeWillRender);
}

void Renderer::Deactivate(int)
{
    RemoveFromScene();
    // Unlinking comes last, so that a link made by a message handler while RemoveFromScene runs is
    // dropped too.
    m_ListNode.Unlink();
}

// Drains the pending list once. With includeDeferred, renderers left over from earlier calls get
// another try; otherwise they keep waiting.
void ProcessPendingRenderers(bool includeDeferred)
{
    IntrusiveListNode& pending = PendingRenderers();
    IntrusiveListNode& deferred = DeferredRenderers();
    // Inserting before the head appends at the tail, so deferred renderers are taken after the
    // pending ones and keep their order.
    if (includeDeferred)
        while (deferred.GetNext() != &deferred)
            deferred.GetNext()->InsertBefore(pending);

    // Renderers linked during the walk land at the front and are not visited; the walk ends at
    // the last element that was there when it began.
    IntrusiveListNode* const last = pending.GetPrevious();
    if (last == &pending)
        return;
    for (IntrusiveListNode* node = pending.GetNext();;)
    {
        // The successor and the end test are both read before Unlink, which clears the node's
        // links. Take A and B pending, with A refused by the scene: A is relinked in front of B,
        // the walk goes on to B, stops there as the last element, and A remains in the list.
        IntrusiveListNode* next = node->GetNext();
        const bool isLast = node == last;
        Renderer* renderer = static_cast<RendererListNode*>(node)->owner;
        node->Unlink();
        renderer->UpdateSceneRegistration();
        if (isLast)
            break;
        node = next;
    }
    // What is left was linked during the walk. Moving it to the deferred list leaves the pending
    // list empty and prevents a refused renderer from being retried on every call.
    while (pending.GetNext() != &pending)
        pending.GetNext()->InsertBefore(deferred);
}

// ---- Object lifecycle

const std::vector<Renderer*>& Renderer::GetLiveRenderers()
{
    return LiveRendererList();
}

void Renderer::AddToLiveRenderers()
{
    // AwakeFromLoad calls this for every renderer, including those the constructor already added,
    // so a repeat must not create a second entry.
    if (m_LiveRendererIndex != -1)
        return;
    std::vector<Renderer*>& list = LiveRendererList();
    // Remembering the slot lets removal work without a search.
    m_LiveRendererIndex = static_cast<int32_t>(list.size());
    list.push_back(this);
}

// Fills the gap with the last element, so the list order is not kept. Removing B from A, B, C, D
// moves D into slot 1 and gives A, D, C.
void Renderer::RemoveFromLiveRenderers()
{
    if (m_LiveRendererIndex == -1)
        return;
    std::vector<Renderer*>& list = LiveRendererList();
    Renderer* last = list.back();
    list[static_cast<size_t>(m_LiveRendererIndex)] = last;
    last->m_LiveRendererIndex = m_LiveRendererIndex;
    list.pop_back();
    // Must follow the index update of the last element, since that element can be this renderer
    // itself.
    m_LiveRendererIndex = -1;
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AddToLiveRenderers();
    Component::AwakeFromLoad(mode);
    if ((mode & 1) == 0)
        SetRenderable(m_IsRenderable != 0);
    if ((mode & (1 | 4 | 8)) != 0)
    {
        const TagManager* tags = GetTagManager();
        // Only the layer's ID is serialized, so its sort value has to be looked up again after
        // loading. Without a tag manager it becomes 0.
        m_SortingLayerValue = static_cast<int16_t>(
            tags != nullptr ? tags->GetSortingLayerValueFromID(static_cast<uint32_t>(m_SortingLayerID)) : 0);
    }
    // Queues a renderer even if it is already in the scene, so that its node picks up the loaded
    // values. On an inactive game object, or without one, it removes a pending link instead.
    SetSceneUpdatePending(m_GameObject != nullptr && m_GameObject->IsActive());
    // Recomputed in every mode, because the key also depends on the sorting order, which may have
    // been loaded just before.
    m_RendererData.sortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder);
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    StaticBatchInfo& batch = m_RendererData.staticBatchInfo;
    // A batch may not cover more submeshes than there are materials: a loaded count of 5 with 2
    // materials becomes 2.
    batch.subMeshCount = static_cast<uint16_t>(std::min<size_t>(batch.subMeshCount, m_Materials.size()));
}

void Renderer::PostReset()
{
    Component::PostReset();
    SetMaterialCount(1);
}

// ---- Materials

void Renderer::SetMaterialCount(int count)
{
    // A negative count is ignored, and an equal one returns before any bounds are invalidated.
    if (count < 0 || static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(static_cast<size_t>(count));
    StaticBatchInfo& batch = m_RendererData.staticBatchInfo;
    // Shrinking also trims the batch: a batch of 3 with a new count of 1 becomes 1, while growing
    // leaves it alone. A count of 0 makes GetRenderingTransform stop treating the renderer as
    // batched.
    batch.subMeshCount = std::min<uint16_t>(batch.subMeshCount, static_cast<uint16_t>(count));
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
}

Material* Renderer::GetMaterialInstance(int index)
{
    // An index outside the array gives null here and still goes on to GetInstantiated.
    Material* material = index >= 0 && index < GetMaterialCount() ? static_cast<Material*>(m_Materials[index]) : nullptr;
    Material* instance = Material::GetInstantiated(material, this);
    // Storing the instance makes later draws and calls use it instead of the shared material.
    // Index 3 on a renderer with one material grows the array to four slots first. For a negative
    // index the instance is returned without being stored.
    if (instance != material && index >= 0)
    {
        if (index >= GetMaterialCount())
            SetMaterialCount(index + 1);
        m_Materials[index] = PPtr<Material>(instance);
    }
    return instance;
}

// ---- Sorting

void Renderer::SetSortingLayerID(int32_t id)
{
    if (id == m_SortingLayerID)
        return;
    const TagManager* tags = GetTagManager();
    // ID 0 is the default layer and is accepted even when no tag manager exists. Any other ID
    // needs one to confirm it.
    const bool valid = id == 0 || (tags != nullptr && tags->IsValidSortingLayerID(static_cast<uint32_t>(id)));
    if (!valid)
    {
        ReportLogMessage("Invalid layer id. Please use the unique id of the layer (which is not the same as its index "
                         "in the list).",
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
        // The previous layer, sort value and key all stay in force.
        return;
    }
    m_SortingLayerID = id;
    m_SortingLayerValue =
        static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromID(static_cast<uint32_t>(id)) : 0);
    m_RendererData.sortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    m_RendererData.sortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder);
}

core::string Renderer::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    // The default layer is answered here without a lookup, so it has a name even before a tag
    // manager exists.
    if (m_SortingLayerID == 0 || tags == nullptr)
        return "Default";
    return tags->SortingLayerIDToName(static_cast<uint32_t>(m_SortingLayerID));
}

void Renderer::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    // Goes through SetSortingLayerID so that the check and the key update apply to names as well.
    // Without a tag manager every name selects ID 0.
    SetSortingLayerID(static_cast<int32_t>(tags != nullptr ? tags->SortingLayerNameToID(name) : 0));
}

// ---- Lightmaps and static batches

bool Renderer::SetLightmapIndex(int index, int which)
{
    // The which argument picks the slot: Transfer stores slot 0 as the plain lightmap index and
    // slot 1 as the dynamic one. An index of -5 becomes 4294967291 when taken as unsigned and is
    // refused below, leaving the slot without a lightmap.
    uint16_t stored = static_cast<uint16_t>(index);
    if (index == -1)
        stored = kNoLightmapIndex;
    else if (static_cast<uint32_t>(index) > static_cast<uint32_t>(kMaxLightmapIndex))
    {
        // Taken as unsigned, so a negative index other than -1 is refused as well.
        ReportLogMessage(Format("Lightmap index must be less than %d", kMaxLightmapIndex), 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID(), 0, 0);
        stored = kNoLightmapIndex;
    }
    // Compared after any replacement, so a refused index on a slot that already had no lightmap
    // reports no change.
    const bool changed = m_RendererData.lightmapIndex[which] != stored;
    m_RendererData.lightmapIndex[which] = stored;
    return changed;
}

void Renderer::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    // A NaN component never compares equal, so it is always stored.
    const Vector4f& current = m_RendererData.lightmapST[which];
    if (current.x == scaleOffset.x && current.y == scaleOffset.y && current.z == scaleOffset.z &&
        current.w == scaleOffset.w)
        return;
    m_RendererData.lightmapST[which] = scaleOffset;
}

// Both values are narrowed to 16 bits, so callers must pass numbers in that range. A nonzero count
// is what makes GetRenderingTransform look for a batch root.
void Renderer::SetStaticBatchInfo(int firstSubMesh, int subMeshCount)
{
    m_RendererData.staticBatchInfo.firstSubMesh = static_cast<uint16_t>(firstSubMesh);
    m_RendererData.staticBatchInfo.subMeshCount = static_cast<uint16_t>(subMeshCount);
}

void Renderer::ClearStaticBatchInfo()
{
    m_RendererData.staticBatchInfo = StaticBatchInfo();
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
}

// ---- Transform data

void Renderer::MarkSceneNodeDirty()
{
    // Outside the scene the renderer's own dirty bytes are enough, since UpdateSceneNode writes
    // the bounds on entry.
    if (m_SceneHandle != -1)
        GetRendererSceneHooks().setBoundsDirty(m_SceneHandle);
}

// A move makes the cached matrix stale and with it the world bounds, so both bytes are set.
// SetBoundsDirty sets just the second, and UpdateTransformInfo then keeps the cached matrix.
void Renderer::SetTransformDirty()
{
    m_TransformDirty = 1;
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
}

void Renderer::SetBoundsDirty()
{
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
}

Transform& Renderer::GetRenderingTransform() const
{
    // A batched renderer is placed by its batch root, not by its own transform. With no root it
    // falls back to the identity transform, and to its own only if that is missing too.
    if (m_RendererData.staticBatchInfo.subMeshCount != 0)
    {
        if (Transform* root = m_StaticBatchRoot)
            return *root;
        if (Transform* identity = s_IdentityTransform)
            return *identity;
    }
    // Dereferenced without a test, so a renderer that gets this far needs a game object with a
    // Transform. UpdateTransformInfo checks for both before it calls.
    return *static_cast<Transform*>(m_GameObject->FindTransform());
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    return GetRenderingTransform().GetWorldToLocalMatrix();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    return GetRenderingTransform().GetLocalToWorldMatrix();
}

// Brings the matrix, local bounds and world bounds up to date in that order, since the last is
// computed from the other two. It leaves the dirty bytes set; callers follow it with
// ClearDirtyBytes.
void Renderer::UpdateTransformInfo()
{
    // Without a game object or Transform the last matrix is kept, and the world bounds are
    // computed from it.
    if (m_TransformDirty && m_GameObject != nullptr && m_GameObject->FindTransform() != nullptr)
    {
        const Transform& transform = GetRenderingTransform();
        m_RendererData.transformType = static_cast<uint32_t>(transform.GetTransformType());
        m_RendererData.worldMatrix = transform.CalculateLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformAABB(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

// ---- Visibility

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    MessageData data;
    SendMessageAny(kOnBecameVisible, data);
}

void Renderer::SendWillRenderObject()
{
    MessageData data;
    SendMessageAny(kOnWillRenderObject, data);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    MessageData data;
    SendMessageAny(kOnBecameInvisible, data);
    // The event comes after the message here, whereas RendererBecameVisible raises its event
    // first.
    InvokeEvent(1);
}

// ---- Render nodes

int Renderer::FlattenToRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    // The node is filled from the cached renderer data, so stale values have to be resolved before
    // the copy.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        ClearDirtyBytes();
    }
    int index = request.nodeIndex;
    // An index that names no existing node, such as -1, asks for a new one. A valid index refills
    // that node in place.
    if (index < 0 || index >= queue.GetNodeCount())
        index = queue.Add();
    RenderNode& node = queue.GetNode(index);
    RenderNode::CopyRendererData(*this, request.lodFade, node);
    RenderNode::SetupLighting(*this, node);
    // The request's own allocator takes precedence over the queue's main allocator for the
    // material data.
    RenderNode::FillMaterials(*this, request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator(),
                              node);
    // CopyRendererData left the payload, the callbacks and the kind word clear.
    return index;
}

int Renderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    return FlattenToRenderNode(queue, request);
}

// ---- Custom properties

ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    ShaderPropertySheet*& sheet = m_RendererData.customProperties;
    // A count other than 1 means another holder shares the sheet, and writing to it would change
    // the values that holder sees. The copy is made before Release, while this renderer's
    // reference still keeps the original alive. A sheet held only here is edited in place.
    if (sheet != nullptr && sheet->GetRefCount() != 1)
    {
        ShaderPropertySheet* copy = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader, *sheet);
        sheet->Release();
        sheet = copy;
    }
    else if (sheet == nullptr)
        sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    return *sheet;
}

void Renderer::SetCustomProperties(const ShaderPropertySheet& sheet)
{
    const ShaderPropertySheet* current = m_RendererData.customProperties;
    // Equal hashes are taken as equal contents, which saves the copy and keeps a shared sheet
    // shared.
    if (current != nullptr && current->GetHash() == sheet.GetHash())
        return;
    GetOrCreateCustomProperties().CopyFrom(sheet);
}

void Renderer::ReleaseCustomProperties()
{
    if (m_RendererData.customProperties != nullptr)
        m_RendererData.customProperties->Release();
    // Clearing the pointer makes a second call harmless and lets GetOrCreateCustomProperties start
    // again with an empty sheet.
    m_RendererData.customProperties = nullptr;
}

// ---- Serialized form

template <typename TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    constexpr bool reading = TransferFunction::IsReading();

    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", 1);
    // The flag fields go through a byte each and are masked into their bit fields.
    uint8_t castShadows = static_cast<uint8_t>(GetShadowCastingMode());
    uint8_t receiveShadows = GetReceiveShadows() ? 1 : 0;
    uint8_t motionVectors = static_cast<uint8_t>(GetMotionVectorMode());
    uint8_t lightProbeUsage = static_cast<uint8_t>(GetLightProbeUsage());
    uint8_t reflectionProbeUsage = static_cast<uint8_t>(GetReflectionProbeUsage());
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", 0x100);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage", kMetaFlagAlignBytes);
    // Writing must leave the renderer untouched, so the bytes go back into the fields only when
    // reading.
    if constexpr (reading)
    {
        m_Enabled = enabled ? 1 : 0;
        SetShadowCastingMode(castShadows);
        SetFlagField(kRendererReceiveShadowsShift, kRendererReceiveShadows, receiveShadows);
        SetMotionVectorModeBits(motionVectors);
        SetLightProbeUsage(lightProbeUsage);
        SetReflectionProbeUsage(reflectionProbeUsage);
    }

    transfer.Transfer(m_RendererData.lightmapIndex[0], "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_RendererData.lightmapIndex[1], "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_RendererData.lightmapST[0], "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_RendererData.lightmapST[1], "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_RendererData.staticBatchInfo, "m_StaticBatchInfo", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride", kMetaFlagAlignBytes);
    // The layer's sort value and the combined key are not stored; AwakeFromLoad derives them from
    // this ID and the order.
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1 | kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Renderer, "Renderer")

// ---- Class

void Renderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTransformChangedCallback,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnLayersChanged, &OnLayersChangedCallback,
                                    kOnLayersChanged.parameterType);
    RegisterRendererAnimationBindings();
    GetEngineEventCallbacks().quit.Register(&HideIdentityTransformBeforeTeardown);
    // These two hooks let code that knows nothing of Renderer find one or set its material.
    // CleanupClass takes them back.
    GetBaseRendererLookup() = &LookUpRenderer;
    GetMeshFilterAndRendererRuntime().setMaterial = &SetMaterialOfRenderer;
}

void Renderer::PostInitializeClass()
{
    // A repeated call keeps the object that already exists.
    if (s_IdentityGameObject != nullptr)
        return;
    s_IdentityGameObject = CreateGameObject("InternalIdentityTransform", true, 125, "Transform", nullptr);
    if (s_IdentityGameObject != nullptr)
        s_IdentityTransform = PPtr<Transform>(static_cast<Transform*>(s_IdentityGameObject->FindTransform()));
}

void Renderer::CleanupClass()
{
    // Only the references are dropped here; the game object itself is not destroyed by this
    // function.
    s_IdentityTransform = PPtr<Transform>();
    s_IdentityGameObject = nullptr;
    CleanupRendererAnimationBindings();
    GetEngineEventCallbacks().quit.Unregister(&HideIdentityTransformBeforeTeardown);
    // The hooks are cleared only if they still point to this file's functions, so one installed by
    // someone else in the meantime survives.
    if (GetBaseRendererLookup() == &LookUpRenderer)
        GetBaseRendererLookup() = nullptr;
    if (GetMeshFilterAndRendererRuntime().setMaterial == &SetMaterialOfRenderer)
        GetMeshFilterAndRendererRuntime().setMaterial = nullptr;
}

namespace
{
Renderer* FindRenderer(const GameObject& gameObject)
{
    return static_cast<Renderer*>(gameObject.QueryComponentByType(*TypeOf<Renderer>()));
}

bool IsZeroExtent(const AABB& box)
{
    // All three axes must be zero. A flat box with extents 1, 0, 1 still counts as having a size.
    return box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f;
}
} // namespace

// Returns false with a zero box at the origin when there is no renderer or its bounds have no
// extent. In the second case the position is dropped as well: an empty box centred at 5, 0, 0 also
// gives the origin.
bool GetRendererWorldAABB(const GameObject& gameObject, AABB& result)
{
    result = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    const AABB& world = renderer->GetWorldAABB();
    if (IsZeroExtent(world))
        return false;
    result = world;
    return true;
}

AABB GetRendererWorldAABB(const GameObject& gameObject)
{
    AABB result;
    // The return value can be ignored, because the other overload sets the result before its first
    // return.
    GetRendererWorldAABB(gameObject, result);
    return result;
}

bool CalculateLocalAABBFromRenderer(const GameObject& gameObject, AABB& result)
{
    result = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    // Reading the renderer data directly bypasses any refresh, so pending changes have to be
    // resolved first.
    if (renderer->IsTransformDirty() || renderer->IsBoundsDirty())
    {
        renderer->UpdateTransformInfo();
        renderer->ClearDirtyBytes();
    }
    const RendererData& data = renderer->GetRendererData();
    if (IsZeroExtent(data.localAABB))
        return false;
    Matrix4x4f toLocal;
    // The product takes a point through the cached world matrix and then back into local space.
    // When the two matrices are inverses it is the identity, and the result equals the local
    // bounds.
    MultiplyMatrices4x4(renderer->GetWorldToLocalMatrix(), data.worldMatrix, toLocal);
    TransformAABB(data.localAABB, toLocal, result);
    return true;
}

// Gives null before PostInitializeClass has run and after CleanupClass.
Transform* GetInternalIdentityTransform()
{
    return s_IdentityTransform;
}

void RegisterRendererClasses()
{
// Each entry in the included list expands to one registration call, with the base's type record as
// parent and the class name taken from the macro argument. The macro is undefined afterwards so
// that another list can define its own.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Meshes/RendererClasses.inc"
#undef ENGINE_CLASS
}
