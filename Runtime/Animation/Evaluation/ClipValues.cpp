/*
 * Spreads a clip's flat array of floats, one per curve, over the typed slots of a value array, and
 * does the same for its first-frame, last-frame and reference values. Both paths find a slot's
 * curve through the binding's index tables under the same bounds rule, and both prefer quaternion
 * curves to Euler curves. They treat undriven slots differently: sampling writes the default and
 * sets the mask, while the delta path reads the mask and leaves such slots as they were. The one
 * thing kept between calls is a constant sign table.
 */
#include "Runtime/Animation/Evaluation/ClipValues.h"

#include "Runtime/Animation/Human/HumanMath.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace
{
// Per rotation order, the signs of the two product terms of each quaternion lane.
struct EulerSigns
{
    // Lanes run x, y, z, w. a signs the product that holds the cosine of the half y angle, b the
    // one that holds its sine.
    float a[4];
    float b[4];
};

struct EulerSignTable
{
    // The row is the rotation order code. a[0], a[2], a[3] and b[1] are 1 in each row: with a
    // single axis turned those are the terms that remain, so such a rotation is the same in every
    // order. The other four signs carry the order.
    EulerSigns orders[6];
    EulerSignTable()
        : orders{{{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
                 {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}}}
    {
    }
};

const EulerSignTable& ClipEulerSigns()
{
    // Built on the first call; the language makes that initialization happen once even when
    // several threads arrive together.
    static const EulerSignTable table;
    return table;
}

// The first curve of slot, or -1 when the clip does not drive it or its curves lie past the
// curves it evaluates.
int32_t ClipSlotCurve(const uint16_t* indices, uint32_t slot, uint32_t curveCount, uint32_t width)
{
    // The whole slot has to fit: a quaternion at curve 3 with 6 curves needs 3 + 4 = 7, so the
    // slot counts as undriven although some of its curves exist. The table must have an entry for
    // slot, since its length is not known here.
    if (indices == nullptr || indices[slot] == kAnimationSetNoCurve || uint32_t(indices[slot]) + width > curveCount)
        return -1;
    return indices[slot];
}

float4 ClipSlotQuaternion(const AnimationSet::Clip& binding, uint32_t slot, uint32_t curves, const float* v,
                          bool& driven)
{
    // Quaternion curves come first and are returned as sampled, without normalizing. Euler curves
    // are tried when the slot has no quaternion or its four curves do not fit. When driven comes
    // back false, the returned value carries no meaning.
    const int32_t q = ClipSlotCurve(binding.m_RotationIndex, slot, curves, 4);
    driven = true;
    if (q >= 0)
        return float4(v[q], v[q + 1], v[q + 2], v[q + 3]);
    const int32_t e = ClipSlotCurve(binding.m_EulerIndex, slot, curves, 3);
    if (e >= 0)
    {
        const int32_t order = binding.m_EulerRotationOrder != nullptr ? binding.m_EulerRotationOrder[slot] : 0;
        return ClipEulerToQuaternion(v[e], v[e + 1], v[e + 2], order);
    }
    driven = false;
    return float4();
}
} // namespace

float4 ClipEulerToQuaternion(float x, float y, float z, int32_t order)
{
    const EulerSigns& s = ClipEulerSigns().orders[order >= 0 && order < 6 ? order : 0];
    // The quaternion needs half angles. For (90, 0, 0), sx and cx are about 0.7071, cy and cz are
    // 1 and the other sines are 0, which leaves (0.7071, 0, 0, 0.7071). For order 0 the terms
    // below expand the product z * y * x.
    const float hx = x * kDegToRad * 0.5f, hy = y * kDegToRad * 0.5f, hz = z * kDegToRad * 0.5f;
    const float cx = PolyCos(hx), sx = PolySin(hx);
    const float cy = PolyCos(hy), sy = PolySin(hy);
    const float cz = PolyCos(hz), sz = PolySin(hz);
    return float4(cy * (sx * cz) * s.a[0] + sy * (cx * sz) * s.b[0], cy * (sx * sz) * s.a[1] + sy * (cx * cz) * s.b[1],
                  cy * (cx * sz) * s.a[2] + sy * (sx * cz) * s.b[2], cy * (cx * cz) * s.a[3] + sy * (sx * sz) * s.b[3]);
}

void ClipValuesToValueArray(const ValueArray& defaults, const float* v, const AnimationSet::Clip& binding,
                            uint32_t intMappingStride, ValueArray& output, ValueArrayMask& mask, bool defaultMaskFlag)
{
    // v must hold at least this many floats. Apart from the float block, the loops run over the
    // output's sizes, so defaults and mask must have at least as many slots of those types.
    const uint32_t curves = binding.m_CurveCountToEvaluate;
    for (uint32_t i = 0; i < output.m_PositionValues.size(); ++i)
    {
        const int32_t c = ClipSlotCurve(binding.m_PositionIndex, i, curves, 3);
        output.m_PositionValues[i] = c >= 0 ? float3(v[c], v[c + 1], v[c + 2]) : defaults.m_PositionValues[i];
        mask.m_PositionMask[i] = c >= 0 || defaultMaskFlag;
    }
    for (uint32_t i = 0; i < output.m_QuaternionValues.size(); ++i)
    {
        bool driven = false;
        const float4 q = ClipSlotQuaternion(binding, i, curves, v, driven);
        output.m_QuaternionValues[i] = driven ? q : defaults.m_QuaternionValues[i];
        mask.m_QuaternionMask[i] = driven || defaultMaskFlag;
    }
    for (uint32_t i = 0; i < output.m_ScaleValues.size(); ++i)
    {
        const int32_t c = ClipSlotCurve(binding.m_ScaleIndex, i, curves, 3);
        output.m_ScaleValues[i] = c >= 0 ? float3(v[c], v[c + 1], v[c + 2]) : defaults.m_ScaleValues[i];
        mask.m_ScaleMask[i] = c >= 0 || defaultMaskFlag;
    }
    // Floats are most of the values: one select per slot over raw arrays.
    {
        const uint32_t n = std::min({output.m_FloatValues.size(), defaults.m_FloatValues.size(), mask.m_FloatMask.size()});
        float* out = output.m_FloatValues.begin();
        bool* flags = mask.m_FloatMask.begin();
        const float* fallback = defaults.m_FloatValues.begin();
        const uint16_t* index = binding.m_FloatIndex;
        uint32_t i = 0;
        // Zero curves must skip the vector loop, because its undriven lanes read v[0].
        if (index != nullptr && curves != 0)
        {
            // Four slots at a time: a slot is driven when its curve lies below both the curves
            // evaluated and the no-curve mark; an undriven slot reads curve 0 and drops it.
            const uint32_t below = std::min<uint32_t>(curves, kAnimationSetNoCurve);
            const __m128i limit = _mm_set1_epi32(int32_t(below));
            const __m128i flagBits = _mm_set1_epi8(defaultMaskFlag ? 1 : 0);
            const __m128i one = _mm_set1_epi8(1);
            const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
            for (; i + 4 <= n; i += 4)
            {
                uint64_t stored;
                std::memcpy(&stored, index + i, sizeof(stored));
                const __m128i curve = _mm_unpacklo_epi16(_mm_cvtsi64_si128(int64_t(stored)), _mm_setzero_si128());
                const __m128i driven = _mm_cmplt_epi32(curve, limit);
                // Slots bound to four consecutive curves (as a clip's curves mostly are) read
                // them at once.
                const uint32_t first = index[i];
                // The single load needs both conditions. With 10 curves, slots bound to 8, 9, 10
                // and 11 are consecutive, but the last two are undriven and loading them would
                // read past the curves; they take the lane-by-lane path.
                const __m128i run = _mm_cmpeq_epi32(curve, _mm_add_epi32(_mm_set1_epi32(int32_t(first)), steps));
                __m128 sampled;
                if (_mm_movemask_epi8(_mm_and_si128(run, driven)) == 0xFFFF)
                    sampled = _mm_loadu_ps(v + first);
                else
                {
                    uint32_t c[4];
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        c[lane] = index[i + lane];
                        c[lane] = c[lane] < below ? c[lane] : 0u;
                    }
                    sampled = _mm_setr_ps(v[c[0]], v[c[1]], v[c[2]], v[c[3]]);
                }
                // This lane mask hides the ValueArrayMask parameter inside the loop, which is why
                // the flags are written through the pointer taken earlier.
                const __m128 mask = _mm_castsi128_ps(driven);
                _mm_storeu_ps(out + i,
                              _mm_or_ps(_mm_and_ps(mask, sampled), _mm_andnot_ps(mask, _mm_loadu_ps(fallback + i))));
                // Each driven lane is all ones or zero and stays so through both signed packs; the
                // AND then makes it a bool of 1 or 0. Lanes driven, not, not, driven with a false
                // default flag store the bytes 1, 0, 0, 1.
                const __m128i words = _mm_packs_epi32(driven, driven);
                const __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_packs_epi16(words, words), one), flagBits);
                const int32_t packed = _mm_cvtsi128_si32(bytes);
                std::memcpy(flags + i, &packed, sizeof(packed));
            }
        }
        // Takes the last one to three slots, or all of them when there is no index table or no
        // curve; they then get the defaults.
        for (; i < n; ++i)
        {
            const uint32_t c = index != nullptr ? index[i] : kAnimationSetNoCurve;
            const bool driven = c != kAnimationSetNoCurve && c < curves;
            out[i] = driven ? v[c] : fallback[i];
            flags[i] = driven | defaultMaskFlag;
        }
    }
    const char* table = reinterpret_cast<const char*>(binding.m_IntMapping);
    for (uint32_t i = 0; i < output.m_IntValues.size(); ++i)
    {
        const int32_t c = ClipSlotCurve(binding.m_IntIndex, i, curves, 1);
        // Starting from the default means that a rejected key needs no branch of its own. The mask
        // below still reports the slot as driven in that case.
        int32_t value = defaults.m_IntValues[i];
        if (c >= 0)
        {
            // Truncated toward zero, never rounded: the value selects a discrete key. The value is
            // sampled from clip data, so a key outside the table reads nothing.
            const float key = v[c];
            // The range is tested before the cast because converting a NaN or an out-of-range
            // float is undefined; a NaN fails the comparisons and keeps the default. With four
            // entries, 2.9 reads entry 2 and 4.0 reads none. The lower limit is -1 because -0.5
            // truncates to entry 0.
            if (table == nullptr)
            {
                // A binding without a table (no object-reference curves) takes the key itself.
                if (key > -2147483648.0f && key < 2147483648.0f)
                    value = int32_t(key);
            }
            else if (key > -1.0f && key < float(binding.m_IntMappingCount))
                std::memcpy(&value, table + size_t(int64_t(key)) * intMappingStride, sizeof(value));
        }
        output.m_IntValues[i] = value;
        mask.m_IntMask[i] = c >= 0 || defaultMaskFlag;
    }
}

