/*
 * Builds the records of typed animation values and blends them slot by slot. Each record is
 * created as one block with its arrays right behind it, so one Deallocate with the creating
 * allocator frees it. The masks and weights cover five kinds; bools have neither, so they take
 * part only in plain and mapped copies. A weighted blend calls ValueArrayAddWeighted once per
 * input on the same accumulator, weights and mask, then ValueArrayFinishBlend once. Layers go
 * through ValueArrayBlendLayer in order, sharing one output and one mask of untouched slots. The
 * blends and slot copies clamp to the shortest array involved, so records of different sizes can
 * meet.
 */
#include "Runtime/Animation/Evaluation/ValueArray.h"

#include "Runtime/Animation/Evaluation/OrderedLanes.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Points an array at memory inside its record's block. An empty array gets null, because the
// cursor then stands where the next kind begins, or at the end of the block.
template <typename T>
void PlaceArray(BlobArray<T>& array, char* memory, uint32_t count)
{
    array.count = count;
    array.data.Set(count != 0 ? reinterpret_cast<T*>(memory) : nullptr);
}

// The five masked kinds of a record in the order of the mask (the weight record lists ints
// before floats; MaskedArrays puts them back in this order).
template <typename Record, typename T>
struct Kinds
{
    // Pointers into the record itself, so they are good only while that record lives and stays in
    // place.
    BlobArray<T>* arrays[5];
};

// One function serves readers and writers, hence the const_cast. A caller that started from a
// const mask must only read through the result.
Kinds<ValueArrayMask, bool> MaskKinds(const ValueArrayMask& m)
{
    auto& mask = const_cast<ValueArrayMask&>(m);
    return {{&mask.m_PositionMask, &mask.m_QuaternionMask, &mask.m_ScaleMask, &mask.m_FloatMask, &mask.m_IntMask}};
}

// The same order as MaskKinds, with floats before ints, so that index 3 means floats for flags,
// weights and counts alike.
Kinds<ValueArrayWeight, float> WeightKinds(const ValueArrayWeight& w)
{
    auto& weights = const_cast<ValueArrayWeight&>(w);
    return {{&weights.m_PositionWeights, &weights.m_QuaternionWeights, &weights.m_ScaleWeights, &weights.m_FloatWeights,
             &weights.m_IntWeights}};
}

// The order of this list must match MaskKinds and WeightKinds. If it differed, CreateMaskedRecord
// would give a kind the length of another one.
uint32_t MaskedCount(const ValueArrayCounts& c, int kind)
{
    const uint32_t counts[5] = {c.positions, c.quaternions, c.scales, c.floats, c.ints};
    return counts[kind];
}

// Record of alignment 4 with the arrays of the five masked kinds right behind it, in one block:
// the arrays are reached by 32-bit offsets from the record, which two separate blocks (a temporary
// allocator spilling to the heap, a system heap) can lie out of reach of.
template <typename Record, typename T, typename KindsOf>
Record* CreateMaskedRecord(const ValueArrayCounts& counts, RuntimeAllocator& allocator, KindsOf kindsOf)
{
    static_assert(sizeof(Record) % alignof(T) == 0, "the arrays start aligned right behind the record");
    // Summed as size_t, so that adding the five 32-bit counts does not wrap at 32 bits where
    // size_t is wider.
    size_t total = 0;
    for (int kind = 0; kind < 5; ++kind)
        total += MaskedCount(counts, kind);
    // With 2 positions, 1 quaternion and 3 floats the total is 6 elements: 6 bytes of flags behind
    // a mask, or 24 bytes of floats behind a weight record. The positions start at element 0, the
    // quaternion at 2 and the floats at 3.
    char* storage = static_cast<char*>(allocator.Allocate(sizeof(Record) + total * sizeof(T), 4));
    Record* record = new (storage) Record();
    // With nothing to place, the arrays stay as the record's constructor left them.
    if (total == 0)
        return record;
    char* block = storage + sizeof(Record);
    // Zero bytes read as false in a mask and as 0.0f in a weight record, so a new record says that
    // nothing has been produced yet.
    std::memset(block, 0, total * sizeof(T));
    auto kinds = kindsOf(*record);
    for (int kind = 0; kind < 5; ++kind)
    {
        PlaceArray(*kinds.arrays[kind], block, MaskedCount(counts, kind));
        block += MaskedCount(counts, kind) * sizeof(T);
    }
    return record;
}

// The arrays share the record's block, so freeing the record frees them too. Null is accepted. The
// allocator must be the one that created the record.
template <typename Record, typename KindsOf>
void DestroyMaskedRecord(Record* record, RuntimeAllocator& allocator, KindsOf)
{
    if (record != nullptr)
        allocator.Deallocate(record);
}

// Leaves the fourth lane of a alone; only x, y and z are accumulated.
void AddXYZ(float3& a, const float3& s, float w)
{
    a.x += w * s.x;
    a.y += w * s.y;
    a.z += w * s.z;
}

