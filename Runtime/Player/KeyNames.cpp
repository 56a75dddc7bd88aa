/*
 * Turns key codes into names by table index and names back into codes through a heap map that must
 * be created first, and numbers externally registered joysticks after the platform's own. Joystick
 * button codes go through the same map, by formatting the button's name and looking it up. The
 * registry is shared state reached through one accessor; its lookups find an entry by name and add
 * the count of platform joysticks, which is fetched again when it is more than a second old.
 */
#include "Runtime/Player/KeyNames.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Threads/Timer.h"

#include <cstdio>
#include <map>
#include <string>

namespace
{
using KeyNameMap = std::map<std::string, int, std::less<>>;
// Null until CreateKeyNameMap runs and again after DestroyKeyNameMap; NameToKeyCode then answers
// 0.
KeyNameMap* s_KeyNameMap = nullptr;

struct ExternalJoystickEntry
{
    core::string name;
    bool connected = true;
};

struct ExternalJoystickRegistry
{
    // Two seconds before zero, so a clock that still reads 0 already passes the one-second test
    // and the first lookup refreshes.
    double lastPlatformRefresh = -2.0;
    std::vector<core::string> platformNames;
    std::vector<ExternalJoystickEntry> entries;
};

RuntimeStatic<ExternalJoystickRegistry> s_Registry(kMemInput, "Input", "ExternalJoystickRegistry");

ExternalJoystickRegistry& Registry()
{
    return *s_Registry.GetOrCreate();
}

double Now()
{
    if (GetJoystickPlatformHooks().getElapsedRealtime != nullptr)
        return GetJoystickPlatformHooks().getElapsedRealtime();
    return static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks())) / 1e9;
}

int FindEntry(const ExternalJoystickRegistry& registry, const char* name)
{
    for (size_t i = 0; i < registry.entries.size(); ++i)
        if (registry.entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Turns an entry position into a joystick number: with two platform names, entry 1 becomes 3. The
// number shifts when a refresh changes the platform count.
int JoystickIndex(ExternalJoystickRegistry& registry, int entry)
{
    const double now = Now();
    if (now - registry.lastPlatformRefresh > 1.0)
    {
        registry.platformNames.clear();
        if (GetJoystickPlatformHooks().getPlatformJoystickNames != nullptr)
            GetJoystickPlatformHooks().getPlatformJoystickNames(registry.platformNames);
        registry.lastPlatformRefresh = now;
    }
    return entry + static_cast<int>(registry.platformNames.size());
}
} // namespace

const char* KeyCodeToName(int code)
{
    return code >= 0 && code < kKeyCodeCount ? kKeyNames[code] : "";
}

int NameToKeyCode(const char* name)
{
    if (name == nullptr || name[0] == '\0' || s_KeyNameMap == nullptr)
        return 0;
    // The map's transparent comparator takes the view directly, without building a std::string
    // key.
    const auto found = s_KeyNameMap->find(std::string_view(name));
    return found != s_KeyNameMap->end() ? found->second : 0;
}

core::string JoystickButtonName(int joystickNumber, int button)
{
    char text[100];
    if (joystickNumber != 0)
        std::snprintf(text, sizeof(text), "joystick %d button %d", joystickNumber, button);
    else
        std::snprintf(text, sizeof(text), "joystick button %d", button);
    return core::string(text);
}

int KeyCodeForJoystickButton(int joystickNumber, int button)
{
    return NameToKeyCode(JoystickButtonName(joystickNumber, button));
}

void CreateKeyNameMap()
{
    // A repeated call keeps the existing map instead of leaking it.
    if (s_KeyNameMap != nullptr)
        return;
    s_KeyNameMap = new KeyNameMap();
    // Later codes win for equal names; only the empty name repeats, and lookups never use it.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[kKeyNames[code]] = code;
}

void DestroyKeyNameMap()
{
    delete s_KeyNameMap;
    // Cleared so lookups answer 0 rather than read freed memory, and a later create can build the
    // map again.
    s_KeyNameMap = nullptr;
}

JoystickPlatformHooks& GetJoystickPlatformHooks()
{
    static JoystickPlatformHooks hooks;
    return hooks;
}

int RegisterJoystick(const char* name)
{
    if (name == nullptr)
        return -1;
    ExternalJoystickRegistry& registry = Registry();
    // Searching first keeps names unique; an entry found here keeps its connected flag as it was.
    int entry = FindEntry(registry, name);
    if (entry < 0)
    {
        registry.entries.push_back({core::string(name), true});
        entry = static_cast<int>(registry.entries.size()) - 1;
    }
    return JoystickIndex(registry, entry);
}

int FindJoystick(const char* name)
{
    if (name == nullptr)
        return -1;
    ExternalJoystickRegistry& registry = Registry();
    const int entry = FindEntry(registry, name);
    return entry < 0 ? -1 : JoystickIndex(registry, entry);
}

void SetJoystickConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (ExternalJoystickEntry& entry : Registry().entries)
        if (entry.name == name)
            entry.connected = connected;
}

void GetRegisteredJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    // A disconnected entry still takes its slot, so positions here match FindEntry's.
    for (const ExternalJoystickEntry& entry : Registry().entries)
        names.push_back(entry.connected ? entry.name : core::string());
}

void ResetExternalJoystickRegistryForTests()
{
    ExternalJoystickRegistry& registry = Registry();
    registry.lastPlatformRefresh = -2.0;
    registry.platformNames.clear();
    registry.entries.clear();
}
