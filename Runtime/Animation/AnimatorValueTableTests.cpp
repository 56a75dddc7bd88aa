/*
 * Checks both lookup tables against known names, an unknown name and the name function they are
 * built from.
 */
#include "Runtime/Animation/AnimatorValueTable.h"

#include "Runtime/Core/Math/CRC32.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(AnimatorValueTable, OneHundredFiftyFiveDistinctNamesLookedUpByTheirCRC)
{
    struct Case
    {
        const char* name;
        int32_t index;
    };
    // The cases sit on the range edges, 0 and 6, 7 and 13, and the last index 154; the unknown
    // name must give -1.
    const Case cases[] = {{"MotionT.x", 0}, {"MotionQ.w", 6}, {"RootT.x", 7}, {"RootQ.w", 13},
                          {"Spine Left-Right", 43}, {"RightShoulderTDOF.z", 154}, {"NoSuchValue", -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(AnimatorValueIndexOf(ComputeCRC32OfString(c.name)), c.index) << c.name;
        EXPECT_EQ(AnimatorBuiltinCurveIndexOf(ComputeCRC32OfString(c.name)), c.index) << c.name;
    }
    std::set<uint32_t> hashes;
    for (int i = 0; i < kAnimatorValueCount; ++i)
    {
        EXPECT_EQ(GetAnimatorValueTable()[i].valueIndex, i);
        EXPECT_EQ(GetAnimatorValueTable()[i].nameHash, ComputeCRC32OfString(GetAnimatorValueName(i)));
        EXPECT_EQ(GetAnimatorBuiltinCurveNames()[i].index, i);
        // A set drops repeats, so a final size of 155 proves that no two names share a hash, which
        // the first-match lookups rely on.
        hashes.insert(GetAnimatorValueTable()[i].nameHash);
    }
    EXPECT_EQ(hashes.size(), 155u);
    // Root and root-motion values are not muscles; everything after them is.
    EXPECT_FALSE(IsMuscleValueIndex(13));
    EXPECT_TRUE(IsMuscleValueIndex(14));
}
} // namespace
