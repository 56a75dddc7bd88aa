#pragma once
// The native half of one item of canvas UI: the managed UI code gives it a mesh, materials,
// textures, a colour and an optional clip rectangle, and it hands them to the render elements of
// the canvas above it. It never draws by itself. Every setter records what changed as dirty bits
// and registers the renderer with the canvas manager; once a frame, before the canvas builds its
// batches, the dirty state is copied into the renderer's elements. A renderer with a pop
// instruction owns a second element, drawn again after everything below it in the hierarchy.
// It stores nothing of its own in a file. Main thread only.
#include "Runtime/UI/UIClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Objects/Component.h"

#include <cstdint>

class Canvas;
class Material;
class MessageHandler;
class Mesh;
class Texture;
class Transform;
struct CanvasElement;

// The dirty bits of a renderer, applied to its elements by SyncDirtyElements.
enum CanvasRendererDirtyBits : uint16_t
{
    kCanvasRendererDirtyBounds = 0x001,
    kCanvasRendererDirtyMatrix = 0x002,
    kCanvasRendererDirtyLocalBounds = 0x004,
    kCanvasRendererDirtyMaterials = 0x008,
    kCanvasRendererDirtyClip = 0x010,
    kCanvasRendererDirtyMesh = 0x020,
    kCanvasRendererDirtyColor = 0x040,
    kCanvasRendererDirtyAlpha = 0x080,
    kCanvasRendererDirtyElementIndex = 0x100,
    kCanvasRendererDirtyCull = 0x200,
    kCanvasRendererDirtyEvenInactive = 0x400,
    kCanvasRendererDirtyRebuildBatches = 0x800,
};

// The place a renderer takes in a canvas's element list.
struct CanvasRendererSlot
{
    Canvas* list = nullptr; // the canvas whose elements hold it; null when not attached
    int32_t elementIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;
};

class CanvasRenderer : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("CanvasRenderer");
    static constexpr int kMaxSubMeshes = 8;

    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // The Component part.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
    }

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    // ---- Setters and getters
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_HasRectClipping; }
    void SetHasPopInstruction(bool value);
    bool HasPopInstruction() const { return m_HasPopInstruction; }
    void SetMaterialCount(int count);
    int GetMaterialCount() const { return static_cast<int>(m_Materials.size()); }
    void SetMaterial(Material* material, int index);
    Material* GetMaterial(int index) const;
    void SetPopMaterialCount(int count);
    int GetPopMaterialCount() const { return static_cast<int>(m_PopMaterials.size()); }
    void SetPopMaterial(Material* material, int index);
    Material* GetPopMaterial(int index) const;
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    int GetRelativeDepth() const { return m_PrimarySlot.list != nullptr ? m_PrimarySlot.elementIndex : -1; }
    int GetAbsoluteDepth() const { return m_PrimarySlot.list != nullptr ? m_PrimarySlot.absoluteDepth : -1; }
    bool HasMoved() const { return (m_DirtyBits & 0x407) != 0; }

    // ---- The canvas
    // Called by the canvas's element rebuild.
    void AttachToCanvas(Canvas* canvas, bool isPop);
    // Copies the dirty state into the elements; the canvas waited for its batch fence.
    void SyncDirtyElements(JobGroupFence& batchFence);
    // True when nothing else is to be done.
    bool UpdateCanvasReference();
    void SetCanvasRecheck() { m_CanvasRecheck = true; }
    Canvas* GetCanvas() const { return m_Canvas; }
    // The canvas forgets the slots when it clears its element list.
    void ForgetSlot(CanvasRendererSlot& slot) { slot = CanvasRendererSlot{}; }
    CanvasRendererSlot& GetPrimarySlot() { return m_PrimarySlot; }
    CanvasRendererSlot& GetPopSlot() { return m_PopSlot; }

    // Message handlers.
    void OnTransformChanged(int changeBits);
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();

    // ---- Inspection
    uint16_t GetDirtyBits() const { return m_DirtyBits; }
    int32_t GetContributedVertexCount() const { return m_ContributedVertices; }
    int32_t GetContributedIndexCount() const { return m_ContributedIndices; }
    const dynamic_array<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    int32_t GetTextureID() const { return m_TextureID; }
    bool GetAlphaOnlyTexture() const { return m_AlphaOnly; }

    static TypeRecord s_TypeRecord;

private:
    void Mark(uint16_t bits);
    void FindCanvas();
    void StoreCanvas(Canvas* canvas);
    void UpdateContributions();
    void SyncElement(CanvasElement& element, const CanvasRendererSlot& slot, bool pop, uint16_t bits);
    void DetachSlot(CanvasRendererSlot& slot);
    Transform* GetTransformPtr() const;

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* m_MeshData = nullptr;
    MinMaxAABB m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes{kMemDynamicArray};
    dynamic_array<int32_t> m_Materials{kMemDynamicArray};
    dynamic_array<int32_t> m_PopMaterials{kMemDynamicArray};
    int32_t m_TextureID = 0;
    int32_t m_AlphaTextureID = 0;
    Vector4f m_TextureParameters{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_AlphaOnly = false;
    uint16_t m_DirtyBits = 0;
    bool m_Cull = false;
    bool m_HasRectClipping = false;
    Rectf m_ClipRect{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int32_t m_ContributedVertices = 0;
    int32_t m_ContributedIndices = 0;
    bool m_CanvasRecheck = false;
    CanvasRendererSlot m_PrimarySlot;
    CanvasRendererSlot m_PopSlot;
};

// Marks every canvas up the parent chain of canvas dirty (bit 4), stopping after the first one
// whose element array is not empty.
void MarkCanvasParentChainDirty(Canvas* canvas);
