// The legacy animation's sampling and blending: 100 Animation components of live game objects,
// 4 weighted states each on two layers, every clip driving the same 20 float fields of a
// component on the game object; each frame moves the states' times and samples every component.
// Beside it, glm's hermite (gtx/spline) evaluates the same segments at the same times and a plain
// loop sums them by the weights the layer rule gives (no binding, no blending rules). Both sum
// what they wrote, and the two sums must agree. Reported per curve per frame, with the ratio to
// the peer (goal 3, reported, not enforced on a loaded machine) and the allocations a sampling
// pass leaves behind (must be 0). A second case with 40 states per component takes the general
// path and is reported as its ratio to the fast path. The key set of a rebuild (1,000 keys
// added, then each looked up once) runs beside absl's flat_hash_map with the same keys, hash and
// equality (goal 2, reported). The fast case also reports its ratio to a plain loop over the
// scene's own curve records with their own Evaluate ("oursOverSameCurves"), the pass's own cost.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/spline.hpp>
#include <glm/gtc/vec1.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{
namespace legacy_sampling
{
constexpr int kComponents = 100;
constexpr int kCurves = 20;
constexpr int kFrames = 60;
constexpr double kGoalRatio = 3.0;

// Twenty animatable floats.
class SampledFields : public Component
{
public:
    SampledFields(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        static const char* const names[kCurves] = {"m_F0",  "m_F1",  "m_F2",  "m_F3",  "m_F4",  "m_F5",  "m_F6",
                                                   "m_F7",  "m_F8",  "m_F9",  "m_F10", "m_F11", "m_F12", "m_F13",
                                                   "m_F14", "m_F15", "m_F16", "m_F17", "m_F18", "m_F19"};
        for (int i = 0; i < kCurves; ++i)
            transfer.Transfer(values[i], names[i]);
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "SampledFields"); }

    float values[kCurves] = {};
    static inline TypeRecord s_TypeRecord{};
};
constexpr int32_t kSampledFieldsClassID = 358;
const bool s_Listed = (AddClassListRegistrar(
                           [] { RegisterClassOfType<SampledFields>(&Component::s_TypeRecord, "", kSampledFieldsClassID,
                                                                   false, 0, "SampledFields"); }),
                       true);

int LiveAllocations()
{
    MemoryManager& memory = GetMemoryManager();
    const Allocator* seen[MemoryManager::kMaxAllocators + 2];
    int seenCount = 0;
    int count = 0;
    auto add = [&](const Allocator* allocator)
    {
        if (allocator == nullptr || std::find(seen, seen + seenCount, allocator) != seen + seenCount)
            return;
        seen[seenCount++] = allocator;
        count += allocator->GetAllocationCount();
    };
    for (int i = 0; i < memory.GetRegisteredAllocatorCount(); ++i)
        add(memory.GetRegisteredAllocator(i));
    add(memory.GetBucketAllocator());
    add(memory.GetFallbackAllocator());
    return count;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Curve c of a clip: from c to c + 1 + clip over one second.
float StartValue(int c)
{
    return float(c);
}
float EndValue(int clip, int c)
{
    return float(c + 1 + clip);
}

AnimationClip* MakeClip(int index)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName(("clip" + std::to_string(index)).c_str());
    clip->SetLegacy(true);
    for (int c = 0; c < kCurves; ++c)
    {
        FloatCurve curve;
        curve.classID = kSampledFieldsClassID;
        curve.attribute = ("m_F" + std::to_string(c)).c_str();
        Keyframe a(0.0f, StartValue(c)), b(1.0f, EndValue(index, c));
        a.outSlope = a.inSlope = b.inSlope = b.outSlope = EndValue(index, c) - StartValue(c);
        curve.curve.AddKey(a);
        curve.curve.AddKey(b);
        clip->m_FloatCurves.push_back(curve);
    }
    clip->NotifyModified();
    return clip;
}

