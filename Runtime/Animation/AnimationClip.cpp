/*
 * Stores an animation's curves and events, edits them, and answers questions about time range,
 * speed and statistics. Edited curves live in per-kind record lists keyed by path, while the
 * muscle clip is a separate built form that a notifying curve edit throws away. The time range is
 * computed lazily from both forms plus the events, and is cached until a change resets it. Changes
 * reach the outside by two routes: messages to the users of the motion, and one callback that
 * receives the list of linked states. CleanupOnMainThread has to empty that list before the clip
 * goes away.
 */
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimatorValueTable.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Math/CurveUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TypeRecord AnimationClip::s_TypeRecord;

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AnimationClip, "AnimationClip")

namespace
{
constexpr int32_t kAnimatorClassID = AnimationClassPersistentID("Animator");
constexpr int32_t kTransformClassID = CoreClassPersistentID("Transform");
constexpr int32_t kRectTransformClassID = CoreClassPersistentID("RectTransform");
// Marks an empty range: start at plus infinity and stop at minus infinity, so the first min and
// max against a real time replace both.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A single slot, null until SetClipChangedCallback fills it, so each call tests it first. The
// callback receives the changed clip and its state list, or a null clip when the clip is being
// cleaned up.
ClipChangedCallback s_ClipChangedCallback = nullptr;

void LogClipError(const core::string& message, InstanceID context = 0)
{
    ReportLogMessage(message, 0, "", 0, kLogModeError, context, 0, 0);
}

// A text shorter than the prefix does not match, because its terminator already differs from the
// prefix character at that place.
bool StartsWith(const core::string& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Returns the first record of the path, or null. The pointer goes into the vector's storage, so it
// must not be kept across an insertion or removal.
template <typename Record>
Record* FindByPath(AnimationRecordVector<Record>& records, const core::string& path)
{
    for (Record& record : records)
        if (record.path == path)
            return &record;
    return nullptr;
}

// Erases just the first match and returns at once, since the erase invalidates the iterator the
// loop runs on.
template <typename Record>
bool RemoveByPath(AnimationRecordVector<Record>& records, const core::string& path)
{
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->path == path)
        {
            records.erase(it);
            return true;
        }
    return false;
}

// One transform property kind of SetCurve: the prefixes that name it, its removal text, the
// component letters and the value of the components a merge creates.
struct TransformCurveKind
{
    const char* memberName;
    const char* scriptName;
    const char* removalText;
    // The position of a letter in this string is the component index handed to SetComponentCurve,
    // so the order of the letters matters.
    const char* components;
};

constexpr TransformCurveKind kRotationKind{"m_LocalRotation", "localRotation",
                                           "Can't remove individual animation rotation curve ", "xyzw"};
constexpr TransformCurveKind kEulerKind{"m_LocalEuler", "localEuler",
                                        "Can't remove individual rotation animation curve ", "xyz"};
constexpr TransformCurveKind kPositionKind{"m_LocalPosition", "localPosition",
                                           "Can't remove individual position animation curve ", "xyz"};
constexpr TransformCurveKind kScaleKind{"m_LocalScale", "localScale",
                                        "Can't remove individual scale animation curve ", "xyz"};

// Tells SetCurve what follows an edit. kUnchanged is a removal that found no record, kRefused an
// edit whose error is already logged; neither notifies.
enum class CurveEdit
{
    kChanged,
    kUnchanged,
    kRefused,
};

// Merges into or removes from the record of the path; a refused component leaves no record behind.
template <typename Record, typename Value>
CurveEdit EditTransformCurve(AnimationRecordVector<Record>& records, const TransformCurveKind& kind,
                             const core::string& path, const core::string& property, const AnimationCurve* curve,
                             const Value& fill)
{
    if (curve == nullptr)
    {
        // Removal takes all components at once, so the property must be the bare name:
        // "m_LocalRotation" removes the record, while "m_LocalRotation.x" is refused.
        if (property != kind.memberName && property != kind.scriptName)
        {
            LogClipError(core::string(kind.removalText) + property +
                         " you must remove the entire animation curve with " + kind.memberName + ".");
            return CurveEdit::kRefused;
        }
        return RemoveByPath(records, path) ? CurveEdit::kChanged : CurveEdit::kUnchanged;
    }
    // Only the last letter selects the component: "m_LocalPosition.y" gives 'y', index 1 of "xyz".
    // An empty property is kept away from strchr, which would find the string's own terminator for
    // '\0' and report index 3 as valid.
    const char last = property.empty() ? '\0' : property.c_str()[property.size() - 1];
    const char* found = last != '\0' ? std::strchr(kind.components, last) : nullptr;
    if (found == nullptr)
    {
        LogClipError("Can't assign curve because " + property + " is not a valid Transform property.");
        return CurveEdit::kRefused;
    }
    // The lookup comes after the component check, so that a bad property cannot leave an empty
    // record in the list.
    Record* record = FindByPath(records, path);
    if (record == nullptr)
    {
        records.emplace_back();
        record = &records.back();
        record->path = path;
    }
    record->curve.SetComponentCurve(*curve, int(found - kind.components), fill);
    return CurveEdit::kChanged;
}

// The part of one record's curve between a and b, as a new record of the destination.
template <typename Record>
void CopyRecordsInRange(const AnimationRecordVector<Record>& source, AnimationRecordVector<Record>& destination,
                        float a, float b, bool addLoopFrame, float sampleRate)
{
    // Appends to the destination without clearing it. Source and destination must be different
    // vectors, because push_back may move the storage this loop is walking.
    for (const Record& record : source)
    {
        Record copy;
        // A curve that yields nothing for the range adds no record at all.
        if (!GetCurveSubRange(record.curve, copy.curve, a, b))
            continue;
        // Float curves alone carry an attribute, class and script; the transform kinds are
        // identified by their list and path.
        if constexpr (std::is_same_v<Record, FloatCurve>)
        {
            copy.attribute = record.attribute;
            copy.classID = record.classID;
            copy.script = record.script;
        }
        copy.path = record.path;
        copy.hash = record.hash;
        // The piece gets its own behaviour outside its keys instead of inheriting the infinity
        // modes of the source curve.
        copy.curve.SetPreInfinity(kWrapModeOnce);
        copy.curve.SetPostInfinity(kWrapModeOnce);
        copy.curve.SetRotationOrder(record.curve.GetRotationOrder());
        if (addLoopFrame)
        {
            // The loop key sits one frame past the length of the range. With a = 1, b = 2 and 60
            // samples per second it lands at 1 + 1/60, about 1.0167.
            copy.curve.AddLoopKey(float(double(b - a) + 1.0 / double(sampleRate)));
            // This runs after the loop key is added so that the new key is covered too. A
            // quaternion and its negation are the same rotation, but interpolating between
            // opposite signs takes the long way round.
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                copy.curve.EnsureLoopContinuity();
        }
        destination.push_back(std::move(copy));
    }
}

template <typename Record>
void WidenByCurves(const AnimationRecordVector<Record>& records, float& start, float& stop)
{
    // Keys are taken to be in time order, so the first and last bound the curve. A curve without
    // keys must be skipped before GetKey is called.
    for (const Record& record : records)
    {
        const int count = record.curve.GetKeyCount();
        if (count == 0)
            continue;
        start = std::min(start, record.curve.GetKey(0).time);
        stop = std::max(stop, record.curve.GetKey(count - 1).time);
    }
}

bool EventTimeBefore(const AnimationEvent& a, const AnimationEvent& b)
{
    return a.time < b.time;
}
} // namespace

