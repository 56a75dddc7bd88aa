// One synthetic frame of 10,000 device commands (state and state objects, texture bindings, shader
// property blocks of a few hundred bytes and draws) into a counting device: straight to the device
// (mode 0), through the client without a worker (mode 2) and through the client whose worker
// thread replays them (mode 1). Reports ns per command on the recording thread (its wall time,
// which holds the wait at each BeginFrame for the worker's previous present, also reported apart,
// and its own processor time), the worker's time per frame, the stream's reader and writer waits,
// frames per second and ring wraps. The peer sends the same commands as fixed-size records through
// the reader-writer queue library's bounded single-producer ring to a consumer thread calling the
// same counting device, in the same run.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>
#include <readerwriterqueue/readerwritercircularbuffer.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>

namespace
{
constexpr int kDrawsPerFrame = 1000;
constexpr int kCommandsPerDraw = 10;
constexpr int kCommandsPerFrame = kDrawsPerFrame * kCommandsPerDraw;

using Clock = std::chrono::steady_clock;

// Counts what reaches it; the worker's time per frame runs from BeginFrame to the present.
class CountingDevice : public NullGfxDevice
{
public:
    uint64_t commands = 0;
    double frameSeconds = 0.0;
    uint64_t frames = 0;

    void SetBlendState(const DeviceBlendState*) override { ++commands; }
    void SetDepthState(const DeviceDepthState*) override { ++commands; }
    void SetRasterState(const DeviceRasterState*) override { ++commands; }
    void SetStencilState(const DeviceStencilState*, int) override { ++commands; }
    void SetWorldMatrix(const Matrix4x4f&) override { ++commands; }
    void SetBuiltinVector(int, const Vector4f&) override { ++commands; }
    void SetTextures(ShaderType, int, const GfxTextureParam*) override { ++commands; }
    void SetShaderPrograms(ShaderPropertySheet*) override { ++commands; }
    void ApplyShaderPrograms(const ShaderPropertySheet& sheet) override
    {
        benchmark::DoNotOptimize(sheet.GetDataSize());
        ++commands;
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                     VertexDeclaration*, uint32_t) override
    {
        ++commands;
    }
    void BeginFrame() override
    {
        NullGfxDevice::BeginFrame();
        m_FrameStart = Clock::now();
    }
    void PresentSwapChain() override
    {
        frameSeconds += std::chrono::duration<double>(Clock::now() - m_FrameStart).count();
        ++frames;
    }

private:
    Clock::time_point m_FrameStart;
};

// What every frame draws with.
struct FrameInputs
{
    FrameInputs() : sheet(kMemGfxDevice)
    {
        // A few hundred bytes of properties: 8 vectors and a matrix.
        for (int i = 0; i < 8; ++i)
        {
            FastPropertyName name;
            name.index = 100 + i;
            sheet.SetVector(name, Vector4f(float(i), 1.0f, 2.0f, 3.0f));
        }
        Matrix4x4f matrix;
        matrix.SetIdentity();
        FastPropertyName matrixName;
        matrixName.index = 200;
        sheet.SetMatrix(matrixName, matrix);
        world.SetIdentity();
        additive.renderTargets[0].dstBlend = 1;
    }
    ShaderPropertySheet sheet;
    Matrix4x4f world;
    BlendStateDesc opaque, additive;
    DepthStateDesc depth;
    RasterStateDesc raster;
    StencilStateDesc stencil;
    GfxTextureParam bindings[3] = {{TextureID(1), 0, 0}, {TextureID(2), 1, 1}, {TextureID(3), 2, 2}};
};

// The recording thread's wait at BeginFrame for the worker's previous present.
// The recording thread's own processor time: on a loaded machine its wall time also holds the
// time it waited for a processor after each wake-up.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The recording thread's waits at BeginFrame for the worker's previous present: wall time, and
// the processor time it polled for.
double s_BeginFrameSeconds = 0.0;
double s_BeginFrameCpuSeconds = 0.0;

void RecordFrame(GfxDevice& device, FrameInputs& in, GfxBuffer* vertices, GfxBuffer* indices)
{
    const auto begin = Clock::now();
    const double cpuBegin = ThreadCpuSeconds();
    device.BeginFrame();
    s_BeginFrameCpuSeconds += ThreadCpuSeconds() - cpuBegin;
    s_BeginFrameSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
    const DeviceBlendState* blends[2] = {device.CreateBlendState(in.opaque),
                                         device.CreateBlendState(in.additive)};
    const DeviceDepthState* depth = device.CreateDepthState(in.depth);
    const DeviceRasterState* raster = device.CreateRasterState(in.raster);
    const DeviceStencilState* stencil = device.CreateStencilState(in.stencil);
    const VertexStreamSource stream{vertices, 32};
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        device.SetBlendState(blends[draw & 1]);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        device.SetStencilState(stencil, draw & 7);
        in.world.m_Data[12] = float(draw);
        device.SetWorldMatrix(in.world);
        device.SetBuiltinVector(draw & 15, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
        device.SetTextures(kShaderFragment, 3, in.bindings);
        device.SetShaderPrograms(&in.sheet);
        device.ApplyShaderPrograms(in.sheet);
        device.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 3);
    }
    device.EndFrame();
    device.PresentFrame(0);
}