struct Scene
{
    std::vector<Animation*> animations;
    std::vector<AnimationClip*> clips;
    int states;
    float time = 0.0f;

    explicit Scene(int statesPerComponent) : states(statesPerComponent)
    {
        (void)s_Listed;
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        for (int s = 0; s < states; ++s)
            clips.push_back(MakeClip(s));
        for (int i = 0; i < kComponents; ++i)
        {
            GameObject* owner = CreateGameObject("Sampled", true, 0, "Transform", "Animation", "SampledFields", nullptr);
            Animation* animation = static_cast<Animation*>(owner->QueryComponentByType(Animation::s_TypeRecord));
            for (AnimationClip* clip : clips)
                animation->AddClip(clip, clip->GetName());
            for (int s = 0; s < states; ++s)
            {
                AnimationState* state = animation->GetState(clips[size_t(s)]->GetName());
                state->SetEnabled(true);
                state->SetWeightDirect(s % 2 == 0 ? 0.5f : 1.0f);
                state->SetLayer(s % 2);
            }
            animations.push_back(animation);
        }
        Frame();
    }
    void Frame()
    {
        time += 1.0f / 60.0f;
        if (time > 1.0f)
            time -= 1.0f;
        for (Animation* animation : animations)
        {
            for (AnimationState* state : animation->GetStates())
                state->SetTime(time);
            animation->Sample();
        }
    }
    // What the last frame wrote.
    double Sum() const
    {
        double sum = 0.0;
        for (Animation* animation : animations)
        {
            const SampledFields* fields = static_cast<const SampledFields*>(
                animation->GetGameObject().QueryComponentByType(SampledFields::s_TypeRecord));
            for (float value : fields->values)
                sum += value;
        }
        return sum;
    }
};

// The same segments evaluated by glm's hermite and weighted into a flat output. The weights are
// those the layer rule gives the scene's states: states alternate between layers 0 and 1 at
// weights 0.5 and 1; the upper layer's two states sum to 2, so each gets half and the lower layer
// nothing. The peer still evaluates the states that get nothing, as the engine does.
struct GlmHermiteLoop
{
    struct Segment
    {
        glm::vec1 p0, m0, p1, m1;
    };
    std::vector<Segment> segments;
    std::vector<float> weights;
    std::vector<float> out;
    int states;
    float time = 0.0f;

    explicit GlmHermiteLoop(int statesPerComponent) : states(statesPerComponent)
    {
        for (int i = 0; i < kComponents; ++i)
            for (int s = 0; s < states; ++s)
                for (int c = 0; c < kCurves; ++c)
                {
                    const float slope = EndValue(s, c) - StartValue(c);
                    segments.push_back({glm::vec1(StartValue(c)), glm::vec1(slope), glm::vec1(EndValue(s, c)),
                                        glm::vec1(slope)});
                }
        const int upper = states / 2;
        for (int s = 0; s < states; ++s)
            weights.push_back(s % 2 == 1 ? 1.0f / float(upper) : 0.0f);
        out.assign(size_t(kComponents) * kCurves, 0.0f);
    }
    void Frame()
    {
        time += 1.0f / 60.0f;
        if (time > 1.0f)
            time -= 1.0f;
        const float t = time;
        const Segment* segment = segments.data();
        for (int i = 0; i < kComponents; ++i)
        {
            float* values = &out[size_t(i) * kCurves];
            for (int c = 0; c < kCurves; ++c)
                values[c] = 0.0f;
            for (int s = 0; s < states; ++s)
                for (int c = 0; c < kCurves; ++c, ++segment)
                    values[c] += weights[size_t(s)] * glm::hermite(segment->p0, segment->m0, segment->p1, segment->m1, t).x;
        }
        benchmark::DoNotOptimize(out.data());
    }
    double Sum() const
    {
        double sum = 0.0;
        for (float value : out)
            sum += value;
        return sum;
    }
};

