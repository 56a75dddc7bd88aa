/*
 * Finds the value a shader property id stands for: ids with a built-in kind are read from the
 * device's tables, others from the material sheet, then the global sheet, then a default. Floats,
 * vectors and matrices share LookupValue, while textures and buffers have their own rules for what
 * counts as set. A result is a pointer with an array size, and the origin tells where it came
 * from. The pointers are borrowed from sheets, device tables or statics here, so callers must use
 * or copy the value before its owner changes. InstallShaderPropertyLookups gives the GPU program
 * code versions that search a single sheet.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/ShaderPassApply.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <cstring>

namespace
{
// Lookups return the addresses of these defaults, so they need static storage.
const float kZeroFloat = 0.0f;
const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
Matrix4x4f MakeIdentity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
const Matrix4x4f kIdentityMatrix = MakeIdentity();

// One slot per texture dimension, 0 to 6. A texture id of 0 means that nobody has set the slot.
TexturePropertyEntry g_DefaultTextures[7];
// While this is null, default names are resolved by GetBuiltinTexEnvByName.
BuiltinDefaultTextureByName g_DefaultTextureByName = nullptr;

// The value -1 means no name, but it has every bit set and would pass the mask test, so it is
// ruled out first.
bool IsBuiltinId(int32_t id)
{
    return id != -1 && (static_cast<uint32_t>(id) & kPropertyKindMask) != 0;
}

int BuiltinIndex(int32_t id)
{
    return static_cast<int>(static_cast<uint32_t>(id) & ~kPropertyKindMask);
}

// Callers compare this with the kind they want, so a matrix id asked for as a vector is refused
// and not read from the wrong table.
uint32_t BuiltinKind(int32_t id)
{
    return static_cast<uint32_t>(id) & kPropertyKindMask;
}

const GfxDevice* DeviceOr(const GfxDevice* device)
{
    return device != nullptr ? device : GetCurrentGfxDevice();
}

// Linear scan of one type's range; fills the result and origin when found.
bool FindInSheet(const ShaderPropertySheet* sheet, int type, int32_t id, int source, ShaderPropertyLookupResult& result,
                 ShaderPropertyOrigin& origin)
{
    if (sheet == nullptr)
        return false;
    const int begin = sheet->GetRangeBegin(type);
    const int end = sheet->GetRangeEnd(type);
    for (int i = begin; i < end; ++i)
    {
        // The first entry with the id wins. On a miss the result and origin stay untouched, so the
        // caller's default survives.
        if (sheet->GetNameId(i) != id)
            continue;
        const uint32_t descriptor = sheet->GetDescriptor(i);
        // Points into the sheet's own bytes, so it holds only while the sheet stays unchanged.
        result.value = sheet->GetValueBytes() + ShaderPropertySheet::GetOffset(descriptor);
        result.arraySize = ShaderPropertySheet::GetArraySize(descriptor);
        // The index counts from the start of the type's range: a hit at 6 in a range starting at 4
        // is stored as 2.
        origin = {i - begin, source};
        return true;
    }
    return false;
}

// Shared search for floats, vectors and matrices. The default value goes out with array size 0,
// while a built-in that was read has at least 1.
ShaderPropertyLookupResult LookupValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int type,
                                       int32_t id, ShaderPropertyOrigin& origin, const void* defaultValue,
                                       const GfxDevice* device)
{
    ShaderPropertyLookupResult result{defaultValue, 0};
    if (id == -1)
    {
        origin = {-1, kPropertySourceNoName};
        return result;
    }
    // Every path in this branch returns, so a sheet entry can't override a built-in id.
    if (IsBuiltinId(id))
    {
        const int index = BuiltinIndex(id);
        device = DeviceOr(device);
        const bool matrix = type == kShaderPropertyMatrix;
        // Built-in floats have no table of their own: they are read from the vector table, as the
        // first component with array size 1.
        const uint32_t wanted = matrix ? static_cast<uint32_t>(kBuiltinMatrixPropertyBit)
                                       : static_cast<uint32_t>(kBuiltinVectorPropertyBit);
        const int count = matrix ? static_cast<int>(kShaderMatCount) : static_cast<int>(kShaderVecCount);
        // Set before the checks, so a built-in that can't be read still reports the built-in
        // source while its value is the default with size 0.
        origin = {index, kPropertySourceBuiltin};
        if (device == nullptr || BuiltinKind(id) != wanted || index >= count)
            return result;
        const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        if (matrix)
        {
            result.value = &values.GetMatrixParam(static_cast<BuiltinShaderMatrixParam>(index));
            result.arraySize = GetBuiltinMatrixParamArraySize(index);
        }
        else
        {
            result.value = &values.GetVectorParam(static_cast<BuiltinShaderVectorParam>(index));
            result.arraySize = type == kShaderPropertyFloat ? 1 : GetBuiltinVectorParamArraySize(index);
        }
        if (result.arraySize <= 0)
            result.arraySize = 1;
        return result;
    }
    // The global sheet is searched only when the material lacks the id, so the material's value
    // hides the global one.
    if (FindInSheet(material, type, id, kPropertySourceMaterial, result, origin) ||
        FindInSheet(global, type, id, kPropertySourceGlobal, result, origin))
        return result;
    origin = {-1, kPropertySourceNotFound};
    return ShaderPropertyLookupResult{defaultValue, 0};
}

// A wanted dimension of 1 takes a texture of any dimension. Otherwise they must be equal: an entry
// of 2 suits 1 or 2 but not 3.
bool AcceptsDimension(int entryDimension, int wanted)
{
    return wanted == 1 || entryDimension == wanted;
}

// A set texture is judged by its dimension alone, and a mismatch does not fall back to the entry's
// default name. A default found by name is returned without a dimension check. Null means the
// entry is refused.
const TexturePropertyEntry* AcceptTextureEntry(const TexturePropertyEntry* entry, int dimension)
{
    if (entry->textureId != 0)
        return AcceptsDimension(entry->textureDimension, dimension) ? entry : nullptr;
    // An unset texture samples the built-in its shader names as the default.
    if (entry->defaultTextureName != -1)
        return g_DefaultTextureByName != nullptr ? g_DefaultTextureByName(entry->defaultTextureName)
                                                 : GetBuiltinTexEnvByName(entry->defaultTextureName);
    return nullptr;
}

bool FindTextureInSheet(const ShaderPropertySheet* sheet, int32_t id, int dimension, int source,
                        ShaderPropertyLookupResult& result, ShaderPropertyOrigin& origin)
{
    if (sheet == nullptr)
        return false;
    const int begin = sheet->GetRangeBegin(kShaderPropertyTexture);
    const int end = sheet->GetRangeEnd(kShaderPropertyTexture);
    for (int i = begin; i < end; ++i)
    {
        if (sheet->GetNameId(i) != id)
            continue;
        const auto* entry = reinterpret_cast<const TexturePropertyEntry*>(sheet->GetValueData(i));
        const TexturePropertyEntry* accepted = AcceptTextureEntry(entry, dimension);
        // A refused entry ends the search of this sheet, and the caller goes on to the next one.
        if (accepted == nullptr)
            return false;
        // May be a built-in default instead of the sheet's own entry; the origin still names the
        // sheet's slot.
        result.value = accepted;
        result.arraySize = 1;
        origin = {i - begin, source};
        return true;
    }
    return false;
}
} // namespace

// Prefers a texture set through SetBuiltinDefaultTextureEntry, then the built-in one. With
// neither, the slot itself is returned with texture id 0 and its dimension filled in, so the
// caller gets an entry in every case.
const TexturePropertyEntry& GetBuiltinDefaultTextureEntry(int dimension)
{
    // Out-of-range dimensions share slot 0: both -1 and 9 end there.
    if (dimension < 0 || dimension >= 7)
        dimension = 0;
    TexturePropertyEntry& entry = g_DefaultTextures[dimension];
    if (entry.textureId != 0)
        return entry;
    // The built-in textures' own entries once they exist.
    const TexturePropertyEntry& builtin = GetDefaultTexEnv(dimension);
    if (builtin.textureId != 0)
        return builtin;
    entry.textureDimension = dimension;
    return entry;
}

// Ignores a dimension outside 0 to 6, where the getter would use slot 0. Storing an entry with
// texture id 0 brings the built-in texture back.
void SetBuiltinDefaultTextureEntry(int dimension, const TexturePropertyEntry& entry)
{
    if (dimension >= 0 && dimension < 7)
        g_DefaultTextures[dimension] = entry;
}

// Passing null returns to the built-in name lookup.
void SetBuiltinDefaultTextureByName(BuiltinDefaultTextureByName lookup)
{
    g_DefaultTextureByName = lookup;
}

ShaderPropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                               int32_t id, ShaderPropertyOrigin& origin, const GfxDevice* device)
{
    return LookupValue(material, global, kShaderPropertyFloat, id, origin, &kZeroFloat, device);
}

ShaderPropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin, const GfxDevice* device)
{
    return LookupValue(material, global, kShaderPropertyVector, id, origin, &kZeroVector, device);
}

// A matrix that is found nowhere reads as identity, so it leaves what it multiplies unchanged.
ShaderPropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin, const GfxDevice* device)
{
    return LookupValue(material, global, kShaderPropertyMatrix, id, origin, &kIdentityMatrix, device);
}

ShaderPropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* material,
                                                 const ShaderPropertySheet* global, int32_t id, int dimension,
                                                 ShaderPropertyOrigin& origin, const GfxDevice* device)
{
    // The default also has array size 1, so for textures only the origin tells a found value from
    // a default.
    ShaderPropertyLookupResult result{&GetBuiltinDefaultTextureEntry(dimension), 1};
    if (id == -1)
    {
        origin = {-1, kPropertySourceNoName};
        return result;
    }
    if (IsBuiltinId(id))
    {
        const int index = BuiltinIndex(id);
        device = DeviceOr(device);
        // The name table knows more built-in textures than a device has slots for: those are
        // never set, and reading them would pass the device's table.
        if (device != nullptr && BuiltinKind(id) == static_cast<uint32_t>(kBuiltinTexturePropertyBit) &&
            index < kDeviceBuiltinTextureSlots)
        {
            const BuiltinShaderTextureValue& value =
                device->GetBuiltinParamValues().GetTextureParam(static_cast<BuiltinShaderTextureParam>(index));
            // An unset built-in, or one of another dimension, falls through to the default
            // texture. Its origin is then not found, whereas the value lookups above keep the
            // built-in source.
            if (value.textureID != 0 && AcceptsDimension(value.dimension, dimension))
            {
                // The device's table stores another type, so the value is converted into this
                // per-thread entry. The next built-in texture lookup on the same thread overwrites
                // it, so the result must be used or copied before then.
                static thread_local TexturePropertyEntry builtinEntry;
                // Clears what the previous lookup left in the fields that are not set below.
                builtinEntry = TexturePropertyEntry();
                builtinEntry.textureId = value.textureID;
                builtinEntry.textureDimension = value.dimension;
                result.value = &builtinEntry;
                origin = {index, kPropertySourceBuiltin};
                return result;
            }
        }
        origin = {-1, kPropertySourceNotFound};
        return result;
    }
    if (FindTextureInSheet(material, id, dimension, kPropertySourceMaterial, result, origin) ||
        FindTextureInSheet(global, id, dimension, kPropertySourceGlobal, result, origin))
        return result;
    origin = {-1, kPropertySourceNotFound};
    return result;
}

ShaderPropertyLookupResult LookupBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin)
{
    static const uint32_t kNoBuffer = 0;
    ShaderPropertyLookupResult result{&kNoBuffer, 0};
    if (id == -1)
    {
        origin = {-1, kPropertySourceNoName};
        return result;
    }
    // The loop index is also passed as the origin's source, so this order must agree with the
    // material and global source constants.
    const ShaderPropertySheet* sheets[] = {material, global};
    for (int s = 0; s < 2; ++s)
    {
        ShaderPropertyLookupResult found;
        ShaderPropertyOrigin where;
        if (!FindInSheet(sheets[s], kShaderPropertyBuffer, id, s, found, where))
            continue;
        uint32_t handle = 0;
        // Copied out because the sheet's bytes need not be aligned for a 32-bit read.
        memcpy(&handle, found.value, sizeof(handle));
        // A zero handle counts as unset: with 0 in the material and 7 in the global sheet, the
        // result is 7.
        if (handle == 0)
            continue;
        origin = where;
        return found;
    }
    origin = {-1, kPropertySourceNotFound};
    return result;
}

// Returns a copy, so no pointer into a sheet gets out. An absent property reads as 0, the same as
// one set to 0.
float LookupFloatValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t id)
{
    ShaderPropertyOrigin origin;
    const ShaderPropertyLookupResult result = LookupFloatProperty(material, global, id, origin);
    float value = 0.0f;
    memcpy(&value, result.value, sizeof(value));
    return value;
}

namespace
{
// A texture property the sheet holds without a texture binds the default of its dimension.
bool LookupEmptyTextureForGpuProgram(const ShaderPropertySheet& sheet, int32_t nameId, uint32_t& textureId)
{
    const int begin = sheet.GetRangeBegin(kShaderPropertyTexture);
    const int end = sheet.GetRangeEnd(kShaderPropertyTexture);
    for (int i = begin; i < end; ++i)
    {
        if (sheet.GetNameId(i) != nameId)
            continue;
        const auto* entry = reinterpret_cast<const TexturePropertyEntry*>(sheet.GetValueData(i));
        if (entry->textureId != 0)
            return false; // a texture of another dimension
        // Reached only by an entry without a texture. On both false returns textureId is left as
        // the caller had it.
        textureId = ResolveTextureBinding(*entry).m_ID;
        return true;
    }
    return false;
}

// Searches one sheet, passed as the material with no global sheet, so a hit there has the material
// source.
GpuProgramPropertyValue LookupForGpuProgram(const ShaderPropertySheet& sheet, int type, int32_t nameId, int dimension)
{
    ShaderPropertyOrigin origin;
    ShaderPropertyLookupResult result;
    switch (type)
    {
    case kShaderPropertyFloat: result = LookupFloatProperty(&sheet, nullptr, nameId, origin); break;
    case kShaderPropertyVector: result = LookupVectorProperty(&sheet, nullptr, nameId, origin); break;
    case kShaderPropertyMatrix: result = LookupMatrixProperty(&sheet, nullptr, nameId, origin); break;
    case kShaderPropertyTexture:
        result = LookupTextureProperty(&sheet, nullptr, nameId, dimension, origin);
        break;
    case kShaderPropertyBuffer: result = LookupBufferProperty(&sheet, nullptr, nameId, origin); break;
    // An unknown type gives the same empty answer as a missing value.
    default: return {};
    }
    // Built-in and default values are not the sheet's: the parameter writer takes built-ins from
    // the device's tables, and a value the sheet lacks stays out of the buffer.
    if (origin.source != kPropertySourceMaterial)
        return {};
    // Turns the range-relative index back into one for the whole sheet: a range starting at 4 and
    // index 2 give 6.
    return {sheet.GetRangeBegin(type) + origin.index, result.value};
}
} // namespace

// Registers both callbacks with the GPU program code. The second covers what the first leaves
// empty: a texture property that is in the sheet with neither a texture nor a usable default name.
void InstallShaderPropertyLookups()
{
    SetGpuProgramPropertyLookup(&LookupForGpuProgram);
    SetGpuProgramEmptyTextureLookup(&LookupEmptyTextureForGpuProgram);
}
