// Update on 1,000 and 10,000 behaviours per frame through the update manager the player loop's
// Update slot runs (MonoBehaviour::Update, then the call into the runtime), reported per call.
// Beside it, in the same run: a raw loop of the runtime's invoke on the same methods and objects,
// calls through the method's unmanaged thunk from the runtime, and a C# loop calling the
// same Update.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"

#include <cstring>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - ScriptFieldBench.dll";

struct UpdateBench
{
    ScriptingClassPtr klass = nullptr;
    MonoMethod* update = nullptr;
    std::vector<MonoBehaviour*> behaviours;
    std::vector<MonoObject*> objects;
};

// The behaviours are made once and grow to the largest count asked; a run of fewer disables the rest.
UpdateBench* Prepare(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state))
        return nullptr;
    static UpdateBench bench;
    if (bench.klass == nullptr)
    {
        bench.klass = GetScriptingClass(kAssembly, "", "BenchUpdate");
        if (bench.klass == nullptr)
        {
            state.SkipWithError("no benchmark class");
            return nullptr;
        }
        bench.update = GetScriptingFunctionTable().mono_class_get_method_from_name(
            reinterpret_cast<MonoClass*>(bench.klass), "Update", 0);
    }
    const size_t count = static_cast<size_t>(state.range(0));
    while (bench.behaviours.size() < count)
    {
        GameObject* owner = CreateGameObject("Bench", true, 0, "Transform", nullptr);
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponentUnchecked(*owner, 114));
        behaviour->SetScriptingClass(bench.klass);
        bench.behaviours.push_back(behaviour);
        bench.objects.push_back(reinterpret_cast<MonoObject*>(behaviour->GetCachedScriptingObject()));
        ScriptingInvocation(behaviour->GetCachedScriptingObject(), "Register").Invoke();
    }
    for (size_t i = 0; i < bench.behaviours.size(); ++i)
        bench.behaviours[i]->SetEnabled(i < count);
    return &bench;
}

// The counter of the first behaviour, so a run that called nothing is not reported as fast.
int32_t UpdatesOfFirst(const UpdateBench& bench)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(bench.klass, "updates");
    int32_t updates = 0;
    std::memcpy(&updates, reinterpret_cast<const char*>(bench.objects[0]) + ScriptingFieldGetOffset(field),
                sizeof(updates));
    return updates;
}

// Reports the figure and disables the behaviours again: left enabled, they would be updated in
// every player-loop frame of the benchmarks run after these (the coroutine ones).
void ReportPerCall(benchmark::State& state, UpdateBench& bench)
{
    for (MonoBehaviour* behaviour : bench.behaviours)
        behaviour->SetEnabled(false);
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_BehaviourUpdateThroughManager(benchmark::State& state)
{
    UpdateBench* bench = Prepare(state);
    if (bench == nullptr)
        return;
    BehaviourManager& updates = GetUpdateBehaviourManager();
    const int32_t before = UpdatesOfFirst(*bench);
    for (auto _ : state)
        updates.Update();
    if (UpdatesOfFirst(*bench) - before != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the manager did not update every behaviour");
    ReportPerCall(state, *bench);
}
BENCHMARK(BM_BehaviourUpdateThroughManager)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BehaviourUpdateRuntimeInvoke(benchmark::State& state)
{
    UpdateBench* bench = Prepare(state);
    if (bench == nullptr)
        return;
    if (bench->update == nullptr)
    {
        state.SkipWithError("no Update method on the benchmark class");
        return;
    }
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    const size_t count = static_cast<size_t>(state.range(0));
    const int32_t before = UpdatesOfFirst(*bench);
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
        {
            MonoObject* exception = nullptr;
            rt.mono_runtime_invoke(bench->update, bench->objects[i], nullptr, &exception);
        }
    if (UpdatesOfFirst(*bench) - before != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the invoke loop did not update every behaviour");
    ReportPerCall(state, *bench);
}
BENCHMARK(BM_BehaviourUpdateRuntimeInvoke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BehaviourUpdateUnmanagedThunk(benchmark::State& state)
{
    UpdateBench* bench = Prepare(state);
    if (bench == nullptr)
        return;
    if (bench->update == nullptr)
    {
        state.SkipWithError("no Update method on the benchmark class");
        return;
    }
    void* made = BenchmarkUnmanagedThunk(bench->update);
    if (made == nullptr)
    {
        state.SkipWithError("no unmanaged thunk in the runtime library");
        return;
    }
    using Thunk = void (*)(MonoObject* self, MonoObject** exception);
    auto thunk = reinterpret_cast<Thunk>(made);
    const size_t count = static_cast<size_t>(state.range(0));
    const int32_t before = UpdatesOfFirst(*bench);
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
        {
            MonoObject* exception = nullptr;
            thunk(bench->objects[i], &exception);
        }
    if (UpdatesOfFirst(*bench) - before != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the thunk loop did not update every behaviour");
    ReportPerCall(state, *bench);
}
BENCHMARK(BM_BehaviourUpdateUnmanagedThunk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A C# loop calling the same out-of-line Update on the same objects: the floor of a call.
void BM_BehaviourUpdateManagedLoop(benchmark::State& state)
{
    UpdateBench* bench = Prepare(state);
    if (bench == nullptr)
        return;
    ScriptingInvocation loop(bench->behaviours[0]->GetCachedScriptingObject(), "UpdateFirst");
    loop.AddInt(static_cast<int32_t>(state.range(0)));
    const int32_t before = UpdatesOfFirst(*bench);
    for (auto _ : state)
        loop.Invoke();
    if (UpdatesOfFirst(*bench) - before != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("the loop did not update every behaviour");
    ReportPerCall(state, *bench);
}
BENCHMARK(BM_BehaviourUpdateManagedLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