// q and -q are the same rotation, so an input pointing away from the sum is added with its sign
// flipped; otherwise the two would cancel out. With a.w = 0.5, s.w = -1 and w = 0.5 the dot
// product is -0.5, w becomes -0.5 and a.w ends at 1. On an all-zero sum the dot product is 0, so
// the first input keeps its sign.
void AddSignAligned(float4& a, const float4& s, float w)
{
    if (Dot(s, a) < 0.0f)
        w = -w;
    a.x += w * s.x;
    a.y += w * s.y;
    a.z += w * s.z;
    a.w += w * s.w;
}

// All four lanes: base + (target − base)·w, or base + w·target for an additive layer.
template <typename V>
V LerpLanes(const V& base, const V& target, float w)
{
    // V must be four floats wide, because the loop reads and writes lanes 0 to 3 through float
    // pointers. For a float3 this includes lane3.
    V out = base;
    const float* b = reinterpret_cast<const float*>(&base);
    const float* t = reinterpret_cast<const float*>(&target);
    float* o = reinterpret_cast<float*>(&out);
    for (int lane = 0; lane < 4; ++lane)
        o[lane] = b[lane] + (t[lane] - b[lane]) * w;
    return out;
}
template <typename V>
V AddLanes(const V& base, const V& value, float w)
{
    V out = base;
    const float* b = reinterpret_cast<const float*>(&base);
    const float* v = reinterpret_cast<const float*>(&value);
    float* o = reinterpret_cast<float*>(&out);
    for (int lane = 0; lane < 4; ++lane)
        o[lane] = b[lane] + w * v[lane];
    return out;
}

// Scales a rotation by shrinking its vector part and normalizing again. At w = 1 this is q itself,
// normalized. At w = 0.5 the rotation (0, 0, 0.6, 0.8) becomes (0, 0, 0.3, 0.8) and, normalized,
// about (0, 0, 0.351, 0.936).
float4 WeightQuaternion(const float4& q, float w)
{
    return Normalize(float4(w * q.x, w * q.y, w * q.z, q.w));
}

// A slot past the end of the flags counts as not set, which lets masks of different lengths be
// combined.
bool IsFlagSet(const BlobArray<bool>& flags, uint32_t i)
{
    return i < flags.size() && flags[i];
}

// Calls f(slot) for every slot below count whose flag is set.
template <typename F>
void ForMasked(const BlobArray<bool>& flags, uint32_t count, F f)
{
    // Clamped to the flags here, so callers need to pass only the shortest length of their value
    // arrays.
    const uint32_t n = std::min(count, flags.size());
    for (uint32_t i = 0; i < n; ++i)
        if (flags[i])
            f(i);
}

// An index outside either array copies nothing and leaves the destination as it was.
template <typename T>
void CopySlot(const BlobArray<T>& source, uint32_t s, BlobArray<T>& destination, uint32_t d)
{
    if (s < source.size() && d < destination.size())
        destination[d] = source[s];
}

// s and d are slots within the array of that type, not entry numbers of a constant. Bools and
// triggers share one array, and an unknown type copies nothing. The caller has to check that both
// sides have the same type.
void CopyValueOfType(uint32_t type, const ValueArray& source, uint32_t s, ValueArray& destination, uint32_t d)
{
    switch (type)
    {
    case kValueTypeFloat: CopySlot(source.m_FloatValues, s, destination.m_FloatValues, d); break;
    case kValueTypeInt: CopySlot(source.m_IntValues, s, destination.m_IntValues, d); break;
    case kValueTypeBool:
    case kValueTypeTrigger: CopySlot(source.m_BoolValues, s, destination.m_BoolValues, d); break;
    case kValueTypePosition: CopySlot(source.m_PositionValues, s, destination.m_PositionValues, d); break;
    case kValueTypeQuaternion: CopySlot(source.m_QuaternionValues, s, destination.m_QuaternionValues, d); break;
    case kValueTypeScale: CopySlot(source.m_ScaleValues, s, destination.m_ScaleValues, d); break;
    default: break;
    }
}

template <typename T>
void CopyPrefix(const BlobArray<T>& source, BlobArray<T>& destination)
{
    // Slots of the destination beyond the source's length keep their values. The check for zero
    // keeps the null pointers of empty arrays away from memcpy.
    const uint32_t n = std::min(source.size(), destination.size());
    if (n != 0)
        std::memcpy(static_cast<void*>(destination.begin()), source.begin(), n * sizeof(T));
}

template <typename T>
void CopyWhereSet(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<bool>& flags)
{
    ForMasked(flags, std::min(source.size(), destination.size()), [&](uint32_t i) { destination[i] = source[i]; });
}

// Four bools (each 0 or 1) as four lane masks.
__m128 ValueFlagLanes(const bool* flags)
{
    // Reads exactly four flags, so the caller must have four left. Flags 1, 0, 0, 1 are widened to
    // the ints 1, 0, 0, 1, and the comparison turns each 1 into a lane of all ones and each 0 into
    // a lane of zeros.
    int32_t bytes;
    std::memcpy(&bytes, flags, sizeof(bytes));
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(words, zero));
}

