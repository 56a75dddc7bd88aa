/*
 * Serves script calls that create, read, write and upload cubemaps, cubemap arrays, 2D texture
 * arrays and 3D textures. Creation follows one path: check the wrapper, produce a native object,
 * let its class build the storage, then let Finish either bind it or delete it and raise. Pixel
 * calls resolve the native texture from the managed object, size a managed array from the
 * requested mip level, and pass its memory to the texture, which copies directly into or out of
 * it. Written pixels reach the device through a separate Apply call. The table at the end ties
 * each function to a managed method name.
 */
#include "Runtime/Textures/Bindings/TextureArraysBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/Bindings/TextureScriptingSupport.h"

#include <cstdint>
#include <iterator>

namespace
{
// Makes an empty native texture of class T with its defaults set, ready for that class's own
// creation call. The caller must pass the result on to Finish, which is the one place that binds
// it or deletes it.
template <typename T>
T* ProduceForScript()
{
    // The static cast is valid because the object is produced from T's own type. Reset comes
    // before any creation call, so the defaults cannot overwrite the size, format or colour space
    // set afterwards.
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    return texture;
}

// Binds the wrapper to a created texture, or deletes it and raises.
template <typename T>
void Finish(ScriptingObjectPtr mono, T* texture, bool created, const char* refusal)
{
    // A refused texture is handled before the wrapper is touched, so mono is left unbound and no
    // managed object points at deleted memory.
    if (!created)
    {
        // The delete has to come before the raise. Raising leaves the function, so nothing placed
        // after it would free the texture, and the lines below rely on never being reached with a
        // deleted one.
        DeleteObjectImmediate(texture);
        RaiseEngineException("%s", refusal);
    }
    // The wrapper is attached first and the texture awakened second, so the texture already has
    // its managed object when AwakeFromLoad runs. By this point the storage exists and, for the
    // array types, the colour space is stored.
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}
} // namespace

namespace TextureArraysBindings
{
using namespace TextureScripting;

// Cubemaps are built through the Texture2D style InitTexture rather than a Create of their own.
// There is no linear argument, so unlike the two array types no colour space is stored here.
void Cubemap_Internal_Create(ScriptingObjectPtr mono, int32_t size, int32_t format, bool mipmap)
{
    // Checked before anything is produced: a raise after ProduceForScript would leave a native
    // object that no wrapper owns. The other creation calls keep the same order.
    RaiseNullReferenceIfNull(mono);
    Cubemap* cube = ProduceForScript<Cubemap>();
    // The size is passed as both width and height because faces are square, and the image count is
    // fixed at 6, one per face. The mipmap choice travels as a creation flag instead of a bool.
    const bool created = cube->InitTexture(size, size, format, mipmap ? kTextureCreateMipMaps : 0, 6, -1, 0);
    Finish(mono, cube, created, "Failed to create texture because of invalid parameters.");
}

// cubemapCount counts whole cubes and is passed on unmultiplied, so a request for 4 cubes passes 4
// and not 24 faces.
void CubemapArray_Internal_Create(ScriptingObjectPtr mono, int32_t faceSize, int32_t cubemapCount, int32_t format,
                                  bool mipmap, bool linear)
{
    RaiseNullReferenceIfNull(mono);
    CubemapArray* texture = ProduceForScript<CubemapArray>();
    const bool created = texture->Create(faceSize, cubemapCount, format, mipmap);
    // Stored as 0 for linear and 1 otherwise, before Finish awakens the texture. This also runs
    // after a failed Create, which is fine because the object lives until Finish deletes it.
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    Finish(mono, texture, created, "Failed to create cubemap array texture because of invalid parameters.");
}

// Here depth is the number of array elements. They all share one width and height, and later pixel
// calls address one element at a time.
void Texture2DArray_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth,
                                    int32_t format, bool mipmap, bool linear)
{
    RaiseNullReferenceIfNull(mono);
    Texture2DArray* texture = ProduceForScript<Texture2DArray>();
    const bool created = texture->Create(width, height, depth, format, mipmap);
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    Finish(mono, texture, created, "Failed to create 2D array texture because of invalid parameters.");
}

// Here depth is a real third dimension: it shrinks along with width and height from one mip level
// to the next, as the size computation in Texture3D_Get shows. No colour space argument exists for
// this type.
void Texture3D_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmap)
{
    RaiseNullReferenceIfNull(mono);
    Texture3D* texture = ProduceForScript<Texture3D>();
    const bool created = texture->Create(width, height, depth, format, mipmap);
    Finish(mono, texture, created, "Failed to create texture because of invalid parameters.");
}

