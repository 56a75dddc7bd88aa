// The legacy component's sampling pass: bindings, the layer weighting and blend of every bound
// property, the additive states and the transforms' change notification; and sampling one clip
// onto a game object outside any playing animation.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectIDMapRemovals.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <type_traits>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kClipDegreesToRadians = 0.0174532924f;
constexpr float kMinRotationLength = 0.00001f;

uint64_t s_StateMaskRecomputations = 0;

// One slot per state: on the stack while it fits in about 2000 bytes, else temporary memory.
template <typename T>
class ScratchArray
{
public:
    static constexpr size_t kStackCount = Animation::kStackListBytes / sizeof(T) / 4;
    explicit ScratchArray(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count <= kStackCount)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T& operator[](size_t i) { return m_Data[i]; }
    T* Data() { return m_Data; }

private:
    T m_Stack[kStackCount];
    dynamic_array<T> m_Heap;
    T* m_Data;
};

bool IsCandidate(const AnimationState& state, int32_t blendMode)
{
    if (state.GetClip() == nullptr || !state.GetEnabled() || !(state.GetWeight() > kAnimationWeightEpsilon))
        return false;
    // The weighted blend asks every state: the flag sits on the line it reads anyway.
    return blendMode == kBlendWeighted ? !state.HasFlag(AnimationState::kStateNotWeighted)
                                       : state.GetBlendMode() == blendMode;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length >= kMinRotationLength))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

Quaternionf Conjugated(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

Quaternionf EulerDegreesToRotation(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kDegreesToRadians, kOrderZXY);
}

// The rotation a rotation or Euler curve gives at time t.
Quaternionf SampleRotation(int32_t bindType, const void* record, float t)
{
    if (bindType == kBindLocalRotation)
        return static_cast<const QuaternionCurve*>(record)->curve.EvaluateClamp(t);
    return EulerDegreesToRotation(static_cast<const Vector3Curve*>(record)->curve.EvaluateClamp(t));
}

Quaternionf FirstKeyRotation(int32_t bindType, const void* record)
{
    if (bindType == kBindLocalRotation)
        return static_cast<const QuaternionCurve*>(record)->curve.GetKey(0).value;
    return EulerDegreesToRotation(static_cast<const Vector3Curve*>(record)->curve.GetKey(0).value);
}

bool StateNameSortsFirst(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    // Byte-wise descending; a name that is a prefix of the other sorts after it.
    return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
}
// Stores a blended float and notifies each written component once, when the writes move on to
// another target.
inline void WriteBlendedFloat(const AnimationBoundCurve& entry, float sum, Object*& pendingTarget)
{
    const int32_t type = entry.bindType;
    // A plain float field is stored here, as the general writer would.
    if (type == kBindFloat && entry.customBinding == nullptr)
        *static_cast<float*>(entry.targetAddress) = sum;
    else
        WriteBoundFloat(entry, sum);
    if (type == kBindFloat || type == kBindFloatToBool)
    {
        if (pendingTarget != entry.targetObject)
        {
            if (pendingTarget != nullptr)
                NotifyAnimatedTarget(*pendingTarget);
            pendingTarget = entry.targetObject;
        }
    }
}

bool IsFloatBind(int32_t type)
{
    return type != kUnbound && !(type >= kBindLocalPosition && type <= kBindLocalEuler);
}

// The columns of a segment block, four lanes each, one lane per bound property of a float run:
// the cached segment's coefficients as the curve's own cache holds them, one line a block. Its
// start, end and left key (an int's bits) lie apart, in a cold block of the same index: the
// start is read only when a run's lanes do not share it, the others when they are tested one by
// one. A curve with one value for every time (one key) holds it as a
// segment over
// [-2^100, 2^100) whose first three coefficients are -0: the polynomial then gives the value's own
// bits (-0 times a finite u >= 0 is -0, and -0 plus any x is x), and a time outside asks the curve.
// A state's blocks follow one another in the order the blend reads them, so that a run's segments
// come in whole lines, one after the other.
enum SegmentColumn : size_t
{
    kSegmentC0,
    kSegmentC1,
    kSegmentC2,
    kSegmentC3,
    kSegmentColumns,
};
enum SegmentColdColumn : size_t
{
    kSegmentStart,
    kSegmentEnd,
    kSegmentHint,
    kSegmentColdColumns,
};
constexpr float kConstantSegmentReach = 0x1p100f;
constexpr size_t kSegmentLanes = 4;
constexpr size_t kSegmentBlockFloats = kSegmentColumns * kSegmentLanes;
constexpr size_t kSegmentColdBlockFloats = kSegmentColdColumns * kSegmentLanes;
static_assert(sizeof(Animation::SegmentBlock) == kSegmentBlockFloats * sizeof(float));
static_assert(sizeof(Animation::SegmentColdBlock) == kSegmentColdBlockFloats * sizeof(float));
// The longest float run blended state by state (a multiple of the lanes).
constexpr size_t kMaxFloatRun = 64;
constexpr uint32_t kAllLanes = 0xFFFFFFFFu;

// A lane outside its segment: the curve evaluates it with the state's cache, which it refills.
[[gnu::noinline]] float SampleFloatLane(const AnimationCurve& curve, float* at, float* coldAt, float time)
{
    constexpr size_t stride = kSegmentLanes;
    AnimationCurve::Cache segment;
    segment.index = std::bit_cast<int32_t>(coldAt[kSegmentHint * stride]);
    segment.time = coldAt[kSegmentStart * stride];
    segment.timeEnd = coldAt[kSegmentEnd * stride];
    for (size_t c = 0; c < 4; ++c)
        segment.coeff[c] = at[(kSegmentC0 + c) * stride];
    const float value = curve.Evaluate(time, &segment);
    coldAt[kSegmentHint * stride] = std::bit_cast<float>(segment.index);
    coldAt[kSegmentStart * stride] = segment.time;
    coldAt[kSegmentEnd * stride] = segment.timeEnd;
    for (size_t c = 0; c < 4; ++c)
        at[(kSegmentC0 + c) * stride] = segment.coeff[c];
    // One key, or no usable keys: the same value at every time, with no segment cached.
    if (curve.GetKeyCount() == 1 || !curve.IsValid())
    {
        coldAt[kSegmentStart * stride] = -kConstantSegmentReach;
        coldAt[kSegmentEnd * stride] = kConstantSegmentReach;
        for (size_t c = 0; c < 3; ++c)
            at[(kSegmentC0 + c) * stride] = -0.0f;
        at[kSegmentC3 * stride] = value;
    }
    return value;
}

