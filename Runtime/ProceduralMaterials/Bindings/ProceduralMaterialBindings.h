#pragma once
// The internal calls of the managed "ProceduralMaterial" and "ProceduralTexture": a procedural
// material's inputs and their values, its flags, cache, loading behaviour and preset, the
// generation system's settings, and a generated texture's description and pixels. On a frozen
// material every setter raises System.InvalidOperationException naming the call; the getters
// still answer. A null or destroyed self raises the null-reference exception. The generator is not
// built: rebuilds queue nothing. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

inline constexpr const char* kProceduralMaterialFrozenMessage =
    "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.";

namespace ProceduralMaterialBindings
{
ScriptingArrayPtr GetProceduralPropertyDescriptions(ScriptingObjectPtr self);
bool HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name);
bool IsProceduralPropertyVisible(ScriptingObjectPtr self, ScriptingStringPtr name);
bool GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name);
float GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name);
void INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, Vector4f* value);
void INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, ColorRGBAf* value);
int32_t GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name);
void SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, bool value);
void SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value);
void INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, const Vector4f* value);
void INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, const ColorRGBAf* value);
void SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value);
ScriptingObjectPtr GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
void SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture);
bool IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name);
void CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, bool value);
void ClearCache(ScriptingObjectPtr self);
int32_t get_cacheSize(ScriptingObjectPtr self);
void set_cacheSize(ScriptingObjectPtr self, int32_t size);
int32_t get_animationUpdateRate(ScriptingObjectPtr self);
void set_animationUpdateRate(ScriptingObjectPtr self, int32_t rate);
void RebuildTextures(ScriptingObjectPtr self);
void RebuildTexturesImmediately(ScriptingObjectPtr self);
bool get_isProcessing(ScriptingObjectPtr self);
void StopRebuilds();
bool get_isCachedDataAvailable(ScriptingObjectPtr self);
bool get_isLoadTimeGenerated(ScriptingObjectPtr self);
void set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value);
int32_t get_loadingBehavior(ScriptingObjectPtr self);
bool get_isSupported();
int32_t get_substanceProcessorUsage();
void set_substanceProcessorUsage(int32_t usage);
ScriptingStringPtr get_preset(ScriptingObjectPtr self);
void set_preset(ScriptingObjectPtr self, ScriptingStringPtr preset);
ScriptingArrayPtr GetGeneratedTextures(ScriptingObjectPtr self);
ScriptingObjectPtr GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name);
bool get_isReadable(ScriptingObjectPtr self);
void set_isReadable(ScriptingObjectPtr self, bool value);
void FreezeAndReleaseSourceData(ScriptingObjectPtr self);
bool get_isFrozen(ScriptingObjectPtr self);
} // namespace ProceduralMaterialBindings

namespace ProceduralTextureBindings
{
int32_t GetProceduralOutputType(ScriptingObjectPtr self);
ScriptingObjectPtr GetProceduralMaterial(ScriptingObjectPtr self);
bool get_hasAlpha(ScriptingObjectPtr self);
bool HasBeenGenerated(ScriptingObjectPtr self);
int32_t get_format(ScriptingObjectPtr self);
// The whole texture, whatever block the script names.
ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight);
} // namespace ProceduralTextureBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(ProceduralMaterial);
