#include "Runtime/ScriptingAPI/Managers/DisplayBindings.h"

#include "Platform/Windows/DisplayInfo.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace DisplayBindings
{
void GetSystemExtImpl(int32_t index, int32_t* width, int32_t* height)
{
    GetDisplaySystemResolution(index, *width, *height);
}

void GetRenderingExtImpl(int32_t index, int32_t* width, int32_t* height)
{
    GetDisplayRenderingResolution(index, *width, *height);
}

void GetRenderingBuffersImpl(int32_t, RenderBuffer*, RenderBuffer*) {}

void SetRenderingResolutionImpl(int32_t, int32_t, int32_t) {}

void ActivateDisplayImpl(int32_t index, int32_t width, int32_t height, int32_t refreshRate)
{
    ActivateDisplay(index, width, height, refreshRate);
}

void SetParamsImpl(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y)
{
    SetDisplayParams(index, width, height, x, y);
}

int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    return RelativeMouseAt(x, y, *relativeX, *relativeY);
}
} // namespace DisplayBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Display,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Display", DisplayBindings,
                                                             GetSystemExtImpl, GetRenderingExtImpl,
                                                             GetRenderingBuffersImpl,
                                                             SetRenderingResolutionImpl, ActivateDisplayImpl,
                                                             SetParamsImpl, RelativeMouseAtImpl))
