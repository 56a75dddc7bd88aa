/*
 * Checks the value array operations on one shared setup: a ten-entry constant, an accumulator with
 * its mask and weights, and a source with its mask. The blend tests write a few slots and flags,
 * add inputs or layers in order, and compare the results with numbers worked out by hand. What a
 * test creates itself it must also destroy, because the fixture compares allocation counts at the
 * end.
 */
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
// One constant of every kind and the records a mixer works with, freed at the end.
struct ValueArrayFixture : ::testing::Test
{
    LabelAllocator allocator{kMemAnimation};
    // Taken before the first record is made, as members are initialised in declaration order;
    // further down it would count the fixture's own records and the final comparison would fail.
    int allocationsBefore = AnimationLabelAllocations();
    // Entry i has id 100 + i; the mapping test relies on the float being entry 3 and the int entry
    // 4. The trigger shares the bool numbering and takes bool slot 1.
    ValueArrayConstant* constant = MakeValueConstant(
        allocator, {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt,
                    kValueTypeBool, kValueTypeTrigger, 0, 2, 5});
    ValueArray* acc = CreateValueArray(*constant, allocator);
    ValueArrayMask* accMask = CreateValueArrayMask(*constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant, allocator);
    ValueArray* src = CreateValueArray(*constant, allocator);
    ValueArrayMask* srcMask = CreateValueArrayMask(*constant, allocator);

    // Runs while the allocator member still exists and compares the count after the last record is
    // gone, so a record left over by a test fails that test.
    ~ValueArrayFixture() override
    {
        DestroyValueRecord(acc, allocator);
        DestroyValueRecord(accMask, allocator);
        DestroyValueRecord(weights, allocator);
        DestroyValueRecord(src, allocator);
        DestroyValueRecord(srcMask, allocator);
        DestroyValueRecord(constant, allocator);
        EXPECT_EQ(AnimationLabelAllocations(), allocationsBefore) << "every record is given back to its label";
    }
};

TEST_F(ValueArrayFixture, ValueArrayIsOneBlockWithItsDefaults)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(acc) % 64, 0u);
    // 16·(1 + 1 + 1 + 3) + 4·(1 + 1) + 2 bools (the trigger counts as one); codes 0, 2, 5 take nothing.
    EXPECT_EQ(ValueArrayBlockSize(CountValues(*constant)), 16u * 6 + 8 + 2);
    // The record takes 48 bytes and position, quaternion and scale 16 each, so the float lands at
    // 96, the int at 100 and the two bools at 104, ending the block at 106.
    const char* block = reinterpret_cast<const char*>(acc);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_PositionValues.begin()) - block, 48);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_QuaternionValues.begin()) - block, 64);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_ScaleValues.begin()) - block, 80);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_FloatValues.begin()) - block, 96);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_IntValues.begin()) - block, 100);
    EXPECT_EQ(reinterpret_cast<const char*>(acc->m_BoolValues.begin()) - block, 104);
    EXPECT_EQ(acc->m_BoolValues.size(), 2u);
    EXPECT_EQ(acc->m_QuaternionValues[0], float4(0, 0, 0, 1));
    EXPECT_EQ(acc->m_ScaleValues[0], float3(1, 1, 1));
    EXPECT_EQ(acc->m_ScaleValues[0].lane3, 1.0f);
    EXPECT_EQ(acc->m_PositionValues[0], float3(0, 0, 0));
    EXPECT_EQ(accMask->m_IntMask.size(), 1u);
    EXPECT_FALSE(accMask->m_FloatMask[0]);
}

