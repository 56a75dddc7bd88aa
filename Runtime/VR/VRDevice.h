#pragma once
// The active VR device as the engine reaches it, until the VR module lands: the module publishes
// its device through the module slot (SetVRDevice) and GetVRDevice answers null while none is
// loaded. Each request has a neutral default, so a device implements what it serves.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class Camera;
struct RenderSurfaceBase;

class VRDevice
{
public:
    virtual ~VRDevice() = default;
    // A plug-in event forwarded by the graphics device, in command order, on the thread that
    // executes graphics commands.
    virtual void* OnGfxThreadEvent(int eventType, void* data)
    {
        (void)eventType;
        (void)data;
        return nullptr;
    }
    // Recreates the device's output window (after a multisampling or vertical-sync change).
    virtual void RequestWindowRecreate() {}
    // True while the device is active and its back end renders into its own eye textures, so
    // the window's back buffer gets no multisampling.
    virtual bool GetDisableBackBufferAntiAliasing() const { return false; }
    // True while the device is active and paces presentation itself: the threaded graphics
    // client then begins a frame without waiting for the previous present.
    virtual bool GetSkipPresentWait() const { return false; }
    // True when the loaded back-end asks for stereo (quad-buffered) window output.
    virtual bool GetStereoOutputRequested() const { return false; }
    // True while the device is active (it then shows the start-up splash itself).
    virtual bool GetActive() const { return false; }
    // Eye-surface textures: given a render surface marked as supplied by the VR device, creates
    // its GL texture and answers true, so the graphics device allocates nothing; told again when
    // such a surface is released.
    virtual bool CreateEyeSurfaceTexture(RenderSurfaceBase* surface)
    {
        (void)surface;
        return false;
    }
    virtual void OnEyeSurfaceReleased(RenderSurfaceBase* surface) { (void)surface; }
    // The eye's viewport in normalized target coordinates (eye 0 or 1); false when it has none.
    virtual bool GetEyeViewport(int eye, Rectf& outRect) const
    {
        (void)eye;
        (void)outRect;
        return false;
    }
    // What cameras take from the device: its own field of view, aspect and eye separation (false
    // when it reports none), the size of its eye textures, each eye's view and projection for a
    // camera (false: none), the single-pass stereo capability value (0 none), whether it can
    // render both eyes instanced, and the eye it renders now (2 mono).
    virtual bool GetOwnFieldOfView(float& outDegrees) const
    {
        (void)outDegrees;
        return false;
    }
    virtual bool GetOwnAspect(float& outAspect) const
    {
        (void)outAspect;
        return false;
    }
    virtual bool GetOwnStereoSeparation(float& outSeparation) const
    {
        (void)outSeparation;
        return false;
    }
    virtual int GetEyeTextureWidth() const { return 0; }
    virtual int GetEyeTextureHeight() const { return 0; }
    virtual bool GetEyeViewMatrix(const Camera& camera, int eye, Matrix4x4f& outMatrix) const
    {
        (void)camera;
        (void)eye;
        (void)outMatrix;
        return false;
    }
    virtual bool GetEyeProjectionMatrix(const Camera& camera, int eye, Matrix4x4f& outMatrix) const
    {
        (void)camera;
        (void)eye;
        (void)outMatrix;
        return false;
    }
    virtual int GetSinglePassStereoCapability() const { return 0; }
    virtual bool SupportsStereoInstancing() const { return false; }
    virtual int GetActiveStereoEye() const { return 2; }

    // A stereo render of a camera, in this order: the camera begins (combined: both eyes share
    // one cull), then each eye begins and ends (single-pass mode 0 for a pass per eye, else the
    // camera's single-pass mode for the one pass of both), then the camera ends.
    virtual void BeginCamera(Camera& camera, bool combinedCulling)
    {
        (void)camera;
        (void)combinedCulling;
    }
    virtual void EndCamera(Camera& camera) { (void)camera; }
    virtual void BeginEye(Camera& camera, int eye, int singlePassMode)
    {
        (void)camera;
        (void)eye;
        (void)singlePassMode;
    }
    virtual void EndEye(Camera& camera, int eye)
    {
        (void)camera;
        (void)eye;
    }
    // The one view and projection a combined cull of both eyes uses. The outputs come in holding
    // the camera's own matrices: a device that supplies none leaves them.
    virtual void GetCombinedCullingMatrices(const Camera& camera, Matrix4x4f& inOutView,
                                            Matrix4x4f& inOutProjection) const
    {
        (void)camera;
        (void)inOutView;
        (void)inOutProjection;
    }
    // Before a camera's depth texture is drawn.
    virtual void PrepareDepthPass(Camera& camera) { (void)camera; }
};
