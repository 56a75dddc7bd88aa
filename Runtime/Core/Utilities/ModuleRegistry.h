#pragma once
// The module registry: the arrays through which the optional engine modules hook their
// initialize, internal-call registration and cleanup functions. A module's registration
// function only appends to these arrays (and registers its classes); the engine runs them at
// its own moments. The registry exists from the start (static storage, never freed) and is
// used on the main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/CallbackArray.h"

struct ModuleRegistry
{
    CallbackArray<> initializeCallbacks;   // run by engine initialization without graphics
    CallbackArray<> internalCallCallbacks; // run by the pass that registers every internal call
    CallbackArray<> cleanupCallbacks;      // run by engine clean-up
    CallbackArray<ModuleRegistry&> afterRegistrationCallbacks; // run by InitializeModuleRegistry
    bool initialized;
};

ModuleRegistry& GetModuleRegistry();

// Runs once, whichever caller comes first (class registration, the internal-call pass, engine
// initialization): RegisterAllModules, the pending runtime statics, then the
// after-registration array. Later calls return at once.
void InitializeModuleRegistry();

// Calls every module's registration function in the fixed module order.
void RegisterAllModules();

using ModuleRegistrationFunction = void (*)();

#define ENGINE_MODULE(name) void RegisterModule_##name();
#include "Runtime/Core/Utilities/ModuleRegistry.inc"
#undef ENGINE_MODULE

enum
{
#define ENGINE_MODULE(name) kModuleIndex_##name,
#include "Runtime/Core/Utilities/ModuleRegistry.inc"
#undef ENGINE_MODULE
    kModuleCount
};
static_assert(kModuleCount == 28, "the engine has 28 optional modules");

// Test seam: RegisterAllModules calls these kModuleCount functions (in module order) instead of
// the modules' own; null restores the modules' own. Returns the table in use before.
const ModuleRegistrationFunction*
SetModuleRegistrationFunctionsForTests(const ModuleRegistrationFunction* functions);

// Address of the named symbol of a loaded dynamic library (a handle from the platform's
// loader), or null. A null handle answers null without asking the system.
void* GetLibrarySymbol(void* library, const core::string& name);
