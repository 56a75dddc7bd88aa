#pragma once
// Machine facts of the platform layer for the scripting API, the reports, the graphics devices
// and the program cache key. Every text is UTF-8. Nothing here logs (no serial or identifier
// ever reaches the log); each query degrades to its stated default. Cached answers are filled on
// first use without a lock, so make the first call before several threads ask.
//
// The Linux sources (host name, kernel release, adapter memory) can be replaced by tests through
// SetSystemInfoSourcesForTests; files are read under SystemFactsRootOverride().
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Thread.h" // GetProcessorCount

#include <sched.h>
#include <unistd.h>

#include <cstdint>

// The version record of the running system: the kernel release's first three numbers.
struct OSVersionInfo
{
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
    char16_t servicePack[128] = {};
};
bool GetOSVersionInfo(OSVersionInfo& info);
bool IsWindowsVersionOrGreater(uint32_t major, uint32_t minor, uint32_t servicePackMajor);
core::string GetOperatingSystemName();

int GetPhysicalMemoryMB();
int GetSystemLanguage();
// The engine's language number of a primary language id (id AND 0x3FF); 42 for any other.
int SystemLanguageFromLanguageId(int languageId);
// The primary language id of a locale name ("es_ES.UTF-8": 10); "C" and "POSIX" are English;
// 0 for a language without an id here.
int LanguageIdFromLocale(const char* locale);

uint32_t GetProcessorFrequencyMHz();
core::string GetProcessorName();
// Leading whitespace dropped, each inner run of whitespace shrunk to its last character.
core::string NormalizeProcessorName(const core::string& name);

core::string GetDeviceName();
core::string GetDeviceModel();
core::string GetDeviceUniqueIdentifier();
core::string GetRegistryDeviceId();
// The text the unique identifier hashes: the serials (board, BIOS, processor, disks sorted and
// joined) and, only when they gave text, the operating system's serial.
core::string GetDeviceIdentifierSerials();
core::string GetLocalAppDataLowFolder();
core::string GetTempFolder();

// Read only by the Direct3D devices: no source here, always false.
bool QueryVideoControllerProperty(int controllerIndex, const char* propertyName, void* variantOut);
bool GetVideoDriverVersion(int controllerIndex, core::string& version);
// Megabytes of video memory of the adapter showing the monitor; method (optional) names the
// source: "DXGI" (the adapter-memory query), "renderer" (the GL driver's renderer query, in place
// of the registry) or "fallback" (64).
int GetVideoMemoryMB(void* monitor, const char** method = nullptr);

// Memory of an adapter in bytes, as the host's adapter-memory query reports it.
struct AdapterMemory
{
    uint64_t dedicatedVideo = 0;
    uint64_t dedicatedSystem = 0;
    uint64_t sharedSystem = 0;
};

struct SystemInfoSources
{
    bool (*hostName)(core::string& name) = nullptr;         // false: the call failed
    bool (*kernelRelease)(core::string& release) = nullptr; // "6.1.55-amd64"
    bool (*is64Bit)() = nullptr;
    bool (*adapterMemory)(void* monitor, AdapterMemory& memory) = nullptr; // false: none
};
// Null members keep the real source. Also clears every cached answer.
void SetSystemInfoSourcesForTests(const SystemInfoSources& sources);
void ResetSystemInfoCachesForTests();
