// The Animator's frame: its two director stage callbacks, the batched state and write passes over
// every Animator of a stage (each heavy step one parallel job group, one invocation per Animator,
// waited for before the main thread goes on, or, for an Animator whose main-thread step can reach
// nothing another Animator's job touches, followed by that step as soon as its own job ran), the
// final main-thread write, the script's manual step and the visibility changes that decide which
// Animators take part.
//
// A job invocation touches only its own Animator's records, so neither the worker count nor the
// order the workers take invocations in can change a result.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AvatarTransformBindings.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

struct Animator::MainThreadLines
{
    static constexpr int kCapacity = 64;
    const void* lines[kCapacity];
    int count = 0;
    // The Animator's hierarchy holds no other Animator: its main-thread steps reach nothing
    // another Animator's job touches.
    bool alone = false;

    void Add(const void* address)
    {
        if (address != nullptr && count < kCapacity)
            lines[count++] = address;
    }
    void AddRange(const void* address, size_t bytes)
    {
        for (size_t offset = 0; offset < bytes; offset += 64)
            Add(static_cast<const char*>(address) + offset);
    }
    // Only hints: a line a script freed in the meantime is fetched for nothing, never read.
    void Prefetch() const
    {
        for (int i = 0; i < count; ++i)
            __builtin_prefetch(lines[i]);
    }
};