CountingDevice* s_Counting = nullptr;


// range(0): the mode (0 direct, 2 client without worker, 1 threaded client).
void DeviceClientFrame(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    GetGfxDeviceFactories().createNull = []() -> GfxDevice*
    {
        s_Counting = NIMBO_NEW(CountingDevice, kMemGfxDevice);
        return s_Counting;
    };
    const uint32_t flags = mode == 0 ? kGfxCreateDirect : mode == 1 ? kGfxCreateThreaded : 0u;
    GfxDevice* device = CreateGfxDeviceClient(kGfxRendererNull, flags);
    if (device == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    auto* client = mode != 0 ? static_cast<GfxDeviceClient*>(device) : nullptr;
    FrameInputs inputs;
    GfxBuffer* vertices = device->CreateVertexBuffer();
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->FinishRendering();
    const uint64_t commandsBefore = s_Counting->commands;

    CrossThreadStream* ring = client != nullptr ? client->GetLiveStream() : nullptr;
    uint32_t lastPosition = ring != nullptr ? ring->GetWriterPosition() : 0;
    uint64_t wraps = 0;
    double recordingSeconds = 0.0;
    double recordingCpuSeconds = 0.0;
    s_BeginFrameSeconds = 0.0;
    s_BeginFrameCpuSeconds = 0.0;
    const auto runStart = Clock::now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        RecordFrame(*device, inputs, vertices, indices);
        recordingCpuSeconds += ThreadCpuSeconds() - cpuStart;
        recordingSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (ring != nullptr)
        {
            // A frame is far smaller than the ring, so the position drops once per pass.
            const uint32_t position = ring->GetWriterPosition();
            wraps += position < lastPosition ? 1 : 0;
            lastPosition = position;
        }
    }
    device->FinishRendering(); // the worker has performed every frame once this returns
    const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    const double frames = double(state.iterations());
    state.counters["ns_per_command"] = recordingSeconds * 1e9 / (frames * kCommandsPerFrame);
    // Without the polls for the previous present: what recording a command costs this thread.
    state.counters["cpu_ns_per_command"] =
        (recordingCpuSeconds - s_BeginFrameCpuSeconds) * 1e9 / (frames * kCommandsPerFrame);
    state.counters["begin_frame_wait_ms"] = s_BeginFrameSeconds * 1e3 / frames;
    state.counters["device_frame_ms"] =
        s_Counting->frames != 0 ? s_Counting->frameSeconds * 1e3 / double(s_Counting->frames) : 0.0;
    state.counters["fps"] = frames / runSeconds;
    state.counters["ring_wraps"] = double(wraps);
    state.counters["reader_wait_ms"] = ring != nullptr ? ring->GetReaderWaitSeconds() * 1e3 : 0.0;
    state.counters["writer_wait_ms"] = ring != nullptr ? ring->GetWriterWaitSeconds() * 1e3 : 0.0;
    if (s_Counting->commands - commandsBefore != uint64_t(frames) * kCommandsPerFrame)
        state.SkipWithError("the device did not get every command");

    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    device->FinishRendering();
    NIMBO_DELETE(device, kMemGfxDevice);
    SetExecutingGfxDevice(nullptr);
    SetGfxThreadingMode(0);
    ResetGfxDeviceFactories();
}

// The peer: each command as one fixed-size record, large enough for the property block.
struct Record
{
    uint32_t id;
    uint32_t size;
    std::array<uint8_t, 504> bytes;
};

