#pragma once
// The quad clear behind GraphicsHelper::Clear: pass (flags & 7) of the built-in clear shader drawn
// over the whole target on the far plane, with wireframe off and the device matrices put back
// afterwards. A missing clear shader, or one whose active subshader lacks its 8 passes, clears
// nothing. Installed into the texture library's helper by RegisterShaderClasses. Main thread.
#include "Runtime/Core/Math/Color.h"

#include <cstdint>

class ShaderPropertySheet;

void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderPropertySheet* sheet);
