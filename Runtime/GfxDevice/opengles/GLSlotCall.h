#pragma once
// A GL function is loaded into an untyped slot; it is called with the exact C signature of its GL
// function.
#include <utility>

template <typename Fn, typename... Args>
auto CallGLSlot(void* slot, Args&&... args)
{
    return reinterpret_cast<Fn*>(slot)(std::forward<Args>(args)...);
}
