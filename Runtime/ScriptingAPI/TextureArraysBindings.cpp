#include "Runtime/ScriptingAPI/TextureArraysBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureArrays.h"

#include <iterator>

namespace
{
template <typename T>
T* ProduceForScript()
{
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    return texture;
}

// Binds the wrapper to a created texture, or deletes it and raises.
template <typename T>
void Finish(ScriptingObjectPtr mono, T* texture, bool created, const char* refusal)
{
    if (!created)
    {
        DeleteObjectImmediate(texture);
        RaiseEngineException("%s", refusal);
    }
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}
} // namespace

namespace TextureArraysBindings
{
void Cubemap_Internal_Create(ScriptingObjectPtr mono, int32_t size, int32_t format, bool mipmap)
{
    RaiseNullReferenceIfNull(mono);
    Cubemap* cube = ProduceForScript<Cubemap>();
    const bool created = cube->InitTexture(size, size, format, mipmap ? kTextureCreateMipMaps : 0, 6, -1, 0);
    Finish(mono, cube, created, "Failed to create texture because of invalid parameters.");
}

void CubemapArray_Internal_Create(ScriptingObjectPtr mono, int32_t faceSize, int32_t cubemapCount, int32_t format,
                                  bool mipmap, bool linear)
{
    RaiseNullReferenceIfNull(mono);
    CubemapArray* texture = ProduceForScript<CubemapArray>();
    const bool created = texture->Create(faceSize, cubemapCount, format, mipmap);
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    Finish(mono, texture, created, "Failed to create cubemap array texture because of invalid parameters.");
}

void Texture2DArray_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth,
                                    int32_t format, bool mipmap, bool linear)
{
    RaiseNullReferenceIfNull(mono);
    Texture2DArray* texture = ProduceForScript<Texture2DArray>();
    const bool created = texture->Create(width, height, depth, format, mipmap);
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    Finish(mono, texture, created, "Failed to create 2D array texture because of invalid parameters.");
}

void Texture3D_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmap)
{
    RaiseNullReferenceIfNull(mono);
    Texture3D* texture = ProduceForScript<Texture3D>();
    const bool created = texture->Create(width, height, depth, format, mipmap);
    Finish(mono, texture, created, "Failed to create texture because of invalid parameters.");
}

void Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    MultiImageTexture* texture = ScriptingObjectToNative<MultiImageTexture>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    texture->ApplyFromScript(updateMipmaps, makeNoLongerReadable);
}
} // namespace TextureArraysBindings

#define TEXTURE_ARRAY_CALL(managedClass, function, method)                                                   \
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine." managedClass "::" method, TextureArraysBindings::function)
DEFINE_SCRIPTING_INTERNAL_CALLS(TextureArrays,
    TEXTURE_ARRAY_CALL("Cubemap", Cubemap_Internal_Create, "Internal_Create"),
    TEXTURE_ARRAY_CALL("CubemapArray", CubemapArray_Internal_Create, "Internal_Create"),
    TEXTURE_ARRAY_CALL("CubemapArray", Apply, "Apply"),
    TEXTURE_ARRAY_CALL("Texture2DArray", Texture2DArray_Internal_Create, "Internal_Create"),
    TEXTURE_ARRAY_CALL("Texture2DArray", Apply, "Apply"),
    TEXTURE_ARRAY_CALL("Texture3D", Texture3D_Internal_Create, "Internal_Create"),
    TEXTURE_ARRAY_CALL("Texture3D", Apply, "Apply"))
#undef TEXTURE_ARRAY_CALL
