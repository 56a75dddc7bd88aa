// Recording 10,000 DrawMesh commands into a command buffer from a script (one managed loop of
// the public CommandBuffer.DrawMesh, through its internal call), beside the same recording made
// natively into a RenderingCommandBuffer, in one run: the same mesh and material, a matrix per
// draw, the buffer emptied first. "ns_per_command" is the time of one recorded draw;
// BM_CommandBufferDrawMeshRatio prints both figures and script_over_native (to stay within 3),
// with the time of the buffer's cheapest internal call from the same loop (the crossing's floor).
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include <chrono>

namespace
{
constexpr const char* kCommandBufferAssembly = "Assembly - CommandBufferBench.dll";
constexpr int32_t kDrawCommands = 10000;

struct RecordingObjects
{
    InstanceID mesh = 0;
    InstanceID material = 0;
    bool prepared = false;
};

// The script's mesh and material (kept by the script's statics), made once.
const RecordingObjects* PrepareRecording(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state))
        return nullptr;
    static RecordingObjects objects;
    if (!objects.prepared)
    {
        objects.prepared = true;
        ScriptingInvocation mesh(kCommandBufferAssembly, "", "CommandBufferBench", "PrepareMesh");
        objects.mesh = GetInstanceIDSafe(ScriptingObjectToNative<Object>(mesh.Invoke()));
        // A material the draws name (recording keeps only its instance id).
        Object* material =
            Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
        objects.material = GetInstanceIDSafe(material);
        ScriptingInvocation use(kCommandBufferAssembly, "", "CommandBufferBench", "UseMaterial");
        use.AddObject(ScriptingWrapperFor(material));
        use.Invoke();
    }
    if (objects.mesh == 0 || objects.material == 0)
    {
        state.SkipWithError("the script made no mesh or the material is missing");
        return nullptr;
    }
    return &objects;
}

void SetPerCommand(benchmark::State& state)
{
    state.counters["ns_per_command"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDrawCommands,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One managed loop of kDrawCommands calls; answers what the loop summed, so it cannot be dropped.
int32_t RunScriptLoop(const char* method)
{
    ScriptingInvocation record(kCommandBufferAssembly, "", "CommandBufferBench", method);
    record.AddInt(kDrawCommands);
    ScriptingObjectPtr size = record.Invoke();
    return size != nullptr ? *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(size)) : -1;
}

size_t RecordNatively(RenderingCommandBuffer& buffer, const RecordingObjects& objects)
{
    buffer.Clear();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int32_t i = 0; i < kDrawCommands; ++i)
    {
        matrix.Get(0, 3) = static_cast<float>(i);
        buffer.DrawMesh(objects.mesh, matrix, objects.material, 0, -1, nullptr);
    }
    return buffer.GetSizeInBytes();
}

void BM_CommandBufferDrawMeshFromScript(benchmark::State& state)
{
    if (PrepareRecording(state) == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(RunScriptLoop("RecordDrawMeshes"));
    SetPerCommand(state);
}
BENCHMARK(BM_CommandBufferDrawMeshFromScript)->Unit(benchmark::kMicrosecond);

void BM_CommandBufferDrawMeshNative(benchmark::State& state)
{
    const RecordingObjects* objects = PrepareRecording(state);
    if (objects == nullptr)
        return;
    RenderingCommandBuffer* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordNatively(*buffer, *objects));
    buffer->Release();
    SetPerCommand(state);
}
BENCHMARK(BM_CommandBufferDrawMeshNative)->Unit(benchmark::kMicrosecond);

template <typename Record>
double NanosecondsPerCommand(Record record, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        benchmark::DoNotOptimize(record());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(repeats) * kDrawCommands);
}

void BM_CommandBufferDrawMeshRatio(benchmark::State& state)
{
    const RecordingObjects* objects = PrepareRecording(state);
    if (objects == nullptr)
        return;
    RenderingCommandBuffer* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    double script = 0, native = 0, floor = 0;
    for (auto _ : state)
    {
        script = NanosecondsPerCommand([] { return static_cast<size_t>(RunScriptLoop("RecordDrawMeshes")); }, 20);
        floor = NanosecondsPerCommand([] { return static_cast<size_t>(RunScriptLoop("ReadSizes")); }, 20);
        native = NanosecondsPerCommand([&] { return RecordNatively(*buffer, *objects); }, 20);
    }
    buffer->Release();
    state.counters["script_ns_per_command"] = script;
    state.counters["native_ns_per_command"] = native;
    state.counters["script_over_native"] = native > 0 ? script / native : 0;
    // The cheapest call on the buffer from the same loop: what every recording call pays to cross.
    state.counters["icall_floor_ns_per_call"] = floor;
}
BENCHMARK(BM_CommandBufferDrawMeshRatio)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
