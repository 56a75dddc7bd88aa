// JsonUtility's read over the real runtime: fuzzed text read as FromJsonOverwrite reads it into a
// fixed script class with one field of every kind (the script field readers' FuzzFields.cs),
// then written back, as a script would next call ToJson. The first input byte chooses the class
// (bit 0: the variant whose fields have other types); the rest is the text. The runtime starts
// once per process, on a data folder this target writes with our builder.
#include "Fuzz/Common/FuzzScriptRuntime.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/ScriptingAPI/JsonUtilityBindings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kAssembly = "Assembly - FuzzFields.dll";

ScriptingClassHandle s_Classes[2] = {};

[[noreturn]] void Fail(const char* what)
{
    FailScriptRuntimeSetUp("JsonUtilityOverwrite", what);
}

ScriptingObjectPtr NewInstance(ScriptingClassHandle klass)
{
    return NewScriptObjectForFuzzing("JsonUtilityOverwrite", klass);
}

void InitializeOnce()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    StartScriptRuntimeForFuzzing("JsonUtilityOverwrite", "json-utility", FUZZ_FIELDS_ASSEMBLY_PATH,
                                 {{"FuzzFields", "", kAssembly}});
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
