#pragma once
// The animation clip asset: curves of transforms and of any float or object-reference property,
// the events, the stored muscle clip with the bindings of its curves, the bounds and the legacy
// flag. One Transfer serves the six transfer classes: a compressed clip stores its rotation
// curves as CompressedAnimationCurve entries (times in hundredths of a second, slopes at 6
// bits), which loses precision on every write and shifts clips with negative key times to start
// at 0; other readers rely on that stored form, so it is kept. Reading an older version renames
// the root motion curves and derives the legacy flag from "m_AnimationType".
//
// The curve and event vectors allocate with label "Animation"; counts read from a file are checked
// against the bytes present before anything is allocated. Main thread, or the loading thread.
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

class AnimationState;
class Component;
class GameObject;
class MonoBehaviour;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

// Memory of the clip's record vectors, under label "Animation".
template <typename T>
struct AnimationRecordAllocator
{
    using value_type = T;
    AnimationRecordAllocator() = default;
    template <typename U>
    AnimationRecordAllocator(const AnimationRecordAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        return static_cast<T*>(NIMBO_MALLOC_ALIGNED(kMemAnimation, n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
    }
    void deallocate(T* p, size_t) { NIMBO_FREE(kMemAnimation, p); }
    template <typename U>
    bool operator==(const AnimationRecordAllocator<U>&) const
    {
        return true;
    }
};
template <typename T>
using AnimationRecordVector = std::vector<T, AnimationRecordAllocator<T>>;

// Type-tree meta flag of the clip's compression fields.
inline constexpr uint32_t kMetaFlagClipSetting = 0x10;
// A transfer that leaves the compressed rotation curves out of the layout of a compressed clip.
inline constexpr uint32_t kTransferFlagWithoutCompressedCurves = 0x2000000;

struct Vector3Curve
{
    core::string path;
    AnimationCurveVec3 curve;
    // The legacy binding's hash of this curve, filled on first bind; never stored.
    uint32_t hash = 0;

    static constexpr const char* GetTypeString() { return "Vector3Curve"; }
    static constexpr size_t kStoredBytesAtLeast = 4 * 5 + 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path", kMetaFlagAlignBytes);
    }
};

// What a float or object-reference curve animates: the game object's path, the property's
// attribute, the component's class and, for a script property, the script. Stored after the curve.
struct CurveTarget
{
    core::string path;
    core::string attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;

