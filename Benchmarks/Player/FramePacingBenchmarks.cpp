// Frame pacing on the real clock: TimeManager::WaitForTargetFrameRate beside an absolute
// clock_nanosleep schedule (glibc) and an SDL_Delay loop (SDL2), at 60 and 144 frames per
// second. Each iteration is one frame; the counters give the spread of the frame-start
// intervals and the CPU time spent waiting. Wall time per iteration is the achieved period.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace
{
double MonotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// This clock stands still while the thread sleeps, so a difference around a wait shows how much of
// it was spent working or spinning.
double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs one frame per iteration with the given wait and reports the interval spread.
template <typename Wait>
void PaceFrames(benchmark::State& state, Wait&& wait)
{
    std::vector<double> starts;
    // Reserved up front so that push_back does not reallocate in the middle of a paced frame and
    // disturb an interval.
    starts.reserve(static_cast<size_t>(state.max_iterations) + 1);
    double waitCpu = 0.0;
    for (auto _ : state)
    {
        const double cpuBefore = ThreadCpuSeconds();
        wait();
        waitCpu += ThreadCpuSeconds() - cpuBefore;
        // The stamp is taken right after the wait returns, which is where the next frame starts.
        starts.push_back(MonotonicSeconds());
    }
    double mean = 0.0, squares = 0.0, worst = 0.0;
    // N stamps enclose N - 1 intervals, so 60 frames give 59. With fewer than two stamps the count
    // is 0 and the guards below report zeros instead of dividing by it.
    const size_t intervals = starts.size() > 1 ? starts.size() - 1 : 0;
    for (size_t i = 1; i < starts.size(); ++i)
        mean += starts[i] - starts[i - 1];
    mean = intervals > 0 ? mean / static_cast<double>(intervals) : 0.0;
    for (size_t i = 1; i < starts.size(); ++i)
    {
        // Needs the finished mean, hence the second pass. Intervals of 16, 17 and 18 ms have a
        // mean of 17, squares adding up to 2, a deviation of sqrt(2/3), about 0.82 ms, and a worst
        // case of 1 ms. Early and late frames count alike.
        const double deviation = (starts[i] - starts[i - 1]) - mean;
        squares += deviation * deviation;
        worst = std::fmax(worst, std::fabs(deviation));
    }
    state.counters["interval_mean_us"] = mean * 1e6;
    state.counters["interval_stddev_us"] =
        intervals > 0 ? std::sqrt(squares / static_cast<double>(intervals)) * 1e6 : 0.0;
    state.counters["interval_worst_us"] = worst * 1e6;
    state.counters["wait_cpu_us"] =
        state.iterations() > 0 ? waitCpu / static_cast<double>(state.iterations()) * 1e6 : 0.0;
}

void TimeManagerWait(benchmark::State& state)
{
    EnsurePlayerClassesInitialized();
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const float fps = static_cast<float>(state.range(0));
    // One wait outside the timing, so the first timed frame already follows a wait at this rate.
    time->WaitForTargetFrameRate(fps);
    PaceFrames(state, [&] { time->WaitForTargetFrameRate(fps); });
    DeleteObjectImmediate(time);
}

void ClockNanosleepAbsolute(benchmark::State& state)
{
    // Truncated to whole nanoseconds: 60 frames per second gives 16666666, which loses less than 1
    // ns per frame.
    const long period = static_cast<long>(1e9 / static_cast<double>(state.range(0)));
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    PaceFrames(state,
               [&]
               {
                   // The deadline advances from the previous deadline, not from the current time,
                   // so a late wake-up does not push back later frames.
                   next.tv_nsec += period;
                   // tv_nsec must stay below one second. clock_nanosleep rejects a larger value,
                   // and the retry loop below would then never end.
                   while (next.tv_nsec >= 1000000000L)
                   {
                       next.tv_nsec -= 1000000000L;
                       ++next.tv_sec;
                   }
                   // A signal can end the sleep early with a nonzero result. Because the deadline
                   // is absolute, the same call can simply be repeated.
                   while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0)
                   {
                   }
               });
}

void SdlDelay(benchmark::State& state)
{
    SDL_Init(SDL_INIT_TIMER);
    const double period = 1.0 / static_cast<double>(state.range(0));
    double next = MonotonicSeconds();
    PaceFrames(state,
               [&]
               {
                   next += period;
                   const double remaining = next - MonotonicSeconds();
                   // The cast drops the fraction of a millisecond, so a wait can end early, but
                   // the remainder carries over through next: at 60 frames per second the first
                   // wait asks for 16 ms of 16.67, and if it ends on time the second asks for 17
                   // of 17.33. A missed deadline restarts the schedule from now, so late frames
                   // are not made up by a burst of short ones.
                   if (remaining > 0.0)
                       SDL_Delay(static_cast<Uint32>(remaining * 1000.0));
                   else
                       next = MonotonicSeconds();
               });
    SDL_Quit();
}
} // namespace

// About one second of frames per run.
BENCHMARK(TimeManagerWait)->Arg(60)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeManagerWait)->Arg(144)->Iterations(144)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ClockNanosleepAbsolute)->Arg(60)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ClockNanosleepAbsolute)->Arg(144)->Iterations(144)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlDelay)->Arg(60)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlDelay)->Arg(144)->Iterations(144)->UseRealTime()->Unit(benchmark::kMicrosecond);
