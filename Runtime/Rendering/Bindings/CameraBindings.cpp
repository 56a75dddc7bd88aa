/*
 * Backs the script class "NimboEngine.Camera", and one call of "NimboEngine.GL", with native
 * functions. A call turns the script object into a Camera, checks the arguments that need it and
 * forwards to the camera, its command buffers or the render manager; results go back as plain
 * values, through out pointers for structs, or as script wrappers and arrays. Bad arguments are
 * either raised as script exceptions or logged and ignored, and the order of the checks decides
 * which error a script sees. Raising skips C++ destructors, so nothing that owns memory may be
 * alive at that point. The table at the end registers the functions by name.
 */
#include "Runtime/Rendering/Bindings/CameraBindings.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics2D/Physics2DModuleInterface.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <vector>

namespace
{
// Used by both ways get_main finds a camera, which have to look for the same tag.
constexpr int kMainCameraTag = 5;
// A bit position in the layer masks: layer 2 is the bit with value 4.
constexpr int kIgnoreRaycastLayer = 2;

// The cameras scripts see: the on-screen list, then the off-screen one.
std::vector<Camera*> ListedCameras()
{
    const RenderManager& manager = GetRenderManager();
    // A copy, so walking it does not depend on the manager's own lists. It owns memory, so a
    // caller must let it go before raising.
    std::vector<Camera*> cameras = manager.GetOnscreenCameras();
    cameras.insert(cameras.end(), manager.GetOffscreenCameras().begin(), manager.GetOffscreenCameras().end());
    return cameras;
}

// Null while the common classes are not there; get_allCameras then answers null instead of an
// array.
ScriptingClassHandle CameraClass()
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr ? classes->camera : nullptr;
}

// Raising does not return, so the dereference is reached only with a real buffer.
RenderingCommandBuffer& BufferArgument(ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer* native = CommandBufferBindings::GetNativeBuffer(buffer);
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *native;
}

// The per-event lists are indexed by the event: a value outside CameraEvent is refused rather
// than reaching past them.
void CheckCameraEvent(int32_t event)
{
    // The event is signed, so both ends are tested: -1 is refused as well as kEventCount itself,
    // whose last valid neighbour is the number named in the message.
    if (event < 0 || event >= CameraEventCommandBuffers::kEventCount)
        RaiseArgumentException("Camera event %d is not a CameraEvent value (0 to %d)", event,
                               CameraEventCommandBuffers::kEventCount - 1);
}

// The mouse-event raycasts skip layer 2 and cast against what the camera draws and takes events
// from; a too short cast or a degenerate direction casts nothing.
bool RaycastAllowed(const Ray& ray, float distance)
{
    // Both comparisons are false for NaN, so a NaN distance or direction casts nothing either. A
    // zero direction has length 0 and is stopped here, before the callers normalize it.
    return distance >= 1.1920929e-7f && Magnitude(ray.direction) > 1e-5f;
}
uint32_t RaycastMask(const Camera& camera)
{
    // A layer must be in both of the camera's masks. With all layers drawn and event mask 7
    // (layers 0, 1 and 2), the result is 3: layers 0 and 1.
    return camera.GetCullingMask() & camera.GetEventMask() & ~(1u << kIgnoreRaycastLayer);
}
} // namespace

namespace CameraBindings
{
// Plain properties.
#define CAMERA_PROPERTY(Type, name, getter, setter)                                                          \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<Camera>(self).getter());                                      \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        ScriptingSelf<Camera>(self).setter(value);                                                           \
    }
#define CAMERA_GETTER(Type, name, getter)                                                                    \
    Type get_##name(ScriptingObjectPtr self)                                                                 \
    {                                                                                                        \
        return static_cast<Type>(ScriptingSelf<Camera>(self).getter());                                      \
    }

