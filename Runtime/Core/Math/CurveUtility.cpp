/*
 * Edits keyframe curves: splits a segment at a time, cuts out a sub-range, computes smooth or
 * linear slopes and merges scalar curves into vector or quaternion ones. InterpolateKey is the
 * core that cutting and merging share; it evaluates the Hermite segment between two keys, where an
 * infinite slope marks a step. Members that write m_Curve directly call InvalidateCache once the
 * keys are changed. The templates are defined here and instantiated at the end for the listed
 * value types, so a new type needs its own entries there.
 */
#include "Runtime/Core/Math/CurveUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kInfiniteCurveSlope = std::numeric_limits<float>::infinity();
// Below this key spacing (1e-5 degrees in radians) a derivative is meaningless: a fixed steep
// slope stands in for it.
constexpr float kMinDerivativeSpacing = 1.745329237161969e-7f;
// The reciprocal of kMinDerivativeSpacing.
constexpr float kSteepSlope = 5729578.0f;
// Keys this close or closer count as having no gap when tangents are smoothed.
constexpr float kSmoothSpacing = 1e-5f;
// Serves both as the shortest range that can be cut and as the distance within which a cut reuses
// an existing key.
constexpr float kSubRangeEpsilon = 0.001f;
// Times this close count as one key when component curves are merged.
constexpr float kMergeEpsilon = 2e-6f;

// Slope between two keys; keys sharing one time give 0 rather than an infinite or NaN slope.
inline float SlopeBetween(float v0, float t0, float v1, float t1)
{
    const float dt = t1 - t0;
    return dt != 0.0f ? (v1 - v0) / dt : 0.0f;
}

// Unlike SlopeBetween it also flattens tiny gaps: values 0 and 1 at keys 5e-6 apart give 0 here,
// but 200000 there. The absolute value lets keys be passed in falling time order, as happens
// across a loop seam.
inline float GuardedSlope(float v0, float t0, float v1, float t1)
{
    return std::abs(t1 - t0) > kSmoothSpacing ? (v1 - v0) / (t1 - t0) : 0.0f;
}
} // namespace

// Builds the key that splits the segment from k to k1 at time t. It takes the Hermite value and
// derivative at t and uses the derivative on both sides, so that apart from steps and tiny
// spacings each component keeps its curve shape after the split.
template <typename T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& k, const KeyframeTpl<T>& k1, float t)
{
    using Traits = CurveValueTraits<T>;
    const float dx = k1.time - k.time;
    // Two keys at one time: the key is the left one, not a NaN.
    const float u = dx != 0.0f ? (t - k.time) / dx : 0.0f;
    // The small tolerance lets a t that rounding pushed just past an end be evaluated normally.
    // Further out, the nearer end key's value is held with flat slopes.
    if (u < -1e-5f || u > 1.00001f)
    {
        KeyframeTpl<T> result = u < 0.0f ? k : k1;
        result.time = t;
        result.inSlope = result.outSlope = CurveZero<T>();
        return result;
    }

    // For quaternions one stepping component holds the whole value at k, since mixing held and
    // moving components would give a rotation that belongs to neither key.
    bool stepAll = false;
    if constexpr (std::is_same_v<T, Quaternionf>)
        for (int i = 0; i < Traits::kComponents; ++i)
            stepAll =
                stepAll || IsStepSlope(Traits::At(k.outSlope, i)) || IsStepSlope(Traits::At(k1.inSlope, i));

    KeyframeTpl<T> result;
    result.time = t;
    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float p0 = Traits::At(k.value, i);
        const float p1 = Traits::At(k1.value, i);
        // Slopes are per unit of time but the Hermite form works on u from 0 to 1. A slope of 3
        // over a segment of length 2 becomes 6, and the derivative is divided by dx below to turn
        // it back.
        const float m0 = Traits::At(k.outSlope, i) * dx;
        const float m1 = Traits::At(k1.inSlope, i) * dx;
        float value = HermiteInterpolate(u, p0, m0, m1, p1);
        // An infinite slope can make the value and the slope infinite or NaN here, so the stepped
        // branch has to come later and overwrite both.
        float slope = dx > kMinDerivativeSpacing ? HermiteDerivative(u, p0, m0, m1, p1) / dx : kSteepSlope;
        const bool stepped = IsStepSlope(Traits::At(k.outSlope, i)) || IsStepSlope(Traits::At(k1.inSlope, i));
        if (stepAll)
            value = p0;
        if (stepped)
        {
            value = p0;
            // Infinite on both sides, so both halves of the split segment go on stepping.
            slope = kInfiniteCurveSlope;
        }
        Traits::At(result.value, i) = value;
        Traits::At(result.inSlope, i) = slope;
        Traits::At(result.outSlope, i) = slope;
    }
    return result;
}

