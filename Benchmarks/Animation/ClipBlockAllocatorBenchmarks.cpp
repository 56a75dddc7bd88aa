// Loading 1,000 muscle clips of 200 curves each: the records of every clip (its constant, clip
// and binding records, and per curve its key data, binding entry and value delta) placed in the
// clip's ClipBlockAllocator, beside the same records allocated one by one with glibc malloc.
// Both forms copy the same bytes and keep all 1,000 clips until the end, then release them.
// The stream read of the same clips through the transfer system is measured alongside.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kClipBlockAllocatorClipCount = 1000;
// The three kinds of curve add up to the 200 of one clip: 80 streamed, 80 dense and 40 constant.
// RecordsOfClip and ClipBlockAllocatorStoredClip both build from these counts, so the two ways of
// loading stay comparable.
constexpr int kStreamedCurves = 80;
constexpr int kDenseCurves = 80;
constexpr int kConstantCurves = 40;
// Samples per dense curve only; the streamed curves are given two frames wherever they are sized.
constexpr int kFrames = 10;

// One allocation to make: only its size and alignment matter, as its content is filler bytes.
struct Record
{
    size_t size;
    size_t alignment;
};

// Gives 603 records: three for the clip as a whole, then three for each of the 200 curves. The
// order is the order of allocation in both benchmarks.
std::vector<Record> RecordsOfClip()
{
    std::vector<Record> records = {{sizeof(ClipMuscleConstant), 16}, {sizeof(Clip), 4}, {sizeof(ValueArrayConstant), 4}};
    for (int curve = 0; curve < kStreamedCurves + kDenseCurves + kConstantCurves; ++curve)
    {
        // A constant curve keeps this one float. A streamed one takes 5 words of 4 bytes in each
        // of two frames, 40 bytes, and a dense one 10 floats, also 40 bytes.
        size_t data = sizeof(float);
        if (curve < kStreamedCurves)
            data = 5 * sizeof(uint32_t) * 2; // one key in each of two frames
        else if (curve < kStreamedCurves + kDenseCurves)
            data = kFrames * sizeof(float);
        records.push_back({data, 4});
        records.push_back({sizeof(ValueConstant), 4});
        records.push_back({sizeof(ValueDelta), 4});
    }
    return records;
}

// Lays the records end to end from offset 0, rounding the running total up to each record's
// alignment before adding its size: a total of 10 before a record aligned to 4 becomes (10 + 3) /
// 4 * 4 = 12. Alignments must not be zero.
size_t TotalSize(const std::vector<Record>& records)
{
    size_t total = 0;
    for (const Record& r : records)
        total = (total + r.alignment - 1) / r.alignment * r.alignment + r.size;
    return total;
}

// Both benchmarks copy each record from the start of this buffer, so no record may be larger than
// ClipMuscleConstant.
const std::vector<uint8_t>& SourceBytes()
{
    static const std::vector<uint8_t> bytes(sizeof(ClipMuscleConstant), 0x3c);
    return bytes;
}

void BM_MuscleClipRecords_ClipBlockAllocator(benchmark::State& state)
{
    const std::vector<Record> records = RecordsOfClip();
    const size_t total = TotalSize(records);
    const uint8_t* source = SourceBytes().data();
    for (auto _ : state)
    {
        // Made anew in each iteration, so constructing and destroying the 1,000 allocators is
        // timed along with the records.
        std::unique_ptr<ClipBlockAllocator[]> clips(new ClipBlockAllocator[kClipBlockAllocatorClipCount]);
        for (int clip = 0; clip < kClipBlockAllocatorClipCount; ++clip)
        {
            ClipBlockAllocator& allocator = clips[clip];
            allocator.Reserve(total);
            for (const Record& r : records)
            {
                void* p = allocator.Allocate(r.size, r.alignment);
                std::memcpy(p, source, r.size);
                benchmark::DoNotOptimize(p);
            }
        }
        // Releasing only after the last clip is filled keeps all the clips in memory together, as
        // the malloc case does.
        for (int clip = 0; clip < kClipBlockAllocatorClipCount; ++clip)
            clips[clip].Release();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kClipBlockAllocatorClipCount);
}
BENCHMARK(BM_MuscleClipRecords_ClipBlockAllocator)->Unit(benchmark::kMillisecond);

