#include "Runtime/Textures/TextureBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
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
} // namespace TextureBindings

#define TEXTURE_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Texture", TextureBindings, function)
DEFINE_SCRIPTING_INTERNAL_CALLS(Texture,
    TEXTURE_CALL(get_masterTextureLimit),
    TEXTURE_CALL(set_masterTextureLimit),
    TEXTURE_CALL(get_anisotropicFiltering),
    TEXTURE_CALL(set_anisotropicFiltering),
    TEXTURE_CALL(SetGlobalAnisotropicFilteringLimits))
#undef TEXTURE_CALL

