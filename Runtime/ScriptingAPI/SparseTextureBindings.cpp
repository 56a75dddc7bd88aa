/*
 * Lets scripts create sparse textures and fill or release them tile by tile. Creation builds the
 * native object, then ties it to the managed object that called; later calls go from that wrapper
 * back to the native texture and raise if it is gone. Tile data is passed as a pointer into the
 * managed array together with its length.
 */
#include "Runtime/ScriptingAPI/SparseTextureBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/SparseTexture.h"

#include <iterator>

namespace
{
SparseTexture& Self(ScriptingObjectPtr self)
{
    SparseTexture* texture = ScriptingObjectToNative<SparseTexture>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    return *texture;
}

// An empty array has no element 0 whose address could be taken, so it gives null. Callers pass the
// length alongside, so null comes paired with 0.
template <typename T>
const T* ArrayData(ScriptingArrayPtr array)
{
    return GetScriptingArrayLength(array) == 0
               ? nullptr
               : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}
} // namespace

namespace SparseTextureBindings
{
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                     bool linear)
{
    // Tested before the native texture is produced, so a missing managed object leaves nothing to
    // clean up.
    RaiseNullReferenceIfNull(mono);
    SparseTexture* texture = static_cast<SparseTexture*>(
        Object::Produce(TypeOf<SparseTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    if (!texture->Create(width, height, format, mipCount, linear))
    {
        // The failed texture is awakened, then deleted, and only then is the exception raised. A
        // raise placed earlier would skip the deletion and leave the native object behind. No
        // wrapper has been attached yet at this point.
        texture->AwakeFromLoad(kDidLoadFromCode);
        DeleteObjectImmediate(texture);
        RaiseEngineException("Failed to create sparse texture because of invalid parameters.");
    }
    // Reached only after a successful Create; from here the other bindings can resolve the managed
    // object to this texture.
    AttachScriptingWrapper(mono, texture);
}

void UpdateTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr colors)
{
    SparseTexture& texture = Self(self);
    // Self is checked before the array, so a destroyed texture is reported first when both are
    // bad.
    if (colors == nullptr)
        RaiseArgumentNullException("data");
    // The length counts colours here; in UpdateTileRaw it counts bytes.
    texture.UpdateTile(tileX, tileY, mip, ArrayData<ColorRGBA32>(colors),
                       static_cast<int>(GetScriptingArrayLength(colors)));
}

void UpdateTileRaw(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip, ScriptingArrayPtr data)
{
    SparseTexture& texture = Self(self);
    if (data == nullptr)
        RaiseArgumentNullException("data");
    texture.UpdateTileRaw(tileX, tileY, mip, ArrayData<uint8_t>(data), GetScriptingArrayLength(data));
}

void UnloadTile(ScriptingObjectPtr self, int32_t tileX, int32_t tileY, int32_t mip)
{
    // Null data with size 0 is the form for releasing a tile. Passing an empty array to
    // UpdateTileRaw produces exactly the same native call.
    Self(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

int32_t get_tileWidth(ScriptingObjectPtr self)
{
    return Self(self).GetTileWidth();
}

int32_t get_tileHeight(ScriptingObjectPtr self)
{
    return Self(self).GetTileHeight();
}

bool get_isCreated(ScriptingObjectPtr self)
{
    return Self(self).IsCreated();
}
} // namespace SparseTextureBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(SparseTexture,
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UpdateTile),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UpdateTileRaw),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, UnloadTile),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_tileWidth),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_tileHeight),
    SCRIPTING_INTERNAL_CALL("NimboEngine.SparseTexture", SparseTextureBindings, get_isCreated))