void ClipDeltaToValueArrays(const ClipMuscleConstant& constant, const AnimationSet::Clip& binding,
                            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // Limiting the count to the stored deltas as well keeps every delta[c + k] below inside the
    // array.
    const uint32_t curves = std::min(binding.m_CurveCountToEvaluate, constant.m_ValueArrayDelta.size());
    const ValueDelta* delta = constant.m_ValueArrayDelta.begin();
    // A reference pose shorter than the curves would leave some without a value: the first frame
    // stands for all of them then.
    const bool hasPose = constant.m_ValueArrayReferencePose.size() != 0 && constant.m_ValueArrayReferencePose.size() >= curves;
    const float* pose = constant.m_ValueArrayReferencePose.begin();
    auto ref = [&](uint32_t c) { return hasPose ? pose[c] : delta[c].m_Start; };
    for (uint32_t i = 0; i < start.m_PositionValues.size(); ++i)
    {
        const int32_t c = mask.m_PositionMask[i] ? ClipSlotCurve(binding.m_PositionIndex, i, curves, 3) : -1;
        if (c < 0)
            continue;
        start.m_PositionValues[i] = float3(delta[c].m_Start, delta[c + 1].m_Start, delta[c + 2].m_Start);
        stop.m_PositionValues[i] = float3(delta[c].m_Stop, delta[c + 1].m_Stop, delta[c + 2].m_Stop);
        reference.m_PositionValues[i] = float3(ref(c), ref(c + 1), ref(c + 2));
    }
    for (uint32_t i = 0; i < start.m_QuaternionValues.size(); ++i)
    {
        if (!mask.m_QuaternionMask[i])
            continue;
        // The same precedence as in ClipSlotQuaternion. The two must agree, or a slot with both
        // kinds of curves would be sampled from one and get its start and stop from the other.
        const int32_t q = ClipSlotCurve(binding.m_RotationIndex, i, curves, 4);
        if (q >= 0)
        {
            start.m_QuaternionValues[i] = float4(delta[q].m_Start, delta[q + 1].m_Start, delta[q + 2].m_Start, delta[q + 3].m_Start);
            stop.m_QuaternionValues[i] = float4(delta[q].m_Stop, delta[q + 1].m_Stop, delta[q + 2].m_Stop, delta[q + 3].m_Stop);
            reference.m_QuaternionValues[i] = float4(ref(q), ref(q + 1), ref(q + 2), ref(q + 3));
            continue;
        }
        const int32_t e = ClipSlotCurve(binding.m_EulerIndex, i, curves, 3);
        if (e < 0)
            continue;
        const int32_t order = binding.m_EulerRotationOrder != nullptr ? binding.m_EulerRotationOrder[i] : 0;
        start.m_QuaternionValues[i] = ClipEulerToQuaternion(delta[e].m_Start, delta[e + 1].m_Start, delta[e + 2].m_Start, order);
        stop.m_QuaternionValues[i] = ClipEulerToQuaternion(delta[e].m_Stop, delta[e + 1].m_Stop, delta[e + 2].m_Stop, order);
        reference.m_QuaternionValues[i] = ClipEulerToQuaternion(ref(e), ref(e + 1), ref(e + 2), order);
    }
    for (uint32_t i = 0; i < start.m_ScaleValues.size(); ++i)
    {
        const int32_t c = mask.m_ScaleMask[i] ? ClipSlotCurve(binding.m_ScaleIndex, i, curves, 3) : -1;
        if (c < 0)
            continue;
        start.m_ScaleValues[i] = float3(delta[c].m_Start, delta[c + 1].m_Start, delta[c + 2].m_Start);
        stop.m_ScaleValues[i] = float3(delta[c].m_Stop, delta[c + 1].m_Stop, delta[c + 2].m_Stop);
        reference.m_ScaleValues[i] = float3(ref(c), ref(c + 1), ref(c + 2));
    }
    for (uint32_t i = 0; i < start.m_FloatValues.size(); ++i)
    {
        const int32_t c = mask.m_FloatMask[i] ? ClipSlotCurve(binding.m_FloatIndex, i, curves, 1) : -1;
        if (c < 0)
            continue;
        start.m_FloatValues[i] = delta[c].m_Start;
        stop.m_FloatValues[i] = delta[c].m_Stop;
        reference.m_FloatValues[i] = ref(c);
    }
}
