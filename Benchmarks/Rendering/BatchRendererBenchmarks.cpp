// A render job's draw walk over 10k nodes of 16 materials on the recording device: the batch
// renderer (one pass application per material change, runs handed to the nodes' batched draw,
// the LOD fade and lightmap setters per node) beside the peer, the same nodes each drawn at once
// after applying their pass (ApplyPassAndDraw, no runs). Nodes come sorted by material, as the
// forward sort leaves them, or interleaved (material = node % 16, the worst order). The node draws
// issue what a mesh node issues: one device draw per single draw, one per run (a dynamic batch).
// Counters per walk: pass applications, runs, single draws and device draws, and the number of
// device calls the recording device saw.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kNodeCount = 10000;
constexpr int kMaterialCount = 16;

struct DrawCounts
{
    int64_t runs = 0;
    int64_t singles = 0;
};
DrawCounts s_Counts;

void DrawNode(RenderNodeQueue&, int, const uint32_t*, int)
{
    ++s_Counts.singles;
    GetCurrentGfxDevice()->DrawBuffers(nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
}

void DrawRun(RenderNodeQueue&, const RenderNodeBatchEntry*, int, const uint32_t*)
{
    ++s_Counts.runs;
    GetCurrentGfxDevice()->DrawBuffers(nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
}

struct Scene
{
    RecordingGfxDevice device;
    ShaderPass* pass = nullptr;
    std::vector<SharedMaterialData*> materials;
    RenderNodeQueue sorted;
    RenderNodeQueue interleaved;
    std::vector<int> sortedMaterial;
    std::vector<int> interleavedMaterial;

    Scene()
    {
        InitShaderTestGlobals();
        SetCurrentGfxDeviceForThread(&device);
        ShaderBuildSource source{"Bench", nullptr};
        pass = ShaderPass::CreateFromSerialized(ShaderBuilder::MakeTestPass("Bench"), source);
        for (int m = 0; m < kMaterialCount; ++m)
            materials.push_back(NIMBO_NEW(SharedMaterialData, kMemMaterial));
        Fill(sorted, sortedMaterial, true);
        Fill(interleaved, interleavedMaterial, false);
    }

    static void Fill(RenderNodeQueue& queue, std::vector<int>& materialOf, bool bySortedMaterial)
    {
        queue.Grow(kNodeCount);
        for (int i = 0; i < kNodeCount; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.rendererData.worldMatrix.SetIdentity();
            node.rendererData.lightmapIndex[0] = node.rendererData.lightmapIndex[1] = 0xFFFF;
            // Every 64th node fades, so some runs break on the LOD fade.
            node.lodFade = i % 64 == 63 ? 0.5f : 0.0f;
            node.drawCallback = &DrawNode;
            node.batchedDrawCallback = &DrawRun;
            node.batchingFlags = kRenderNodeBatchMergeable;
            materialOf.push_back(bySortedMaterial ? i * kMaterialCount / kNodeCount : i % kMaterialCount);
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

struct WalkCounts
{
    int64_t passes = 0;
    int64_t draws = 0;
    int64_t calls = 0;
};

void Report(benchmark::State& state, const WalkCounts& walk)
{
    const double walks = double(state.iterations());
    state.counters["passApplications"] = double(walk.passes) / walks;
    state.counters["runs"] = double(s_Counts.runs) / walks;
    state.counters["singleDraws"] = double(s_Counts.singles) / walks;
    state.counters["deviceDraws"] = double(walk.draws) / walks;
    state.counters["deviceCalls"] = double(walk.calls) / walks;
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeCount);
}

void BM_BatchRendererWalk(benchmark::State& state)
{
    Scene& scene = GetScene();
    RenderNodeQueue& queue = state.range(0) != 0 ? scene.sorted : scene.interleaved;
    const std::vector<int>& materialOf = state.range(0) != 0 ? scene.sortedMaterial : scene.interleavedMaterial;
    ShaderStateContext context = *GetGlobalShaderState();
    s_Counts = DrawCounts();
    WalkCounts walk;
    for (auto _ : state)
    {
        scene.device.ClearCalls();
        BatchRenderer batcher(context, queue, true, false);
        LODFadeSetter fade;
        fade.Init(batcher, scene.device);
        LightmapSTSetter lightmaps;
        lightmaps.Init(batcher, scene.device);
        int previous = -1;
        for (int i = 0; i < kNodeCount; ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            if (materialOf[size_t(i)] != previous || !batcher.CanBatch(node, node.batchingFlags))
            {
                batcher.Flush();
                previous = materialOf[size_t(i)];
                batcher.ApplyPass(context, *scene.materials[size_t(previous)], nullptr, scene.pass, 0,
                                  node.batchingFlags, false, nullptr);
                ++walk.passes;
            }
            lightmaps.Set(node);
            fade.Set(node.lodFade);
            batcher.Add(i, 0);
        }
        batcher.Flush();
        walk.draws += int64_t(scene.device.CountOf("DrawBuffers"));
        walk.calls += int64_t(scene.device.Calls().size());
    }
    Report(state, walk);
}
BENCHMARK(BM_BatchRendererWalk)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Peer: every node on its own, its pass applied right before it.
void BM_PeerPassPerNodeWalk(benchmark::State& state)
{
    Scene& scene = GetScene();
    RenderNodeQueue& queue = state.range(0) != 0 ? scene.sorted : scene.interleaved;
    const std::vector<int>& materialOf = state.range(0) != 0 ? scene.sortedMaterial : scene.interleavedMaterial;
    ShaderStateContext context = *GetGlobalShaderState();
    s_Counts = DrawCounts();
    WalkCounts walk;
    for (auto _ : state)
    {
        scene.device.ClearCalls();
        BatchRenderer batcher(context, queue, true, false);
        for (int i = 0; i < kNodeCount; ++i)
        {
            SetLODFadeAndKeywords(scene.device, context, queue.GetNode(i).lodFade);
            batcher.ApplyPassAndDraw(context, *scene.materials[size_t(materialOf[size_t(i)])], nullptr, scene.pass, 0,
                                     nullptr, i, 0, false);
            ++walk.passes;
        }
        walk.draws += int64_t(scene.device.CountOf("DrawBuffers"));
        walk.calls += int64_t(scene.device.Calls().size());
    }
    Report(state, walk);
}
BENCHMARK(BM_PeerPassPerNodeWalk)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
