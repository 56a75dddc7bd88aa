#pragma once
// The ambient probe of a skybox: the sky material rendered once per cube face into a small
// temporary target, each face read back and projected onto order-2 spherical harmonics. Main
// thread, on the current device; read-backs are synchronous.
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

class Material;

// The size of each rendered face for the ambient probe.
inline constexpr int kSkyboxProbeFaceSize = 64;

// Zeroes the result first; false (result left zero) when the device cannot render a frame or no
// temporary target can be made.
bool CalculateSkyboxSphericalHarmonics(Material* skybox, SphericalHarmonicsL2& sh);
// Adds the six faces' contributions; on false the result is untouched.
bool RenderSkyboxToSphericalHarmonics(Material* skybox, int size, SphericalHarmonicsL2& sh);
