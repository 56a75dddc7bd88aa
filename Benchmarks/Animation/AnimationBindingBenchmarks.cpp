// Binding 10,000 float curves (ten fields of a component on each node) over a 1,000-node
// hierarchy and writing each bound value once, beside looking the same 10,000 addresses up in a
// plain std::unordered_map<uint32_t, float*> and storing through them; and hashing the hierarchy's
// paths incrementally, beside zlib's crc32 over each node's joined path in one shot. The ratio
// benchmarks fail when the two forms disagree, and report their ratios beside the goals (binding at
// most 3 times the map form, hashing at most 1.5 times zlib).
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// One scene, built on first use and shared by the benchmarks, holds the hierarchy, its probes, the
// joined paths, the curves and a map from mixed binding keys to the probes' floats. BindAndWrite
// and MapLookUpAndStore go through the same curves and answer how many values they stored;
// IncrementalHashes and ZlibHashes answer a sum of path hashes. Four benchmarks time one form
// each, and CompareForms runs two forms in turn, compares their answers and divides their fastest
// rounds.
constexpr int kNodeCount = 1000;
constexpr int kFieldsPerNode = 10;
constexpr int kChildrenPerNode = 10;
constexpr int32_t kBenchProbeClassID = 357;

// Ten animated floats.
class BindingBenchProbe : public Component
{
public:
    BindingBenchProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        for (int i = 0; i < kFieldsPerNode; ++i)
            transfer.Transfer(values[i], kFieldNames[i]);
    }
    // Virtual functions cannot be templates, so each transfer type needs its own override; each
    // one passes the concrete type on, which lets the templated Transfer above serve them all.
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "BindingBenchProbe"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, "BindingBenchProbe");
    }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "BindingBenchProbe"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "BindingBenchProbe"); }
    void VirtualTransfer(StreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, "BindingBenchProbe");
    }
    void VirtualTransfer(StreamWriteTransfer& t) override
    {
        TransferObjectRoot(t, *this, "BindingBenchProbe");
    }

    // The index ties a name to its float: Transfer exposes values[i] under kFieldNames[i], and
    // Scene binds kFieldNames[f] while storing the address of values[f] in the map. Reordering the
    // names in one place only would make the two forms write different fields.
    static constexpr const char* kFieldNames[kFieldsPerNode] = {"m_A", "m_B", "m_C", "m_D", "m_E",
                                                                "m_F", "m_G", "m_H", "m_I", "m_J"};
    float values[kFieldsPerNode] = {};
    static inline TypeRecord s_TypeRecord{};
};

void RegisterBenchProbe()
{
    // Scene passes the same class ID to CreateGenericBinding, so the two uses have to stay equal.
    RegisterClassOfType<BindingBenchProbe>(&Component::s_TypeRecord, "", kBenchProbeClassID, false, 0,
                                           "BindingBenchProbe");
}

// Listed before any benchmark of the executable starts the object model.
const bool s_BenchProbeListed = (AddClassListRegistrar(&RegisterBenchProbe), true);

struct Curve
{
    GenericBinding binding;
    // Index into Scene::transforms. BindAndWrite takes the target node from it, so finding a node
    // by its path is not part of the measured work.
    int node;
};

// The hierarchy (node 0 the root, node i under node (i - 1) / 10, named "node<i>"), the curves in
// node order and the joined path of every node.
struct Scene : TransformTestObjectOwner
{
    Scene()
    {
        AddEngineClassLists();
        UseRealTransforms();
        for (int i = 0; i < kNodeCount; ++i)
        {
            const std::string name = "node" + std::to_string(i);
            // The father's index is smaller than i, so it has already been added: node 57 goes
            // under node 56 / 10 = 5, and node 573 under node 57.
            Transform* father = i == 0 ? nullptr : transforms[(i - 1) / kChildrenPerNode];
            transforms.push_back(AddTransform(father, name.c_str()));
            // Paths leave out the root's name. Nodes 1 to 10 are the root's children and take
            // their bare name, since joining to the root's empty path would give "/node5"; node
            // 573 gets "node5/node57/node573".
            paths.push_back(
                i == 0 ? std::string()
                       : (i <= kChildrenPerNode ? name : paths[(i - 1) / kChildrenPerNode] + "/" + name));
            BindingBenchProbe* probe = Make<BindingBenchProbe>();
            transforms.back()->GetGameObject().AttachComponentSilently(*probe);
            probes.push_back(probe);
        }
        // Runs once, on the root, after every node and probe is in place.
        transforms[0]->AwakeFromLoad(kDidLoadFromCode);
        AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
        for (int i = 0; i < kNodeCount; ++i)
            for (int f = 0; f < kFieldsPerNode; ++f)
            {
                Curve curve;
                registry.CreateGenericBinding(paths[i].c_str(), kBenchProbeClassID, 0,
                                              BindingBenchProbe::kFieldNames[f], false, curve.binding);
                curve.node = i;
                curves.push_back(curve);
                // The ten curves of a node share its path hash, so the attribute has to separate
                // them. Multiplying by an odd constant maps distinct 32-bit values to distinct
                // ones, so different attributes on one node cannot give the same key.
                // MapLookUpAndStore must mix the key in exactly this way.
                map.emplace(curve.binding.path ^ (curve.binding.attribute * 0x9E3779B1u),
                            &probes[i]->values[f]);
            }
    }
    std::vector<Transform*> transforms;
    std::vector<std::string> paths;
    std::vector<BindingBenchProbe*> probes;
    std::vector<Curve> curves;
    std::unordered_map<uint32_t, float*> map;
};

