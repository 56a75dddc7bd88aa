#pragma once
// A test reader of the device client's stream: the worker's own replay, without its thread and
// over a device the test keeps, that also keeps the ids it read, every payload it read (and
// whether it was used where it lay in the ring) and the first range of each dynamic-chunk draw.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <cstring>
#include <thread>
#include <vector>

class GfxClientTestReader : public GfxDeviceWorker
{
public:
    GfxClientTestReader(GfxDeviceClient& client, GfxDevice& device) : GfxDeviceWorker(client)
    {
        UseRealDevice(&device);
    }

    struct Payload
    {
        const void* data = nullptr;
        size_t size = 0;
        bool inRing = false;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint32_t> ids;
    std::vector<Payload> payloads; // every payload and block, in order
    std::vector<uint32_t> drawnChunkVertices;

    // Reads and performs one command; false after WorkerQuit.
    bool ReadOne()
    {
        const bool more = RunCommand();
        ids.push_back(GetLastCommandId());
        return more;
    }

    // Reads until WorkerQuit.
    void RunUntilQuit()
    {
        while (ReadOne())
        {
        }
    }

protected:
    void OnPayloadRead(const void* data, size_t size) override
    {
        Payload payload;
        payload.data = data;
        payload.size = size;
        const CrossThreadStream* stream = GetReadStream();
        const uint8_t* ring = stream->GetBuffer();
        payload.inRing = data != nullptr && static_cast<const uint8_t*>(data) >= ring &&
                         static_cast<const uint8_t*>(data) < ring + stream->GetSize();
        if (data != nullptr)
            payload.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        payloads.push_back(std::move(payload));
    }
    void OnChunkDrawn(const DrawBuffersRange* ranges, int count) override
    {
        drawnChunkVertices.push_back(ranges != nullptr && count > 0 ? ranges[0].vertexCount : 0);
    }
};

// Runs a reader on its own thread for the life of the object; the client's destruction (or
// Quit) sends the WorkerQuit that ends it.
class GfxClientTestReaderThread
{
public:
    // The reading thread becomes the executing thread, as the worker does.
    GfxClientTestReaderThread(GfxDeviceClient& client, GfxDevice& device)
        : m_Reader(client, device), m_Thread(
                                        [this]
                                        {
                                            SetExecutingGfxThreadToCurrent();
                                            m_Started.Signal();
                                            m_Reader.RunUntilQuit();
                                        })
    {
        m_Started.WaitForSignal();
    }
    ~GfxClientTestReaderThread() { Join(); }
    void Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    GfxClientTestReader& Reader() { return m_Reader; }

private:
    Semaphore m_Started;
    GfxClientTestReader m_Reader;
    std::thread m_Thread;
};

// A threaded client on a real device with a reader thread; destroying it sends WorkerQuit and
// joins the reader.
class ThreadedTestClient
{
public:
    ThreadedTestClient(GfxDevice& device, uint32_t ringSize = kGfxCommandRingSize)
        : m_Client(NIMBO_NEW(GfxDeviceClient, kMemGfxDevice, true, kGfxCreateThreadedFlag, ringSize))
    {
        m_Client->SetRealDevice(&device);
        m_Thread = NIMBO_NEW(GfxClientTestReaderThread, kMemGfxDevice, *m_Client, device);
    }
    ~ThreadedTestClient()
    {
        Finish();
        NIMBO_DELETE(m_Thread, kMemGfxDevice);
    }
    ThreadedTestClient(const ThreadedTestClient&) = delete;
    ThreadedTestClient& operator=(const ThreadedTestClient&) = delete;
    // Everything recorded so far has been performed once this returns.
    void Finish()
    {
        if (m_Client == nullptr)
            return;
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
        m_Thread->Join();
    }
    GfxDeviceClient& Client() { return *m_Client; }
    GfxClientTestReader& Reader() { return m_Thread->Reader(); }

private:
    static constexpr uint32_t kGfxCreateThreadedFlag = 1;
    GfxDeviceClient* m_Client;
    GfxClientTestReaderThread* m_Thread = nullptr;
};
