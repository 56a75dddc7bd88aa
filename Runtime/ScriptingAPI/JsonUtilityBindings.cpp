/*
 * Converts script objects to JSON text and back by running a JSON transfer over their serializable
 * fields. The managed entry points check their arguments and raise, while JsonUtilitySerialize and
 * JsonUtilityDeserialize do the work and report failure by return value. Raising skips
 * destructors, so strings must be gone, or not yet made, when an exception is raised. Separately,
 * the module registers two builders that fill the host's command cache, one for reading and one
 * for writing.
 */
#include "Runtime/ScriptingAPI/JsonUtilityBindings.h"

#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Mono/ScriptJsonFields.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include <cstdio>
#include <iterator>

namespace
{
// Adds a slot for the key to the cache and builds the class's commands into it. Without a slot it
// leaves depthReported alone. That flag goes into the list before the build and is merged back
// after it, so what one builder has reported is known to the next.
void BuildJsonCommands(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t& depthReported,
                       SerializationCommandKey key)
{
    SerializationCommandList* list = AddSerializationCommandSlot(cache, key);
    if (list == nullptr)
        return;
    list->depthReported = depthReported;
    BuildSerializationCommands({klass, GetCommonScriptingClasses(), 0, key}, *list, false, nullptr);
    depthReported |= list->depthReported;
}

// Answers false while the common classes are unavailable, so the callers then treat the class as a
// plain script class.
bool DerivesFromEngineObject(ScriptingClassHandle klass)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    return common != nullptr && ScriptingClassIsOrDerivesFrom(klass, common->engineObject);
}

// The native type must be exactly MonoBehaviour; a class with no native type, or with another one,
// gives false.
bool MapsToMonoBehaviour(ScriptingClassHandle klass)
{
    const TypeRecord* native = ScriptingClassToNativeType(klass);
    return native != nullptr && native == TypeOf<MonoBehaviour>();
}

// A managed exception unwinds past this frame without running destructors, so the error leaves
// the reading scope as plain bytes before it is raised.
struct JsonError
{
    // Longer messages are cut to 511 characters and a terminator.
    char text[512];
};

// Keeps both strings inside this frame, so they are destroyed on return and the caller can raise
// with only the plain buffer alive. The buffer is written only when the result is false.
bool ReadManagedText(ScriptingStringPtr json, ScriptingObjectPtr target, ScriptingClassHandle klass,
                     ScriptingObjectPtr* created, JsonError& error)
{
    const core::string text = ScriptingStringToUTF8(json);
    core::string message;
    if (JsonUtilityDeserialize(text.c_str(), target, klass, created, message))
        return true;
    // The message goes in as an argument, not as the format, so a percent sign in it stays
    // literal.
    std::snprintf(error.text, sizeof(error.text), "%s", message.c_str());
    return false;
}
} // namespace

void BuildJsonWriteCommands(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t& depthReported)
{
    BuildJsonCommands(klass, cache, depthReported, kSerializationKeyJsonWrite);
}

void BuildJsonReadCommands(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t& depthReported)
{
    BuildJsonCommands(klass, cache, depthReported, kSerializationKeyJsonRead);
}

void RegisterJsonCommandBuilders()
{
    RegisterSerializationCommandBuilder(&BuildJsonReadCommands);
    RegisterSerializationCommandBuilder(&BuildJsonWriteCommands);
}

// Must name the same builders as RegisterJsonCommandBuilders, or one would stay registered after
// clean-up.
void UnregisterJsonCommandBuilders()
{
    UnregisterSerializationCommandBuilder(&BuildJsonReadCommands);
    UnregisterSerializationCommandBuilder(&BuildJsonWriteCommands);
}

void JsonUtilitySerialize(ScriptingObjectPtr object, ScriptingClassHandle klass, bool pretty, core::string& out)
{
    JsonWriteTransfer transfer(kSkipOwnerReferences);
    TransferScriptInstance(transfer, object, klass, nullptr);
    transfer.OutputToString(out, pretty);
}

