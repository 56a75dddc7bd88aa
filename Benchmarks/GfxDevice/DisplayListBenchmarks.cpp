// A pass set-up of about 20 device commands whose program set takes N patched floats, N vectors
// and N matrices from a property sheet, played from a captured display list (GfxDisplayList::Call)
// against issuing the same commands again and against capturing them again, on the client
// without a worker (mode 2) and on the threaded client (mode 1). Reports ns per pass on the
// recording thread. No packaged library records device commands, so the peer is the engine's
// own re-recording path in the same run.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

namespace
{
using DisplayListClock = std::chrono::steady_clock;

// Counts the program sets that reach it: from the worker, or straight from the client without one.
class PassCountingDevice : public NullGfxDevice
{
public:
    // Atomic because in mode 1 the worker adds to it while the benchmark thread owns the reads.
    // Relaxed adds are enough, since DisplayListPass loads the count only after a FinishRendering.
    std::atomic<uint64_t> programSets{0};
    void SetShadersMainThread(const void* stages, const void*, const void*) override
    {
        // Only a set that carries a vertex program counts, so one that clears the programs leaves
        // the total alone.
        if (static_cast<const ClientShaderStagePrograms*>(stages)->programs[kShaderVertex] != nullptr)
            programSets.fetch_add(1, std::memory_order_relaxed);
    }
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const*,
                              const uint8_t* const* buffers) override
    {
        // The buffer array is indexed before the programs are looked at, so it must be a valid
        // array even when no vertex program is set.
        benchmark::DoNotOptimize(buffers[kShaderVertex]);
        if (programs[kShaderVertex] != nullptr)
            programSets.fetch_add(1, std::memory_order_relaxed);
    }
};
// Written by the createNull lambda whenever a null device is made. It is how DisplayListPass
// reaches the counter behind the client.
PassCountingDevice* s_Device = nullptr;

// Applying the program does nothing, so the figures hold the cost of delivering the patched values
// but none for using them.
struct VertexProgram : GpuProgram
{
    VertexProgram() { m_Stage = kShaderVertex; }
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

FastPropertyName Name(const std::string& text)
{
    FastPropertyName name;
    name.Init(text.c_str());
    return name;
}

// Owns everything that the commands point at. Stages hold addresses of this object's own program
// and params, so a Pass must not be copied or moved, and it has to outlive the client that was
// handed those pointers.
struct Pass
{
    explicit Pass(int patched)
    {
        // Every step adds one float, one vector and one matrix, so patched = 8 gives 24 parameters
        // holding 8 * (1 + 4 + 16) = 168 floats.
        for (int i = 0; i < patched; ++i)
        {
            const std::string suffix = std::to_string(i);
            params.AddVectorParam(("bench_Float" + suffix).c_str(), i, 0, 0, 1, -1, nullptr);
            params.AddVectorParam(("bench_Vector" + suffix).c_str(), i, 0, 0, 4, -1, nullptr);
            params.AddMatrixParam(("bench_Matrix" + suffix).c_str(), i, 0, 0, 4, 4, -1, nullptr);
            // The sheet uses the same names as the parameters above. That match is what lets the
            // program set find a value for each of them.
            sheet.SetFloat(Name("bench_Float" + suffix), float(i));
            sheet.SetVector(Name("bench_Vector" + suffix), Vector4f(float(i), 1, 2, 3));
            Matrix4x4f matrix;
            matrix.SetIdentity();
            sheet.SetMatrix(Name("bench_Matrix" + suffix), matrix);
        }
        // Committed once, after the last parameter is added and before any command can use the
        // parameters.
        params.CommitParams();
        stages.programs[kShaderVertex] = &program;
        stages.params[kShaderVertex] = &params;
        world.SetIdentity();
    }

    // The set-up itself: 20 commands.
    void Issue(GfxDevice& device)
    {
        // The four state pointers are null until DisplayListPass creates the states on the client,
        // so that has to happen before the first Issue.
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        device.SetStencilState(stencil, 0);
        device.SetViewport(RectInt(0, 0, 1280, 720));
        device.SetScissorRect(RectInt(0, 0, 1280, 720));
        device.SetWorldMatrix(world);
        device.SetViewMatrix(world);
        device.SetProjectionMatrix(world);
        device.SetBuiltinVector(0, Vector4f(1, 2, 3, 4));
        device.SetBuiltinVector(1, Vector4f(5, 6, 7, 8));
        device.SetSRGBWrite(true);
        device.SetInvertCulling(false);
        device.SetForceCullMode(-1);
        device.SetGlobalDepthBias(0, 0);
        device.SetWireframe(false);
        device.SetStereoTargetEyeMask(3);
        device.DisableScissor();
        device.SetSinglePassStereo(0);
        // The one command here whose work grows with the patched count, and the one
        // PassCountingDevice counts: one Issue adds one program set.
        device.SetShadersMainThread(&stages, &sheet, nullptr);
    }

