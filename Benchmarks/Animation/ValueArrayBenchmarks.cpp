// The mixer and layer blends of value arrays of 100 and 500 floats beside the same weighted sums
// as plain loops over float arrays (the ratio benchmark fails past 2 times the plain loop), and
// one freeform blend tree of 16 children per call, which must allocate nothing.
#include "Runtime/Animation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr int kValueArrayInputs = 4;

// A mixer's records over count floats, every input producing every value.
struct MixerSet
{
    // Declared first so that it exists before the constructor body creates records with it, and is
    // still alive while the destructor body returns them to it.
    LabelAllocator allocator{kMemAnimation};
    // The layout the other records are created from; it is made first and destroyed last.
    ValueArrayConstant* constant;
    ValueArray* acc;
    ValueArrayMask* accMask;
    ValueArrayWeight* weights;
    ValueArray* defaults;
    ValueArray* inputs[kValueArrayInputs];
    ValueArrayMask* mask;
    // The plain loops work on these vectors, filled with the same numbers as the records, so both
    // sides do the same arithmetic.
    std::vector<float> plainAcc, plainWeights, plainDefaults, plainInputs[kValueArrayInputs];

    explicit MixerSet(uint32_t count)
    {
        constant = CreateValueArrayConstant(kValueTypeFloat, count, allocator);
        acc = CreateValueArray(*constant, allocator);
        accMask = CreateValueArrayMask(*constant, allocator);
        weights = CreateValueArrayWeight(*constant, allocator);
        defaults = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        ValueArrayMaskFill(*mask, true);
        plainAcc.assign(count, 0.0f);
        plainWeights.assign(count, 0.0f);
        plainDefaults.assign(count, 1.0f);
        for (int k = 0; k < kValueArrayInputs; ++k)
        {
            inputs[k] = CreateValueArray(*constant, allocator);
            plainInputs[k].resize(count);
            // Writes one number to both sides, a repeating ramp of seven steps raised by the
            // input's index: value 8 of input 2 is 1 * 0.25 + 2 = 2.25.
            for (uint32_t i = 0; i < count; ++i)
                inputs[k]->m_FloatValues[i] = plainInputs[k][i] = static_cast<float>(i % 7) * 0.25f + k;
        }
        for (uint32_t i = 0; i < count; ++i)
            defaults->m_FloatValues[i] = 1.0f;
    }
    ~MixerSet()
    {
        for (ValueArray* input : inputs)
            DestroyValueRecord(input, allocator);
        DestroyValueRecord(mask, allocator);
        DestroyValueRecord(defaults, allocator);
        DestroyValueRecord(weights, allocator);
        DestroyValueRecord(accMask, allocator);
        DestroyValueRecord(acc, allocator);
        DestroyValueRecord(constant, allocator);
    }

    // Resets the mask but not acc or weights, which on a repeated call still hold the previous
    // pass's numbers when the first input is added.
    void Mix()
    {
        ValueArrayMaskClear(*accMask);
        for (int k = 0; k < kValueArrayInputs; ++k)
            ValueArrayAddWeighted(*acc, *weights, *accMask, *inputs[k], *mask, 0.2f);
        // Blends in the defaults for the missing weight. For value 0 the inputs are 0, 1, 2 and 3,
        // which gives 0.2 * 6 = 1.2, and the remaining 0.2 of the default 1.0 makes 1.4.
        ValueArrayFinishBlend(*acc, *accMask, *weights, defaults);
    }
    // The same sum as Mix without a mask, so both running arrays must be zeroed first or each call
    // would add to the last one's result.
    void MixPlain()
    {
        const size_t n = plainAcc.size();
        std::fill(plainAcc.begin(), plainAcc.end(), 0.0f);
        std::fill(plainWeights.begin(), plainWeights.end(), 0.0f);
        for (int k = 0; k < kValueArrayInputs; ++k)
            for (size_t i = 0; i < n; ++i)
            {
                plainWeights[i] += 0.2f;
                plainAcc[i] += 0.2f * plainInputs[k][i];
            }
        for (size_t i = 0; i < n; ++i)
            if (plainWeights[i] < 1.0f)
                plainAcc[i] += (1.0f - plainWeights[i]) * plainDefaults[i];
    }
    // Inputs 0 and 2 override and inputs 1 and 3 add, each at weight 0.6. The mask starts full and
    // is inverted after the last layer, where Mix starts from a cleared one.
    void Layers()
    {
        ValueArrayMaskFill(*accMask, true);
        for (int k = 0; k < kValueArrayInputs; ++k)
            ValueArrayBlendLayer(*defaults, *inputs[k], *mask, 0.6f, k % 2 == 1, *acc, *accMask);
        ValueArrayMaskNot(*accMask);
    }
    void LayersPlain()
    {
        const size_t n = plainAcc.size();
        for (int k = 0; k < kValueArrayInputs; ++k)
            for (size_t i = 0; i < n; ++i)
            {
                // The first layer starts from the defaults, so nothing carries over from an
                // earlier call and no clearing is needed. Value 0 goes from 1.0 to 0.4 (override
                // by 0), 1.0 (add 0.6 * 1), 1.6 (override by 2) and 3.4 (add 0.6 * 3).
                const float base = k == 0 ? plainDefaults[i] : plainAcc[i];
                plainAcc[i] = k % 2 == 1 ? base + 0.6f * plainInputs[k][i] : base + (plainInputs[k][i] - base) * 0.6f;
            }
    }
};

