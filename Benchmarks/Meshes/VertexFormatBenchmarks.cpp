// Vertex declaration hits on the 14 engine presets' formats from 1, 4 and 8 threads, beside a
// std::map under a std::shared_mutex and oneTBB's concurrent_hash_map holding the same
// declarations; and 1,000 uploads of a 4,096-vertex mesh through the threaded device client,
// by pointer (the mesh's road) beside the same bytes copied into the command stream.
#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include <benchmark/benchmark.h>
#include <tbb/concurrent_hash_map.h>

#include <map>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <vector>

namespace
{
// Compares finding a known vertex declaration in three shared stores, then two ways to send vertex
// data through a threaded client. The lookup benchmarks share one Presets object, whose
// constructor asks each format for its declaration and puts the answers in both rival tables, so
// the timed lookups are hits. The upload benchmarks start and finish a new client in every
// iteration, so that cost is in both timings.
constexpr uint32_t kPresetMasks[14] = {0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D,
                                       0x0D, 0x0F, 0x0F, 0x8D, 0x8F, 0x9F, 0x02};

// A device answer per layout: its first word, never dereferenced.
VertexDeclaration* FakeDeclaration(const ChannelInfo (&channels)[kShaderChannelCount], bool)
{
    uint32_t word = 0;
    std::memcpy(&word, channels, sizeof(word));
    // Adding 1 keeps the pointer non-null when the word is 0. Layouts that share their first four
    // bytes get the same pointer.
    return reinterpret_cast<VertexDeclaration*>(uintptr_t(word) + 1);
}

struct Presets
{
    Presets()
    {
        // The hook has to be in place before the loop below asks for the first declaration.
        GetVertexFormatDeviceHooks().getVertexDeclaration = &FakeDeclaration;
        for (int i = 0; i < 14; ++i)
        {
            formats[i] = GetOneStreamVertexFormat(kPresetMasks[i]);
            VertexDeclaration* declaration = formats[i]->GetVertexDeclaration(kPresetMasks[i], nullptr);
            const auto key = std::make_tuple(formats[i], kPresetMasks[i], 0u);
            map[key] = declaration;
            tbb::concurrent_hash_map<uint64_t, VertexDeclaration*>::accessor slot;
            // When the key is already there, insert leaves slot on the existing entry, so a
            // repeated format and mask is overwritten, as in map.
            hashed.insert(slot, HashKey(i));
            slot->second = declaration;
        }
    }
    uint64_t HashKey(int i) const
    {
        // The ID takes the upper 32 bits and the mask the lower: ID 2 with mask 0x8D gives
        // 0x20000008D. The cast must come before the shift, so that the shift is done in 64 bits.
        return (uint64_t(formats[i]->GetID()) << 32) | kPresetMasks[i];
    }

    const VertexFormat* formats[14] = {};
    std::map<std::tuple<const VertexFormat*, uint32_t, uint32_t>, VertexDeclaration*> map;
    mutable std::shared_mutex mutex;
    tbb::concurrent_hash_map<uint64_t, VertexDeclaration*> hashed;
};

Presets& GetPresets()
{
    // The first thread to arrive builds the tables while the others wait, as the language
    // guarantees for a local static.
    static Presets presets;
    return presets;
}

void BM_VertexFormatDeclaration(benchmark::State& state)
{
    const Presets& presets = GetPresets();
    for (auto _ : state)
        for (int i = 0; i < 14; ++i)
            benchmark::DoNotOptimize(presets.formats[i]->GetVertexDeclaration(kPresetMasks[i], nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * 14);
}
BENCHMARK(BM_VertexFormatDeclaration)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_SharedMutexMapDeclaration(benchmark::State& state)
{
    Presets& presets = GetPresets();
    for (auto _ : state)
        for (int i = 0; i < 14; ++i)
        {
            // The lock is taken for each lookup, not once for the 14, so its cost is part of every
            // hit. The result of find needs no check because the constructor stored every key.
            std::shared_lock<std::shared_mutex> lock(presets.mutex);
            benchmark::DoNotOptimize(presets.map.find(std::make_tuple(presets.formats[i], kPresetMasks[i], 0u))->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 14);
}
BENCHMARK(BM_SharedMutexMapDeclaration)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_TbbConcurrentHashMapDeclaration(benchmark::State& state)
{
    Presets& presets = GetPresets();
    for (auto _ : state)
        for (int i = 0; i < 14; ++i)
        {
            // The accessor holds a read lock on its entry until the end of this pass, which covers
            // the read of the value.
            tbb::concurrent_hash_map<uint64_t, VertexDeclaration*>::const_accessor slot;
            presets.hashed.find(slot, presets.HashKey(i));
            benchmark::DoNotOptimize(slot->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 14);
}
BENCHMARK(BM_TbbConcurrentHashMapDeclaration)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

constexpr uint32_t kUploadVertices = 4096;
constexpr int kUploads = 1000;

void BM_MeshUploadsByPointer(benchmark::State& state)
{
    NullGfxDevice device;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each iteration needs a new mesh, since its device buffers belong to that iteration's
        // client; making it is not timed.
        std::optional<Mesh> mesh(std::in_place);
        FillTestMesh(*mesh, kUploadVertices, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
        state.ResumeTiming();
        {
            ThreadedTestClient threaded(device);
            ScopedCurrentGfxDevice current(threaded.Client());
            for (int i = 0; i < kUploads; ++i)
            {
                mesh->SetChannelsDirty(1u << kShaderChannelVertex, false);
                mesh->UpdateDeviceBuffers();
            }
            // The uploads refer to the mesh's own memory, so the client has to finish before the
            // mesh is destroyed below.
            threaded.Finish();
        }
        state.PauseTiming();
        mesh->CleanupOnMainThread(); // no current device: the finished client's buffers are gone
        mesh.reset();
        state.ResumeTiming();
    }
    // Positions take 12 bytes a vertex, so an upload is 4,096 * 12 = 49,152 bytes and an iteration
    // 49,152,000.
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploads * kUploadVertices * 12);
}
BENCHMARK(BM_MeshUploadsByPointer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshUploadsCopied(benchmark::State& state)
{
    NullGfxDevice device;
    // One mesh serves all iterations because it only supplies the bytes; the buffer is made and
    // deleted with each client.
    Mesh mesh;
    FillTestMesh(mesh, kUploadVertices, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
    const VertexData& vertices = mesh.GetVertexData();
    for (auto _ : state)
    {
        ThreadedTestClient threaded(device);
        GfxDeviceClient& client = threaded.Client();
        GfxBuffer* buffer = client.CreateVertexBuffer();
        for (int i = 0; i < kUploads; ++i)
            client.UpdateBuffer(buffer, 0, 0, size_t(kUploadVertices) * vertices.GetStream(0).stride,
                                vertices.GetDataPtr(), 0);
        client.DeleteBuffer(buffer);
        threaded.Finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploads * kUploadVertices * 12);
}
BENCHMARK(BM_MeshUploadsCopied)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