void SetClipChangedCallback(ClipChangedCallback callback)
{
    s_ClipChangedCallback = callback;
}

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode)
{
    // The head must be a valid empty list from the start, since CleanupOnMainThread walks it until
    // its next node is the head itself.
    m_StateList.InitializeAsListHead();
}

// Frees the muscle clip only. Unlinking the states and telling the users about the deletion belong
// to CleanupOnMainThread.
AnimationClip::~AnimationClip()
{
    ReleaseMuscleClip();
}

void AnimationClip::InitializeClass()
{
    RegisterRenamedField("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterRenamedField("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

// Resets the pointer, size and bindings together with the allocator, since they describe the same
// built clip. Readers such as GetRange and GetStatistics test the pointer, so null makes them
// treat the clip as having no muscle data.
void AnimationClip::ReleaseMuscleClip()
{
    m_ClipAllocator.Release();
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

// The release comes first, so whoever is notified no longer finds a muscle clip built from the
// earlier curves.
void AnimationClip::ClearMuscleClipAndNotify()
{
    ReleaseMuscleClip();
    NotifyModified();
}

// The inverted pair is what GetRange recognises as "not computed".
void AnimationClip::ResetRange()
{
    m_CachedRangeStart = kInfinity;
    m_CachedRangeStop = -kInfinity;
}

// The cached range is dropped before the callback runs, so a callback that asks for GetRange gets
// freshly computed times.
void AnimationClip::NotifyModified()
{
    NotifyUsers(kOnDidModifyMotion);
    ResetRange();
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(this, m_StateList);
}

void AnimationClip::CleanupOnMainThread()
{
    // The callback gets a null clip while the states are still linked, so it can visit them for
    // the last time. Unlinking first would hand it an empty list.
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(nullptr, m_StateList);
    // Takes nodes off the front until the head points to itself, so this also works when no
    // callback is set or no state is linked.
    while (m_StateList.GetNext() != &m_StateList)
        m_StateList.GetNext()->Unlink();
    NotifyUsers(kOnDidDeleteMotion);
    Motion::CleanupOnMainThread();
}

void AnimationClip::SetName(const char* name)
{
    // The comparison must precede the base call, which replaces the name. An equal name stays
    // silent. A new one tells the users only, because neither the curves nor the range depend on
    // it.
    const bool changed = std::strcmp(GetName(), name) != 0;
    Motion::SetName(name);
    if (changed)
        NotifyUsers(kOnDidModifyMotion);
}

// Returns the cached pair or computes it from the muscle clip, curves and events. For example,
// curves keyed from 0.5 to 2.0 with one event at 2.5 give (0.5, 2.5). Any code that changes these
// inputs has to reset the range, or the earlier answer keeps being returned.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRangeStart != kInfinity || m_CachedRangeStop != -kInfinity)
        return {m_CachedRangeStart, m_CachedRangeStop};
    // Counts real computations; calls answered from the cache return before this.
    ++m_RangeComputations;
    float start = kInfinity;
    float stop = -kInfinity;
    // A legacy clip takes its range from curves and events alone, even if a muscle clip is
    // present. Otherwise the muscle clip's times are the starting point that the curves below can
    // widen but not shrink.
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    WidenByCurves(m_RotationCurves, start, stop);
    WidenByCurves(m_EulerCurves, start, stop);
    WidenByCurves(m_PositionCurves, start, stop);
    WidenByCurves(m_ScaleCurves, start, stop);
    WidenByCurves(m_FloatCurves, start, stop);
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        start = std::min(start, curve.curve[0].time);
        // The last object key is given one frame of duration: a key at 1.0 with 60 samples per
        // second ends at about 1.0167.
        stop = std::max(stop, float(double(curve.curve[curve.curve.size() - 1].time) + 1.0 / double(m_SampleRate)));
    }
    // SetEvents and AddEvent keep the list sorted by time, so the two ends are enough. Infinite
    // and not-a-number times are left out, as they would spoil the range.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            start = std::min(start, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            stop = std::max(stop, m_Events.back().time);
    }
    // A clip with nothing in it lasts from 0 to 1. Storing this also fills the cache, which the
    // untouched infinities would leave marked as empty.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRangeStart = start;
    m_CachedRangeStop = stop;
    return {start, stop};
}

