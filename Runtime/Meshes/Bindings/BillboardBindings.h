#pragma once
// The internal calls of the managed BillboardAsset (create, size, counts, material, the image,
// vertex and index arrays, material properties for a camera) and BillboardRenderer (billboard).
// A null or destroyed self raises System.NullReferenceException; a null array given to a setter
// raises System.ArgumentNullException naming "imageTexCoords", "vertices" or "indices". Main
// thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace BillboardBindings
{
void Internal_Create(ScriptingObjectPtr self);
float get_width(ScriptingObjectPtr self);
void set_width(ScriptingObjectPtr self, float value);
float get_height(ScriptingObjectPtr self);
void set_height(ScriptingObjectPtr self, float value);
float get_bottom(ScriptingObjectPtr self);
void set_bottom(ScriptingObjectPtr self, float value);
int32_t get_imageCount(ScriptingObjectPtr self);
int32_t get_vertexCount(ScriptingObjectPtr self);
int32_t get_indexCount(ScriptingObjectPtr self);
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
ScriptingArrayPtr GetImageTexCoords(ScriptingObjectPtr self);
ScriptingArrayPtr GetVertices(ScriptingObjectPtr self);
ScriptingArrayPtr GetIndices(ScriptingObjectPtr self);
void SetImageTexCoords(ScriptingObjectPtr self, ScriptingArrayPtr imageTexCoords);
void SetVertices(ScriptingObjectPtr self, ScriptingArrayPtr vertices);
void SetIndices(ScriptingObjectPtr self, ScriptingArrayPtr indices);
// The list forms: the getters fill the given List<T>, the setters copy its elements up to its size.
void GetImageTexCoordsInternal(ScriptingObjectPtr self, ScriptingObjectPtr imageTexCoords);
void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices);
void GetIndicesInternal(ScriptingObjectPtr self, ScriptingObjectPtr indices);
void SetImageTexCoordsInternalList(ScriptingObjectPtr self, ScriptingObjectPtr imageTexCoords);
void SetVerticesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr vertices);
void SetIndicesInternalList(ScriptingObjectPtr self, ScriptingObjectPtr indices);
void MakeMaterialProperties(ScriptingObjectPtr self, ScriptingObjectPtr properties, ScriptingObjectPtr camera);

ScriptingObjectPtr BillboardRenderer_get_billboard(ScriptingObjectPtr self);
void BillboardRenderer_set_billboard(ScriptingObjectPtr self, ScriptingObjectPtr billboard);
} // namespace BillboardBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Billboard);