// renderingPath reads the stored path, the counterpart of its setter, while actualRenderingPath
// goes through GetRenderingPath. The same split holds for hdr, whose getter asks whether HDR is in
// use.
CAMERA_PROPERTY(float, fieldOfView, GetFieldOfView, SetFieldOfView)
CAMERA_PROPERTY(float, nearClipPlane, GetNear, SetNear)
CAMERA_PROPERTY(float, farClipPlane, GetFar, SetFar)
CAMERA_PROPERTY(int32_t, renderingPath, GetStoredRenderingPath, SetRenderingPath)
CAMERA_GETTER(int32_t, actualRenderingPath, GetRenderingPath)
CAMERA_GETTER(bool, hdr, IsHDRInUse)
void set_hdr(ScriptingObjectPtr self, bool value)
{
    // Written out by hand because the getter is not this setter's counterpart: a script that sets
    // true may still read false.
    ScriptingSelf<Camera>(self).SetHDR(value);
}
// Enum and mask values cross as int32_t, and the setter gets the script's integer as it is. Masks
// keep their bits but may look negative: a culling mask with all 32 layers reads as -1.
CAMERA_PROPERTY(float, orthographicSize, GetOrthographicSize, SetOrthographicSize)
CAMERA_PROPERTY(bool, orthographic, GetOrthographic, SetOrthographic)
CAMERA_PROPERTY(int32_t, opaqueSortMode, GetOpaqueSortMode, SetOpaqueSortMode)
CAMERA_PROPERTY(int32_t, transparencySortMode, GetTransparencySortMode, SetTransparencySortMode)
CAMERA_PROPERTY(float, depth, GetDepth, SetDepth)
CAMERA_PROPERTY(float, aspect, GetAspect, SetAspect)
CAMERA_PROPERTY(int32_t, cullingMask, GetCullingMask, SetCullingMask)
CAMERA_PROPERTY(int32_t, eventMask, GetEventMask, SetEventMask)
CAMERA_PROPERTY(int32_t, clearFlags, GetClearFlags, SetClearFlags)
CAMERA_PROPERTY(float, stereoSeparation, GetStereoSeparation, SetStereoSeparation)
CAMERA_PROPERTY(float, stereoConvergence, GetStereoConvergence, SetStereoConvergence)
CAMERA_PROPERTY(int32_t, cameraType, GetCameraType, SetCameraType)
CAMERA_PROPERTY(bool, stereoMirrorMode, GetStereoMirrorMode, SetStereoMirrorMode)
CAMERA_PROPERTY(int32_t, stereoTargetEye, GetTargetEye, SetTargetEye)
CAMERA_PROPERTY(int32_t, targetDisplay, GetTargetDisplay, SetTargetDisplay)
CAMERA_PROPERTY(bool, useOcclusionCulling, GetUseOcclusionCulling, SetUseOcclusionCulling)
CAMERA_PROPERTY(bool, layerCullSpherical, GetLayerCullSpherical, SetLayerCullSpherical)
CAMERA_PROPERTY(int32_t, depthTextureMode, GetDepthTextureMode, SetDepthTextureMode)
CAMERA_PROPERTY(bool, clearStencilAfterLightingPass, GetClearStencilAfterLightingPass, SetClearStencilAfterLightingPass)
CAMERA_PROPERTY(bool, useJitteredProjectionMatrixForTransparentRendering, GetUseJitteredProjectionForTransparent,
                SetUseJitteredProjectionForTransparent)
CAMERA_GETTER(bool, stereoEnabled, GetStereoEnabled)
CAMERA_GETTER(int32_t, stereoActiveEye, GetStereoActiveEye)
CAMERA_GETTER(int32_t, pixelWidth, GetPixelWidth)
CAMERA_GETTER(int32_t, pixelHeight, GetPixelHeight)
CAMERA_GETTER(int32_t, commandBufferCount, GetCommandBuffers().GetCount)
#undef CAMERA_PROPERTY
#undef CAMERA_GETTER

int32_t get_PreviewCullingLayer()
{
    // The last of the 32 layers, numbered from 0. It takes no camera, as the value is the same for
    // all of them.
    return 31;
}

ScriptingObjectPtr get_targetTexture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Camera>(self).GetTargetTexture());
}
void set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // The camera is resolved before the texture. SetTargetTexture takes a pointer, so a texture
    // that converts to null is passed on to it as null.
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.SetTargetTexture(ScriptingObjectToNative<RenderTexture>(texture));
}

// Struct properties.
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<Camera>(self).GetBackgroundColor();
}
// Structs cross the script boundary by pointer in both directions: a getter writes through value,
// a setter reads from it during the call.
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<Camera>(self).SetBackgroundColor(*value);
}
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingSelf<Camera>(self).GetNormalizedViewportRect();
}
// This rectangle is the normalized one; INTERNAL_set_pixelRect is its counterpart in pixels.
void INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf* value)
{
    ScriptingSelf<Camera>(self).SetNormalizedViewportRect(*value);
}
void INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingSelf<Camera>(self).GetPixelRect();
}
void INTERNAL_set_pixelRect(ScriptingObjectPtr self, const Rectf* value)
{
    ScriptingSelf<Camera>(self).SetPixelRect(*value);
}
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).GetVelocity();
}