void AnimationClip::SetSampleRate(float rate)
{
    // A rejected rate leaves the current one in place. The rate is a divisor in GetRange and
    // CopyRecordsInRange, so it must stay above zero.
    if (rate < 0.00001f)
    {
        ReportLogMessage("Framerate of 0 or less is not allowed", 0, "", 0, kLogModeLog, GetInstanceID(), 0, 0);
        return;
    }
    m_SampleRate = rate;
}

// Adds, replaces or, with a null curve, removes one curve of a legacy clip. Transform properties
// are merged by component into per-path records; everything else is a float curve of its own. With
// notify false the edit is made, but the muscle clip and cached range stay as they are and nobody
// is told.
void AnimationClip::SetCurve(const core::string& path, int32_t classID, PPtr<MonoScript> script,
                             const core::string& property, const AnimationCurve* curve, bool notify)
{
    if (!m_Legacy)
    {
        LogClipError("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == -1)
    {
        LogClipError("Can't assign curve because the type does not inherit from Component.");
        return;
    }
    const bool transformClass = classID == kTransformClassID || classID == kRectTransformClassID;
    // Matching by prefix lets longer names in: "localEulerAngles.x" starts with "localEuler" and
    // so counts as an Euler curve.
    auto named = [&](const TransformCurveKind& kind)
    { return StartsWith(property, kind.memberName) || StartsWith(property, kind.scriptName); };
    CurveEdit edit = CurveEdit::kChanged;
    // Position is the one kind that demands a plain Transform; for a RectTransform the same
    // property falls through to the float curves. The last argument fills components that have no
    // curve yet: 1 for scale, so that an unset axis does not collapse to zero, and 0 for the
    // others.
    if (transformClass && named(kRotationKind))
        edit = EditTransformCurve(m_RotationCurves, kRotationKind, path, property, curve, Quaternionf(0, 0, 0, 0));
    else if (transformClass && named(kEulerKind))
        edit = EditTransformCurve(m_EulerCurves, kEulerKind, path, property, curve, Vector3f(0, 0, 0));
    else if (classID == kTransformClassID && named(kPositionKind))
        edit = EditTransformCurve(m_PositionCurves, kPositionKind, path, property, curve, Vector3f(0, 0, 0));
    else if (transformClass && named(kScaleKind))
        edit = EditTransformCurve(m_ScaleCurves, kScaleKind, path, property, curve, Vector3f(1, 1, 1));
    else
    {
        // All four fields identify a float curve, so two scripts with an equally named property on
        // one path keep separate curves.
        auto match = std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(),
                                  [&](const FloatCurve& c)
                                  {
                                      return c.classID == classID && c.path == path && c.attribute == property &&
                                             c.script == script;
                                  });
        if (curve == nullptr)
        {
            // Nothing was removed, so this leaves before the notification at the end, which edit's
            // initial kChanged would otherwise trigger.
            if (match == m_FloatCurves.end())
                return;
            m_FloatCurves.erase(match);
        }
        else
        {
            if (match == m_FloatCurves.end())
            {
                m_FloatCurves.emplace_back();
                // The iterator is taken again because emplace_back may have moved the storage.
                match = m_FloatCurves.end() - 1;
                match->classID = classID;
                match->path = path;
                match->attribute = property;
                match->script = script;
            }
            match->curve = *curve;
        }
    }
    // A removal of a transform curve notifies only when something went; a refusal never does.
    if (edit == CurveEdit::kChanged && notify)
        ClearMuscleClipAndNotify();
}

// Removes the curves of all six lists and the muscle clip, but keeps the events, which still count
// towards the range afterwards.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ReleaseMuscleClip();
    NotifyModified();
}