namespace
{
std::atomic<const Animator::UpdateJobObserver*> s_AnimatorJobObserver{nullptr};

struct AnimatorUpdateJobData
{
    Animator* const* animators;
    int count;
    int blockSize;
    const Animator::UpdateJobObserver* observer;
    int kind;
    void (*step)(Animator& animator, int kind);
    // When set, each invocation leaves there what its Animator's next main-thread step reads.
    Animator::MainThreadLines* lines;
    bool finalWrite;
    // The next block of Animators not yet taken by an invocation.
    std::atomic<int> nextBlock{0};
    // When set, one flag per block, raised once all its Animators ran, and the lines say
    // whether each Animator is alone in its hierarchy.
    std::atomic<uint8_t>* blockDone = nullptr;
};

void RunAnimatorBlock(AnimatorUpdateJobData& job, int block)
{
    const int first = block * job.blockSize;
    const int end = std::min(job.count, first + job.blockSize);
    for (int i = first; i < end; ++i)
    {
        if (job.observer != nullptr && job.observer->invocation != nullptr)
            job.observer->invocation(job.observer->user, job.kind, i, *job.animators[i]);
        job.step(*job.animators[i], job.kind);
        if (job.lines != nullptr)
            job.animators[i]->GatherMainThreadLines(job.lines[i], job.finalWrite, job.blockDone != nullptr);
    }
    if (job.blockDone != nullptr)
        job.blockDone[block].store(1, std::memory_order_release);
}

// Each invocation of the group takes blocks of consecutive Animators until none is left, so a
// worker pays the queue's per-job cost once per block and the Animators' records stay apart
// between workers; the step itself still runs once per Animator.
void AnimatorUpdateJobInvocation(void* data, unsigned)
{
    AnimatorUpdateJobData& job = *static_cast<AnimatorUpdateJobData*>(data);
    const int blocks = (job.count + job.blockSize - 1) / job.blockSize;
    for (;;)
    {
        const int block = job.nextBlock.fetch_add(1, std::memory_order_relaxed);
        if (block >= blocks)
            return;
        RunAnimatorBlock(job, block);
    }
}

// Blocks small enough that the threads finish together (about sixteen per thread), at most 32
// Animators.
int AnimatorJobBlockSize(int count, int threads)
{
    return std::clamp(count / (threads * 16), 1, 32);
}

// One parallel job group over the list, waited for at once.
void RunAnimatorJobGroup(const dynamic_array<Animator*>& animators, int kind, void (*step)(Animator&, int),
                         Animator::MainThreadLines* lines = nullptr, bool finalWrite = false)
{
    if (animators.empty())
        return;
    const Animator::UpdateJobObserver* observer = s_AnimatorJobObserver.load();
    const int count = int(animators.size());
    if (observer != nullptr && observer->begin != nullptr)
        observer->begin(observer->user, kind, count);
    const int threads = GetWorkerThreadCount() + 1;
    AnimatorUpdateJobData data{animators.data(), count, AnimatorJobBlockSize(count, threads), observer, kind, step,
                               lines, finalWrite};
    const int blocks = (count + data.blockSize - 1) / data.blockSize;
    JobGroupFence fence;
    // With some 32 Animators or more per thread, each invocation runs long enough that the
    // workers, asleep since the main thread's last step, are best woken all at once; for fewer,
    // waking them costs the submitter more than they would take over.
    const uint32_t wake = count >= threads * 32 ? uint32_t(kJobFlagWakeWorkers) : 0u;
    SubmitParallelJob(fence, &AnimatorUpdateJobInvocation, &data, std::min(blocks, threads), nullptr,
                      kJobFlagImmediate | wake);
    WaitForFence(fence);
    if (observer != nullptr && observer->end != nullptr)
        observer->end(observer->user, kind);
}

// The main-thread steps walk Animators whose records lie far apart in memory and were just
// written by the jobs on other cores: each fetches its lines this many Animators ahead.
constexpr size_t kMainThreadLinesAhead = 2;

void PrefetchMainThreadLines(const Animator::MainThreadLines* lines, size_t count, size_t index)
{
    if (lines != nullptr && index + kMainThreadLinesAhead < count)
        lines[index + kMainThreadLinesAhead].Prefetch();
}

// One parallel job group over the list, then `follow` on the main thread for each Animator in
// list order. With workers, an Animator that is alone in its part of the hierarchy and whose
// step `mayOverlap` allows (one that runs no script and changes no other object) is followed as
// soon as its block ran, while the workers go on with later blocks; from the first Animator that
// is not, the rest are followed once the whole group is done, as without workers.
template <typename Follow>
void RunAnimatorJobGroupFollowed(const dynamic_array<Animator*>& animators, int kind, void (*step)(Animator&, int),
                                 Animator::MainThreadLines* lines, bool finalWrite, bool (*mayOverlap)(Animator&),
                                 Follow&& follow)
{
    const size_t count = animators.size();
    const int threads = GetWorkerThreadCount() + 1;
    const int blockSize = AnimatorJobBlockSize(int(count), threads);
    const int blocks = int((count + size_t(blockSize) - 1) / size_t(blockSize));
    // An observer sees each group begin and end with no main-thread step in between.
    if (threads == 1 || blocks < 2 || s_AnimatorJobObserver.load() != nullptr)
    {
        RunAnimatorJobGroup(animators, kind, step, lines, finalWrite);
        for (size_t i = 0; i < count; ++i)
        {
            PrefetchMainThreadLines(lines, count, i);
            follow(i);
        }
        return;
    }

    dynamic_array<std::atomic<uint8_t>> blockDone(kMemTempJobAlloc);
    blockDone.resize_uninitialized(size_t(blocks));
    for (std::atomic<uint8_t>& done : blockDone)
        done.store(0, std::memory_order_relaxed);
    AnimatorUpdateJobData data{animators.data(), int(count), blockSize, nullptr, kind, step, lines, finalWrite};
    data.blockDone = blockDone.data();
    JobGroupFence fence;
    const uint32_t wake = int(count) >= threads * 32 ? uint32_t(kJobFlagWakeWorkers) : 0u;
    // The main thread follows: the workers take the invocations.
    SubmitParallelJob(fence, &AnimatorUpdateJobInvocation, &data, std::min(blocks, threads - 1), nullptr,
                      kJobFlagImmediate | wake);
    auto ready = [&](size_t index) {
        return blockDone[index / size_t(blockSize)].load(std::memory_order_acquire) != 0;
    };
    size_t next = 0;
    bool overlapping = true;
    for (int block = 0; block < blocks && overlapping; ++block)
    {
        // While its block runs elsewhere the main thread takes blocks of its own.
        while (blockDone[size_t(block)].load(std::memory_order_acquire) == 0)
        {
            const int taken = data.nextBlock.fetch_add(1, std::memory_order_relaxed);
            if (taken < blocks)
                RunAnimatorBlock(data, taken);
            else
                CpuPause();
        }
        const size_t end = std::min(count, size_t(block + 1) * size_t(blockSize));
        for (; next < end; ++next)
        {
            if (!lines[next].alone || !mayOverlap(*animators[next]))
            {
                overlapping = false;
                break;
            }
            if (next + kMainThreadLinesAhead < count && ready(next + kMainThreadLinesAhead))
                lines[next + kMainThreadLinesAhead].Prefetch();
            follow(next);
        }
    }
    WaitForFence(fence);
    for (; next < count; ++next)
    {
        PrefetchMainThreadLines(lines, count, next);
        follow(next);
    }
}

void ObserveAnimatorStep(int kind, Animator& animator)
{
    const Animator::UpdateJobObserver* observer = s_AnimatorJobObserver.load();
    if (observer != nullptr && observer->step != nullptr)
        observer->step(observer->user, kind, animator);
}

float EntryDeltaTime(const DirectorStageEntry& entry)
{
    if (entry.graph == nullptr)
        return 0.0f;
    const FrameData& frame = entry.graph->GetFrameData();
    return float(frame.time - frame.previousTime);
}

Playable* EntrySource(const DirectorStageEntry& entry)
{
    if (entry.root == nullptr || entry.outputIndex < 0)
        return entry.root;
    return entry.outputIndex < entry.root->GetInputCount() && entry.root->GetKind() != kPlayableKindAnimation
               ? entry.root->GetInput(entry.outputIndex)
               : entry.root;
}

// The restricted-operations mask of a main-thread step, restored when the step ends.
struct AnimatorRestrictedScope
{
    uint32_t previous;
    AnimatorRestrictedScope() : previous(SetRestrictedOperations(kRestrictComponentDestroyImmediate)) {}
    ~AnimatorRestrictedScope() { SetRestrictedOperations(previous); }
    AnimatorRestrictedScope(const AnimatorRestrictedScope&) = delete;
    AnimatorRestrictedScope& operator=(const AnimatorRestrictedScope&) = delete;
};

const ControllerConstant* BoundControllerConstant(const AnimatorControllerPlayable& playable)
{
    RuntimeAnimatorController* controller = playable.GetAnimatorController();
    return controller != nullptr && playable.IsInitialized() ? controller->GetControllerConstant(false) : nullptr;
}

void StateCallback(std::vector<DirectorStageEntry>* entries)
{
    Animator::UpdateAvatars(*entries, Animator::kAvatarStatePass);
}

void WriteCallback(std::vector<DirectorStageEntry>* entries)
{
    Animator::UpdateAvatars(*entries, Animator::kAvatarWritePass);
}
} // namespace

