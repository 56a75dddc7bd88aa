/*
 * Passes the managed texture copies on to the native copy functions in three grades: a whole
 * texture, one element at one mip level, or a rectangle of such a level. The wrappers use
 * ScriptingObjectToNative rather than ScriptingSelf, so a missing texture raises nothing at this
 * point, and no index, size or format is checked here. All of that is left to the copy functions.
 */
#include "Runtime/Textures/Bindings/TextureCopiesBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureCopies.h"

#include <iterator>

namespace TextureCopiesBindings
{
void CopyTexture_Full(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    CopyTexture(ScriptingObjectToNative<Texture>(source), ScriptingObjectToNative<Texture>(destination));
}

void CopyTexture_Slice(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip,
                       ScriptingObjectPtr destination, int32_t destinationElement, int32_t destinationMip)
{
    CopyTextureElement(ScriptingObjectToNative<Texture>(source), sourceElement, sourceMip,
                       ScriptingObjectToNative<Texture>(destination), destinationElement, destinationMip);
}

// One width and height serve both sides, so the region is copied without scaling; only its
// element, level and origin can differ between source and destination.
void CopyTexture_Region(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                        int32_t sourceY, int32_t width, int32_t height, ScriptingObjectPtr destination,
                        int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                        int32_t destinationY)
{
    CopyTextureRegion(ScriptingObjectToNative<Texture>(source), sourceElement, sourceMip, sourceX, sourceY,
                      width, height, ScriptingObjectToNative<Texture>(destination), destinationElement,
                      destinationMip, destinationX, destinationY);
}
} // namespace TextureCopiesBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(TextureCopies,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", TextureCopiesBindings, CopyTexture_Full),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", TextureCopiesBindings, CopyTexture_Slice),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", TextureCopiesBindings, CopyTexture_Region))
