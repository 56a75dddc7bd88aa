// The animation mixer over clip playables: 1,000 graphs, each a mixer of 8 clip playables whose
// clips have 50 dense float curves, evaluated once per frame, beside the same sampling, weighted
// sums and default completion done in plain loops over float arrays in the same run. Each frame's
// evaluation takes only temporary memory; the counters tell the ratio and the bytes left over.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
// Times mixer evaluation against hand-written loops that compute the same values. One scene owns
// eight clips shared by all graphs, while each graph has its own mixer and clip playables. Both
// sides take their times from those playables and advance them, so they share one clock. The
// benchmark alternates batches of frames, keeps the fastest per-frame time of each side, then
// compares both results at one fixed time.
constexpr int kGraphs = 1000;
constexpr int kInputs = 8;
constexpr uint32_t kValues = 50;
constexpr int kFrames = 30;

// Copies the values into the clip's own block and records them through SetOffset. The raw memory
// is assigned to without constructing elements, and the alignment is fixed at 4, so T has to be a
// plain type such as float.
template <typename T>
void Fill(ClipBlockAllocator& a, BlobArray<T>& array, const std::vector<T>& values)
{
    T* elements = static_cast<T*>(a.Allocate(sizeof(T) * values.size(), 4));
    std::copy(values.begin(), values.end(), elements);
    array.count = static_cast<uint32_t>(values.size());
    a.SetOffset(array.data, elements);
}

