#pragma once
// The managed JsonUtility: script objects to JSON text and back through the JSON command
// programs of the scripting host. Each call builds the program of the class at hand, runs it
// once and frees it; the host's per-class cache gets its JSON programs (keys 8 and 9) from the
// builders this module registers on initialize and withdraws on clean-up. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"

#include <cstddef>

// Append the class's JSON write / read program to the cache as its own slot.
void BuildJsonWriteCommands(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t& depthReported);
void BuildJsonReadCommands(ScriptingClassHandle klass, SerializationCommandCache& cache, uint8_t& depthReported);
void RegisterJsonCommandBuilders();
void UnregisterJsonCommandBuilders();

// The object's serializable fields as JSON text, pretty-printed with 4 spaces when asked.
void JsonUtilitySerialize(ScriptingObjectPtr object, ScriptingClassHandle klass, bool pretty, core::string& out);
// Reads the text into the target, or into a new object of the class when target is null (its
// parameterless constructor run; returned through created). False with the reader's error text
// when the text does not parse or is not an object; nothing is left allocated either way.
bool JsonUtilityDeserialize(const char* text, ScriptingObjectPtr target, ScriptingClassHandle klass,
                            ScriptingObjectPtr* created, core::string& error);

namespace JsonUtilityBindings
{
ScriptingStringPtr ToJson(ScriptingObjectPtr object, bool prettyPrint);
ScriptingObjectPtr FromJson(ScriptingStringPtr json, ScriptingTypePtr type);
void FromJsonOverwrite(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite);
} // namespace JsonUtilityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(JsonUtility);
