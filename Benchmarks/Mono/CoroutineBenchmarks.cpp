// 1,000 and 10,000 coroutines of one behaviour that yield null, resumed by real frames of the
// player loop (the delayed-call pass after Update), reported per resumption. Beside it, in the
// same run: a managed loop calling MoveNext on the same enumerators inside the runtime; two
// calls per resumption (MoveNext, then Current) from native code through the runtime's unmanaged
// thunks, the floor of a resumption made from the engine; and the delayed-call queue alone, the
// same number of calls re-queued each pass with a function that does nothing else, so its share
// of a resumption reads straight off the two figures.
// The frames also update whatever behaviours other benchmarks of the process made before, so
// the clean figures come from a run filtered to these.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/TimeManager.h"

#include <cstring>
#include <vector>

namespace
{
constexpr const char* kCoroutineAssembly = "Assembly - ScriptFieldBench.dll";

struct CoroutineBench
{
    ScriptingClassPtr klass = nullptr;
    MonoBehaviour* behaviour = nullptr;
};

// The largest count asked; smaller runs use the first enumerators, so both sides step the same ones.
constexpr int32_t kEnumerators = 10000;

int32_t Resumes(const CoroutineBench& bench)
{
    ScriptingObjectPtr managed = bench.behaviour->GetCachedScriptingObject();
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(bench.klass, "resumes");
    int32_t resumes = 0;
    std::memcpy(&resumes, reinterpret_cast<const char*>(managed) + ScriptingFieldGetOffset(field), sizeof(resumes));
    return resumes;
}

// One behaviour holds the enumerators, made once.
CoroutineBench* CoroutinePrepare(benchmark::State& state)
{
    if (!StartBenchmarkRuntime(state))
        return nullptr;
    static CoroutineBench bench;
    if (bench.klass == nullptr)
    {
        bench.klass = GetScriptingClass(kCoroutineAssembly, "", "BenchCoroutines");
        if (bench.klass == nullptr)
        {
            state.SkipWithError("no benchmark class");
            return nullptr;
        }
        GameObject* owner = CreateGameObject("Coroutines", true, 0, "Transform", nullptr);
        bench.behaviour = static_cast<MonoBehaviour*>(AddComponentUnchecked(*owner, 114));
        bench.behaviour->SetScriptingClass(bench.klass);
        ScriptingInvocation make(bench.behaviour->GetCachedScriptingObject(), "Make");
        make.AddInt(kEnumerators);
        make.Invoke();
    }
    return &bench;
}

void ReportPerResumption(benchmark::State& state)
{
    state.counters["per_resumption"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Manager>
void EnsureManager(int32_t slot)
{
    if (GetManagerFromContext(slot) == nullptr)
        GetManagerContext().SetManager(
            slot, Object::Produce(TypeOf<Manager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// The benchmark process starts no engine, so it installs the player's slots itself, and bare
// managers stand in for the frame clock and the delayed calls the folder's managers lack.
bool EnsureFrames()
{
    static bool registered = false;
    if (!registered)
    {
        RegisterPlayerLoopHooks();
        registered = true;
    }
    EnsureManager<TimeManager>(kManagerTimeManager);
    EnsureManager<DelayedCallManager>(kManagerDelayedCallManager);
    return GetTimeManager() != nullptr && GetDelayedCallManager() != nullptr;
}

// The behaviour and the managers its frames need; null (the run skipped) without them.
CoroutineBench* PrepareWithFrames(benchmark::State& state)
{
    CoroutineBench* bench = CoroutinePrepare(state);
    if (bench == nullptr)
        return nullptr;
    if (!EnsureFrames())
    {
        state.SkipWithError("no frame clock or delayed calls");
        return nullptr;
    }
    return bench;
}

void BM_CoroutineYieldNullThroughPlayerLoop(benchmark::State& state)
{
    CoroutineBench* bench = PrepareWithFrames(state);
    if (bench == nullptr)
        return;
    PlayerLoop(); // the first frame after start-up takes its own step
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingInvocation at(bench->behaviour->GetCachedScriptingObject(), "At");
        at.AddInt(i);
        MonoBehaviourStartCoroutineFromEnumerator(*bench->behaviour, at.Invoke());
    }
    const int32_t before = Resumes(*bench);
    for (auto _ : state)
        PlayerLoop();
    const int64_t resumed = Resumes(*bench) - before;
    MonoBehaviourStopAllCoroutines(*bench->behaviour);
    if (resumed != static_cast<int64_t>(state.iterations()) * count)
        state.SkipWithError("a frame did not resume every coroutine");
    ReportPerResumption(state);
}
BENCHMARK(BM_CoroutineYieldNullThroughPlayerLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CoroutineManagedMoveNextLoop(benchmark::State& state)
{
    CoroutineBench* bench = CoroutinePrepare(state);
    if (bench == nullptr)
        return;
    const int32_t count = static_cast<int32_t>(state.range(0));
    ScriptingInvocation moveAll(bench->behaviour->GetCachedScriptingObject(), "MoveAll");
    moveAll.AddInt(count);
    const int32_t before = Resumes(*bench);
    for (auto _ : state)
        moveAll.Invoke();
    const int64_t resumed = Resumes(*bench) - before;
    if (resumed != static_cast<int64_t>(state.iterations()) * count)
        state.SkipWithError("the loop did not step every enumerator");
    ReportPerResumption(state);
}
BENCHMARK(BM_CoroutineManagedMoveNextLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CoroutineTwoThunkCalls(benchmark::State& state)
{
    CoroutineBench* bench = CoroutinePrepare(state);
    if (bench == nullptr)
        return;
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<MonoObject*> enumerators;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingInvocation at(bench->behaviour->GetCachedScriptingObject(), "At");
        at.AddInt(i);
        enumerators.push_back(reinterpret_cast<MonoObject*>(at.Invoke()));
    }
    MonoClass* klass = rt.mono_object_get_class(enumerators[0]);
    MonoMethod* current = rt.mono_class_get_method_from_name(klass, "System.Collections.IEnumerator.get_Current", 0);
    if (current == nullptr)
        current = rt.mono_class_get_method_from_name(klass, "get_Current", 0);
    using MoveNext = uint8_t (*)(MonoObject* self, MonoObject** exception);
    using Current = MonoObject* (*)(MonoObject* self, MonoObject** exception);
    auto moveNext = reinterpret_cast<MoveNext>(
        BenchmarkUnmanagedThunk(rt.mono_class_get_method_from_name(klass, "MoveNext", 0)));
    auto getCurrent = reinterpret_cast<Current>(BenchmarkUnmanagedThunk(current));
    if (moveNext == nullptr || getCurrent == nullptr)
    {
        state.SkipWithError("no unmanaged thunk of MoveNext or Current");
        return;
    }
    const int32_t before = Resumes(*bench);
    for (auto _ : state)
        for (MonoObject* enumerator : enumerators)
        {
            MonoObject* exception = nullptr;
            if (moveNext(enumerator, &exception) != 0 && exception == nullptr)
                benchmark::DoNotOptimize(getCurrent(enumerator, &exception));
        }
    const int64_t resumed = Resumes(*bench) - before;
    if (resumed != static_cast<int64_t>(state.iterations()) * count)
        state.SkipWithError("the thunks did not step every enumerator");
    ReportPerResumption(state);
}
BENCHMARK(BM_CoroutineTwoThunkCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int64_t s_Requeued = 0;

int32_t RequeueNextPass(Object* object, void* userData)
{
    ++s_Requeued;
    GetDelayedCallManager()->CallDelayed(&RequeueNextPass, object, 0.0f, userData, 0.0f, nullptr, kDelayedCallFrame);
    return 0;
}

void BM_DelayedCallQueueRequeueEachPass(benchmark::State& state)
{
    CoroutineBench* bench = PrepareWithFrames(state);
    if (bench == nullptr)
        return;
    DelayedCallManager& calls = *GetDelayedCallManager();
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
        calls.CallDelayed(&RequeueNextPass, bench->behaviour, 0.0f, nullptr, 0.0f, nullptr, kDelayedCallFrame);
    s_Requeued = 0;
    for (auto _ : state)
        calls.Update(kDelayedCallFrame);
    calls.CancelCalls(bench->behaviour->GetInstanceID(), &RequeueNextPass);
    if (s_Requeued != static_cast<int64_t>(state.iterations()) * count)
        state.SkipWithError("a pass did not run every call");
    ReportPerResumption(state);
}
BENCHMARK(BM_DelayedCallQueueRequeueEachPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
