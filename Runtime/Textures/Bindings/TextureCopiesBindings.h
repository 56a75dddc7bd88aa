#pragma once
// The internal calls of the managed "Graphics" that copy textures on the device. A null or
// destroyed texture arrives as null, so the copy reports it with its own message.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace TextureCopiesBindings
{
void CopyTexture_Full(ScriptingObjectPtr source, ScriptingObjectPtr destination);
void CopyTexture_Slice(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip,
                       ScriptingObjectPtr destination, int32_t destinationElement, int32_t destinationMip);
void CopyTexture_Region(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                        int32_t sourceY, int32_t width, int32_t height, ScriptingObjectPtr destination,
                        int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                        int32_t destinationY);
} // namespace TextureCopiesBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(TextureCopies);