__m128 SelectValueLanes(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    // A bitwise choice, so each mask lane must be all ones or all zeros. The chosen lane passes
    // through without any arithmetic.
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// The float kind, the bulk of most value arrays, as branch-free selects four slots at a time:
// a slot the source does not produce keeps its value bit for bit. Each slot takes the
// operations, in their operand order, of the one-slot loop this replaced.
void AddWeightedFloats(float* __restrict acc, float* __restrict weights, bool* __restrict accFlags,
                       const float* __restrict src, const bool* __restrict srcFlags, float w, uint32_t n)
{
    // The caller clamps n to all five arrays; nothing here checks a length. The __restrict
    // pointers also require that the arrays do not overlap.
    uint32_t i = 0;
    const __m128 wide = _mm_set1_ps(w);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 produced = ValueFlagLanes(srcFlags + i);
        // Fresh lanes are those the source produces and the accumulator has not produced yet. This
        // must be read before the flags are merged below, or no lane would ever be fresh.
        const __m128 fresh = _mm_andnot_ps(ValueFlagLanes(accFlags + i), produced);
        // Fresh lanes start from zero whatever the accumulator held, so it need not be cleared
        // first. A fresh slot holding 7 that takes 4 at weight 0.25 gets value 1 and weight 0.25;
        // a second input of 8 at 0.75 brings it to value 7 and weight 1.
        const __m128 weight = _mm_andnot_ps(fresh, _mm_loadu_ps(weights + i));
        const __m128 value = _mm_andnot_ps(fresh, _mm_loadu_ps(acc + i));
        const __m128 added = AddLanesInOrder(value, MulLanesInOrder(_mm_loadu_ps(src + i), wide));
        _mm_storeu_ps(weights + i, SelectValueLanes(produced, AddLanesInOrder(weight, wide), weight));
        _mm_storeu_ps(acc + i, SelectValueLanes(produced, added, value));
        // Merges four flags in one step. Since each byte is 0 or 1, the OR leaves bytes that are
        // valid bools.
        int32_t had, adds;
        std::memcpy(&had, accFlags + i, sizeof(had));
        std::memcpy(&adds, srcFlags + i, sizeof(adds));
        had |= adds;
        std::memcpy(accFlags + i, &had, sizeof(had));
    }
    // The last one to three slots, by the same steps: with n = 10 the wide loop handles slots 0 to
    // 7 and this one 8 and 9.
    for (; i < n; ++i)
    {
        const bool produced = srcFlags[i];
        const bool fresh = produced & !accFlags[i];
        const float weight = fresh ? 0.0f : weights[i];
        const float value = fresh ? 0.0f : acc[i];
        weights[i] = produced ? AddInOrder(weight, w) : weight;
        acc[i] = produced ? AddInOrder(value, MulInOrder(src[i], w)) : value;
        accFlags[i] = accFlags[i] | produced;
    }
}

void FinishFloats(float* __restrict values, const bool* __restrict flags, const float* __restrict weights,
                  const float* __restrict defaults, uint32_t n)
{
    uint32_t i = 0;
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(values + i);
        const __m128 wt = _mm_loadu_ps(weights + i);
        // Worked out for each lane and then kept only where the flag is set and the weight is
        // below 1. A value of 3 at weight 0.75 with a default of 8 becomes 3 + 0.25 * 8 = 5.
        const __m128 filled = AddLanesInOrder(v, MulLanesInOrder(_mm_sub_ps(one, wt), _mm_loadu_ps(defaults + i)));
        const __m128 take = _mm_and_ps(ValueFlagLanes(flags + i), _mm_cmplt_ps(wt, one));
        _mm_storeu_ps(values + i, SelectValueLanes(take, filled, v));
    }
    for (; i < n; ++i)
    {
        const float filled = AddInOrder(values[i], MulInOrder(1.0f - weights[i], defaults[i]));
        values[i] = (flags[i] & (weights[i] < 1.0f)) ? filled : values[i];
    }
}

template <typename Blend>
void BlendLayerFloatsBy(const float* __restrict defaults, const float* __restrict layer, const bool* __restrict layerFlags,
                        float* __restrict output, bool* __restrict untouched, uint32_t n, Blend blend)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        // The first layer to write a slot blends from the default; later ones blend from what the
        // layers below left in the output.
        const float base = untouched[i] ? defaults[i] : output[i];
        // A slot without a layer flag is written back unchanged, and its untouched flag survives,
        // so a later layer still finds the default as its base.
        output[i] = layerFlags[i] ? blend(base, layer[i]) : output[i];
        untouched[i] = untouched[i] & !layerFlags[i];
    }
}

