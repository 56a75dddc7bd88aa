/*
 * Advances a clip's playback: turns elapsed time into a clip time under a wrap mode, fires the
 * clip's events on the way, and fades the weight. Update moves the raw time, lets FireEvents walk
 * the event cursor up to the new clip time, stores that time and then hands the elapsed time to
 * UpdateFading, which may stop the state. The setters and the event pass share the cursor bits in
 * m_Flags: a setter that makes the cursor stale marks it for a re-seek, and FireEvents takes that
 * mark, when it appears during a handler, as the sign to give up the pass. A clip reaches its
 * states through the list their nodes are linked into.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TimeManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
constexpr float kStateInfinity = std::numeric_limits<float>::infinity();
// Weight change per second of a fade that is instant.
constexpr float kInstantFadeSpeed = 100000.0f;
// Just above the sampling threshold, so a stopped state is blended in with no visible weight.
constexpr uint32_t kFinalSampleWeightBits = 0x38D1ECC8u;

// Floor rather than a truncating remainder keeps times before the start in range: with start 0 and
// length 2, t = -0.5 gives floor(-0.25) = -1, so the result is 1.5. An exact multiple of the
// length lands on the start, so t = 2 gives 0.
double RepeatTime(double t, double start, double length)
{
    if (length <= 0.0)
        return start;
    const double r = t - start;
    return start + r - std::floor(r / length) * length;
}

// Folds the time over a period of two lengths, up and then down: with start 0 and length 2, t = 3
// gives r = 3 and 2 - |3 - 2| = 1, and t = 2 gives the stop itself.
double PingPongLeg(double t, double start, double length)
{
    if (length <= 0.0)
        return start;
    const double twice = 2.0 * length;
    const double r = (t - start) - std::floor((t - start) / twice) * twice;
    return start + (length - std::abs(r - length));
}

// Zero is a sign of its own, so going to or from a standstill counts as a sign change for the
// event cursor.
int SpeedSign(float value)
{
    return value > 0.0f ? 1 : value < 0.0f ? -1 : 0;
}

// cycle holds a whole number.
bool IsOddCycle(double cycle)
{
    // Below this bound the cast to int64_t cannot overflow, and the low bit is also right for
    // negative cycles: -1 is odd. Larger values are tested by halving instead.
    if (std::abs(cycle) < 4.0e18)
        return (int64_t(cycle) & 1) != 0;
    const double half = cycle * 0.5;
    return half != std::floor(half);
}

void DeliverToScripts(AnimationEvent& event, Animation& component, AnimationState& state)
{
    AnimationEvent::FireOnGameObject(event, component, &state, nullptr, nullptr);
}

// One setting for all states. The setter below never stores null, which is why FireEvents calls it
// unchecked.
AnimationStateEventDelivery s_EventDelivery = &DeliverToScripts;

float FinalSampleWeight()
{
    // The bytes are copied so that the weight has exactly this bit pattern, with no rounding of a
    // decimal literal.
    float weight;
    std::memcpy(&weight, &kFinalSampleWeightBits, sizeof(weight));
    return weight;
}
} // namespace

void SetAnimationStateEventDelivery(AnimationStateEventDelivery delivery)
{
    s_EventDelivery = delivery != nullptr ? delivery : &DeliverToScripts;
}

// For a range of 0 to 2 and t = 3, once and clamp give 2, loop gives 1 and ping-pong gives 1. The
// default mode, like an unknown one, passes the time through unchanged even outside the range. The
// stop counts as outside, so a loop at exactly 2 is already back at 0.
float WrapTime(double t, float start, float stop, int32_t mode)
{
    const double length = double(stop) - double(start);
    if (t >= stop)
    {
        switch (mode)
        {
        case kWrapOnce:
        case kWrapClamp: return stop;
        case kWrapLoop: return float(RepeatTime(t, start, length));
        case kWrapPingPong: return float(PingPongLeg(t, start, length));
        default: return float(t);
        }
    }
    if (t < start)
    {
        switch (mode)
        {
        case kWrapOnce:
        case kWrapClamp: return start;
        case kWrapLoop: return float(RepeatTime(t, start, length));
        case kWrapPingPong: return float(PingPongLeg(t, start, length));
        default: return float(t);
        }
    }
    return float(t);
}

AnimationState::AnimationState()
{
    // The back pointer lets OnAnimationClipChanged get from a list node to its state.
    m_ClipNode.owner = this;
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    ReleaseCurves();
}

void AnimationState::CleanupOnMainThread()
{
    UnlinkFromClip();
    if (m_ScriptingHandle != 0)
    {
        // The wrapper is reached through the handle, so its native pointer has to be cleared
        // before the handle is freed. Zeroing the handle makes a second call skip this block.
        if (ScriptingObjectPtr wrapper = ScriptingGCHandleGetTarget(m_ScriptingHandle))
            SetScriptingWrapperNativePointer(wrapper, nullptr);
        ScriptingGCHandleFree(m_ScriptingHandle);
        m_ScriptingHandle = 0;
    }
}

void AnimationState::UnlinkFromClip()
{
    m_ClipNode.Unlink();
}

int32_t AnimationState::EventCount() const
{
    // Asked anew at each use, since an event handler may edit the events or make the clip go away.
    return m_Clip != nullptr ? int32_t(m_Clip->m_Events.size()) : 0;
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, double now, int32_t wrapMode, bool isClone)
{
    m_Clip = clip;
    m_Flags &= ~uint32_t(kStateClipHasEvents | kStateIsClone);
    if (isClone)
        m_Flags |= kStateIsClone;
    // Without a clip the state keeps its previous name and range and joins no list.
    if (clip != nullptr)
    {
        m_ClipRange = clip->GetRange();
        // The clip's list head is the end marker of a circular list, so inserting before it
        // appends.
        m_ClipNode.InsertBefore(clip->GetStateList());
        m_Name = name;
        if (!clip->m_Events.empty())
            m_Flags |= kStateClipHasEvents;
    }
    // Goes through the setter to keep kStateNotWeighted in step with the mode.
    SetBlendMode(kBlendWeighted);
    m_Layer = 0;
    m_Time = 0.0;
    m_LastGlobalTime = now;
    m_Weight = 0.0f;
    m_FadeLength = 0.0f;
    m_EventIndex = -1;
    m_Speed = m_EffectiveSpeed = 1.0f;
    m_Flags &= ~uint32_t(kStateFading | kStateEnabled | kStateStopWhenFaded | kStateAutoRemove |
                         kStateEndFadeStarted | kStateRemoveNow);
    SetCursorState(kCursorReseek);
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0, m_ClipRange.first, m_ClipRange.second, m_WrapMode);
    // Reads the range, speed and wrap mode, so it has to follow all three.
    RecomputeStopTime();
    m_DirtyFlags = kDirtyBindings | kDirtySort;
}

// Only the default and once modes have an end, the one in the direction of travel; a speed of 0
// counts as forward. The infinities stand for modes that play on until told otherwise.
void AnimationState::RecomputeStopTime()
{
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = m_Speed >= 0.0f ? m_ClipRange.second : m_ClipRange.first;
    else
        m_StopTime = m_Speed >= 0.0f ? kStateInfinity : -kStateInfinity;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock when the state goes from off to on. Otherwise the next Update would take
    // the whole time spent disabled as a single step, jumping ahead and firing the events in
    // between. Enabling a state that already runs must not do this, or it would lose time.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = GetActiveTime();
    if (enabled)
        m_Flags |= kStateEnabled;
    else
        m_Flags &= ~uint32_t(kStateEnabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    // A weight set directly cancels a running fade. Clearing kStateEndFadeStarted also lets
    // UpdateFading look for the clip's end again.
    m_Flags &= ~uint32_t(kStateFading | kStateStopWhenFaded | kStateEndFadeStarted);
    if (stopWhenFaded)
        m_Flags |= kStateStopWhenFaded;
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Change per second, signed: from weight 0.25 to 1 over 0.5 seconds is 1.5. An instant fade
    // gets a huge speed instead of a jump, so it also finishes in UpdateFading, where the
    // overshoot is clamped and the stop is handled.
    const float speed = length > kAnimationInstantFade ? (target - m_Weight) / length
                                                        : (target - m_Weight) * kInstantFadeSpeed;
    // A faster fade already running to the same target keeps its speed.
    const bool keep = HasFlag(kStateFading) && std::abs(m_TargetWeight - target) <= kAnimationWeightEpsilon &&
                      std::abs(m_FadeSpeed) > std::abs(speed);
    if (!keep)
        m_FadeSpeed = speed;
    // A fade to the current weight completes at the next step.
    if (std::abs(m_FadeSpeed) <= kAnimationWeightEpsilon)
        m_FadeSpeed = kInstantFadeSpeed;
    m_TargetWeight = target;
    // UpdateFading sets kStateEndFadeStarted again after its own call. After a call from elsewhere
    // the flag stays clear, so a once or default clip already within its end fade starts that fade
    // to 0 afresh at the next Update.
    m_Flags &= ~uint32_t(kStateStopWhenFaded | kStateEndFadeStarted);
    if (stopWhenFaded)
        m_Flags |= kStateStopWhenFaded;
    m_Flags |= kStateFading;
}

void AnimationState::Stop()
{
    // Has to look at kStateEnabled before it is cleared below: only a state that was running is
    // marked for removal.
    if (HasFlag(kStateEnabled) && HasFlag(kStateAutoRemove))
        m_Flags |= kStateRemoveNow;
    m_Flags &= ~uint32_t(kStateEnabled);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0, m_ClipRange.first, m_ClipRange.second, m_WrapMode);
    m_Flags &= ~uint32_t(kStateFading | kStateStopWhenFaded);
    // The time has jumped to 0, so the cursor no longer matches it. A handler that stops the state
    // also ends the event pass through this mark.
    SetCursorState(kCursorReseek);
}

void AnimationState::SetNormalizedTime(float normalized)
{
    // The fraction is of the range's end, not of its length: for a range of 0 to 4, 0.25 gives
    // time 1.
    SetTime(normalized * m_ClipRange.second);
}

float AnimationState::GetNormalizedTime() const
{
    return float(m_Time / double(m_ClipRange.second));
}

void AnimationState::SetSpeed(float speed)
{
    // A paused cursor still points at the event whose handler set the speed to 0. Starting again
    // steps past that event, so that it does not fire twice; setting 0 once more leaves the cursor
    // paused.
    if (GetCursorState() == kCursorPaused)
    {
        if (speed != 0.0f)
        {
            // On an odd ping-pong leg a positive speed runs down the clip, so the step is turned
            // round: for a range of 0 to 2 and time 3, the cycle is floor(1.5) = 1 and the index
            // goes down by one.
            bool positive = speed > 0.0f;
            const double length = double(m_ClipRange.second) - double(m_ClipRange.first);
            if (m_WrapMode == kWrapPingPong && length > 0.0 &&
                IsOddCycle(std::floor((m_Time - m_ClipRange.first) / length)))
                positive = !positive;
            SetCursorState(0);
            m_EventIndex += positive ? 1 : -1;
        }
    }
    else if (SpeedSign(m_Speed) != SpeedSign(speed))
        SetCursorState(kCursorReseek);
    // Replacing both speeds ends any override made through SetEffectiveSpeed.
    m_Speed = m_EffectiveSpeed = speed;
    RecomputeStopTime();
}

void AnimationState::SetNormalizedSpeed(float normalized)
{
    m_Speed = m_EffectiveSpeed = normalized * m_ClipRange.second;
}

float AnimationState::GetNormalizedSpeed() const
{
    return m_Speed / m_ClipRange.second;
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    // m_Time is kept unwrapped, so a new mode can be applied to it at any moment.
    m_WrappedTime = WrapTime(float(m_Time), m_ClipRange.first, m_ClipRange.second, mode);
    RecomputeStopTime();
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Keyed by instance id, so no pointer is held to a transform that may be destroyed. Adding a
    // transform twice keeps the first entry and its recursive value.
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_DirtyFlags |= kDirtyBindings;
}

void AnimationState::RemoveMixingTransform(Transform* transform)
{
    // Null is looked up as id 0, and takes the error path when no such entry exists.
    const InstanceID key = transform != nullptr ? transform->GetInstanceID() : 0;
    auto found = m_MixingTransforms.find(key);
    if (found != m_MixingTransforms.end())
        m_MixingTransforms.erase(found);
    else
    {
        char message[1024];
        std::snprintf(message, sizeof(message),
                      "RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can "
                      "only remove transforms that have been added through AddMixingTransform",
                      transform != nullptr ? transform->GetName() : "");
        ReportLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    m_DirtyFlags |= kDirtyBindings;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // An empty list restricts nothing; the first entry turns it into a list of what is allowed.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            // The id may no longer resolve, or may resolve to something that is no transform. Such
            // an entry matches nothing but still counts, so with no other entries the answer is
            // false.
            Object* object = InstanceIDToObject(id);
            Transform* root = object != nullptr && object->IsDerivedFrom(Transform::s_TypeRecord)
                                  ? static_cast<Transform*>(object)
                                  : nullptr;
            if (root != nullptr && Transform::IsChildOf(&transform, root))
                return true;
        }
        else if (transform.GetInstanceID() == id)
            return true;
    }
    return false;
}

// Fires events from the cursor up to and including target, a clip time; forward is the direction
// through the clip, which in ping-pong can differ from the sign of the speed. rangeStart and
// offset turn an event's clip time back into m_Time should a handler halt or reverse playback
// there. Returns false when a handler invalidated the cursor, in which case the caller must not
// run its second pass. A clip must be present on entry, and its events ordered by time.
bool AnimationState::FireEvents(float target, bool forward, Animation& component, float rangeStart, double offset,
                                bool invertedPinning)
{
    // Finds the next event in the direction of travel, one at the current time included. With
    // events at 0, 0.5, 0.5 and 1 and a clip time of 0.5, forward starts at index 1 and backward
    // at index 2, so both equal events fire either way.
    if (GetCursorState() == kCursorReseek)
    {
        const AnimationRecordVector<AnimationEvent>& events = m_Clip->m_Events;
        const int32_t count = int32_t(events.size());
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (!(events[i].time < m_WrappedTime))
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (!(events[i].time > m_WrappedTime))
                    found = i;
        }
        if (found >= 0)
        {
            SetCursorState(0);
            m_EventIndex = found;
        }
        else
        {
            // Nothing lies ahead in this direction: park the cursor past the end, so nothing
            // fires from a stale index until the next wrap or re-seek.
            SetCursorState(kCursorNotFound);
            m_EventIndex = forward ? count : -1;
        }
    }
    // Taken before any handler runs, to tell a change of direction from a mere change of speed.
    const int startSign = SpeedSign(m_EffectiveSpeed);
    // Clip, index and count are checked on each round, because the handler of the previous event
    // may have changed them.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < EventCount())
    {
        const float eventTime = m_Clip->m_Events[size_t(m_EventIndex)].time;
        if (forward ? !(eventTime <= target) : !(eventTime >= target))
            break;
        // These two are compared after the call to see whether the handler moved the time or
        // edited the events.
        const float wrappedBefore = m_WrappedTime;
        const uint32_t generation = m_Clip->GetEventsGeneration();
        // A copy: the handler may edit the clip's events, which moves them.
        AnimationEvent event = m_Clip->m_Events[size_t(m_EventIndex)];
        s_EventDelivery(event, component, *this);
        if (GetCursorState() == kCursorReseek)
        {
            // The handler set the time, stopped the state or turned the speed's sign.
            if (SpeedSign(m_EffectiveSpeed) != startSign && m_WrappedTime == wrappedBefore)
            {
                // The speed's sign changed but the time did not, so playback halts or turns
                // exactly at the event rather than at the step's target. In a loop from 0 to 2
                // with offset 2, an event at 0.1 puts m_Time at 2.1.
                const double local = double(eventTime) - double(rangeStart);
                m_Time = offset + (invertedPinning ? -local : local);
                m_WrappedTime = eventTime;
                if (m_EffectiveSpeed == 0.0f)
                    SetCursorState(kCursorPaused);
                else
                {
                    // Reversed: the cursor goes to the neighbour on the other side, so the event
                    // just delivered does not fire again at once.
                    SetCursorState(0);
                    m_EventIndex += forward ? -1 : 1;
                }
            }
            // If the handler set a time, that time stands and the remaining events of this step
            // are dropped.
            return false;
        }
        if (m_Clip != nullptr && m_Clip->GetEventsGeneration() != generation)
        {
            // The handler edited the events: go on with those past the delivered time.
            const AnimationRecordVector<AnimationEvent>& events = m_Clip->m_Events;
            const auto past = forward ? std::upper_bound(events.begin(), events.end(), eventTime,
                                                         [](float time, const AnimationEvent& e) { return time < e.time; })
                                      : std::lower_bound(events.begin(), events.end(), eventTime,
                                                         [](const AnimationEvent& e, float time) { return e.time < time; });
            // The old index may mean another event now, so the place is found by time. Forward
            // over 0.2, 0.5 and 0.9, if the handler of 0.5 adds one at 0.7, the search gives index
            // 2, the new event. Others at exactly the delivered time are passed over.
            m_EventIndex = int32_t(past - events.begin()) - (forward ? 0 : 1);
            continue;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

inline void AnimationState::FireEventsOnce(float target, bool forward, Animation& component, float rangeStart, double offset)
{
    // What FireEvents would find without a re-seek: nothing to fire from the cursor.
    if (GetCursorState() != kCursorReseek)
    {
        // A cursor parked at -1 or at the count leaves here, as does one whose event lies beyond
        // the target.
        const int32_t count = EventCount();
        if (m_EventIndex < 0 || m_EventIndex >= count)
            return;
        const float next = m_Clip->m_Events[size_t(m_EventIndex)].time;
        if (forward ? !(next <= target) : !(next >= target))
            return;
    }
    FireEvents(target, forward, component, rangeStart, offset, false);
}

bool AnimationState::Update(double now, Animation& component)
{
    // Subtracted as doubles and only then narrowed, so a large clock value does not cost the small
    // step its precision.
    const float dt = float(now - m_LastGlobalTime);
    m_LastGlobalTime = now;
    // Only the clip time is scaled by the speed. UpdateFading gets the plain dt, so fades run at
    // clock rate and go on at speed 0.
    const float delta = m_EffectiveSpeed * dt;
    if (delta != 0.0f)
    {
        const float old = m_WrappedTime;
        const double oldTime = m_Time;
        m_Time += delta;
        // Handlers may overwrite m_Time, so the wrapping and the offsets below work from this
        // copy.
        const double t = m_Time;
        const float candidate = old + delta;
        const bool forward = m_EffectiveSpeed >= 0.0f;
        const float start = m_ClipRange.first;
        const float stop = m_ClipRange.second;
        const double length = double(stop) - double(start);
        float wrapped = candidate;
        // Ping-pong: the number of whole legs t is past the start.
        double cycle = 0.0;
        switch (m_WrapMode)
        {
        case kWrapLoop:
            // An in-range step avoids the division; otherwise the clip time is derived from the
            // unwrapped time.
            wrapped = start <= candidate && candidate < stop ? candidate : float(RepeatTime(t, start, length));
            break;
        case kWrapOnce:
        case kWrapClamp: wrapped = float(t < start ? start : t > stop ? stop : t); break;
        case kWrapDefault: wrapped = candidate; break;
        case kWrapPingPong:
            if (length > 0.0)
            {
                // For a range of 0 to 2 and t = 3, cycle is 1 and into is 1; the leg is odd, so
                // the clip time is 2 - 1 = 1. Negative times work too: -0.5 gives cycle -1, into
                // 1.5 and clip time 0.5.
                cycle = std::floor((t - start) / length);
                const double into = (t - start) - cycle * length;
                wrapped = float(IsOddCycle(cycle) ? double(stop) - into : double(start) + into);
            }
            else
                wrapped = start;
            break;
        default:
            ReportLogMessage("Unknown wrapMode", 0, "", 0, kLogModeError, 0, 0, 0);
            wrapped = candidate;
            break;
        }
        // Events fire before the new clip time is stored, because FireEvents re-seeks from
        // m_WrappedTime and needs the time the step began at.
        if (HasFlag(kStateClipHasEvents) && m_Clip != nullptr)
        {
            const double w = wrapped;
            switch (m_WrapMode)
            {
            case kWrapDefault: FireEventsOnce(candidate, forward, component, start, start); break;
            case kWrapOnce:
            case kWrapClamp: FireEventsOnce(float(t), forward, component, start, start); break;
            case kWrapLoop:
                if (candidate >= stop)
                {
                    // Crossing the stop takes two passes: up to the stop, then from the first
                    // event to the new time. From 1.9 to 2.2 in a range of 0 to 2, w is 0.2 and o
                    // is 0, so an event at 1.95 maps to 1.95 and, with o + length, one at 0.1 maps
                    // to 2.1. There are two passes however many cycles the step spans.
                    const double o = t - (w - start) - length;
                    if (FireEvents(stop, forward, component, start, o, false) && m_Clip != nullptr)
                    {
                        SetCursorState(0);
                        m_EventIndex = 0;
                        FireEvents(wrapped, forward, component, start, o + length, false);
                    }
                }
                else if (candidate < start)
                {
                    // The mirror case, from 0.1 to -0.2 in the same range: w is 1.8 and o is 0,
                    // and in the second pass an event at 1.9 maps to -0.1.
                    const double o = (stop - w) + t;
                    if (FireEvents(start, forward, component, start, o, false) && m_Clip != nullptr)
                    {
                        SetCursorState(0);
                        m_EventIndex = EventCount() - 1;
                        FireEvents(wrapped, forward, component, start, o - length, false);
                    }
                }
                else
                    FireEventsOnce(wrapped, forward, component, start, t - (w - start));
                break;
            case kWrapPingPong:
            {
                if (length <= 0.0)
                    break;
                // Whether the old time lies in the same leg, without a second division.
                const double legStart = cycle * length;
                const double oldInto = oldTime - start;
                const bool sameLeg = oldInto >= legStart && oldInto < legStart + length;
                // On odd legs the clip runs against the sign of the speed.
                const bool legForward = IsOddCycle(cycle) ? !forward : forward;
                if (sameLeg)
                    FireEventsOnce(wrapped, legForward, component, start, t - (w - start));
                else if (legForward)
                {
                    // Bounced at the start.
                    const double o = forward ? t - (w - start) : (w - start) + t;
                    if (FireEvents(start, false, component, start, o, forward) && m_Clip != nullptr)
                    {
                        SetCursorState(0);
                        // The first pass includes the start, so a first event lying exactly on it
                        // is skipped here and does not fire on both sides of the bounce.
                        m_EventIndex = EventCount() > 0 && m_Clip->m_Events[0].time == start ? 1 : 0;
                        FireEvents(wrapped, true, component, stop, o, !forward);
                    }
                }
                else
                {
                    // Bounced at the stop.
                    const double o = forward ? t - (stop - w) : (stop - w) + t;
                    if (FireEvents(stop, true, component, stop, o, !forward) && m_Clip != nullptr)
                    {
                        SetCursorState(0);
                        const int32_t count = EventCount();
                        // Likewise for a last event exactly on the stop. If it is the only one,
                        // the index becomes -1 and the second pass fires nothing.
                        m_EventIndex = count > 0 && m_Clip->m_Events[size_t(count - 1)].time == stop ? count - 2
                                                                                                      : count - 1;
                        FireEvents(wrapped, false, component, start, o, forward);
                    }
                }
                break;
            }
            default: FireEventsOnce(candidate, forward, component, start, start); break;
            }
        }
        // A handler that set the time keeps it.
        if (m_WrappedTime == old)
            m_WrappedTime = wrapped;
    }
    // Most advances have no fade to run and no end to watch.
    if (!HasFlag(kStateFading) &&
        (HasFlag(kStateEndFadeStarted) || (m_WrapMode != kWrapDefault && m_WrapMode != kWrapOnce)))
        return false;
    return UpdateFading(dt);
}

bool AnimationState::UpdateFading(float dt)
{
    // An end fade starts m_FadeLength before the stop time, and only once, as the flag records.
    if ((m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce) && !HasFlag(kStateEndFadeStarted))
    {
        const float time = float(m_Time);
        const float overshoot =
            m_Speed >= 0.0f ? time - (m_StopTime - m_FadeLength) : (m_StopTime + m_FadeLength) - time;
        if (overshoot > 0.0f)
        {
            // The part of the step past the fade's start is applied at once: with stop time 2,
            // fade length 0.5 and time 1.6, overshoot is 0.1, and a weight of 1 fading at -2 per
            // second drops to 0.8 here. The flag has to be set after FadeTo, which clears it.
            FadeTo(0.0f, m_FadeLength, true);
            m_Flags |= kStateEndFadeStarted;
            m_Weight += m_FadeSpeed * overshoot;
            const bool passed = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
            if (m_FadeLength == 0.0f || passed)
            {
                m_Weight = m_TargetWeight;
                m_Flags &= ~uint32_t(kStateFading | kStateEndFadeStarted);
                // Saved before Stop resets the clip time, since BeginFinalSample needs it to show
                // the last pose.
                m_SavedTime = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    if (HasFlag(kStateFading))
    {
        m_Weight += m_FadeSpeed * dt;
        // Strictly past, in the direction of the fade: a weight landing exactly on the target
        // completes at the following step.
        const bool passed = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
        if (passed)
        {
            m_Weight = m_TargetWeight;
            m_Flags &= ~uint32_t(kStateFading | kStateEndFadeStarted);
            if (HasFlag(kStateStopWhenFaded))
            {
                m_SavedTime = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    return false;
}

void AnimationState::BeginFinalSample()
{
    // Stop has reset the clip time, so the swap brings back the one saved at the end and parks the
    // reset one. EndFinalSample swaps again, so the two calls have to come in pairs.
    std::swap(m_WrappedTime, m_SavedTime);
    m_SavedWeight = m_Weight;
    m_Flags |= kStateEnabled;
    m_Weight = FinalSampleWeight();
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_SavedTime);
    // Clears the flag unconditionally, so the pair is meant for a state that has already stopped.
    m_Flags &= ~uint32_t(kStateEnabled);
    m_Weight = m_SavedWeight;
}

void AnimationState::AllocateCurves(int count)
{
    ReleaseCurves();
    // At least one slot is requested, so the size is never zero.
    m_Curves = static_cast<void**>(
        NIMBO_MALLOC_ALIGNED(kMemAnimation, size_t(count > 0 ? count : 1) * sizeof(void*), kDefaultMemoryAlignment));
    for (int i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
    // Set last, because ReleaseCurves clears it.
    m_Flags |= kStateOwnsCurves;
}

void AnimationState::ShareCurves(const AnimationState& source)
{
    ReleaseCurves();
    // Borrowed, not copied: the pointer is good only until the source releases or reallocates its
    // array. The source has to be another state, since the release above has already cleared this
    // one's pointer.
    m_Curves = source.m_Curves;
    m_Flags &= ~uint32_t(kStateOwnsCurves);
}

void AnimationState::ReleaseCurves()
{
    // Frees just the array of pointers, and only for the state that allocated it; what the entries
    // point to is left alone.
    if (HasFlag(kStateOwnsCurves) && m_Curves != nullptr)
        NIMBO_FREE(kMemAnimation, m_Curves);
    m_Flags &= ~uint32_t(kStateOwnsCurves);
    m_Curves = nullptr;
}

void AnimationState::OnClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        m_ClipRange = clip->GetRange();
        if (clip->m_Events.empty())
            m_Flags &= ~uint32_t(kStateClipHasEvents);
        else
            m_Flags |= kStateClipHasEvents;
    }
    else
    {
        m_Flags &= ~uint32_t(kStateClipHasEvents);
        // The state lives on without a clip and keeps its last range; Update and FireEvents check
        // for this.
        m_Clip = nullptr;
    }
    m_DirtyFlags |= kDirtyBindings;
}

void OnAnimationClipChanged(AnimationClip* clip, IntrusiveListNode& stateList)
{
    for (IntrusiveListNode* node = stateList.GetNext(); node != &stateList; node = node->GetNext())
        static_cast<AnimationStateClipNode*>(node)->owner->OnClipChanged(clip);
    // Detaching waits until every state has been told, because unlinking during the walk would
    // disturb the node it advances from. Taking the first node each time needs no saved position.
    if (clip == nullptr)
        while (stateList.GetNext() != &stateList)
            stateList.GetNext()->Unlink();
}
