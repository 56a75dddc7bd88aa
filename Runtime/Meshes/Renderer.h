#pragma once
// The abstract component every drawable component derives from: its materials, lighting, shadow
// and lightmap settings, sorting layer and order, static-batch range, custom property block,
// world matrix and bounds, and its membership in the renderer scene that cameras cull. Renderers
// that become renderable are queued and added to the scene in one pass before culling
// (ProcessPendingRenderers); leaving the scene is immediate. Main thread only; render nodes read
// copies of the renderer data and share its custom property sheet by reference.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

#include <vector>

class GameObject;
class LODGroup;
class Material;
class Renderer;
class Transform;

// Links a renderer into the pending or the deferred renderer list.
struct RendererListNode : IntrusiveListNode
{
    Renderer* owner = nullptr;
};

class Renderer : public Component, public BaseRenderer
{
public:
    Renderer(RendererType type, MemoryLabel label, ObjectCreationMode mode);
    // The class is registered abstract; this form only satisfies the registry's factory.
    Renderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererNone, label, mode) {}
    ~Renderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void PostReset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // The common renderer fields after the Component part; no version of their own.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void OnComponentFlagsChanged(uint32_t flags) override;
    void Deactivate(int mode) override;
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;
    bool CanBeEnabled() const override { return true; }

    // Subclasses compute localAABB here.
    virtual void UpdateLocalAABB() {}
    virtual void AddToScene();
    virtual void RemoveFromScene();
    virtual void UpdateSceneRegistration();

    // BaseRenderer
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    void RendererBecameVisible() override;
    void SendWillRenderObject() override;
    void RendererBecameInvisible() override;
    uint32_t GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[index]; }
    void UpdateTransformInfo() override;
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }
    const char* GetRendererName() const override;

    // Fills the node at request.nodeIndex (or appends one) with the renderer's data, lighting
    // fields and material list (from request.allocator, else the queue's main-thread allocator),
    // refreshing its transform data first; payload, callbacks and node flags stay zero for the
    // subclass. Main thread. Answers the node's index.
    int FlattenToRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request);

    void SetRenderable(bool renderable);
    bool IsRenderable() const { return m_IsRenderable != 0; }
    void SetSceneUpdatePending(bool pending);
    bool IsInScene() const { return m_SceneHandle != -1; }
    bool IsQueued() const { return m_ListNode.IsInList(); }

    void SetMaterialCount(int count);
    // No bounds check: the caller guarantees index < GetMaterialCount.
    void SetMaterial(PPtr<Material> material, int index) { m_Materials[index] = material; }
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    Material* GetMaterialInstance(int index);

    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int32_t id);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    core::string GetSortingLayerName() const;
    void SetSortingLayerName(const core::string& name);
    uint32_t GetSortingKey() const { return m_RendererData.sortingKey; }

    // which: 0 baked, 1 realtime. Answers whether the stored index changed.
    bool SetLightmapIndex(int index, int which);
    uint16_t GetLightmapIndex(int which) const { return m_RendererData.lightmapIndex[which]; }
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const { return m_RendererData.lightmapST[which]; }

    void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);
    void ClearStaticBatchInfo();
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_RendererData.staticBatchInfo; }
    bool IsPartOfStaticBatch() const { return m_RendererData.staticBatchInfo.subMeshCount != 0; }
    void SetMotionVectorMode(int mode) { SetMotionVectorModeBits(mode); }
    bool IsVisibleInScene() const { return (m_RendererData.rendererFlags & kRendererVisible) != 0; }

    void SetTransformDirty();
    void SetBoundsDirty();

    // The transform the world matrix follows: the renderer's own, or in a static batch the batch
    // root (the internal identity transform when the root does not resolve).
    Transform& GetRenderingTransform() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrix() const;

    // The renderer's own, unshared sheet (copy-on-write against the render nodes).
    ShaderPropertySheet& GetOrCreateCustomProperties();
    void SetCustomProperties(const ShaderPropertySheet& sheet);
    void ReleaseCustomProperties();
    const ShaderPropertySheet* GetCustomProperties() const { return m_RendererData.customProperties; }

    void UpdateSceneNode();
    void UpdateSceneNodeLOD();

    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // Every renderer in the instance-id map that is not cleaned up yet, enabled or not, in the
    // renderer scene or not: made or cloned from code at once, loaded ones from their first awake
    // (they enter the map on the main thread just before it). Passes that must reach each
    // renderer read this rather than walking every object. Unordered; main thread only.
    static const std::vector<Renderer*>& GetLiveRenderers();

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    static TypeRecord s_TypeRecord;

private:
    void MarkSceneNodeDirty();
    void AddToLiveRenderers();
    void RemoveFromLiveRenderers();

    int32_t m_LiveRendererIndex = -1; // slot in GetLiveRenderers, -1 when not listed
    dynamic_array<PPtr<Material>> m_Materials;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    RendererListNode m_ListNode;
    uint8_t m_Enabled = 1;
    uint8_t m_IsRenderable = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
};

// Adds the queued renderers to the scene (or removes those that no longer belong). With
// includeDeferred the renderers that waited since the last such call are taken too.
void ProcessPendingRenderers(bool includeDeferred);

// The world box of the game object's renderer (refreshed when dirty); false and the zero box when
// it has no renderer or the box's extent is exactly zero.
bool GetRendererWorldAABB(const GameObject& gameObject, AABB& result);
AABB GetRendererWorldAABB(const GameObject& gameObject);
// The renderer's local box in the space of the transform its world matrix follows; false and the
// zero box without a renderer or with a local extent of exactly zero.
bool CalculateLocalAABBFromRenderer(const GameObject& gameObject, AABB& result);

// The identity transform of statically batched renderers without a batch root (null before the
// class's post-initialization).
Transform* GetInternalIdentityTransform();

// The renderer base class; whatever starts the engine adds it with
// AddClassListRegistrar(&RegisterRendererClasses), beside the meshes' RegisterMeshClasses.
void RegisterRendererClasses();
