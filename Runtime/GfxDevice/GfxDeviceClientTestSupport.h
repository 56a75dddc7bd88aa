#pragma once
// A test reader of the device client's stream: it reads the commands the client wrote, in
// order, performs them on a real device (proxies resolved, results stored in the proxies) and
// signals the client's completion semaphore after synchronous commands. It understands the
// generated commands and the hand-written ones the tests use; any other id stops it.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommandStream.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <cstring>
#include <thread>
#include <vector>

class GfxClientTestReader
{
public:
    GfxClientTestReader(GfxDeviceClient& client, GfxDevice& device) : m_Client(client), m_Device(device)
    {
        m_Reader.SetStream(client.GetLiveStream(), false);
    }

    struct Payload
    {
        const void* data = nullptr;
        size_t size = 0;
        bool inRing = false;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint32_t> ids;
    std::vector<Payload> payloads; // texture uploads and buffer data, in order
    std::vector<uint32_t> fences;
    std::vector<uint32_t> drawnChunkVertices;

    // Reads and performs one command; false after WorkerQuit or an id it cannot read.
    bool ReadOne()
    {
        const uint32_t id = m_Reader.ReadCommand();
        ids.push_back(id);
        if (ReplayGeneratedGfxCommand(m_Reader, m_Device, id))
        {
            m_Reader.Release();
            return true;
        }
        const bool known = ReadHandWritten(id);
        m_Reader.Release();
        // After WorkerQuit's signal the client may destroy its stream at once.
        if (IsGfxCommandSynchronous(id))
            m_Client.GetCompletionSemaphore().Signal();
        return known && id != GfxCommands::kWorkerQuit;
    }

    // Reads until WorkerQuit (or an unreadable id).
    void RunUntilQuit()
    {
        while (ReadOne())
        {
        }
    }

    GfxCommandReader& GetReader() { return m_Reader; }

private:
    void Keep(const void* data, size_t size)
    {
        Payload payload;
        payload.data = data;
        payload.size = size;
        const uint8_t* ring = m_Reader.GetStream()->GetBuffer();
        payload.inRing = data != nullptr && static_cast<const uint8_t*>(data) >= ring &&
                         static_cast<const uint8_t*>(data) < ring + m_Reader.GetStream()->GetSize();
        if (data != nullptr)
            payload.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        payloads.push_back(std::move(payload));
    }

    template <typename T>
    T Read()
    {
        return m_Reader.Read<T>();
    }

