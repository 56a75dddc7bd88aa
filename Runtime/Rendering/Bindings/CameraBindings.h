#pragma once
// The internal calls of the managed "Camera": its properties and matrices, rectangles and point
// conversions, stereo matrices, command buffers, layer cull distances, copies, the camera lists
// and the mouse-event raycasts. Struct values cross by pointer with the native layouts. A null
// self raises the null-reference exception. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Textures/GraphicsHelper.h"

#include <cstdint>

namespace CameraBindings
{
// "(null)" for a null array, " Array needs to contain exactly 32 floats for layerCullDistances."
// (an engine exception) unless 32 floats.
void set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances);
ScriptingArrayPtr get_layerCullDistances(ScriptingObjectPtr self);
// Logs "Camera to copy from must not be null" for a null camera and copies nothing.
void CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other);
// Fills the array with the on-screen cameras, then the off-screen ones, and nulls the rest; a
// too small array raises.
int32_t GetAllCameras(ScriptingArrayPtr cameras);
int32_t get_allCamerasCount();
// "Render" and "RenderWithShader" put the graphics state back afterwards; "RenderDontRestore"
// leaves the camera's viewport, target and matrices active.
void Render(ScriptingObjectPtr self);
void RenderDontRestore(ScriptingObjectPtr self);
void RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ICallString tag);
ScriptingArrayPtr GetHDRWarnings(ScriptingObjectPtr self);
// One colour buffer, or 1 to 8 of them ("Invalid color buffer count for SetTargetBuffers"
// logged otherwise, the targets left as they were), and a depth buffer.
void SetTargetBuffersImpl(ScriptingObjectPtr self, const RenderBuffer* color, const RenderBuffer* depth);
void SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const RenderBuffer* depth);
// Logs "Cubemap must not be null" and answers false for a null texture or camera; otherwise
// whether the faces were rendered.
bool Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask);
bool Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr cubemap, int32_t faceMask);
ScriptingObjectPtr get_current();
// Null: no camera is current and the back buffer is the render target.
void SetupCurrent(ScriptingObjectPtr camera);
// Command buffers: "GetRef" for a buffer without its record, then the self check, then an
// argument exception for an event outside CameraEvent.
void AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer);
void RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event);
ScriptingArrayPtr GetCommandBuffers(ScriptingObjectPtr self, int32_t event);
void INTERNAL_CALL_CalculateFrustumCornersInternal(ScriptingObjectPtr self, const Rectf* viewport, float z, int32_t eye,
                                                   ScriptingArrayPtr corners);
// "NimboEngine.GL::ClearWithSkybox": the camera's skybox as a clear of the current target.
void ClearWithSkybox(uint8_t clearDepth, ScriptingObjectPtr camera);
void INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value);
void INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self);
void INTERNAL_get_nonJitteredProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
// Null without the physics module, for a too short distance or a degenerate direction; the layer
// mask argument is not used.
ScriptingObjectPtr INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask,
                                            int32_t queryOption);
ScriptingObjectPtr INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t layerMask);
} // namespace CameraBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Camera);
