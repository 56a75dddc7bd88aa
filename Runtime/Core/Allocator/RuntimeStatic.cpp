/*
 * Queues init and cleanup callbacks in one process-wide table and runs them later in key order.
 * The free functions and the registrar constructor all append to that table; an execute call then
 * sorts it in place and runs what is pending. Cleanups walk the same array backwards, so their
 * order depends on the last sort.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <cstdlib>

namespace
{
// Constant initialisation matters: a constructor run during start-up could wipe records that other
// static initializers had already added.
constinit RuntimeStaticTable s_RuntimeStatics;
} // namespace

void RuntimeStaticTable::Register(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                                  void* userData)
{
    if (m_Count >= kMaxRecords)
        std::exit(-1);
    m_Records[m_Count] = RuntimeStaticRecord{orderKey, userData, init, cleanup, 0};
    ++m_Count;
}

void RuntimeStaticTable::ExecutePendingInitializers()
{
    // Stable insertion sort: no allocation this early, and equal keys keep registration order.
    for (int i = 1; i < m_Count; ++i)
    {
        // Copied out because the shift overwrites this slot; keys 1, -1, 0 become -1, 1, 0 and
        // then -1, 0, 1.
        const RuntimeStaticRecord record = m_Records[i];
        int j = i;
        for (; j > 0 && m_Records[j - 1].orderKey > record.orderKey; --j)
            m_Records[j] = m_Records[j - 1];
        m_Records[j] = record;
    }
    // The count is re-read after every callback: records registered by a callback run too.
    for (int i = 0; i < m_Count; ++i)
    {
        // Late records are not sorted in yet: a key of -5 added by an init runs at the end of this
        // pass and moves forward on the next call.
        RuntimeStaticRecord& record = m_Records[i];
        if (record.init != nullptr && record.done == 0)
        {
            record.init(record.userData);
            m_Records[i].done = 1;
        }
    }
}

// The done flag is neither read nor cleared, so a cleanup must cope with an init that never ran
// and with a repeated call.
void RuntimeStaticTable::ExecuteCleanups()
{
    for (int i = m_Count - 1; i >= 0; --i)
        if (m_Records[i].cleanup != nullptr)
            m_Records[i].cleanup(m_Records[i].userData);
}

RuntimeStaticRegistrar::RuntimeStaticRegistrar(RuntimeStaticCallback init, RuntimeStaticCallback cleanup,
                                               int32_t orderKey, void* userData)
{
    s_RuntimeStatics.Register(init, cleanup, orderKey, userData);
}

void RegisterRuntimeStatic(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                           void* userData)
{
    s_RuntimeStatics.Register(init, cleanup, orderKey, userData);
}

RuntimeStaticRegistrar RegisterRuntimeStaticUnnamed(RuntimeStaticCallback init, RuntimeStaticCallback cleanup,
                                                    int32_t orderKey, void* userData)
{
    return RuntimeStaticRegistrar(init, cleanup, orderKey, userData);
}

void ExecutePendingRuntimeStaticInitializers()
{
    s_RuntimeStatics.ExecutePendingInitializers();
}

void ExecuteRuntimeStaticCleanups()
{
    s_RuntimeStatics.ExecuteCleanups();
}
