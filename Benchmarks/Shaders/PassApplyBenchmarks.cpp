// ShaderPass::ApplyPass per draw on the null device: with a warm variant cache, with a keyword
// set the cache has not seen (cold), and for a pass whose state reads a global property (its
// state objects are resolved on every draw). The peer is the same draw made straight on the
// device: the programs with their stage records and the four state sets, so the difference is
// the pass application's own cost per draw.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kVariantCount = 64;

ShaderKeywordSet SetNumber(int i)
{
    ShaderKeywordSet set;
    set.Enable(30 + (i % 8));
    set.Enable(40 + (i / 8) % 8);
    return set;
}

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

struct PassApplyFixture
{
    NullGfxDevice device;
    ShaderPass* pass = nullptr;
    ShaderPass* globalStatePass = nullptr;
    ShaderPropertySheet material{kMemShader};

    PassApplyFixture()
    {
        InitShaderTestGlobals();
        SetCurrentGfxDeviceForThread(&device);
        pass = Make(false);
        globalStatePass = Make(true);
        material.SetFloat(Name("_Gloss"), 0.5f);
        GetGlobalShaderState()->properties.SetFloat(Name("_SrcBlend"), 5.0f);
    }

    ShaderPass* Make(bool stateReadsGlobal)
    {
        SerializedPass serialized;
        serialized.m_State.m_Name = "Bench";
        for (SerializedStencilOp* op :
             {&serialized.m_State.stencilOp, &serialized.m_State.stencilOpFront, &serialized.m_State.stencilOpBack})
            op->comp = SerializedShaderFloatValue(8);
        for (ShaderProgramSlot slot : {kShaderProgramSlotVertex, kShaderProgramSlotFragment})
            for (int i = 0; i < kVariantCount; ++i)
            {
                SerializedSubProgram record;
                record.m_GpuProgramType = 0;
                record.m_KeywordSet = SetNumber(i);
                ShaderBuilder::AddSubProgram(serialized, slot, record);
            }
        if (stateReadsGlobal)
            serialized.m_State.rtBlend[0].srcBlend.name = Name("_SrcBlend");
        ShaderBuildSource source{"Bench", nullptr};
        ShaderPass* made = ShaderPass::CreateFromSerialized(serialized, source);
        if (stateReadsGlobal)
        {
            dynamic_array<int32_t> declared(kMemTempAlloc), ids(kMemTempAlloc);
            made->CollectStateProperties(declared, ids);
        }
        return made;
    }
};

PassApplyFixture& PassApplyGetFixture()
{
    static PassApplyFixture fixture;
    return fixture;
}

void BM_ApplyPassWarmCache(benchmark::State& state)
{
    PassApplyFixture& f = PassApplyGetFixture();
    ShaderStateContext context = *GetGlobalShaderState();
    context.keywords = SetNumber(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.pass->ApplyPass(0, &f.material, context, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_ApplyPassWarmCache);

void BM_ApplyPassColdCache(benchmark::State& state)
{
    PassApplyFixture& f = PassApplyGetFixture();
    ShaderStateContext context = *GetGlobalShaderState();
    // Every draw asks for a set never asked before: the variants are scored again.
    int next = 0;
    for (auto _ : state)
    {
        context.keywords = SetNumber(next % kVariantCount);
        context.keywords.Enable(100 + (next / kVariantCount) % 150);
        context.keywords.Enable(250 + (next / (kVariantCount * 150)) % 6);
        ++next;
        benchmark::DoNotOptimize(f.pass->ApplyPass(0, &f.material, context, nullptr, nullptr, nullptr));
    }
}
BENCHMARK(BM_ApplyPassColdCache)->Iterations(50000);

void BM_ApplyPassStateReadsGlobals(benchmark::State& state)
{
    PassApplyFixture& f = PassApplyGetFixture();
    ShaderStateContext context = *GetGlobalShaderState();
    context.keywords = SetNumber(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.globalStatePass->ApplyPass(0, &f.material, context, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_ApplyPassStateReadsGlobals);

// Peer: the same draw straight on the device, with the programs and states already at hand.
void BM_PeerDirectDeviceDraw(benchmark::State& state)
{
    PassApplyFixture& f = PassApplyGetFixture();
    ShaderStateContext context = *GetGlobalShaderState();
    context.keywords = SetNumber(3);
    SubProgram* chosen[ShaderPass::kStageCount];
    f.pass->ApplyPass(0, &f.material, context, nullptr, nullptr, chosen);
    ClientShaderStagePrograms stages;
    for (int stage = 0; stage < ShaderPass::kStageCount; ++stage)
        if (chosen[stage] != nullptr)
        {
            stages.programs[stage] = chosen[stage]->GetGpuProgram();
            stages.params[stage] = &chosen[stage]->GetParams();
        }
    const ShaderPassStateCacheEntry& entry = f.pass->GetStateCacheEntry(0);
    // Through the interface, as the pass calls it.
    GfxDevice& device = *GetCurrentGfxDevice();
    for (auto _ : state)
    {
        device.AddBatchingStats();
        device.SetShadersMainThread(&stages, &f.material, &context.properties);
        device.SetBlendState(entry.blend);
        device.SetDepthState(entry.depth);
        device.SetRasterState(entry.raster);
        device.SetStencilState(entry.stencil, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerDirectDeviceDraw);
} // namespace
