#pragma once
// The system facts the online services and the managed SystemInfo report, and the short sleep
// the preload manager polls with. Main thread, except SleepTenMilliseconds.
#include <cstdint>

// The ISO 639-1 code of an engine system-language number; "" for a number outside the table.
const char* SystemLanguageCode(int language);
// The player's platform name, as the services know it.
const char* GetPlayerPlatformName();
// The operating-system family number reported to scripts; computed on the first call and kept.
int32_t GetOperatingSystemFamily();
// The audio module exists and its manager has audio.
bool SupportsAudio();
void SleepTenMilliseconds();
