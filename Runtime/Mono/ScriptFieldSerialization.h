#pragma once
// The programs that move a script instance's serialized fields through the transfer classes.
// For each script class and transfer a flat array of fixed-size commands is built once by
// reflecting over the class and its bases, cached in the class's MonoScriptCache, and run
// against each instance: no reflection and no allocation per field while transferring.
//
// Programs may be built and run on any thread attached to the runtime; a class's command cache
// is installed with one compare-exchange and only read afterwards.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"

#include <cstdint>

struct SerializationCommand;
struct SerializationExecutionContext;

// Low byte: the transfer id; high byte 1: only the fields that can hold object references.
using SerializationCommandKey = uint16_t;
enum : SerializationCommandKey
{
    kSerializationKeyStreamRead = 1,
    kSerializationKeySwappedStreamRead = 2,
    kSerializationKeyStreamWrite = 3,
    kSerializationKeySafeRead = 5,
    kSerializationKeyTypeTree = 6,
    kSerializationKeyRemap = 0x107,
    kSerializationKeyJsonWrite = 8,
    kSerializationKeyJsonRead = 9,
    kSerializationKeyReferencesOnly = 0x100,
};

// ECMA-335 element types as the runtime reports them.
enum ScriptingTypeCode : int
{
    kScriptingTypeBoolean = 0x02,
    kScriptingTypeChar = 0x03,
    kScriptingTypeI1 = 0x04,
    kScriptingTypeU1 = 0x05,
    kScriptingTypeI2 = 0x06,
    kScriptingTypeU2 = 0x07,
    kScriptingTypeI4 = 0x08,
    kScriptingTypeU4 = 0x09,
    kScriptingTypeI8 = 0x0A,
    kScriptingTypeU8 = 0x0B,
    kScriptingTypeR4 = 0x0C,
    kScriptingTypeR8 = 0x0D,
    kScriptingTypeString = 0x0E,
    kScriptingTypeValueType = 0x11,
    kScriptingTypeClass = 0x12,
    kScriptingTypeGenericInstance = 0x15,
    kScriptingTypeSZArray = 0x1D,
};

// Meta flags the primitive chooser adds for bool and char fields.
constexpr uint32_t kMetaFlagScriptBool = 0x100;
constexpr uint32_t kMetaFlagScriptChar = 0x2000000;

using SerializationCommandFunction = void (*)(const SerializationCommand& command,
                                              SerializationExecutionContext& context);

struct SerializationFieldDescription
{
    ScriptingFieldPtr field = nullptr;
    const char* name = "";
    const char* typeName = "";
    ScriptingClassHandle fieldClass = nullptr;
    int typeCode = 0;
    uint32_t offset = 0; // counts the object header
    uint32_t metaFlags = 0;
    ScriptingClassHandle elementClass = nullptr;
    int elementTypeCode = 0;
};

struct SerializationCommand
{
    SerializationCommandFunction function = nullptr;
    SerializationFieldDescription description;
    const char* elementClassName = nullptr;
    SerializationCommandFunction elementCallback = nullptr;
    int nestedCommandCount = 0;
    ScriptingMethodHandle callbackMethod;
    uint8_t isBeforeSerialize = 0;
    uint8_t isAfterDeserialize = 0;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};
    uint8_t depthReported = 0;
};

struct ScriptFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassHandle fieldClass = nullptr;
    ScriptingRuntimeTypePtr fieldType = nullptr;
    int typeCode = 0;
    uint32_t fieldFlags = 0;
    const char* name = "";
    SerializationCommandKey key = 0;
    uint32_t metaFlags = 0;
    int depth = 0;
    const CommonScriptingClasses* commonClasses = nullptr;
    const ScriptFieldInfo* parent = nullptr;
};

struct ScriptInstanceContext
{
    uint8_t isObject = 1;
    ScriptingObjectPtr object = nullptr;
    ScriptingClassHandle klass = nullptr;
    intptr_t base = -1; // for a value: its offset in the containing object, header included

    // Null when there is no instance (a type tree built without one).
    void* FieldAddress(uint32_t fieldOffset) const
    {
        if (object == nullptr)
            return nullptr;
        char* start = reinterpret_cast<char*>(object);
        if (isObject)
            return start + fieldOffset;
        return start + base + fieldOffset - GetScriptingObjectLayout().headerSize;
    }
};

// The array an array command hands to its element callback; count -1 when there is none.
struct ScriptArraySlot
{
    ScriptingArrayPtr array = nullptr;
    int64_t count = -1;
    bool converted = false; // a conversion routine set the field itself: nothing to store back
};

struct SerializationExecutionContext
{
    ScriptInstanceContext instance;
    const SerializationCommand* current = nullptr; // the running command
    const SerializationCommand* end = nullptr;
    void* transfer = nullptr;
    ScriptArraySlot* arraySlot = nullptr;

    template <typename Transfer>
    Transfer& GetTransfer() const
    {
        return *static_cast<Transfer*>(transfer);
    }
};

