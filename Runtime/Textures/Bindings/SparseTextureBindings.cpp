/*
 * Lets scripts create sparse textures and fill or empty their tiles one at a time. Creation builds
 * the native object, validates its parameters and attaches it to the managed wrapper; the tile
 * calls then turn managed arrays into a pointer and a length and forward them. Unloading has no
 * native method of its own here and is expressed as a raw update without data.
 */
#include "Runtime/Textures/Bindings/SparseTextureBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/SparseTexture.h"

#include <iterator>

namespace
{
template <typename T>
const T* SparseArrayData(ScriptingArrayPtr array)
{
    // An empty array has no element 0 whose address could be taken, so it is treated like a null
    // one and yields a null pointer.
    return array == nullptr || GetScriptingArrayLength(array) == 0
               ? nullptr
               : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}
} // namespace

namespace SparseTextureBindings
{
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                     bool linear)
{
    RaiseNullReferenceIfNull(mono);
    SparseTexture* texture = static_cast<SparseTexture*>(
        Object::Produce(TypeOf<SparseTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    // Parameters are validated before the wrapper is attached, so on refusal the managed object
    // never points at the texture being deleted.
    if (!texture->Create(width, height, format, mipCount, linear))
    {
        // Deletion has to come before the raise, since the raise leaves this function and nothing
        // else here would free the object.
        DeleteObjectImmediate(texture);
        RaiseEngineException("Failed to create sparse texture because of invalid parameters.");
    }
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

void UpdateTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr colors)
{
    // A null array passes no data; the texture refuses it with its own message.
    ScriptingSelf<SparseTexture>(self).UpdateTile(
        tileX, tileY, mip, SparseArrayData<ColorRGBA32>(colors),
        colors != nullptr ? static_cast<int>(GetScriptingArrayLength(colors)) : 0);
}

void UpdateTileRaw(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr data)
{
    // A null or empty array arrives as a null pointer with size 0, which is exactly the call
    // UnloadTile makes.
    ScriptingSelf<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, SparseArrayData<uint8_t>(data),
                                                     data != nullptr ? GetScriptingArrayLength(data) : 0);
}

void UnloadTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip)
{
    // Null data with size 0 is how the texture is told to drop a tile, so UpdateTileRaw must keep
    // accepting that combination.
    ScriptingSelf<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

int32_t get_tileWidth(ScriptingObjectPtr self)
{
    return ScriptingSelf<SparseTexture>(self).GetTileWidth();
}

int32_t get_tileHeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<SparseTexture>(self).GetTileHeight();
}

bool get_isCreated(ScriptingObjectPtr self)
{
    return ScriptingSelf<SparseTexture>(self).IsCreated();
}
} // namespace SparseTextureBindings

// Each entry pairs the managed class name with one function above; new bindings need an entry as
// well as a header declaration.
DEFINE_SCRIPTING_INTERNAL_CALLS(SparseTexture,
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UpdateTile),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UpdateTileRaw),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UnloadTile),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_tileWidth),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_tileHeight),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_isCreated))