// Four lanes' cached segments at u (the time less each segment's start), as the curve's cached
// evaluation computes each, in the same order of operations (a constant lane's segment gives its
// value).
inline __m128 SegmentValuesAt(const float* block, __m128 u)
{
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(block + kSegmentC0 * kSegmentLanes), u),
                          _mm_load_ps(block + kSegmentC1 * kSegmentLanes));
    v = _mm_add_ps(_mm_mul_ps(v, u), _mm_load_ps(block + kSegmentC2 * kSegmentLanes));
    return _mm_add_ps(_mm_mul_ps(v, u), _mm_load_ps(block + kSegmentC3 * kSegmentLanes));
}

// The same at t, with each lane's own start.
inline __m128 SegmentValues(const float* block, const float* cold, __m128 t)
{
    return SegmentValuesAt(block, _mm_sub_ps(t, _mm_load_ps(cold + kSegmentStart * kSegmentLanes)));
}

// Four properties of a run from one state (its curves from `first` on), from their block and
// its cold block. Lanes
// from `lanes` on hold no property (the run's last block): they are computed and ignored. The
// state's curve list is read only when a lane misses: it lies on a line the blend needs no other
// field of.
[[gnu::always_inline]] inline __m128 SampleFloatLanes(const AnimationState& state, size_t first, float* block,
                                                      float* cold, size_t lanes, __m128 t)
{
    const __m128 inside = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(cold + kSegmentStart * kSegmentLanes), t),
                                     _mm_cmplt_ps(t, _mm_load_ps(cold + kSegmentEnd * kSegmentLanes)));
    const int wanted = (1 << lanes) - 1;
    const int hits = _mm_movemask_ps(inside) & wanted;
    if (hits == wanted) [[likely]]
        return SegmentValues(block, cold, t);
    alignas(16) float values[kSegmentLanes] = {};
    alignas(16) uint32_t missed[kSegmentLanes] = {};
    void* const* curves = state.GetCurves() + first;
    for (size_t l = 0; l < lanes; ++l)
        if ((hits & (1 << l)) == 0)
        {
            values[l] = SampleFloatLane(static_cast<const FloatCurve*>(curves[l])->curve, block + l, cold + l,
                                        _mm_cvtss_f32(t));
            missed[l] = kAllLanes;
        }
    // The lanes the curves evaluated keep their answers; the others read their segments.
    const __m128 patch = _mm_load_ps(reinterpret_cast<const float*>(missed));
    return _mm_or_ps(_mm_and_ps(patch, _mm_load_ps(values)),
                     _mm_andnot_ps(patch, SegmentValues(block, cold, t)));
}

// Two blocks of a state side by side (eight properties): one test tells whether both hold the
// time, as nearly always; else each block takes the lane-by-lane path.
[[gnu::always_inline]] inline void SampleFloatLanePair(const AnimationState& state, size_t first,
                                                       float* block, float* cold, __m128 t, __m128& low,
                                                       __m128& high)
{
    float* const next = block + kSegmentBlockFloats;
    float* const nextCold = cold + kSegmentColdBlockFloats;
    const __m128 inside =
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_load_ps(cold + kSegmentStart * kSegmentLanes), t),
                              _mm_cmplt_ps(t, _mm_load_ps(cold + kSegmentEnd * kSegmentLanes))),
                   _mm_and_ps(_mm_cmple_ps(_mm_load_ps(nextCold + kSegmentStart * kSegmentLanes), t),
                              _mm_cmplt_ps(t, _mm_load_ps(nextCold + kSegmentEnd * kSegmentLanes))));
    if (_mm_movemask_ps(inside) == 0xF) [[likely]]
    {
        low = SegmentValues(block, cold, t);
        high = SegmentValues(next, nextCold, t);
        return;
    }
    low = SampleFloatLanes(state, first, block, cold, kSegmentLanes, t);
    high = SampleFloatLanes(state, first + kSegmentLanes, next, nextCold, kSegmentLanes, t);
}

// The times at which every lane of a run of `length` properties holds its segment: from the
// latest start to the earliest end, or none when a lane's range is not a number; and whether the
// lanes' starts have the same bits. The run's last block's lanes past its end hold no property
// and never count.
Animation::SegmentRange RunRange(const float* cold, size_t length)
{
    const uint32_t firstStart = std::bit_cast<uint32_t>(cold[kSegmentStart * kSegmentLanes]);
    bool shared = true;
    for (size_t j = 0; j < length; ++j)
        shared = shared && std::bit_cast<uint32_t>(cold[j / kSegmentLanes * kSegmentColdBlockFloats +
                                                        kSegmentStart * kSegmentLanes + j % kSegmentLanes]) ==
                               firstStart;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    __m128 start = _mm_set1_ps(-kInfinity), end = _mm_set1_ps(kInfinity), unordered = _mm_setzero_ps();
    size_t j = 0;
    for (; j + kSegmentLanes <= length; j += kSegmentLanes, cold += kSegmentColdBlockFloats)
    {
        const __m128 s = _mm_load_ps(cold + kSegmentStart * kSegmentLanes);
        const __m128 e = _mm_load_ps(cold + kSegmentEnd * kSegmentLanes);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(s, e));
        start = _mm_max_ps(start, s);
        end = _mm_min_ps(end, e);
    }
    alignas(16) float starts[kSegmentLanes], ends[kSegmentLanes];
    _mm_store_ps(starts, start);
    _mm_store_ps(ends, end);
    Animation::SegmentRange range{-kInfinity, kInfinity, std::bit_cast<float>(firstStart), shared, -1};
    bool unusable = _mm_movemask_ps(unordered) != 0;
    for (size_t l = 0; l < kSegmentLanes; ++l)
    {
        range.start = std::max(range.start, starts[l]);
        range.end = std::min(range.end, ends[l]);
    }
    for (size_t l = 0; j + l < length; ++l)
    {
        const float s = cold[kSegmentStart * kSegmentLanes + l], e = cold[kSegmentEnd * kSegmentLanes + l];
        unusable = unusable || std::isnan(s) || std::isnan(e);
        range.start = std::max(range.start, s);
        range.end = std::min(range.end, e);
    }
    if (unusable)
        return {kInfinity, -kInfinity, 0.0f, false, -1};
    return range;
}

