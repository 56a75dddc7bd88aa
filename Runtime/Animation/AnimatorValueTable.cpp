/*
 * Builds two parallel tables from the muscle curve names, one led by value index and one by name
 * hash, and answers lookups from them. Both are filled together on the first request and do not
 * change afterwards, so returned pointers stay good until the program shuts down. Lookups by hash
 * scan from the front and give -1 for an unknown name.
 */
#include "Runtime/Animation/AnimatorValueTable.h"

#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Core/Math/CRC32.h"

namespace
{
// The muscle curve table's names, with the pairs in index order.
struct Tables
{
    AnimatorValueEntry values[kAnimatorValueCount];
    AnimatorBuiltinCurveName curves[kAnimatorValueCount];

    Tables()
    {
        for (int i = 0; i < kAnimatorValueCount; ++i)
        {
            const uint32_t hash = ComputeCRC32OfString(GetMuscleCurveName(i));
            values[i] = {i, hash};
            curves[i] = {hash, i};
        }
    }
};

const Tables& GetTables()
{
    // A function-local static is built once, even when several threads ask first.
    static const Tables tables;
    return tables;
}
} // namespace

const AnimatorValueEntry* GetAnimatorValueTable()
{
    return GetTables().values;
}

const char* GetAnimatorValueName(int index)
{
    return GetMuscleCurveName(index);
}

int32_t AnimatorValueIndexOf(uint32_t nameHash)
{
    for (const AnimatorValueEntry& entry : GetTables().values)
        if (entry.nameHash == nameHash)
            return entry.valueIndex;
    return -1;
}

const AnimatorBuiltinCurveName* GetAnimatorBuiltinCurveNames()
{
    return GetTables().curves;
}

int32_t AnimatorBuiltinCurveIndexOf(uint32_t nameHash)
{
    for (const AnimatorBuiltinCurveName& entry : GetTables().curves)
        if (entry.nameHash == nameHash)
            return entry.index;
    return -1;
}
