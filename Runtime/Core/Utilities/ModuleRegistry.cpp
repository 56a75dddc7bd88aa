#include "Runtime/Core/Utilities/ModuleRegistry.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <dlfcn.h>

namespace
{
// Static storage rather than a first-use allocation: the registry must exist even when the
// memory manager cannot serve a request, and modules may register before anything else ran.
constinit ModuleRegistry s_ModuleRegistry{};

constexpr ModuleRegistrationFunction kModuleRegistrationFunctions[] = {
#define ENGINE_MODULE(name) &RegisterModule_##name,
#include "Runtime/Core/Utilities/ModuleRegistry.inc"
#undef ENGINE_MODULE
};
static_assert(sizeof(kModuleRegistrationFunctions) / sizeof(kModuleRegistrationFunctions[0]) == kModuleCount);

const ModuleRegistrationFunction* s_RegistrationFunctions = kModuleRegistrationFunctions;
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
        s_RegistrationFunctions[i]();
}

const ModuleRegistrationFunction*
SetModuleRegistrationFunctionsForTests(const ModuleRegistrationFunction* functions)
{
    const ModuleRegistrationFunction* previous = s_RegistrationFunctions;
    s_RegistrationFunctions = functions != nullptr ? functions : kModuleRegistrationFunctions;
    return previous;
}

void* GetLibrarySymbol(void* library, const core::string& name)
{
    // A null handle means "every loaded library" to dlsym: never pass it on.
    if (library == nullptr)
        return nullptr;
    return dlsym(library, name.c_str());
}
