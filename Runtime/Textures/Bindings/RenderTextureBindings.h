#pragma once
// The internal calls of the managed "RenderTexture": render textures made by scripts and taken
// from the temporary pool, their description (the depth buffer in bits on the managed side), the
// device surfaces, the active render target and the colour and depth buffers handed to other
// calls. The texture's own setters refuse, with their logged errors, to change a created one.
// Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Textures/GraphicsHelper.h"

#include <cstddef>
#include <cstdint>

namespace RenderTextureBindings
{
// Depth-buffer bits to the stored code and back: below 1 none, below 17 16-bit, else 24-bit.
int DepthCodeFromBits(int bits);
int DepthBitsFromCode(int code);

void Internal_CreateRenderTexture(ScriptingObjectPtr rt);
// Null when the pool refuses the description (an anti-aliasing other than 1, 2, 4 or 8 among it).
ScriptingObjectPtr GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                int32_t readWrite, int32_t antiAliasing);
void ReleaseTemporary(ScriptingObjectPtr temp);

int32_t Internal_GetWidth(ScriptingObjectPtr rt);
void Internal_SetWidth(ScriptingObjectPtr rt, int32_t value);
int32_t Internal_GetHeight(ScriptingObjectPtr rt);
void Internal_SetHeight(ScriptingObjectPtr rt, int32_t value);
void Internal_SetSRGBReadWrite(ScriptingObjectPtr rt, bool value);
int32_t get_depth(ScriptingObjectPtr self);
void set_depth(ScriptingObjectPtr self, int32_t bits);
// Both sides powers of two, 0 counting as one; the setter does nothing.
bool get_isPowerOfTwo(ScriptingObjectPtr self);
void set_isPowerOfTwo(ScriptingObjectPtr self, bool value);
bool get_sRGB(ScriptingObjectPtr self);
int32_t get_format(ScriptingObjectPtr self);
void set_format(ScriptingObjectPtr self, int32_t value);
bool get_useMipMap(ScriptingObjectPtr self);
void set_useMipMap(ScriptingObjectPtr self, bool value);
bool get_autoGenerateMips(ScriptingObjectPtr self);
void set_autoGenerateMips(ScriptingObjectPtr self, bool value);
int32_t Internal_GetDimension(ScriptingObjectPtr rt);
void Internal_SetDimension(ScriptingObjectPtr rt, int32_t value);
bool get_isCubemap(ScriptingObjectPtr self);
void set_isCubemap(ScriptingObjectPtr self, bool value);
bool get_isVolume(ScriptingObjectPtr self);
void set_isVolume(ScriptingObjectPtr self, bool value);
int32_t get_volumeDepth(ScriptingObjectPtr self);
void set_volumeDepth(ScriptingObjectPtr self, int32_t value);
int32_t get_antiAliasing(ScriptingObjectPtr self);
void set_antiAliasing(ScriptingObjectPtr self, int32_t value);
bool get_enableRandomWrite(ScriptingObjectPtr self);
void set_enableRandomWrite(ScriptingObjectPtr self, bool value);

bool INTERNAL_CALL_Create(ScriptingObjectPtr rt);
// Releasing the active texture first logs and makes the back buffer active.
void INTERNAL_CALL_Release(ScriptingObjectPtr rt);
bool INTERNAL_CALL_IsCreated(ScriptingObjectPtr rt);
void INTERNAL_CALL_DiscardContents(ScriptingObjectPtr rt);
void DiscardContents(ScriptingObjectPtr self, bool discardColor, bool discardDepth);
void INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr rt);
void INTERNAL_CALL_GenerateMips(ScriptingObjectPtr rt);
// A null or destroyed self writes {0, 0}; otherwise the surfaces are created first.
void GetColorBuffer(ScriptingObjectPtr self, RenderBuffer* buffer);
void GetDepthBuffer(ScriptingObjectPtr self, RenderBuffer* buffer);
void INTERNAL_CALL_GetNativeDepthBufferPtr(ScriptingObjectPtr rt, intptr_t* value);
void SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName);
ScriptingObjectPtr get_active();
// Null makes the back buffer active.
void set_active(ScriptingObjectPtr rt);
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool value);
bool SupportsStencil(ScriptingObjectPtr rt);
} // namespace RenderTextureBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(RenderTexture);
