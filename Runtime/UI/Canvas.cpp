/*
 * Keeps a tree of UI canvases and turns each one's renderers into batched geometry, drawn as an
 * overlay or handed to cameras. Setters and hierarchy messages mostly leave dirty bits;
 * UpdateCanvas then rebuilds the element list, syncs the renderers and schedules the geometry
 * jobs, a parent before its children. Many settings are read from the root canvas or from the
 * nearest one that overrides them. The jobs work on the batch data, so the batch fence must be
 * waited on before the main thread touches elements, batches or bounds.
 */
#include "Runtime/UI/Canvas.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResetEvent.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/CanvasDisplay.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

TypeRecord Canvas::s_TypeRecord{};

namespace
{
constexpr int32_t kRectTransformPersistentID = 224;
constexpr float kCanvasPi = 3.14159265358979323846f;

// The canvas whose RemoveFromManager is running: its children look past it for a new parent,
// so that none keeps a pointer to a canvas that is leaving (or being destroyed).
Canvas* s_CanvasBeingRemoved = nullptr;

// Forwards a message to the member function. The change bits travel as an intptr_t and are
// narrowed to int; the cast to Canvas holds because the callback is registered for Canvas's type
// record.
void OnCanvasTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Canvas*>(receiver)->OnTransformChanged(static_cast<int>(data.GetData<intptr_t>()));
}

void OnCanvasHierarchyChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

// The exact test accepts equal components outright, infinities included, whose difference would be
// NaN.
bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return (a.x == b.x && a.y == b.y) || CompareApproximately(a, b);
}

// A layer's id is what a canvas stores; this value is what sorting compares. It is 0 when there is
// no tag manager.
int16_t SortingLayerValue(int id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int16_t>(tags->GetSortingLayerValueFromID(static_cast<uint32_t>(id))) : 0;
}

// The id itself when the tag manager knows it, else 0.
int KnownSortingLayerID(int id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr && tags->IsValidSortingLayerID(static_cast<uint32_t>(id)) ? id : 0;
}

// The pointer is cleared with the release, so a second call on the same element gives up no
// further reference.
void ReleaseMeshReference(CanvasElement& element)
{
    if (element.meshData != nullptr)
    {
        element.meshData->Release();
        element.meshData = nullptr;
    }
}

// Takes the pointer by reference in order to clear the owner's copy; repeating the call then finds
// null and does nothing.
template <typename T>
void ReleaseCanvasReference(T*& object, MemoryLabel label)
{
    if (object != nullptr)
        object->Release(label);
    object = nullptr;
}
} // namespace

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RenderMode(kCanvasWorldSpace), m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f),
      m_PixelPerfect(false), m_OverridePixelPerfect(false), m_ReceivesEvents(true), m_PlaneDistance(100.0f),
      m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0), m_OverrideSorting(false),
      m_SortingBucketNormalizedSize(0.0f)
{
    m_OverlayMatrix.SetIdentity();
    m_RootSpaceMatrix.SetIdentity();
    // The m_Last fields hold the values last applied. Starting them equal to the settings lets
    // AwakeFromLoad see just what loading changed.
    m_LastPlaneDistance = m_PlaneDistance;
    m_LastPixelPerfect = m_PixelPerfect;
    m_LastOverrideSorting = m_OverrideSorting;
    m_LastSortingBucketSize = m_SortingBucketNormalizedSize;
}

Canvas::~Canvas()
{
    // The elements go first: this waits for the job, resets the renderer slots that point back to
    // this canvas and gives up the mesh references. The buffers follow.
    ClearElementList(false);
    ReleaseBatches();
    m_ChildCanvases.clear();
}

// Does the same releases as the destructor. Both steps leave an empty state behind, so it does no
// harm that the destructor runs them again.
void Canvas::CleanupOnMainThread()
{
    ClearElementList(false);
    ReleaseBatches();
    Behaviour::CleanupOnMainThread();
}

// The names and their order make up the stored layout, so neither can change without regard to
// existing data. The scale factor and the reference pixels per unit are not transferred; they keep
// what the constructor or a setter gave them.
template <typename TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize", kMetaFlagAlignBytes);
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaFlagHideInEditor);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHideInEditor);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaFlagHideInEditor);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Canvas, "Canvas")

// ---- Class life

void Canvas::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
    CreateCanvasManager();
    GetResetDynamicResourcesCallbacks().Register(&ReleaseAllCanvasBatches);
}

void Canvas::CleanupClass()
{
    // Undone in the reverse order of InitializeClass: the reset callback goes before the manager,
    // so a device reset cannot reach the canvases once the manager is gone.
    GetResetDynamicResourcesCallbacks().Unregister(&ReleaseAllCanvasBatches);
    DestroyCanvasManager();
}

void Canvas::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnCanvasTransformChangedMessage,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage,
                                    kOnCanvasHierarchyChanged.parameterType);
}

// Called when the device's dynamic resources are reset. ReleaseBatches also marks each canvas
// dirty, so the next update builds the buffers again.
void ReleaseAllCanvasBatches()
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Canvas>(), canvases);
    for (Object* object : canvases)
        static_cast<Canvas*>(object)->ReleaseBatches();
}

// ---- Effective settings

Canvas* Canvas::GetRootCanvas()
{
    // A canvas without a parent is its own root, so the result is never null and the getters below
    // need no test.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// Climbs until a canvas overrides sorting, starting with this one. If A holds B and B holds C, and
// only B overrides, then C and B take their order from B while A uses its own.
Canvas* Canvas::GetSortingRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// The same climb with a different flag, so one canvas can have its sorting root and its
// pixel-perfect root in two different places.
Canvas* Canvas::GetPixelPerfectRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// The effective mode, which can differ from the stored one: a camera canvas whose camera does not
// resolve counts as overlay. The stored mode is kept, so the canvas goes back to camera mode as
// soon as a camera is there.
int Canvas::GetRenderMode()
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kCanvasScreenSpaceCamera && static_cast<Camera*>(root->m_Camera) == nullptr)
        return kCanvasScreenSpaceOverlay;
    return root->m_RenderMode;
}

float Canvas::GetScaleFactor()
{
    return GetRootCanvas()->m_ScaleFactor;
}

float Canvas::GetReferencePixelsPerUnit()
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

int Canvas::GetTargetDisplay()
{
    return GetRootCanvas()->m_TargetDisplay;
}

Camera* Canvas::GetCamera()
{
    return GetRootCanvas()->m_Camera;
}

int16_t Canvas::GetSortingOrder()
{
    return GetSortingRootCanvas()->m_SortingOrder;
}

int Canvas::GetSortingLayerID()
{
    return GetSortingRootCanvas()->m_SortingLayerID;
}