// Shared by CubemapArray, Texture2DArray and Texture3D, which are all reached through their common
// base MultiImageTexture. Cubemap cannot use it, being a Texture2D, and has its own Apply below.
void Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    TextureScripting::Readable<MultiImageTexture>(self).ApplyFromScript(updateMipmaps, makeNoLongerReadable);
}

// Cubemap: a Texture2D whose images are its faces.

void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y,
                                    const ColorRGBAf* color)
{
    // The colour arrives by pointer and is dereferenced without a check, so the managed side must
    // pass the address of a real value. GetPixel writes its result back through a pointer in the
    // same way.
    Readable<Cubemap>(self).SetPixel(face, x, y, *color);
}

void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = Readable<Cubemap>(self).GetPixel(face, x, y);
}

// Reads one whole face at one mip level as float colours. The array is allocated at exactly the
// size of the level, so the block read from (0, 0) fills it completely.
ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t miplevel)
{
    Cubemap& cube = Readable<Cubemap>(self);
    const int side = MipSide(cube.GetDataWidth(), miplevel);
    // Each side is widened before multiplying, so the product is formed in size_t and not in int.
    // A level of side 256 gives 65536 colours.
    ScriptingArrayPtr array = NewColorArray(false, size_t(side) * size_t(side));
    cube.GetPixels(0, 0, side, side, miplevel, ArrayData<ColorRGBAf>(array), face);
    return array;
}

// Writes one whole face at one level. The script's array length goes along with the data, because
// the block is sized from the texture and the array may not match it. Cubemap's SetPixels takes
// the count before the pointer and the face last, unlike the other texture classes here.
void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t miplevel)
{
    Cubemap& cube = Readable<Cubemap>(self);
    const int side = MipSide(cube.GetDataWidth(), miplevel);
    cube.SetPixels(0, 0, side, side, ArrayLength(colors), ArrayData<const ColorRGBAf>(colors), miplevel, face);
}

// Uploads the CPU pixels that earlier SetPixel and SetPixels calls changed.
void Cubemap_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Cubemap& cube = Readable<Cubemap>(self);
    // Cleared before the upload, so that the upload drops the CPU copy.
    if (makeNoLongerReadable)
        cube.MarkMadeUnreadable();
    // With updateMipmaps the lower levels are rebuilt from the image. A script that filled those
    // levels itself passes false, so that its own pixels are uploaded instead.
    if (updateMipmaps)
        cube.UpdateImageData();
    else
        cube.UpdateImageDataDontTouchMipmap();
}

// Goes through ScriptingSelf, not through Readable as the pixel calls do. The region width is
// forwarded as given.
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int32_t smoothRegionWidthInPixels)
{
    ScriptingSelf<Cubemap>(self).SmoothEdges(smoothRegionWidthInPixels);
}

// Texture3D, and the depth and format of Texture2DArray.

int32_t get_depth(ScriptingObjectPtr self)
{
    // The layer count answers for both users of this call: slices for Texture3D and elements for
    // Texture2DArray. CubemapArray reports whole cubes through its own getter instead.
    return ScriptingSelf<Texture>(self).GetLayerCount();
}

// Also registered for CubemapArray. Cubemap is absent because it is not a MultiImageTexture, so
// this cast would be wrong for it.
int32_t get_format(ScriptingObjectPtr self)
{
    return ScriptingSelf<MultiImageTexture>(self).GetTextureFormat();
}