Scene& TheScene()
{
    (void)s_BenchProbeListed;
    // Never deleted, so the float addresses in the map and the transform pointers stay usable for
    // every benchmark, and no scene destructor runs at exit.
    static Scene* scene = new Scene;
    return *scene;
}

// Binds every curve on the node its path names and writes it once; answers the bound count.
int BindAndWrite(Scene& scene, std::vector<BoundCurve>& bound, float value)
{
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    int count = 0;
    for (size_t i = 0; i < scene.curves.size(); ++i)
    {
        const Curve& curve = scene.curves[i];
        // A curve that does not bind as a float is neither written nor counted, so the count falls
        // below the map form's and CompareForms reports it. The caller must size bound to at least
        // the number of curves, as it is indexed without a check.
        if (registry.BindCurve(curve.binding, *scene.transforms[curve.node], bound[i]) == kBindingValueFloat)
        {
            SetBoundCurveFloatValue(bound[i], value);
            ++count;
        }
    }
    return count;
}

int MapLookUpAndStore(Scene& scene, float value)
{
    int count = 0;
    for (const Curve& curve : scene.curves)
    {
        auto found = scene.map.find(curve.binding.path ^ (curve.binding.attribute * 0x9E3779B1u));
        if (found != scene.map.end())
        {
            *found->second = value;
            ++count;
        }
    }
    return count;
}

uint32_t IncrementalHashes(Scene& scene, dynamic_array<TransformPathEntry>& entries)
{
    // Emptied first so that entries from an earlier round cannot enter this round's sum.
    entries.clear();
    CollectTransformPathHashes(*scene.transforms[0], entries, nullptr, false);
    uint32_t sum = 0;
    for (const TransformPathEntry& entry : entries)
        sum += entry.pathHash;
    return sum;
}

uint32_t ZlibHashes(const Scene& scene)
{
    // An unsigned sum wraps and does not depend on order, so it can be compared with
    // IncrementalHashes whatever order the nodes are collected in. The root's empty path has a CRC
    // of 0 and adds nothing.
    uint32_t sum = 0;
    for (const std::string& path : scene.paths)
        sum += static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size())));
    return sum;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_BindAndWrite10000FloatCurves(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<BoundCurve> bound(scene.curves.size());
    int count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = BindAndWrite(scene, bound, 1.0f));
    state.counters["bound"] = count;
}
BENCHMARK(BM_BindAndWrite10000FloatCurves);

void BM_UnorderedMapLookUpAndStore10000(benchmark::State& state)
{
    Scene& scene = TheScene();
    int count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = MapLookUpAndStore(scene, 1.0f));
    state.counters["stored"] = count;
}
BENCHMARK(BM_UnorderedMapLookUpAndStore10000);

void BM_IncrementalPathHashes1000Nodes(benchmark::State& state)
{
    Scene& scene = TheScene();
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    for (auto _ : state)
        benchmark::DoNotOptimize(IncrementalHashes(scene, entries));
}
BENCHMARK(BM_IncrementalPathHashes1000Nodes);

void BM_ZlibCrc32JoinedPaths1000Nodes(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibHashes(scene));
}
BENCHMARK(BM_ZlibCrc32JoinedPaths1000Nodes);

// Both forms in one benchmark, the fastest of interleaved rounds each, in the thread's own
// processor time; the two must also agree.
template <typename Ours, typename Peer>
void CompareForms(benchmark::State& state, Ours ours, Peer peer, double limit, const char* counter,
                  const char* what)
{
    // Larger than any real round, so the first round always replaces it. Taking the minimum drops
    // rounds slowed by cold caches or interruptions.
    double oursSeconds = 1e30, peerSeconds = 1e30;
    bool agree = true;
    for (auto _ : state)
        for (int round = 0; round < 20; ++round)
        {
            double start = ThreadSeconds();
            const auto a = ours();
            oursSeconds = std::min(oursSeconds, ThreadSeconds() - start);
            start = ThreadSeconds();
            const auto b = peer();
            peerSeconds = std::min(peerSeconds, ThreadSeconds() - start);
            // One mismatch in any round keeps this false to the end. For binding, the answers
            // compared are counts of stored values, not the values themselves.
            agree = agree && a == b;
        }
    // The goal is reported beside the ratio, not enforced: the smoke runs on loaded machines.
    state.counters[counter] = oursSeconds / peerSeconds;
    state.counters[std::string(counter) + "Goal"] = limit;
    if (!agree)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "%s: the two forms disagree", what);
        state.SkipWithError(text);
    }
}

void BM_BindAndWrite_RatioToUnorderedMap(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Sized before the loop, so neither this allocation nor building the scene is timed.
    std::vector<BoundCurve> bound(scene.curves.size());
    CompareForms(
        state, [&] { return BindAndWrite(scene, bound, 2.0f); },
        [&] { return MapLookUpAndStore(scene, 2.0f); }, 3.0, "bindOverMap", "binding");
}
// One iteration is enough, as CompareForms already repeats each form 20 times inside it.
BENCHMARK(BM_BindAndWrite_RatioToUnorderedMap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IncrementalPathHashes_RatioToZlib(benchmark::State& state)
{
    Scene& scene = TheScene();
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CompareForms(
        state, [&] { return IncrementalHashes(scene, entries); }, [&] { return ZlibHashes(scene); }, 1.5,
        "hashOverZlib", "incremental hashing");
}
BENCHMARK(BM_IncrementalPathHashes_RatioToZlib)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