// One loop per mode, so the mode is not tested per value.
void BlendLayerFloats(const float* defaults, const float* layer, const bool* layerFlags, float w, bool additive,
                      float* output, bool* untouched, uint32_t n)
{
    // Additive is tested first, so an additive layer is scaled by w even at 1 or more. A normal
    // layer at 1 or more takes the layer's value exactly instead of going past it.
    if (additive)
        BlendLayerFloatsBy(defaults, layer, layerFlags, output, untouched, n, [w](float base, float value) { return base + w * value; });
    else if (w < 1.0f)
        BlendLayerFloatsBy(defaults, layer, layerFlags, output, untouched, n,
                           [w](float base, float value) { return base + (value - base) * w; });
    else
        BlendLayerFloatsBy(defaults, layer, layerFlags, output, untouched, n, [](float, float value) { return value; });
}
} // namespace

// Counts entries and does not look at their m_Index. The arrays sized from this fit only if the
// entries of a type use the slots from 0 up to their count. Bools and triggers are added up
// together: one of each needs two bool slots.
ValueArrayCounts CountValues(const ValueArrayConstant& constant)
{
    ValueArrayCounts counts;
    for (const ValueConstant& value : constant.m_ValueArray)
    {
        switch (value.m_Type)
        {
        case kValueTypeFloat: ++counts.floats; break;
        case kValueTypeInt: ++counts.ints; break;
        case kValueTypeBool:
        case kValueTypeTrigger: ++counts.bools; break;
        case kValueTypePosition: ++counts.positions; break;
        case kValueTypeQuaternion: ++counts.quaternions; break;
        case kValueTypeScale: ++counts.scales; break;
        default: break;
        }
    }
    return counts;
}

// The 3 stands for the 48-byte record itself. With 2 positions, 1 quaternion, 3 floats, 1 int and
// 5 bools this is 16 * 6 + 4 * 4 + 5 = 117 bytes. The casts to size_t come before the sums, so
// these are not done in 32 bits.
size_t ValueArrayBlockSize(const ValueArrayCounts& c)
{
    return 16 * (size_t(c.positions) + c.quaternions + c.scales + 3) + 4 * (size_t(c.floats) + c.ints) + c.bools;
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateValueArray(CountValues(constant), allocator);
}

ValueArray* CreateValueArray(const ValueArrayCounts& counts, RuntimeAllocator& allocator)
{
    static_assert(sizeof(ValueArray) == 48, "the record takes the three 16-byte slots of the block size");
    // The arrays follow in falling order of element size: 16, then 4, then 1 byte. As the record
    // is 48 bytes long, each kind starts aligned without padding, which ValueArrayBlockSize relies
    // on; a new kind has to change both places.
    char* block = static_cast<char*>(allocator.Allocate(ValueArrayBlockSize(counts), 64));
    ValueArray* values = new (block) ValueArray();
    char* cursor = block + sizeof(ValueArray);
    PlaceArray(values->m_PositionValues, cursor, counts.positions);
    for (uint32_t i = 0; i < counts.positions; ++i)
        new (cursor + 16 * i) float3(0.0f, 0.0f, 0.0f);
    cursor += 16 * size_t(counts.positions);
    PlaceArray(values->m_QuaternionValues, cursor, counts.quaternions);
    // Quaternions start as the identity rotation, not as zero, which would be no rotation at all.
    for (uint32_t i = 0; i < counts.quaternions; ++i)
        new (cursor + 16 * i) float4(0.0f, 0.0f, 0.0f, 1.0f);
    cursor += 16 * size_t(counts.quaternions);
    PlaceArray(values->m_ScaleValues, cursor, counts.scales);
    for (uint32_t i = 0; i < counts.scales; ++i)
    {
        float3* scale = new (cursor + 16 * i) float3(1.0f, 1.0f, 1.0f);
        // The fourth lane is set as well, since LerpLanes and AddLanes blend all four lanes of a
        // scale.
        scale->lane3 = 1.0f;
    }
    cursor += 16 * size_t(counts.scales);
    PlaceArray(values->m_FloatValues, cursor, counts.floats);
    // Ints lie directly behind the floats, so the one memset that follows clears both kinds.
    PlaceArray(values->m_IntValues, cursor + 4 * size_t(counts.floats), counts.ints);
    std::memset(cursor, 0, 4 * (size_t(counts.floats) + counts.ints));
    cursor += 4 * (size_t(counts.floats) + counts.ints);
    PlaceArray(values->m_BoolValues, cursor, counts.bools);
    std::memset(cursor, 0, counts.bools);
    return values;
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateValueArrayMask(CountValues(constant), allocator);
}

// All flags start false. The counts of bools are ignored, as a mask has no flags for them.
ValueArrayMask* CreateValueArrayMask(const ValueArrayCounts& counts, RuntimeAllocator& allocator)
{
    return CreateMaskedRecord<ValueArrayMask, bool>(counts, allocator, MaskKinds);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator)
{
    return CreateValueArrayWeight(CountValues(constant), allocator);
}

