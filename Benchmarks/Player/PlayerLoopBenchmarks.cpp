// The cost of the loop itself: PlayerLoop over a table of null slots and over a table whose 98
// slots all hold an empty function (one fixed step per frame, so every slot is called once),
// beside the same 98 calls through a std::vector<std::function<void()>>.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Objects/TimeManager.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace
{
__attribute__((noinline)) void EmptyHook()
{
    benchmark::ClobberMemory();
}

// A TimeManager whose clocks ask for exactly one fixed step each frame.
class OneStepClock
{
public:
    OneStepClock()
    {
        EnsurePlayerClassesInitialized();
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
    }
    ~OneStepClock() { DeleteObjectImmediate(m_Time); }
    void NextFrame() { m_Time->SetClocksForTests(0.02, 0.0, false, 0); }

private:
    TimeManager* m_Time = nullptr;
};

void RunPlayerLoop(benchmark::State& state, PlayerLoopHook hook)
{
    OneStepClock clock;
    clock.NextFrame();
    PlayerLoop(); // takes the first step after the reset
    const PlayerLoopHookTable saved = GetPlayerLoopHooks();
    for (int slot = 1; slot <= kPlayerLoopSlotCount; ++slot)
        GetPlayerLoopHooks()[slot] = hook;
    for (auto _ : state)
    {
        clock.NextFrame();
        PlayerLoop();
    }
    GetPlayerLoopHooks() = saved;
}

void PlayerLoopNullSlots(benchmark::State& state)
{
    RunPlayerLoop(state, nullptr);
}

void PlayerLoopEmptyHooks(benchmark::State& state)
{
    RunPlayerLoop(state, &EmptyHook);
}

void StdFunctionVector(benchmark::State& state)
{
    std::vector<std::function<void()>> calls(kPlayerLoopSlotCount, &EmptyHook);
    for (auto _ : state)
        for (const std::function<void()>& call : calls)
            call();
}
} // namespace

BENCHMARK(PlayerLoopNullSlots);
BENCHMARK(PlayerLoopEmptyHooks);
BENCHMARK(StdFunctionVector);
