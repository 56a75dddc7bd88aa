#pragma once
// The array properties of a sheet as the script classes of property blocks, materials and global
// properties hand them over: setters from the elements of a script array, getters into a new
// script array or into a script list. Values are copied as stored (colours unconverted). Main
// thread only, with the scripting runtime running.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <cstddef>

class ShaderPropertySheet;

// count 0 changes nothing; the sheet's own rules cap a new array and keep an old one's size.
void SetFloatArray(ShaderPropertySheet& sheet, FastPropertyName name, const float* values, size_t count);
void SetVectorArray(ShaderPropertySheet& sheet, FastPropertyName name, const Vector4f* values, size_t count);
void SetMatrixArray(ShaderPropertySheet& sheet, FastPropertyName name, const Matrix4x4f* values, size_t count);

// A new float[], Vector4[] (Color[] with asColor) or Matrix4x4[]; null when the name is absent
// or holds a single value.
ScriptingArrayPtr GetFloatArray(const ShaderPropertySheet& sheet, FastPropertyName name);
ScriptingArrayPtr GetVectorArray(const ShaderPropertySheet& sheet, FastPropertyName name, bool asColor);
ScriptingArrayPtr GetMatrixArray(const ShaderPropertySheet& sheet, FastPropertyName name);

// Fills a List`1 of the element type: its backing array is replaced only when too short; its
// size becomes the array's (0 when absent or single) and its version goes up by one. Anything
// but a list is left alone.
void GetFloatArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name);
void GetVectorArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name,
                            bool asColor);
void GetMatrixArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name);

// The elements of a script array or of a list's backing array up to its size, for the setters.
struct ScriptArrayElements
{
    const void* data = nullptr;
    size_t count = 0;
};
ScriptArrayElements GetScriptArrayElements(ScriptingArrayPtr array, size_t elementBytes);
ScriptArrayElements GetScriptListElements(ScriptingObjectPtr list, size_t elementBytes);
