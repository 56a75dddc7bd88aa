#pragma once
// The legacy animation tests' pieces: legacy clips with one position curve spanning a given
// range and events at given times, a recording event delivery that can act on the state as a
// handler would, and a counting sampling hook. Main thread.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <functional>
#include <vector>

// A legacy clip from start to stop (a "Child" position curve with keys at both ends) with events
// at the given times (function "OnEvent", intParameter = the event's index).
inline AnimationClip* MakeRangeClip(const char* name, float start, float stop, const std::vector<float>& events = {},
                                    bool legacy = true, float sampleRate = 60.0f)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName(name);
    clip->SetLegacy(legacy);
    clip->m_SampleRate = sampleRate;
    Vector3Curve position;
    position.path = "Child";
    position.curve.AddKey(AnimationCurveVec3::Keyframe(start, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(AnimationCurveVec3::Keyframe(stop, Vector3f(1.0f, 2.0f, 3.0f)));
    clip->m_PositionCurves.push_back(position);
    std::vector<AnimationEvent> records(events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        records[i].time = events[i];
        records[i].functionName = "OnEvent";
        records[i].intParameter = int32_t(i);
    }
    if (!records.empty())
        clip->SetEvents(records.data(), records.size());
    clip->NotifyModified();
    return clip;
}

// Records the times of fired events; the action runs after each, as a handler would.
struct RecordedEvents
{
    static inline std::vector<float> fired;
    static inline std::function<void(AnimationState&, const AnimationEvent&)> action;

    static void Deliver(AnimationEvent& event, Animation&, AnimationState& state)
    {
        fired.push_back(event.time);
        if (action)
            action(state, event);
    }
    static std::vector<float> Take()
    {
        std::vector<float> taken;
        taken.swap(fired);
        return taken;
    }
};

// Counts SampleAndApply calls, and what the stopped states looked like during them.
struct CountedSampling
{
    static inline int calls = 0;
    static inline std::function<void(Animation&)> action;
    static void Hook(Animation& animation)
    {
        ++calls;
        if (action)
            action(animation);
    }
};

// Installs the recording delivery, the counting hook and the clip-changed callback for a test.
class LegacyAnimationSeams
{
public:
    LegacyAnimationSeams()
    {
        EnsureAnimationTestClasses();
        SetAnimationStateEventDelivery(&RecordedEvents::Deliver);
        SetAnimationSampleAndApplyHook(&CountedSampling::Hook);
        SetClipChangedCallback(&OnAnimationClipChanged);
        RecordedEvents::fired.clear();
        RecordedEvents::action = nullptr;
        CountedSampling::calls = 0;
        CountedSampling::action = nullptr;
    }
    ~LegacyAnimationSeams()
    {
        SetAnimationStateEventDelivery(nullptr);
        SetAnimationSampleAndApplyHook(nullptr);
        RecordedEvents::action = nullptr;
        CountedSampling::action = nullptr;
    }
    LegacyAnimationSeams(const LegacyAnimationSeams&) = delete;
    LegacyAnimationSeams& operator=(const LegacyAnimationSeams&) = delete;
};
