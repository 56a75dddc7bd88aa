// The Animators' batched update (the state and the write pass of one stage through
// Animator::UpdateAvatars) of 100, 1,000 and 10,000 generic Animators of 20 bones, each over a
// builder-written two-state controller playing a looping clip, with 0, 1 and 7 workers; beside it a
// plain loop on one thread sampling the same clip's Hermite curves (AnimationCurve::EvaluateClamp
// at the looped time) into the same transforms' local positions and rotations. Reported per
// Animator per frame. Every case starts from a rebound scene and reports the hash of all its
// transforms (positions, rotations and scales as bits) after a fixed warm-up of frames, so the run
// also checks that the worker count does not change the result. Goals (read from the counters,
// not enforced on a loaded machine): 0 workers within 4 times the plain loop per Animator at
// 10,000; 7 workers at least 3 times faster than 0. The humanoid case runs 1,000 humanoid
// Animators (the code-built humanoid double over a six-transform chain, playing a muscle clip of
// the root and the muscles of its mapped bones) beside 1,000 generic ones whose clip animates the
// same six transforms, reported per avatar (goal: humanoid within 5 times generic).
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace animator_update
{
constexpr int kBones = 20; // the root's "Root" and its children "Bone1" .. "Bone19"
constexpr int kChainLength = 6; // the Animator's own transform and "N1" .. "N5" under each other
constexpr int kWarmUpFrames = 30;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kClipLength = 1.0f; // 11 keys 0.1 s apart

BuilderClipOptions LoopingTransformClipOptions(int curves)
{
    BuilderClipOptions options;
    options.rotationCurves = curves;
    options.positionCurves = curves;
    options.eulerCurves = options.scaleCurves = options.floatCurves = options.pptrCurves = 0;
    options.events = 0;
    options.keysPerCurve = 11;
    options.wrapMode = kWrapModeLoop;
    // Bound as a clip build binds them: the builder's own muscle clip holds only float curves,
    // which would leave the transforms unanimated.
    options.muscleClip = false;
    return options;
}

// The builder's transform clip with its curves moved onto the chain's paths.
AnimationClip* MakeChainClip(const char* name)
{
    AnimationClip* clip = MakeBuilderClip(name, LoopingTransformClipOptions(kChainLength));
    for (size_t i = 0; i < clip->m_RotationCurves.size(); ++i)
        clip->m_RotationCurves[i].path = TestChainPath(int(i)).c_str();
    for (size_t i = 0; i < clip->m_PositionCurves.size(); ++i)
        clip->m_PositionCurves[i].path = TestChainPath(int(i)).c_str();
    AddBuilderClipBindings(*clip);
    return clip;
}

// A humanoid clip as a clip build makes one for the humanoid double: float curves of the Animator
// named after the root's position and rotation and the muscles of the double's mapped bones (the
// spine and the left upper leg), each put into the muscle clip's slot of its name.
AnimationClip* MakeHumanoidChainClip(const char* name, float phase)
{
    BuilderClipOptions options = LoopingTransformClipOptions(0);
    AnimationClip* clip = MakeBuilderClip(name, options);
    const int muscles[] = {7, 8, 9, 10, 11, 12, 13, kBodyMuscleCurveFirst + 0, kBodyMuscleCurveFirst + 1,
                           kBodyMuscleCurveFirst + 2, kBodyMuscleCurveFirst + 18, kBodyMuscleCurveFirst + 19,
                           kBodyMuscleCurveFirst + 20};
    for (const int muscle : muscles)
    {
        FloatCurve curve;
        curve.path = "";
        curve.attribute = GetMuscleCurveName(muscle);
        curve.classID = Animator::kClassID;
        // Muscles swing within -0.5 .. 0.5, the root stands at height 1 and turns about y.
        const float base = muscle == 8 || muscle == 13 ? 1.0f : 0.0f;
        const float amplitude = muscle < kBodyMuscleCurveFirst ? (muscle == 11 ? 0.2f : 0.05f) : 0.5f;
        for (int k = 0; k <= 10; ++k)
        {
            const float value = base + amplitude * std::sin(0.6f * float(k) + float(muscle) + phase);
            AnimationCurve::Keyframe key(0.1f * float(k), value);
            key.inSlope = key.outSlope = 0.0f;
            curve.curve.AddKey(key);
        }
        clip->m_FloatCurves.push_back(curve);
    }
    AddBuilderClipBindings(*clip);
    // The sampled slots follow the bindings: a rotation takes four, a position three, a float one.
    ClipMuscleConstant& constant = *const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    int32_t slot = 0;
    for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
    {
        // The binding registry turns an Animator curve of a built-in name into that curve's index.
        if (binding.classID == Animator::kClassID && binding.customType == kAnimatorBuiltinCurveCustomType &&
            binding.attribute < uint32_t(kMuscleCurveCount))
            constant.m_IndexArray[binding.attribute] = slot;
        slot += binding.classID == 4 ? (binding.attribute == kBindTransformRotation ? 4 : 3) : 1;
    }
    return clip;
}

struct AnimatorScene
{
    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> bones; // per Animator, the transform of each curve path

    BlobAllocator arena;
    Avatar* avatar = nullptr;

    enum Kind
    {
        kGenericBones = 0, // the 20 bones the clips animate
        kGenericChain = 1, // a chain of six transforms, no avatar
        kHumanoidChain = 2, // the same chain under the humanoid double
    };

    AnimatorScene(int count, int kind)
    {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        BuildMuscleCurveTable();
        if (kind == kGenericBones)
        {
            idle = MakeBuilderClip("Idle", LoopingTransformClipOptions(kBones));
            move = MakeBuilderClip("Move", LoopingTransformClipOptions(kBones));
            AddBuilderClipBindings(*idle);
            AddBuilderClipBindings(*move);
        }
        else if (kind == kGenericChain)
        {
            idle = MakeChainClip("Idle");
            move = MakeChainClip("Move");
        }
        else
        {
            idle = MakeHumanoidChainClip("Idle", 0.0f);
            move = MakeHumanoidChainClip("Move", 1.0f);
        }
        controller = MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID(), move->GetInstanceID()});
        controller->AwakeFromLoad(kDidLoadFromCode);
        if (kind == kHumanoidChain)
        {
            AvatarConstant* constant = BuildTestHumanoidChainConstant(arena);
            avatar = static_cast<Avatar*>(
                Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            avatar->SetName("HumanRig");
            avatar->InstallConstant(*constant, {});
        }
        for (int i = 0; i < count; ++i)
        {
            if (kind != kGenericBones)
            {
                GameObject* go = CreateGameObject("Actor", true, 0, "Transform", nullptr);
                Transform* parent = static_cast<Transform*>(go->FindTransform());
                std::vector<Transform*> chain{parent};
                for (int n = 1; n < kChainLength; ++n)
                {
                    GameObject* node = CreateGameObject(("N" + std::to_string(n)).c_str(), true, 0, "Transform", nullptr);
                    Transform* t = static_cast<Transform*>(node->FindTransform());
                    t->SetParent(parent, Transform::kLocalPositionStays);
                    chain.push_back(t);
                    parent = t;
                }
                bones.push_back(chain);
                core::string error;
                Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", &error));
                if (avatar != nullptr)
                    animator->SetAvatar(avatar);
                animator->SetRuntimeAnimatorController(controller);
                animators.push_back(animator);
                continue;
            }
            GameObject* go = CreateGameObject("Actor", true, 0, "Transform", nullptr);
            Transform* top = static_cast<Transform*>(go->FindTransform());
            GameObject* rootObject = CreateGameObject("Root", true, 0, "Transform", nullptr);
            Transform* root = static_cast<Transform*>(rootObject->FindTransform());
            root->SetParent(top, Transform::kLocalPositionStays);
            std::vector<Transform*> paths{top};
            for (int b = 1; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(("Bone" + std::to_string(b)).c_str(), true, 0, "Transform", nullptr);
                Transform* t = static_cast<Transform*>(bone->FindTransform());
                t->SetParent(root, Transform::kLocalPositionStays);
                paths.push_back(t);
            }
            bones.push_back(paths);
            core::string error;
            Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", &error));
            animator->SetRuntimeAnimatorController(controller);
            animators.push_back(animator);
        }
    }
};