// One body for both colour layouts: Bytes true reads ColorRGBA32, false reads ColorRGBAf. The
// whole volume of the level is returned in a single array.
template <bool Bytes>
ScriptingArrayPtr Texture3D_Get(ScriptingObjectPtr self, int32_t miplevel)
{
    // Readable comes first, so a texture it refuses costs no array allocation.
    Texture3D& texture = Readable<Texture3D>(self);
    // All three sides are taken at the requested level, depth included. A level of 32 by 32 by 16
    // needs 16384 colours.
    const size_t count = size_t(MipSide(texture.GetDataWidth(), miplevel)) *
                         size_t(MipSide(texture.GetDataHeight(), miplevel)) *
                         size_t(MipSide(texture.GetLayerCount(), miplevel));
    // A volume's level can hold more texels than an int counts (2048 cubed): no array for it.
    if (count > size_t(INT32_MAX))
        return nullptr;
    // The flag given to NewColorArray and the element type used below must agree, since the
    // texture writes straight into the array's memory. Driving both from Bytes keeps them in step.
    // The narrowing to int is covered by the check above: 1290 cubed, 2146689000, still fits,
    // while 1291 cubed does not.
    ScriptingArrayPtr array = NewColorArray(Bytes, count);
    if constexpr (Bytes)
        texture.GetPixels32(ArrayData<ColorRGBA32>(array), int(count), miplevel);
    else
        texture.GetPixels(ArrayData<ColorRGBAf>(array), int(count), miplevel);
    return array;
}

// The template is wrapped in plain functions so that each managed name in the table has one
// ordinary function to point at. The same pattern is used for the two array types.
ScriptingArrayPtr Texture3D_GetPixels(ScriptingObjectPtr self, int32_t miplevel)
{
    return Texture3D_Get<false>(self, miplevel);
}

ScriptingArrayPtr Texture3D_GetPixels32(ScriptingObjectPtr self, int32_t miplevel)
{
    return Texture3D_Get<true>(self, miplevel);
}

// The array length is passed with the pointer, and nothing here compares it with the size of the
// level, so that is left to the texture. The other SetPixels calls below work the same way.
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel)
{
    Readable<Texture3D>(self).SetPixels(ArrayData<const ColorRGBAf>(colors), ArrayLength(colors), miplevel);
}

void Texture3D_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel)
{
    Readable<Texture3D>(self).SetPixels32(ArrayData<const ColorRGBA32>(colors), ArrayLength(colors), miplevel);
}

// Texture2DArray.

template <bool Bytes>
ScriptingArrayPtr Texture2DArray_Get(ScriptingObjectPtr self, int32_t arrayElement, int32_t miplevel)
{
    Texture2DArray& texture = Readable<Texture2DArray>(self);
    // Only width and height enter the count, because one call reads one element. The number of
    // elements does not shrink with the mip level, unlike the depth of a Texture3D.
    const size_t count =
        size_t(MipSide(texture.GetDataWidth(), miplevel)) * size_t(MipSide(texture.GetDataHeight(), miplevel));
    // arrayElement and miplevel are not range checked in this function. The array is sized from
    // the level alone and is returned whatever the read below did.
    ScriptingArrayPtr array = NewColorArray(Bytes, count);
    if constexpr (Bytes)
        texture.GetPixels32(ArrayData<ColorRGBA32>(array), int(count), arrayElement, miplevel);
    else
        texture.GetPixels(ArrayData<ColorRGBAf>(array), int(count), arrayElement, miplevel);
    return array;
}

ScriptingArrayPtr Texture2DArray_GetPixels(ScriptingObjectPtr self, int32_t arrayElement, int32_t miplevel)
{
    return Texture2DArray_Get<false>(self, arrayElement, miplevel);
}

ScriptingArrayPtr Texture2DArray_GetPixels32(ScriptingObjectPtr self, int32_t arrayElement, int32_t miplevel)
{
    return Texture2DArray_Get<true>(self, arrayElement, miplevel);
}

void Texture2DArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t arrayElement,
                              int32_t miplevel)
{
    Readable<Texture2DArray>(self).SetPixels(ArrayData<const ColorRGBAf>(colors), ArrayLength(colors), arrayElement,
                                             miplevel);
}

void Texture2DArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t arrayElement,
                                int32_t miplevel)
{
    Readable<Texture2DArray>(self).SetPixels32(ArrayData<const ColorRGBA32>(colors), ArrayLength(colors),
                                               arrayElement, miplevel);
}

// CubemapArray.

int32_t CubemapArray_get_cubemapCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<CubemapArray>(self).GetCubemapCount();
}