bool Canvas::GetPixelPerfect()
{
    return GetPixelPerfectRootCanvas()->m_PixelPerfect;
}

float Canvas::GetSortingBucketNormalizedSize()
{
    // A stored 0 stands for "not set" and reads as 0.1, so callers do not get a bucket size of
    // zero.
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    return size == 0.0f ? 0.1f : size;
}

Rectf Canvas::GetPixelRect()
{
    // The camera is used without a null test because GetRenderMode reports camera mode only when
    // the root's camera resolves.
    if (GetRenderMode() == kCanvasScreenSpaceCamera)
        return GetCamera()->GetPixelRect();
    const Vector2f size = GetCanvasDisplaySize(m_TargetDisplay);
    return Rectf(0.0f, 0.0f, size.x, size.y);
}

// Recurses up to the root, which starts from 1, and hands each parent's result down as the
// inherited alpha. A group on an ancestor canvas thereby dims the nested ones as well.
float Canvas::GetCanvasGroupAlpha()
{
    const float inherited = m_ParentCanvas != nullptr ? m_ParentCanvas->GetCanvasGroupAlpha() : 1.0f;
    return GetGroupAlpha(GetTransformPtr(), m_ParentCanvas != nullptr ? m_ParentCanvas->GetTransformPtr() : nullptr,
                         inherited);
}

// Canvases that sort together share one box, that of their sorting root. The recursion ends after
// one step, since a sorting root is its own.
const MinMaxAABB& Canvas::GetBounds()
{
    Canvas* root = GetSortingRootCanvas();
    return root != this ? root->GetBounds() : GetSubtreeBounds();
}

const MinMaxAABB& Canvas::GetSubtreeBounds()
{
    // The box is cached until MarkBoundsDirtyUpTheChain asks for it again. It joins the canvas's
    // own batch bounds with those of the child list; a child that overrides sorting is not in that
    // list and does not count.
    if (m_BoundsDirty)
    {
        // The batch job writes the bounds until the batch fence.
        if (!m_BatchData.batchFence.IsEmpty())
            WaitForFence(m_BatchData.batchFence);
        m_Bounds = m_BatchData.bounds;
        for (Canvas* child : m_ChildCanvases)
            m_Bounds.Encapsulate(child->GetSubtreeBounds());
        m_BoundsDirty = 0;
    }
    return m_Bounds;
}

// ---- Setters

void Canvas::SetStoredFields(const CanvasStoredFields& fields)
{
    // Plain stores, with no comparison, message or dirty bit. The m_Last fields are left alone on
    // purpose of the later check: AwakeFromLoad finds the differences by them and applies the
    // changes.
    m_RenderMode = fields.renderMode;
    m_Camera = PPtr<Camera>::FromInstanceID(fields.camera);
    m_PlaneDistance = fields.planeDistance;
    m_PixelPerfect = fields.pixelPerfect;
    m_ReceivesEvents = fields.receivesEvents;
    m_OverrideSorting = fields.overrideSorting;
    m_OverridePixelPerfect = fields.overridePixelPerfect;
    m_SortingBucketNormalizedSize = fields.sortingBucketNormalizedSize;
    m_SortingLayerID = fields.sortingLayerID;
    m_SortingOrder = fields.sortingOrder;
    m_TargetDisplay = fields.targetDisplay;
}

void Canvas::SetRenderMode(int mode)
{
    // The mode belongs to the root, so a call on a nested canvas changes the whole tree.
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    // An overlay canvas goes back to the default layer. The id is written directly because
    // SetSortingLayerID refuses in overlay mode, and the cached value must follow since
    // SortChildCanvases compares that and not the id.
    if (mode == kCanvasScreenSpaceOverlay)
    {
        const TagManager* tags = GetTagManager();
        const int id = tags != nullptr ? KnownSortingLayerID(static_cast<int>(tags->SortingLayerNameToID("Default"))) : 0;
        root->m_SortingLayerID = id;
        root->RefreshCachedSortingLayerValue();
    }
    root->UpdateCanvasRectTransform(true);
}

void Canvas::SetCamera(InstanceID camera)
{
    Canvas* root = GetRootCanvas();
    // Ids are compared rather than pointers, so this works even when one of the cameras does not
    // resolve.
    if (root->m_Camera.GetInstanceID() == camera)
        return;
    root->m_Camera = PPtr<Camera>::FromInstanceID(camera);
    // Tests the stored mode, not the effective one. Taking the camera away makes the effective
    // mode overlay at once, and the canvas needs a new layout exactly then.
    if (root->m_RenderMode == kCanvasScreenSpaceCamera)
    {
        root->UpdateCanvasRectTransform(true);
        root->BroadcastToSubtree(kOnRectTransformDimensionsChange);
    }
}

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    if (std::isnan(value))
        return;
    // The lower limit keeps the division by the scale in UpdateCanvasRectTransform finite: 0
    // becomes 0.0001. NaN had to be turned away before, as std::max would return it.
    value = std::max(value, 0.0001f);
    if (root->m_ScaleFactor == value)
        return;
    root->m_ScaleFactor = value;
    root->UpdateCanvasRectTransform(true);
    root->BroadcastToSubtree(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    // NaN stays out like the scale factor's: a stored density feeds every sprite's size.
    if (std::isnan(value))
        return;
    value = std::max(value, 0.0001f);
    if (root->m_ReferencePixelsPerUnit == value)
        return;
    root->m_ReferencePixelsPerUnit = value;
    // The canvas's own rectangle does not depend on this value, so the objects below are told but
    // no layout runs here.
    root->BroadcastToSubtree(kOnRectTransformDimensionsChange);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (m_PixelPerfect == value)
        return;
    // The applied copy is set too, or a later AwakeFromLoad would take this for a change still to
    // be applied. On a nested canvas without the override the flag is stored, but GetPixelPerfect
    // goes on answering from an ancestor.
    m_PixelPerfect = m_LastPixelPerfect = value;
    BroadcastToSubtree(kOnRectTransformDimensionsChange);
}

// Shared by the setter and AwakeFromLoad. A nested canvas just stores the distance; for a root it
// can change the place among the canvases, so the list is sorted again.
void Canvas::TakePlaneDistance(float value)
{
    m_PlaneDistance = m_LastPlaneDistance = value;
    if (m_ParentCanvas == nullptr)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
    }
}

void Canvas::SetPlaneDistance(float value)
{
    // A NaN distance would break the canvas order's strict weak ordering.
    if (std::isnan(value) || m_PlaneDistance == value)
        return;
    TakePlaneDistance(value);
}

