/*
 * Keeps the listed canvases in draw order, collects their changed renderers and drives both
 * through the frame. CreateCanvasManager installs small free functions as hooks; each one reaches
 * the manager through s_CanvasManager and does nothing while that is null. The per-frame methods
 * walk the same list, so its order is the order in which overlays draw and camera canvases are
 * handed over. AddCanvas places overlays by order, but the plane distance of camera canvases
 * counts only once SortCanvases has run.
 */
#include "Runtime/UI/CanvasManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDisplay.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <vector>

namespace
{
CanvasManager* s_CanvasManager = nullptr;

// The managed "SendWillRenderCanvases", looked up once per scripting domain (a miss too, so
// that a missing method is reported once).
struct WillRenderMethod
{
    ScriptingMethodHandle handle;
    bool lookedUp = false;
};
WillRenderMethod s_WillRenderMethod;

void LookUpWillRenderCanvases()
{
    // Clearing first means that the early return below leaves lookedUp false, so
    // WillRenderCanvases tries again on its next pass instead of remembering a miss.
    s_WillRenderMethod = WillRenderMethod{};
    const CommonScriptingClassLookups& lookups = GetCommonScriptingClassLookups();
    if (lookups.getMethod == nullptr)
        return;
    s_WillRenderMethod.handle =
        lookups.getMethod(kEngineAssemblyName, kEngineNamespace, "Canvas", "SendWillRenderCanvases", true);
    // Set even when the handle came back null; this is what keeps a missing method from being
    // looked up and reported on every frame.
    s_WillRenderMethod.lookedUp = true;
}

void SetGlobalGUIZTestMode(float mode)
{
    // Without a global shader state the mode is dropped, and the passes that call this go on
    // drawing.
    if (ShaderStateContext* state = GetGlobalShaderState())
    {
        FastPropertyName name;
        name.Init("nimbo_GUIZTestMode");
        state->properties.SetFloat(name, mode);
    }
}

void CanvasUpdateHook()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->UpdateCanvasRects();
}
void CanvasAlignCameraCanvasesHook()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->AlignCameraCanvases();
}
void CanvasWillRenderHook()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->WillRenderCanvases();
}
void CanvasOffscreenCamerasHook()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->AddCanvasesToCameras(CanvasManager::kOffscreenCameras);
}
void CanvasOnscreenCamerasHook()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->AddCanvasesToCameras(CanvasManager::kOnscreenCameras);
}
void CanvasRenderOverlaysHook(int displayIndex)
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->RenderOverlays(displayIndex);
}
void CanvasScriptRenderedCameraHook(Camera* camera)
{
    if (s_CanvasManager != nullptr && camera != nullptr)
        s_CanvasManager->AddCanvasesToCamera(*camera);
}

// Both slots run CanvasUpdateHook, so the canvas rects are refreshed at two points of the player
// loop. DestroyCanvasManager clears the same pair.
constexpr int kEarlyCanvasSlot = 23;
constexpr int kLateCanvasSlot = 66;
} // namespace

CanvasManager* GetCanvasManager()
{
    return s_CanvasManager;
}

void CreateCanvasManager()
{
    // A second call keeps the existing manager with its list and leaves the hooks as they are.
    if (s_CanvasManager != nullptr)
        return;
    s_CanvasManager = NIMBO_NEW(CanvasManager, kMemRenderer);
    GetPlayerLoopHooks()[kEarlyCanvasSlot] = &CanvasUpdateHook;
    GetPlayerLoopHooks()[kLateCanvasSlot] = &CanvasUpdateHook;
    PlayerLoopExtensionCallbacks& extensions = GetPlayerLoopExtensionCallbacks();
    extensions.canvasB1 = &CanvasAlignCameraCanvasesHook;
    extensions.canvasB2 = &CanvasWillRenderHook;
    extensions.canvasC1 = &CanvasOffscreenCamerasHook;
    extensions.canvasC2 = &CanvasOnscreenCamerasHook;
    extensions.canvasRenderPerDisplay = &CanvasRenderOverlaysHook;
    GetEngineEventCallbacks().renderFromScript.Register(&CanvasScriptRenderedCameraHook);
    // DestroyCanvasManager leaves these domain callbacks registered, so a later create must check
    // before adding them, or each restart would add another pair.
    if (!GetScriptingDomainStartCallbacks().IsRegistered(&LookUpWillRenderCanvases))
        RegisterScriptingDomainCallbacks(&LookUpWillRenderCanvases, &ForgetWillRenderCanvasesMethod);
}

