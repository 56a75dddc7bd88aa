#pragma once
// Script execution order as the awake-from-load queue sees it, declared below the scripting host
// (Runtime/Mono), which installs the order of script behaviours. The class table holds one entry
// per runtime type index {awake-queue bucket override, default execution order}; every entry is
// {14, 0} (14: no override) and nothing changes them. The execution order of a behaviour's script
// comes from the host through one function that the scripting host (or a test double) fills in;
// with none installed, or when the id is not a script behaviour, the class's default order answers.
// Main thread only.
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

using InstanceID = int32_t;

inline constexpr int32_t kAwakeQueueNoOverride = 14;

struct AwakeQueueClassEntry
{
    int32_t queueIndexOverride;
    int32_t defaultExecutionOrder;
};

class AwakeQueueClassTable
{
public:
    constexpr AwakeQueueClassTable() : m_Entries()
    {
        for (AwakeQueueClassEntry& entry : m_Entries)
            entry = AwakeQueueClassEntry{kAwakeQueueNoOverride, 0};
    }

    // Indices past the table (an uncached or undefined index) answer the start-up entry.
    const AwakeQueueClassEntry& Get(uint32_t runtimeTypeIndex) const
    {
        static constexpr AwakeQueueClassEntry kStartUpEntry{kAwakeQueueNoOverride, 0};
        return runtimeTypeIndex < static_cast<uint32_t>(kRuntimeTypeTableCapacity)
                   ? m_Entries[runtimeTypeIndex]
                   : kStartUpEntry;
    }

private:
    AwakeQueueClassEntry m_Entries[kRuntimeTypeTableCapacity];
};

// Constant-initialized: it exists before any static initializer runs.
inline const AwakeQueueClassTable& GetAwakeQueueClassTable()
{
    static constinit const AwakeQueueClassTable table;
    return table;
}

struct ScriptExecutionOrderRuntime
{
    // True with the order of the behaviour's script when the id resolves to a script behaviour.
    bool (*behaviourScriptExecutionOrder)(InstanceID instanceID, int32_t* order);
};

inline ScriptExecutionOrderRuntime& GetScriptExecutionOrderRuntime()
{
    static ScriptExecutionOrderRuntime runtime{};
    return runtime;
}

inline int32_t GetScriptExecutionOrder(InstanceID instanceID, const TypeRecord* type)
{
    const ScriptExecutionOrderRuntime& runtime = GetScriptExecutionOrderRuntime();
    int32_t order = 0;
    if (runtime.behaviourScriptExecutionOrder != nullptr &&
        runtime.behaviourScriptExecutionOrder(instanceID, &order))
        return order;
    return type != nullptr ? GetAwakeQueueClassTable().Get(type->runtimeTypeIndex).defaultExecutionOrder : 0;
}
