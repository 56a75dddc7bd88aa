/*
 * Checks the pose operations against values worked out by hand or by the underlying quaternion
 * functions. Poses come from SamplePose, whose seed gives them differing, non-neutral values, so a
 * part that is skipped, mixed up or wrongly written tends to show. Comparisons are exact where an
 * operation copies a value or does the same arithmetic as the expectation, and use a tolerance
 * where rounding may differ. Fourth lanes are checked separately, because the operations differ in
 * whether they carry them along.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/HumanMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A pose with every part set, the fourth lanes of translations and scales included, and the
// parts no operation touches marked.
HumanPose SamplePose(float seed)
{
    HumanPose pose;
    // Makes the transform for slot i: 0 is the root and g + 1 is goal g. With seed 1 the root uses
    // f = 1 and goal 0 uses f = 1.37, so no two slots of a pose share a translation.
    const auto x = [seed](int i) {
        xform r;
        const float f = seed + 0.37f * float(i);
        r.t = float3(std::sin(f), std::cos(2.0f * f), 0.5f * f);
        r.t.lane3 = 0.25f + f;
        // The constant 1.5 keeps the vector well away from zero length before it is normalised.
        r.q = Normalize(float4(std::sin(3.0f * f), 0.2f, -std::cos(f), 1.5f));
        // The scale differs from 1 on x and z, so an operation that resets, ignores or applies it
        // gives different results.
        r.s = float3(1.0f + 0.1f * f, 1.0f, 2.0f);
        r.s.lane3 = 3.0f;
        return r;
    };
    pose.m_RootX = x(0);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X = x(g + 1);
        pose.m_GoalArray[g].m_WeightT = 0.5f + seed;
        pose.m_GoalArray[g].m_HintT = float3(seed, 1.0f, 2.0f);
    }
    // The value depends on the index, so a swap or an off-by-one in a muscle loop shows up as a
    // mismatch.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = std::sin(seed + 0.7f * float(i));
    for (int i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(seed + 0.3f * float(i));
        pose.m_RightHandPose.m_DoFArray[i] = -std::cos(seed + 0.5f * float(i));
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        pose.m_TDoFArray[i] = float3(seed + float(i), -0.5f * float(i), 0.125f);
        // A fourth lane other than 0 reveals whether an operation carries, clears or blends it.
        pose.m_TDoFArray[i].lane3 = 4.0f + seed;
    }
    pose.m_LookAtPosition = float3(seed, 2.0f, 3.0f);
    pose.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    pose.m_LeftHandPose.m_Grab = seed;
    pose.m_RightHandPose.m_GrabX.t = float3(seed, seed, seed);
    return pose;
}

// Field by field, every lane of every slot (the records have padding between fields).
bool SameSlot(const void* a, const void* b, size_t size)
{
    // Compares bits rather than numbers, so 0 and -0 count as different and equal not-a-number
    // patterns as the same.
    return std::memcmp(a, b, size) == 0;
}
bool SameX(const xform& a, const xform& b)
{
    // Sixteen bytes are the four float lanes of a slot, the fourth included.
    return SameSlot(&a.t, &b.t, 16) && SameSlot(&a.q, &b.q, 16) && SameSlot(&a.s, &b.s, 16);
}
bool SameHand(const HandPose& a, const HandPose& b)
{
    return SameX(a.m_GrabX, b.m_GrabX) && SameSlot(&a.m_DoFArray, &b.m_DoFArray, sizeof(a.m_DoFArray)) &&
           a.m_Override == b.m_Override && a.m_CloseOpen == b.m_CloseOpen && a.m_InOut == b.m_InOut &&
           a.m_Grab == b.m_Grab;
}
// Compares the listed fields of two poses one at a time, so bytes between fields cannot cause a
// false mismatch.
bool SameBytes(const HumanPose& a, const HumanPose& b)
{
    bool same = SameX(a.m_RootX, b.m_RootX) && SameSlot(&a.m_LookAtPosition, &b.m_LookAtPosition, 16) &&
                SameSlot(&a.m_LookAtWeight, &b.m_LookAtWeight, 16) && SameHand(a.m_LeftHandPose, b.m_LeftHandPose) &&
                SameHand(a.m_RightHandPose, b.m_RightHandPose) &&
                SameSlot(&a.m_DoFArray, &b.m_DoFArray, sizeof(a.m_DoFArray)) &&
                SameSlot(&a.m_TDoFArray, &b.m_TDoFArray, sizeof(a.m_TDoFArray));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& x = a.m_GoalArray[g];
        const HumanGoal& y = b.m_GoalArray[g];
        same = same && SameX(x.m_X, y.m_X) && x.m_WeightT == y.m_WeightT && x.m_WeightR == y.m_WeightR &&
               SameSlot(&x.m_HintT, &y.m_HintT, 16) && x.m_HintWeightT == y.m_HintWeightT;
    }
    return same;
}

// The parts no operation touches are the same in both.
void ExpectUntouchedPartsEqual(const HumanPose& a, const HumanPose& b)
{
    // Meaningful when the two poses started from different marked values or one was changed in
    // place; two default poses would pass trivially.
    EXPECT_EQ(a.m_LookAtPosition, b.m_LookAtPosition);
    EXPECT_EQ(a.m_LookAtWeight, b.m_LookAtWeight);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        EXPECT_EQ(a.m_GoalArray[g].m_WeightT, b.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(a.m_GoalArray[g].m_HintT, b.m_GoalArray[g].m_HintT);
    }
    EXPECT_EQ(a.m_LeftHandPose.m_Grab, b.m_LeftHandPose.m_Grab);
    EXPECT_EQ(a.m_RightHandPose.m_GrabX, b.m_RightHandPose.m_GrabX);
}

// Compares component by component, so q and -q fail although they are the same rotation. The
// expected value therefore needs the sign the operation produces.
void ExpectQuatNear(const float4& a, const float4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

void ExpectIdentityX(const xform& x, const char* what)
{
    // Exact equality is intended: a neutral part is assigned, not computed.
    EXPECT_EQ(x.t, float3()) << what;
    EXPECT_EQ(x.q, QuatIdentity()) << what;
    EXPECT_EQ(x.s, float3(1.0f, 1.0f, 1.0f)) << what;
}

// Builds a mask from bit numbers, starting from a default mask that must have no bits set. Bit 57
// goes to word 57 / 32 = 1 at position 25. The bits have to be below 96, as there are three words.
HumanPoseMask MaskOf(std::initializer_list<uint32_t> bits)
{
    HumanPoseMask mask;
    uint32_t* words[] = {&mask.word0, &mask.word1, &mask.word2};
    for (uint32_t bit : bits)
        *words[bit / 32] |= 1u << (bit % 32);
    return mask;
}

TEST(HumanPoseOperations, MaskBitsAndTheFullMask)
{
    HumanPoseMask full;
    HumanPoseMaskFull(full);
    EXPECT_EQ(full.word0, 0xFFFFFFFFu);
    EXPECT_EQ(full.word1, 0xFFFFFFFFu);
    EXPECT_EQ(full.word2, 3u);
    EXPECT_TRUE(HumanPoseMaskTest(full, 0));
    // Bit 65 is the last valid one and 66 the first past the end.
    EXPECT_TRUE(HumanPoseMaskTest(full, 65));
    EXPECT_FALSE(HumanPoseMaskTest(full, 66));
    // Here bit 66 really is set in word2, so the false result comes from the range check and not
    // from a clear bit.
    HumanPoseMask all{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_FALSE(HumanPoseMaskTest(all, 66));
    // One bit in each word. Bits 1 and 33 share position 1, and their clear neighbours 0 and 32
    // are tested to catch a wrong word or shift.
    const HumanPoseMask some = MaskOf({1, 33, 64});
    EXPECT_TRUE(HumanPoseMaskTest(some, 33));
    EXPECT_FALSE(HumanPoseMaskTest(some, 32));
    EXPECT_TRUE(HumanPoseMaskTest(some, 64));
    EXPECT_FALSE(HumanPoseMaskTest(some, 0));
}

TEST(HumanPoseOperations, InitResetAndClearSetTheirNeutralStates)
{
    // Starts from a filled pose, so whatever HumanPoseInit failed to overwrite would differ from a
    // new pose.
    HumanPose pose = SamplePose(1.0f);
    HumanPoseInit(pose);
    EXPECT_TRUE(SameBytes(pose, HumanPose()));

    const HumanPose sample = SamplePose(1.0f);
    pose = sample;
    HumanPoseReset(pose);
    ExpectUntouchedPartsEqual(pose, sample);
    ExpectIdentityX(pose.m_RootX, "reset root");
    EXPECT_EQ(pose.m_RootX.s.lane3, 1.0f);
    ExpectIdentityX(pose.m_GoalArray[3].m_X, "reset goal");
    // Indices 51, 19 and 6 in these three checks lie at the far end of their arrays, where a loop
    // that stops early would leave the sample's value.
    EXPECT_EQ(pose.m_DoFArray[51], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], 0.0f);
    EXPECT_EQ(pose.m_TDoFArray[6].lane3, 0.0f);

    pose = sample;
    HumanPoseClear(pose);
    ExpectUntouchedPartsEqual(pose, sample);
    // Clear differs from Reset in the rotation being all zero; the scale is still 1, as the line
    // for goal 0 checks.
    EXPECT_EQ(pose.m_RootX.q, float4());
    EXPECT_EQ(pose.m_GoalArray[0].m_X.q, float4());
    EXPECT_EQ(pose.m_GoalArray[0].m_X.s, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.0f);
    // A sum nothing was added to finishes with identity rotations, not with not-a-number.
    EXPECT_EQ(NormalizeBlend(float4()), float4());
    // The pose is still the cleared one, so a total of 0 gives a fill of 1 and the rotation (0, 0,
    // 0, 1).
    HumanPoseFinishBlend(pose, 0.0f);
    EXPECT_EQ(pose.m_RootX.q, QuatIdentity());
}

TEST(HumanPoseOperations, WeightedSumsFillTheMissingWeightWithIdentity)
{
    const HumanPose a = SamplePose(0.5f);
    HumanPose b = SamplePose(2.0f);
    // The accumulator begins with unrelated values, so the sums below are right only if
    // HumanPoseClear removed them.
    HumanPose sum = SamplePose(9.0f);
    HumanPoseClear(sum);
    HumanPoseAddWeighted(sum, a, 0.25f);
    HumanPoseFinishBlend(sum, 0.25f);
    // One input of weight 0.25 leaves 0.75 for the identity, and the sum of both is then
    // normalised.
    ExpectQuatNear(sum.m_RootX.q, NormalizeBlend(a.m_RootX.q * 0.25f + float4(0.0f, 0.0f, 0.0f, 0.75f)), 1e-7f,
                   "fill 0.75");
    // Exact comparison works because the sum started at 0: adding one product to 0 does not round
    // again.
    EXPECT_EQ(sum.m_DoFArray[7], 0.25f * a.m_DoFArray[7]);
    EXPECT_EQ(sum.m_LeftHandPose.m_DoFArray[3], 0.25f * a.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(sum.m_GoalArray[2].m_X.t.x, 0.25f * a.m_GoalArray[2].m_X.t.x);
    // The fourth lanes of translations and the scales keep the accumulator's.
    EXPECT_EQ(sum.m_TDoFArray[1].lane3, 0.0f);
    EXPECT_EQ(sum.m_RootX.t.lane3, 0.0f);
    EXPECT_EQ(sum.m_RootX.s, float3(1.0f, 1.0f, 1.0f));

    // A source of the opposite sign is subtracted, and a total of 1 or more adds no identity.
    b.m_RootX.q = a.m_RootX.q * -1.0f;
    HumanPoseClear(sum);
    HumanPoseAddWeighted(sum, a, 0.6f);
    HumanPoseAddWeighted(sum, b, 0.6f);
    ExpectQuatNear(sum.m_RootX.q, a.m_RootX.q * 1.2f, 1e-6f, "aligned sum");
    HumanPoseFinishBlend(sum, 1.2f);
    // The total of 1.2 is above 1, so the fill is clamped to 0 and normalising 1.2 q gives q back.
    ExpectQuatNear(sum.m_RootX.q, a.m_RootX.q, 1e-6f, "no fill");
    EXPECT_FLOAT_EQ(sum.m_DoFArray[0], 0.6f * a.m_DoFArray[0] + 0.6f * b.m_DoFArray[0]);
}

TEST(HumanPoseOperations, OverrideLayersBlendOnlyTheMaskedParts)
{
    const HumanPose source = SamplePose(3.0f);
    const HumanPose base = SamplePose(1.0f);
    // Selects the root, body muscle 4 (bit 1 + 4), the left hand's fingers and translation muscle
    // 2 (bit 59 + 2).
    const HumanPoseMask mask = MaskOf({0, 1 + 4, 57, 59 + 2});
    // Zero, negative and not-a-number weights must leave the pose bit for bit as it was, for
    // override and additive layers alike.
    for (float w : {0.0f, -1.0f, std::nanf("")})
    {
        HumanPose pose = base;
        HumanPoseBlendLayer(pose, source, w, mask);
        EXPECT_TRUE(SameBytes(pose, base)) << w;
        HumanPoseAddLayer(pose, source, w, mask);
        EXPECT_TRUE(SameBytes(pose, base)) << w;
    }
    // Weight 2 must give the same exact copy as weight 1, with no overshoot past the source.
    for (float w : {1.0f, 2.0f})
    {
        HumanPose pose = base;
        HumanPoseBlendLayer(pose, source, w, mask);
        EXPECT_EQ(pose.m_RootX, source.m_RootX);
        // The fourth lanes of the scale and of the translation muscle are copied along with the
        // rest.
        EXPECT_EQ(pose.m_RootX.s.lane3, source.m_RootX.s.lane3);
        EXPECT_EQ(pose.m_DoFArray[4], source.m_DoFArray[4]);
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[11], source.m_LeftHandPose.m_DoFArray[11]);
        EXPECT_EQ(pose.m_TDoFArray[2].lane3, source.m_TDoFArray[2].lane3);
        // The neighbour of the selected muscle, a goal and the other hand have clear bits and must
        // keep the base values, not become neutral as they would in a masked copy.
        EXPECT_EQ(pose.m_DoFArray[5], base.m_DoFArray[5]);
        EXPECT_EQ(pose.m_GoalArray[0].m_X, base.m_GoalArray[0].m_X);
        EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[0], base.m_RightHandPose.m_DoFArray[0]);
        ExpectUntouchedPartsEqual(pose, base);
    }
    HumanPose pose = base;
    HumanPoseBlendLayer(pose, source, 0.25f, mask);
    // The expectation repeats the operation's own expression, source times 0.25 plus base times
    // 0.75, which is why it can be compared exactly.
    EXPECT_EQ(pose.m_DoFArray[4], source.m_DoFArray[4] * 0.25f + base.m_DoFArray[4] * 0.75f);
    EXPECT_EQ(pose.m_TDoFArray[2].lane3, source.m_TDoFArray[2].lane3 * 0.25f + base.m_TDoFArray[2].lane3 * 0.75f);
    // The root's x scale is 1 + 0.1 times the seed, so it goes from 1.1 toward 1.3 and should
    // reach 1.15.
    EXPECT_FLOAT_EQ(pose.m_RootX.s.x, base.m_RootX.s.x + (source.m_RootX.s.x - base.m_RootX.s.x) * 0.25f);
    // Repeats the sign alignment by hand: a negative dot product means the two quaternions lie on
    // opposite sides.
    const float4 aligned = Dot(source.m_RootX.q, base.m_RootX.q) < 0.0f ? source.m_RootX.q * -1.0f : source.m_RootX.q;
    // The plain interpolation base + (aligned - base) * 0.25, normalised afterwards.
    ExpectQuatNear(pose.m_RootX.q, Normalize(base.m_RootX.q + (aligned + base.m_RootX.q * -1.0f) * 0.25f), 1e-6f,
                   "root lerp");
    EXPECT_EQ(pose.m_DoFArray[0], base.m_DoFArray[0]);
}

TEST(HumanPoseOperations, AdditiveLayersApplyTheSourceInTheDestinationFrame)
{
    const HumanPose source = SamplePose(3.0f);
    const HumanPose base = SamplePose(1.0f);
    // Selects the root, body muscle 0 (bit 1), the right hand's fingers and translation muscle 0
    // (bit 59).
    const HumanPoseMask mask = MaskOf({0, 1, 58, 59});
    HumanPose pose = base;
    HumanPoseAddLayer(pose, source, 1.0f, mask);
    // At weight 1 the added root must land where composing the two transforms puts it. The base
    // scale is not 1, so this also checks that the offset is scaled before it is rotated.
    const xform expected = XFormMul(base.m_RootX, source.m_RootX);
    EXPECT_NEAR(pose.m_RootX.t.x, expected.t.x, 1e-5f);
    EXPECT_NEAR(pose.m_RootX.t.z, expected.t.z, 1e-5f);
    // The additive layer moves x, y and z and leaves the fourth lane of the base alone, here and
    // for the translation muscle below.
    EXPECT_EQ(pose.m_RootX.t.lane3, base.m_RootX.t.lane3);
    ExpectQuatNear(pose.m_RootX.q, expected.q, 1e-6f, "whole rotation");
    // The scale stays that of the base: the source's scale is neither added nor multiplied in.
    EXPECT_EQ(pose.m_RootX.s, base.m_RootX.s);
    EXPECT_EQ(pose.m_DoFArray[0], base.m_DoFArray[0] + source.m_DoFArray[0]);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[5], base.m_RightHandPose.m_DoFArray[5] + source.m_RightHandPose.m_DoFArray[5]);
    EXPECT_EQ(pose.m_TDoFArray[0].lane3, base.m_TDoFArray[0].lane3);
    EXPECT_EQ(pose.m_DoFArray[1], base.m_DoFArray[1]);
    EXPECT_EQ(pose.m_GoalArray[1].m_X, base.m_GoalArray[1].m_X);

    // Half a weight scales the source rotation's vector part.
    pose = base;
    HumanPoseAddLayer(pose, source, 0.5f, mask);
    const float4& q = source.m_RootX.q;
    // The expected rotation halves x, y and z, keeps w and normalises, then multiplies on the
    // right of the base.
    ExpectQuatNear(pose.m_RootX.q, QuatMul(base.m_RootX.q, Normalize(float4(0.5f * q.x, 0.5f * q.y, 0.5f * q.z, q.w))),
                   1e-6f, "half rotation");
    EXPECT_EQ(pose.m_DoFArray[0], base.m_DoFArray[0] + 0.5f * source.m_DoFArray[0]);
}

TEST(HumanPoseOperations, CopiesAndMasksSetLeftOutPartsNeutral)
{
    const HumanPose source = SamplePose(2.0f);
    HumanPose full;
    HumanPoseMask fullMask;
    HumanPoseMaskFull(fullMask);
    // The full mask takes the whole-array path, which must match an ordinary copy bit for bit.
    HumanPoseCopyMasked(full, source, fullMask);
    HumanPose copied;
    HumanPoseCopy(copied, source, false);
    EXPECT_TRUE(SameBytes(full, copied));
    EXPECT_EQ(copied.m_RootX, source.m_RootX);
    EXPECT_EQ(copied.m_TDoFArray[3].lane3, source.m_TDoFArray[3].lane3);
    // The destination was a default pose, so a look-at weight or grab value from the source would
    // show that the copy went too far.
    EXPECT_EQ(copied.m_LookAtWeight, HumanPose().m_LookAtWeight);
    EXPECT_EQ(copied.m_LeftHandPose.m_Grab, 0.0f);

    HumanPose musclesOnly;
    HumanPoseCopy(musclesOnly, source, true);
    // With musclesOnly the root keeps the default it had before the call.
    EXPECT_EQ(musclesOnly.m_RootX, xform());
    EXPECT_EQ(musclesOnly.m_DoFArray[9], source.m_DoFArray[9]);
    EXPECT_EQ(musclesOnly.m_RightHandPose.m_DoFArray[9], source.m_RightHandPose.m_DoFArray[9]);

    HumanPoseMask noRoot = fullMask;
    // Drops the root, bit 0, and the left hand's fingers, bit 57, which is position 25 of word1.
    // The mask is no longer full, so the copy goes part by part.
    noRoot.word0 &= ~1u;
    noRoot.word1 &= ~(1u << (57 - 32));
    // A filled destination shows that left-out parts are actively written neutral and do not keep
    // what was there.
    HumanPose masked = SamplePose(5.0f);
    HumanPoseCopyMasked(masked, source, noRoot);
    ExpectIdentityX(masked.m_RootX, "root");
    EXPECT_EQ(masked.m_LeftHandPose.m_DoFArray[4], 0.0f);
    EXPECT_EQ(masked.m_RightHandPose.m_DoFArray[4], source.m_RightHandPose.m_DoFArray[4]);
    EXPECT_EQ(masked.m_GoalArray[3].m_X, source.m_GoalArray[3].m_X);
    EXPECT_EQ(masked.m_DoFArray[51], source.m_DoFArray[51]);

    HumanPose applied = source;
    // Keeps body muscle 1 (bit 2), goal 2 (bit 55) and translation muscle 6 (bit 65, the last
    // one); everything else under the mask becomes neutral.
    HumanPoseApplyMask(applied, MaskOf({2, 55, 65}));
    ExpectIdentityX(applied.m_RootX, "applied root");
    EXPECT_EQ(applied.m_DoFArray[0], 0.0f);
    EXPECT_EQ(applied.m_DoFArray[1], source.m_DoFArray[1]);
    EXPECT_EQ(applied.m_GoalArray[2].m_X, source.m_GoalArray[2].m_X);
    ExpectIdentityX(applied.m_GoalArray[1].m_X, "applied goal");
    EXPECT_EQ(applied.m_TDoFArray[6], source.m_TDoFArray[6]);
    EXPECT_EQ(applied.m_TDoFArray[5].lane3, 0.0f);
    ExpectUntouchedPartsEqual(applied, source);
}

TEST(HumanPoseOperations, DifferencesSumsAndScales)
{
    const HumanPose a = SamplePose(1.0f);
    HumanPose b = SamplePose(2.5f);
    HumanPose self = a;
    // Destination and both operands are one pose, so this checks aliasing as well as the result:
    // the difference of a pose from itself is neutral.
    HumanPoseSub(self, self, self);
    for (const xform* x : {&self.m_RootX, &self.m_GoalArray[0].m_X, &self.m_GoalArray[3].m_X})
    {
        EXPECT_EQ(x->t, float3());
        ExpectQuatNear(x->q, QuatIdentity(), 1e-6f, "difference rotation");
        EXPECT_EQ(x->s, float3(1.0f, 1.0f, 1.0f));
        // The fourth scale lane was 3 in the sample and must come out as 1, since a difference
        // carries no scale.
        EXPECT_EQ(x->s.lane3, 1.0f);
    }
    EXPECT_EQ(self.m_DoFArray[12], 0.0f);
    EXPECT_EQ(self.m_TDoFArray[4].lane3, 0.0f);

    // b then (a minus b) is a again, for a unit scale of b.
    b.m_RootX.s = float3(1.0f, 1.0f, 1.0f);
    HumanPose difference;
    HumanPoseSub(difference, a, b);
    HumanPose back;
    HumanPoseAdd(back, b, difference);
    EXPECT_NEAR(back.m_RootX.t.y, a.m_RootX.t.y, 1e-5f);
    ExpectQuatNear(back.m_RootX.q, a.m_RootX.q, 1e-6f, "sum of difference");
    EXPECT_NEAR(back.m_DoFArray[30], a.m_DoFArray[30], 1e-6f);
    // Muscle differences and sums work on all four lanes, so the fourth one survives the round
    // trip too.
    EXPECT_NEAR(back.m_TDoFArray[1].lane3, a.m_TDoFArray[1].lane3, 1e-6f);

    HumanPose scaled;
    HumanPoseScale(scaled, a, 0.5f);
    // Unlike the weighted sum, scaling carries the fourth lane of the translation along.
    EXPECT_EQ(scaled.m_RootX.t.lane3, 0.5f * a.m_RootX.t.lane3);
    const float4& q = a.m_GoalArray[1].m_X.q;
    EXPECT_EQ(scaled.m_GoalArray[1].m_X.q, NormalizeBlend(float4(0.5f * q.x, 0.5f * q.y, 0.5f * q.z, q.w)));
    // The source's root scale is not 1, so this shows that the result's scale is reset and not
    // multiplied by the weight.
    EXPECT_EQ(scaled.m_RootX.s, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(scaled.m_LeftHandPose.m_DoFArray[2], 0.5f * a.m_LeftHandPose.m_DoFArray[2]);
    EXPECT_EQ(scaled.m_TDoFArray[0].lane3, 0.5f * a.m_TDoFArray[0].lane3);
}

TEST(HumanPoseOperations, MirrorSwapsSidesAndTwiceRestoresThePose)
{
    const HumanPose source = SamplePose(0.75f);
    HumanPose mirrored = source;
    HumanPoseMirror(mirrored);
    // Muscle 0 keeps its sign and muscle 1 is negated. Muscles 6, 7 and 17 then probe the start
    // and the end of the sign table.
    EXPECT_EQ(mirrored.m_DoFArray[0], source.m_DoFArray[0]);
    EXPECT_EQ(mirrored.m_DoFArray[1], -source.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[6], source.m_DoFArray[6]);
    EXPECT_EQ(mirrored.m_DoFArray[7], -source.m_DoFArray[7]);
    EXPECT_EQ(mirrored.m_DoFArray[17], -source.m_DoFArray[17]);
    // The first muscle of the range 18 to 25 comes from 26, and the last of 34 to 42 comes from
    // 51, which pins both ends of the swapped blocks.
    EXPECT_EQ(mirrored.m_DoFArray[18], source.m_DoFArray[26]);
    EXPECT_EQ(mirrored.m_DoFArray[42], source.m_DoFArray[51]);
    EXPECT_EQ(mirrored.m_LeftHandPose.m_DoFArray[3], source.m_RightHandPose.m_DoFArray[3]);
    // Goal 0 receives the transform of goal 1 with x negated, but keeps its own weight, as the
    // next check shows.
    EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -source.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, source.m_GoalArray[0].m_WeightT);
    EXPECT_EQ(mirrored.m_RootX.q.y, -source.m_RootX.q.y);
    EXPECT_EQ(mirrored.m_RootX.s, source.m_RootX.s);
    // The translation muscles of a pair change places; x is negated on the way and y is carried
    // over unchanged.
    EXPECT_EQ(mirrored.m_TDoFArray[3].x, -source.m_TDoFArray[4].x);
    EXPECT_EQ(mirrored.m_TDoFArray[6].y, source.m_TDoFArray[5].y);
    ExpectUntouchedPartsEqual(mirrored, source);

    // A second mirroring undoes the sign changes and swaps exactly, as negating or swapping twice
    // does not round. What cannot come back are the fourth lanes of the translations, which were
    // set to 0, so the expectation clears them.
    HumanPoseMirror(mirrored);
    HumanPose expected = source;
    expected.m_RootX.t.lane3 = 0.0f;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        expected.m_GoalArray[g].m_X.t.lane3 = 0.0f;
        // Goal rotations are multiplied and normalised in each mirroring, so they return only up
        // to rounding.
        ExpectQuatNear(mirrored.m_GoalArray[g].m_X.q, source.m_GoalArray[g].m_X.q, 2e-7f, "goal rotation");
        // Having passed within the tolerance, the rotation is taken over into the expectation, so
        // the bitwise comparison at the end still covers every other compared field.
        expected.m_GoalArray[g].m_X.q = mirrored.m_GoalArray[g].m_X.q;
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        expected.m_TDoFArray[i].lane3 = 0.0f;
    EXPECT_TRUE(SameBytes(mirrored, expected));
}
} // namespace
