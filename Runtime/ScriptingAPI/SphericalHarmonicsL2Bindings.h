#pragma once
// The internal calls of the managed "Rendering.SphericalHarmonicsL2": clearing a set of lighting
// coefficients and adding ambient and directional light to it. The 27 floats cross by reference in
// the native layout (red, green, blue channels of nine coefficients). Any thread: no engine state.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

namespace SphericalHarmonicsL2Bindings
{
void INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh);
// Adds r, g and b to coefficient 0 of each channel; alpha is ignored.
void INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh);
void INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                               SphericalHarmonicsL2* sh);
} // namespace SphericalHarmonicsL2Bindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SphericalHarmonicsL2);
