// A clip's sampled values into the slots of a value array: Euler curves by rotation order,
// quaternion curves first, int keys truncated into the object-reference table, defaults and the
// default mask flag for undriven slots; and the start, stop and reference values.
#include "Runtime/Animation/Evaluation/ClipValues.h"
#include "Runtime/Animation/Evaluation/ValueArrayTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Compares lane by lane, so the sign of the quaternion matters: -q fails against q although both
// are the same rotation.
void ExpectQuaternionNear(const float4& q, const float4& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(q.x, expected.x, tolerance) << what;
    EXPECT_NEAR(q.y, expected.y, tolerance) << what;
    EXPECT_NEAR(q.z, expected.z, tolerance) << what;
    EXPECT_NEAR(q.w, expected.w, tolerance) << what;
}

// With one axis turned there is nothing for the order to rearrange, so all six codes must give the
// same quaternion. The tolerance for 90 degrees is looser because the sines and cosines come from
// polynomials.
TEST(ClipValues, EulerZeroIsTheIdentityAndNinetyAboutXTheSameInEveryOrder)
{
    for (int32_t order = 0; order < 6; ++order)
    {
        ExpectQuaternionNear(ClipEulerToQuaternion(0, 0, 0, order), float4(0, 0, 0, 1), 1e-6f, "zero");
        ExpectQuaternionNear(ClipEulerToQuaternion(90, 0, 0, order), float4(0.70710678f, 0, 0, 0.70710678f), 1e-4f,
                             "ninety about x");
    }
    // The orders differ once two axes turn; a code outside 0..5 is order 0.
    const float4 xyz = ClipEulerToQuaternion(30, 40, 0, 0);
    // With no turn about z, the z lane is sin(15) * sin(20), about 0.089 in size. Its sign is
    // negative in order 0 and positive in order 5, so the two differ by about 0.18, far above the
    // limit checked next.
    const float4 zyx = ClipEulerToQuaternion(30, 40, 0, 5);
    EXPECT_GT(std::fabs(xyz.z - zyx.z), 1e-3f);
    EXPECT_EQ(ClipEulerToQuaternion(30, 40, 50, 9), ClipEulerToQuaternion(30, 40, 50, 0));
    EXPECT_EQ(ClipEulerToQuaternion(30, 40, 50, -1), ClipEulerToQuaternion(30, 40, 50, 0));
}

// One set of slots that mixes driven and undriven ones of several types. The binding holds
// pointers to the index arrays in this object, so it is valid only as long as the fixture, and a
// test can change a binding by editing an array.
struct ClipValuesFixture : ::testing::Test
{
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* mask = nullptr;
    // Slots: positions 0-1, quaternions 0-2, scale 0, floats 0-1, ints 0-2.
    uint16_t positions[2] = {0, kAnimationSetNoCurve};
    // An entry names the first curve of its slot: 3 means that slot 0 takes curves 3 to 6.
    uint16_t rotations[3] = {3, kAnimationSetNoCurve, kAnimationSetNoCurve};
    uint16_t eulers[3] = {7, 7, kAnimationSetNoCurve}; // slot 0 has both: the quaternion wins
    uint16_t orders[3] = {0, 4, 0};
    uint16_t scales[1] = {kAnimationSetNoCurve};
    uint16_t floats[2] = {10, kAnimationSetNoCurve};
    uint16_t ints[3] = {11, 12, 13};
    // The entries lie far from the keys 0 to 3, so a key stored without the table lookup cannot
    // pass for a table value.
    int32_t mapping[4] = {500, 501, 502, 503};
    AnimationSet::Clip binding;

    void SetUp() override
    {
        constant = MakeValueConstant(allocator, {kValueTypePosition, kValueTypePosition, kValueTypeQuaternion,
                                                 kValueTypeQuaternion, kValueTypeQuaternion, kValueTypeScale,
                                                 kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypeInt,
                                                 kValueTypeInt});
        defaults = CreateValueArray(*constant, allocator);
        output = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        // Defaults are given to the undriven slots, with values that do not occur in the samples,
        // so a slot that should fall back cannot match by accident.
        defaults->m_PositionValues[1] = float3(9, 9, 9);
        defaults->m_QuaternionValues[2] = float4(0, 1, 0, 0);
        defaults->m_ScaleValues[0] = float3(2, 2, 2);
        defaults->m_FloatValues[1] = 4.5f;
        binding.m_CurveCountToEvaluate = 14;
        binding.m_PositionIndex = positions;
        binding.m_RotationIndex = rotations;
        binding.m_EulerIndex = eulers;
        binding.m_EulerRotationOrder = orders;
        binding.m_ScaleIndex = scales;
        binding.m_FloatIndex = floats;
        binding.m_IntIndex = ints;
        binding.m_IntMapping = mapping;
        binding.m_IntMappingCount = 4;
    }
    void TearDown() override
    {
        // The constant goes last, since the arrays and the mask were made from it.
        DestroyValueRecord(mask, allocator);
        DestroyValueRecord(output, allocator);
        DestroyValueRecord(defaults, allocator);
        DestroyValueRecord(constant, allocator);
    }
};

