/*
 * Declares the native side of the sprite and sorting-layer script calls. Structs travel through
 * pointers to the caller's storage, objects and arrays as managed handles, and simple values
 * directly. Some Sprite getters depend on how the sprite is packed and raise an engine exception
 * otherwise, so get_packed is the one to ask first. The final macro declares the registration that
 * makes the functions callable.
 */
#pragma once
// The internal calls of the managed Sprite (Create, geometry and packing getters,
// OverrideGeometry), SpriteRenderer (sprite, color, flips, sprite bounds) and
// Sprites.DataUtility. A null or destroyed self raises System.NullReferenceException. Main thread,
// like every script call.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace SpriteBindings
{
// The rectangle is in texels of the texture; pivot and border must be valid pointers, as they are
// dereferenced without a test.
ScriptingObjectPtr INTERNAL_CALL_Create(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                        const Vector4f* border);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value);
void INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* value);
void INTERNAL_get_textureRectOffset(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value);
void INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* value);
float get_pixelsPerUnit(ScriptingObjectPtr self);
bool get_packed(ScriptingObjectPtr self);
// Raises if the sprite is not packed, as does get_packingRotation.
int32_t get_packingMode(ScriptingObjectPtr self);
int32_t get_packingRotation(ScriptingObjectPtr self);
ScriptingObjectPtr get_texture(ScriptingObjectPtr self);
ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self);
// Vertices and UVs correspond by index, and the values in triangles refer to that same order.
ScriptingArrayPtr get_vertices(ScriptingObjectPtr self);
ScriptingArrayPtr get_triangles(ScriptingObjectPtr self);
ScriptingArrayPtr get_uv(ScriptingObjectPtr self);
// Works only on sprites with a tight mesh shape; others log an error and keep their geometry.
void OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles);

ScriptingObjectPtr SpriteRenderer_get_sprite(ScriptingObjectPtr self);
void SpriteRenderer_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite);
void SpriteRenderer_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);
void SpriteRenderer_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);
bool SpriteRenderer_get_flipX(ScriptingObjectPtr self);
void SpriteRenderer_set_flipX(ScriptingObjectPtr self, bool value);
bool SpriteRenderer_get_flipY(ScriptingObjectPtr self);
void SpriteRenderer_set_flipY(ScriptingObjectPtr self, bool value);
void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* value);

// The UV calls write left, bottom, right, top, and give (0, 0, 1, 1) for a sprite without a
// texture.
void DataUtility_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* value);
void DataUtility_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* value);
// Same component order, but in the units of the sprite's rectangle rather than UVs.
void DataUtility_GetPadding(ScriptingObjectPtr sprite, Vector4f* value);
void DataUtility_GetMinSize(ScriptingObjectPtr sprite, Vector2f* value);

// Sorting layers of the tag manager; without one only the default layer (id 0) exists.
ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal();
int32_t SortingLayer_GetLayerValueFromID(int32_t id);
int32_t SortingLayer_GetLayerValueFromName(ScriptingStringPtr name);
// Returns 0 for a null name.
int32_t SortingLayer_NameToID(ScriptingStringPtr name);
ScriptingStringPtr SortingLayer_IDToName(int32_t id);
bool SortingLayer_IsValid(int32_t id);
} // namespace SpriteBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Sprite);