// Calls the callback alone and keeps the cached range, which relies on the continuity pass leaving
// the key times where they are.
void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& curve : m_RotationCurves)
        curve.curve.EnsureContinuity();
    if (s_ClipChangedCallback != nullptr)
        s_ClipChangedCallback(this, m_StateList);
}

// Accepts the bounds in either order, so (2, 1) copies the same part as (1, 2). Object reference
// curves and events are not copied, and the destination's users are not notified. The loop frame
// uses the source's sample rate.
void AnimationClip::CopyCurvesInRange(AnimationClip& source, AnimationClip& destination, float a, float b,
                                      bool addLoopFrame)
{
    if (a > b)
        std::swap(a, b);
    const float rate = source.m_SampleRate;
    CopyRecordsInRange(source.m_RotationCurves, destination.m_RotationCurves, a, b, addLoopFrame, rate);
    CopyRecordsInRange(source.m_EulerCurves, destination.m_EulerCurves, a, b, addLoopFrame, rate);
    CopyRecordsInRange(source.m_PositionCurves, destination.m_PositionCurves, a, b, addLoopFrame, rate);
    CopyRecordsInRange(source.m_ScaleCurves, destination.m_ScaleCurves, a, b, addLoopFrame, rate);
    CopyRecordsInRange(source.m_FloatCurves, destination.m_FloatCurves, a, b, addLoopFrame, rate);
}