void BM_MuscleClipRecords_GlibcMalloc(benchmark::State& state)
{
    const std::vector<Record> records = RecordsOfClip();
    const uint8_t* source = SourceBytes().data();
    // Sized before the timed loop for all 603,000 pointers, so that growing the vector is not
    // counted against malloc.
    std::vector<void*> pointers(records.size() * kClipBlockAllocatorClipCount);
    for (auto _ : state)
    {
        size_t next = 0;
        for (int clip = 0; clip < kClipBlockAllocatorClipCount; ++clip)
            for (const Record& r : records)
            {
                // glibc's malloc already aligns to 16.
                void* p = std::malloc(r.size);
                std::memcpy(p, source, r.size);
                benchmark::DoNotOptimize(p);
                pointers[next++] = p;
            }
        for (void* p : pointers)
            std::free(p);
        benchmark::ClobberMemory();
    }
    // An item is a whole clip, not a record, so the rates of the three benchmarks can be compared.
    state.SetItemsProcessed(state.iterations() * kClipBlockAllocatorClipCount);
}
BENCHMARK(BM_MuscleClipRecords_GlibcMalloc)->Unit(benchmark::kMillisecond);

// The one Transfer serves both directions: the writer gets a holder with clip and size filled in,
// the reader a fresh one with a null clip and size 0.
struct Holder
{
    ClipBlockAllocator allocator;
    ClipMuscleConstant* clip = nullptr;
    uint32_t size = 0;
    static const char* GetTypeString() { return "Holder"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferMuscleClip(transfer, allocator, clip, size, "Bench");
    }
};

// One stored muscle clip of 200 curves, as the writer gives it.
dynamic_array<uint8_t> ClipBlockAllocatorStoredClip()
{
    Holder holder;
    ClipBlockAllocator& a = holder.allocator;
    a.Reserve(64 * 1024);
    ClipMuscleConstant* c = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* clip = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(c->m_Clip, clip);
    // Allocates count elements from the holder's block and points the array at them. The element
    // type comes from the array's own data pointer, so value is converted to it on assignment.
    auto fill = [&](auto& array, uint32_t count, auto value)
    {
        using T = std::remove_reference_t<decltype(*array.data.Get())>;
        T* elements = static_cast<T*>(a.Allocate(sizeof(T) * count, 4));
        for (uint32_t i = 0; i < count; ++i)
            elements[i] = value;
        array.count = count;
        a.SetOffset(array.data, elements);
    };
    // Two frames, each of two header words and five words per curve (its index and four
    // coefficients): 2 * (2 + 5 * 80) = 804 words, all zero.
    fill(clip->m_StreamedClip.data, 2 * (2 + 5 * kStreamedCurves), 0u);
    clip->m_StreamedClip.curveCount = kStreamedCurves;
    clip->m_DenseClip.m_FrameCount = kFrames;
    clip->m_DenseClip.m_CurveCount = kDenseCurves;
    fill(clip->m_DenseClip.m_SampleArray, kFrames * kDenseCurves, 0.5f);
    fill(clip->m_ConstantClip.data, kConstantCurves, 1.0f);
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(clip->m_Binding, binding);
    fill(binding->m_ValueArray, kStreamedCurves + kDenseCurves + kConstantCurves, ValueConstant{});
    fill(c->m_ValueArrayDelta, kStreamedCurves + kDenseCurves + kConstantCurves, ValueDelta{});
    holder.clip = c;
    // Read after the last allocation, so that it counts every array placed above.
    holder.size = static_cast<uint32_t>(a.GetUsedSize());

    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(holder, "Base");
    // The writing must be completed before the bytes are handed back. They outlive the holder,
    // whose block ends with this function.
    writer.CompleteWriting();
    return bytes;
}

// The clip is stored once, before timing; each iteration then reads those same bytes 1,000 times.
void BM_MuscleClipStreamRead(benchmark::State& state)
{
    const dynamic_array<uint8_t> bytes = ClipBlockAllocatorStoredClip();
    for (auto _ : state)
    {
        // Fresh holders in each iteration, so no read meets a clip left by an earlier one. All
        // 1,000 stay alive until the end of the iteration, and their destruction is timed.
        std::unique_ptr<Holder[]> clips(new Holder[kClipBlockAllocatorClipCount]);
        for (int i = 0; i < kClipBlockAllocatorClipCount; ++i)
        {
            MemoryCacheReader source(bytes);
            StreamReadTransfer reader;
            reader.SetupRead(source, 0, bytes.size());
            reader.Transfer(clips[i], "Base");
            reader.EndRead();
            benchmark::DoNotOptimize(clips[i].clip);
        }
    }
    state.SetItemsProcessed(state.iterations() * kClipBlockAllocatorClipCount);
}
BENCHMARK(BM_MuscleClipStreamRead)->Unit(benchmark::kMillisecond);
} // namespace
