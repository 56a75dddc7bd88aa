// The legacy animation's per-frame state advance: 1,000 Animation components of live game
// objects, 4 states each (a looping state with events, a looping state whose blend weight is
// retargeted now and then, a ping-pong state with an event, and a queued clone that waits behind
// them), advanced frame by frame at 60 Hz; beside a plain loop over a flat array of 4,000 states
// doing what an advance must: the same time, wrap and weight arithmetic, each state's event
// cursor (the events its time passed, each handed to a delivery call, forwards and back across
// the loop's wrap and the ping-pong's turns) and each frame's look at whether the queued state may
// start (the longest time left in its layer). The goal is 3 times the plain loop; the ratio
// benchmark prints the ratio against it, both sides' sums of their states' wrapped times and
// weights at the same frame and both sides' counts of events delivered, and fails when the sums
// or the counts differ, or when a frame leaves an allocation behind or holds one while it samples
// (the memory manager's live allocation counts over every allocator, printed as counters). The
// ratio to the same loop without the cursors and the queue is printed beside it.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
constexpr int kLegacyAnimationComponents = 1000;
constexpr int kStatesPerComponent = 4;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kFramesPerRound = 120;
// Every component retargets its blended state once per this many frames, staggered.
constexpr int kRetargetPeriod = 30;
// The goal is reported (counter and printed line), not enforced: the benchmark smoke runs on loaded machines.
constexpr double kLegacyAnimationGoalRatio = 3.0;

AnimationClip* MakeClip(const char* name, float stop, int32_t wrapMode, std::vector<float> events)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->m_WrapMode = wrapMode;
    Vector3Curve position;
    position.path = "Child";
    position.curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(AnimationCurveVec3::Keyframe(stop, Vector3f(1.0f, 0.0f, 0.0f)));
    clip->m_PositionCurves.push_back(position);
    std::vector<AnimationEvent> records(events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        records[i].time = events[i];
        records[i].functionName = "OnStep";
    }
    if (!records.empty())
        clip->SetEvents(records.data(), records.size());
    clip->NotifyModified();
    return clip;
}

// Every event the components' states fire goes to its game object's scripts as the player
// delivers it; counted on the way while the benchmark's components advance.
uint64_t s_EventsDelivered = 0;
bool s_CountingEvents = false;
void CountAndDeliver(AnimationEvent& event, Animation& component, AnimationState& state)
{
    if (s_CountingEvents)
        ++s_EventsDelivered;
    AnimationEvent::FireOnGameObject(event, component, &state, nullptr, nullptr);
}

