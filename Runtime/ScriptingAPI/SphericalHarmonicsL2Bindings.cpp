/*
 * Forwards managed lighting-coefficient operations to the native SphericalHarmonicsL2, which is
 * changed in place through the caller's pointer.
 */
#include "Runtime/ScriptingAPI/SphericalHarmonicsL2Bindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

// Managed code passes its struct by address, so the native type must be exactly 27 floats, 108
// bytes. Any added member or padding stops the build here.
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float));

namespace SphericalHarmonicsL2Bindings
{
void INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

void INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    // Adds to what sh already holds; a fresh sum needs the clear call first.
    sh->AddAmbient(*color);
}

void INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                               SphericalHarmonicsL2* sh)
{
    // The direction is passed on as given, without normalising it here.
    sh->AddDirectionalLight(*direction, *color);
}
} // namespace SphericalHarmonicsL2Bindings

DEFINE_SCRIPTING_INTERNAL_CALLS(SphericalHarmonicsL2,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Rendering.SphericalHarmonicsL2",
                                                             SphericalHarmonicsL2Bindings,
                                                             INTERNAL_CALL_ClearInternal,
                                                             INTERNAL_CALL_AddAmbientLightInternal,
                                                             INTERNAL_CALL_AddDirectionalLightInternal))
