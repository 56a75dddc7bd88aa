#pragma once
// Key codes and their names. Codes 0 to 569 index the one constant key-name table
// (KeyNames.inc); the map from names back to codes is derived from it when the InputManager
// class initializes and freed at its clean-up. Names are lower case and compared exactly.
//
// The external joystick registry numbers joysticks that code outside the platform layer adds by
// name (a VR controller) after the platform's own joysticks; entries are never removed, so a
// joystick keeps its number after it disconnects. Main thread only.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

inline constexpr int kKeyCodeCount = 570;
inline constexpr int kMouseButtonKeyCodeBase = 323;
inline constexpr int kAnyJoystickButtonKeyCodeBase = 330;
inline constexpr int kJoystickButtonKeyCodeBase = 350;
inline constexpr int kJoystickButtonsPerJoystick = 20;
inline constexpr int kNumberedJoystickCount = 11;

inline constexpr const char* kKeyNames[] = {
#define KEY_NAME(code, name) name,
#include "Runtime/Player/KeyNames.inc"
#undef KEY_NAME
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == kKeyCodeCount, "one name per key code");

// The table entry; "" for codes outside 0 to 569.
const char* KeyCodeToName(int code);
// 0 for the empty name and for names not in the map (or before the map exists).
int NameToKeyCode(const char* name);
inline int NameToKeyCode(const core::string& name)
{
    return NameToKeyCode(name.c_str());
}
// "joystick %d button %d", or "joystick button %d" for joystick number 0.
core::string JoystickButtonName(int joystickNumber, int button);
// 0 when no such key exists (joystick above 11, button above 19).
int KeyCodeForJoystickButton(int joystickNumber, int button);

// The map's lifetime, tied to the InputManager class registration.
void CreateKeyNameMap();
void DestroyKeyNameMap();

// ---- External joystick registry

// Where the registry asks the platform layer for its joysticks and the time; the platform
// installs them when its input starts. Unset: no platform joysticks, and the engine's own
// monotonic clock.
struct JoystickPlatformHooks
{
    void (*getPlatformJoystickNames)(std::vector<core::string>& names) = nullptr;
    double (*getElapsedRealtime)() = nullptr;
};
JoystickPlatformHooks& GetJoystickPlatformHooks();

// Index of the registered name (added, connected, when missing); -1 for a null name.
int RegisterJoystick(const char* name);
// Index of the registered name, -1 when it is not registered (nothing added or refreshed).
int FindJoystick(const char* name);
void SetJoystickConnected(const char* name, bool connected);
// One string per entry in registration order: the name, or "" while disconnected.
void GetRegisteredJoystickNames(std::vector<core::string>& names);
// Test seam: forgets every entry and the platform names, as at start-up.
void ResetExternalJoystickRegistryForTests();