// What differs between the transfer classes when a program is built.
struct SerializationCommandTable
{
    SerializationCommandFunction (*selectField)(int typeCode, SerializationFieldDescription& description) = nullptr;
    SerializationCommandFunction (*selectArrayElement)(int typeCode, SerializationFieldDescription& description) = nullptr;
    SerializationCommandFunction arrayCommand = nullptr;
    SerializationCommandFunction callbackCommand = nullptr;
    SerializationCommandFunction compositeCommand = nullptr;
    SerializationCommandFunction compositeArrayCommand = nullptr; // element callback of composite arrays
    // The value and object-reference kinds, asked when the primitive chooser has no answer.
    SerializationCommandFunction (*selectBuiltinField)(ScriptingClassHandle klass, int typeCode, bool& hasReferences) = nullptr;
    SerializationCommandFunction (*selectBuiltinArrayElement)(ScriptingClassHandle klass, int typeCode, bool& hasReferences) = nullptr;
};

// The element class of an array class.
ScriptingClassHandle ScriptingClassGetElementClass(ScriptingClassHandle arrayClass);

// The table of the six engine transfers by key; null for another key.
const SerializationCommandTable* GetSerializationCommandTable(SerializationCommandKey key);

struct SerializationCommandCache
{
    static constexpr int kSlotCount = 9;
    int count = 0;
    SerializationCommandKey keys[kSlotCount] = {};
    SerializationCommandList lists[kSlotCount];
};

struct ScriptClassBuildInfo
{
    ScriptingClassHandle klass = nullptr;
    const CommonScriptingClasses* commonClasses = nullptr;
    int depth = 0;
    SerializationCommandKey key = 0;
};

// Builders the other modules add (the JSON transfers' programs); created on first registration.
using SerializationCommandBuilder = void (*)(ScriptingClassHandle klass, SerializationCommandCache& cache,
                                             uint8_t& depthReported);
void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder);
void UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder);

// Appends the program of the class to the list, with the commands the table chooses.
void BuildSerializationCommands(const ScriptClassBuildInfo& info, const SerializationCommandTable& table,
                                SerializationCommandList& list, bool isBase, const ScriptFieldInfo* parent);
// As above with the table of the key's engine transfer (nothing for an unknown key).
void BuildSerializationCommands(const ScriptClassBuildInfo& info, SerializationCommandList& list, bool isBase,
                                const ScriptFieldInfo* parent);
// Whether fields of the class are expanded in place: marked serializable, neither abstract nor an
// interface, from a script assembly the manager holds and not from the core library.
bool IsSerializableNestedType(ScriptingClassHandle klass);
bool ShouldSerializeScriptField(SerializationCommandList& list, ScriptingClassHandle klass, int depth,
                                ScriptFieldInfo& field, const CommonScriptingClasses* commonClasses);

// Adds a slot for the key when the cache has room; the list to fill, or null.
SerializationCommandList* AddSerializationCommandSlot(SerializationCommandCache& cache, SerializationCommandKey key);
SerializationCommandCache* BuildSerializationCommandCache(ScriptingClassHandle klass, uint8_t& depthReported);
void DestroySerializationCommandCache(SerializationCommandCache* cache);
// Null without a script cache or when the class has no program for the key; builds and installs
// the class's command cache on first use.
const SerializationCommandList* GetSerializationCommands(MonoScriptCache* scriptCache, SerializationCommandKey key,
                                                         uint8_t& depthReported);

// How many command caches were built and dropped after losing the install race (for tests).
int GetSerializationCommandCacheRaceLosses();

template <typename Transfer>
void ExecuteSerializationCommands(const SerializationCommand* begin, const SerializationCommand* end,
                                  Transfer& transfer, const ScriptInstanceContext& instance)
{
    SerializationExecutionContext context;
    context.instance = instance;
    context.end = end;
    context.transfer = &transfer;
    for (context.current = begin; context.current < end; ++context.current)
        context.current->function(*context.current, context);
}

template <typename Transfer>
struct SerializationTransferKey;

// Transfers the script fields of one instance; without a script cache (or for the swapped
// reader) the program is built for this call only.
template <typename Transfer>
void TransferScriptInstance(Transfer& transfer, ScriptingObjectPtr instance, ScriptingClassHandle klass,
                            MonoScriptCache* scriptCache)
{
    constexpr SerializationCommandKey key = SerializationTransferKey<Transfer>::kKey;
    uint8_t depthReported = 0;
    const SerializationCommandList* program = GetSerializationCommands(scriptCache, key, depthReported);
    SerializationCommandList temporary;
    if (program == nullptr)
    {
        ScriptClassBuildInfo info{klass, GetCommonScriptingClasses(), 0, key};
        BuildSerializationCommands(info, temporary, false, nullptr);
        program = &temporary;
    }
    ScriptInstanceContext context;
    context.isObject = 1;
    context.object = instance;
    context.klass = klass;
    context.base = -1;
    ExecuteSerializationCommands(program->commands.begin(), program->commands.end(), transfer, context);
}