void Animator::SetUpdateJobObserver(const UpdateJobObserver* observer)
{
    s_AnimatorJobObserver.store(observer);
}

void Animator::GetStageCallbacks(std::vector<DirectorStageCallbackRequest>& callbacks)
{
    const bool physics = m_UpdateMode == kAnimatorUpdateAnimatePhysics;
    callbacks.push_back({&StateCallback, physics ? 0 : 3});
    callbacks.push_back({&WriteCallback, physics ? 1 : 4});
}

bool Animator::PrepareForUpdate(bool forced)
{
    if (!GetEnabled() && !forced)
        return false;
    if (!m_AvatarSet.initialized)
        Bind();
    else if (m_GenericBindings == nullptr)
        PrepareForEvaluation();
    PushSpeedToControllerPlayable();
    return IsInitialized();
}

namespace
{
// The transform's entries, and for a hierarchy walk those of its whole subtree.
void AddTransformLines(Animator::MainThreadLines& lines, const Transform& transform, bool subtree)
{
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    const TransformHierarchy& h = *access.hierarchy;
    const uint32_t index = uint32_t(access.index);
    const uint32_t count = subtree ? std::max(h.deepChildCounts[index], 1u) : 1u;
    // Written transforms mark their subtree's changes, and the dispatch walks it.
    lines.Add(&h);
    lines.AddRange(h.localTransforms + index, sizeof(TransformTRS));
    lines.AddRange(h.parentIndices + index, count * sizeof(int32_t));
    lines.AddRange(h.deepChildCounts + index, count * sizeof(uint32_t));
    lines.AddRange(h.pendingChangeFlags + index, count);
    lines.AddRange(h.nextIndices + index, count * sizeof(int32_t));
    lines.AddRange(h.systemInterested + index, count * sizeof(uint32_t));
    lines.AddRange(h.systemChanged + index, count * sizeof(uint32_t));
    lines.Add(h.changeHandlerBits + index / 32);
}

// Every Animator takes change messages on its own Transform: when the Animator's Transform is
// its hierarchy's root, no other transform of the hierarchy takes them and the game object holds
// no second Animator, the hierarchy (with the records all its transforms share) is this
// Animator's alone.
bool AnimatorAloneInHierarchy(const GameObject& go, const Transform& own)
{
    const TypeRecord& animatorType = *TypeOf<Animator>();
    int animators = 0;
    for (const ComponentPair& pair : go.GetComponentContainer())
        animators += pair.typeIndex - animatorType.runtimeTypeIndex < animatorType.descendantCount ? 1 : 0;
    const TransformAccess access = own.GetTransformAccess();
    if (animators != 1 || access.hierarchy == nullptr || access.hierarchy->parentIndices[access.index] != -1)
        return false;
    const TransformHierarchy& h = *access.hierarchy;
    const uint32_t size = h.deepChildCounts[access.index];
    int32_t below = h.nextIndices[access.index];
    for (uint32_t n = 1; n < size && below != -1; ++n, below = h.nextIndices[below])
        if (h.GetChangeHandlerBit(below))
            return false;
    return true;
}
} // namespace

// Root motion that sends no move message and plays no recording reaches only the Animator's own
// records and hierarchy. Asked only in a pass where no candidate has behaviour objects, so none
// runs a behaviour either.
bool Animator::MovesWithoutCallbacks(Animator& animator)
{
    GameObject* go = animator.GetGameObjectPtr();
    return go != nullptr && animator.m_RecorderMode == kRecorderIdle && !go->WillHandleMessage(kOnAnimatorMove) &&
           !go->WillHandleMessage(kOnAnimatorMoveBuiltin);
}

void Animator::StoreRootCurvesInStateJob()
{
    if (!IsInitialized() || m_ApplyRootMotion || m_HasOffsetPlayable ||
        !HasRootTransformBindings(*m_GenericBindings, false) ||
        (m_HasStateMachineBehaviours && HasBehaviourObjects()))
        return;
    const ValueArray* values = m_AvatarSet.workspace->m_EvaluatedValues;
    GameObject* go = GetGameObjectPtr();
    Transform* own = OwnTransform();
    // Alone in its hierarchy, the stores reach nothing another Animator's job or the main thread's
    // concurrent steps touch.
    if (values == nullptr || go == nullptr || own == nullptr || !MovesWithoutCallbacks(*this) ||
        !AnimatorAloneInHierarchy(*go, *own))
        return;
    StoreRootTransformBindings(*m_GenericBindings, *values, *own, false);
    m_RootCurvesStored = true;
}

