#pragma once
// Runtime statics: engine globals whose set-up must wait until the runtime is initialised.
// Static initializers only register an init and a cleanup callback with an order key into one
// fixed table of 400 records (no allocation, constant-initialised, so registering before any
// other global exists is safe). Pending inits run sorted by key (smaller first) on every
// ExecutePendingRuntimeStaticInitializers; cleanups run once at shutdown in reverse table order.
// Main thread only; nothing is locked. A 401st registration ends the process with exit code -1.
#include <cstdint>

using RuntimeStaticCallback = void (*)(void* userData);

struct RuntimeStaticRecord
{
    int32_t orderKey;
    void* userData;
    RuntimeStaticCallback init;
    RuntimeStaticCallback cleanup;
    uint8_t done;
};

class RuntimeStaticTable
{
public:
    static constexpr int kMaxRecords = 400;

    constexpr RuntimeStaticTable() : m_Records{}, m_Count(0) {}

    void Register(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                  void* userData);
    void ExecutePendingInitializers();
    void ExecuteCleanups();

    int GetCount() const { return m_Count; }
    const RuntimeStaticRecord& GetRecord(int index) const { return m_Records[index]; }

private:
    RuntimeStaticRecord m_Records[kMaxRecords];
    int m_Count;
};

// Registration for initializers that keep no name: the object exists only to run the
// registration from a static initializer.
struct RuntimeStaticRegistrar
{
    RuntimeStaticRegistrar(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                           void* userData);
};

// The process-wide table.
void RegisterRuntimeStatic(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                           void* userData);
RuntimeStaticRegistrar RegisterRuntimeStaticUnnamed(RuntimeStaticCallback init, RuntimeStaticCallback cleanup,
                                                    int32_t orderKey, void* userData);
void ExecutePendingRuntimeStaticInitializers();
void ExecuteRuntimeStaticCleanups();
