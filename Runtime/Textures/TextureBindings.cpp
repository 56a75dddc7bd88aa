#include "Runtime/Textures/TextureBindings.h"

#include "Runtime/Objects/Scripting/ScriptingInternalCallRegistration.h"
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

namespace
{
#define TEXTURE_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.Texture", TextureBindings, function)
const ScriptingInternalCall kTextureInternalCalls[] = {
    TEXTURE_CALL(get_masterTextureLimit),
    TEXTURE_CALL(set_masterTextureLimit),
    TEXTURE_CALL(get_anisotropicFiltering),
    TEXTURE_CALL(set_anisotropicFiltering),
    TEXTURE_CALL(SetGlobalAnisotropicFilteringLimits),
};
#undef TEXTURE_CALL
} // namespace

const ScriptingInternalCall* GetTextureInternalCalls(size_t& count)
{
    count = std::size(kTextureInternalCalls);
    return kTextureInternalCalls;
}

void RegisterTextureInternalCalls()
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetTextureInternalCalls(count);
    ScriptingRegisterInternalCalls(calls, count);
}