void QueueFrame(benchmark::State& state)
{
    CountingDevice device;
    FrameInputs inputs;
    const DeviceBlendState* blend = device.CreateBlendState(inputs.opaque);
    const DeviceDepthState* depth = device.CreateDepthState(inputs.depth);
    const DeviceRasterState* raster = device.CreateRasterState(inputs.raster);
    const DeviceStencilState* stencil = device.CreateStencilState(inputs.stencil);
    if (inputs.sheet.GetSerializedSize() > sizeof(Record::bytes))
    {
        state.SkipWithError(("the property block of " + std::to_string(inputs.sheet.GetSerializedSize()) +
                             " bytes does not fit a record")
                                .c_str());
        return;
    }
    moodycamel::BlockingReaderWriterCircularBuffer<Record> queue(4096);
    std::atomic<uint64_t> framesDone{0};
    std::thread consumer(
        [&]
        {
            Record record;
            ShaderPropertySheet sheet(kMemTempAlloc);
            // As the device worker does: one layout check while the draws repeat the layout.
            ShaderPropertyLayoutMemo layout;
            const VertexStreamSource stream{nullptr, 32};
            for (;;)
            {
                queue.wait_dequeue(record);
                switch (record.id)
                {
                case 0:
                    return;
                case 1:
                    device.SetBlendState(blend);
                    break;
                case 2:
                    device.SetDepthState(depth);
                    break;
                case 3:
                    device.SetRasterState(raster);
                    break;
                case 4:
                    device.SetStencilState(stencil, int(record.size));
                    break;
                case 5:
                {
                    Matrix4x4f matrix;
                    std::memcpy(&matrix, record.bytes.data(), sizeof(matrix));
                    device.SetWorldMatrix(matrix);
                    break;
                }
                case 6:
                {
                    Vector4f value;
                    std::memcpy(&value, record.bytes.data(), sizeof(value));
                    device.SetBuiltinVector(int(record.size), value);
                    break;
                }
                case 7:
                    device.SetTextures(kShaderFragment, 3,
                                       reinterpret_cast<const GfxTextureParam*>(record.bytes.data()));
                    break;
                case 8:
                    device.SetShaderPrograms(nullptr);
                    break;
                case 9:
                    if (sheet.InitFromSerialized(record.bytes.data(), record.size, &layout))
                        device.ApplyShaderPrograms(sheet);
                    break;
                case 10:
                {
                    DrawBuffersRange range;
                    std::memcpy(&range, record.bytes.data(), sizeof(range));
                    device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 3);
                    break;
                }
                case 11:
                    framesDone.fetch_add(1, std::memory_order_release);
                    break;
                default:
                    break;
                }
            }
        });

    Record record{};
    auto send = [&](uint32_t id, uint32_t size, const void* bytes, size_t length)
    {
        record.id = id;
        record.size = size;
        if (length != 0)
            std::memcpy(record.bytes.data(), bytes, length);
        queue.wait_enqueue(record);
    };
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    const Vector4f vector(1.0f, 0.0f, 0.0f, 1.0f);
    double recordingSeconds = 0.0;
    const auto runStart = Clock::now();
    double recordingCpuSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            send(1, 0, nullptr, 0);
            send(2, 0, nullptr, 0);
            send(3, 0, nullptr, 0);
            send(4, uint32_t(draw & 7), nullptr, 0);
            inputs.world.m_Data[12] = float(draw);
            send(5, 0, &inputs.world, sizeof(inputs.world));
            send(6, uint32_t(draw & 15), &vector, sizeof(vector));
            send(7, 3, inputs.bindings, sizeof(inputs.bindings));
            send(8, 0, nullptr, 0);
            record.id = 9;
            record.size = uint32_t(inputs.sheet.GetSerializedSize());
            inputs.sheet.SerializeTo(record.bytes.data());
            queue.wait_enqueue(record);
            send(10, 0, &range, sizeof(range));
        }
        send(11, 0, nullptr, 0);
        recordingCpuSeconds += ThreadCpuSeconds() - cpuStart;
        recordingSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    while (framesDone.load(std::memory_order_acquire) != uint64_t(state.iterations()))
        std::this_thread::yield();
    const double runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    send(0, 0, nullptr, 0);
    consumer.join();
    const double frames = double(state.iterations());
    state.counters["ns_per_command"] = recordingSeconds * 1e9 / (frames * kCommandsPerFrame);
    state.counters["cpu_ns_per_command"] = recordingCpuSeconds * 1e9 / (frames * kCommandsPerFrame);
    state.counters["fps"] = frames / runSeconds;
    if (device.commands != uint64_t(frames) * kCommandsPerFrame)
        state.SkipWithError("the device did not get every command");
}
} // namespace

BENCHMARK(DeviceClientFrame)
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->ArgName("mode")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(QueueFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
