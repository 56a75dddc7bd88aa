// Name, keyword and tag lookups under the reader-writer spin lock beside a standard hash map
// under std::shared_mutex holding the same names; the property-name hash beside zlib's crc32;
// the property-sheet hash beside XXH32 over the same bytes.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>
#include <zlib.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Also the modulus of each timed name lookup below, so it must not exceed the size of Names(): a
// counter of 63 picks the last name and 64 wraps to the first.
constexpr int kNameCount = 64;

const std::vector<std::string>& Names()
{
    // Built once, on the first call, and const afterwards, so benchmark threads can read it
    // together and the c_str() pointers taken from it stay valid for the whole run.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> n;
        for (int i = 0; i < kNameCount; ++i)
            n.push_back("_BenchProperty" + std::to_string(i));
        return n;
    }();
    return names;
}

// The peer: the same names in a standard hash map behind a standard reader-writer lock.
struct SharedMutexMap
{
    // Maps each name to its position in Names(), so "_BenchProperty5" gives 5. It takes no lock,
    // because the static in Peer() is fully constructed before another thread can get a reference
    // to it.
    SharedMutexMap()
    {
        for (size_t i = 0; i < Names().size(); ++i)
            map.emplace(Names()[i], static_cast<int>(i));
    }
    // Returns -1 for an absent name. The map is keyed by std::string, so each call builds a
    // temporary string from the pointer, and does so while the shared lock is held; that cost is
    // part of the measured time.
    int Find(const char* name)
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto found = map.find(name);
        return found != map.end() ? found->second : -1;
    }
    std::unordered_map<std::string, int> map;
    std::shared_mutex mutex;
};

SharedMutexMap& Peer()
{
    static SharedMutexMap peer;
    return peer;
}

// Several benchmark threads may call this at once; the initialization of a function-local static
// lets one of them fill the registry while the rest wait. The object is never deleted, so no
// destructor runs for it at exit. Binding all the names here is what makes the timed binds lookups
// of known names.
FastPropertyNameRegistry& Registry()
{
    static FastPropertyNameRegistry* registry = []
    {
        ExecutePendingRuntimeStaticInitializers();
        auto* r = new FastPropertyNameRegistry();
        r->Create();
        FastPropertyName h;
        for (const std::string& n : Names())
            r->Bind(h, n.c_str());
        return r;
    }();
    return *registry;
}

ShaderKeywordMap& Keywords()
{
    static ShaderKeywordMap* map = []
    {
        ExecutePendingRuntimeStaticInitializers();
        auto* m = new ShaderKeywordMap();
        for (const std::string& n : Names())
            m->Create(n.c_str());
        return m;
    }();
    return *map;
}

ShaderTagRegistry& Tags()
{
    static ShaderTagRegistry* tags = []
    {
        ExecutePendingRuntimeStaticInitializers();
        auto* t = new ShaderTagRegistry();
        for (const std::string& n : Names())
            t->GetTagID(n.c_str());
        return t;
    }();
    return *tags;
}
} // namespace

static void BM_PropertyNameBindKnown(benchmark::State& state)
{
    FastPropertyNameRegistry& registry = Registry();
    // Each thread starts at its own index, so with eight threads the first lookups are for names 0
    // to 7 rather than all for the same one.
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state)
    {
        FastPropertyName h;
        registry.Bind(h, Names()[i++ % kNameCount].c_str());
        benchmark::DoNotOptimize(h.index);
    }
}
BENCHMARK(BM_PropertyNameBindKnown)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

static void BM_KeywordCreateKnown(benchmark::State& state)
{
    ShaderKeywordMap& map = Keywords();
    size_t i = static_cast<size_t>(state.thread_index());
    // Keywords() has already created all 64 names, so each call here asks for one that exists and
    // the map does not grow during timing.
    for (auto _ : state)
        benchmark::DoNotOptimize(map.Create(Names()[i++ % kNameCount].c_str()));
}
BENCHMARK(BM_KeywordCreateKnown)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

static void BM_TagLookupKnown(benchmark::State& state)
{
    ShaderTagRegistry& tags = Tags();
    size_t i = static_cast<size_t>(state.thread_index());
    // GetTagID also filled the registry in Tags(), so the same call is timed here with names it
    // has already been given.
    for (auto _ : state)
        benchmark::DoNotOptimize(tags.GetTagID(Names()[i++ % kNameCount].c_str()));
}
BENCHMARK(BM_TagLookupKnown)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