// Matrices.
void INTERNAL_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetCameraToWorldMatrix();
}
void INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetWorldToCameraMatrix();
}
void INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    ScriptingSelf<Camera>(self).SetWorldToCameraMatrix(*value);
}
void INTERNAL_CALL_ResetWorldToCameraMatrix(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetWorldToCameraMatrix();
}
void INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetProjectionMatrix();
}
// A projection without an oblique near plane is also the non-jittered one; an oblique one leaves
// the non-jittered projection as it was.
void INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // Elements 2 and 6 are zero in an ordinary projection; a non-zero value in either marks a
    // tilted near plane.
    const bool oblique = value->m_Data[2] != 0.0f || value->m_Data[6] != 0.0f;
    // Taken as a copy before SetProjectionMatrix and written back after it, so the non-jittered
    // matrix ends up as chosen here whatever that call does to it.
    const Matrix4x4f nonJittered = oblique ? camera.GetNonJitteredProjectionMatrix() : *value;
    camera.SetProjectionMatrix(*value);
    camera.SetNonJitteredProjectionMatrix(nonJittered);
}
void INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // Setting a projection writes both matrices, so both are reset; resetting one alone could
    // leave the pair out of step.
    camera.ResetProjectionMatrix();
    camera.ResetNonJitteredProjectionMatrix();
}
void INTERNAL_get_nonJitteredProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetNonJitteredProjectionMatrix();
}
void INTERNAL_set_nonJitteredProjectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    ScriptingSelf<Camera>(self).SetNonJitteredProjectionMatrix(*value);
}
void INTERNAL_get_cullingMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetCullingMatrix();
}
void INTERNAL_set_cullingMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    ScriptingSelf<Camera>(self).SetCullingMatrix(*value);
}
void INTERNAL_CALL_ResetCullingMatrix(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetCullingMatrix();
}
void INTERNAL_CALL_ResetAspect(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetAspect();
}
void INTERNAL_CALL_ResetFieldOfView(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetFieldOfView();
}
// The matrix is only handed back. A script that wants to render with it passes it to
// INTERNAL_set_projectionMatrix, which recognizes the oblique plane and keeps the non-jittered
// projection.
void INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* clipPlane, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).CalculateObliqueMatrix(*clipPlane);
}

// Stereo matrices: eye 0 left, 1 right; the arrays hold both.
void INTERNAL_CALL_GetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetStereoViewMatrix(eye);
}
void INTERNAL_CALL_GetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* value)
{
    *value = ScriptingSelf<Camera>(self).GetStereoProjectionMatrix(eye);
}
void INTERNAL_CALL_SetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* value)
{
    ScriptingSelf<Camera>(self).SetStereoViewMatrix(eye, *value);
}
void INTERNAL_CALL_SetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, const Matrix4x4f* value)
{
    ScriptingSelf<Camera>(self).SetStereoProjectionMatrix(eye, *value);
}
void INTERNAL_CALL_SetStereoViewMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // The camera is resolved once, and each eye then goes through the same setter as the one-eye
    // call, so setting both is the same as two single calls.
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.SetStereoViewMatrix(Camera::kStereoEyeLeft, *left);
    camera.SetStereoViewMatrix(Camera::kStereoEyeRight, *right);
}
// Works like INTERNAL_CALL_SetStereoViewMatrices, for the projections.
void INTERNAL_CALL_SetStereoProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.SetStereoProjectionMatrix(Camera::kStereoEyeLeft, *left);
    camera.SetStereoProjectionMatrix(Camera::kStereoEyeRight, *right);
}
void ResetStereoViewMatrices(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetStereoViewMatrices();
}
void ResetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetStereoProjectionMatrices();
}

// The array of both eyes is made before the camera is looked at.
ScriptingArrayPtr NewMatrixPair()
{
    // Answers null when the matrix class is not available. FillMatrixPair accepts that null, so
    // the script gets null rather than an error.
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle klass = classes != nullptr ? classes->matrix4x4 : nullptr;
    // The element size is that of the native matrix, because FillMatrixPair writes native matrices
    // straight into the array's memory.
    return klass != nullptr ? ScriptingArrayNew(klass, sizeof(Matrix4x4f), 2) : nullptr;
}
// Element 0 is the left eye and element 1 the right; the callers pass them in that order.
void FillMatrixPair(ScriptingArrayPtr array, const Matrix4x4f& left, const Matrix4x4f& right)
{
    if (array == nullptr)
        return;
    *static_cast<Matrix4x4f*>(ScriptingArrayElementAddress(array, 0, sizeof(Matrix4x4f))) = left;
    *static_cast<Matrix4x4f*>(ScriptingArrayElementAddress(array, 1, sizeof(Matrix4x4f))) = right;
}
ScriptingArrayPtr GetStereoViewMatrices(ScriptingObjectPtr self)
{
    // Made first, as in GetStereoProjectionMatrices, so a script-side failure in making the array
    // shows before one from the camera.
    ScriptingArrayPtr array = NewMatrixPair();
    Camera& camera = ScriptingSelf<Camera>(self);
    // The arguments are evaluated before FillMatrixPair looks at the array, so the camera is asked
    // for both matrices even when there is no array to fill.
    FillMatrixPair(array, camera.GetStereoViewMatrix(Camera::kStereoEyeLeft),
                   camera.GetStereoViewMatrix(Camera::kStereoEyeRight));
    return array;
}
ScriptingArrayPtr GetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    ScriptingArrayPtr array = NewMatrixPair();
    Camera& camera = ScriptingSelf<Camera>(self);
    FillMatrixPair(array, camera.GetStereoProjectionMatrix(Camera::kStereoEyeLeft),
                   camera.GetStereoProjectionMatrix(Camera::kStereoEyeRight));
    return array;
}

