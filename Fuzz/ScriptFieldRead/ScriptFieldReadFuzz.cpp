// The script field readers over the real runtime: fuzzed bytes read into a fixed script class
// with one field of every kind (FuzzFields.cs) by the stream reader, the byte-swapping reader and
// the tolerant reader, the last one against the stored type tree of the class itself or of a
// variant whose fields have other types. The runtime starts once per process, on a data folder
// this target writes with our builder (runtime library, class library, engine assembly and the
// class's assembly), and the manager loads the assemblies from it as the player does.
//
// The first input byte chooses the reader: bits 0-1 stream, swapped, tolerant, tolerant over the
// variant's tree; bit 2 marks the tolerant reader's data byte-swapped; bit 3 reads a whole
// MonoBehaviour object (its own fields, "m_Script", "m_Name", then the script's fields) bound to
// the class's script as the loader binds it, the tolerant reader over the behaviour's own tree.
// The rest is the data.
#include "Fuzz/Common/FuzzScriptRuntime.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kAssembly = "Assembly - FuzzFields.dll";

struct FuzzedClass
{
    ScriptingClassHandle klass = nullptr;
    MonoScriptCache* cache = nullptr;
    TypeTree* tree = nullptr;
};

FuzzedClass s_Fields;
FuzzedClass s_Variant;
MonoScript* s_Script = nullptr;
TypeTree* s_BehaviourTree = nullptr;

[[noreturn]] void Fail(const char* what)
{
    FailScriptRuntimeSetUp("ScriptFieldRead", what);
}

ScriptingObjectPtr NewInstance(ScriptingClassHandle klass)
{
    return NewScriptObjectForFuzzing("ScriptFieldRead", klass);
}

FuzzedClass Prepare(const char* name)
{
    FuzzedClass prepared;
    prepared.klass = GetScriptingClass(kAssembly, "", name);
    if (prepared.klass == nullptr)
        Fail(name);
    // The cached programs, as a script's instances use them.
    prepared.cache = GetOrCreateMonoScriptCache(prepared.klass, nullptr, 0);
    prepared.cache->Retain();
    prepared.tree = new TypeTree();
    ScriptingObjectPtr instance = NewInstance(prepared.klass);
    TypeTreeTransfer transfer(*prepared.tree, 0);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptInstance(transfer, instance, prepared.klass, prepared.cache);
    transfer.EndTransfer();
    return prepared;
}

void InitializeOnce()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    StartScriptRuntimeForFuzzing("ScriptFieldRead", "script-fields", FUZZ_FIELDS_ASSEMBLY_PATH,
                                 {{"FuzzFields", "", kAssembly}});
    s_Fields = Prepare("FuzzFields");
    s_Variant = Prepare("FuzzFieldsVariant");
    const InstanceID script = GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers.assets",
                                                                                     kFirstMonoScriptLocalIdentifier);
    Object* loaded = InstanceIDToObject(script);
    if (loaded == nullptr || !loaded->IsDerivedFrom(*TypeOf<MonoScript>()))
        Fail("the script did not load");
    s_Script = static_cast<MonoScript*>(loaded);
    if (s_Script->GetScriptingClass() != s_Fields.klass)
        Fail("the script names another class");
}

// A behaviour bound to the script as the loader binds one it produces.
MonoBehaviour* NewBehaviour()
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    behaviour->CreateScriptInstance(s_Script->GetScriptingClass(), s_Script);
    if (behaviour->GetCachedScriptingObject() == nullptr)
        Fail("the behaviour has no script instance");
    return behaviour;
}

const TypeTree& BehaviourTree()
{
    if (s_BehaviourTree == nullptr)
    {
        MonoBehaviour* behaviour = NewBehaviour();
        s_BehaviourTree = new TypeTree();
        GenerateTypeTree(*behaviour, *s_BehaviourTree, 0);
        DestroyObjectChecked(behaviour, true);
    }
    return *s_BehaviourTree;
}

