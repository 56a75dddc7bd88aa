#pragma once
// The managed internal calls of "NimboEngine.Texture": the process-wide texture quality controls
// (values only, so none can fail) and the properties every texture shares. Main thread, like every
// script call.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>
#include <cstdint>

namespace TextureBindings
{
int get_masterTextureLimit();
// Reloads the textures that can reload, as the quality settings do.
void set_masterTextureLimit(int limit);
int get_anisotropicFiltering();
void set_anisotropicFiltering(int mode);
void SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum);

// A null or destroyed texture raises the null-reference exception.
int32_t Internal_GetWidth(ScriptingObjectPtr texture);
int32_t Internal_GetHeight(ScriptingObjectPtr texture);
int32_t Internal_GetDimension(ScriptingObjectPtr texture);
int32_t get_filterMode(ScriptingObjectPtr self);
void set_filterMode(ScriptingObjectPtr self, int32_t mode);
int32_t get_anisoLevel(ScriptingObjectPtr self);
void set_anisoLevel(ScriptingObjectPtr self, int32_t level);
int32_t get_wrapMode(ScriptingObjectPtr self);
void set_wrapMode(ScriptingObjectPtr self, int32_t mode);
float get_mipMapBias(ScriptingObjectPtr self);
void set_mipMapBias(ScriptingObjectPtr self, float bias);
void INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value);
// The current device's name for the texture: the GL texture on OpenGL, 0 on the null device.
void INTERNAL_CALL_GetNativeTexturePtr(ScriptingObjectPtr self, intptr_t* value);
int32_t GetNativeTextureID(ScriptingObjectPtr self);
} // namespace TextureBindings

// The calls above under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(Texture);
