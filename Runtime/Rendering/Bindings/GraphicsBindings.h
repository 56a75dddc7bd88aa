#pragma once
// The internal calls of the managed Graphics and GL classes for render targets, clears and
// procedural draws. Render buffers arrive as the managed RenderBuffer value (render texture
// instance id, surface pointer), which has the native RenderBuffer's layout. SetRenderTarget
// argument problems raise System.ArgumentException before any surface is read. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Textures/GraphicsHelper.h"

#include <cstddef>
#include <cstdint>

// Where the managed RenderBuffer keeps its render texture id and surface address, as the runtime
// lays it out (an int and a pointer: 16 bytes on 64-bit targets). Measured from the engine
// assembly's class once the runtime has it; the native layout until then.
struct ManagedRenderBufferLayout
{
    size_t size = sizeof(RenderBuffer);
    size_t instanceIDOffset = offsetof(RenderBuffer, m_RenderTextureInstanceID);
    size_t surfaceOffset = offsetof(RenderBuffer, m_BufferPtr);
};
const ManagedRenderBufferLayout& GetManagedRenderBufferLayout();
RenderBuffer ReadManagedRenderBuffer(const void* managed);
void WriteManagedRenderBuffer(void* managed, const RenderBuffer& buffer);

// Raises the problem CheckRenderTargetBuffers finds.
void SetRenderTargetChecked(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth);

namespace GraphicsBindings
{
void Internal_SetNullRT();
void Internal_SetRTSimple(const RenderBuffer* color, const RenderBuffer* depth, int32_t mip, int32_t face,
                          int32_t slice);
void Internal_SetMRTSimple(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
                           int32_t slice);
void Internal_SetMRTFullSetup(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
                              int32_t slice, ScriptingArrayPtr colorLoadActions, ScriptingArrayPtr colorStoreActions,
                              int32_t depthLoadAction, int32_t depthStoreAction);
void GetActiveColorBuffer(RenderBuffer* result);
void GetActiveDepthBuffer(RenderBuffer* result);
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
void DrawProceduralIndirect(int32_t topology, ScriptingObjectPtr buffer, int32_t argsOffset);
// GL's clear: flags (clearColor ? 1 : 0) | (clearDepth ? 6 : 0), stencil 0, the global sheet.
void INTERNAL_CALL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, const ColorRGBAf* color, float depth);
// The clear flags of that call.
uint32_t InternalClearFlags(bool clearDepth, bool clearColor);
// Prepares, executes and releases the script command buffer at once with the global shader state
// and a node queue of its own. A null buffer, or one whose native buffer is gone, raises
// System.NullReferenceException "GetRef".
void ExecuteCommandBuffer(ScriptingObjectPtr buffer);
// Graphics.DrawMeshNow at once on the current device with the channels of the pass last set,
// the world matrix restored afterwards. A null or destroyed mesh raises
// System.NullReferenceException.
// Before any SetPass, or once its shader is gone, logs "DrawMesh requires material.SetPass before!"
// and draws nothing; the device's view matrix is the same afterwards.
void INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation,
                                         int32_t materialIndex);
void INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, const Matrix4x4f* matrix, int32_t materialIndex);

// The managed argument record of Graphics.DrawMesh.
struct InternalDrawMeshMatrixArguments
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
    uint8_t useLightProbes;
};
// Graphics.DrawMesh: a mesh intermediate renderer for the camera, or for every camera of the
// frame without one; the property block, when given, is copied into the renderer's own sheet.
void Internal_DrawMeshMatrix(const InternalDrawMeshMatrixArguments* arguments, ScriptingObjectPtr properties,
                             ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera);

constexpr int32_t kMaxDrawMeshInstanceCount = 1023;
int32_t Internal_GetMaxDrawMeshInstanceCount();
// A count past the matrix array raises System.ArgumentException; a null mesh or material
// System.NullReferenceException.
void Internal_DrawMeshInstanced(ScriptingObjectPtr mesh, int32_t submeshIndex, ScriptingObjectPtr material,
                                ScriptingArrayPtr matrices, int32_t count, ScriptingObjectPtr properties,
                                int32_t castShadows, uint8_t receiveShadows, int32_t layer, ScriptingObjectPtr camera);

// The managed argument record of Graphics.DrawTexture.
struct InternalDrawTextureArguments
{
    Rectf screenRect;
    ScriptingObjectPtr texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA32 color;
    ScriptingObjectPtr material;
    int32_t pass;
};
// The checks of a GUI texture draw, then the GUI module's draw (none without the module).
void DrawGUITexture(const GUITextureDraw& draw);
void DrawTexture(const InternalDrawTextureArguments* arguments);
void Internal_SetRandomWriteTargetRT(int32_t index, ScriptingObjectPtr uav);
void ClearRandomWriteTargets();
int32_t get_activeTier();
void set_activeTier(int32_t tier);
} // namespace GraphicsBindings

// A buffer whose surface is not live (stale, forged or null) raises System.ArgumentException.
namespace RenderBufferHelperBindings
{
int32_t GetLoadAction(const RenderBuffer* buffer);
int32_t GetStoreAction(const RenderBuffer* buffer);
void SetLoadAction(const RenderBuffer* buffer, int32_t action);
void SetStoreAction(const RenderBuffer* buffer, int32_t action);
void* INTERNAL_CALL_GetNativeRenderBufferPtr(void* surface);
} // namespace RenderBufferHelperBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Graphics);
