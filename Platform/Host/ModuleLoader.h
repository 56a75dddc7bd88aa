#pragma once
// Loading of shared libraries at run time (the managed runtime, native plug-ins). The system
// loader binds every symbol at load (no lazy binding), so a library that loads is complete. The
// last error is per thread: the errno the failing call left, since the system loader has no code
// of its own; when it left none, the error of opening the file, or ENOEXEC for a file that opens
// but does not load. The loader in use can be replaced, for failure injection in
// tests; replacing it is a start-up or test-set-up step, not thread-safe.
#include "Runtime/Core/Containers/String.h"

// Whom a loaded module's exports serve. A private module answers only lookups through its handle;
// a shared one also binds the undefined symbols of libraries loaded after it (the managed runtime,
// whose class library's native helper calls back into it).
enum class ModuleSymbols
{
    kPrivate,
    kShared,
};

class ModuleLoader
{
public:
    virtual ~ModuleLoader() = default;
    // The module's handle, or null (the last error and its text are set).
    virtual void* LoadModule(const char* path, ModuleSymbols symbols = ModuleSymbols::kPrivate) = 0;
    // The address of a symbol the module itself defines (not one of its dependencies), or null.
    virtual void* GetModuleSymbol(void* module, const char* name) = 0;
    // Releases one load of the module; false for a null or unknown handle.
    virtual bool FreeModule(void* module) = 0;
    virtual int GetLastModuleError() = 0;
    // The system's description of the last failure ("" when none).
    virtual core::string GetLastModuleErrorText() = 0;
};

// The loader in use: the system loader unless one was installed.
ModuleLoader& GetModuleLoader();
// Installs loader (null restores the system loader); returns the one that was installed before
// (null when that was the system loader).
ModuleLoader* SetModuleLoader(ModuleLoader* loader);
