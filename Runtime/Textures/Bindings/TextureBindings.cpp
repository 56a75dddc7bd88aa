/*
 * Forwards the managed texture calls to Texture, one short function for each. The process-wide
 * quality controls go to static functions, while the per-texture calls first turn the managed
 * object into a native Texture with ScriptingSelf, which raises the exception for a null or
 * destroyed one before anything is read or written. Sampler properties are read straight from the
 * texture's settings but written through its setters. The table at the end ties the functions to
 * their managed names.
 */
#include "Runtime/Textures/Bindings/TextureBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture.h"

#include <iterator>

namespace TextureBindings
{
int get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void set_masterTextureLimit(int limit)
{
    // The second argument asks for the reload of the textures that can reload, so the new limit
    // also reaches textures already loaded.
    Texture::SetMasterTextureLimit(limit, true);
}

int get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFiltering();
}

void set_anisotropicFiltering(int mode)
{
    Texture::SetAnisotropicFiltering(mode);
}

void SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum)
{
    Texture::SetGlobalAnisotropicFilteringLimits(forcedMinimum, globalMaximum);
}

int32_t Internal_GetWidth(ScriptingObjectPtr texture)
{
    return ScriptingSelf<Texture>(texture).GetDataWidth();
}

int32_t Internal_GetHeight(ScriptingObjectPtr texture)
{
    return ScriptingSelf<Texture>(texture).GetDataHeight();
}

int32_t Internal_GetDimension(ScriptingObjectPtr texture)
{
    return static_cast<int32_t>(ScriptingSelf<Texture>(texture).GetDimension());
}

int32_t get_filterMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_FilterMode;
}

void set_filterMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<Texture>(self).SetFilterMode(mode);
}

int32_t get_anisoLevel(ScriptingObjectPtr self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_Aniso;
}

void set_anisoLevel(ScriptingObjectPtr self, int32_t level)
{
    ScriptingSelf<Texture>(self).SetAnisoLevel(level);
}

int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_WrapMode;
}

void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<Texture>(self).SetWrapMode(mode);
}

float get_mipMapBias(ScriptingObjectPtr self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_MipBias;
}

void set_mipMapBias(ScriptingObjectPtr self, float bias)
{
    ScriptingSelf<Texture>(self).SetMipMapBias(bias);
}

void INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<Texture>(self).GetTexelSize();
}

void INTERNAL_CALL_GetNativeTexturePtr(ScriptingObjectPtr self, intptr_t* value)
{
    *value = reinterpret_cast<intptr_t>(ScriptingSelf<Texture>(self).GetNativeTexturePtr());
}

// The cast goes through intptr_t because a pointer cannot be static_cast to an integer. The
// narrowing keeps the low 32 bits, enough for a GL texture name, which is itself a 32-bit number.
int32_t GetNativeTextureID(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(
        reinterpret_cast<intptr_t>(ScriptingSelf<Texture>(self).GetNativeTexturePtr()));
}
} // namespace TextureBindings

// A new call has to be added to this list as well as to the header, or the managed side finds no
// function for it.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Texture, SCRIPTING_INTERNAL_CALLS_FOR(
                 "NimboEngine.Texture", TextureBindings, get_masterTextureLimit, set_masterTextureLimit,
                 get_anisotropicFiltering, set_anisotropicFiltering, SetGlobalAnisotropicFilteringLimits,
                 Internal_GetWidth, Internal_GetHeight, Internal_GetDimension, get_filterMode, set_filterMode,
                 get_anisoLevel, set_anisoLevel, get_wrapMode, set_wrapMode, get_mipMapBias, set_mipMapBias,
                 INTERNAL_get_texelSize, INTERNAL_CALL_GetNativeTexturePtr, GetNativeTextureID))
