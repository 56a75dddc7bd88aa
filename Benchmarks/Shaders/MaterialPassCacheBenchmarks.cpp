// ApplyMaterialPass per draw through the threaded device client over the null device: a hit of
// the material's recorded pass cache (the recording is replayed), a miss that records anew (five
// keyword sets in turn, so each one has just been evicted), and the same draw without the cache.
// There is no outside peer for this engine-specific path: the figure to keep is that a hit costs
// less than a miss and less than an uncached application.
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
const bool s_ShaderClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

struct Fixture
{
    GfxDevice* client = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    SharedMaterialData* data = nullptr;
    ShaderPass* pass = nullptr;
    ShaderKeywordSet sets[5];

    Fixture()
    {
        (void)s_ShaderClassesAdded;
        InitShaderTestGlobals();
        client = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        SetCurrentGfxDeviceForThread(client);
        InitShaderGlobals();

        using namespace ShaderBuilder;
        shader = MakeParsedShader("Bench/Material", {MakeTestPass("Base")});
        shader->GetParsedForm()->m_PropInfo.m_Props = {
            MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
            MakeProperty("_Glossiness", "Smoothness", kSerializedPropertyRange, 0.5f)};
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);

        material = Material::CreateMaterial(shader, 0);
        data = material->AcquireSharedData();
        RuntimeShader* runtime = shader->GetRuntimeShader();
        pass = runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(0);
        for (int i = 0; i < 5; ++i)
            sets[i].Enable(GetShaderKeywordMap()->Create(("BENCH_KEYWORD_" + std::to_string(i)).c_str()));
    }
    void Apply(bool useCache, const ShaderKeywordSet& keywords)
    {
        ShaderStateContext& context = *GetGlobalShaderState();
        context.keywords = keywords;
        benchmark::DoNotOptimize(ApplyMaterialPass(*data, context, shader, pass, useCache, nullptr, nullptr));
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_ApplyMaterialPassCacheHit(benchmark::State& state)
{
    Fixture& f = GetFixture();
    f.Apply(true, f.sets[0]);
    for (auto _ : state)
        f.Apply(true, f.sets[0]);
    f.client->FinishRendering();
}
BENCHMARK(BM_ApplyMaterialPassCacheHit);

void BM_ApplyMaterialPassCacheMissRecording(benchmark::State& state)
{
    Fixture& f = GetFixture();
    int next = 0;
    for (auto _ : state)
        f.Apply(true, f.sets[next++ % 5]);
    f.client->FinishRendering();
}
BENCHMARK(BM_ApplyMaterialPassCacheMissRecording);

void BM_ApplyMaterialPassUncached(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        f.Apply(false, f.sets[0]);
    f.client->FinishRendering();
}
BENCHMARK(BM_ApplyMaterialPassUncached);
} // namespace