void Animator::PrefetchForCollection(const std::vector<DirectorStageEntry>& entries, size_t index)
{
    // The collection loops meet each Animator's records cold: its own lines a few entries ahead,
    // the records they point to nearer, once those pointers are in.
    constexpr size_t kOwnAhead = 8;
    constexpr size_t kPointeesAhead = 4;
    if (index + kOwnAhead < entries.size())
        if (const Animator* ahead = static_cast<const Animator*>(entries[index + kOwnAhead].player))
        {
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->m_AvatarSet);
            __builtin_prefetch(&ahead->m_GraphHandle);
            __builtin_prefetch(&ahead->m_Visible);
            __builtin_prefetch(entries[index + kOwnAhead].root);
        }
    if (index + kPointeesAhead < entries.size())
        if (const Animator* soon = static_cast<const Animator*>(entries[index + kPointeesAhead].player))
        {
            __builtin_prefetch(soon->m_AvatarSet.memory);
            __builtin_prefetch(soon->m_AvatarSet.input);
            __builtin_prefetch(soon->m_AvatarSet.output);
            __builtin_prefetch(soon->m_AvatarSet.constant);
            __builtin_prefetch(soon->m_ControllerPlayable);
            __builtin_prefetch(soon->m_GraphHandle.node);
            if (soon->m_HasStateMachineBehaviours && !soon->m_ControllerPlayables.empty())
                __builtin_prefetch(soon->m_ControllerPlayables.data());
        }
    // Whether its behaviour slots hold objects, once the playables' list is in.
    constexpr size_t kPlayablesAhead = 2;
    if (index + kPlayablesAhead < entries.size())
        if (const Animator* next = static_cast<const Animator*>(entries[index + kPlayablesAhead].player);
            next != nullptr && next->m_HasStateMachineBehaviours && !next->m_ControllerPlayables.empty())
            __builtin_prefetch(next->m_ControllerPlayables.front()->BehaviourObjectsFlagAddress());
}

void Animator::GatherMainThreadLines(MainThreadLines& lines, bool finalWrite, bool checkAlone) const
{
    lines.count = 0;
    lines.alone = false;
    // The final write reads a few of the Animator's fields; the state pass's steps most of them.
    if (finalWrite)
    {
        lines.Add(this);
        lines.Add(&m_AvatarSet);
        lines.Add(&m_GenericBindings);
        lines.Add(&m_Writing);
        lines.Add(&m_RecorderMode);
    }
    else
        lines.AddRange(this, sizeof(Animator));
    const GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    lines.Add(go);
    if (go->GetComponentCount() > 0)
        lines.Add(go->GetComponentContainer().data());
    lines.Add(m_AvatarSet.memory);
    lines.Add(m_GenericBindings);
    const Transform* own = static_cast<const Transform*>(go->FindTransform());
    if (own != nullptr)
    {
        lines.Add(own);
        lines.alone = checkAlone && AnimatorAloneInHierarchy(*go, *own);
    }
    if (finalWrite)
    {
        // The final write dispatches the hierarchy's changes.
        if (own != nullptr)
            AddTransformLines(lines, *own, true);
        return;
    }
    // Events, behaviour messages and root motion.
    lines.Add(m_GraphHandle.node);
    if (!m_ControllerPlayables.empty())
        lines.Add(m_ControllerPlayables.data());
    for (size_t p = 0; p < m_ControllerPlayables.size() && p < 2; ++p)
    {
        const AnimatorControllerPlayable* playable = m_ControllerPlayables[p];
        lines.Add(playable->MemoryPointerAddress());
        lines.Add(playable->BehaviourObjectsFlagAddress());
        const ControllerMemory* memory = playable->GetMemory();
        lines.Add(memory);
        // The rest of the playable and its state machines' records serve only the behaviour
        // messages.
        if (!playable->HasBehaviourObjects())
            continue;
        lines.AddRange(playable, std::min<size_t>(sizeof(AnimatorControllerPlayable), 512));
        if (memory != nullptr && memory->m_StateMachineCount > 0)
            lines.Add(memory->m_StateMachineMemory[0].Get());
        if (const ControllerWorkspace* workspace = playable->GetWorkspace())
        {
            lines.Add(workspace);
            lines.Add(workspace->m_StateMachineOutput);
            for (uint32_t i = 0; i < workspace->m_StateMachineCount && i < 2; ++i)
                lines.Add(workspace->m_StateMachineOutput[i]);
        }
        if (!playable->GetBehaviourInstanceIDs().empty())
            lines.Add(playable->GetBehaviourInstanceIDs().data());
    }
    lines.Add(m_AvatarSet.workspace);
    if (m_AvatarSet.workspace != nullptr)
        if (const ValueArray* values = m_AvatarSet.workspace->m_EvaluatedValues)
        {
            lines.Add(values);
            lines.Add(values->m_PositionValues.begin());
            lines.Add(values->m_QuaternionValues.begin());
        }
    if (own != nullptr)
        AddTransformLines(lines, *own, true);
}