// A value constant from a heap allocator (not an arena) holds its entries in its own block: a
// large entry array in a block of its own may lie further than an offset pointer reaches.
TEST_F(ValueArrayFixture, AValueConstantIsOneBlockWithItsEntries)
{
    for (uint32_t count : {0u, 1u, 4096u})
    {
        ValueArrayConstant* large = CreateValueArrayConstant(kValueTypeFloat, count, allocator);
        ASSERT_EQ(large->m_ValueArray.size(), count);
        // With no entries count - 1 would wrap round to the largest uint32_t.
        if (count != 0)
        {
            EXPECT_EQ(reinterpret_cast<const char*>(large->m_ValueArray.begin()) - reinterpret_cast<const char*>(large),
                      std::ptrdiff_t(sizeof(ValueArrayConstant)));
            EXPECT_EQ(large->m_ValueArray[count - 1].m_Index, count - 1);
        }
        ValueArrayConstant* copy = CopyValueArrayConstant(*large, count, allocator);
        ASSERT_EQ(copy->m_ValueArray.size(), count);
        if (count != 0)
        {
            EXPECT_EQ(copy->m_ValueArray[count - 1].m_Type, uint32_t(kValueTypeFloat));
        }
        DestroyValueRecord(copy, allocator);
        DestroyValueRecord(large, allocator);
    }
}

TEST_F(ValueArrayFixture, IntsGoToTheLargestWeightAndTheFirstOnEqualWeights)
{
    struct Case
    {
        float first, second;
        int32_t expected;
    };
    for (const Case c : {Case{0.3f, 0.6f, 2}, Case{0.5f, 0.5f, 1}, Case{0.6f, 0.3f, 1}})
    {
        // Dropping the flags is enough to start a new round; otherwise the 0.5 of the second case
        // would compete with the 0.6 left by the first.
        ValueArrayMaskClear(*accMask);
        ValueArrayMaskFill(*srcMask, true);
        src->m_IntValues[0] = 1;
        ValueArrayAddWeighted(*acc, *weights, *accMask, *src, *srcMask, c.first);
        src->m_IntValues[0] = 2;
        ValueArrayAddWeighted(*acc, *weights, *accMask, *src, *srcMask, c.second);
        EXPECT_EQ(acc->m_IntValues[0], c.expected) << c.first << " then " << c.second;
    }
}

