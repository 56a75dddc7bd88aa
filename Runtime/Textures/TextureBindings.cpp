/*
 * Forwards the managed calls of "NimboEngine.Texture" to the native Texture class. Calls without
 * an object argument go to static Texture functions and act on settings shared by the whole
 * process. Calls with an object first go through Self, which turns the managed reference into a
 * native texture or raises a managed exception. The sampling getters read fields of GetSettings
 * directly, while their setters go through Texture methods. The table at the end lists each
 * function for registration, so a new function here also needs a row there.
 */
#include "Runtime/Textures/TextureBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture.h"

#include <iterator>

namespace
{
// Relies on RaiseNullReferenceException not returning, because the pointer is dereferenced right
// after it without a second check.
Texture& Self(ScriptingObjectPtr self)
{
    Texture* texture = ScriptingObjectToNative<Texture>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    return *texture;
}
} // namespace

namespace TextureBindings
{
int get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}

void set_masterTextureLimit(int limit)
{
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
    // This is the data width, a separate value from the GetGLWidth that the texture copy checks
    // compare.
    return Self(texture).GetDataWidth();
}

int32_t Internal_GetHeight(ScriptingObjectPtr texture)
{
    return Self(texture).GetDataHeight();
}

int32_t Internal_GetDimension(ScriptingObjectPtr texture)
{
    return static_cast<int32_t>(Self(texture).GetDimension());
}

int32_t get_filterMode(ScriptingObjectPtr self)
{
    return Self(self).GetSettings().m_FilterMode;
}

void set_filterMode(ScriptingObjectPtr self, int32_t mode)
{
    // Set through the method, not by writing m_FilterMode, so that Texture handles the change
    // itself. The mode is passed on unchecked.
    Self(self).SetFilterMode(mode);
}

int32_t get_anisoLevel(ScriptingObjectPtr self)
{
    return Self(self).GetSettings().m_Aniso;
}

void set_anisoLevel(ScriptingObjectPtr self, int32_t level)
{
    Self(self).SetAnisoLevel(level);
}

int32_t get_wrapMode(ScriptingObjectPtr self)
{
    return Self(self).GetSettings().m_WrapMode;
}

void set_wrapMode(ScriptingObjectPtr self, int32_t mode)
{
    Self(self).SetWrapMode(mode);
}

float get_mipMapBias(ScriptingObjectPtr self)
{
    return Self(self).GetSettings().m_MipBias;
}

void set_mipMapBias(ScriptingObjectPtr self, float bias)
{
    Self(self).SetMipMapBias(bias);
}

// The vector goes back through the out pointer, which is written without a check, so the caller
// must supply storage.
void INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Self(self).GetTexelSize();
}

void INTERNAL_CALL_GetNativeTexturePtr(ScriptingObjectPtr self, intptr_t* value)
{
    *value = reinterpret_cast<intptr_t>(Self(self).GetNativeTexturePtr());
}

int32_t GetNativeTextureID(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(Self(self).GetNativeTexturePtr()));
}
} // namespace TextureBindings

// Keeps the managed class name in one place for the table, and is undefined after it so the short
// name does not leak.
#define TEXTURE_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Texture", TextureBindings, function)
DEFINE_SCRIPTING_INTERNAL_CALLS(Texture,
    TEXTURE_CALL(get_masterTextureLimit),
    TEXTURE_CALL(set_masterTextureLimit),
    TEXTURE_CALL(get_anisotropicFiltering),
    TEXTURE_CALL(set_anisotropicFiltering),
    TEXTURE_CALL(SetGlobalAnisotropicFilteringLimits),
    TEXTURE_CALL(Internal_GetWidth),
    TEXTURE_CALL(Internal_GetHeight),
    TEXTURE_CALL(Internal_GetDimension),
    TEXTURE_CALL(get_filterMode),
    TEXTURE_CALL(set_filterMode),
    TEXTURE_CALL(get_anisoLevel),
    TEXTURE_CALL(set_anisoLevel),
    TEXTURE_CALL(get_wrapMode),
    TEXTURE_CALL(set_wrapMode),
    TEXTURE_CALL(get_mipMapBias),
    TEXTURE_CALL(set_mipMapBias),
    TEXTURE_CALL(INTERNAL_get_texelSize),
    TEXTURE_CALL(INTERNAL_CALL_GetNativeTexturePtr),
    TEXTURE_CALL(GetNativeTextureID))
#undef TEXTURE_CALL