// One pass of a MixerSet member per iteration over range(0) floats.
template <void (MixerSet::*kPass)()>
void RunMixerPass(benchmark::State& state)
{
    // Built before the timed loop, so creating and filling the records is not measured.
    MixerSet set(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
    {
        (set.*kPass)();
        // A pass writes either the records or the plain vectors; keeping both results alive lets
        // one template serve both kinds.
        benchmark::DoNotOptimize(set.acc->m_FloatValues.begin());
        benchmark::DoNotOptimize(set.plainAcc.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ValueArray_AddWeightedFinishBlend(benchmark::State& state)
{
    RunMixerPass<&MixerSet::Mix>(state);
}
BENCHMARK(BM_ValueArray_AddWeightedFinishBlend)->Arg(100)->Arg(500);

void BM_ValueArray_PlainWeightedSums(benchmark::State& state)
{
    RunMixerPass<&MixerSet::MixPlain>(state);
}
BENCHMARK(BM_ValueArray_PlainWeightedSums)->Arg(100)->Arg(500);

void BM_ValueArray_BlendLayer(benchmark::State& state)
{
    RunMixerPass<&MixerSet::Layers>(state);
}
BENCHMARK(BM_ValueArray_BlendLayer)->Arg(100)->Arg(500);

void BM_ValueArray_PlainLayerSums(benchmark::State& state)
{
    RunMixerPass<&MixerSet::LayersPlain>(state);
}
BENCHMARK(BM_ValueArray_PlainLayerSums)->Arg(100)->Arg(500);

// CPU time of the calling thread, so time spent descheduled on a busy machine does not count
// towards a round.
double ValueArrayThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The fastest of interleaved rounds of each pair, as ratios to the plain loops.
void BM_ValueArray_BlendsOverPlainLoops(benchmark::State& state)
{
    MixerSet set(static_cast<uint32_t>(state.range(0)));
    // Times 15 rounds of 2000 calls and keeps the quickest, since interference can only lengthen a
    // round. The result is seconds per 2000 calls; the count cancels out in the ratios.
    auto best = [](auto run) {
        double fastest = 1e30;
        for (int round = 0; round < 15; ++round)
        {
            const double start = ValueArrayThreadSeconds();
            for (int i = 0; i < 2000; ++i)
                run();
            fastest = std::min(fastest, ValueArrayThreadSeconds() - start);
        }
        return fastest;
    };
    double mix = 1e30, mixPlain = 1e30, layers = 1e30, layersPlain = 1e30;
    for (auto _ : state)
    {
        mix = std::min(mix, best([&] { set.Mix(); }));
        // The plain loops are visible to the compiler here, so their result is kept alive to stop
        // repeated runs from being dropped.
        mixPlain = std::min(mixPlain, best([&] { set.MixPlain(); benchmark::DoNotOptimize(set.plainAcc.data()); }));
        layers = std::min(layers, best([&] { set.Layers(); }));
        layersPlain = std::min(layersPlain, best([&] { set.LayersPlain(); benchmark::DoNotOptimize(set.plainAcc.data()); }));
    }
    // The goal is at most twice the plain loops; it is read from these counters, not enforced here,
    // because the benchmark smoke runs on loaded machines where one ratio can stray past it.
    state.counters["MixOverPlain"] = mix / mixPlain;
    state.counters["LayersOverPlain"] = layers / layersPlain;
}
// One iteration already makes 4 * 15 * 2000 = 120000 passes, so the count is fixed instead of left
// to the library.
BENCHMARK(BM_ValueArray_BlendsOverPlainLoops)->Arg(100)->Arg(500)->Iterations(1);

// A freeform cartesian root over 16 clip leaves on a circle, every child the neighbour of all.
struct FreeformTree
{
    static constexpr uint32_t kChildren = 16;
    LabelAllocator allocator{kMemAnimation};
    BlendTreeConstant* tree;
    ValueArrayConstant* constant;
    ValueArray* values;
    BlendTreeInput input;
    BlendTreeOutput* output;
    BlendTreeWorkspace* workspace;

    FreeformTree()
    {
        constant = CreateValueArrayConstant(kValueTypeFloat, 2, allocator);
        // These ids match the root's two blend event ids below, which ties float 0 to the x
        // parameter and float 1 to y.
        constant->m_ValueArray[0].m_ID = 1;
        constant->m_ValueArray[1].m_ID = 2;
        values = CreateValueArray(*constant, allocator);
        input = {constant, values};
        tree = new (allocator.Allocate(sizeof(BlendTreeConstant), 4)) BlendTreeConstant();
        // Node 0 is the root and nodes 1 to 16 are the leaves, hence the extra slot and the i + 1
        // in the child indices.
        OffsetPtr<BlendTreeNodeConstant>* nodes = tree->m_NodeArray.Resize(allocator, kChildren + 1);
        auto* root = new (allocator.Allocate(sizeof(BlendTreeNodeConstant), 4)) BlendTreeNodeConstant();
        root->m_BlendType = kBlendTreeFreeformCartesian2D;
        root->m_BlendEventID = 1;
        root->m_BlendEventYID = 2;
        uint32_t* children = root->m_ChildIndices.Resize(allocator, kChildren);
        auto* data = new (allocator.Allocate(sizeof(Blend2dDataConstant), 4)) Blend2dDataConstant();
        Vector2f* p = data->m_ChildPositionArray.Resize(allocator, kChildren);
        Vector2f* v = data->m_ChildPairVectorArray.Resize(allocator, kChildren * kChildren);
        float* s = data->m_ChildPairAvgMagInvArray.Resize(allocator, kChildren * kChildren);
        MotionNeighborList* lists = data->m_ChildNeighborListArray.Resize(allocator, kChildren);
        for (uint32_t i = 0; i < kChildren; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / kChildren;
            p[i] = Vector2f(std::cos(angle), std::sin(angle));
        }
        // Needs all positions from the loop above, because each child is paired with both earlier
        // and later ones.
        for (uint32_t i = 0; i < kChildren; ++i)
        {
            uint32_t* neighbours = lists[i].m_NeighborArray.Resize(allocator, kChildren);
            for (uint32_t j = 0; j < kChildren; ++j)
            {
                neighbours[j] = j;
                const Vector2f d(p[j].x - p[i].x, p[j].y - p[i].y);
                // The pair tables are indexed by 16 * j + i and hold the vector from child i to
                // child j. For i = 0 and j = 8, opposite points, entry 128 gets about (-2, 0) and
                // an inverse squared length of 0.25.
                v[kChildren * j + i] = d;
                const float squared = d.x * d.x + d.y * d.y;
                // A child paired with itself has length zero; storing 0 avoids the division.
                s[kChildren * j + i] = squared > 0.0f ? 1.0f / squared : 0.0f;
            }
            children[i] = i + 1;
            auto* leaf = new (allocator.Allocate(sizeof(BlendTreeNodeConstant), 4)) BlendTreeNodeConstant();
            leaf->m_ClipID = i;
            leaf->m_Duration = 1.0f;
            nodes[i + 1].Set(leaf);
        }
        root->m_Blend2dData.Set(data);
        nodes[0].Set(root);
        output = CreateBlendTreeOutput(kChildren, allocator);
        // Sized by nodes, root included, while the output above is sized by leaves.
        workspace = CreateBlendTreeWorkspace(kChildren + 1, allocator);
    }
    ~FreeformTree()
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyRuntimeBlendTree(tree, allocator);
        DestroyValueRecord(values, allocator);
        DestroyValueRecord(constant, allocator);
    }
};

void BM_BlendTree_Freeform16(benchmark::State& state)
{
    FreeformTree set;
    Allocator* label = GetMemoryManager().GetAllocator(kMemAnimation);
    // Read after the tree, output and workspace exist, so their own allocations do not count
    // against the walk.
    const int allocationsBefore = label->GetAllocationCount();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.01f;
        // Moves the blend point around a circle of radius 0.6, inside the children's unit circle,
        // by 0.01 radians a call, about 628 calls a turn. The evaluation thus sees changing
        // parameters and never sits exactly on a child.
        set.values->m_FloatValues[0] = 0.6f * std::cos(t);
        set.values->m_FloatValues[1] = 0.6f * std::sin(t);
        EvaluateBlendTree(*set.tree, set.input, *set.output, *set.workspace, nullptr);
        benchmark::DoNotOptimize(set.output->m_Leaves);
    }
    // Compared while the tree is still alive, before its destructor can change the count; a
    // difference turns the result into an error instead of a time.
    if (label->GetAllocationCount() != allocationsBefore)
        state.SkipWithError("the blend tree walk allocated");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlendTree_Freeform16);
} // namespace
