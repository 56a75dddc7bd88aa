#pragma once
// What the physics manager hands the kit, as the kit layer's tests and benchmarks hand it: the
// engine allocator callback ("Physics" label, 16-byte alignment), an error callback that
// records, a CPU dispatcher that makes each task one engine job, the completion task the fixed
// step waits on, and the fixed step's simulate-wait-fetch sequence.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

class KitEngineAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char*, int) override
    {
        if (typeName != nullptr && strcmp(typeName, "btAlignedAlloc") == 0)
            m_BulletBlocks.fetch_add(1, std::memory_order_relaxed);
        m_Allocations.fetch_add(1, std::memory_order_relaxed);
        return AllocateWithLabelAndOptions(size, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    }
    void deallocate(void* ptr) override
    {
        m_Frees.fetch_add(ptr != nullptr, std::memory_order_relaxed);
        FreeWithLabel(ptr, kMemPhysics);
    }
    int Allocations() const { return m_Allocations.load(); }
    int Frees() const { return m_Frees.load(); }
    int BulletBlocks() const { return m_BulletBlocks.load(); }

private:
    std::atomic<int> m_Allocations{0};
    std::atomic<int> m_Frees{0};
    std::atomic<int> m_BulletBlocks{0};
};

class KitRecordingErrorCallback : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<PxErrorCode::Enum> codes;
    std::vector<std::string> messages;
};

// Each kit task is one engine job; the job runs the task and then releases it.
class KitJobDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override
    {
        JobGroupFence fence;
        SubmitJob(fence, &KitJobDispatcher::RunTask, &task, 1);
        ClearFence(fence);
    }
    PxU32 getWorkerCount() const override { return static_cast<PxU32>(GetWorkerThreadCount()); }

private:
    static void RunTask(void* data)
    {
        PxBaseTask* task = static_cast<PxBaseTask*>(data);
        task->run();
        task->release();
    }
};

class KitCompletionTask : public PxLightCpuTask
{
public:
    void run() override { m_Finished.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
    bool Finished() const { return m_Finished.load(std::memory_order_acquire); }
    void Reset() { m_Finished.store(false); }

private:
    std::atomic<bool> m_Finished{false};
};

// The pair flags a collider asks for through word 0 (flags << 8) and that the default shader
// reads back, as the engine's filter shader does; the trigger and contact defaults otherwise.
inline PxFilterFlags KitTestFilterShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
                                         PxFilterData d1, PxPairFlags& pairFlags, const void*, PxU32)
{
    pairFlags = (d0.word0 >> 8) | (d1.word0 >> 8);
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1))
        pairFlags |= PxPairFlag::eTRIGGER_DEFAULT;
    else
        pairFlags |= PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

// A scene as the physics manager describes it: earth gravity, the given shader and callback, the
// engine's dispatcher.
inline PxScene* KitCreateScene(PxPhysics& physics, PxCpuDispatcher& dispatcher, PxSimulationFilterShader shader,
                               PxSimulationEventCallback* callback = nullptr)
{
    PxSceneDesc desc(physics.getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = shader;
    desc.cpuDispatcher = &dispatcher;
    desc.simulationEventCallback = callback;
    return physics.createScene(desc);
}

// One fixed step as the physics manager runs it: simulate with the completion task, drop the
// own reference, wait for the task while running jobs, then fetch (inFetch is true meanwhile).
inline bool KitRunFixedStep(PxScene& scene, KitCompletionTask& completion, float dt, bool* inFetch = nullptr)
{
    completion.Reset();
    completion.setContinuation(*scene.getTaskManager(), nullptr);
    if (!scene.simulate(dt, &completion))
        return false;
    completion.removeReference();
    while (!completion.Finished())
        if (!ExecuteOneJob())
            std::this_thread::yield();
    if (inFetch != nullptr)
        *inFetch = true;
    bool fetched = scene.fetchResults(true);
    if (inFetch != nullptr)
        *inFetch = false;
    return fetched;
}
