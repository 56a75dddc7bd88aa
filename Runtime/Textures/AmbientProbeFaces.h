#pragma once
// Projection of one rendered cube face onto order-2 spherical harmonics, each texel weighted by the
// solid angle it covers. The face is n x n; rows run along V, columns along U, and the face's
// center direction is c. Reads ARGB float images (format 6) and ARGB byte images (format 5);
// any other format adds nothing. Any thread, no shared state.
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"

class ImageReference;

// Each channel is multiplied by valueScale, then taken from gamma to linear space when asked.
void AddFaceToSphericalHarmonics(const ImageReference& image, const Vector3f& u, const Vector3f& v,
                                 const Vector3f& center, float valueScale, bool gammaToLinear,
                                 SphericalHarmonicsL2& sh);