// Runs' segment blocks shared by every state whose run holds the same bits: the states of many
// components that play a clip at nearby times then read one set of lines between them, where
// each state's own copy would be one more set per component. A set is found by its bits in a
// small table with a short probe and freed with its last holder; a set no slot can take is not
// shared, and its states read their own blocks. Main thread only, as the sampling is.
struct SharedSegmentSet
{
    Animation::SegmentBlock* blocks;
    uint32_t references;
    uint32_t hash;
    size_t count;
};
constexpr size_t kSharedSegmentSlots = 256;
constexpr size_t kSharedSegmentProbes = 4;
constexpr uint64_t kSharedSegmentSeed = 0x5e9b10c5u;
static_assert(kSharedSegmentSlots <= size_t(std::numeric_limits<int16_t>::max()));
SharedSegmentSet s_SharedSegments[kSharedSegmentSlots];
int s_SharedSegmentSetCount = 0;

// Picks a set's first slot. Runs are refilled as often as their states cross keys, so this stays
// short: four independent chains over the blocks' 64-bit words (one line a block), then a final
// mix. A poor spread only costs sharing, as the bits are compared before a set is shared.
uint32_t HashSegmentBlocks(const Animation::SegmentBlock* blocks, size_t count)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    static_assert(sizeof(Animation::SegmentBlock) == 8 * sizeof(uint64_t));
    uint64_t a = kSharedSegmentSeed + count, b = 1, c = 2, d = 3;
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t words[8];
        std::memcpy(words, blocks[i].lanes, sizeof(words));
        a = (a ^ words[0]) * kMultiplier;
        b = (b ^ words[1]) * kMultiplier;
        c = (c ^ words[2]) * kMultiplier;
        d = (d ^ words[3]) * kMultiplier;
        a = (a ^ words[4]) * kMultiplier;
        b = (b ^ words[5]) * kMultiplier;
        c = (c ^ words[6]) * kMultiplier;
        d = (d ^ words[7]) * kMultiplier;
    }
    uint64_t h = a ^ std::rotl(b, 16) ^ std::rotl(c, 32) ^ std::rotl(d, 48);
    h ^= h >> 29;
    h *= kMultiplier;
    return uint32_t(h >> 32);
}

// The slot of the set with these blocks' bits, made if there is none; -1 when none can be had.
int16_t ShareSegmentBlocks(const Animation::SegmentBlock* blocks, size_t count)
{
    const size_t bytes = count * sizeof(Animation::SegmentBlock);
    const uint32_t hash = HashSegmentBlocks(blocks, count);
    size_t vacant = kSharedSegmentSlots;
    for (size_t p = 0; p < kSharedSegmentProbes; ++p)
    {
        const size_t slot = (hash + p) % kSharedSegmentSlots;
        SharedSegmentSet& set = s_SharedSegments[slot];
        if (set.references == 0)
        {
            vacant = std::min(vacant, slot);
            continue;
        }
        if (set.hash == hash && set.count == count && std::memcmp(set.blocks, blocks, bytes) == 0)
        {
            ++set.references;
            return int16_t(slot);
        }
    }
    if (vacant == kSharedSegmentSlots)
        return -1;
    void* memory =
        AllocateWithLabelAndOptions(bytes, 64, kMemAnimation, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return -1;
    std::memcpy(memory, blocks, bytes);
    s_SharedSegments[vacant] = {static_cast<Animation::SegmentBlock*>(memory), 1, hash, count};
    ++s_SharedSegmentSetCount;
    return int16_t(vacant);
}

void ReleaseSegmentBlocks(int16_t slot)
{
    if (slot < 0)
        return;
    SharedSegmentSet& set = s_SharedSegments[size_t(slot)];
    if (--set.references != 0)
        return;
    NIMBO_FREE(kMemAnimation, set.blocks);
    set = {};
    --s_SharedSegmentSetCount;
}
} // namespace

namespace
{
// The weighing with one group index and one sum slot per state in the caller's memory.
void WeighStates(AnimationState* const* states, int count, const bool* contributes, float* weights, int* groups,
                 float* sums)
{
    int group = 0;
    int32_t previousLayer = states[0]->GetLayer();
    sums[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int32_t layer = states[i]->GetLayer();
        if (contributes[i])
        {
            if (layer != previousLayer)
            {
                ++group;
                sums[size_t(group)] = 0.0f;
            }
            sums[size_t(group)] += states[i]->GetWeight();
            groups[size_t(i)] = group;
            weights[i] = states[i]->GetWeight();
        }
        else
        {
            groups[size_t(i)] = 0;
            weights[i] = 0.0f;
        }
        previousLayer = layer;
    }
    // The scales overwrite the sums group by group.
    float remaining = 1.0f;
    for (int j = 0; j <= group; ++j)
    {
        const float sum = sums[size_t(j)];
        // A division by 1 gives its dividend: skipped.
        sums[size_t(j)] = sum > 1.0f ? remaining / sum : remaining;
        remaining = remaining - sum * remaining;
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] *= sums[size_t(groups[size_t(i)])];
        total += weights[i];
    }
    if (total == 1.0f)
        return;
    const float scale = total > kAnimationWeightEpsilon ? 1.0f / total : 0.0f;
    for (int i = 0; i < count; ++i)
        weights[i] *= scale;
}
} // namespace