bool JsonUtilityDeserialize(const char* text, ScriptingObjectPtr target, ScriptingClassHandle klass,
                            ScriptingObjectPtr* created, core::string& error)
{
    // Parsing comes before any object is created or written, so bad text leaves the target
    // unchanged.
    JsonReadTransfer* reader = JsonReadTransfer::Parse(text, kSkipOwnerReferences, error);
    if (reader == nullptr)
        return false;
    if (target == nullptr)
    {
        // An exception from the constructor is logged, not passed on, and reading continues if an
        // object came back.
        ScriptingExceptionPtr exception = nullptr;
        target = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
        if (exception != nullptr)
            LogScriptingException(exception);
        if (created != nullptr)
            *created = target;
    }
    // With no object the fields are skipped, but the result is still true because the text parsed;
    // the caller sees null in created.
    if (target != nullptr)
        TransferScriptInstance(*reader, target, klass, nullptr);
    // The reader belongs to this function once Parse succeeds and is released here.
    JsonReadTransfer::Destroy(reader);
    return true;
}

namespace JsonUtilityBindings
{
ScriptingStringPtr ToJson(ScriptingObjectPtr object, bool prettyPrint)
{
    if (object == nullptr)
        return ScriptingStringNew("");
    ScriptingClassHandle klass = ScriptingObjectGetClass(object);
    // Plain script classes pass the first test and MonoBehaviour scripts the second; other engine
    // objects raise.
    if (DerivesFromEngineObject(klass) && !MapsToMonoBehaviour(klass))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    // Declared after the raise above, which would skip its destructor.
    core::string text;
    JsonUtilitySerialize(object, klass, prettyPrint, text);
    return ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size()));
}

ScriptingObjectPtr FromJson(ScriptingStringPtr json, ScriptingTypePtr type)
{
    // Tested before the type, so empty text with a null type returns null instead of raising.
    if (ScriptingStringLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    ScriptingClassHandle klass = ScriptingTypeToClass(type);
    // Stricter than FromJsonOverwrite: MonoBehaviour scripts are refused as well, since this call
    // has to create the instance itself.
    if (klass == nullptr || ScriptingClassIsAbstract(klass) || DerivesFromEngineObject(klass))
        RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                               klass != nullptr ? ScriptingClassGetName(klass) : "");
    ScriptingObjectPtr created = nullptr;
    JsonError error;
    if (!ReadManagedText(json, nullptr, klass, &created, error))
        RaiseArgumentException("%s", error.text);
    return created;
}

void FromJsonOverwrite(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite)
{
    if (ScriptingStringLength(json) == 0)
        return;
    if (objectToOverwrite == nullptr)
        RaiseArgumentNullException("objectToOverwrite");
    ScriptingClassHandle klass = ScriptingObjectGetClass(objectToOverwrite);
    if (DerivesFromEngineObject(klass) && !MapsToMonoBehaviour(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    JsonError error;
    // The raise happens here, after ReadManagedText has released its strings.
    if (!ReadManagedText(json, objectToOverwrite, klass, nullptr, error))
        RaiseArgumentException("%s", error.text);
}
} // namespace JsonUtilityBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(JsonUtility,
    SCRIPTING_INTERNAL_CALL("NimboEngine.JsonUtility", JsonUtilityBindings, ToJson),
    SCRIPTING_INTERNAL_CALL("NimboEngine.JsonUtility", JsonUtilityBindings, FromJson),
    SCRIPTING_INTERNAL_CALL("NimboEngine.JsonUtility", JsonUtilityBindings, FromJsonOverwrite))


// The JSON serialization module: its internal calls with every other module's, its command
// builders for as long as the engine runs.
void RegisterModule_JSONSerialization()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterJsonUtilityInternalCalls);
    registry.initializeCallbacks.Register(&RegisterJsonCommandBuilders);
    registry.cleanupCallbacks.Register(&UnregisterJsonCommandBuilders);
}