int LiveAllocations()
{
    MemoryManager& memory = GetMemoryManager();
    // A fixed list: counting must not allocate.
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

struct LegacyAnimationComponents
{
    std::vector<GameObject*> owners;
    std::vector<Animation*> animations;
    std::vector<AnimationState*> blended;
    double now = 0.0;
    int frame = 0;

    LegacyAnimationComponents()
    {
        AddEngineClassLists();
        EnsureObjectModelInitialized();
        SetAnimationStateEventDelivery(&CountAndDeliver);
        AnimationClip* walk = MakeClip("walk", 1.0f, kWrapLoop, {0.25f, 0.75f});
        AnimationClip* sway = MakeClip("sway", 2.0f, kWrapLoop, {});
        AnimationClip* nod = MakeClip("nod", 1.0f, kWrapPingPong, {0.5f});
        for (int i = 0; i < kLegacyAnimationComponents; ++i)
        {
            GameObject* owner = CreateGameObject("Animated", true, 0, "Transform", "Animation", nullptr);
            Animation* animation = static_cast<Animation*>(owner->QueryComponentByType(Animation::s_TypeRecord));
            for (AnimationClip* clip : {walk, sway, nod})
                animation->GetClips().push_back(PPtr<AnimationClip>(clip));
            animation->Play("walk", Animation::kPlayStopSameLayer);
            AnimationState* sway = animation->GetState("sway");
            AnimationState* nod = animation->GetState("nod");
            sway->SetLayer(1);
            nod->SetLayer(2);
            animation->BlendState(sway, 0.5f, 1.0f);
            animation->BlendState(nod, 0.3f, 0.5f);
            animation->QueueCrossFade("sway", 0.3f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
            owners.push_back(owner);
            animations.push_back(animation);
            blended.push_back(sway);
        }
    }
    void Frame()
    {
        ++frame;
        now += kFrame;
        s_CountingEvents = true;
        for (size_t i = 0; i < animations.size(); ++i)
        {
            if ((frame + int(i)) % kRetargetPeriod == 0)
                animations[i]->BlendState(blended[i], (frame / kRetargetPeriod) % 2 == 0 ? 0.8f : 0.2f, 0.5f);
            animations[i]->Update(now);
        }
        s_CountingEvents = false;
    }
    double Checksum() const
    {
        double sum = 0.0;
        for (Animation* animation : animations)
            for (AnimationState* state : animation->GetStates())
                sum += state->GetWrappedTime() + state->GetWeight();
        return sum;
    }
};

LegacyAnimationComponents& Shared()
{
    static LegacyAnimationComponents* components = new LegacyAnimationComponents;
    return *components;
}

// The same clips' event times.
constexpr float kWalkEvents[] = {0.25f, 0.75f};
constexpr float kNodEvents[] = {0.5f};

// The same time, wrap, weight, event and queue work over a flat array.
struct PlainState
{
    double time = 0.0;
    double last = 0.0;
    float wrapped = 0.0f;
    float speed = 1.0f;
    float weight = 0.0f;
    float target = 0.0f;
    float fadeSpeed = 0.0f;
    float start = 0.0f;
    float stop = 1.0f;
    int32_t mode = kWrapLoop;
    int32_t layer = 0;
    // The clip's sorted event times, the next one the cursor fires, and whether the time is on a
    // ping-pong's backward leg.
    const float* events = nullptr;
    int32_t eventCount = 0;
    int32_t nextEvent = 0;
    bool backward = false;
    // A queued state waits for the other states of its layer to have this little left.
    float queuedFade = -1.0f;
    bool enabled = true;
    bool fading = false;
};

// A fired event's delivery.
[[gnu::noinline]] void DeliverPlainEvent(const PlainState& s, int32_t index, uint64_t& delivered)
{
    benchmark::DoNotOptimize(s.events[index]);
    ++delivered;
}

struct PlainStates
{
    std::vector<PlainState> states;
    double now = 0.0;
    int frame = 0;
    // Switched off, the loop does only the time, wrap and weight arithmetic.
    bool cursors = true;
    uint64_t delivered = 0;

    PlainStates() : states(size_t(kLegacyAnimationComponents) * kStatesPerComponent)
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            PlainState& s = states[i];
            switch (i % kStatesPerComponent)
            {
            case 0: s.weight = 1.0f; s.events = kWalkEvents; s.eventCount = 2; break;
            case 1: s.stop = 2.0f; s.layer = 1; s.fading = true; s.target = 0.5f; s.fadeSpeed = 0.5f; break;
            case 2:
                s.mode = kWrapPingPong;
                s.layer = 2;
                s.fading = true;
                s.target = 0.3f;
                s.fadeSpeed = 0.6f;
                s.events = kNodEvents;
                s.eventCount = 1;
                break;
            default: s.enabled = false; s.stop = 2.0f; s.layer = 1; s.queuedFade = 0.3f; break;
            }
        }
    }
    // Fires the events between the cursor and the wrapped time: forwards on a loop and on a
    // ping-pong's forward legs, backwards on its backward ones; a wrap or a turn first finishes
    // the leg it ends (at 60 Hz these clips wrap or turn once a frame at most).
    void FireEvents(PlainState& s, float before, bool backward)
    {
        const bool ended = s.mode == kWrapPingPong ? backward != s.backward : s.wrapped < before;
        if (ended)
        {
            if (s.backward)
                for (; s.nextEvent >= 0; --s.nextEvent)
                    DeliverPlainEvent(s, s.nextEvent, delivered);
            else
                for (; s.nextEvent < s.eventCount; ++s.nextEvent)
                    DeliverPlainEvent(s, s.nextEvent, delivered);
            s.backward = backward;
            s.nextEvent = backward ? s.eventCount - 1 : 0;
        }
        if (s.backward)
            for (; s.nextEvent >= 0 && s.events[s.nextEvent] >= s.wrapped; --s.nextEvent)
                DeliverPlainEvent(s, s.nextEvent, delivered);
        else
            for (; s.nextEvent < s.eventCount && s.events[s.nextEvent] <= s.wrapped; ++s.nextEvent)
                DeliverPlainEvent(s, s.nextEvent, delivered);
    }
    // Whether a queued state may start: the longest time left among the enabled states of its
    // layer (a looping or ping-pong state never ends) is within its fade.
    static bool QueuedMayStart(const PlainState* component, const PlainState& queued)
    {
        float remaining = 0.0f;
        for (int k = 0; k < kStatesPerComponent; ++k)
        {
            const PlainState& s = component[k];
            if (!s.enabled || s.layer != queued.layer)
                continue;
            if (s.mode != kWrapDefault && s.mode != kWrapOnce)
                return false;
            remaining = std::max(remaining, s.stop - float(s.time));
        }
        return queued.queuedFade >= remaining;
    }
    static float Wrap(const PlainState& s, bool& backward)
    {
        const double length = double(s.stop) - double(s.start);
        const double r = s.time - s.start;
        if (s.mode == kWrapPingPong)
        {
            const double q = r - std::floor(r / (2.0 * length)) * 2.0 * length;
            backward = q > length;
            return float(s.start + (length - std::abs(q - length)));
        }
        backward = false;
        return float(s.start + r - std::floor(r / length) * length);
    }
    void Frame()
    {
        ++frame;
        now += kFrame;
        for (size_t i = 0; i < states.size(); ++i)
        {
            PlainState& s = states[i];
            const size_t component = i / kStatesPerComponent;
            if (i % kStatesPerComponent == 1 && (frame + int(component)) % kRetargetPeriod == 0)
            {
                s.target = (frame / kRetargetPeriod) % 2 == 0 ? 0.8f : 0.2f;
                s.fadeSpeed = (s.target - s.weight) / 0.5f;
                s.fading = true;
            }
            if (!s.enabled)
            {
                // The queued state, after the others of its component.
                if (cursors && s.queuedFade >= 0.0f && QueuedMayStart(&states[i - i % kStatesPerComponent], s))
                {
                    s.enabled = true;
                    s.last = now;
                }
                continue;
            }
            const float dt = float(now - s.last);
            s.last = now;
            s.time += s.speed * dt;
            const float before = s.wrapped;
            bool backward = false;
            s.wrapped = Wrap(s, backward);
            if (cursors && s.eventCount != 0)
                FireEvents(s, before, backward);
            if (s.fading)
            {
                s.weight += s.fadeSpeed * dt;
                if (s.fadeSpeed > 0.0f ? s.weight > s.target : s.weight < s.target)
                {
                    s.weight = s.target;
                    s.fading = false;
                }
            }
        }
    }
    double Checksum() const
    {
        double sum = 0.0;
        for (const PlainState& s : states)
            sum += s.wrapped + s.weight;
        return sum;
    }
};

double LegacyAnimationThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The live allocations the sampling step sees, over what the frame began with.
int s_FrameStartAllocations = 0;
int s_MostHeldWhileSampling = 0;
void ProbeAllocations(Animation&)
{
    s_MostHeldWhileSampling = std::max(s_MostHeldWhileSampling, LiveAllocations() - s_FrameStartAllocations);
}

void BM_LegacyAnimationAdvance1000x4(benchmark::State& state)
{
    LegacyAnimationComponents& components = Shared();
    for (auto _ : state)
        components.Frame();
    state.SetItemsProcessed(state.iterations() * kLegacyAnimationComponents * kStatesPerComponent);
    state.counters["checksum"] = components.Checksum();
}
BENCHMARK(BM_LegacyAnimationAdvance1000x4);

void BM_PlainStateAdvance4000(benchmark::State& state)
{
    PlainStates plain;
    for (auto _ : state)
        plain.Frame();
    state.SetItemsProcessed(state.iterations() * kLegacyAnimationComponents * kStatesPerComponent);
    state.counters["checksum"] = plain.Checksum();
}
BENCHMARK(BM_PlainStateAdvance4000);

// Both in one benchmark, the fastest of interleaved rounds each, in the thread's own processor
// time; then frames watched for allocations.
void BM_LegacyAnimationAdvance_RatioToPlainLoop(benchmark::State& state)
{
    LegacyAnimationComponents& components = Shared();
    PlainStates plain;
    // The same loop without event cursors and queue, as a second floor.
    PlainStates arithmetic;
    arithmetic.cursors = false;
    double ours = 1e30, theirs = 1e30, arithmeticOnly = 1e30;
    for (auto _ : state)
        for (int round = 0; round < 20; ++round)
        {
            double start = LegacyAnimationThreadSeconds();
            for (int f = 0; f < kFramesPerRound; ++f)
                components.Frame();
            ours = std::min(ours, LegacyAnimationThreadSeconds() - start);
            start = LegacyAnimationThreadSeconds();
            for (int f = 0; f < kFramesPerRound; ++f)
                plain.Frame();
            theirs = std::min(theirs, LegacyAnimationThreadSeconds() - start);
            benchmark::DoNotOptimize(plain.Checksum());
            start = LegacyAnimationThreadSeconds();
            for (int f = 0; f < kFramesPerRound; ++f)
                arithmetic.Frame();
            arithmeticOnly = std::min(arithmeticOnly, LegacyAnimationThreadSeconds() - start);
            benchmark::DoNotOptimize(arithmetic.Checksum());
        }
    int leftBehind = 0;
    s_MostHeldWhileSampling = 0;
    SetAnimationSampleAndApplyHook(&ProbeAllocations);
    for (int f = 0; f < kFramesPerRound; ++f)
    {
        s_FrameStartAllocations = LiveAllocations();
        components.Frame();
        leftBehind = std::max(leftBehind, LiveAllocations() - s_FrameStartAllocations);
    }
    SetAnimationSampleAndApplyHook(nullptr);
    // Both sides at the same frame (the components may have run frames before this benchmark):
    // their times and weights must agree, so a loop that did less would be caught.
    while (plain.frame < components.frame)
        plain.Frame();
    const double oursSum = components.Checksum(), plainSum = plain.Checksum();
    const double oursEvents = double(s_EventsDelivered), plainEvents = double(plain.delivered);
    state.counters["oursChecksum"] = oursSum;
    state.counters["plainChecksum"] = plainSum;
    state.counters["oursEvents"] = oursEvents;
    state.counters["plainEvents"] = plainEvents;
    state.counters["oursOverPlain"] = ours / theirs;
    state.counters["oursOverTimeWrapWeightOnly"] = ours / arithmeticOnly;
    state.counters["allocationsLeftPerFrame"] = leftBehind;
    state.counters["allocationsHeldWhileSampling"] = s_MostHeldWhileSampling;
    std::printf("legacy animation: %.3f ms per 1000x4 frame, plain loop %.3f ms, ratio %.2f (goal %.1f: %s); "
                "without cursors and queue %.3f ms, ratio %.2f; allocations per frame: %d left behind, %d held "
                "while sampling; checksums %.4f and %.4f; events %.0f and %.0f\n",
                1e3 * ours / kFramesPerRound, 1e3 * theirs / kFramesPerRound, ours / theirs, kLegacyAnimationGoalRatio,
                ours <= kLegacyAnimationGoalRatio * theirs ? "met" : "not met", 1e3 * arithmeticOnly / kFramesPerRound,
                ours / arithmeticOnly, leftBehind, s_MostHeldWhileSampling, oursSum, plainSum, oursEvents, plainEvents);
    char text[160];
    if (!(std::abs(oursSum - plainSum) <= 1e-5 * std::abs(plainSum)))
        state.SkipWithError("the components and the plain loop reached different times and weights");
    // Both sides' times may put one event a frame apart at the end (one per state with events).
    else if (!(std::abs(oursEvents - plainEvents) <= 2.0 * kLegacyAnimationComponents) || plainEvents == 0.0)
        state.SkipWithError("the components and the plain loop delivered different events");
    else if (leftBehind != 0 || s_MostHeldWhileSampling != 0)
    {
        std::snprintf(text, sizeof(text), "a frame allocated: %d left behind, %d held while sampling", leftBehind,
                      s_MostHeldWhileSampling);
        state.SkipWithError(text);
    }
}
BENCHMARK(BM_LegacyAnimationAdvance_RatioToPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