void Animator::UpdateAvatars(std::vector<DirectorStageEntry>& entries, uint8_t passes)
{
    const bool statePass = (passes & kAvatarStatePass) != 0;
    const bool writePass = (passes & kAvatarWritePass) != 0;
    const bool forced = (passes & kAvatarForcedStep) != 0;
    const float graphDelta = entries.empty() ? 0.0f : EntryDeltaTime(entries[0]);
    const TimeManager* time = GetTimeManager();
    const float unscaledDelta = time != nullptr ? float(time->GetUnscaledDeltaTime()) : 0.0f;
    const bool playing = IsApplicationPlaying();

    if (statePass)
    {
        dynamic_array<Animator*> candidates(kMemTempJobAlloc);
        // The candidates that a recording or a forced step advances here, in candidate order.
        dynamic_array<Animator*> advancedHere(kMemTempJobAlloc);
        // Whether no candidate can fire an event or send a behaviour message (an observer sees
        // the steps in their usual order).
        bool eventsQuiet = s_AnimatorJobObserver.load() == nullptr;
        const uint32_t generation = GetPlayableContentGeneration();
        for (size_t e = 0; e < entries.size(); ++e)
        {
            PrefetchForCollection(entries, e);
            const DirectorStageEntry& entry = entries[e];
            Playable* source = EntrySource(entry);
            if (source == nullptr || entry.player == nullptr)
                continue;
            Animator& animator = *static_cast<Animator*>(entry.player);
            animator.AttachToOutput(entry.root, entry.outputIndex, false);
            Playable* bound = animator.m_GraphHandle.GetPlayable();
            if (bound == nullptr || (!animator.GetEnabled() && !forced) || !animator.PrepareForUpdate(forced))
                continue;
            AnimatorAvatarSet& set = animator.m_AvatarSet;
            if (!set.memory->m_FirstEval && !animator.m_Visible && animator.m_CullingMode == kAnimatorCullCompletely)
                continue;
            candidates.push_back(&animator);
            const bool playingBack = animator.m_RecorderMode == kRecorderPlayback ||
                                     (animator.m_RecorderMode == kRecorderRecording && animator.m_Speed < 0.0f);
            eventsQuiet = eventsQuiet && !forced && !playingBack && animator.EventsCannotFire();
            // A graph changed since the last step looked is looked at again by this one.
            if (animator.m_EventsSeenGeneration != generation || animator.m_EventsSeenRoot != bound)
            {
                animator.m_EventsSeenGeneration = generation;
                animator.m_EventsSeenRoot = bound;
                animator.m_GraphEventFree = false;
                animator.m_EventsSeenPending = true;
            }
            if (forced || playingBack)
            {
                advancedHere.push_back(&animator);
                continue;
            }
            // The usual candidate's inputs reach no other Animator: set while its records are at hand.
            set.input->m_DeltaTime =
                animator.m_UpdateMode == kAnimatorUpdateUnscaledTime && playing ? unscaledDelta : graphDelta;
            set.input->m_BlendLinearVelocity = animator.m_LinearVelocityBlending;
            set.memory->m_SkeletonPoseOutputReady = false;
        }
        for (Animator* animator : advancedHere)
        {
            AnimatorAvatarSet& set = animator->m_AvatarSet;
            const float delta =
                animator->m_UpdateMode == kAnimatorUpdateUnscaledTime && playing ? unscaledDelta : graphDelta;
            const bool rewinding = animator->m_RecorderMode == kRecorderRecording && animator->m_Speed < 0.0f;
            const bool playingBack = animator->m_RecorderMode == kRecorderPlayback || rewinding;
            // Recording backwards walks back through the recorded frames at the Animator's speed.
            if (rewinding)
                animator->ApplyRecordedTime(animator->CurrentRecordedTime() + animator->m_Speed * delta);
            // Playing back steps by what lies between the set time and the restored frame.
            set.input->m_DeltaTime = playingBack ? animator->TakePlaybackDelta() : delta;
            set.input->m_BlendLinearVelocity = animator->m_LinearVelocityBlending;
            set.memory->m_SkeletonPoseOutputReady = false;
            // The director did not prepare this controller: it advances here.
            if (AnimatorControllerPlayable* own = animator->m_ControllerPlayable)
            {
                if (ControllerMemory* controllerMemory = own->GetMemory();
                    controllerMemory != nullptr && controllerMemory->m_FirstEval == 0 &&
                    !(set.input->m_DeltaTime == 0.0f && animator->GetEnabled()))
                    controllerMemory->m_FirstEval = 1;
                FrameData frame;
                frame.time = set.input->m_DeltaTime;
                own->PrepareController(frame, nullptr, true);
                AnimationPlayable::BindGraph(*own, animator->m_EvaluationConstant);
            }
        }

        dynamic_array<MainThreadLines> lines(kMemTempJobAlloc);
        lines.resize_uninitialized(candidates.size());
        auto stateStep = [](Animator& animator, int) {
            if (!animator.IsInitialized())
                return;
            animator.StateStep(animator.m_AvatarSet.input->m_DeltaTime);
            animator.GatherAnimationEvents();
            animator.NoteGraphEvents();
        };
        auto fireEvents = [](Animator& animator) {
            if (!animator.IsInitialized())
                return;
            ObserveAnimatorStep(kUpdateEventsStep, animator);
            animator.FireAnimationEvents();
            if (!animator.IsInitialized())
                return;
            ObserveAnimatorStep(kUpdateMessagesStep, animator);
            animator.SendStateMachineBehaviourMessages(0x01 | 0x02 | 0x04);
        };
        auto rootMotion = [graphDelta](Animator& animator) {
            if (!animator.IsInitialized())
                return;
            ObserveAnimatorStep(kUpdateRootMotionStep, animator);
            animator.ApplyRootMotion();
            if (std::vector<AnimatorControllerPlayable*>* playables = animator.ControllerPlayables())
                for (AnimatorControllerPlayable* playable : *playables)
                    if (ControllerMemory* memory = playable->GetMemory(); memory != nullptr && memory->m_FirstEval == 1)
                        memory->m_FirstEval = 2;
            if (!animator.m_Visible && animator.IsInitialized() && graphDelta != 0.0f)
                animator.m_AvatarSet.memory->m_FirstEval = false;
        };

        if (eventsQuiet)
        {
            // No candidate can fire an event or send a behaviour message: each one's root motion
            // may follow its own state step at once, since no event of a later one comes between.
            // Root curves the main thread would only store are stored by the job.
            auto quietStateStep = [](Animator& animator, int) {
                if (!animator.IsInitialized())
                    return;
                animator.StateStep(animator.m_AvatarSet.input->m_DeltaTime);
                animator.GatherAnimationEvents();
                animator.NoteGraphEvents();
                animator.StoreRootCurvesInStateJob();
            };
            RunAnimatorJobGroupFollowed(candidates, kUpdateStateJob, quietStateStep, lines.data(), false,
                                        &MovesWithoutCallbacks, [&](size_t i) {
                                            {
                                                AnimatorRestrictedScope restricted;
                                                fireEvents(*candidates[i]);
                                            }
                                            rootMotion(*candidates[i]);
                                        });
        }
        else
        {
            RunAnimatorJobGroup(candidates, kUpdateStateJob, stateStep, lines.data());
            {
                AnimatorRestrictedScope restricted;
                for (size_t i = 0; i < candidates.size(); ++i)
                {
                    PrefetchMainThreadLines(lines.data(), lines.size(), i);
                    fireEvents(*candidates[i]);
                }
            }
            for (size_t i = 0; i < candidates.size(); ++i)
            {
                PrefetchMainThreadLines(lines.data(), lines.size(), i);
                rootMotion(*candidates[i]);
            }
        }
    }

    if (!writePass)
        return;

    dynamic_array<Animator*> visible(kMemTempJobAlloc);
    dynamic_array<Animator*> humanoids(kMemTempJobAlloc);
    int ikPasses = 0;
    for (size_t e = 0; e < entries.size(); ++e)
    {
        PrefetchForCollection(entries, e);
        const DirectorStageEntry& entry = entries[e];
        if (entry.player == nullptr)
            continue;
        Animator& animator = *static_cast<Animator*>(entry.player);
        if (!animator.GetEnabled() && !forced)
            continue;
        if (!animator.IsInitialized() && !animator.m_Writing && animator.GetGameObjectPtr() != nullptr &&
            animator.GetGameObject().IsActive())
            animator.Bind();
        if (!animator.IsInitialized() || !animator.m_Visible)
            continue;
        visible.push_back(&animator);
        AvatarOutput& output = *animator.m_AvatarSet.output;
        if (IsHumanoid(*animator.m_AvatarSet.constant))
        {
            humanoids.push_back(&animator);
            output.m_ComputeHints = true;
            output.m_IKActive = true;
        }
        output.m_WritePending = true;
    }

    if (!humanoids.empty())
    {
        // The IK passes only humanoids take: counted over every visible Animator, once some
        // humanoid needs them.
        for (Animator* animator : visible)
            if (std::vector<AnimatorControllerPlayable*>* playables = animator->ControllerPlayables())
                for (AnimatorControllerPlayable* playable : *playables)
                    ikPasses = std::max(ikPasses, int(playable->GetLayerCount()));
        RunAnimatorJobGroup(humanoids, kUpdateRetargetJob, [](Animator& animator, int) {
            if (!animator.IsInitialized())
                return;
            AnimatorAvatarSet& set = animator.m_AvatarSet;
            bool singleLayer = true;
            if (std::vector<AnimatorControllerPlayable*>* playables = animator.ControllerPlayables())
                for (AnimatorControllerPlayable* playable : *playables)
                    singleLayer = singleLayer && playable->GetLayerCount() <= 1;
            RetargetHumanPose(*set.constant, *set.input, *set.workspace, *set.memory, *set.output,
                              set.input->m_LayersAffectMassCenter || singleLayer);
        });
        auto ikJob = [](Animator& animator, int) {
            if (!animator.IsInitialized())
                return;
            AnimatorAvatarSet& set = animator.m_AvatarSet;
            if (!set.output->m_IKActive)
                return;
            SolveHumanGoals(*set.constant, *set.input, *set.workspace, *set.memory, *set.output,
                            set.output->m_ComputeHints);
            FinishHumanSkeleton(*set.constant, *set.input, *set.workspace, *set.memory, *set.output);
        };
        auto writeJob = [](Animator& animator, int) { animator.RunWriteJob(); };
        RunAnimatorJobGroup(humanoids, kUpdateIKJob, ikJob);
        RunAnimatorJobGroup(humanoids, kUpdateWriteJob, writeJob);

        for (int pass = 0; pass < ikPasses; ++pass)
        {
            for (Animator* animator : humanoids)
            {
                bool active = false;
                if (std::vector<AnimatorControllerPlayable*>* playables =
                        animator->IsInitialized() ? animator->ControllerPlayables() : nullptr)
                    for (AnimatorControllerPlayable* playable : *playables)
                    {
                        const ControllerConstant* constant = BoundControllerConstant(*playable);
                        active = active || (constant != nullptr && uint32_t(pass) < constant->m_LayerArray.size() &&
                                            constant->m_LayerArray[uint32_t(pass)]->m_IKPass);
                    }
                if (active)
                {
                    ObserveAnimatorStep(kUpdateIKCallbackStep, *animator);
                    animator->SendAnimatorIK(pass);
                }
                if (animator->IsInitialized())
                {
                    AvatarOutput& output = *animator->m_AvatarSet.output;
                    output.m_ComputeHints = false;
                    output.m_IKActive = active;
                    output.m_WritePending = active;
                }
            }
            RunAnimatorJobGroup(humanoids, kUpdateIKJob, ikJob);
            RunAnimatorJobGroup(humanoids, kUpdateWriteJob, writeJob);
        }
    }

    if (visible.empty())
        return;
    dynamic_array<MainThreadLines> lines(kMemTempJobAlloc);
    lines.resize_uninitialized(visible.size());
    // A final write that sets object references or floats may reach any object: it waits for
    // the whole group.
    auto writesTransformsOnly = [](Animator& animator) {
        return animator.IsInitialized() && animator.m_GenericBindings->pptrCount == 0 &&
               animator.m_GenericBindings->floatCount == 0;
    };
    RunAnimatorJobGroupFollowed(
        visible, kUpdateWriteJob, [](Animator& animator, int) { animator.RunWriteJob(); }, lines.data(), true,
        writesTransformsOnly, [&](size_t i) {
            AnimatorRestrictedScope restricted;
            Animator* animator = visible[i];
            animator->FinalWrite(graphDelta, animator->m_UpdateMode == kAnimatorUpdateUnscaledTime && playing
                                                 ? unscaledDelta
                                                 : graphDelta);
        });
}