// All weights start at 0. Like the mask, the record has no array for bools.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayCounts& counts, RuntimeAllocator& allocator)
{
    return CreateMaskedRecord<ValueArrayWeight, float>(counts, allocator, WeightKinds);
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeAllocator& allocator)
{
    // One block, the entries right behind the record: the record's offset pointer reaches them
    // only within a block, and an allocator that is not an arena puts separate blocks anywhere.
    static_assert(sizeof(ValueArrayConstant) % alignof(ValueConstant) == 0, "the entries start aligned");
    char* storage = static_cast<char*>(
        allocator.Allocate(sizeof(ValueArrayConstant) + sizeof(ValueConstant) * size_t(count), 4));
    ValueArrayConstant* constant = new (storage) ValueArrayConstant();
    if (count == 0)
        return constant;
    auto* entries = reinterpret_cast<ValueConstant*>(storage + sizeof(ValueArrayConstant));
    // Entry i gets the shared type and its own number i, so the entries use the slots 0 to count -
    // 1 without gaps, as CountValues needs.
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant{0, type, i};
    constant->m_ValueArray.count = count;
    constant->m_ValueArray.data.Set(entries);
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, RuntimeAllocator& allocator)
{
    // Asking for more entries than the source has copies them all: 10 out of 6 gives 6.
    count = std::min(count, source.m_ValueArray.size());
    // The type 0 is only a placeholder; the loop overwrites each entry whole, including the slot
    // it refers to.
    ValueArrayConstant* constant = CreateValueArrayConstant(0, count, allocator);
    for (uint32_t i = 0; i < count; ++i)
        constant->m_ValueArray[i] = source.m_ValueArray[i];
    return constant;
}

// Null is accepted. The value arrays lie in the same block and go with the record, so pointers to
// them end here too.
void DestroyValueRecord(ValueArray* values, RuntimeAllocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

void DestroyValueRecord(ValueArrayMask* mask, RuntimeAllocator& allocator)
{
    DestroyMaskedRecord(mask, allocator, MaskKinds);
}

void DestroyValueRecord(ValueArrayWeight* weights, RuntimeAllocator& allocator)
{
    DestroyMaskedRecord(weights, allocator, WeightKinds);
}

void DestroyValueRecord(ValueArrayConstant* constant, RuntimeAllocator& allocator)
{
    if (constant != nullptr)
        allocator.Deallocate(constant);
}

// A linear search that returns the entry's position in the constant, not its m_Index slot. If an
// id occurs twice, the first entry wins. A null constant and an unknown id both give -1.
int FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return static_cast<int>(i);
    return -1;
}

// Copies slot i to slot i for each kind without looking at ids, so it makes sense only when both
// arrays number their slots alike. For different layouts there are the mapped copies.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_PositionValues, destination.m_PositionValues);
    CopyPrefix(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyPrefix(source.m_ScaleValues, destination.m_ScaleValues);
    CopyPrefix(source.m_FloatValues, destination.m_FloatValues);
    CopyPrefix(source.m_IntValues, destination.m_IntValues);
    CopyPrefix(source.m_BoolValues, destination.m_BoolValues);
}

// Bools stay as they are in the destination, because the mask has no flags for them.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereSet(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionMask);
    CopyWhereSet(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionMask);
    CopyWhereSet(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleMask);
    CopyWhereSet(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatMask);
    CopyWhereSet(source.m_IntValues, destination.m_IntValues, mask.m_IntMask);
}

namespace
{
// Copies entry pairs (source entry, destination entry) of one type, for every index of the
// indexed constant whose map entry is not -1; pairOf turns (index, mapped) into the pair.
template <typename PairOf>
void CopyMappedEntries(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                       const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map,
                       uint32_t indexedCount, uint32_t mappedCount, PairOf pairOf)
{
    // The map must hold at least indexedCount elements, as each of them is read.
    for (uint32_t i = 0; i < indexedCount; ++i)
    {
        const int32_t mapped = map[i];
        // The sign is tested before the cast, so -1 never turns into a huge index. A mapped entry
        // past the end of the other constant is skipped as well.
        if (mapped < 0 || uint32_t(mapped) >= mappedCount)
            continue;
        const auto [s, d] = pairOf(i, uint32_t(mapped));
        const ValueConstant& from = sourceConstant.m_ValueArray[s];
        const ValueConstant& to = destinationConstant.m_ValueArray[d];
        // Types must be equal, so a bool entry is not copied to a trigger entry although both live
        // in the bool array.
        if (from.m_Type == to.m_Type)
            CopyValueOfType(to.m_Type, source, from.m_Index, destination, to.m_Index);
    }
}
} // namespace

// The map is indexed by destination entry and names the source entry. With the map {2, -1},
// destination entry 0 takes source entry 2 and entry 1 keeps its value. Several destination
// entries may read the same source.
void ValueArrayCopyMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    CopyMappedEntries(sourceConstant, source, destinationConstant, destination, map, destinationConstant.m_ValueArray.size(),
                      sourceConstant.m_ValueArray.size(), [](uint32_t i, uint32_t m) { return std::pair(m, i); });
}

