/*
 * Starts the managed runtime through the bound function table and stops it again. The start hands
 * over folders, configuration, optional debug support and process-wide options, then creates the
 * domain; only once that domain exists are internal calls registered and the engine's scripting
 * services installed. Shutdown stops the runtime while its entry points are still bound, then
 * uninstalls those services in the reverse of their install order. The function table therefore
 * has to be filled before the start and must not be cleared until shutdown has run. The absolute
 * search folders are the one piece of state kept here.
 */
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/MonoBehaviourRuntime.h"

#include "Platform/Host/HostPaths.h"
#include "Platform/Host/SignalHandlers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/StartupServices.h"

namespace
{
std::vector<core::string> s_AbsoluteSearchFolders;

void AddInternalCallToRuntime(const ScriptingInternalCall& call)
{
    // The table is looked up at each call, so this adapter can be handed out as a plain function
    // pointer and holds no runtime state of its own.
    GetScriptingFunctionTable().mono_add_internal_call(call.name, call.function);
}

// The runtime's own symbol format, the one mcs writes beside an assembly as "<file>.mdb".
constexpr int kScriptingDebugFormatMono = 1;

// A development build's assemblies carry their symbols beside them; a shipped folder has none and
// its runtime keeps its debug support off.
bool AssemblyFolderHoldsDebugSymbols(const std::vector<core::string>& searchFolders)
{
    // Only the first folder is examined, the same one that is given to the runtime as its assembly
    // root.
    if (searchFolders.empty() || !DirectoryExists(searchFolders[0]))
        return false;
    StringSet entries;
    EnumerateDirectory(searchFolders[0], entries, kEnumerateRelativeToBase, searchFolders[0]);
    // One match is enough: "Game.dll.mdb" turns debug support on, while "Game.dll" or
    // "Game.exe.mdb" alone does not.
    for (const core::string& entry : entries)
        if (entry.ends_with(".dll.mdb"))
            return true;
    return false;
}
} // namespace

void OnAbortSignal(int)
{
    PrintToConsole("Received abort signal from the operating system\n");
}

void SetScriptingSearchPaths(const std::vector<core::string>& searchFolders, const core::string& configFolder)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    for (size_t i = 0; i < searchFolders.size(); ++i)
        PrintToConsole("Mono path[%d] = '%s'\n", static_cast<int>(i), searchFolders[i].c_str());
    PrintToConsole("Mono config path = '%s'\n", configFolder.c_str());

    // An empty list gives a null assembly root instead of indexing a first element that does not
    // exist.
    runtime.mono_set_dirs(searchFolders.empty() ? nullptr : searchFolders[0].c_str(), configFolder.c_str());
    core::string joined;
    // Folders are joined with ':' between them and none at the ends: "/d/Managed" and "/d/Mono"
    // become "/d/Managed:/d/Mono", and an empty list gives "".
    for (size_t i = 0; i < searchFolders.size(); ++i)
    {
        if (i != 0)
            joined += ':';
        joined += searchFolders[i];
    }
    runtime.mono_set_assemblies_path(joined.c_str());

    // Rebuilt from empty, so a repeated call replaces the earlier folders and index i here still
    // matches index i of the list passed in.
    s_AbsoluteSearchFolders.clear();
    for (const core::string& folder : searchFolders)
        s_AbsoluteSearchFolders.push_back(GetCanonicalPath(folder));
}

bool StartScriptingRootDomain(const std::vector<core::string>& searchFolders, const core::string& configFolder,
                              int argumentCount, const char** arguments)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    s_AbsoluteSearchFolders.clear();
    ShowDebuggerAttachPrompt();
    SetScriptingSearchPaths(searchFolders, configFolder);
    // Number formatting throws later without the parsed configuration.
    runtime.mono_config_parse(nullptr);
    // With the symbols read, managed traces name each frame's file and line.
    if (AssemblyFolderHoldsDebugSymbols(searchFolders))
        runtime.mono_debug_init(kScriptingDebugFormatMono);
    // Both the handler and the chaining choice must be in place before the domain is created,
    // because the runtime sets up its own signal handling during that initialisation.
    SetAbortSignalHandler(&OnAbortSignal);
    runtime.mono_set_signal_chaining(1);
    runtime.mono_set_defaults(0, static_cast<uint32_t>(runtime.mono_parse_default_optimizations(nullptr)));

    static const char* s_NoArguments[] = {""};
    // A null vector overrides whatever count came with it, so the runtime receives one empty
    // program name and is not made to read through a null pointer.
    if (arguments == nullptr)
    {
        arguments = s_NoArguments;
        argumentCount = 1;
    }
    runtime.mono_set_commandline_arguments(argumentCount, arguments, nullptr);

    // The options above are read during this call, so they have to precede it. A null domain
    // returns before any internal call or service is installed.
    MonoDomain* domain = runtime.mono_jit_init_version(kScriptingRootDomainName, "v2.0.50727");
    if (domain == nullptr)
        return false;
    runtime.mono_thread_set_main(runtime.mono_thread_current());
    runtime.mono_nimbo_set_embeddinghostname("Nimbo");
    runtime.mono_runtime_unhandled_exception_policy_set(0);

    // Registration reaches the runtime through this binder, so it has to be set before
    // RegisterAllInternalCalls.
    SetScriptingInternalCallBinder(&AddInternalCallToRuntime);
    RegisterAllInternalCalls();
    InstallScriptingRuntimeAPI();
    InstallScriptingClassLookups();
    InstallScriptCacheQueries();
    InstallScriptingWrappersAndInvocation();
    InstallScriptingRuntimeServices();
    InstallMonoBehaviourRuntime();
    InstallScriptingLiveness();
    return true;
}

void ShutdownScriptingRuntime()
{
    // Removed first, so a message logged while the runtime is going down does not ask for a
    // managed stack trace.
    SetScriptingStackTraceCallback(nullptr);
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    // A null entry means the table is not bound, as after a failed load; the engine-side
    // uninstalls below still run.
    if (runtime.mono_jit_cleanup != nullptr)
    {
        // Shutdown is announced before the pool and the other threads are stopped. The cleanup
        // comes last because it destroys the domain that the earlier calls still rely on.
        runtime.mono_threads_set_shutting_down();
        runtime.mono_runtime_set_shutting_down();
        runtime.mono_thread_pool_cleanup();
        runtime.mono_thread_suspend_all_other_threads();
        runtime.mono_jit_cleanup(runtime.mono_get_root_domain());
    }
    SetScriptingInternalCallBinder(nullptr);
    UninstallScriptingLiveness();
    UninstallMonoBehaviourRuntime();
    UninstallScriptingRuntimeServices();
    UninstallScriptingWrappersAndInvocation();
    UninstallScriptCacheQueries();
    UninstallScriptingClassLookups();
    UninstallScriptingRuntimeAPI();
    s_AbsoluteSearchFolders.clear();
    s_AbsoluteSearchFolders.shrink_to_fit();
}

const std::vector<core::string>& GetScriptingAbsoluteSearchFolders()
{
    // This is a reference to the live list, so its contents change with the next start, path
    // change or shutdown; copy it to keep the values.
    return s_AbsoluteSearchFolders;
}