// The scene's own clips' curves evaluated by their own Evaluate and weighted the same way, in a
// plain loop with no binding, state list or blending rules: the floor of any pass over these
// curve records, so the ratio to it is the sampling pass's own cost.
struct SameCurvesLoop
{
    const Scene& scene;
    std::vector<float> weights;
    std::vector<float> out;
    float time = 0.0f;

    explicit SameCurvesLoop(const Scene& sampled) : scene(sampled)
    {
        const int upper = scene.states / 2;
        for (int s = 0; s < scene.states; ++s)
            weights.push_back(s % 2 == 1 ? 1.0f / float(upper) : 0.0f);
        out.assign(size_t(kComponents) * kCurves, 0.0f);
    }
    void Frame()
    {
        time += 1.0f / 60.0f;
        if (time > 1.0f)
            time -= 1.0f;
        for (int i = 0; i < kComponents; ++i)
        {
            float* values = &out[size_t(i) * kCurves];
            for (int c = 0; c < kCurves; ++c)
                values[c] = 0.0f;
            for (int s = 0; s < scene.states; ++s)
            {
                const AnimationClip& clip = *scene.clips[size_t(s)];
                for (int c = 0; c < kCurves; ++c)
                    values[c] += clip.m_FloatCurves[size_t(c)].curve.Evaluate(time) * weights[size_t(s)];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    double Sum() const
    {
        double sum = 0.0;
        for (float value : out)
            sum += value;
        return sum;
    }
};

Scene& FastScene()
{
    static Scene* scene = new Scene(4);
    return *scene;
}
Scene& GeneralScene()
{
    static Scene* scene = new Scene(40);
    return *scene;
}

template <typename T>
double BestRound(T& subject)
{
    double best = 1e30;
    for (int round = 0; round < 10; ++round)
    {
        const double start = ThreadSeconds();
        for (int f = 0; f < kFrames; ++f)
            subject.Frame();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best / kFrames;
}

void BM_LegacySampling100x4x20_RatioToGlmHermite(benchmark::State& state)
{
    Scene& scene = FastScene();
    GlmHermiteLoop peer(4);
    SameCurvesLoop sameCurves(scene);
    // The peers' clocks start where the scene's is.
    peer.time = scene.time;
    sameCurves.time = scene.time;
    double ours = 0.0, theirs = 0.0, floor = 0.0;
    for (auto _ : state)
    {
        ours = BestRound(scene);
        theirs = BestRound(peer);
        floor = BestRound(sameCurves);
    }
    const double oursSum = scene.Sum(), peerSum = peer.Sum(), floorSum = sameCurves.Sum();
    state.counters["oursOverSameCurves"] = ours / floor;
    state.counters["sameCurvesSum"] = floorSum;
    int leftBehind = 0;
    for (int f = 0; f < kFrames; ++f)
    {
        const int before = LiveAllocations();
        scene.Frame();
        leftBehind = std::max(leftBehind, LiveAllocations() - before);
    }
    const double perCurve = double(kComponents) * 4 * kCurves;
    state.counters["oursNsPerCurve"] = 1e9 * ours / perCurve;
    state.counters["glmNsPerCurve"] = 1e9 * theirs / perCurve;
    state.counters["oursOverGlm"] = ours / theirs;
    state.counters["oursSum"] = oursSum;
    state.counters["glmSum"] = peerSum;
    state.counters["allocationsLeftPerFrame"] = leftBehind;
    std::printf("legacy sampling: %.2f ns per curve per frame, glm hermite loop %.2f ns, ratio %.2f (goal %.1f: "
                "%s); sums %.3f and %.3f; allocations left per frame: %d\n",
                1e9 * ours / perCurve, 1e9 * theirs / perCurve, ours / theirs, kGoalRatio,
                ours <= kGoalRatio * theirs ? "met" : "not met", oursSum, peerSum, leftBehind);
    if (!(std::abs(oursSum - peerSum) <= 1e-4 * std::abs(peerSum)) ||
        !(std::abs(oursSum - floorSum) <= 1e-4 * std::abs(floorSum)))
        state.SkipWithError("the engine and a plain loop wrote different values");
    else if (leftBehind != 0)
        state.SkipWithError("a sampling frame left an allocation behind");
}
BENCHMARK(BM_LegacySampling100x4x20_RatioToGlmHermite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LegacySamplingGeneralPath100x40x20_RatioToFastPath(benchmark::State& state)
{
    Scene& fast = FastScene();
    Scene& general = GeneralScene();
    double fastPerCurve = 0.0, generalPerCurve = 0.0;
    for (auto _ : state)
    {
        fastPerCurve = BestRound(fast) / (double(kComponents) * 4 * kCurves);
        generalPerCurve = BestRound(general) / (double(kComponents) * 40 * kCurves);
    }
    state.counters["generalNsPerCurve"] = 1e9 * generalPerCurve;
    state.counters["generalOverFast"] = generalPerCurve / fastPerCurve;
    std::printf("legacy sampling, general path (40 states): %.2f ns per curve per frame, %.2f times the fast path\n",
                1e9 * generalPerCurve, generalPerCurve / fastPerCurve);
}
BENCHMARK(BM_LegacySamplingGeneralPath100x40x20_RatioToFastPath)->Unit(benchmark::kMillisecond)->Iterations(1);
struct KeyTexts
{
    std::vector<std::string> paths;
    std::vector<CurveKey> keys;
    KeyTexts()
    {
        static const char* const attributes[] = {"m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_LocalEuler"};
        for (int i = 0; i < 250; ++i)
            paths.push_back("Hips/Spine/Chest/Bone" + std::to_string(i));
        for (int i = 0; i < 1000; ++i)
        {
            const char* path = paths[size_t(i / 4)].c_str();
            const char* attribute = attributes[i % 4];
            keys.push_back(CurveKey(path, 4, attribute, nullptr, CurveKeyHash(path, attribute)));
        }
    }
};

void BM_CurveKeySetRebuild1000_RatioToFlatHashMap(benchmark::State& state)
{
    static const KeyTexts texts;
    double ours = 1e30, theirs = 1e30;
    int64_t sum = 0;
    for (auto _ : state)
        for (int round = 0; round < 50; ++round)
        {
            double start = ThreadSeconds();
            {
                CurveKeySet set;
                for (const CurveKey& key : texts.keys)
                    set.Add(key);
                for (const CurveKey& key : texts.keys)
                    sum += set.Find(key);
            }
            ours = std::min(ours, ThreadSeconds() - start);
            start = ThreadSeconds();
            {
                absl::flat_hash_map<CurveKey, int32_t, CurveKeyHasher, CurveKeyEqual> map;
                map.reserve(CurveKeySet::kReservedKeys);
                int32_t next = 0;
                for (const CurveKey& key : texts.keys)
                    if (map.emplace(key, next).second)
                        ++next;
                for (const CurveKey& key : texts.keys)
                    sum += map.find(key)->second;
            }
            theirs = std::min(theirs, ThreadSeconds() - start);
        }
    benchmark::DoNotOptimize(sum);
    state.counters["oursUs"] = 1e6 * ours;
    state.counters["flatHashMapUs"] = 1e6 * theirs;
    state.counters["oursOverFlatHashMap"] = ours / theirs;
    std::printf("curve key set, 1000 keys: %.1f us, flat_hash_map %.1f us, ratio %.2f (goal 2.0: %s)\n", 1e6 * ours,
                1e6 * theirs, ours / theirs, ours <= 2.0 * theirs ? "met" : "not met");
}
BENCHMARK(BM_CurveKeySetRebuild1000_RatioToFlatHashMap)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace legacy_sampling
} // namespace
