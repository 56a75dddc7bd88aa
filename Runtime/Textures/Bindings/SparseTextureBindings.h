#pragma once
// The internal calls of the managed "SparseTexture": creation (a refusal leaves no object and
// raises the engine exception), tile uploads and unloads, and its tile size.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace SparseTextureBindings
{
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                     bool linear);
void UpdateTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr colors);
void UpdateTileRaw(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip,
                   ScriptingArrayPtr data);
void UnloadTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip);
int32_t get_tileWidth(ScriptingObjectPtr self);
int32_t get_tileHeight(ScriptingObjectPtr self);
bool get_isCreated(ScriptingObjectPtr self);
} // namespace SparseTextureBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SparseTexture);
