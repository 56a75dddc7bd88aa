/*
 * Declares the native side of the managed GL class and, in the macro at the end, the list that
 * registers it. Vectors, colors, rectangles and matrices cross by pointer, and booleans cross as
 * uint8_t with nonzero meaning true. A script usually loads matrices between PushMatrix and
 * PopMatrix, sets a material pass, then sends vertices between BeginInternal and End.
 * PrimitiveForMode is a native helper and is not in the macro, so a newly declared call becomes
 * reachable for scripts only once it is added there too.
 */
#pragma once
// The internal calls of the managed GL class: immediate-mode primitives with the pass last set by
// a script's Material.SetPass, the device matrices with the process-wide push and pop stacks,
// viewport, render-state switches and native plug-in events. Every call acts on the calling
// thread's current device and does nothing without one. Registered with the Graphics table.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

namespace GLBindings
{
// The device primitive of a managed GL mode (1 lines, 4 triangles, 5 strip, 7 quads); any other
// mode raises NimboException "Invalid mode for GL.Begin".
GfxPrimitiveType PrimitiveForMode(int32_t mode);

// Needs a pass set beforehand, because the vertex channels come from the last SetPass.
void BeginInternal(int32_t mode);
void End();
// Color and texture coordinates are set before the vertex they belong to.
void Vertex3(float x, float y, float z);
void INTERNAL_CALL_Vertex(const Vector3f* v);
void INTERNAL_CALL_Color(const ColorRGBAf* c);
void INTERNAL_CALL_TexCoord(const Vector3f* v);
// Same as TexCoord3 with z 0.
void TexCoord2(float x, float y);
void TexCoord3(float x, float y, float z);
void MultiTexCoord2(int32_t unit, float x, float y);
// Sets one texture unit; TexCoord3 sets them together.
void MultiTexCoord3(int32_t unit, float x, float y, float z);
void INTERNAL_CALL_MultiTexCoord(int32_t unit, const Vector3f* v);

// Maps the full screen and refreshes the stereo matrices as well.
void LoadOrtho();
// Over the current camera's pixel rectangle; nothing without a camera rendering.
void LoadPixelMatrix();
// Takes edges, not a size; bottom may be greater than top to turn the y axis over.
void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
// The rectangle is in pixels and is rounded to integers.
void INTERNAL_CALL_Viewport(const Rectf* pixelRect);
// Replaces the projection and updates the combined view-projection matrix.
void INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* matrix);
// Resets the view matrix, not the projection.
void LoadIdentity();
// Gives the combined world-view matrix, or identity without a device.
void INTERNAL_get_modelview(Matrix4x4f* result);
// Writes the view matrix, so it is not an exact mirror of the getter.
void INTERNAL_set_modelview(const Matrix4x4f* matrix);
void INTERNAL_CALL_MultMatrix(const Matrix4x4f* matrix);
// Each push needs its pop: the stack is shared by the whole process, so an unmatched one shifts
// what later callers restore.
void PushMatrix();
void PopMatrix();
// Converts a projection to the form the executing device expects and changes no device state.
// renderIntoTexture matters only where the device does not use OpenGL texture coordinates.
void INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* projection, uint8_t renderIntoTexture,
                                          Matrix4x4f* result);

// The switches below read as 0 when there is no device, and setting them then has no effect.
uint8_t get_wireframe();
void set_wireframe(uint8_t enable);
uint8_t get_sRGBWrite();
void set_sRGBWrite(uint8_t enable);
uint8_t get_invertCulling();
void set_invertCulling(uint8_t enable);
// Does the same as set_invertCulling.
void SetRevertBackfacing(uint8_t enable);
void Flush();
// Forgets cached render state but keeps the matrices.
void InvalidateState();
void IssuePluginEvent(int32_t eventID);
// callback is the address of a native function, which is called with eventID.
void IssuePluginEventInternal(void* callback, int32_t eventID);
void RenderTargetBarrier();
} // namespace GLBindings

// The GL calls under their managed names, appended to the Graphics table.
#define GL_BINDINGS_INTERNAL_CALLS                                                                           \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, BeginInternal),                                     \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, End),                                               \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, Vertex3),                                           \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_Vertex),                              \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_Color),                               \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_TexCoord),                            \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, TexCoord2),                                         \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, TexCoord3),                                         \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, MultiTexCoord2),                                    \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, MultiTexCoord3),                                    \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_MultiTexCoord),                       \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, LoadOrtho),                                         \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, LoadPixelMatrix),                                   \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, LoadPixelMatrixArgs),                               \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_Viewport),                            \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_LoadProjectionMatrix),                \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, LoadIdentity),                                      \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_get_modelview),                            \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_set_modelview),                            \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_MultMatrix),                          \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, PushMatrix),                                        \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, PopMatrix),                                         \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, INTERNAL_CALL_GetGPUProjectionMatrix),              \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, get_wireframe),                                     \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, set_wireframe),                                     \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, get_sRGBWrite),                                     \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, set_sRGBWrite),                                     \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, get_invertCulling),                                 \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, set_invertCulling),                                 \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, SetRevertBackfacing),                               \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, Flush),                                             \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, InvalidateState),                                   \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, IssuePluginEvent),                                  \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, IssuePluginEventInternal),                          \
    SCRIPTING_INTERNAL_CALL("NimboEngine.GL", GLBindings, RenderTargetBarrier)