void ComputeBlendWeights(AnimationState* const* states, int count, const bool* contributes, float* weights)
{
    if (count <= 0)
        return;
    // The fast path's active states (and most lists) fit plain arrays on the stack.
    if (count <= Animation::kMaxActiveStates)
    {
        int groups[Animation::kMaxActiveStates];
        float sums[Animation::kMaxActiveStates];
        WeighStates(states, count, contributes, weights, groups, sums);
        return;
    }
    ScratchArray<int> groups{size_t(count)};
    ScratchArray<float> sums{size_t(count)};
    WeighStates(states, count, contributes, weights, groups.Data(), sums.Data());
}

uint64_t Animation::GetStateMaskRecomputations()
{
    return s_StateMaskRecomputations;
}

int Animation::GetSharedSegmentSetCount()
{
    return s_SharedSegmentSetCount;
}

void Animation::ReleaseSharedSegments()
{
    for (SegmentRange& range : m_SegmentRanges)
    {
        ReleaseSegmentBlocks(range.sharedBlocks);
        range.sharedBlocks = -1;
    }
}

void Animation::SampleAndApply()
{
    // Only the fast path has segment caches; the others never read the lines that point to them.
    if (m_SegmentGroups != 0)
        PrefetchSegmentCaches();
    CallSampleAndApplyObserver();
    // Entries that bound nothing have no target to lose.
    if (m_BindsAnything)
        ValidateBoundCurves();
    if (m_DirtyFlags != 0)
    {
        if ((m_DirtyFlags & AnimationState::kDirtyBindings) != 0)
            RebuildBindings();
        if ((m_DirtyFlags & AnimationState::kDirtySort) != 0)
        {
            std::sort(m_AnimationStates.begin(), m_AnimationStates.end(), &StateNameSortsFirst);
            m_DirtyFlags &= ~int32_t(AnimationState::kDirtySort);
            m_ActiveStateCount = 0;
        }
    }
    // Entries that bound nothing are never written, and no transform is then affected.
    if (!m_BindsAnything)
        return;
    if (!UpdateActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    ApplyAdditiveStates();
    NotifyAffectedTransforms();
}

void Animation::ValidateBoundCurves()
{
    // No object left the map since every entry found its target: they all still do.
    const uint64_t removals = GetObjectIDMapRemovals();
    if (removals == m_ValidatedRemovals)
        return;
    // Runs of entries share a target (the fields of one component): one look-up per run.
    InstanceID checkedID = 0;
    Object* checkedObject = nullptr;
    for (const AnimationBoundCurve& entry : m_BoundCurves)
    {
        if (entry.targetInstanceID == checkedID && entry.targetObject == checkedObject)
            continue;
        Object* found = entry.targetInstanceID != 0 ? Object::IDToPointer(entry.targetInstanceID) : nullptr;
        checkedID = entry.targetInstanceID;
        checkedObject = entry.targetObject;
        if (found != entry.targetObject)
        {
            m_BoundCurves.clear_dealloc();
            m_BindsAnything = false;
            m_DirtyFlags |= AnimationState::kDirtyBindings;
            return;
        }
    }
    m_ValidatedRemovals = removals;
}

void Animation::RebuildBindings()
{
    CurveKeySet set;
    Transform* root = m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
    for (AnimationState* state : m_AnimationStates)
        if (AnimationClip* clip = state->GetClip())
            AddClipCurveKeys(*clip, set);
    if (root != nullptr)
        GetLegacyAnimationBinder().BindCurves(set, *root, m_BoundCurves, m_AffectedTransforms, m_TransformChangeMask);
    else
    {
        m_BoundCurves.resize_initialized(size_t(set.Size()), AnimationBoundCurve());
        m_AffectedTransforms.clear();
        m_TransformChangeMask = 0;
    }
    for (AnimationState* state : m_AnimationStates)
    {
        state->AllocateCurves(set.Size());
        if (AnimationClip* clip = state->GetClip())
            FillStateCurves(*state, *clip, set, m_BoundCurves);
    }
    m_ValidatedRemovals = kNotValidated;
    m_HasTransformEntries = false;
    m_BindsAnything = false;
    for (const AnimationBoundCurve& entry : m_BoundCurves)
    {
        m_HasTransformEntries = m_HasTransformEntries || (entry.bindType >= kBindLocalPosition && entry.bindType <= kBindLocalEuler);
        m_BindsAnything = m_BindsAnything || entry.bindType != kUnbound;
    }
    m_DirtyFlags &= ~int32_t(AnimationState::kDirtyBindings);
    m_ActiveStateCount = 0;
}

bool Animation::UpdateActiveStates()
{
    int count = 0;
    bool changed = false;
    size_t i = 0;
    for (; i < m_AnimationStates.size() && count < kMaxActiveStates; ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!IsCandidate(*state, kBlendWeighted))
            continue;
        if (m_ActiveStates[count] != state)
        {
            m_ActiveStates[count] = state;
            changed = true;
        }
        ++count;
    }
    if (i < m_AnimationStates.size())
    {
        // The slots now hold a set whose masks were never computed: the next fast pass
        // recomputes them whatever it finds.
        m_ActiveStateCount = 0;
        return false;
    }
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    ++s_StateMaskRecomputations;
    bool floats = false;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        // An entry that bound nothing is never written: no state drives it.
        uint32_t mask = 0;
        for (int s = 0; s < count && m_BoundCurves[k].bindType != kUnbound; ++s)
        {
            void** curves = m_ActiveStates[s]->GetCurves();
            if (curves != nullptr && curves[k] != nullptr)
                mask |= 1u << s;
        }
        m_BoundCurves[k].stateMask = mask;
        floats = floats || (mask != 0 && IsFloatBind(m_BoundCurves[k].bindType));
    }
    // The float runs the blend takes state by state: entries with the same states, at most
    // kMaxFloatRun of them, each given its blocks of the segment caches.
    size_t groups = 0;
    for (size_t k = 0; k < m_BoundCurves.size();)
    {
        AnimationBoundCurve& first = m_BoundCurves[k];
        first.segmentGroup = 0;
        first.floatRun = 0;
        first.plainFloatRun = false;
        first.contiguousFloatRun = false;
        if (first.stateMask == 0 || !IsFloatBind(first.bindType))
        {
            ++k;
            continue;
        }
        size_t end = k + 1;
        bool plain = first.bindType == kBindFloat && first.customBinding == nullptr;
        bool contiguous = plain;
        while (end < m_BoundCurves.size() && end - k < kMaxFloatRun && m_BoundCurves[end].stateMask == first.stateMask &&
               IsFloatBind(m_BoundCurves[end].bindType))
        {
            const AnimationBoundCurve& entry = m_BoundCurves[end];
            plain = plain && entry.bindType == kBindFloat && entry.customBinding == nullptr &&
                    entry.targetObject == first.targetObject;
            contiguous = contiguous && plain && entry.targetAddress == static_cast<float*>(first.targetAddress) + (end - k);
            ++end;
        }
        first.segmentGroup = uint32_t(groups);
        first.floatRun = uint16_t(end - k);
        first.plainFloatRun = plain;
        first.contiguousFloatRun = contiguous;
        groups += (end - k + kSegmentLanes - 1) / kSegmentLanes;
        for (size_t j = k + 1; j < end; ++j)
        {
            m_BoundCurves[j].segmentGroup = 0;
            m_BoundCurves[j].floatRun = 0;
            m_BoundCurves[j].plainFloatRun = false;
            m_BoundCurves[j].contiguousFloatRun = false;
        }
        k = end;
    }
    ResetSegmentCaches(floats ? count : 0, groups);
    return true;
}

