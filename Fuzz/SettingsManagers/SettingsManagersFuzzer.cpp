// libFuzzer target: the stored data of the player and quality settings managers through every
// reader that loads them from "globalgamemanagers" (see SettingsManagersFuzzInput.h).
#include "Fuzz/SettingsManagers/SettingsManagersFuzzInput.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EnsureObjectModelInitialized();
    // Corruption reports are expected by the thousand; keep them off the fuzzer's output.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    settingsfuzz::ReadInput(data, size);
    return 0;
}
