#pragma once
// The process-wide table of the managed runtime's entry points, bound by name from the runtime
// library at start-up (LoadScriptingRuntime) and cleared at exit (UnloadScriptingRuntime). Every
// call into the runtime goes through an entry; an entry is null while no runtime is bound. The
// table is written only on the main thread during start-up and shutdown and read without a
// lock in between.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

#include <cstddef>

struct ScriptingFunctionTable
{
#define SCRIPTING_FUNCTION(returnType, name, parameters, provider) returnType(*name) parameters;
#include "Runtime/Mono/ScriptingFunctions.inc"
#undef SCRIPTING_FUNCTION
};

constexpr int kScriptingFunctionCount = 216;
// The entries form two consecutive groups.
constexpr int kScriptingFunctionFirstGroupCount = 160;
constexpr int kScriptingFunctionSecondGroupCount = 56;
static_assert(sizeof(ScriptingFunctionTable) == kScriptingFunctionCount * sizeof(void*),
              "one pointer per runtime export");
static_assert(kScriptingFunctionFirstGroupCount + kScriptingFunctionSecondGroupCount == kScriptingFunctionCount);

// Export names in table order.
extern const char* const kScriptingFunctionNames[kScriptingFunctionCount];

ScriptingFunctionTable& GetScriptingFunctionTable();
// Entry i as an untyped pointer (null when unbound); i in [0, kScriptingFunctionCount).
void* GetScriptingFunctionEntry(int index);
void SetScriptingFunctionEntry(int index, void* function);
// Every entry null.
void ClearScriptingFunctionTable();
