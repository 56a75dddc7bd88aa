#pragma once
// The root of a tree of canvas UI geometry. A canvas keeps its renderers and nested canvases as
// elements in hierarchy order, hands them to the batch-building jobs and is drawn as an overlay
// of one display, in front of one camera, or in the world (CanvasManager). A canvas inside another
// canvas's hierarchy shares its root's render mode, scale and space and, unless it overrides
// sorting, is drawn as one block inside its parent's order. Changes are recorded as dirty bits
// and applied once a frame by the canvas pass; setters never rebuild. Main thread only; the
// element array and the batch data are read by the canvas's jobs until its batch fence.
#include "Runtime/UI/UIClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/CanvasBatchData.h"
#include "Runtime/UI/CanvasBatching.h"

#include <cstdint>

class Camera;
class CanvasRenderer;
class MessageHandler;
class RectTransform;
class Transform;

enum CanvasRenderMode : int32_t
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2,
};

// Every stored field of a canvas, as its serialized form holds them.
struct CanvasStoredFields
{
    int32_t renderMode = kCanvasWorldSpace;
    InstanceID camera = 0;
    float planeDistance = 100.0f;
    bool pixelPerfect = false;
    bool receivesEvents = true;
    bool overrideSorting = false;
    bool overridePixelPerfect = false;
    float sortingBucketNormalizedSize = 0.0f;
    int32_t sortingLayerID = 0;
    int16_t sortingOrder = 0;
    int8_t targetDisplay = 0;
};

enum CanvasDirtyBits : uint16_t
{
    kCanvasDirtyBatches = 2,  // the batches must be rebuilt
    kCanvasDirtyElements = 4, // the element array must be rebuilt from the hierarchy
};

struct CanvasRendererSlot;

class Canvas : public Behaviour, public CanvasBatchOwner
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("Canvas");

    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // The Behaviour part, version 2, then the eleven stored fields.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;
    // Clears the batch data (the users of its buffers are told first) and sets dirty bits 2 and 4.
    virtual void ReleaseBatches();

    // Registers the messages, creates the manager and joins the device-reset callbacks.
    static void InitializeClass();
    static void CleanupClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    // ---- Effective settings
    Canvas* GetRootCanvas();
    Canvas* GetSortingRootCanvas();
    Canvas* GetPixelPerfectRootCanvas();
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    // The root's mode; camera mode without a camera counts as overlay.
    int GetRenderMode();
    float GetScaleFactor();
    float GetReferencePixelsPerUnit();
    int GetTargetDisplay();
    Camera* GetCamera();
    int16_t GetSortingOrder();
    int GetSortingLayerID();
    bool GetPixelPerfect();
    float GetSortingBucketNormalizedSize();
    Rectf GetPixelRect();
    float GetCanvasGroupAlpha();
    const MinMaxAABB& GetBounds();

    // ---- Stored values
    int GetStoredRenderMode() const { return m_RenderMode; }
    PPtr<Camera> GetStoredCamera() const { return m_Camera; }
    float GetStoredScaleFactor() const { return m_ScaleFactor; }
    float GetStoredReferencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetStoredPixelPerfect() const { return m_PixelPerfect; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int GetStoredSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetStoredSortingOrder() const { return m_SortingOrder; }
    int GetStoredTargetDisplay() const { return m_TargetDisplay; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    float GetStoredSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }

    // As a loaded file gives them: no rule applied (the writers of data folders, and tests).
    void SetStoredFields(const CanvasStoredFields& fields);

    // ---- Setters (the script interface's)
    void SetRenderMode(int mode);
    void SetCamera(InstanceID camera);
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetReceivesEvents(bool value) { m_ReceivesEvents = value; }
    void SetPlaneDistance(float value);
    void SetSortingOrder(int16_t value);
    void SetSortingLayerID(int id);
    void SetSortingLayerName(const core::string& name);
    void SetTargetDisplay(int display);
    void SetOverrideSorting(bool value);
    void SetSortingBucketNormalizedSize(float value);

    // ---- Tree, layout and the frame
    void UpdateCanvasRectTransform(bool alignWithCamera);
    // Transform change bits of the move (1 position, 2 rotation), 0 when nothing moved.
    int AlignWithCamera();
    void UpdateParentCanvas();
    void SetOverrideSortingApplied();
    void RebuildElements();
    void UpdateCanvas(bool alignRect);
    void RenderOverlay();
    void DrawGroup(const CanvasBatchGroup& group, CanvasGeometryBuffer* vertexBuffer,
                   CanvasGeometryBuffer* indexBuffer);
    void AddToCamera(Camera& camera, uint16_t& counter, bool force);
    void AddGroupToCamera(const CanvasBatchGroup& group, const Matrix4x4f& worldMatrix, int layer, Camera& camera,
                          uint16_t counter);
    // Sets dirty bit 4 here and on every child canvas, recursively.
    void MarkHierarchyDirty();
    void MarkBoundsDirtyUpTheChain();

    // Message handlers.
    void OnTransformChanged(int changeBits);
    void OnCanvasHierarchyChanged();

    // ---- Element list, batch data and children
    uint16_t GetDirtyBits() const { return m_DirtyBits; }
    void SetDirtyBits(uint16_t bits) { m_DirtyBits |= bits; }
    void ClearDirtyBits(uint16_t bits) { m_DirtyBits &= static_cast<uint16_t>(~bits); }
    dynamic_array<CanvasElement>& GetElements() { return m_Elements; }
    dynamic_array<CanvasRendererSlot*>& GetRendererSlots() { return m_RendererSlots; }
    // A new default element for the slot, which records the list, the element and the slot index
    // (dirty bits 2 and 4 set).
    void AttachRendererSlot(CanvasRendererSlot& slot);
    // The slot's entry in the slot list is cleared.
    void ForgetRendererSlot(const CanvasRendererSlot& slot);
    // A renderer's contributions changed by these differences.
    void AddToTotals(int32_t vertices, int32_t indices);
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }
    float GetHierarchyOrder() const { return m_HierarchyOrder; }
    const Matrix4x4f& GetRootSpaceMatrix() const { return m_RootSpaceMatrix; }
    const Matrix4x4f& GetOverlayMatrix() const { return m_OverlayMatrix; }
    int32_t GetTotalVertexCount() const { return m_TotalVertexCount; }
    int32_t GetTotalIndexCount() const { return m_TotalIndexCount; }

    // Child-list membership (the parent's dirty bit 4 is set on each change).
    void AddChildCanvas(Canvas& child);
    // A nested-canvas element for the child, placed in this canvas's root space.
    void AppendNestedElement(Canvas& nested);
    void RemoveChildCanvas(Canvas& child);
    void SortChildCanvases();

    static TypeRecord s_TypeRecord;

    RectTransform* GetRectTransform() const;