void AnimationClip::GetStatistics(AnimationClipStats& stats) const
{
    // Clears the caller's struct first, so a clip without a muscle clip reports zero for each
    // curve count.
    stats = AnimationClipStats();
    stats.size = int32_t(m_MuscleClipSize);
    const ClipMuscleConstant* muscle = GetMuscleClip();
    if (muscle == nullptr)
        return;
    // Transform bindings add one to their own kind but their component count to the total. A
    // position, a quaternion and one float binding give 3 + 4 + 1 = 8 total curves.
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        if (binding.classID == kTransformClassID)
        {
            switch (binding.attribute)
            {
            case 1: ++stats.positionCurves; stats.totalCurves += 3; break;
            case 2: ++stats.quaternionCurves; stats.totalCurves += 4; break;
            case 3: ++stats.scaleCurves; stats.totalCurves += 3; break;
            case 4: ++stats.eulerCurves; stats.totalCurves += 3; break;
            default: break;
            }
            // Keeps transform bindings out of the generic count and the single increment below.
            continue;
        }
        if (binding.isPPtrCurve != 0)
            ++stats.pptrCurves;
        else if (binding.classID == kAnimatorClassID && binding.customType == 8)
            ++stats.muscleCurves;
        else
            ++stats.genericCurves;
        ++stats.totalCurves;
    }
    // These three counts come from how the curves are stored in the clip data, independently of
    // the kinds counted from the bindings.
    if (!muscle->m_Clip.IsNull())
    {
        const Clip& clip = *muscle->m_Clip.Get();
        stats.constantCurves = int32_t(clip.m_ConstantClip.data.size());
        stats.denseCurves = int32_t(clip.m_DenseClip.m_CurveCount);
        stats.streamCurves = int32_t(clip.m_StreamedClip.curveCount);
    }
}