// The reverse direction: the map is indexed by source entry and names the destination. With {2,
// -1}, source entry 0 goes to destination entry 2 and source entry 1 is dropped. If two source
// entries name one destination, the later one stays.
void ValueArrayCopyToMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                            const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    CopyMappedEntries(sourceConstant, source, destinationConstant, destination, map, sourceConstant.m_ValueArray.size(),
                      destinationConstant.m_ValueArray.size(), [](uint32_t i, uint32_t m) { return std::pair(i, m); });
}

void ValueArrayMaskFill(ValueArrayMask& mask, bool flag)
{
    for (BlobArray<bool>* flags : MaskKinds(mask).arrays)
        std::fill(flags->begin(), flags->end(), flag);
}

void ValueArrayMaskClear(ValueArrayMask& mask)
{
    ValueArrayMaskFill(mask, false);
}

// Rewrites each flag of the destination: those beyond the source's length become false instead of
// keeping their value.
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto to = MaskKinds(destination);
    auto from = MaskKinds(source);
    for (int kind = 0; kind < 5; ++kind)
        for (uint32_t i = 0; i < to.arrays[kind]->size(); ++i)
            (*to.arrays[kind])[i] = IsFlagSet(*from.arrays[kind], i);
}

// Flags beyond the other mask's length are cleared. The flags 1, 1, 1 combined with a shorter 1, 0
// give 1, 0, 0.
void ValueArrayMaskAnd(ValueArrayMask& mask, const ValueArrayMask& other)
{
    auto to = MaskKinds(mask);
    auto from = MaskKinds(other);
    for (int kind = 0; kind < 5; ++kind)
        for (uint32_t i = 0; i < to.arrays[kind]->size(); ++i)
            (*to.arrays[kind])[i] = (*to.arrays[kind])[i] && IsFlagSet(*from.arrays[kind], i);
}

void ValueArrayMaskNot(ValueArrayMask& mask)
{
    for (BlobArray<bool>* flags : MaskKinds(mask).arrays)
        for (bool& flag : *flags)
            flag = !flag;
}

// Sets each byte of the floats, not their value: 0 gives 0.0f, but 1 gives a tiny number made of
// four bytes of 1, not 1.0f.
void ValueArrayWeightFill(ValueArrayWeight& weights, uint8_t byte)
{
    for (BlobArray<float>* array : WeightKinds(weights).arrays)
        if (!array->empty())
            std::memset(array->begin(), byte, array->size() * sizeof(float));
}

void ValueArrayAddWeighted(ValueArray& a, ValueArrayWeight& wt, ValueArrayMask& am, const ValueArray& s,
                           const ValueArrayMask& sm, float w)
{
    // Slot i of a kind: begins fresh when the accumulator has not produced it yet.
    auto fresh = [](BlobArray<bool>& flags, uint32_t i) {
        // Answers true only once per slot, because asking also sets the flag. A slot beyond the
        // flags is never fresh and is added onto what it holds.
        if (i >= flags.size() || flags[i])
            return false;
        flags[i] = true;
        return true;
    };
    const auto xyzKind = [&](BlobArray<float3>& acc, BlobArray<float>& weights, BlobArray<bool>& accFlags,
                             const BlobArray<float3>& src, const BlobArray<bool>& srcFlags) {
        const uint32_t n = std::min({acc.size(), src.size(), weights.size()});
        ForMasked(srcFlags, n, [&](uint32_t i) {
            if (fresh(accFlags, i))
            {
                // Drops what the slot held before, such as the scale of 1 from CreateValueArray,
                // which would otherwise be added to the sum.
                weights[i] = 0.0f;
                acc[i].x = acc[i].y = acc[i].z = acc[i].lane3 = 0.0f;
            }
            weights[i] += w;
            AddXYZ(acc[i], src[i], w);
        });
    };
    xyzKind(a.m_PositionValues, wt.m_PositionWeights, am.m_PositionMask, s.m_PositionValues, sm.m_PositionMask);
    xyzKind(a.m_ScaleValues, wt.m_ScaleWeights, am.m_ScaleMask, s.m_ScaleValues, sm.m_ScaleMask);

    uint32_t n = std::min({a.m_QuaternionValues.size(), s.m_QuaternionValues.size(), wt.m_QuaternionWeights.size()});
    ForMasked(sm.m_QuaternionMask, n, [&](uint32_t i) {
        if (fresh(am.m_QuaternionMask, i))
        {
            wt.m_QuaternionWeights[i] = 0.0f;
            // Starts from all zeros, not from the identity, so that only the inputs count. The sum
            // is not a unit quaternion until ValueArrayFinishBlend normalizes it.
            a.m_QuaternionValues[i] = float4(0.0f, 0.0f, 0.0f, 0.0f);
        }
        wt.m_QuaternionWeights[i] += w;
        AddSignAligned(a.m_QuaternionValues[i], s.m_QuaternionValues[i], w);
    });

    // Both flag arrays are part of the minimum here, since AddWeightedFloats works on raw pointers
    // and checks no length.
    n = std::min({a.m_FloatValues.size(), s.m_FloatValues.size(), wt.m_FloatWeights.size(), am.m_FloatMask.size(),
                  sm.m_FloatMask.size()});
    AddWeightedFloats(a.m_FloatValues.begin(), wt.m_FloatWeights.begin(), am.m_FloatMask.begin(), s.m_FloatValues.begin(),
                      sm.m_FloatMask.begin(), w, n);

    n = std::min({a.m_IntValues.size(), s.m_IntValues.size(), wt.m_IntWeights.size()});
    ForMasked(sm.m_IntMask, n, [&](uint32_t i) {
        if (fresh(am.m_IntMask, i))
        {
            // Ints cannot be mixed, so this slot holds the largest weight so far, not a sum.
            // Starting at -1 lets an input of weight 0 still win a fresh slot. Weights 0.3, 0.5
            // and 0.2 leave the second input's value.
            wt.m_IntWeights[i] = -1.0f;
            a.m_IntValues[i] = 0;
        }
        // The first input keeps the slot on equal weights.
        if (w > wt.m_IntWeights[i])
        {
            wt.m_IntWeights[i] = w;
            a.m_IntValues[i] = s.m_IntValues[i];
        }
    });
}