// Point conversions.
void INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).WorldToScreenPoint(*position);
}
void INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).WorldToViewportPoint(*position);
}
void INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).ViewportToWorldPoint(*position);
}
void INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).ScreenToWorldPoint(*position);
}
void INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).ScreenToViewportPoint(*position);
}
void INTERNAL_CALL_ViewportToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = ScriptingSelf<Camera>(self).ViewportToScreenPoint(*position);
}
// Only x and y choose the ray; the z of the position is ignored, unlike in the point conversions
// above.
void INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    *value = ScriptingSelf<Camera>(self).ViewportPointToRay(Vector2f(position->x, position->y));
}
// Ignores z in the same way, with x and y in screen rather than viewport coordinates.
void INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    *value = ScriptingSelf<Camera>(self).ScreenPointToRay(Vector2f(position->x, position->y));
}
// The corners array holds at least 4 Vector3.
void INTERNAL_CALL_CalculateFrustumCornersInternal(ScriptingObjectPtr self, const Rectf* viewport, float z, int32_t eye,
                                                   ScriptingArrayPtr corners)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // Null is tested before the length is read, and the two cases raise different exceptions.
    if (corners == nullptr)
        RaiseArgumentNullException("outCorners");
    if (ScriptingArrayLength(corners) < 4)
        RaiseArgumentException("outCorners minimum size is 4");
    // The camera writes straight into the script array and gets no length, which is why fewer than
    // 4 elements must be refused above. A longer array is accepted.
    camera.CalculateFrustumCorners(*viewport, z, eye,
                                   static_cast<Vector3f*>(ScriptingArrayElementAddress(corners, 0, sizeof(Vector3f))));
}

// Layer cull distances.
// The array is checked before the camera; nothing is copied from a refused one.
void set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    RaiseNullReferenceIfNull(distances);
    // The length must match exactly, so 31 and 33 are both refused: SetLayerCullDistances gets a
    // bare pointer and cannot tell how many floats follow.
    if (ScriptingArrayLength(distances) != Camera::kNumLayers)
        RaiseEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.SetLayerCullDistances(static_cast<const float*>(ScriptingArrayElementAddress(distances, 0, sizeof(float))));
}
ScriptingArrayPtr get_layerCullDistances(ScriptingObjectPtr self)
{
    // Here the camera is resolved before the array is made, the other way round from the stereo
    // matrix arrays.
    Camera& camera = ScriptingSelf<Camera>(self);
    // The float class is looked up by name in the core library on each call. If it is not found,
    // the answer is null.
    ScriptingClassHandle single = ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single");
    ScriptingArrayPtr array = single != nullptr ? ScriptingArrayNew(single, sizeof(float), Camera::kNumLayers) : nullptr;
    // The script gets a copy of the 32 distances, so changing an element has no effect on the
    // camera until the array is set again.
    if (array != nullptr)
        std::copy_n(camera.GetLayerCullDistances(), Camera::kNumLayers,
                    static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float))));
    return array;
}

// Replacement shader, copies and filters.
void SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ICallString tag)
{
    // The shader is passed on as a pointer, null included, and the tag is converted to UTF-8 for
    // the native side.
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.SetReplacementShader(ScriptingObjectToNative<Shader>(shader), tag.ToUTF8());
}
void INTERNAL_CALL_ResetReplacementShader(ScriptingObjectPtr self)
{
    ScriptingSelf<Camera>(self).ResetReplacementShader();
}
// A missing source is only logged, before the camera itself is looked at.
void CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Logging instead of raising lets the script carry on, with the camera left unchanged.
    Camera* source = ScriptingObjectToNative<Camera>(other);
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    ScriptingSelf<Camera>(self).CopyFrom(*source);
}
// Nothing is filtered: the game object is not looked at and the answer is true for any of them.
// The camera is still resolved, so a call on a bad camera object is treated as in the other
// functions.
bool IsFiltered(ScriptingObjectPtr self, ScriptingObjectPtr gameObject)
{
    (void)ScriptingSelf<Camera>(self);
    (void)gameObject;
    return true;
}

