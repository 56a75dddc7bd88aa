#pragma once
// The audio classes' internal calls other than the mixer's: the managed names (null-terminated)
// and the parallel native functions, both from one list, registered first by the audio module.
#include <cstddef>

inline constexpr size_t kAudioScriptingCallCount = 218;

const char* const* GetAudioScriptingCallNames();
const void* const* GetAudioScriptingCallFunctions();
void RegisterAudioScriptingCalls();

// A clip's sound load state (0 none, 1 and 2 loading, 3 loaded, 4 failed) as scripts read it:
// unloaded 0, loading 1, loaded 2, failed 3.
inline int AudioClipLoadStateForScripts(int loadState)
{
    switch (loadState)
    {
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}
