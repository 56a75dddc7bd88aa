#pragma once
// Starts the real scripting runtime once for a fuzz target that reads into script objects: a
// data folder written by our builder under a scratch folder (runtime library, class library,
// engine assembly, the target's game assembly and scripts), the scripting manager loaded from it
// as the player loads it, and the GUI double that names GUIStyle. The target's build defines
// MONO_SHIM_PATH, MONO_CORLIB_PATH and ENGINE_ASSEMBLY_PATH. Aborts with the reason on failure.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] inline void FailScriptRuntimeSetUp(const char* target, const char* what)
{
    std::fprintf(stderr, "%s set-up: %s\n", target, what);
    std::abort();
}

inline void StartScriptRuntimeForFuzzing(const char* target, const char* scratch, const char* gameAssembly,
                                         const std::vector<DataFolderScripting::ScriptClass>& scripts)
{
    static std::string data;
    static StyleClassGUIModule gui;
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();
    data = MakeScratchFolderForFuzzing(scratch) + "/Game_Data";
    SetScriptingDataFolderFunction([]() -> core::string { return data.c_str(); });

    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {gameAssembly};
    description.scripting.scripts = scripts;
    core::string error;
    if (!WriteDataFolder(data.c_str(), description, &error))
        FailScriptRuntimeSetUp(target, error.c_str());
    if (!IsScriptingRuntimeLoaded())
        FailScriptRuntimeSetUp(target, "the runtime did not load");
    // The player runs in its data folder: the assembly paths are relative to it.
    SetCurrentDirectoryPath(data.c_str());
    CreatePersistentManager(data.c_str());
    const InstanceID manager =
        GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
    if (InstanceIDToObject(manager) == nullptr || GetMonoManager() == nullptr)
        FailScriptRuntimeSetUp(target, "the scripting manager did not load");
    gui.classes.guiStyle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "GUIStyle");
    if (gui.classes.guiStyle == nullptr)
        FailScriptRuntimeSetUp(target, "the engine has no GUIStyle");
    SetIMGUIModule(&gui);
}

// A new object of the class with its constructor run; aborts when it cannot be made.
inline ScriptingObjectPtr NewScriptObjectForFuzzing(const char* target, ScriptingClassHandle klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    if (object == nullptr || exception != nullptr)
        FailScriptRuntimeSetUp(target, "the script class cannot be constructed");
    return object;
}
