#pragma once
// The movie and webcam texture internal calls: one list gives the null-terminated table of managed
// names and the parallel table of native functions, registered by the audio module after the
// mixer's tables (webcam calls first, then movie calls).
#include <cstddef>

inline constexpr size_t kWebCamTextureScriptingCallCount = 20;
inline constexpr size_t kMovieTextureScriptingCallCount = 9;

const char* const* GetVideoTextureScriptingCallNames();
const void* const* GetVideoTextureScriptingCallFunctions();
void RegisterVideoTextureScriptingCalls();