    template <typename TransferFunction>
    void TransferTarget(TransferFunction& transfer)
    {
        transfer.Transfer(attribute, "attribute", kMetaFlagAlignBytes);
        transfer.Transfer(path, "path", kMetaFlagAlignBytes);
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

struct FloatCurve : CurveTarget
{
    AnimationCurve curve;
    uint32_t hash = 0;

    static constexpr const char* GetTypeString() { return "FloatCurve"; }
    static constexpr size_t kStoredBytesAtLeast = 4 * 4 + 4 + 4 + 4 + 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        TransferTarget(transfer);
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static constexpr const char* GetTypeString() { return "PPtrKeyframe"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve : CurveTarget
{
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static constexpr const char* GetTypeString() { return "PPtrCurve"; }
    static constexpr size_t kStoredBytesAtLeast = 4 + 4 + 4 + 4 + 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        TransferTarget(transfer);
    }
};

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set only while the event is being fired.
    AnimationState* stateSender = nullptr;
    AnimatorStateInfo* animatorStateInfo = nullptr;
    AnimatorClipInfo* animatorClipInfo = nullptr;

    static constexpr const char* GetTypeString() { return "AnimationEvent"; }
    static constexpr size_t kStoredBytesAtLeast = 4 + 4 + 4 + 12 + 4 + 4 + 4;

    // Delivery to the script components of the component's game object (AnimationEvent.cpp);
    // false when that game object is not active. Main thread.
    static bool FireOnGameObject(AnimationEvent& event, Component& component, AnimationState* state,
                                 AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo);
    // One call of the method on one behaviour; false without a managed instance or a method.
    static bool Fire(AnimationEvent& event, AnimationState* state, MonoBehaviour& behaviour,
                     AnimatorStateInfo* stateInfo, AnimatorClipInfo* clipInfo, ScriptingMethodHandle method);
    // A new managed "AnimationEvent" of the engine assembly; null without the class.
    static ScriptingObjectPtr ToManaged(const AnimationEvent& event);
    static AnimationEvent FromManaged(ScriptingObjectPtr managed);
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName", kMetaFlagAlignBytes);
        transfer.Transfer(data, "data", kMetaFlagAlignBytes);
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static constexpr const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// A vector of records stored as "vector" with an "Array" of "data" elements. A count read from
// a stream is bounded by the record's least stored size; elements grow as they are read.
// Answers whether the field was there (a tolerant read may not find it).
template <typename TransferFunction, typename E>
bool TransferRecordVector(TransferFunction& transfer, AnimationRecordVector<E>& items, const char* name,
                          uint32_t metaFlags = kNoTransferMetaFlags)
{
    constexpr size_t kLeast = [] {
        if constexpr (requires { E::kStoredBytesAtLeast; })
            return E::kStoredBytesAtLeast;
        else
            return size_t(4);
    }();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.BeginTransfer(name, "vector", nullptr, metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        E element{};
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        int32_t count = static_cast<int32_t>(items.size());
        transfer.Transfer(count, "size");
        for (E& item : items)
            transfer.Transfer(item, "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (E& item : items)
            transfer.Transfer(item, "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.BeginTransfer(name, "vector", nullptr, false) == SafeReadTransfer::kFieldAbsent)
            return false;
        int32_t count = 0;
        items.clear();
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            items.resize(static_cast<size_t>(count > 0 ? count : 0));
            for (E& item : items)
                transfer.Transfer(item, "data");
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else
    {
        CachedStreamReader& reader = transfer.GetCachedReader();
        const uint32_t count =
            ReadCheckedCount(reader, std::is_same_v<TransferFunction, SwappedStreamReadTransfer>, kLeast);
        items.clear();
        for (uint32_t i = 0; i < count && !reader.IsOutOfBounds(); ++i)
        {
            items.emplace_back();
            transfer.Transfer(items.back(), "data");
        }
    }
    return true;
}

class AnimationClip;

// Twelve counts of a clip's curves, in the order the statistics are shown.
struct AnimationClipStats
{
    int32_t size = 0;
    int32_t positionCurves = 0;
    int32_t quaternionCurves = 0;
    int32_t eulerCurves = 0;
    int32_t scaleCurves = 0;
    int32_t muscleCurves = 0;
    int32_t genericCurves = 0;
    int32_t pptrCurves = 0;
    int32_t totalCurves = 0;
    int32_t constantCurves = 0;
    int32_t denseCurves = 0;
    int32_t streamCurves = 0;
};
static_assert(sizeof(AnimationClipStats) == 12 * sizeof(int32_t));

// Told of every change of a clip with the clip's list of playing states, and with a null clip when
// the clip goes away (the handler then detaches the states). One for the process; the legacy
// animation installs it.
using ClipChangedCallback = void (*)(AnimationClip* clip, IntrusiveListNode& stateList);
void SetClipChangedCallback(ClipChangedCallback callback);

class AnimationClip : public Motion
{
public:
    using Super = Motion;
    static constexpr int kVersion = 6;

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Registers the former names of the clip's fields.
    static void InitializeClass();

    float averageDuration() override;
    float averageAngularSpeed() override;
    Vector3f averageSpeed() override;
    float apparentSpeed() override;
    bool isHumanMotion() override;
    bool isLooping() override;
    bool legacy() override { return m_Legacy; }

    // The muscle clip when both its pointer and its stored size are non-zero.
    ClipMuscleConstant* GetMuscleClip() const
    {
        return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
    }
    ClipMuscleConstant* GetMuscleClipPointer() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    ClipBlockAllocator& GetClipAllocator() { return m_ClipAllocator; }
    // Takes a muscle clip made in this clip's allocator, with its stored size.
    void SetMuscleClip(ClipMuscleConstant* muscleClip, uint32_t size)
    {
        m_MuscleClip = muscleClip;
        m_MuscleClipSize = size;
    }
    // Frees the muscle clip, its blocks and the binding constant.
    void ReleaseMuscleClip();
    void ClearMuscleClipAndNotify();

    // Tells the users, forgets the cached range and calls the clip-changed callback.
    void NotifyModified();
    void AwakeFromLoad(AwakeFromLoadMode) override;
    // Callback with null, states unlinked, "OnDidDeleteMotion", then the user list cleared.
    void CleanupOnMainThread() override;
    void SetName(const char* name) override;

    // (start, stop), cached until a change; (0, 1) for a clip with nothing in it.
    std::pair<float, float> GetRange();
    float GetLength() { return GetRange().second; }
    void SetSampleRate(float rate);
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    // Adds, replaces or removes one curve of a legacy clip; a null curve removes.
    void SetCurve(const core::string& path, int32_t classID, PPtr<MonoScript> script, const core::string& property,
                  const AnimationCurve* curve, bool notify);
    void ClearCurves();
    void EnsureQuaternionContinuity();
    static void CopyCurvesInRange(AnimationClip& source, AnimationClip& destination, float a, float b,
                                  bool addLoopFrame);
    void GetStatistics(AnimationClipStats& stats) const;
    dynamic_array<InstanceID> CollectClips() const;

    // Events kept sorted by time; a change that moves the stop time tells the users.
    // Poses the game object's hierarchy as the clip describes it at the time (wrapped by the
    // mode): through the game object's Animator when it samples the clip itself, else through
    // the clip's legacy curves; the transform changes are dispatched once at the end.
    static void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode);

    void SetEvents(const AnimationEvent* events, size_t count);
    void AddEvent(const AnimationEvent& event);
    // Changes with every edit of the events: a walk that delivered an event sees that the
    // handler edited them, and goes on from the delivered time in the new list.
    uint32_t GetEventsGeneration() const { return m_EventsGeneration; }
    // Delivers every event between the two playback times to the animator's game object.
    void FireAnimationEvents(float from, float to, Component& animator, AnimatorStateInfo* stateInfo,
                             AnimatorClipInfo* clipInfo, bool reverse);
    // Calls deliver for every event between from and to, in firing order: forward walks each
    // repetition of a looping clip; reverse with to above from chooses nothing. deliver gets a
    // copy, and may edit the events: the walk then goes on with the events past the delivered
    // time. A forward walk remembers where it stopped for the next one: one thread at a time
    // (deliveries run scripts, on the main thread).
    template <typename Deliver>
    void ForEachEventBetween(float from, float to, bool reverse, Deliver&& deliver);
    // Whether no event's time is below the one before it (a damaged file may hold them in any
    // order). Checked again once the list was edited through this clip, read, or changed size
    // or storage.
    bool EventsInTimeOrder()
    {
        // Every playback window asks: the answer for an unchanged list is read in place.
        if (m_OrderCheckedGeneration == m_EventsGeneration && m_OrderCheckedData == m_Events.data() &&
            m_OrderCheckedSize == m_Events.size())
            return m_EventsInOrder;
        return CheckEventsInTimeOrder();
    }

    IntrusiveListNode& GetStateList() { return m_StateList; }
    // How often the range was computed rather than answered from the cache.
    uint32_t GetRangeComputations() const { return m_RangeComputations; }

    // One compressed entry per rotation curve, in order; logs the negative-time message once.
    void CompressRotationCurves(AnimationRecordVector<CompressedAnimationCurve>& out) const;
    void DecompressRotationCurves(const AnimationRecordVector<CompressedAnimationCurve>& in);
    void RenameRootMotionCurves();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    AnimationRecordVector<QuaternionCurve> m_RotationCurves;
    AnimationRecordVector<Vector3Curve> m_EulerCurves;
    AnimationRecordVector<Vector3Curve> m_PositionCurves;
    AnimationRecordVector<Vector3Curve> m_ScaleCurves;
    AnimationRecordVector<FloatCurve> m_FloatCurves;
    AnimationRecordVector<PPtrCurve> m_PPtrCurves;
    AnimationRecordVector<AnimationEvent> m_Events;
    bool m_Legacy = false;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // (start, stop); (+infinity, -infinity) once a change asks for it to be computed again.
    float m_CachedRangeStart = std::numeric_limits<float>::infinity();
    float m_CachedRangeStop = -std::numeric_limits<float>::infinity();
    AABB m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

private:
    template <typename TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);

    void ResetRange();
    bool CheckEventsInTimeOrder();
    void NotifyStopTimeMoved(float previousStop);

    ClipBlockAllocator m_ClipAllocator;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    IntrusiveListNode m_StateList;
    uint32_t m_RangeComputations = 0;
    uint32_t m_EventsGeneration = 0;
    // Playback walks a clip's events in consecutive windows: the index the last forward walk
    // stopped at is where the next one starts, when the events around it say so.
    size_t m_EventWalkHint = 0;
    // The repetition that walk was in, where the next one starts when the times say it may.
    int m_EventWalkRepetition = 0;
    // Repetitions whose start, a float length times the count, a double holds exactly.
    static constexpr int kExactRepetitions = 1 << 28;
    // The list EventsInTimeOrder last checked, and its answer.
    uint32_t m_OrderCheckedGeneration = 0;
    const AnimationEvent* m_OrderCheckedData = nullptr;
    size_t m_OrderCheckedSize = 0;
    bool m_EventsInOrder = false;
};

template <typename Deliver>
void AnimationClip::ForEachEventBetween(float from, float to, bool reverse, Deliver&& deliver)
{
    if (from == to || m_Events.empty())
        return;
    // averageDuration() and isLooping(), read in place.
    const float length = m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
    const bool looping = to > length && m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
    // A looping clip of no length repeats without end: nothing can be placed on it.
    if (looping && length <= 0.0f)
        return;
    // The repetitions a looping window reaches, floor(to / length) + 1, worked out where a walk
    // needs the count itself. A count past the int range cannot be walked anyway; keep the
    // conversion defined.
    auto countRepeats = [looping, to, length]
    {
        if (!looping)
            return 1;
        const double count = std::floor(double(to) / double(length)) + 1.0;
        return count < double(std::numeric_limits<int>::max()) ? int(count) : std::numeric_limits<int>::max();
    };
    // Whether repetition i is below the count, that is i * length <= to, without the division:
    // the product is exact in a double for the repetitions checked so, and a quotient of floats
    // below a whole i lies more than 2^-24 under it, which the division's rounding cannot close.
    auto belowRepeats = [looping, to, length, &countRepeats](int i)
    {
        if (!looping)
            return i < 1;
        if (i >= 0 && i < kExactRepetitions)
            return double(i) * double(length) <= double(to);
        return i < countRepeats();
    };
    // The events are sorted, so each repetition's times rise with the index: a binary search
    // finds where its walk starts, and repetitions wholly outside the window are skipped.
    auto timeOf = [length](const AnimationEvent& event, double offset)
    { return float(double(event.time) + offset * double(length)); };
    if (!reverse && to > from)
    {
        // In time order, the events before the start are exactly those the search would skip,
        // so a start whose neighbours lie either side of it is the search's own answer.
        const bool ordered = EventsInTimeOrder();
        int first = 0;
        if (length > 0.0f)
        {
            // The first repetition, a conservative floor((from - last) / length) - 1. The one the
            // last walk ended in serves when it is not below that (checked without a division)
            // and the one before it ends before the window: the repetitions between are skipped.
            const double distance = double(from) - double(m_Events.back().time);
            const int last = m_EventWalkRepetition;
            if (last >= 0 && last < kExactRepetitions && distance <= double(last + 1) * double(length) &&
                (last == 0 || timeOf(m_Events.back(), last - 1) <= from))
                first = last;
            else
            {
                const double below = std::floor(distance / double(length)) - 1.0;
                const int count = countRepeats();
                first = below > 0.0 ? (below < double(count) ? int(below) : count) : 0;
            }
        }
        for (int i = first; belowRepeats(i); ++i)
        {
            if (timeOf(m_Events.front(), i) > to)
                break;
            // A repetition whose last event is not past the start has nothing to walk: the search
            // below would find its end (the conservative first repetition is mostly such a one).
            if (timeOf(m_Events.back(), i) <= from)
                continue;
            auto after = [&](float time)
            {
                return size_t(std::partition_point(m_Events.begin(), m_Events.end(),
                                                   [&](const AnimationEvent& e) { return timeOf(e, i) <= time; }) -
                              m_Events.begin());
            };
            auto start = [&]
            {
                const size_t hint = m_EventWalkHint;
                const size_t count = m_Events.size();
                if (ordered && hint <= count && (hint == 0 || timeOf(m_Events[hint - 1], i) <= from) &&
                    (hint == count || !(timeOf(m_Events[hint], i) <= from)))
                    return hint;
                return after(from);
            };
            size_t at = start();
            for (; at < m_Events.size();)
            {
                const float t = timeOf(m_Events[at], i);
                if (t > to)
                    break;
                const uint32_t generation = m_EventsGeneration;
                AnimationEvent event = m_Events[at];
                deliver(event);
                at = generation == m_EventsGeneration ? at + 1 : after(t);
            }
            m_EventWalkHint = at;
            m_EventWalkRepetition = i;
        }
    }
    else if (from > to)
    {
        // Every repetition walks back from the stored times, so only the first can match.
        const int count = countRepeats();
        for (int i = 0; i < count; ++i)
        {
            if (timeOf(m_Events.back(), -i) < to)
                break;
            // The count of events before the time, which the walk goes down from.
            auto before = [&](float time)
            {
                return size_t(std::partition_point(m_Events.begin(), m_Events.end(),
                                                   [&](const AnimationEvent& e) { return timeOf(e, -i) < time; }) -
                              m_Events.begin());
            };
            for (size_t end = before(from); end > 0;)
            {
                const float t = timeOf(m_Events[end - 1], -i);
                if (to <= t)
                {
                    const uint32_t generation = m_EventsGeneration;
                    AnimationEvent event = m_Events[end - 1];
                    deliver(event);
                    if (generation != m_EventsGeneration)
                    {
                        end = before(t);
                        continue;
                    }
                }
                if (t <= to)
                    break;
                --end;
            }
        }
    }
}

template <typename TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool withCompressed = !m_Compressed || (transfer.GetFlags() & kTransferFlagWithoutCompressedCurves) == 0;
    AnimationRecordVector<QuaternionCurve> noRotations;
    AnimationRecordVector<CompressedAnimationCurve> compressed;
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // rotation curves hold no references
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        TransferRecordVector(transfer, m_Compressed ? noRotations : m_RotationCurves, "m_RotationCurves",
                             kMetaFlagHideInEditor);
        if (withCompressed)
            TransferRecordVector(transfer, compressed, "m_CompressedRotationCurves", kMetaFlagHideInEditor);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        if (m_Compressed)
        {
            TransferRecordVector(transfer, noRotations, "m_RotationCurves", kMetaFlagHideInEditor);
            if (withCompressed)
            {
                CompressRotationCurves(compressed);
                TransferRecordVector(transfer, compressed, "m_CompressedRotationCurves", kMetaFlagHideInEditor);
            }
        }
        else
        {
            TransferRecordVector(transfer, m_RotationCurves, "m_RotationCurves", kMetaFlagHideInEditor);
            TransferRecordVector(transfer, compressed, "m_CompressedRotationCurves", kMetaFlagHideInEditor);
        }
    }
    else
    {
        if (m_Compressed)
        {
            TransferRecordVector(transfer, noRotations, "m_RotationCurves", kMetaFlagHideInEditor);
            if (withCompressed &&
                TransferRecordVector(transfer, compressed, "m_CompressedRotationCurves", kMetaFlagHideInEditor))
                DecompressRotationCurves(compressed);
        }
        else
        {
            TransferRecordVector(transfer, m_RotationCurves, "m_RotationCurves", kMetaFlagHideInEditor);
            TransferRecordVector(transfer, compressed, "m_CompressedRotationCurves", kMetaFlagHideInEditor);
        }
    }
}

template <typename TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kMetaFlagClipSetting);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kMetaFlagClipSetting | kMetaFlagAlignBytes);
    TransferRotationCurves(transfer);
    TransferRecordVector(transfer, m_EulerCurves, "m_EulerCurves", kMetaFlagHideInEditor);
    TransferRecordVector(transfer, m_PositionCurves, "m_PositionCurves", kMetaFlagHideInEditor);
    TransferRecordVector(transfer, m_ScaleCurves, "m_ScaleCurves", kMetaFlagHideInEditor);
    TransferRecordVector(transfer, m_FloatCurves, "m_FloatCurves", kMetaFlagHideInEditor);
    TransferRecordVector(transfer, m_PPtrCurves, "m_PPtrCurves", kMetaFlagHideInEditor);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsFileVersionAtMost(4) && !isHumanMotion())
            RenameRootMotionCurves();
        if (transfer.IsFileVersionAtMost(5))
        {
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    TransferMuscleClip(transfer, m_ClipAllocator, m_MuscleClip, m_MuscleClipSize, GetName());
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    TransferRecordVector(transfer, m_Events, "m_Events", kMetaFlagHideInEditor);
    if constexpr (TransferFunction::IsReading())
        ++m_EventsGeneration;
}
