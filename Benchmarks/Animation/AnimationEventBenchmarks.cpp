// Choosing the events a looping clip of 1,000 sorted events fires over forward windows of 1/60 s,
// three times round the clip, beside the same choice made with std::lower_bound over the sorted
// times and a linear walk to the window's end. The ratio benchmark fails when the choices
// differ, and reports the clip's time against the plain one's (goal: at most 2 times) and against
// the same plain search run over the clip's own event records (the stride of the stored events).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr int kEventCount = 1000;
constexpr float kClipLength = 10.0f;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWindows = int(3 * kClipLength * 60.0f);

AnimationClip& LoopingClip()
{
    static AnimationClip* const clip = []
    {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        BuilderClipOptions options;
        options.muscleClip = true;
        AnimationClip* made = MakeBuilderClip("Events", options);
        made->GetMuscleClipPointer()->m_StartTime = 0.0f;
        made->GetMuscleClipPointer()->m_StopTime = kClipLength;
        made->GetMuscleClipPointer()->m_LoopTime = true;
        std::vector<AnimationEvent> events(kEventCount);
        for (int i = 0; i < kEventCount; ++i)
        {
            events[i].time = kClipLength * float(i) / float(kEventCount);
            events[i].intParameter = i;
        }
        made->SetEvents(events.data(), events.size());
        return made;
    }();
    return *clip;
}

std::vector<float> SortedTimes()
{
    std::vector<float> times;
    for (const AnimationEvent& event : LoopingClip().m_Events)
        times.push_back(event.time);
    return times;
}

int64_t ClipChoice(AnimationClip& clip)
{
    int64_t sum = 0;
    for (int w = 0; w < kWindows; ++w)
        clip.ForEachEventBetween(float(w) * kStep, float(w + 1) * kStep, false,
                                 [&](AnimationEvent& event) { sum += event.intParameter; });
    return sum;
}

// The same windows folded into the clip's length, each searched once and walked to its end.
int64_t PlainChoice(const std::vector<float>& times)
{
    int64_t sum = 0;
    for (int w = 0; w < kWindows; ++w)
    {
        const float from = float(w) * kStep;
        const float to = float(w + 1) * kStep;
        for (double base = std::floor(double(from) / kClipLength) * kClipLength; base <= to; base += kClipLength)
        {
            auto shifted = [base](float time) { return float(double(time) + base); };
            auto it = std::lower_bound(times.begin(), times.end(), from,
                                       [&](float time, float value) { return shifted(time) <= value; });
            for (; it != times.end() && shifted(*it) <= to; ++it)
                sum += it - times.begin();
        }
    }
    return sum;
}

// The same search and walk over the clip's own event records (their times 128 bytes apart)
// instead of a packed array of times: the floor of any choice that reads the stored events.
int64_t PlainChoiceOverRecords(const AnimationClip& clip)
{
    const auto& events = clip.m_Events;
    int64_t sum = 0;
    for (int w = 0; w < kWindows; ++w)
    {
        const float from = float(w) * kStep;
        const float to = float(w + 1) * kStep;
        for (double base = std::floor(double(from) / kClipLength) * kClipLength; base <= to; base += kClipLength)
        {
            auto shifted = [base](float time) { return float(double(time) + base); };
            auto it = std::lower_bound(events.begin(), events.end(), from,
                                       [&](const AnimationEvent& event, float value) { return shifted(event.time) <= value; });
            for (; it != events.end() && shifted(it->time) <= to; ++it)
                sum += it->intParameter;
        }
    }
    return sum;
}

void BM_ClipEventChoiceLooping1000(benchmark::State& state)
{
    AnimationClip& clip = LoopingClip();
    int64_t sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum = ClipChoice(clip));
    state.counters["eventsFired"] = double(sum);
}
BENCHMARK(BM_ClipEventChoiceLooping1000);

void BM_LowerBoundEventChoiceLooping1000(benchmark::State& state)
{
    const std::vector<float> times = SortedTimes();
    int64_t sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum = PlainChoice(times));
    state.counters["eventsFired"] = double(sum);
}
BENCHMARK(BM_LowerBoundEventChoiceLooping1000);

// Both in one benchmark, the fastest of interleaved rounds each, in the thread's own processor
// time; the two choices must also agree on what they fire.
void BM_ClipEventChoice_RatioToLowerBound(benchmark::State& state)
{
    AnimationClip& clip = LoopingClip();
    const std::vector<float> times = SortedTimes();
    auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    double clipSeconds = 1e30, plainSeconds = 1e30, recordSeconds = 1e30;
    int64_t clipSum = 0, plainSum = 0, recordSum = 0;
    for (auto _ : state)
        for (int round = 0; round < 20; ++round)
        {
            double start = now();
            clipSum = ClipChoice(clip);
            clipSeconds = std::min(clipSeconds, now() - start);
            start = now();
            plainSum = PlainChoice(times);
            plainSeconds = std::min(plainSeconds, now() - start);
            start = now();
            recordSum = PlainChoiceOverRecords(clip);
            recordSeconds = std::min(recordSeconds, now() - start);
        }
    state.counters["clipOverLowerBound"] = clipSeconds / plainSeconds;
    state.counters["clipOverLowerBoundOnRecords"] = clipSeconds / recordSeconds;
    state.counters["eventsFired"] = double(clipSum);
    if (clipSum != plainSum || clipSum != recordSum)
        state.SkipWithError("the choices fire different events");
}
BENCHMARK(BM_ClipEventChoice_RatioToLowerBound)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
