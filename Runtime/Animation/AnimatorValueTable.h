#pragma once
// The animator's built-in values: 155 entries, each a value index and the CRC-32 of its
// attribute name. Indices 0-6 are the root motion curves, 7-13 the root curves, above 13 the
// goal, muscle and translation values. A clip's "m_IndexArray" has one entry per value of this
// table; the names are the muscle curve table's.
#include <cstdint>

inline constexpr int kAnimatorValueCount = 155;
// Values above this index are muscles: a clip driving one is a human motion.
inline constexpr int kLastRootValueIndex = 13;

struct AnimatorValueEntry
{
    int32_t valueIndex;
    uint32_t nameHash;
};

// The 155 entries, by value index; the name of entry i through GetAnimatorValueName(i).
const AnimatorValueEntry* GetAnimatorValueTable();
const char* GetAnimatorValueName(int index);
// The value index whose name has this CRC-32, or -1.
int32_t AnimatorValueIndexOf(uint32_t nameHash);
inline bool IsMuscleValueIndex(int32_t valueIndex)
{
    return valueIndex > kLastRootValueIndex;
}

// The built-in animator curve names: the same 155 (name hash, index) pairs, looked up by the
// hash of a curve's attribute name.
struct AnimatorBuiltinCurveName
{
    uint32_t nameHash;
    int32_t index;
};
const AnimatorBuiltinCurveName* GetAnimatorBuiltinCurveNames();
int32_t AnimatorBuiltinCurveIndexOf(uint32_t nameHash);
