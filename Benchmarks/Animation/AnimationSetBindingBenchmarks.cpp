// Building the animation set of 100 clips of 200 bindings each (half transform values, half
// floats; a quarter of the bindings shared by every clip, some constant), beside the same merge
// done with abseil's flat_hash_map keyed by the same GenericBinding with the same hash and
// equality, followed by the same sort; and binding the result to a 200-bone hierarchy. The ratio
// is reported beside its goal (at most 2 times the peer); the two merges must find the same
// number of unique bindings.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// A shared scene holds a flat 200-bone hierarchy and 100 hand-assembled clips, each with its
// binding list, curve counts and constant values. BuildOurs and MergeWithAbseil both reduce those
// clips to a set of unique bindings and answer its size, which the ratio benchmark compares. The
// peer merge depends on the layout MakeClip gives a clip, with varying bindings before constant
// ones. The last benchmark builds one set up front and times binding it to the hierarchy.
constexpr int kAnimationSetBindingClipCount = 100;
constexpr int kBindingsPerClip = 200;
constexpr int kBoneCount = 200;

// Bones 1 to 199 sit directly under the root, so a bone's name is also its whole path; bone 0 is
// the root, whose path is empty.
std::string BonePath(int bone)
{
    return bone == 0 ? std::string() : "bone" + std::to_string(bone);
}

struct SetScene : TransformTestObjectOwner
{
    SetScene()
    {
        AddEngineClassLists();
        UseRealTransforms();
        Transform* root = AddTransform(nullptr, "root");
        for (int i = 1; i < kBoneCount; ++i)
            AddTransform(root, BonePath(i).c_str());
        root->AwakeFromLoad(kDidLoadFromCode);
        this->root = root;
        for (int c = 0; c < kAnimationSetBindingClipCount; ++c)
            clips.push_back(MakeClip(c));
    }
    // Bindings 0-49 are shared by every clip (their positions constant and equal), the rest
    // are the clip's own: rotations of bones and floats of class 23 with distinct attributes.
    AnimationClip* MakeClip(int c)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        Object::AssignNewInstanceID(clip);
        clip->SetLegacy(false);
        // Kept apart because the loop makes the constant bindings first, while the clip's list
        // must hold them last.
        std::vector<GenericBinding> varying, constant;
        for (int b = 0; b < kBindingsPerClip; ++b)
        {
            GenericBinding binding;
            if (b < 50)
            {
                binding.path = ComputeCRC32OfString(BonePath(b % kBoneCount).c_str());
                binding.classID = 4;
                binding.attribute = 1;
                constant.push_back(binding);
                continue;
            }
            if (b < 100)
            {
                // The 50 bones move along by one for each clip: clip 0 rotates bones 50 to 99 and
                // clip 1 bones 51 to 100, so neighbouring clips share 49 of them. Over all clips
                // this covers bones 50 to 198, or 149 distinct rotations.
                binding.path = ComputeCRC32OfString(BonePath((b + c) % kBoneCount).c_str());
                binding.classID = 4;
                binding.attribute = 2;
            }
            else
            {
                binding.path = ComputeCRC32OfString(BonePath(b % kBoneCount).c_str());
                binding.classID = 23;
                // b stays below 1,000, so no two clips share an attribute: clip 3 uses 3100 to
                // 3199. Together the clips give 10,000 distinct float bindings.
                binding.attribute = 1000u * uint32_t(c) + uint32_t(b);
            }
            varying.push_back(binding);
        }
        uint32_t sampled = 0;
        // Varying bindings go in first, and sampled adds up their curves. A reader counting curves
        // along the list can then tell a constant by its curve index being at least sampled.
        for (const GenericBinding& binding : varying)
        {
            clip->m_ClipBindingConstant.genericBindings.push_back(binding);
            sampled += GenericBindingCurveCount(binding);
        }
        for (const GenericBinding& binding : constant)
            clip->m_ClipBindingConstant.genericBindings.push_back(binding);
        ClipBlockAllocator& a = clip->GetClipAllocator();
        a.Reserve(4096);
        auto* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
        Clip* data = new (a.Allocate(sizeof(Clip), 4)) Clip();
        a.SetOffset(muscle->m_Clip, data);
        // Only the count is set, with no streamed keys behind it; the merge below needs just the
        // number of curves that come before the constants.
        data->m_StreamedClip.curveCount = sampled;
        const uint32_t constants = 3 * uint32_t(constant.size());
        auto* values = static_cast<float*>(a.Allocate(sizeof(float) * constants, 4));
        // Every constant position becomes 0, 1, 2 in every clip. Equal values let the 50 shared
        // bindings stay constant through the merge; a differing clip would turn them varying.
        for (uint32_t i = 0; i < constants; ++i)
            values[i] = float(i % 3);
        data->m_ConstantClip.data.count = constants;
        a.SetOffset(data->m_ConstantClip.data.data, values);
        // The size is taken after the last allocation, so it covers the muscle clip, the Clip and
        // the 150 constant floats.
        clip->SetMuscleClip(muscle, uint32_t(a.GetUsedSize()));
        return clip;
    }
    Transform* root = nullptr;
    std::vector<AnimationClip*> clips;
    LabelAllocator allocator{kMemAnimation};
};

SetScene& TheSetScene()
{
    static SetScene* scene = new SetScene;
    return *scene;
}

size_t BuildOurs(SetScene& scene)
{
    AnimationSetBindings* set =
        CreateAnimationSetBindingsForClips(scene.clips.data(), uint32_t(scene.clips.size()), scene.allocator);
    // The counts are read before the set is destroyed. Destroying it is part of the measured work,
    // and uses the allocator that created it.
    const size_t unique = set->transformCount + set->floatCount + set->pptrCount;
    DestroyAnimationSetBindings(set, scene.allocator);
    return unique;
}