// Binary search, so the keys must be in ascending time order. A tie goes to the earlier key: with
// keys at 0 and 2, time 1 gives index 0. A time past the last key gives the last index.
template <typename T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float t)
{
    const auto& keys = curve.GetKeys();
    const int count = curve.GetKeyCount();
    const auto* found = std::lower_bound(
        keys.begin(), keys.end(), t, [](const KeyframeTpl<T>& key, float value) { return key.time < value; });
    // An empty curve also ends here and returns -1.
    if (found == keys.end())
        return count - 1;
    const int i = static_cast<int>(found - keys.begin());
    const int j = std::max(i - 1, 0);
    return std::abs(keys[i].time - t) < std::abs(keys[j].time - t) ? i : j;
}

// Copies the part from begin to end into destination, with a key at each cut. Keys at 0, 1 and 2
// cut from 0.5 to 1.5 give keys at 0, 0.5 and 1. An invalid source or a clamped range of 0.001 or
// less returns false and leaves destination untouched.
template <typename T>
bool GetCurveSubRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float begin,
                      float end)
{
    if (!source.IsValid())
        return false;
    const auto& keys = source.GetKeys();
    const auto range = source.GetRange();
    const float b = std::min(std::max(begin, range.first), range.second);
    const float e = std::min(std::max(end, range.first), range.second);
    int i0 = FindClosestKeyIndex(source, b);
    int i1 = FindClosestKeyIndex(source, e);
    // Written as a negated comparison so that a NaN time is refused too.
    if (!(std::abs(b - e) > kSubRangeEpsilon))
        return false;

    // Built aside: source and destination may be the same curve.
    dynamic_array<KeyframeTpl<T>> result(kMemDynamicArray);
    const int startSegment = source.FindIndex(b);
    if (std::abs(b - keys[i0].time) > kSubRangeEpsilon && startSegment >= 0)
    {
        result.push_back(InterpolateKey(keys[startSegment], keys[startSegment + 1], b));
        // The closest key can lie on either side of the cut. With keys at 0 and 1 and a cut at 0.3
        // it is key 0, which lies before the cut and must not be copied.
        if (!(b <= keys[i0].time))
            ++i0;
    }
    else
    {
        // The key itself opens the range with its own slopes; interpolating here would put two
        // keys almost on top of each other.
        result.push_back(keys[i0]);
        ++i0;
    }

    KeyframeTpl<T> endKey;
    const int endSegment = source.FindIndex(e);
    if (std::abs(e - keys[i1].time) > kSubRangeEpsilon && endSegment >= 0)
    {
        endKey = InterpolateKey(keys[endSegment], keys[endSegment + 1], e);
        // i1 is the exclusive end of the copied keys, so a closest key before the cut moves it on
        // by one to be included.
        if (keys[i1].time < e)
            ++i1;
    }
    else
    {
        // This key is pushed after the loop; i1 stays on it so that it isn't copied twice.
        endKey = keys[i1];
    }
    // Copies nothing when both cuts fall inside one segment, leaving just the two cut keys.
    for (int i = i0; i < i1; ++i)
        result.push_back(keys[i]);
    result.push_back(endKey);

    // Relative to the requested begin, not the clamped one: a clip cut from before the
    // curve's start keeps its keys where the clip has them.
    for (auto& key : result)
        key.time -= begin;

    destination.Assign(result.begin(), result.end());
    return destination.IsValid();
}

