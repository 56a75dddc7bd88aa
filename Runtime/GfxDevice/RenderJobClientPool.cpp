#include "Runtime/GfxDevice/RenderJobClientPool.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
bool Take(dynamic_array<GfxDeviceClient*>& list, GfxDeviceClient* client)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == client)
        {
            list.erase(list.begin() + i);
            return true;
        }
    }
    return false;
}
} // namespace

RenderJobClientPool& RenderJobClientPool::Get()
{
    static RenderJobClientPool pool;
    return pool;
}

GfxDeviceClient* RenderJobClientPool::Acquire(GfxDeviceClient& main)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = m_Free.size(); i-- > 0;)
        {
            GfxDeviceClient* client = m_Free[i];
            if (client->GetWorker() != main.GetWorker())
                continue;
            m_Free.erase(m_Free.begin() + i);
            m_InUse.push_back(client);
            return client;
        }
    }
    // Made outside the lock: the worker gives clients back meanwhile.
    GfxDevice* device = CreateGfxDeviceClient(main.GetRenderer(), kGfxCreateThreaded | kGfxCreateSecondaryDevice);
    auto* client = dynamic_cast<GfxDeviceClient*>(device);
    if (client == nullptr || client->GetLiveStream() == nullptr || client->GetLiveStream()->GetSize() == 0)
    {
        if (device != nullptr)
            NIMBO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    client->ShareWorkerOf(main);
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.push_back(client);
    return client;
}

void RenderJobClientPool::GiveBack(GfxDeviceClient& client)
{
    Mutex::AutoLock lock(m_Mutex);
    if (Take(m_InUse, &client))
        m_Free.push_back(&client);
}

void RenderJobClientPool::DestroyAll(GfxDeviceClient& main)
{
    dynamic_array<GfxDeviceClient*> doomed(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_Mutex);
        for (dynamic_array<GfxDeviceClient*>* list : {&m_Free, &m_InUse})
        {
            for (size_t i = list->size(); i-- > 0;)
            {
                if ((*list)[i]->GetWorker() != main.GetWorker())
                    continue;
                doomed.push_back((*list)[i]);
                list->erase(list->begin() + i);
            }
        }
    }
    if (doomed.empty())
        return;
    if (CrossThreadStream* stream = main.GetLiveStream())
        for (GfxDeviceClient* client : doomed)
            client->ReleaseSharedResourcesThrough(*stream);
    // The worker may still be reading the streams of clients that were in use.
    main.FinishRendering();
    for (GfxDeviceClient* client : doomed)
        NIMBO_DELETE(client, kMemGfxDevice);
}

size_t RenderJobClientPool::GetFreeCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Free.size();
}

size_t RenderJobClientPool::GetInUseCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.size();
}

void ExecuteRenderJob(void* data)
{
    auto* record = static_cast<RenderJobRecord*>(data);
    RenderJobData* job = record->job;
    auto* client = static_cast<GfxDeviceClient*>(job->device);
    GfxDevice* previous = GetCurrentGfxDevice();
    SetCurrentGfxDeviceForThread(client);
    client->ReapplyCachedState();
    record->function(job, record->shared);
    job->AfterRenderJob();
    // From here on the worker may hand the client to another job.
    client->EndRenderJobStream();
    job->device = nullptr;
    job->Release();
    SetCurrentGfxDeviceForThread(previous);
    NIMBO_DELETE(record, kMemTempJobAlloc);
}
