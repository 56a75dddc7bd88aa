#include "Runtime/ScriptingAPI/SphericalHarmonicsL2Bindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float));

namespace SphericalHarmonicsL2Bindings
{
void INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

void INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbient(*color);
}

void INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                               SphericalHarmonicsL2* sh)
{
    sh->AddDirectionalLight(*direction, *color);
}
} // namespace SphericalHarmonicsL2Bindings

#define SH_CALL(function)                                                                                    \
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SphericalHarmonicsL2", SphericalHarmonicsL2Bindings, function)

DEFINE_SCRIPTING_INTERNAL_CALLS(SphericalHarmonicsL2, SH_CALL(INTERNAL_CALL_ClearInternal),
    SH_CALL(INTERNAL_CALL_AddAmbientLightInternal), SH_CALL(INTERNAL_CALL_AddDirectionalLightInternal))

#undef SH_CALL