void ValueArrayFinishBlend(ValueArray& v, const ValueArrayMask& m, const ValueArrayWeight& wt, const ValueArray* d)
{
    if (d != nullptr)
    {
        const auto xyzKind = [](BlobArray<float3>& values, const BlobArray<bool>& flags, const BlobArray<float>& weights,
                                const BlobArray<float3>& defaults) {
            const uint32_t n = std::min({values.size(), weights.size(), defaults.size()});
            ForMasked(flags, n, [&](uint32_t i) {
                if (weights[i] < 1.0f)
                    AddXYZ(values[i], defaults[i], 1.0f - weights[i]);
            });
        };
        xyzKind(v.m_PositionValues, m.m_PositionMask, wt.m_PositionWeights, d->m_PositionValues);
        xyzKind(v.m_ScaleValues, m.m_ScaleMask, wt.m_ScaleWeights, d->m_ScaleValues);
        uint32_t n = std::min({v.m_QuaternionValues.size(), wt.m_QuaternionWeights.size(), d->m_QuaternionValues.size()});
        ForMasked(m.m_QuaternionMask, n, [&](uint32_t i) {
            if (wt.m_QuaternionWeights[i] < 1.0f)
                AddSignAligned(v.m_QuaternionValues[i], d->m_QuaternionValues[i], 1.0f - wt.m_QuaternionWeights[i]);
        });
        n = std::min({v.m_FloatValues.size(), wt.m_FloatWeights.size(), d->m_FloatValues.size(), m.m_FloatMask.size()});
        FinishFloats(v.m_FloatValues.begin(), m.m_FloatMask.begin(), wt.m_FloatWeights.begin(), d->m_FloatValues.begin(), n);
    }
    // Runs without defaults too, because a weighted sum of rotations is in general not of unit
    // length. It must come after the defaults were added, as they change the length again.
    ForMasked(m.m_QuaternionMask, v.m_QuaternionValues.size(),
              [&](uint32_t i) { v.m_QuaternionValues[i] = Normalize(v.m_QuaternionValues[i]); });
}

void ValueArrayBlendLayer(const ValueArray& d, const ValueArray& l, const ValueArrayMask& lm, float w, bool additive,
                          ValueArray& o, ValueArrayMask& u)
{
    // Calls f(slot, base) over the slots the layer writes, then marks them touched.
    const auto each = [&](const auto& defaults, const auto& layer, auto& output, const BlobArray<bool>& layerFlags,
                          BlobArray<bool>& untouched, auto f) {
        // Slots the layer does not flag are not written, so what the output held there stays and
        // the slot remains untouched for the next layer. For the defaults to serve as the base,
        // the untouched flags have to be set before the first layer.
        const uint32_t n = std::min({defaults.size(), layer.size(), output.size(), untouched.size()});
        ForMasked(layerFlags, n, [&](uint32_t i) {
            // With a default of 2, a first layer of 6 at weight 0.5 gives 4. A second layer of 8
            // at 0.25 then starts from that 4 and gives 5.
            const auto base = untouched[i] ? defaults[i] : output[i];
            output[i] = f(base, layer[i]);
            untouched[i] = false;
        });
    };
    const auto lanes = [&](const auto& base, const auto& value) {
        if (additive)
            return AddLanes(base, value, w);
        return w < 1.0f ? LerpLanes(base, value, w) : value;
    };
    each(d.m_PositionValues, l.m_PositionValues, o.m_PositionValues, lm.m_PositionMask, u.m_PositionMask, lanes);
    each(d.m_ScaleValues, l.m_ScaleValues, o.m_ScaleValues, lm.m_ScaleMask, u.m_ScaleMask, lanes);
    const uint32_t floats = std::min({d.m_FloatValues.size(), l.m_FloatValues.size(), o.m_FloatValues.size(),
                                      u.m_FloatMask.size(), lm.m_FloatMask.size()});
    BlendLayerFloats(d.m_FloatValues.begin(), l.m_FloatValues.begin(), lm.m_FloatMask.begin(), w, additive,
                     o.m_FloatValues.begin(), u.m_FloatMask.begin(), floats);
    each(d.m_QuaternionValues, l.m_QuaternionValues, o.m_QuaternionValues, lm.m_QuaternionMask, u.m_QuaternionMask,
         [&](const float4& base, const float4& value) {
             // The weighted rotation goes on the right of the base. This matches
             // ValueArraySubtractReference, which puts the inverse reference on the left:
             // reference times difference gives the original rotation back.
             if (additive)
                 return QuatMul(base, WeightQuaternion(value, w));
             if (w >= 1.0f)
                 return value;
             // Flipping the sign when the dot product is negative makes the blend take the shorter
             // way round. The result is normalized because a lane-wise blend of unit quaternions
             // is shorter than 1 in between.
             const float4 aligned = Dot(value, base) < 0.0f ? value * -1.0f : value;
             return Normalize(LerpLanes(base, aligned, w));
         });
    // An int is taken whole, and only above half weight; at exactly 0.5 the base stays. The
    // additive mode makes no difference here. Even when the base is kept it is written out and the
    // slot counts as touched.
    each(d.m_IntValues, l.m_IntValues, o.m_IntValues, lm.m_IntMask, u.m_IntMask,
         [&](int32_t base, int32_t value) { return w > 0.5f ? value : base; });
}

