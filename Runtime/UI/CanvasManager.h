#pragma once
// The one manager of every canvas: the list of canvases drawn on their own (roots and nested
// canvases that override sorting) in draw order, the renderers whose changes still have to reach
// their canvas, and the hooks through which the player loop, the frame renderer and the cameras
// reach the canvases. It exists from the Canvas class initialization to its cleanup. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"

#include <cstdint>
#include <map>
#include <set>

class Camera;
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    // The camera lists AddCanvasesToCameras walks.
    enum CameraList : int
    {
        kOffscreenCameras = 0,
        kOnscreenCameras = 1,
    };

    // Nothing when listed; an overlay canvas goes after the overlay canvases of lower or equal
    // order, any other is appended.
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void SortCanvases();
    bool IsListed(const Canvas& canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }
    // The canvas's index in the list, or the list's length when it is not listed.
    int GetRenderOrder(const Canvas& canvas) const;

    void MarkDirty(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirty(Canvas* canvas, CanvasRenderer* renderer);
    void SyncDirtyRenderers(JobGroupFence& batchFence, Canvas& canvas);
    size_t GetDirtyRendererCount(Canvas* canvas) const;
    void MarkAllHierarchyDirty();

    // The frame.
    void UpdateCanvasRects();
    void AlignCameraCanvases();
    void WillRenderCanvases();
    void RenderOverlays(int displayIndex);
    void AddCanvasesToCameras(CameraList list);
    void AddCanvasesToCamera(Camera& camera);

private:
    dynamic_array<Canvas*> m_Canvases{kMemRenderer};
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the Canvas class's life.
CanvasManager* GetCanvasManager();
// Creates the manager and installs its player-loop, frame and camera hooks; the destroy takes
// them out again.
void CreateCanvasManager();
void DestroyCanvasManager();

// The "SendWillRenderCanvases" method is looked up once per scripting domain: this forgets it.
void ForgetWillRenderCanvasesMethod();

// The order of two listed canvases: mode, then overlay order or camera plane distance (farther
// first), then instance id.
bool CanvasDrawsBefore(Canvas* a, Canvas* b);
