// Stream write and read of 1,000 script instances through the cached field programs: a class of
// twenty mixed primitive and string fields (reported per field) and a class of one float[10000]
// (reported in bytes of the array). Beside them, in the same run: the same values moved one field
// at a time with the runtime's own field get and set, and memcpy of the float arrays.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptPrimitiveFields.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kInstances = 1000;
constexpr int kScalarFields = 20;
constexpr int kSamples = 10000;
constexpr const char* kScriptFieldAssembly = "Assembly - ScriptFieldBench.dll";

struct BenchClass
{
    ScriptingClassHandle klass = nullptr;
    MonoScriptCache* cache = nullptr;
    std::vector<ScriptingObjectPtr> instances;
    std::vector<uint32_t> handles; // keep the instances alive across the collector's runs
};

BenchClass* Prepare(benchmark::State& state, const char* name)
{
    if (!StartBenchmarkRuntime(state))
        return nullptr;
    static BenchClass classes[2];
    BenchClass& prepared = classes[std::strcmp(name, "BenchScalars") == 0 ? 0 : 1];
    if (prepared.klass != nullptr)
        return &prepared;
    prepared.klass = GetScriptingClass(kScriptFieldAssembly, "", name);
    if (prepared.klass == nullptr)
    {
        state.SkipWithError("no benchmark class");
        return nullptr;
    }
    prepared.cache = GetOrCreateMonoScriptCache(prepared.klass, nullptr, 0);
    prepared.cache->Retain();
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    for (int i = 0; i < kInstances; ++i)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr object = ScriptingObjectNewWithDefaultConstructor(prepared.klass, &exception);
        prepared.instances.push_back(object);
        prepared.handles.push_back(rt.mono_gchandle_new(reinterpret_cast<MonoObject*>(object), 1));
    }
    return &prepared;
}

void WriteAll(const BenchClass& bench, CacheWriterBase& sink)
{
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    for (ScriptingObjectPtr object : bench.instances)
        TransferScriptInstance(transfer, object, bench.klass, bench.cache);
    transfer.CompleteWriting();
}

void WriteAll(const BenchClass& bench, dynamic_array<uint8_t>& memory)
{
    memory.clear();
    MemoryCacheWriter sink(memory);
    WriteAll(bench, sink);
}

// Blocks of one buffer allocated before the timing, so the writes measure the programs and not
// the growth of a memory stream (tens of megabytes reallocated and faulted in per write).
class PreallocatedWriter final : public CacheWriterBase
{
public:
    explicit PreallocatedWriter(size_t size) : m_Bytes(size + kBlock) {}
    bool CompleteWriting(size_t) override { return true; }
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override
    {
        *begin = m_Bytes.data() + std::min(block * kBlock, m_Bytes.size() - kBlock);
        *end = *begin + kBlock;
    }
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return kBlock; }
    const char* GetPathName() const override { return "Preallocated"; }
    void* GetAddressOfMemory() override { return m_Bytes.data(); }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<uint8_t> m_Bytes;
};

void ReadAll(const BenchClass& bench, const dynamic_array<uint8_t>& memory)
{
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer;
    transfer.SetupRead(source, 0, memory.size());
    for (ScriptingObjectPtr object : bench.instances)
        TransferScriptInstance(transfer, object, bench.klass, bench.cache);
    transfer.EndRead();
}

void Report(benchmark::State& state, bool samples)
{
    if (samples)
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kInstances * kSamples * sizeof(float));
    else
        state.counters["per_field"] = benchmark::Counter(static_cast<double>(kInstances) * kScalarFields,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

const char* ClassOf(benchmark::State& state)
{
    return state.range(0) == 0 ? "BenchScalars" : "BenchSamples";
}

void BM_ScriptFieldsStreamWrite(benchmark::State& state)
{
    BenchClass* bench = Prepare(state, ClassOf(state));
    if (bench == nullptr)
        return;
    dynamic_array<uint8_t> memory(kMemSerialization);
    WriteAll(*bench, memory);
    PreallocatedWriter sink(memory.size());
    for (auto _ : state)
    {
        WriteAll(*bench, sink);
        benchmark::DoNotOptimize(sink.GetAddressOfMemory());
    }
    Report(state, state.range(0) != 0);
}
BENCHMARK(BM_ScriptFieldsStreamWrite)->ArgName("float_array")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScriptFieldsStreamRead(benchmark::State& state)
{
    BenchClass* bench = Prepare(state, ClassOf(state));
    if (bench == nullptr)
        return;
    dynamic_array<uint8_t> memory(kMemSerialization);
    WriteAll(*bench, memory);
    for (auto _ : state)
        ReadAll(*bench, memory);
    Report(state, state.range(0) != 0);
}
BENCHMARK(BM_ScriptFieldsStreamRead)->ArgName("float_array")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The peer: every serialized field of every instance copied out with the runtime's field get
// (write) or in with its field set (read), through a flat buffer of 8-byte slots. Strings and
// the array move as references, so the peer does less than the programs do.
void BM_RuntimeFieldGetSet(benchmark::State& state)
{
    BenchClass* bench = Prepare(state, ClassOf(state));
    if (bench == nullptr)
        return;
    ScriptingFunctionTable& rt = GetScriptingFunctionTable();
    std::vector<MonoClassField*> fields;
    void* iterator = nullptr;
    MonoClass* klass = reinterpret_cast<MonoClass*>(bench->klass);
    while (MonoClassField* field = rt.mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
    std::vector<uint64_t> buffer(fields.size() * kInstances);
    const bool reads = state.range(1) != 0;
    // The set pass stores the values the instances hold.
    uint64_t* filled = buffer.data();
    for (ScriptingObjectPtr object : bench->instances)
        for (MonoClassField* field : fields)
            rt.mono_field_get_value(reinterpret_cast<MonoObject*>(object), field, filled++);
    for (auto _ : state)
    {
        uint64_t* slot = buffer.data();
        for (ScriptingObjectPtr object : bench->instances)
            for (MonoClassField* field : fields)
            {
                if (reads)
                    rt.mono_field_set_value(reinterpret_cast<MonoObject*>(object), field, slot++);
                else
                    rt.mono_field_get_value(reinterpret_cast<MonoObject*>(object), field, slot++);
            }
        benchmark::DoNotOptimize(buffer.data());
    }
    Report(state, state.range(0) != 0);
}
BENCHMARK(BM_RuntimeFieldGetSet)
    ->ArgNames({"float_array", "set"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

// The peer of the array: memcpy of 1,000 float[10000] blocks into one buffer and back.
void BM_FloatArrayMemcpy(benchmark::State& state)
{
    std::vector<float> source(static_cast<size_t>(kInstances) * kSamples, 1.0f);
    std::vector<float> target(source.size());
    for (auto _ : state)
    {
        for (int i = 0; i < kInstances; ++i)
            std::memcpy(target.data() + static_cast<size_t>(i) * kSamples,
                        source.data() + static_cast<size_t>(i) * kSamples, kSamples * sizeof(float));
        benchmark::DoNotOptimize(target.data());
    }
    Report(state, true);
}
BENCHMARK(BM_FloatArrayMemcpy)->Unit(benchmark::kMicrosecond);
} // namespace
