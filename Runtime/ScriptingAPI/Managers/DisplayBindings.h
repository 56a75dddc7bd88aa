#pragma once
// The internal calls of the managed "Display": each forwards to the platform's display list by
// display number. Size queries leave their outputs alone for a number beyond the display count;
// the rendering buffers and the rendering resolution have nothing behind them on this platform
// and are left alone too. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Textures/GraphicsHelper.h"

#include <cstddef>
#include <cstdint>

namespace DisplayBindings
{
void GetSystemExtImpl(int32_t index, int32_t* width, int32_t* height);
void GetRenderingExtImpl(int32_t index, int32_t* width, int32_t* height);
void GetRenderingBuffersImpl(int32_t index, RenderBuffer* color, RenderBuffer* depth);
void SetRenderingResolutionImpl(int32_t index, int32_t width, int32_t height);
void ActivateDisplayImpl(int32_t index, int32_t width, int32_t height, int32_t refreshRate);
void SetParamsImpl(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y);
// The display under the desktop point and the point relative to it; 0 with the outputs untouched
// when no active display holds it.
int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY);
} // namespace DisplayBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Display);