// Script renders: cull and render now, outside the frame's camera passes.
void Render(ScriptingObjectPtr self)
{
    // Sets the render target as part of the render and passes no replacement shader.
    ScriptingSelf<Camera>(self).RenderFromScript(kRenderFlagSetRenderTarget, nullptr, core::string());
}
void RenderDontRestore(ScriptingObjectPtr self)
{
    // The same render as Render with one more flag, which tells the camera not to restore the
    // state afterwards.
    ScriptingSelf<Camera>(self).RenderFromScript(kRenderFlagSetRenderTarget | kRenderFlagDontRestoreState,
                                                 nullptr, core::string());
}
void RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ICallString tag)
{
    // The shader and tag are arguments of this one render; SetReplacementShader is not called, so
    // this function stores neither on the camera itself.
    Camera& camera = ScriptingSelf<Camera>(self);
    camera.RenderFromScript(kRenderFlagSetRenderTarget, ScriptingObjectToNative<Shader>(shader), tag.ToUTF8());
}

// Why the camera would render without HDR buffers now, in order.
ScriptingArrayPtr GetHDRWarnings(ScriptingObjectPtr self)
{
    // The vector is a temporary that lives until the script array has been built from it.
    return StringVectorToScriptingArray(ScriptingSelf<Camera>(self).GetHDRWarnings());
}

// Target buffers: surfaces without a pointer are the back buffer's; owners are resolved by id.
namespace
{
// Null when the id leads to no object or to one that is not a render texture, as dynamic_cast
// gives null in both cases.
RenderTexture* RenderBufferOwner(const RenderBuffer& buffer)
{
    return dynamic_cast<RenderTexture*>(InstanceIDToObject(buffer.m_RenderTextureInstanceID));
}

// The arrays on the stack have kMaxColorBuffers slots and count is not checked here, so a caller
// must pass no more than that. The single-buffer call passes 1 and the array call checks its
// length first.
void SetCameraTargetBuffers(Camera& camera, const RenderBuffer* colors, int count, const RenderBuffer& depth)
{
    RenderSurfaceHandle surfaces[Camera::kMaxColorBuffers];
    // Starts as all null; only the first count entries of both arrays are filled, and count goes
    // along to tell the camera so.
    RenderTexture* owners[Camera::kMaxColorBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        surfaces[i] = RenderSurfaceHandle(colors[i].m_BufferPtr);
        owners[i] = RenderBufferOwner(colors[i]);
    }
    camera.SetTargetBuffers(surfaces, owners, count, RenderSurfaceHandle(depth.m_BufferPtr), RenderBufferOwner(depth));
}
} // namespace

void SetTargetBuffersImpl(ScriptingObjectPtr self, const RenderBuffer* color, const RenderBuffer* depth)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // Stands in for a colour or depth buffer the script did not give, so the helper can take
    // references and needs no null checks of its own.
    const RenderBuffer none{};
    SetCameraTargetBuffers(camera, color != nullptr ? color : &none, 1, depth != nullptr ? *depth : none);
}
void SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const RenderBuffer* depth)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // A null array counts as empty and so takes the same logged path as a wrong length.
    const size_t count = colors != nullptr ? ScriptingArrayLength(colors) : 0;
    // The upper limit protects the fixed arrays in SetCameraTargetBuffers. A refused call returns
    // before touching the camera, so its earlier targets stay.
    if (count < 1 || count > size_t(Camera::kMaxColorBuffers))
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // The script array is read in place as consecutive native RenderBuffer structs, without a
    // copy. Its address is taken only once the length is known to be at least 1.
    const auto* buffers = static_cast<const RenderBuffer*>(ScriptingArrayElementAddress(colors, 0, sizeof(RenderBuffer)));
    const RenderBuffer none{};
    SetCameraTargetBuffers(camera, buffers, static_cast<int>(count), depth != nullptr ? *depth : none);
}

