#pragma once
// The internal calls of the managed "Texture2D" that make a texture for a script and hand it a
// texture made outside the engine, and reach its CPU pixels. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace Texture2DBindings
{
// Binds mono to a new texture; refused sizes and formats leave no object and raise the engine
// exception.
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, bool mipmap,
                     bool linear, intptr_t nativeTex);
void UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTex);

// Pixel access, encoding and loading. A texture that keeps no CPU pixels raises the engine
// exception before the pixel and encoding calls; Compress and LoadImage report on their own.
bool LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable);
ScriptingArrayPtr EncodeToPNG(ScriptingObjectPtr self);
ScriptingArrayPtr EncodeToJPG(ScriptingObjectPtr self, int32_t quality);
void INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* color);
void INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* value);
// A block whose element count overflows an int answers null. The mip-level and block-area
// refusals of the 32-bit calls are logged and do nothing (null for GetPixels32).
ScriptingArrayPtr GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                            int32_t miplevel);
void SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
               ScriptingArrayPtr colors, int32_t miplevel);
ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t miplevel);
void SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel);
void SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                        ScriptingArrayPtr colors, int32_t miplevel);
void INTERNAL_CALL_Compress(ScriptingObjectPtr self, bool highQuality);
// The CPU image's format when there is one, else the stored one. Also Cubemap's, as is the count.
int32_t get_format(ScriptingObjectPtr self);
int32_t get_mipmapCount(ScriptingObjectPtr self);
ScriptingObjectPtr get_whiteTexture();
ScriptingObjectPtr get_blackTexture();
void Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
bool Resize(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, bool hasMipMap);
bool Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height);
// The CPU image's bytes; empty (with the error logged) when a non-readable texture dropped them.
ScriptingArrayPtr GetRawTextureData(ScriptingObjectPtr self);
void INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value);
// Raw bytes of the texture's format: a null or empty source logs and does nothing; too few bytes
// for the CPU image raise the engine exception.
void LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data);
void LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int32_t size);
// Reads from the current render target into image 0, flipped while the device renders into a
// texture upside down.
void INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX, int32_t destY,
                              bool recalculateMipMaps);
// Packs the textures into self as an atlas and answers one Rect per input, or null when packing
// failed. A texture that is not readable is reported and packed as a null entry, (0, 0, 0, 0);
// a null array packs nothing.
ScriptingArrayPtr PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding,
                               int32_t maximumAtlasSize, bool makeNoLongerReadable);
} // namespace Texture2DBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Texture2D);
