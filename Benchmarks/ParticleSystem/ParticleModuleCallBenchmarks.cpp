// The module-struct script calls entered through the call table, 1000 calls a batch, beside a
// plain loop storing the same values into the same module records, in one run:
// - a float setter (ShapeModule::SetRadius) beside radius stores (figure to reach: within 3 times
//   the peer; the job wait and the script-modified flag are the rule's cost), and the same
//   stores through a function pointer, the floor any script call pays; each alone, and the three
//   timed in turn in one benchmark whose counters are the ratios;
// - a curve setter (MainModule::SetStartLifetime, two constants) and a gradient setter
//   (MainModule::SetStartColor, one colour), reported alone.
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr int kCallsPerBatch = 1000;

// Each side's batch is a function of its own, aligned to a cache line and kept out of line, so its
// loop lies at the same place against the fetch windows in every build, wherever the linker puts
// it (a 1000-store loop runs near one store a cycle, where a loop split across two windows shows).
[[gnu::noipa, gnu::aligned(64)]] void SetterBatch(void (*set)(ScriptingObjectPtr, float),
                                                  ScriptingObjectPtr self)
{
    for (int i = 0; i < kCallsPerBatch; ++i)
        set(self, float(i));
}
[[gnu::noipa, gnu::aligned(64)]] void PlainBatch(ShapeModule& shape)
{
    for (int i = 0; i < kCallsPerBatch; ++i)
    {
        shape.radius = float(i);
        benchmark::ClobberMemory();
    }
}
// The floor of any script call: the same stores through a function reached by pointer, as the
// runtime reaches an internal call.
[[gnu::noipa, gnu::aligned(64)]] void StoreRadius(ShapeModule* shape, float value)
{
    shape->radius = value;
}
[[gnu::noipa, gnu::aligned(64)]] void PointerBatch(void (*store)(ShapeModule*, float), ShapeModule* shape)
{
    for (int i = 0; i < kCallsPerBatch; ++i)
        store(shape, float(i));
}

using FloatSetter = void (*)(ScriptingObjectPtr, float);
FloatSetter RadiusSetter()
{
    return Entry<FloatSetter>("NimboEngine.ParticleSystem/ShapeModule::SetRadius");
}
ShapeModule& BenchShape()
{
    return GetModuleCallBench().system->GetShapeModule();
}
// Every side leaves the batch's last value: the radius, printed beside each time.
constexpr float kLastRadius = float(kCallsPerBatch - 1);
void CheckRadius(benchmark::State& state)
{
    const float radius = BenchShape().radius;
    state.counters["radius"] = radius;
    if (radius != kLastRadius)
        state.SkipWithError("the batch did not leave its last value in the radius");
}

void BM_ModuleFloatSetterCalls(benchmark::State& state)
{
    const FloatSetter set = RadiusSetter();
    const ScriptingObjectPtr self = Self();
    for (auto _ : state)
        SetterBatch(set, self);
    CheckRadius(state);
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_ModuleFloatSetterCalls);

void BM_PlainFloatStores(benchmark::State& state)
{
    ShapeModule& shape = BenchShape();
    for (auto _ : state)
        PlainBatch(shape);
    CheckRadius(state);
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_PlainFloatStores);

void BM_PlainFloatStoresThroughPointer(benchmark::State& state)
{
    ShapeModule* shape = &BenchShape();
    void (*volatile pointer)(ShapeModule*, float) = &StoreRadius;
    void (*store)(ShapeModule*, float) = pointer;
    for (auto _ : state)
        PointerBatch(store, shape);
    CheckRadius(state);
    state.SetItemsProcessed(state.iterations() * kCallsPerBatch);
}
BENCHMARK(BM_PlainFloatStoresThroughPointer);

// The three sides timed in turn, 64 batches each, in every iteration: a slow phase of the machine
// falls on all of them alike. The ratios to the plain stores (goal 3) and to the pointer-call floor.
template <typename Batch>
double SecondsOf(Batch&& batch)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i)
        batch();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
void BM_ModuleFloatSetterRatio(benchmark::State& state)
{
    const FloatSetter set = RadiusSetter();
    const ScriptingObjectPtr self = Self();
    ShapeModule& shape = BenchShape();
    void (*volatile pointer)(ShapeModule*, float) = &StoreRadius;
    void (*store)(ShapeModule*, float) = pointer;
    double setter = 0.0, plain = 0.0, pointerCalls = 0.0;
    bool sameRadius = true;
    for (auto _ : state)
    {
        setter += SecondsOf([&] { SetterBatch(set, self); });
        sameRadius &= shape.radius == kLastRadius;
        shape.radius = -1.0f;
        plain += SecondsOf([&] { PlainBatch(shape); });
        sameRadius &= shape.radius == kLastRadius;
        shape.radius = -1.0f;
        pointerCalls += SecondsOf([&] { PointerBatch(store, &shape); });
        sameRadius &= shape.radius == kLastRadius;
    }
    state.counters["setterToPlain"] = plain > 0.0 ? setter / plain : 0.0;
    state.counters["floorToPlain"] = plain > 0.0 ? pointerCalls / plain : 0.0;
    state.counters["setterToFloor"] = pointerCalls > 0.0 ? setter / pointerCalls : 0.0;
    state.counters["goal"] = 3.0;
    CheckRadius(state);
    if (!sameRadius)
        state.SkipWithError("a side did not leave the batch's last value in the radius");
}
BENCHMARK(BM_ModuleFloatSetterRatio)->Unit(benchmark::kMicrosecond);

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
