#pragma once
// Per-user "yes"/"no" settings of the player, kept in the preference store under the player's
// settings key (the AppDataLow one for a low-integrity process); anything else reads as the
// default. Main thread only, as the integrity level they choose the key by.
constexpr const char* kRegistrySettingsKey = "Software\\Nimbo\\NimboStandalone";
constexpr const char* kLowIntegrityRegistrySettingsKey =
    "Software\\AppDataLow\\Software\\Nimbo\\NimboStandalone";
const char* GetRegistrySettingsKey(bool lowIntegrity);
bool SetRegistryFlag(const char* name, bool value);
bool GetRegistryFlag(const char* name, bool defaultValue);