private:
    Transform* GetTransformPtr() const;
    void RecomputeRootSpaceMatrix();
    void RefreshCachedSortingLayerValue();
    void ClearElementList(bool keepMemory);
    void BroadcastToSubtree(const MessageIdentifier& message);
    void Unregister();
    void RegisterWithParent();
    void TakePlaneDistance(float value);
    void TakeSortingBucketSize(float value);
    const MinMaxAABB& GetSubtreeBounds();
    void RenumberDepths(int& depth);

    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayMatrix;
    // The element list.
    Matrix4x4f m_RootSpaceMatrix;
    dynamic_array<CanvasRendererSlot*> m_RendererSlots{kMemDynamicArray};
    dynamic_array<CanvasElement> m_Elements{kMemDynamicArray};
    int32_t m_TotalVertexCount = 0;
    int32_t m_TotalIndexCount = 0;
    uint16_t m_DirtyBits = 0;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    float m_HierarchyOrder = -1.0f;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    bool m_PixelPerfect;
    bool m_OverridePixelPerfect;
    bool m_ReceivesEvents;
    float m_PlaneDistance;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;
    bool m_OverrideSorting;
    MinMaxAABB m_Bounds;
    uint8_t m_BoundsDirty = 1;
    float m_SortingBucketNormalizedSize;
    float m_LastPlaneDistance;
    bool m_LastPixelPerfect;
    bool m_LastOverrideSorting;
    float m_LastSortingBucketSize;
    int16_t m_CachedSortingLayerValue = 0;
    dynamic_array<Canvas*> m_ChildCanvases{kMemDynamicArray};
};

// With a RectTransform the larger side of its size delta times the bucket size, truncated
// toward zero; without one 120; at least 1.
int CanvasMinCellSize(Canvas& canvas, float bucketSize);

// Every canvas's ReleaseBatches: the device-reset callback.
void ReleaseAllCanvasBatches();