void DestroyCanvasManager()
{
    if (s_CanvasManager == nullptr)
        return;
    // The hooks come out before the manager is deleted, since s_CanvasManager is reset only after
    // the delete and would not stop a hook in between.
    GetEngineEventCallbacks().renderFromScript.Unregister(&CanvasScriptRenderedCameraHook);
    // A slot is cleared only while it still holds this hook, so a function installed there by
    // other code survives.
    for (int slot : {kEarlyCanvasSlot, kLateCanvasSlot})
        if (GetPlayerLoopHooks()[slot] == &CanvasUpdateHook)
            GetPlayerLoopHooks()[slot] = nullptr;
    PlayerLoopExtensionCallbacks& extensions = GetPlayerLoopExtensionCallbacks();
    extensions.canvasB1 = nullptr;
    extensions.canvasB2 = nullptr;
    extensions.canvasC1 = nullptr;
    extensions.canvasC2 = nullptr;
    extensions.canvasRenderPerDisplay = nullptr;
    NIMBO_DELETE(s_CanvasManager, kMemRenderer);
    s_CanvasManager = nullptr;
}

void ForgetWillRenderCanvasesMethod()
{
    s_WillRenderMethod = WillRenderMethod{};
}

// ---- The list

namespace
{
// What the canvas order compares, read once per canvas for a sort.
struct CanvasOrderKey
{
    // Compared as a number: overlay canvases come first, then camera canvases, then world
    // canvases.
    int32_t mode;
    int16_t order;
    float distance;
    InstanceID id;
    Canvas* canvas;
};

CanvasOrderKey OrderKeyOf(Canvas* canvas)
{
    return CanvasOrderKey{canvas->GetRenderMode(), canvas->GetSortingOrder(), canvas->GetPlaneDistance(),
                          canvas->GetInstanceID(), canvas};
}

bool KeyDrawsBefore(const CanvasOrderKey& a, const CanvasOrderKey& b)
{
    // Each later test runs only between canvases of equal mode. Sorting order counts for overlays
    // alone and plane distance for camera canvases alone; two world canvases go straight to the
    // id.
    if (a.mode != b.mode)
        return a.mode < b.mode;
    if (a.mode == kCanvasScreenSpaceOverlay && a.order != b.order)
        return a.order < b.order;
    if (a.mode == kCanvasScreenSpaceCamera && a.distance != b.distance)
        return a.distance > b.distance;
    // Distinct ids decide ties, which makes the result independent of the list's previous order.
    // std::sort is not stable and would otherwise be free to swap equal canvases.
    return a.id < b.id;
}
} // namespace

bool CanvasDrawsBefore(Canvas* a, Canvas* b)
{
    return KeyDrawsBefore(OrderKeyOf(a), OrderKeyOf(b));
}

bool CanvasManager::IsListed(const Canvas& canvas) const
{
    return std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) != m_Canvases.end();
}

void CanvasManager::AddCanvas(Canvas& canvas)
{
    // Keeps each canvas in the list once; a duplicate would be drawn twice and RemoveCanvas would
    // take out only one entry.
    if (IsListed(canvas))
        return;
    if (canvas.GetRenderMode() != kCanvasScreenSpaceOverlay)
    {
        // Appended without looking at the plane distance, so a nearer camera canvas may stand
        // before a farther one until SortCanvases runs.
        m_Canvases.push_back(&canvas);
        return;
    }
    // Before the first overlay canvas of greater order; the overlay canvases lead the list, so an
    // overlay never goes behind a camera or world canvas.
    const int16_t order = canvas.GetSortingOrder();
    // The strict comparison keeps equal orders in the order they were added: with -3 and 5 listed,
    // another 5 goes after the first, and a 0 goes between them. The search also stops at the
    // first canvas that is no overlay.
    auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](Canvas* listed) {
        return listed->GetRenderMode() != kCanvasScreenSpaceOverlay || listed->GetSortingOrder() > order;
    });
    m_Canvases.insert(at, &canvas);
}

void CanvasManager::RemoveCanvas(Canvas& canvas)
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    if (found != m_Canvases.end())
        m_Canvases.erase(found);
    // Runs even when the canvas was not listed, because nested canvases outside the list can have
    // dirty renderers too. The map is keyed by address, so an entry must not outlive its canvas.
    m_DirtyRenderers.erase(&canvas);
}

void CanvasManager::SortCanvases()
{
    // The effective mode and order walk up to each canvas's root and resolve its camera: taken
    // once per canvas rather than once per comparison.
    dynamic_array<CanvasOrderKey> keys(kMemTempAlloc);
    keys.reserve(m_Canvases.size());
    for (Canvas* canvas : m_Canvases)
        keys.push_back(OrderKeyOf(canvas));
    std::sort(keys.begin(), keys.end(), &KeyDrawsBefore);
    // Writing back by index relies on the list keeping its length while the keys are read and
    // sorted.
    for (size_t i = 0; i < keys.size(); ++i)
        m_Canvases[i] = keys[i].canvas;
}

int CanvasManager::GetRenderOrder(const Canvas& canvas) const
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    return static_cast<int>(found - m_Canvases.begin());
}

void CanvasManager::MarkDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || canvas->GetGameObjectPtr() == nullptr || !canvas->GetGameObject().IsActive())
        return;
    // The set is created by the first dirty renderer, and marking the same renderer again changes
    // nothing.
    m_DirtyRenderers[canvas].insert(renderer);
}

// A null renderer drops the canvas's whole set.
void CanvasManager::RemoveDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    if (renderer == nullptr)
        m_DirtyRenderers.erase(found);
    else
        found->second.erase(renderer);
}

