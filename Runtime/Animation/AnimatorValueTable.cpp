#include "Runtime/Animation/AnimatorValueTable.h"

#include "Runtime/Core/Math/CRC32.h"

#include <cstdio>

namespace
{
// The names known so far; the others are placeholders.
const char* const kKnownNames[] = {
    "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
    "RootT.x",   "RootT.y",   "RootT.z",   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w",
};
constexpr int kGravityWeightIndex = 43;

struct Tables
{
    char names[kAnimatorValueCount][24];
    AnimatorValueEntry values[kAnimatorValueCount];
    AnimatorBuiltinCurveName curves[kAnimatorValueCount];

    Tables()
    {
        for (int i = 0; i < kAnimatorValueCount; ++i)
        {
            if (i < static_cast<int>(sizeof(kKnownNames) / sizeof(kKnownNames[0])))
                std::snprintf(names[i], sizeof(names[i]), "%s", kKnownNames[i]);
            else if (i == kGravityWeightIndex)
                std::snprintf(names[i], sizeof(names[i]), "GravityWeight");
            else
                std::snprintf(names[i], sizeof(names[i]), "BuiltinValue%d", i);
            const uint32_t hash = ComputeCRC32OfString(names[i]);
            values[i] = {i, hash};
            curves[i] = {hash, i};
        }
    }
};

const Tables& GetTables()
{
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
    return index >= 0 && index < kAnimatorValueCount ? GetTables().names[index] : "";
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
