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

// Calls the registration function of every added module, in the fixed module order; a module
// not added (not built, or left out of this program) registers nothing.
void RegisterAllModules();

using ModuleRegistrationFunction = void (*)();

// Each module's registration function, defined by the module's own library (only the built
// modules define theirs).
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

// The module's name as the list gives it ("Physics2D"); null outside the list.
const char* GetModuleName(int moduleIndex);

// The modules live in libraries above this one: whatever starts the engine adds each module of
// its program here (the player's list is AddEngineModules, beside its class lists), before the
// registry initialises. Adding a module twice keeps the first function; an index outside the
// list is ignored.
void AddEngineModule(int moduleIndex, ModuleRegistrationFunction registration);
// The added modules' registration functions, kModuleCount entries in module order, null where
// none was added.
const ModuleRegistrationFunction* GetAddedModuleRegistrations();

// Test seam: RegisterAllModules calls these kModuleCount functions (in module order, null
// entries skipped) instead of the added ones; null restores the added ones. Returns the table in
// use before.
const ModuleRegistrationFunction*
SetModuleRegistrationFunctionsForTests(const ModuleRegistrationFunction* functions);

// Address of the named symbol of a loaded dynamic library (a handle from the platform's
// loader), or null. A null handle answers null without asking the system.
void* GetLibrarySymbol(void* library, const core::string& name);
