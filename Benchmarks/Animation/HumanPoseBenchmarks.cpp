// The mixer blends of human poses (HumanPoseAddWeighted over four inputs and HumanPoseFinishBlend)
// and of motion outputs (Clear, AddWeighted, FinishBlend) beside plain loops of the same weighted
// sums over float arrays: 92 muscles and four quaternions for the pose, the motion output's
// velocities, transforms and weights for the motion. The ratio benchmark reports both ratios (goal: at most 2).
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
constexpr int kInputs = 4;
constexpr float kWeight = 0.2f;

// The plain peers: weighted sums of n floats with quaternions of four floats at the end, each
// sign-aligned to the running sum, then normalised with the missing weight filled.
template <int kFloats, int kQuaternions>
struct PlainBlend
{
    static constexpr int kCount = kFloats + 4 * kQuaternions;
    float inputs[kInputs][kCount];
    float acc[kCount];

    PlainBlend()
    {
        for (int k = 0; k < kInputs; ++k)
            for (int i = 0; i < kCount; ++i)
                inputs[k][i] = std::sin(0.37f * float(i) + float(k));
    }
    void Run()
    {
        std::fill(acc, acc + kCount, 0.0f);
        for (int k = 0; k < kInputs; ++k)
        {
            for (int i = 0; i < kFloats; ++i)
                acc[i] += kWeight * inputs[k][i];
            for (int q = 0; q < kQuaternions; ++q)
            {
                float* a = acc + kFloats + 4 * q;
                const float* s = inputs[k] + kFloats + 4 * q;
                const float dot = a[0] * s[0] + a[1] * s[1] + a[2] * s[2] + a[3] * s[3];
                const float w = dot < 0.0f ? -kWeight : kWeight;
                for (int lane = 0; lane < 4; ++lane)
                    a[lane] += w * s[lane];
            }
        }
        const float fill = std::max(0.0f, 1.0f - kInputs * kWeight);
        for (int q = 0; q < kQuaternions; ++q)
        {
            float* a = acc + kFloats + 4 * q;
            a[3] += fill;
            const float r = 1.0f / std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
            for (int lane = 0; lane < 4; ++lane)
                a[lane] *= r;
        }
    }
};

struct PoseMixer
{
    HumanPose inputs[kInputs];
    HumanPose acc;
    PlainBlend<92, 4> plain;

    PoseMixer()
    {
        for (int k = 0; k < kInputs; ++k)
        {
            HumanPose& p = inputs[k];
            for (int i = 0; i < HumanPose::kDoFCount; ++i)
                p.m_DoFArray[i] = std::sin(0.3f * float(i + k));
            for (int i = 0; i < HandPose::kDoFCount; ++i)
                p.m_LeftHandPose.m_DoFArray[i] = p.m_RightHandPose.m_DoFArray[i] = std::cos(0.2f * float(i + k));
            p.m_RootX.q = Normalize(float4(0.1f * float(k), 0.2f, -0.3f, 0.9f));
            for (int g = 0; g < HumanPose::kGoalCount; ++g)
                p.m_GoalArray[g].m_X.q = Normalize(float4(0.2f, 0.1f * float(g), 0.3f * float(k), 0.8f));
        }
    }
    void Run()
    {
        HumanPoseClear(acc);
        for (const HumanPose& input : inputs)
            HumanPoseAddWeighted(acc, input, kWeight);
        HumanPoseFinishBlend(acc, kInputs * kWeight);
    }
};

struct MotionMixer
{
    MotionOutput inputs[kInputs];
    MotionOutput acc;
    HumanPoseMask mask;
    // Two velocities, seven transforms (translation and rotation), two weights.
    PlainBlend<6 + 7 * 3 + 2, 7> plain;

    MotionMixer()
    {
        HumanPoseMaskFull(mask);
        for (int k = 0; k < kInputs; ++k)
        {
            MotionOutput& o = inputs[k];
            o.m_Velocity = float3(float(k), 1.0f, 0.5f);
            o.m_MotionX.t = float3(0.5f * float(k), 0.0f, 1.0f);
            o.m_MotionX.q = Normalize(float4(0.1f * float(k), 0.2f, -0.3f, 0.9f));
            o.m_GravityWeight = 1.0f;
        }
    }
    void Run()
    {
        MotionOutputClear(acc);
        for (const MotionOutput& input : inputs)
            MotionOutputAddWeighted(acc, input, kWeight, true, true, mask);
        MotionOutputFinishBlend(acc, true, true, mask, kInputs * kWeight);
    }
};

template <typename Mixer, bool kPlain>
void RunMixer(benchmark::State& state)
{
    Mixer mixer;
    for (auto _ : state)
    {
        if constexpr (kPlain)
        {
            mixer.plain.Run();
            benchmark::DoNotOptimize(mixer.plain.acc);
        }
        else
        {
            mixer.Run();
            benchmark::DoNotOptimize(&mixer.acc);
        }
        benchmark::ClobberMemory();
    }
}

void BM_HumanPose_AddWeightedFinishBlend(benchmark::State& state)
{
    RunMixer<PoseMixer, false>(state);
}
BENCHMARK(BM_HumanPose_AddWeightedFinishBlend);

void BM_HumanPose_PlainWeightedSums(benchmark::State& state)
{
    RunMixer<PoseMixer, true>(state);
}
BENCHMARK(BM_HumanPose_PlainWeightedSums);

void BM_MotionOutput_AddWeightedFinishBlend(benchmark::State& state)
{
    RunMixer<MotionMixer, false>(state);
}
BENCHMARK(BM_MotionOutput_AddWeightedFinishBlend);

void BM_MotionOutput_PlainWeightedSums(benchmark::State& state)
{
    RunMixer<MotionMixer, true>(state);
}
BENCHMARK(BM_MotionOutput_PlainWeightedSums);

double PoseThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The fastest of interleaved rounds of each pair, as ratios to the plain loops.
void BM_HumanPose_BlendsOverPlainLoops(benchmark::State& state)
{
    PoseMixer pose;
    MotionMixer motion;
    auto best = [](auto run) {
        double fastest = 1e30;
        for (int round = 0; round < 15; ++round)
        {
            const double start = PoseThreadSeconds();
            for (int i = 0; i < 5000; ++i)
                run();
            fastest = std::min(fastest, PoseThreadSeconds() - start);
        }
        return fastest;
    };
    double ours = 1e30, plain = 1e30, motionOurs = 1e30, motionPlain = 1e30;
    for (auto _ : state)
    {
        ours = std::min(ours, best([&] { pose.Run(); benchmark::DoNotOptimize(&pose.acc); benchmark::ClobberMemory(); }));
        plain = std::min(plain, best([&] { pose.plain.Run(); benchmark::DoNotOptimize(pose.plain.acc); benchmark::ClobberMemory(); }));
        motionOurs = std::min(motionOurs, best([&] { motion.Run(); benchmark::DoNotOptimize(&motion.acc); benchmark::ClobberMemory(); }));
        motionPlain = std::min(motionPlain, best([&] { motion.plain.Run(); benchmark::DoNotOptimize(motion.plain.acc); benchmark::ClobberMemory(); }));
    }
    // The goal is at most twice the plain loops, read from these counters: the benchmark smoke runs
    // on loaded machines, where a ratio can stray past it without any change of ours.
    state.counters["PoseOverPlain"] = ours / plain;
    state.counters["MotionOverPlain"] = motionOurs / motionPlain;
}
BENCHMARK(BM_HumanPose_BlendsOverPlainLoops)->Iterations(1);
} // namespace