// Gives a key one common slope on both sides. An end key takes the slope to its single neighbour
// and ignores weight; an inner key blends the slopes to both neighbours. A bad index or fewer than
// two keys changes nothing.
template <typename T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float weight) requires(!kCurveIsVector3<T>)
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (!kCurveIsVector3<T>)
    {
        using Traits = CurveValueTraits<T>;
        const int count = GetKeyCount();
        if (count < 2 || index < 0 || index >= count)
            return;
        Keyframe& key = m_Curve[index];
        for (int c = 0; c < Traits::kComponents; ++c)
        {
            float s;
            if (index == 0)
                s = SlopeBetween(Traits::At(m_Curve[0].value, c), m_Curve[0].time,
                                 Traits::At(m_Curve[1].value, c), m_Curve[1].time);
            else if (index == count - 1)
                s = SlopeBetween(Traits::At(m_Curve[index - 1].value, c), m_Curve[index - 1].time,
                                 Traits::At(key.value, c), key.time);
            else
            {
                const Keyframe& prev = m_Curve[index - 1];
                const Keyframe& next = m_Curve[index + 1];
                const float left =
                    GuardedSlope(Traits::At(prev.value, c), prev.time, Traits::At(key.value, c), key.time);
                const float right =
                    GuardedSlope(Traits::At(key.value, c), key.time, Traits::At(next.value, c), next.time);
                // Weight 0 averages, 1 takes the left slope alone and -1 the right. Left 1 and
                // right 3 give 2 at weight 0.
                s = (1.0f - weight) * 0.5f * right + (1.0f + weight) * 0.5f * left;
            }
            Traits::At(key.inSlope, c) = s;
            Traits::At(key.outSlope, c) = s;
        }
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Treats the first and last keys as the same point of a loop, so the end keys are blended from two
// neighbours as well, unlike in SmoothTangents.
template <typename T>
void AnimationCurveTpl<T>::SmoothTangentsLooping(int index, float weight)
{
    using Traits = CurveValueTraits<T>;
    const int count = GetKeyCount();
    if (count < 2 || index < 0 || index >= count)
        return;
    // Steps over the key on the other side of the seam, which stands for the same point. With four
    // keys, both key 0 and key 3 use key 2 on the left and key 1 on the right.
    const int p = index == 0 ? count - 2 : index - 1;
    const int n = index == count - 1 ? 1 : index + 1;
    Keyframe& key = m_Curve[index];
    const Keyframe& prev = m_Curve[p];
    const Keyframe& next = m_Curve[n];
    // The neighbours across the seam keep their own (unwrapped) times, as stored curves expect.
    for (int c = 0; c < Traits::kComponents; ++c)
    {
        const float left =
            GuardedSlope(Traits::At(prev.value, c), prev.time, Traits::At(key.value, c), key.time);
        const float right =
            GuardedSlope(Traits::At(key.value, c), key.time, Traits::At(next.value, c), next.time);
        const float s = (1.0f - weight) * 0.5f * right + (1.0f + weight) * 0.5f * left;
        Traits::At(key.inSlope, c) = s;
        Traits::At(key.outSlope, c) = s;
    }
    InvalidateCache();
}

// Inserts a key and smooths it together with its neighbours, whose slopes depend on the new key as
// well. Returns the new key's index, or -1 if AddKey gives a negative one.
template <typename T>
int AnimationCurveTpl<T>::AddKeySmooth(float time, float value) requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        const int index = AddKey(Keyframe(time, value));
        if (index < 0)
            return -1;
        if (index > 0)
            SmoothTangents(index - 1, 0.0f);
        SmoothTangents(index, 0.0f);
        if (index + 1 < GetKeyCount())
            SmoothTangents(index + 1, 0.0f);
        return index;
    }
    else
    {
        return int();
    }
}

// Stretches the curve in time and keeps its values. Factor 2 moves a key from 3 to 6 and halves a
// slope of 4 to 2, so the shape is kept. The factor must be positive: zero would put all keys at
// one time and divide by zero, and a negative one would reverse their order.
template <typename T>
void AnimationCurveTpl<T>::ScaleTime(float factor) requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        for (Keyframe& key : m_Curve)
        {
            key.time *= factor;
            key.inSlope /= factor;
            key.outSlope /= factor;
        }
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Makes each segment straight by setting the two slopes that face each other. The first key's
// inSlope and the last key's outSlope keep their values.
template <typename T>
void AnimationCurveTpl<T>::SetLinearTangents() requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        for (int i = 0; i + 1 < GetKeyCount(); ++i)
        {
            // Passing the later key first gives the same slope, as both differences change sign.
            const float s =
                SlopeBetween(m_Curve[i + 1].value, m_Curve[i + 1].time, m_Curve[i].value, m_Curve[i].time);
            m_Curve[i].outSlope = s;
            m_Curve[i + 1].inSlope = s;
        }
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Closes a loop by adding a key at time with the first key's value, then smooths both ends across
// the seam. The time should lie after the last key, because the key smoothed as the seam's other
// side is whichever comes last.
template <typename T>
void AnimationCurveTpl<T>::AddLoopKey(float time)
{
    if (!IsValid())
        return;
    Keyframe key;
    key.time = time;
    key.value = m_Curve[0].value;
    key.inSlope = m_Curve[0].outSlope;
    key.outSlope = m_Curve[0].outSlope;
    AddKey(key);
    SmoothTangentsLooping(0, 0.0f);
    SmoothTangentsLooping(GetKeyCount() - 1, 0.0f);
}

