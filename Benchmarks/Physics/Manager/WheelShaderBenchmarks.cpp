// Microseconds per 10000 tire force evaluations, beside the peer in the same run: ours is
// WheelTireForceShader called through the kit's tire force callback pointer, as the vehicle
// update calls it, on one wheel's two default curves; the peer is a plain loop evaluating the same
// two curves inline with the same slips and loads (curve pieces, friction ellipse, stiffness and
// load). Before timing, both must give the same forces on every input; the counters give both
// figures and the ratio (the figure to reach: ours within 1.2 times the peer); the label hashes
// our forces' bits. The floor is the peer's loop body behind the same callback pointer (the call
// the kit makes, with the peer's arithmetic): floor_ratio is what the call alone costs.
#include "Runtime/Physics/Kit/PxKit.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
using ShaderClock = std::chrono::steady_clock;
constexpr int kEvaluations = 10000;

struct TireInput
{
    float longSlip, latSlip, load;
};

std::vector<TireInput> MakeInputs()
{
    std::vector<TireInput> inputs(kEvaluations);
    for (int i = 0; i < kEvaluations; ++i)
    {
        // Slips sweep all three curve pieces on both signs; loads vary around a car's corner.
        const float s = static_cast<float>(i) / kEvaluations;
        inputs[i] = {std::sin(s * 37.0f) * 1.2f, std::cos(s * 23.0f) * 0.7f, 2000.0f + 1000.0f * s};
    }
    return inputs;
}

inline float PlainCurve(float x, float es, float ev, float as, float av)
{
    x = std::fabs(x);
    if (x < es)
    {
        const float t = x / es;
        return ev * (t + t * t - t * t * t);
    }
    if (x < as)
    {
        const float t = (x - es) / (as - es);
        return ev + (av - ev) * (3.0f * t * t - 2.0f * t * t * t);
    }
    return av;
}

// The peer: the same two curves as ten plain floats read from memory (forward 0.4, 1, 0.8, 0.5,
// 1; sideways 0.2, 1, 0.5, 0.75, 1), the ellipse dividing by both extremum values unguarded.
void PlainLoop(const float* c, const std::vector<TireInput>& inputs, float radius, std::vector<float>& longs,
               std::vector<float>& lats, std::vector<float>& torques)
{
    for (int i = 0; i < kEvaluations; ++i)
    {
        const TireInput& in = inputs[i];
        float l = PlainCurve(in.longSlip, c[0], c[1], c[2], c[3]) * (in.longSlip >= 0.0f ? 1.0f : -1.0f);
        float q = -PlainCurve(in.latSlip, c[5], c[6], c[7], c[8]) * (in.latSlip >= 0.0f ? 1.0f : -1.0f);
        const float a = l / c[1], b = q / c[6];
        const float v = a * a + b * b;
        if (v > 1.0f)
        {
            const float scale = 1.0f / std::sqrt(v);
            l *= scale;
            q *= scale;
        }
        longs[i] = c[4] * l * in.load;
        lats[i] = c[9] * q * in.load;
        torques[i] = -longs[i] * radius;
    }
}

// The floor of the call: the peer's own loop body behind the kit's callback signature, reading
// the ten floats through the shader data. Called through the same pointer as ours, it shows what
// the 17-argument indirect call alone costs beside the inlined loop.
void PeerBodyBehindTheCallback(const void* shaderData, float, float longSlip, float latSlip, float, float,
                               float wheelRadius, float, float, float, float tireLoad, float, float, float& wheelTorque,
                               float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment)
{
    const float* c = static_cast<const float*>(shaderData);
    float l = PlainCurve(longSlip, c[0], c[1], c[2], c[3]) * (longSlip >= 0.0f ? 1.0f : -1.0f);
    float q = -PlainCurve(latSlip, c[5], c[6], c[7], c[8]) * (latSlip >= 0.0f ? 1.0f : -1.0f);
    const float a = l / c[1], b = q / c[6];
    const float v = a * a + b * b;
    if (v > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(v);
        l *= scale;
        q *= scale;
    }
    const float longForce = c[4] * l * tireLoad;
    tireLongForceMag = longForce;
    tireLatForceMag = c[9] * q * tireLoad;
    wheelTorque = -longForce * wheelRadius;
    tireAlignMoment = 0.0f;
}

