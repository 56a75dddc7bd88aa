#pragma once
// Operations on value arrays: creation from a constant, lookup, copies, masks and the blends a
// mixer and a layer mixer apply. A ValueArrayMask says which values an input produced (bools
// and triggers have no flags); a ValueArrayWeight holds the weight accumulated per masked value
// while a mixer blends (ints before floats, unlike the other two records).
//
// A ValueArray is one block of alignment 64 (record, then positions, quaternions and scales
// 16-aligned, floats and ints, bools): one free releases it. Masks, weights and constants made
// here are two allocations, the record and one block holding its arrays. Nothing is reported:
// copies are bounded by the counts, entries of codes without storage (0, 2, 5) are skipped.
#include "Runtime/Animation/Blobs/ValueArrayConstant.h"

struct ValueArrayMask
{
    BlobArray<bool> m_PositionMask;
    BlobArray<bool> m_QuaternionMask;
    BlobArray<bool> m_ScaleMask;
    BlobArray<bool> m_FloatMask;
    BlobArray<bool> m_IntMask;
};

struct ValueArrayWeight
{
    BlobArray<float> m_PositionWeights;
    BlobArray<float> m_QuaternionWeights;
    BlobArray<float> m_ScaleWeights;
    BlobArray<float> m_IntWeights;
    BlobArray<float> m_FloatWeights;
};

// Value counts of a constant per storage kind (bools and triggers together).
struct ValueArrayCounts
{
    uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
};
ValueArrayCounts CountValues(const ValueArrayConstant& constant);
// Bytes of the one block a ValueArray of these counts takes.
size_t ValueArrayBlockSize(const ValueArrayCounts& counts);

ValueArray* CreateValueArray(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
// The same records from the counts of their constant, for a caller that makes several at once.
ValueArray* CreateValueArray(const ValueArrayCounts& counts, RuntimeAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayCounts& counts, RuntimeAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayCounts& counts, RuntimeAllocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeAllocator& allocator);
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count, RuntimeAllocator& allocator);

void DestroyValueRecord(ValueArray* values, RuntimeAllocator& allocator);
void DestroyValueRecord(ValueArrayMask* mask, RuntimeAllocator& allocator);
void DestroyValueRecord(ValueArrayWeight* weights, RuntimeAllocator& allocator);
void DestroyValueRecord(ValueArrayConstant* constant, RuntimeAllocator& allocator);

// Index of the first entry with this id; -1 when there is none or the constant is null.
int FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// map[i] is the source entry of destination entry i, or -1.
void ValueArrayCopyMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// map[i] is the destination entry of source entry i, or -1.
void ValueArrayCopyToMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                            const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

void ValueArrayMaskFill(ValueArrayMask& mask, bool flag);
void ValueArrayMaskClear(ValueArrayMask& mask);
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source);
void ValueArrayMaskAnd(ValueArrayMask& mask, const ValueArrayMask& other);
void ValueArrayMaskNot(ValueArrayMask& mask);
void ValueArrayWeightFill(ValueArrayWeight& weights, uint8_t byte);

// One input of a mixer: adds weight × source into the accumulator for every slot the source's
// mask sets (a slot not yet in the accumulator's mask starts fresh).
void ValueArrayAddWeighted(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& accumulatorMask,
                           const ValueArray& source, const ValueArrayMask& sourceMask, float weight);
// After the last input: fills the weight missing below 1 from defaults (when given) and
// normalises every produced quaternion. Values are not divided by their weights.
void ValueArrayFinishBlend(ValueArray& values, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                           const ValueArray* defaults);
// One layer of a layer mixer; untouched flags are set before the first layer and inverted
// after the last one, giving the mask of values some layer wrote.
void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight,
                          bool additive, ValueArray& output, ValueArrayMask& untouched);
void ValueArraySubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
void ValueArrayAddAdditive(const ValueArray& values, const ValueArray& reference, ValueArray& output, float weight,
                           const ValueArrayMask& mask);
