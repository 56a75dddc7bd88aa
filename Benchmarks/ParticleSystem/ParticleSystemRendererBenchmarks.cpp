// The particle renderer's render nodes beside a plain copy, in one run:
// - AddAsRenderNode for 10,000 renderers into a fresh node queue, beside a loop that carves the
//   same payload (camera matrix, ParticleRenderData block, render mode) for each renderer from the
//   same kind of page memory and copies it there (figure to reach: within 1.5 times); making and
//   releasing the queue is left out of both;
// - UpdateVertexFormat on an unchanged renderer, reported alone (it must do no work).
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Rendering/RenderManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kRenderers = 10000;

struct BenchRenderers
{
    std::vector<ParticleSystemRenderer*> renderers;

    BenchRenderers()
    {
        static const bool initialized = []
        {
            AddEngineClassLists();
            EnsureObjectModelInitialized();
            return true;
        }();
        (void)initialized;
        renderers.reserve(kRenderers);
        for (int i = 0; i < kRenderers; ++i)
        {
            auto* renderer = static_cast<ParticleSystemRenderer*>(Object::Produce(
                TypeOf<ParticleSystemRenderer>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            renderer->renderMode =
                static_cast<uint16_t>(i % 7 == 0 ? kParticleRenderMesh : kParticleRenderBillboard);
            renderer->UpdateVertexFormat();
            renderer->GetRenderDataWritable().particleCount = uint32_t(i);
            renderers.push_back(renderer);
        }
    }
    ~BenchRenderers()
    {
        for (ParticleSystemRenderer* renderer : renderers)
            DeleteObjectImmediate(renderer);
    }
};

void BM_AddAsRenderNodeFor10000Renderers(benchmark::State& state)
{
    BenchRenderers bench;
    for (auto _ : state)
    {
        // The queue's making and release are the same for both and stay out of the figure.
        state.PauseTiming();
        auto queueOwner = std::make_unique<RenderNodeQueue>();
        RenderNodeQueue& queue = *queueOwner;
        queue.Grow(kRenderers);
        state.ResumeTiming();
        RenderNodeAddRequest request;
        for (int i = 0; i < kRenderers; ++i)
        {
            request.renderer = bench.renderers[size_t(i)];
            request.nodeIndex = i;
            bench.renderers[size_t(i)]->AddAsRenderNode(queue, request);
        }
        benchmark::DoNotOptimize(queue.GetNode(kRenderers - 1).payload);
        benchmark::ClobberMemory();
        state.PauseTiming();
        queueOwner.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_AddAsRenderNodeFor10000Renderers)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheSameNodePayloadsIntoPageMemory(benchmark::State& state)
{
    BenchRenderers bench;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto queueOwner = std::make_unique<RenderNodeQueue>();
        RenderNodeQueue& queue = *queueOwner;
        queue.Grow(kRenderers);
        state.ResumeTiming();
        NodeLinearAllocator& allocator = queue.GetMainAllocator();
        for (int i = 0; i < kRenderers; ++i)
        {
            const ParticleSystemRenderer& renderer = *bench.renderers[size_t(i)];
            auto* data = static_cast<ParticleRenderNodeData*>(
                allocator.Allocate(sizeof(ParticleRenderNodeData), alignof(ParticleRenderNodeData)));
            data->cameraToWorld.SetIdentity();
            std::memcpy(static_cast<void*>(&data->renderData), &renderer.GetRenderData(),
                        sizeof(ParticleRenderData));
            data->renderMode = renderer.renderMode;
            queue.GetNode(i).payload = data;
        }
        benchmark::DoNotOptimize(queue.GetNode(kRenderers - 1).payload);
        benchmark::ClobberMemory();
        state.PauseTiming();
        queueOwner.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_CopyOfTheSameNodePayloadsIntoPageMemory)->Unit(benchmark::kMicrosecond);

void BM_UpdateVertexFormatOnAnUnchangedRenderer(benchmark::State& state)
{
    BenchRenderers bench;
    ParticleSystemRenderer& renderer = *bench.renderers[1];
    for (auto _ : state)
    {
        renderer.UpdateVertexFormat();
        benchmark::DoNotOptimize(renderer.GetVertexStride());
    }
    if (renderer.GetVertexFormatBuildCount() != 1)
        state.SkipWithError("an unchanged renderer rebuilt its layout");
}
BENCHMARK(BM_UpdateVertexFormatOnAnUnchangedRenderer);
} // namespace
