#pragma once
// Keyframed curves: time-sorted keys joined by cubic Hermite segments, with wrap rules before
// the first and after the last key. One template serves float, Vector3f and Quaternionf values.
//
// Evaluation writes the cache it uses (the curve's own one unless the caller passes another),
// so several threads may evaluate one curve only with caches of their own; every other
// operation belongs to the thread that owns the curve. No locks, and evaluation never
// allocates. Key editing, sub-ranges and vector-curve assembly are in CurveUtility.h.
// The float curve and its keys carry their stored form as Transfer templates (see Color.h).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

// Per-component access, so the curve code is written once for every value type.
template <typename T>
struct CurveValueTraits;

template <>
struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
};

template <>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static float& At(Vector3f& v, int i) { return v[i]; }
    static float At(const Vector3f& v, int i) { return v[i]; }
};

template <>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static float& At(Quaternionf& v, int i) { return v[i]; }
    static float At(const Quaternionf& v, int i) { return v[i]; }
};

template <typename T>
inline T CurveZero()
{
    T v;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        CurveValueTraits<T>::At(v, i) = 0.0f;
    return v;
}

// A slope of +infinity marks a stepped segment; -infinity is an ordinary (if useless) slope.
inline bool IsStepSlope(float slope)
{
    return slope == std::numeric_limits<float>::infinity();
}

template <typename T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveZero<T>()), outSlope(CurveZero<T>())
    {
    }

    // Keys of every value type are stored under one type name.
    static constexpr const char* GetTypeString() { return "Keyframe"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

using Keyframe = KeyframeTpl<float>;

template <typename T>
struct AnimationCurveCache
{
    int32_t index = 0;                                   // left key of the cached segment; search hint
    float time = std::numeric_limits<float>::infinity(); // start of the cached range; +inf matches no time
    float timeEnd = -std::numeric_limits<float>::infinity();
    T coeff[4] = {CurveZero<T>(), CurveZero<T>(), CurveZero<T>(), CurveZero<T>()};

    void Invalidate()
    {
        index = 0;
        time = std::numeric_limits<float>::infinity();
    }
};

// Scripting wrap modes; the curve stores the internal codes below.
enum WrapMode
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeClamp = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

enum InternalWrapMode
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
    kInternalDefault = 3,
};

int WrapModeToInternal(int wrapMode);
int InternalToWrapMode(int internalCode);

inline float HermiteInterpolate(float u, float p0, float m0, float m1, float p1)
{
    float u2 = u * u;
    float u3 = u2 * u;
    return (u3 - 2.0f * u2 + u) * m0 + (2.0f * u3 - 3.0f * u2 + 1.0f) * p0 + (u3 - u2) * m1 +
           (3.0f * u2 - 2.0f * u3) * p1;
}

// Which members a curve of T has. Named outside the class so that the out-of-class definitions
// can repeat the constraints in a form every compiler matches with the declarations.
template <typename T>
inline constexpr bool kCurveIsFloat = std::is_same_v<T, float>;
template <typename T>
inline constexpr bool kCurveIsQuaternion = std::is_same_v<T, Quaternionf>;
template <typename T>
inline constexpr bool kCurveIsVector3 = std::is_same_v<T, Vector3f>;

template <typename T>
class AnimationCurveTpl
{
public:
    using Keyframe = KeyframeTpl<T>;
    using Cache = AnimationCurveCache<T>;
    using KeyframeContainer = dynamic_array<Keyframe>;
    static constexpr bool kIsFloat = kCurveIsFloat<T>;
    static constexpr bool kIsQuaternion = kCurveIsQuaternion<T>;
    static constexpr bool kIsVector3 = kCurveIsVector3<T>;

    AnimationCurveTpl() : m_Curve(kMemDynamicArray) {}