// A quaternion and its negation are the same rotation, but interpolating components between
// opposite signs takes the long way round. Each key is negated where needed to agree with the one
// before it, then all slopes are recomputed.
template <typename T>
void AnimationCurveTpl<T>::EnsureContinuity() requires kCurveIsQuaternion<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsQuaternion<T>)
    {
        const int count = GetKeyCount();
        if (count == 0)
            return;
        // The first key is compared with the last, so a looping curve stays on one hemisphere.
        Quaternionf prev = m_Curve[count - 1].value;
        for (int i = 0; i < count; ++i)
        {
            if (Dot(prev, m_Curve[i].value) < 0.0f)
                m_Curve[i].value = -m_Curve[i].value;
            // Takes the value after a possible flip, so the chosen sign carries on along the
            // curve.
            prev = m_Curve[i].value;
        }
        // A separate pass, because smoothing a key reads the next one, whose sign must be final by
        // then.
        for (int i = 0; i < count; ++i)
            SmoothTangents(i, 0.0f);
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Adjusts just the last key: its sign is matched to the key before it and its slopes are blended
// across the seam. The other keys keep their values and slopes.
template <typename T>
void AnimationCurveTpl<T>::EnsureLoopContinuity() requires kCurveIsQuaternion<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsQuaternion<T>)
    {
        const int count = GetKeyCount();
        if (count < 2)
            return;
        if (Dot(m_Curve[count - 2].value, m_Curve[count - 1].value) < 0.0f)
            m_Curve[count - 1].value = -m_Curve[count - 1].value;
        SmoothTangentsLooping(count - 1, 0.0f);
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Writes a scalar curve into one component; calls for different components build up the whole
// curve. The destination ends up with keys at the times of both curves: keys at 0 and 2 merged
// with a source at 0, 1 and 2 gain a key at 1.
template <typename T>
void AnimationCurveTpl<T>::SetComponentCurve(const AnimationCurveTpl<float>& src, int component,
                                             const T& defaultValue) requires(!kCurveIsFloat<T>)
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (!kCurveIsFloat<T>)
    {
        using Traits = CurveValueTraits<T>;
        if (component < 0 || component >= Traits::kComponents)
            return;
        // Component 0 alone sets the infinity modes; calls for other components leave them as they
        // are.
        if (component == 0)
        {
            m_PreInfinity = src.GetPreInfinityInternal();
            m_PostInfinity = src.GetPostInfinityInternal();
        }

        const int srcCount = src.GetKeyCount();
        // With no keys yet, the source's times are taken over and the other components start from
        // defaultValue. The rotation order is copied on this path alone.
        if (m_Curve.empty())
        {
            m_Curve.reserve(srcCount);
            for (int i = 0; i < srcCount; ++i)
            {
                const ::Keyframe& s = src.GetKey(i);
                Keyframe key(s.time, defaultValue);
                Traits::At(key.value, component) = s.value;
                Traits::At(key.inSlope, component) = s.inSlope;
                Traits::At(key.outSlope, component) = s.outSlope;
                m_Curve.push_back(key);
            }
            InvalidateCache();
            m_RotationOrder = src.GetRotationOrder();
            return;
        }

        // Give the destination a key at every time of the source...
        int hint = 0;
        for (int i = 0; i < srcCount; ++i)
        {
            const float t = src.GetKey(i).time;
            if (GetKeyCount() > 1 && IsValid())
            {
                const int segment = FindIndexWithHint(hint, t);
                hint = segment;
                if (std::abs(t - m_Curve[segment].time) > kMergeEpsilon &&
                    std::abs(t - m_Curve[segment + 1].time) > kMergeEpsilon)
                {
                    // InterpolateKey returns a new key by value before AddKey changes the array it
                    // read from. The other components thereby keep their course through the
                    // inserted key.
                    AddKey(InterpolateKey(m_Curve[segment], m_Curve[segment + 1], t));
                    // The insertion shifts the indices behind it, so the old hint is dropped.
                    hint = 0;
                }
            }
            else
            {
                // A single key has no segment to interpolate, so its value is repeated at the new
                // time. It is copied first because AddKey may move the array.
                Keyframe copy = m_Curve[0];
                copy.time = t;
                AddKey(copy);
            }
        }

        // ...then write the source's component at every destination key.
        const bool srcSampled = srcCount > 1 && src.IsValid();
        int srcHint = 0;
        for (Keyframe& key : m_Curve)
        {
            if (srcSampled)
            {
                const int segment = src.FindIndexWithHint(srcHint, key.time);
                srcHint = segment;
                const ::Keyframe& left = src.GetKey(segment);
                const ::Keyframe& right = src.GetKey(segment + 1);
                ::Keyframe s;
                // At a source key its own two slopes are copied, so a corner between different in
                // and out slopes survives; InterpolateKey would give one slope for both sides.
                if (std::abs(key.time - left.time) <= kMergeEpsilon)
                    s = left;
                else if (std::abs(key.time - right.time) <= kMergeEpsilon)
                    s = right;
                else
                    s = InterpolateKey(left, right, key.time);
                Traits::At(key.value, component) = s.value;
                Traits::At(key.inSlope, component) = s.inSlope;
                Traits::At(key.outSlope, component) = s.outSlope;
            }
            else
            {
                // A source with one key is constant. One with no keys writes 0, not defaultValue.
                Traits::At(key.value, component) = srcCount == 1 ? src.GetKey(0).value : 0.0f;
                Traits::At(key.inSlope, component) = 0.0f;
                Traits::At(key.outSlope, component) = 0.0f;
            }
        }
        InvalidateCache();
    }
    else
    {
        return;
    }
}

