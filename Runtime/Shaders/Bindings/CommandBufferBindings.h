#pragma once
// The internal calls of the managed NimboEngine.Rendering.CommandBuffer: each records one command
// into the native buffer whose address the script object keeps in "m_Ptr". Every call but
// ReleaseBuffer on an object without a native buffer raises System.NullReferenceException
// "GetRef"; argument checks come before that one, so a released buffer still reports a bad
// argument. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

class RenderingCommandBuffer;
struct RenderTargetIdentifier;

namespace CommandBufferBindings
{
// Null for a null object, a released buffer or an object without the field.
RenderingCommandBuffer* GetNativeBuffer(ScriptingObjectPtr self);

// The buffers of an event list as scripts get them: a CommandBuffer[] with a new script object
// per entry, each holding a reference of its own (released by its Dispose or finalizer). Null
// when the engine assembly has no CommandBuffer class.
ScriptingArrayPtr BuffersToScriptArray(const dynamic_array<RenderingCommandBuffer*>& buffers);

void InitBuffer(ScriptingObjectPtr self);
void ReleaseBuffer(ScriptingObjectPtr self);
ScriptingStringPtr get_name(ScriptingObjectPtr self);
void set_name(ScriptingObjectPtr self, ScriptingStringPtr value);
int32_t get_sizeInBytes(ScriptingObjectPtr self);
void Clear(ScriptingObjectPtr self);

void INTERNAL_CALL_Internal_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh,
                                     const Matrix4x4f* matrix, ScriptingObjectPtr material,
                                     int32_t subMeshIndex, int32_t shaderPass, ScriptingObjectPtr properties);
void Internal_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
                           int32_t subMeshIndex, int32_t shaderPass);
void INTERNAL_CALL_Internal_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                           ScriptingObjectPtr material, int32_t shaderPass, int32_t topology,
                                           int32_t vertexCount, int32_t instanceCount,
                                           ScriptingObjectPtr properties);
void INTERNAL_CALL_Internal_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix,
                                                   ScriptingObjectPtr material, int32_t shaderPass,
                                                   int32_t topology, ScriptingObjectPtr bufferWithArgs,
                                                   int32_t argsOffset, ScriptingObjectPtr properties);
void Internal_DrawMeshInstanced(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMeshIndex,
                                ScriptingObjectPtr material, int32_t shaderPass, ScriptingArrayPtr matrices,
                                int32_t count, ScriptingObjectPtr properties);

void SetRenderTarget_Single(ScriptingObjectPtr self, const RenderTargetIdentifier* target, int32_t mipLevel,
                            int32_t cubeFace, int32_t depthSlice);
void SetRenderTarget_ColDepth(ScriptingObjectPtr self, const RenderTargetIdentifier* color,
                              const RenderTargetIdentifier* depth, int32_t mipLevel, int32_t cubeFace,
                              int32_t depthSlice);
void SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors,
                              const RenderTargetIdentifier* depth);
void Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source,
                  const RenderTargetIdentifier* destination, ScriptingObjectPtr material, int32_t pass);
void Blit_Identifier(ScriptingObjectPtr self, const RenderTargetIdentifier* source,
                     const RenderTargetIdentifier* destination, ScriptingObjectPtr material, int32_t pass);
void GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height,
                    int32_t depthBuffer, int32_t filter, int32_t format, int32_t readWrite,
                    int32_t antiAliasing);
void ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID);
void INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, uint8_t clearDepth, uint8_t clearColor,
                                     const ColorRGBAf* backgroundColor, float depth);

void SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value);
void INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value);
void INTERNAL_CALL_SetGlobalColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value);
void INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value);
void SetGlobalFloatArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetGlobalVectorArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetGlobalMatrixArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values);
void SetGlobalFloatArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetGlobalVectorArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetGlobalMatrixArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values);
void SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const RenderTargetIdentifier* texture);
void SetGlobalBuffer(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer);
void SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const RenderTargetIdentifier* shadowMap,
                                int32_t mode);
void IssuePluginEventInternal(ScriptingObjectPtr self, void* callback, int32_t eventID);
} // namespace CommandBufferBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(CommandBuffer);