TEST_F(ClipValuesFixture, DrivenSlotsTakeTheSampleAndTheOthersTheDefaultsWithTheDefaultMaskFlag)
{
    // 0-2 position, 3-6 quaternion, 7-9 Euler (90, 0, 0), 10 float, 11-13 int keys.
    const float v[14] = {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.9f, 90, 0, 0, 6.5f, 2.4f, 2.9f, 70.0f};
    // The second pass writes into the same output and mask, so the undriven flags have to be
    // rewritten from false to true, while the driven ones must be true in both passes.
    for (bool flag : {false, true})
    {
        ClipValuesToValueArray(*defaults, v, binding, sizeof(int32_t), *output, *mask, flag);
        EXPECT_EQ(output->m_PositionValues[0], float3(1, 2, 3));
        EXPECT_EQ(output->m_PositionValues[1], float3(9, 9, 9));
        EXPECT_EQ(output->m_QuaternionValues[0], float4(0.1f, 0.2f, 0.3f, 0.9f)) << "quaternion curves win";
        ExpectQuaternionNear(output->m_QuaternionValues[1], float4(0.70710678f, 0, 0, 0.70710678f), 1e-4f, "euler");
        EXPECT_EQ(output->m_QuaternionValues[2], float4(0, 1, 0, 0));
        EXPECT_EQ(output->m_ScaleValues[0], float3(2, 2, 2));
        EXPECT_EQ(output->m_FloatValues[0], 6.5f);
        EXPECT_EQ(output->m_FloatValues[1], 4.5f);
        EXPECT_EQ(output->m_IntValues[0], 502) << "2.4 truncates to entry 2";
        EXPECT_EQ(output->m_IntValues[1], 502) << "2.9 too, never rounded";
        EXPECT_EQ(output->m_IntValues[2], 0) << "a key past the table keeps the default";
        // The last entry is the int slot with key 70. It kept its default, yet it counts as driven
        // because a curve is bound to it.
        const bool driven[] = {mask->m_PositionMask[0], mask->m_QuaternionMask[0], mask->m_QuaternionMask[1],
                               mask->m_FloatMask[0], mask->m_IntMask[0], mask->m_IntMask[2]};
        for (bool d : driven)
            EXPECT_TRUE(d);
        const bool undriven[] = {mask->m_PositionMask[1], mask->m_QuaternionMask[2], mask->m_ScaleMask[0],
                                 mask->m_FloatMask[1]};
        for (bool u : undriven)
            EXPECT_EQ(u, flag);
    }
}

TEST_F(ClipValuesFixture, StartStopAndReferenceValuesFollowTheMaskAndFallBackToTheFirstFrame)
{
    MuscleClipHolder holder;
    holder.allocator.Reserve(4096);
    ClipMuscleConstant* c = new (holder.allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    // Each pair is a curve's first and last value. Curves 3 to 6 hold the identity quaternion at
    // both ends. Curves 7 to 9 go from 90 degrees about x to 90 about y, and curve 10 goes from 5
    // to 6.
    std::initializer_list<ValueDelta> deltas = {{1, 11},  {2, 12},  {3, 13},  {0, 0},   {0, 0},  {0, 0}, {1, 1},
                                                {90, 0},  {0, 90},  {0, 0},   {5, 6},   {0, 0},  {0, 0}, {0, 0}};
    FillBlob<ValueDelta>(holder.allocator, c->m_ValueArrayDelta, deltas);
    ValueArray* start = CreateValueArray(*constant, allocator);
    ValueArray* stop = CreateValueArray(*constant, allocator);
    ValueArray* reference = CreateValueArray(*constant, allocator);
    ValueArrayMaskFill(*mask, true);
    mask->m_FloatMask[0] = false; // not selected: left as it is
    // A value found in neither the deltas nor the pose, so that any write to this unselected slot
    // would show.
    reference->m_FloatValues[0] = -7.0f;
    ClipDeltaToValueArrays(*c, binding, *mask, *start, *stop, *reference);
    EXPECT_EQ(start->m_PositionValues[0], float3(1, 2, 3));
    EXPECT_EQ(stop->m_PositionValues[0], float3(11, 12, 13));
    EXPECT_EQ(reference->m_PositionValues[0], float3(1, 2, 3)) << "no reference pose: the first frame";
    EXPECT_EQ(start->m_QuaternionValues[0], float4(0, 0, 0, 1));
    ExpectQuaternionNear(start->m_QuaternionValues[1], float4(0.70710678f, 0, 0, 0.70710678f), 1e-4f, "euler start");
    ExpectQuaternionNear(stop->m_QuaternionValues[1], float4(0, 0.70710678f, 0, 0.70710678f), 1e-4f, "euler stop");
    EXPECT_EQ(reference->m_FloatValues[0], -7.0f);
    // The mask selects this slot, but no curve is bound to it, so it still has the value it was
    // created with. Both conditions are needed for a write.
    EXPECT_EQ(start->m_PositionValues[1], float3()) << "undriven slots are not touched";

    // With a reference pose, the reference reads it.
    std::initializer_list<float> pose = {4, 5, 6, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    // The pose has 14 values, one for each evaluated curve; with fewer it would be ignored in
    // favour of the first frame. Its entry 10 is 8 while the first frame has 5, so the check on
    // the reference float can tell the two sources apart.
    FillBlob<float>(holder.allocator, c->m_ValueArrayReferencePose, pose);
    // Selects float slot 0 again, which the first half had switched off.
    ValueArrayMaskFill(*mask, true);
    ClipDeltaToValueArrays(*c, binding, *mask, *start, *stop, *reference);
    EXPECT_EQ(reference->m_PositionValues[0], float3(4, 5, 6));
    EXPECT_EQ(reference->m_FloatValues[0], 8.0f);
    EXPECT_EQ(start->m_FloatValues[0], 5.0f);
    EXPECT_EQ(stop->m_FloatValues[0], 6.0f);
    DestroyValueRecord(reference, allocator);
    DestroyValueRecord(stop, allocator);
    DestroyValueRecord(start, allocator);
}
} // namespace