void Animator::RunWriteJob()
{
    if (!IsInitialized())
        return;
    AnimatorAvatarSet& set = m_AvatarSet;
    if (!set.output->m_WritePending)
        return;
    set.output->m_WritePending = false;
    if (m_HasTransformHierarchy)
    {
        if (IsHumanoid(*set.constant) && set.workspace->m_AvatarPose != nullptr && set.transformBindings != nullptr)
            WriteSkeletonPoseToTransforms(*set.transformBindings, *set.workspace->m_AvatarPose, true);
        if (set.workspace->m_EvaluatedValues != nullptr)
            WriteTransformBindings(*m_GenericBindings, *set.workspace->m_EvaluatedValues, OwnTransform());
        return;
    }
    WriteOptimizedSkeleton();
}

// Without a transform hierarchy the values become the avatar skeleton's pose, and each exposed
// transform takes its node's pose relative to the avatar root.
void Animator::WriteOptimizedSkeleton()
{
    AnimatorAvatarSet& set = m_AvatarSet;
    const AvatarConstant& constant = *set.constant;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const ControllerBindingMemory* memory = m_GenericBindings->controllerBindings;
    if (skeleton == nullptr || skeleton->m_Count == 0 || memory == nullptr || memory->skeletonValueIndices == nullptr ||
        memory->skeletonNodeCount < skeleton->m_Count)
        return;
    // The binding's per-node value slots, as the evaluation's node bindings.
    dynamic_array<SkeletonNodeBinding> nodes(kMemTempJobAlloc);
    nodes.resize_uninitialized(skeleton->m_Count);
    for (uint32_t n = 0; n < skeleton->m_Count; ++n)
    {
        const SkeletonValueIndices& slots = memory->skeletonValueIndices[n];
        nodes[n].m_PositionIndex = slots.position;
        nodes[n].m_RotationIndex = slots.rotation;
        nodes[n].m_ScaleIndex = slots.scale;
    }
    if (!PrepareSkeletonPoseWrite(constant, *set.workspace, *set.memory, *set.output, nodes.data()))
        return;
    const AvatarTransformBindings* bindings = set.transformBindings;
    if (bindings == nullptr)
        return;
    // Relative to the root: the root's inverse (a scale component of almost 0 counts as 1) times
    // each node's global matrix, then split into position, rotation and scale.
    const xform& root = set.workspace->m_AvatarPose->m_X[0];
    const float4 inverseRotation = QuatConj(root.q);
    auto inverseScale = [](float s) { return std::fabs(s) < 1e-9f ? 1.0f : 1.0f / s; };
    const float3 inverseS(inverseScale(root.s.x), inverseScale(root.s.y), inverseScale(root.s.z));
    auto toRoot = [&](const float3& v) { return QuatMulVec(inverseRotation, v) * inverseS; };
    const float4x4* global = set.workspace->m_AvatarMatrixPose->m_X.Get();
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
    {
        const ExposedTransform& exposed = bindings->exposedTransforms[i];
        const int32_t node = exposed.skeletonIndex;
        if (exposed.transform == nullptr || node <= 0 || uint32_t(node) >= skeleton->m_Count)
            continue;
        const float4x4& m = global[node];
        const float3 t = toRoot(float3(m.m3.x, m.m3.y, m.m3.z) - root.t);
        const float3 columns[3] = {toRoot(float3(m.m0.x, m.m0.y, m.m0.z)), toRoot(float3(m.m1.x, m.m1.y, m.m1.z)),
                                   toRoot(float3(m.m2.x, m.m2.y, m.m2.z))};
        // Under a non-uniform parent scale the columns shear: the rotation keeps x, then the
        // part of y across x, and z across both.
        auto length = [](const float3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
        auto unit = [&](const float3& v) {
            const float l = length(v);
            return l > 0.0f ? v * (1.0f / l) : float3(0.0f, 0.0f, 0.0f);
        };
        const float scale[3] = {length(columns[0]), length(columns[1]), length(columns[2])};
        const float3 x = unit(columns[0]);
        const float along = columns[1].x * x.x + columns[1].y * x.y + columns[1].z * x.z;
        const float3 y = unit(columns[1] - x * along);
        const float3 z(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
        Matrix3x3f rotation;
        for (int r = 0; r < 3; ++r)
        {
            rotation.Get(r, 0) = r == 0 ? x.x : r == 1 ? x.y : x.z;
            rotation.Get(r, 1) = r == 0 ? y.x : r == 1 ? y.y : y.z;
            rotation.Get(r, 2) = r == 0 ? z.x : r == 1 ? z.y : z.z;
        }
        Quaternionf q;
        MatrixToQuaternion(rotation, q);
        exposed.transform->SetLocalPositionNoNotify(Vector3f(t.x, t.y, t.z));
        exposed.transform->SetLocalRotationNoNotify(q);
        if (m_GenericBindings->exposedScaleFlags != nullptr && m_GenericBindings->exposedScaleFlags[i] != 0)
            exposed.transform->SetLocalScaleNoNotify(Vector3f(scale[0], scale[1], scale[2]));
    }
}

void Animator::FinalWrite(float graphDelta, float animatorDelta)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    ObserveAnimatorStep(kUpdateFinalWriteStep, *this);
    m_Writing = true;
    // An Animator that animates no object references or floats leaves its value array unread.
    Transform* own = static_cast<Transform*>(go->FindTransform());
    if (IsInitialized() && (m_GenericBindings->pptrCount != 0 || m_GenericBindings->floatCount != 0) &&
        m_AvatarSet.workspace->m_EvaluatedValues != nullptr)
    {
        const ValueArray& values = *m_AvatarSet.workspace->m_EvaluatedValues;
        WritePPtrBindings(*m_GenericBindings, values);
        WriteFloatBindings(*m_GenericBindings, values);
        // The targets' notifications may have changed the game object.
        own = OwnTransform();
    }
    if (own != nullptr)
        DispatchAnimatedTransformChanges(*own);
    if (m_RecorderMode == kRecorderRecording && m_Speed >= 0.0f)
        RecordFrame(m_Speed * animatorDelta);
    if (graphDelta != 0.0f && m_AvatarSet.memory != nullptr)
        m_AvatarSet.memory->m_FirstEval = false;
    m_Writing = false;
}

void Animator::Update(float deltaTime)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (!m_GraphHandle.IsValid())
        Bind();
    if (!m_AvatarSet.initialized)
        Bind();
    else
        PrepareForEvaluation();
    // A timing object of its own: the step neither reads nor moves the player's graph clock.
    PlayerGraph timing;
    timing.AdvanceTime(deltaTime, 1.0f);
    if (m_GraphHandle.IsValid())
    {
        std::vector<DirectorStageEntry> entries(1);
        entries[0].graph = &timing;
        entries[0].player = this;
        entries[0].outputIndex = 0;
        entries[0].root = m_GraphHandle.GetPlayable();
        UpdateAvatars(entries, kAvatarStatePass | kAvatarWritePass | kAvatarForcedStep);
    }
}

void Animator::SetVisible(bool visible)
{
    m_JustBecameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsApplicationPlaying())
        return;
    if (m_JustBecameVisible)
    {
        const TimeManager* time = GetTimeManager();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        if (GetGraph() != nullptr && delta != 0.0f && PrepareForUpdate(false))
        {
            const bool state = m_CullingMode == kAnimatorCullCompletely || m_AvatarSet.memory->m_FirstEval;
            m_AvatarSet.memory->m_FirstEval = true;
            m_AvatarSet.memory->m_SkeletonPoseOutputReady = false;
            if (m_ControllerPlayable != nullptr)
            {
                GetGraph()->AdvanceTime(delta, 1.0f);
                std::vector<DirectorStageEntry> entries(1);
                entries[0].graph = GetGraph();
                entries[0].player = this;
                entries[0].outputIndex = -1;
                entries[0].root = m_ControllerPlayable;
                UpdateAvatars(entries, (state ? kAvatarStatePass : 0) | kAvatarWritePass | kAvatarForcedStep);
            }
        }
    }
    ApplyPlayState();
}