void CanvasManager::SyncDirtyRenderers(JobGroupFence& batchFence, Canvas& canvas)
{
    auto found = m_DirtyRenderers.find(&canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // The renderer being visited must stay in the set until its sync returns, since erasing it
    // would invalidate the loop's position.
    for (CanvasRenderer* renderer : found->second)
        if (renderer != nullptr)
            renderer->SyncDirtyElements(batchFence);
    // Emptied but not erased: the canvas keeps its map entry until RemoveCanvas, or RemoveDirty
    // with a null renderer, takes it out.
    found->second.clear();
}

size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

void CanvasManager::MarkAllHierarchyDirty()
{
    for (Canvas* canvas : m_Canvases)
        canvas->MarkHierarchyDirty();
}

// ---- The frame

void CanvasManager::UpdateCanvasRects()
{
    // Walks by index and reads the size again at each step, so growth of the list during an update
    // does not leave a stale iterator. The other frame loops over m_Canvases do the same.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvasRectTransform(false);
}

void CanvasManager::AlignCameraCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (canvas->GetRenderMode() != kCanvasScreenSpaceCamera)
            continue;
        // The result is a set of change bits for the transform, and zero means the canvas already
        // matched its camera. Forwarding only real changes spares the transform's listeners a
        // notification per frame.
        const int changes = canvas->AlignWithCamera();
        if (changes == 0)
            continue;
        GameObject* owner = canvas->GetGameObjectPtr();
        if (auto* transform =
                owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr)
            transform->NotifyChanged(changes);
    }
}

void CanvasManager::WillRenderCanvases()
{
    // Covers the cases where no lookup has finished yet: the domain started before the callbacks
    // were registered, the lookup function was not set, or the method was forgotten.
    if (!s_WillRenderMethod.lookedUp)
        LookUpWillRenderCanvases();
    // A missing method skips only the script call; the canvases below are still updated.
    if (!s_WillRenderMethod.handle.IsNull())
    {
        ScriptingInvocation invocation(s_WillRenderMethod.handle);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // An exception from the script is logged and does not stop the canvas updates.
        LogScriptingException(exception);
    }
    // A script may add or remove canvases while the pass runs: walk a copy.
    const std::vector<Canvas*> canvases(m_Canvases.begin(), m_Canvases.end());
    // IsListed compares addresses only, so a canvas taken off the list during the pass is skipped
    // before any of its members is used. One added meanwhile waits for the next pass.
    for (Canvas* canvas : canvases)
        if (IsListed(*canvas))
            canvas->UpdateCanvas(false);
}

void CanvasManager::RenderOverlays(int displayIndex)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    const Vector2f size = GetCanvasDisplaySize(displayIndex);
    // Viewport and screen parameters are set even if no canvas draws on this display. For 1920 by
    // 1080 the parameters are 1920, 1080, 1 + 1/1920 and 1 + 1/1080.
    device->SetViewport(RoundToRectInt(Rectf(0.0f, 0.0f, size.x, size.y)));
    device->GetBuiltinParamValues().SetVectorParam(
        kShaderVecScreenParams, Vector4f(size.x, size.y, 1.0f + 1.0f / size.x, 1.0f + 1.0f / size.y));
    // The mode is one global value shared with the camera passes, which set 4, so each pass must
    // set its own before its canvases.
    SetGlobalGUIZTestMode(8.0f);
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (canvas->GetTargetDisplay() == displayIndex && canvas->GetRenderMode() == kCanvasScreenSpaceOverlay)
            canvas->RenderOverlay();
    }
}

void CanvasManager::AddCanvasesToCameras(CameraList list)
{
    SetGlobalGUIZTestMode(4.0f);
    // One counter serves the whole pass and is not restarted for a new canvas or camera.
    uint16_t counter = 0;
    const RenderManager& renderManager = GetRenderManager();
    const std::vector<Camera*>& cameras =
        list == kOffscreenCameras ? renderManager.GetOffscreenCameras() : renderManager.GetOnscreenCameras();
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int mode = canvas->GetRenderMode();
        if (mode != kCanvasScreenSpaceCamera && mode != kCanvasWorldSpace)
            continue;
        // A world canvas goes to each camera of the chosen list. A camera canvas goes only to its
        // own, and to none in this call if that camera is in the other list.
        for (Camera* camera : cameras)
            if (mode == kCanvasWorldSpace || canvas->GetCamera() == camera)
                canvas->AddToCamera(*camera, counter, false);
    }
}

void CanvasManager::AddCanvasesToCamera(Camera& camera)
{
    SetGlobalGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        const int mode = canvas->GetRenderMode();
        // Same choice as in AddCanvasesToCameras, but for one camera that a script renders,
        // whichever list it belongs to. The last argument to AddToCamera is true here and false
        // there.
        if (mode == kCanvasWorldSpace || (mode == kCanvasScreenSpaceCamera && canvas->GetCamera() == &camera))
            canvas->AddToCamera(camera, counter, true);
    }
}
