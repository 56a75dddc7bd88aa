// Reading 1,000 builder-written clips of 50 curves (ten of each transform kind and ten float
// curves, 30 keys each, three events and a muscle clip) with the stream reader, each into a new
// clip, beside reading the same bytes as a plain float array with the stream reader. The ratio
// benchmark reports the clip read's time against the plain read's (goal: at most 3 times).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
// One clip is built, written to bytes and destroyed, and a float array of nearly the same byte
// size is written beside it; both byte buffers are kept for the whole run. ReadClips and
// ReadFloats then decode those buffers 1,000 times with the same reader steps, so reader set-up
// weighs equally on both sides. Clips are made by NewClips before a read and must be handed to
// DestroyClips afterwards.
constexpr int kClipCount = 1000;

struct Stored
{
    dynamic_array<uint8_t> clip{kMemSerialization};
    dynamic_array<uint8_t> floats{kMemSerialization};
};

const Stored& StoredClip()
{
    static const Stored stored = []
    {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        BuilderClipOptions options;
        // The chain gives each of the five kinds 10 curves, 50 in all; with pptrCurves at 0
        // nothing is added to that total.
        options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves =
            options.floatCurves = 10;
        options.pptrCurves = 0;
        options.keysPerCurve = 30;
        AnimationClip* clip = MakeBuilderClip("Bench", options);
        Stored s;
        {
            // The inner block ends this sink and writer before the clip is destroyed and before
            // the size of s.clip is used below.
            MemoryCacheWriter sink(s.clip);
            StreamWriteTransfer writer;
            writer.SetupWrite(sink);
            clip->VirtualTransfer(writer);
            writer.CompleteWriting();
        }
        DestroyObjectChecked(clip, true);
        dynamic_array<float> values(kMemSerialization);
        // The division rounds down, so the floats can be up to three bytes short of the clip:
        // 1,003 bytes would give 250 floats, or 1,000 bytes.
        values.resize_initialized(s.clip.size() / sizeof(float), 0.5f);
        MemoryCacheWriter sink(s.floats);
        StreamWriteTransfer writer;
        writer.SetupWrite(sink);
        writer.Transfer(values, "values");
        writer.CompleteWriting();
        return s;
    }();
    return stored;
}

// Answers fresh, unread clips, so a read never lands in a clip that already holds curves. The
// caller owns them until DestroyClips.
std::vector<AnimationClip*> NewClips()
{
    std::vector<AnimationClip*> clips(kClipCount);
    for (AnimationClip*& clip : clips)
        clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    return clips;
}

void DestroyClips(std::vector<AnimationClip*>& clips)
{
    for (AnimationClip* clip : clips)
        DestroyObjectChecked(clip, true);
    // The pointers are dead after the loop, so the list is emptied with them.
    clips.clear();
}

void ReadClips(const Stored& stored, std::vector<AnimationClip*>& clips)
{
    for (AnimationClip* clip : clips)
    {
        // Each clip gets its own source and reader, starting again at byte 0 of the shared buffer.
        MemoryCacheReader source(stored.clip);
        StreamReadTransfer reader;
        reader.SetupRead(source, 0, stored.clip.size());
        clip->VirtualTransfer(reader);
        reader.EndRead();
    }
}

void ReadFloats(const Stored& stored, std::vector<dynamic_array<float>>& arrays)
{
    for (dynamic_array<float>& values : arrays)
    {
        MemoryCacheReader source(stored.floats);
        StreamReadTransfer reader;
        reader.SetupRead(source, 0, stored.floats.size());
        reader.Transfer(values, "values");
        reader.EndRead();
    }
}

void BM_AnimationClipStreamRead1000(benchmark::State& state)
{
    const Stored& stored = StoredClip();
    for (auto _ : state)
    {
        // Producing and destroying the clips happens with the clock stopped, leaving ReadClips as
        // the timed part.
        state.PauseTiming();
        std::vector<AnimationClip*> clips = NewClips();
        state.ResumeTiming();
        ReadClips(stored, clips);
        state.PauseTiming();
        DestroyClips(clips);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kClipCount * int64_t(stored.clip.size()));
}
BENCHMARK(BM_AnimationClipStreamRead1000)->Unit(benchmark::kMillisecond);

void BM_PlainFloatArrayStreamRead1000(benchmark::State& state)
{
    const Stored& stored = StoredClip();
    for (auto _ : state)
    {
        // Here the arrays are made and freed inside the timed loop, unlike in the ratio benchmark,
        // where they are made before the clock is read and freed after it.
        std::vector<dynamic_array<float>> arrays(kClipCount, dynamic_array<float>(kMemSerialization));
        ReadFloats(stored, arrays);
        benchmark::DoNotOptimize(arrays.data());
    }
    state.SetBytesProcessed(state.iterations() * kClipCount * int64_t(stored.floats.size()));
}
BENCHMARK(BM_PlainFloatArrayStreamRead1000)->Unit(benchmark::kMillisecond);

// Both reads in one benchmark, the fastest of interleaved rounds each, in the thread's own
// processor time, as a ratio.
void BM_AnimationClipStreamRead_RatioToPlainFloats(benchmark::State& state)
{
    const Stored& stored = StoredClip();
    auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    double clipSeconds = 1e30, floatSeconds = 1e30;
    for (auto _ : state)
        for (int round = 0; round < 5; ++round)
        {
            std::vector<AnimationClip*> clips = NewClips();
            double start = now();
            ReadClips(stored, clips);
            clipSeconds = std::min(clipSeconds, now() - start);
            // Destroyed after the clip time is taken and before the float read starts, so the cost
            // falls in neither measurement.
            DestroyClips(clips);
            std::vector<dynamic_array<float>> arrays(kClipCount, dynamic_array<float>(kMemSerialization));
            start = now();
            ReadFloats(stored, arrays);
            floatSeconds = std::min(floatSeconds, now() - start);
        }
    state.counters["clipOverFloats"] = clipSeconds / floatSeconds;
}
BENCHMARK(BM_AnimationClipStreamRead_RatioToPlainFloats)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
