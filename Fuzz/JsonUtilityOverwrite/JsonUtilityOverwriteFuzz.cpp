// JsonUtility's read over the real runtime: fuzzed text read as FromJsonOverwrite reads it into a
// fixed script class with one field of every kind (the script field readers' FuzzFields.cs),
// then written back, as a script would next call ToJson. The first input byte chooses the class
// (bit 0: the variant whose fields have other types); the rest is the text. The runtime starts
// once per process, on a data folder this target writes with our builder.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzFileSystem.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/IMGUI/IMGUIModuleTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ScriptingAPI/JsonUtilityBindings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kAssembly = "Assembly - FuzzFields.dll";

StyleClassGUIModule s_GUI;
std::string s_Data;
ScriptingClassHandle s_Classes[2] = {};

core::string DataFolder()
{
    return s_Data.c_str();
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "JsonUtilityOverwrite set-up: %s\n", what);
    std::abort();
}

ScriptingObjectPtr NewInstance(ScriptingClassHandle klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    if (object == nullptr || exception != nullptr)
        Fail("the script class cannot be constructed");
    return object;
}

void InitializeOnce()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    InitializeObjectModelForFuzzing();
    InitializeFileSystemForFuzzing();
    s_Data = MakeScratchFolderForFuzzing("json-utility") + "/Game_Data";
    SetScriptingDataFolderFunction(&DataFolder);

    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {FUZZ_FIELDS_ASSEMBLY_PATH};
    description.scripting.scripts = {{"FuzzFields", "", kAssembly}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
        Fail(error.c_str());
    if (!IsScriptingRuntimeLoaded())
        Fail("the runtime did not load");
    SetCurrentDirectoryPath(s_Data.c_str());
    CreatePersistentManager(s_Data.c_str());
    const InstanceID manager =
        GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
    if (InstanceIDToObject(manager) == nullptr || GetMonoManager() == nullptr)
        Fail("the scripting manager did not load");
    s_GUI.classes.guiStyle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "GUIStyle");
    if (s_GUI.classes.guiStyle == nullptr)
        Fail("the engine has no GUIStyle");
    SetIMGUIModule(&s_GUI);
    s_Classes[0] = GetScriptingClass(kAssembly, "", "FuzzFields");
    s_Classes[1] = GetScriptingClass(kAssembly, "", "FuzzFieldsVariant");
    if (s_Classes[0] == nullptr || s_Classes[1] == nullptr)
        Fail("the fuzzed classes are missing");
}

std::vector<uint8_t> Seed(uint8_t mode, bool pretty)
{
    ScriptingClassHandle klass = s_Classes[mode & 1];
    core::string text;
    JsonUtilitySerialize(NewInstance(klass), klass, pretty, text);
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeOnce();
    WriteSeedFile(folder, "fields", Seed(0, false));
    WriteSeedFile(folder, "fields-pretty", Seed(0, true));
    WriteSeedFile(folder, "variant", Seed(1, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size == 0)
        return 0;
    ScriptingClassHandle klass = s_Classes[data[0] & 1];
    // The managed text reaches the reader as a NUL-terminated UTF-8 copy.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ScriptingObjectPtr object = NewInstance(klass);
    core::string error;
    if (JsonUtilityDeserialize(text.c_str(), object, klass, nullptr, error))
    {
        core::string written;
        JsonUtilitySerialize(object, klass, false, written);
    }
    return 0;
}