void Animation::PrefetchSegmentCaches() const
{
    // The blend walks several states' blocks at once, from lines the last frame left in the
    // outer caches, after reading each state's run ranges: ask for both before the checks and the
    // weighing, so their misses overlap. At most 4 KB of blocks: more would push the first lines
    // out of the inner cache before the blend reads them.
    static constexpr size_t kMaxPrefetchBytes = 4096;
    const size_t blocks = size_t(m_ActiveStateCount) * m_SegmentGroups;
    auto prefetch = [](const void* data, size_t bytes)
    {
        const char* at = static_cast<const char*>(data);
        for (const char* end = at + std::min(bytes, kMaxPrefetchBytes); at < end; at += 64)
            __builtin_prefetch(at);
    };
    prefetch(m_SegmentRanges.data(), blocks * sizeof(SegmentRange));
}

void Animation::ResetSegmentCaches(int slots, size_t groups)
{
    ReleaseSharedSegments();
    m_SegmentGroups = 0;
    if (slots == 0 || groups == 0)
        return;
    const size_t blocks = size_t(slots) * groups;
    // No memory for them: the blend evaluates through the curves' own caches.
    if (m_SegmentCaches.size() < blocks && !m_SegmentCaches.resize_uninitialized(blocks))
        return;
    if (m_SegmentColdBlocks.size() < blocks && !m_SegmentColdBlocks.resize_uninitialized(blocks))
        return;
    if (m_SegmentRanges.size() < blocks && !m_SegmentRanges.resize_uninitialized(blocks))
        return;
    // Empty: the first pass tests each lane, then sets each run's range. Past the blocks in use
    // the elements keep what the last reset gave them, so they too are ranges holding no set.
    std::fill(m_SegmentRanges.data(), m_SegmentRanges.data() + blocks,
              SegmentRange{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           0.0f, false, -1});
    m_SegmentGroups = groups;
    for (size_t b = 0; b < blocks; ++b)
    {
        float* lanes = m_SegmentCaches.data()[b].lanes;
        // No time lies in [+inf, -inf): every lane misses until its curve fills it.
        std::fill(lanes, lanes + kSegmentBlockFloats, 0.0f);
        float* cold = m_SegmentColdBlocks.data()[b].lanes;
        std::fill(cold + kSegmentStart * kSegmentLanes, cold + (kSegmentStart + 1) * kSegmentLanes,
                  std::numeric_limits<float>::infinity());
        std::fill(cold + kSegmentEnd * kSegmentLanes, cold + (kSegmentEnd + 1) * kSegmentLanes,
                  -std::numeric_limits<float>::infinity());
        std::fill(cold + kSegmentHint * kSegmentLanes, cold + kSegmentColdBlockFloats, 0.0f);
    }
}

template <typename Contributes>
void Animation::BlendProperty(size_t k, AnimationState* const* states, const float* weights, int count,
                              Contributes&& contributes, Object*& pendingTarget)
{
    const AnimationBoundCurve& entry = m_BoundCurves[k];
    const int32_t type = entry.bindType;
    if (type == kBindLocalRotation || type == kBindLocalEuler)
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        bool sampled = false;
        for (int i = 0; i < count; ++i)
        {
            if (!contributes(i))
                continue;
            const Quaternionf q = SampleRotation(type, states[i]->GetCurves()[k], states[i]->GetWrappedTime());
            const float s = Dot(sum, q) >= 0.0f ? 1.0f : -1.0f;
            sum = sum + q * (s * weights[i]);
            sampled = true;
        }
        if (sampled)
            static_cast<Transform*>(entry.targetObject)->SetLocalRotationNoNotify(NormalizedOrIdentity(sum));
    }
    else if (type == kBindLocalPosition || type == kBindLocalScale)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        bool sampled = false;
        for (int i = 0; i < count; ++i)
        {
            if (!contributes(i))
                continue;
            const Vector3Curve* curve = static_cast<const Vector3Curve*>(states[i]->GetCurves()[k]);
            sum = sum + curve->curve.EvaluateClamp(states[i]->GetWrappedTime()) * weights[i];
            sampled = true;
        }
        if (!sampled)
            return;
        Transform* transform = static_cast<Transform*>(entry.targetObject);
        if (type == kBindLocalPosition)
            transform->SetLocalPositionNoNotify(sum);
        else
            transform->SetLocalScaleNoNotify(sum);
    }
    else if (type != kUnbound)
    {
        float sum = 0.0f;
        bool sampled = false;
        for (int i = 0; i < count; ++i)
        {
            if (!contributes(i))
                continue;
            const FloatCurve* curve = static_cast<const FloatCurve*>(states[i]->GetCurves()[k]);
            sum += curve->curve.Evaluate(states[i]->GetWrappedTime()) * weights[i];
            sampled = true;
        }
        if (sampled)
            WriteBlendedFloat(entry, sum, pendingTarget);
    }
}

