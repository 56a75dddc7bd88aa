// Merging a scene of 10,000 lightmapped renderers into the active lightmap settings (its indices
// shifted past the active scene's 5 lightmaps) and then unloading the active scene's share in
// front of it (the indices shifted back), beside a plain loop that adds the same constant to the
// same 10,000 renderers' packed index words and takes it off again, in the same run. The
// counters report renderers per second and the final index sum as a determinism check.
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
const bool s_LightmapMergeClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                                          AddClassListRegistrar(&RegisterShaderClasses),
                                          AddClassListRegistrar(&RegisterMeshClasses),
                                          AddClassListRegistrar(&RegisterRendererClasses),
                                          AddClassListRegistrar(&RegisterMeshRendererClasses),
                                          AddClassListRegistrar(&RegisterRenderingClasses), true);

constexpr int kMergedRenderers = 10000;
constexpr int32_t kActiveScene = 1;
constexpr int32_t kAddedScene = 2;
constexpr int kActiveLightmaps = 5;
constexpr int kAddedLightmaps = 3;

dynamic_array<LightmapData> MergeBenchLightmaps(int count)
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(size_t(count));
    return lightmaps;
}

LightmapSettings* MakeMergeBenchSettings()
{
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    return settings;
}

// The added scene: its settings with 3 lightmaps, then its renderers on lightmaps 0..2 (every
// tenth without one).
struct MergeBenchScene
{
    MergeBenchScene()
    {
        (void)s_LightmapMergeClassesAdded;
        EnsureObjectModelInitialized();
        active = MakeMergeBenchSettings();
        added = MakeMergeBenchSettings();
        added->SetLightmaps(MergeBenchLightmaps(kAddedLightmaps));
        loaded.push_back(added);
        for (int i = 0; i < kMergedRenderers; ++i)
        {
            GameObject* object = CreateGameObject("Lit", true, 0, "Transform", "MeshRenderer", nullptr);
            objects.push_back(object);
            auto* renderer = static_cast<Renderer*>(object->QueryComponentByType(*TypeOf<MeshRenderer>()));
            RendererData& data = renderer->GetRendererDataWritable();
            data.lightmapIndex[0] = i % 10 == 0 ? kNoLightmapIndex : uint16_t(i % kAddedLightmaps);
            loaded.push_back(renderer);
            words.push_back(data.lightmapIndex);
        }
        previous = GetManagerFromContext(kManagerLightmapSettings);
        GetManagerContext().SetManager(kManagerLightmapSettings, active);
    }
    ~MergeBenchScene()
    {
        GetManagerContext().SetManager(kManagerLightmapSettings, previous);
        for (GameObject* object : objects)
            DestroyObjectChecked(object, true);
        DestroyObjectChecked(active, true);
        DestroyObjectChecked(added, true);
    }
    uint64_t IndexSum() const
    {
        uint64_t sum = 0;
        for (const uint16_t* indices : words)
            sum += indices[0];
        return sum;
    }

    LightmapSettings* active = nullptr;
    LightmapSettings* added = nullptr;
    Object* previous = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Object*> loaded;
    // Each renderer's two 16-bit indices, static first: one packed word.
    std::vector<uint16_t*> words;
};

void BM_MergeAndUnloadScene(benchmark::State& state)
{
    MergeBenchScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.active->SetLightmaps(MergeBenchLightmaps(kActiveLightmaps));
        scene.active->OnBecameActiveScene(kActiveScene);
        state.ResumeTiming();
        LightmapSettingsOnSceneLoaded(kAddedScene, scene.loaded.data(), int(scene.loaded.size()), 1);
        LightmapSettingsOnSceneUnloaded(kActiveScene);
    }
    state.counters["renderers/s"] =
        benchmark::Counter(double(state.iterations()) * kMergedRenderers, benchmark::Counter::kIsRate);
    state.counters["index_sum"] = double(scene.IndexSum());
}
BENCHMARK(BM_MergeAndUnloadScene)->Unit(benchmark::kMicrosecond);

// The peer: the static half of each packed word moved up and back, markers left alone.
void BM_PlainPackedIndexShift(benchmark::State& state)
{
    MergeBenchScene scene;
    for (auto _ : state)
    {
        for (int shift : {kActiveLightmaps, -kActiveLightmaps})
        {
            for (uint16_t* indices : scene.words)
            {
                uint32_t word;
                std::memcpy(&word, indices, sizeof(word));
                if ((word & 0xFFFFu) < 0xFFFEu)
                    word = uint32_t(int64_t(word) + shift);
                std::memcpy(indices, &word, sizeof(word));
            }
            benchmark::ClobberMemory();
        }
    }
    state.counters["renderers/s"] =
        benchmark::Counter(double(state.iterations()) * kMergedRenderers, benchmark::Counter::kIsRate);
    state.counters["index_sum"] = double(scene.IndexSum());
}
BENCHMARK(BM_PlainPackedIndexShift)->Unit(benchmark::kMicrosecond);
} // namespace