    VertexProgram program;
    GpuProgramParams params;
    ClientShaderStagePrograms stages;
    ShaderPropertySheet sheet{kMemTempAlloc};
    Matrix4x4f world;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// The values are the second benchmark argument and are cast straight from it, so they also appear
// as numbers in the benchmark's name.
enum Path
{
    kCall = 0,
    kIssueAgain = 1,
    kCaptureAgain = 2,
};

void DisplayListPass(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const auto path = Path(state.range(1));
    const int patched = int(state.range(2));
    // The factory has to be in place before the client is created, because the client's null
    // device comes from it.
    GetGfxDeviceFactories().createNull = []() -> GfxDevice*
    {
        s_Device = NIMBO_NEW(PassCountingDevice, kMemGfxDevice);
        return s_Device;
    };
    auto* client = static_cast<GfxDeviceClient*>(
        CreateGfxDeviceClient(kGfxRendererNull, mode == 1 ? uint32_t(kGfxCreateThreaded) : 0u));
    if (client == nullptr)
    {
        state.SkipWithError("no device");
        return;
    }
    SetCurrentGfxDeviceForThread(client);
    Pass pass(patched);
    pass.blend = client->CreateBlendState(BlendStateDesc());
    pass.depth = client->CreateDepthState(DepthStateDesc());
    pass.raster = client->CreateRasterState(RasterStateDesc());
    pass.stencil = client->CreateStencilState(StencilStateDesc());

    GfxDisplayList* list = nullptr;
    // One capture before the loop supplies the list that kCall replays. The sheet given to
    // EndRecording is the same one later passed to Call.
    client->BeginRecording();
    pass.Issue(*client);
    const bool captured = client->EndRecording(&list, &pass.sheet);
    client->FinishRendering();
    if (!captured || list == nullptr)
    {
        state.SkipWithError("the pass could not be captured");
    }
    else
    {
        // Taken after FinishRendering, so whatever the capture sent to the device is in the
        // baseline and not in the count of timed passes.
        const uint64_t before = s_Device->programSets.load();
        double seconds = 0.0;
        for (auto _ : state)
        {
            // Each pass is timed by hand so that ns_per_pass covers just the switch: 0.002 s over
            // 1000 passes is reported as 2000 ns.
            const auto start = DisplayListClock::now();
            switch (path)
            {
            case kCall:
                list->Call(&pass.sheet);
                break;
            case kIssueAgain:
                pass.Issue(*client);
                break;
            // The final count check covers this path too, so it holds only if a pass reaches the
            // device while it is being captured.
            case kCaptureAgain:
            {
                GfxDisplayList* again = nullptr;
                client->BeginRecording();
                pass.Issue(*client);
                client->EndRecording(&again, &pass.sheet);
                // Dropping the list is inside the timed part, so this path pays for creating and
                // releasing a list on every pass.
                if (again != nullptr)
                    again->Release();
                break;
            }
            }
            seconds += std::chrono::duration<double>(DisplayListClock::now() - start).count();
        }
        // Must come before the count is compared, as commands may still be queued for the worker.
        // It is outside the timed part, so that wait is not charged to a pass.
        client->FinishRendering();
        state.counters["ns_per_pass"] = seconds * 1e9 / double(state.iterations());
        // Guards against timing passes that were dropped: after 1000 iterations the count must
        // have risen by exactly 1000.
        if (s_Device->programSets.load() - before != uint64_t(state.iterations()))
            state.SkipWithError("the device did not get every pass");
        // The list is released while the client that recorded it still exists.
        list->Release();
    }
    state.SetLabel("peer: the same commands issued or captured again (no packaged command recorder)");
    // The thread's current device is cleared before the client is deleted, so it never points at a
    // dead object. The calls after the deletion reset process-wide settings, so the next argument
    // set starts from the same state.
    SetCurrentGfxDeviceForThread(nullptr);
    NIMBO_DELETE(client, kMemGfxDevice);
    SetExecutingGfxDevice(nullptr);
    SetGfxThreadingMode(0);
    ResetGfxDeviceFactories();
}
} // namespace

// Arguments: mode (2 without worker, 1 threaded), path (0 Call, 1 issue again, 2 capture again),
// patched values of each kind.
BENCHMARK(DisplayListPass)
    ->ArgNames({"mode", "path", "patched"})
    ->ArgsProduct({{2, 1}, {kCall, kIssueAgain, kCaptureAgain}, {1, 8, 32}})
    ->UseRealTime();