// One scene per size and kind for the whole run.
AnimatorScene& Scene(int count, int kind = AnimatorScene::kGenericBones)
{
    static std::map<std::pair<int, int>, AnimatorScene*> scenes;
    AnimatorScene*& scene = scenes[{count, kind}];
    if (scene == nullptr)
        scene = new AnimatorScene(count, kind);
    return *scene;
}

uint32_t TransformHash(const AnimatorScene& scene)
{
    uint64_t hash = 1469598103934665603ull;
    for (const std::vector<Transform*>& bones : scene.bones)
        for (const Transform* t : bones)
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            const Vector3f s = t->GetLocalScale();
            for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z})
            {
                uint32_t word;
                std::memcpy(&word, &f, sizeof word);
                hash = (hash ^ word) * 1099511628211ull;
            }
        }
    return uint32_t(hash ^ (hash >> 32));
}

// One frame of the stages: the director's prepare pass (each controller advances by the frame's
// time before the stages run), then the state and the write callback's update.
void BatchedUpdateFrame(AnimatorScene& scene, PlayerGraph& timing, std::vector<DirectorStageEntry>& entries)
{
    timing.AdvanceTime(kFrameTime, 1.0f);
    for (Animator* animator : scene.animators)
        if (AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable())
            playable->PrepareController(timing.GetFrameData(), nullptr, true);
    Animator::UpdateAvatars(entries, Animator::kAvatarStatePass);
    Animator::UpdateAvatars(entries, Animator::kAvatarWritePass);
}

