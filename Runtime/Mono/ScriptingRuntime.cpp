#include "Runtime/Mono/ScriptingRuntime.h"

#include "Platform/Host/ModuleLoader.h"
#include "Platform/Host/ProcessArguments.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingErrorDetails.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"

#include <cstring>

namespace
{
void* s_Library = nullptr;
ScriptingDataFolderFunction s_DataFolderFunction = nullptr;

// Each argument goes through a fixed buffer as the wide-to-UTF-8 step did; one that does not fit
// is passed empty.
constexpr size_t kArgumentBufferSize = 999;

void ReleaseLibrary()
{
    ClearScriptingFunctionTable();
    SetScriptingUnmanagedThunkMaker(nullptr);
    if (s_Library != nullptr)
    {
        GetModuleLoader().FreeModule(s_Library);
        s_Library = nullptr;
    }
}
} // namespace

bool LoadScriptingRuntime(const std::vector<core::string>& searchPaths, const core::string& configFolder,
                          const core::string& libraryPath, const char* /*logPath*/, int /*flags*/)
{
    ModuleLoader& loader = GetModuleLoader();
    // Shared: the class library's native helper, loaded by the runtime later, binds to its exports.
    s_Library = loader.LoadModule(libraryPath.c_str(), ModuleSymbols::kShared);
    if (s_Library == nullptr)
    {
        const int code = loader.GetLastModuleError();
        AppendScriptingErrorDetails("Unable to load mono library from \"%s\" (error = %d).", libraryPath.c_str(), code);
        // The number alone says little: the system loader's own words, else the error's name.
        const core::string reason = loader.GetLastModuleErrorText();
        AppendScriptingErrorDetails("The system could not load it: %s.",
                                    !reason.empty() ? reason.c_str() : std::strerror(code));
        return false;
    }

    bool missing = false;
    for (int i = 0; i < kScriptingFunctionCount; ++i)
    {
        void* function = loader.GetModuleSymbol(s_Library, kScriptingFunctionNames[i]);
        SetScriptingFunctionEntry(i, function);
        if (function == nullptr)
        {
            AppendScriptingErrorDetails("mono: function %s not found", kScriptingFunctionNames[i]);
            missing = true;
        }
    }
    // Not among the table's names: a library without it gives calls through the invoke only.
    SetScriptingUnmanagedThunkMaker(loader.GetModuleSymbol(s_Library, "mono_method_get_unmanaged_thunk"));
    if (missing)
    {
        // Entries bound so far would point into the released library.
        ReleaseLibrary();
        return false;
    }

    const std::vector<core::string> processArguments = GetProcessArguments();
    std::vector<core::string> copies;
    copies.reserve(processArguments.size());
    for (const core::string& argument : processArguments)
    {
        char buffer[kArgumentBufferSize];
        buffer[0] = '\0';
        if (argument.size() < kArgumentBufferSize)
            std::memcpy(buffer, argument.c_str(), argument.size() + 1);
        copies.emplace_back(buffer);
    }
    std::vector<const char*> argv;
    argv.reserve(copies.size());
    for (const core::string& copy : copies)
        argv.push_back(copy.c_str());

    const bool started = StartScriptingRootDomain(searchPaths, configFolder, static_cast<int>(argv.size()),
                                                  argv.empty() ? nullptr : argv.data());
    if (!started)
    {
        AppendScriptingErrorDetails("mono: initialization failed");
        ReleaseLibrary();
        return false;
    }
    return true;
}

void UnloadScriptingRuntime()
{
    ReleaseLibrary();
}

bool IsScriptingRuntimeLoaded()
{
    return s_Library != nullptr;
}

core::string GetPluginPath(const core::string& pluginName)
{
    // The name comes from managed code; joined unchecked it could name any file on disk.
    if (pluginName.find('/') != core::string::npos || pluginName.find('\\') != core::string::npos ||
        pluginName.find("..") != core::string::npos)
        return pluginName;
    core::string folder = JoinPath(GetScriptingDataFolder(), "Plugins");
    const core::string x86 = JoinPath(folder, "x86");
    if (DirectoryExists(x86))
        folder = x86;
    const core::string candidate = AddFileExtension(JoinPath(folder, pluginName), "dll");
    return FileExists(candidate) ? candidate : pluginName;
}

void SetScriptingDataFolderFunction(ScriptingDataFolderFunction function)
{
    s_DataFolderFunction = function;
}

core::string GetScriptingDataFolder()
{
    return s_DataFolderFunction ? s_DataFolderFunction() : core::string();
}
