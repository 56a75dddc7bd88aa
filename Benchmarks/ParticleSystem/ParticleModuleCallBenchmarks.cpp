// The module-struct script calls entered through the call table, 1000 calls a batch, beside a
// plain loop storing the same values into the same module records, in one run:
// - a float setter (ShapeModule::SetRadius) beside radius stores (figure to reach: within 3 times
//   the peer; the job wait and the script-modified flag are the rule's cost), and the same
//   stores through a function pointer, the floor any script call pays;
// - a curve setter (MainModule::SetStartLifetime, two constants) and a gradient setter
//   (MainModule::SetStartColor, one colour), reported alone.
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
// The wrapper double is laid out as the scripting host's wrappers are (an object header, then the
// native pointer) and read as the host reads them.
struct ModuleCallBench
{
    void* header[2] = {};
    Object* native = nullptr;
    ParticleSystem* system = nullptr;
};

ModuleCallBench& GetModuleCallBench()
{
    static ModuleCallBench* bench = [] {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        auto* made = new ModuleCallBench;
        made->system = static_cast<ParticleSystem*>(
            Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->native = made->system;
        InstallScriptingWrapperNativeOffset(GetScriptingWrapperRuntime(), offsetof(ModuleCallBench, native));
        return made;
    }();
    return *bench;
}

template <typename Function>
Function Entry(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(calls[i].name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    return nullptr;
}

ScriptingObjectPtr Self()
{
    return reinterpret_cast<ScriptingObjectPtr>(&GetModuleCallBench());
}

void BM_ModuleFloatSetterCalls(benchmark::State& state)
{
    auto set = Entry<void (*)(ScriptingObjectPtr, float)>("NimboEngine.ParticleSystem/ShapeModule::SetRadius");
    const ScriptingObjectPtr self = Self();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            set(self, float(i));
    benchmark::DoNotOptimize(GetModuleCallBench().system->GetShapeModule().radius);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ModuleFloatSetterCalls);

void BM_PlainFloatStores(benchmark::State& state)
{
    ShapeModule& shape = GetModuleCallBench().system->GetShapeModule();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            shape.radius = float(i);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainFloatStores);

// The floor of any script call: the same stores through a function reached by pointer, as the
// runtime reaches an internal call.
void StoreRadius(ShapeModule* shape, float value)
{
    shape->radius = value;
}
void BM_PlainFloatStoresThroughPointer(benchmark::State& state)
{
    ShapeModule* shape = &GetModuleCallBench().system->GetShapeModule();
    void (*volatile pointer)(ShapeModule*, float) = &StoreRadius;
    void (*store)(ShapeModule*, float) = pointer;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            store(shape, float(i));
    benchmark::DoNotOptimize(shape->radius);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainFloatStoresThroughPointer);

void BM_ModuleCurveSetterCalls(benchmark::State& state)
{
    auto set = Entry<void (*)(ScriptingObjectPtr, const MonoMinMaxCurve*)>(
        "NimboEngine.ParticleSystem/MainModule::SetStartLifetime");
    const ScriptingObjectPtr self = Self();
    MonoMinMaxCurve curve{3, 1.0f, nullptr, nullptr, 0.5f, 2.0f};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            curve.maxConstant = 1.0f + float(i & 7);
            set(self, &curve);
        }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ModuleCurveSetterCalls);

void BM_ModuleGradientSetterCalls(benchmark::State& state)
{
    auto set = Entry<void (*)(ScriptingObjectPtr, const MonoMinMaxGradient*)>(
        "NimboEngine.ParticleSystem/MainModule::SetStartColor");
    const ScriptingObjectPtr self = Self();
    MonoMinMaxGradient gradient{0, nullptr, nullptr, {}, {1.0f, 0.5f, 0.0f, 1.0f}};
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
        {
            gradient.maxColor.g = float(i & 255) / 255.0f;
            set(self, &gradient);
        }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ModuleGradientSetterCalls);
} // namespace