void Canvas::SetSortingOrder(int16_t value)
{
    // Such a canvas takes its order from its sorting root, so a value of its own is not accepted.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = value;
    if (GetRenderMode() == kCanvasScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetSortingLayerID(int id)
{
    // Refused in overlay mode, where SetRenderMode has fixed the layer, and on a nested canvas
    // that sorts with an ancestor.
    if (GetRenderMode() == kCanvasScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    // An unknown id becomes 0 before the comparison, so on a canvas already at 0 it counts as no
    // change.
    id = KnownSortingLayerID(id);
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshCachedSortingLayerValue();
}

void Canvas::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? static_cast<int>(tags->SortingLayerNameToID(name)) : 0);
}

void Canvas::SetTargetDisplay(int display)
{
    if (GetRenderMode() != kCanvasScreenSpaceOverlay || m_ParentCanvas != nullptr)
        return;
    // Limited to the range of a signed byte: 300 is stored as 127, where a plain cast would give
    // 44.
    const int8_t stored = static_cast<int8_t>(std::clamp(display, -128, 127));
    if (stored != m_TargetDisplay)
        m_TargetDisplay = stored;
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root sorts for itself with or without the flag, so it ignores the call.
    if (m_ParentCanvas == nullptr || m_OverrideSorting == value)
        return;
    m_OverrideSorting = value;
    SetOverrideSortingApplied();
}

void Canvas::TakeSortingBucketSize(float value)
{
    // NaN passes both clamping comparisons: it becomes 0 (the getter then answers 0.1).
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // A value that limits to the current one, such as 1.5 on a canvas at 1.0, asks for no rebuild.
    if (value == m_SortingBucketNormalizedSize)
    {
        m_LastSortingBucketSize = value;
        return;
    }
    m_SortingBucketNormalizedSize = m_LastSortingBucketSize = value;
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

void Canvas::SetSortingBucketNormalizedSize(float value)
{
    // GetSortingBucketNormalizedSize reads the root, so a nested canvas does not take a size.
    if (m_ParentCanvas != nullptr)
        return;
    TakeSortingBucketSize(value);
}

// ---- Layout

Transform* Canvas::GetTransformPtr() const
{
    // Null without a game object; the callers test the result before they use it.
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
}

RectTransform* Canvas::GetRectTransform() const
{
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<RectTransform*>(owner->QueryComponentByType(RectTransform::s_TypeRecord))
                            : nullptr;
}

// Lays out a screen-space root: anchors at zero, pivot in the centre, size in canvas units and a
// scale from those units to the world. World-space and nested canvases skip that part and just
// pass the call down. Position, rotation and scale are written without notification, so the
// changes are gathered as bits and announced once at the end.
void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rect = GetRectTransform();
    if (m_ParentCanvas == nullptr && rect != nullptr &&
        (m_RenderMode == kCanvasScreenSpaceOverlay || m_RenderMode == kCanvasScreenSpaceCamera))
    {
        int changes = 0;
        if (m_RenderMode == kCanvasScreenSpaceOverlay)
        {
            const Vector3f local = rect->GetLocalPosition();
            if (std::fabs(local.z) > 0.000001f)
            {
                rect->SetPositionWithoutNotification(Vector3f(local.x, local.y, 0.0f));
                changes |= kPositionChanged;
            }
        }
        const Vector2f zero(0.0f, 0.0f);
        const Vector2f half(0.5f, 0.5f);
        if (!ApproximatelyEqual(rect->GetAnchorMin(), zero))
            rect->SetAnchorMin(zero);
        if (!ApproximatelyEqual(rect->GetAnchorMax(), zero))
            rect->SetAnchorMax(zero);
        if (!ApproximatelyEqual(rect->GetPivot(), half))
            rect->SetPivot(half);

        // The effective mode from here on. For a camera canvas without a camera it is overlay, so
        // the other branch can use m_Camera without a null test.
        const int mode = GetRenderMode();
        Vector2f size(0.0f, 0.0f);
        float worldScale = m_ScaleFactor;
        if (mode == kCanvasScreenSpaceOverlay)
            size = GetCanvasDisplaySize(m_TargetDisplay);
        else
        {
            Camera* camera = m_Camera;
            const Rectf pixels = camera->GetPixelRect();
            size = Vector2f(pixels.width, pixels.height);
            float unitsPerPixel = 1.0f;
            // A view of zero height keeps one unit per pixel instead of dividing by zero.
            if (pixels.height != 0.0f)
            {
                // The world height seen at the plane distance: twice the orthographic size, or 2 *
                // distance * tan(half the field of view), with the angle turned into radians. A
                // field of view of 90 at distance 100 gives 200 units; over 1000 pixels that is
                // 0.2 units per pixel.
                const float frustumHeight =
                    camera->GetOrthographic()
                        ? camera->GetOrthographicSize() * 2.0f
                        : std::tan(camera->GetFieldOfView() * 0.5f / 360.0f * 2.0f * kCanvasPi) * (m_PlaneDistance * 2.0f);
                unitsPerPixel = frustumHeight / pixels.height;
            }
            worldScale = m_ScaleFactor * unitsPerPixel;
        }
        // Size and scale cancel out. With 1000 pixels, 0.2 units per pixel and a scale factor of
        // 2, the height is 500 canvas units at a world scale of 0.4, which is the 200 world units
        // the camera sees.
        const Vector2f sizeDelta(size.x / m_ScaleFactor, size.y / m_ScaleFactor);
        if (!ApproximatelyEqual(rect->GetSizeDelta(), sizeDelta))
            rect->SetSizeDelta(sizeDelta);
        const Vector3f uniform(worldScale, worldScale, worldScale);
        if (mode == kCanvasScreenSpaceOverlay)
        {
            // With the pivot in the centre, the middle of the display makes the rectangle start at
            // 0,0: a 1920 by 1080 display gives 960, 540.
            const Vector2f anchored(size.x / 2.0f, size.y / 2.0f);
            if (!ApproximatelyEqual(rect->GetAnchoredPosition(), anchored))
                rect->SetAnchoredPosition(anchored);
            const Vector3f position(size.x / 2.0f, size.y / 2.0f, 0.0f);
            if (!(rect->GetLocalScale() == uniform))
                changes |= kScaleChanged;
            if (!(rect->GetRotation() == Quaternionf::identity()))
                changes |= kRotationChanged;
            if (!(rect->GetPosition() == position))
                changes |= kPositionChanged;
            // Written after the three comparisons above, which would find no difference any more
            // once the new values are in.
            rect->SetWorldTRSNoNotify(position, Quaternionf::identity(), uniform);
        }
        else
        {
            if (!(rect->GetLocalScale() == uniform))
            {
                // Position and rotation are passed back as they are; just the scale is new.
                // AlignWithCamera deals with the other two.
                rect->SetWorldTRSNoNotify(rect->GetPosition(), rect->GetRotation(), uniform);
                changes |= kScaleChanged;
            }
            if (alignWithCamera)
                changes |= AlignWithCamera();
        }
        // One notification for the silent writes above, and none when position, rotation and scale
        // stayed the same.
        if (changes != 0)
            rect->NotifyChanged(changes);
    }
    for (Canvas* child : m_ChildCanvases)
        child->UpdateCanvasRectTransform(true);
}

// Puts a camera-mode root at the plane distance in front of its camera, turned the same way. It
// notifies nobody but returns the bits of what moved, so the caller has to pass them to
// NotifyChanged.
int Canvas::AlignWithCamera()
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kCanvasScreenSpaceCamera)
        return 0;
    Transform* own = GetTransformPtr();
    Camera* camera = m_Camera;
    Transform* cameraTransform = camera != nullptr ? static_cast<Transform*>(camera->GetGameObject().QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
    // A camera on the canvas's own object or below it would move along with the canvas, and each
    // alignment would shift its own target again. Such a canvas stays where it is.
    if (own == nullptr || cameraTransform == nullptr || own == cameraTransform ||
        Transform::IsChildOf(cameraTransform, own))
        return 0;
    int changes = 0;
    const Quaternionf rotation = cameraTransform->GetRotation();
    const Vector3f target =
        cameraTransform->GetPosition() + cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, m_PlaneDistance));
    if (!(own->GetPosition() == target))
    {
        own->SetPositionWithoutNotification(target);
        changes |= kPositionChanged;
    }
    if (!(own->GetRotation() == rotation))
    {
        own->SetRotationWithoutNotification(rotation);
        changes |= kRotationChanged;
    }
    return changes;
}