// Picks a single image by cube (arrayElement) and by face within that cube, so callers never
// compute a flat layer index. The face comes before the element in every CubemapArray pixel call;
// both are ints, so swapping them would compile unnoticed.
template <bool Bytes>
ScriptingArrayPtr CubemapArray_Get(ScriptingObjectPtr self, int32_t face, int32_t arrayElement, int32_t miplevel)
{
    CubemapArray& texture = Readable<CubemapArray>(self);
    // Faces are square, so the width alone gives both sides of the level.
    const int side = MipSide(texture.GetDataWidth(), miplevel);
    const size_t count = size_t(side) * size_t(side);
    ScriptingArrayPtr array = NewColorArray(Bytes, count);
    if constexpr (Bytes)
        texture.GetPixels32(ArrayData<ColorRGBA32>(array), int(count), face, arrayElement, miplevel);
    else
        texture.GetPixels(ArrayData<ColorRGBAf>(array), int(count), face, arrayElement, miplevel);
    return array;
}

ScriptingArrayPtr CubemapArray_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t arrayElement,
                                         int32_t miplevel)
{
    return CubemapArray_Get<false>(self, face, arrayElement, miplevel);
}

ScriptingArrayPtr CubemapArray_GetPixels32(ScriptingObjectPtr self, int32_t face, int32_t arrayElement,
                                           int32_t miplevel)
{
    return CubemapArray_Get<true>(self, face, arrayElement, miplevel);
}

void CubemapArray_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t arrayElement,
                            int32_t miplevel)
{
    Readable<CubemapArray>(self).SetPixels(ArrayData<const ColorRGBAf>(colors), ArrayLength(colors), face,
                                           arrayElement, miplevel);
}

void CubemapArray_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face,
                              int32_t arrayElement, int32_t miplevel)
{
    Readable<CubemapArray>(self).SetPixels32(ArrayData<const ColorRGBA32>(colors), ArrayLength(colors), face,
                                             arrayElement, miplevel);
}
} // namespace TextureArraysBindings

// The strings are the link to the managed side: each must match the class and method declared
// there, and the function's parameters must match that declaration, since the C++ compiler cannot
// check either. Apply and get_format are each listed for three classes and get_depth for two, so a
// change to one of them affects every class that shares it. A new binding needs an entry here as
// well as its function.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    TextureArrays,
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::Internal_Create",
                                  TextureArraysBindings::Cubemap_Internal_Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::Internal_Create",
                                  TextureArraysBindings::CubemapArray_Internal_Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::Apply", TextureArraysBindings::Apply),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::Internal_Create",
                                  TextureArraysBindings::Texture2DArray_Internal_Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::Apply", TextureArraysBindings::Apply),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::Internal_Create",
                                  TextureArraysBindings::Texture3D_Internal_Create),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::Apply", TextureArraysBindings::Apply),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::INTERNAL_CALL_SetPixel",
                                  TextureArraysBindings::Cubemap_INTERNAL_CALL_SetPixel),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::INTERNAL_CALL_GetPixel",
                                  TextureArraysBindings::Cubemap_INTERNAL_CALL_GetPixel),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::GetPixels", TextureArraysBindings::Cubemap_GetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::SetPixels", TextureArraysBindings::Cubemap_SetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::Apply", TextureArraysBindings::Cubemap_Apply),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Cubemap::SmoothEdges",
                                  TextureArraysBindings::Cubemap_SmoothEdges),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::get_depth", TextureArraysBindings::get_depth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::get_format", TextureArraysBindings::get_format),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::GetPixels",
                                  TextureArraysBindings::Texture3D_GetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::GetPixels32",
                                  TextureArraysBindings::Texture3D_GetPixels32),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::SetPixels",
                                  TextureArraysBindings::Texture3D_SetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture3D::SetPixels32",
                                  TextureArraysBindings::Texture3D_SetPixels32),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::get_depth", TextureArraysBindings::get_depth),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::get_format",
                                  TextureArraysBindings::get_format),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::GetPixels",
                                  TextureArraysBindings::Texture2DArray_GetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::GetPixels32",
                                  TextureArraysBindings::Texture2DArray_GetPixels32),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::SetPixels",
                                  TextureArraysBindings::Texture2DArray_SetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Texture2DArray::SetPixels32",
                                  TextureArraysBindings::Texture2DArray_SetPixels32),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::get_cubemapCount",
                                  TextureArraysBindings::CubemapArray_get_cubemapCount),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::get_format", TextureArraysBindings::get_format),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::GetPixels",
                                  TextureArraysBindings::CubemapArray_GetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::GetPixels32",
                                  TextureArraysBindings::CubemapArray_GetPixels32),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::SetPixels",
                                  TextureArraysBindings::CubemapArray_SetPixels),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.CubemapArray::SetPixels32",
                                  TextureArraysBindings::CubemapArray_SetPixels32))
