// libFuzzer target: the stored data of the player and quality settings managers through every
// reader that loads them from "globalgamemanagers" (see SettingsManagersFuzzInput.h).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/SettingsManagers/SettingsManagersFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    settingsfuzz::ReadInput(data, size);
    return 0;
}
