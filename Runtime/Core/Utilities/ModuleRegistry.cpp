#include "Runtime/Core/Utilities/ModuleRegistry.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <dlfcn.h>

namespace
{
// Static storage rather than a first-use allocation: the registry must exist even when the
// memory manager cannot serve a request, and modules may register before anything else ran.
constinit ModuleRegistry s_ModuleRegistry{};

constexpr const char* kModuleNames[] = {
#define ENGINE_MODULE(name) #name,
#include "Runtime/Core/Utilities/ModuleRegistry.inc"
#undef ENGINE_MODULE
};
static_assert(sizeof(kModuleNames) / sizeof(kModuleNames[0]) == kModuleCount);

// Filled by AddEngineModule before the registry initialises.
constinit ModuleRegistrationFunction s_AddedModules[kModuleCount] = {};

const ModuleRegistrationFunction* s_RegistrationFunctions = s_AddedModules;
} // namespace

ModuleRegistry& GetModuleRegistry()
{
    return s_ModuleRegistry;
}

void InitializeModuleRegistry()
{
    ModuleRegistry& registry = GetModuleRegistry();
    if (registry.initialized)
        return;
    RegisterAllModules();
    // Modules may have added runtime statics of their own.
    ExecutePendingRuntimeStaticInitializers();
    registry.afterRegistrationCallbacks.InvokeWithArg(registry);
    registry.initialized = true;
}

void RegisterAllModules()
{
    for (int i = 0; i < kModuleCount; ++i)
        if (s_RegistrationFunctions[i] != nullptr)
            s_RegistrationFunctions[i]();
}

const char* GetModuleName(int moduleIndex)
{
    return moduleIndex >= 0 && moduleIndex < kModuleCount ? kModuleNames[moduleIndex] : nullptr;
}

void AddEngineModule(int moduleIndex, ModuleRegistrationFunction registration)
{
    if (moduleIndex < 0 || moduleIndex >= kModuleCount || s_AddedModules[moduleIndex] != nullptr)
        return;
    s_AddedModules[moduleIndex] = registration;
}

const ModuleRegistrationFunction* GetAddedModuleRegistrations()
{
    return s_AddedModules;
}

const ModuleRegistrationFunction*
SetModuleRegistrationFunctionsForTests(const ModuleRegistrationFunction* functions)
{
    const ModuleRegistrationFunction* previous = s_RegistrationFunctions;
    s_RegistrationFunctions = functions != nullptr ? functions : s_AddedModules;
    return previous;
}

void* GetLibrarySymbol(void* library, const core::string& name)
{
    // A null handle means "every loaded library" to dlsym: never pass it on.
    if (library == nullptr)
        return nullptr;
    return dlsym(library, name.c_str());
}
