#pragma once
// The procedural-material service as loading sees it, until its subsystem lands: absent
// (GetSubstanceSystem answers null) unless a test installs one. The count of started loads is
// bumped without atomics by each loading operation's loading-thread work, as the service does.
#include <cstdint>

class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() = default;
    // Applies finished outputs to their textures; forced when loading stops.
    virtual void Update(bool force) = 0;
    // Blocks until every pending generation is done; the loads by path call it before returning.
    virtual void WaitForCompletion() {}

    bool IsBusy() const { return m_PendingOutputs > 0 || m_PendingUpdates > 0 || m_PendingLoads > 0; }

    // The generation thread's commands; stop ends the current generation.
    enum Command : int32_t
    {
        kCommandStop = 5
    };
    // Hands a command to the generation thread without waiting.
    virtual void QueueCommand(Command) {}
    // The generation thread's priority: 0 normal, 2 high.
    virtual void SetGenerationThreadPriority(int32_t) {}

    int32_t GetProcessorUsage() const { return m_ProcessorUsage; }
    // Usages 2 and 3 run the generation thread at high priority.
    void SetProcessorUsage(int32_t usage)
    {
        m_ProcessorUsage = usage;
        SetGenerationThreadPriority(usage == 2 || usage == 3 ? 2 : 0);
    }
    void Stop()
    {
        m_IsRunning = false;
        QueueCommand(kCommandStop);
    }

    int32_t m_StartedLoads = 0;
    int32_t m_PendingOutputs = 0;
    int32_t m_PendingUpdates = 0;
    int32_t m_PendingLoads = 0;
    int32_t m_ProcessorUsage = 0;
    bool m_IsRunning = true;
};

namespace SubstanceSystemDetail
{
inline SubstanceSystem* s_Instance = nullptr;
}

inline SubstanceSystem* GetSubstanceSystem()
{
    return SubstanceSystemDetail::s_Instance;
}
// Tests install a double; null removes it.
inline void SetSubstanceSystem(SubstanceSystem* system)
{
    SubstanceSystemDetail::s_Instance = system;
}