AnimationClip* NewDenseClip(int seed)
{
    void* memory = AllocateWithLabel(sizeof(AnimationClip), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
    auto* clip = new (memory) AnimationClip(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object::AssignNewInstanceID(clip);
    clip->SetLegacy(false);
    ClipBlockAllocator& a = clip->GetClipAllocator();
    // The block must hold both structs and the samples, which alone take 31 × 50 × 4 = 6,200
    // bytes. SetMuscleClip below is given the same size, so change the two together.
    a.Reserve(32768);
    auto* c = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    auto* curves = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(c->m_Clip, curves);
    // 31 rows at 30 per second make 30 intervals, exactly the one second set as the stop time.
    const int frames = 31;
    curves->m_DenseClip.m_FrameCount = frames;
    curves->m_DenseClip.m_CurveCount = kValues;
    curves->m_DenseClip.m_SampleRate = 30.0f;
    std::vector<float> samples(size_t(frames) * kValues);
    // One row of kValues curves per frame: curve k of frame f is at f * 50 + k. The seed makes the
    // clips differ; with seed 2, element 10 is (70 + 26) % 100 = 96.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float((i * 7 + size_t(seed) * 13) % 100);
    Fill(a, curves->m_DenseClip.m_SampleArray, samples);
    c->m_StopTime = 1.0f;
    c->m_LoopTime = true;
    clip->SetMuscleClip(c, 32768);
    return clip;
}

struct MixerScene
{
    // Stays the first member: the initializers of constant and defaults use it, and members are
    // initialized in declaration order.
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeFloat, kValues, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    std::vector<uint16_t> floatIndex;
    std::vector<AnimationClip*> clips;
    std::vector<AnimationSet::Clip> entries;
    AnimationSet set;
    PlayableEvaluationConstant evaluation;
    AnimationEvaluationInput input;
    std::vector<AnimationMixerPlayable*> mixers;
    std::vector<AnimationClipPlayable*> clipPlayables;
    EvaluationOutput* output = nullptr;

    // The plain peer's data: the same clip rows, weights and defaults as flat float arrays.
    std::vector<float> plainAcc, plainWeight, plainValues;

    MixerScene()
    {
        for (uint32_t i = 0; i < kValues; ++i)
        {
            constant->m_ValueArray[i].m_ID = 1000 + i;
            defaults->m_FloatValues[i] = float(i);
            // Curve i drives value i, which lets the plain loops use one index for curves, outputs
            // and defaults.
            floatIndex.push_back(uint16_t(i));
        }
        for (int i = 0; i < kInputs; ++i)
            clips.push_back(NewDenseClip(i));
        // Sized before any address is taken: set keeps entries.data(), and each entry keeps
        // floatIndex.data(), so neither vector may grow afterwards.
        entries.resize(kInputs);
        for (int i = 0; i < kInputs; ++i)
        {
            entries[i].m_Clip = clips[i];
            entries[i].m_CurveCountToEvaluate = kValues;
            entries[i].m_FloatIndex = floatIndex.data();
        }
        set.m_ClipConstant = entries.data();
        set.m_ClipCount = kInputs;
        // evaluation points at set, and input at evaluation, so the scene has to stay at the
        // address where it was built.
        evaluation = {constant, defaults, &set, false, false, false};
        input = {&evaluation, defaults, false, false, false};
        for (int g = 0; g < kGraphs; ++g)
        {
            auto* mixer = new AnimationMixerPlayable;
            for (int i = 0; i < kInputs; ++i)
            {
                auto* clip = new AnimationClipPlayable;
                clip->SetClip(clips[i]);
                AnimationPlayable::Connect(clip, mixer, 0, -1);
                // Eight inputs at 0.1 sum to 0.8, so 0.2 of every value has to come from the
                // defaults and that path is exercised too. PlainGraph repeats the 0.1f and must
                // change with it.
                mixer->SetInputWeight(i, 0.1f);
                // Spreads the graphs over 17 start times, from 0 to 0.208 seconds, so they do not
                // all sample the same rows.
                clip->SetTime(0.013 * (g % 17));
                // Appended graph by graph, which puts input i of graph g at g * kInputs + i;
                // PlainGraph relies on this order.
                clipPlayables.push_back(clip);
            }
            AnimationPlayable::BindGraph(*mixer, evaluation);
            mixers.push_back(mixer);
        }
        // One output serves all graphs, so a graph's values have to be read before the next mixer
        // is evaluated.
        output = CreateEvaluationOutput(*constant, false, false, true, allocator);
        plainAcc.resize(kValues);
        plainWeight.resize(kValues);
        plainValues.resize(kValues);
    }
    ~MixerScene()
    {
        for (AnimationMixerPlayable* mixer : mixers)
        {
            AnimationPlayable::ReleaseGraph(*mixer);
            for (int i = kInputs - 1; i >= 0; --i)
            {
                // The pointer is fetched before the input is disconnected, since it is still
                // needed for the delete.
                Playable* clip = mixer->GetInput(i);
                AnimationPlayable::Disconnect(mixer, i);
                delete clip;
            }
            delete mixer;
        }
        DestroyEvaluationOutput(output, allocator);
        // The clips are shared between graphs, so they go only after every playable that refers to
        // them.
        for (AnimationClip* clip : clips)
            DestroyObjectChecked(clip, true);
        DestroyValueRecord(defaults, allocator);
        DestroyValueRecord(constant, allocator);
    }

    void Frame(int frame)
    {
        for (AnimationClipPlayable* clip : clipPlayables)
            clip->SetTime(clip->GetTime() + 1.0 / 60.0);
        for (AnimationMixerPlayable* mixer : mixers)
        {
            mixer->Evaluate(input, {}, *output);
            // Makes a result observable so the work is not optimized away; the modulo keeps the
            // growing frame number within the 50 values.
            benchmark::DoNotOptimize(output->m_Values->m_FloatValues[frame % kValues]);
        }
    }

    // The sum of every graph's output at the clips' present times, untimed: ours and the plain
    // loops must agree.
    double Checksum()
    {
        // Leaves the clip times alone, so PlainChecksum, called next, samples exactly the same
        // moments.
        double sum = 0.0;
        for (AnimationMixerPlayable* mixer : mixers)
        {
            mixer->Evaluate(input, {}, *output);
            for (uint32_t k = 0; k < kValues; ++k)
                sum += output->m_Values->m_FloatValues[k];
        }
        return sum;
    }
    double PlainChecksum()
    {
        double sum = 0.0;
        for (int g = 0; g < kGraphs; ++g)
        {
            PlainGraph(g);
            for (uint32_t k = 0; k < kValues; ++k)
                sum += plainValues[k];
        }
        return sum;
    }

    // The same work in plain loops: each input's dense row pair interpolated, summed with its
    // weight, then the missing weight filled from the defaults.
    void PlainFrame(int frame)
    {
        // Advances the clocks just as Frame does, so both sides pay for that cost as well.
        for (AnimationClipPlayable* clip : clipPlayables)
            clip->SetTime(clip->GetTime() + 1.0 / 60.0);
        for (int g = 0; g < kGraphs; ++g)
        {
            PlainGraph(g);
            benchmark::DoNotOptimize(plainValues[frame % kValues]);
        }
    }
    void PlainGraph(int g)
    {
        {
            std::fill(plainAcc.begin(), plainAcc.end(), 0.0f);
            std::fill(plainWeight.begin(), plainWeight.end(), 0.0f);
            for (int i = 0; i < kInputs; ++i)
            {
                const float t = float(clipPlayables[size_t(g) * kInputs + i]->GetTime());
                const DenseClip& dense = clips[i]->GetMuscleClip()->m_Clip->m_DenseClip;
                // Subtracting the floor loops the time over the one-second clip: t = 1.25 gives x
                // = 7.5, so rows 7 and 8 are blended with f = 0.5.
                const float x = (t - std::floor(t)) * dense.m_SampleRate;
                // The clamps matter at the end of the clip: if rounding brings x to 30, both rows
                // become 30 instead of b reading past the last one.
                const int a = std::min(int(x), dense.m_FrameCount - 1), b = std::min(a + 1, dense.m_FrameCount - 1);
                const float f = x - float(int(x));
                const float* rowA = dense.m_SampleArray.begin() + size_t(a) * kValues;
                const float* rowB = dense.m_SampleArray.begin() + size_t(b) * kValues;
                for (uint32_t k = 0; k < kValues; ++k)
                {
                    plainAcc[k] += 0.1f * (rowA[k] + (rowB[k] - rowA[k]) * f);
                    plainWeight[k] += 0.1f;
                }
            }
            // With a total weight of 0.8, value 10, whose default is 10, gets 0.2 × 10 = 2 on top
            // of its weighted sum.
            for (uint32_t k = 0; k < kValues; ++k)
                plainValues[k] = plainAcc[k] + (1.0f - plainWeight[k]) * defaults->m_FloatValues[k];
        }
    }
};

// CPU time of the calling thread, so time spent descheduled is not counted, and neither is work
// done on other threads.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_AnimationMixer_EightClipsForAThousandGraphs(benchmark::State& state)
{
    AddEngineClassLists();
    EnsureObjectModelInitialized();
    MixerScene scene;
    Allocator* animation = GetMemoryManager().GetAllocator(kMemAnimation);
    Allocator* director = GetMemoryManager().GetAllocator(kMemDirector);
    // Counted once the scene is built and compared while it still lives, so the difference covers
    // the frames alone.
    const int animationBefore = animation->GetAllocationCount();
    const int directorBefore = director->GetAllocationCount();
    double ours = 1e30, plain = 1e30;
    int frame = 0;
    for (auto _ : state)
    {
        // The fastest of interleaved rounds of each side.
        for (int round = 0; round < 3; ++round)
        {
            double start = ThreadSeconds();
            for (int f = 0; f < kFrames; ++f)
                scene.Frame(frame++);
            // The frame counter runs on across both sides and all rounds; it only picks which
            // value is observed, while the clips keep their own times.
            ours = std::min(ours, (ThreadSeconds() - start) / kFrames);
            start = ThreadSeconds();
            for (int f = 0; f < kFrames; ++f)
                scene.PlainFrame(frame++);
            plain = std::min(plain, (ThreadSeconds() - start) / kFrames);
        }
    }
    // The goal is within three times the plain loops; it is read from these counters, not
    // enforced here, because the benchmark smoke runs on loaded machines.
    state.counters["MixerFrameMs"] = ours * 1e3;
    state.counters["PlainFrameMs"] = plain * 1e3;
    state.counters["MixerOverPlain"] = ours / plain;
    state.counters["AnimationAllocationsLeft"] = double(animation->GetAllocationCount() - animationBefore);
    state.counters["DirectorAllocationsLeft"] = double(director->GetAllocationCount() - directorBefore);
    const double oursSum = scene.Checksum(), plainSum = scene.PlainChecksum();
    state.counters["MixerSum"] = oursSum;
    state.counters["PlainSum"] = plainSum;
    // Written as a negated comparison so that a NaN in either sum fails as well. The tolerance is
    // relative: a plain sum of 1,000,000 allows a difference of 100.
    if (!(std::abs(oursSum - plainSum) <= 1e-4 * std::abs(plainSum)))
        state.SkipWithError("the mixer and the plain loops computed different values");
}
// One iteration already holds three rounds of 30 frames per side, 180 in all. The time the library
// reports covers both sides together, so the comparison is in the counters.
BENCHMARK(BM_AnimationMixer_EightClipsForAThousandGraphs)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