    // --- storage and evaluation ---
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // A hit in the cached segment is inline: a playing curve stays in one segment for many frames,
    // and its samplers call this once per curve and state.
    T Evaluate(float t, Cache* cache = nullptr) const requires kCurveIsFloat<T>
    {
        if (m_Curve.size() == 1)
            return m_Curve[0].value;
        const Cache& c = cache != nullptr ? *cache : m_Cache;
        if (c.time <= t && t < c.timeEnd)
            return EvaluateCache(c, t);
        return EvaluateUncached(t, cache);
    }
    T EvaluateClamp(float t, Cache* cache = nullptr) const
    {
        if (m_Curve.size() > 1)
        {
            const Cache& c = cache != nullptr ? *cache : m_ClampCache;
            if (c.time <= t && t < c.timeEnd)
                return EvaluateCache(c, t);
        }
        return EvaluateClampUncached(t, cache);
    }
    T EvaluateWithoutCache(float t) const requires kCurveIsFloat<T>;
    float WrapTime(float t) const;

    void FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    int FindIndex(float t) const;
    int FindIndexWithHint(int hint, float t) const;

    int AddKey(const Keyframe& key);
    void RemoveKeys(int first, int last);
    int MoveKey(int index, const Keyframe& key) requires kCurveIsFloat<T>;
    void RemoveInvalidKeys();
    void Assign(const Keyframe* begin, const Keyframe* end);

    std::pair<float, float> GetRange() const;
    bool IsValid() const;

    void SetPreInfinity(int wrapMode);
    void SetPostInfinity(int wrapMode);
    int GetPreInfinity() const { return InternalToWrapMode(m_PreInfinity); }
    int GetPostInfinity() const { return InternalToWrapMode(m_PostInfinity); }
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    // Keys, then the internal wrap codes as stored (unknown codes evaluate as clamp), then the
    // rotation order. The caches are not stored; a read empties them, since they may describe
    // the keys the curve held before.
    static constexpr const char* GetTypeString() { return "AnimationCurve"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Keys are stored as they lie in memory: the stream readers fill the array in one piece.
        static_assert(sizeof(Keyframe) == 4 * (1 + 3 * CurveValueTraits<T>::kComponents));
        if constexpr (requires { transfer.TransferArrayOf32BitRecords(m_Curve); })
            transfer.TransferArrayOf32BitRecords(m_Curve);
        else
            transfer.Transfer(m_Curve, "m_Curve", kMathTransferHideInEditor);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", kMathTransferHideInEditor);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", kMathTransferHideInEditor);
        transfer.Transfer(m_RotationOrder, "m_RotationOrder", kMathTransferHideInEditor);
        if constexpr (TransferFunction::IsReading())
            InvalidateCache();
    }

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    // Direct key access for builders; callers that change keys call InvalidateCache.
    Keyframe& GetKey(int index) { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // --- editing (CurveUtility.cpp) ---
    void SmoothTangents(int index, float weight) requires(!kCurveIsVector3<T>);
    void SmoothTangentsLooping(int index, float weight);
    int AddKeySmooth(float time, float value) requires kCurveIsFloat<T>;
    void ScaleTime(float factor) requires kCurveIsFloat<T>;
    void SetLinearTangents() requires kCurveIsFloat<T>;
    void AddLoopKey(float time);
    void EnsureContinuity() requires kCurveIsQuaternion<T>;
    void EnsureLoopContinuity() requires kCurveIsQuaternion<T>;
    void SetComponentCurve(const AnimationCurveTpl<float>& src, int component,
                           const T& defaultValue) requires(!kCurveIsFloat<T>);

private:
    float RepeatTime(float t) const;
    float PingPongTime(float t) const;
    void SetConstantCache(Cache& cache, float time, float timeEnd, const T& value) const;
    T EvaluateUncached(float t, Cache* cache) const requires kCurveIsFloat<T>;
    T EvaluateClampUncached(float t, Cache* cache) const;
    T EvaluateCache(const Cache& cache, float t) const
    {
        using Traits = CurveValueTraits<T>;
        const float u = t - cache.time;
        T result;
        for (int i = 0; i < Traits::kComponents; ++i)
            Traits::At(result, i) = ((Traits::At(cache.coeff[0], i) * u + Traits::At(cache.coeff[1], i)) * u +
                                     Traits::At(cache.coeff[2], i)) *
                                        u +
                                    Traits::At(cache.coeff[3], i);
        return result;
    }

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity = kInternalClamp;
    int32_t m_PostInfinity = kInternalClamp;
    int32_t m_RotationOrder = kOrderDefault;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
