/*
 * Moves arrays between managed memory and a ShaderPropertySheet for both the per-block and the
 * global calls. On the way in, a managed array or list is reduced to a pointer and a count, which
 * a typed setter hands to the sheet. On the way out, an element kind selects the property type,
 * element size and managed class, and the stored bytes are copied into a new array or the caller's
 * list.
 */
#include "Runtime/Shaders/Bindings/ShaderPropertyArrays.h"

#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// The values index kElementBytes and kSheetType, so a new kind needs an entry at the same place in
// both.
enum ElementKind
{
    kElementFloat,
    kElementVector,
    kElementColor,
    kElementMatrix,
};

// Four-byte floats: one for a float, four for a vector or colour, sixteen for a matrix. The sizes
// must agree with the sizeof values the setters store with, or the getters would copy the wrong
// range.
constexpr size_t kElementBytes[] = {4, 16, 16, 64};
// Vector and colour share one sheet type; they differ only in the managed class of the result.
constexpr int kSheetType[] = {kShaderPropertyFloat, kShaderPropertyVector, kShaderPropertyVector,
                              kShaderPropertyMatrix};

// Single is looked up by name in the core library; the engine's own types come from the shared
// class table, and null is the answer while that table does not exist.
ScriptingClassHandle ElementClass(ElementKind kind)
{
    if (kind == kElementFloat)
        return ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single");
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr)
        return nullptr;
    return kind == kElementVector ? classes->vector4 : kind == kElementColor ? classes->color : classes->matrix4x4;
}

// The stored elements of the array property, or none for an absent or single-valued one.
ShaderPropertySheet::ArrayInfo FindArray(const ShaderPropertySheet& sheet, FastPropertyName name, ElementKind kind)
{
    const int index = sheet.Find(kSheetType[kind], name);
    if (index < 0)
        return {nullptr, 0};
    return sheet.GetArrayInfo(index);
}

// Null covers an absent property, a single value, an empty array and a missing element class
// alike.
ScriptingArrayPtr GetArray(const ShaderPropertySheet& sheet, FastPropertyName name, ElementKind kind)
{
    const ShaderPropertySheet::ArrayInfo info = FindArray(sheet, name, kind);
    if (info.data == nullptr || info.size <= 0)
        return nullptr;
    ScriptingClassHandle klass = ElementClass(kind);
    if (klass == nullptr)
        return nullptr;
    const size_t bytes = kElementBytes[kind];
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(bytes), static_cast<size_t>(info.size));
    // A raw copy, which works because the managed elements have the same layout as the stored
    // ones. Three vectors move 3 * 16 = 48 bytes.
    if (array != nullptr)
        std::memcpy(ScriptingArrayElementAddress(array, 0, bytes), info.data, size_t(info.size) * bytes);
    return array;
}

void GetIntoList(ScriptingObjectPtr object, const ShaderPropertySheet& sheet, FastPropertyName name, ElementKind kind)
{
    const ShaderPropertySheet::ArrayInfo info = FindArray(sheet, name, kind);
    // The stored size is signed, so it is tested before the cast; a negative one would otherwise
    // become a huge count.
    const size_t count = info.data != nullptr && info.size > 0 ? static_cast<size_t>(info.size) : 0;
    FillManagedList(object, ElementClass(kind), info.data, kElementBytes[kind], count);
}
} // namespace

// The three setters fix the property type and element size, so callers only supply a matching
// pointer and a count in elements, not bytes.
void SetFloatArray(ShaderPropertySheet& sheet, FastPropertyName name, const float* values, size_t count)
{
    sheet.SetArrayProperty(name, kShaderPropertyFloat, values, sizeof(float), count);
}

void SetVectorArray(ShaderPropertySheet& sheet, FastPropertyName name, const Vector4f* values, size_t count)
{
    sheet.SetArrayProperty(name, kShaderPropertyVector, values, sizeof(Vector4f), count);
}

void SetMatrixArray(ShaderPropertySheet& sheet, FastPropertyName name, const Matrix4x4f* values, size_t count)
{
    sheet.SetArrayProperty(name, kShaderPropertyMatrix, values, sizeof(Matrix4x4f), count);
}

ScriptingArrayPtr GetFloatArray(const ShaderPropertySheet& sheet, FastPropertyName name)
{
    return GetArray(sheet, name, kElementFloat);
}

// asColor changes only the class of the elements, Color or Vector4; the lookup and the bytes are
// the same.
ScriptingArrayPtr GetVectorArray(const ShaderPropertySheet& sheet, FastPropertyName name, bool asColor)
{
    return GetArray(sheet, name, asColor ? kElementColor : kElementVector);
}

ScriptingArrayPtr GetMatrixArray(const ShaderPropertySheet& sheet, FastPropertyName name)
{
    return GetArray(sheet, name, kElementMatrix);
}

void GetFloatArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name)
{
    GetIntoList(list, sheet, name, kElementFloat);
}

void GetVectorArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name,
                            bool asColor)
{
    GetIntoList(list, sheet, name, asColor ? kElementColor : kElementVector);
}

void GetMatrixArrayIntoList(ScriptingObjectPtr list, const ShaderPropertySheet& sheet, FastPropertyName name)
{
    GetIntoList(list, sheet, name, kElementMatrix);
}

// The result points into the array's own storage, so it is to be used at once and not kept. An
// empty array returns early because it has no element 0 to take the address of.
ScriptArrayElements GetScriptArrayElements(ScriptingArrayPtr array, size_t elementBytes)
{
    const size_t count = GetScriptingArrayLength(array);
    if (count == 0)
        return {};
    return {ScriptingArrayElementAddress(array, 0, elementBytes), count};
}

ScriptArrayElements GetScriptListElements(ScriptingObjectPtr object, size_t elementBytes)
{
    ManagedList list(object);
    ScriptingArrayPtr array = list.GetArray();
    // A size beyond the backing array is never trusted.
    const size_t size = static_cast<size_t>(std::max(list.GetSize(), 0));
    // The smaller of the two counts wins: a size of 5 over a backing array of 4 gives 4, and a
    // size of -1 has already become 0.
    const size_t count = std::min(size, GetScriptingArrayLength(array));
    if (count == 0)
        return {};
    return {ScriptingArrayElementAddress(array, 0, elementBytes), count};
}
