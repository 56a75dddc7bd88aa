/*
 * Keeps each flag as the text "yes" or "no", with the settings key picked anew from the integrity
 * level on each call.
 */
#include "Platform/Host/RegistryFlags.h"

#include "Platform/Host/IntegrityLevel.h"
#include "Platform/Host/PreferenceRegistry.h"

#include <string>

const char* GetRegistrySettingsKey(bool lowIntegrity)
{
    return lowIntegrity ? kLowIntegrityRegistrySettingsKey : kRegistrySettingsKey;
}

bool SetRegistryFlag(const char* name, bool value)
{
    return WriteRegistryStringUtf8(GetRegistrySettingsKey(IsLowIntegrityProcess()), name, value ? "yes" : "no");
}

bool GetRegistryFlag(const char* name, bool defaultValue)
{
    const std::string value = ReadRegistryStringUtf8(GetRegistrySettingsKey(IsLowIntegrityProcess()), name, "");
    // The match is exact: "Yes" or "yes " falls through to defaultValue.
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}