// ---- The tree

void Canvas::RecomputeRootSpaceMatrix()
{
    // Maps world space into the root's local space, in which the elements are laid out. It is a
    // stored copy, so it must be computed again when the root or the parent changes.
    Transform* root = GetRootCanvas()->GetTransformPtr();
    if (root != nullptr)
        m_RootSpaceMatrix = root->GetWorldToLocalMatrix();
    else
        m_RootSpaceMatrix.SetIdentity();
}

void Canvas::RefreshCachedSortingLayerValue()
{
    m_CachedSortingLayerValue = SortingLayerValue(m_SortingLayerID);
}

void Canvas::MarkBoundsDirtyUpTheChain()
{
    // Goes up to the topmost canvas because each parent's cached box contains those of its
    // children. It follows the current parent pointers, so it has to run before a parent is
    // exchanged.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = 1;
}

void Canvas::MarkHierarchyDirty()
{
    SetDirtyBits(kCanvasDirtyElements);
    for (Canvas* child : m_ChildCanvases)
        child->MarkHierarchyDirty();
}

void Canvas::AddChildCanvas(Canvas& child)
{
    // Adding a child that is already listed keeps a single entry; a second one would be updated
    // and drawn twice.
    if (std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), &child) == m_ChildCanvases.end())
        m_ChildCanvases.push_back(&child);
    SetDirtyBits(kCanvasDirtyElements);
}

void Canvas::RemoveChildCanvas(Canvas& child)
{
    auto found = std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), &child);
    if (found != m_ChildCanvases.end())
        m_ChildCanvases.erase(found);
    SetDirtyBits(kCanvasDirtyElements);
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirty(&child, nullptr);
}

// Leaves the parent's child list (a nested canvas that does not override) or the canvas list.
void Canvas::Unregister()
{
    CanvasManager* manager = GetCanvasManager();
    // Must see the parent and the override flag the canvas was registered under. Changed
    // beforehand, either would send the removal to the wrong list.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->RemoveChildCanvas(*this);
    else if (manager != nullptr)
        manager->RemoveCanvas(*this);
}

void Canvas::RegisterWithParent()
{
    CanvasManager* manager = GetCanvasManager();
    // The counterpart of Unregister, run once the new parent is set. Both use the same condition,
    // so a canvas is either in its parent's list or in the manager's.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->AddChildCanvas(*this);
    else if (manager != nullptr)
        manager->AddCanvas(*this);
}

