// A muscle clip's streamed curves sampled forward at 60 frames per second: 200 curves of Hermite
// keys 0.1 s apart (staggered per curve) over 10 s, stored as streamed cubic keys, against the
// core's AnimationCurve::Evaluate (each curve with its own cache) over the same keys at the same
// times. Reported per curve per frame, with the ratio of ours to the curves (goal at most 1.5,
// read from the counter, not enforced on a loaded machine). A backward seek (which decodes again
// from the start of the stream) is reported apart. The sums of both samplings are compared, so
// the run also checks that the streamed keys describe the same curves.
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/AnimationCurve.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

namespace
{
namespace clip_sampling
{
constexpr int kCurves = 200;
constexpr int kKeys = 101;
constexpr int kFrames = 600;
constexpr float kFrameStep = 1.0f / 60.0f;

struct StreamedKeyWords
{
    uint32_t curve;
    float c[4];
};

struct SampledCurves
{
    std::vector<AnimationCurve> curves;
    std::vector<AnimationCurve::Cache> caches;
    ClipBlockAllocator blocks;
    Clip* clip = nullptr;
    LabelAllocator allocator{kMemAnimation};
    ClipMemory* memory = nullptr;
    std::vector<float> out;

    SampledCurves()
    {
        curves.resize(kCurves);
        std::map<float, std::vector<StreamedKeyWords>> frames;
        for (int i = 0; i < kCurves; ++i)
        {
            const float stagger = 0.02f * float(i % 5);
            for (int k = 0; k < kKeys; ++k)
            {
                Keyframe key(k == 0 ? 0.0f : 0.1f * float(k) + stagger, std::sin(0.3f * float(i + k)));
                key.inSlope = key.outSlope = std::cos(0.7f * float(i * 3 + k));
                curves[i].AddKey(key);
            }
            const int count = curves[i].GetKeyCount();
            for (int k = 0; k + 1 < count; ++k)
            {
                // The segment's cubic in the time since its left key, as the curve's cache forms it.
                const Keyframe& l = curves[i].GetKey(k);
                const Keyframe& r = curves[i].GetKey(k + 1);
                const float dx = r.time - l.time, dy = r.value - l.value;
                const float d1 = l.outSlope * dx, d2 = r.inSlope * dx, length = 1.0f / (dx * dx);
                frames[l.time].push_back({uint32_t(i), {(d1 + d2 - dy - dy) * length / dx,
                                                        (dy + dy + dy - d1 - d1 - d2) * length, l.outSlope, l.value}});
            }
            const Keyframe& last = curves[i].GetKey(count - 1);
            frames[last.time].push_back({uint32_t(i), {0.0f, 0.0f, 0.0f, last.value}});
        }
        caches.resize(kCurves);
        std::vector<uint32_t> words;
        for (const auto& [time, keys] : frames)
        {
            words.push_back(Word(time));
            words.push_back(uint32_t(keys.size()));
            for (const StreamedKeyWords& key : keys)
            {
                words.push_back(key.curve);
                for (float c : key.c)
                    words.push_back(Word(c));
            }
        }
        blocks.Reserve(words.size() * 4 + sizeof(Clip) + 64);
        clip = new (blocks.Allocate(sizeof(Clip), 4)) Clip();
        uint32_t* data = static_cast<uint32_t*>(blocks.Allocate(words.size() * 4, 4));
        std::copy(words.begin(), words.end(), data);
        clip->m_StreamedClip.data.count = uint32_t(words.size());
        blocks.SetOffset(clip->m_StreamedClip.data.data, data);
        clip->m_StreamedClip.curveCount = kCurves;
        memory = CreateClipMemory(*clip, allocator);
        out.resize(kCurves);
    }
    ~SampledCurves() { DestroyClipMemory(memory, allocator); }

    float StreamedPass()
    {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f)
        {
            EvaluateClip(*clip, *memory, float(f) * kFrameStep, out.data());
            sum += out[f % kCurves];
        }
        return sum;
    }
    float CurvePass()
    {
        float sum = 0.0f;
        for (int f = 0; f < kFrames; ++f)
        {
            const float t = float(f) * kFrameStep;
            for (int i = 0; i < kCurves; ++i)
                out[i] = curves[i].Evaluate(t, &caches[i]);
            sum += out[f % kCurves];
        }
        return sum;
    }
};

SampledCurves& Shared()
{
    static SampledCurves curves;
    return curves;
}

void BM_ClipSampling_StreamedForward60fps(benchmark::State& state)
{
    SampledCurves& s = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.StreamedPass());
    state.counters["NsPerCurvePerFrame"] = benchmark::Counter(
        double(state.iterations()) * kFrames * kCurves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipSampling_StreamedForward60fps);

void BM_ClipSampling_AnimationCurveEvaluate60fps(benchmark::State& state)
{
    SampledCurves& s = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.CurvePass());
    state.counters["NsPerCurvePerFrame"] = benchmark::Counter(
        double(state.iterations()) * kFrames * kCurves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipSampling_AnimationCurveEvaluate60fps);

// From near the end back to just before it: the whole stream is decoded again.
void BM_ClipSampling_StreamedBackwardSeek(benchmark::State& state)
{
    SampledCurves& s = Shared();
    for (auto _ : state)
    {
        EvaluateClip(*s.clip, *s.memory, 9.95f, s.out.data());
        EvaluateClip(*s.clip, *s.memory, 9.9f, s.out.data());
        benchmark::DoNotOptimize(s.out.data());
    }
}
BENCHMARK(BM_ClipSampling_StreamedBackwardSeek);

double ClipSamplingThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The fastest of interleaved rounds of each, as the ratio of ours to the curves; and the largest
// difference between the two samplings over a pass.
void BM_ClipSampling_StreamedOverAnimationCurve(benchmark::State& state)
{
    SampledCurves& s = Shared();
    auto best = [](auto run) {
        double fastest = 1e30;
        for (int round = 0; round < 9; ++round)
        {
            const double start = ClipSamplingThreadSeconds();
            for (int i = 0; i < 3; ++i)
                benchmark::DoNotOptimize(run());
            fastest = std::min(fastest, ClipSamplingThreadSeconds() - start);
        }
        return fastest;
    };
    double ours = 1e30, peer = 1e30;
    for (auto _ : state)
    {
        ours = std::min(ours, best([&] { return s.StreamedPass(); }));
        peer = std::min(peer, best([&] { return s.CurvePass(); }));
    }
    float largest = 0.0f;
    std::vector<float> streamed(kCurves);
    for (int f = 0; f < kFrames; f += 7)
    {
        const float t = float(f) * kFrameStep;
        EvaluateClip(*s.clip, *s.memory, t, streamed.data());
        for (int i = 0; i < kCurves; ++i)
            largest = std::max(largest, std::fabs(streamed[i] - s.curves[i].Evaluate(t, &s.caches[i])));
    }
    state.counters["StreamedOverCurve"] = ours / peer;
    state.counters["LargestDifference"] = largest;
}
BENCHMARK(BM_ClipSampling_StreamedOverAnimationCurve)->Iterations(1);
} // namespace clip_sampling
} // namespace