// Code elsewhere can link just the combinations listed from here on.
template Keyframe InterpolateKey(const Keyframe&, const Keyframe&, float);
template KeyframeTpl<Vector3f> InterpolateKey(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&,
                                              float);
template KeyframeTpl<Quaternionf> InterpolateKey(const KeyframeTpl<Quaternionf>&,
                                                 const KeyframeTpl<Quaternionf>&, float);
template int FindClosestKeyIndex(const AnimationCurve&, float);
template int FindClosestKeyIndex(const AnimationCurveVec3&, float);
template int FindClosestKeyIndex(const AnimationCurveQuat&, float);
template bool GetCurveSubRange(const AnimationCurve&, AnimationCurve&, float, float);
template bool GetCurveSubRange(const AnimationCurveVec3&, AnimationCurveVec3&, float, float);
template bool GetCurveSubRange(const AnimationCurveQuat&, AnimationCurveQuat&, float, float);

// The lists differ by type because of the constraints: SmoothTangents excludes Vector3f, the
// continuity members need quaternions, and SetComponentCurve excludes float.
template void AnimationCurve::SmoothTangents(int, float);
template void AnimationCurve::SmoothTangentsLooping(int, float);
template int AnimationCurve::AddKeySmooth(float, float);
template void AnimationCurve::ScaleTime(float);
template void AnimationCurve::SetLinearTangents();
template void AnimationCurve::AddLoopKey(float);
template void AnimationCurveVec3::SmoothTangentsLooping(int, float);
template void AnimationCurveVec3::AddLoopKey(float);
template void AnimationCurveVec3::SetComponentCurve(const AnimationCurve&, int, const Vector3f&);
template void AnimationCurveQuat::SmoothTangents(int, float);
template void AnimationCurveQuat::SmoothTangentsLooping(int, float);
template void AnimationCurveQuat::AddLoopKey(float);
template void AnimationCurveQuat::EnsureContinuity();
template void AnimationCurveQuat::EnsureLoopContinuity();
template void AnimationCurveQuat::SetComponentCurve(const AnimationCurve&, int, const Quaternionf&);
