#pragma once
// Where a pass finds the value of a property id: the device's built-in values for built-in ids,
// then the material sheet, then the global sheet, else the type's default. Used while render
// state is resolved, while state hashes are taken and while program parameters are written.
// Sheets are read only; any thread that may read them.
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

class GfxDevice;

enum ShaderPropertySource
{
    kPropertySourceMaterial = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceNotFound = 4,
};

struct ShaderPropertyOrigin
{
    int32_t index = -1; // relative to the type's range of its sheet, or the built-in index
    int32_t source = kPropertySourceNotFound;
};

struct ShaderPropertyLookupResult
{
    const void* value = nullptr;
    int arraySize = 0;
};

// Slots of built-in textures a device keeps; built-in texture names beyond them are never set.
inline constexpr int kDeviceBuiltinTextureSlots = 20;

// Either sheet may be null. The device is the current one when null.
ShaderPropertyLookupResult LookupFloatProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                               int32_t id, ShaderPropertyOrigin& origin,
                                               const GfxDevice* device = nullptr);
ShaderPropertyLookupResult LookupVectorProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin,
                                                const GfxDevice* device = nullptr);
ShaderPropertyLookupResult LookupMatrixProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin,
                                                const GfxDevice* device = nullptr);
// The value is a TexturePropertyEntry; dimension 1 takes any.
ShaderPropertyLookupResult LookupTextureProperty(const ShaderPropertySheet* material,
                                                 const ShaderPropertySheet* global, int32_t id, int dimension,
                                                 ShaderPropertyOrigin& origin, const GfxDevice* device = nullptr);
ShaderPropertyLookupResult LookupBufferProperty(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                                int32_t id, ShaderPropertyOrigin& origin);

// The float value alone, 0 when absent.
float LookupFloatValue(const ShaderPropertySheet* material, const ShaderPropertySheet* global, int32_t id);

// The built-in default texture entry of each dimension, and of a default texture name (such as
// "white"). The built-in texture code fills them; until then every entry answers id 0 and no
// name is known.
const TexturePropertyEntry& GetBuiltinDefaultTextureEntry(int dimension);
void SetBuiltinDefaultTextureEntry(int dimension, const TexturePropertyEntry& entry);
using BuiltinDefaultTextureByName = const TexturePropertyEntry* (*)(int32_t nameId);
void SetBuiltinDefaultTextureByName(BuiltinDefaultTextureByName lookup);

// Makes the device layer's parameter writes find values through these lookups (one sheet at a
// time; built-in ids stay the device's own). Graphics start-up installs them with the global
// shader state.
void InstallShaderPropertyLookups();
