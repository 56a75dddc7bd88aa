/*
 * Runs the registration functions of the six texture binding groups, so that one call from the
 * host makes their managed calls known; a new group needs its own line here.
 */
#include "Runtime/Textures/Bindings/TexturesBindingsRegistration.h"

#include "Runtime/Textures/Bindings/TextureBindings.h"
#include "Runtime/Textures/Bindings/RenderTextureBindings.h"
#include "Runtime/Textures/Bindings/SparseTextureBindings.h"
#include "Runtime/Textures/Bindings/Texture2DBindings.h"
#include "Runtime/Textures/Bindings/TextureArraysBindings.h"
#include "Runtime/Textures/Bindings/TextureCopiesBindings.h"

void RegisterTexturesBindingsInternalCalls()
{
    RegisterTextureInternalCalls();
    RegisterTexture2DInternalCalls();
    RegisterTextureArraysInternalCalls();
    RegisterTextureCopiesInternalCalls();
    RegisterSparseTextureInternalCalls();
    RegisterRenderTextureInternalCalls();
}