void Animation::BlendActiveStates()
{
    const int count = m_ActiveStateCount;
    float weights[kMaxActiveStates];
    bool contributes[kMaxActiveStates];
    auto weigh = [&](uint32_t mask)
    {
        // The weighing is a function of the mask and the states' layers and weights alone: when
        // they are those of the last weighing, so are its weights.
        bool same = mask == m_LastWeighing.mask && count == m_LastWeighing.count;
        for (int i = 0; i < count && same; ++i)
            same = std::bit_cast<uint32_t>(m_ActiveStates[i]->GetWeight()) ==
                       m_LastWeighing.states[i].weightBits &&
                   m_ActiveStates[i]->GetLayer() == m_LastWeighing.states[i].layer;
        if (same)
        {
            for (int i = 0; i < count; ++i)
                weights[i] = m_LastWeighing.states[i].blendWeight;
            return;
        }
        for (int i = 0; i < count; ++i)
            contributes[i] = (mask & (1u << i)) != 0;
        ComputeBlendWeights(m_ActiveStates, count, contributes, weights);
        m_LastWeighing.mask = mask;
        m_LastWeighing.count = count;
        for (int i = 0; i < count; ++i)
            m_LastWeighing.states[i] = {std::bit_cast<uint32_t>(m_ActiveStates[i]->GetWeight()),
                                        m_ActiveStates[i]->GetLayer(), weights[i]};
    };
    // Weighed when the first driven entry needs it, again whenever the states driving change.
    uint32_t previous = 0;
    Object* pending = nullptr;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const uint32_t mask = m_BoundCurves[k].stateMask;
        if (mask == 0)
            continue;
        if (mask != previous)
        {
            weigh(mask);
            previous = mask;
        }
        if (!IsFloatBind(m_BoundCurves[k].bindType))
        {
            BlendProperty(k, m_ActiveStates, weights, count, [mask](int i) { return (mask & (1u << i)) != 0; },
                          pending);
            continue;
        }
        // A run of float properties with the same states is blended state by state: each state's
        // curves are independent sums, which the processor overlaps. Each sum still adds the
        // states in their order, as the property-by-property blend does.
        const size_t end = k + m_BoundCurves[k].floatRun;
        // Four properties at a time, each from the state's own segment cache.
        alignas(16) float sums[kMaxFloatRun];
        const size_t length = end - k;
        const size_t groups = m_SegmentGroups;
        if (groups == 0)
            std::fill(sums, sums + length, 0.0f);
        for (int s = 0; s < count && groups == 0; ++s)
        {
            if ((mask & (1u << s)) == 0)
                continue;
            void* const* curves = m_ActiveStates[s]->GetCurves() + k;
            const float time = m_ActiveStates[s]->GetWrappedTime();
            for (size_t j = 0; j < length; ++j)
                sums[j] += static_cast<const FloatCurve*>(curves[j])->curve.Evaluate(time) * weights[s];
        }
        // Block by block, each block's sum in a register across the states (in their order, as
        // the property-by-property blend adds them); fields that lie in order take it at once.
        float* const inOrder = groups != 0 && m_BoundCurves[k].contiguousFloatRun
                                   ? static_cast<float*>(m_BoundCurves[k].targetAddress)
                                   : nullptr;
        if (groups != 0)
        {
            struct Contributor
            {
                const AnimationState* state;
                // The state's own blocks, and those a holding run reads (a shared set's if it has one).
                float* blocks;
                const float* coefficients;
                float* cold;
                SegmentRange* range;
                __m128 time;
                __m128 weight;
                // The time less the run's shared start, when every lane has it.
                __m128 u;
            };
            Contributor contributors[kMaxActiveStates];
            int contributorCount = 0;
            // Whether every lane of every state driving the run holds the state's time.
            bool allHold = true;
            bool allShared = true;
            for (int s = 0; s < count; ++s)
                if ((mask & (1u << s)) != 0)
                {
                    const size_t first = size_t(s) * groups + m_BoundCurves[k].segmentGroup;
                    const float time = m_ActiveStates[s]->GetWrappedTime();
                    SegmentRange& range = m_SegmentRanges.data()[first];
                    allHold = allHold && range.start <= time && time < range.end;
                    allShared = allShared && range.startShared;
                    float* const own = m_SegmentCaches.data()[first].lanes;
                    contributors[contributorCount++] = {
                        m_ActiveStates[s],
                        own,
                        range.sharedBlocks >= 0 ? s_SharedSegments[size_t(range.sharedBlocks)].blocks->lanes
                                                : own,
                        m_SegmentColdBlocks.data()[first].lanes,
                        &range,
                        _mm_set1_ps(time),
                        _mm_set1_ps(weights[s]),
                        _mm_sub_ps(_mm_set1_ps(time), _mm_set1_ps(range.sharedStart))};
                }
            auto put = [&](size_t j, __m128 sum)
            {
                if (inOrder != nullptr)
                    _mm_storeu_ps(inOrder + j, sum);
                else
                    _mm_store_ps(sums + j, sum);
            };
            size_t j = 0;
            size_t b = 0;
            // No lane is tested: each block's polynomial at once, two blocks at a time, at the
            // time less the run's shared start, else less each lane's own start.
            auto blendHolding = [&](auto shared)
            {
                auto values = [&](const Contributor& c, size_t at, size_t lane)
                {
                    if constexpr (decltype(shared)::value)
                        return SegmentValuesAt(c.coefficients + at, c.u);
                    else
                        return SegmentValues(c.coefficients + at,
                                             c.cold + lane / kSegmentLanes * kSegmentColdBlockFloats, c.time);
                };
                for (; j + 2 * kSegmentLanes <= length; j += 2 * kSegmentLanes, b += 2 * kSegmentBlockFloats)
                {
                    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
                    for (int i = 0; i < contributorCount; ++i)
                    {
                        const Contributor& c = contributors[i];
                        low = _mm_add_ps(low, _mm_mul_ps(values(c, b, j), c.weight));
                        high =
                            _mm_add_ps(high, _mm_mul_ps(values(c, b + kSegmentBlockFloats, j + kSegmentLanes),
                                                        c.weight));
                    }
                    put(j, low);
                    put(j + kSegmentLanes, high);
                }
                for (; j < length; j += kSegmentLanes, b += kSegmentBlockFloats)
                {
                    __m128 sum = _mm_setzero_ps();
                    for (int i = 0; i < contributorCount; ++i)
                        sum = _mm_add_ps(sum,
                                         _mm_mul_ps(values(contributors[i], b, j), contributors[i].weight));
                    if (j + kSegmentLanes <= length)
                        put(j, sum);
                    else
                    {
                        _mm_store_ps(sums + j, sum);
                        for (size_t l = j; inOrder != nullptr && l < length; ++l)
                            inOrder[l] = sums[l];
                    }
                }
            };
            if (allHold && allShared) [[likely]]
                blendHolding(std::true_type());
            else if (allHold)
                blendHolding(std::false_type());
            else
            {
                // The cold blocks of a state's properties from j on.
                auto ColdBlocks = [](const Contributor& c, size_t j)
                { return c.cold + j / kSegmentLanes * kSegmentColdBlockFloats; };
                for (; j + 2 * kSegmentLanes <= length; j += 2 * kSegmentLanes, b += 2 * kSegmentBlockFloats)
                {
                    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
                    for (int i = 0; i < contributorCount; ++i)
                    {
                        const Contributor& c = contributors[i];
                        __m128 a, d;
                        SampleFloatLanePair(*c.state, k + j, c.blocks + b, ColdBlocks(c, j), c.time, a, d);
                        low = _mm_add_ps(low, _mm_mul_ps(a, c.weight));
                        high = _mm_add_ps(high, _mm_mul_ps(d, c.weight));
                    }
                    put(j, low);
                    put(j + kSegmentLanes, high);
                }
                for (; j + kSegmentLanes <= length; j += kSegmentLanes, b += kSegmentBlockFloats)
                {
                    __m128 sum = _mm_setzero_ps();
                    for (int i = 0; i < contributorCount; ++i)
                    {
                        const Contributor& c = contributors[i];
                        const __m128 value = SampleFloatLanes(*c.state, k + j, c.blocks + b, ColdBlocks(c, j),
                                                              kSegmentLanes, c.time);
                        sum = _mm_add_ps(sum, _mm_mul_ps(value, c.weight));
                    }
                    put(j, sum);
                }
                if (j < length)
                {
                    __m128 sum = _mm_setzero_ps();
                    for (int i = 0; i < contributorCount; ++i)
                    {
                        const Contributor& c = contributors[i];
                        const __m128 value = SampleFloatLanes(*c.state, k + j, c.blocks + b, ColdBlocks(c, j),
                                                              length - j, c.time);
                        sum = _mm_add_ps(sum, _mm_mul_ps(value, c.weight));
                    }
                    _mm_store_ps(sums + j, sum);
                    for (; inOrder != nullptr && j < length; ++j)
                        inOrder[j] = sums[j];
                }
            }
            // The lanes that missed were refilled: the ranges of the states that were not whole
            // follow them (a state whose lanes all held had none to refill), and so do their shared
            // sets. A run holding no time shares nothing: it is never read from a set.
            for (int i = 0; i < contributorCount && !allHold; ++i)
            {
                const Contributor& c = contributors[i];
                const float time = _mm_cvtss_f32(c.time);
                if (c.range->start <= time && time < c.range->end)
                    continue;
                ReleaseSegmentBlocks(c.range->sharedBlocks);
                *c.range = RunRange(c.cold, length);
                if (c.range->start < c.range->end)
                    c.range->sharedBlocks =
                        ShareSegmentBlocks(reinterpret_cast<const SegmentBlock*>(c.blocks),
                                           (length + kSegmentLanes - 1) / kSegmentLanes);
            }
        }
        if (m_BoundCurves[k].plainFloatRun)
        {
            // Plain fields of one target: stores (one block when they lie in order), and the
            // target's notification when the writes moved on to it.
            if (m_BoundCurves[k].contiguousFloatRun)
            {
                if (inOrder == nullptr)
                    std::memcpy(m_BoundCurves[k].targetAddress, sums, length * sizeof(float));
            }
            else
                for (size_t j = 0; j < length; ++j)
                    *static_cast<float*>(m_BoundCurves[k + j].targetAddress) = sums[j];
            Object* target = m_BoundCurves[k].targetObject;
            if (pending != target)
            {
                if (pending != nullptr)
                    NotifyAnimatedTarget(*pending);
                pending = target;
            }
        }
        else
            for (size_t j = 0; j < length; ++j)
                WriteBlendedFloat(m_BoundCurves[k + j], sums[j], pending);
        k = end - 1;
    }
    if (pending != nullptr)
        NotifyAnimatedTarget(*pending);
}