// q and its negative are the same rotation, so the second input is flipped before it is added: y
// becomes 0.12 + 0.12 = 0.24, where a plain sum would cancel out.
TEST_F(ValueArrayFixture, OppositeQuaternionsAccumulateAndDefaultsFillTheMissingWeight)
{
    const float4 q(0.0f, 0.6f, 0.0f, 0.8f);
    ValueArrayMaskClear(*accMask);
    ValueArrayMaskFill(*srcMask, true);
    src->m_QuaternionValues[0] = q;
    src->m_FloatValues[0] = 10.0f;
    src->m_PositionValues[0] = float3(1, 2, 3);
    // A fourth lane other than zero would show up in the sum as 0.2·7 = 1.4 if the blend carried
    // it along.
    src->m_PositionValues[0].lane3 = 7.0f;
    ValueArrayAddWeighted(*acc, *weights, *accMask, *src, *srcMask, 0.2f);
    src->m_QuaternionValues[0] = q * -1.0f;
    srcMask->m_FloatMask[0] = false; // the second input does not produce the float
    srcMask->m_PositionMask[0] = false;
    ValueArrayAddWeighted(*acc, *weights, *accMask, *src, *srcMask, 0.2f);
    EXPECT_FLOAT_EQ(acc->m_QuaternionValues[0].y, 2 * 0.2f * 0.6f) << "sign-aligned: 2·w·q, not zero";
    EXPECT_FLOAT_EQ(acc->m_QuaternionValues[0].w, 2 * 0.2f * 0.8f);
    EXPECT_FLOAT_EQ(acc->m_FloatValues[0], 2.0f);
    EXPECT_EQ(acc->m_PositionValues[0].lane3, 0.0f) << "a fresh slot starts at zero, the fourth lane untouched after";

    // Weights 0.4 of the quaternion and 0.2 of the float: the defaults fill the rest.
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    defaults->m_FloatValues[0] = 5.0f;
    defaults->m_QuaternionValues[0] = q;
    // Each slot is filled by its own missing weight: the float becomes 2 + 0.8·5 = 6, while the
    // position's default is zero, so x stays 0.2.
    ValueArrayFinishBlend(*acc, *accMask, *weights, defaults);
    EXPECT_FLOAT_EQ(acc->m_FloatValues[0], 2.0f + 0.8f * 5.0f);
    EXPECT_NEAR(acc->m_QuaternionValues[0].y, 0.6f, 1e-6f) << "0.4·q + 0.6·q normalised";
    EXPECT_NEAR(acc->m_QuaternionValues[0].w, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(acc->m_PositionValues[0].x, 0.2f + 0.8f * 0.0f);
    DestroyValueRecord(defaults, allocator);

    // Without defaults weights summing to 0.5 leave half the value.
    ValueArrayMaskClear(*accMask);
    // The float and position flags were switched off above and are needed again here.
    ValueArrayMaskFill(*srcMask, true);
    ValueArrayAddWeighted(*acc, *weights, *accMask, *src, *srcMask, 0.5f);
    ValueArrayFinishBlend(*acc, *accMask, *weights, nullptr);
    // 0.5·10 is kept as it stands; dividing by the weight would give 10.
    EXPECT_FLOAT_EQ(acc->m_FloatValues[0], 5.0f);
}

// At weight 1 an override copies the layer; at the lower weights, additive or not, the quaternion
// comes out normalised. An int takes the layer's value only above one half: 0.5 keeps the default
// 4, 0.51 gives 9.
TEST_F(ValueArrayFixture, LayersOverrideAddAndLeaveUnwrittenValuesUnmasked)
{
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    ValueArray* output = CreateValueArray(*constant, allocator);
    ValueArrayMask* untouched = CreateValueArrayMask(*constant, allocator);
    // Its squared length is 2, which tells an exact copy from a normalised result.
    const float4 unnormalised(0.0f, 1.0f, 0.0f, 1.0f);
    src->m_QuaternionValues[0] = unnormalised;
    src->m_IntValues[0] = 9;
    defaults->m_IntValues[0] = 4;
    ValueArrayMaskFill(*srcMask, true);
    srcMask->m_ScaleMask[0] = false; // no layer writes the scale

    struct Case
    {
        float weight;
        bool additive;
        int32_t expectedInt;
        bool normalised;
    };
    for (const Case c : {Case{1.0f, false, 9, false}, Case{0.999f, false, 9, true}, Case{0.5f, false, 4, true},
                         Case{0.5f, true, 4, true}, Case{0.51f, true, 9, true}})
    {
        // With all flags set the layer starts from the defaults, although output still holds the
        // last case: the third case reads 4 where the second left 9.
        ValueArrayMaskFill(*untouched, true);
        ValueArrayBlendLayer(*defaults, *src, *srcMask, c.weight, c.additive, *output, *untouched);
        ValueArrayMaskNot(*untouched);
        EXPECT_EQ(output->m_IntValues[0], c.expectedInt) << c.weight << (c.additive ? " additive" : " override");
        const float4 q = output->m_QuaternionValues[0];
        if (c.normalised)
            EXPECT_NEAR(Dot(q, q), 1.0f, 1e-5f) << c.weight;
        else
            EXPECT_EQ(q, unnormalised) << "weight 1 copies exactly";
        EXPECT_TRUE(untouched->m_IntMask[0]);
        EXPECT_FALSE(untouched->m_ScaleMask[0]) << "no layer wrote it";
    }

    // A second layer stacks on the first one's output, not on the defaults.
    src->m_FloatValues[0] = 2.0f;
    ValueArrayMaskFill(*untouched, true);
    ValueArrayBlendLayer(*defaults, *src, *srcMask, 1.0f, false, *output, *untouched);
    // The first layer leaves 2 in the output and this one adds 0.5·2, giving 3; starting again
    // from the default zero would give 1.
    ValueArrayBlendLayer(*defaults, *src, *srcMask, 0.5f, true, *output, *untouched);
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 3.0f);

    DestroyValueRecord(untouched, allocator);
    DestroyValueRecord(output, allocator);
    DestroyValueRecord(defaults, allocator);
}