std::vector<uint8_t> WrittenBehaviour(uint8_t mode)
{
    MonoBehaviour* behaviour = NewBehaviour();
    behaviour->SetName("Fuzzed");
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    behaviour->VirtualTransfer(transfer);
    transfer.CompleteWriting();
    DestroyObjectChecked(behaviour, true);
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

void ReadBehaviour(const dynamic_array<uint8_t>& memory, uint8_t mode)
{
    const TypeTree& tree = BehaviourTree();
    MonoBehaviour* behaviour = NewBehaviour();
    MemoryCacheReader source(memory);
    if ((mode & 2) == 0)
    {
        if ((mode & 1) == 0)
        {
            StreamReadTransfer transfer;
            transfer.SetupRead(source, 0, memory.size());
            behaviour->VirtualTransfer(transfer);
            transfer.EndRead();
        }
        else
        {
            SwappedStreamReadTransfer transfer;
            transfer.SetupRead(source, 0, memory.size());
            behaviour->VirtualTransfer(transfer);
            transfer.EndRead();
        }
    }
    else
    {
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), (mode & 4) ? static_cast<int>(kSwapEndianess) : 0, kMemSerialization)
            .InitRead(source, 0, memory.size());
        behaviour->VirtualTransfer(transfer);
        if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
            std::abort(); // a command left a field open
    }
    DestroyObjectChecked(behaviour, true);
}

std::vector<uint8_t> Written(const FuzzedClass& which, uint8_t mode)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    TransferScriptInstance(transfer, NewInstance(which.klass), which.klass, which.cache);
    transfer.CompleteWriting();
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

template <typename Reader>
void StreamRead(const dynamic_array<uint8_t>& memory, ScriptingObjectPtr object)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    TransferScriptInstance(transfer, object, s_Fields.klass, s_Fields.cache);
    transfer.EndRead();
}

void SafeRead(const dynamic_array<uint8_t>& memory, ScriptingObjectPtr object, const TypeTree& tree, uint32_t flags)
{
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), flags, kMemSerialization).InitRead(source, 0, memory.size());
    SafeReadTransfer::ConversionFunction conversion = nullptr;
    if (transfer.BeginTransfer("Base", "MonoBehaviour", &conversion, true) == SafeReadTransfer::kFieldAbsent)
        return;
    TransferScriptInstance(transfer, object, s_Fields.klass, s_Fields.cache);
    transfer.EndTransfer();
    if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
        std::abort(); // a command left a field open
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeOnce();
    WriteSeedFile(folder, "stream", Written(s_Fields, 0));
    WriteSeedFile(folder, "swapped", Written(s_Fields, 1));
    WriteSeedFile(folder, "tolerant", Written(s_Fields, 2));
    WriteSeedFile(folder, "tolerant-variant", Written(s_Variant, 3));
    WriteSeedFile(folder, "tolerant-swapped", Written(s_Fields, 6));
    WriteSeedFile(folder, "behaviour-stream", WrittenBehaviour(8));
    WriteSeedFile(folder, "behaviour-tolerant", WrittenBehaviour(10));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data + 1, data + size);
    if ((mode & 8) != 0)
    {
        ReadBehaviour(memory, mode);
        return 0;
    }
    ScriptingObjectPtr object = NewInstance(s_Fields.klass);
    switch (mode & 3)
    {
    case 0: StreamRead<StreamReadTransfer>(memory, object); break;
    case 1: StreamRead<SwappedStreamReadTransfer>(memory, object); break;
    case 2: SafeRead(memory, object, *s_Fields.tree, (mode & 4) ? static_cast<int>(kSwapEndianess) : 0); break;
    default: SafeRead(memory, object, *s_Variant.tree, (mode & 4) ? static_cast<int>(kSwapEndianess) : 0); break;
    }
    return 0;
}