    bool ReadHandWritten(uint32_t id)
    {
        switch (id)
        {
        case GfxCommands::kWorkerQuit:
        case GfxCommands::Of(kGfxDeviceOpAcquireThreadOwnership):
        case GfxCommands::Of(kGfxDeviceOpReleaseThreadOwnership):
            return true;
        case GfxCommands::Of(kGfxDeviceOpCreateGpuProgram):
            while (GpuProgramRequest* request = m_Client.PopProgramRequest())
            {
                request->result =
                    m_Device.CreateGpuProgram(request->programType, request->sourceRecord, *request->output);
                request->done.Signal();
            }
            return true;
        case GfxCommands::Of(kGfxDeviceOpWaitOnGeometryJobFence):
            fences.push_back(Read<uint32_t>());
            return true;
        case GfxCommands::kReleaseDynamicChunk:
        {
            const auto stride = Read<uint32_t>();
            const auto vertices = Read<uint32_t>();
            Read<int32_t>();
            const auto indices = Read<uint32_t>();
            Read<DynamicGeometryChunk>();
            const size_t vertexBytes = size_t(stride) * vertices;
            Keep(m_Reader.ReadBlockPayload(vertexBytes, m_Scratch), vertexBytes);
            if (indices != 0)
                Keep(m_Reader.ReadBlockPayload(size_t(indices) * 2, m_Scratch), size_t(indices) * 2);
            return true;
        }
        case GfxCommands::kDrawDynamicChunk:
        {
            Read<uint32_t>();
            Read<uint32_t>();
            Read<const void*>();
            Read<DynamicGeometryChunk>();
            const auto ranges = Read<int32_t>();
            const auto* first =
                static_cast<const DrawBuffersRange*>(m_Reader.ReadInline(size_t(ranges) * 32));
            drawnChunkVertices.push_back(first != nullptr ? first->vertexCount : 0);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpBeginFrame):
            m_Device.BeginFrame();
            return true;
        case GfxCommands::Of(kGfxDeviceOpEndFrame):
            m_Device.EndFrame();
            return true;
        case GfxCommands::Of(kGfxDeviceOpClear):
        {
            const auto flags = Read<uint32_t>();
            const auto color = Read<ColorRGBAf>();
            const auto depth = Read<float>();
            const auto stencil = Read<uint32_t>();
            m_Device.Clear(flags, color, depth, stencil);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpSetViewport):
            m_Device.SetViewport(Read<RectInt>());
            return true;
        case GfxCommands::Of(kGfxDeviceOpSetWorldMatrix):
            m_Device.SetWorldMatrix(Read<Matrix4x4f>());
            return true;
        case GfxCommands::Of(kGfxDeviceOpCreateBlendState):
        {
            auto* state = static_cast<ClientStateObject*>(const_cast<void*>(Read<const void*>()));
            BlendStateDesc desc;
            std::memcpy(&desc, state->description.data(), sizeof(desc));
            state->realState = m_Device.CreateBlendState(desc);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpSetBlendState):
            m_Device.SetBlendState(
                static_cast<const DeviceBlendState*>(GfxDeviceClient::RealState(Read<const void*>())));
            return true;
        case GfxCommands::Of(kGfxDeviceOpCreateVertexBuffer):
        case GfxCommands::Of(kGfxDeviceOpCreateIndexBuffer):
        {
            auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
            proxy->realBuffer = id == GfxCommands::Of(kGfxDeviceOpCreateVertexBuffer)
                                    ? m_Device.CreateVertexBuffer()
                                    : m_Device.CreateIndexBuffer();
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpUpdateBuffer):
        {
            auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
            const auto usage = Read<int32_t>();
            const auto word = Read<int32_t>();
            const auto size = Read<uint64_t>();
            const auto flags = Read<uint32_t>();
            const bool hasData = Read<uint32_t>() != 0;
            const void* data = hasData ? m_Reader.ReadPayload(size, (flags & 1u) != 0, m_Scratch) : nullptr;
            Keep(data, hasData ? size : 0);
            m_Device.UpdateBuffer(proxy->realBuffer, usage, word, size, data, flags);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpEndBufferWrite):
        {
            Read<const void*>();
            Read<uint64_t>();
            const auto size = Read<uint64_t>();
            Keep(m_Reader.ReadPayload(size, false, m_Scratch), size);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpDeleteBuffer):
        {
            auto* proxy = static_cast<ClientBufferProxy*>(const_cast<void*>(Read<const void*>()));
            if (proxy->realBuffer != nullptr)
                m_Device.DeleteBuffer(proxy->realBuffer);
            NIMBO_DELETE(proxy, kMemGfxDevice);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpUploadTexture2D):
        {
            const auto texture = Read<TextureID>();
            const auto dimension = Read<TextureDimension>();
            const auto size = Read<uint64_t>();
            const auto width = Read<int32_t>();
            const auto height = Read<int32_t>();
            const auto format = Read<TextureFormat>();
            const auto mips = Read<int32_t>();
            const auto flags = Read<uint32_t>();
            const auto word9 = Read<uint32_t>();
            const auto word10 = Read<uint32_t>();
            const void* data = m_Reader.ReadPayload(size, (flags & 1u) != 0, m_Scratch);
            Keep(data, size);
            m_Device.UploadTexture2D(texture, dimension, static_cast<const uint8_t*>(data), size, width,
                                     height, format, mips, flags, word9, word10);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpUploadTextureSubData2D):
        {
            Read<TextureID>();
            const auto size = Read<uint64_t>();
            for (int i = 0; i < 6; ++i)
                Read<int32_t>();
            Read<uint32_t>();
            Keep(m_Reader.ReadPayload(size, false, m_Scratch), size);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpUpdateGpuSkinningPoses):
        {
            Read<const void*>();
            const auto count = Read<int32_t>();
            const size_t size = size_t(count) * sizeof(Matrix4x4f);
            Keep(m_Reader.ReadPayload(size, false, m_Scratch), size);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpSetComputeBufferData):
        {
            const auto buffer = Read<ComputeBufferID>();
            const auto size = Read<uint64_t>();
            const void* data = m_Reader.ReadBlockPayload(size, m_Scratch);
            m_Device.SetComputeBufferData(buffer, data, size);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpGetComputeBufferData):
        {
            const auto buffer = Read<ComputeBufferID>();
            void* destination = const_cast<void*>(Read<const void*>());
            const auto size = Read<uint64_t>();
            m_Device.GetComputeBufferData(buffer, destination, size);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpCreateSparseTexture):
        {
            const auto texture = Read<TextureID>();
            const auto width = Read<int32_t>();
            const auto height = Read<int32_t>();
            const auto format = Read<TextureFormat>();
            const auto mips = Read<int32_t>();
            const auto word = Read<uint32_t>();
            auto* cell = static_cast<SparseTextureInfo*>(const_cast<void*>(Read<const void*>()));
            *cell = m_Device.CreateSparseTexture(texture, width, height, format, mips, word);
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpCaptureScreenshot):
        {
            const auto left = Read<int32_t>();
            const auto bottom = Read<int32_t>();
            const auto width = Read<int32_t>();
            const auto height = Read<int32_t>();
            auto* pixels = static_cast<uint8_t*>(const_cast<void*>(Read<const void*>()));
            auto* cell = static_cast<uint32_t*>(const_cast<void*>(Read<const void*>()));
            *cell = m_Device.CaptureScreenshot(left, bottom, width, height, pixels) ? 1u : 0u;
            return true;
        }
        case GfxCommands::Of(kGfxDeviceOpSetRenderTargets):
            Read<RenderTargetSetup>();
            return true;
        case GfxCommands::Of(kGfxDeviceOpSetTextureName):
        {
            Read<TextureID>();
            const auto length = Read<uint32_t>();
            m_Reader.ReadInline(length);
            return true;
        }
        default:
            return false;
        }
    }

    GfxDeviceClient& m_Client;
    GfxDevice& m_Device;
    GfxCommandReader m_Reader;
    dynamic_array<uint8_t> m_Scratch{kMemTempAlloc};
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