// Cube renders: face mask bit i is face i. A missing texture or camera renders nothing and is
// only logged.
template <typename Target>
bool RenderToCubemapChecked(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    // Converted without ScriptingSelf, so that a missing camera ends in the log message and false,
    // just like a missing texture.
    Camera* camera = ScriptingObjectToNative<Camera>(self);
    Target* texture = ScriptingObjectToNative<Target>(cubemap);
    if (camera == nullptr || texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return false;
    }
    // With face mask 5, bits 0 and 2 are set, so faces 0 and 2 are asked for.
    return camera->RenderToCubemap(texture, faceMask);
}
// One entry point for each texture class; the template argument decides which native type the
// script object is converted to.
bool Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    return RenderToCubemapChecked<Cubemap>(self, cubemap, faceMask);
}
bool Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask)
{
    return RenderToCubemapChecked<RenderTexture>(self, cubemap, faceMask);
}

// Command buffers by camera event: the buffer is checked before the camera, the event after it.
void AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // Raises when the script object has no native buffer, before the camera is resolved and before
    // any list is touched.
    RenderingCommandBuffer& native = BufferArgument(buffer);
    Camera& camera = ScriptingSelf<Camera>(self);
    CheckCameraEvent(event);
    camera.GetCommandBuffers().Add(event, &native);
}
void RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // The same order of checks as AddCommandBuffer, so a script sees the same error from either
    // call for the same bad arguments.
    RenderingCommandBuffer& native = BufferArgument(buffer);
    Camera& camera = ScriptingSelf<Camera>(self);
    CheckCameraEvent(event);
    camera.GetCommandBuffers().Remove(event, &native);
}
void RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    // Comes before the list is reached, since RemoveEvent takes the event as its index.
    CheckCameraEvent(event);
    camera.GetCommandBuffers().RemoveEvent(event);
}
void RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    // No event argument and so no event check: the lists of all events are emptied.
    ScriptingSelf<Camera>(self).GetCommandBuffers().RemoveAll();
}
ScriptingArrayPtr GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Camera& camera = ScriptingSelf<Camera>(self);
    CheckCameraEvent(event);
    // A reference to the camera's own list, not a copy.
    const std::vector<RenderingCommandBuffer*>& list = camera.GetCommandBuffers().Get(event);
    // The pointers are copied into the container type that BuffersToScriptArray takes. It is
    // created after the event check, so a refused event raises while there is nothing to free.
    dynamic_array<RenderingCommandBuffer*> buffers(kMemTempAlloc);
    for (RenderingCommandBuffer* buffer : list)
        buffers.push_back(buffer);
    // The script gets a new array, so changing it does not change the camera's list.
    return CommandBufferBindings::BuffersToScriptArray(buffers);
}

