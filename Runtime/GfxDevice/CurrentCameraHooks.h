#pragma once
// The current camera as the libraries below the rendering library see it: a slot that holds the
// camera being rendered (the render manager's current camera is this slot), and the few reads
// those libraries make of it (its rectangles in whole pixels, HDR, whether it is rendering, its
// intermediate renderers and built-in render textures), plus the render manager's texture events.
//
// A camera is opaque here. The rendering library installs the hooks where it creates the render
// manager and clears them at its clean-up; without them a camera reads as an empty rectangle that
// is not rendering, owns no renderers or textures, and no texture event goes anywhere. Main thread
// only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Camera;
class IntermediateRenderers;
class RenderTexture;
class Texture;

struct CurrentCameraHooks
{
    // The camera's pixel rectangle and its render target's (0, 0, width, height), rounded to whole
    // pixels so that neighbouring rectangles share their edges.
    RectInt (*pixelRect)(const Camera& camera) = nullptr;
    RectInt (*renderTargetRect)(const Camera& camera) = nullptr;
    bool (*hdr)(const Camera& camera) = nullptr;
    // True while a render of the camera runs.
    bool (*isRendering)(const Camera& camera) = nullptr;
    // The renderers drawn by this camera only.
    IntermediateRenderers* (*intermediateRenderers)(Camera& camera) = nullptr;
    // Built-in render texture types: 2 the camera's target, 3 to 15 its render loop's; null else.
    Texture* (*builtinRenderTexture)(const Camera& camera, int type) = nullptr;
    // A texture is being destroyed: cameras that render into it go to the screen.
    void (*textureDestroyed)(Texture* texture) = nullptr;
    // A render texture's surface is going: cameras holding it as a target buffer let it go.
    void (*renderSurfaceDestroyed)(RenderSurfaceBase* surface, RenderTexture* texture) = nullptr;
};
CurrentCameraHooks& GetCurrentCameraHooks();

// Null while no camera is current.
Camera* GetCurrentCameraSlot();
void SetCurrentCameraSlot(Camera* camera);

inline RectInt GetCameraPixelRect(const Camera& camera)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.pixelRect != nullptr ? hooks.pixelRect(camera) : RectInt{};
}

inline RectInt GetCameraRenderTargetRect(const Camera& camera)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.renderTargetRect != nullptr ? hooks.renderTargetRect(camera) : RectInt{};
}

inline bool GetCameraHDR(const Camera& camera)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.hdr != nullptr && hooks.hdr(camera);
}

inline bool IsCameraRendering(const Camera& camera)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.isRendering != nullptr && hooks.isRendering(camera);
}

inline IntermediateRenderers* GetCameraIntermediateRenderers(Camera& camera)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.intermediateRenderers != nullptr ? hooks.intermediateRenderers(camera) : nullptr;
}

inline Texture* GetCameraBuiltinRenderTexture(const Camera& camera, int type)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    return hooks.builtinRenderTexture != nullptr ? hooks.builtinRenderTexture(camera, type) : nullptr;
}

inline void NotifyCamerasOfTextureDestroyed(Texture* texture)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    if (hooks.textureDestroyed != nullptr)
        hooks.textureDestroyed(texture);
}

inline void NotifyCamerasOfRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
{
    const CurrentCameraHooks& hooks = GetCurrentCameraHooks();
    if (hooks.renderSurfaceDestroyed != nullptr)
        hooks.renderSurfaceDestroyed(surface, texture);
}