dynamic_array<InstanceID> AnimationClip::CollectClips() const
{
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

// Expects the stop time read before the edit and compares it with a fresh one. If the clip ended
// at 2.0, a new event at 1.5 stays silent, while one at 3.0 moves the stop and notifies.
void AnimationClip::NotifyStopTimeMoved(float previousStop)
{
    ResetRange();
    if (std::abs(GetRange().second - previousStop) > 0.00001f)
    {
        NotifyUsers(kOnDidModifyMotion);
        if (s_ClipChangedCallback != nullptr)
            s_ClipChangedCallback(this, m_StateList);
    }
}

void AnimationClip::AwakeFromLoad(AwakeFromLoadMode)
{
    // Its events may be new to the graphs that hold it.
    BumpPlayableContentGeneration();
    // Loading replaces the data the range was computed from, so a cached range must not survive
    // it.
    NotifyModified();
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    // Must be read before the list changes, or NotifyStopTimeMoved would compare the new stop with
    // itself.
    const float previousStop = GetRange().second;
    BumpPlayableContentGeneration();
    ++m_EventsGeneration;
    m_Events.assign(events, events + count);
    // GetRange reads only the ends of the list and AddEvent searches it by bisection; both depend
    // on this order.
    std::sort(m_Events.begin(), m_Events.end(), EventTimeBefore);
    NotifyStopTimeMoved(previousStop);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const float previousStop = GetRange().second;
    BumpPlayableContentGeneration();
    ++m_EventsGeneration;
    // Inserts in place instead of sorting again. An event goes ahead of those with the same time:
    // adding 2 to times 1, 2, 2 puts it at index 1.
    m_Events.insert(std::lower_bound(m_Events.begin(), m_Events.end(), event, EventTimeBefore), event);
    NotifyStopTimeMoved(previousStop);
}

bool AnimationClip::CheckEventsInTimeOrder()
{
    // Records the generation, address and size the answer was worked out for, so it can be
    // recognised as outdated once the list has changed.
    m_OrderCheckedGeneration = m_EventsGeneration;
    m_OrderCheckedData = m_Events.data();
    m_OrderCheckedSize = m_Events.size();
    // A not-a-number time compares false either way: such a list is out of order.
    m_EventsInOrder = true;
    // Equal times count as ordered, so 1, 2, 2 passes, while 1, 3, 2 fails at the last pair and
    // ends the loop. Lists of zero or one event pass.
    for (size_t i = 1; i < m_Events.size() && m_EventsInOrder; ++i)
        m_EventsInOrder = m_Events[i - 1].time <= m_Events[i].time;
    return m_EventsInOrder;
}

// This and the other averages come from the muscle clip alone; without one they are zero, whatever
// curves the clip holds.
float AnimationClip::averageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::averageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::averageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the length of the average velocity up by the turning rate. A velocity of (3, 0, 4) with
// an angular speed of 1 gives 5 * (1 + 0.5 * 0.5) = 6.25. A clip that turns on the spot stays at
// 0.
float AnimationClip::apparentSpeed()
{
    const Vector3f speed = averageSpeed();
    const float turn = averageAngularSpeed() * 0.5f;
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + turn * turn);
}

// One animator muscle value is enough. Curves are identified through the checksum of their
// attribute name, bindings by comparing their attribute with the last root value index, so root
// motion alone does not make a clip human.
bool AnimationClip::isHumanMotion()
{
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == kAnimatorClassID)
        {
            const int32_t index = AnimatorValueIndexOf(ComputeCRC32OfString(curve.attribute.c_str()));
            if (index >= 0 && IsMuscleValueIndex(index))
                return true;
        }
    if (m_MuscleClip != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kAnimatorClassID && binding.attribute > uint32_t(kLastRootValueIndex))
                return true;
    return false;
}

bool AnimationClip::isLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// Fills out with one compressed curve per rotation curve, at the same index. Negative times are
// reported at most once per call and do not stop the compression.
void AnimationClip::CompressRotationCurves(AnimationRecordVector<CompressedAnimationCurve>& out) const
{
    out.clear();
    out.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& keys = m_RotationCurves[i].curve;
        // Testing the first key is enough when keys are in time order. The small tolerance ignores
        // rounding just below zero.
        if (!reported && keys.GetKeyCount() != 0 && keys.GetKey(0).time < -0.00001f)
        {
            core::string message("Animation Clip ");
            message += GetName();
            message += " contains negative time keys. This may cause your animation to look wrong, as negative "
                       "time keys are not supported in compressed animation clips!";
            ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0, 0);
            reported = true;
        }
        out[i].CompressQuatCurve(m_RotationCurves[i]);
    }
}

// Replaces all rotation curves, keeping the index order of the input. It does not reset the cached
// range or notify anyone.
void AnimationClip::DecompressRotationCurves(const AnimationRecordVector<CompressedAnimationCurve>& in)
{
    m_RotationCurves.clear();
    m_RotationCurves.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i].DecompressQuatCurve(m_RotationCurves[i]);
}

void AnimationClip::RenameRootMotionCurves()
{
    static const char* const kRenames[][2] = {
        {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
        {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
    };
    // Only animator curves whose whole attribute matches are renamed, such as "MotionQ.w" to
    // "RootQ.w". The same name on another class is left alone.
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        for (const auto& rename : kRenames)
            if (curve.attribute == rename[0])
            {
                curve.attribute = rename[1];
                break;
            }
    }
}