void RunBatchedUpdate(benchmark::State& state, AnimatorScene& scene, int workers)
{
    const int count = int(scene.animators.size());
    // Every case starts at the controllers' first frame, whatever ran before it on the scene: a
    // controller assigned again starts over.
    for (Animator* animator : scene.animators)
    {
        animator->SetRuntimeAnimatorController(nullptr);
        animator->SetRuntimeAnimatorController(scene.controller);
    }
    InitializeJobSystem(workers);
    PlayerGraph timing;
    std::vector<DirectorStageEntry> entries(scene.animators.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].graph = &timing;
        entries[i].player = scene.animators[i];
        entries[i].outputIndex = 0;
        entries[i].root = scene.animators[i]->GetGraphHandle().GetPlayable();
    }
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        BatchedUpdateFrame(scene, timing, entries);
    const uint32_t hash = TransformHash(scene);
    for (auto _ : state)
    {
        // The prepare pass is not the batched update: untimed.
        state.PauseTiming();
        timing.AdvanceTime(kFrameTime, 1.0f);
        for (Animator* animator : scene.animators)
            if (AnimatorControllerPlayable* playable = animator->GetOwnControllerPlayable())
                playable->PrepareController(timing.GetFrameData(), nullptr, true);
        state.ResumeTiming();
        Animator::UpdateAvatars(entries, Animator::kAvatarStatePass);
        Animator::UpdateAvatars(entries, Animator::kAvatarWritePass);
    }
    ShutdownJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["seconds_per_animator"] = benchmark::Counter(
        double(count) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["transform_hash"] = double(hash);
}

void BM_AnimatorBatchedUpdate(benchmark::State& state)
{
    RunBatchedUpdate(state, Scene(int(state.range(0))), int(state.range(1)));
}
BENCHMARK(BM_AnimatorBatchedUpdate)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1, 7}})
    ->ArgNames({"animators", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The peer: the same curves sampled at the same frame times straight into the transforms, after
// the same warm-up.
void PlainHermiteFrame(AnimatorScene& scene, float time)
{
    const AnimationClip& clip = *scene.idle;
    const float looped = std::fmod(time, kClipLength);
    for (const std::vector<Transform*>& bones : scene.bones)
    {
        for (const QuaternionCurve& curve : clip.m_RotationCurves)
        {
            const size_t bone = curve.path.empty() ? 0 : size_t(std::atoi(curve.path.c_str() + 9));
            if (bone < bones.size())
                bones[bone]->SetLocalRotation(curve.curve.EvaluateClamp(looped));
        }
        for (const Vector3Curve& curve : clip.m_PositionCurves)
        {
            const size_t bone = curve.path.empty() ? 0 : size_t(std::atoi(curve.path.c_str() + 9));
            if (bone < bones.size())
                bones[bone]->SetLocalPosition(curve.curve.EvaluateClamp(looped));
        }
    }
}

void BM_AnimatorPlainHermiteLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    AnimatorScene& scene = Scene(count);
    float time = 0.0f;
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        PlainHermiteFrame(scene, time += kFrameTime);
    const uint32_t hash = TransformHash(scene);
    for (auto _ : state)
        PlainHermiteFrame(scene, time += kFrameTime);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["seconds_per_animator"] = benchmark::Counter(
        double(count) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["transform_hash"] = double(hash);
}
BENCHMARK(BM_AnimatorPlainHermiteLoop)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->ArgName("animators")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// Per avatar: 1,000 humanoid Animators (retarget, IK and write jobs included) beside 1,000 generic
// ones over the same chain.
void BM_AnimatorBatchedUpdateChain(benchmark::State& state)
{
    const int kind = state.range(0) != 0 ? AnimatorScene::kHumanoidChain : AnimatorScene::kGenericChain;
    RunBatchedUpdate(state, Scene(1000, kind), int(state.range(1)));
}
BENCHMARK(BM_AnimatorBatchedUpdateChain)
    ->ArgsProduct({{0, 1}, {0, 7}})
    ->ArgNames({"humanoid", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace animator_update
} // namespace