void Ours(PxVehicleComputeTireForce shader, const void* shaderData, const std::vector<TireInput>& inputs,
          float radius, std::vector<float>& longs, std::vector<float>& lats, std::vector<float>& torques)
{
    for (int i = 0; i < kEvaluations; ++i)
    {
        const TireInput& in = inputs[i];
        float align = 0.0f;
        shader(shaderData, 1.0f, in.longSlip, in.latSlip, 0.0f, 0.0f, radius, 1.0f / radius, in.load, 1.0f, in.load, 9.81f,
               1.0f / 9.81f, torques[i], longs[i], lats[i], align);
    }
}

void BM_WheelTireForceShader_TenThousandEvaluations(benchmark::State& state)
{
    const std::vector<TireInput> inputs = MakeInputs();
    const WheelFrictionCurves curves;
    // Through a volatile pointer, as the kit holds it: no inlining into the loop.
    PxVehicleComputeTireForce volatile shaderPointer = &WheelTireForceShader;
    const float radius = 0.4f;
    std::vector<float> ol(kEvaluations), oq(kEvaluations), ot(kEvaluations);
    std::vector<float> pl(kEvaluations), pq(kEvaluations), pt(kEvaluations);
    Ours(shaderPointer, &curves, inputs, radius, ol, oq, ot);
    PxVehicleComputeTireForce volatile floorPointer = &PeerBodyBehindTheCallback;
    std::vector<float> fl(kEvaluations), fq(kEvaluations), ft(kEvaluations);
    float volatile plainCurves[10] = {0.4f, 1.0f, 0.8f, 0.5f, 1.0f, 0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float peerCurves[10];
    for (int i = 0; i < 10; ++i)
        peerCurves[i] = plainCurves[i];
    PlainLoop(peerCurves, inputs, radius, pl, pq, pt);
    Ours(floorPointer, peerCurves, inputs, radius, fl, fq, ft);
    for (int i = 0; i < kEvaluations; ++i)
        if (fl[i] != pl[i] || fq[i] != pq[i] || ft[i] != pt[i])
        {
            std::fprintf(stderr, "evaluation %d: the floor's body %f %f, peer %f %f\n", i, fl[i], fq[i], pl[i], pq[i]);
            std::abort();
        }
    for (int i = 0; i < kEvaluations; ++i)
        if (std::fabs(ol[i] - pl[i]) > 1e-2f || std::fabs(oq[i] - pq[i]) > 1e-2f || std::fabs(ot[i] - pt[i]) > 1e-2f)
        {
            std::fprintf(stderr, "evaluation %d: ours %f %f, peer %f %f\n", i, ol[i], oq[i], pl[i], pq[i]);
            std::abort();
        }
    double oursSeconds = 0.0, peerSeconds = 0.0, floorSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state)
    {
        const auto start = ShaderClock::now();
        Ours(shaderPointer, &curves, inputs, radius, ol, oq, ot);
        benchmark::DoNotOptimize(ol.data());
        benchmark::ClobberMemory();
        const auto middle = ShaderClock::now();
        PlainLoop(peerCurves, inputs, radius, pl, pq, pt);
        benchmark::DoNotOptimize(pl.data());
        benchmark::ClobberMemory();
        const auto end = ShaderClock::now();
        Ours(floorPointer, peerCurves, inputs, radius, fl, fq, ft);
        benchmark::DoNotOptimize(fl.data());
        benchmark::ClobberMemory();
        const auto after = ShaderClock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        peerSeconds += std::chrono::duration<double>(end - middle).count();
        floorSeconds += std::chrono::duration<double>(after - end).count();
        ++rounds;
    }
    // The bits of our forces and torques, so a change to the shader shows whether they moved.
    uint32_t bits = 2166136261u;
    for (const std::vector<float>* values : {&ol, &oq, &ot})
        for (float value : *values)
        {
            uint32_t word;
            std::memcpy(&word, &value, sizeof(word));
            for (int k = 0; k < 4; ++k)
                bits = (bits ^ ((word >> (8 * k)) & 0xFFu)) * 16777619u;
        }
    char label[32];
    std::snprintf(label, sizeof(label), "forces=%08x", bits);
    state.SetLabel(label);
    state.counters["ours_us"] = oursSeconds * 1e6 / static_cast<double>(rounds);
    state.counters["plain_us"] = peerSeconds * 1e6 / static_cast<double>(rounds);
    state.counters["ratio"] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
    state.counters["floor_us"] = floorSeconds * 1e6 / static_cast<double>(rounds);
    state.counters["floor_ratio"] = peerSeconds > 0.0 ? floorSeconds / peerSeconds : 0.0;
}
BENCHMARK(BM_WheelTireForceShader_TenThousandEvaluations);
} // namespace
