#pragma once
// The device's reset-dynamic-resources event: invoked without arguments when the device lets its
// dynamic resources go, so that holders of per-frame geometry drop it. Main thread only.
#include "Runtime/Core/Utilities/CallbackArray.h"

inline CallbackArray<>& GetResetDynamicResourcesCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}

// Two static lists the text module fills: the first takes the font textures' rebuild, the second
// the text generators' flush. The device layer may raise them when its text resources go; no
// code raises them now.
inline CallbackArray<>& GetRebuildFontTexturesCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}
inline CallbackArray<>& GetFlushTextGeneratorsCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}
