// The particle component beside plain copies of the same bytes, each pair in one run:
// - render-time evaluation with every module disabled and the red/blue swap on, over 100,000
//   particles, beside memcpy of the same colour and size bytes (figure to reach: within 2 times);
// - a stream read of a 21-module system (its transfer, the checks, the procedural test) beside
//   memcpy of its serialized bytes (the ratio is reported; the copy is a roof, not a peer).
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Two engine operations are each paired with a memcpy that reports the same number of bytes per
// iteration. The render pair works on generated colours and sizes; the stream pair shares the
// buffer that StoredSystem fills once by serializing a freshly made system. MakeBenchSystem
// supplies the components, and each function that takes one deletes it when done.
constexpr size_t kRenderParticles = 100000;

ParticleSystem* MakeBenchSystem()
{
    // The static guards the global setup, so it runs once however many systems are made. Every
    // call still produces a new system, which the caller must delete.
    static const bool initialized = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        return true;
    }();
    (void)initialized;
    return static_cast<ParticleSystem*>(
        Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void BM_EvaluateRenderDataWithRedBlueSwap(benchmark::State& state)
{
    ParticleSystem* system = MakeBenchSystem();
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(kRenderParticles + 32);
    particles.Resize(kRenderParticles);
    for (size_t i = 0; i < kRenderParticles; ++i)
    {
        // Varies the colour bytes between particles, so the red/blue swap works on real
        // differences and not on one repeated value.
        particles.color[i] = static_cast<uint32_t>(i * 2654435761u);
        particles.size[0][i] = float(i % 97) * 0.01f;
    }
    std::vector<uint32_t> colors(kRenderParticles + 4);
    std::vector<float> sizes(kRenderParticles + 4);
    ParticleRenderValues out;
    // The output struct only points into the two vectors, so they must outlive the loop and must
    // not be resized. Only the first size axis gets a buffer.
    out.colors = colors.data();
    out.sizes[0] = sizes.data();
    const ParticleRenderModules modules = GetParticleRenderModules(*system);
    // This flag turns the swap on and lives in shared capabilities, not in the system. It is set
    // to false again after the loop so that later benchmarks don't inherit it.
    GetGraphicsCaps().vertexColorsBGRA = true;
    for (auto _ : state)
    {
        ParticleSystem::EvaluateRenderData(modules, particles, out);
        benchmark::DoNotOptimize(colors.data());
        benchmark::ClobberMemory();
    }
    GetGraphicsCaps().vertexColorsBGRA = false;
    // Eight bytes per particle: four of colour and four of size, or 800,000 per iteration, the
    // same figure the memcpy benchmark reports.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRenderParticles * 8));
    DeleteObjectImmediate(system);
}
BENCHMARK(BM_EvaluateRenderDataWithRedBlueSwap);

void BM_MemcpyOfTheColourAndSizeBytes(benchmark::State& state)
{
    std::vector<uint32_t> colorsIn(kRenderParticles, 0x11223344u), colorsOut(kRenderParticles);
    std::vector<float> sizesIn(kRenderParticles, 0.5f), sizesOut(kRenderParticles);
    for (auto _ : state)
    {
        std::memcpy(colorsOut.data(), colorsIn.data(), kRenderParticles * 4);
        std::memcpy(sizesOut.data(), sizesIn.data(), kRenderParticles * 4);
        benchmark::DoNotOptimize(colorsOut.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRenderParticles * 8));
}
BENCHMARK(BM_MemcpyOfTheColourAndSizeBytes);

dynamic_array<uint8_t>& StoredSystem()
{
    static dynamic_array<uint8_t> bytes(kMemSerialization);
    // The first caller pays for the serialization and later ones get the stored bytes. Both stream
    // benchmarks call this before their timed loop, so the write is never measured.
    if (bytes.empty())
    {
        ParticleSystem* system = MakeBenchSystem();
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(kSkipOwnerReferences);
        write.SetupWrite(sink);
        system->VirtualTransfer(write);
        // Writing is completed before the system is deleted and before the bytes are handed out,
        // so readers get the finished stream.
        write.CompleteWriting();
        DeleteObjectImmediate(system);
    }
    return bytes;
}

void BM_StreamReadOfA21ModuleSystem(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredSystem();
    ParticleSystem* system = MakeBenchSystem();
    for (auto _ : state)
    {
        // A new reader and transfer per iteration start again at offset 0. Their construction is
        // therefore part of the measured time.
        MemoryCacheReader source(bytes);
        StreamReadTransfer read(kSkipOwnerReferences);
        read.SetupRead(source, 0, bytes.size());
        // Every iteration loads into the same system, so from the second one on the read
        // overwrites values it has already loaded; creating the object is not timed.
        system->VirtualTransfer(read);
        benchmark::DoNotOptimize(system->GetState().isProcedural);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    DeleteObjectImmediate(system);
}
BENCHMARK(BM_StreamReadOfA21ModuleSystem);

void BM_MemcpyOfTheStoredSystemBytes(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StoredSystem();
    // Allocated to full size up front, which leaves only the copy itself in the timed loop.
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyOfTheStoredSystemBytes);
} // namespace
