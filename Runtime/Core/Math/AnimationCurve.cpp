/*
 * Samples and edits keyed curves of floats, vectors and quaternions. A sample is first tried
 * against a cached cubic that holds for a half-open span of time; on a miss the time is clamped or
 * wrapped, the key pair is found and the cubic is rebuilt. The searches need keys in ascending
 * time order. Edits drop the curve's own caches, which would otherwise go on answering from old
 * keys. Sampling without a caller's cache writes to the curve even though it is const, so threads
 * sharing a curve must each bring their own.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Lower bound for a segment's length in the cubic, so that keys at nearly the same time do not
// cause a division by zero.
constexpr float kMinSegmentLength = 0.0001f;
// A moved key that lands closer than this to another key keeps its old time.
constexpr float kMoveKeySnap = 1e-5f;
} // namespace

// Modes not listed become clamp, so the way back cannot tell them apart and answers clamp-forever
// for them.
int WrapModeToInternal(int wrapMode)
{
    switch (wrapMode)
    {
    case kWrapModePingPong:
        return kInternalPingPong;
    case kWrapModeLoop:
        return kInternalRepeat;
    case kWrapModeDefault:
        return kInternalDefault;
    default:
        return kInternalClamp;
    }
}

int InternalToWrapMode(int internalCode)
{
    switch (internalCode)
    {
    case kInternalPingPong:
        return kWrapModePingPong;
    case kInternalRepeat:
        return kWrapModeLoop;
    case kInternalDefault:
        return kWrapModeDefault;
    default:
        return kWrapModeClampForever;
    }
}

// Stores a cubic that is just its constant term. The index is left alone and stays usable as a
// search hint.
template <typename T>
void AnimationCurveTpl<T>::SetConstantCache(Cache& cache, float time, float timeEnd, const T& value) const
{
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveZero<T>();
    cache.coeff[3] = value;
}

// Builds the cubic in time since the left key, highest power first. For values 0 and 1, flat
// slopes and a length of 2 the coefficients are -0.25, 0.75, 0 and 0, which gives 0.5 at 1 and 1
// at 2. The offset moves the window, not the shape, so a looped curve can be sampled with
// unwrapped time.
template <typename T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    using Traits = CurveValueTraits<T>;
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    float dx = r.time - l.time;
    if (dx < kMinSegmentLength)
        dx = kMinSegmentLength;
    const float length = 1.0f / (dx * dx);

    // One stepped component makes the whole quaternion hold its value, since mixing held and
    // interpolated components would give a rotation that belongs to neither key. Other types step
    // per component.
    bool stepAll = false;
    if constexpr (kIsQuaternion)
        for (int i = 0; i < Traits::kComponents; ++i)
            stepAll =
                stepAll || IsStepSlope(Traits::At(l.outSlope, i)) || IsStepSlope(Traits::At(r.inSlope, i));

    for (int i = 0; i < Traits::kComponents; ++i)
    {
        const float m1 = Traits::At(l.outSlope, i);
        const float m2 = Traits::At(r.inSlope, i);
        const float value = Traits::At(l.value, i);
        if (stepAll || IsStepSlope(m1) || IsStepSlope(m2))
        {
            Traits::At(cache.coeff[0], i) = Traits::At(cache.coeff[1], i) = Traits::At(cache.coeff[2], i) =
                0.0f;
            Traits::At(cache.coeff[3], i) = value;
            continue;
        }
        const float dy = Traits::At(r.value, i) - value;
        const float d1 = m1 * dx;
        const float d2 = m2 * dx;
        Traits::At(cache.coeff[0], i) = (d1 + d2 - dy - dy) * length / dx;
        Traits::At(cache.coeff[1], i) = (dy + dy + dy - d1 - d1 - d2) * length;
        Traits::At(cache.coeff[2], i) = m1;
        Traits::At(cache.coeff[3], i) = value;
    }
}

// Finds the keys around t, a time equal to a key belonging to the segment that starts there. It
// tries a few keys either side of the hint before a binary search: with keys at 0, 1, 2, 3, hint 0
// and t 2.5 the third try gives 2 and 3. At the last key's time both indices are the last key.
template <typename T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int count = GetKeyCount();
    const int h = cache.index;
    // A caller-owned cache may come from another curve: only a hint inside this one is used.
    if (h >= 0 && h < count)
    {
        if (t > m_Curve[h].time)
        {
            for (int i = 0; i < 3; ++i)
                if (h + i + 1 < count && t < m_Curve[h + i + 1].time)
                {
                    lhs = h + i;
                    rhs = std::min(h + i + 1, count - 1);
                    return;
                }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                const int k = h - i;
                if (k >= 0 && m_Curve[k].time <= t)
                {
                    lhs = k;
                    rhs = std::min(k + 1, count - 1);
                    return;
                }
            }
        }
    }
    const Keyframe* end = m_Curve.begin() + count;
    const Keyframe* found = std::upper_bound(
        m_Curve.begin(), end, t, [](float value, const Keyframe& key) { return value < key.time; });
    const int d = static_cast<int>(found - m_Curve.begin());
    // A time below every key (only a NaN reaches here with one) still gets a segment.
    lhs = std::max(d - 1, 0);
    rhs = std::min(d, count - 1);
}

template <typename T>
float AnimationCurveTpl<T>::RepeatTime(float t) const
{
    const float first = m_Curve[0].time;
    const float length = m_Curve[m_Curve.size() - 1].time - first;
    if (!(length > 0.0f))
        return first; // keys sharing one time have no period to wrap in
    // floor also brings times before the first key into range: with keys from 1 to 3, 6 becomes 2
    // and -0.5 becomes 1.5.
    return first + (t - first) - length * std::floor((t - first) / length);
}

template <typename T>
float AnimationCurveTpl<T>::PingPongTime(float t) const
{
    const float first = m_Curve[0].time;
    const float length = m_Curve[m_Curve.size() - 1].time - first;
    if (!(length > 0.0f))
        return first;
    // The period is twice the length, there and back. With keys from 1 to 3, time 4 gives r = 3
    // and the result 2, one unit back from the end.
    const float r = (t - first) - 2.0f * length * std::floor((t - first) / (2.0f * length));
    return first + length - std::abs(r - length);
}

// Both end times count as inside and are returned unchanged. Default wraps like repeat.
template <typename T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    if (m_Curve.empty())
        return t;
    const float first = m_Curve[0].time;
    const float last = m_Curve[m_Curve.size() - 1].time;
    if (t < first || t > last)
    {
        const bool pre = t < first;
        switch (pre ? m_PreInfinity : m_PostInfinity)
        {
        case kInternalPingPong:
            return PingPongTime(t);
        case kInternalRepeat:
        case kInternalDefault:
            return RepeatTime(t);
        default:
            return pre ? first : last;
        }
    }
    return t;
}

// Writes no cache; the member cache serves only as a search hint. It works in segment time from 0
// to 1, so slopes are scaled by the segment's length.
template <typename T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        const int count = GetKeyCount();
        if (count == 0)
            return 0.0f;
        if (count == 1)
            return m_Curve[0].value;
        const float w = WrapTime(t);
        int lhs, rhs;
        FindIndexForSampling(m_Cache, w, lhs, rhs);
        const Keyframe& l = m_Curve[lhs];
        const Keyframe& r = m_Curve[rhs];
        const float dx = r.time - l.time;
        float u = 0.0f, m0 = 0.0f, m1 = 0.0f;
        // The length is zero when both indices are the last key; u then stays 0 and the left value
        // results.
        if (dx != 0.0f)
        {
            u = (w - l.time) / dx;
            m0 = l.outSlope * dx;
            m1 = r.inSlope * dx;
        }
        // A step slope may have spoilt the tangents above, so this test must come before they are
        // used.
        if (IsStepSlope(l.outSlope) || IsStepSlope(r.inSlope))
            return l.value;
        return HermiteInterpolate(u, l.value, m0, m1, r.value);
    }
    else
    {
        return T();
    }
}

template <typename T>
T AnimationCurveTpl<T>::EvaluateUncached(float t, Cache* cache) const requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        const int count = GetKeyCount();
        if (count == 1)
            return m_Curve[0].value;
        Cache& c = cache != nullptr ? *cache : m_Cache;
        // The test looks at time alone, so a cache passed in must have been filled from this curve
        // with its present keys.
        if (c.time <= t && t < c.timeEnd)
            return EvaluateCache(c, t);
        if (!IsValid())
            return 0.0f;

        const float first = m_Curve[0].time;
        const float last = m_Curve[count - 1].time;
        int lhs, rhs;
        float timeOffset = 0.0f;
        if (first <= t && t < last)
        {
            FindIndexForSampling(c, t, lhs, rhs);
        }
        else
        {
            const bool pre = t < first;
            switch (pre ? m_PreInfinity : m_PostInfinity)
            {
            case kInternalPingPong:
            case kInternalDefault:
                // On the way back ping-pong time runs backwards, which a shifted forward window
                // cannot express, so it is computed afresh. Default takes the same path.
                return EvaluateWithoutCache(t);
            case kInternalRepeat:
            {
                float w = RepeatTime(t);
                // Rounding may leave the wrapped time slightly outside the keys.
                if (!pre)
                    w = std::min(std::max(w, first), last);
                FindIndexForSampling(c, w, lhs, rhs);
                // With one segment from 0 to 2 and t = 5, w is 1 and the offset 4, so the cache
                // covers 4 to 6 and later samples there hit it.
                timeOffset = t - w;
                break;
            }
            default:
                // The window before the first key reaches 1000 back from t, so that somewhat
                // earlier samples hit it as well; the one after the last key has no end.
                if (pre)
                    SetConstantCache(c, t - 1000.0f, first, m_Curve[0].value);
                else
                    SetConstantCache(c, last, kInfinity, m_Curve[count - 1].value);
                return EvaluateCache(c, t);
            }
        }
        CalculateCacheData(c, lhs, rhs, timeOffset);
        return EvaluateCache(c, t);
    }
    else
    {
        return T();
    }
}

// Ignores the infinity modes and holds the end values. It has a member cache of its own, because
// its constant windows outside the keys would give wrong answers to a looping evaluation.
template <typename T>
T AnimationCurveTpl<T>::EvaluateClampUncached(float t, Cache* cache) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return CurveZero<T>();
    if (count == 1)
        return m_Curve[0].value;
    Cache& c = cache != nullptr ? *cache : m_ClampCache;
    if (c.time <= t && t < c.timeEnd)
        return EvaluateCache(c, t);

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (t > last)
    {
        SetConstantCache(c, last, kInfinity, m_Curve[count - 1].value);
    }
    else if (t < first)
    {
        SetConstantCache(c, t - 1000.0f, first, m_Curve[0].value);
    }
    else
    {
        int lhs, rhs;
        // At exactly the last time both indices are the last key: the result is its value, and the
        // cached window is empty, so the next call looks again.
        FindIndexForSampling(c, t, lhs, rhs);
        CalculateCacheData(c, lhs, rhs, 0.0f);
    }
    return EvaluateCache(c, t);
}

// Answers -1 unless t lies strictly between the end keys. A time equal to a key gives the segment
// that ends there: keys at 0, 1, 2 and t = 1 give 0, where FindIndexForSampling gives 1.
template <typename T>
int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int count = GetKeyCount();
    if (count < 2 || !(m_Curve[0].time < t && t < m_Curve[count - 1].time))
        return -1;
    const Keyframe* found = std::lower_bound(
        m_Curve.begin(), m_Curve.end(), t, [](const Keyframe& key, float value) { return key.time < value; });
    const int index = static_cast<int>(found - m_Curve.begin()) - 1;
    return std::clamp(index, 0, count - 2);
}

// Never answers -1: times outside the keys give the first or last segment, and fewer than two keys
// give 0. The hint is used only with three keys of room on the side searched, so the loops need no
// bounds checks.
template <typename T>
int AnimationCurveTpl<T>::FindIndexWithHint(int hint, float t) const
{
    const int count = GetKeyCount();
    if (hint >= 0 && hint < count)
    {
        if (t > m_Curve[hint].time && hint + 3 < count)
        {
            for (int i = 0; i < 3; ++i)
                if (t < m_Curve[hint + i + 1].time)
                    return hint + i;
        }
        else if (t <= m_Curve[hint].time && hint - 3 >= 0)
        {
            for (int i = 0; i < 3; ++i)
                if (t > m_Curve[hint - i - 1].time)
                    return hint - i - 1;
        }
    }
    const Keyframe* found = std::lower_bound(
        m_Curve.begin(), m_Curve.end(), t, [](const Keyframe& key, float value) { return key.time < value; });
    const int index = static_cast<int>(found - m_Curve.begin()) - 1;
    return std::max(0, std::min(index, count - 2));
}

// Inserts in time order and returns the index, refusing a time already present: with keys at 0 and
// 2, adding 1 returns 1 and adding 2 returns -1.
template <typename T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* found = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                       [](const Keyframe& k, float value) { return k.time < value; });
    if (found != m_Curve.end() && found->time == key.time)
        return -1;
    const size_t before = m_Curve.size();
    Keyframe* inserted = m_Curve.insert(found, key);
    if (m_Curve.size() == before)
        return -1; // no memory for the key: the curve is unchanged
    return static_cast<int>(inserted - m_Curve.begin());
}

// Removes the half-open range [first, last) after clamping it: with three keys, 2 to 10 removes
// just the last, and a reversed range removes nothing.
template <typename T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    const int count = GetKeyCount();
    first = std::clamp(first, 0, count);
    last = std::clamp(last, first, count);
    const int removed = last - first;
    if (removed == 0)
        return;
    for (int i = last; i < count; ++i)
        m_Curve[i - removed] = m_Curve[i];
    m_Curve.resize_uninitialized(count - removed);
}

template <typename T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key) requires kCurveIsFloat<T>
{
    // Compiled only where the constraint holds: some compilers instantiate the whole class.
    if constexpr (kCurveIsFloat<T>)
    {
        if (index < 0 || index >= GetKeyCount())
            return -1;
        const Keyframe original = m_Curve[index];
        RemoveKeys(index, index + 1);

        Keyframe moved = key;
        const int count = GetKeyCount();
        const int b = FindIndex(moved.time);
        if (b >= 0)
        {
            auto isNear = [&](int i)
            { return std::abs(moved.time - m_Curve[std::min(i, count - 1)].time) < kMoveKeySnap; };
            if ((b >= 1 && isNear(b - 1)) || isNear(b) || (b + 1 < count && isNear(b + 1)) ||
                isNear(count - 1))
                moved.time = original.time;
        }
        const int result = AddKey(moved);
        // A refused move must not lose the key it was asked to move.
        if (result < 0)
            m_Curve.insert(m_Curve.begin() + index, original);
        return result;
    }
    else
    {
        return int();
    }
}

template <typename T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    using Traits = CurveValueTraits<T>;
    int kept = 0;
    const int count = GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        const Keyframe& key = m_Curve[i];
        bool valid = std::isfinite(key.time);
        for (int c = 0; c < Traits::kComponents; ++c)
            valid = valid && std::isfinite(Traits::At(key.value, c));
        // kept never passes i, so compacting in place overwrites no key still to be read.
        if (valid)
            m_Curve[kept++] = key;
    }
    if (kept != count)
    {
        m_Curve.resize_uninitialized(kept);
        InvalidateCache();
    }
}

template <typename T>
void AnimationCurveTpl<T>::Assign(const Keyframe* begin, const Keyframe* end)
{
    // Copied to a local container first, so the source range may lie inside this curve. The order
    // is kept as given and must already ascend.
    KeyframeContainer keys(kMemDynamicArray);
    if (begin != nullptr && end > begin)
    {
        keys.reserve(static_cast<size_t>(end - begin));
        for (const Keyframe* k = begin; k != end; ++k)
            keys.push_back(*k);
    }
    m_Curve = keys;
    RemoveInvalidKeys();
    InvalidateCache();
}

template <typename T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve[0].time, m_Curve[m_Curve.size() - 1].time};
}

template <typename T>
bool AnimationCurveTpl<T>::IsValid() const
{
    // Checking the end times is enough: in ascending order they bound the ones between.
    return !m_Curve.empty() && std::isfinite(m_Curve[0].time) &&
           std::isfinite(m_Curve[m_Curve.size() - 1].time);
}

template <typename T>
void AnimationCurveTpl<T>::SetPreInfinity(int wrapMode)
{
    m_PreInfinity = WrapModeToInternal(wrapMode);
    // A cached window may lie outside the keys, where its content depends on the mode.
    InvalidateCache();
}

template <typename T>
void AnimationCurveTpl<T>::SetPostInfinity(int wrapMode)
{
    m_PostInfinity = WrapModeToInternal(wrapMode);
    InvalidateCache();
}

// The members are defined in this file, so a further value type needs its own line here.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
