#pragma once
// What the OpenGL tests share before any context exists: Mesa's software rasterizer (set once, at
// start-up, by every test file that includes this), and a loaded GL slot seen as its function.
#include <cstdlib>

inline const bool s_Software = setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0;

template <typename Fn>
Fn* Gl(void* slot)
{
    return reinterpret_cast<Fn*>(slot);
}
