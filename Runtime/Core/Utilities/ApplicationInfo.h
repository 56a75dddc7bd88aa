#pragma once
// What the script API and the analytics services ask of the platform about the application:
// its bundle identifier and version (from the player settings), installer name, install mode
// and sandbox type, and the advertising identifier. This platform has no installer service and
// never obtains an advertising identifier, so requests stay queued until shutdown. Both objects
// are created on first use and destroyed with the runtime statics. Main thread only, except
// RequestAdvertisingIdentifierNative, which any thread may call.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <cstdint>

class ApplicationInfo
{
public:
    // Empty before the player settings are loaded.
    core::string GetBundleIdentifier() const;
    core::string GetVersion() const;
    const core::string& GetInstallerName() const { return m_InstallerName; }
    int GetInstallMode() const { return m_InstallMode; }
    int GetSandboxType() const { return m_SandboxType; }

private:
    // Filled on platforms with an installer service; empty here.
    core::string m_InstallerName;
    core::string m_InstallerSource;
    int m_InstallMode = 0;
    int m_SandboxType = 0;
};

ApplicationInfo& GetApplicationInfo();

struct AdvertisingIdentifierState;
using AdvertisingIdentifierCallback = void (*)(const AdvertisingIdentifierState& state, bool trackingEnabled,
                                               const core::string& errorText);

struct AdvertisingIdentifierState
{
    core::string identifier;
    bool trackingEnabled = false;
    core::string errorText;
    float availableSince = 0.0f;                          // seconds since start-up
    bool available = false;                               // nothing on this platform sets it
    int requestState = 0;                                 // 1 once a request was left unanswered
    dynamic_array<uint32_t> managedRequests{kMemDefault}; // pinned handles of script delegates
    dynamic_array<AdvertisingIdentifierCallback> nativeRequests{kMemDefault};
    Mutex lock; // guards nativeRequests
};

AdvertisingIdentifierState& GetAdvertisingIdentifierState();

// Queue a request; true when it was answered at once.
bool RequestAdvertisingIdentifier(ScriptingObjectPtr scriptDelegate);
bool RequestAdvertisingIdentifierNative(AdvertisingIdentifierCallback callback);

// "NimboEngine.Application::..." entry points of the managed Application class.
DECLARE_SCRIPTING_INTERNAL_CALLS(ApplicationInfo);