// The camera lists.
// The render manager lists exactly the cameras that are enabled on active game objects, so when
// one of them alone is tagged "MainCamera" it is the one the tagged list would give; otherwise
// (none or several) the tagged list is walked in its order.
Camera* SoleListedMainCamera()
{
    const RenderManager& manager = GetRenderManager();
    Camera* found = nullptr;
    for (const std::vector<Camera*>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (Camera* camera : *list)
        {
            GameObject* gameObject = camera->GetGameObjectPtr();
            // An object may carry several cameras, but the tagged walk in get_main considers just
            // the one FindCameraOfGameObject gives. Any other camera on the object is skipped here
            // too, so that both ways agree.
            if (gameObject == nullptr || gameObject->GetTag() != kMainCameraTag ||
                FindCameraOfGameObject(gameObject) != camera)
                continue;
            // With a second match the order of the tagged list has to decide, and that order is
            // not known here. Null sends get_main to the slow walk.
            if (found != nullptr)
                return nullptr;
            found = camera;
        }
    return found;
}

ScriptingObjectPtr get_main()
{
    // The common case of one main camera is answered without building the tagged list.
    if (Camera* sole = SoleListedMainCamera())
        return ScriptingWrapperFor(sole);
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    // The first object whose camera is enabled wins. Tagged objects without a camera, or with a
    // disabled one, are passed over, and null is the answer when none is left.
    for (GameObject* gameObject : tagged)
        if (Camera* camera = FindCameraOfGameObject(gameObject))
            if (camera->GetEnabled())
                return ScriptingWrapperFor(camera);
    return nullptr;
}
int32_t get_allCamerasCount()
{
    // Counts the same joined list that get_allCameras and GetAllCameras use, so a script can size
    // its array by it.
    return static_cast<int32_t>(ListedCameras().size());
}
// The camera rendering now, or the one a script made current; null when none is.
ScriptingObjectPtr get_current()
{
    Camera* camera = GetRenderManager().FindCurrentCamera();
    return camera != nullptr ? ScriptingWrapperFor(camera) : nullptr;
}
// Makes the camera current and points the device at its target, viewport and matrices; without a
// camera, none is current and the back buffer is the target again.
void SetupCurrent(ScriptingObjectPtr camera)
{
    // An object that converts to no camera is not an error here; it selects the reset below.
    if (Camera* native = ScriptingObjectToNative<Camera>(camera))
    {
        native->SetupCurrent();
        return;
    }
    // Both steps are needed: the first clears the current camera, the second makes the device draw
    // to the back buffer again.
    GetRenderManager().SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr);
}
// Registered on the "NimboEngine.GL" class, so the camera comes as an ordinary argument after the
// flag. The flag crosses as a byte, and any non-zero value means true.
void ClearWithSkybox(uint8_t clearDepth, ScriptingObjectPtr camera)
{
    ScriptingSelf<Camera>(camera).ClearWithSkybox(clearDepth != 0);
}
ScriptingArrayPtr get_allCameras()
{
    const std::vector<Camera*> cameras = ListedCameras();
    ScriptingClassHandle klass = CameraClass();
    // Elements are object references, hence the pointer size, and they are stored through
    // ScriptingArraySetRef rather than written into the memory as the matrices are.
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(void*), cameras.size()) : nullptr;
    if (array != nullptr)
        for (size_t i = 0; i < cameras.size(); ++i)
            ScriptingArraySetRef(array, i, ScriptingWrapperFor(cameras[i]));
    return array;
}
// The slots past the cameras are cleared.
int32_t GetAllCameras(ScriptingArrayPtr cameras)
{
    RaiseNullReferenceIfNull(cameras);
    // Read before the block below, because it decides there whether the listed cameras fit.
    const size_t length = ScriptingArrayLength(cameras);
    {
        // The list is freed before a raise: raising unwinds past this frame without destructors.
        const std::vector<Camera*> listed = ListedCameras();
        if (length >= listed.size())
        {
            // Runs over the whole array, not just the cameras. With 3 cameras and 5 slots, slots 3
            // and 4 become null and the answer is 3; with 2 slots nothing is written and the call
            // raises.
            for (size_t i = 0; i < length; ++i)
                ScriptingArraySetRef(cameras, i, i < listed.size() ? ScriptingWrapperFor(listed[i]) : nullptr);
            return static_cast<int32_t>(listed.size());
        }
    }
    // Reached only when the array is too short. Raising does not return, so the value after it
    // never gets to a script.
    RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                           "Camera.allCamerasCount to get the needed size.");
    return 0;
}

// Mouse-event raycasts: the module, distance and direction are looked at before the camera; the
// mask comes from the camera, not from the caller.
ScriptingObjectPtr INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask,
                                            int32_t queryOption)
{
    (void)layerMask;
    IRaycast* physics = GetRaycastInterface();
    // A missing physics module, a bad distance or a bad direction simply means no hit, answered
    // before the camera is resolved.
    if (physics == nullptr || !RaycastAllowed(*ray, distance))
        return nullptr;
    Camera& camera = ScriptingSelf<Camera>(self);
    // The ray may come with a direction of any length. Normalized, (0, 0, 2) becomes (0, 0, 1), so
    // distance is measured in world units and not in multiples of the direction.
    const Ray normalized(ray->origin, Normalize(ray->direction));
    RaycastHit hit;
    if (!physics->Raycast(normalized, distance, RaycastMask(camera), queryOption, hit))
        return nullptr;
    // A hit without a game object is answered like a miss.
    GameObject* object = physics->GetHitGameObject(hit);
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}
ScriptingObjectPtr INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask)
{
    (void)layerMask;
    Physics2DModuleInterface* physics = GetPhysics2DModule();
    if (physics == nullptr || !RaycastAllowed(*ray, distance))
        return nullptr;
    Camera& camera = ScriptingSelf<Camera>(self);
    // Normalized in 3D first, and z is dropped only afterwards: (3, 0, 4) becomes (0.6, 0, 0.8)
    // and the cast gets (0.6, 0). The origin loses its z in the same way.
    const Vector3f direction = Normalize(ray->direction);
    // Starts as null and is tested after the cast, so a reported hit without a collider also
    // counts as a miss and the dereference below has a real object.
    Component* collider = nullptr;
    if (!physics->Raycast(Vector2f(ray->origin.x, ray->origin.y), Vector2f(direction.x, direction.y), distance,
                          RaycastMask(camera), collider) ||
        collider == nullptr)
        return nullptr;
    return ScriptingWrapperFor(physics->GetColliderGameObject(*collider));
}
} // namespace CameraBindings