void Animation::BlendAllStates()
{
    const size_t count = m_AnimationStates.size();
    ScratchArray<float> weights(count);
    ScratchArray<bool> contributes(count);
    AnimationState* const* states = m_AnimationStates.data();
    Object* pending = nullptr;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        if (m_BoundCurves[k].bindType == kUnbound)
            continue;
        for (size_t i = 0; i < count; ++i)
        {
            void** curves = states[i]->GetCurves();
            contributes[i] = IsCandidate(*states[i], kBlendWeighted) && curves != nullptr && curves[k] != nullptr;
        }
        ComputeBlendWeights(states, int(count), contributes.Data(), weights.Data());
        float* w = weights.Data();
        bool* c = contributes.Data();
        BlendProperty(k, states, w, int(count), [w, c](int i) { return c[i] && w[i] > kAnimationWeightEpsilon; },
                      pending);
    }
    if (pending != nullptr)
        NotifyAnimatedTarget(*pending);
}

void Animation::ApplyAdditiveStates()
{
    if (!m_HasTransformEntries)
        return;
    ScratchArray<AnimationState*> additive(m_AnimationStates.size());
    int count = 0;
    for (AnimationState* state : m_AnimationStates)
        if (IsCandidate(*state, kBlendAdditive))
            additive[size_t(count++)] = state;
    if (count == 0)
        return;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        const AnimationBoundCurve& entry = m_BoundCurves[k];
        const int32_t type = entry.bindType;
        if (type < kBindLocalPosition || type > kBindLocalEuler)
            continue;
        Transform& transform = *static_cast<Transform*>(entry.targetObject);
        bool applied = false;
        if (type == kBindLocalRotation || type == kBindLocalEuler)
        {
            Quaternionf current = transform.GetLocalRotation();
            for (int s = 0; s < count; ++s)
            {
                AnimationState& state = *additive[size_t(s)];
                const void* record = state.GetCurves() != nullptr ? state.GetCurves()[k] : nullptr;
                if (record == nullptr)
                    continue;
                const float a = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                const Quaternionf q = SampleRotation(type, record, state.GetWrappedTime());
                Quaternionf d = Conjugated(FirstKeyRotation(type, record)) * q;
                if (d.w < 0.0f)
                    d = -d;
                const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
                current = current * NormalizedOrIdentity(identity + (d - identity) * a);
                applied = true;
            }
            if (applied)
                transform.SetLocalRotationNoNotify(NormalizedOrIdentity(current));
        }
        else
        {
            Vector3f current = type == kBindLocalPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
            for (int s = 0; s < count; ++s)
            {
                AnimationState& state = *additive[size_t(s)];
                const Vector3Curve* curve =
                    state.GetCurves() != nullptr ? static_cast<const Vector3Curve*>(state.GetCurves()[k]) : nullptr;
                if (curve == nullptr)
                    continue;
                const float a = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                current = current + (curve->curve.EvaluateClamp(state.GetWrappedTime()) - curve->curve.GetKey(0).value) * a;
                applied = true;
            }
            if (!applied)
                continue;
            if (type == kBindLocalPosition)
                transform.SetLocalPositionNoNotify(current);
            else
                transform.SetLocalScaleNoNotify(current);
        }
    }
}

