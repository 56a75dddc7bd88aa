#pragma once
// The engine's side of the player's life: run-time set-up, engine start-up without and with
// graphics, the start-up resolution, the first scene, the engine clean-up at quit and the final
// run-time shutdown. The platform's player main routine calls these in that order. Start-up
// failures are printed with the failing function's name and answer false. Main thread only.
#include "Runtime/Core/Containers/String.h"

class PreloadManagerOperation;

// What start-up needs of the platform layer and of the graphics device, which sit above the
// player or are not built yet. The platform installs its entries before InitializeEngine; a null
// entry does nothing, except initializeGfxDevice, whose absence leaves the choice of the device to
// the graphics layer's selection (InitializeGfxDevice).
struct EngineStartupHooks
{
    void (*createScreenManager)() = nullptr;
    void (*initDisplays)() = nullptr;
    // The fatal error dialog's details.
    void (*appendErrorDetails)(const char* text) = nullptr;
    // False when no device could be made. Tests put devices of their own in.
    bool (*initializeGfxDevice)() = nullptr;
    void (*releaseHardwareCursor)() = nullptr;
    void (*releaseRawInputDevices)() = nullptr;
    // The text module's cached fonts and glyphs, released at clean-up under the object lock.
    void (*releaseTextResources)() = nullptr;
};
EngineStartupHooks& GetEngineStartupHooks();

// The engine version start-up prints.
inline constexpr const char* kEngineVersionString = "5.5.0f3 (38b4efef76f0)";

void InitializeRuntime();
void ShutdownRuntime();

// dataFolder becomes the current directory; resourcesFolder holds "Resources/nimbo default
// resources". Loads the six early managers.
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& resourcesFolder);
bool InitializeEngine();
// The render manager's and the renderer scene's player-loop steps (previous-frame data, became-
// invisible notifications, the pre-render step that lets queued renderers join the scene, the
// batch-mode update and the per-frame clearing). Part of InitializeEngine; a slot already filled
// stays.
void InstallRenderManagerPreRender();
// The cache downloads' and the scheduled shader fallbacks' player-loop steps. Part of
// InitializeEngine; a slot already filled stays.
void InstallEnginePlayerLoopServices();
// What integrating a loaded scene resets (temporary textures, device state, the pre-render step,
// the quality settings). Part of InitializeEngineGraphics.
void InstallSceneLoadResetHooks();
void RegisterBuiltinResourceFiles(const core::string& resourcesFolder);

// The argument is not used.
bool PlayerInitEngineGraphics(int unused = 0);
// Once; later calls only answer true.
bool InitializeEngineGraphics();

bool ApplyResolutionPreferences();

// Asynchronously the load operation is returned (the caller integrates it); synchronously the
// scene is loaded and null returned.
PreloadManagerOperation* StartFirstScene(bool async);
PreloadManagerOperation* LoadFirstScene(bool async);

// Destroys every object but the game managers' PlayerSettings and releases the engine's
// services; a second call finds nothing left to do.
void CleanupEngine();
void CleanupAllObjects();

// Whether InitializeEngineGraphics has run since the last CleanupEngine.
bool IsEngineGraphicsInitialized();