struct PeerEntry
{
    GenericBinding binding;
    BindingSetEntry entry;
};

size_t MergeWithAbseil(SetScene& scene)
{
    absl::flat_hash_map<GenericBinding, BindingSetEntry, GenericBindingHash, GenericBindingEqual> merged;
    for (AnimationClip* clip : scene.clips)
    {
        const ClipMuscleConstant* muscle = clip->GetMuscleClip();
        const Clip* data = muscle->m_Clip.Get();
        const uint32_t sampled = data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount;
        uint32_t curve = 0;
        for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
        {
            const uint32_t size = GenericBindingCurveCount(binding);
            // Adds a default entry the first time a binding is met. The reference is used only
            // until the next insertion, which may rehash the table and move its entries.
            BindingSetEntry& entry = merged[binding];
            // Varying is final: once a clip samples the binding, no later constant can change it
            // back. Classes other than 4 count as varying wherever their curves lie.
            if (binding.classID != 4 || curve < sampled)
                entry.constancy = kBindingVarying;
            else if (entry.constancy != kBindingVarying)
            {
                // Constants are indexed from the end of the sampled curves: the first constant
                // binding starts at offset 0 and, at three curves each, the second at offset 3.
                const float* values = data->m_ConstantClip.data.begin() + (curve - sampled);
                // No clip has given a constant yet, so this clip's values become the ones later
                // clips are compared with.
                if (entry.constancy == kBindingNotConstant)
                {
                    entry.constancy = kBindingConstant;
                    std::copy(values, values + size, entry.constantValue);
                }
                else if (!std::equal(values, values + size, entry.constantValue))
                    entry.constancy = kBindingVarying;
            }
            // Advances for varying bindings too, or the offsets of the constants after them would
            // be wrong.
            curve += size;
        }
    }
    std::vector<PeerEntry> sorted;
    sorted.reserve(merged.size());
    for (const auto& [binding, entry] : merged)
        sorted.push_back({binding, entry});
    // The sorted order is not read afterwards; the sort is here for its cost. The binding
    // comparison breaks ties within one constancy.
    std::sort(sorted.begin(), sorted.end(), [](const PeerEntry& a, const PeerEntry& b) {
        if (a.entry.constancy != b.entry.constancy)
            return a.entry.constancy > b.entry.constancy;
        return GenericBindingLess(a.binding, b.binding);
    });
    return sorted.size();
}

double AnimationSetBindingThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_AnimationSet100Clips200Bindings(benchmark::State& state)
{
    SetScene& scene = TheSetScene();
    size_t unique = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(unique = BuildOurs(scene));
    // With distinct path hashes this is 50 positions, 149 rotations and 10,000 floats, or 10,199.
    state.counters["unique"] = double(unique);
}
BENCHMARK(BM_AnimationSet100Clips200Bindings)->Unit(benchmark::kMillisecond);

void BM_AbseilMerge100Clips200Bindings(benchmark::State& state)
{
    SetScene& scene = TheSetScene();
    size_t unique = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(unique = MergeWithAbseil(scene));
    state.counters["unique"] = double(unique);
}
BENCHMARK(BM_AbseilMerge100Clips200Bindings)->Unit(benchmark::kMillisecond);

// Both in one run, the fastest of interleaved rounds in the thread's own time. The goal is
// reported beside the ratio, not enforced: the smoke runs on loaded machines.
void BM_AnimationSet_RatioToAbseil(benchmark::State& state)
{
    SetScene& scene = TheSetScene();
    double ours = 1e30, peer = 1e30;
    bool agree = true;
    for (auto _ : state)
        for (int round = 0; round < 10; ++round)
        {
            double start = AnimationSetBindingThreadSeconds();
            const size_t a = BuildOurs(scene);
            ours = std::min(ours, AnimationSetBindingThreadSeconds() - start);
            start = AnimationSetBindingThreadSeconds();
            const size_t b = MergeWithAbseil(scene);
            peer = std::min(peer, AnimationSetBindingThreadSeconds() - start);
            // Compares the number of unique bindings, not their constancy or order.
            agree = agree && a == b;
        }
    state.counters["setOverAbseil"] = ours / peer;
    state.counters["setOverAbseilGoal"] = 2.0;
    if (!agree)
        state.SkipWithError("the two merges disagree");
}
BENCHMARK(BM_AnimationSet_RatioToAbseil)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GenericBindings200Bones(benchmark::State& state)
{
    SetScene& scene = TheSetScene();
    // Built once outside the loop, so the time covers just creating and destroying the animator's
    // bindings.
    AnimationSetBindings* set =
        CreateAnimationSetBindingsForClips(scene.clips.data(), uint32_t(scene.clips.size()), scene.allocator);
    uint32_t written = 0;
    for (auto _ : state)
    {
        AnimatorGenericBindings* bindings =
            CreateAnimatorGenericBindings(*set, *scene.root, nullptr, nullptr, true, scene.allocator);
        benchmark::DoNotOptimize(written = bindings->transformCount);
        DestroyAnimatorGenericBindings(bindings, scene.allocator);
    }
    state.counters["written"] = written;
    // Released after the loop, since each iteration builds its bindings from this set.
    DestroyAnimationSetBindings(set, scene.allocator);
}
BENCHMARK(BM_GenericBindings200Bones)->Unit(benchmark::kMicrosecond);
} // namespace