void Animation::NotifyAffectedTransforms()
{
    const int flags = m_TransformChangeMask | (m_AnimatePhysics ? kAnimatePhysicsChangeFlag : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->NotifyChanged(flags);
}

// ---- One clip onto a game object

void AnimationClip::SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode)
{
    const std::pair<float, float> range = clip.GetRange();
    const float wrapped = WrapTime(time, range.first, range.second, wrapMode);
    Transform* root = static_cast<Transform*>(gameObject.FindTransform());
    if (root == nullptr)
        return;
    LegacyAnimationBinder& binder = GetLegacyAnimationBinder();
    if (CallAnimatorSampleSingleClip(gameObject, clip, time))
        return;

    auto usable = [](const auto& curve)
    {
        const int count = curve.GetKeyCount();
        return count > 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(count - 1).time);
    };
    // Binding one key needs no hash: the key never enters a set.
    AnimationBoundCurve bound;
    for (QuaternionCurve& c : clip.m_RotationCurves)
        if (usable(c.curve) && binder.BindCurve(CurveKey(c.path.c_str(), 4, "m_LocalRotation", nullptr, 0), *root, bound))
            static_cast<Transform*>(bound.targetObject)
                ->SetLocalRotationNoNotify(NormalizedOrIdentity(c.curve.EvaluateClamp(wrapped)));
    for (Vector3Curve& c : clip.m_EulerCurves)
        if (usable(c.curve) && binder.BindCurve(CurveKey(c.path.c_str(), 4, "m_LocalRotation", nullptr, 0), *root, bound))
        {
            const int order = c.curve.GetRotationOrder();
            const RotationOrder rotationOrder =
                order >= 0 && order < kRotationOrderCount ? RotationOrder(order) : kOrderDefault;
            static_cast<Transform*>(bound.targetObject)
                ->SetLocalRotationNoNotify(
                    EulerToQuaternion(c.curve.EvaluateClamp(wrapped) * kClipDegreesToRadians, rotationOrder));
        }
    for (Vector3Curve& c : clip.m_PositionCurves)
        if (usable(c.curve) && binder.BindCurve(CurveKey(c.path.c_str(), 4, "m_LocalPosition", nullptr, 0), *root, bound))
            static_cast<Transform*>(bound.targetObject)->SetLocalPositionNoNotify(c.curve.EvaluateClamp(wrapped));
    for (Vector3Curve& c : clip.m_ScaleCurves)
        if (usable(c.curve) && binder.BindCurve(CurveKey(c.path.c_str(), 4, "m_LocalScale", nullptr, 0), *root, bound))
            static_cast<Transform*>(bound.targetObject)->SetLocalScaleNoNotify(c.curve.EvaluateClamp(wrapped));
    for (FloatCurve& c : clip.m_FloatCurves)
    {
        if (!usable(c.curve))
            continue;
        Object* script = c.script.IsNull() ? nullptr : static_cast<Object*>(static_cast<MonoScript*>(c.script));
        if (!binder.BindCurve(CurveKey(c.path.c_str(), c.classID, c.attribute.c_str(), script, 0), *root, bound))
            continue;
        // A transform value named by a float curve has no float writer: skip it.
        if (bound.bindType >= kBindLocalPosition && bound.bindType <= kBindLocalEuler)
            continue;
        WriteBoundFloat(bound, c.curve.Evaluate(wrapped));
        NotifyBoundFloatTarget(bound);
    }
    root->SendPendingChanges();
}
