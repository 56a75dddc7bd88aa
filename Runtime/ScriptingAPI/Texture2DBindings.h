#pragma once
// The internal calls of the managed "Texture2D" that make a texture for a script and hand it a
// texture made outside the engine. Main thread, like every script call.
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cstddef>
#include <cstdint>

namespace Texture2DBindings
{
// Binds mono to a new texture; refused sizes and formats leave no object and raise the engine
// exception.
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, bool mipmap,
                     bool linear, intptr_t nativeTex);
void UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTex);
} // namespace Texture2DBindings

const ScriptingInternalCall* GetTexture2DInternalCalls(size_t& count);