// Turns v in place into differences from the reference, the form that the additive mode of
// ValueArrayBlendLayer adds. Scales are subtracted like positions, not divided, and ints are left
// as they are.
void ValueArraySubtractReference(const ValueArray& r, ValueArray& v, const ValueArrayMask& m)
{
    const auto xyzKind = [](const BlobArray<float3>& reference, BlobArray<float3>& values, const BlobArray<bool>& flags) {
        ForMasked(flags, std::min(reference.size(), values.size()), [&](uint32_t i) { AddXYZ(values[i], reference[i], -1.0f); });
    };
    xyzKind(r.m_PositionValues, v.m_PositionValues, m.m_PositionMask);
    xyzKind(r.m_ScaleValues, v.m_ScaleValues, m.m_ScaleMask);
    ForMasked(m.m_QuaternionMask, std::min(r.m_QuaternionValues.size(), v.m_QuaternionValues.size()), [&](uint32_t i) {
        // The conjugate undoes a rotation only for a unit quaternion, so the reference must be
        // normalized.
        v.m_QuaternionValues[i] = Normalize(QuatMul(QuatConj(r.m_QuaternionValues[i]), v.m_QuaternionValues[i]));
    });
    ForMasked(m.m_FloatMask, std::min(r.m_FloatValues.size(), v.m_FloatValues.size()),
              [&](uint32_t i) { v.m_FloatValues[i] -= r.m_FloatValues[i]; });
}

// Adds the weighted difference from the reference in one go and leaves v unchanged. The output
// must already hold a pose: 10 there, with a value of 5, a reference of 3 and w = 0.5, becomes 11.
// Ints and the fourth lane of positions and scales are not touched.
void ValueArrayAddAdditive(const ValueArray& v, const ValueArray& r, ValueArray& o, float w, const ValueArrayMask& m)
{
    const auto xyzKind = [w](const BlobArray<float3>& values, const BlobArray<float3>& reference, BlobArray<float3>& output,
                             const BlobArray<bool>& flags) {
        const uint32_t n = std::min({values.size(), reference.size(), output.size()});
        ForMasked(flags, n, [&](uint32_t i) {
            output[i].x += (values[i].x - reference[i].x) * w;
            output[i].y += (values[i].y - reference[i].y) * w;
            output[i].z += (values[i].z - reference[i].z) * w;
        });
    };
    xyzKind(v.m_PositionValues, r.m_PositionValues, o.m_PositionValues, m.m_PositionMask);
    xyzKind(v.m_ScaleValues, r.m_ScaleValues, o.m_ScaleValues, m.m_ScaleMask);
    uint32_t n = std::min({v.m_QuaternionValues.size(), r.m_QuaternionValues.size(), o.m_QuaternionValues.size()});
    ForMasked(m.m_QuaternionMask, n, [&](uint32_t i) {
        const float4 difference = QuatMul(QuatConj(r.m_QuaternionValues[i]), v.m_QuaternionValues[i]);
        // Normalized after each addition, so that adding many layers one after the other does not
        // let the length drift.
        o.m_QuaternionValues[i] = Normalize(QuatMul(o.m_QuaternionValues[i], WeightQuaternion(difference, w)));
    });
    n = std::min({v.m_FloatValues.size(), r.m_FloatValues.size(), o.m_FloatValues.size()});
    ForMasked(m.m_FloatMask, n, [&](uint32_t i) { o.m_FloatValues[i] += (v.m_FloatValues[i] - r.m_FloatValues[i]) * w; });
}
