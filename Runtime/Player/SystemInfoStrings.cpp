/*
 * Answers system-information queries from a fixed table, constants and the audio module, and
 * offers one short sleep. Apart from the cached family number nothing is stored here, so the calls
 * need no order among themselves.
 */
#include "Runtime/Player/SystemInfoStrings.h"

#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

namespace
{
constexpr const char* kLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
};
constexpr int kLanguageCount = static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));
// A code added or dropped shifts the numbers after it; this stops a changed count.
static_assert(kLanguageCount == 40);

// The player reports the family it was built for, whatever the host.
constexpr int32_t kWindowsFamily = 2;

int32_t ComputeOperatingSystemFamily()
{
    return kWindowsFamily;
}
} // namespace

const char* SystemLanguageCode(int language)
{
    if (language < 0 || language >= kLanguageCount)
        return "";
    // The number is the index: 10 gives "en", while -1 and 40 are turned away above.
    return kLanguageCodes[language];
}

const char* GetPlayerPlatformName()
{
    return "DezidazAzezav";
}

int32_t GetOperatingSystemFamily()
{
    // A function-local static is initialised once, even when threads race.
    static const int32_t s_Family = ComputeOperatingSystemFamily();
    return s_Family;
}

bool SupportsAudio()
{
    AudioModuleInterface* audio = GetAudioModule();
    return audio != nullptr && !audio->IsAudioDisabled();
}

void SleepTenMilliseconds()
{
    Thread::SleepSeconds(0.01);
}