// The order of the two calls matters: the first takes full values and removes the reference
// itself, the second overwrites the source with the difference. Swapped, the float would get
// 0.5·(2 - 1) = 0.5 instead of 0.5·(3 - 1) = 1.
TEST_F(ValueArrayFixture, AdditiveDifferenceRoundTrips)
{
    ValueArray* reference = CreateValueArray(*constant, allocator);
    ValueArray* output = CreateValueArray(*constant, allocator);
    ValueArrayMaskFill(*srcMask, true);
    reference->m_FloatValues[0] = 1.0f;
    reference->m_PositionValues[0] = float3(1, 1, 1);
    src->m_FloatValues[0] = 3.0f;
    src->m_PositionValues[0] = float3(2, 3, 4);
    src->m_QuaternionValues[0] = Normalize(float4(0.0f, 0.3f, 0.0f, 1.0f));
    ValueArrayAddAdditive(*src, *reference, *output, 0.5f, *srcMask);
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 1.0f);
    EXPECT_EQ(output->m_PositionValues[0], float3(0.5f, 1.0f, 1.5f));
    ValueArraySubtractReference(*reference, *src, *srcMask);
    EXPECT_FLOAT_EQ(src->m_FloatValues[0], 2.0f);
    EXPECT_EQ(src->m_PositionValues[0], float3(1, 2, 3));
    EXPECT_NEAR(src->m_QuaternionValues[0].y, Normalize(float4(0.0f, 0.3f, 0.0f, 1.0f)).y, 1e-6f);
    DestroyValueRecord(output, allocator);
    DestroyValueRecord(reference, allocator);
}

TEST_F(ValueArrayFixture, CopiesAndLookups)
{
    src->m_FloatValues[0] = 4.0f;
    src->m_BoolValues[1] = true;
    src->m_IntValues[0] = 3;
    ValueArrayCopy(*src, *acc);
    EXPECT_EQ(acc->m_FloatValues[0], 4.0f);
    EXPECT_TRUE(acc->m_BoolValues[1]);

    ValueArray* masked = CreateValueArray(*constant, allocator);
    ValueArrayMaskClear(*srcMask);
    srcMask->m_FloatMask[0] = true;
    ValueArrayCopyMasked(*src, *masked, *srcMask);
    EXPECT_EQ(masked->m_FloatValues[0], 4.0f);
    EXPECT_EQ(masked->m_IntValues[0], 0);
    EXPECT_FALSE(masked->m_BoolValues[1]) << "bools are not copied by mask";
    DestroyValueRecord(masked, allocator);

    // Map the float of a second constant {int, float} from entry 3 of the first; the int entry
    // is mapped to a float (types differ: skipped).
    ValueArrayConstant* other = MakeValueConstant(allocator, {kValueTypeInt, kValueTypeFloat});
    ValueArray* mapped = CreateValueArray(*other, allocator);
    const int32_t map[] = {3, 3};
    ValueArrayCopyMapped(*constant, *src, *other, *mapped, map);
    EXPECT_EQ(mapped->m_FloatValues[0], 4.0f);
    EXPECT_EQ(mapped->m_IntValues[0], 0);
    int32_t toMap[10];
    // One element per source entry: -1 skips it, while a zero would send it to destination entry
    // 0.
    std::fill(std::begin(toMap), std::end(toMap), -1);
    toMap[4] = 0; // source int → destination int
    ValueArrayCopyToMapped(*constant, *src, *other, *mapped, toMap);
    EXPECT_EQ(mapped->m_IntValues[0], 3);
    DestroyValueRecord(mapped, allocator);

    // A count below the constant's size copies the leading entries, here ids 100 and 101; the
    // second is then overwritten to make a duplicate.
    ValueArrayConstant* prefix = CopyValueArrayConstant(*constant, 2, allocator);
    ASSERT_EQ(prefix->m_ValueArray.size(), 2u);
    EXPECT_EQ(prefix->m_ValueArray[1].m_Type, uint32_t(kValueTypeQuaternion));
    prefix->m_ValueArray[1].m_ID = prefix->m_ValueArray[0].m_ID;
    EXPECT_EQ(FindValueIndex(prefix, 100), 0) << "a duplicate id finds the first entry";
    EXPECT_EQ(FindValueIndex(prefix, 7), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 100), -1);
    DestroyValueRecord(prefix, allocator);
    DestroyValueRecord(other, allocator);

    ValueArrayWeightFill(*weights, 0);
    EXPECT_EQ(weights->m_IntWeights[0], 0.0f);
    // Null is accepted. The cast selects the overload, since a bare nullptr would fit all four.
    DestroyValueRecord(static_cast<ValueArray*>(nullptr), allocator);
    DestroyValueRecord(static_cast<ValueArrayMask*>(nullptr), allocator);
}
} // namespace
