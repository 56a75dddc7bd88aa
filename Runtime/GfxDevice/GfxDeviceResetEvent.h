#pragma once
// The device's reset-dynamic-resources event: invoked without arguments when the device lets its
// dynamic resources go, so that holders of per-frame geometry drop it. Main thread only.
#include "Runtime/Core/Utilities/CallbackArray.h"

inline CallbackArray<>& GetResetDynamicResourcesCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}
