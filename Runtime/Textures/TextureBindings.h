#pragma once
// The managed internal calls of "NimboEngine.Texture" that reach the process-wide texture
// quality controls. They carry values only, so none can fail. Main thread, like every script
// call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

namespace TextureBindings
{
int get_masterTextureLimit();
// Reloads the textures that can reload, as the quality settings do.
void set_masterTextureLimit(int limit);
int get_anisotropicFiltering();
void set_anisotropicFiltering(int mode);
void SetGlobalAnisotropicFilteringLimits(int forcedMinimum, int globalMaximum);
} // namespace TextureBindings

// The calls above under their managed names, for the host's registration pass.
DECLARE_SCRIPTING_INTERNAL_CALLS(Texture);
