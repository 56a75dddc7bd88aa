#pragma once
// The internal calls of the managed "Cubemap", "CubemapArray", "Texture2DArray" and "Texture3D"
// that make a texture for a script and apply its pixels. A refused creation leaves no object
// and raises the engine exception; Apply of a texture that is not readable logs and does
// nothing. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>
#include <cstdint>

namespace TextureArraysBindings
{
void Cubemap_Internal_Create(ScriptingObjectPtr mono, int32_t size, int32_t format, bool mipmap);
void CubemapArray_Internal_Create(ScriptingObjectPtr mono, int32_t faceSize, int32_t cubemapCount, int32_t format,
                                  bool mipmap, bool linear);
void Texture2DArray_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth,
                                    int32_t format, bool mipmap, bool linear);
void Texture3D_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmap);
// Shared by the three classes: the wrapper's texture applies its pixels.
void Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
} // namespace TextureArraysBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(TextureArrays);