// The entries are the functions' own names, INTERNAL_ prefixes included, so renaming a function
// here changes the name it is registered under. A new function needs an entry before scripts can
// call it. The camera's entries come in two groups, with the one "NimboEngine.GL" entry between
// them.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Camera,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Camera", CameraBindings, get_fieldOfView, set_fieldOfView, get_nearClipPlane,
        set_nearClipPlane, get_farClipPlane, set_farClipPlane, get_renderingPath, set_renderingPath,
        get_actualRenderingPath, get_hdr, set_hdr, get_orthographicSize, set_orthographicSize,
        get_orthographic, set_orthographic, get_opaqueSortMode, set_opaqueSortMode, get_transparencySortMode,
        set_transparencySortMode, get_depth, set_depth, get_aspect, set_aspect, get_cullingMask,
        set_cullingMask, get_PreviewCullingLayer, get_eventMask, set_eventMask, INTERNAL_get_backgroundColor,
        INTERNAL_set_backgroundColor, INTERNAL_get_rect, INTERNAL_set_rect, INTERNAL_get_pixelRect,
        INTERNAL_set_pixelRect, get_targetTexture, set_targetTexture, get_pixelWidth, get_pixelHeight,
        INTERNAL_get_cameraToWorldMatrix, INTERNAL_get_worldToCameraMatrix, INTERNAL_set_worldToCameraMatrix,
        INTERNAL_CALL_ResetWorldToCameraMatrix, INTERNAL_get_projectionMatrix, INTERNAL_set_projectionMatrix,
        INTERNAL_get_nonJitteredProjectionMatrix, INTERNAL_set_nonJitteredProjectionMatrix,
        get_useJitteredProjectionMatrixForTransparentRendering,
        set_useJitteredProjectionMatrixForTransparentRendering, INTERNAL_CALL_ResetProjectionMatrix,
        INTERNAL_CALL_ResetAspect, INTERNAL_CALL_ResetFieldOfView, INTERNAL_get_velocity, get_clearFlags,
        set_clearFlags, get_stereoEnabled, get_stereoSeparation, set_stereoSeparation, get_stereoConvergence,
        set_stereoConvergence, get_cameraType, set_cameraType, get_stereoMirrorMode, set_stereoMirrorMode,
        get_stereoTargetEye, set_stereoTargetEye, get_stereoActiveEye, get_targetDisplay, set_targetDisplay,
        get_main, get_allCamerasCount, get_allCameras, GetAllCameras, get_current, SetupCurrent),
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", CameraBindings, ClearWithSkybox),
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Camera", CameraBindings, get_useOcclusionCulling, set_useOcclusionCulling,
        INTERNAL_get_cullingMatrix, INTERNAL_set_cullingMatrix, INTERNAL_CALL_ResetCullingMatrix,
        get_layerCullDistances, set_layerCullDistances, get_layerCullSpherical, set_layerCullSpherical,
        get_depthTextureMode, set_depthTextureMode, get_clearStencilAfterLightingPass,
        set_clearStencilAfterLightingPass, get_commandBufferCount, AddCommandBuffer, RemoveCommandBuffer,
        RemoveCommandBuffers, RemoveAllCommandBuffers, GetCommandBuffers, Render, RenderDontRestore,
        RenderWithShader, Internal_RenderToCubemapTexture, Internal_RenderToCubemapRT, SetTargetBuffersImpl,
        SetTargetBuffersMRTImpl, GetHDRWarnings, SetReplacementShader, INTERNAL_CALL_ResetReplacementShader,
        CopyFrom, IsFiltered, INTERNAL_CALL_CalculateObliqueMatrix, INTERNAL_CALL_RaycastTry,
        INTERNAL_CALL_RaycastTry2D, GetStereoViewMatrices, INTERNAL_CALL_GetStereoViewMatrix,
        INTERNAL_CALL_SetStereoViewMatrices, INTERNAL_CALL_SetStereoViewMatrix, ResetStereoViewMatrices,
        GetStereoProjectionMatrices, INTERNAL_CALL_GetStereoProjectionMatrix,
        INTERNAL_CALL_SetStereoProjectionMatrices, INTERNAL_CALL_SetStereoProjectionMatrix,
        ResetStereoProjectionMatrices, INTERNAL_CALL_WorldToScreenPoint, INTERNAL_CALL_WorldToViewportPoint,
        INTERNAL_CALL_ViewportToWorldPoint, INTERNAL_CALL_ScreenToWorldPoint,
        INTERNAL_CALL_ScreenToViewportPoint, INTERNAL_CALL_ViewportToScreenPoint,
        INTERNAL_CALL_ViewportPointToRay, INTERNAL_CALL_ScreenPointToRay,
        INTERNAL_CALL_CalculateFrustumCornersInternal))