static void BM_PeerSharedMutexUnorderedMapFind(benchmark::State& state)
{
    SharedMutexMap& peer = Peer();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Find(Names()[i++ % kNameCount].c_str()));
}
BENCHMARK(BM_PeerSharedMutexUnorderedMapFind)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

static void BM_ComputePropertyNameHash(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputePropertyNameHash(Names()[i++ % kNameCount].c_str()));
}
BENCHMARK(BM_ComputePropertyNameHash);

static void BM_PeerZlibCrc32(benchmark::State& state)
{
    // Runs before timing and ends the benchmark on a mismatch, so the two are timed only if they
    // agree on every name. The mask keeps the low 28 bits: 0xF2345678 becomes 0x02345678.
    for (const std::string& n : Names())
        if ((crc32(0, reinterpret_cast<const Bytef*>(n.data()), n.size()) & 0x0FFFFFFFu) !=
            ComputePropertyNameHash(n.c_str()))
        {
            state.SkipWithError("zlib and the property-name hash disagree");
            return;
        }
    size_t i = 0;
    for (auto _ : state)
    {
        const std::string& n = Names()[i++ % kNameCount];
        // The length is measured inside the loop because ComputePropertyNameHash gets only a
        // pointer and has to find the end of the name itself.
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(n.c_str()), strlen(n.c_str())) &
                                 0x0FFFFFFFu);
    }
}
BENCHMARK(BM_PeerZlibCrc32);

namespace
{
// 40 properties: 16 floats, 16 vectors, 8 matrices.
ShaderPropertySheet& FortyPropertySheet()
{
    static ShaderPropertySheet* sheet = []
    {
        ExecutePendingRuntimeStaticInitializers();
        auto* s = new ShaderPropertySheet(kMemShader);
        Matrix4x4f m;
        m.SetIdentity();
        for (int i = 0; i < 40; ++i)
        {
            FastPropertyName name;
            // The index is set directly instead of through a registry, giving 40 distinct ids. For
            // example, i = 20 stores the vector (1, 2, 3, 20) under id 20.
            name.index = i;
            if (i < 16)
                s->SetFloat(name, static_cast<float>(i));
            else if (i < 32)
                s->SetVector(name, Vector4f(1, 2, 3, static_cast<float>(i)));
            else
                s->SetMatrix(name, m);
        }
        return s;
    }();
    return *sheet;
}
} // namespace

static void BM_PropertySheetComputeHash(benchmark::State& state)
{
    ShaderPropertySheet& sheet = FortyPropertySheet();
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.ComputeHash());
    // Eight bytes per property are a 4-byte id and a 4-byte descriptor, so 40 properties add 320
    // bytes to the value data. The XXH32 benchmark counts its bytes the same way, which keeps the
    // two rates comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(8 * sheet.GetPropertyCount() + sheet.GetDataSize()));
}
BENCHMARK(BM_PropertySheetComputeHash);

static void BM_PeerXXH32OverTheSameBytes(benchmark::State& state)
{
    ShaderPropertySheet& sheet = FortyPropertySheet();
    const int count = sheet.GetPropertyCount();
    // Ids and descriptors are gathered into contiguous arrays before the loop, so only hashing is
    // timed.
    std::vector<int32_t> ids(count);
    std::vector<uint32_t> descs(count);
    for (int i = 0; i < count; ++i)
    {
        ids[i] = sheet.GetNameId(i);
        descs[i] = sheet.GetDescriptor(i);
    }
    // Steps back from the first property's value by its own offset to reach the start of the value
    // buffer: a value at offset 16 gives its pointer minus 16. This needs at least one property in
    // the sheet.
    const uint8_t* data = sheet.GetValueData(0) - ShaderPropertySheet::GetOffset(sheet.GetDescriptor(0));
    for (auto _ : state)
    {
        // Chained like the sheet's own hash: ids, then descriptors, then data.
        uint32_t h = XXH32(ids.data(), 4 * ids.size(), 0x9747B28Cu);
        // The previous result is the seed of the next call, so the final value depends on all
        // three blocks and on their order.
        h = XXH32(descs.data(), 4 * descs.size(), h);
        h = XXH32(data, sheet.GetDataSize(), h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(8 * count + sheet.GetDataSize()));
}
BENCHMARK(BM_PeerXXH32OverTheSameBytes);
