#pragma once
// The internal calls of the managed "Cubemap", "CubemapArray", "Texture2DArray" and "Texture3D"
// that make a texture for a script and reach its pixels by face, slice and mip level. A refused
// creation leaves no object and raises the engine exception, as does every pixel call and Apply
// on a texture that is not readable; the textures refuse bad faces, slices and levels themselves.
// Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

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

void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y,
                                    const ColorRGBAf* color);
void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, ColorRGBAf* value);
// Arrays of a whole face at a level, side max(width >> miplevel, 1).
ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t miplevel);
void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t miplevel);
void Cubemap_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int32_t smoothRegionWidthInPixels);

// The layer count (a volume's depth, an array's slices) and stored format; also Texture2DArray's.
int32_t get_depth(ScriptingObjectPtr self);
int32_t get_format(ScriptingObjectPtr self);
ScriptingArrayPtr Texture3D_GetPixels(ScriptingObjectPtr self, int32_t miplevel);
ScriptingArrayPtr Texture3D_GetPixels32(ScriptingObjectPtr self, int32_t miplevel);
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel);
void Texture3D_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel);

ScriptingArrayPtr Texture2DArray_GetPixels(ScriptingObjectPtr self, int32_t arrayElement, int32_t miplevel);
ScriptingArrayPtr Texture2DArray_GetPixels32(ScriptingObjectPtr self, int32_t arrayElement, int32_t miplevel);
void Texture2DArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t arrayElement,
                              int32_t miplevel);
void Texture2DArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t arrayElement,
                                int32_t miplevel);

// The number of cubes, not of layers.
int32_t CubemapArray_get_cubemapCount(ScriptingObjectPtr self);
ScriptingArrayPtr CubemapArray_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t arrayElement,
                                         int32_t miplevel);
ScriptingArrayPtr CubemapArray_GetPixels32(ScriptingObjectPtr self, int32_t face, int32_t arrayElement,
                                           int32_t miplevel);
void CubemapArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t arrayElement,
                            int32_t miplevel);
void CubemapArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face,
                              int32_t arrayElement, int32_t miplevel);
} // namespace TextureArraysBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(TextureArrays);