void Canvas::UpdateParentCanvas()
{
    Transform* own = GetTransformPtr();
    Canvas* found = nullptr;
    // Starts at the parent transform, so the canvas cannot find itself.
    Transform* from = own != nullptr ? own->GetParent() : nullptr;
    while (from != nullptr)
    {
        auto* candidate = static_cast<Canvas*>(FindComponentInParents(from->GetGameObject(), kPersistentTypeID));
        if (candidate == nullptr)
            break;
        // Passes over the canvas that is just being removed, and one that is neither active nor in
        // the manager.
        if (candidate != s_CanvasBeingRemoved &&
            (candidate->GetGameObject().IsActive() || candidate->IsAddedToManager()))
        {
            found = candidate;
            break;
        }
        // The candidate was rejected: the search goes on above it, since a canvas further up may
        // still qualify.
        Transform* candidateTransform = candidate->GetTransformPtr();
        from = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    if (found == m_ParentCanvas)
        return;
    // Both the old and the new chain lose or gain this canvas's box. The old one is marked while
    // m_ParentCanvas still leads to it.
    MarkBoundsDirtyUpTheChain();
    if (found != nullptr)
        found->MarkBoundsDirtyUpTheChain();
    Unregister();
    m_ParentCanvas = found;
    RegisterWithParent();
    RecomputeRootSpaceMatrix();
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

// The flag already has its new value here, so the canvas is moved between the lists explicitly;
// Unregister would look in the list it is about to join.
void Canvas::SetOverrideSortingApplied()
{
    m_LastOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas != nullptr && IsAddedToManager())
    {
        CanvasManager* manager = GetCanvasManager();
        if (m_OverrideSorting)
        {
            m_ParentCanvas->RemoveChildCanvas(*this);
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
        else
        {
            m_ParentCanvas->AddChildCanvas(*this);
            if (manager != nullptr)
                manager->RemoveCanvas(*this);
        }
    }
    // Has the canvases below look for their parent canvas again before the matrix and the dirty
    // bits are renewed.
    BroadcastToSubtree(kOnCanvasHierarchyChanged);
    RecomputeRootSpaceMatrix();
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

void Canvas::BroadcastToSubtree(const MessageIdentifier& message)
{
    if (Transform* own = GetTransformPtr())
    {
        MessageData data;
        own->SendMessageToSubtree(message, data);
    }
}

// ---- Adding, removing, loading

void Canvas::AddToManager()
{
    // Goes into the manager's list at first. If UpdateParentCanvas later finds a parent, it moves
    // the canvas from there to the parent's child list.
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(*this);
    BroadcastToSubtree(kOnCanvasHierarchyChanged);
    RecomputeRootSpaceMatrix();
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
    // The parent holds a place for this canvas among its own elements, so its list is out of date
    // as well.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

void Canvas::RemoveFromManager()
{
    // Done while m_ParentCanvas is still set, since that decides which list to leave.
    Unregister();
    // The former value is kept and put back, so a removal that happens inside another one does not
    // end the outer one's mark.
    Canvas* const previous = s_CanvasBeingRemoved;
    s_CanvasBeingRemoved = this;
    BroadcastToSubtree(kOnCanvasHierarchyChanged);
    s_CanvasBeingRemoved = previous;
    // A child the broadcast did not reach (its game object already inactive) forgets this one.
    for (Canvas* child : m_ChildCanvases)
        if (child->m_ParentCanvas == this)
            child->m_ParentCanvas = nullptr;
    m_ChildCanvases.clear();
    m_ParentCanvas = nullptr;
    // Resets the slots, so no renderer goes on pointing to this canvas.
    ClearElementList(false);
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
    const int bits = static_cast<int>(mode);
    if (IsAddedToManager() && (bits & (1 | 4)) != 0)
    {
        UpdateCanvasRectTransform(true);
        BroadcastToSubtree(kOnRectTransformDimensionsChange);
    }
    if ((bits & (1 | 4 | 8)) != 0)
        RefreshCachedSortingLayerValue();
    // Finds fields that were written without their setters by comparing them with the last applied
    // values, and runs the setters' effects for those that differ.
    if ((bits & 0x10) != 0)
    {
        // A stored NaN distance is kept out: the last applied one stays.
        if (std::isnan(m_PlaneDistance))
            m_PlaneDistance = m_LastPlaneDistance;
        if (m_PlaneDistance != m_LastPlaneDistance)
            TakePlaneDistance(m_PlaneDistance);
        if (m_PixelPerfect != m_LastPixelPerfect)
        {
            m_LastPixelPerfect = m_PixelPerfect;
            BroadcastToSubtree(kOnRectTransformDimensionsChange);
        }
        if (m_OverrideSorting != m_LastOverrideSorting)
            SetOverrideSortingApplied();
        if (m_SortingBucketNormalizedSize != m_LastSortingBucketSize)
        {
            const float stored = m_SortingBucketNormalizedSize;
            // The old value is put back first. TakeSortingBucketSize compares with the field, and
            // would otherwise meet the stored value itself, see no change and ask for no rebuild.
            m_SortingBucketNormalizedSize = m_LastSortingBucketSize;
            TakeSortingBucketSize(stored);
        }
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The stored values come from files: NaN is kept out of the fields the canvas order and the
    // layout compute with (the last applied values stay).
    if (std::isnan(m_PlaneDistance))
        m_PlaneDistance = m_LastPlaneDistance;
    if (std::isnan(m_SortingBucketNormalizedSize))
        m_SortingBucketNormalizedSize = 0.0f;
    // The negated comparison catches NaN too, which a plain test for less than 0.001 would let
    // through.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    // Settles the list membership when the flag changed without its setter: an overriding canvas
    // belongs in the manager's list, any other nested one in its parent's. Nothing moves when the
    // two already agree.
    if (m_ParentCanvas != nullptr && IsAddedToManager())
    {
        CanvasManager* manager = GetCanvasManager();
        const bool listed = manager != nullptr && manager->IsListed(*this);
        if (m_OverrideSorting && !listed)
        {
            m_ParentCanvas->RemoveChildCanvas(*this);
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
        else if (!m_OverrideSorting && listed)
        {
            manager->RemoveCanvas(*this);
            m_ParentCanvas->AddChildCanvas(*this);
        }
    }
    if (GetGameObjectPtr() != nullptr && IsAddedToManager() && GetRenderMode() == kCanvasScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
    // The layout has nothing to work on without a RectTransform, so a game object that lacks one
    // is given it here.
    if (GameObject* owner = GetGameObjectPtr())
        if (owner->QueryComponentByType(RectTransform::s_TypeRecord) == nullptr)
            AddComponentUnchecked(*owner, kRectTransformPersistentID);
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

// ---- Messages

void Canvas::OnTransformChanged(int changeBits)
{
    if (!IsAddedToManager())
        return;
    // Comes first because the sibling test below has to reach the new parent, not the former one.
    if ((changeBits & kParentChanged) != 0)
        UpdateParentCanvas();
    // The order among siblings decides where the parent places this canvas, so the parent has to
    // rebuild its elements too.
    if ((changeBits & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirtyBits(kCanvasDirtyElements);
    // The renderers below, up to the next canvas, check which canvas they belong to.
    struct RecheckWalker
    {
        // Stops at the next canvas, whose renderers are not this one's concern; "top" lets the
        // walk get past the starting object, which carries a canvas itself.
        static void Visit(Transform& transform, bool top)
        {
            GameObject& owner = transform.GetGameObject();
            if (!top && owner.QueryComponentByType(Canvas::s_TypeRecord) != nullptr)
                return;
            if (auto* renderer = static_cast<CanvasRenderer*>(owner.QueryComponentByType(CanvasRenderer::s_TypeRecord)))
                renderer->SetCanvasRecheck();
            for (int i = 0; i < transform.GetChildrenCount(); ++i)
                Visit(transform.GetChild(i), false);
        }
    };
    if (Transform* own = GetTransformPtr())
        RecheckWalker::Visit(*own, true);
    RecomputeRootSpaceMatrix();
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkAllHierarchyDirty();
    if (IsAddedToManager())
        UpdateParentCanvas();
}

// ---- Elements

void Canvas::ClearElementList(bool keepMemory)
{
    // The geometry job was given a pointer to the elements' memory, so it must have finished
    // before they are cleared.
    if (!m_BatchData.batchFence.IsEmpty())
        WaitForFence(m_BatchData.batchFence);
    // A null entry is a slot whose renderer has left through ForgetRendererSlot; the others are
    // reset, which cuts their pointer back to this canvas.
    for (CanvasRendererSlot* slot : m_RendererSlots)
        if (slot != nullptr)
            *slot = CanvasRendererSlot{};
    for (CanvasElement& element : m_Elements)
        ReleaseMeshReference(element);
    m_RendererSlots.clear();
    m_Elements.clear();
    m_TotalVertexCount = 0;
    m_TotalIndexCount = 0;
    // RebuildElements keeps the memory because it fills the lists again at once; the other callers
    // give it back.
    if (!keepMemory)
    {
        m_RendererSlots.shrink_to_fit();
        m_Elements.shrink_to_fit();
    }
}

void Canvas::SortChildCanvases()
{
    // -1 marks a child the last walk did not place. Such children go behind the placed ones and
    // count as equal among themselves, so the stable sort keeps their order.
    auto placedBefore = [](const Canvas* a, const Canvas* b) {
        if (a->m_HierarchyOrder == -1.0f || b->m_HierarchyOrder == -1.0f)
            return a->m_HierarchyOrder != -1.0f && b->m_HierarchyOrder == -1.0f;
        return a->m_HierarchyOrder < b->m_HierarchyOrder;
    };
    // Layer value first, unless an overlay is involved, then sorting order, then the place in the
    // hierarchy. Children that do not override read the first two from the same sorting root, so
    // the hierarchy decides between them.
    std::stable_sort(m_ChildCanvases.begin(), m_ChildCanvases.end(), [&](Canvas* a, Canvas* b) {
        const int modeA = a->GetRenderMode();
        const int modeB = b->GetRenderMode();
        if (modeA != kCanvasScreenSpaceOverlay && modeB != kCanvasScreenSpaceOverlay &&
            a->GetSortingRootCanvas()->m_CachedSortingLayerValue != b->GetSortingRootCanvas()->m_CachedSortingLayerValue)
            return a->GetSortingRootCanvas()->m_CachedSortingLayerValue <
                   b->GetSortingRootCanvas()->m_CachedSortingLayerValue;
        const int16_t orderA = a->GetSortingOrder();
        const int16_t orderB = b->GetSortingOrder();
        if (orderA != orderB)
            return orderA < orderB;
        return placedBefore(a, b);
    });
}

void Canvas::RebuildElements()
{
    ClearElementList(true);
    // Marks each child as not placed yet; the walk then gives 0, 1, 2 and so on in the order it
    // meets them.
    for (Canvas* child : m_ChildCanvases)
        child->m_HierarchyOrder = -1.0f;
    Transform* own = GetTransformPtr();
    int order = 0;
    // Depth first, children in transform order.
    struct Walker
    {
        Canvas& canvas;
        int& order;
        void Visit(Transform& transform)
        {
            GameObject& owner = transform.GetGameObject();
            bool descend = true;
            CanvasRenderer* renderer = nullptr;
            if (owner.IsActive())
                renderer = static_cast<CanvasRenderer*>(owner.QueryComponentByType(CanvasRenderer::s_TypeRecord));
            if (renderer != nullptr)
            {
                // The nearest canvas above the renderer decides: its own renderers are attached,
                // while one under another canvas shows that a nested canvas begins here.
                auto* nearest = static_cast<Canvas*>(FindComponentInParents(owner, Canvas::kPersistentTypeID));
                if (nearest == &canvas)
                    renderer->AttachToCanvas(&canvas, false);
                else if (nearest != nullptr)
                {
                    // The nearest canvas may lie several levels down. The climb ends at the one
                    // directly below this canvas, or at null when the chain does not lead here.
                    Canvas* below = nearest;
                    while (below != nullptr && below->GetParentCanvas() != &canvas)
                        below = below->GetParentCanvas();
                    // One element stands for the whole nested canvas, however many of its
                    // renderers the walk meets.
                    if (below != nullptr && below->m_HierarchyOrder == -1.0f)
                    {
                        canvas.AppendNestedElement(*below);
                        below->m_HierarchyOrder = static_cast<float>(order++);
                    }
                    // What lies further down belongs to the nested canvas, which walks it in its
                    // own rebuild.
                    descend = false;
                }
            }
            if (descend)
                for (int i = 0; i < transform.GetChildrenCount(); ++i)
                    Visit(transform.GetChild(i));
            // Attached a second time after its children, so that the pop comes behind what the
            // renderer encloses.
            if (renderer != nullptr && descend && renderer->HasPopInstruction())
                renderer->AttachToCanvas(&canvas, true);
        }
    };
    if (own != nullptr)
    {
        Walker walker{*this, order};
        walker.Visit(*own);
    }
    // Needs the places assigned by the walk, and must precede the numbering, which takes the
    // children in their sorted order.
    SortChildCanvases();
    int depth = 0;
    // Starts at the sorting root with 0, so the depths run on through all canvases that sort
    // together and not just through this one.
    GetSortingRootCanvas()->RenumberDepths(depth);
    // Cleared only now because AttachRendererSlot sets this bit again. The batches are marked, as
    // they still describe the old list.
    ClearDirtyBits(kCanvasDirtyElements);
    SetDirtyBits(kCanvasDirtyBatches);
}

// Appends an empty element and notes both positions in the slot. They drift apart once a nested
// canvas takes an element without a slot: renderer, nested canvas, renderer gives the second
// renderer element 2 but slot 1.
void Canvas::AttachRendererSlot(CanvasRendererSlot& slot)
{
    slot.list = this;
    slot.elementIndex = static_cast<int32_t>(m_Elements.size());
    slot.slotIndex = static_cast<int32_t>(m_RendererSlots.size());
    CanvasElement element;
    element.elementIndex = slot.elementIndex;
    m_Elements.push_back(element);
    m_RendererSlots.push_back(&slot);
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

// Leaves a hole instead of erasing, so the slot indices of the others stay valid. Comparing the
// address turns away a slot whose index dates from an earlier list.
void Canvas::ForgetRendererSlot(const CanvasRendererSlot& slot)
{
    if (slot.slotIndex >= 0 && static_cast<size_t>(slot.slotIndex) < m_RendererSlots.size() &&
        m_RendererSlots[static_cast<size_t>(slot.slotIndex)] == &slot)
        m_RendererSlots[static_cast<size_t>(slot.slotIndex)] = nullptr;
}

void Canvas::AddToTotals(int32_t vertices, int32_t indices)
{
    // Running sums that size the geometry buffers' job; ClearElementList sets them back to 0. A
    // negative amount takes a renderer's share out again.
    m_TotalVertexCount += vertices;
    m_TotalIndexCount += indices;
}

void Canvas::AppendNestedElement(Canvas& nested)
{
    CanvasElement element;
    element.nested = 1;
    element.elementIndex = static_cast<int32_t>(m_Elements.size());
    Transform* transform = nested.GetTransformPtr();
    const Matrix4x4f local = transform != nullptr ? transform->GetLocalToWorldMatrix() : CanvasIdentityMatrix();
    MultiplyMatrices4x4(m_RootSpaceMatrix, local, element.matrix);
    Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
    if (RectTransform* rectTransform = nested.GetRectTransform())
        rect = rectTransform->GetRect();
    element.localBounds = MinMaxAABB(Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
    // Bit 0 of the corner picks right over left and bit 1 the far y over the near one. The corners
    // are transformed one by one because the canvas may be rotated, and the box must hold all
    // four.
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3f point((corner & 1) != 0 ? rect.x + rect.width : rect.x,
                             (corner & 2) != 0 ? rect.y + rect.height : rect.y, 0.0f);
        element.rootBounds.Encapsulate(element.matrix.MultiplyPoint3(point));
    }
    const Vector3f& min = element.rootBounds.GetMin();
    const Vector3f& max = element.rootBounds.GetMax();
    // Laid out so that two boxes meet exactly when one's overlapA is no greater than the other's
    // overlapB in all four components. On x, 0..10 against 5..15 gives 0 <= 15 and -10 <= -5;
    // against 20..30 the second test, -10 <= -20, fails.
    element.overlapA = Vector4f(min.x, min.y, -max.x, -max.y);
    element.overlapB = Vector4f(max.x, max.y, -min.x, -min.y);
    // Flat means within 0.001 of the root's plane at both ends of z.
    element.flat = std::fabs(min.z) <= 0.001f && std::fabs(max.z) <= 0.001f ? 1 : 0;
    m_Elements.push_back(element);
}

// Each slot in slot order gets the next depth; a child canvas whose element comes before a
// slot's is numbered first, the children left over at the end.
void Canvas::RenumberDepths(int& depth)
{
    size_t nextChild = 0;
    int32_t elementPosition = 0;
    for (CanvasRendererSlot* slot : m_RendererSlots)
    {
        if (slot == nullptr)
            continue;
        // A gap before the slot's element stands for a nested canvas. With slots at elements 0 and
        // 2 and a child with two renderers at 1, the first slot gets depth 0, the child's get 1
        // and 2, and the second slot gets 3.
        for (; slot->elementIndex > elementPosition; ++elementPosition)
            if (nextChild < m_ChildCanvases.size())
                m_ChildCanvases[nextChild++]->RenumberDepths(depth);
        slot->absoluteDepth = depth++;
        elementPosition = std::max(elementPosition, slot->elementIndex + 1);
    }
    while (nextChild < m_ChildCanvases.size())
        m_ChildCanvases[nextChild++]->RenumberDepths(depth);
}

// ---- The frame

int CanvasMinCellSize(Canvas& canvas, float bucketSize)
{
    GameObject* owner = canvas.GetGameObjectPtr();
    auto* rect = owner != nullptr ? static_cast<RectTransform*>(owner->QueryComponentByType(RectTransform::s_TypeRecord))
                                  : nullptr;
    // A fixed cell size when there is no rectangle to measure.
    if (rect == nullptr)
        return 120;
    const Vector2f size = rect->GetSizeDelta();
    // The longer side times the bucket fraction: 1920 by 1080 at 0.1 gives cells of 192.
    const float cell = std::max(size.x, size.y) * bucketSize;
    // Truncated toward zero; out-of-range values (NaN, huge) become the minimum.
    const int truncated = cell >= 1.0f && cell < 2147483520.0f ? static_cast<int>(cell) : 1;
    return std::max(truncated, 1);
}

void Canvas::UpdateCanvas(bool alignRect)
{
    // The job scheduled by the last update may still be using the elements and batches that change
    // below.
    if (!m_BatchData.batchFence.IsEmpty())
        WaitForFence(m_BatchData.batchFence);
    if (alignRect)
        UpdateCanvasRectTransform(true);
    const float alpha = GetCanvasGroupAlpha();
    if ((m_DirtyBits & kCanvasDirtyElements) != 0)
        RebuildElements();
    // Runs after the rebuild, so the renderers are synced against the current element list, and
    // before that list goes to the jobs.
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncDirtyRenderers(m_BatchData.batchFence, *this);
    if ((m_DirtyBits & kCanvasDirtyBatches) != 0)
    {
        // The geometry jobs take the elements only when the canvas shows (alpha above 0).
        CanvasGeometrySettings settings;
        settings.notWorld = GetRenderMode() != kCanvasWorldSpace;
        settings.bucketSize = GetSortingBucketNormalizedSize();
        settings.minCellSize = CanvasMinCellSize(*this, settings.bucketSize);
        settings.canvasName = GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "";
        // A fully transparent canvas schedules an empty list, so it costs no geometry, while its
        // batch data is still renewed.
        const size_t elementCount = alpha > 0.0f ? m_Elements.size() : 0;
        ScheduleCanvasGeometry(m_BatchData, elementCount, m_Elements.data(), alpha, m_TotalVertexCount,
                               m_TotalIndexCount, settings);
        ClearDirtyBits(kCanvasDirtyBatches);
        // The new job will write new bounds, so the cached boxes of this canvas and its ancestors
        // no longer hold.
        MarkBoundsDirtyUpTheChain();
    }
    // The children follow their parent, whose rebuild may just have sorted them.
    for (size_t i = 0; i < m_ChildCanvases.size(); ++i)
        m_ChildCanvases[i]->UpdateCanvas(alignRect);
}

void Canvas::RenderOverlay()
{
    if (!m_BatchData.batchFence.IsEmpty())
        WaitForFence(m_BatchData.batchFence);
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    // The batch fence covered the job's results; this second wait makes the device see the
    // finished geometry before it draws.
    device->WaitOnGeometryJobFence(m_BatchData.geometryFence);
    Canvas* root = GetRootCanvas();
    const Vector2f size = GetCanvasDisplaySize(root->m_TargetDisplay);
    Matrix4x4f ortho;
    // Maps display pixels to the view, with 0,0 in one corner and a depth range of 1000 to either
    // side. The root's matrix is multiplied in because the geometry is in the root's space.
    ortho.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
    Transform* rootTransform = root->GetTransformPtr();
    const Matrix4x4f rootMatrix = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : CanvasIdentityMatrix();
    MultiplyMatrices4x4(ortho, rootMatrix, m_OverlayMatrix);
    // Without groups there are no nested ones to lead to the children, so they are drawn directly.
    if (m_BatchData.groups.empty())
    {
        for (size_t i = 0; i < m_ChildCanvases.size(); ++i)
            m_ChildCanvases[i]->RenderOverlay();
        return;
    }
    size_t nextChild = 0;
    for (size_t g = 0; g < m_BatchData.groups.size(); ++g)
    {
        const CanvasBatchGroup group = m_BatchData.groups[g];
        if (group.nested)
        {
            // Nested groups carry no canvas pointer: the first one stands for the first child, the
            // second for the second. This rests on the child list being sorted in the order of the
            // elements.
            if (nextChild < m_ChildCanvases.size())
                m_ChildCanvases[nextChild++]->RenderOverlay();
            continue;
        }
        // Set again for each group, since a nested canvas drawn in between has put its own
        // matrices in place.
        device->SetProjectionMatrix(m_OverlayMatrix);
        device->SetViewMatrix(CanvasIdentityMatrix());
        device->SetWorldMatrix(CanvasIdentityMatrix());
        if (m_BatchData.vertexBuffer != nullptr && m_BatchData.indexBuffer != nullptr)
            DrawGroup(group, m_BatchData.vertexBuffer, m_BatchData.indexBuffer);
    }
}

void Canvas::DrawGroup(const CanvasBatchGroup& group, CanvasGeometryBuffer* vertexBuffer,
                       CanvasGeometryBuffer* indexBuffer)
{
    // Resolved from the id at drawing time; a material that has gone since the batches were built
    // just drops the group.
    Material* material = PPtr<Material>::FromInstanceID(group.materialID);
    GfxDevice* device = GetCurrentGfxDevice();
    ShaderStateContext* state = GetGlobalShaderState();
    if (material == nullptr || device == nullptr || state == nullptr)
        return;
    Shader* shader = material->GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->GetActiveSubShaderIndex() : 0;
    const VertexStreamSource stream{vertexBuffer->GetBuffer(), vertexBuffer->GetStride()};
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass that gives no channels is skipped, and the remaining ones are still drawn.
        const uint32_t* channels = material->SetPass(pass, *state, subShader, true);
        if (channels == nullptr)
            continue;
        // The batches are the inner loop, so one pass covers the whole group before the next pass
        // is set.
        for (int32_t b = 0; b < group.batchCount; ++b)
        {
            const int32_t index = group.firstBatch + b;
            // The array may hold more entries than the last build used, so batchesInUse is the
            // limit that counts.
            if (index < 0 || index >= m_BatchData.batchesInUse || index >= static_cast<int32_t>(m_BatchData.batches.size()))
                break;
            const CanvasBatch& batch = m_BatchData.batches[static_cast<size_t>(index)];
            // The batch's own properties go in after the pass was set, right before its draw.
            if (batch.sheet != nullptr)
                device->ApplyShaderPrograms(*batch.sheet);
            device->DrawBuffers(indexBuffer->GetBuffer(), &stream, 1, &batch.range, 1, vertexBuffer->GetDeclaration(),
                                *channels);
        }
    }
}

void Canvas::AddToCamera(Camera& camera, uint16_t& counter, bool force)
{
    if (!m_BatchData.batchFence.IsEmpty())
        WaitForFence(m_BatchData.batchFence);
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->WaitOnGeometryJobFence(m_BatchData.geometryFence);
    // Unless forced, a camera outside the manager gets no geometry.
    if (!force && !camera.IsAddedToManager())
        return;
    const int layer = GetGameObjectPtr() != nullptr ? static_cast<int>(GetGameObject().GetLayer()) : 0;
    Transform* rootTransform = GetRootCanvas()->GetTransformPtr();
    // The geometry is in the root's space, so the root's matrix is used for nested canvases too,
    // while the layer comes from this canvas's own object.
    const Matrix4x4f world = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : CanvasIdentityMatrix();
    size_t nextChild = 0;
    for (size_t g = 0; g < m_BatchData.groups.size(); ++g)
    {
        const CanvasBatchGroup group = m_BatchData.groups[g];
        if (group.nested)
        {
            if (nextChild < m_ChildCanvases.size())
                m_ChildCanvases[nextChild++]->AddToCamera(camera, counter, force);
            continue;
        }
        // Passed on by reference through the nested calls, so the numbers rise in drawing order
        // over the whole tree: two groups get 1 and 2, a nested group 3, the next one of this
        // canvas 4.
        ++counter;
        AddGroupToCamera(group, world, layer, camera, counter);
    }
}

void Canvas::AddGroupToCamera(const CanvasBatchGroup& group, const Matrix4x4f& worldMatrix, int layer, Camera& camera,
                              uint16_t counter)
{
    const MinMaxAABB bounds = GetBounds();
    // A box that nothing was added to still has infinite ends, and its centre would be NaN; there
    // is nothing to show in that case.
    if (bounds.m_Min.x == std::numeric_limits<float>::infinity() ||
        bounds.m_Max.x == -std::numeric_limits<float>::infinity())
        return;
    Material* material = PPtr<Material>::FromInstanceID(group.materialID);
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        this, m_BatchData.vertexBuffer, CanvasClipData{}, nullptr, m_BatchData.indexBuffer, worldMatrix,
        static_cast<int16_t>(counter), AABB(bounds.GetCenter(), bounds.GetExtent()), material, layer, 0, false, &camera);
    if (renderer == nullptr)
        return;
    Canvas* sortingRoot = GetSortingRootCanvas();
    // Layer and order come from the sorting root, so a nested canvas without the override sorts
    // together with its ancestor.
    renderer->GetRendererDataWritable().sortingKey =
        ComputeSortingKey(SortingLayerValue(sortingRoot->m_SortingLayerID), sortingRoot->m_SortingOrder);
    for (int32_t b = 0; b < group.batchCount; ++b)
    {
        // The same limits as in DrawGroup: the loop ends at the first index outside the batches in
        // use.
        const int32_t index = group.firstBatch + b;
        if (index < 0 || index >= m_BatchData.batchesInUse || index >= static_cast<int32_t>(m_BatchData.batches.size()))
            break;
        const CanvasBatch& batch = m_BatchData.batches[static_cast<size_t>(index)];
        renderer->AddDrawCall(batch.range, batch.sheet);
    }
}

void Canvas::ReleaseBatches()
{
    // First the jobs and then the device have to be done with the buffers that are released below.
    if (!m_BatchData.batchFence.IsEmpty())
        WaitForFence(m_BatchData.batchFence);
    if (m_BatchData.geometryFence != 0)
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->WaitOnGeometryJobFence(m_BatchData.geometryFence);
    // The cameras' renderers drop their buffers and sheets before the canvas lets them go.
    ReleaseUsers();
    for (ShaderPropertySheet*& sheet : m_BatchData.sheetPool)
        ReleaseCanvasReference(sheet, kMemShader);
    // The sheets held by the batches in use; the spare ones were released from the pool just
    // above.
    for (int32_t i = 0; i < m_BatchData.batchesInUse && i < static_cast<int32_t>(m_BatchData.batches.size()); ++i)
        ReleaseCanvasReference(m_BatchData.batches[i].sheet, kMemShader);
    ReleaseCanvasReference(m_BatchData.vertexBuffer, kMemGeometry);
    ReleaseCanvasReference(m_BatchData.indexBuffer, kMemGeometry);
    m_BatchData.groups.clear_dealloc();
    m_BatchData.batches.clear_dealloc();
    m_BatchData.sheetPool.clear_dealloc();
    m_BatchData.batchesInUse = 0;
    m_BatchData.bounds = MinMaxAABB();
    m_BatchData.vertexStride = 0;
    m_BatchData.vertexDeclaration = nullptr;
    // The work behind both fences has been waited for, so they are emptied and later calls do not
    // wait on them again.
    m_BatchData.batchFence = JobGroupFence{};
    m_BatchData.geometryFence = 0;
    // Nothing is left to draw, so both bits are set and the next UpdateCanvas builds elements and
    // batches from the start.
    SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}
